// The catalog look-up and the column helpers of the stored references.
#include "drav/catalog/versions/stored_reference.h"

#include <orvane/geodatabase/interfaces/rows.h>

namespace drav::catalog {

// S_OK alone does not mean a catalog was found: a missing component, or one without the interface,
// leaves catalog null without an error, so callers test both.
HRESULT find_catalog(IProductEnvironment* environment, ComPtr<IPCatEnvironment>& catalog) {
  catalog = nullptr;
  if (!environment) return E_POINTER;
  ComPtr<IComponent> component;
  if (HRESULT hr = environment->FindComponentByName(Bstr(u"PCatEnvironment"), component.put()); FAILED(hr)) return hr;
  if (component) component->QueryInterface(IPCatEnvironment::iid, catalog.put_void());
  return S_OK;
}

HRESULT uid_of_column_value(const Variant& value, ComPtr<IUID>& id) {
  id = nullptr;
  // A null, non-text, empty or malformed value, such as 'not a key', counts as no reference and
  // not as an error: S_OK with a null id.
  if (value.vt() != VT_BSTR || SysStringLen(value->bstrVal) == 0) return S_OK;
  if (!drav::cdb::is_guid_text(orvane::com::bstr_view(value->bstrVal))) return S_OK;
  ComPtr<IUID> made;
  if (HRESULT hr = drav::cdb::new_uid(made); FAILED(hr)) return hr;
  if (FAILED(made->put_Value(value))) return S_OK;
  id = made;
  return S_OK;
}

HRESULT column_index(IRowBuffer* row, const char16_t* name, LONG& index) {
  index = -1;
  if (!row) return E_POINTER;
  ComPtr<IFields> fields;
  if (HRESULT hr = row->get_Fields(fields.put()); FAILED(hr)) return hr;
  if (!fields) return E_POINTER;
  if (HRESULT hr = fields->FindField(Bstr(name), &index); FAILED(hr)) return hr;
  // A search that succeeds but leaves a negative index becomes E_FAIL here, so S_OK means the
  // index can be used.
  return index < 0 ? E_FAIL : S_OK;
}

}  // namespace drav::catalog
