// CPCatManagerImpl: the template every catalog manager is made from (one
// per level table: solutions, classes, and per catalog class its series,
// products, instances and areas of interest), on the table layer's
// CCDBManagerImpl. It adds:
//
//   - the catalog class served, the manager of the level above (held
//     without a reference: it outlives this one) and the catalog
//     environment ("PCatEnvironment", also not held);
//   - the name index: every name key claimed in the manager, upper-cased,
//     with the GFID of the entry that holds it. A key is the entry's name,
//     "_" and its parent's GFID: a look-up by parent and name is one search
//     of the index, whatever the size of the cache. The index follows the
//     object cache: a deletion or a move frees the key at once, Cancel and a
//     refresh that re-read rows rebuild it from the cached entries. Rows
//     stored twice under one name and parent (which a level may load, see
//     CPCatEntryImpl) are twins: the first holds the key, the others take
//     it over in turn when it is let go;
//   - the catalog commit: the default map documents its entries were asked
//     for made first (IPCatDocumentRequests), then the entry events of the
//     pending work (deletions, changes, additions, each in ascending GFID)
//     raised through the catalog environment before the table layer's
//     commit writes anything;
//   - the routines of every level: the table opened on first use (read
//     whole when the level preloads), visibility for the current user, the
//     look-up by name, initialisation for a catalog class, schema compare
//     and upgrade.
//
// A concrete manager C derives from CPCatManagerImpl<C, ILevelManager,
// CLSID_..., ...> and supplies:
//
//   using Entry = CPCatSeries;                       // the level's entry class
//   static constexpr unsigned kUpgradeText = 155;    // its progress text
//   std::u16string TableName() const;                // its table
//   HRESULT LookupById(IUID*, IPCatEntry**);         // its GetXById
//   HRESULT LookupByName(BSTR, IPCatEntry* parent, IPCatEntry**);  // its GetXByName
//   HRESULT UpgradeSteps(IWorkspace*, ICDBToolVersion* recorded);  // its schema steps
//
// and, at the levels of the catalog classes' own tables (series, products,
// instances, areas of interest), which are indexed (level_indexes.h):
//
//   static constexpr std::u16string_view kClassTables = u"_SERIES";  // the tables' suffix
//   static constexpr bool kClassFeatureClasses = false;              // feature classes?
//
// and sets Name and PreloadAll in its constructor (set_identity, preload_all_).
//
// Refresh by stamp (Store, Refresh): the recorded stamp is read before the
// commit, so that another writer's commit is noticed also when this
// manager commits in the same Store; then Clear re-reads the cached
// entries whose rows changed, drops those whose rows are gone (unless
// pending here) and, when the cache holds the whole table, reads the rows
// added since.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <drav/cdb/CDBManagerImpl.h>
#include <drav/cdb/record_lookups.h>
#include <drav/cdb/row_walk.h>
#include <drav/cdb/table_upgrade.h>
#include <drav/core/string_table.h>
#include <Ondrel/framework.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>

#include "drav/catalog/admin.h"
#include "drav/catalog/entry_support.h"
#include "drav/catalog/level_indexes.h"

