// CPCatScaleBandManager (PCatScaleBandManager): removes the retired table
// "CKB_SCALEBAND" from a product library once, on the catalog's upgrade,
// and records its tool version. It keeps no objects and owns no table.
//
//   record              Compare  Upgrade
//   none, table there   Older    the table deleted, then the record
//   none, no table      Older    the record (a new library has nothing to remove)
//   "92.640.x.0", older Older    the record only (the table is left alone)
//   9.3.0.1398          Equal    nothing
//
// A table that cannot be deleted fails the upgrade with its name and
// leaves no record, so it is never reported removed.
#pragma once

#include <Ondrel/catalog.h>
#include <drav/cdb/CDBManagerImpl.h>

namespace drav::catalog {

class CPCatScaleBandManager final : public drav::cdb::CCDBManagerImpl<CPCatScaleBandManager, IPCatScaleBandManager,
                                                                      CLSID_PCatScaleBandManager, ICDBUpgrade> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatScaleBandManager;
  static constexpr unsigned kUpgradeText = 156;

  CPCatScaleBandManager();

  HRESULT Compare(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL is_ckb, UINT* count,
                  cdbVOCompare* result) override;
  HRESULT Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL is_ckb, ITrackCancel* tracker,
                  cdbUpgradeError* error) override;

  // Deletes the dataset of a name: S_FALSE when there is none.
  static HRESULT DeleteDataset(IWorkspace* workspace, BSTR name, VARIANT_BOOL feature_class);

 private:
  ~CPCatScaleBandManager() override = default;
};

}  // namespace drav::catalog
