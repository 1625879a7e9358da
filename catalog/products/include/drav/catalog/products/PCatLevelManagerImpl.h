// PCatLevelManagerImpl: what the product and instance managers share on top
// of the catalog manager base: look-ups read row by row until the first
// complete listing, the visibility filter on what they hand out, the live
// children of a parent, and a commit that carries, besides the rows:
//
//   - the names of the new entries checked against the table once more
//     (another process may have stored the name since the entry was made);
//   - the reference counts of the library objects the written links name
//     (IPCatCountedLinks): one count off the object a row named, one on the
//     object it names now, for the rows this commit wrote;
//   - the extraction queries of the entries whose rows it deleted, deleted
//     through "PNEnvironment"'s extraction-query manager.
//
// Counts and query deletions owed by rows already written stay owed until
// they are done: a failure reports and the next commit does them. A Cancel
// does not drop them (their rows are written).
//
// A level C derives from PCatLevelManagerImpl<C, ILevelManager, CLSID_...>
// and supplies, besides what CPCatManagerImpl asks: `using Entry`, the
// level interface `using Level`, and the collection class `using Collection`.
#pragma once

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <Ondrel/extraction.h>
#include <Ondrel/framework.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>

#include "drav/catalog/PCatManagerImpl.h"
#include "drav/catalog/products/linked_objects.h"

namespace drav::catalog {

// The library objects a commit's counted links name, with the change each
// count owes ("" keys are no objects).
class OwedCounts {
 public:
  void add(CountedKind kind, const std::u16string& key, int delta) {
    if (key.empty() || delta == 0) return;
    int& d = deltas_[{kind, key}];
    d += delta;
    if (d == 0) deltas_.erase({kind, key});
  }
  bool empty() const { return deltas_.empty(); }
  // Changes every count owed (each object fetched through its library
  // manager), then stores each manager that changed one. An object the
  // library no longer has owes nothing.
  HRESULT settle(IProductEnvironment* environment);

 private:
  std::map<std::pair<CountedKind, std::u16string>, int> deltas_;
};

// The extraction queries of deleted entries, deleted through
// "PNEnvironment": E_POINTER without that component.
HRESULT delete_extraction_queries(IProductEnvironment* environment, std::vector<ComPtr<IPCatEntry>>& entries);
// Whether the product environment has the "PNEnvironment" component.
HRESULT extraction_environment(IProductEnvironment* environment, ComPtr<IPNEnvironment>& out);

template <typename T, typename I, const CLSID& Clsid>
class PCatLevelManagerImpl : public CPCatManagerImpl<T, I, Clsid, IPCatLiveChildren, IPCatManagerForClassInit> {
  using Base = CPCatManagerImpl<T, I, Clsid, IPCatLiveChildren, IPCatManagerForClassInit>;

 protected:
  using Bstr = orvane::com::Bstr;
  template <typename P>
  using ComPtr = orvane::com::ComPtr<P>;

 public:
  // ------------------------------------------------------------ look-ups of the base
  // The entry of an ID: from the cache, else (until the cache holds the
  // whole table) its row; what the current user may not see is S_FALSE.
  HRESULT LookupById(IUID* id, IPCatEntry** out) {
    *out = nullptr;
    if (HRESULT hr = this->EnsureTableOpen(); FAILED(hr)) return hr;
    ComPtr<ICDBObject> cached;
    HRESULT hr = this->GetCachedObject(id, cached.put());
    if (hr != S_OK) return hr;
    ComPtr<IPCatEntry> entry;
    if (cached) {
      cached->QueryInterface(IPCatEntry::iid, entry.put_void());
    } else {
      if (this->whole_table()) return S_FALSE;
      ComPtr<IRowBuffer> row;
      if (HRESULT h = this->GetRowByID(id, row.put()); h != S_OK) return h;
      if (HRESULT h = load(row.get(), entry); FAILED(h)) return h;
    }
    if (!this->IsEntryVisibleToCurrentUser(entry.get())) return S_FALSE;
    *out = entry.detach();
    return S_OK;
  }
  HRESULT LookupByName(BSTR name, IPCatEntry* parent, IPCatEntry** out) {
    *out = nullptr;
    ComPtr<IPCatEntry> found;
    ComPtr<IRowBuffer> row;
    std::u16string key;
    if (name && parent) {
      std::u16string parent_key;
      if (HRESULT hr = key_of(parent, parent_key); FAILED(hr)) return hr;
      if (!parent_key.empty()) {
        key = upper_key(name_key(orvane::com::bstr_view(name), parent_key));
        found = this->held_entry(key);
      }
    }
    if (!found) {
      if (HRESULT hr = this->FindEntryByName(name, parent, found.put(), row.put()); FAILED(hr)) return hr;
      // A cached entry whose holder had let it go (after a deletion, a
      // Cancel or a refresh).
      if (ComPtr<ICDBObject> object;
          found && !key.empty() && SUCCEEDED(found->QueryInterface(ICDBObject::iid, object.put_void())) && object)
        if (std::u16string gfid; SUCCEEDED(drav::cdb::object_key(object.get(), gfid)) && !gfid.empty())
          this->keep_entry(key, gfid, found.get());
    }
    if (!found && !row) return S_FALSE;
    if (!found)
      if (HRESULT hr = load(row.get(), found); FAILED(hr)) return hr;
    if (!this->IsEntryVisibleToCurrentUser(found.get())) return S_FALSE;
    *out = found.detach();
    return S_OK;
  }

