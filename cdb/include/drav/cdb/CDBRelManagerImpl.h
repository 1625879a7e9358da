// The relationship manager templates: managers of links between the
// objects of two other managers (the origin and the destination manager).
//
// CCDBAbstractRelManagerImpl keeps the two managers and two in-memory
// indexes, origin ID text -> link ID text and destination ID text -> link
// ID text (multimaps of texts, never objects; equal keys keep the order of
// entry). CCDBRelManagerImpl adds the owner (the manager itself, handed to
// every link as its manager), the set-up and deletion of a link, the pair
// lookup and a Clear that also empties the indexes.
//
// A concrete relationship manager owns exactly the rows of CKB_RELMANAGER
// whose TOOLID is its own CLSID text; it loads them all at first use
// (LoadRelationships) and answers every lookup from memory afterwards. It
// supplies its CLSID, its link class (the Link parameter, created by the
// load step and by CreateRelationship), its origin and destination managers
// and its typed methods, written with the helpers below.
#pragma once

#include <map>
#include <set>

#include "drav/cdb/CDBManagerImpl.h"
#include "drav/cdb/CDBRelationship.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace drav::cdb {

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
class CCDBAbstractRelManagerImpl : public CCDBManagerImpl<T, I, Clsid, Extra...> {
  using Base = CCDBManagerImpl<T, I, Clsid, Extra...>;

 public:
  virtual HRESULT get_OriginManager(ICDBManager** out) {
    if (!out) return rel_fail("Output ICDBManager is NULL");
    return give(origin_manager_, out);
  }
  virtual HRESULT get_DestinationManager(ICDBManager** out) {
    if (!out) return rel_fail("Output ICDBManager is NULL");
    return give(destination_manager_, out);
  }
  virtual HRESULT IndexRelationship(ICDBRelationship* link) {
    if (!link) return rel_fail("Input CDB Relationship is NULL");
    Texts t;
    if (HRESULT hr = texts_of(link, t); FAILED(hr)) return hr;
    by_origin_.emplace(t.origin, t.link);
    by_destination_.emplace(t.destination, t.link);
    return S_OK;
  }
  virtual HRESULT UnindexRelationship(ICDBRelationship* link) {
    if (!link) return rel_fail("Input CDB Relationship is NULL");
    Texts t;
    if (HRESULT hr = texts_of(link, t); FAILED(hr)) return hr;
    erase(by_origin_, t.origin, t.link);
    erase(by_destination_, t.destination, t.link);
    return S_OK;
  }
  virtual HRESULT InitializeRelManager(ICDBManager* origin, ICDBManager* destination,
                                       IProductEnvironment* environment, ITable* table) {
    if (!origin || !destination) return rel_fail("Input ICDBManager is NULL");
    if (HRESULT hr = this->InitializeBase(environment, table); FAILED(hr)) return hr;
    origin_manager_.hold(origin, this);
    destination_manager_.hold(destination, this);
    by_origin_.clear();
    by_destination_.clear();
    return S_OK;
  }

 protected:
  ~CCDBAbstractRelManagerImpl() override = default;

  using Index = std::multimap<std::u16string, std::u16string>;

  static HRESULT rel_fail(std::string_view text) {
    return report(E_POINTER, text, T::kProgID, ICDBRelationshipManager::iid);
  }

  // The text of an ID: the value converted to text, "" when empty or null.
  static HRESULT id_text(IUID* id, std::u16string& text) {
    if (!id) return E_POINTER;
    HRESULT hr = uid_key(id, text);
    return FAILED(hr) ? hr : S_OK;
  }

