#include "CKBModelVersionManager.h"

#include <Ondrel/framework.h>
#include <Ondrel/library.h>

#include <drav/cdb/helpers.h>
#include <drav/cdb/record_lookups.h>

#include "manager_support.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace drav::models {

using orvane::com::make_object;

HRESULT CCKBModelVersionManager::Initialize(IProductEnvironment* environment) {
  if (!environment) return err(E_POINTER, "Output IProductEnvironment is NULL");
  core_.table_name_ = Bstr(u"CKB_DATAMODELVERSION");
  HRESULT hr = InitializeBase(environment, nullptr);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CCKBModelVersionManager::Shutdown() {
  if (HRESULT hr = Commit(); FAILED(hr)) return hr;
  for (auto& [key, object] : core_.cached())
    if (auto* version = dynamic_cast<CCKBModelVersion*>(object.get())) version->ReleaseReferences();
  release_cache(core_);
  loaded_ = false;
  return S_OK;
}

// The flag is set only once every row has been read, so a load that failed
// part way runs again at the next call (rows read before keep their objects).
HRESULT CCKBModelVersionManager::EnsureLoaded() {
  if (loaded_) return S_OK;
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  if (HRESULT hr = load_rows<CCKBModelVersion>(*this, core_); FAILED(hr)) return hr;
  loaded_ = true;
  return S_OK;
}

HRESULT CCKBModelVersionManager::GetModelVersion(IUID* id, ICKBModelVersion** out) {
  if (!out) return err(E_POINTER, "Output ICKBModelVersion is NULL");
  *out = nullptr;
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  ComPtr<ICDBObject> cached;
  HRESULT hr = GetCachedObject(id, cached.put());
  if (hr != S_OK) return hr;
  if (!cached) return S_FALSE;  // the cache holds the whole table
  cached->QueryInterface(ICKBModelVersion::iid, reinterpret_cast<void**>(out));
  return *out ? S_OK : S_FALSE;
}

HRESULT CCKBModelVersionManager::GetAll(ICKBModelVersionCollection** out) {
  if (!out) return err(E_POINTER, "Output ICKBModelVersionCollection is NULL");
  *out = nullptr;
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  ComPtr<CCKBModelVersionCollection> list = make_object<CCKBModelVersionCollection>();
  if (!list) return E_OUTOFMEMORY;
  for (const auto& [key, object] : core_.live()) {
    if (ComPtr<ICKBModelVersion> version = object.as<ICKBModelVersion>()) list->Add(version.get());
  }
  *out = list.detach();
  return S_OK;
}

HRESULT CCKBModelVersionManager::GetRelatedModelVersions(ICKBModel* model, ICKBModelVersionCollection** out) {
  if (!model) return err(E_POINTER, "Output ICKBModel is NULL");
  if (!out) return err(E_POINTER, "Output ICKBModelVersionCollection is NULL");
  *out = nullptr;
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  ComPtr<CCKBModelVersionCollection> list = make_object<CCKBModelVersionCollection>();
  if (!list) return E_OUTOFMEMORY;
  std::u16string key;
  if (HRESULT hr = cdb::object_key(model, key); FAILED(hr)) return hr;
  // A model without a key has no stored versions.
  if (!key.empty()) {
    if (HRESULT hr = cdb::for_each_related(core_, u"MODELID", key, u"GFID, MODELID", [&](IUID* id) {
          ComPtr<ICKBModelVersion> found;
          if (HRESULT h = GetModelVersion(id, found.put()); FAILED(h)) return h;
          return found ? list->Add(found.get()) : S_OK;
        }, E_POINTER);
        FAILED(hr))
      return hr;
  }
  *out = list.detach();
  return S_OK;
}

void CCKBModelVersionManager::Withdraw(CCKBModelVersion* version) {
  std::u16string key;
  if (FAILED(cdb::object_key(version, key)) || key.empty()) return;
  core_.forget(key);
}

HRESULT CCKBModelVersionManager::CreateModelVersion(tagCDBVersionData version, BSTR date, BSTR comment,
                                                    ckbSchemaType type, ICKBFile* schema, ICKBModel* model,
                                                    ICKBModelVersion** out) {
  if (!out) return err(E_POINTER, "Output ICKBModelVersion is NULL");
  *out = nullptr;
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  ComPtr<CCKBModelVersion> fresh = make_object<CCKBModelVersion>();
  if (!fresh) return E_OUTOFMEMORY;
  ComPtr<IRowBuffer> row;
  if (!core_.table()) return E_POINTER;
  if (HRESULT hr = core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
  if (HRESULT hr =
          fresh->InitNewModelVersion(version, date, comment, type, schema, model, this, core_.environment(), row.get());
      FAILED(hr)) {
    // A version registered before its initialisation failed must not be
    // written half made by the next store.
    keeping_error_info([&] { Withdraw(fresh.get()); });
    return hr;
  }
  *out = fresh.detach();
  return S_OK;
}

HRESULT CCKBModelVersionManager::DeleteModelVersion(ICKBModelVersion* version) {
  if (!version) return E_POINTER;
  ComPtr<ICKBFile> schema;
  if (HRESULT hr = version->get_Schema(schema.put()); FAILED(hr)) return hr;
  if (HRESULT hr = cdb::RemoveFileReference(core_.environment(), schema.get()); FAILED(hr)) return hr;
  // The workspace file loses the version's reference as well.
  ComPtr<ICDBObject> object(version);
  std::u16string key;
  if (object && SUCCEEDED(cdb::object_key(object.get(), key))) {
    auto* ours = dynamic_cast<CCKBModelVersion*>(core_.find_cached(key));
    if (ours && ours->workspace_file_id()) {
      ComPtr<ICKBFileManager> files;
      if (HRESULT hr = library_manager(core_.environment(), &IPLEnvironment::get_CKBFileManager, files); FAILED(hr))
        return hr;
      ComPtr<ICKBFile> workspace;
      if (HRESULT hr = files->GetFile(ours->workspace_file_id(), workspace.put()); FAILED(hr)) return hr;
      if (HRESULT hr = cdb::RemoveFileReference(core_.environment(), workspace.get()); FAILED(hr)) return hr;
    }
  }
  return DeleteObject(version);
}

HRESULT CCKBModelVersionManager::AddAuditFields(IWorkspace* workspace) {
  HRESULT hr = EnsureAuditFields(workspace, Bstr(u"CKB_DATAMODELVERSION"), VARIANT_FALSE);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CCKBModelVersionManager::AddWorkspaceIdField(IWorkspace* workspace) {
  ComPtr<IFields> fields;
  if (HRESULT hr = new_upgrade_fields({{u"WorkspaceId", halvexFieldTypeGUID}}, fields); FAILED(hr)) return hr;
  HRESULT hr = AddMissingFields(fields.get(), Bstr(u"CKB_DataModelVersion"), VARIANT_FALSE, workspace);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CCKBModelVersionManager::Compare(IWorkspace*, ICDBToolVersionManager* registry, VARIANT_BOOL, UINT*,
                                         cdbVOCompare* result) {
  return cdb::CompareOwnTable(own_table(*this, 0), registry, result);
}

HRESULT CCKBModelVersionManager::Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL,
                                         ITrackCancel* tracker, cdbUpgradeError* error) {
  return cdb::UpgradeOwnTable(own_table(*this, 170), registry, tracker, error,
                              [&](ICDBToolVersion* record, std::u16string_view version) -> HRESULT {
                                if (!record) {
                                  if (HRESULT hr = AddAuditFields(workspace); FAILED(hr)) return hr;
                                  return AddWorkspaceIdField(workspace);
                                }
                                // Only the two first layouts lack the workspace file's column.
                                if (version == u"92.640.2.0" || version == u"92.640.3.0")
                                  return AddWorkspaceIdField(workspace);
                                return S_OK;
                              });
}

}  // namespace drav::models