  // ------------------------------------------------------------ IPCatManagerForClassInit
  HRESULT InitializeManagerForClass(BSTR class_name, IPCatManager* parent, IProductEnvironment* environment) override {
    return Base::InitializeManagerForClass(class_name, parent, environment);
  }

  // ------------------------------------------------------------ IPCatLiveChildren
  HRESULT GetLiveChildren(IPCatEntry* parent, IPCatEntryCollection** out) override {
    if (!parent) return this->fail(E_POINTER, "Input IPCatEntry is NULL", IPCatManager::iid);
    if (!out) return this->fail(E_POINTER, "Output IPCatEntryCollection is NULL", IPCatManager::iid);
    *out = nullptr;
    if (HRESULT hr = this->EnsureTableOpen(); FAILED(hr)) return hr;
    std::u16string parent_key;
    if (HRESULT hr = key_of(parent, parent_key); FAILED(hr)) return hr;
    ComPtr<typename T::Collection> children = orvane::com::make_object<typename T::Collection>();
    if (!children) return E_OUTOFMEMORY;
    if (!parent_key.empty()) {
      // The stored rows loaded into the cache, which then holds every child.
      std::vector<ComPtr<IPCatEntry>> stored;
      if (HRESULT hr = stored_children(parent_key, nullptr, &stored); FAILED(hr)) return hr;
      for (const auto& [key, object] : this->core_.live()) {
        if (!object) continue;
        auto* entry = dynamic_cast<typename T::Entry*>(object.get());
        if (!entry || entry->parent_key() != parent_key) continue;
        if (HRESULT hr = children->AddEntry(static_cast<typename T::Level*>(entry)); FAILED(hr)) return hr;
      }
    }
    return children->QueryInterface(IPCatEntryCollection::iid, reinterpret_cast<void**>(out));
  }

  // ------------------------------------------------------------ ICDBManagerAdmin
  // The rows, their counts and their extraction queries go in one
  // transaction.
  HRESULT Commit() override {
    if (!this->documents_wanted() && !this->core_.pending() && owed_counts_.empty() && owed_queries_.empty())
      return Base::Commit();
    return this->InOneTransaction([&]() -> HRESULT {
      // The map documents asked for first: a new one is pending work of
      // its entry, with the counted link it makes.
      if (HRESULT hr = this->MakeRequestedDocuments(); FAILED(hr)) return hr;
      return commit_with_links(this->core_.pending());
    });
  }

  // ------------------------------------------------------------ ICDBManagerSnapshot
  // The entries an undone Store wrote are pending again, but the counts and
  // query deletions their commit owed were handed on already (the library's
  // managers keep them pending in turn): the next commit does not owe them
  // a second time.
  HRESULT RestoreSnapshot() override {
    const std::set<std::u16string> written = this->core_.journaled_keys();
    const HRESULT hr = Base::RestoreSnapshot();
    settled_.insert(written.begin(), written.end());
    return hr;
  }

