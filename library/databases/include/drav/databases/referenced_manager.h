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
// (Upgrade) stay its own. Its records keep their counts as
// cdb::ReferenceCount (reference_count()), which its commits settle.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <drav/cdb/CDBManagerImpl.h>
#include <drav/cdb/written_counts.h>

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

  // The counts of the records are settled around the commits
  // (written_counts.h): written once, again after an undone snapshot,
  // dropped by Cancel.
  HRESULT Commit() override {
    if (HRESULT hr = this->JoinEnclosingUnit(); FAILED(hr)) return hr;
    return counts_.commit(this->core_, [this] { return this->core_.commit(); });
  }
  HRESULT Cancel() override {
    return counts_.cancel(this->core_, [this] { return this->core_.cancel(); });
  }
  HRESULT TakeSnapshot() override {
    counts_.take_snapshot();
    return this->core_.take_snapshot();
  }
  HRESULT RestoreSnapshot() override {
    const HRESULT hr = this->core_.restore_snapshot();
    counts_.restore_snapshot();
    return hr;
  }
  HRESULT DropSnapshot() override {
    counts_.drop_snapshot();
    return this->core_.drop_snapshot();
  }

 protected:
  ~CReferencedRecordManager() override = default;

 private:
  static cdb::ReferenceCount* count_of(ICDBObject* object) {
    using Record = typename T::Record;
    auto* record = dynamic_cast<Record*>(object);
    return record ? &record->reference_count() : nullptr;
  }
  cdb::WrittenCounts counts_{&CReferencedRecordManager::count_of};
};

}  // namespace drav::databases
