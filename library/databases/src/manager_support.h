// What the three managers of this group do alike: open their table once,
// look a record up (cache, then table unless the cache is complete), read
// every row into the cache, and list the cache into a new collection.
#pragma once

#include <drav/cdb/CDBManagerImpl.h>
#include <orvane/com/object.h>

namespace drav::databases::detail {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// The table of the manager, opened at most once. A library without it
// leaves the manager without a table: every step that needs it is E_POINTER.
template <typename Manager>
HRESULT open_once(Manager* manager, cdb::ManagerCore& core) {
  if (core.loaded_ == VARIANT_TRUE) return S_OK;
  if (HRESULT hr = manager->OpenTable(); FAILED(hr)) return hr;
  core.loaded_ = VARIANT_TRUE;
  return S_OK;
}

// Every row of the table into the cache. A row whose record is cached
// already is skipped, so a record with unsaved changes keeps them.
template <typename Record, typename Manager>
HRESULT load_all_rows(Manager* manager, cdb::ManagerCore& core) {
  if (!core.table_) return E_POINTER;
  if (core.filter_) {
    core.filter_->put_WhereClause(Bstr(u""));
    core.filter_->put_SubFields(Bstr(u"*"));
  }
  ComPtr<ICursor> cursor;
  if (HRESULT hr = core.table_->Search(core.filter_.get(), VARIANT_FALSE, cursor.put()); FAILED(hr)) return hr;
  if (!cursor) return E_POINTER;
  LONG gfid = -1;
  if (HRESULT hr = cursor->FindField(Bstr(u"GFID"), &gfid); FAILED(hr)) return hr;
  for (;;) {
    ComPtr<IRow> row;
    if (cursor->NextRow(row.put()) != S_OK || !row) break;
    Bstr key;
    if (gfid >= 0)
      if (HRESULT hr = cdb::read_text_or_clear(row.get(), gfid, key); FAILED(hr)) return hr;
    if (!key.is_null() && core.cache_.count(std::u16string(key.view()))) continue;
    ComPtr<Record> record = orvane::com::make_object<Record>();
    if (!record) return E_OUTOFMEMORY;
    if (HRESULT hr = record->InitFromRow(manager, core.environment_, row.get()); FAILED(hr)) return hr;
  }
  return S_OK;
}

// The record of an ID: S_OK with it, S_FALSE and null when there is none.
template <typename Record, typename I, typename Manager>
HRESULT lookup(Manager* manager, cdb::ManagerCore& core, IUID* id, I** out) {
  ComPtr<ICDBObject> cached;
  HRESULT hr = manager->GetCachedObject(id, cached.put());
  if (hr != S_OK) return hr;
  if (cached) return cached->QueryInterface(I::iid, reinterpret_cast<void**>(out));
  if (core.complete_cache_ == VARIANT_TRUE) return S_FALSE;
  if (!core.table_) return E_POINTER;
  ComPtr<IRowBuffer> row;
  hr = manager->GetRowByID(id, row.put());
  if (hr != S_OK) return hr;
  ComPtr<Record> record = orvane::com::make_object<Record>();
  if (!record) return E_OUTOFMEMORY;
  if (HRESULT h = record->InitFromRow(manager, core.environment_, row.get()); FAILED(h)) return h;
  return record->QueryInterface(I::iid, reinterpret_cast<void**>(out));
}

// A new collection of every record that is not marked deleted; the first
// listing reads the whole table and makes the cache complete.
template <typename Record, typename Collection, typename I, typename Manager>
HRESULT list_all(Manager* manager, cdb::ManagerCore& core, I** out) {
  ComPtr<Collection> collection = orvane::com::make_object<Collection>();
  if (!collection) return E_OUTOFMEMORY;
  if (core.complete_cache_ != VARIANT_TRUE)
    if (HRESULT hr = load_all_rows<Record>(manager, core); FAILED(hr)) return hr;
  ICDBObjectCollection* as_collection = collection.get();
  if (HRESULT hr = manager->GetAllCached(&as_collection); FAILED(hr)) return hr;
  core.complete_cache_ = VARIANT_TRUE;
  return collection->QueryInterface(I::iid, reinterpret_cast<void**>(out));
}

}  // namespace drav::databases::detail
