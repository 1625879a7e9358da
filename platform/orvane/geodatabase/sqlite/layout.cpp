// Creating and recognising the file layout of local workspaces.
//
// GEOPACKAGE PART (OGC 12-128r18, GeoPackage 1.2): application_id 'GPKG',
// user_version 10200, the tables gpkg_spatial_ref_sys (with the three
// required rows -1, 0 and 4326), gpkg_contents (one row per table:
// data_type 'attributes' for tables, 'features' for feature classes) and
// gpkg_geometry_columns (one row per feature class). Geometry values are
// GeoPackage binary. Tables have an INTEGER PRIMARY KEY AUTOINCREMENT OID
// column, so object IDs are never reused; tables created here also carry
// CHECK (OID <= 2147483647), because an OID is a 32-bit value. The extent
// in gpkg_contents grows with the shapes written; last_change is the time
// a table was created (both are informative in GeoPackage). Dates are
// stored in GeoPackage's DATETIME form "YYYY-MM-DDTHH:MM:SS.000Z"
// (dates.h), which GDAL reads without a conformance warning; the earlier
// "YYYY-MM-DD HH:MM:SS" of older files reads and compares as well.
//
// METADATA TABLES OF THIS LIBRARY (what GeoPackage cannot say). Names are
// compared without regard to case (COLLATE NOCASE); every row changes in
// the same transaction as the schema or data it describes.
//
//   orvane_tables: one row per table or feature class
//   | column          | type    | content                                       |
//   |-----------------|---------|-----------------------------------------------|
//   | table_name      | TEXT PK | the name as in gpkg_contents                  |
//   | object_class_id | INTEGER | ID of the object class, unique, from 1        |
//   | alias           | TEXT    | alias name; NULL: none                        |
//   | model_name      | TEXT    | data-model name; NULL: none                   |
//   | subtype_field   | TEXT    | name of the subtype field; NULL: no subtypes  |
//   | default_subtype | INTEGER | default subtype code                          |
//
//   orvane_fields: one row per column of a table created or altered here
//   | column       | type    | content                                          |
//   |--------------|---------|--------------------------------------------------|
//   | table_name   | TEXT    | the table (with column_name the primary key)     |
//   | column_name  | TEXT    | the column                                       |
//   | field_type   | INTEGER | halvexFieldType                                     |
//   | alias        | TEXT    | alias name; NULL: none                           |
//   | length       | INTEGER | characters of a string field (0: no limit)       |
//   | precision    | INTEGER | as given                                         |
//   | scale        | INTEGER | as given                                         |
//   | is_nullable  | INTEGER | 1 / 0                                            |
//   | editable     | INTEGER | 1 / 0                                            |
//   | required     | INTEGER | 1 / 0                                            |
//   | default_value| (any)   | the default in the column's stored form; NULL: none |
//   | domain_name  | TEXT    | name of the field's domain; NULL: none           |
//   | domain_fixed | INTEGER | 1 / 0                                            |
//   Columns without a row (tables written by other software) take their
//   type from the declared column type and default properties.
//
//   orvane_domains: one row per attribute domain of the workspace
//   | column         | type    | content                                        |
//   |----------------|---------|------------------------------------------------|
//   | domain_id      | INTEGER PK | ID handed out by AddDomain                  |
//   | name           | TEXT    | unique                                         |
//   | domain_type    | INTEGER | halvexDomainType                                  |
//   | field_type     | INTEGER | halvexFieldType of the values                     |
//   | description    | TEXT    |                                                |
//   | owner          | TEXT    |                                                |
//   | merge_policy   | INTEGER | halvexMergePolicyType                             |
//   | split_policy   | INTEGER | halvexSplitPolicyType                             |
//   | min_value      | (any)   | range domains: lower end, NULL when not set    |
//   | min_type       | INTEGER | VARTYPE of min_value                           |
//   | max_value      | (any)   | range domains: upper end                       |
//   | max_type       | INTEGER | VARTYPE of max_value                           |
//
//   orvane_coded_values: the codes of coded-value domains
//   | column     | type    | content                                            |
//   |------------|---------|----------------------------------------------------|
//   | domain_id  | INTEGER | the domain (with position the primary key)         |
//   | position   | INTEGER | order of the code, from 0                          |
//   | code       | (any)   | the code value (dates as stored dates)             |
//   | code_type  | INTEGER | VARTYPE of the code                                |
//   | name       | TEXT    | the code's name                                    |
//
//   orvane_subtypes: subtype codes of tables
//   | table_name TEXT | subtype_code INTEGER | subtype_name TEXT |  PK (table_name, subtype_code)
//
//   orvane_subtype_domains: domains assigned per subtype and field
//   | table_name TEXT | subtype_code INTEGER | column_name TEXT | domain_name TEXT |
//   PK (table_name, subtype_code, column_name)
//
//   orvane_grants: privileges granted on tables (ISQLPrivilege::Grant)
//   | table_name TEXT | grantee TEXT | privileges INTEGER (halvexSQLPrivilege bits) |
//   | with_grant INTEGER 1/0 |  PK (table_name, grantee)
#include "layout.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "connection.h"
#include "failure.h"
#include "orvane/geodatabase/errors.h"
#include "sqlite.h"

