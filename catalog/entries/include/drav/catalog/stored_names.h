// The name check of a commit against other writers' rows: the managers of
// the levels that read their whole table once and then check new names
// against their cache alone run it inside the commit, under the lock every
// commit of the table takes (ManagerCore::check_before_insertions_), so
// that two writers of one name under one parent cannot both store it.
#pragma once

#include <string_view>

#include <drav/cdb/ManagerCore.h>

namespace drav::catalog {

// Before a commit writes new entries, the names (under their parents) of
// the stored rows this manager does not hold are read, and a new entry
// whose key one of them holds fails the commit with the duplicate-name
// error, nothing written. `parented` says whether the table has PARENTID.
HRESULT refuse_names_stored_elsewhere(drav::cdb::ManagerCore& core, bool parented, std::u16string_view progid,
                                      REFIID iid);

}  // namespace drav::catalog
