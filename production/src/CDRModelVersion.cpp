#include "drav/production/CDRModelVersion.h"

#include <Ondrel/framework.h>
#include <Ondrel/library.h>
#include <Ondrel/production.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

namespace drav::production {

HRESULT product_library_of(IProductEnvironment* environment, ComPtr<IProductEnvironment>& library) {
  library = nullptr;
  if (!environment) return E_POINTER;
  ComPtr<IFrameworkExtension> extension;
  if (HRESULT hr = environment->get_Extension(extension.put()); FAILED(hr)) return hr;
  if (!extension) return E_POINTER;
  ComPtr<IProductLibrary> found;
  if (HRESULT hr = extension->get_ProductLibrary(found.put()); FAILED(hr)) return hr;
  library = ComPtr<IProductEnvironment>(found);
  return library ? S_OK : E_POINTER;
}

HRESULT CCDRModelVersion::FindColumn() {
  if (idx_version_ != -1) return S_OK;
  if (!fields_) return E_FAIL;
  static const Bstr name(u"MODELVERSIONID");
  return fields_->FindField(name, &idx_version_);
}

HRESULT CCDRModelVersion::InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  if (HRESULT hr = Base::InitFromRow(manager, environment, row); FAILED(hr)) return hr;
  if (HRESULT hr = FindColumn(); FAILED(hr)) return hr;
  Variant value;
  if (FAILED(row_->get_Value(idx_version_, value.put()))) value = Variant();
  version_id_ = nullptr;
  resolved_ = nullptr;
  if (value.vt() == VT_EMPTY || value.vt() == VT_NULL) return S_OK;
  ComPtr<IUID> id;
  if (HRESULT hr = cdb::new_uid(id); FAILED(hr)) return hr;
  id->put_Value(value);  // a text that is no GUID leaves an id without value
  version_id_ = id;
  return S_OK;
}

HRESULT CCDRModelVersion::InitNewModelVersion(ICKBModelVersion* version, ICDBManager* manager,
                                              IProductEnvironment* environment, IRowBuffer* row) {
  if (HRESULT hr = Base::InitNew(manager, environment, row); FAILED(hr)) return hr;
  return put_ModelVersion(version);
}

HRESULT CCDRModelVersion::Sync(VARIANT_BOOL to_row) {
  if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
  if (HRESULT hr = FindColumn(); FAILED(hr)) return hr;
  if (to_row == VARIANT_TRUE) {
    Variant value = Variant::null();
    if (version_id_)
      if (HRESULT hr = version_id_->get_Value(value.put()); FAILED(hr)) return hr;
    if (value.vt() == VT_EMPTY) value = Variant::null();
    return row_->put_Value(idx_version_, value);
  }
  Variant value;
  if (FAILED(row_->get_Value(idx_version_, value.put()))) return S_OK;
  if (value.vt() == VT_EMPTY || value.vt() == VT_NULL) {
    version_id_ = nullptr;
    resolved_ = nullptr;
    return S_OK;
  }
  ComPtr<IUID> stored;
  if (HRESULT hr = cdb::new_uid(stored); FAILED(hr)) return hr;
  stored->put_Value(value);
  if (version_id_) {
    VARIANT_BOOL same = VARIANT_FALSE;
    if (SUCCEEDED(version_id_->Compare(stored.get(), &same)) && same == VARIANT_TRUE) return S_OK;
  }
  version_id_ = stored;
  resolved_ = nullptr;
  return S_OK;
}

HRESULT CCDRModelVersion::ResolveModelVersion() {
  if (resolved_ || !version_id_) return S_OK;
  ComPtr<IProductEnvironment> library;
  if (HRESULT hr = product_library_of(environment_, library); FAILED(hr)) return hr;
  ComPtr<IComponent> component;
  if (HRESULT hr = library->FindComponentByName(Bstr(u"PLEnvironment"), component.put()); FAILED(hr)) return hr;
  ComPtr<IPLEnvironment> pl(component);
  if (!pl) return E_POINTER;
  ComPtr<ICKBModelVersionManager> versions;
  // A library without its model version manager resolves nothing.
  if (FAILED(pl->get_CKBModelVersionManager(versions.put())) || !versions) return S_OK;
  ComPtr<ICKBModelVersion> found;
  if (HRESULT hr = versions->GetModelVersion(version_id_.get(), found.put()); FAILED(hr)) return hr;
  resolved_ = found;
  return S_OK;
}

HRESULT CCDRModelVersion::get_ModelVersion(ICKBModelVersion** out) {
  if (!out) return own_fail(E_POINTER, "Output ICKBModelVersion is NULL");
  if (FAILED(ResolveModelVersion())) return S_FALSE;
  return resolved_.copy_to(out);
}

HRESULT CCDRModelVersion::put_ModelVersion(ICKBModelVersion* version) {
  resolved_ = version;
  version_id_ = nullptr;
  if (version) {
    ComPtr<IUID> id;
    if (SUCCEEDED(version->get_ID(id.put()))) version_id_ = id;
  }
  return object_changed();
}

HRESULT CCDRModelVersion::CompareTo(ICDRModelVersion* other, cdbVOCompare* result) {
  if (!result) return own_fail(E_POINTER, "Output Enum is NULL");
  *result = cdbVOCDifferent;
  if (!other) return S_OK;
  ComPtr<ICKBModelVersion> theirs;
  if (HRESULT hr = other->get_ModelVersion(theirs.put()); FAILED(hr)) return hr;
  if (FAILED(ResolveModelVersion())) return S_FALSE;
  if (!resolved_) return E_POINTER;
  return resolved_->CompareTo(theirs.get(), result);
}

}  // namespace drav::production
