// CPCatAOIManager: the areas of interest of a catalog class (see
// PCatAOIManager.h).
#include "drav/catalog/aoi/PCatAOIManager.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <Ondrel/extraction.h>
#include <orvane/geodatabase/memory_relationship.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/fields.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

#include <drav/cdb/helpers.h>
#include <drav/cdb/record_lookups.h>
#include <drav/cdb/row_walk.h>
#include <drav/core/CDRAVUtils.h>

#include "drav/catalog/makers.h"
#include "drav/catalog/stored_names.h"

namespace drav::catalog {

using drav::cdb::Bstr;
using drav::cdb::ComPtr;
using drav::cdb::Variant;

namespace {

// The extraction-query manager of "PNEnvironment" (E_POINTER without one).
HRESULT extraction_queries(IProductEnvironment* environment, ComPtr<IPNExtractionQueryManager>& out) {
  if (!environment) return E_POINTER;
  ComPtr<IComponent> component;
  if (HRESULT hr = environment->FindComponentByName(Bstr(u"PNEnvironment"), component.put()); FAILED(hr)) return hr;
  ComPtr<IPNEnvironment> extraction;
  if (!component || FAILED(component->QueryInterface(IPNEnvironment::iid, extraction.put_void())) || !extraction)
    return E_POINTER;
  if (HRESULT hr = extraction->get_PNExtractionQueryManager(out.put()); FAILED(hr)) return hr;
  return out ? S_OK : E_POINTER;
}

}  // namespace

CPCatAOIManager::CPCatAOIManager() {
  // New names are checked against the table inside the commit's session,
  // under the lock every commit of the table takes (see ManagerCore).
  core_.check_before_insertions_ = [this] {
    return refuse_names_stored_elsewhere(core_, true, kProgID, IPCatAOIManager::iid);
  };
  set_identity(u"PCatAOIManager", false);
}

HRESULT CPCatAOIManager::LookupById(IUID* id, IPCatEntry** out) {
  *out = nullptr;
  ComPtr<IPCatAOI> aoi;
  if (HRESULT hr = GetAOIById(id, aoi.put()); hr != S_OK) return FAILED(hr) ? hr : S_OK;
  return aoi->QueryInterface(IPCatEntry::iid, reinterpret_cast<void**>(out));
}

HRESULT CPCatAOIManager::LookupByName(BSTR name, IPCatEntry* parent, IPCatEntry** out) {
  *out = nullptr;
  ComPtr<IPCatInstance> instance;
  if (parent) parent->QueryInterface(IPCatInstance::iid, instance.put_void());
  ComPtr<IPCatAOI> aoi;
  if (HRESULT hr = GetAOIByName(name, instance.get(), aoi.put()); hr != S_OK) return FAILED(hr) ? hr : S_OK;
  return aoi->QueryInterface(IPCatEntry::iid, reinterpret_cast<void**>(out));
}

// A stored row as a new AOI in the cache.
HRESULT CPCatAOIManager::LoadRow(IRowBuffer* row, ComPtr<IPCatAOI>& aoi) {
  ComPtr<CPCatAOI> made = orvane::com::make_object<CPCatAOI>();
  if (!made) return E_OUTOFMEMORY;
  if (HRESULT hr = made->InitFromRow(this, core_.environment(), row); FAILED(hr)) return hr;
  aoi = made.get();
  return S_OK;
}

HRESULT CPCatAOIManager::GetShapeSpatialReference(ISpatialReference** reference) {
  if (!reference) return E_POINTER;
  *reference = nullptr;
  if (!shape_reference_) {
    if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
    ComPtr<IGeoDataset> dataset;
    if (!core_.table() || FAILED(core_.table()->QueryInterface(IGeoDataset::iid, dataset.put_void())) || !dataset)
      return E_NOINTERFACE;
    if (HRESULT hr = dataset->get_SpatialReference(shape_reference_.put()); FAILED(hr)) return hr;
  }
  return shape_reference_.copy_to(reference);
}

// An administrator sees every entry (IsEntryVisibleToCurrentUser): asked
// once for a whole listing, not once for each of its AOIs.
bool CPCatAOIManager::SeesEveryEntry() {
  VARIANT_BOOL admin = VARIANT_FALSE;
  return catalog_ && SUCCEEDED(catalog_->get_IsAdministrator(&admin)) && admin != VARIANT_FALSE;
}

// ---------------------------------------------------------------- IPCatAOIManager

HRESULT CPCatAOIManager::GetAOIById(IUID* id, IPCatAOI** out) {
  if (!out) return fail(E_POINTER, "Output IPCatAOI is NULL", IPCatAOIManager::iid);
  *out = nullptr;
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  ComPtr<ICDBObject> cached;
  const HRESULT hr = GetCachedObject(id, cached.put());
  if (FAILED(hr)) return hr;
  ComPtr<IPCatAOI> aoi;
  if (hr == S_OK && cached) {
    if (FAILED(cached->QueryInterface(IPCatAOI::iid, aoi.put_void())) || !aoi) return S_FALSE;
  } else {
    if (hr == S_FALSE && !core_.deleted_keys().empty() && id) {
      std::u16string key;
      if (drav::cdb::uid_key(id, key) == S_OK && core_.is_deleted(key)) return S_FALSE;
    }
    if (whole_table()) return S_FALSE;
    ComPtr<IRowBuffer> row;
    if (HRESULT h = GetRowByID(id, row.put()); FAILED(h)) return h;
    if (!row) return S_FALSE;
    if (HRESULT h = LoadRow(row.get(), aoi); FAILED(h)) return h;
  }
  if (!IsEntryVisibleToCurrentUser(aoi.get())) return S_FALSE;
  *out = aoi.detach();
  return S_OK;
}

HRESULT CPCatAOIManager::GetAOIByName(BSTR name, IPCatInstance* parent, IPCatAOI** out) {
  if (!out) return fail(E_POINTER, "Output IPCatAOI is NULL", IPCatAOIManager::iid);
  *out = nullptr;
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  ComPtr<IPCatEntry> found;
  ComPtr<IRowBuffer> row;
  ComPtr<IPCatEntry> parent_entry;
  if (parent) parent->QueryInterface(IPCatEntry::iid, parent_entry.put_void());
  if (HRESULT hr = FindEntryByName(name, parent_entry.get(), found.put(), row.put()); FAILED(hr)) return hr;
  ComPtr<IPCatAOI> aoi;
  if (found) {
    if (FAILED(found->QueryInterface(IPCatAOI::iid, aoi.put_void())) || !aoi) return S_FALSE;
  } else {
    if (!row) return S_FALSE;
    if (HRESULT hr = LoadRow(row.get(), aoi); FAILED(hr)) return hr;
  }
  if (!IsEntryVisibleToCurrentUser(aoi.get())) return S_FALSE;
  *out = aoi.detach();
  return S_OK;
}

// Every AOI of the class: the rows not cached yet are read (those cached
// by earlier look-ups stay as they are), then the live ones listed.
HRESULT CPCatAOIManager::GetAll(IPCatAOICollection** out) {
  if (!out) return fail(E_POINTER, "Output IPCatAOICollection is NULL", IPCatAOIManager::iid);
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  ComPtr<CPCatAOICollection> list = orvane::com::make_object<CPCatAOICollection>();
  if (!list) return E_OUTOFMEMORY;
  if (!whole_table())
    if (HRESULT hr = LoadAllEntries(); FAILED(hr)) return hr;
  const bool sees_all = SeesEveryEntry();
  for (const auto& [key, object] : core_.live()) {
    if (!object) continue;
    ComPtr<IPCatAOI> aoi;
    if (FAILED(object->QueryInterface(IPCatAOI::iid, aoi.put_void())) || !aoi) continue;
    if (!sees_all && !IsEntryVisibleToCurrentUser(aoi.get())) continue;
    if (HRESULT hr = static_cast<IPCatAOICollectionAdmin*>(list.get())->Add(aoi.get()); FAILED(hr)) return hr;
  }
  *out = static_cast<IPCatAOICollection*>(list.detach());
  return S_OK;
}

// Whether an instance's AOIs are read for less with the table in its own
// order than through the index of (PARENTID, NAME): each row found by the
// index is a seek of the table out of its order, and the pages of a table
// larger than the connection's page cache are read again and again. Read
// in order, each page is read once, the other instances' rows with it: the
// cheaper way once the instance holds at least half of the table's rows
// (counted through the indexes, which costs a small part of either read).
// Only a local library's table with the index is read so: without the
// index the search reads in table order already, and a server orders its
// own reads.
HRESULT CPCatAOIManager::ReadsInTableOrder(std::u16string_view parent_key, bool& in_order, LONG& rows) {
  in_order = false;
  rows = 0;
  ITable* const table = core_.table();
  if (!table) return E_POINTER;
  ComPtr<IWorkspace> workspace;
  halvexWorkspaceType type = halvexWorkspaceTypeRemoteDatabase;
  if (FAILED(core_.workspace_of(table, workspace.put())) || !workspace || FAILED(workspace->get_Type(&type)) ||
      type != halvexWorkspaceTypeLocalDatabase)
    return S_OK;
  ComPtr<ITableIndexes> indexes;
  VARIANT_BOOL indexed = VARIANT_FALSE;
  static const Bstr index(u"PARENTID, UPPER(NAME)");
  if (FAILED(table->QueryInterface(ITableIndexes::iid, indexes.put_void())) || !indexes ||
      FAILED(indexes->FindIndex(index.get(), &indexed)) || indexed == VARIANT_FALSE)
    return S_OK;
  // Fewer rows cost little either way.
  constexpr LONG kFewestRowsInOrder = 512;
  ComPtr<IQueryFilter> filter;
  if (HRESULT hr = drav::cdb::new_query_filter(filter); FAILED(hr)) return hr;
  Bstr clause;
  if (HRESULT hr = drav::cdb::guid_equals_clause(u"PARENTID", parent_key, clause); FAILED(hr)) return hr;
  if (HRESULT hr = filter->put_WhereClause(clause.get()); FAILED(hr)) return hr;
  LONG all = 0;
  if (HRESULT hr = table->RowCount(filter.get(), &rows); FAILED(hr)) return hr;
  if (rows < kFewestRowsInOrder) return S_OK;
  if (HRESULT hr = table->RowCount(nullptr, &all); FAILED(hr)) return hr;
  in_order = 2LL * rows >= all;
  return S_OK;
}

namespace {

// A NAME's characters as the index of (PARENTID, NAME) compares them: as
// SQLite's NOCASE, ASCII letters folded, anything else by code point (so
// UTF-16's surrogates go after U+E000..U+FFFF), a text before the longer
// ones it begins. Appended to `to`, whose texts compare so as
// std::u16string_views (which compare units as unsigned numbers).
void append_index_order(std::u16string_view name, std::u16string& to) {
  for (const char16_t c : name) {
    if (c >= u'A' && c <= u'Z')
      to += static_cast<char16_t>(c + 32);
    else if (c >= 0xD800 && c <= 0xDFFF)
      to += static_cast<char16_t>(c + 0x2000);
    else if (c >= 0xE000)
      to += static_cast<char16_t>(c - 0x800);
    else
      to += c;
  }
}

// The first four units of a text as one number that orders as the texts
// do where the numbers differ (as std::u16string_views compare them: a
// missing unit counts as below every unit); equal numbers tell nothing.
std::uint64_t lead_key(std::u16string_view text) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 4; ++i) key = (key << 16) | (i < text.size() ? std::uint64_t{text[i]} : 0);
  return key;
}

}  // namespace

