// Tables of a workspace document (a schema document of the library or a
// data model's) imported into a test workspace, for the tests of the
// managers that keep their rows in them.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include <orvane/geodatabase/interfaces/workspaces.h>

namespace drav::cdb::testing {

// Imports the tables of `document` named in `names` (each must be there)
// into `workspace`; fails the test where the import fails.
void import_tables(IWorkspace* workspace, const std::string& document,
                   std::initializer_list<std::u16string_view> names);

}  // namespace drav::cdb::testing
