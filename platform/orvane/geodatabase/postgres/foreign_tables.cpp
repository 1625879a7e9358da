// Tables that other software wrote into the database (ogr2ogr, psql, ...):
// the server's own catalog describes them, ours does not. They are read as
// that catalog says (column types mapped onto field types, the PostGIS
// column as the shape field, a one-column integer primary key as the
// object ID) and are never written through a workspace: nothing would keep
// what this library needs to know of them.
#include <cstdlib>

#include "failure.h"
#include "catalog.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geometry/factory.h"

namespace orvane::geodatabase::detail::pg {
namespace {

// Plain and partitioned tables outside the server's and this library's own
// schemas, not made by an extension (PostGIS's spatial_ref_sys) and not
// registered in our catalog (when the database has one: a statement naming
// a table that is not there is refused as a whole). Gives owner, name,
// whether it has a PostGIS column, and its oid.
std::string foreign_tables_sql(Connection& c) {
  std::string sql =
      "SELECT n.nspname, c.relname, EXISTS (SELECT 1 FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attnum > 0 "
      "AND NOT a.attisdropped AND a.atttypid = to_regtype('geometry')), c.oid "
      "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
      "WHERE c.relkind IN ('r', 'p') AND NOT c.relispartition "
      "AND n.nspname NOT IN ('information_schema', 'drav_catalog') AND n.nspname NOT LIKE 'pg\\_%' "
      "AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_class'::regclass AND d.objid = c.oid "
      "AND d.deptype = 'e')";
  if (has_catalog(c))
    sql += " AND NOT EXISTS (SELECT 1 FROM drav_catalog.datasets r WHERE r.owner = n.nspname AND r.name = c.relname)";
  return sql;
}

// The field type of a column by the name of its type, and how it is read
// so that value_from_text takes it.
struct ColumnKind {
  halvexFieldType type;
  bool as_text = false;  // read through ::text (types no field type holds)
  bool as_timestamp = false;
};

ColumnKind kind_of(const std::string& type) {
  if (type == "int2") return {halvexFieldTypeSmallInteger};
  if (type == "int4") return {halvexFieldTypeInteger};
  if (type == "float4") return {halvexFieldTypeSingle};
  // 64-bit integers have no field type of their own; a double holds them
  // to 2^53.
  if (type == "int8" || type == "float8" || type == "numeric") return {halvexFieldTypeDouble};
  if (type == "varchar" || type == "bpchar" || type == "text" || type == "name") return {halvexFieldTypeString};
  if (type == "date" || type == "timestamp" || type == "timestamptz") return {halvexFieldTypeDate, false, true};
  if (type == "bytea") return {halvexFieldTypeBlob};
  if (type == "geometry") return {halvexFieldTypeGeometry};
  return {halvexFieldTypeString, true};
}

}  // namespace

std::optional<DatasetEntry> find_foreign_table(Connection& c, const std::string& owner, const std::string& name) {
  // As for our own: a name without an owner is the connected user's.
  Result r = c.exec(foreign_tables_sql(c) +
                        " AND upper(c.relname) = upper($1) AND CASE WHEN $2::text IS NULL THEN n.nspname = "
                        "current_user ELSE lower(n.nspname) = lower($2) END "
                        "ORDER BY c.relname = $1 DESC, n.nspname = $2 DESC, n.nspname LIMIT 1",
                    {name, owner.empty() ? Param() : Param(owner)});
  if (r.rows() == 0) return std::nullopt;
  return DatasetEntry{r.text(0, 0), r.text(0, 1), r.text(0, 2) == "t", false};
}

std::vector<DatasetEntry> list_foreign_tables(Connection& c, bool feature_classes) {
  // Only those that open: a listing that a table without object IDs
  // broke would hide every other one.
  Result r = c.exec("SELECT owner, name FROM (" + foreign_tables_sql(c) + ") t (owner, name, features, id) "
                    "WHERE features = $1 AND EXISTS (SELECT 1 FROM pg_index i JOIN pg_attribute a ON a.attrelid = "
                    "i.indrelid AND a.attnum = i.indkey[0] WHERE i.indrelid = t.id AND i.indisprimary AND "
                    "i.indnatts = 1 AND a.atttypid IN ('int4'::regtype, 'int8'::regtype))",
                    {std::string(feature_classes ? "t" : "f")});
  std::vector<DatasetEntry> out;
  for (int i = 0; i < r.rows(); ++i) out.push_back({r.text(i, 0), r.text(i, 1), feature_classes, false});
  return out;
}

SchemaPtr load_foreign_schema(Connection& c, const DatasetEntry& d) {
  Result cols = c.exec(
      "SELECT a.attname, t.typname, a.attnotnull, a.atttypmod, "
      "EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = a.attrelid AND i.indisprimary AND i.indnatts = 1 "
      "AND i.indkey[0] = a.attnum) "
      "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
      "WHERE a.attrelid = (SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
      "WHERE n.nspname = $1 AND c.relname = $2) AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
      {d.owner, d.name});
  auto s = new_schema(c, d, cols.rows() > 0);
  for (int i = 0; i < cols.rows(); ++i) {
    FieldDef f;
    std::string column = cols.text(i, 0);
    f.name = com::to_u16(column);
    ColumnKind kind = kind_of(cols.text(i, 1));
    f.type = kind.type;
    f.nullable = cols.text(i, 2) != "t";
    if (f.type == halvexFieldTypeString && !kind.as_text) {
      int modifier = std::atoi(cols.text(i, 3).c_str());
      f.length = modifier > 4 ? modifier - 4 : 0;  // varchar(n) and char(n) keep n + 4
    }
    bool key = cols.text(i, 4) == "t";
    std::string read = c.quote_name(column);
    if (key && s->oid < 0 && (f.type == halvexFieldTypeInteger || cols.text(i, 1) == "int8")) {
      f.type = halvexFieldTypeOID;
      f.nullable = false;
      f.editable = false;
      f.required = true;
      s->oid = static_cast<int>(s->fields.size());
    } else if (f.type == halvexFieldTypeGeometry) {
      if (s->shape >= 0) {
        // One shape field per feature class; the others read as their text.
        f.type = halvexFieldTypeString;
        kind.as_text = true;
      } else {
        Result g = c.exec("SELECT type, coord_dimension, srid FROM geometry_columns WHERE f_table_schema = $1 "
                          "AND f_table_name = $2 AND f_geometry_column = $3",
                          {d.owner, d.name, column});
        std::string type = g.rows() ? g.text(0, 0) : "GEOMETRY";
        f.has_z = g.rows() && (std::atoi(g.text(0, 1).c_str()) >= 3 || (!type.empty() && type.back() == 'Z'));
        if (!type.empty() && type.back() == 'Z') type.pop_back();
        f.geometry_type = shape_type_from_name(type);
        f.srs_id = g.rows() ? std::atoi(g.text(0, 2).c_str()) : 0;
        com::ComPtr<ISpatialReference> sr;
        if (f.srs_id <= 0 || FAILED(geometry::create_spatial_reference(f.srs_id, sr.put()))) {
          sr.reset();
          geometry::create_unknown_coordinate_system(sr.put());
        }
        f.spatial_reference = sr;
        f.required = true;
        s->shape = static_cast<int>(s->fields.size());
      }
    }
    if (kind.as_text) read += "::text";
    if (kind.as_timestamp) read += "::timestamp(0)";
    s->quoted_columns.push_back(std::move(read));
    s->fields.push_back(std::move(f));
  }
  if (s->oid < 0)
    fail(ORV_E_NOT_SUPPORTED, "\"" + d.owner + "." + d.name +
                                  "\" has no one-column integer primary key, which a table needs for its object IDs");
  s->feature_class = s->shape >= 0;
  return s;
}

}  // namespace orvane::geodatabase::detail::pg
