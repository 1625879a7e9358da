// CPCatClassVersionManager (coclass PCatClassVersionManager): the manager of
// PCAT_CLASSVERSION, made in place by the catalog environment. It reads the
// whole table at first use, finds class versions by ID, lists all of them
// or those of one catalog class (decided on the cached versions through
// their classes; a version whose class does not resolve is left out),
// creates and deletes them, and upgrades its table (the audit columns).
#pragma once

#include <Ondrel/catalog.h>

#include "drav/catalog/versions/PCatClassVersion.h"
#include "drav/catalog/versions/whole_table_manager.h"

namespace drav::catalog {

class CPCatClassVersionManager final : public WholeTableManager<CPCatClassVersionManager, IPCatClassVersionManager,
                                                                CLSID_PCatClassVersionManager, CPCatClassVersion> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatClassVersionManager;
  static constexpr std::u16string_view kTableName = u"PCAT_CLASSVERSION";
  static constexpr unsigned kUpgradeText = 162;

  CPCatClassVersionManager() { set_identity(u"PCatClassVersionManager", true); }

  HRESULT UpgradeSteps(IWorkspace* workspace, const Bstr* recorded);

  ONDREL_DECLARE_IPCatClassVersionManager

 private:
  ~CPCatClassVersionManager() override = default;
};

}  // namespace drav::catalog
