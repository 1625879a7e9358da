// Creation of platform classes by CLSID (see platform_objects.h).
#include "drav/core/platform_objects.h"

#include <orvane/system/interfaces.h>
#include <orvane/xml/interfaces.h>

namespace drav::core {

HRESULT create_platform_object(REFCLSID clsid, REFIID riid, void** ppv) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, riid, ppv);
}

}  // namespace drav::core
