// The lookups of a manager whose records are read one at a time: a record
// by ID (cache, then the table unless the cache is complete), every row of
// the table into the cache, and the cache listed into a new collection.
// Each is called from a member of the manager with its ManagerCore.
#pragma once

#include <set>
#include <string>
#include <vector>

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

// What a manager that caches its whole table does after another writer's
// commit: the reread of ManagerCore::clear (every row, or the rows written
// since its last mark) refreshes the cached records and reads in the rows
// no record holds; then the keys of every row tell which rows are still
// not cached (written by a commit the reread did not see), read in by key,
// and which cached records' rows are gone: those leave the cache unless
// pending.
template <typename Record, typename Manager>
HRESULT follow_whole_table(Manager* manager, ManagerCore& core) {
  if (!core.table()) return E_POINTER;
  auto load = [&](IRow* row) -> HRESULT {
    ComPtr<Record> record = orvane::com::make_object<Record>();
    if (!record) return E_OUTOFMEMORY;
    const HRESULT hr = record->InitFromRow(manager, core.environment(), row);
    return FAILED(hr) ? hr : S_OK;
  };
  if (HRESULT hr = core.clear(load); FAILED(hr)) return hr;
  std::set<std::u16string> stored;
  std::vector<std::u16string> missing;  // as stored
  if (HRESULT hr = walk_gfids(core.table(), {.subfields = u"GFID"}, {{u"GFID", true}},
                              [&](const WalkedRow&, const Bstr& key) {
                                if (key.empty()) return S_OK;
                                std::u16string cached = gfid_key(key.view());
                                if (!core.is_cached(cached)) missing.push_back(key.str());
                                stored.insert(std::move(cached));
                                return S_OK;
                              });
      FAILED(hr))
    return hr;
  constexpr std::size_t kKeysPerQuery = 250;
  for (std::size_t at = 0; at < missing.size(); at += kKeysPerQuery) {
    std::u16string list;
    for (std::size_t i = at; i < missing.size() && i < at + kKeysPerQuery; ++i)
      list += (i == at ? u"" : u", ") + sql_literal(missing[i]);
    const std::u16string clause = u"GFID IN (" + list + u")";
    if (HRESULT hr = walk_rows(core.table(), {.where = clause, .subfields = u"*"}, {kGfidField},
                               [&](const WalkedRow& walked) -> HRESULT {
                                 Bstr key;
                                 if (HRESULT h = walked.text_if_found(0, key); FAILED(h)) return h;
                                 return KeepCached{core}(key) ? S_OK : load(walked.row);
                               });
        FAILED(hr))
      return hr;
  }
  core.drop_unpending_except(stored);
  return S_OK;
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