// The stored AOIs of an instance, in the order of the index of (PARENTID,
// NAME) (name without regard to case, then object ID), from the rows of
// one search: a row whose AOI is cached gives that AOI (one pending
// deletion is left out), any other is loaded from its row, as GetAll loads
// them. What the current user may not see is left out.
//
// A manager holding no AOI yet may read the rows in the table's order
// (ReadsInTableOrder) and put the AOIs it loads into the index's order
// itself, by the names and object IDs of their rows. Should any row give
// no such order (a GFID met twice, an empty name), the AOIs are listed
// from a search through the index after all, which finds each of them
// cached by then.
HRESULT CPCatAOIManager::GetRelatedAOIs(IPCatInstance* instance, IPCatAOICollection** out) {
  if (!instance) return E_POINTER;
  if (!out) return fail(E_POINTER, "Output IPCatAOICollection is NULL", IPCatAOIManager::iid);
  *out = nullptr;
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  ComPtr<CPCatAOICollection> list = orvane::com::make_object<CPCatAOICollection>();
  if (!list) return E_OUTOFMEMORY;
  ComPtr<IUID> id;
  if (HRESULT hr = instance->get_ID(id.put()); FAILED(hr)) return hr;
  std::u16string key;
  if (id && drav::cdb::uid_key(id.get(), key) == S_OK) {
    Bstr clause;
    if (HRESULT hr = drav::cdb::guid_equals_clause(u"PARENTID", key, clause); FAILED(hr)) return hr;
    bool in_order = false;
    LONG rows = 0;
    if (core_.cached().empty())
      if (HRESULT hr = ReadsInTableOrder(key, in_order, rows); FAILED(hr)) return hr;
    std::vector<ComPtr<IPCatAOI>> found;
    auto take = [&](ICDBObject* object) {
      ComPtr<IPCatAOI> aoi;
      if (object && SUCCEEDED(object->QueryInterface(IPCatAOI::iid, aoi.put_void())) && aoi)
        found.push_back(std::move(aoi));
      return S_OK;
    };
    auto cached = [&](std::u16string_view cached_key, ICDBObject* object) {
      return core_.is_deleted(std::u16string(cached_key)) ? S_OK : take(object);
    };
    bool through_index = !in_order;
    if (in_order) {
      // The same rows as PARENTID = ... (NULL where it is NULL), in a form
      // that no index serves.
      const Bstr unindexed(u"NOT (PARENTID <> " + drav::cdb::sql_literal(key) + u")");
      if (unindexed.is_null()) return E_OUTOFMEMORY;
      struct Listed {
        std::size_t at, size;  // of its name's characters in `names`
        LONG oid;
        CPCatAOI* aoi;
        std::uint64_t lead = 0;  // lead_key of its name past the shared beginning
      };
      std::vector<Listed> listed;
      std::u16string names;
      // (A guess: rows may come and go until the search reads them.)
      listed.reserve(static_cast<std::size_t>(std::max<LONG>(rows, 0)));
      bool ordered = true;
      auto loaded = [&](CPCatAOI* aoi) -> HRESULT {
        std::u16string_view name;
        LONG oid = 0;
        if (ordered && !aoi->ListingOrder(name, oid)) ordered = false;
        if (!ordered) return S_OK;
        listed.push_back({names.size(), name.size(), oid, aoi});
        append_index_order(name, names);
        return S_OK;
      };
      auto passed = [&](std::u16string_view, ICDBObject*) {
        ordered = false;
        return S_OK;
      };
      if (HRESULT hr = LoadCompleteTable<CPCatAOI>(this, unindexed.view(), u"*", loaded, passed); FAILED(hr)) return hr;
      if (ordered) {
        const std::u16string_view all(names);
        // The names of one instance often share a beginning ("Sheet 1",
        // "Sheet 2", ...): each is keyed by its next four units after the
        // beginning all of them share, so that most comparisons are of two
        // numbers (see lead_key); equal keys compare the names themselves.
        const std::u16string_view first =
            listed.empty() ? std::u16string_view() : all.substr(listed.front().at, listed.front().size);
        std::size_t shared = first.size();
        for (const Listed& item : listed) {
          const std::u16string_view name = all.substr(item.at, std::min(item.size, shared));
          shared =
              static_cast<std::size_t>(std::mismatch(name.begin(), name.end(), first.begin()).first - name.begin());
        }
        for (Listed& item : listed) item.lead = lead_key(all.substr(item.at + shared, item.size - shared));
        auto before = [all, shared](const Listed& a, const Listed& b) {
          if (a.lead != b.lead) return a.lead < b.lead;
          const int c = all.substr(a.at + shared, a.size - shared).compare(all.substr(b.at + shared, b.size - shared));
          return c != 0 ? c < 0 : a.oid < b.oid;
        };
        // (Names given in their order are often stored in it.)
        if (!std::is_sorted(listed.begin(), listed.end(), before)) std::sort(listed.begin(), listed.end(), before);
        found.reserve(listed.size());
        for (const Listed& item : listed) take(item.aoi->AsObject());
      } else {
        through_index = true;
      }
    }
    if (through_index) {
      auto loaded = [&](CPCatAOI* aoi) { return take(aoi->AsObject()); };
      if (HRESULT hr = LoadCompleteTable<CPCatAOI>(this, clause.view(), u"*", loaded, cached); FAILED(hr)) return hr;
    }
    const bool sees_all = SeesEveryEntry();
    for (const ComPtr<IPCatAOI>& aoi : found)
      if (sees_all || IsEntryVisibleToCurrentUser(aoi.get()))
        if (HRESULT hr = static_cast<IPCatAOICollectionAdmin*>(list.get())->Add(aoi.get()); FAILED(hr)) return hr;
  }
  *out = static_cast<IPCatAOICollection*>(list.detach());
  return S_OK;
}

