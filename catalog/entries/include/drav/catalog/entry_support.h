// What the catalog templates share and keep out of their headers: name
// keys, the permission-path rule of visibility, the comparison of two
// entries' places in the tree, and the entries' key interface.
#pragma once

#include <string>
#include <string_view>

#include <drav/cdb/support.h>

#include <Ondrel/catalog.h>

// The name key of a catalog entry as its manager keeps it (see
// name_key): asked of the manager's own entries when their names are
// re-indexed after a Cancel or a refresh.
struct IPCatEntryKeyAdmin : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("EC8DF19A-3AC8-4DDE-84B3-754DA9C07674");
  // The key (not yet upper-cased); S_FALSE and a null text before the
  // entry is initialised.
  virtual HRESULT get_NameKey(BSTR* key) = 0;
  // The parent's GFID key in the name key; S_FALSE and an empty text for
  // an entry without a parent.
  virtual HRESULT get_ParentKey(std::u16string* key) = 0;

 protected:
  ~IPCatEntryKeyAdmin() = default;
};

// The catalog environment ("PCatEnvironment") of a catalog manager, which
// the manager looked up once when it was initialised: its entries take it
// from there instead of each looking it up by name. S_FALSE and null when
// `environment` is not the manager's product environment or the manager
// found none.
struct IPCatManagerCatalog : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("3E69459A-9F9F-4A98-B523-E04634035153");
  virtual HRESULT GetCatalogEnvironment(IProductEnvironment* environment, IPCatEnvironment** catalog) = 0;

 protected:
  ~IPCatManagerCatalog() = default;
};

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