 private:
  HRESULT commit_with_links(bool pending) {
    struct Work {
      ComPtr<IPCatEntry> entry;
      std::u16string key;
      std::vector<CountedLink> links;
      bool deleted;
    };
    std::vector<Work> work;
    if (pending) {
      auto add = [&](const std::u16string& key, bool deleted, ICDBObject* object) -> HRESULT {
        if (!object) return S_OK;
        Work w{nullptr, key, {}, deleted};
        object->QueryInterface(IPCatEntry::iid, w.entry.put_void());
        ComPtr<IPCatCountedLinks> counted;
        if (SUCCEEDED(object->QueryInterface(IPCatCountedLinks::iid, counted.put_void())) && counted)
          if (HRESULT hr = counted->GetCountedLinks(&w.links); FAILED(hr)) return hr;
        work.push_back(std::move(w));
        return S_OK;
      };
      for (const std::u16string& key : this->core_.deleted_keys())
        if (HRESULT hr = add(key, true, this->core_.find_cached(key)); FAILED(hr)) return hr;
      for (const std::u16string& key : this->core_.changed_keys())
        if (HRESULT hr = add(key, false, this->core_.find_cached(key)); FAILED(hr)) return hr;
      // A new object's node holds it: no look-up by key.
      for (const auto& node : this->core_.created())
        if (HRESULT hr = add(node.first, false, node.second.get()); FAILED(hr)) return hr;
    }
    if (!this->core_.deleted_keys().empty()) this->drop_held_entries();
    const HRESULT written = Base::Commit();
    // What this commit wrote (a refused insert leaves its entry pending and
    // writes the others): its counts and deletions are owed from now on.
    // (Once every new row is in, the new keys need no look-up.)
    const bool created_left = !this->core_.created().empty();
    for (Work& w : work) {
      if (this->core_.is_changed(w.key) || this->core_.is_deleted(w.key) ||
          (created_left && this->core_.is_created(w.key)))
        continue;
      if (settled_.erase(w.key)) {
        if (ComPtr<IPCatCountedLinks> counted;
            !w.deleted && w.entry && SUCCEEDED(w.entry->QueryInterface(IPCatCountedLinks::iid, counted.put_void())) &&
            counted)
          counted->LinksCommitted();
        continue;
      }
      for (const CountedLink& link : w.links) {
        owed_counts_.add(link.kind, link.stored, -1);
        if (!w.deleted) owed_counts_.add(link.kind, link.current, +1);
      }
      if (w.deleted) {
        if (w.entry) owed_queries_.push_back(w.entry);
        // (The grants on it go in the catalog manager base's commit.)
      } else if (ComPtr<IPCatCountedLinks> counted;
                 w.entry && SUCCEEDED(w.entry->QueryInterface(IPCatCountedLinks::iid, counted.put_void())) && counted) {
        counted->LinksCommitted();
      }
    }
    HRESULT settled = owed_counts_.settle(this->core_.environment());
    if (SUCCEEDED(settled) && !owed_queries_.empty())
      settled = delete_extraction_queries(this->core_.environment(), owed_queries_);
    return FAILED(written) ? written : settled;
  }

 public:
  // ------------------------------------------------------------ IComponent, ICDBManager
  HRESULT Clear() override {
    this->drop_held_entries();
    return Base::Clear();
  }
  HRESULT Cancel() override {
    this->drop_held_entries();
    return Base::Cancel();
  }
  HRESULT DeleteObject(ICDBObject* object) override {
    this->drop_held_entries();
    return Base::DeleteObject(object);
  }

 protected:
  // New names are checked against the table inside the commit's session,
  // under the lock every commit of the table takes (see ManagerCore).
  PCatLevelManagerImpl() {
    this->core_.check_before_insertions_ = [this] { return check_new_names(); };
    // Their new entries are rows alone: the lock waits until they are in.
    this->core_.check_after_insertions_ = true;
    // Look-ups by name under a parent go through the name index, hashed:
    // they take the same time among a thousand entries as among a hundred
    // thousand. The entries kept there are let go whenever entries may
    // leave the cache or change their keys (deletion, Cancel, refresh); a
    // look-up it cannot answer asks the cache.
    this->keeps_entries_ = true;
  }
  // The entries kept by name go while the level is whole.
  ~PCatLevelManagerImpl() override { this->drop_held_entries(); }

