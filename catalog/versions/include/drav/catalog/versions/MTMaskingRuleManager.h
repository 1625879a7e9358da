// CMTMaskingRuleManager (coclass MTMaskingRuleManager): the manager of
// MT_MASKINGRULE, made in place by the catalog environment. It reads the
// whole table at first use, finds masking rules by ID, lists all of them or
// those of one class version (a rule whose class version does not resolve
// belongs to none and is left out), creates and deletes them, and upgrades
// its table (the audit columns).
#pragma once

#include <Ondrel/catalog.h>

#include "drav/catalog/versions/MTMaskingRule.h"
#include "drav/catalog/versions/whole_table_manager.h"

namespace drav::catalog {

class CMTMaskingRuleManager final : public WholeTableManager<CMTMaskingRuleManager, IMTMaskingRuleManager,
                                                             CLSID_MTMaskingRuleManager, CMTMaskingRule> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_MTMaskingRuleManager;
  static constexpr std::u16string_view kTableName = u"MT_MASKINGRULE";
  static constexpr unsigned kUpgradeText = 165;

  CMTMaskingRuleManager() { set_identity(u"MTMaskingRuleManager", true); }

  HRESULT UpgradeSteps(IWorkspace* workspace, const Bstr* recorded) {
    return recorded ? S_OK : UpgradeAuditFields(workspace);
  }

  ONDREL_DECLARE_IMTMaskingRuleManager

 private:
  ~CMTMaskingRuleManager() override = default;
};

}  // namespace drav::catalog