HRESULT CPCatAOIManager::CreateAOI(BSTR name, BSTR description, VARIANT_BOOL visible, VARIANT_BOOL verified,
                                   VARIANT_BOOL use_data, IPCatInstance* parent, IGeometry* geometry, double map_scale,
                                   double reference_scale, double compilation_scale, IPCatAOI** out) {
  if (!out) return fail(E_POINTER, "Output IPCatAOI is NULL", IPCatAOIManager::iid);
  *out = nullptr;
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  ComPtr<CPCatAOI> aoi = orvane::com::make_object<CPCatAOI>();
  if (!aoi) return E_OUTOFMEMORY;
  ComPtr<IFeatureClass> feature_class;
  if (!core_.table() || FAILED(core_.table()->QueryInterface(IFeatureClass::iid, feature_class.put_void())) ||
      !feature_class)
    return E_POINTER;
  ComPtr<IFeatureBuffer> buffer;
  if (HRESULT hr = feature_class->CreateFeatureBuffer(buffer.put()); FAILED(hr)) return hr;
  if (HRESULT hr = aoi->InitNewAOI(name, description, visible, verified, use_data, parent, geometry, map_scale,
                                   reference_scale, compilation_scale, this, core_.environment(), buffer.get());
      FAILED(hr)) {
    // An AOI that could not be made whole is not created.
    std::u16string key;
    if (drav::cdb::object_key(aoi.get(), key) == S_OK && core_.is_cached(key)) {
      DeleteObject(aoi.get());
      core_.forget(key);
    }
    return hr;
  }
  return aoi->QueryInterface(IPCatAOI::iid, reinterpret_cast<void**>(out));
}

