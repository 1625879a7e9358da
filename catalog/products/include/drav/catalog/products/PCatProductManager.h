// CPCatProductManager: the products of one catalog class, rows of
// "PCAT_" + class + "_PRODUCT", read one by one as they are asked for
// until the first complete listing (GetAll), after which the cache is
// trusted. Nothing reaches the table before the next Store, which also
// changes the reference counts of the map documents its rows name and
// deletes the extraction queries of the products it deletes
// (PCatLevelManagerImpl). A product with instances goes only with its
// descendants.
#pragma once

#include "drav/catalog/PCatEntryCollections.h"
#include "drav/catalog/products/PCatProduct.h"
#include "drav/catalog/products/PCatLevelManagerImpl.h"

namespace drav::catalog {

class CPCatProductManager final
    : public PCatLevelManagerImpl<CPCatProductManager, IPCatProductManager, CLSID_PCatProductManager> {
  using Base = PCatLevelManagerImpl<CPCatProductManager, IPCatProductManager, CLSID_PCatProductManager>;

 public:
  using Entry = CPCatProduct;
  using Level = IPCatProduct;
  using Collection = CPCatProductCollection;
  static constexpr std::u16string_view kProgID = VIPROGID_PCatProductManager;
  static constexpr unsigned kUpgradeText = 158;
  static constexpr std::u16string_view kClassTables = u"_PRODUCT";
  static constexpr bool kClassFeatureClasses = false;

  CPCatProductManager() {
    this->set_identity(u"PCatProductManager", false);
    this->preload_all_ = VARIANT_FALSE;
  }

  std::u16string TableName() const { return u"PCAT_" + std::u16string(class_name_.view()) + u"_PRODUCT"; }

  // The upgrade step: the audit columns on every product table of the
  // workspace, when no version was recorded yet.
  HRESULT UpgradeSteps(IWorkspace* workspace, ICDBToolVersion* recorded) {
    return recorded ? S_OK : UpgradeStandardFields(workspace);
  }
  static HRESULT UpgradeStandardFields(IWorkspace* workspace);

  ONDREL_DECLARE_IPCatProductManager

 private:
  ~CPCatProductManager() override = default;
  HRESULT deletable(VARIANT_BOOL descendants, IPCatProduct* product, ITrackCancel* tracker);
};

}  // namespace drav::catalog
