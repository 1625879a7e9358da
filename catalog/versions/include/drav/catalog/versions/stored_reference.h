// What the class versions, entry types and masking rules share: a
// reference to another stored object kept as that object's GFID in a column
// (a class version's CLASSID, an entry type's and a rule's CLASSVERSIONID)
// and resolved to the object on first need, and the look-up of the catalog
// environment that resolves it.
//
// A column value that is no GUID text names nothing: one malformed row must
// not fail the load of the whole table (and with it every listing).
#pragma once

#include <Ondrel/catalog.h>

#include <drav/cdb/support.h>
#include <orvane/geodatabase/interfaces/rows.h>

namespace drav::catalog {

using drav::cdb::Bstr;
using drav::cdb::ComPtr;
using drav::cdb::Variant;

// The catalog environment ("PCatEnvironment") of a product environment:
// S_OK and null when there is none or it is no catalog environment; the
// look-up's failure.
HRESULT find_catalog(IProductEnvironment* environment, ComPtr<IPCatEnvironment>& catalog);

// The UID a column value names: null for NULL, empty and non-GUID values.
HRESULT uid_of_column_value(const Variant& value, ComPtr<IUID>& id);

template <typename I>
struct StoredReference {
  ComPtr<IUID> id;   // the GFID held in the column (none: no reference)
  ComPtr<I> object;  // the object it resolved to, once resolved

  // Points at an object (null clears): the object's own ID becomes the ID.
  void set(I* target) {
    object = target;
    id = nullptr;
    if (target) (void)target->get_ID(id.put());  // an object without an ID refers to nothing
  }

  // The column into the reference: the same GFID keeps what it resolved to,
  // another one (or none) drops it.
  HRESULT read(IRowBuffer* row, LONG index) {
    Variant value;
    if (HRESULT hr = row->get_Value(index, value.put()); FAILED(hr)) return hr;
    ComPtr<IUID> stored;
    if (HRESULT hr = uid_of_column_value(value, stored); FAILED(hr)) return hr;
    if (!stored) {
      id = nullptr;
      object = nullptr;
      return S_OK;
    }
    VARIANT_BOOL same = VARIANT_FALSE;
    if (id && FAILED(id->Compare(stored.get(), &same))) same = VARIANT_FALSE;
    if (same == VARIANT_TRUE) return S_OK;
    id = stored;
    object = nullptr;
    return S_OK;
  }

  // The reference into the column: the GFID text, or NULL.
  HRESULT write(IRowBuffer* row, LONG index) const {
    Variant value = Variant::null();
    if (id)
      if (HRESULT hr = id->get_Value(value.put()); FAILED(hr)) return hr;
    if (value.vt() == VT_EMPTY) value = Variant::null();
    return row->put_Value(index, value);
  }

  // Hands out the resolved object (null for none) with a reference.
  HRESULT hand_out(I** out) const { return object.copy_to(out); }
};

// The index of a column of a row's table (looked up on every use).
HRESULT column_index(IRowBuffer* row, const char16_t* name, LONG& index);

}  // namespace drav::catalog