namespace drav::catalog {

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
class CPCatManagerImpl
    : public drav::cdb::CCDBManagerImpl<T, I, Clsid, IPCatManagerAdmin, IPCatNameIndex, IPCatDocumentRequests,
                                        IPCatManagerCatalog, ICDBUpgrade, Extra...> {
  static_assert(std::is_base_of_v<IPCatManager, I>, "a catalog manager's interface derives from IPCatManager");
  using Base = drav::cdb::CCDBManagerImpl<T, I, Clsid, IPCatManagerAdmin, IPCatNameIndex, IPCatDocumentRequests,
                                          IPCatManagerCatalog, ICDBUpgrade, Extra...>;

 protected:
  using Bstr = orvane::com::Bstr;
  template <typename P>
  using ComPtr = orvane::com::ComPtr<P>;

 public:
  // ------------------------------------------------------------ class operations

  // Keeps the class name and the parent manager, then the table layer's
  // initialisation and the catalog environment. The table is opened on
  // first use.
  virtual HRESULT InitializeForClass(BSTR class_name, IPCatManager* parent, IProductEnvironment* environment,
                                     ITable* table) {
    class_name_ = class_name ? Bstr(orvane::com::bstr_view(class_name)) : Bstr();
    parent_ = parent;
    if (HRESULT hr = this->InitializeBase(environment, table); FAILED(hr)) return hr;
    this->core_.table_name_ = Bstr(static_cast<T*>(this)->TableName());
    catalog_ = nullptr;
    ComPtr<IComponent> component;
    if (HRESULT hr = environment->FindComponentByName(Bstr(u"PCatEnvironment"), component.put()); FAILED(hr)) return hr;
    ComPtr<IPCatEnvironment> catalog;
    if (component && SUCCEEDED(component->QueryInterface(IPCatEnvironment::iid, catalog.put_void())))
      catalog_ = catalog.get();  // the catalog environment outlives its managers
    return S_OK;
  }

  // Marks the entry deleted and frees its name key at once. Its links to
  // library files go with it: marked deleted in the catalog's link
  // manager, which gives back the counts they held when the Store that
  // deletes the entry writes them.
  HRESULT DeleteObject(ICDBObject* object) override {
    if (!object) return this->fail(E_POINTER, "Input ICDBObject is NULL");
    ComPtr<IPCatEntry> entry;
    if (FAILED(object->QueryInterface(IPCatEntry::iid, entry.put_void())) || !entry)
      return this->fail(E_INVALIDARG, "Input ICDBObject could not be casted to IPCatEntry");
    std::u16string key, gfid;
    if (ComPtr<IPCatEntryKeyAdmin> keys;
        SUCCEEDED(object->QueryInterface(IPCatEntryKeyAdmin::iid, keys.put_void())) && keys) {
      Bstr text;
      if (keys->get_NameKey(text.put()) == S_OK) key = upper_key(text.view());
    }
    std::vector<ComPtr<IPCatEntryFileRelationship>> links;
    ComPtr<IPCatEntryFileRelationshipManager> link_manager;
    if (HRESULT hr = file_links_of(entry.get(), link_manager, links); FAILED(hr)) return hr;
    if (!key.empty()) (void)drav::cdb::object_key(object, gfid);
    if (HRESULT hr = Base::DeleteObject(object); FAILED(hr)) return hr;
    if (!key.empty()) release_name(key, gfid);
    for (const ComPtr<IPCatEntryFileRelationship>& link : links)
      if (HRESULT hr = link_manager->DeleteEntryFileRelationship(link.get()); FAILED(hr)) return hr;
    return S_OK;
  }

  // ------------------------------------------------------------ routines of every level

  // Opens the level's table on first use; a preloading level then reads it
  // whole. The cache counts as the whole table only once the last row was
  // read: a failed read is reported and the next call reads on.
  // The table of a class not stored yet is its provisional one (see
  // PCatClassManager.h), until the class no longer waits for its Store.
  HRESULT EnsureTableOpen() {
    if (provisional_) {
      ComPtr<ITable> still;
      if (provisional_table(still.put()) != S_OK) {
        // The class was stored (or went): the library's table from now on.
        provisional_ = false;
        table_opened_ = VARIANT_FALSE;
        switched_ = true;
      }
    }
    if (table_opened_ == VARIANT_FALSE) {
      if (!this->core_.environment()) return E_POINTER;
      ComPtr<ITable> table;
      const HRESULT opened =
          this->core_.environment()->OpenTable(Bstr(static_cast<T*>(this)->TableName()), table.put());
      if (FAILED(opened) || !table) {
        if (provisional_table(table.put()) != S_OK || !table) return FAILED(opened) ? opened : missing_table();
        SetErrorInfo(0, nullptr);
        provisional_ = true;
      }
      if (HRESULT used = this->core_.use_table(table.get()); FAILED(used)) return used;
      table_opened_ = VARIANT_TRUE;
    }
    if (preload_all_ != VARIANT_FALSE && !whole_table_) return LoadAllEntries();
    return S_OK;
  }
  // What a commit writes goes to the library's table: a manager still on a
  // provisional one moves to it, or fails while its class is not stored.
  HRESULT SettleTable() {
    if (!provisional_) return S_OK;
    if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
    if (provisional_)
      return this->fail(E_FAIL, "The catalog class of these entries is not stored yet: store the catalog environment");
    return S_OK;
  }

  // Reads every row not cached yet into the cache (what GetAll of each
  // level does); afterwards every look-up trusts the cache.
  HRESULT LoadAllEntries() {
    if (!this->core_.table()) return E_POINTER;
    if (HRESULT hr = this->template LoadCompleteTable<typename T::Entry>(static_cast<I*>(this), u"", u"*"); FAILED(hr))
      return hr;
    whole_table_ = true;
    preload_all_ = VARIANT_TRUE;
    return S_OK;
  }

  // Whether the current user may see the entry: an administrator sees
  // every entry, anyone else an entry that its level's rule shows to the
  // current library user and whose Visible flag is set. A failure counts as
  // not visible.
  bool IsEntryVisibleToCurrentUser(IPCatEntry* entry) {
    if (!entry || !catalog_) return false;
    VARIANT_BOOL admin = VARIANT_FALSE;
    if (SUCCEEDED(catalog_->get_IsAdministrator(&admin)) && admin != VARIANT_FALSE) return true;
    ComPtr<IComponent> component;
    ComPtr<IPLEnvironment> library;
    ComPtr<ICKBUser> user;
    ComPtr<IPCatPermissionManager> permissions;
    if (!this->core_.environment() ||
        FAILED(this->core_.environment()->FindComponentByName(Bstr(u"PLEnvironment"), component.put())) || !component ||
        FAILED(component->QueryInterface(IPLEnvironment::iid, library.put_void())) || !library ||
        FAILED(library->get_CurrentUser(user.put())) || FAILED(catalog_->get_PCatPermissionManager(permissions.put())))
      return false;
    VARIANT_BOOL allowed = VARIANT_FALSE, visible = VARIANT_FALSE;
    if (FAILED(entry->IsVisibleForUser(user.get(), permissions.get(), &allowed)) || allowed == VARIANT_FALSE)
      return false;
    return SUCCEEDED(entry->get_Visible(&visible)) && visible != VARIANT_FALSE;
  }

  // The live cached entry of a name under a parent (any parent when none
  // is given), else, unless the cache holds the whole table, the first row
  // of the table with that name (and parent) that is not pending deletion
  // here, for the caller to make the entry from.
  HRESULT FindEntryByName(BSTR name, IPCatEntry* parent, IPCatEntry** entry, IRowBuffer** row) {
    if (!name) return this->fail(E_POINTER, "Input string is NULL", IPCatManager::iid);
    if (!entry) return this->fail(E_POINTER, "Output IPCatEntry is NULL", IPCatManager::iid);
    if (!row) return this->fail(E_POINTER, "Output RowBuffer is NULL", IPCatManager::iid);
    *entry = nullptr;
    *row = nullptr;
    if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
    std::u16string parent_key;
    if (parent) {
      ComPtr<IUID> id;
      if (HRESULT hr = parent->get_ID(id.put()); FAILED(hr)) return hr;
      if (id)
        if (HRESULT hr = drav::cdb::uid_key(id.get(), parent_key); FAILED(hr)) return hr;
    }
    if (!parent_key.empty() || !parent) {
      if (HRESULT hr = cached_by_key(upper_key(name_key(orvane::com::bstr_view(name), parent_key)), entry);
          FAILED(hr) || *entry)
        return hr;
    }
    if (!parent && !this->core_.cached().empty()) {
      // Any parent: the names of the cached entries.
      const std::u16string wanted = upper_key(orvane::com::bstr_view(name));
      for (const auto& [key, object] : this->core_.live()) {
        ComPtr<IPCatEntry> candidate;
        if (FAILED(object->QueryInterface(IPCatEntry::iid, candidate.put_void())) || !candidate) continue;
        Bstr text;
        if (HRESULT hr = candidate->get_Name(text.put()); FAILED(hr)) return hr;
        if (upper_key(text.view()) == wanted) {
          *entry = candidate.detach();
          return S_OK;
        }
      }
    }
    if (whole_table_) return S_OK;
    return stored_row_by_name(orvane::com::bstr_view(name), parent_key, row);
  }

  // The entry of a name under a parent: from the cache, else through the
  // level's own look-up by name.
  HRESULT GetEntryByNameUnderParent(BSTR name, IPCatEntry* parent, IPCatEntry** out) {
    if (!out) return this->fail(E_POINTER, "Output IPCatEntry is NULL", I::iid);
    *out = nullptr;
    ComPtr<IRowBuffer> row;
    if (HRESULT hr = FindEntryByName(name, parent, out, row.put()); FAILED(hr) || *out) return hr;
    return static_cast<T*>(this)->LookupByName(name, parent, out);
  }

  // What the catalog environment calls when it makes the manager of a
  // catalog class.
  HRESULT InitializeManagerForClass(BSTR class_name, IPCatManager* parent, IProductEnvironment* environment) {
    if (!environment) return this->fail(E_POINTER, "Output IProductEnvironment is NULL", I::iid);
    if (!class_name) return this->fail(E_POINTER, "Output string is NULL", I::iid);
    return InitializeForClass(class_name, parent, environment, nullptr);
  }

  static HRESULT AddStandardFields(IWorkspace* workspace, BSTR table, VARIANT_BOOL feature_class) {
    return Base::AddAuditFields(workspace, table, feature_class);
  }
  HRESULT UpdateOwnToolVersion(REFCLSID tool, ICDBToolVersionManager* registry) {
    if (!registry) return E_POINTER;
    return this->WriteOwnToolVersion(tool, registry);
  }

  // ------------------------------------------------------------ ICDBUpgrade
  HRESULT Compare(IWorkspace*, ICDBToolVersionManager* registry, VARIANT_BOOL, UINT*, cdbVOCompare* result) override {
    return drav::cdb::CompareOwnTable(own_table(), registry, result);
  }
  // The level's UpgradeSteps run when its Compare (which a level may extend)
  // says the table is older; then, at a level of the classes' tables, the
  // indexes those lack (level_indexes.h).
  HRESULT Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL, ITrackCancel* tracker,
                  cdbUpgradeError* error) override {
    drav::cdb::OwnTable table = own_table();
    table.progress = [] { return drav::strings::load_string(T::kUpgradeText); };
    table.compare = [&](cdbVOCompare* result) {
      UINT count = 0;
      return Compare(workspace, registry, VARIANT_TRUE, &count, result);
    };
    return drav::cdb::UpgradeOwnTable(
        table, registry, tracker, error, [&](ICDBToolVersion* record, std::u16string_view) {
          HRESULT hr = static_cast<T*>(this)->UpgradeSteps(workspace, record);
          if constexpr (requires { T::kClassTables; })
            if (SUCCEEDED(hr)) hr = index_level_tables(workspace, T::kClassTables, T::kClassFeatureClasses);
          return hr;
        });
  }