namespace orvane::geodatabase::detail {

bool looks_like_geopackage(sqlite3* db, std::string& why, int& rc) {
  why.clear();
  std::int64_t values[2] = {0, 0};
  const char* const pragmas[2] = {"PRAGMA application_id", "PRAGMA page_count"};
  for (int i = 0; i < 2; ++i) {
    sqlite3_stmt* s = nullptr;
    rc = sqlite3_prepare_v2(db, pragmas[i], -1, &s, nullptr);
    if (rc == SQLITE_OK) {
      rc = sqlite3_step(s);
      if (rc == SQLITE_ROW) {
        values[i] = sqlite3_column_int64(s, 0);
        rc = SQLITE_OK;
      }
      sqlite3_finalize(s);
    }
    if (rc != SQLITE_OK) break;
  }
  if ((rc & 0xFF) == SQLITE_NOTADB || (rc == SQLITE_OK && values[1] == 0)) {
    rc = SQLITE_OK;
    why = "is no SQLite database";
    return false;
  }
  if (rc != SQLITE_OK) {
    why = std::string("cannot be read: ") + sqlite3_errmsg(db);
    return false;
  }
  const auto id = static_cast<unsigned>(values[0]);
  if (id != kGpkgApplicationId && id != 0x47503130 /* GP10 */ && id != 0x47503131 /* GP11 */) {
    why = "is an SQLite database but no GeoPackage (its application id is not 'GPKG')";
    return false;
  }
  return true;
}

bool log_index_cannot_be_made(int rc) { return rc == SQLITE_READONLY_DIRECTORY || rc == SQLITE_READONLY_CANTINIT; }

std::string immutable_uri(const std::string& file) {
  std::string uri = "file:";
  for (char c : file) {
    if (c == '?' || c == '#' || c == '%') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
      uri += hex;
    } else {
      uri += c;
    }
  }
  return uri + "?immutable=1";
}

bool looks_like_geopackage(const std::string& file, std::string& why) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || ::access(file.c_str(), R_OK) != 0) {
    why = "cannot be read";
    return false;
  }
  // A connection of its own, which SQLite lets share the descriptors and
  // locks of the file with the process's other connections. Writable where
  // a connection of the workspace would be, so that a file left with a hot
  // journal is read as any opener reads it; it never checkpoints at close.
  std::string folder = std::filesystem::path(file).parent_path().string();
  if (folder.empty()) folder = ".";
  const bool writable = ::access(file.c_str(), W_OK) == 0 && ::access(folder.c_str(), W_OK) == 0;
  const int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
  bool yes = false;
  for (const bool immutable : {false, true}) {
    sqlite3* db = nullptr;
    int rc = immutable ? sqlite3_open_v2(immutable_uri(file).c_str(), &db, flags | SQLITE_OPEN_URI, nullptr)
                       : sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_extended_result_codes(db, 1);
      sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
      sqlite3_busy_timeout(db, busy_timeout_ms());
      yes = looks_like_geopackage(db, why, rc);
    } else {
      why = std::string("cannot be read: ") + sqlite3_errmsg(db);
    }
    sqlite3_close_v2(db);
    // A file of a folder this user may not write, with no log beside it.
    struct stat log;
    if (yes || writable || !log_index_cannot_be_made(rc) || ::stat((file + "-wal").c_str(), &log) == 0) break;
  }
  return yes;
}

