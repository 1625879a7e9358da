/*
 * Holds all data models in memory: the first request of any kind reads the whole table through
 * EnsureLoaded, and lookups and listings are then answered from the cache alone. The loaded_ flag
 * records that state, so a model missing from the cache is reported as not existing. Shutdown
 * commits the changes, releases the cache and clears the flag, after which the next request would
 * load the table anew.
 */
#include "CKBModelManager.h"

#include <Ondrel/library.h>

#include "manager_support.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace drav::models {

using orvane::com::make_object;

HRESULT CCKBModelManager::Initialize(IProductEnvironment* environment) {
  if (!environment) return err(E_POINTER, "Output IProductEnvironment is NULL");
  core_.table_name_ = Bstr(u"CKB_DATAMODEL");
  HRESULT hr = InitializeBase(environment, nullptr);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CCKBModelManager::Shutdown() {
  // A failed commit returns before anything is released, so the pending changes are still there
  // for another try.
  if (HRESULT hr = Commit(); FAILED(hr)) return hr;
  for (auto& [key, object] : core_.cached())
    if (auto* model = dynamic_cast<CCKBModel*>(object.get())) model->ReleaseReferences();
  release_cache(core_);
  // If the flag stayed set, GetModel would look in a released cache and answer S_FALSE for every
  // ID.
  loaded_ = false;
  return S_OK;
}

// A load that fails part way is tried again at the next call: the flag is
// set only once every row has been read, and rows read before keep their
// objects.
HRESULT CCKBModelManager::EnsureLoaded() {
  if (loaded_) return S_OK;
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  if (HRESULT hr = load_rows<CCKBModel>(*this, core_); FAILED(hr)) return hr;
  loaded_ = true;
  return S_OK;
}

HRESULT CCKBModelManager::GetModel(IUID* id, ICKBModel** out) {
  if (!out) return err(E_POINTER, "Output ICKBModel is NULL");
  *out = nullptr;
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  ComPtr<ICDBObject> cached;
  HRESULT hr = GetCachedObject(id, cached.put());
  // Anything but a plain S_OK is passed on, with the result already null.
  if (hr != S_OK) return hr;
  if (!cached) return S_FALSE;  // the cache holds the whole table
  cached->QueryInterface(ICKBModel::iid, reinterpret_cast<void**>(out));
  // S_FALSE covers an object that does not offer ICKBModel; *out tells the two cases apart.
  return *out ? S_OK : S_FALSE;
}

HRESULT CCKBModelManager::GetAll(ICKBModelCollection** out) {
  if (!out) return err(E_POINTER, "Output ICKBModelCollection is NULL");
  *out = nullptr;
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  ComPtr<CCKBModelCollection> list = make_object<CCKBModelCollection>();
  if (!list) return E_OUTOFMEMORY;
  // Walks the live objects only and puts them in a new list, so the caller's collection is
  // separate from the cache.
  for (const auto& [key, object] : core_.live()) {
    if (ComPtr<ICKBModel> model = object.as<ICKBModel>()) list->Add(model.get());
  }
  *out = list.detach();
  return S_OK;
}

HRESULT CCKBModelManager::CreateModel(BSTR name, BSTR description, ICKBModel** out) {
  if (!out) return err(E_POINTER, "Output ICKBModel is NULL");
  *out = nullptr;
  // The table has to be open before a row buffer can be made from it; this call also loads every
  // existing model.
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  ComPtr<CCKBModel> model = make_object<CCKBModel>();
  if (!model) return E_OUTOFMEMORY;
  ComPtr<IRowBuffer> row;
  if (HRESULT hr = core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
  // The model gets this manager, the environment and its row buffer here. On failure the ComPtr
  // frees it and the caller's pointer stays null.
  if (HRESULT hr = model->InitNewNamed(name, description, this, core_.environment(), row.get()); FAILED(hr)) return hr;
  *out = model.detach();
  return S_OK;
}

HRESULT CCKBModelManager::DeleteModel(ICKBModel* model) { return DeleteObject(model); }

HRESULT CCKBModelManager::AddAuditFields(IWorkspace* workspace) {
  HRESULT hr = EnsureAuditFields(workspace, Bstr(u"CKB_DATAMODEL"), VARIANT_FALSE);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CCKBModelManager::Compare(IWorkspace*, ICDBToolVersionManager* registry, VARIANT_BOOL, UINT*,
                                  cdbVOCompare* result) {
  return cdb::CompareOwnTable(own_table(*this, 0), registry, result);
}

HRESULT CCKBModelManager::Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL,
                                  ITrackCancel* tracker, cdbUpgradeError* error) {
  // A table with a record has its audit fields: only the record moves on.
  return cdb::UpgradeOwnTable(own_table(*this, 171), registry, tracker, error,
                              [&](ICDBToolVersion* record, std::u16string_view version) -> HRESULT {
                                // The recorded version number plays no part: a table without a
                                // record gets the audit fields, one with a record is left as it
                                // is.
                                return record ? S_OK : AddAuditFields(workspace);
                              });
}

}  // namespace drav::models