  // ------------------------------------------------------------ IPCatManager
  // The cached entry (whatever its visibility), else the level's own
  // look-up by ID; S_OK with null when neither has it.
  HRESULT GetEntryByID(IUID* id, IPCatEntry** out) override {
    if (!out) return this->fail(E_POINTER, "Output IPCatEntry is NULL", I::iid);
    *out = nullptr;
    ComPtr<ICDBObject> cached;
    HRESULT hr = this->GetCachedObject(id, cached.put());
    if (FAILED(hr)) return hr;
    if (hr == S_OK && cached && SUCCEEDED(cached->QueryInterface(IPCatEntry::iid, reinterpret_cast<void**>(out))) &&
        *out)
      return S_OK;
    if (HRESULT h = static_cast<T*>(this)->LookupById(id, out); FAILED(h)) return h;
    return S_OK;
  }

  // ------------------------------------------------------------ IPCatManagerAdmin
  HRESULT GetClassName(BSTR* out) override {
    if (!out) return this->fail(E_POINTER, "Output String is NULL", IPCatManagerAdmin::iid);
    return class_name_.copy_to(out);
  }
  HRESULT GetParentManager(IPCatManager** out) override {
    if (!out) return this->fail(E_POINTER, "Output IPCatEntry is NULL", IPCatEntry::iid);
    *out = parent_;
    if (!parent_) return S_FALSE;
    parent_->AddRef();
    return S_OK;
  }
  HRESULT GetEntry(IUID* id, IPCatEntry** out) override {
    if (!out) return this->fail(E_POINTER, "Output IPCatEntry is NULL", IPCatEntry::iid);
    *out = nullptr;
    if (!parent_) return S_FALSE;
    if (HRESULT hr = parent_->GetEntryByID(id, out); FAILED(hr)) return hr;
    return *out ? S_OK : S_FALSE;
  }
  HRESULT NameExists(BSTR key, VARIANT_BOOL* exists) override {
    if (!key || !*key) return this->fail(E_INVALIDARG, "Input string is NULL", IPCatManager::iid);
    return claim_upper(upper_key(orvane::com::bstr_view(key)), exists);
  }

