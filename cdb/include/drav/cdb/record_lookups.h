// The lookups of a manager whose records are read one at a time: a record
// by ID (cache, then the table unless the cache is complete), every row of
// the table into the cache, and the cache listed into a new collection.
// Each is called from a member of the manager with its ManagerCore.
#pragma once

#include <string>

#include <orvane/com/object.h>

#include "drav/cdb/ManagerCore.h"
#include "drav/cdb/row_walk.h"
#include "drav/cdb/support.h"

namespace drav::cdb {

// Whether a row whose GFID is `key` is left as its cached record (which
// keeps its unsaved changes) rather than read afresh. The cache holds GUID
// texts in upper case, and other writers may store them in lower case.
struct KeepCached {
  const ManagerCore& core;
  bool operator()(const Bstr& key) const { return !key.empty() && core.cached_for_load(gfid_key(key.view())); }
};

// Every row of the table into the cache as a new Record, but those that
// `keep` leaves as they are. A failing fetch fails the load (the rows read
// so far stay cached, and a later load reads the rest).
template <typename Record, typename Manager, typename Keep>
HRESULT load_all_rows(Manager* manager, ManagerCore& core, Keep&& keep) {
  if (!core.table()) return E_POINTER;
  return walk_rows(core.table(), {.filter = core.filter_.get(), .subfields = u"*"}, {kGfidField},
                   [&](const WalkedRow& walked) -> HRESULT {
                     Bstr key;
                     if (HRESULT hr = walked.text_if_found(0, key); FAILED(hr)) return hr;
                     if (keep(key)) return S_OK;
                     ComPtr<Record> record = orvane::com::make_object<Record>();
                     if (!record) return E_OUTOFMEMORY;
                     const HRESULT hr = record->InitFromRow(manager, core.environment(), walked.row);
                     return FAILED(hr) ? hr : S_OK;
                   });
}

// The record of an ID: S_OK with it, S_FALSE and null when there is none.
template <typename Record, typename I, typename Manager>
HRESULT lookup(Manager* manager, ManagerCore& core, IUID* id, I** out) {
  ComPtr<ICDBObject> cached;
  HRESULT hr = manager->GetCachedObject(id, cached.put());
  if (hr != S_OK) return hr;
  if (cached) return cached->QueryInterface(I::iid, reinterpret_cast<void**>(out));
  if (core.complete_cache()) return S_FALSE;
  if (!core.table()) return E_POINTER;
  ComPtr<IRowBuffer> row;
  hr = manager->GetRowByID(id, row.put());
  if (hr != S_OK) return hr;
  ComPtr<Record> record = orvane::com::make_object<Record>();
  if (!record) return E_OUTOFMEMORY;
  if (HRESULT h = record->InitFromRow(manager, core.environment(), row.get()); FAILED(h)) return h;
  return record->QueryInterface(I::iid, reinterpret_cast<void**>(out));
}

// A new collection of every record that is not marked deleted; the first
// listing reads the whole table (load_all_rows with `keep`) and makes the
// cache complete, only once every row has been read.
template <typename Record, typename Collection, typename I, typename Manager, typename Keep>
HRESULT list_all(Manager* manager, ManagerCore& core, I** out, Keep&& keep) {
  ComPtr<Collection> collection = orvane::com::make_object<Collection>();
  if (!collection) return E_OUTOFMEMORY;
  if (!core.complete_cache())
    if (HRESULT hr = load_all_rows<Record>(manager, core, keep); FAILED(hr)) return hr;
  ICDBObjectCollection* as_collection = collection.get();
  if (HRESULT hr = manager->GetAllCached(&as_collection); FAILED(hr)) return hr;
  core.set_complete_cache(true);
  return collection->QueryInterface(I::iid, reinterpret_cast<void**>(out));
}

template <typename Record, typename Collection, typename I, typename Manager>
HRESULT list_all(Manager* manager, ManagerCore& core, I** out) {
  return list_all<Record, Collection>(manager, core, out, KeepCached{core});
}

// `each(IUID*)` for the GFID of every row of the open table whose `column`
// holds `key` (reading `subfields`, or every field when empty). A failing
// fetch fails the walk. A GFID that makes no UID fails it with
// `unmade_id`, or with the UID's own failure when that is S_OK.
template <typename Each>
HRESULT for_each_related(ManagerCore& core, std::u16string_view column, std::u16string_view key,
                         std::u16string_view subfields, Each&& each, HRESULT unmade_id = S_OK) {
  if (!core.table()) return E_POINTER;
  Bstr clause;
  if (HRESULT hr = guid_equals_clause(column, key, clause); FAILED(hr)) return hr;
  return walk_gfids(core.table(), {.where = clause.view(), .subfields = subfields},
                    [&](const WalkedRow&, const Bstr& text) -> HRESULT {
                      ComPtr<IUID> id;
                      if (HRESULT hr = new_uid(text.view(), id); FAILED(hr)) return unmade_id == S_OK ? hr : unmade_id;
                      const HRESULT hr = each(id.get());
                      return FAILED(hr) ? hr : S_OK;
                    });
}

}  // namespace drav::cdb
