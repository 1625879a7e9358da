// The reference count of a stored row: what its REFCOUNT column holds.
#pragma once

#include "drav/cdb/support.h"
#include "orvane/geodatabase/interfaces/rows.h"

namespace drav::cdb {

// The count in the column at `index` of `row`: -1 when the column is null,
// else the low 32 bits of its number; a value that is no number leaves
// `count` as it was.
inline HRESULT read_reference_count(IRowBuffer* row, LONG index, LONG& count) {
  Variant value;
  if (HRESULT hr = row->get_Value(index, value.put()); FAILED(hr)) return hr;
  Variant as_long;
  if (value.vt() == VT_NULL || value.vt() == VT_EMPTY)
    count = -1;
  else if (SUCCEEDED(VariantChangeType(as_long.put(), value.get(), 0, VT_I8)))
    count = static_cast<LONG>(as_long.get()->llVal & 0xFFFFFFFF);
  return S_OK;
}

}  // namespace drav::cdb