namespace {

const char* const kGeopackageTables[] = {
    R"(CREATE TABLE gpkg_spatial_ref_sys (
  srs_name TEXT NOT NULL,
  srs_id INTEGER NOT NULL PRIMARY KEY,
  organization TEXT NOT NULL,
  organization_coordsys_id INTEGER NOT NULL,
  definition TEXT NOT NULL,
  description TEXT))",
    R"(CREATE TABLE gpkg_contents (
  table_name TEXT NOT NULL PRIMARY KEY,
  data_type TEXT NOT NULL,
  identifier TEXT UNIQUE,
  description TEXT DEFAULT '',
  last_change DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  min_x DOUBLE, min_y DOUBLE, max_x DOUBLE, max_y DOUBLE,
  srs_id INTEGER,
  CONSTRAINT fk_gc_r_srs_id FOREIGN KEY (srs_id) REFERENCES gpkg_spatial_ref_sys(srs_id)))",
    R"(CREATE TABLE gpkg_geometry_columns (
  table_name TEXT NOT NULL,
  column_name TEXT NOT NULL,
  geometry_type_name TEXT NOT NULL,
  srs_id INTEGER NOT NULL,
  z TINYINT NOT NULL,
  m TINYINT NOT NULL,
  CONSTRAINT pk_geom_cols PRIMARY KEY (table_name, column_name),
  CONSTRAINT uk_gc_table_name UNIQUE (table_name),
  CONSTRAINT fk_gc_tn FOREIGN KEY (table_name) REFERENCES gpkg_contents(table_name),
  CONSTRAINT fk_gc_srs FOREIGN KEY (srs_id) REFERENCES gpkg_spatial_ref_sys (srs_id)))",
};

const char* const kMetadataNames[] = {"orvane_tables",       "orvane_fields",   "orvane_domains",
                                      "orvane_coded_values", "orvane_subtypes", "orvane_subtype_domains",
                                      "orvane_grants"};

// In the order of kMetadataNames; each begins with "CREATE TABLE IF NOT EXISTS ".
const char* const kMetadataTables[] = {
    R"(CREATE TABLE IF NOT EXISTS orvane_tables (
  table_name TEXT NOT NULL PRIMARY KEY COLLATE NOCASE,
  object_class_id INTEGER NOT NULL UNIQUE,
  alias TEXT, model_name TEXT, subtype_field TEXT,
  default_subtype INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE TABLE IF NOT EXISTS orvane_fields (
  table_name TEXT NOT NULL COLLATE NOCASE,
  column_name TEXT NOT NULL COLLATE NOCASE,
  field_type INTEGER NOT NULL,
  alias TEXT,
  length INTEGER NOT NULL DEFAULT 0,
  precision INTEGER NOT NULL DEFAULT 0,
  scale INTEGER NOT NULL DEFAULT 0,
  is_nullable INTEGER NOT NULL DEFAULT 1,
  editable INTEGER NOT NULL DEFAULT 1,
  required INTEGER NOT NULL DEFAULT 0,
  default_value,
  domain_name TEXT COLLATE NOCASE,
  domain_fixed INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (table_name, column_name)))",
    R"(CREATE TABLE IF NOT EXISTS orvane_domains (
  domain_id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  domain_type INTEGER NOT NULL,
  field_type INTEGER NOT NULL,
  description TEXT, owner TEXT,
  merge_policy INTEGER NOT NULL, split_policy INTEGER NOT NULL,
  min_value, min_type INTEGER, max_value, max_type INTEGER))",
    R"(CREATE TABLE IF NOT EXISTS orvane_coded_values (
  domain_id INTEGER NOT NULL,
  position INTEGER NOT NULL,
  code, code_type INTEGER NOT NULL,
  name TEXT NOT NULL,
  PRIMARY KEY (domain_id, position)))",
    R"(CREATE TABLE IF NOT EXISTS orvane_subtypes (
  table_name TEXT NOT NULL COLLATE NOCASE,
  subtype_code INTEGER NOT NULL,
  subtype_name TEXT NOT NULL,
  PRIMARY KEY (table_name, subtype_code)))",
    R"(CREATE TABLE IF NOT EXISTS orvane_subtype_domains (
  table_name TEXT NOT NULL COLLATE NOCASE,
  subtype_code INTEGER NOT NULL,
  column_name TEXT NOT NULL COLLATE NOCASE,
  domain_name TEXT NOT NULL COLLATE NOCASE,
  PRIMARY KEY (table_name, subtype_code, column_name)))",
    R"(CREATE TABLE IF NOT EXISTS orvane_grants (
  table_name TEXT NOT NULL COLLATE NOCASE,
  grantee TEXT NOT NULL COLLATE NOCASE,
  privileges INTEGER NOT NULL,
  with_grant INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (table_name, grantee)))",
};

const char kWgs84Wkt[] =
    "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563,"
    "AUTHORITY[\"EPSG\",\"7030\"]],AUTHORITY[\"EPSG\",\"6326\"]],PRIMEM[\"Greenwich\",0,"
    "AUTHORITY[\"EPSG\",\"8901\"]],UNIT[\"degree\",0.0174532925199433,AUTHORITY[\"EPSG\",\"9122\"]],"
    "AXIS[\"Latitude\",NORTH],AXIS[\"Longitude\",EAST],AUTHORITY[\"EPSG\",\"4326\"]]";

