// CReferencedRecordManager: what the managers of the records that catalog
// tables point at (stored databases, spatial references) do alike: the
// table opened once, every record's count recounted from the tables that
// point at records (also as ICDBReferencedObjectManager), the clean-up of
// the records nothing points at, and the comparison of the table's schema.
//
// A manager T names what differs: kTable, its record class Record (with
// take_recounted), RecordInterface and CollectionInterface, kPointingColumn
// (the column of the catalog instance tables that holds a record's GFID),
// pointing_columns() (the other tables and columns that do), cleanup_text()
// (the clean-up's report) and upgrade_target(). Its own schema steps
// (Upgrade) stay its own.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <drav/cdb/CDBManagerImpl.h>

namespace drav::databases {

struct UpgradeTarget;

template <typename T, typename I, const CLSID& Clsid>
class CReferencedRecordManager
    : public cdb::CCDBManagerImpl<T, I, Clsid, ICDBUpgrade, IProductCleanup, ICDBReferencedObjectManager> {
 public:
  // Every record's REFCOUNT from the catalog tables.
  HRESULT Recount(IWorkspace* workspace, ITrackCancel* unused);
  // ICDBReferencedObjectManager: the same recount.
  HRESULT UpdateReferenceCounts(IWorkspace* workspace, ITrackCancel* tracker) override {
    return Recount(workspace, tracker);
  }
  ONDREL_DECLARE_IProductCleanup
  // ICDBUpgrade (Upgrade is the manager's own)
  HRESULT Compare(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL is_ckb, UINT* count,
                  cdbVOCompare* result) override;

  HRESULT LoadTable();

 protected:
  ~CReferencedRecordManager() override = default;
};

}  // namespace drav::databases
