// WholeTableManager: what the class version, entry type and masking rule
// managers share. Each serves one table and holds all of it in its cache:
//
//   - the table is opened on the first operation that needs it and read
//     whole; the table counts as read only once the last row was, so a
//     load that failed part way is reported and the next operation reads
//     again (the objects of the failed pass are dropped, none stays half
//     read);
//   - Refresh (and Store) on a changed stamp re-reads the cached objects
//     whose rows changed, takes the rows other processes added and drops
//     the objects whose rows they deleted (unless pending here);
//   - Compare and Upgrade of the table (the tool-version record of the
//     manager's CLSID against 9.3.0.1398), the steps left to the manager;
//   - Shutdown commits and lets go of what the cached objects resolved
//     (objects of other managers), so that no ring of references outlives
//     the catalog environment.
//
// A manager M derives from WholeTableManager<M, IManager, CLSID_..., Object>
// and supplies kProgID, kTableName, kUpgradeText and
// HRESULT UpgradeSteps(IWorkspace*, const Bstr* recorded_version_text).
// Its objects have ReleaseReferences().
#pragma once

#include <set>
#include <string>

#include <drav/cdb/CDBManagerImpl.h>
#include <drav/cdb/record_lookups.h>
#include <drav/core/string_table.h>
#include <orvane/geodatabase/interfaces/tables.h>

namespace drav::catalog {

using drav::cdb::Bstr;
using drav::cdb::ComPtr;

// Takes an object whose initialisation failed half way out of the cache and
// the pending sets; the failure's error information stays on the thread.
void withdraw(drav::cdb::ManagerCore& core, ICDBObject* object);

// Whether what `resolve` gives is the wanted object (the same GFID).
// Resolving to nothing is no relation: an object whose reference does not
// resolve is left out of every listing, not a failure of all of them.
template <typename Target, typename Resolve>
HRESULT is_related(Resolve&& resolve, Target* wanted, bool& related) {
  related = false;
  ComPtr<Target> found;
  if (HRESULT hr = resolve(found.put()); FAILED(hr)) return hr;
  if (!found) return S_OK;
  VARIANT_BOOL same = VARIANT_FALSE;
  if (HRESULT hr = found->IsEqual(wanted, &same); FAILED(hr)) return hr;
  related = same == VARIANT_TRUE;
  return S_OK;
}

template <typename T, typename I, const CLSID& Clsid, typename Object>
class WholeTableManager : public drav::cdb::CCDBManagerImpl<T, I, Clsid, ICDBUpgrade> {
  using Base = drav::cdb::CCDBManagerImpl<T, I, Clsid, ICDBUpgrade>;

 public:
  // ------------------------------------------------------------ IComponent
  HRESULT Initialize(IProductEnvironment* environment) override {
    if (!environment) return this->fail(E_POINTER, "Output IProductEnvironment is NULL", I::iid);
    // No table name for the layer's own opening: the table opens with the
    // first operation that reads it.
    return this->InitializeBase(environment, nullptr);
  }
  HRESULT Shutdown() override {
    if (HRESULT hr = this->Commit(); FAILED(hr)) return hr;
    for (auto& [key, object] : this->core_.cached())
      if (auto* own = dynamic_cast<Object*>(object.get())) own->ReleaseReferences();
    return S_OK;
  }

  // ------------------------------------------------------------ ICDBManager
  // The layer's Clear (cached objects whose rows changed read again), then
  // what other writers added and deleted.
  HRESULT Clear() override {
    if (!this->core_.table() || !rows_read_) return Base::Clear();
    return follow_other_writers();
  }

  // ------------------------------------------------------------ ICDBUpgrade
  HRESULT Compare(IWorkspace*, ICDBToolVersionManager* registry, VARIANT_BOOL, UINT*, cdbVOCompare* result) override {
    if (!registry) return this->fail(DISP_E_EXCEPTION, "Input tool version manager is Null", I::iid);
    if (!result) return this->fail(DISP_E_EXCEPTION, "Output enumeration is Null", I::iid);
    ComPtr<ICDBToolVersion> record;
    if (HRESULT hr = Base::GetOwnToolVersion(Clsid, registry, record.put()); FAILED(hr)) return hr;
    return this->CompareOwnToolVersion(record.get(), result);
  }
  HRESULT Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL, ITrackCancel* tracker,
                  cdbUpgradeError* error) override {
    if (!registry) return this->fail(DISP_E_EXCEPTION, "Input tool version manager is Null", I::iid);
    if (!error) return this->fail(E_POINTER, "Output enumeration is Null", ICDBUpgrade::iid);
    *error = cdbUEUnknown;
    ComPtr<IStepProgressor> steps;
    if (HRESULT hr = drav::cdb::BeginUpgradeProgress(
            tracker, tracker ? drav::strings::load_string(T::kUpgradeText) : std::u16string(), steps);
        FAILED(hr))
      return hr;
    UINT count = 0;
    cdbVOCompare compared = cdbVOCEqual;
    if (HRESULT hr = Compare(workspace, registry, VARIANT_TRUE, &count, &compared); FAILED(hr)) return hr;
    if (compared == cdbVOCOlder) {
      ComPtr<ICDBToolVersion> record;
      if (HRESULT hr = Base::GetOwnToolVersion(Clsid, registry, record.put()); FAILED(hr)) return hr;
      Bstr text;
      if (record)
        if (HRESULT hr = record->GetVersionString(text.put()); FAILED(hr)) return hr;
      if (HRESULT hr = static_cast<T*>(this)->UpgradeSteps(workspace, record ? &text : nullptr); FAILED(hr)) return hr;
      // Written last: a table is recorded as upgraded only after every step.
      if (HRESULT hr = this->WriteOwnToolVersion(Clsid, registry); FAILED(hr)) return hr;
    }
    if (steps)
      if (HRESULT hr = steps->Hide(); FAILED(hr)) return hr;
    *error = cdbUENone;
    return S_OK;
  }

