// CMTMaskingRuleManager: look-ups, listings, creation and deletion of
// masking rules (see MTMaskingRuleManager.h).
#include "drav/catalog/versions/MTMaskingRuleManager.h"

#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>

namespace drav::catalog {

// The output is cleared before the table is opened, so a failed look-up leaves the caller with
// null and not an old pointer.
HRESULT CMTMaskingRuleManager::GetMaskingRule(IUID* id, IMTMaskingRule** out) {
  if (!out) return fail(E_POINTER, "Output IMTMaskingRule is NULL", IMTMaskingRuleManager::iid);
  *out = nullptr;
  // The table must be loaded before LookupCached, which answers from the cache.
  if (HRESULT hr = OpenAndLoadTable(); FAILED(hr)) return hr;
  return LookupCached(id, out);
}

HRESULT CMTMaskingRuleManager::GetAll(IMTMaskingRuleCollection** out) {
  if (!out) return fail(E_POINTER, "Output IMTMaskingRuleCollection is NULL", IMTMaskingRuleManager::iid);
  *out = nullptr;
  // The callback decides whether a cached rule goes into the list. Here it accepts each one it is
  // given.
  return ListLive<CMTMaskingRuleCollection>(out, [](CMTMaskingRule*, bool& in) {
    in = true;
    return S_OK;
  });
}

// Both pointers are checked before the listing starts, the input version first.
HRESULT CMTMaskingRuleManager::GetRelatedMaskingRules(IPCatClassVersion* version, IMTMaskingRuleCollection** out) {
  if (!version) return fail(E_POINTER, "Input IPCatClassVersion is NULL", IMTMaskingRuleManager::iid);
  if (!out) return fail(E_POINTER, "Output IMTMaskingRuleCollection is NULL", IMTMaskingRuleManager::iid);
  *out = nullptr;
  return ListLive<CMTMaskingRuleCollection>(out, [&](CMTMaskingRule* rule, bool& in) {
    // The rule's own getter supplies the version to compare. An unresolvable version comes back
    // from it as S_FALSE with null, not as a failure code that would look like an error of the
    // whole listing.
    return is_related([&](IPCatClassVersion** found) { return rule->get_PCatClassVersion(found); }, version, in);
  });
}

HRESULT CMTMaskingRuleManager::CreateMaskingRule(BSTR name, BSTR description, BSTR input_layer, BSTR output_layer,
                                                 double margin, halvexUnits units, BSTR mask_type,
                                                 VARIANT_BOOL placed_anno_only, BSTR transfer_attributes,
                                                 IPCatClassVersion* version, IMTMaskingRule** out) {
  if (!out) return fail(E_POINTER, "Output IMTMaskingRule is NULL", IMTMaskingRuleManager::iid);
  *out = nullptr;
  // CreateLive supplies the new object and its row, and the callback fills them. The lambda
  // captures by reference, which suits a call made while these arguments are still in scope. A
  // failure from InitNewMaskingRule, such as a refused name, is passed back to CreateLive.
  return CreateLive(out, [&](CMTMaskingRule* fresh, IRowBuffer* row) {
    return fresh->InitNewMaskingRule(name, description, input_layer, output_layer, margin, units, mask_type,
                                     placed_anno_only, transfer_attributes, version, this, core_.environment(), row);
  });
}

HRESULT CMTMaskingRuleManager::DeleteMaskingRule(IMTMaskingRule* rule) { return DeleteObject(rule); }

}  // namespace drav::catalog
