#include "drav/production/CDRInstance.h"

#include <Ondrel/catalog.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

namespace drav::production {
namespace {

bool empty_value(const Variant& v) {
  if (v.vt() == VT_EMPTY || v.vt() == VT_NULL) return true;
  return v.vt() == VT_BSTR && orvane::com::bstr_view(v.get()->bstrVal).empty();
}

}  // namespace

HRESULT CCDRInstance::FindClassFields() {
  if (!fields_) return E_FAIL;
  if (idx_path_ != -1) return S_OK;
  static const Bstr path(u"INSTANCEPATH"), populated(u"POPULATED");
  return find_fields(fields_.get(), {{path, &idx_path_}, {populated, &idx_populated_}});
}

HRESULT CCDRInstance::ReadPopulated() {
  Variant value;
  if (HRESULT hr = row_->get_Value(idx_populated_, value.put()); FAILED(hr)) return hr;
  if (empty_value(value)) {
    populated_ = VARIANT_FALSE;
    return S_OK;
  }
  Variant flag;
  if (HRESULT hr = VariantChangeType(flag.put(), value.get(), 0, VT_BOOL); FAILED(hr)) return hr;
  populated_ = flag.get()->boolVal ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCDRInstance::InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  if (!manager) return own_fail(E_POINTER, "Input ICDBManager is NULL");
  if (!environment) return own_fail(E_POINTER, "Input IProductEnvironment is NULL");
  if (!row) return own_fail(E_POINTER, "Input IRowBuffer is NULL");
  if (HRESULT hr = Base::InitFromRow(manager, environment, row); FAILED(hr)) return hr;
  if (HRESULT hr = FindClassFields(); FAILED(hr)) return hr;
  Variant path;
  if (HRESULT hr = row_->get_Value(idx_path_, path.put()); FAILED(hr)) return hr;
  if (!empty_value(path)) {
    Variant text;
    if (HRESULT hr = VariantChangeType(text.put(), path.get(), 0, VT_BSTR); FAILED(hr)) return hr;
    path_ = Bstr(orvane::com::bstr_view(text.get()->bstrVal));
  }
  return ReadPopulated();
}

HRESULT CCDRInstance::SetInstance(IPCatInstance* instance) {
  resolved_ = instance;
  if (!instance) {
    path_ = Bstr(u"");
    return S_OK;
  }
  ComPtr<IPCatID> id;
  if (HRESULT hr = instance->get_PCatID(id.put()); FAILED(hr)) return hr;
  if (!id) return E_POINTER;
  Bstr path;
  if (HRESULT hr = id->get_Path(path.put()); FAILED(hr)) return hr;
  path_ = path.is_null() ? Bstr(u"") : path;
  return S_OK;
}

HRESULT CCDRInstance::InitNewInstance(IPCatInstance* instance, VARIANT_BOOL has_data, ICDBManager* manager,
                                      IProductEnvironment* environment, IRowBuffer* row) {
  if (HRESULT hr = Base::InitNew(manager, environment, row); FAILED(hr)) return hr;
  if (HRESULT hr = SetInstance(instance); FAILED(hr)) return hr;
  populated_ = has_data ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCDRInstance::Sync(VARIANT_BOOL to_row) {
  if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
  if (HRESULT hr = FindClassFields(); FAILED(hr)) return hr;
  if (to_row == VARIANT_TRUE) {
    if (HRESULT hr = cdb::write_text(row_.get(), idx_path_, path_.get()); FAILED(hr)) return hr;
    Variant flag(populated_ == VARIANT_TRUE);
    return row_->put_Value(idx_populated_, flag);
  }
  Variant path;
  if (SUCCEEDED(row_->get_Value(idx_path_, path.put()))) {
    Variant text;
    if (empty_value(path) || FAILED(VariantChangeType(text.put(), path.get(), 0, VT_BSTR)))
      path_ = Bstr(u"");
    else
      path_ = Bstr(orvane::com::bstr_view(text.get()->bstrVal));
    resolved_ = nullptr;
  }
  return ReadPopulated();
}

HRESULT CCDRInstance::ResolvePCatInstance() {
  if (resolved_) return S_OK;
  ComPtr<IProductEnvironment> library;
  if (HRESULT hr = product_library_of(environment_, library); FAILED(hr)) return hr;
  ComPtr<IComponent> component;
  if (HRESULT hr = library->FindComponentByName(Bstr(u"PCatEnvironment"), component.put()); FAILED(hr)) return hr;
  ComPtr<IPCatEnvironment> catalog(component);
  if (!catalog) return E_POINTER;
  ComPtr<IPCatEntry> entry;
  if (HRESULT hr = catalog->GetPCatEntryByPath(path_.get(), entry.put()); FAILED(hr)) return hr;
  resolved_ = ComPtr<IPCatInstance>(entry);
  return S_OK;
}

HRESULT CCDRInstance::get_PCatInstance(IPCatInstance** out) {
  if (!out) return own_fail(E_POINTER, "Output IPCatInstance is NULL");
  if (FAILED(ResolvePCatInstance())) return S_FALSE;
  return resolved_.copy_to(out);
}

HRESULT CCDRInstance::put_PCatInstance(IPCatInstance* instance) {
  if (HRESULT hr = SetInstance(instance); FAILED(hr)) return hr;
  return object_changed();
}

HRESULT CCDRInstance::get_IsPopulated(VARIANT_BOOL* out) {
  if (!out) return own_fail(E_POINTER, "Output bool is NULL");
  *out = populated_;
  return S_OK;
}

HRESULT CCDRInstance::put_IsPopulated(VARIANT_BOOL populated) {
  populated_ = populated;
  return object_changed();
}

}  // namespace drav::production
