#include "drav/production/CDRInstanceManager.h"

#include <Ondrel/production.h>
#include <Ondrel/catalog.h>

#include "drav/production/registry_table.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace drav::production {

using orvane::com::make_object;

namespace {
const RegistryTable kTable{CLSID_CDRInstanceManager, u"CDR_MAINTAINEDINSTANCE", 131, ICDRInstanceManager::iid};
}  // namespace

CCDRInstanceManager::CCDRInstanceManager() {
  set_identity(u"CDRInstanceManager", true);
  core_.current_version_ = kRegistryVersion;
}

HRESULT CCDRInstanceManager::Initialize(IProductEnvironment* environment) {
  if (!environment) return own_fail(E_POINTER, "Input IProductEnvironment is NULL");
  core_.table_name_ = Bstr(kTable.table);
  if (HRESULT hr = check_registry_table(environment, kTable.table); FAILED(hr)) return hr;
  return InitializeBase(environment, nullptr);
}

HRESULT CCDRInstanceManager::Clear() {
  if (HRESULT hr = CCDBManagerImpl::Clear(); FAILED(hr)) return hr;
  return rows_read_ ? follow_other_writers<CCDRInstance>(static_cast<ICDRInstanceManager*>(this), core_) : S_OK;
}

HRESULT CCDRInstanceManager::EnsureLoaded() { return EnsureCompleteTable<CCDRInstance>(rows_read_, u"", u""); }

HRESULT CCDRInstanceManager::GetInstance(IUID* id, ICDRInstance** out) {
  if (!id) return own_fail(E_POINTER, "Input IUID is NULL");
  if (!out) return own_fail(E_POINTER, "Output ICDRInstance is NULL");
  *out = nullptr;
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  ComPtr<ICDBObject> cached;
  HRESULT hr = GetCachedObject(id, cached.put());
  if (hr != S_OK) return hr;
  if (!cached) return S_FALSE;
  return cached->QueryInterface(ICDRInstance::iid, reinterpret_cast<void**>(out));
}

HRESULT CCDRInstanceManager::GetAll(ICDRInstanceCollection** out) {
  if (!out) return own_fail(E_POINTER, "Output ICDRInstanceCollection is NULL");
  *out = nullptr;
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  ComPtr<CCDRInstanceCollection> collection = make_object<CCDRInstanceCollection>();
  if (!collection) return E_OUTOFMEMORY;
  if (HRESULT hr = AddLiveCached(collection.get()); FAILED(hr)) return hr;
  *out = collection.detach();
  return S_OK;
}

HRESULT CCDRInstanceManager::CreateInstance(IPCatInstance* instance, VARIANT_BOOL has_data, ICDRInstance** out) {
  if (!out) return own_fail(E_POINTER, "Output ICDRInstance is NULL");
  *out = nullptr;
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  ComPtr<CCDRInstance> record = make_object<CCDRInstance>();
  if (!record) return E_OUTOFMEMORY;
  ComPtr<IRowBuffer> row;
  if (HRESULT hr = core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
  if (HRESULT hr = record->InitNewInstance(instance, has_data, this, core_.environment(), row.get()); FAILED(hr))
    return hr;
  return record->QueryInterface(ICDRInstance::iid, reinterpret_cast<void**>(out));
}

// Asks the stored rows: a record created and not stored yet does not
// count, one deleted and not stored yet still does.
HRESULT CCDRInstanceManager::IsMaintained(IPCatInstance* instance, VARIANT_BOOL* maintained) {
  if (!instance) return own_fail(E_POINTER, "Input IPCatInstance is NULL");
  if (!maintained) return own_fail(E_POINTER, "Output bool is NULL");
  *maintained = VARIANT_FALSE;
  ComPtr<IPCatID> id;
  if (HRESULT hr = instance->get_PCatID(id.put()); FAILED(hr)) return hr;
  if (!id) return E_POINTER;
  Bstr path;
  if (HRESULT hr = id->get_Path(path.put()); FAILED(hr)) return hr;
  if (HRESULT hr = OpenTable(); FAILED(hr)) return hr;
  if (!core_.table() || !core_.filter_) return E_POINTER;
  // The path is a literal of the clause (quotes doubled), which the
  // platform binds as a value: no path changes what the query does.
  const std::u16string clause = u"INSTANCEPATH = " + cdb::sql_literal(path.view());
  if (HRESULT hr = core_.filter_->put_SubFields(Bstr(u"")); FAILED(hr)) return hr;
  if (HRESULT hr = core_.filter_->put_WhereClause(Bstr(clause)); FAILED(hr)) return hr;
  LONG count = 0;
  if (HRESULT hr = core_.table()->RowCount(core_.filter_.get(), &count); FAILED(hr)) return hr;
  if (count > 0) *maintained = VARIANT_TRUE;
  return S_OK;
}

HRESULT CCDRInstanceManager::DeleteInstance(ICDRInstance* record) { return DeleteObject(record); }

HRESULT CCDRInstanceManager::RepairAuditFields(IWorkspace* workspace) {
  return cdb::AddAuditFields(workspace, Bstr(kTable.table), VARIANT_FALSE);
}

HRESULT CCDRInstanceManager::Compare(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL, UINT*,
                                     cdbVOCompare* result) {
  return compare_registry_table(*this, kTable, workspace, registry, result);
}

HRESULT CCDRInstanceManager::Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL,
                                     ITrackCancel* tracker, cdbUpgradeError* error) {
  return upgrade_registry_table(*this, kTable, workspace, registry, tracker, error);
}

HRESULT CreateInstanceManager(ICDRInstanceManager** out) {
  if (!out) return E_POINTER;
  *out = make_object<CCDRInstanceManager>().detach();
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace drav::production