// Marks the AOI deleted; its extraction queries are deleted with the Store
// that deletes it.
HRESULT CPCatAOIManager::DeleteAOI(VARIANT_BOOL, IPCatAOI* aoi) {
  if (!aoi) return fail(E_POINTER, "Input IPCatAOI is NULL", IPCatAOIManager::iid);
  ComPtr<IPNExtractionQueryManager> queries;
  if (HRESULT hr = extraction_queries(core_.environment(), queries); FAILED(hr)) return hr;
  if (HRESULT hr = DeleteObject(aoi); FAILED(hr)) return hr;
  std::u16string key;
  if (drav::cdb::object_key(aoi, key) == S_OK) queries_to_delete_.insert(key);
  return S_OK;
}

HRESULT CPCatAOIManager::DeleteQueriesOfDeletedAOIs() {
  std::vector<ComPtr<IPCatEntry>> gone;
  for (const std::u16string& key : queries_to_delete_) {
    if (!core_.is_deleted(key)) continue;
    ICDBObject* object = core_.find_cached(key);
    ComPtr<IPCatEntry> entry;
    if (object && SUCCEEDED(object->QueryInterface(IPCatEntry::iid, entry.put_void())) && entry)
      gone.push_back(std::move(entry));
  }
  if (gone.empty()) return S_OK;
  ComPtr<IPNExtractionQueryManager> queries;
  if (HRESULT hr = extraction_queries(core_.environment(), queries); FAILED(hr)) return hr;
  for (const ComPtr<IPCatEntry>& entry : gone)
    if (HRESULT hr = queries->DeleteExtractionQueriesByEntry(entry.get()); FAILED(hr)) return hr;
  return queries->Store();
}

