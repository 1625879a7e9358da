// What the catalog templates share and keep out of their headers: name
// keys, the permission-path rule of visibility, the comparison of two
// entries' places in the tree, and the entries' key interface.
#pragma once

#include <string>
#include <string_view>

#include <drav/cdb/support.h>

#include <Ondrel/catalog.h>
#include <drav/catalog/idl/entries.h>

namespace drav::catalog {

// The catalog environment of `environment` for an object of `manager`: the
// manager's (IPCatManagerCatalog), else the component "PCatEnvironment"
// looked up by name; S_OK and null when there is none. Held without a
// reference by the callers: the environment outlives its managers and
// their objects.
HRESULT catalog_of(ICDBManager* manager, IProductEnvironment* environment, IPCatEnvironment*& catalog);

// An entry's name key: the name, then "_" and the parent's GFID key when the
// entry has a parent with an ID.
std::u16string name_key(std::u16string_view name, std::u16string_view parent_key);
// The form a manager keeps a key in: upper-cased with the platform's
// letter-case mapping, so that keys differing only in case are one key.
std::u16string upper_key(std::u16string_view key);
// upper_key(name_key(name, parent_key)), made as one text.
std::u16string upper_name_key(std::u16string_view name, std::u16string_view parent_key);
// A hash of texts that looks up views without making a text of them.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::u16string_view text) const noexcept { return std::hash<std::u16string_view>{}(text); }
};

// Whether a grant on path `granted` shows the entry of path `entry`: a
// grant covers its entry and everything below it, and shows the entries
// above it, the way to what it covers. So it shows the entry when it names
// the entry, one of the entry's ancestors or one of its descendants: the
// shorter path is the first whole "::" levels of the longer one (letter
// case as stored).
bool grant_reaches(std::u16string_view granted, std::u16string_view entry);

// Where the entry of ID `theirs` stands relative to the entry of ID `ours`
// (entries whose own IDs differ): *result is left as it is (Unrelated) for
// entries of different solutions.
HRESULT compare_pcat_ids(IPCatID* ours, IPCatID* theirs, pcatEntryCompare* result);

// The UIDs of two levels' pairs are the same UID value (both present).
HRESULT same_uid(IUID* a, IUID* b, bool& same);

}  // namespace drav::catalog
