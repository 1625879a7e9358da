// The class manager: look-ups, listings, creation and deletion of catalog
// classes, the commit that finishes deletions and moves file reference
// counts, and the upgrade of PCAT_PRODUCTCLASS.
#include "drav/catalog/classes/PCatClassManager.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include <drav/cdb/row_walk.h>
#include <drav/core/CDRAVUtils.h>
#include <drav/utils/UtilityHelpers.h>
#include <drav/files/makers.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/fields.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>

#include "drav/catalog/name_rules.h"
#include "drav/catalog/classes/class_tables.h"

namespace drav::catalog {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;

namespace {

// Two class names with the same result here would get the same dataset names apart from case.
// check_name_base and check_new_classes compare these keys to keep such names apart.
std::u16string upper_base(std::u16string_view name) { return upper_key(table_name_base(name)); }

// A class's names (IPCatClassTables::GetNames): views into the class,
// which the manager's cache holds.
struct ClassNames {
  // The views are good only while the class object lives and its names stay unchanged. Copy them
  // into strings before keeping them longer, as check_new_classes does.
  std::u16string_view stored_name, name_base, parent_key;
};

// False for an object that is no catalog class; `held` takes the interface.
template <typename Object>
bool class_names(const Object& object, ClassNames& out, ComPtr<IPCatClassTables>* held = nullptr) {
  ComPtr<IPCatClassTables> tables;
  // A null object, one without the interface and one whose names cannot be read all give false, so
  // callers simply skip it. After false, `out` must not be read.
  if (!object || FAILED(object->QueryInterface(IPCatClassTables::iid, tables.put_void())) || !tables ||
      FAILED(tables->GetNames(&out.stored_name, &out.name_base, &out.parent_key)))
    return false;
  if (held) *held = std::move(tables);
  return true;
}

// The field is set up through its edit interface and handed over only when name, type and
// editability are all set; on a failure `out` stays as it was.
HRESULT guid_field(const char16_t* name, ComPtr<IField>& out) {
  ComPtr<IFieldEdit> edit;
  if (HRESULT hr = orvane::com::create_instance(CLSID_Field, edit); FAILED(hr)) return hr;
  if (HRESULT hr = edit->put_Name(Bstr(name)); FAILED(hr)) return hr;
  if (HRESULT hr = edit->put_Type(halvexFieldTypeGUID); FAILED(hr)) return hr;
  if (HRESULT hr = edit->put_Editable(VARIANT_TRUE); FAILED(hr)) return hr;
  out = ComPtr<IField>(static_cast<IField*>(edit.get()));
  return S_OK;
}

// The list holds plain pointers, so the caller must keep its own references to the fields until
// this returns.
HRESULT add_fields(IWorkspace* workspace, std::initializer_list<IField*> fields) {
  ComPtr<IFieldsEdit> list;
  if (HRESULT hr = orvane::com::create_instance(CLSID_Fields, list); FAILED(hr)) return hr;
  for (IField* f : fields)
    if (HRESULT hr = list->AddField(f); FAILED(hr)) return hr;
  return drav::cdb::AddMissingFields(list.get(), Bstr(u"PCAT_PRODUCTCLASS"), VARIANT_FALSE, workspace);
}

}  // namespace

CPCatClassManager::CPCatClassManager() {
  // New names are checked against the table inside the commit's session,
  // under the lock every commit of the table takes (see ManagerCore).
  core_.check_before_insertions_ = [this] { return check_new_classes(); };
  set_identity(u"PCatClassManager", false);
  // GetAll walks what core_ holds and reads no rows itself, so its listing can contain no more
  // than has been loaded by then.
  this->preload_all_ = VARIANT_TRUE;
}

HRESULT CPCatClassManager::InitializeUnderSolutionManager(IPCatSolutionManager* solutions,
                                                          IProductEnvironment* environment) {
  if (!environment) return fail(E_POINTER, "Output IProductEnvironment is NULL", IPCatClassManager::iid);
  // A missing solution manager is no error, but nothing is initialized either. A caller that tests
  // only for failure cannot tell this from a finished initialization.
  if (!solutions) return S_FALSE;
  return InitializeForClass(nullptr, solutions, environment, nullptr);
}

HRESULT CPCatClassManager::load(IRowBuffer* row, ComPtr<IPCatEntry>& out) {
  ComPtr<CPCatClass> item = orvane::com::make_object<CPCatClass>();
  if (!item) return E_OUTOFMEMORY;
  // The object is handed out only after its row was read in full, so a failure never gives the
  // caller a half-filled class.
  if (HRESULT hr = item->InitFromRow(this, core_.environment(), row); FAILED(hr)) return hr;
  return item->QueryInterface(IPCatEntry::iid, out.put_void());
}

// ---------------------------------------------------------------- look-ups

HRESULT CPCatClassManager::LookupById(IUID* id, IPCatEntry** out) {
  *out = nullptr;
  ComPtr<IPCatClass> found;
  // The test is against S_OK and not for failure: S_FALSE means no class was found, and `found`
  // would be null in the next line.
  if (HRESULT hr = GetClassById(id, found.put()); hr != S_OK) return hr;
  return found->QueryInterface(IPCatEntry::iid, reinterpret_cast<void**>(out));
}

HRESULT CPCatClassManager::LookupByName(BSTR name, IPCatEntry* parent, IPCatEntry** out) {
  *out = nullptr;
  ComPtr<IPCatSolution> solution;
  // A parent that is no solution leaves `solution` null, and the search then goes on as if no
  // parent had been given.
  if (parent) parent->QueryInterface(IPCatSolution::iid, solution.put_void());
  ComPtr<IPCatClass> found;
  if (HRESULT hr = GetClassByName(name, solution.get(), found.put()); hr != S_OK) return hr;
  return found->QueryInterface(IPCatEntry::iid, reinterpret_cast<void**>(out));
}

HRESULT CPCatClassManager::GetClassById(IUID* id, IPCatClass** out) {
  if (!out) return fail(E_POINTER, "Output IPCatClass is NULL", IPCatClassManager::iid);
  *out = nullptr;
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  ComPtr<ICDBObject> cached;
  const HRESULT hr = GetCachedObject(id, cached.put());
  if (FAILED(hr)) return hr;
  if (hr != S_OK || !cached) return S_FALSE;
  ComPtr<IPCatEntry> entry;
  // A class the current user may not see gives the same S_FALSE as one that does not exist, so
  // callers cannot tell the two apart.
  if (FAILED(cached->QueryInterface(IPCatEntry::iid, entry.put_void())) || !IsEntryVisibleToCurrentUser(entry.get()))
    return S_FALSE;
  return cached->QueryInterface(IPCatClass::iid, reinterpret_cast<void**>(out));
}

HRESULT CPCatClassManager::GetClassByName(BSTR name, IPCatSolution* parent, IPCatClass** out) {
  if (!out) return fail(E_POINTER, "Output IPCatClass is NULL", IPCatClassManager::iid);
  *out = nullptr;
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  ComPtr<IPCatEntry> found;
  ComPtr<IRowBuffer> row;
  if (HRESULT hr = FindEntryByName(name, parent, found.put(), row.put()); FAILED(hr)) return hr;
  // The search may come back with a row instead of an entry. The class object is then built from
  // that row, so that the visibility test below has an entry to ask about.
  if (!found && row)
    if (HRESULT hr = load(row.get(), found); FAILED(hr)) return hr;
  if (!found || !IsEntryVisibleToCurrentUser(found.get())) return S_FALSE;
  return found->QueryInterface(IPCatClass::iid, reinterpret_cast<void**>(out));
}

HRESULT CPCatClassManager::GetEntryByName(BSTR name, IPCatEntry* parent, IPCatEntry** out) {
  if (!out) return fail(E_POINTER, "Output IPCatEntry is NULL", IPCatClassManager::iid);
  *out = nullptr;
  ComPtr<IRowBuffer> row;
  // The search writes straight into `out`. Only when it succeeds without an entry does the longer
  // way through GetClassByName follow, which can also build a class from a row.
  if (HRESULT hr = FindEntryByName(name, parent, out, row.put()); FAILED(hr) || *out) return hr;
  ComPtr<IPCatSolution> solution;
  if (parent) parent->QueryInterface(IPCatSolution::iid, solution.put_void());
  ComPtr<IPCatClass> found;
  if (HRESULT hr = GetClassByName(name, solution.get(), found.put()); FAILED(hr)) return hr;
  if (found) found->QueryInterface(IPCatEntry::iid, reinterpret_cast<void**>(out));
  // Nothing found is S_OK with a null `*out` here, while GetClassByName reports S_FALSE. Callers
  // have to test the pointer.
  return S_OK;
}

HRESULT CPCatClassManager::GetAll(IPCatClassCollection** out) {
  if (!out) return fail(E_POINTER, "Output IPCatClassCollection is NULL", IPCatClassManager::iid);
  *out = nullptr;
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  // The collection is made before any class is looked at, so a user who may see no class gets an
  // empty collection and not S_FALSE.
  ComPtr<CPCatClassCollection> list = orvane::com::make_object<CPCatClassCollection>();
  if (!list) return E_OUTOFMEMORY;
  for (const auto& [key, object] : core_.live()) {
    if (!object) continue;
    ComPtr<IPCatClass> item;
    if (FAILED(object->QueryInterface(IPCatClass::iid, item.put_void())) || !item) continue;
    if (IsEntryVisibleToCurrentUser(item.get())) list->Add(item.get());
  }
  return list->QueryInterface(IPCatClassCollection::iid, reinterpret_cast<void**>(out));
}

// The stored classes of a solution (the table says which), as cached.
HRESULT CPCatClassManager::GetRelatedClasses(IPCatSolution* solution, IPCatClassCollection** out) {
  if (!solution) return fail(E_POINTER, "Output IPCatClass is NULL", IPCatClassManager::iid);
  if (!out) return fail(E_POINTER, "Output IPCatClassCollection is NULL", IPCatClassManager::iid);
  *out = nullptr;
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  ComPtr<CPCatClassCollection> list = orvane::com::make_object<CPCatClassCollection>();
  if (!list) return E_OUTOFMEMORY;
  ComPtr<IUID> id;
  if (HRESULT hr = solution->get_ID(id.put()); FAILED(hr)) return hr;
  std::u16string key;
  // A solution without a usable ID cannot be the parent in any row that could be asked for, so the
  // answer is an empty collection and not an error.
  if (!id || drav::cdb::uid_key(id.get(), key) != S_OK)
    return list->QueryInterface(IPCatClassCollection::iid, reinterpret_cast<void**>(out));
  Bstr clause;
  if (HRESULT hr = drav::cdb::guid_equals_clause(u"PARENTID", key, clause); FAILED(hr)) return hr;
  // The rows first: the look-ups below may read the table themselves.
  std::vector<std::u16string> keys;
  if (HRESULT hr = drav::cdb::walk_gfids(core_.table(), {.where = clause.view(), .subfields = u"GFID, PARENTID"},
                                         [&](const drav::cdb::WalkedRow&, const Bstr& text) {
                                           if (!text.empty()) keys.push_back(text.str());
                                           return S_OK;
                                         });
      FAILED(hr))
    return hr;
  for (const std::u16string& k : keys) {
    ComPtr<IUID> row_id;
    if (HRESULT hr = drav::cdb::new_uid(k, row_id); FAILED(hr)) return hr;
    ComPtr<IPCatClass> item;
    if (HRESULT hr = GetClassById(row_id.get(), item.put()); FAILED(hr)) return hr;
    // GetClassById leaves `item` null for a class that is hidden from the user or no longer
    // resolves. Such rows are left out without an error, so the list can be shorter than `keys`.
    if (item)
      if (HRESULT hr = list->Add(item.get()); FAILED(hr)) return hr;
  }
  return list->QueryInterface(IPCatClassCollection::iid, reinterpret_cast<void**>(out));
}

// ---------------------------------------------------------------- creation

HRESULT CPCatClassManager::check_name_base(BSTR name, IPCatSolution* parent) {
  // S_OK means "not checked" here, not "free": a null name, a missing parent or an invalid name
  // passes through, and CreateClass hands it on to InitNewClass.
  if (!name || !parent || !is_name_valid(pcatELClass, orvane::com::bstr_view(name))) return S_OK;
  const std::u16string wanted = upper_base(orvane::com::bstr_view(name));
  // Two keys are needed: `wanted` tells whether the table names would clash, `wanted_name` whether
  // it is the very same name, which together with the parent makes a duplicate and not a clash.
  const std::u16string wanted_name = upper_key(orvane::com::bstr_view(name));
  std::u16string parent_key;
  ComPtr<IUID> parent_id;
  if (HRESULT hr = parent->get_ID(parent_id.put()); FAILED(hr)) return hr;
  if (parent_id) drav::cdb::uid_key(parent_id.get(), parent_key);
  // A sibling of the same name is the entry's own refusal (a duplicate name).
  auto collides = [&](std::u16string_view other_name, std::u16string_view other_parent) {
    // A different base cannot collide. With an equal base, even the identical name under another
    // solution does, because dataset names are made from the base and a suffix and contain nothing
    // of the solution.
    if (upper_base(other_name) != wanted) return false;
    // The same name under the same solution is refused as a duplicate name.
    return !(upper_key(other_name) == wanted_name && drav::cdb::gfid_key(other_parent) == parent_key);
  };
  // Error information only for a refusal: a class that is made leaves none.
  auto taken = [] {
    return fail(E_INVALIDARG, "Another catalog class has the same table names. Please try again with a different name.",
                IPCatClassManager::iid);
  };
  // The cached classes, those whose deletion is not stored included: their
  // datasets are still there.
  for (const auto& [key, object] : core_.cached()) {
    ClassNames names;
    if (!class_names(object, names)) continue;
    if (collides(names.stored_name, names.parent_key)) return taken();
  }
  // Rows that this manager has not read (another process stored them).
  auto refuse_stored = [&](const drav::cdb::WalkedRow& row, const Bstr& key) -> HRESULT {
    Bstr stored_name, stored_parent;
    // A row whose class is cached was judged in the loop above by the names the object has now, so
    // only rows unknown to this manager go on.
    if (!key.empty() && core_.is_cached(drav::cdb::gfid_key(key.view()))) return S_OK;
    // The indexes 1 and 2 are the places of NAME and PARENTID in the field list given to
    // walk_gfids below. A change to that list must be carried over here.
    if (HRESULT hr = row.text(1, stored_name); FAILED(hr)) return hr;
    if (HRESULT hr = row.text_if_found(2, stored_parent); FAILED(hr)) return hr;
    if (upper_base(stored_name.view()) != wanted) return S_OK;
    // Unlike the cached case, which `collides` passes over, a duplicate sibling found only in the
    // table is refused right here with the message for duplicate names.
    if (upper_key(stored_name.view()) == wanted_name && drav::cdb::gfid_key(stored_parent.view()) == parent_key)
      return fail(E_INVALIDARG, "Input Name already exists. Please try again with a different name.",
                  IPCatClassManager::iid);
    return taken();
  };
  if (HRESULT hr = drav::cdb::walk_gfids(core_.table(), {.subfields = u"GFID, NAME, PARENTID"},
                                         {drav::cdb::kGfidField, {u"NAME"}, {u"PARENTID"}}, refuse_stored);
      FAILED(hr))
    return hr;
  // Datasets of the name that no class owns (a deletion that could not drop them).
  ComPtr<IWorkspace> workspace;
  if (HRESULT hr = core_.environment()->get_Workspace(workspace.put()); FAILED(hr)) return hr;
  const std::u16string base = table_name_base(orvane::com::bstr_view(name));
  for (const ClassDataset& d : kClassDatasets) {
    bool exists = false;
    if (HRESULT hr = class_dataset_exists(workspace.get(), class_dataset_name(base, d.suffix), d.feature_class, exists);
        FAILED(hr))
      return hr;
    // An existing dataset is acceptable only when a cached class has this base. Otherwise it is a
    // leftover, and the name stays refused until the dataset is gone.
    if (exists) {
      bool ours = false;
      for (const auto& [key, object] : core_.cached()) {
        if (ClassNames names; class_names(object, names) && upper_key(names.name_base) == upper_key(base)) ours = true;
      }
      if (!ours) return taken();
    }
  }
  return S_OK;
}

// Repeats the name check of check_name_base at commit time, since another process may have stored
// a class between CreateClass and Commit. Here each new class is compared only with rows this
// manager does not hold.
HRESULT CPCatClassManager::check_new_classes() {
  struct Wanted {
    std::u16string base, name, parent;
  };
  std::vector<Wanted> wanted;
  for (const auto& node : core_.created()) {
    ClassNames names;
    if (!class_names(node.second, names)) continue;
    // The names are copied because `names` holds views and ends with this pass of the loop, while
    // `wanted` is used during the whole table walk.
    wanted.push_back({upper_base(names.stored_name), upper_key(names.stored_name), std::u16string(names.parent_key)});
  }
  // With no new class there is nothing to compare, and the commit is spared a walk over the whole
  // table.
  if (wanted.empty() || !core_.table()) return S_OK;
  // The rows of other writers: those this manager holds were checked when
  // the class was made, and go with this commit if they are pending here.
  auto refuse_stored = [&](const drav::cdb::WalkedRow& row, const Bstr& key) -> HRESULT {
    if (!key.empty() && core_.is_cached(drav::cdb::gfid_key(key.view()))) return S_OK;
    Bstr stored_name, stored_parent;
    if (HRESULT hr = row.text(1, stored_name); FAILED(hr)) return hr;
    if (HRESULT hr = row.text_if_found(2, stored_parent); FAILED(hr)) return hr;
    const std::u16string base = upper_base(stored_name.view());
    // An empty PARENTID stays an empty key, so that it equals the empty parent key of a new class
    // without a parent.
    const std::u16string parent = stored_parent.empty() ? std::u16string() : drav::cdb::gfid_key(stored_parent.view());
    for (const Wanted& w : wanted) {
      // Any equal base ends in a refusal. Name and parent only choose the message: both equal
      // means a duplicate name, anything else a clash of table names.
      if (w.base != base) continue;
      if (w.name == upper_key(stored_name.view()) && w.parent == parent)
        return fail(E_INVALIDARG, "Input Name already exists. Please try again with a different name.",
                    IPCatClassManager::iid);
      return fail(E_INVALIDARG,
                  "Another catalog class has the same table names. Please try again with a different name.",
                  IPCatClassManager::iid);
    }
    return S_OK;
  };
  return drav::cdb::walk_gfids(core_.table(), {.subfields = u"GFID, NAME, PARENTID"},
                               {drav::cdb::kGfidField, {u"NAME", true}, {u"PARENTID"}}, refuse_stored);
}

HRESULT CPCatClassManager::CreateClass(BSTR name, BSTR description, VARIANT_BOOL visible,
                                       VARIANT_BOOL use_geographic_extent, IPCatSolution* parent, ICKBFile* product_xml,
                                       ICKBFile* template_mxd, ITrackCancel*, IPCatClass** out) {
  if (!out) return fail(E_POINTER, "Output IPCatClass is NULL", IPCatClassManager::iid);
  *out = nullptr;
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  // The check runs before an object or row buffer is made, so a refused name leaves nothing to
  // undo.
  if (HRESULT hr = check_name_base(name, parent); FAILED(hr)) return hr;
  ComPtr<CPCatClass> item = orvane::com::make_object<CPCatClass>();
  if (!item) return E_OUTOFMEMORY;
  ComPtr<IRowBuffer> row;
  // This is only a buffer in memory. The row is inserted by a later Commit, which runs
  // check_new_classes first.
  if (HRESULT hr = core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
  if (HRESULT hr = item->InitNewClass(name, description, visible, use_geographic_extent, parent, product_xml,
                                      template_mxd, this, core_.environment(), row.get());
      FAILED(hr))
    return hr;
  return item->QueryInterface(IPCatClass::iid, reinterpret_cast<void**>(out));
}

// ---------------------------------------------------------------- deletion

HRESULT CPCatClassManager::DeleteClass(VARIANT_BOOL descendants, IPCatClass* item, ITrackCancel* tracker) {
  if (!item) return fail(E_POINTER, "Output IPCatClass is NULL", IPCatClassManager::iid);
  std::u16string key;
  if (HRESULT hr = drav::cdb::object_key(item, key); FAILED(hr)) return hr;
  bool written = false;
  // A deletion passes two stages: marked and waiting for Commit, which core_ knows, and then row
  // written but not yet finished, which only written_ knows. Both must be asked, or a class could
  // be deleted a second time in between.
  for (const Deletion& d : written_) written = written || d.key == key;
  if (core_.is_deleted(key) || written)
    return fail(E_INVALIDARG, "The catalog class is deleted already", IPCatClassManager::iid);
  ComPtr<IPCatClassAdmin> admin;
  if (FAILED(item->QueryInterface(IPCatClassAdmin::iid, admin.put_void())) || !admin) return E_NOINTERFACE;
  // Its series first, while the class still resolves (its entries find
  // their paths through it): with its descendants they are marked deleted
  // now, with everything below them, and go with the Store that deletes
  // the class; without, series left behind would keep their counts and
  // extraction queries with no way to reach them.
  ComPtr<IPCatSeriesCollection> series;
  if (HRESULT hr = item->get_RelatedSeries(series.put()); FAILED(hr)) return hr;
  LONG series_count = 0;
  if (series)
    if (HRESULT hr = series->get_Count(&series_count); FAILED(hr)) return hr;
  if (series_count > 0 && descendants == VARIANT_FALSE)
    return fail(E_FAIL, "The catalog class has series. Delete them first, or delete the class with its descendants.",
                IPCatClassManager::iid);
  // The series are gathered before the first one is deleted, so the loop below does not depend on
  // the indexes of a collection whose members are being deleted.
  std::vector<ComPtr<IPCatSeries>> doomed;
  for (LONG i = 0; i < series_count; ++i) {
    ComPtr<IPCatSeries> one;
    if (HRESULT hr = series->Item(i, one.put()); FAILED(hr)) return hr;
    if (one) doomed.push_back(std::move(one));
  }
  for (const ComPtr<IPCatSeries>& one : doomed)
    if (HRESULT hr = item->DeleteSeries(descendants, one.get(), tracker); FAILED(hr)) return hr;
  // Its class versions, read while the class still resolves: once it is
  // marked deleted no listing finds them.
  std::vector<ComPtr<IPCatClassVersion>> versions;
  ComPtr<IPCatClassVersionCollection> related;
  LONG count = 0;
  // Failures here do not stop the deletion. If the versions cannot be listed, `versions` stays
  // empty and delete_below has nothing to mark for this class.
  if (SUCCEEDED(item->get_RelatedClassVersions(related.put())) && related && SUCCEEDED(related->get_Count(&count)))
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IPCatClassVersion> version;
      if (SUCCEEDED(related->Item(i, version.put())) && version) versions.push_back(version);
    }
  if (HRESULT hr = admin->ReleaseFiles(); FAILED(hr)) return hr;
  // The files are released before the class is marked. If the marking fails the class stays, so
  // the pending release must be taken back, or a later commit would move counts for a class that
  // still exists.
  if (HRESULT hr = DeleteObject(item); FAILED(hr)) {
    admin->DropFileReferences();
    return hr;
  }
  Bstr name;
  if (HRESULT hr = item->get_Name(name.put()); FAILED(hr)) return hr;
  // Key, name and versions are kept beside the class because the later steps need them when its
  // row is gone: the name finds the managers and datasets, the key recognises the deletion in
  // written_ and on a restore.
  deletions_.push_back({ComPtr<IPCatClass>(item), key, std::move(name), std::move(versions)});
  return S_OK;
}

// Only marks what hangs below the deleted class. The marks are written later, by store_below when
// this manager commits alone, or else by the managers' own part in the environment's Store.
HRESULT CPCatClassManager::delete_below(Deletion& deletion) {
  // The class versions go, and with each its entry types and masking
  // rules, which no listing reaches once their version is gone.
  if (deletion.versions.empty() || !catalog_) return S_OK;
  ComPtr<IPCatClassVersionManager> versions;
  if (HRESULT hr = catalog_->get_PCatClassVersionManager(versions.put()); FAILED(hr)) return hr;
  if (!versions) return S_OK;
  ComPtr<IMTMaskingRuleManager> rules;
  // Without a masking rule manager in this installation there are none.
  if (FAILED(catalog_->get_MTMaskingRuleManager(rules.put()))) rules = nullptr;
  for (const ComPtr<IPCatClassVersion>& version : deletion.versions) {
    // A version whose types or rules cannot be listed keeps them.
    ComPtr<IPCatEntryTypeCollection> its_types;
    LONG n = 0;
    if (SUCCEEDED(version->get_RelatedEntryTypes(its_types.put())) && its_types && SUCCEEDED(its_types->get_Count(&n)))
      for (LONG k = n - 1; k >= 0; --k) {
        // The index runs downwards so that deleting one item does not move those still to come:
        // with three types the order is 2, 1, 0. Upwards, deleting item 0 could bring the next one
        // to index 0 while the loop goes on to 1.
        ComPtr<IPCatEntryType> type;
        if (HRESULT hr = its_types->Item(k, type.put()); FAILED(hr)) return hr;
        if (type)
          if (HRESULT hr = version->DeleteEntryType(type.get()); FAILED(hr)) return hr;
      }
    ComPtr<IMTMaskingRuleCollection> its_rules;
    n = 0;
    if (rules && SUCCEEDED(rules->GetRelatedMaskingRules(version.get(), its_rules.put())) && its_rules &&
        SUCCEEDED(its_rules->get_Count(&n)))
      for (LONG k = n - 1; k >= 0; --k) {
        ComPtr<IMTMaskingRule> rule;
        if (HRESULT hr = its_rules->Item(k, rule.put()); FAILED(hr)) return hr;
        if (rule)
          if (HRESULT hr = rules->DeleteMaskingRule(rule.get()); FAILED(hr)) return hr;
      }
    // The version goes last, because its entry types and masking rules were listed through it just
    // above.
    if (HRESULT hr = versions->DeleteClassVersion(version.get()); FAILED(hr)) return hr;
  }
  return S_OK;
}

// Must run after delete_below has marked the versions and their types and rules, since it does
// nothing but store the managers that hold these marks.
HRESULT CPCatClassManager::store_below(const Deletion& deletion) {
  if (!catalog_) return S_OK;
  // The levels below first: their commits give back the counts and take
  // the extraction queries of what they delete.
  ComPtr<IPCatEnvironmentAdmin> admin;
  if (SUCCEEDED(catalog_->QueryInterface(IPCatEnvironmentAdmin::iid, admin.put_void())) && admin)
    for (pcatEntryLevel level : {pcatELSeries, pcatELProduct, pcatELInstance, pcatELAOI}) {
      // The managers are asked for by the name kept in the deletion, as the class itself may no
      // longer resolve. A level without a manager is skipped, but a failing look-up ends the
      // commit.
      ComPtr<IPCatManager> manager;
      if (HRESULT hr = admin->GetManager(level, deletion.name.get(), manager.put()); FAILED(hr)) return hr;
      if (manager)
        if (HRESULT hr = ComPtr<IComponent>(manager)->Store(); FAILED(hr)) return hr;
    }
  if (deletion.versions.empty()) return S_OK;
  ComPtr<IPCatEntryTypeManager> types;
  ComPtr<IMTMaskingRuleManager> rules;
  ComPtr<IPCatClassVersionManager> versions;
  // Entry types and masking rules are optional here: a manager that cannot be had is left out of
  // the loop below. The class version manager is required, because there are versions to delete.
  if (FAILED(catalog_->get_PCatEntryTypeManager(types.put()))) types = nullptr;
  if (FAILED(catalog_->get_MTMaskingRuleManager(rules.put()))) rules = nullptr;
  if (HRESULT hr = catalog_->get_PCatClassVersionManager(versions.put()); FAILED(hr)) return hr;
  // The order is children before parent, as in delete_below: entry types and masking rules, then
  // the class versions they belong to. The casts keep null pointers null, so the test in the loop
  // still works.
  for (IComponent* manager : {static_cast<IComponent*>(types.get()), static_cast<IComponent*>(rules.get()),
                              static_cast<IComponent*>(versions.get())})
    if (manager)
      if (HRESULT hr = manager->Store(); FAILED(hr)) return hr;
  return S_OK;
}

// Drops the datasets of all written deletions and retries those that an earlier call could not
// drop. It returns nothing: what fails again waits in undropped_ and does not make the commit
// fail.
void CPCatClassManager::drop_datasets() {
  std::vector<Bstr> bases;
  // A name can come from both lists or from several classes with a shared base. Comparing by
  // upper_key keeps one of each, so no dataset is dropped twice in one run.
  auto add = [&](const Bstr& base) {
    for (const Bstr& b : bases)
      if (upper_key(b.view()) == upper_key(base.view())) return;
    bases.push_back(base);
  };
  for (const Deletion& d : written_) add(d.name);
  for (const Bstr& base : undropped_) add(base);
  // The old entries are already copied into `bases`. From here the list is built anew from the
  // failures of this run.
  undropped_.clear();
  ComPtr<IWorkspace> workspace;
  if (!core_.environment() || FAILED(core_.environment()->get_Workspace(workspace.put())) || !workspace) {
    // Without a workspace nothing can be dropped, so every base is kept for the next call.
    undropped_ = bases;
    return;
  }
  for (const Bstr& base : bases) {
    // Classes stored before names were kept apart may share a name base:
    // the datasets stay while another class has them.
    bool shared = false;
    for (const auto& [key, object] : core_.cached()) {
      ClassNames names;
      if (core_.is_deleted(key) || !class_names(object, names)) continue;
      bool going = false;
      // Classes on their way out do not hold the datasets back. If A and B share a base and only A
      // is deleted, B keeps the datasets; if both are in written_, neither counts and the datasets
      // are dropped once.
      for (const Deletion& d : written_) going = going || d.key == key;
      if (!going && upper_key(names.name_base) == upper_key(base.view())) shared = true;
    }
    // A shared base is not put into undropped_. Its datasets come up again when the class that
    // still uses them is deleted, because that deletion brings the same name.
    if (shared) continue;
    if (FAILED(drop_class_datasets(workspace.get(), base.view()))) {
      // The failure is dealt with by trying again later, so the error information it left on this
      // thread is cleared and cannot show up with an unrelated call.
      SetErrorInfo(0, nullptr);
      undropped_.push_back(base);
    }
  }
}

void CPCatClassManager::forget_written() {
  ComPtr<IPCatEnvironmentAdmin> admin;
  if (catalog_ && SUCCEEDED(catalog_->QueryInterface(IPCatEnvironmentAdmin::iid, admin.put_void())) && admin)
    for (const Deletion& d : written_) admin->ForgetClassManagers(d.name.get());
  // Cleared even when there is no catalog to tell. Call this only after the deletions are saved,
  // because written_ is what a retry or RestoreSnapshot works from.
  written_.clear();
}

HRESULT CPCatClassManager::DropClassTables(IPCatClass* item) {
  if (!item) return E_POINTER;
  Bstr name;
  if (HRESULT hr = item->get_Name(name.put()); FAILED(hr)) return hr;
  if (!core_.environment()) return E_POINTER;
  ComPtr<IWorkspace> workspace;
  if (HRESULT hr = core_.environment()->get_Workspace(workspace.put()); FAILED(hr)) return hr;
  // The datasets go at once and by name. Neither deletions_ nor written_ takes part, so Commit and
  // Cancel know nothing of this call.
  return drop_class_datasets(workspace.get(), name.view());
}

// ---------------------------------------------------------------- commit and cancel

HRESULT CPCatClassManager::store_file_references(std::vector<ComPtr<IPCatClassAdmin>>& classes) {
  HRESULT first = S_OK;
  bool moved = false;
  for (auto& c : classes) {
    const HRESULT hr = c->ApplyFileReferences();
    moved = true;
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  }
  // A commit that touched no class ends here, before the library is looked up, and so does not
  // need PLEnvironment to be present.
  if (!moved) return first;
  ComPtr<IComponent> component;
  ComPtr<IPLEnvironment> library;
  ComPtr<ICKBFileManager> files;
  if (FAILED(core_.environment()->FindComponentByName(Bstr(u"PLEnvironment"), component.put())) || !component ||
      FAILED(component->QueryInterface(IPLEnvironment::iid, library.put_void())) || !library ||
      FAILED(library->get_CKBFileManager(files.put())) || !files)
    return SUCCEEDED(first) ? E_POINTER : first;
  const HRESULT stored = files->Store();
  // An error from applying the references wins over the result of Store, so a successful Store
  // cannot hide it from the transaction.
  return FAILED(first) ? first : stored;
}

HRESULT CPCatClassManager::commit_rows(std::vector<ComPtr<IPCatClassAdmin>>& touched) {
  // The rows go first. If this fails, deletions_ is still complete and a later commit can try
  // again.
  if (HRESULT hr = Base::Commit(); FAILED(hr)) return hr;
  std::vector<Deletion> done;
  // The swap empties deletions_ at once, so a deletion is in one list only: deletions_ before its
  // row is written, written_ after.
  done.swap(deletions_);
  // Their rows are written: an undone transaction puts them back (see
  // RestoreSnapshot), also when marking what goes with them fails here.
  written_.insert(written_.end(), done.begin(), done.end());
  // The journal names what moved to written_ since TakeSnapshot, so that RestoreSnapshot can move
  // back exactly those and leave older entries alone.
  if (journaling_) journal_.insert(journal_.end(), done.begin(), done.end());
  for (Deletion& d : done)
    if (HRESULT hr = delete_below(d); FAILED(hr)) return hr;
  // The file manager's own snapshot keeps the counts it is given here.
  return store_file_references(touched);
}

HRESULT CPCatClassManager::Commit() {
  // The templates asked for first, in the transaction of the rows: a new
  // one is pending work of its class. Then the classes whose pending work
  // this commit writes, taken before it clears its sets.
  std::vector<ComPtr<IPCatClassAdmin>> touched;
  auto rows = [&]() -> HRESULT {
    if (HRESULT hr = MakeRequestedDocuments(); FAILED(hr)) return hr;
    // Every run of the lambda starts with an empty list, so no class gets its references applied
    // twice from one list.
    touched.clear();
    for (const auto& [key, object] : core_.cached()) {
      ComPtr<IPCatClassAdmin> admin;
      if (core_.is_pending(key) && object &&
          SUCCEEDED(object->QueryInterface(IPCatClassAdmin::iid, admin.put_void())) && admin)
        touched.push_back(admin);
    }
    return commit_rows(touched);
  };
  // Requested documents count as work even when no row is pending, because making them happens
  // inside `rows`.
  const bool work = core_.pending() || documents_wanted();
  // During the environment's Store only the rows are written here. The datasets wait for
  // DropDeletedDatasets, and written_ and the provisional databases for EndStore.
  if (environment_store_) return work ? InOneTransaction(rows) : Base::Commit();
  if (deletions_.empty() && written_.empty() && undropped_.empty()) {
    const HRESULT hr = work ? InOneTransaction(rows) : Base::Commit();
    if (SUCCEEDED(hr)) drop_provisional();
    return hr;
  }
  // A commit of this manager alone finishes its deletions in its own
  // transaction: the managers below, then the datasets.
  const HRESULT hr = InOneTransaction([&]() -> HRESULT {
    if (HRESULT h = rows(); FAILED(h)) return h;
    // This loop has to follow `rows`, since commit_rows is what fills written_. It also takes up
    // deletions left there by an earlier commit that did not finish.
    for (const Deletion& d : written_)
      if (HRESULT h = store_below(d); FAILED(h)) return h;
    drop_datasets();
    return S_OK;
  });
  if (SUCCEEDED(hr)) {
    // Reached only after the whole transaction succeeded. After a failure written_ keeps what it
    // holds, so the work below can be done again.
    forget_written();
    drop_provisional();
  }
  return hr;
}

HRESULT CPCatClassManager::TakeSnapshot() {
  journal_.clear();
  // drop_datasets clears and refills undropped_, so the journal of deletions alone could not bring
  // back its former state; a full copy is kept.
  journal_undropped_ = undropped_;
  journaling_ = true;
  return Base::TakeSnapshot();
}

HRESULT CPCatClassManager::RestoreSnapshot() {
  const HRESULT hr = Base::RestoreSnapshot();
  // Without a snapshot of its own the journal says nothing about the lists, so they stay as they
  // are and the base's result is passed on.
  if (!journaling_) return hr;
  for (const Deletion& d : journal_) {
    // Each journaled deletion is taken out of written_ by its key and put back into deletions_, so
    // that the next Commit writes its row again.
    written_.erase(std::remove_if(written_.begin(), written_.end(), [&](const Deletion& w) { return w.key == d.key; }),
                   written_.end());
    deletions_.push_back(d);
  }
  const bool restored = !journal_.empty();
  undropped_ = std::move(journal_undropped_);
  journal_.clear();
  journal_undropped_.clear();
  journaling_ = false;
  // Deletions put back here count as a restore: a success code such as S_FALSE from the base
  // becomes S_OK then, while a failure is passed on unchanged.
  return FAILED(hr) ? hr : restored ? S_OK : hr;
}

HRESULT CPCatClassManager::DropSnapshot() {
  // After this the deletions written since the snapshot can no longer be moved back. They stay in
  // written_ until forget_written clears them.
  journal_.clear();
  journal_undropped_.clear();
  journaling_ = false;
  return Base::DropSnapshot();
}

// ---------------------------------------------------------------- the environment's Store

HRESULT CPCatClassManager::BeginStore() {
  // The flag changes what Commit does until EndStore resets it. The order is BeginStore, Commit,
  // DropDeletedDatasets, EndStore, and EndStore has to come after a failed Store too.
  environment_store_ = true;
  return S_OK;
}

HRESULT CPCatClassManager::DropDeletedDatasets() {
  drop_datasets();
  return S_OK;
}

HRESULT CPCatClassManager::EndStore(VARIANT_BOOL saved) {
  environment_store_ = false;
  // When the Store was not saved, written_ is kept, so the deletions are still known to the next
  // attempt.
  if (saved != VARIANT_FALSE) forget_written();
  drop_provisional();
  return S_OK;
}

HRESULT CPCatClassManager::Cancel() {
  for (const auto& [key, object] : core_.cached()) {
    ComPtr<IPCatClassAdmin> admin;
    // The pending file references are dropped while core_ still holds the objects with their
    // pending work, before Base::Cancel below.
    if (object && SUCCEEDED(object->QueryInterface(IPCatClassAdmin::iid, admin.put_void())) && admin)
      admin->DropFileReferences();
  }
  deletions_.clear();
  // Deletions written by a transaction that was not saved here (a
  // client's) are the client's to keep or undo; the datasets a drop left
  // stay to drop.
  const HRESULT hr = Base::Cancel();
  drop_provisional();
  return hr;
}

// ---------------------------------------------------------------- the classes' datasets

HRESULT CPCatClassManager::FindClassDatasets(IWorkspace* workspace, BSTR suffix, VARIANT_BOOL feature_classes,
                                             IBSTRArray** names) {
  if (!workspace || !suffix) return E_INVALIDARG;
  if (!names) return E_POINTER;
  *names = nullptr;
  ComPtr<IBSTRArray> found;
  if (HRESULT hr = drav::helpers::CreateBSTRArray(nullptr, IBSTRArray::iid, found.put_void()); FAILED(hr)) return hr;
  ComPtr<ITable> table;
  // The names come from the table in the given workspace and not from the cache, so classes made
  // but not yet stored do not appear.
  if (HRESULT hr = CDRAVUtils::Workspace_OpenTable(workspace, Bstr(TableName()), table.put()); FAILED(hr)) return hr;
  std::vector<std::u16string> bases;
  std::set<std::u16string> seen;
  if (HRESULT hr = drav::cdb::walk_rows(table.get(), {.subfields = u"NAME"}, {{u"NAME", true}},
                                        [&](const drav::cdb::WalkedRow& row) -> HRESULT {
                                          Bstr name;
                                          if (HRESULT h = row.text(0, name); FAILED(h)) return h;
                                          if (name.empty()) return S_OK;
                                          std::u16string base = table_name_base(name.view());
                                          // Bases that differ only in case name the same datasets
                                          // and give one entry. The set serves only for the
                                          // comparison; `bases` keeps the first spelling and the
                                          // order of the rows.
                                          if (seen.insert(upper_key(base)).second) bases.push_back(std::move(base));
                                          return S_OK;
                                        });
      FAILED(hr))
    return hr;
  for (const std::u16string& base : bases) {
    const std::u16string dataset = class_dataset_name(base, orvane::com::bstr_view(suffix));
    bool exists = false;
    if (HRESULT hr = class_dataset_exists(workspace, dataset, feature_classes != VARIANT_FALSE, exists); FAILED(hr))
      return hr;
    if (exists)
      if (HRESULT hr = found->AddString(Bstr(dataset)); FAILED(hr)) return hr;
  }
  *names = found.detach();
  return S_OK;
}

// Gives access to a dataset of a class that is made but not stored. Its tables are created in a
// temporary database at the first request, and later requests for the same class use that database
// again.
HRESULT CPCatClassManager::ProvisionalTable(BSTR name, ITable** table) {
  if (!table) return E_POINTER;
  *table = nullptr;
  if (!name) return E_INVALIDARG;
  const std::u16string wanted = upper_key(orvane::com::bstr_view(name));
  for (const auto& node : core_.created()) {
    ClassNames names;
    ComPtr<IPCatClassTables> tables;
    if (!class_names(node.second, names, &tables)) continue;
    const ClassDataset* match = nullptr;
    for (const ClassDataset& d : kClassDatasets)
      if (upper_key(class_dataset_name(names.name_base, d.suffix)) == wanted) match = &d;
    if (!match) continue;
    // The entry is made here if the class has none, with an empty workspace that marks it as not
    // set up yet. A failure below must erase it again.
    Provisional& p = provisional_[node.first];
    if (!p.workspace) {
      ComPtr<IWorkspace> scratch;
      Bstr file, folder;
      HRESULT hr = create_temporary_database(scratch.put(), file.put(), folder.put());
      // The folder is noted before the result is tested, so that the cleanup below can also remove
      // one left by a creation that failed halfway.
      if (!folder.empty()) p.folder = folder.utf8();
      if (SUCCEEDED(hr)) hr = tables->CreateClassTablesIn(scratch.get());
      if (FAILED(hr)) {
        // The workspace is let go before the folder is removed, because an open database can keep
        // its files from being deleted.
        scratch = nullptr;
        std::error_code ignored;
        if (!p.folder.empty()) std::filesystem::remove_all(p.folder, ignored);
        provisional_.erase(node.first);
        return hr;
      }
      p.workspace = scratch;
    }
    // A plain table is opened directly. A feature class has to be opened as such first and then
    // asked for its ITable interface.
    if (!match->feature_class) return CDRAVUtils::Workspace_OpenTable(p.workspace.get(), name, table);
    ComPtr<IFeatureClass> features;
    if (HRESULT hr = CDRAVUtils::Workspace_OpenFeatureClass(p.workspace.get(), name, features.put()); FAILED(hr))
      return hr;
    return features->QueryInterface(ITable::iid, reinterpret_cast<void**>(table));
  }
  // No class waiting to be stored has a dataset of this name; `*table` is null then.
  return S_FALSE;
}

void CPCatClassManager::drop_provisional() {
  for (auto it = provisional_.begin(); it != provisional_.end();) {
    // A class that is still waiting to be stored keeps its temporary database. This makes the
    // method fit to call after any commit, store or cancel: it removes only what no longer belongs
    // to a new class.
    if (core_.is_created(it->first)) {
      ++it;
      continue;
    }
    it->second.workspace = nullptr;
    std::error_code ignored;
    if (!it->second.folder.empty()) std::filesystem::remove_all(it->second.folder, ignored);
    // erase returns the next position, so the loop advances only here or in the branch above,
    // never twice.
    it = provisional_.erase(it);
  }
}

CPCatClassManager::~CPCatClassManager() {
  // Unlike drop_provisional this does not ask whether a class is still new: with the manager gone,
  // nobody is left to remove the folders.
  for (auto& [key, p] : provisional_) {
    p.workspace = nullptr;
    std::error_code ignored;
    if (!p.folder.empty()) std::filesystem::remove_all(p.folder, ignored);
  }
}

// ---------------------------------------------------------------- upgrade

HRESULT CPCatClassManager::UpgradeSteps(IWorkspace* workspace, ICDBToolVersion* recorded) {
  if (!recorded) {
    if (HRESULT hr = UpgradeAuditFields(workspace); FAILED(hr)) return hr;
    if (HRESULT hr = AddDefaultVersionFields(workspace); FAILED(hr)) return hr;
    return AddTemplateFields(workspace);
  }
  Bstr text;
  if (HRESULT hr = recorded->GetVersionString(text.put()); FAILED(hr)) return hr;
  if (text.view() == u"92.640.2.0") {
    if (HRESULT hr = AddDefaultVersionFields(workspace); FAILED(hr)) return hr;
    return AddTemplateFields(workspace);
  }
  if (text.view() == u"92.640.3.0") return AddTemplateFields(workspace);
  return S_OK;
}

HRESULT CPCatClassManager::UpgradeAuditFields(IWorkspace* workspace) {
  const HRESULT hr = AddStandardFields(workspace, Bstr(u"PCAT_PRODUCTCLASS"), VARIANT_FALSE);
  // Other success codes, such as S_FALSE, are turned into a plain S_OK.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CPCatClassManager::AddDefaultVersionFields(IWorkspace* workspace) {
  ComPtr<IField> model_version, class_version;
  if (HRESULT hr = guid_field(u"DefaultDMVId", model_version); FAILED(hr)) return hr;
  if (HRESULT hr = guid_field(u"DefaultPCVId", class_version); FAILED(hr)) return hr;
  return add_fields(workspace, {model_version.get(), class_version.get()});
}

HRESULT CPCatClassManager::AddTemplateFields(IWorkspace* workspace) {
  ComPtr<IField> template_id, relational;
  if (HRESULT hr = guid_field(u"TemplateMxdId", template_id); FAILED(hr)) return hr;
  if (HRESULT hr = CreateBooleanField(workspace, Bstr(u"UsesRelationalQuery"), relational.put()); FAILED(hr)) return hr;
  return add_fields(workspace, {template_id.get(), relational.get()});
}

HRESULT CPCatClassManager::CreateBooleanField(IWorkspace* workspace, BSTR name, IField** field) {
  return drav::library::CreateBoolDomainField(workspace, name, field);
}

}  // namespace drav::catalog