  // ------------------------------------------------------------ IPCatNameIndex
  // Whether a stored row the cache does not hold has the name under the
  // parent. The names of a parent's rows are read once and kept until the
  // next commit or refresh, so that many entries created under one parent
  // ask the table once (another writer's rows stored meanwhile are the
  // commit's check, inside its session); a name without a parent asks the
  // table each time.
  HRESULT NameStored(BSTR name, BSTR parent_key, VARIANT_BOOL* stored) override {
    if (!name || !stored) return E_POINTER;
    *stored = VARIANT_FALSE;
    if (whole_table_) return S_OK;
    if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
    const std::u16string_view parent = orvane::com::bstr_view(parent_key);
    if (parent.empty()) {
      ComPtr<IRowBuffer> row;
      if (HRESULT hr = stored_row_by_name(orvane::com::bstr_view(name), parent, row.put()); FAILED(hr)) return hr;
      *stored = row ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
    return stored_under(upper_key(orvane::com::bstr_view(name)), parent, stored);
  }
  // S_FALSE: another entry holds the key, and the owner is its twin.
  HRESULT BindName(BSTR key, ICDBObject* owner) override {
    if (!key || !owner) return E_POINTER;
    return bind_upper_name(upper_key(orvane::com::bstr_view(key)), owner);
  }
  HRESULT ClaimName(std::u16string_view key, VARIANT_BOOL* exists) override {
    if (key.empty() || key.front() == u'\0') return this->fail(E_INVALIDARG, "Input string is NULL", IPCatManager::iid);
    return claim_upper(key, exists);
  }
  HRESULT UpperNameStored(BSTR name, std::u16string_view upper_name, std::u16string_view parent_key,
                          VARIANT_BOOL* stored) override {
    if (!name || !stored) return E_POINTER;
    *stored = VARIANT_FALSE;
    if (whole_table_) return S_OK;
    if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
    if (parent_key.empty()) return NameStored(name, nullptr, stored);
    return stored_under(upper_name, parent_key, stored);
  }
  HRESULT BindClaimedName(std::u16string_view key, std::u16string_view owner_key, ICDBObject* owner) override {
    if (!owner) return E_POINTER;
    if (owner_key.empty()) return bind_upper_name(std::u16string(key), owner);
    // The key is the one the owner claimed: bound in place.
    if (auto held = names_.find(key);
        held != names_.end() && (held->second.gfid.empty() || held->second.gfid == owner_key)) {
      if (held->second.gfid.empty()) held->second.gfid.assign(owner_key);
      hold_entry(held->second, owner);
      return S_OK;
    }
    return bind_upper_name(std::u16string(key), owner);
  }
  HRESULT ReleaseName(BSTR key, ICDBObject* owner) override {
    if (!key || !owner) return E_POINTER;
    std::u16string gfid;
    if (HRESULT hr = drav::cdb::object_key(owner, gfid); FAILED(hr)) return hr;
    release_name(upper_key(orvane::com::bstr_view(key)), gfid);
    return S_OK;
  }

  // ------------------------------------------------------------ IPCatManagerCatalog
  HRESULT GetCatalogEnvironment(IProductEnvironment* environment, IPCatEnvironment** catalog) override {
    if (!catalog) return E_POINTER;
    *catalog = nullptr;
    if (!catalog_ || !environment || environment != this->core_.environment()) return S_FALSE;
    *catalog = catalog_;
    catalog_->AddRef();
    return S_OK;
  }

  // ------------------------------------------------------------ IPCatDocumentRequests
  HRESULT RequestDocument(ICDBObject* entry) override {
    if (!entry) return E_POINTER;
    VARIANT_BOOL editable = VARIANT_FALSE;
    if (FAILED(this->core_.is_editable(&editable)) || editable == VARIANT_FALSE) return S_FALSE;
    std::u16string key;
    if (HRESULT hr = drav::cdb::object_key(entry, key); FAILED(hr)) return hr;
    if (key.empty()) return S_FALSE;
    documents_wanted_.insert(std::move(key));
    return S_OK;
  }

  // ------------------------------------------------------------ ICDBManagerAdmin
  // Makes the documents asked for, raises the entry events of the pending
  // work, then writes it.
  HRESULT Commit() override {
    if (HRESULT hr = SettleTable(); FAILED(hr)) return hr;
    if (HRESULT hr = MakeRequestedDocuments(); FAILED(hr)) return hr;
    if (!this->core_.pending()) {
      stored_names_.clear();
      return Base::Commit();
    }
    std::vector<ComPtr<IPCatEntry>> deleted, changed, created;
    collect(this->core_.deleted_keys(), deleted);
    collect(this->core_.changed_keys(), changed);
    // The new ones in key order too, from their nodes: no key copied or
    // looked up. Keys that are GUID texts as the layer makes them sort by
    // their values, in the same order, without a text compared.
    struct Valued {
      std::uint64_t high = 0, low = 0;
      const drav::cdb::CacheNode* node = nullptr;
    };
    std::vector<Valued> created_nodes;
    created_nodes.reserve(this->core_.created().size());
    bool valued = true;
    for (const auto& node : this->core_.created()) {
      Valued v{0, 0, &node};
      valued = valued && drav::cdb::guid_key_value(node.first, v.high, v.low);
      created_nodes.push_back(v);
    }
    if (valued)
      std::sort(created_nodes.begin(), created_nodes.end(),
                [](const Valued& a, const Valued& b) { return a.high != b.high ? a.high < b.high : a.low < b.low; });
    else
      std::sort(created_nodes.begin(), created_nodes.end(),
                [](const Valued& a, const Valued& b) { return drav::cdb::key_less(a.node->first, b.node->first); });
    for (const Valued& v : created_nodes) {
      ComPtr<IPCatEntry> entry;
      if (ICDBObject* object = v.node->second.get();
          object && SUCCEEDED(object->QueryInterface(IPCatEntry::iid, entry.put_void())) && entry)
        created.push_back(std::move(entry));
    }
    if (!deleted.empty() || !changed.empty() || !created.empty()) {
      ComPtr<IPCatEnvironmentAdmin> events;
      if (!catalog_ || FAILED(catalog_->QueryInterface(IPCatEnvironmentAdmin::iid, events.put_void())) || !events)
        return E_POINTER;
      using Fire = HRESULT (IPCatEnvironmentAdmin::*)(IPCatEntry*);
      const std::pair<std::vector<ComPtr<IPCatEntry>>*, Fire> groups[] = {
          {&deleted, &IPCatEnvironmentAdmin::FireEntryDeleted},
          {&changed, &IPCatEnvironmentAdmin::FireEntryChanged},
          {&created, &IPCatEnvironmentAdmin::FireEntryAdded}};
      for (const auto& [entries, fire] : groups)
        for (const ComPtr<IPCatEntry>& e : *entries)
          if (HRESULT hr = (events.get()->*fire)(e.get()); FAILED(hr)) return hr;
    }
    // Grants name their entry by path: those on a deleted entry and below
    // it go in the transaction that deletes it, so that a new entry of the
    // same path starts without them; other pending grants stay pending.
    std::vector<Bstr> gone;
    for (const ComPtr<IPCatEntry>& e : deleted) {
      ComPtr<IPCatID> id;
      Bstr path;
      if (SUCCEEDED(e->get_PCatID(id.put())) && id && SUCCEEDED(id->get_Path(path.put())) && !path.empty())
        gone.push_back(path);
    }
    const HRESULT written = gone.empty() ? Base::Commit() : InOneTransaction([&]() -> HRESULT {
      if (HRESULT hr = Base::Commit(); FAILED(hr)) return hr;
      return delete_grants_under(gone);
    });
    stored_names_.clear();
    return written;
  }

  // ------------------------------------------------------------ ICDBManagerSnapshot
  // A manager that moved from a provisional table to the library's during
  // a store that is then undone goes back to it: the library's table went
  // with the undone class.
  HRESULT TakeSnapshot() override {
    switched_ = false;
    return Base::TakeSnapshot();
  }
  HRESULT RestoreSnapshot() override {
    const HRESULT hr = Base::RestoreSnapshot();
    if (switched_) {
      table_opened_ = VARIANT_FALSE;
      switched_ = false;
    }
    return hr;
  }

  // ------------------------------------------------------------ IComponent, ICDBManager
  HRESULT Cancel() override {
    documents_wanted_.clear();
    const HRESULT hr = Base::Cancel();
    rebuild_names();
    return hr;
  }
  // Re-reads the cached entries whose rows changed since the last refresh,
  // drops those whose rows are gone (unless pending here) and, when the
  // cache holds the whole table, reads the new rows; then re-indexes names.
  HRESULT Clear() override {
    stored_names_.clear();
    const HRESULT hr = this->core_.table() ? follow_other_writers() : Base::Clear();
    rebuild_names();
    return FAILED(hr) ? hr : S_OK;
  }

  // The holder of a name key: the GFID key of its entry ("" while only
  // claimed) and, in a manager that keeps them (keeps_entries_), the entry
  // itself, for look-ups by name that need no other index.
  struct NameHolder {
    std::u16string gfid;
    ComPtr<IPCatEntry> entry;
  };
  // upper-cased name key -> its holder
  using NameIndex = std::unordered_map<std::u16string, NameHolder, TextHash, std::equal_to<>>;
  // For tests and tools: the upper-cased keys and their holders.
  const NameIndex& name_index() const noexcept { return names_; }
  bool whole_table() const noexcept { return whole_table_; }

 protected:
  // BindName of a key upper-cased already (upper_key).
  HRESULT bind_upper_name(std::u16string upper, ICDBObject* owner) {
    if (!owner) return E_POINTER;
    std::u16string gfid;
    if (HRESULT hr = drav::cdb::object_key(owner, gfid); FAILED(hr)) return hr;
    auto [held, bound] = bind_name(std::move(upper), std::move(gfid));
    if (!bound) return S_FALSE;
    hold_entry(held->second, owner);
    return S_OK;
  }
  // The entry held with an upper-cased name key (none: ask the cache),
  // where the manager keeps entries in its name index.
  IPCatEntry* held_entry(std::u16string_view upper) const {
    if (!entries_held_) return nullptr;
    auto held = names_.find(upper);
    return held == names_.end() ? nullptr : held->second.entry.get();
  }
  // Keeps `entry` with the key it holds (its GFID key `gfid`); a key that
  // another holds, or only claimed, is left alone.
  void keep_entry(std::u16string_view upper, std::u16string_view gfid, IPCatEntry* entry) {
    if (!keeps_entries_ || !entry) return;
    auto held = names_.find(upper);
    if (held == names_.end() || held->second.gfid != gfid) return;
    held->second.entry = entry;
    entries_held_ = true;
  }
  // Lets go of every entry the name index keeps (the keys stay): whenever
  // entries may leave the cache or change their keys.
  void drop_held_entries() {
    if (!entries_held_) return;
    for (auto& [key, holder] : names_) holder.entry = nullptr;
    entries_held_ = false;
  }
  // Set by a level whose look-ups by name go through the name index.
  bool keeps_entries_ = false;

  CPCatManagerImpl() {
    if constexpr (requires { T::kClassTables; }) this->core_.current_version_ = kLevelTableVersion;
  }
  ~CPCatManagerImpl() override {
    parent_ = nullptr;
    catalog_ = nullptr;
  }

  // The level's table is not in the library (dropped by another program, or
  // a class whose datasets were never made): said with its name and class.
  HRESULT missing_table() {
    std::string text = "The table " + orvane::com::to_utf8(static_cast<T*>(this)->TableName());
    if (!class_name_.empty()) text += " of the catalog class " + class_name_.utf8();
    return this->fail(E_FAIL, text + " is missing from the product library", IPCatManager::iid);
  }

  // Runs body (the commit and what goes with it: the counts and extraction
  // queries other managers write for it) as one transaction on the
  // manager's workspace; without a table, as it is.
  template <typename Body>
  HRESULT InOneTransaction(Body&& body) {
    if (HRESULT hr = SettleTable(); FAILED(hr)) return hr;
    ComPtr<IWorkspace> workspace;
    if (!this->core_.table() || FAILED(this->core_.workspace_of(this->core_.table(), workspace.put())) || !workspace)
      return body();
    // The grants of the deleted entries are deleted again by the next
    // commit: the permission manager is owed nothing.
    IUnknown* self = static_cast<I*>(this);
    return drav::cdb::in_one_transaction(workspace.get(), std::forward<Body>(body), &owed_stores_, [self](IUnknown* m) {
      ComPtr<IPCatPermissionAdmin> grants;
      return orvane::com::same_object(m, self) ||
             (SUCCEEDED(m->QueryInterface(IPCatPermissionAdmin::iid, grants.put_void())) && grants);
    });
  }
  // Makes the default documents asked for since the last commit (entries
  // gone or pending deletion since are passed over); a failure is returned
  // with the documents not made yet still asked for. Every level's commit
  // runs it first, before it looks at its pending work.
  bool documents_wanted() const { return !documents_wanted_.empty(); }
  HRESULT MakeRequestedDocuments() {
    while (!documents_wanted_.empty()) {
      const std::u16string key = *documents_wanted_.begin();
      ICDBObject* object = this->core_.is_deleted(key) ? nullptr : this->core_.find_cached(key);
      ComPtr<IPCatDefaultDocument> maker;
      if (object && SUCCEEDED(object->QueryInterface(IPCatDefaultDocument::iid, maker.put_void())) && maker)
        if (HRESULT hr = maker->MakeDefaultDocument(); FAILED(hr)) return hr;
      documents_wanted_.erase(key);
    }
    return S_OK;
  }

  // Deletes the grants on the paths and below them from the permission
  // table, in the open edit operation.
  HRESULT delete_grants_under(const std::vector<Bstr>& paths) {
    ComPtr<IPCatPermissionManager> permissions;
    if (!catalog_ || FAILED(catalog_->get_PCatPermissionManager(permissions.put())) || !permissions) return S_OK;
    ComPtr<IPCatPermissionAdmin> admin;
    if (FAILED(permissions->QueryInterface(IPCatPermissionAdmin::iid, admin.put_void())) || !admin) return S_OK;
    for (const Bstr& path : paths)
      if (HRESULT hr = admin->DeleteStoredPermissionsUnder(path.get()); FAILED(hr)) return hr;
    return S_OK;
  }
  drav::cdb::OwnTable own_table() const { return {Clsid, this->CurrentToolVersion(), T::kProgID, I::iid}; }

  Bstr class_name_;
  IPCatManager* parent_ = nullptr;       // not owned: outlives this manager
  IPCatEnvironment* catalog_ = nullptr;  // not owned: owns this manager
  VARIANT_BOOL table_opened_ = VARIANT_FALSE;
  VARIANT_BOOL preload_all_ = VARIANT_FALSE;  // set by the level's constructor
  // Managers an undone commit of this one wrote through and left pending
  // (the library's counts, extraction queries): stored by its next commit.
  drav::cdb::OwedStores owed_stores_;
  bool provisional_ = false;  // the table is a class's provisional one
  bool switched_ = false;     // left a provisional table since the last snapshot

 private:
  // hashed, as nothing reads it in order
  NameIndex names_;
  bool entries_held_ = false;  // some holder of names_ keeps its entry
  // upper-cased name key -> GFID keys of the twins of its holder
  std::multimap<std::u16string, std::u16string> twins_;
  // GFID keys of the entries whose default documents the next commit makes
  std::set<std::u16string> documents_wanted_;
  // parent key -> the upper-cased names of its stored rows, with their keys
  // (NameStored's reads, until the next commit or refresh)
  using StoredNames = std::multimap<std::u16string, std::u16string, std::less<>>;
  std::map<std::u16string, StoredNames, std::less<>> stored_names_;
  bool whole_table_ = false;  // every row of the table is cached

  // The provisional table of this level's table name (S_FALSE: none).
  HRESULT provisional_table(ITable** table) {
    *table = nullptr;
    if (class_name_.empty() || !catalog_) return S_FALSE;
    ComPtr<IPCatEnvironmentAdmin> admin;
    ComPtr<IPCatClassManager> classes;
    if (FAILED(catalog_->QueryInterface(IPCatEnvironmentAdmin::iid, admin.put_void())) || !admin ||
        FAILED(admin->GetClassManager(classes.put())) || !classes)
      return S_FALSE;
    ComPtr<IPCatClassDatasets> datasets;
    if (FAILED(classes->QueryInterface(IPCatClassDatasets::iid, datasets.put_void())) || !datasets) return S_FALSE;
    return datasets->ProvisionalTable(Bstr(static_cast<T*>(this)->TableName()).get(), table);
  }

  // The entry's links to library files; none where the catalog has no
  // link manager.
  HRESULT file_links_of(IPCatEntry* entry, ComPtr<IPCatEntryFileRelationshipManager>& manager,
                        std::vector<ComPtr<IPCatEntryFileRelationship>>& links) {
    links.clear();
    if (!catalog_ || FAILED(catalog_->get_PCatEntryFileRelationshipManager(manager.put())) || !manager) {
      SetErrorInfo(0, nullptr);
      manager = nullptr;
      return S_OK;
    }
    ComPtr<IPCatEntryFileRelationshipCollection> found;
    if (HRESULT hr = manager->GetRelationshipsByEntry(entry, found.put()); FAILED(hr)) return hr;
    LONG count = 0;
    if (found)
      if (HRESULT hr = found->get_Count(&count); FAILED(hr)) return hr;
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IPCatEntryFileRelationship> link;
      if (HRESULT hr = found->Item(i, link.put()); FAILED(hr)) return hr;
      if (link) links.push_back(std::move(link));
    }
    return S_OK;
  }

