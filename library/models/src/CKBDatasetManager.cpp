/*
 * Serves datasets from a cache of objects in front of the table. GetDataset looks in the cache and
 * then reads a single row, while the listings go through EnsureComplete, which loads the whole
 * table once and sets the complete-cache flag. From then on an ID missing from the cache is taken
 * as missing from the table. The listings by name and by parent, and the deletions by parent, are
 * built on the broader listings, and each deletion ends in DeleteObject. Shutdown commits, lets
 * the cache go and clears the flag.
 */
#include "CKBDatasetManager.h"

#include <Ondrel/library.h>

#include "manager_support.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace drav::models {

using orvane::com::make_object;

HRESULT CCKBDatasetManager::Initialize(IProductEnvironment* environment) {
  if (!environment) return err(E_POINTER, "Output IProductEnvironment is NULL");
  // The table name is set before the base is initialised; everything later that opens or reads the
  // table depends on it.
  core_.table_name_ = Bstr(u"CKB_DATASET");
  HRESULT hr = InitializeBase(environment, nullptr);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CCKBDatasetManager::Shutdown() {
  // Committing comes first: if it fails, the cache and its pending changes stay in place and
  // Shutdown can be called again.
  if (HRESULT hr = Commit(); FAILED(hr)) return hr;
  for (auto& [key, object] : core_.cached())
    if (auto* dataset = dynamic_cast<CCKBDataset*>(object.get())) dataset->ReleaseReferences();
  release_cache(core_);
  // With the flag left set, GetDataset would answer S_FALSE for rows it had merely not loaded
  // again.
  core_.set_complete_cache(false);
  return S_OK;
}

// Opens the table but reads no rows, which is all that creating a dataset or finding one by ID
// needs.
HRESULT CCKBDatasetManager::EnsureLoaded() { return EnsureTableOpen(); }

// Every row into the cache; rows already cached keep their objects (and
// their pending changes). A failure leaves the cache incomplete, so the
// next listing reads the table again.
HRESULT CCKBDatasetManager::LoadAll() { return load_rows<CCKBDataset>(*this, core_); }

// The flag is set only after a full load, because GetDataset trusts it to mean that an uncached ID
// does not exist.
HRESULT CCKBDatasetManager::EnsureComplete() {
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  if (core_.complete_cache()) return S_OK;
  if (HRESULT hr = LoadAll(); FAILED(hr)) return hr;
  core_.set_complete_cache(true);
  return S_OK;
}

HRESULT CCKBDatasetManager::CreateDataset(BSTR name, BSTR description, VARIANT_BOOL version, VARIANT_BOOL archive,
                                          ckbDatasetType type, ICKBModelVersion* model_version, ICKBDataset** out) {
  if (!out) return err(E_POINTER, "Output ICKBDataset is NULL");
  *out = nullptr;
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  ComPtr<CCKBDataset> dataset = make_object<CCKBDataset>();
  if (!dataset) return E_OUTOFMEMORY;
  ComPtr<IRowBuffer> row;
  if (HRESULT hr = core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
  // The null checks on name and model version are made in InitNewDataset. If it fails, the ComPtr
  // frees the half-made dataset and the caller's pointer stays null.
  if (HRESULT hr = dataset->InitNewDataset(name, description, version, archive, type, model_version, this,
                                           core_.environment(), row.get());
      FAILED(hr))
    return hr;
  *out = dataset.detach();
  return S_OK;
}

// Finds one dataset in up to two steps, cache and then table. When nothing is found the answer is
// a success code, S_FALSE, with a null result, so callers must test for more than FAILED.
HRESULT CCKBDatasetManager::GetDataset(IUID* id, ICKBDataset** out) {
  if (!out) return err(E_POINTER, "Output ICKBDataset is NULL");
  *out = nullptr;
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  ComPtr<ICDBObject> cached;
  HRESULT hr = GetCachedObject(id, cached.put());
  // S_OK with no object means only "not cached" and lets the search go on; any other answer ends
  // it here.
  if (hr != S_OK) return hr;
  if (cached) {
    // QueryInterface gives the caller a reference of its own; the one held by cached ends with
    // this block.
    cached->QueryInterface(ICKBDataset::iid, reinterpret_cast<void**>(out));
    return *out ? S_OK : S_FALSE;
  }
  // The whole table is already in the cache, so reading it for this ID would be wasted.
  if (core_.complete_cache()) return S_FALSE;
  ComPtr<IRowBuffer> row;
  hr = GetRowByID(id, row.put());
  if (hr != S_OK) return hr;
  ComPtr<CCKBDataset> loaded = make_object<CCKBDataset>();
  if (!loaded) return E_OUTOFMEMORY;
  if (HRESULT h = loaded->InitFromRow(this, core_.environment(), row.get()); FAILED(h)) return h;
  *out = loaded.detach();
  return S_OK;
}

// Compares the model version of each live dataset with the wanted one by IsEqual, not by pointer.
// A dataset whose model version is missing or cannot be compared is left out, and the listing goes
// on.
HRESULT CCKBDatasetManager::GetDatasetsByModelVersion(ICKBModelVersion* model_version, ICKBDatasetCollection** out) {
  if (!out) return err(E_POINTER, "Output pointer is NULL");
  *out = nullptr;
  if (HRESULT hr = EnsureComplete(); FAILED(hr)) return hr;
  ComPtr<CCKBDatasetCollection> list = make_object<CCKBDatasetCollection>();
  if (!list) return E_OUTOFMEMORY;
  ComPtr<ICDBObject> wanted(model_version);
  for (const auto& [key, object] : core_.live()) {
    // A null model version matches nothing: the caller gets an empty list and S_OK.
    if (!wanted) continue;
    ComPtr<ICKBDataset> dataset = object.as<ICKBDataset>();
    ComPtr<ICKBModelVersion> own;
    if (!dataset || FAILED(dataset->get_CKBModelVersion(own.put())) || !own) continue;
    VARIANT_BOOL same = VARIANT_FALSE;
    if (SUCCEEDED(own->IsEqual(wanted.get(), &same)) && same == VARIANT_TRUE) list->Add(dataset.get());
  }
  *out = list.detach();
  return S_OK;
}

// Returns the first dataset of the model version with that name. No match is S_OK with a null
// result, unlike the S_FALSE of GetDataset.
HRESULT CCKBDatasetManager::GetDatasetsByModelVersionAndName(ICKBModelVersion* model_version, BSTR name,
                                                             ICKBDataset** out) {
  if (!out) return err(E_POINTER, "Output pointer is NULL");
  *out = nullptr;
  ComPtr<ICKBDatasetCollection> datasets;
  if (HRESULT hr = GetDatasetsByModelVersion(model_version, datasets.put()); FAILED(hr)) return hr;
  LONG count = 0;
  if (HRESULT hr = datasets->get_Count(&count); FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ICKBDataset> dataset;
    if (HRESULT hr = datasets->Item(i, dataset.put()); FAILED(hr)) return hr;
    Bstr own;
    if (HRESULT hr = dataset->get_Name(own.put()); FAILED(hr)) return hr;
    // Case does not count, so "roads" finds "ROADS".
    if (cdb::equal_ignoring_case(own.view(), orvane::com::bstr_view(name))) {
      *out = dataset.detach();
      return S_OK;
    }
  }
  return S_OK;
}

HRESULT CCKBDatasetManager::HasParent(ICKBDataset* dataset, ICKBDataset* feature_dataset, bool& result) {
  result = false;
  ComPtr<ICKBDataset> parent;
  // This may make the dataset look its parent up through GetDataset of this manager.
  if (HRESULT hr = dataset->get_FeatureDataset(parent.put()); FAILED(hr)) return hr;
  if (!parent) return S_OK;
  if (parent.get() == feature_dataset) {
    result = true;
    return S_OK;
  }
  // Pointers to different interfaces of one object may differ, but COM promises a single IUnknown
  // pointer per object, so that is what is compared. Testing a keeps two nulls from counting as
  // equal.
  ComPtr<IUnknown> a(parent), b{ComPtr<ICKBDataset>(feature_dataset)};
  result = a && a == b;
  return S_OK;
}

// Filters the list from GetAll by parent. The walk runs over that separate list, not over the
// cache, because HasParent can call back into this manager.
HRESULT CCKBDatasetManager::GetDatasetsByFeatureDataset(ICKBDataset* feature_dataset, ICKBDatasetCollection** out) {
  if (!feature_dataset || !out) return E_POINTER;
  *out = nullptr;
  ComPtr<ICKBDatasetCollection> all;
  if (HRESULT hr = GetAll(all.put()); FAILED(hr)) return hr;
  ComPtr<CCKBDatasetCollection> list = make_object<CCKBDatasetCollection>();
  if (!list) return E_OUTOFMEMORY;
  LONG count = 0;
  if (HRESULT hr = all->get_Count(&count); FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ICKBDataset> dataset;
    if (HRESULT hr = all->Item(i, dataset.put()); FAILED(hr)) return hr;
    bool member = false;
    // One parent that fails to resolve ends the whole listing with its error, where the listing by
    // model version would skip the dataset.
    if (HRESULT hr = HasParent(dataset.get(), feature_dataset, member); FAILED(hr)) return hr;
    if (member)
      if (HRESULT hr = list->Add(dataset.get()); FAILED(hr)) return hr;
  }
  *out = list.detach();
  return S_OK;
}

HRESULT CCKBDatasetManager::GetAll(ICKBDatasetCollection** out) {
  if (!out) return err(E_POINTER, "Output ICKBDatasetCollection is NULL");
  *out = nullptr;
  if (HRESULT hr = EnsureComplete(); FAILED(hr)) return hr;
  ComPtr<CCKBDatasetCollection> list = make_object<CCKBDatasetCollection>();
  if (!list) return E_OUTOFMEMORY;
  // A borrowed pointer for the call; list keeps the reference, so an error return frees the
  // collection.
  ICDBObjectCollection* as_collection = list.get();
  if (HRESULT hr = GetAllCached(&as_collection); FAILED(hr)) return hr;
  *out = list.detach();
  return S_OK;
}

HRESULT CCKBDatasetManager::DeleteDataset(ICKBDataset* dataset) { return DeleteObject(dataset); }

HRESULT CCKBDatasetManager::DeleteDatasetsByModelVersion(ICKBModelVersion* model_version) {
  if (HRESULT hr = EnsureComplete(); FAILED(hr)) return hr;
  // No model version means nothing to delete, and that is a success.
  if (!model_version) return S_OK;
  // Deleting marks keys only, so the walk may go on over the cache.
  std::vector<ComPtr<ICKBDataset>> doomed;
  for (const auto& [key, object] : core_.live()) {
    ComPtr<ICKBDataset> dataset = object.as<ICKBDataset>();
    ComPtr<ICKBModelVersion> own;
    if (!dataset || FAILED(dataset->get_CKBModelVersion(own.put())) || !own) continue;
    VARIANT_BOOL same = VARIANT_FALSE;
    if (HRESULT hr = own->IsEqual(ComPtr<ICDBObject>(model_version).get(), &same); FAILED(hr)) return hr;
    if (same == VARIANT_TRUE) doomed.push_back(dataset);
  }
  // Deletion starts only after every comparison has succeeded, so a failing IsEqual deletes
  // nothing. A failing DeleteObject leaves the datasets before it deleted.
  for (const auto& dataset : doomed)
    if (HRESULT hr = DeleteObject(dataset.get()); FAILED(hr)) return hr;
  return S_OK;
}

// Deletes the direct members only: HasParent looks one level up, and the feature dataset itself is
// not touched. The first failure stops the loop, with the earlier members already deleted.
HRESULT CCKBDatasetManager::DeleteDatasetsByFeatureDataset(ICKBDataset* feature_dataset) {
  if (!feature_dataset) return E_POINTER;
  ComPtr<ICKBDatasetCollection> members;
  if (HRESULT hr = GetDatasetsByFeatureDataset(feature_dataset, members.put()); FAILED(hr)) return hr;
  LONG count = 0;
  if (HRESULT hr = members->get_Count(&count); FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ICKBDataset> dataset;
    if (HRESULT hr = members->Item(i, dataset.put()); FAILED(hr)) return hr;
    if (HRESULT hr = DeleteDataset(dataset.get()); FAILED(hr)) return hr;
  }
  return S_OK;
}

// Supplies columns that FindDatasetFields looks up and that ReadDatasetFields and Sync then use.
HRESULT CCKBDatasetManager::AddDatasetFields(IWorkspace* workspace) {
  if (!workspace) return E_POINTER;
  ComPtr<IFields> fields;
  if (HRESULT hr = new_upgrade_fields({{u"FeatureDatasetId", halvexFieldTypeGUID},
                                       {u"FeatureType", halvexFieldTypeInteger},
                                       {u"GeometryType", halvexFieldTypeInteger}},
                                      fields);
      FAILED(hr))
    return hr;
  return AddMissingFields(fields.get(), Bstr(u"CKB_Dataset"), VARIANT_FALSE, workspace);
}

HRESULT CCKBDatasetManager::Compare(IWorkspace*, ICDBToolVersionManager* registry, VARIANT_BOOL, UINT*,
                                    cdbVOCompare* result) {
  return cdb::CompareOwnTable(own_table(*this, 0), registry, result);
}

HRESULT CCKBDatasetManager::Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL,
                                    ITrackCancel* tracker, cdbUpgradeError* error) {
  // The first layout lacks the parent and the two geometry columns.
  return cdb::UpgradeOwnTable(own_table(*this, 173), registry, tracker, error,
                              [&](ICDBToolVersion* record, std::u16string_view version) -> HRESULT {
                                // The columns are added in two cases: the table has no version
                                // record, or its record says 92.640.2.0. With any other recorded
                                // version the step succeeds without touching the table.
                                if (record && version != u"92.640.2.0") return S_OK;
                                return AddDatasetFields(workspace);
                              });
}

}  // namespace drav::models
