// How the remote workspaces keep their tables on PostgreSQL.
//
// Each user's tables live in a schema named after the user (owners are
// schemas). What the server's own catalog cannot say about a table (its
// field types as the library knows them, aliases, defaults, the spatial
// reference of its shape field, whether it is a feature class) is kept in
// the schema "drav_catalog": one row per dataset in "datasets", one per
// field in "fields". Everyone may read those rows; row-level security lets
// a user add, change or delete only the rows of his own datasets.
//
// Values travel as text (libpq's text format): numbers in decimal, dates as
// "YYYY-MM-DD HH:MM:SS", blobs and shapes as bytea in hex (shapes as ISO WKB
// through ST_GeomFromWKB and ST_AsBinary).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "connection.h"
#include "schema.h"

namespace orvane::geodatabase::detail::pg {

inline constexpr const char* kCatalogSchema = "drav_catalog";

// Creates the catalog when the database has none (needs the right to
// create schemas in the database; another session creating it at the same
// time is waited for). Does nothing when it is there.
// A catalog of an earlier release that the connected user does not own is
// refused (E_ACCESSDENIED) where it lacks tables this release writes.
void ensure_catalog(Connection& c);
bool has_catalog(Connection& c);
// Whether the catalog has the table "drav_catalog.<table>".
bool catalog_has(Connection& c, const char* table);
// Whether the catalog has every table and column this release reads.
bool catalog_layout_current(Connection& c);
// Adds what a catalog of an earlier release lacks, when the connected user
// may (its owner); does nothing otherwise.
void upgrade_catalog(Connection& c);

struct DatasetEntry {
  std::string owner;
  std::string name;  // as stored
  bool feature_class = false;
  // Registered in our catalog; a table that other software wrote is not,
  // and is read-only.
  bool described = true;
};

// The dataset of that name (letter case ignored): of `owner` when one is
// given, else the connected user's own. A table of ours comes before one
// that other software wrote.
std::optional<DatasetEntry> find_dataset(Connection& c, const std::string& owner, const std::string& name);
// Every dataset (of one kind), by name and owner.
std::vector<DatasetEntry> list_datasets(Connection& c, bool feature_classes);

// The table's description (quoted names filled in for PostgreSQL): from
// our catalog, or for a table other software wrote from the server's;
// throws ORV_E_DATASET_NOT_FOUND when it is not there.
SchemaPtr load_schema(Connection& c, const DatasetEntry& d);

// A description of the dataset to fill in, its names set;
// ORV_E_DATASET_NOT_FOUND unless `found`.
std::shared_ptr<TableSchema> new_schema(Connection& c, const DatasetEntry& d, bool found);

// Tables other software wrote (foreign_tables.cpp), found, listed and
// described as above. Such a table needs a one-column integer primary key
// (ORV_E_NOT_SUPPORTED otherwise); its first PostGIS column is the shape.
std::optional<DatasetEntry> find_foreign_table(Connection& c, const std::string& owner, const std::string& name);
std::vector<DatasetEntry> list_foreign_tables(Connection& c, bool feature_classes);
SchemaPtr load_foreign_schema(Connection& c, const DatasetEntry& d);

// Creates the table in the owner's schema and registers it and its fields.
// The caller runs it inside one transaction.
void create_table(Connection& c, const std::string& owner, const TableSchema& schema);
// Adds a column for the field (filled with its default value, or new
// GUIDs for a global ID field, before NOT NULL applies) and registers it
// after the table's other fields; deletes a column and its registration.
// The caller runs each inside one transaction.
void add_column(Connection& c, const DatasetEntry& d, const FieldDef& f);
void drop_column(Connection& c, const DatasetEntry& d, const FieldDef& f);
bool has_rows(Connection& c, const DatasetEntry& d);
// Drops the table and its registration (inside one transaction).
void drop_table(Connection& c, const DatasetEntry& d);

// What the connected user may do with a table (halvexSQLPrivilege bits):
// none without the use of its owner's schema.
long table_privileges(Connection& c, const DatasetEntry& d);

// The column type of a field in CREATE TABLE.
std::string column_type(const FieldDef& f);

// A value for a statement parameter (nullopt for NULL) and back. Shapes go
// as WKB in hex; the statement wraps their parameter (value_placeholder).
Param value_text(const FieldDef& f, const VARIANT& v);
void value_from_text(const FieldDef& f, const char* text, int length, VARIANT* out);
// "$n", or the expression that turns parameter n into the field's column type.
std::string value_placeholder(const FieldDef& f, int n);
// The select-list expression that reads a column as value_from_text expects.
std::string select_expression(const FieldDef& f, const std::string& quoted_column);

}  // namespace orvane::geodatabase::detail::pg