  void collect(const std::set<std::u16string>& keys, std::vector<ComPtr<IPCatEntry>>& out) {
    for (const std::u16string& key : keys) {
      ICDBObject* object = this->core_.find_cached(key);
      if (!object) continue;
      ComPtr<IPCatEntry> entry;
      if (SUCCEEDED(object->QueryInterface(IPCatEntry::iid, entry.put_void())) && entry)
        out.push_back(std::move(entry));
    }
  }

  HRESULT cached_by_key(const std::u16string& key, IPCatEntry** out) {
    auto named = names_.find(key);
    if (named == names_.end() || named->second.gfid.empty() || this->core_.is_deleted(named->second.gfid)) return S_OK;
    ICDBObject* object = this->core_.find_cached(named->second.gfid);
    if (!object) return S_OK;
    object->QueryInterface(IPCatEntry::iid, reinterpret_cast<void**>(out));
    return S_OK;
  }

  // The first stored row of a name (under a parent, when its key is given)
  // that this manager neither holds nor has pending deletion. Names compare
  // without regard to case as the name index compares its keys (upper_key):
  // the database narrows the rows with UPPER on both sides, which both
  // backends map by the simple Unicode case mappings (on PostgreSQL: in a
  // UTF-8 locale), and upper_key has the last word, so that the stored
  // query, the cache and the duplicate check agree whatever was read before.
  // A row this manager holds is the cache's business (cached_by_key,
  // NameExists).
  HRESULT stored_row_by_name(std::u16string_view name, std::u16string_view parent_key, IRowBuffer** out) {
    *out = nullptr;
    if (!this->core_.table() || !this->core_.filter_) return E_POINTER;
    std::u16string clause = u"UPPER(NAME) = UPPER(" + drav::cdb::sql_literal(name) + u")";
    if (!parent_key.empty()) {
      Bstr parent_clause;
      if (HRESULT hr = drav::cdb::guid_equals_clause(u"PARENTID", parent_key, parent_clause); FAILED(hr)) return hr;
      clause += u" AND " + parent_clause.str();
    }
    const std::u16string wanted = upper_key(name);
    HRESULT found = S_OK;
    auto first_stored = [&](const drav::cdb::WalkedRow& row) -> HRESULT {
      Bstr key, stored_name;
      if (HRESULT hr = row.text_if_found(0, key); FAILED(hr)) return hr;
      if (!key.empty()) {
        const std::u16string gfid = drav::cdb::gfid_key(key.view());
        if (this->core_.is_deleted(gfid) || this->core_.is_cached(gfid)) return S_OK;
      }
      if (row.index[1] < 0) return S_OK;
      if (HRESULT hr = row.text(1, stored_name); FAILED(hr)) return hr;
      if (upper_key(stored_name.view()) != wanted) return S_OK;
      found = row.row->QueryInterface(IRowBuffer::iid, reinterpret_cast<void**>(out));
      return FAILED(found) ? found : S_FALSE;
    };
    if (HRESULT hr = drav::cdb::walk_rows(this->core_.table(), {.where = clause}, {drav::cdb::kGfidField, {u"NAME"}},
                                          first_stored);
        FAILED(hr))
      return hr;
    return found;
  }

