// The four exports of libOndrelCOM.so: class objects of the creatable
// classes, the unload test, registration and unregistration.
//
// Class objects are made on first request and kept for the life of the
// library; every instance made through one is new and independent.
#include <array>
#include <vector>
#include <mutex>

#include <orvane/com/factory.h>

#include "object_map.h"
#include "registration.h"

namespace drav::framework {
namespace {

std::mutex g_factories_mutex;
std::vector<orvane::com::ComPtr<IClassFactory>> g_factories;  // one per table entry, filled on demand

HRESULT class_object(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  auto map = object_map();
  for (std::size_t i = 0; i < map.size(); ++i) {
    const ObjectMapEntry& entry = map[i];
    if (*entry.decl->clsid != rclsid) continue;
    if (!entry.create) return CLASS_E_CLASSNOTAVAILABLE;
    std::lock_guard lock(g_factories_mutex);
    if (g_factories.empty()) g_factories.resize(map.size());
    if (!g_factories[i]) {
      auto factory = orvane::com::make_object<orvane::com::ClassFactory>(entry.create);
      if (!factory) return E_OUTOFMEMORY;
      g_factories[i] = factory.get();
    }
    return g_factories[i]->QueryInterface(riid, ppv);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace
}  // namespace drav::framework

DRAV_COM_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return drav::framework::class_object(rclsid, riid, ppv);
}

// The kept class objects are not counted: they live as long as the library.
DRAV_COM_API HRESULT DllCanUnloadNow() {
  LONG kept = 0;
  {
    std::lock_guard lock(drav::framework::g_factories_mutex);
    for (auto& f : drav::framework::g_factories) kept += f ? 1 : 0;
  }
  auto& module = orvane::com::this_module();
  return module.objects.load() - kept == 0 && module.locks.load() == 0 ? S_OK : S_FALSE;
}

DRAV_COM_API HRESULT DllRegisterServer() { return drav::framework::register_server(); }

DRAV_COM_API HRESULT DllUnregisterServer() { return drav::framework::unregister_server(); }
