// Makers of this folder's managers (a stand-in until they are built).
#include "drav/catalog/makers.h"

namespace drav::catalog {
HRESULT make_class_version_manager(IPCatClassVersionManager** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
HRESULT make_entry_type_manager(IPCatEntryTypeManager** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
HRESULT make_masking_rule_manager(IMTMaskingRuleManager** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
}  // namespace drav::catalog