  // The look-ups and listings as the level's interfaces (the caller has
  // checked and cleared the output).
  template <typename L>
  HRESULT lookup_by_id_as(IUID* id, L** out) {
    ComPtr<IPCatEntry> entry;
    return as_level(LookupById(id, entry.put()), entry, out);
  }
  template <typename L>
  HRESULT lookup_by_name_as(BSTR name, IPCatEntry* parent, L** out) {
    if (HRESULT hr = this->EnsureTableOpen(); FAILED(hr)) return hr;
    ComPtr<IPCatEntry> entry;
    return as_level(LookupByName(name, parent, entry.put()), entry, out);
  }
  template <typename List>
  HRESULT all_as(List** out) {
    ComPtr<typename T::Collection> list;
    if (HRESULT hr = list_all(list); FAILED(hr)) return hr;
    return list->QueryInterface(List::iid, reinterpret_cast<void**>(out));
  }
  template <typename List>
  HRESULT related_as(IPCatEntry* parent, List** out) {
    ComPtr<typename T::Collection> list;
    if (HRESULT hr = list_related(parent, list); FAILED(hr)) return hr;
    return list->QueryInterface(List::iid, reinterpret_cast<void**>(out));
  }
  template <typename L>
  static HRESULT as_level(HRESULT hr, ComPtr<IPCatEntry>& entry, L** out) {
    if (hr != S_OK || !entry) return FAILED(hr) ? hr : S_FALSE;
    return entry->QueryInterface(L::iid, reinterpret_cast<void**>(out));
  }

  // A row of the table as a new entry of the cache.
  HRESULT load(IRowBuffer* row, ComPtr<IPCatEntry>& out) {
    ComPtr<typename T::Entry> entry = orvane::com::make_object<typename T::Entry>();
    if (!entry) return E_OUTOFMEMORY;
    if (HRESULT hr = entry->InitFromRow(this, this->core_.environment(), row); FAILED(hr)) return hr;
    return entry->QueryInterface(IPCatEntry::iid, out.put_void());
  }

  // The entries the current user may see, from the whole cache in key order
  // (read whole first), into a new collection.
  template <typename Collection>
  HRESULT list_all(ComPtr<Collection>& list) {
    if (HRESULT hr = this->EnsureTableOpen(); FAILED(hr)) return hr;
    list = orvane::com::make_object<Collection>();
    if (!list) return E_OUTOFMEMORY;
    if (!this->whole_table())
      if (HRESULT hr = this->LoadAllEntries(); FAILED(hr)) return hr;
    for (const auto& [key, object] : this->core_.live()) {
      if (!object) continue;
      ComPtr<IPCatEntry> entry;
      if (FAILED(object->QueryInterface(IPCatEntry::iid, entry.put_void())) || !entry) continue;
      if (!this->IsEntryVisibleToCurrentUser(entry.get())) continue;
      if (HRESULT hr = list->AddEntry(entry.get()); FAILED(hr)) return hr;
    }
    return S_OK;
  }

  // The stored children of a parent that the current user may see, in the
  // table's order; cached entries are handed out as they are, the others
  // loaded from the rows read.
  template <typename Collection>
  HRESULT list_related(IPCatEntry* parent, ComPtr<Collection>& list) {
    if (HRESULT hr = this->EnsureTableOpen(); FAILED(hr)) return hr;
    list = orvane::com::make_object<Collection>();
    if (!list) return E_OUTOFMEMORY;
    std::u16string parent_key;
    if (HRESULT hr = key_of(parent, parent_key); FAILED(hr)) return hr;
    if (parent_key.empty()) return S_OK;
    std::vector<ComPtr<IPCatEntry>> entries;
    if (HRESULT hr = stored_children(parent_key, nullptr, &entries); FAILED(hr)) return hr;
    for (const ComPtr<IPCatEntry>& entry : entries)
      if (this->IsEntryVisibleToCurrentUser(entry.get()))
        if (HRESULT hr = list->AddEntry(entry.get()); FAILED(hr)) return hr;
    return S_OK;
  }

  static HRESULT key_of(IPCatEntry* entry, std::u16string& key) {
    key.clear();
    ComPtr<IUID> id;
    if (HRESULT hr = entry->get_ID(id.put()); FAILED(hr)) return hr;
    if (!id) return S_OK;
    HRESULT hr = drav::cdb::uid_key(id.get(), key);
    return FAILED(hr) ? hr : S_OK;
  }

