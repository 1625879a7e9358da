// Extraction exclusions and their manager; the replication-history manager.
#include "drav/extraction/PNExtractionExclusion.h"

#include <Ondrel/framework.h>
#include <drav/cdb/record_lookups.h>
#include <orvane/com/factory.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include "own_objects.h"

namespace drav::extraction {

// ---------------------------------------------------------------- the record

HRESULT CPNExtractionExclusion::InitNewExclusion(VARIANT_BOOL replicate, VARIANT_BOOL carto,
                                                 IPCatClassVersionDatasetRelationship* link, ICDBManager* manager,
                                                 IProductEnvironment* environment, IRowBuffer* row) {
  if (!row) return fail(E_POINTER, "Input IRowBuffer is NULL", ICDBObject::iid);
  if (!environment) return fail(E_POINTER, "Input IProductEnvironment is NULL", ICDBObject::iid);
  if (!manager) return fail(E_POINTER, "Input ICDBManager is NULL", ICDBObject::iid);
  if (HRESULT hr = Base::InitNew(manager, environment, row); FAILED(hr)) return hr;
  carto_ = carto;
  replicate_ = replicate;
  link_ = link;
  link_key_.clear();
  if (link) drav::cdb::object_key(link, link_key_);
  return S_OK;
}

HRESULT CPNExtractionExclusion::InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  if (HRESULT hr = Base::InitFromRow(manager, environment, row); FAILED(hr)) return hr;
  return ReadFields();
}

LONG CPNExtractionExclusion::field_index(const char16_t* name) {
  LONG index = -1;
  if (fields_) fields_->FindField(Bstr(name), &index);
  return index;
}

HRESULT CPNExtractionExclusion::ReadFields() {
  if (!row_) return E_POINTER;
  if (HRESULT hr = read_key(row_.get(), field_index(u"CLASSVERSIONDATASETID"), link_key_); FAILED(hr)) return hr;
  link_ = nullptr;
  if (HRESULT hr = resolve_link(environment_, link_key_, link_); FAILED(hr)) return hr;
  for (auto [name, flag] : {std::pair{u"CARTO", &carto_}, std::pair{u"REPLICATE", &replicate_}}) {
    Variant value;
    if (HRESULT hr = row_->get_Value(field_index(name), value.put()); FAILED(hr)) return hr;
    if (value.vt() == VT_I4) *flag = value->lVal != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  }
  return S_OK;
}

HRESULT CPNExtractionExclusion::Sync(VARIANT_BOOL to_row) {
  if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
  if (to_row == VARIANT_FALSE) return ReadFields();
  for (auto [name, flag] : {std::pair{u"REPLICATE", replicate_}, std::pair{u"CARTO", carto_}}) {
    Variant value;
    VARIANT* raw = value.put();
    raw->vt = VT_I2;
    raw->iVal = flag;
    if (HRESULT hr = row_->put_Value(field_index(name), value); FAILED(hr)) return hr;
  }
  return write_key(row_.get(), field_index(u"CLASSVERSIONDATASETID"), link_ ? link_key_ : std::u16string());
}

HRESULT CPNExtractionExclusion::get_Replicate(VARIANT_BOOL* out) {
  if (!out) return fail(E_POINTER, "Output boolean is NULL", IPNExtractionExclusion::iid);
  *out = replicate_;
  return S_OK;
}
HRESULT CPNExtractionExclusion::put_Replicate(VARIANT_BOOL value) {
  replicate_ = value;
  return object_changed();
}
HRESULT CPNExtractionExclusion::get_Carto(VARIANT_BOOL* out) {
  if (!out) return fail(E_POINTER, "Output boolean is NULL", IPNExtractionExclusion::iid);
  *out = carto_;
  return S_OK;
}
HRESULT CPNExtractionExclusion::put_Carto(VARIANT_BOOL value) {
  carto_ = value;
  return object_changed();
}
HRESULT CPNExtractionExclusion::get_ClassVersionDataset(IPCatClassVersionDatasetRelationship** out) {
  if (!out) return fail(E_POINTER, "The output pointer is NULL", IPNExtractionExclusion::iid);
  return link_.copy_to(out);
}

// ---------------------------------------------------------------- the manager

