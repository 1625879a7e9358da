// Creation of platform classes by CLSID (see platform_objects.h).
#include "drav/core/platform_objects.h"

#include <orvane/system/factory.h>
#include <orvane/xml/factory.h>

namespace drav::core {

HRESULT create_platform_object(REFCLSID clsid, REFIID riid, void** ppv) {
  // The system and XML libraries are linked here and called directly; any
  // other class is found through the runtime (a loaded library or the hive).
  HRESULT hr = orvane::system::create_system_object(clsid, riid, ppv);
  if (hr != CLASS_E_CLASSNOTAVAILABLE) return hr;
  hr = orvane::xml::create_xml_object(clsid, riid, ppv);
  if (hr != CLASS_E_CLASSNOTAVAILABLE) return hr;
  return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, riid, ppv);
}

}  // namespace drav::core
