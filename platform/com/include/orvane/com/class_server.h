// The exports of a platform library that serves classes, over the class
// table generated from its IDL (<orvane/<library>/idl/registration.h>):
//
//   ORVANE_CLASS_SERVER(orvaneSystemClasses)
//
// written once, at namespace scope, in one source of the library. It defines
//   DllRegisterServer    writes each class of the table into the registry
//                        hive with this library's path, so that a program
//                        that never linked the library creates its classes
//                        by CLSID or ProgID (the runtime loads it from the
//                        path the hive names);
//   DllUnregisterServer  removes them again;
//   DllGetClassObject    a class factory for each class of the table, over
//                        the creation function that the library entered in
//                        the runtime's built-in table when it loaded;
//   DllCanUnloadNow      always S_FALSE: the built-in table points into the
//                        library, which therefore stays loaded.
// A program that links the library calls it directly and needs none of this.
#pragma once

#include <span>

#include "orvane/com/activation.h"
#include "orvane/com/api.h"
#include "orvane/com/factory.h"

namespace orvane::com::detail {

[[gnu::visibility("hidden")]] inline HRESULT served_class_object(std::span<const ClassRegistration> classes,
                                                                 REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const ClassRegistration& entry : classes) {
    if (entry.clsid != rclsid) continue;
    ClassCreateFn create = builtin_creator(rclsid);
    if (!create) return CLASS_E_CLASSNOTAVAILABLE;
    return create_object<ClassFactory>(riid, ppv, create);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace orvane::com::detail

#define ORVANE_CLASS_SERVER(classes)                                                                       \
  namespace {                                                                                              \
  [[gnu::visibility("hidden")]] void orvane_class_server_here() {}                                         \
  }                                                                                                        \
  DRAV_COM_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {                       \
    return ::orvane::com::detail::served_class_object(classes, rclsid, riid, ppv);                         \
  }                                                                                                        \
  DRAV_COM_API HRESULT DllCanUnloadNow() { return S_FALSE; }                                               \
  DRAV_COM_API HRESULT DllRegisterServer() {                                                               \
    return ::orvane::com::register_classes(                                                                \
        classes, ::orvane::com::module_path_of(reinterpret_cast<const void*>(&orvane_class_server_here))); \
  }                                                                                                        \
  DRAV_COM_API HRESULT DllUnregisterServer() { return ::orvane::com::unregister_classes(classes); }
