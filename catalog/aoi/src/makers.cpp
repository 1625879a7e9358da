// The maker of this folder's manager: a new, uninitialised AOI manager made
// in place (the catalog environment initialises it through
// IPCatManagerForClassInit with the class's instance manager as parent).
#include "drav/catalog/makers.h"

#include "drav/catalog/aoi/PCatAOIManager.h"

namespace drav::catalog {

HRESULT make_aoi_manager(IPCatAOIManager** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  orvane::com::ComPtr<CPCatAOIManager> manager = orvane::com::make_object<CPCatAOIManager>();
  if (!manager) return E_OUTOFMEMORY;
  return manager->QueryInterface(IPCatAOIManager::iid, reinterpret_cast<void**>(out));
}

}  // namespace drav::catalog
