/*
 * Keeps the descriptions of the datasets of a PostgreSQL workspace in the drav_catalog schema, and
 * issues the SQL that makes, alters and drops the tables they describe. Lookups and schema loading
 * go to the catalog first and to the foreign-table functions for what it does not describe. Values
 * cross the connection as text: value_text and value_placeholder carry them in, select_expression
 * and value_from_text bring them back, so the four must agree on the form of each field type. No
 * function here but ensure_catalog begins or ends a transaction, so whether a table and its
 * catalog rows change together is up to the caller.
 */
#include "catalog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dates.h"
#include "failure.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geometry/factory.h"
#include "orvane/geometry/gpkg_blob.h"
#include "orvane/system/factory.h"

namespace orvane::geodatabase::detail::pg {
namespace {

// Every statement may run again on a catalog that has it done: a catalog of
// an earlier release gets what it lacks.
const char* const kCatalogDdl[] = {
    "CREATE SCHEMA IF NOT EXISTS drav_catalog",
    "GRANT USAGE ON SCHEMA drav_catalog TO PUBLIC",
    R"(CREATE TABLE IF NOT EXISTS drav_catalog.datasets (
  owner text NOT NULL,
  name text NOT NULL,
  feature_class boolean NOT NULL,
  object_class_id integer GENERATED ALWAYS AS IDENTITY UNIQUE,
  alias text NOT NULL DEFAULT '',
  model_name text NOT NULL DEFAULT '',
  PRIMARY KEY (owner, name)))",
    "CREATE UNIQUE INDEX IF NOT EXISTS datasets_folded ON drav_catalog.datasets (owner, upper(name))",
    "ALTER TABLE drav_catalog.datasets ADD COLUMN IF NOT EXISTS subtype_field text NOT NULL DEFAULT ''",
    "ALTER TABLE drav_catalog.datasets ADD COLUMN IF NOT EXISTS default_subtype integer NOT NULL DEFAULT 0",
    R"(CREATE TABLE IF NOT EXISTS drav_catalog.fields (
  owner text NOT NULL,
  dataset text NOT NULL,
  position integer NOT NULL,
  name text NOT NULL,
  alias text NOT NULL DEFAULT '',
  type integer NOT NULL,
  length integer NOT NULL DEFAULT 0,
  precision integer NOT NULL DEFAULT 0,
  scale integer NOT NULL DEFAULT 0,
  nullable boolean NOT NULL,
  editable boolean NOT NULL,
  required boolean NOT NULL,
  default_value text,
  domain text NOT NULL DEFAULT '',
  geometry_type integer NOT NULL DEFAULT 0,
  has_z boolean NOT NULL DEFAULT false,
  srid integer NOT NULL DEFAULT 0,
  srs_wkt text,
  PRIMARY KEY (owner, dataset, position),
  FOREIGN KEY (owner, dataset) REFERENCES drav_catalog.datasets (owner, name) ON DELETE CASCADE))",
    // The workspace's domains: one owner each (who added it), names unique
    // in the workspace without regard to case.
    R"(CREATE TABLE IF NOT EXISTS drav_catalog.domains (
  domain_id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  owner text NOT NULL DEFAULT current_user,
  name text NOT NULL,
  domain_type integer NOT NULL,
  field_type integer NOT NULL,
  description text NOT NULL DEFAULT '',
  domain_owner text NOT NULL DEFAULT '',
  merge_policy integer NOT NULL,
  split_policy integer NOT NULL,
  min_value text,
  min_type integer NOT NULL DEFAULT 0,
  max_value text,
  max_type integer NOT NULL DEFAULT 0))",
    "CREATE UNIQUE INDEX IF NOT EXISTS domains_folded ON drav_catalog.domains (upper(name))",
    R"(CREATE TABLE IF NOT EXISTS drav_catalog.coded_values (
  domain_id integer NOT NULL REFERENCES drav_catalog.domains ON DELETE CASCADE,
  owner text NOT NULL DEFAULT current_user,
  position integer NOT NULL,
  code text,
  code_type integer NOT NULL,
  name text NOT NULL,
  UNIQUE (domain_id, position) DEFERRABLE INITIALLY DEFERRED))",
    R"(CREATE TABLE IF NOT EXISTS drav_catalog.subtypes (
  owner text NOT NULL,
  dataset text NOT NULL,
  code integer NOT NULL,
  name text NOT NULL,
  PRIMARY KEY (owner, dataset, code),
  FOREIGN KEY (owner, dataset) REFERENCES drav_catalog.datasets (owner, name) ON DELETE CASCADE))",
    R"(CREATE TABLE IF NOT EXISTS drav_catalog.subtype_domains (
  owner text NOT NULL,
  dataset text NOT NULL,
  code integer NOT NULL,
  field text NOT NULL,
  domain text NOT NULL,
  PRIMARY KEY (owner, dataset, code, field),
  FOREIGN KEY (owner, dataset, code) REFERENCES drav_catalog.subtypes (owner, dataset, code) ON DELETE CASCADE))",
    // Codes other users added to a domain before its policy checked the
    // domain's owner (run while the catalog's own owner still passes).
    "DELETE FROM drav_catalog.coded_values c USING drav_catalog.domains d WHERE c.domain_id = d.domain_id "
    "AND c.owner <> d.owner",
    "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA drav_catalog TO PUBLIC",
};

