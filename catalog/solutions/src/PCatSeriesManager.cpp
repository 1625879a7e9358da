// CPCatSeriesManager: the series of a catalog class (see PCatSeriesManager.h).
#include "drav/catalog/solutions/PCatSeriesManager.h"

#include <drav/cdb/helpers.h>
#include <drav/cdb/record_lookups.h>
#include <drav/core/CDRAVUtils.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>

#include "drav/catalog/PCatEntryCollections.h"
#include "drav/catalog/solutions/level_routines.h"

namespace drav::catalog {

using drav::cdb::Bstr;
using drav::cdb::ComPtr;

namespace {

// Runs `each` on the unqualified name of every series table of a workspace.
template <typename Each>
HRESULT for_each_series_table(IWorkspace* workspace, Each&& each) {
  return drav::cdb::for_each_pcat_table(workspace, u"_SERIES", VARIANT_FALSE, each);
}

}  // namespace

CPCatSeriesManager::CPCatSeriesManager() {
  // New names are checked against the table inside the commit's session,
  // under the lock every commit of the table takes (see ManagerCore).
  core_.check_before_insertions_ = [this] {
    // The callback captures this, and core_ is a member of the same object, so the pointer stays
    // valid for as long as the callback can be run.
    return refuse_names_stored_elsewhere(core_, true, kProgID, IPCatSeriesManager::iid);
  };
  set_identity(u"PCatSeriesManager", false);
  preload_all_ = VARIANT_TRUE;
}

HRESULT CPCatSeriesManager::Cancel() {
  // Count changes noted by DeleteSeries belong to rows that are now given up. If they stayed, a
  // later Commit would apply them for deletions that never happened.
  references_.clear();
  return Base::Cancel();
}

// The templates asked for, the rows and the counts they move, in one
// transaction.
HRESULT CPCatSeriesManager::Commit() {
  // Pending rows, noted count changes and wanted documents are each reason enough for the
  // transaction. With none of the three, the base commit runs on its own.
  if (!core_.pending() && references_.empty() && !documents_wanted()) return Base::Commit();
  return InOneTransaction([&]() -> HRESULT {
    // The rows must be written before the counts move. When the base commit fails, apply is never
    // reached and the failure becomes the result of the whole transaction.
    if (HRESULT hr = Base::Commit(); FAILED(hr)) return hr;
    return references_.apply(core_.environment(), core_);
  });
}

HRESULT CPCatSeriesManager::LookupById(IUID* id, IPCatEntry** out) {
  *out = nullptr;
  ComPtr<IPCatSeries> series;
  // The test is against S_OK and not FAILED, because GetSeriesById answers S_FALSE with a null
  // series, and the next line would call through it.
  if (HRESULT hr = GetSeriesById(id, series.put()); hr != S_OK) return hr;
  return series->QueryInterface(IPCatEntry::iid, reinterpret_cast<void**>(out));
}

HRESULT CPCatSeriesManager::LookupByName(BSTR name, IPCatEntry* parent, IPCatEntry** out) {
  *out = nullptr;
  ComPtr<IPCatClass> klass;
  // A parent that is not a class leaves klass null, and the search then goes on just as it does
  // for a null parent.
  if (parent) parent->QueryInterface(IPCatClass::iid, klass.put_void());
  ComPtr<IPCatSeries> series;
  if (HRESULT hr = GetSeriesByName(name, klass.get(), series.put()); hr != S_OK) return hr;
  return series->QueryInterface(IPCatEntry::iid, reinterpret_cast<void**>(out));
}

// ---------------------------------------------------------------- IPCatSeriesManager

HRESULT CPCatSeriesManager::GetSeriesById(IUID* id, IPCatSeries** out) {
  if (!out) return fail(E_POINTER, "Output IPCatSeries is NULL", IPCatSeriesManager::iid);
  *out = nullptr;
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  ComPtr<ICDBObject> cached;
  const HRESULT hr = GetCachedObject(id, cached.put());
  // A failure of the cache is passed on, but an id it does not hold gives S_FALSE. Callers have to
  // test for S_OK, or test the returned pointer, before using the series.
  if (hr != S_OK || !cached) return FAILED(hr) ? hr : S_FALSE;
  ComPtr<IPCatSeries> series;
  if (FAILED(cached->QueryInterface(IPCatSeries::iid, series.put_void())) || !series) return S_FALSE;
  // A hidden series gives the same S_FALSE as an unknown one, so the caller cannot tell the two
  // apart. The check comes before the output is set, so a hidden series is not handed out.
  if (!IsEntryVisibleToCurrentUser(series.get())) return S_FALSE;
  *out = series.detach();
  return S_OK;
}

HRESULT CPCatSeriesManager::GetSeriesByName(BSTR name, IPCatClass* parent, IPCatSeries** out) {
  if (!out) return fail(E_POINTER, "Output IPCatSeries is NULL", IPCatSeriesManager::iid);
  *out = nullptr;
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  ComPtr<IPCatEntry> found;
  ComPtr<IRowBuffer> row;
  if (HRESULT hr = FindEntryByName(name, parent, found.put(), row.put()); FAILED(hr)) return hr;
  // As in GetSeriesById, a missing name and a hidden series both end in S_FALSE with a null
  // output. The row filled by the search is not used here.
  if (!found || !IsEntryVisibleToCurrentUser(found.get())) return S_FALSE;
  return found->QueryInterface(IPCatSeries::iid, reinterpret_cast<void**>(out));
}

HRESULT CPCatSeriesManager::GetAll(IPCatSeriesCollection** out) {
  if (!out) return fail(E_POINTER, "Output IPCatSeriesCollection is NULL", IPCatSeriesManager::iid);
  *out = nullptr;
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  return list_visible<CPCatSeriesCollection, IPCatSeries, IPCatSeriesCollectionAdmin>(*this, core_, out);
}

// The stored series of a class (PARENTID bound as a GUID, never pasted),
// as the cache holds them.
HRESULT CPCatSeriesManager::GetRelatedSeries(IPCatClass* klass, IPCatSeriesCollection** out) {
  if (!klass) return fail(E_POINTER, "Output IPCatClass is NULL", IPCatSeriesManager::iid);
  if (!out) return fail(E_POINTER, "Output IPCatSeriesCollection is NULL", IPCatSeriesManager::iid);
  *out = nullptr;
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  ComPtr<CPCatSeriesCollection> list = orvane::com::make_object<CPCatSeriesCollection>();
  if (!list) return E_OUTOFMEMORY;
  ComPtr<IUID> id;
  if (HRESULT hr = klass->get_ID(id.put()); FAILED(hr)) return hr;
  std::u16string key;
  // A class without an id, or with one that gives no key, gets an empty collection and not an
  // error, since no stored row could be matched to it.
  if (!id || drav::cdb::uid_key(id.get(), key) != S_OK)
    return list->QueryInterface(IPCatSeriesCollection::iid, reinterpret_cast<void**>(out));
  // Runs once for each matching row. Going through GetSeriesById means the collection holds the
  // cached objects and follows the same visibility rule as a lookup by id.
  auto each = [&](IUID* gfid) -> HRESULT {
    ComPtr<IPCatSeries> series;
    if (HRESULT hr = GetSeriesById(gfid, series.put()); FAILED(hr)) return hr;
    // S_FALSE left the pointer null: the series is hidden or not cached. Returning S_OK skips that
    // row and lets the listing go on, while a real failure stops it.
    if (!series) return S_OK;
    return static_cast<IPCatSeriesCollectionAdmin*>(list.get())->Add(series.get());
  };
  if (HRESULT hr = drav::cdb::for_each_related(core_, u"PARENTID", key, u"GFID, PARENTID", each); FAILED(hr)) return hr;
  return list->QueryInterface(IPCatSeriesCollection::iid, reinterpret_cast<void**>(out));
}

HRESULT CPCatSeriesManager::CreateSeries(BSTR name, BSTR description, VARIANT_BOOL visible, IPCatClass* klass,
                                         IPCatEntryType* series_type, ICKBFile* template_mxd, IPCatSeries** out) {
  if (!out) return fail(E_POINTER, "Output IPCatSeries is NULL", IPCatSeriesManager::iid);
  *out = nullptr;
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  ComPtr<CPCatSeries> series = orvane::com::make_object<CPCatSeries>();
  if (!series) return E_OUTOFMEMORY;
  ComPtr<IRowBuffer> row;
  // The buffer comes from the open table, so EnsureTableOpen has to succeed before this line.
  if (HRESULT hr = core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
  if (HRESULT hr = series->InitNewSeries(name, description, visible, klass, series_type, template_mxd, this,
                                         core_.environment(), row.get());
      FAILED(hr)) {
    // A series that could not be made whole is not created.
    std::u16string key;
    // InitNewSeries can fail after the series has already entered the cache. It is then deleted
    // again, so that the next Commit does not find it. The caller gets the error of InitNewSeries,
    // whatever the deletion returned.
    if (drav::cdb::object_key(series.get(), key) == S_OK && core_.is_cached(key)) DeleteObject(series.get());
    return hr;
  }
  return series->QueryInterface(IPCatSeries::iid, reinterpret_cast<void**>(out));
}

// A series with products is deleted only with its descendants; its
// template loses the series' reference with the Store that deletes the
// row, and no template is made on the way.
HRESULT CPCatSeriesManager::DeleteSeries(VARIANT_BOOL descendants, IPCatSeries* series, ITrackCancel* tracker) {
  if (!series) return fail(E_POINTER, "Output IPCatSeries is NULL", IPCatSeriesManager::iid);
  ComPtr<IPCatProductCollection> products;
  if (HRESULT hr = series->get_RelatedProducts(products.put()); FAILED(hr)) return hr;
  // Each product is deleted through the series, with the same descendants flag and tracker.
  // S_FALSE from delete_children means that products exist but descendants were not asked for:
  // with two products and VARIANT_FALSE, the call ends in E_FAIL below and the series stays.
  const HRESULT children = delete_children<IPCatProduct>(products.get(), descendants, [&](IPCatProduct* product) {
    return series->DeleteProduct(descendants, product, tracker);
  });
  if (FAILED(children)) return children;
  if (children == S_FALSE)
    return fail(E_FAIL, "The series has products: delete it with its descendants, or delete its products first",
                IPCatSeriesManager::iid);
  ComPtr<ICKBFile> template_mxd;
  ComPtr<IPCatSeriesTemplate> held;
  // The template is read while the series still exists, since its reference has to be noted after
  // the deletion. A series that does not offer this interface leaves template_mxd null.
  if (SUCCEEDED(series->QueryInterface(IPCatSeriesTemplate::iid, held.put_void())) && held)
    if (HRESULT hr = held->HeldTemplate(template_mxd.put()); FAILED(hr)) return hr;
  // The count change is noted only once the deletion has been accepted, so a refused deletion
  // leaves the template's count alone. The noted -1 waits in references_ until Commit applies it
  // or Cancel drops it.
  if (HRESULT hr = DeleteObject(series); FAILED(hr)) return hr;
  // Its grants go with the Store that deletes it (the catalog manager
  // base's commit).
  return references_.note(series, template_mxd.get(), -1);
}

// ---------------------------------------------------------------- schema

HRESULT CPCatSeriesManager::UpgradeSteps(IWorkspace* workspace, ICDBToolVersion* recorded) {
  // Without a recorded version nothing is known about the tables, so both steps run, the standard
  // fields first.
  if (!recorded) {
    if (HRESULT hr = UpgradeStandardFields(workspace); FAILED(hr)) return hr;
    return DropColorSeparationField(workspace);
  }
  Bstr version;
  if (HRESULT hr = recorded->GetVersionString(version.put()); FAILED(hr)) return hr;
  const std::u16string_view v = version.view();
  if (v == u"92.640.2.0" || v == u"92.640.3.0" || v == u"9.3.0.0") return DropColorSeparationField(workspace);
  return S_OK;
}

HRESULT CPCatSeriesManager::UpgradeStandardFields(IWorkspace* workspace) {
  return for_each_series_table(
      workspace, [&](const Bstr& table) { return AddStandardFields(workspace, table.get(), VARIANT_FALSE); });
}

HRESULT CPCatSeriesManager::DropColorSeparationField(IWorkspace* workspace) {
  return for_each_series_table(workspace, [&](const Bstr& name) -> HRESULT {
    ComPtr<ITable> table;
    if (HRESULT hr = CDRAVUtils::Workspace_OpenTable(workspace, name.get(), table.put()); FAILED(hr)) return hr;
    // An open that succeeds without giving a table is treated as an error, because the next line
    // would call through the null pointer.
    if (!table) return E_POINTER;
    ComPtr<IFields> fields;
    if (HRESULT hr = table->get_Fields(fields.put()); FAILED(hr)) return hr;
    LONG index = -1;
    if (HRESULT hr = fields->FindField(Bstr(u"COLORSEPARATIONID"), &index); FAILED(hr)) return hr;
    // A table without the column counts as done. This lets the upgrade run again on a workspace
    // where some tables have already lost the field.
    if (index < 0) return S_OK;
    ComPtr<IField> field;
    if (HRESULT hr = fields->get_Field(index, field.put()); FAILED(hr)) return hr;
    // DeleteField belongs to IClass, so the table is asked for that interface. The pointer is null
    // when the table does not offer it.
    ComPtr<IClass> klass(table);
    if (!klass) return E_NOINTERFACE;
    return klass->DeleteField(field.get());
  });
}

}  // namespace drav::catalog