  // An end's manager, held with a reference unless it is this manager
  // itself (the links of entries to files start at the link manager): a
  // manager holding itself would never go.
  struct EndManager {
    ICDBManager* manager = nullptr;
    ComPtr<ICDBManager> held;
    void hold(ICDBManager* m, CCDBAbstractRelManagerImpl* self) {
      ComPtr<ICDBManager> own;
      self->QueryInterface(ICDBManager::iid, own.put_void());
      held = m == own.get() ? nullptr : ComPtr<ICDBManager>(m);
      manager = m;
    }
    ICDBManager* get() const { return manager; }
  };
  static HRESULT give(const EndManager& end, ICDBManager** out) {
    *out = end.manager;
    if (*out) (*out)->AddRef();
    return S_OK;
  }
  EndManager origin_manager_, destination_manager_;
  Index by_origin_, by_destination_;

 private:
  struct Texts {
    std::u16string link, origin, destination;
  };
  static HRESULT texts_of(ICDBRelationship* link, Texts& t) {
    ComPtr<IUID> id, origin, destination;
    if (HRESULT hr = link->get_ID(id.put()); FAILED(hr)) return hr;
    if (HRESULT hr = link->get_OriginID(origin.put()); FAILED(hr)) return hr;
    if (HRESULT hr = link->get_DestID(destination.put()); FAILED(hr)) return hr;
    if (HRESULT hr = id_text(origin.get(), t.origin); FAILED(hr)) return hr;
    if (HRESULT hr = id_text(destination.get(), t.destination); FAILED(hr)) return hr;
    return id_text(id.get(), t.link);
  }
  static void erase(Index& index, const std::u16string& key, const std::u16string& link) {
    auto [first, last] = index.equal_range(key);
    for (auto it = first; it != last;) it = it->second == link ? index.erase(it) : std::next(it);
  }
};

template <typename T, typename I, const CLSID& Clsid, typename Link, typename... Extra>
class CCDBRelManagerImpl : public CCDBAbstractRelManagerImpl<T, I, Clsid, Extra...> {
  using Base = CCDBAbstractRelManagerImpl<T, I, Clsid, Extra...>;

 public:
  using Base::InitializeRelManager;

