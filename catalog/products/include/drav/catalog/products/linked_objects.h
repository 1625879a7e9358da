// The links of products and instances to other stored objects (a library
// file, a stored database, a spatial reference, an entry type): the
// target's GFID in a UID object and the target itself, fetched on first use.
//
// Library files, databases and spatial references count the entries that
// link to them (REFCOUNT). A count changes with the Store that writes the
// link, never when the link is set: each counted link remembers the key its
// row holds (`stored`), and the manager's commit counts the difference
// between that key and the key held now (IPCatCountedLinks). A Cancel then
// has nothing to undo, and a link set and cleared before the Store counts
// nothing.
#pragma once

#include <string>
#include <vector>

#include <drav/cdb/support.h>

#include <Ondrel/catalog.h>
#include <Ondrel/library.h>
#include <orvane/geodatabase/interfaces/rows.h>

#include "drav/catalog/admin.h"
#include "drav/catalog/idl/products.h"

namespace drav::catalog {

using drav::cdb::Bstr;
using drav::cdb::ComPtr;
using drav::cdb::Variant;

enum class CountedKind { file, database, spatial_ref };

// One counted link of an entry: the key its row holds and the key held now
// ("" for none).
struct CountedLink {
  CountedKind kind;
  std::u16string stored, current;
};

// A link to an object of type Obj: the ID, the object once fetched or set,
// and the key of the row's value.
template <typename Obj>
struct Link {
  ComPtr<IUID> id;
  ComPtr<Obj> object;
  std::u16string stored;

  std::u16string key() const {
    std::u16string k;
    if (id && drav::cdb::uid_key(id.get(), k) != S_OK) k.clear();
    return k;
  }
  // Holds `target` (or none) with its ID.
  HRESULT set(Obj* target) {
    object = target;
    id = nullptr;
    if (!target) return S_OK;
    return target->get_ID(id.put());
  }
  // Takes a column's value: empty or null drops ID and object; a value that
  // names another object replaces the ID and drops the fetched object; the
  // same value keeps both. The row's key becomes the stored one.
  HRESULT take(const Variant& value) {
    Bstr text;
    if (value.vt() != VT_NULL && value.vt() != VT_EMPTY) {
      Variant as_text;
      if (SUCCEEDED(VariantChangeType(as_text.put(), value.get(), 0, VT_BSTR)))
        text = Bstr(orvane::com::bstr_view(as_text->bstrVal));
    }
    if (text.empty()) {
      id = nullptr;
      object = nullptr;
      stored.clear();
      return S_OK;
    }
    const std::u16string wanted = drav::cdb::gfid_key(text.view());
    stored = wanted;
    if (key() == wanted) return S_OK;
    ComPtr<IUID> fresh;
    if (HRESULT hr = drav::cdb::new_uid(text.view(), fresh); FAILED(hr)) {
      id = nullptr;
      object = nullptr;
      return hr;
    }
    id = std::move(fresh);
    object = nullptr;
    return S_OK;
  }
  // The column's value: the ID's text, or null.
  Variant value() const {
    const std::u16string k = key();
    return k.empty() ? Variant::null() : Variant(Bstr(k));
  }
  CountedLink counted(CountedKind kind) const { return {kind, stored, key()}; }
};

// A column's value; a column the table lacks (index -1) reads as empty.
inline HRESULT column_value(IRowBuffer* row, LONG index, Variant& value) {
  value = Variant();
  if (index < 0) return S_OK;
  return row->get_Value(index, value.put());
}

// The catalog's name rules for a new entry of a level (IPCatUtils of the
// environment's "PCatEnvironment", as the manager found it): E_INVALIDARG
// with the rules' text, as the class `progid` reports on `iid`, for a name
// they refuse.
HRESULT check_new_name(ICDBManager* manager, IProductEnvironment* environment, pcatEntryLevel level, BSTR name,
                       std::u16string_view progid, REFIID iid);

// The entry types' manager of the catalog environment, for a link's fetch.
HRESULT fetch_entry_type(IPCatEnvironment* catalog, Link<IPCatEntryType>& link);
// The library's spatial reference, database or file of a link's ID.
HRESULT fetch_spatial_ref(IProductEnvironment* environment, Link<ICKBSpatialRef>& link);
HRESULT fetch_database(IProductEnvironment* environment, Link<ICKBDatabase>& link);
HRESULT fetch_file(IProductEnvironment* environment, Link<ICKBFile>& link);

}  // namespace drav::catalog
