// Makers of this folder's managers: new and uninitialised, made in place.
#include "drav/catalog/makers.h"

#include "drav/catalog/relationships/PCatClassVersionDatasetRelationship.h"
#include "drav/catalog/relationships/PCatEntryFileRelationship.h"
#include "drav/catalog/relationships/PCatRelationship.h"

namespace drav::catalog {

namespace {
// Builds a manager with make_object and hands it out as the interface the caller names, so callers
// of the three makers need no implementation class. What they get still has to be initialised.
template <typename C, typename I>
HRESULT make(I** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<C> made = orvane::com::make_object<C>();
  if (!made) return E_OUTOFMEMORY;
  // QueryInterface adds the caller's reference; made drops its own at return, so an object without
  // that interface goes away here.
  return made->QueryInterface(I::iid, reinterpret_cast<void**>(out));
}
}  // namespace

HRESULT make_relationship_manager(IPCatRelationshipManager** out) { return make<CPCatRelationshipManager>(out); }
HRESULT make_class_version_dataset_relationship_manager(IPCatClassVersionDatasetRelationshipManager** out) {
  return make<CPCatClassVersionDatasetRelationshipManager>(out);
}
HRESULT make_entry_file_relationship_manager(IPCatEntryFileRelationshipManager** out) {
  return make<CPCatEntryFileRelationshipManager>(out);
}
}  // namespace drav::catalog