  // The upper-cased names of the rows under a parent (its GFID key), each
  // with its GFID key, but those pending deletion here.
  HRESULT stored_names_under(const std::u16string& parent_key, StoredNames& names) {
    if (!this->core_.table()) return E_POINTER;
    Bstr clause;
    if (HRESULT hr = drav::cdb::guid_equals_clause(u"PARENTID", parent_key, clause); FAILED(hr)) return hr;
    return drav::cdb::walk_gfids(this->core_.table(), {.where = clause.view(), .subfields = u"GFID, NAME"},
                                 {{u"GFID", true}, {u"NAME"}},
                                 [&](const drav::cdb::WalkedRow& row, const Bstr& text) -> HRESULT {
                                   if (text.empty()) return S_OK;
                                   std::u16string key = drav::cdb::gfid_key(text.view());
                                   if (this->core_.is_deleted(key)) return S_OK;
                                   Bstr stored_name;
                                   if (HRESULT hr = row.text_if_found(1, stored_name); FAILED(hr)) return hr;
                                   names.emplace(upper_key(stored_name.view()), std::move(key));
                                   return S_OK;
                                 });
  }

  // After another writer committed: the cached entries read again (the
  // rows written since the last reload, where the table keeps marks), the
  // rows that are gone leave the cache (entries pending here stay), and a
  // cache of the whole table takes the rows that are new.
  HRESULT follow_other_writers() {
    if (whole_table_) return drav::cdb::follow_whole_table<typename T::Entry>(static_cast<I*>(this), this->core_);
    if (HRESULT hr = this->core_.clear(); FAILED(hr)) return hr;
    std::set<std::u16string> stored;
    if (HRESULT hr = cached_keys_stored(stored); FAILED(hr)) return hr;
    this->core_.drop_unpending_except(stored);
    return S_OK;
  }

