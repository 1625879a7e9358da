// What the host's catalog and extraction commands share of the catalog:
// an entry's name, "::" path and level, the entry of a path, and the first
// item of a collection that a test accepts.
#pragma once

#include <string>

#include <Ondrel.h>

#include "host_support.h"

namespace dravhost {

inline std::string name_of(ICDBNamedObject* object) {
  orvane::com::Bstr name;
  if (object) object->get_Name(name.put());
  return name.utf8();
}

inline std::string path_of(IPCatEntry* entry) {
  orvane::com::ComPtr<IPCatID> id;
  orvane::com::Bstr path;
  if (entry && SUCCEEDED(entry->get_PCatID(id.put())) && id) id->get_Path(path.put());
  return path.utf8();
}

inline pcatEntryLevel level_of(IPCatEntry* entry) {
  orvane::com::ComPtr<IPCatID> id;
  pcatEntryLevel level = pcatELOther;
  if (entry && SUCCEEDED(entry->get_PCatID(id.put())) && id) id->get_EntryLevel(&level);
  return level;
}

// The catalog's entry of a path, or a Failure saying why there is none.
inline orvane::com::ComPtr<IPCatEntry> catalog_entry(IPCatEnvironment* catalog, const std::string& path) {
  require_utf8(path, "the path");
  orvane::com::ComPtr<IPCatEntry> found;
  const HRESULT hr = catalog->GetPCatEntryByPath(orvane::com::Bstr(path), found.put());
  if (FAILED(hr)) throw Failure{"'" + shown(path) + "' cannot be looked up: " + hr_text(hr)};
  if (!found) throw Failure{"the catalog has no entry " + shown(path)};
  return found;
}

// The first item of a collection that `match` accepts, or null; an item that
// cannot be read is passed over. A count that cannot be read is a Failure
// saying `uncounted`.
template <typename Item, typename Collection, typename Match>
orvane::com::ComPtr<Item> first_item(Collection* all, const std::string& uncounted, Match&& match) {
  LONG n = 0;
  check(all->get_Count(&n), uncounted);
  for (LONG i = 0; i < n; ++i) {
    orvane::com::ComPtr<Item> item;
    if (SUCCEEDED(all->Item(i, item.put())) && item && match(item.get())) return item;
  }
  return nullptr;
}

}  // namespace dravhost
