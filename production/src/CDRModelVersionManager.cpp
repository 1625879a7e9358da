#include "drav/production/CDRModelVersionManager.h"

#include <Ondrel/framework.h>
#include <Ondrel/library.h>
#include <Ondrel/production.h>

#include <set>

#include <drav/cdb/library_managers.h>

#include "drav/production/registry_table.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace drav::production {

using orvane::com::make_object;

namespace {
const RegistryTable kTable{CLSID_CDRModelVersionManager, u"CDR_DATAMODELVERSION", 175, ICDRModelVersionManager::iid};
}  // namespace

CCDRModelVersionManager::CCDRModelVersionManager() {
  set_identity(u"CDRModelVersionManager", true);
  core_.current_version_ = kRegistryVersion;
}

HRESULT CCDRModelVersionManager::Initialize(IProductEnvironment* environment) {
  if (!environment) return own_fail(E_POINTER, "Output IProductEnvironment is NULL");
  core_.table_name_ = Bstr(kTable.table);
  if (HRESULT hr = check_registry_table(environment, kTable.table); FAILED(hr)) return hr;
  return InitializeBase(environment, nullptr);
}

HRESULT CCDRModelVersionManager::Clear() {
  if (HRESULT hr = CCDBManagerImpl::Clear(); FAILED(hr)) return hr;
  return rows_read_ ? follow_other_writers<CCDRModelVersion>(static_cast<ICDRModelVersionManager*>(this), core_) : S_OK;
}

HRESULT CCDRModelVersionManager::EnsureLoaded() { return EnsureCompleteTable<CCDRModelVersion>(rows_read_, u"", u""); }

HRESULT CCDRModelVersionManager::GetModelVersion(IUID* id, ICDRModelVersion** out) {
  if (!out) return own_fail(E_POINTER, "Output ICDRModelVersion is NULL");
  *out = nullptr;
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  ComPtr<ICDBObject> cached;
  HRESULT hr = GetCachedObject(id, cached.put());
  if (hr != S_OK) return hr;
  if (!cached) return S_FALSE;
  return cached->QueryInterface(ICDRModelVersion::iid, reinterpret_cast<void**>(out));
}

HRESULT CCDRModelVersionManager::GetAll(ICDRModelVersionCollection** out) {
  if (!out) return own_fail(E_POINTER, "Output ICDRModelVersionCollection is NULL");
  *out = nullptr;
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  ComPtr<CCDRModelVersionCollection> collection = make_object<CCDRModelVersionCollection>();
  if (!collection) return E_OUTOFMEMORY;
  if (HRESULT hr = AddLiveCached(collection.get()); FAILED(hr)) return hr;
  *out = collection.detach();
  return S_OK;
}

