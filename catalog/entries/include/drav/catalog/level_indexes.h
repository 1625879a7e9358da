// The indexes of the catalog classes' level tables (each class's series,
// products, instances and areas of interest): every column the managers
// look rows up by, so that a look-up by ID, the children of a parent and a
// name under a parent are found without reading the table.
//
//   "GFID"                   GetRowByID, the rows of a commit read back
//   "PARENTID, UPPER(NAME)"  a parent's children; a name under a parent,
//                            compared without regard to letter case
//
// A class makes them with its tables; a library of an earlier release
// gets them through the level managers' upgrade to kLevelTableVersion.
#pragma once

#include <string_view>

#include <drav/cdb/support.h>

namespace drav::catalog {

// The version the level managers write once their tables have the indexes.
inline constexpr tagCDBVersionData kLevelTableVersion{9, 3, 0, 1400};

// Makes the indexes the table (or feature class) lacks; S_OK with nothing
// made for a table whose database keeps no indexes (no ITableIndexes).
HRESULT index_level_table(IUnknown* table);

// The same for the level table of every catalog class in the workspace
// whose name ends in `suffix` ("_SERIES", ..., "_AOI" for feature classes).
HRESULT index_level_tables(IWorkspace* workspace, std::u16string_view suffix, bool feature_classes);

}  // namespace drav::catalog