// Everyone reads the catalog; each user writes its rows of his own.
const char* const kCatalogTables[] = {"datasets", "fields", "domains", "coded_values", "subtypes", "subtype_domains"};

// Forced, so that the policies bind the user who made the catalog tables as
// well. A domain's codes are written by the domain's owner only: the code
// rows' own owner column would let anyone add to another user's domain.
void secure_catalog(Connection& c) {
  // CREATE POLICY has no IF NOT EXISTS form, so both policies are dropped first; that lets this
  // run again on a catalog that already has them.
  for (const char* table : kCatalogTables) {
    std::string t = std::string("drav_catalog.") + table;
    c.exec("ALTER TABLE " + t + " ENABLE ROW LEVEL SECURITY");
    c.exec("ALTER TABLE " + t + " FORCE ROW LEVEL SECURITY");
    c.exec("DROP POLICY IF EXISTS read_all ON " + t);
    c.exec("DROP POLICY IF EXISTS write_own ON " + t);
    // Permissive policies are joined with OR. For SELECT read_all lets every row through whatever
    // write_own says; for the writing commands only write_own counts.
    c.exec("CREATE POLICY read_all ON " + t + " FOR SELECT USING (true)");
    std::string own = std::strcmp(table, "coded_values") == 0
                          ? "EXISTS (SELECT 1 FROM drav_catalog.domains d WHERE d.domain_id = coded_values.domain_id "
                            "AND d.owner = current_user)"
                          : "owner = current_user";
    // USING tests the rows that an UPDATE or DELETE touches, WITH CHECK the rows as they would be
    // stored, so a user can neither change another's row nor put a row under another's name.
    c.exec("CREATE POLICY write_own ON " + t + " FOR ALL USING (" + own + ") WITH CHECK (" + own + ")");
  }
}