  // The rows whose PARENTID is the parent's key, not pending deletion here:
  // their upper-cased names with their keys into `names`, or their entries
  // (cached, else loaded) into `entries`. The key is bound as a GUID literal.
  HRESULT stored_children(const std::u16string& parent_key, std::multimap<std::u16string, std::u16string>* names,
                          std::vector<ComPtr<IPCatEntry>>* entries = nullptr) {
    if (!this->core_.table()) return E_POINTER;
    Bstr clause;
    if (HRESULT hr = drav::cdb::guid_equals_clause(u"PARENTID", parent_key, clause); FAILED(hr)) return hr;
    auto each_child = [&](const drav::cdb::WalkedRow& row, const Bstr& text) -> HRESULT {
      if (text.empty()) return S_OK;
      const std::u16string key = drav::cdb::gfid_key(text.view());
      if (this->core_.is_deleted(key)) return S_OK;
      if (names) {
        Bstr name;
        if (HRESULT hr = row.text_if_found(1, name); FAILED(hr)) return hr;
        names->emplace(upper_key(name.view()), key);
      }
      if (entries) {
        ComPtr<IPCatEntry> entry;
        if (ICDBObject* object = this->core_.find_cached(key)) {
          object->QueryInterface(IPCatEntry::iid, entry.put_void());
        } else {
          ComPtr<IRowBuffer> buffer;
          if (FAILED(row.row->QueryInterface(IRowBuffer::iid, buffer.put_void())) || !buffer) return E_NOINTERFACE;
          if (HRESULT hr = load(buffer.get(), entry); FAILED(hr)) return hr;
        }
        if (entry) entries->push_back(std::move(entry));
      }
      return S_OK;
    };
    // Entries are loaded from their rows whole; names need two fields.
    return drav::cdb::walk_gfids(this->core_.table(),
                                 {.where = clause.view(), .subfields = entries ? u"" : u"GFID, NAME"},
                                 {{u"GFID", true}, {u"NAME"}}, each_child);
  }

 private:
  OwedCounts owed_counts_;
  std::vector<ComPtr<IPCatEntry>> owed_queries_;
  // Entries whose counts and query deletions an undone Store handed on.
  std::set<std::u16string> settled_;

  // The rows under a parent that may hold one of the names (as given), as
  // stored_children gives names: the database narrows by UPPER on both
  // sides, and the caller's upper_key has the last word (as in the stored
  // query by name). For a few names: past a few dozen one read of every
  // child is cheaper (foreign_child_names).
  HRESULT stored_children_named(const std::u16string& parent_key, const std::set<std::u16string>& wanted,
                                std::multimap<std::u16string, std::u16string>& names) {
    if (!this->core_.table()) return E_POINTER;
    Bstr parent_clause;
    if (HRESULT hr = drav::cdb::guid_equals_clause(u"PARENTID", parent_key, parent_clause); FAILED(hr)) return hr;
    std::u16string any;
    for (const std::u16string& name : wanted)
      any += (any.empty() ? u"" : u" OR ") + (u"UPPER(NAME) = UPPER(" + drav::cdb::sql_literal(name) + u")");
    const std::u16string clause = parent_clause.str() + u" AND (" + any + u")";
    return drav::cdb::walk_gfids(this->core_.table(), {.where = clause, .subfields = u"GFID, NAME"},
                                 {{u"GFID", true}, {u"NAME"}},
                                 [&](const drav::cdb::WalkedRow& row, const Bstr& text) -> HRESULT {
                                   if (text.empty()) return S_OK;
                                   std::u16string key = drav::cdb::gfid_key(text.view());
                                   if (this->core_.is_deleted(key)) return S_OK;
                                   Bstr name;
                                   if (HRESULT hr = row.text_if_found(1, name); FAILED(hr)) return hr;
                                   names.emplace(upper_key(name.view()), std::move(key));
                                   return S_OK;
                                 });
  }

