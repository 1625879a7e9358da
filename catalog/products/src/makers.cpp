// Makers of this folder's managers (a stand-in until they are built).
#include "drav/catalog/makers.h"

namespace drav::catalog {
HRESULT make_product_manager(IPCatProductManager** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
HRESULT make_instance_manager(IPCatInstanceManager** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
}  // namespace drav::catalog
