// Class-version dataset links, their collection and their manager.
#include "drav/catalog/relationships/PCatClassVersionDatasetRelationship.h"

#include <Ondrel/framework.h>
#include <drav/models/creators.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>

#include "link_ends.h"

namespace drav::catalog {

namespace {

HRESULT component(IProductEnvironment* environment, const char16_t* name, ComPtr<IComponent>& out) {
  if (!environment) return E_POINTER;
  return environment->FindComponentByName(Bstr(name), out.put());
}

// The ID value of a cached object as a VARIANT: its text, or VT_NULL.
HRESULT id_value(ICDBObject* object, VARIANT* out) {
  VariantInit(out);
  if (!object) {
    out->vt = VT_NULL;
    return S_OK;
  }
  ComPtr<IUID> id;
  if (HRESULT hr = object->get_ID(id.put()); FAILED(hr)) return hr;
  if (!id) {
    out->vt = VT_NULL;
    return S_OK;
  }
  return id->get_Value(out);
}

Bstr text_of(const Variant& value) {
  if (value.vt() != VT_BSTR) return Bstr(u"");
  return Bstr(orvane::com::bstr_view(value->bstrVal));
}

}  // namespace

// ---------------------------------------------------------------- the link

HRESULT CPCatClassVersionDatasetRelationship::Catalog(ComPtr<IPCatClassVersionManager>& versions) {
  ComPtr<IComponent> found;
  if (HRESULT hr = component(environment_, u"PCatEnvironment", found); FAILED(hr)) return hr;
  ComPtr<IPCatEnvironment> catalog(found);
  if (!catalog) return E_POINTER;
  if (HRESULT hr = catalog->get_PCatClassVersionManager(versions.put()); FAILED(hr)) return hr;
  return versions ? S_OK : E_POINTER;
}

HRESULT CPCatClassVersionDatasetRelationship::Library(ComPtr<ICKBDatasetManager>& datasets) {
  ComPtr<IComponent> found;
  if (HRESULT hr = component(environment_, u"PLEnvironment", found); FAILED(hr)) return hr;
  ComPtr<IPLEnvironment> library(found);
  if (!library) return E_POINTER;
  if (HRESULT hr = library->get_CKBDatasetManager(datasets.put()); FAILED(hr)) return hr;
  return datasets ? S_OK : E_POINTER;
}

HRESULT CPCatClassVersionDatasetRelationship::ResolveManagers() {
  if (!versions_)
    if (HRESULT hr = Catalog(versions_); FAILED(hr)) return hr;
  if (!datasets_)
    if (HRESULT hr = Library(datasets_); FAILED(hr)) return hr;
  return S_OK;
}

HRESULT CPCatClassVersionDatasetRelationship::get_ClassVersion(IPCatClassVersion** out) {
  if (!out) return fail(E_POINTER, "The input pointer is NULL", IPCatClassVersionDatasetRelationship::iid);
  return object_at_end(
      origin_.get(), class_version_, out, [this] { return ResolveManagers(); },
      [this](IUID* id, IPCatClassVersion** found) { return versions_->GetClassVersion(id, found); });
}

// No dataset has the nil GUID: a link without a dataset gives none.
HRESULT CPCatClassVersionDatasetRelationship::get_CKBDataset(ICKBDataset** out) {
  if (!out) return fail(E_POINTER, "The input pointer is NULL", IPCatClassVersionDatasetRelationship::iid);
  return object_at_end(
      destination_.get(), dataset_, out, [this] { return ResolveManagers(); },
      [this](IUID* id, ICKBDataset** found) {
        std::u16string key;
        if (SUCCEEDED(drav::cdb::uid_key(id, key)) && key == kNoDataset) return S_OK;
        return datasets_->GetDataset(id, found);
      });
}

HRESULT CPCatClassVersionDatasetRelationship::put_ClassVersion(IPCatClassVersion* version) {
  class_version_ = version;
  if (!version) return put_OriginID(nullptr);
  ComPtr<IUID> id;
  if (HRESULT hr = version->get_ID(id.put()); FAILED(hr)) return hr;
  return put_OriginID(id.get());
}

HRESULT CPCatClassVersionDatasetRelationship::put_CKBDataset(ICKBDataset* dataset) {
  dataset_ = dataset;
  ComPtr<IUID> id;
  if (dataset) {
    if (HRESULT hr = dataset->get_ID(id.put()); FAILED(hr)) return hr;
  } else if (HRESULT hr = drav::cdb::new_uid(kNoDataset, id); FAILED(hr)) {
    return hr;
  }
  return put_DestID(id.get());
}

// The cached objects name the ends; an end never resolved (a link loaded
// and written out at once) is named by the link's own ID of it, so that its
// XML form does not lose what the link joins.
HRESULT CPCatClassVersionDatasetRelationship::GetRelatedIDs(VARIANT* class_version, VARIANT* dataset) {
  auto end_value = [](ICDBObject* cached, IUID* end, VARIANT* out) -> HRESULT {
    if (cached || !end) return id_value(cached, out);
    VariantInit(out);
    std::u16string key;
    if (drav::cdb::uid_key(end, key) != S_OK || key == kNoDataset) {
      out->vt = VT_NULL;
      return S_OK;
    }
    return end->get_Value(out);
  };
  if (HRESULT hr = end_value(class_version_.get(), origin_.get(), class_version); FAILED(hr)) return hr;
  return end_value(dataset_.get(), destination_.get(), dataset);
}

// Without a product environment (a link made by CLSID, as a SQL statement
// makes it before it reads its XML) nothing can be resolved: the texts then
// only become the ends the link did not have yet. A link that has an end
// keeps it.
HRESULT CPCatClassVersionDatasetRelationship::SetRelatedIDs(const Bstr& class_version, const Bstr& dataset) {
  if (class_version.empty()) {
    class_version_ = nullptr;
  } else {
    ComPtr<IUID> id;
    if (HRESULT hr = drav::cdb::new_uid(class_version.view(), id); FAILED(hr)) return hr;
    class_version_ = nullptr;
    if (environment_) {
      ComPtr<IPCatClassVersionManager> versions;
      if (HRESULT hr = Catalog(versions); FAILED(hr)) return hr;
      if (HRESULT hr = versions->GetClassVersion(id.get(), class_version_.put()); FAILED(hr)) return hr;
    }
    if (!origin_ && (class_version_ || !environment_)) origin_ = id;
  }
  if (dataset.empty() || dataset.view() == kNoDataset) {
    dataset_ = nullptr;
    if (!destination_ && !dataset.empty())
      if (HRESULT hr = drav::cdb::new_uid(kNoDataset, destination_); FAILED(hr)) return hr;
  } else {
    ComPtr<IUID> id;
    if (HRESULT hr = drav::cdb::new_uid(dataset.view(), id); FAILED(hr)) return hr;
    dataset_ = nullptr;
    if (environment_) {
      ComPtr<ICKBDatasetManager> datasets;
      if (HRESULT hr = Library(datasets); FAILED(hr)) return hr;
      if (HRESULT hr = datasets->GetDataset(id.get(), dataset_.put()); FAILED(hr)) return hr;
    }
    if (!destination_ && (dataset_ || !environment_)) destination_ = id;
  }
  return S_OK;
}

HRESULT CPCatClassVersionDatasetRelationship::Serialize(IXMLSerializeData* data) {
  if (!data)
    return fail(E_INVALIDARG, "The input serialize data object is NULL", IPCatClassVersionDatasetRelationship::iid);
  Variant version, dataset;
  if (HRESULT hr = GetRelatedIDs(version.put(), dataset.put()); FAILED(hr)) return hr;
  data->put_TypeName(Bstr(u"PCatClassVersionDatasetRelationship"));
  data->put_TypeNamespaceURI(Bstr(namespace_));
  data->AddString(Bstr(u"CLASSVERSIONID"), text_of(version));
  data->AddString(Bstr(u"CKBDATASETID"), text_of(dataset));
  return S_OK;
}

HRESULT CPCatClassVersionDatasetRelationship::Deserialize(IXMLSerializeData* data) {
  if (!data)
    return fail(E_INVALIDARG, "The input serialize data object is NULL", IPCatClassVersionDatasetRelationship::iid);
  LONG count = 0;
  if (HRESULT hr = data->get_FieldCount(&count); FAILED(hr)) return hr;
  if (count != 2) return S_FALSE;
  Bstr version, dataset;
  if (HRESULT hr = data->GetString(0, version.put()); FAILED(hr)) return hr;
  if (HRESULT hr = data->GetString(1, dataset.put()); FAILED(hr)) return hr;
  return SetRelatedIDs(version, dataset);
}

// ---------------------------------------------------------------- the manager

HRESULT CPCatClassVersionDatasetRelationshipManager::Initialize(IProductEnvironment* environment) {
  if (!environment)
    return fail(E_POINTER, "Output IProductEnvironment is NULL", IPCatClassVersionDatasetRelationshipManager::iid);
  ComPtr<IComponent> found;
  if (HRESULT hr = environment->FindComponentByName(Bstr(u"PCatEnvironment"), found.put()); FAILED(hr)) return hr;
  ComPtr<IPCatClassVersionManager> versions;
  if (ComPtr<IPCatEnvironment> catalog(found); catalog)
    if (HRESULT hr = catalog->get_PCatClassVersionManager(versions.put()); FAILED(hr)) return hr;
  found = nullptr;
  if (HRESULT hr = environment->FindComponentByName(Bstr(u"PLEnvironment"), found.put()); FAILED(hr)) return hr;
  ComPtr<IPLEnvironment> library(found);
  if (!library) return E_POINTER;
  ComPtr<ICKBDatasetManager> datasets;
  if (HRESULT hr = library->get_CKBDatasetManager(datasets.put()); FAILED(hr)) return hr;
  ComPtr<ICDBManager> origin(versions), destination(datasets);
  return InitializeRelManager(origin.get(), destination.get(), this, environment, nullptr);
}

HRESULT CPCatClassVersionDatasetRelationshipManager::CreateNullDataset(ICKBDataset** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<IUID> id;
  if (HRESULT hr = drav::cdb::new_uid(kNoDataset, id); FAILED(hr)) return hr;
  return drav::models::CreateDataset(id.get(), out);
}

HRESULT CPCatClassVersionDatasetRelationshipManager::DatasetOrNone(ICKBDataset* dataset, ComPtr<ICKBDataset>& out) {
  if (dataset) {
    out = dataset;
    return S_OK;
  }
  return CreateNullDataset(out.put());
}

HRESULT CPCatClassVersionDatasetRelationshipManager::GetRelationship(IUID* id,
                                                                     IPCatClassVersionDatasetRelationship** out) {
  if (!out)
    return fail(E_POINTER, "Output IPCatClassVersionDatasetRelationship is NULL",
                IPCatClassVersionDatasetRelationshipManager::iid);
  *out = nullptr;
  return LinkById(id, out);
}

HRESULT CPCatClassVersionDatasetRelationshipManager::GetRelationshipByClassVersionAndDataset(
    IPCatClassVersion* version, ICKBDataset* dataset, IPCatClassVersionDatasetRelationship** out) {
  if (!version)
    return fail(E_POINTER, "Input IPCatClassVersion is NULL", IPCatClassVersionDatasetRelationshipManager::iid);
  if (!out)
    return fail(E_POINTER, "Output IPCatClassVersionDatasetRelationship is NULL",
                IPCatClassVersionDatasetRelationshipManager::iid);
  *out = nullptr;
  if (HRESULT hr = LoadRelationships(); FAILED(hr)) return hr;
  ComPtr<ICKBDataset> destination;
  if (HRESULT hr = DatasetOrNone(dataset, destination); FAILED(hr)) return hr;
  return FindTyped(version, destination.get(), out);
}

HRESULT CPCatClassVersionDatasetRelationshipManager::GetAll(IPCatClassVersionDatasetRelationshipCollection** out) {
  if (!out)
    return fail(E_POINTER, "Output IPCatClassVersionDatasetRelationshipCollection is NULL",
                IPCatClassVersionDatasetRelationshipManager::iid);
  *out = nullptr;
  return Collect<CPCatClassVersionDatasetRelationshipCollection>(by_origin_, nullptr, false, out);
}

HRESULT CPCatClassVersionDatasetRelationshipManager::GetRelationshipsByClassVersion(
    IPCatClassVersion* version, IPCatClassVersionDatasetRelationshipCollection** out) {
  if (!version)
    return fail(E_POINTER, "Input IPCatClassVersion is NULL", IPCatClassVersionDatasetRelationshipManager::iid);
  if (!out)
    return fail(E_POINTER, "Output IPCatClassVersionDatasetRelationshipCollection is NULL",
                IPCatClassVersionDatasetRelationshipManager::iid);
  *out = nullptr;
  return Collect<CPCatClassVersionDatasetRelationshipCollection>(by_origin_, version, false, out);
}

HRESULT CPCatClassVersionDatasetRelationshipManager::GetRelationshipsByCKBDataset(
    ICKBDataset* dataset, IPCatClassVersionDatasetRelationshipCollection** out) {
  if (!out)
    return fail(E_POINTER, "Output IPCatClassVersionDatasetRelationshipCollection is NULL",
                IPCatClassVersionDatasetRelationshipManager::iid);
  *out = nullptr;
  if (HRESULT hr = LoadRelationships(); FAILED(hr)) return hr;
  ComPtr<ICKBDataset> destination;
  if (HRESULT hr = DatasetOrNone(dataset, destination); FAILED(hr)) return hr;
  return Collect<CPCatClassVersionDatasetRelationshipCollection>(by_destination_, destination.get(), true, out);
}

HRESULT CPCatClassVersionDatasetRelationshipManager::CreateClassVersionDatasetRelationship(
    IPCatClassVersion* version, ICKBDataset* dataset, IPCatClassVersionDatasetRelationship** out) {
  if (!version)
    return fail(E_POINTER, "Input IPCatClassVersion is NULL", IPCatClassVersionDatasetRelationshipManager::iid);
  if (!out)
    return fail(E_POINTER, "Output IPCatClassVersionDatasetRelationship is NULL",
                IPCatClassVersionDatasetRelationshipManager::iid);
  *out = nullptr;
  if (HRESULT hr = LoadRelationships(); FAILED(hr)) return hr;
  ComPtr<ICKBDataset> destination;
  if (HRESULT hr = DatasetOrNone(dataset, destination); FAILED(hr)) return hr;
  return CreateTyped(version, destination.get(), out);
}

HRESULT CPCatClassVersionDatasetRelationshipManager::DeleteClassVersionDatasetRelationship(
    IPCatClassVersionDatasetRelationship* link) {
  return DeleteRelationship(link);
}

}  // namespace drav::catalog
