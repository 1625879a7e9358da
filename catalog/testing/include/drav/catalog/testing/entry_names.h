// What the catalog fixtures' tests compare entries by: an entry's name and
// an object's GFID as text (empty for none), for a fixture to derive from.
#pragma once

#include <string>

#include <Ondrel/catalog.h>
#include <drav/cdb/support.h>
#include <drav/cdb/testing/manager_fixture.h>

namespace drav::catalog::testing {

struct EntryNames {
  static std::string name_of(IPCatEntry* entry) {
    drav::cdb::Bstr name;
    if (entry) entry->get_Name(name.put());
    return name.utf8();
  }
  static std::string gfid_of(ICDBObject* object) {
    return object ? orvane::com::to_utf8(drav::cdb::testing::key_of(object)) : std::string();
  }
};

}  // namespace drav::catalog::testing