HRESULT CPCatAOIManager::Cancel() {
  queries_to_delete_.clear();
  return Base::Cancel();
}

// The AOIs' rows and their extraction queries go in one transaction: a
// failure of either keeps both.
HRESULT CPCatAOIManager::Commit() {
  if (!core_.pending()) return Base::Commit();
  return InOneTransaction([&]() -> HRESULT {
    if (HRESULT hr = DeleteQueriesOfDeletedAOIs(); FAILED(hr)) return hr;
    if (HRESULT hr = Base::Commit(); FAILED(hr)) return hr;
    queries_to_delete_.clear();
    return S_OK;
  });
}

// ---------------------------------------------------------------- schema

namespace {

// The AOI feature classes of a workspace by the catalog classes' own name
// bases (a base may hold "_").
HRESULT aoi_classes(IWorkspace* workspace, ComPtr<IBSTRArray>& names) {
  ComPtr<IPCatClassManager> classes;
  if (HRESULT hr = make_class_manager(classes.put()); FAILED(hr)) return hr;
  ComPtr<IPCatClassDatasets> datasets;
  if (!classes || FAILED(classes->QueryInterface(IPCatClassDatasets::iid, datasets.put_void())) || !datasets)
    return E_NOINTERFACE;
  return datasets->FindClassDatasets(workspace, Bstr(u"_AOI"), VARIANT_TRUE, names.put());
}

template <typename Each>
HRESULT for_each_aoi_class(IWorkspace* workspace, Each&& each) {
  ComPtr<IBSTRArray> names;
  if (HRESULT hr = aoi_classes(workspace, names); FAILED(hr)) return hr;
  return drav::cdb::for_each_text(names.get(), each);
}

HRESULT new_field(const char16_t* name, halvexFieldType type, ComPtr<IField>& out) {
  ComPtr<IFieldEdit> edit;
  if (HRESULT hr = orvane::com::create_instance(CLSID_Field, edit); FAILED(hr)) return hr;
  if (HRESULT hr = edit->put_Name(Bstr(name)); FAILED(hr)) return hr;
  if (HRESULT hr = edit->put_Type(type); FAILED(hr)) return hr;
  if (HRESULT hr = edit->put_IsNullable(VARIANT_TRUE); FAILED(hr)) return hr;
  if (HRESULT hr = edit->put_Editable(VARIANT_TRUE); FAILED(hr)) return hr;
  out = ComPtr<IField>(edit);
  return out ? S_OK : E_NOINTERFACE;
}

HRESULT field_list(std::initializer_list<IField*> fields, ComPtr<IFields>& out) {
  ComPtr<IFieldsEdit> list;
  if (HRESULT hr = orvane::com::create_instance(CLSID_Fields, list); FAILED(hr)) return hr;
  for (IField* f : fields)
    if (HRESULT hr = list->AddField(f); FAILED(hr)) return hr;
  out = ComPtr<IFields>(list);
  return out ? S_OK : E_NOINTERFACE;
}

}  // namespace