  // Sets up a link the caller has just created between two objects: a new
  // row buffer, the tool ID (this class's CLSID), a new GFID, the created set
  // (through Init), and both indexes.
  virtual HRESULT InitNewRelationship(ICDBObject* origin, ICDBObject* destination, ICDBRelationship* link) {
    if (!origin || !destination) return Base::rel_fail("Input IUID is NULL");
    if (!link) return E_POINTER;
    ComPtr<IUID> origin_id, destination_id;
    if (HRESULT hr = origin->get_ID(origin_id.put()); FAILED(hr)) return hr;
    if (HRESULT hr = destination->get_ID(destination_id.put()); FAILED(hr)) return hr;
    if (!this->core_.table()) return E_POINTER;
    ComPtr<IRowBuffer> row;
    if (HRESULT hr = this->core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
    ComPtr<IUID> tool;
    if (HRESULT hr = uid_of_guid(Clsid, tool); FAILED(hr)) return hr;
    ComPtr<ICDBRelationshipAdmin> admin{ComPtr<ICDBRelationship>(link)};
    if (!admin) return E_POINTER;
    if (HRESULT hr = admin->Init(tool.get(), origin_id.get(), destination_id.get(), owner_, this->core_.environment(),
                                 row.get());
        FAILED(hr))
      return hr;
    return this->IndexRelationship(link);
  }

  virtual HRESULT DeleteRelationship(ICDBRelationship* link) {
    if (!link) return Base::rel_fail("Input ICDBRelationship is NULL");
    if (HRESULT hr = this->UnindexRelationship(link); FAILED(hr)) return hr;
    return this->DeleteObject(link);
  }

  virtual HRESULT InitializeRelManager(ICDBManager* origin, ICDBManager* destination, ICDBManager* owner,
                                       IProductEnvironment* environment, ITable* table) {
    if (!owner) return Base::rel_fail("Input ICDBManager is NULL");
    // The owner is this manager itself: held without a reference, as every
    // back pointer of the layer.
    owner_ = owner;
    return Base::InitializeRelManager(origin, destination, environment, table);
  }

  // The live link between the two objects (the first indexed when there
  // are several): S_OK, or S_FALSE and null when there is none.
  virtual HRESULT FindRelationship(ICDBObject* origin, ICDBObject* destination, ICDBRelationship** out) {
    if (!origin) return Base::rel_fail("Input ICDBObject (origin object) is NULL");
    if (!destination) return Base::rel_fail("Input ICDBObject (destination object) is NULL");
    if (!out) return Base::rel_fail("Input ICDBRelationship is NULL");
    *out = nullptr;
    std::u16string origin_text, destination_text;
    if (HRESULT hr = object_key(origin, origin_text); FAILED(hr)) return hr;
    if (HRESULT hr = object_key(destination, destination_text); FAILED(hr)) return hr;
    auto [first, last] = this->by_origin_.equal_range(origin_text);
    for (auto it = first; it != last; ++it) {
      ComPtr<ICDBRelationship> link;
      if (HRESULT hr = live_link(it->second, link); FAILED(hr)) return hr;
      if (!link) continue;
      ComPtr<IUID> dest;
      if (HRESULT hr = link->get_DestID(dest.put()); FAILED(hr)) return hr;
      std::u16string text;
      if (HRESULT hr = Base::id_text(dest.get(), text); FAILED(hr)) return hr;
      if (text == destination_text) return link.copy_to(out);
    }
    return S_FALSE;
  }
  HRESULT InitRelationship(ICDBObject* origin, ICDBObject* destination, ICDBRelationship* link) {
    return InitNewRelationship(origin, destination, link);
  }
  HRESULT GetRelationshipByOriginAndDestination(ICDBObject* origin, ICDBObject* destination, ICDBRelationship** out) {
    return FindRelationship(origin, destination, out);
  }

  // Clear of the manager template, then both indexes are emptied; the next
  // typed call reads the tool's rows again (new links come in, links whose
  // rows are gone leave) and rebuilds the indexes from the cache.
  HRESULT Clear() override {
    if (HRESULT hr = Base::Clear(); FAILED(hr)) return hr;
    this->by_origin_.clear();
    this->by_destination_.clear();
    this->core_.mark_loaded(false);
    return S_OK;
  }

  // Cancel of the manager template; the indexes follow the cache again
  // (a cancelled creation leaves them, a cancelled deletion comes back).
  HRESULT Cancel() override {
    if (HRESULT hr = Base::Cancel(); FAILED(hr)) return hr;
    return reindex();
  }

 protected:
  ~CCDBRelManagerImpl() override = default;

  // ------------------------------------------------------------ the load step and typed helpers

  // Loads every link of this manager (TOOLID = own CLSID) once; later calls
  // do nothing. A failure to open the table is tried again next time, and
  // so is a load that failed part way: the links are taken as read only
  // once every row was, and the next call reads the rest.
  HRESULT LoadRelationships() {
    if (this->core_.loaded()) return S_OK;
    if (!this->core_.environment()) return E_POINTER;
    if (!this->core_.table()) {
      ComPtr<ITable> table;
      if (HRESULT hr = this->core_.environment()->OpenTable(Bstr(u"CKB_RELMANAGER"), table.put()); FAILED(hr))
        return hr;
      if (!table) return E_POINTER;
      if (HRESULT used = this->core_.use_table(table.get()); FAILED(used)) return used;
    }
    if (this->core_.complete_cache()) {
      if (all_rows_read_) {
        // Loaded again after a Clear (a Refresh that saw another writer's
        // commit): the rows of the tool are read again, so that links others
        // added come in and links others deleted go, then the indexes are
        // rebuilt from the cache.
        if (HRESULT hr = follow_other_writers(); FAILED(hr)) return hr;
        if (HRESULT hr = reindex(); FAILED(hr)) return hr;
      } else {
        Bstr where;
        if (HRESULT hr = guid_equals_clause(u"TOOLID", guid_text(Clsid), where); FAILED(hr)) return hr;
        if (HRESULT hr = this->template LoadCompleteTable<Link>(
                owner_, where.view(), u"*", [this](Link* link) { return this->IndexRelationship(link); });
            FAILED(hr))
          return hr;
        all_rows_read_ = true;
      }
    }
    this->core_.mark_loaded();
    return S_OK;
  }

  // A new link object between two objects, set up and pending.
  HRESULT CreateRelationship(ICDBObject* origin, ICDBObject* destination, ComPtr<Link>& out) {
    if (HRESULT hr = LoadRelationships(); FAILED(hr)) return hr;
    out = orvane::com::make_object<Link>();
    if (!out) return E_OUTOFMEMORY;
    return InitNewRelationship(origin, destination, out.get());
  }

  // Every live link of one index key (or of the whole index when key is
  // null), in index order, added to a collection's admin interface.
  HRESULT CollectLinks(const typename Base::Index& index, const std::u16string* key,
                       ICDBObjectCollectionAdmin* collection) {
    if (HRESULT hr = LoadRelationships(); FAILED(hr)) return hr;
    auto first = key ? index.lower_bound(*key) : index.begin();
    auto last = key ? index.upper_bound(*key) : index.end();
    for (auto it = first; it != last; ++it) {
      ComPtr<ICDBRelationship> link;
      if (HRESULT hr = live_link(it->second, link); FAILED(hr)) return hr;
      if (link)
        if (HRESULT hr = collection->Add(link.get()); FAILED(hr)) return hr;
    }
    return S_OK;
  }

  ICDBManager* owner_ = nullptr;  // this manager itself
  bool all_rows_read_ = false;    // every row of the tool has been cached once

 private:
  // The cached link of an ID text; null for one marked deleted. An index
  // entry without a cached link is E_POINTER: the indexes name only cached
  // links.
  HRESULT live_link(const std::u16string& link_text, ComPtr<ICDBRelationship>& out) {
    out = nullptr;
    if (this->core_.is_deleted(link_text)) return S_OK;
    ComPtr<IUID> id;
    if (HRESULT hr = new_uid(link_text, id); FAILED(hr)) return hr;
    ComPtr<ICDBObject> object;
    HRESULT hr = this->GetCachedObject(id.get(), object.put());
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE) return S_OK;
    if (!object) return E_POINTER;
    out = ComPtr<ICDBRelationship>(object);
    return out ? S_OK : E_POINTER;
  }

