// CPCatInstanceManager: the instances of one catalog class, rows of
// "PCAT_" + class + "_INSTANCE", read one by one as they are asked for
// until the first complete listing (GetAll), after which the cache is
// trusted. A product's CreatePCatInstance lands here; nothing reaches the
// table before the next Store, which also changes the reference counts of
// the spatial references and databases its rows name and deletes the
// extraction queries of the instances it deletes (PCatLevelManagerImpl).
#pragma once

#include <orvane/geodatabase/interfaces/rows.h>

#include "drav/catalog/PCatEntryCollections.h"
#include "drav/catalog/products/PCatInstance.h"
#include "drav/catalog/products/PCatLevelManagerImpl.h"

namespace drav::catalog {

class CPCatInstanceManager final
    : public PCatLevelManagerImpl<CPCatInstanceManager, IPCatInstanceManager, CLSID_PCatInstanceManager> {
  using Base = PCatLevelManagerImpl<CPCatInstanceManager, IPCatInstanceManager, CLSID_PCatInstanceManager>;

 public:
  using Entry = CPCatInstance;
  using Level = IPCatInstance;
  using Collection = CPCatInstanceCollection;
  static constexpr std::u16string_view kProgID = VIPROGID_PCatInstanceManager;
  static constexpr unsigned kUpgradeText = 160;
  static constexpr std::u16string_view kClassTables = u"_INSTANCE";
  static constexpr bool kClassFeatureClasses = false;

  CPCatInstanceManager() {
    this->set_identity(u"PCatInstanceManager", false);
    this->preload_all_ = VARIANT_FALSE;
  }

  std::u16string TableName() const { return u"PCAT_" + std::u16string(class_name_.view()) + u"_INSTANCE"; }

  // The upgrade step: the "DatabaseId" column and the audit columns on every
  // instance table of the workspace, when no version was recorded yet.
  HRESULT UpgradeSteps(IWorkspace* workspace, ICDBToolVersion* recorded) {
    return recorded ? S_OK : AddDatabaseIdField(workspace);
  }
  static HRESULT AddDatabaseIdField(IWorkspace* workspace);

  ONDREL_DECLARE_IPCatInstanceManager

 private:
  ~CPCatInstanceManager() override = default;
  HRESULT deletable(VARIANT_BOOL descendants, IPCatInstance* instance, ITrackCancel* tracker);
};

}  // namespace drav::catalog
