// CCDBManagerImpl: the template every table manager of the system is built
// from (see ManagerCore.h for the design notes: cache, change sets, commit,
// refresh and stamps).
//
// Writing a new manager (CCDBToolVersionManager and the sample manager of
// cdb/testing are complete ones):
//
//   class CThingManager final
//       : public CCDBManagerImpl<CThingManager, IThingManager, CLSID_ThingManager, ICDBUpgrade> {
//    public:
//     static constexpr std::u16string_view kProgID = VIPROGID_ThingManager;
//     CThingManager() { set_identity(u"ThingManager", /*complete_cache=*/false); }
//     HRESULT Initialize(IProductEnvironment* environment) override {
//       if (!environment) return report(...);
//       core_.table_name_ = Bstr(u"CKB_THING");
//       return InitializeBase(environment, nullptr);
//     }
//     // lookups: OpenTable(); GetCachedObject; S_FALSE is "not found"; an
//     // object is the answer; null and a complete cache is "not found";
//     // else GetRowByID, and a row becomes a new object through InitFromRow.
//     // creation: a new row buffer from the table, a new object, InitNew...
//   };
//
// What the manager writes goes out only at a commit: through Store (which
// is Refresh without recycling), Shutdown, or an environment's Store.
#pragma once

#include <orvane/com/object.h>
#include <orvane/geodatabase/interfaces/rows.h>

#include "drav/cdb/ManagerCore.h"
#include "drav/cdb/row_walk.h"
#include "drav/cdb/store_unit.h"

namespace drav::cdb {

// The record of a tool compared with a current version: Older without a
// record and for the legacy texts "92.640.2.0" and "92.640.3.0" (whose
// numbers are larger), else the numeric comparison.
HRESULT CompareOwnToolVersion(ICDBToolVersion* record, const tagCDBVersionData& current, cdbVOCompare* result);
// Writes (creates or rewrites, and commits) a tool's record with a version.
HRESULT WriteOwnToolVersion(REFGUID tool, ICDBToolVersionManager* registry, const tagCDBVersionData& version);
// Adds to a table (or feature class) every field of the set it lacks.
HRESULT AddMissingFields(IFields* fields, BSTR table_name, VARIANT_BOOL feature_class, IWorkspace* workspace);
// Adds whichever of the four audit columns the table (or feature class)
// lacks, in the order CREATOR, CREATION_DATE, EDITOR, LAST_MOD: nullable
// texts and dates. Columns already there are left as they are.
HRESULT AddAuditFields(IWorkspace* workspace, BSTR table_name, VARIANT_BOOL feature_class);
// The step progressor of a schema upgrade: with a track-cancel object whose
// progressor steps, its message becomes `text` and `out` holds it; without
// one, `out` stays empty and the upgrade shows nothing.
HRESULT BeginUpgradeProgress(ITrackCancel* tracker, std::u16string_view text, ComPtr<IStepProgressor>& out);

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
class CCDBManagerImpl
    : public orvane::com::ComObject<T, I, ICDBManagerAdmin, ICDBManagerSnapshot, ICDBManagerFieldCache, ICDBPendingWork,
                                    ISupportErrorInfo, Extra...> {
  static_assert(std::is_base_of_v<ICDBManager, I>, "a manager's interface derives from ICDBManager");

 public:
  static constexpr const CLSID& clsid = Clsid;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == ICDBManager::iid ? S_OK : S_FALSE; }

  // ------------------------------------------------------------ class operations
  virtual HRESULT InitializeBase(IProductEnvironment* environment, ITable* table) {
    return core_.initialize_base(environment, table);
  }
  // S_OK with the object, S_OK with null when it is not cached, S_FALSE when
  // it is marked deleted or the UID has no value.
  virtual HRESULT GetCachedObject(IUID* id, ICDBObject** object) { return core_.cached_object(id, object); }
  // The row whose GFID is the UID's value: S_OK, or S_FALSE when none.
  virtual HRESULT GetRowByID(IUID* id, IRowBuffer** row) { return core_.row_by_id(id, row); }
  // Marks the object deleted; nothing reaches the table before the commit.
  virtual HRESULT DeleteObject(ICDBObject* object) { return core_.delete_object(object); }
  // Adds every cached object that is not marked deleted to the caller's
  // collection, in key order, and re-reads the kept stamp.
  virtual HRESULT GetAllCached(ICDBObjectCollection** collection) { return core_.all_cached(collection); }