void insert_srs(sqlite3* db, const char* name, long long id, const char* org, long long org_id,
                const char* definition, const char* description) {
  Statement s(db,
              "INSERT INTO gpkg_spatial_ref_sys (srs_name, srs_id, organization, organization_coordsys_id, "
              "definition, description) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  s.bind(1, std::string_view(name)).bind(2, static_cast<std::int64_t>(id)).bind(3, std::string_view(org));
  s.bind(4, static_cast<std::int64_t>(org_id)).bind(5, std::string_view(definition));
  s.bind(6, std::string_view(description));
  s.run();
}

}  // namespace

void create_layout(sqlite3* db) {
  exec(db, "PRAGMA application_id = " + std::to_string(kGpkgApplicationId));
  exec(db, "PRAGMA user_version = " + std::to_string(kGpkgUserVersion));
  exec(db, "BEGIN IMMEDIATE");
  try {
    for (const char* sql : kGeopackageTables) exec(db, sql);
    insert_srs(db, "Undefined cartesian SRS", -1, "NONE", -1, "undefined",
               "undefined cartesian coordinate reference system");
    insert_srs(db, "Undefined geographic SRS", 0, "NONE", 0, "undefined",
               "undefined geographic coordinate reference system");
    insert_srs(db, "WGS 84 geodetic", 4326, "EPSG", 4326, kWgs84Wkt,
               "longitude/latitude coordinates in decimal degrees on the WGS 84 spheroid");
    for (const char* sql : kMetadataTables) exec(db, sql);
    exec(db, "COMMIT");
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

MetadataState metadata_state(sqlite3* db, std::string& missing) {
  missing.clear();
  int found = 0;
  Statement has(db, "SELECT count(*) FROM main.sqlite_master WHERE type = 'table' AND name = ?1");
  for (const char* name : kMetadataNames) {
    has.reset();
    has.bind(1, std::string_view(name));
    has.step();
    if (has.int64(0) != 0) {
      ++found;
    } else {
      missing += (missing.empty() ? "" : ", ") + std::string(name);
    }
  }
  if (found == static_cast<int>(std::size(kMetadataNames))) return MetadataState::complete;
  return found == 0 ? MetadataState::absent : MetadataState::partial;
}

bool drop_temporary_metadata(sqlite3* db) {
  bool all = true;
  for (const char* name : kMetadataNames) {
    const std::string sql = "DROP TABLE IF EXISTS temp." + quote_identifier(std::string_view(name));
    all = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK && all;
  }
  return all;
}

void ensure_metadata(sqlite3* db, bool temporary) {
  static const std::string kCreate = "CREATE TABLE IF NOT EXISTS ";
  if (!temporary) drop_temporary_metadata(db);
  for (const char* sql : kMetadataTables) {
    std::string text(sql);
    text.replace(0, kCreate.size(),
                 temporary ? "CREATE TEMP TABLE IF NOT EXISTS " : "CREATE TABLE IF NOT EXISTS main.");
    exec(db, text);
  }
}

long long ensure_srs(sqlite3* db, const SrsInfo& srs) {
  if (srs.organization == "EPSG" && srs.organization_id > 0) {
    Statement find(db, "SELECT srs_id FROM gpkg_spatial_ref_sys WHERE upper(organization) = 'EPSG' AND "
                       "organization_coordsys_id = ?1");
    find.bind(1, static_cast<std::int64_t>(srs.organization_id));
    if (find.step()) return find.int64(0);
    Statement taken(db, "SELECT 1 FROM gpkg_spatial_ref_sys WHERE srs_id = ?1");
    taken.bind(1, static_cast<std::int64_t>(srs.organization_id));
    long long id = srs.organization_id;
    if (taken.step()) {
      Statement next(db, "SELECT max(100000, max(srs_id) + 1) FROM gpkg_spatial_ref_sys");
      next.step();
      id = next.int64(0);
    }
    insert_srs(db, srs.name.c_str(), id, "EPSG", srs.organization_id, srs.definition.c_str(), "");
    return id;
  }
  if (srs.srs_id == -1 || srs.srs_id == 0) return srs.srs_id;
  // A coordinate system without a code: found by its definition.
  Statement find(db, "SELECT srs_id FROM gpkg_spatial_ref_sys WHERE definition = ?1");
  find.bind(1, std::string_view(srs.definition));
  if (find.step()) return find.int64(0);
  Statement next(db, "SELECT max(100000, max(srs_id) + 1) FROM gpkg_spatial_ref_sys");
  next.step();
  long long id = next.int64(0);
  insert_srs(db, srs.name.c_str(), id, "NONE", id, srs.definition.c_str(), "");
  return id;
}

}  // namespace orvane::geodatabase::detail