HRESULT CCDRModelVersionManager::CreateModelVersion(ICKBModelVersion* version, ICDRModelVersion** out) {
  if (!out) return own_fail(E_POINTER, "Output ICDRModelVersion is NULL");
  *out = nullptr;
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  ComPtr<CCDRModelVersion> record = make_object<CCDRModelVersion>();
  if (!record) return E_OUTOFMEMORY;
  ComPtr<IRowBuffer> row;
  if (HRESULT hr = core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
  if (HRESULT hr = record->InitNewModelVersion(version, this, core_.environment(), row.get()); FAILED(hr)) return hr;
  return record->QueryInterface(ICDRModelVersion::iid, reinterpret_cast<void**>(out));
}

HRESULT CCDRModelVersionManager::IsSupported(ICKBModelVersion* version, VARIANT_BOOL* supported) {
  if (!version) return own_fail(E_POINTER, "Output ICKBModelVersion is NULL");
  if (!supported) return own_fail(E_POINTER, "Output bool is NULL");
  *supported = VARIANT_FALSE;
  ComPtr<ICDRModelVersionCollection> all;
  if (HRESULT hr = GetAll(all.put()); FAILED(hr)) return hr;
  LONG count = 0;
  if (HRESULT hr = all->get_Count(&count); FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ICDRModelVersion> record;
    if (HRESULT hr = all->Item(i, record.put()); FAILED(hr)) return hr;
    if (!record) continue;
    ComPtr<ICKBModelVersion> theirs;
    if (HRESULT hr = record->get_ModelVersion(theirs.put()); FAILED(hr)) return hr;
    if (!theirs) continue;
    cdbVOCompare compared = cdbVOCDifferent;
    if (HRESULT hr = theirs->CompareTo(version, &compared); FAILED(hr)) return hr;
    if (compared == cdbVOCEqual) {
      *supported = VARIANT_TRUE;
      return S_OK;
    }
  }
  return S_OK;
}

HRESULT CCDRModelVersionManager::LibraryVersions(ICKBModel* model, ComPtr<ICKBModelVersionCollection>& out) {
  ComPtr<IProductEnvironment> library;
  if (HRESULT hr = product_library_of(core_.environment(), library); FAILED(hr)) return hr;
  ComPtr<ICKBModelVersionManager> versions;
  if (HRESULT hr = cdb::library_manager(library.get(), &IPLEnvironment::get_CKBModelVersionManager, versions);
      FAILED(hr))
    return hr;
  return versions->GetRelatedModelVersions(model, out.put());
}

HRESULT CCDRModelVersionManager::GetRelatedModelVersions(ICKBModel* model, ICDRModelVersionCollection** out) {
  if (!model) return own_fail(E_POINTER, "Input ICKBModel is NULL");
  if (!out) return own_fail(E_POINTER, "Output ICDRModelVersionCollection is NULL");
  *out = nullptr;
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  ComPtr<ICKBModelVersionCollection> library_versions;
  if (HRESULT hr = LibraryVersions(model, library_versions); FAILED(hr)) return hr;
  std::set<std::u16string> keys;
  LONG count = 0;
  if (library_versions)
    if (HRESULT hr = library_versions->get_Count(&count); FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ICKBModelVersion> version;
    if (HRESULT hr = library_versions->Item(i, version.put()); FAILED(hr)) return hr;
    std::u16string key;
    if (version && cdb::object_key(version.get(), key) == S_OK) keys.insert(key);
  }
  ComPtr<CCDRModelVersionCollection> collection = make_object<CCDRModelVersionCollection>();
  if (!collection) return E_OUTOFMEMORY;
  for (const auto& [key, object] : core_.live()) {
    ComPtr<ICDRModelVersion> record = object.as<ICDRModelVersion>();
    if (!record) continue;
    ComPtr<ICKBModelVersion> theirs;
    if (HRESULT hr = record->get_ModelVersion(theirs.put()); FAILED(hr)) return hr;
    if (!theirs) return E_POINTER;
    std::u16string text;
    if (HRESULT hr = cdb::object_key(theirs.get(), text); FAILED(hr)) return hr;
    if (keys.count(text))
      if (HRESULT hr = static_cast<ICDBObjectCollectionAdmin*>(collection.get())->Add(object.get()); FAILED(hr))
        return hr;
  }
  *out = collection.detach();
  return S_OK;
}

HRESULT CCDRModelVersionManager::DeleteModelVersion(ICDRModelVersion* record) { return DeleteObject(record); }

HRESULT CCDRModelVersionManager::RepairAuditFields(IWorkspace* workspace) {
  return cdb::AddAuditFields(workspace, Bstr(kTable.table), VARIANT_FALSE);
}

HRESULT CCDRModelVersionManager::Compare(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL, UINT*,
                                         cdbVOCompare* result) {
  return compare_registry_table(*this, kTable, workspace, registry, result);
}

HRESULT CCDRModelVersionManager::Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL,
                                         ITrackCancel* tracker, cdbUpgradeError* error) {
  if (!workspace) return fail(DISP_E_EXCEPTION, "Input workspace is Null", ICDRModelVersionManager::iid);
  return upgrade_registry_table(*this, kTable, workspace, registry, tracker, error);
}

HRESULT CreateModelVersionManager(ICDRModelVersionManager** out) {
  if (!out) return E_POINTER;
  *out = make_object<CCDRModelVersionManager>().detach();
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace drav::production