// Writes bytes in bytea's hex input form: 0x0a 0x1b becomes "\x0a1b". No bytes give "\x" alone,
// which is an empty bytea and not NULL.
std::string hex_bytes(const std::uint8_t* data, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "\\x";
  out.reserve(2 + size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    // The high four bits come first: 0x1b gives '1' (0x1b >> 4), then 'b' (0x1b & 15).
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

// The value of a hex digit of either case, or -1, which bytes_of_hex turns into a failure.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// bytea's hex output form, "\x0a1b...".
std::vector<std::uint8_t> bytes_of_hex(const char* text, int length) {
  // A length of 2 is valid: the prefix alone stands for an empty value and gives an empty vector.
  if (length < 2 || text[0] != '\\' || text[1] != 'x') fail(ORV_E_DATABASE, "A binary value is not in hex form");
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(length - 2) / 2);
  // Pairs begin after the two prefix characters. "\x0a1b" has length 6: i = 2 gives 0x0a, i = 4
  // gives 0x1b, and i = 6 ends the loop.
  for (int i = 2; i + 1 < length; i += 2) {
    int hi = hex_digit(text[i]), lo = hex_digit(text[i + 1]);
    if (hi < 0 || lo < 0) fail(ORV_E_DATABASE, "A binary value holds a character that is no hex digit");
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

// The PostGIS type modifier of a shape field: GEOMETRY(MULTIPOLYGONZ, 4326).
std::string geometry_column_type(const FieldDef& f) {
  std::string kind = geometry_type_name(f.geometry_type);
  if (kind.empty()) fail(ORV_E_FIELD_INVALID, "The geometry field \"" + com::to_utf8(f.name) + "\" has no shape type");
  // An id of 0 or less is declared as 0, PostGIS's unknown SRID. value_placeholder follows the
  // same rule, and must, because PostGIS refuses a shape whose SRID differs from the column's.
  return "geometry(" + kind + (f.has_z ? "Z" : "") + ", " + std::to_string(f.srs_id > 0 ? f.srs_id : 0) + ")";
}

// The SRID to store for a spatial reference. No reference, an unknown coordinate system and a code
// that is not positive all give 0; the reference itself then survives only through the WKT of
// wkt_of.
LONG factory_code(ISpatialReference* sr) {
  if (!sr) return 0;
  com::ComPtr<IUnknownCoordinateSystem> unknown;
  if (SUCCEEDED(sr->QueryInterface(unknown.put()))) return 0;
  LONG code = 0;
  // The call's result is not looked at: code starts at 0, and only a positive value is passed on.
  sr->get_FactoryCode(&code);
  return code > 0 ? code : 0;
}

// The text for the srs_wkt column. The tests stop at the first failure, so w is used only after
// the query for it succeeded; no value is stored as NULL.
std::optional<std::string> wkt_of(ISpatialReference* sr) {
  if (!sr) return std::nullopt;
  com::ComPtr<ISpatialReferenceWKT> w;
  com::Bstr text;
  if (FAILED(sr->QueryInterface(w.put())) || FAILED(w->get_WKT(text.put())) || text.empty()) return std::nullopt;
  return text.utf8();
}

// Rebuilds a field's spatial reference by the first way that works: the SRID, then the stored WKT,
// then an unknown coordinate system. A custom system stored with SRID 0 therefore comes back from
// its WKT.
com::ComPtr<ISpatialReference> spatial_reference_of(LONG srid, const std::optional<std::string>& wkt) {
  com::ComPtr<ISpatialReference> sr;
  if (srid > 0 && SUCCEEDED(geometry::create_spatial_reference(srid, sr.put()))) return sr;
  if (wkt) {
    com::ComPtr<ISpatialReferenceFactory> factory;
    com::Bstr text(*wkt);
    if (SUCCEEDED(geometry::create_spatial_reference_factory(factory.put())) &&
        SUCCEEDED(factory->CreateFromWKT(text.get(), sr.put())))
      return sr;
  }
  sr.reset();
  geometry::create_unknown_coordinate_system(sr.put());
  return sr;
}

std::string number_text(double v, int digits) {
  char buf[40];
  // The longest result at 17 digits has 24 characters (sign, 17 digits, point, and an exponent
  // such as e-308), well within the buffer.
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

}  // namespace

// The fields table stands for the whole catalog here; owns_catalog and catalog_owner look at the
// same table, so the three speak of one thing.
bool has_catalog(Connection& c) { return catalog_has(c, "fields"); }

bool catalog_has(Connection& c, const char* table) {
  // to_regclass gives NULL for a table that does not exist instead of raising an error, which
  // would abort a transaction the caller has open.
  return !c.exec("SELECT to_regclass($1)", {std::string("drav_catalog.") + table}).is_null(0, 0);
}

// subtype_domains is the last table that kCatalogDdl creates, so its presence shows that the
// tables and added columns before it are there too. A table or column added to the list later
// needs a new probe here and in catalog_current.
bool catalog_layout_current(Connection& c) { return catalog_has(c, "subtype_domains"); }

namespace {

// Whether the catalog has everything this release keeps in it: its tables
// and columns, and the policies binding the tables' owner too.
bool catalog_current(Connection& c) {
  // Stricter than catalog_layout_current: row security must also be forced on coded_values. A
  // catalog with all its tables but without that gives no row and counts as out of date.
  return c.exec(
              "SELECT 1 FROM pg_class WHERE oid = to_regclass('drav_catalog.subtype_domains') "
              "AND EXISTS (SELECT 1 FROM pg_class WHERE oid = to_regclass('drav_catalog.coded_values') "
              "AND relforcerowsecurity)")
             .rows() > 0;
}

// Whether the connected user may alter the catalog's tables.
bool owns_catalog(Connection& c) {
  // pg_has_role with USAGE also accepts a member who inherits the owning role's rights, not only
  // the owner himself.
  return c.exec("SELECT 1 FROM pg_class WHERE oid = to_regclass('drav_catalog.fields') "
                "AND pg_has_role(current_user, relowner, 'USAGE')")
             .rows() > 0;
}

// Names the user to turn to in ensure_catalog's refusal; empty when there is no catalog.
std::string catalog_owner(Connection& c) {
  Result r = c.exec("SELECT pg_get_userbyid(relowner) FROM pg_class WHERE oid = to_regclass('drav_catalog.fields')");
  return r.rows() > 0 ? r.text(0, 0) : std::string();
}

}  // namespace

// Upgrades only: a database without a catalog is left without one, since has_catalog is tested
// first.
void upgrade_catalog(Connection& c) {
  // The others read an earlier catalog as it stands (what it lacks reads as
  // empty) until its owner connects.
  if (has_catalog(c) && !catalog_current(c) && owns_catalog(c)) ensure_catalog(c);
}

// Makes the catalog, or brings an earlier one up to date, before something is written to it. A
// user who does not own an earlier catalog may go on if its tables are all there, and is refused
// with E_ACCESSDENIED if not. Calling it again on a current catalog costs one query.
void ensure_catalog(Connection& c) {
  if (catalog_current(c)) return;
  if (has_catalog(c) && !owns_catalog(c)) {
    // Writing needs the tables of this release; the stricter policies wait
    // for the owner without keeping anyone from writing his own rows.
    if (catalog_layout_current(c)) return;
    fail(E_ACCESSDENIED, "The catalog of this database is of an earlier release: its owner \"" + catalog_owner(c) +
                             "\" must connect once to upgrade it before it can be changed");
  }
  // Inside a caller's transaction the work joins it, and the caller's commit or rollback decides
  // over the catalog as well. Otherwise the DDL gets its own transaction, so that a failure leaves
  // no half-made catalog.
  bool own = !c.in_transaction();
  if (own) c.begin();
  try {
    // Two sessions making the catalog at once: the second waits here and
    // then finds it made.
    c.exec("SELECT pg_advisory_xact_lock(hashtextextended('drav_catalog', 0))");
    // Asked again because the first test was made without the lock. The lock is held until the
    // other session's transaction ends, so what it made can be seen by now.
    if (!catalog_current(c)) {
      // create_table declares shape columns as geometry(...), a type that exists only with the
      // PostGIS extension.
      if (c.exec("SELECT 1 FROM pg_extension WHERE extname = 'postgis'").rows() == 0)
        c.exec("CREATE EXTENSION IF NOT EXISTS postgis");
      for (const char* sql : kCatalogDdl) c.exec(sql);
      // Last, because the policies need the tables, and because once forced they would hold the
      // statements above to the current user's own rows.
      secure_catalog(c);
    }
    if (own) c.commit();
  } catch (...) {
    // A caller's transaction is not rolled back here; the exception tells the caller to do it.
    if (own) c.rollback();
    throw;
  }
}

// Finds a dataset without regard to the case of its name or owner and returns the spelling stored
// in the catalog, which the exact comparisons of load_schema and the other functions need. If
// owners "Ann" and "ann" both have the table, asking for "ann" puts the exact match first. Within
// one owner the unique index on (owner, upper(name)) leaves at most one candidate.
std::optional<DatasetEntry> find_dataset(Connection& c, const std::string& owner, const std::string& name) {
  if (!has_catalog(c)) return find_foreign_table(c, owner, name);
  // A name without an owner is the connected user's own: falling back to
  // whichever other owner has one would hand out someone else's table.
  Result r = c.exec(
      "SELECT owner, name, feature_class FROM drav_catalog.datasets WHERE upper(name) = upper($1) "
      "AND CASE WHEN $2::text IS NULL THEN owner = current_user ELSE lower(owner) = lower($2) END "
      "ORDER BY owner = $2 DESC, owner LIMIT 1",
      {name, owner.empty() ? Param() : Param(owner)});
  // A table that the catalog does not describe may still exist in the database.
  if (r.rows() == 0) return find_foreign_table(c, owner, name);
  return DatasetEntry{r.text(0, 0), r.text(0, 1), r.text(0, 2) == "t"};
}

std::vector<DatasetEntry> list_datasets(Connection& c, bool feature_classes) {
  std::vector<DatasetEntry> out = list_foreign_tables(c, feature_classes);
  if (has_catalog(c)) {
    Result r = c.exec("SELECT owner, name FROM drav_catalog.datasets WHERE feature_class = $1",
                      {std::string(feature_classes ? "t" : "f")});
    for (int i = 0; i < r.rows(); ++i) out.push_back({r.text(i, 0), r.text(i, 1), feature_classes});
  }
  // Folds the ASCII letters only and leaves the other bytes of UTF-8 names as they are, so the
  // order does not depend on a locale.
  auto folded = [](const std::string& s) {
    std::string u = s;
    for (char& ch : u) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    return u;
  };
  // Ordered by folded name, then owner: "Rivers" comes before "roads" of ann, and that before
  // "Roads" of bob. Being stable, the sort keeps entries equal in both in the order they were
  // added, foreign tables first.
  std::stable_sort(out.begin(), out.end(), [&](const DatasetEntry& a, const DatasetEntry& b) {
    std::string fa = folded(a.name), fb = folded(b.name);
    return fa != fb ? fa < fb : a.owner < b.owner;
  });
  return out;
}

// Starts a schema for load_schema. The caller passes whether its query found the dataset, so a
// missing one fails before any row is read. The name is the qualified "owner.table"; the quoted
// form is for SQL.
std::shared_ptr<TableSchema> new_schema(Connection& c, const DatasetEntry& d, bool found) {
  if (!found) fail(ORV_E_DATASET_NOT_FOUND, "The workspace has no dataset named \"" + d.owner + "." + d.name + "\"");
  auto s = std::make_shared<TableSchema>();
  s->name = com::to_u16(d.owner + "." + d.name);
  s->quoted_name = c.qualified_name(d.owner, d.name);
  return s;
}

// Builds the schema from the catalog, or from the table itself when the entry is not described
// there. For an earlier catalog the query selects '' and 0 in place of the subtype columns, so the
// result has six columns either way and indexes 4 and 5 below hold.
SchemaPtr load_schema(Connection& c, const DatasetEntry& d) {
  if (!d.described) return load_foreign_schema(c, d);
  // A catalog of an earlier release has no subtypes.
  Result ds = c.exec(std::string("SELECT feature_class, object_class_id, alias, model_name, ") +
                         (catalog_layout_current(c) ? "subtype_field, default_subtype" : "'', 0") +
                         " FROM drav_catalog.datasets WHERE owner = $1 AND name = $2",
                     {d.owner, d.name});
  auto s = new_schema(c, d, ds.rows() > 0);
  s->feature_class = ds.text(0, 0) == "t";
  s->object_class_id = std::atoi(ds.text(0, 1).c_str());
  s->alias = com::to_u16(ds.text(0, 2));
  s->model_name = com::to_u16(ds.text(0, 3));
  s->subtype_field = com::to_u16(ds.text(0, 4));
  s->default_subtype = std::atoi(ds.text(0, 5).c_str());
  Result fs = c.exec(
      "SELECT name, alias, type, length, precision, scale, nullable, editable, required, default_value, domain, "
      "geometry_type, has_z, srid, srs_wkt FROM drav_catalog.fields WHERE owner = $1 AND dataset = $2 ORDER BY "
      "position",
      {d.owner, d.name});
  for (int i = 0; i < fs.rows(); ++i) {
    FieldDef f;
    f.name = com::to_u16(fs.text(i, 0));
    f.alias = com::to_u16(fs.text(i, 1));
    f.type = static_cast<halvexFieldType>(std::atoi(fs.text(i, 2).c_str()));
    f.length = std::atoi(fs.text(i, 3).c_str());
    f.precision = std::atoi(fs.text(i, 4).c_str());
    f.scale = std::atoi(fs.text(i, 5).c_str());
    f.nullable = fs.text(i, 6) == "t";
    f.editable = fs.text(i, 7) == "t";
    f.required = fs.text(i, 8) == "t";
    // NULL means that the field has no default. The type must be set before this, because
    // value_from_text chooses the form of the text by it.
    if (!fs.is_null(i, 9)) {
      std::string v = fs.text(i, 9);
      value_from_text(f, v.data(), static_cast<int>(v.size()), f.default_value.put());
    }
    f.domain = com::to_u16(fs.text(i, 10));
    if (f.type == halvexFieldTypeGeometry) {
      f.geometry_type = static_cast<halvexGeometryType>(std::atoi(fs.text(i, 11).c_str()));
      f.has_z = fs.text(i, 12) == "t";
      f.srs_id = std::atoi(fs.text(i, 13).c_str());
      f.spatial_reference = spatial_reference_of(f.srs_id, fs.value(i, 14));
      // The index is taken before the field is appended: with one field already in the list, the
      // shape gets index 1. The same goes for the object ID below.
      s->shape = static_cast<int>(s->fields.size());
    }
    if (f.type == halvexFieldTypeOID) s->oid = static_cast<int>(s->fields.size());
    // quoted_columns runs parallel to fields, one entry at the same index. It is filled before f
    // is moved from, while the name can still be read.
    s->quoted_columns.push_back(c.quote_name(com::to_utf8(f.name)));
    s->fields.push_back(std::move(f));
  }
  return s;
}

// The connected user's rights on a table as bits: 1 select, 2 update, 4 insert, 8 delete. Select
// and insert together give 1 + 4 = 5.
long table_privileges(Connection& c, const DatasetEntry& d) {
  // By the table's oid: resolving its name would need the schema's use.
  Result r = c.exec(
      "SELECT has_schema_privilege(n.oid, 'USAGE'), has_table_privilege(c.oid, 'SELECT'), "
      "has_table_privilege(c.oid, 'UPDATE'), has_table_privilege(c.oid, 'INSERT'), has_table_privilege(c.oid, "
      "'DELETE') "
      "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relname = $2",
      {d.owner, d.name});
  // Without the use of the schema, grants on the table are of no effect, so the answer is 0, as
  // for a table that does not exist.
  if (r.rows() == 0 || r.text(0, 0) != "t") return 0;
  long out = 0;
  // Result columns 1 to 4 become bits 0 to 3, so the order of the privileges in the query fixes
  // the meaning of the bits.
  for (int i = 0; i < 4; ++i)
    if (r.text(0, i + 1) == "t") out |= 1L << i;
  return out;
}

// The SQL type of a field's column. NOT NULL is not part of it: create_table and add_column see to
// that, each in its own way.
std::string column_type(const FieldDef& f) {
  switch (f.type) {
    case halvexFieldTypeSmallInteger: return "smallint";
    case halvexFieldTypeInteger: return "integer";
    case halvexFieldTypeSingle: return "real";
    case halvexFieldTypeDouble: return "double precision";
    case halvexFieldTypeString: return f.length > 0 ? "varchar(" + std::to_string(f.length) + ")" : "text";
    case halvexFieldTypeDate: return "timestamp(0) without time zone";
    // BY DEFAULT lets an insert give an object ID of its own; the server numbers the row only when
    // none is given.
    case halvexFieldTypeOID: return "integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
    case halvexFieldTypeGeometry: return geometry_column_type(f);
    case halvexFieldTypeBlob: return "bytea";
    // 36 characters of the GUID and its two braces make 38.
    case halvexFieldTypeGUID: return "varchar(38)";
    // A global ID the caller does not give is made by the server, in the
    // form the library writes GUIDs ("{XXXXXXXX-XXXX-...}").
    case halvexFieldTypeGlobalID: return "varchar(38) DEFAULT ('{' || upper(gen_random_uuid()::text) || '}')";
    default:
      fail(ORV_E_FIELD_INVALID, "The field \"" + com::to_utf8(f.name) + "\" has a type this workspace does not store");
  }
}

namespace {

// The catalog row of a field at `position` among the dataset's fields.
void register_field(Connection& c, const std::string& owner, const std::string& dataset, int position,
                    const FieldDef& f) {
  // Either kind of missing default is stored as NULL, which load_schema reads back as no default.
  Param def = f.default_value.vt() == VT_EMPTY || f.default_value.vt() == VT_NULL
                  ? Param()
                  : value_text(f, *f.default_value.get());
  // Field and geometry types are stored as their enum numbers and cast back by load_schema, so
  // those numbers must not change. Fields other than geometry get SRID 0 and no WKT.
  c.exec(
      "INSERT INTO drav_catalog.fields (owner, dataset, position, name, alias, type, length, precision, scale, "
      "nullable, editable, required, default_value, domain, geometry_type, has_z, srid, srs_wkt) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18)",
      {owner, dataset, std::to_string(position), com::to_utf8(f.name), com::to_utf8(f.alias), std::to_string(f.type),
       std::to_string(f.length), std::to_string(f.precision), std::to_string(f.scale),
       std::string(f.nullable ? "t" : "f"), std::string(f.editable ? "t" : "f"), std::string(f.required ? "t" : "f"),
       def, com::to_utf8(f.domain), std::to_string(f.geometry_type), std::string(f.has_z ? "t" : "f"),
       std::to_string(f.type == halvexFieldTypeGeometry ? f.srs_id : 0),
       f.type == halvexFieldTypeGeometry ? wkt_of(f.spatial_reference.get()) : Param()});
}

}  // namespace

// Makes the table and its catalog rows. Here s.name is the bare table name, not the "owner.table"
// that new_schema puts there, and owner names the schema, which is made if missing.
void create_table(Connection& c, const std::string& owner, const TableSchema& s) {
  ensure_catalog(c);
  std::string name = com::to_utf8(s.name);
  c.exec("CREATE SCHEMA IF NOT EXISTS " + c.quote_name(owner));
  std::string sql = "CREATE TABLE " + c.qualified_name(owner, name) + " (";
  // Worked on as a copy because s is const: the SRID taken from each spatial reference has to
  // reach both the column's type and the catalog row, or the two would disagree.
  std::vector<FieldDef> fields = s.fields;
  for (auto& f : fields)
    if (f.type == halvexFieldTypeGeometry) f.srs_id = factory_code(f.spatial_reference.get());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const FieldDef& f = fields[i];
    if (i) sql += ", ";
    sql += c.quote_name(com::to_utf8(f.name)) + " " + column_type(f);
    // An object ID column is a primary key, which is NOT NULL already. A field's default value is
    // not put into the column either; it goes into the catalog row only.
    if (!f.nullable && f.type != halvexFieldTypeOID) sql += " NOT NULL";
  }
  c.exec(sql + ")");
  // The dataset's row comes before those of its fields, whose foreign key refers to it.
  c.exec("INSERT INTO drav_catalog.datasets (owner, name, feature_class, alias) VALUES ($1, $2, $3, $4)",
         {owner, name, std::string(s.feature_class ? "t" : "f"), com::to_utf8(s.alias)});
  for (std::size_t i = 0; i < fields.size(); ++i) register_field(c, owner, name, static_cast<int>(i), fields[i]);
}

void add_column(Connection& c, const DatasetEntry& d, const FieldDef& f) {
  std::string table = c.qualified_name(d.owner, d.name);
  std::string column = c.quote_name(com::to_utf8(f.name));
  // DDL takes no parameters: the column is added without the field's
  // default, filled by a statement with the value bound, and only then made
  // NOT NULL. (A global ID column's own default fills the rows as it is added.)
  c.exec("ALTER TABLE " + table + " ADD COLUMN " + column + " " + column_type(f));
  if (f.default_value.vt() != VT_EMPTY && f.default_value.vt() != VT_NULL)
    c.exec("UPDATE " + table + " SET " + column + " = " + value_placeholder(f, 1),
           {value_text(f, *f.default_value.get())});
  // Rows that got no value above make the server refuse this, so a field that is not nullable
  // needs a default when the table has rows.
  if (!f.nullable) c.exec("ALTER TABLE " + table + " ALTER COLUMN " + column + " SET NOT NULL");
  // One past the highest position: 0 when there is none (-1 + 1), and 4 after positions 0, 1 and
  // 3. Gaps left by dropped columns do no harm, as load_schema uses positions only for order.
  Result next =
      c.exec("SELECT coalesce(max(position), -1) + 1 FROM drav_catalog.fields WHERE owner = $1 AND dataset = $2",
             {d.owner, d.name});
  register_field(c, d.owner, d.name, std::atoi(next.text(0, 0).c_str()), f);
}

void drop_column(Connection& c, const DatasetEntry& d, const FieldDef& f) {
  c.exec("ALTER TABLE " + c.qualified_name(d.owner, d.name) + " DROP COLUMN " + c.quote_name(com::to_utf8(f.name)));
  c.exec("DELETE FROM drav_catalog.fields WHERE owner = $1 AND dataset = $2 AND name = $3",
         {d.owner, d.name, com::to_utf8(f.name)});
  // These rows refer to subtypes and not to fields, so no cascade removes them. The test is needed
  // because an earlier catalog lacks the table and the statement would fail.
  if (catalog_has(c, "subtype_domains"))
    c.exec("DELETE FROM drav_catalog.subtype_domains WHERE owner = $1 AND dataset = $2 AND field = $3",
           {d.owner, d.name, com::to_utf8(f.name)});
}

bool has_rows(Connection& c, const DatasetEntry& d) {
  // EXISTS lets the server stop at the first row, where a count would read the whole table.
  return c.exec("SELECT EXISTS (SELECT 1 FROM " + c.qualified_name(d.owner, d.name) + ")").text(0, 0) == "t";
}

void drop_table(Connection& c, const DatasetEntry& d) {
  c.exec("DROP TABLE " + c.qualified_name(d.owner, d.name));
  // Deleting this one row is enough: the foreign keys cascade to the fields and subtypes, and from
  // the subtypes to their domains.
  c.exec("DELETE FROM drav_catalog.datasets WHERE owner = $1 AND name = $2", {d.owner, d.name});
}

// The text to bind for a value, used for rows and for the defaults kept in the catalog; no value
// means NULL. Conversions are made on a copy, so the caller's VARIANT stays as it was. A value
// that does not convert to the field's type fails with ORV_E_VALUE_TYPE.
Param value_text(const FieldDef& f, const VARIANT& v) {
  if (v.vt == VT_EMPTY || v.vt == VT_NULL) return std::nullopt;
  switch (f.type) {
    case halvexFieldTypeSmallInteger:
    case halvexFieldTypeInteger:
    case halvexFieldTypeOID: {
      com::Variant n(v);
      if (FAILED(n.change_type(VT_I4)))
        fail(ORV_E_VALUE_TYPE, "A value of \"" + com::to_utf8(f.name) + "\" is no integer");
      return std::to_string(n->lVal);
    }
    case halvexFieldTypeSingle:
    case halvexFieldTypeDouble: {
      com::Variant n(v);
      if (FAILED(n.change_type(VT_R8)))
        fail(ORV_E_VALUE_TYPE, "A value of \"" + com::to_utf8(f.name) + "\" is no number");
      // 9 and 17 significant digits are enough for a float and a double to read back as exactly
      // the same value: the double 0.1 is written as 0.10000000000000001.
      return number_text(n->dblVal, f.type == halvexFieldTypeSingle ? 9 : 17);
    }
    case halvexFieldTypeDate: {
      com::Variant d(v);
      if (d.vt() != VT_DATE && FAILED(d.change_type(VT_DATE)))
        fail(ORV_E_VALUE_TYPE, "A value of \"" + com::to_utf8(f.name) + "\" is no date");
      char buf[kStoredDateSize + 1];
      if (!format_stored_date(d->date, buf))
        fail(ORV_E_VALUE_TYPE, "A date of \"" + com::to_utf8(f.name) + "\" is out of range");
      // PostgreSQL's own form, "YYYY-MM-DD HH:MM:SS", for timestamp(0).
      std::string text(buf, kLegacyStoredDateSize);
      // Index 10 is the place right after the ten characters of "YYYY-MM-DD".
      text[10] = ' ';
      return text;
    }
    case halvexFieldTypeGeometry: {
      com::ComPtr<IGeometry> g;
      // The VARIANT's type is checked first, since punkVal means something only for these two.
      if (v.vt != VT_UNKNOWN && v.vt != VT_DISPATCH) fail(ORV_E_VALUE_TYPE, "A shape is no geometry");
      if (!v.punkVal || FAILED(v.punkVal->QueryInterface(g.put()))) fail(ORV_E_VALUE_TYPE, "A shape is no geometry");
      VARIANT_BOOL empty = VARIANT_FALSE;
      check_call(g->get_IsEmpty(&empty));
      // An empty shape is stored as NULL, so afterwards it cannot be told from a missing one.
      if (empty != VARIANT_FALSE) return std::nullopt;
      std::vector<std::uint8_t> wkb;
      geometry::GpkgEncodeOptions options;
      // Shapes of a single part are written as multi-part too: PostGIS refuses a POLYGON in a
      // column declared MULTIPOLYGON.
      options.force_multi = true;
      check_call(geometry::wkb_encode(g.get(), wkb, options));
      return hex_bytes(wkb.data(), wkb.size());
    }
    case halvexFieldTypeBlob: {
      com::ComPtr<IMemoryBlobStream> blob;
      if (!v.punkVal || FAILED(v.punkVal->QueryInterface(blob.put())))
        fail(ORV_E_VALUE_TYPE, "A blob value is no blob stream");
      BYTE* data = nullptr;
      ULONG size = 0;
      check_call(blob->ExportToMemory(&data, &size));
      std::unique_ptr<BYTE, void (*)(void*)> held(data, CoTaskMemFree);  // the copy is ours to free
      return hex_bytes(data, size);
    }
    // Strings, GUIDs and global IDs: a BSTR is taken as it is, and another type goes through the
    // system's conversion to text.
    default: {
      if (v.vt == VT_BSTR) return com::to_utf8(com::bstr_view(v.bstrVal));
      com::Variant t(v);
      if (FAILED(t.change_type(VT_BSTR)))
        fail(ORV_E_VALUE_TYPE, "A value of \"" + com::to_utf8(f.name) + "\" is no text");
      return com::to_utf8(com::bstr_view(t->bstrVal));
    }
  }
}

// The reverse of value_text, for text from the server or from a stored default. The caller tests
// for NULL first, as load_schema does, and owns what out receives. Whatever out held before is not
// released. Numbers are read up to the first character that does not fit, so text must end in a
// zero; the other types go by length.
void value_from_text(const FieldDef& f, const char* text, int length, VARIANT* out) {
  VariantInit(out);
  switch (f.type) {
    case halvexFieldTypeSmallInteger:
      out->vt = VT_I2;
      out->iVal = static_cast<SHORT>(std::strtol(text, nullptr, 10));
      return;
    case halvexFieldTypeInteger:
    case halvexFieldTypeOID:
      out->vt = VT_I4;
      out->lVal = static_cast<LONG>(std::strtol(text, nullptr, 10));
      return;
    case halvexFieldTypeSingle:
      out->vt = VT_R4;
      out->fltVal = std::strtof(text, nullptr);
      return;
    case halvexFieldTypeDouble:
      out->vt = VT_R8;
      out->dblVal = std::strtod(text, nullptr);
      return;
    case halvexFieldTypeDate: {
      DATE d = 0;
      std::string_view t(text, static_cast<std::size_t>(length));
      // Two readers are tried in turn, and a text that neither takes is reported as a database
      // error, since it came from there and not from the caller.
      if (!parse_stored_date(t, d) && !parse_iso_date(t, d))
        fail(ORV_E_DATABASE, "The date \"" + std::string(t) + "\" of \"" + com::to_utf8(f.name) + "\" cannot be read");
      out->vt = VT_DATE;
      out->date = d;
      return;
    }
    case halvexFieldTypeGeometry: {
      auto wkb = bytes_of_hex(text, length);
      com::ComPtr<IGeometry> g;
      check_call(geometry::wkb_decode(wkb.data(), wkb.size(), g.put()));
      // Plain WKB carries no spatial reference, so the shape gets that of its field.
      if (f.spatial_reference) g->putref_SpatialReference(f.spatial_reference.get());
      out->vt = VT_UNKNOWN;
      out->punkVal = g.detach();
      return;
    }
    case halvexFieldTypeBlob: {
      auto bytes = bytes_of_hex(text, length);
      com::ComPtr<IMemoryBlobStream> blob;
      check_call(system::create_memory_blob_stream(blob.put()));
      // An empty bytea gives a blob stream with nothing in it, not a missing value.
      if (!bytes.empty()) check_call(blob->ImportFromMemory(bytes.data(), static_cast<ULONG>(bytes.size())));
      out->vt = VT_UNKNOWN;
      out->punkVal = blob.detach();
      return;
    }
    default: {
      std::u16string s = com::to_u16(std::string_view(text, static_cast<std::size_t>(length)));
      out->vt = VT_BSTR;
      out->bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
      // An empty string still gets a BSTR of length 0, so a null pointer here can only mean that
      // memory ran out.
      if (!out->bstrVal) throw std::bad_alloc();
      return;
    }
  }
}

// The SQL around parameter n (counted from 1) that turns value_text's text into the column's type.
// For a shape with SRID 4326 and n = 3 it is ST_SetSRID(ST_GeomFromWKB($3::bytea), 4326). A NULL
// parameter stays NULL through these functions.
std::string value_placeholder(const FieldDef& f, int n) {
  std::string p = "$" + std::to_string(n);
  if (f.type == halvexFieldTypeGeometry)
    return "ST_SetSRID(ST_GeomFromWKB(" + p + "::bytea), " + std::to_string(f.srs_id > 0 ? f.srs_id : 0) + ")";
  if (f.type == halvexFieldTypeBlob) return p + "::bytea";
  return p;
}

// ST_AsBinary makes the server send WKB as a bytea, in the "\x" form that bytes_of_hex expects.
// The bare column would arrive as PostGIS's own hex text, which has no such prefix.
std::string select_expression(const FieldDef& f, const std::string& quoted_column) {
  if (f.type == halvexFieldTypeGeometry) return "ST_AsBinary(" + quoted_column + ")";
  return quoted_column;
}

}  // namespace orvane::geodatabase::detail::pg