HRESULT CPNExtractionExclusionManager::Initialize(IProductEnvironment* environment) {
  if (!environment) return fail(E_POINTER, "Input IProductEnvironment is NULL", IPNExtractionExclusionManager::iid);
  if (HRESULT hr = InitializeBase(environment, nullptr); FAILED(hr)) return hr;
  core_.table_name_ = Bstr(kExclusionTable);
  return S_OK;
}

HRESULT CPNExtractionExclusionManager::LoadTable() {
  if (rows_read_) return S_OK;
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  return EnsureCompleteTable<CPNExtractionExclusion>(rows_read_, u"", u"*");
}

HRESULT CPNExtractionExclusionManager::CreateExtractionExclusion(VARIANT_BOOL replicate, VARIANT_BOOL carto,
                                                                 IPCatClassVersionDatasetRelationship* link,
                                                                 IPNExtractionExclusion** out) {
  if (!out) return fail(E_POINTER, "Output IPNExtractionExclusion is NULL", IPNExtractionExclusionManager::iid);
  *out = nullptr;
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  ComPtr<IRowBuffer> row;
  if (HRESULT hr = core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
  ComPtr<CPNExtractionExclusion> made = orvane::com::make_object<CPNExtractionExclusion>();
  if (!made) return E_OUTOFMEMORY;
  if (HRESULT hr = made->InitNewExclusion(replicate, carto, link, this, core_.environment(), row.get()); FAILED(hr))
    return hr;
  return made->QueryInterface(IPNExtractionExclusion::iid, reinterpret_cast<void**>(out));
}

HRESULT CPNExtractionExclusionManager::GetExtractionExclusionByClassVersionDataset(
    IPCatClassVersionDatasetRelationship* link, IPNExtractionExclusion** out) {
  if (!link) return fail(E_POINTER, "Input IPCatClassVersionDataset is NULL", IPNExtractionExclusionManager::iid);
  if (!out) return fail(E_POINTER, "Output IPNExtractionExclusion is NULL", IPNExtractionExclusionManager::iid);
  *out = nullptr;
  if (HRESULT hr = LoadTable(); FAILED(hr)) return hr;
  std::u16string key;
  if (HRESULT hr = drav::cdb::object_key(link, key); FAILED(hr)) return hr;
  if (key.empty()) return S_FALSE;
  for (const auto& [gfid, object] : core_.live()) {
    auto* exclusion = own_object<IPNExtractionExclusionState, CPNExtractionExclusion>(object.get());
    if (exclusion && exclusion->link_key() == key)
      return exclusion->QueryInterface(IPNExtractionExclusion::iid, reinterpret_cast<void**>(out));
  }
  return S_FALSE;
}

HRESULT CPNExtractionExclusionManager::Compare(IWorkspace*, ICDBToolVersionManager* registry, VARIANT_BOOL, UINT*,
                                               cdbVOCompare* result) {
  return drav::cdb::CompareOwnTable(own_table(), registry, result);
}
HRESULT CPNExtractionExclusionManager::Upgrade(IWorkspace*, ICDBToolVersionManager* registry, VARIANT_BOOL,
                                               ITrackCancel* tracker, cdbUpgradeError* error) {
  return drav::cdb::UpgradeOwnTable(own_table(), registry, tracker, error, {});
}

// ---------------------------------------------------------------- replication history

HRESULT CPNReplicationHistoryManager::Initialize(IProductEnvironment* environment) {
  if (!environment) return fail(E_POINTER, "Input IProductEnvironment is NULL", IPNReplicationHistoryManager::iid);
  if (HRESULT hr = InitializeBase(environment, nullptr); FAILED(hr)) return hr;
  core_.table_name_ = Bstr(kReplicationHistoryTable);
  return S_OK;
}
HRESULT CPNReplicationHistoryManager::Compare(IWorkspace*, ICDBToolVersionManager* registry, VARIANT_BOOL, UINT*,
                                              cdbVOCompare* result) {
  return drav::cdb::CompareOwnTable(own_table(), registry, result);
}
HRESULT CPNReplicationHistoryManager::Upgrade(IWorkspace*, ICDBToolVersionManager* registry, VARIANT_BOOL,
                                              ITrackCancel* tracker, cdbUpgradeError* error) {
  return drav::cdb::UpgradeOwnTable(own_table(), registry, tracker, error, {});
}

}  // namespace drav::extraction