  // The keys of the cached rows that are still stored: looked up by key, a
  // few hundred a query, in both letter cases a writer may store a GFID in.
  // Should one be missing (or a key be no GUID text), the keys of every row
  // are read instead, as a key stored in another form is found only so.
  HRESULT cached_keys_stored(std::set<std::u16string>& stored) {
    std::vector<std::u16string> keys;
    for (const auto& node : this->core_.cached()) {
      if (this->core_.is_created(node.first)) continue;
      if (!drav::cdb::is_guid_text(node.first)) return stored_keys(stored);
      keys.push_back(node.first);
    }
    constexpr std::size_t kKeysPerQuery = 250;
    for (std::size_t at = 0; at < keys.size(); at += kKeysPerQuery) {
      std::u16string list;
      for (std::size_t i = at; i < keys.size() && i < at + kKeysPerQuery; ++i) {
        std::u16string lower = keys[i];
        for (char16_t& c : lower)
          if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        list += (list.empty() ? u"" : u", ") + drav::cdb::sql_literal(keys[i]);
        if (lower != keys[i]) list += u", " + drav::cdb::sql_literal(lower);
      }
      const std::u16string clause = u"GFID IN (" + list + u")";
      if (HRESULT hr =
              drav::cdb::walk_gfids(this->core_.table(), {.where = clause, .subfields = u"GFID"}, {{u"GFID", true}},
                                    [&](const drav::cdb::WalkedRow&, const Bstr& key) {
                                      if (!key.empty()) stored.insert(drav::cdb::gfid_key(key.view()));
                                      return S_OK;
                                    });
          FAILED(hr))
        return hr;
    }
    for (const std::u16string& key : keys)
      if (!stored.count(key)) {
        stored.clear();
        return stored_keys(stored);
      }
    return S_OK;
  }

