// Makers of this folder's managers (a stand-in until they are built).
#include "drav/catalog/makers.h"

namespace drav::catalog {
HRESULT make_class_manager(IPCatClassManager** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
}  // namespace drav::catalog