HRESULT CPCatAOIManager::UpgradeSteps(IWorkspace* workspace, ICDBToolVersion* recorded) {
  if (!recorded) {
    if (HRESULT hr = AddScaleFields(workspace); FAILED(hr)) return hr;
    return AddUseDataFields(workspace);
  }
  Bstr version;
  if (HRESULT hr = recorded->GetVersionString(version.put()); FAILED(hr)) return hr;
  if (drav::cdb::equal_ignoring_case(version.view(), u"92.640.2.0")) return AddUseDataFields(workspace);
  return S_OK;
}

HRESULT CPCatAOIManager::AddScaleFields(IWorkspace* workspace) {
  ComPtr<IField> map_scale, reference_scale;
  if (HRESULT hr = new_field(u"MapScale", halvexFieldTypeDouble, map_scale); FAILED(hr)) return hr;
  if (HRESULT hr = new_field(u"ReferenceScale", halvexFieldTypeDouble, reference_scale); FAILED(hr)) return hr;
  ComPtr<IFields> fields;
  if (HRESULT hr = field_list({map_scale.get(), reference_scale.get()}, fields); FAILED(hr)) return hr;
  // Whether the instances' scales were copied is the record's to say (this
  // step runs only while there is none), not the columns': an upgrade that
  // failed after adding them copies every class's scales when it runs
  // again, and only then is the record written.
  return for_each_aoi_class(workspace, [&](const Bstr& name) -> HRESULT {
    if (HRESULT hr = AddMissingFields(fields.get(), name.get(), VARIANT_TRUE, workspace); FAILED(hr)) return hr;
    std::u16string instances(name.view());
    for (std::size_t at = instances.find(u"_AOI"); at != std::u16string::npos; at = instances.find(u"_AOI", at))
      instances.replace(at, 4, u"_Instance"), at += 9;
    Bstr stored;
    if (HRESULT hr = CDRAVUtils::Workspace_FindQualifiedDatasetName(workspace, halvexDatasetTypeTable,
                                                                    Bstr(instances).get(), stored.put());
        FAILED(hr))
      return hr;
    if (stored.is_null()) return E_FAIL;
    if (HRESULT hr = CopyInstanceScales(workspace, stored.get(), name.get()); FAILED(hr)) return hr;
    return AddAuditFields(workspace, name.get(), VARIANT_TRUE);
  });
}

