// Makers of this folder's managers (a stand-in until they are built).
#include "drav/catalog/makers.h"

namespace drav::catalog {
HRESULT make_relationship_manager(IPCatRelationshipManager** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
HRESULT make_class_version_dataset_relationship_manager(IPCatClassVersionDatasetRelationshipManager** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
HRESULT make_entry_file_relationship_manager(IPCatEntryFileRelationshipManager** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
}  // namespace drav::catalog