  // ------------------------------------------------------------ IComponent
  HRESULT get_ID(BSTR* out) override { return copy_if_set(core_.id_, out); }
  HRESULT get_Name(BSTR* out) override { return copy_if_set(core_.name_, out); }
  HRESULT Store() override { return this->Refresh(VARIANT_FALSE); }
  HRESULT Cancel() override { return core_.cancel(); }
  // Every concrete manager has its own, which calls InitializeBase.
  HRESULT Initialize(IProductEnvironment*) override { return E_NOTIMPL; }
  HRESULT Shutdown() override { return this->Commit(); }
  // Commits, then reloads what others changed when the recorded stamp moved.
  HRESULT Refresh(VARIANT_BOOL recycle) override {
    const HRESULT hr = refresh_run(recycle);
    core_.check_state_in_checked_build();
    return hr;
  }

  // ------------------------------------------------------------ ICDBManager
  HRESULT get_LastMod(BSTR* out) override { return copy_if_set(core_.kept_stamp(), out); }
  HRESULT get_IsEditable(VARIANT_BOOL* editable) override { return core_.is_editable(editable); }
  HRESULT Clear() override { return core_.clear(); }

  // ------------------------------------------------------------ ICDBManagerAdmin
  HRESULT ObjectChanged(ICDBObject* object) override { return core_.object_changed(object); }
  HRESULT ObjectLoaded(ICDBObject* object) override { return core_.object_loaded(object); }
  HRESULT ObjectCreated(ICDBObject* object) override { return core_.object_created(object); }
  HRESULT Commit() override {
    if (HRESULT hr = JoinEnclosingUnit(); FAILED(hr)) return hr;
    return core_.commit();
  }

  // ------------------------------------------------------------ ICDBManagerSnapshot
  HRESULT TakeSnapshot() override { return core_.take_snapshot(); }
  HRESULT RestoreSnapshot() override { return core_.restore_snapshot(); }
  HRESULT DropSnapshot() override { return core_.drop_snapshot(); }

