// Makers of this folder's managers: new, uninitialised, made in place.
#include "drav/catalog/makers.h"

#include "drav/catalog/products/PCatInstanceManager.h"
#include "drav/catalog/products/PCatProductManager.h"

namespace drav::catalog {

namespace {
// Creates a manager under a local reference, then lets QueryInterface add the caller's; if the
// interface is refused, the local release frees the object. The makers name the class, and the
// interface is deduced from the output pointer.
template <typename C, typename I>
HRESULT make(I** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  orvane::com::ComPtr<C> manager = orvane::com::make_object<C>();
  if (!manager) return E_OUTOFMEMORY;
  return manager->QueryInterface(I::iid, reinterpret_cast<void**>(out));
}
}  // namespace

HRESULT make_product_manager(IPCatProductManager** out) { return make<CPCatProductManager>(out); }
HRESULT make_instance_manager(IPCatInstanceManager** out) { return make<CPCatInstanceManager>(out); }

}  // namespace drav::catalog