  // The rows of this tool now stored: new ones are cached (cached ones keep
  // their state), and cached links whose rows are gone leave the cache
  // unless they are pending here.
  HRESULT follow_other_writers() {
    Bstr where;
    if (HRESULT hr = guid_equals_clause(u"TOOLID", guid_text(Clsid), where); FAILED(hr)) return hr;
    if (!this->core_.table()) return E_POINTER;
    std::set<std::u16string> stored;
    if (HRESULT hr = walk_gfids(this->core_.table(), {.where = where.view(), .subfields = u"GFID"}, {{u"GFID", true}},
                                [&](const WalkedRow&, const Bstr& key) {
                                  if (!key.empty()) stored.insert(gfid_key(key.view()));
                                  return S_OK;
                                });
        FAILED(hr))
      return hr;
    this->core_.drop_unpending_except(stored);
    // Rows not cached yet (LoadCompleteTable passes over the cached ones).
    return this->template LoadCompleteTable<Link>(owner_, where.view(), u"*");
  }

  HRESULT reindex() {
    this->by_origin_.clear();
    this->by_destination_.clear();
    for (auto& [key, object] : this->core_.cached()) {
      ComPtr<ICDBRelationship> link = object.template as<ICDBRelationship>();
      if (!link) continue;
      if (HRESULT hr = this->IndexRelationship(link.get()); FAILED(hr)) return hr;
    }
    return S_OK;
  }
};

}  // namespace drav::cdb
