// A property list handed out as two arrays: names and values.
#pragma once

#include "orvane/com/api.h"

namespace orvane::com {

// Hands out `count` names and values as two vectors, a VT_ARRAY | VT_BSTR
// in *names and a VT_ARRAY | VT_VARIANT in *values (both cleared first),
// whose slots `fill(i, BSTR& name, VARIANT& value)` writes. When memory
// runs out or `fill` fails, neither is handed out.
template <typename Fill>
HRESULT names_and_values_out(ULONG count, VARIANT* names, VARIANT* values, Fill&& fill) {
  if (!names || !values) return E_POINTER;
  VariantInit(names);
  VariantInit(values);
  SAFEARRAY* name_list = SafeArrayCreateVector(VT_BSTR, 0, count);
  SAFEARRAY* value_list = SafeArrayCreateVector(VT_VARIANT, 0, count);
  BSTR* name_slots = nullptr;
  VARIANT* value_slots = nullptr;
  HRESULT hr = name_list && value_list ? S_OK : E_OUTOFMEMORY;
  if (SUCCEEDED(hr)) hr = SafeArrayAccessData(name_list, reinterpret_cast<void**>(&name_slots));
  if (SUCCEEDED(hr)) hr = SafeArrayAccessData(value_list, reinterpret_cast<void**>(&value_slots));
  for (ULONG i = 0; i < count && SUCCEEDED(hr); ++i) hr = fill(i, name_slots[i], value_slots[i]);
  if (name_slots) SafeArrayUnaccessData(name_list);
  if (value_slots) SafeArrayUnaccessData(value_list);
  if (FAILED(hr)) {
    if (name_list) SafeArrayDestroy(name_list);
    if (value_list) SafeArrayDestroy(value_list);
    return hr;
  }
  names->vt = VT_ARRAY | VT_BSTR;
  names->parray = name_list;
  values->vt = VT_ARRAY | VT_VARIANT;
  values->parray = value_list;
  return S_OK;
}

}  // namespace orvane::com