  // The GFID keys of every row of the table (that column alone is read).
  HRESULT stored_keys(std::set<std::u16string>& keys) {
    return drav::cdb::walk_gfids(this->core_.table(), {.subfields = u"GFID"}, {{u"GFID", true}},
                                 [&](const drav::cdb::WalkedRow&, const Bstr& key) {
                                   if (!key.empty()) keys.insert(drav::cdb::gfid_key(key.view()));
                                   return S_OK;
                                 });
  }

  void rebuild_names() {
    names_.clear();
    entries_held_ = false;
    twins_.clear();
    for (const auto& [key, object] : this->core_.live()) {
      if (!object) continue;
      ComPtr<IPCatEntryKeyAdmin> keys;
      if (FAILED(object->QueryInterface(IPCatEntryKeyAdmin::iid, keys.put_void())) || !keys) continue;
      Bstr text;
      if (keys->get_NameKey(text.put()) == S_OK) bind_name(upper_key(text.view()), key);
    }
  }

  // Binds a key that is free, only claimed or the entry's own; a key that
  // another entry holds makes the entry that entry's twin (false).
  std::pair<typename NameIndex::iterator, bool> bind_name(std::u16string key, std::u16string gfid) {
    auto [held, fresh] = names_.try_emplace(key);
    if (fresh || held->second.gfid.empty() || held->second.gfid == gfid) {
      held->second.gfid = std::move(gfid);
      return {held, true};
    }
    for (auto [twin, end] = twins_.equal_range(key); twin != end; ++twin)
      if (twin->second == gfid) return {held, false};
    twins_.emplace(std::move(key), std::move(gfid));
    return {held, false};
  }

  // The entry bound to `holder`, kept there where the manager keeps entries.
  void hold_entry(NameHolder& holder, ICDBObject* owner) {
    if (!keeps_entries_) return;
    holder.entry = nullptr;
    if (SUCCEEDED(owner->QueryInterface(IPCatEntry::iid, holder.entry.put_void())) && holder.entry)
      entries_held_ = true;
  }

  // Claims an upper-cased key when it is free.
  HRESULT claim_upper(std::u16string_view key, VARIANT_BOOL* exists) {
    if (!exists) return this->fail(E_POINTER, "Output Boolean is NULL", IPCatManager::iid);
    *exists = names_.try_emplace(std::u16string(key)).second ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
  }

  // NameStored under a parent for an upper-cased name (the table open).
  HRESULT stored_under(std::u16string_view upper_name, std::u16string_view parent, VARIANT_BOOL* stored) {
    auto it = stored_names_.find(parent);
    if (it == stored_names_.end()) {
      StoredNames names;
      if (HRESULT hr = stored_names_under(std::u16string(parent), names); FAILED(hr)) return hr;
      it = stored_names_.emplace(std::u16string(parent), std::move(names)).first;
    }
    auto [from, to] = it->second.equal_range(upper_name);
    for (auto k = from; k != to; ++k)
      if (!this->core_.is_cached(k->second)) {
        *stored = VARIANT_TRUE;
        break;
      }
    return S_OK;
  }

  // Frees a key that the entry holds or had only claimed (a twin of the
  // entry takes it over), or forgets the entry as a twin of its holder.
  void release_name(const std::u16string& key, const std::u16string& gfid) {
    for (auto [twin, end] = twins_.equal_range(key); twin != end; ++twin)
      if (twin->second == gfid) {
        twins_.erase(twin);
        return;
      }
    auto held = names_.find(key);
    if (held == names_.end() || (!held->second.gfid.empty() && held->second.gfid != gfid)) return;
    held->second.entry = nullptr;
    if (auto twin = twins_.find(key); twin != twins_.end()) {
      held->second.gfid = std::move(twin->second);
      twins_.erase(twin);
    } else {
      names_.erase(held);
    }
  }
};

}  // namespace drav::catalog