HRESULT CPCatAOIManager::AddUseDataFields(IWorkspace* workspace) {
  ComPtr<IField> use_data, compilation_scale, entry_type;
  if (HRESULT hr = MakeBooleanField(workspace, Bstr(u"USEDATA").get(), use_data.put()); FAILED(hr)) return hr;
  if (HRESULT hr = new_field(u"CompilationScale", halvexFieldTypeDouble, compilation_scale); FAILED(hr)) return hr;
  if (HRESULT hr = new_field(u"EntryTypeId", halvexFieldTypeGUID, entry_type); FAILED(hr)) return hr;
  ComPtr<IFields> fields;
  if (HRESULT hr = field_list({use_data.get(), compilation_scale.get(), entry_type.get()}, fields); FAILED(hr))
    return hr;
  return for_each_aoi_class(
      workspace, [&](const Bstr& name) { return AddMissingFields(fields.get(), name.get(), VARIANT_TRUE, workspace); });
}

HRESULT CPCatAOIManager::CopyInstanceScales(IWorkspace* workspace, BSTR instance_table, BSTR aoi_class) {
  if (!workspace) return E_POINTER;
  if (!instance_table || !aoi_class) return E_INVALIDARG;
  ComPtr<ITable> instances;
  if (HRESULT hr = CDRAVUtils::Workspace_OpenTable(workspace, instance_table, instances.put()); FAILED(hr)) return hr;
  ComPtr<IFeatureClass> aois;
  if (HRESULT hr = CDRAVUtils::Workspace_OpenFeatureClass(workspace, aoi_class, aois.put()); FAILED(hr)) return hr;
  if (!instances || !aois) return S_OK;
  ComPtr<ITable> aoi_table(aois);
  if (!aoi_table) return E_NOINTERFACE;
  // The AOIs of an instance are the features whose PARENTID is its GFID.
  ComPtr<IMemoryRelationshipClassFactory> factory;
  if (HRESULT hr = orvane::com::create_instance(CLSID_MemoryRelationshipClassFactory, factory); FAILED(hr)) return hr;
  ComPtr<IRelationshipClass> relation;
  if (HRESULT hr = factory->Open(Bstr(u"relInstanceToAoi").get(), instances.get(), Bstr(u"GFID").get(), aoi_table.get(),
                                 Bstr(u"PARENTID").get(), Bstr(u"InstanceToAoi").get(), Bstr(u"AoiToInstance").get(),
                                 halvexRelCardinalityOneToMany, relation.put());
      FAILED(hr))
    return hr;
  // A fetch that fails fails the copy: the upgrade would otherwise record
  // as done a copy that left AOIs out.
  LONG from_map = -1, from_reference = -1, to_map = -1, to_reference = -1;
  bool found = false;
  auto copy_to_aois = [&](const drav::cdb::WalkedRow& walked) -> HRESULT {
    IRow* const instance = walked.row;
    ComPtr<ICursor> rows;
    if (HRESULT hr = relation->GetObjectsRelatedToObject(instance, rows.put()); FAILED(hr)) return hr;
    if (!rows) return S_OK;
    const HRESULT copied = drav::cdb::walk_cursor(rows.get(), {}, [&](const drav::cdb::WalkedRow& related) -> HRESULT {
      IRow* const aoi = related.row;
      if (!found) {
        ComPtr<IFields> instance_fields, aoi_fields;
        if (HRESULT hr = instance->get_Fields(instance_fields.put()); FAILED(hr)) return hr;
        if (HRESULT hr = aoi->get_Fields(aoi_fields.put()); FAILED(hr)) return hr;
        if (HRESULT hr = instance_fields->FindField(Bstr(u"MapScale"), &from_map); FAILED(hr)) return hr;
        if (HRESULT hr = instance_fields->FindField(Bstr(u"ReferenceScale"), &from_reference); FAILED(hr)) return hr;
        if (HRESULT hr = aoi_fields->FindField(Bstr(u"MapScale"), &to_map); FAILED(hr)) return hr;
        if (HRESULT hr = aoi_fields->FindField(Bstr(u"ReferenceScale"), &to_reference); FAILED(hr)) return hr;
        found = true;
      }
      const std::pair<LONG, LONG> copies[] = {{from_map, to_map}, {from_reference, to_reference}};
      for (const auto& [from, to] : copies) {
        Variant value;
        if (HRESULT hr = instance->get_Value(from, value.put()); FAILED(hr)) return hr;
        if (HRESULT hr = aoi->put_Value(to, *value.get()); FAILED(hr)) return hr;
      }
      const HRESULT hr = aoi->Store();
      return FAILED(hr) ? hr : S_OK;
    });
    return FAILED(copied) ? copied : S_OK;
  };
  const HRESULT hr = drav::cdb::walk_rows(instances.get(), {}, copy_to_aois);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CPCatAOIManager::MakeBooleanField(IWorkspace* workspace, BSTR name, IField** out) {
  if (!name) return E_INVALIDARG;
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<IWorkspaceDomains> domains;
  if (!workspace || FAILED(workspace->QueryInterface(IWorkspaceDomains::iid, domains.put_void())) || !domains)
    return E_POINTER;
  ComPtr<IField> field;
  if (HRESULT hr = new_field(orvane::com::bstr_view(name).data(), halvexFieldTypeInteger, field); FAILED(hr)) return hr;
  ComPtr<IDomain> domain;
  (void)domains->get_DomainByName(Bstr(u"Code_CKB_Bool").get(), domain.put());
  if (!domain) {
    ComPtr<ICodedValueDomain> coded;
    if (HRESULT hr = orvane::com::create_instance(CLSID_CodedValueDomain, coded); FAILED(hr)) return hr;
    if (HRESULT hr = coded->AddCode(Variant(static_cast<LONG>(0)), Bstr(u"False").get()); FAILED(hr)) return hr;
    if (HRESULT hr = coded->AddCode(Variant(static_cast<LONG>(-1)), Bstr(u"True").get()); FAILED(hr)) return hr;
    domain = ComPtr<IDomain>(coded);
    if (!domain) return E_NOINTERFACE;
    if (HRESULT hr = domain->put_Name(Bstr(u"Code_CKB_Bool").get()); FAILED(hr)) return hr;
    if (HRESULT hr = domain->put_FieldType(halvexFieldTypeInteger); FAILED(hr)) return hr;
    if (HRESULT hr = domain->put_MergePolicy(halvexMergePolicyDefaultValue); FAILED(hr)) return hr;
    if (HRESULT hr = domain->put_SplitPolicy(halvexSplitPolicyDefaultValue); FAILED(hr)) return hr;
    // Registered first, so that a field that names it can be added.
    LONG id = 0;
    if (HRESULT hr = domains->AddDomain(domain.get(), &id); FAILED(hr)) return hr;
  }
  ComPtr<IFieldEdit> edit(field);
  if (!edit) return E_NOINTERFACE;
  if (HRESULT hr = edit->putref_Domain(domain.get()); FAILED(hr)) return hr;
  if (HRESULT hr = edit->put_DomainFixed(VARIANT_TRUE); FAILED(hr)) return hr;
  *out = field.detach();
  return S_OK;
}

}  // namespace drav::catalog
