// A table description as the SQLite backend writes it into SQL: quoted
// names and the GeoPackage column types (see schema_sql.h).
#include "schema_sql.h"

#include "failure.h"
#include "orvane/geodatabase/errors.h"
#include "sqlite.h"

namespace orvane::geodatabase::detail {

// Turns a table description into SQL text: the quoted names are built once and kept on the schema,
// in the order of its fields, so that statements can pick a column by field index. They have to be
// prepared again after the table's name or fields change.
void TableSchema::prepare_sql() {
  quoted_name = quote_identifier(name);
  quoted_columns.clear();
  for (const auto& f : fields) quoted_columns.push_back(quote_identifier(f.name));
}

std::string column_type_sql(const FieldDef& f) {
  switch (f.type) {
    case halvexFieldTypeSmallInteger: return "SMALLINT";
    case halvexFieldTypeInteger: return "MEDIUMINT";
    case halvexFieldTypeSingle: return "FLOAT";
    case halvexFieldTypeDouble: return "DOUBLE";
    case halvexFieldTypeString:
      // A length of 50 gives TEXT(50); zero or less gives plain TEXT, with no length declared.
      return f.length > 0 ? "TEXT(" + std::to_string(f.length) + ")" : std::string("TEXT");
    case halvexFieldTypeDate: return "DATETIME";
    case halvexFieldTypeOID: return "INTEGER";
    case halvexFieldTypeGeometry: return geometry_type_name(f.geometry_type);
    case halvexFieldTypeBlob: return "BLOB";
    case halvexFieldTypeGUID:
    case halvexFieldTypeGlobalID: return "TEXT(38)";
    default: fail(ORV_E_FIELD_INVALID, "Field type " + std::to_string(f.type) + " cannot be stored");
  }
}

}  // namespace orvane::geodatabase::detail