  // The upper-cased names (upper_key) of the rows stored under a parent
  // that this manager does not hold: one read of the parent's children. The
  // manager's own entries (its new rows among them) claimed their names in
  // its index, so their rows are passed by their keys, names unread; the
  // rows this commit inserted are not even read (own_new_rows_clause).
  HRESULT foreign_child_names(const std::u16string& parent_key, std::unordered_set<std::u16string>& names) {
    if (!this->core_.table()) return E_POINTER;
    Bstr parent_clause;
    if (HRESULT hr = drav::cdb::guid_equals_clause(u"PARENTID", parent_key, parent_clause); FAILED(hr)) return hr;
    std::u16string clause = parent_clause.str();
    if (HRESULT hr = own_new_rows_clause(clause); FAILED(hr)) return hr;
    return drav::cdb::walk_gfids(
        this->core_.table(), {.where = clause, .subfields = u"GFID, NAME"}, {{u"GFID", true}, {u"NAME"}},
        [&](const drav::cdb::WalkedRow& row, const Bstr& text) -> HRESULT {
          if (text.empty()) return S_OK;
          drav::cdb::GuidKeyBuffer buffer;
          const bool braced = drav::cdb::guid_key(text.view(), buffer);
          if (this->core_.is_cached(braced ? std::u16string_view(buffer.data(), buffer.size()) : text.view()))
            return S_OK;
          Bstr name;
          if (HRESULT hr = row.text_if_found(1, name); FAILED(hr)) return hr;
          names.insert(upper_key(name.view()));
          return S_OK;
        });
  }

  // Leaves the rows the running commit inserted out of a clause: a few runs
  // of object IDs, each one condition; past that the rows are read and
  // passed by their keys.
  HRESULT own_new_rows_clause(std::u16string& clause) const {
    constexpr std::size_t kMostRuns = 8;
    const auto& runs = this->core_.own_new_rows();
    if (runs.empty() || runs.size() > kMostRuns) return S_OK;
    Bstr oid;
    if (HRESULT hr = this->core_.table()->get_OIDFieldName(oid.put()); FAILED(hr)) return hr;
    if (oid.empty()) return S_OK;
    auto number = [&clause](LONG n) {
      for (const char c : std::to_string(n)) clause += static_cast<char16_t>(c);
    };
    for (const auto& [first, last] : runs) {
      clause += u" AND " + oid.str() + u" NOT BETWEEN ";
      number(first);
      clause += u" AND ";
      number(last);
    }
    return S_OK;
  }

  // Every new entry's name against the rows stored under its parent now
  // (rows this manager does not hold): two writers that made one name under
  // one parent cannot both store it. One read per parent: of the rows of
  // those names for a few, of every child past that (whose names are then
  // looked up only when such rows are there).
  HRESULT check_new_names() {
    std::map<std::u16string, std::vector<std::pair<typename T::Entry*, const std::u16string*>>> by_parent;
    for (const auto& node : this->core_.created()) {
      auto* entry = node.second ? dynamic_cast<typename T::Entry*>(node.second.get()) : nullptr;
      if (!entry || entry->parent_key().empty()) continue;
      by_parent[entry->parent_key()].emplace_back(entry, &node.first);
    }
    constexpr std::size_t kNamesPerSearch = 32;
    for (const auto& [parent, entries] : by_parent) {
      bool taken = false;
      if (entries.size() > kNamesPerSearch) {
        std::unordered_set<std::u16string> foreign;
        if (HRESULT hr = foreign_child_names(parent, foreign); FAILED(hr)) return hr;
        for (auto it = entries.begin(); !foreign.empty() && !taken && it != entries.end(); ++it) {
          Bstr name;
          if (HRESULT hr = it->first->get_Name(name.put()); FAILED(hr)) return hr;
          taken = foreign.contains(upper_key(name.view()));
        }
      } else {
        std::vector<std::pair<std::u16string, const std::u16string*>> wanted;  // upper-cased, with the key
        std::set<std::u16string> asked;                                        // the names as given
        for (const auto& [entry, key] : entries) {
          Bstr name;
          if (HRESULT hr = entry->get_Name(name.put()); FAILED(hr)) return hr;
          wanted.emplace_back(upper_key(name.view()), key);
          asked.insert(name.str());
        }
        std::multimap<std::u16string, std::u16string> names;
        if (HRESULT hr = stored_children_named(parent, asked, names); FAILED(hr)) return hr;
        for (const auto& [upper, key] : wanted) {
          auto [from, to] = names.equal_range(upper);
          for (auto k = from; k != to && !taken; ++k) taken = k->second != *key && !this->core_.is_cached(k->second);
        }
      }
      if (taken)
        return this->fail(E_INVALIDARG, "Input Name already exists. Please try again with a different name.", I::iid);
    }
    return S_OK;
  }
};

}  // namespace drav::catalog
