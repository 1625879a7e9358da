// A table description in SQLite SQL: what the SQLite backend writes for the
// fields of schema.h.
#pragma once

#include <string>

#include "schema.h"

namespace orvane::geodatabase::detail {

// Column type written into CREATE TABLE / ALTER TABLE for a field (the
// GeoPackage data type names).
std::string column_type_sql(const FieldDef& field);

}  // namespace orvane::geodatabase::detail
