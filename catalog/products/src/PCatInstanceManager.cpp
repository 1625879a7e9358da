// The instance manager: look-ups, listings, creation, deletion, upgrade.
#include "drav/catalog/products/PCatInstanceManager.h"

#include <drav/cdb/helpers.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/factory.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/fields.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/tables.h>

namespace drav::catalog {

HRESULT CPCatInstanceManager::GetInstanceById(IUID* id, IPCatInstance** out) {
  if (!out) return fail(E_POINTER, "Output IPCatInstance is NULL", IPCatInstanceManager::iid);
  *out = nullptr;
  return lookup_by_id_as(id, out);
}

HRESULT CPCatInstanceManager::GetInstanceByName(BSTR name, IPCatProduct* parent, IPCatInstance** out) {
  if (!out) return fail(E_POINTER, "Output IPCatInstance is NULL", IPCatInstanceManager::iid);
  *out = nullptr;
  return lookup_by_name_as(name, parent, out);
}

HRESULT CPCatInstanceManager::GetAll(IPCatInstanceCollection** out) {
  if (!out) return fail(E_POINTER, "Output IPCatInstanceCollection is NULL", IPCatInstanceManager::iid);
  *out = nullptr;
  return all_as(out);
}

HRESULT CPCatInstanceManager::GetRelatedInstances(IPCatProduct* product, IPCatInstanceCollection** out) {
  if (!product) return fail(E_POINTER, "Output IPCatProduct is NULL", IPCatInstanceManager::iid);
  if (!out) return fail(E_POINTER, "Output IPCatInstanceCollection is NULL", IPCatInstanceManager::iid);
  *out = nullptr;
  return related_as(product, out);
}

HRESULT CPCatInstanceManager::CreatePCatInstance(BSTR name, BSTR description, VARIANT_BOOL visible, DOUBLE rotation,
                                                 IPCatProduct* parent, IPCatEntryType* type,
                                                 ICKBSpatialRef* spatial_ref, ICKBDatabase* database,
                                                 IPCatInstance** out) {
  if (!out) return fail(E_POINTER, "Output IPCatInstance is NULL", IPCatInstanceManager::iid);
  *out = nullptr;
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  ComPtr<CPCatInstance> instance = orvane::com::make_object<CPCatInstance>();
  if (!instance) return E_OUTOFMEMORY;
  ComPtr<IRowBuffer> row;
  if (HRESULT hr = core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
  if (HRESULT hr = instance->InitNewInstance(name, description, visible, rotation, parent, spatial_ref, database, type,
                                             this, core_.environment(), row.get());
      FAILED(hr))
    return hr;
  return instance->QueryInterface(IPCatInstance::iid, reinterpret_cast<void**>(out));
}

// Whether the instance may go: with its descendants, its areas of interest
// are deleted first; without them, areas of interest refuse it. Without
// areas of interest in this installation (E_NOTIMPL) there are none to
// find; any other failure to list them is the deletion's failure.
HRESULT CPCatInstanceManager::deletable(VARIANT_BOOL descendants, IPCatInstance* instance, ITrackCancel* tracker) {
  ComPtr<IPCatAOICollection> aois;
  const HRESULT listed = instance->get_RelatedAOIs(aois.put());
  if (listed == E_NOTIMPL) return S_OK;
  if (FAILED(listed)) return listed;
  if (!aois)
    return fail(E_POINTER, "The areas of interest of the instance cannot be listed", IPCatInstanceManager::iid);
  LONG count = 0;
  if (HRESULT hr = aois->get_Count(&count); FAILED(hr)) return hr;
  if (count == 0) return S_OK;
  if (descendants == VARIANT_FALSE)
    return fail(E_FAIL,
                "Input IPCatInstance has areas of interest. Delete them first, or delete the instance with its "
                "descendants.",
                IPCatInstanceManager::iid);
  std::vector<ComPtr<IPCatAOI>> doomed;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IPCatAOI> aoi;
    if (HRESULT hr = aois->Item(i, aoi.put()); FAILED(hr)) return hr;
    if (aoi) doomed.push_back(std::move(aoi));
  }
  for (const ComPtr<IPCatAOI>& aoi : doomed)
    if (HRESULT hr = instance->DeleteAOI(descendants, aoi.get(), tracker); FAILED(hr)) return hr;
  return S_OK;
}

// The row goes with the next Store, and with it the instance's counts on
// its spatial reference and database and its extraction queries.
HRESULT CPCatInstanceManager::DeleteInstance(VARIANT_BOOL descendants, IPCatInstance* instance, ITrackCancel* tracker) {
  if (!instance) return fail(E_POINTER, "Output IPCatInstance is NULL", IPCatInstanceManager::iid);
  ComPtr<IPNEnvironment> extraction;
  if (HRESULT hr = extraction_environment(core_.environment(), extraction); FAILED(hr)) return hr;
  if (HRESULT hr = deletable(descendants, instance, tracker); FAILED(hr)) return hr;
  return DeleteObject(instance);
}

HRESULT CPCatInstanceManager::AddDatabaseIdField(IWorkspace* workspace) {
  ComPtr<IBSTRArray> names;
  if (HRESULT hr = drav::cdb::FindPCatTables(workspace, u"_INSTANCE", VARIANT_FALSE, names.put()); FAILED(hr))
    return hr;
  LONG count = 0;
  if (names)
    if (HRESULT hr = names->get_Count(&count); FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    Bstr table;
    if (HRESULT hr = names->GetString(i, table.put()); FAILED(hr)) return hr;
    ComPtr<IFieldsEdit> fields;
    ComPtr<IFieldEdit> field;
    if (HRESULT hr = orvane::geodatabase::create_geodatabase_object(CLSID_Fields, IFieldsEdit::iid, fields.put_void());
        FAILED(hr))
      return hr;
    if (HRESULT hr = orvane::geodatabase::create_geodatabase_object(CLSID_Field, IFieldEdit::iid, field.put_void());
        FAILED(hr))
      return hr;
    if (HRESULT hr = field->put_Name(Bstr(u"DatabaseId")); FAILED(hr)) return hr;
    if (HRESULT hr = field->put_Type(halvexFieldTypeGUID); FAILED(hr)) return hr;
    if (HRESULT hr = field->put_IsNullable(VARIANT_TRUE); FAILED(hr)) return hr;
    if (HRESULT hr = fields->AddField(field.get()); FAILED(hr)) return hr;
    ComPtr<IFields> list(fields);
    if (HRESULT hr = AddMissingFields(list.get(), table.get(), VARIANT_FALSE, workspace); FAILED(hr)) return hr;
    if (HRESULT hr = AddStandardFields(workspace, table.get(), VARIANT_FALSE); FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace drav::catalog