  // ------------------------------------------------------------ ICDBPendingWork
  HRESULT get_HasPendingWork(VARIANT_BOOL* pending) override {
    if (!pending) return E_POINTER;
    *pending = core_.pending() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  // ------------------------------------------------------------ ICDBManagerFieldCache
  HRESULT FindCachedFields(IFields* fields, const void* tag, LONG count, LONG* indices) override {
    return core_.find_cached_fields(fields, tag, count, indices);
  }
  HRESULT CacheFields(IFields* fields, const void* tag, LONG count, const LONG* indices) override {
    return core_.cache_fields(fields, tag, count, indices);
  }
  HRESULT WorkspaceOfTable(ITable* table, IWorkspace** workspace) override {
    return core_.workspace_of(table, workspace);
  }
  HRESULT WorkspaceOfRow(IRowBuffer* row, IWorkspace** workspace) override {
    return core_.workspace_of_row_table(row, workspace);
  }

  // ------------------------------------------------------------ for concrete managers
  // A manager about to write while a store unit that can undo is open on
  // its table's workspace is watched by that unit first (see store_unit.h),
  // so that an undone unit leaves its work pending. Nothing to write, or
  // no such unit: nothing.
  HRESULT JoinEnclosingUnit() {
    if (!core_.pending() || !core_.table()) return S_OK;
    ComPtr<IWorkspace> workspace;
    if (FAILED(core_.workspace_of(core_.table(), workspace.put())) || !workspace) return S_OK;
    StoreUnit* unit = StoreUnit::enclosing(workspace.get());
    return unit ? unit->watch(static_cast<I*>(this)) : S_OK;
  }
  HRESULT OpenTable() { return core_.open_table(); }
  // OpenTable for a caller that needs the table: E_POINTER when the manager
  // has none to open (no environment or no table name).
  HRESULT EnsureTableOpen() {
    if (HRESULT hr = OpenTable(); FAILED(hr)) return hr;
    return core_.table() ? S_OK : E_POINTER;
  }
  HRESULT UpdateToolLastMod() { return core_.update_tool_last_mod(); }
  static HRESULT FormatDateLiteral(IWorkspace* workspace, BSTR stamp, BSTR* literal) {
    return drav::cdb::FormatDateLiteral(workspace, stamp, literal);
  }
  static HRESULT GetTextAfterLastDot(BSTR text, BSTR* out) { return drav::cdb::GetTextAfterLastDot(text, out); }
  static HRESULT GetOwnToolVersion(REFCLSID tool, ICDBToolVersionManager* registry, ICDBToolVersion** record) {
    return drav::cdb::GetOwnToolVersion(tool, registry, record);
  }
  HRESULT CompareOwnToolVersion(ICDBToolVersion* record, cdbVOCompare* result) {
    return drav::cdb::CompareOwnToolVersion(record, core_.current_version_, result);
  }
  HRESULT WriteOwnToolVersion(REFGUID tool, ICDBToolVersionManager* registry) {
    return drav::cdb::WriteOwnToolVersion(tool, registry, core_.current_version_);
  }
  // The version the manager writes into its tool-version record.
  const tagCDBVersionData& CurrentToolVersion() const { return core_.current_version_; }
  static HRESULT AddMissingFields(IFields* fields, BSTR table_name, VARIANT_BOOL feature_class,
                                  IWorkspace* workspace) {
    return drav::cdb::AddMissingFields(fields, table_name, feature_class, workspace);
  }
  static HRESULT AddAuditFields(IWorkspace* workspace, BSTR table_name, VARIANT_BOOL feature_class) {
    return drav::cdb::AddAuditFields(workspace, table_name, feature_class);
  }

  // Adds every cached object that is not marked deleted to a collection,
  // in key order (new objects included), without touching the stamps.
  HRESULT AddLiveCached(ICDBObjectCollectionAdmin* collection) {
    if (!collection) return E_POINTER;
    for (const auto& [key, object] : core_.live()) {
      if (HRESULT hr = collection->Add(object.get()); FAILED(hr)) return hr;
    }
    return S_OK;
  }

  // Opens the table and reads it whole into the cache (LoadCompleteTable),
  // once: the table counts as read only when every row was. A failure is
  // tried again by the next call.
  template <typename Obj>
  HRESULT EnsureCompleteTable(bool& rows_read, std::u16string_view where, std::u16string_view subfields) {
    if (rows_read) return S_OK;
    if (!core_.environment()) return E_POINTER;
    if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
    if (HRESULT hr = LoadCompleteTable<Obj>(static_cast<I*>(this), where, subfields); FAILED(hr)) return hr;
    rows_read = true;
    core_.mark_loaded();
    return S_OK;
  }

  // Reads every row of the open table that the where clause selects into
  // the cache, each as a new Obj loaded with InitFromRow(owner, ...), then
  // handed to `loaded` (when given). A row whose GFID is cached already is
  // passed over (handed to `passed` with its key and cached object, when
  // given), so that a load which failed part way can simply be run again:
  // it reads the rows it has not cached yet and keeps the pending changes
  // of those it has. A failing fetch fails the load; the caller marks its
  // table read only when the whole load succeeded.
  template <typename Obj, typename Loaded = std::nullptr_t, typename Passed = std::nullptr_t>
  HRESULT LoadCompleteTable(ICDBManager* owner, std::u16string_view where, std::u16string_view subfields,
                            Loaded loaded = nullptr, Passed passed = nullptr) {
    if (!core_.table() || !core_.filter_) return E_POINTER;
    ComPtr<ICursor> cursor;
    if (HRESULT hr = open_walk_cursor(core_.table(),
                                      {.filter = core_.filter_.get(), .where = where, .subfields = subfields}, cursor);
        FAILED(hr))
      return hr;
    // What every new object would otherwise ask of the owner one by one:
    // handed over when the owner is a manager of this kind (it has both
    // interfaces) and the table's workspace is known.
    RowArrival arrival;
    ComPtr<ICDBManagerAdmin> owner_admin;
    ComPtr<ICDBManagerFieldCache> owner_fields;
    ComPtr<IWorkspace> workspace;
    const bool arrivals = owner && SUCCEEDED(owner->QueryInterface(ICDBManagerAdmin::iid, owner_admin.put_void())) &&
                          owner_admin &&
                          SUCCEEDED(owner->QueryInterface(ICDBManagerFieldCache::iid, owner_fields.put_void())) &&
                          owner_fields && SUCCEEDED(core_.workspace_of(core_.table(), workspace.put()));
    if (arrivals) {
      arrival.owner = owner;
      arrival.admin = owner_admin.get();
      arrival.fields = owner_fields.get();
      arrival.workspace = workspace.get();
    }
    return walk_cursor(cursor.get(), {kGfidField}, [&](const WalkedRow& walked) -> HRESULT {
      IRow* const row = walked.row;
      const LONG gfid = walked.index[0];
      // Compared as the cache keys it: a GFID stored in lower case is cached
      // under its upper-case text.
      GuidKeyBuffer key;
      bool guid = false;
      if (gfid >= 0) {
        Variant value;
        if (HRESULT h = row->get_Value(gfid, value.put()); FAILED(h)) return h;
        guid = value.vt() == VT_BSTR && guid_key(orvane::com::bstr_view(value->bstrVal), key);
        auto pass = [&](std::u16string_view cached) -> HRESULT {
          if constexpr (std::is_same_v<Passed, std::nullptr_t>)
            return S_OK;
          else
            return passed(cached, core_.find_cached(cached));
        };
        if (guid) {
          if (core_.cached_for_load({key.data(), key.size()})) return pass({key.data(), key.size()});
        } else {
          Bstr text;
          if (HRESULT h = read_text_or_clear(row, gfid, text); FAILED(h)) return h;
          if (!text.empty())
            if (const std::u16string cached = gfid_key(text.view()); core_.cached_for_load(cached)) return pass(cached);
        }
      }
      ComPtr<Obj> object = orvane::com::make_object<Obj>();
      if (!object) return E_OUTOFMEMORY;
      // The object need not read and check its GFID again, nor the manager
      // ask the object for its key when it reports itself loaded.
      constexpr bool own_kind = requires { object->UseArrival(&arrival); };
      if constexpr (own_kind)
        if (guid) {
          if (arrivals) {
            arrival.key = {key.data(), key.size()};
            object->UseArrival(&arrival);
          } else {
            object->UseArrival(nullptr);
          }
          core_.expect_loaded(object->AsObject(), {key.data(), key.size()}, row);
        }
      const HRESULT initialised = object->InitFromRow(owner, core_.environment(), row);
      if constexpr (own_kind) object->UseArrival(nullptr);
      core_.expect_loaded(nullptr, {}, nullptr);
      if (FAILED(initialised)) return initialised;
      if constexpr (!std::is_same_v<Loaded, std::nullptr_t>)
        if (HRESULT h = loaded(object.get()); FAILED(h)) return h;
      return S_OK;
    });
  }

  // Reads every row of the open table that the where clause selects into
  // the cache unmade (see ManagerCore's notes): each row's object, a new
  // Obj loaded with InitFromRow(this, ...), is made when someone first asks
  // for its entry. A row whose GFID is cached already keeps its entry, so a
  // load that failed part way can be run again; `rowed` (when given) sees
  // each row cached, with its key, for the manager's own indexes. A row
  // whose GFID is no GUID text is made at once, as LoadCompleteTable makes
  // it. A failing fetch fails the load.
  template <typename Obj, typename Rowed = std::nullptr_t>
  HRESULT LoadRowsUnmade(std::u16string_view where, std::u16string_view subfields, Rowed rowed = nullptr) {
    if (!core_.table() || !core_.filter_) return E_POINTER;
    core_.make_when_asked(&MakeCachedObject<Obj>, static_cast<T*>(this));
    ComPtr<ICursor> cursor;
    if (HRESULT hr = open_walk_cursor(core_.table(),
                                      {.filter = core_.filter_.get(), .where = where, .subfields = subfields}, cursor);
        FAILED(hr))
      return hr;
    return walk_cursor(cursor.get(), {kGfidField}, [&](const WalkedRow& walked) -> HRESULT {
      IRow* const row = walked.row;
      GuidKeyBuffer key;
      if (walked.index[0] >= 0) {
        Variant value;
        if (HRESULT h = row->get_Value(walked.index[0], value.put()); FAILED(h)) return h;
        if (value.vt() == VT_BSTR && guid_key(orvane::com::bstr_view(value->bstrVal), key)) {
          const std::u16string_view text{key.data(), key.size()};
          const HRESULT cached = core_.cache_row(text, row);
          if (FAILED(cached)) return cached;
          if constexpr (!std::is_same_v<Rowed, std::nullptr_t>)
            if (cached == S_OK)
              if (HRESULT h = rowed(text, row); FAILED(h)) return h;
          return S_OK;
        }
      }
      Bstr text;
      if (walked.index[0] >= 0)
        if (HRESULT h = read_text_or_clear(row, walked.index[0], text); FAILED(h)) return h;
      if (!text.empty() && core_.cached_for_load(gfid_key(text.view()))) return S_OK;
      ComPtr<Obj> object = orvane::com::make_object<Obj>();
      if (!object) return E_OUTOFMEMORY;
      const HRESULT initialised = object->InitFromRow(static_cast<I*>(this), core_.environment(), row);
      return FAILED(initialised) ? initialised : S_OK;
    });
  }

  // Inspection, for tests and tools.
  const ManagerCore& core() const noexcept { return core_; }

 protected:
  CCDBManagerImpl() : core_(Clsid, T::kProgID) {}
  ~CCDBManagerImpl() override = default;

  // Name (the class name less its leading C), ID (the CLSID text) and
  // whether a key missing from the cache is missing from the table.
  void set_identity(std::u16string_view name, bool complete_cache) {
    core_.name_ = Bstr(name);
    core_.id_ = Bstr(guid_text(Clsid));
    core_.set_complete_cache(complete_cache);
  }

  static HRESULT fail(HRESULT hr, std::string_view text, REFIID iid = ICDBManager::iid) {
    return report(hr, text, T::kProgID, iid);
  }

  ManagerCore core_;

 private:
  // The maker of LoadRowsUnmade: the object of an unmade entry's row.
  template <typename Obj>
  static HRESULT MakeCachedObject(void* manager, ManagerCore& core, IRow* row) {
    ComPtr<Obj> object = orvane::com::make_object<Obj>();
    if (!object) return E_OUTOFMEMORY;
    core.expect_loaded(object->AsObject(), {}, row);
    const HRESULT hr = object->InitFromRow(static_cast<I*>(static_cast<T*>(manager)), core.environment(), row);
    core.expect_loaded(nullptr, {}, nullptr);
    return hr;
  }

  HRESULT refresh_run(VARIANT_BOOL recycle) {
    bool unchanged = true;
    if (HRESULT hr = core_.begin_refresh(recycle, unchanged); FAILED(hr)) return hr;
    const std::uint64_t written = core_.records_written();
    if (HRESULT hr = this->Commit(); FAILED(hr)) return hr;
    if (unchanged) return S_OK;
    // A commit that wrote the record holds it locked until the enclosing
    // unit saves: the reload waits for the save (see store_unit.h).
    if (core_.records_written() != written && reload_after_save()) return S_OK;
    if (HRESULT hr = this->Clear(); FAILED(hr)) return hr;
    core_.end_refresh();
    return S_OK;
  }
  // Hands the reload to the unit this manager's commit went into, where it
  // saves; false where there is none.
  bool reload_after_save() {
    if (!core_.table()) return false;
    ComPtr<IWorkspace> workspace;
    if (FAILED(core_.workspace_of(core_.table(), workspace.put())) || !workspace) return false;
    StoreUnit* unit = StoreUnit::enclosing(workspace.get());
    ComPtr<T> self(static_cast<T*>(this));
    return unit && unit->reload_after_save(static_cast<I*>(this),
                                           [self] { static_cast<CCDBManagerImpl*>(self.get())->reload_saved(); });
  }
  // The reload after the save. The Store is whole by now: a failing reload
  // does not undo it, and the kept stamp stays as the commit left it (none
  // where it found another writer's commit unseen), so that the next
  // Refresh reloads.
  void reload_saved() {
    if (SUCCEEDED(this->Clear()))
      core_.end_refresh();
    else
      SetErrorInfo(0, nullptr);
    core_.check_state_in_checked_build();
  }
  static HRESULT copy_if_set(const Bstr& value, BSTR* out) {
    if (!out) return E_POINTER;
    if (value.is_null() || value.empty()) return S_OK;
    return value.copy_to(out);
  }
};

}  // namespace drav::cdb