  // ------------------------------------------------------------ class operations
  // The audit columns the table lacks (the table upgrade's step).
  HRESULT UpgradeAuditFields(IWorkspace* workspace) {
    HRESULT hr = Base::AddAuditFields(workspace, Bstr(T::kTableName), VARIANT_FALSE);
    return FAILED(hr) ? hr : S_OK;
  }

  // Opens the table on first need and reads it whole.
  HRESULT OpenAndLoadTable() {
    if (!this->core_.table()) {
      if (!this->core_.environment()) return E_POINTER;
      rows_read_ = false;
      ComPtr<ITable> table;
      if (HRESULT hr = this->core_.environment()->OpenTable(Bstr(T::kTableName), table.put()); FAILED(hr)) return hr;
      if (!table)
        return this->fail(E_FAIL, "The table " + orvane::com::to_utf8(T::kTableName) + " does not exist", I::iid);
      if (HRESULT used = this->core_.use_table(table.get()); FAILED(used)) return used;
    }
    if (rows_read_) return S_OK;
    std::set<std::u16string> before;
    for (const auto& node : this->core_.cached()) before.insert(node.first);
    if (HRESULT hr = this->template LoadCompleteTable<Object>(static_cast<I*>(this), u"", u"*"); FAILED(hr)) {
      drop_fresh(before);
      return hr;
    }
    rows_read_ = true;
    this->core_.mark_loaded();
    return S_OK;
  }

  // The live cached object of an ID as the interface: S_OK, or S_FALSE and
  // null (not cached means not stored: the cache holds the whole table).
  template <typename Item>
  HRESULT LookupCached(IUID* id, Item** out) {
    ComPtr<ICDBObject> cached;
    HRESULT hr = this->GetCachedObject(id, cached.put());
    if (hr != S_OK) return hr;
    if (!cached) return S_FALSE;
    cached->QueryInterface(Item::iid, reinterpret_cast<void**>(out));
    return *out ? S_OK : S_FALSE;
  }

  // `each(Object*)` for every live cached object, in key order; its failure
  // ends the walk.
  template <typename Each>
  HRESULT ForEachLive(Each&& each) {
    for (const auto& [key, object] : this->core_.live()) {
      auto* own = dynamic_cast<Object*>(object.get());
      if (!own) continue;
      if (HRESULT hr = each(own); FAILED(hr)) return hr;
    }
    return S_OK;
  }

  // A new collection of the live cached objects that `related(Object*,
  // bool&)` lets in, in key order; its failure ends the listing.
  template <typename Collection, typename Item, typename Related>
  HRESULT ListLive(Item** out, Related&& related) {
    if (HRESULT hr = OpenAndLoadTable(); FAILED(hr)) return hr;
    ComPtr<Collection> list = orvane::com::make_object<Collection>();
    if (!list) return E_OUTOFMEMORY;
    if (HRESULT hr = ForEachLive([&](Object* object) -> HRESULT {
          bool in = false;
          if (HRESULT h = related(object, in); FAILED(h)) return h;
          return in ? list->Add(object) : S_OK;
        });
        FAILED(hr))
      return hr;
    return list->QueryInterface(Item::iid, reinterpret_cast<void**>(out));
  }

  // A new object on a new row buffer of the table, initialised by
  // `init(Object*, IRowBuffer*)`; one whose initialisation failed after it
  // was registered is taken out again, so that no store writes it half made.
  template <typename Item, typename Init>
  HRESULT CreateLive(Item** out, Init&& init) {
    if (HRESULT hr = OpenAndLoadTable(); FAILED(hr)) return hr;
    ComPtr<Object> fresh = orvane::com::make_object<Object>();
    if (!fresh) return E_OUTOFMEMORY;
    ComPtr<IRowBuffer> row;
    if (HRESULT hr = this->core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
    if (HRESULT hr = init(fresh.get(), row.get()); FAILED(hr)) {
      withdraw(this->core_, fresh->AsObject());
      return hr;
    }
    return fresh->QueryInterface(Item::iid, reinterpret_cast<void**>(out));
  }

  bool rows_read() const noexcept { return rows_read_; }

 protected:
  WholeTableManager() = default;
  ~WholeTableManager() override = default;

 private:
  bool rows_read_ = false;

  // The objects a failed load cached (every key not cached before it).
  void drop_fresh(const std::set<std::u16string>& before) { this->core_.drop_unpending_except(before); }

  // The rows other writers changed, added and deleted (see
  // follow_whole_table).
  HRESULT follow_other_writers() { return drav::cdb::follow_whole_table<Object>(static_cast<I*>(this), this->core_); }
};

}  // namespace drav::catalog
