// Makers of this folder's managers: new, uninitialised managers made in
// place (none has a class factory); the catalog environment initialises
// each through IComponent::Initialize.
#include "drav/catalog/makers.h"

#include <orvane/com/object.h>

#include "drav/catalog/versions/MTMaskingRuleManager.h"
#include "drav/catalog/versions/PCatClassVersionManager.h"
#include "drav/catalog/versions/PCatEntryTypeManager.h"

namespace drav::catalog {

namespace {
template <typename Made, typename I>
HRESULT make_in_place(I** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  orvane::com::ComPtr<Made> made = orvane::com::make_object<Made>();
  if (!made) return E_OUTOFMEMORY;
  *out = made.detach();
  return S_OK;
}
}  // namespace

HRESULT make_class_version_manager(IPCatClassVersionManager** out) {
  return make_in_place<CPCatClassVersionManager>(out);
}
HRESULT make_entry_type_manager(IPCatEntryTypeManager** out) { return make_in_place<CPCatEntryTypeManager>(out); }
HRESULT make_masking_rule_manager(IMTMaskingRuleManager** out) { return make_in_place<CMTMaskingRuleManager>(out); }

}  // namespace drav::catalog
