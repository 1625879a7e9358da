// The maker of this folder's manager: a new, uninitialised class manager.
#include "drav/catalog/makers.h"

#include "drav/catalog/classes/PCatClassManager.h"

namespace drav::catalog {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;
HRESULT make_class_manager(IPCatClassManager** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<CPCatClassManager> manager = orvane::com::make_object<CPCatClassManager>();
  if (!manager) return E_OUTOFMEMORY;
  *out = manager.detach();
  return S_OK;
}
}  // namespace drav::catalog
