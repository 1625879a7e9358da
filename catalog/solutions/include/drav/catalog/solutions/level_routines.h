// What the solution and series managers do alike: list the cached entries
// the current user may see, delete an entry's children before it, and
// refuse to store a new entry whose name another writer stored since the
// table was read (stored_names.h).
#pragma once

#include <set>

#include <drav/cdb/ManagerCore.h>

#include "drav/catalog/PCatEntryCollections.h"
#include "drav/catalog/entry_support.h"
#include "drav/catalog/stored_names.h"

namespace drav::catalog {

// A new collection of every cached entry of the level that is not pending
// deletion and that the manager's visibility rule shows, in key order.
template <typename Collection, typename Level, typename Admin, typename Out, typename Manager>
HRESULT list_visible(Manager& manager, const drav::cdb::ManagerCore& core, Out** out) {
  drav::cdb::ComPtr<Collection> list = orvane::com::make_object<Collection>();
  if (!list) return E_OUTOFMEMORY;
  for (const auto& [key, object] : core.live()) {
    if (!object) continue;
    drav::cdb::ComPtr<Level> entry;
    if (FAILED(object->QueryInterface(Level::iid, entry.put_void())) || !entry) continue;
    if (!manager.IsEntryVisibleToCurrentUser(entry.get())) continue;
    if (HRESULT hr = static_cast<Admin*>(list.get())->Add(entry.get()); FAILED(hr)) return hr;
  }
  return list->QueryInterface(Out::iid, reinterpret_cast<void**>(out));
}

// Deletes each child of a list, in list order, through `remove`; the first
// failure stops it (what went before stays deleted). S_FALSE, with nothing
// deleted, when there are children and the descendants are not to go.
template <typename Item, typename List, typename Remove>
HRESULT delete_children(List* children, VARIANT_BOOL descendants, Remove&& remove) {
  LONG count = 0;
  if (children)
    if (HRESULT hr = children->get_Count(&count); FAILED(hr)) return hr;
  if (count > 0 && descendants == VARIANT_FALSE) return S_FALSE;
  for (LONG i = 0; i < count; ++i) {
    drav::cdb::ComPtr<Item> child;
    if (HRESULT hr = children->Item(i, child.put()); FAILED(hr)) return hr;
    if (!child) continue;
    if (HRESULT hr = remove(child.get()); FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace drav::catalog
