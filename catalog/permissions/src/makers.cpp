// The permission manager's maker for the catalog environment.
#include "drav/catalog/makers.h"

#include "drav/catalog/permissions/PCatPermissionManager.h"

namespace drav::catalog {
HRESULT make_permission_manager(IPCatPermissionManager** out) {
  if (!out) return E_POINTER;
  *out = orvane::com::make_object<CPCatPermissionManager>().detach();
  return *out ? S_OK : E_OUTOFMEMORY;
}
}  // namespace drav::catalog
