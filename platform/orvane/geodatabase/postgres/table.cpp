// Tables and feature classes of a remote workspace: fields, searches,
// counts, deletions by filter, selections, schema locks, and the writes that
// their rows (rows.cpp) and cursors (cursors.cpp) go through. Every
// statement binds its values; query filters are translated (the where
// clause by the where-clause translator in its PostgreSQL form, the spatial
// relation into PostGIS predicates), never pasted. Inside an edit session
// each write runs in a savepoint of its own, so that one refused write
// leaves the session's other edits and its transaction intact.
#include <algorithm>
#include <limits>

#include "field_values.h"
#include "query_text.h"
#include "orvane/com/guid.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/where.h"
#include "orvane/geodatabase/where_postgres.h"
#include "orvane/geometry/factory.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/spatial_filter.h"
#include "workspace_objects.h"

namespace orvane::geodatabase::detail::pg {
namespace {

namespace where = orvane::gdb::where;

[[noreturn]] void not_a_feature_class(const TableSchema& s) {
  fail(ORV_E_NOT_SUPPORTED, "\"" + com::to_utf8(s.name) + "\" is a table, not a feature class");
}

// The PostGIS predicate of a spatial relation; the filter's geometry is the
// first argument ($g), the feature's shape the second ($s).
std::string spatial_predicate(halvexSpatialRelEnum rel, const std::string& g, const std::string& s,
                              const std::string& pattern) {
  switch (rel) {
    case halvexSpatialRelIntersects: return "ST_Intersects(" + g + ", " + s + ")";
    // The && operator compares bounding boxes only, so a feature can match here without its shape
    // touching the filter's geometry.
    case halvexSpatialRelEnvelopeIntersects:
    case halvexSpatialRelIndexIntersects: return "(" + g + " && " + s + ")";
    case halvexSpatialRelTouches: return "ST_Touches(" + g + ", " + s + ")";
    case halvexSpatialRelOverlaps: return "ST_Overlaps(" + g + ", " + s + ")";
    case halvexSpatialRelCrosses: return "ST_Crosses(" + g + ", " + s + ")";
    // Within and contains are read from the filter's side. ST_Within(g, s) finds features that
    // enclose the filter's geometry, ST_Contains(g, s) those that lie inside it; swapping the
    // arguments would exchange the two.
    case halvexSpatialRelWithin: return "ST_Within(" + g + ", " + s + ")";
    case halvexSpatialRelContains: return "ST_Contains(" + g + ", " + s + ")";
    case halvexSpatialRelRelation: return "ST_Relate(" + g + ", " + s + ", " + pattern + ")";
    default: fail(E_INVALIDARG, "The spatial relation " + std::to_string(rel) + " is not known");
  }
}

// Adds the spatial part of a filter to a query whose where clause is already translated. Its
// values are appended, so the numbers already used in the condition stay valid: after $1 and $2, a
// plain relation binds the geometry as $3, while a described one binds the pattern as $3 and the
// geometry as $4. A filter that is not spatial leaves the query untouched.
void apply_spatial_filter(const TableSchema& s, IQueryFilter* filter, RemoteQuery& q) {
  ComPtr<ISpatialFilter> sf;
  if (!filter || FAILED(filter->QueryInterface(sf.put()))) return;
  if (s.shape < 0) fail(ORV_E_NOT_SUPPORTED, "\"" + com::to_utf8(s.name) + "\" has no shape field to filter by");
  com::Bstr field;
  check_call(sf->get_GeometryField(field.put()));
  if (!field.empty() && !same_name(field.view(), s.fields[static_cast<std::size_t>(s.shape)].name))
    fail(ORV_E_FIELD_NOT_FOUND,
         "The spatial filter names the field \"" + field.utf8() + "\", which is not the shape field");
  com::Bstr shape_name(s.fields[static_cast<std::size_t>(s.shape)].name);
  ComPtr<ISpatialReference> output;
  // The output reference is looked up under the shape field's own name first, then under the name
  // as the filter gives it.
  check_call(sf->get_OutputSpatialReference(shape_name.get(), output.put()));
  if (!output && !field.empty()) check_call(sf->get_OutputSpatialReference(field.get(), output.put()));
  q.output_spatial_reference = output;
  ComPtr<IGeometry> g;
  check_call(sf->get_Geometry(g.put()));
  // A spatial filter without a geometry restricts nothing, but the output reference set above
  // still applies.
  if (!g) return;
  halvexSpatialRelEnum rel = halvexSpatialRelIntersects;
  check_call(sf->get_SpatialRel(&rel));
  std::string pattern;
  if (rel == halvexSpatialRelRelation) {
    com::Bstr d;
    check_call(sf->get_SpatialRelDescription(d.put()));
    // ST_Relate takes a pattern with one character for each of the nine cells of the intersection
    // matrix. It is bound as a value like the others.
    if (d.view().size() != 9) fail(E_INVALIDARG, "A relation needs a nine-character description");
    q.parameters.push_back(d.utf8());
    pattern = "$" + std::to_string(q.parameters.size());
  }
  const FieldDef& shape = s.fields[static_cast<std::size_t>(s.shape)];
  com::Variant gv(static_cast<IUnknown*>(g.get()));
  // The value goes in before its placeholder is built, because the list's new size is the
  // parameter's number, counted from 1.
  q.parameters.push_back(value_text(shape, *gv.get()));
  std::string gp = value_placeholder(shape, static_cast<int>(q.parameters.size()));
  std::string predicate = spatial_predicate(rel, gp, s.quoted_columns[static_cast<std::size_t>(s.shape)], pattern);
  // Without the parentheses a clause such as a OR b would read as a OR (b AND predicate) and let
  // rows past the spatial test.
  q.condition = q.condition.empty() ? predicate : "(" + q.condition + ") AND " + predicate;
}

// The key under which a transaction notes its lock of a row.
std::string row_lock_key(const TableSchema& s, LONG oid) { return s.quoted_name + "#" + std::to_string(oid); }

// An object ID as the server wrote it. The 64-bit keys of tables that
// other software wrote may pass what an object ID holds: such a row is
// refused, never handed out under a cut number.
LONG object_id_of(const char* text, const TableSchema& s) {
  // Parsed in 64 bits so that the range can be tested before the cast. A key of 3000000000 is
  // refused here; cut to 32 bits it would come out as -1294967296 and name another row.
  const long long id = std::strtoll(text, nullptr, 10);
  if (id < std::numeric_limits<LONG>::min() || id > std::numeric_limits<LONG>::max())
    fail(ORV_E_OID_OVERFLOW, "\"" + com::to_utf8(s.name) + "\" holds a row keyed " + std::to_string(id) +
                                 ", past what an object ID holds (2147483647)");
  return static_cast<LONG>(id);
}

}  // namespace

// Builds the statement with its columns in the order of the fields list, which need not be the
// schema's order. columns_of builds the matching way back from field to result column. The
// ordering text brings its own keywords, as none are added here.
std::string RemoteQuery::select_sql(const TableSchema& schema) const {
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    auto k = static_cast<std::size_t>(fields[i]);
    if (i) sql += ", ";
    sql += select_expression(schema.fields[k], schema.quoted_columns[k]);
  }
  sql += " FROM " + schema.quoted_name;
  if (!condition.empty()) sql += " WHERE (" + condition + ")";
  if (!order_by.empty()) sql += " " + order_by;
  return sql;
}

// ---------------------------------------------------------------- RemoteTableObj

RemoteTableObj::RemoteTableObj(ComPtr<RemoteWorkspaceObj> ws, DatasetEntry entry, SchemaPtr schema)
    : ws_(std::move(ws)), d_(std::move(entry)), schema_(std::move(schema)) {
  // An open table holds a shared schema lock for its whole life, which keeps other connections
  // from taking the exclusive one. When the lock is refused the constructor throws, the destructor
  // does not run, and so nothing is unlocked that was never taken.
  lock_name_ = d_.owner + "." + d_.name;
  Session& s = ws_->session();
  if (!s.db->try_lock(lock_name_, false))
    fail(ORV_E_SCHEMA_LOCK_CONFLICT, "Another connection holds the exclusive schema lock of \"" + lock_name_ + "\"");
  // Counted by name, since one session may have several objects open on the same table. The
  // destructor counts down and removes the entry at zero.
  ++s.shared_locks[lock_name_];
  generation_ = s.schema_generation;
  fields_ = fields_for(schema_);
}

// Returns the current layout, reloading it when the session's generation has moved on since this
// object last looked. Callers should keep the returned pointer while they use references into it,
// because a later call may replace schema_. Rows keep the pointer they were made with, and so
// their own layout.
SchemaPtr RemoteTableObj::schema() {
  Session& s = session();
  if (generation_ != s.schema_generation) {
    schema_ = load_schema(*s.db, d_);
    // Cleared first because schema_ is already the new layout: fields_for would otherwise take the
    // old list for a match and could return it.
    fields_.reset();
    fields_ = fields_for(schema_);
    generation_ = s.schema_generation;
  }
  return schema_;
}

// Gives the field list of a layout. The one for the table's current schema is cached and handed
// out again while reusable_field_list allows it; otherwise a new one takes its place. A row that
// still holds an older schema gets a list of its own, which is not cached.
ComPtr<IFields> RemoteTableObj::fields_for(const SchemaPtr& s) {
  if (s == schema_ && fields_) {
    if (reusable_field_list(fields_)) return fields_;
    fields_.reset();
    // This call goes one level deep only: fields_ is empty now, so it falls through to building a
    // new list.
    fields_ = fields_for(s);
    return fields_;
  }
  return ComPtr<IFields>(
      static_cast<IFields*>(com::make_object<FieldsObj>(s, static_cast<IWorkspace*>(ws_.get())).get()));
}

// The common gate of the write paths: inserts, updates, deletions and schema changes call it
// before they build a statement.
void RemoteTableObj::require_described() const {
  if (!d_.described)
    fail(ORV_E_READ_ONLY, "\"" + lock_name_ +
                              "\" was written by other software and this workspace's catalog does not "
                              "describe it: it is read-only");
}

// Runs a schema change as one atomic step. Only the owner may do it, and a change to the columns
// also needs the exclusive schema lock. A lock taken here is given back on success and on failure
// alike, while the generation moves only on success.
void RemoteTableObj::change_catalog(bool columns, const std::function<void()>& body) {
  require_described();
  Session& s = session();
  if (d_.owner != s.user)
    fail(E_ACCESSDENIED, "Only its owner \"" + d_.owner + "\" changes the schema of \"" + lock_name_ + "\"");
  // True when there is no lock to take or give back here, either because ChangeSchemaLock already
  // holds it for this object or because the columns do not change. Releasing it in the first case
  // would end a lock the caller still counts on.
  bool had = exclusive_ || !columns;
  if (!had && !s.db->try_lock(lock_name_, true))
    fail(ORV_E_SCHEMA_LOCK_CONFLICT, "Another connection has \"" + lock_name_ + "\" open: its schema cannot change");
  try {
    s.atomic([&] {
      ensure_catalog(*s.db);
      body();
    });
  } catch (...) {
    if (!had) s.db->unlock(lock_name_, true);
    throw;
  }
  if (!had) s.db->unlock(lock_name_, true);
  // The other open tables of this session compare their generation with this one and reload their
  // layout at their next call of schema().
  ++s.schema_generation;
}

RemoteTableObj::~RemoteTableObj() {
  // Gives back what the object holds, the exclusive lock if there is one and then the shared lock
  // from the constructor. An exception must not leave a destructor, as it would end the process.
  try {
    Session& s = ws_->session();
    if (exclusive_) s.db->unlock(lock_name_, true);
    s.db->unlock(lock_name_, false);
    if (--s.shared_locks[lock_name_] == 0) s.shared_locks.erase(lock_name_);
  } catch (...) {
    // A session that has gone takes its locks with it.
  }
}

HRESULT RemoteTableObj::query_extra(REFIID riid, void** ppv) {
  if (riid == IVersionRegistration::iid) {
    *ppv = static_cast<IVersionRegistration*>(this);
    AddRef();
    return S_OK;
  }
  // Tables other software wrote may be views, which keep no xmin.
  if (riid == ITableChanges::iid && d_.described) {
    *ppv = static_cast<ITableChanges*>(this);
    AddRef();
    return S_OK;
  }
  return query_feature_class(schema_->feature_class, riid, ppv);
}

// ---------------------------------------------------------------- ITableChanges
//
// A mark is the oldest transaction ID (64 bits) that the snapshot of its
// statement saw open: every transaction whose rows that snapshot did not see
// (open then, or begun later, subtransactions included) has an ID at least
// as large. A row's xmin is the 32-bit ID of the transaction that wrote its
// version (insert or update), kept as written when the row is frozen. Its
// distance back from the search's own snapshot's next ID, modulo 2^32, is
// exact for every row written after the mark while that distance is below
// 2^31; past that (or before the mark, on a server restored since) the
// search takes every row. Rows older than 2^32
// transactions may alias into the range and come too, which costs a read.

namespace {

// Accepts one to twenty decimal digits and nothing else, without sign or blanks. Twenty is the
// length of the largest unsigned 64-bit number, 18446744073709551615.
bool mark_text(std::u16string_view text, std::string& digits) {
  digits.clear();
  if (text.empty() || text.size() > 20) return false;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    digits += static_cast<char>(c);
  }
  return true;
}

}  // namespace

// The mark is handed out as text because a 64-bit transaction ID does not fit a LONG. Callers pass
// it back unchanged as the since argument of SearchChanged.
HRESULT RemoteTableObj::ChangeMark(BSTR* mark) {
  return guarded(ITableChanges::iid, [&] {
    out_null(mark);
    const std::string now = session().db->exec("SELECT pg_snapshot_xmin(pg_current_snapshot())::text").text(0, 0);
    return out_bstr(com::to_u16(now), mark);
  });
}

// An ordinary search with one more condition, that the row's version was written at or after the
// mark. The filter's own where clause, spatial relation and ordering still apply.
HRESULT RemoteTableObj::SearchChanged(IQueryFilter* filter, BSTR since, VARIANT_BOOL recycling, ICursor** out) {
  return guarded(ITableChanges::iid, [&] {
    out_null(out);
    std::string digits;
    if (!mark_text(com::bstr_view(since), digits))
      fail(E_INVALIDARG, "\"" + com::to_utf8(com::bstr_view(since)) + "\" is not a change mark of this table");
    SchemaPtr s = schema();
    RemoteQuery q = build_query(*s, filter);
    // Bound after build_query, which has already numbered the filter's parameters from $1 up.
    q.parameters.push_back(digits);
    const std::string at = "$" + std::to_string(q.parameters.size()) + "::bigint";
    // The snapshot's next ID as a subquery that names no column of the row:
    // the server works it out once per search. A subquery that reads the
    // row's xmin would run again for every row of the table, and a refresh
    // inside a Store runs this search while the manager's record is locked.
    const std::string next = "(SELECT pg_snapshot_xmax(pg_current_snapshot())::text::bigint)";
    // With a next ID of 1000 and a mark of 900, the allowed distance is 100: a row with xmin 950
    // lies 50 back and is taken, one with 850 lies 150 back and is not. Adding 4294967296 before
    // the last modulo keeps the number from going negative when the 32-bit counter has wrapped,
    // since the server's % keeps the sign of its left side. A mark ahead of the next ID gives a
    // negative difference, and every row is taken.
    const std::string changed = "(" + next + " - " + at + " NOT BETWEEN 0 AND 2147483647 OR ((" + next +
                                " % 4294967296) - " + s->quoted_name +
                                ".xmin::text::bigint + 4294967296) % 4294967296 <= " + next + " - " + at + ")";
    q.condition = q.condition.empty() ? changed : "(" + q.condition + ") AND " + changed;
    auto c = com::make_object<RemoteCursorObj>(ComPtr<RemoteTableObj>(this), RemoteCursorObj::searching,
                                               recycling != VARIANT_FALSE);
    // Started directly with the extended query, because cursor() would build its own from the
    // filter alone and lose the change condition.
    c->start(q);
    *out = ComPtr<ICursor>(static_cast<ICursor*>(c.get())).detach();
    return S_OK;
  });
}

// ---------------------------------------------------------------- IVersionRegistration

HRESULT RemoteTableObj::get_IsRegisteredAsVersioned(VARIANT_BOOL* registered) {
  return guarded(IVersionRegistration::iid, [&] {
    out_check(registered);
    *registered = VARIANT_FALSE;
    return S_OK;
  });
}
HRESULT RemoteTableObj::RegisterAsVersioned(VARIANT_BOOL registered) {
  return guarded(IVersionRegistration::iid, [&] {
    // Only a request to register is refused; asking for the unregistered state succeeds, as that
    // is what the table is in already.
    if (registered != VARIANT_FALSE)
      fail(ORV_E_NOT_SUPPORTED, "\"" + lock_name_ +
                                    "\" cannot be registered as versioned: this workspace writes "
                                    "every edit into the table itself");
    return S_OK;
  });
}
HRESULT RemoteTableObj::get_Version(IVersion** version) {
  return guarded(IVersionRegistration::iid, [&] {
    // There is no version to give: the call succeeds with a null pointer, which callers must test
    // for.
    out_null(version);
    return S_OK;
  });
}
HRESULT RemoteTableObj::get_HasUncompressedEdits(VARIANT_BOOL* hasEdits) {
  return guarded(IVersionRegistration::iid, [&] {
    out_check(hasEdits);
    *hasEdits = VARIANT_FALSE;
    return S_OK;
  });
}
HRESULT RemoteTableObj::get_IsMovingEditsToBase(VARIANT_BOOL* moving) {
  return guarded(IVersionRegistration::iid, [&] {
    // Answered as a constant, like the other questions of this interface, because edits go
    // straight into the base table.
    out_check(moving);
    *moving = VARIANT_TRUE;
    return S_OK;
  });
}
HRESULT RemoteTableObj::UnRegisterAsVersioned(VARIANT_BOOL) {
  return guarded(IVersionRegistration::iid, [&] { return S_OK; });
}

// Turns a filter into fields, condition, ordering and bound values. The where clause must come
// first, as its values replace the whole parameter list and its placeholders count from $1; the
// spatial part then appends to both. SearchChanged and search_ids go on appending in the same way.
RemoteQuery RemoteTableObj::build_query(const TableSchema& s, IQueryFilter* filter) const {
  RemoteQuery q;
  auto [sub, clause, postfix] = filter_texts(filter);
  q.fields = sub_field_list(s, sub.view());
  // A clause of blanks alone counts as no clause, and the query then has no condition from it.
  if (!trim_blanks(clause.view()).empty()) {
    where::Options options;
    where::Source source;
    // Both the schema's name for the table and its bare dataset name are given, so that a clause
    // may qualify its fields with either.
    source.names = {com::to_utf8(s.name), d_.name};
    source.fields = where_fields(s);
    options.sources.push_back(std::move(source));
    options.dialect = where::Dialect::postgres;
    options.wildcards = where::Wildcards::standard();
    where::Result r = where::translate(clause.view(), options);
    if (!r.ok())
      fail(ORV_E_WHERE_CLAUSE, "The where clause \"" + clause.utf8() + "\" cannot be used: " + r.error->describe());
    q.condition = std::move(r.sql);
    q.parameters = where::parameter_texts(r.parameters);
  }
  q.order_by = order_by_sql(s, postfix.view());
  apply_spatial_filter(s, filter, q);
  return q;
}

Result RemoteTableObj::run(const TableSchema& schema, const RemoteQuery& q) {
  return session().db->exec(q.select_sql(schema), q.parameters);
}

std::shared_ptr<const std::vector<int>> RemoteTableObj::columns_of(const TableSchema& schema,
                                                                   const std::vector<int>& fields) {
  // Turns the list of selected fields around into a table from field index to result column, with
  // -1 for a field that was not selected. For a schema of four fields and a selection of {0, 3} it
  // holds {0, -1, -1, 1}.
  auto out = std::make_shared<std::vector<int>>(schema.fields.size(), -1);
  for (std::size_t c = 0; c < fields.size(); ++c) (*out)[static_cast<std::size_t>(fields[c])] = static_cast<int>(c);
  return out;
}

void RemoteTableObj::fill_row(RemoteRowObj& row, const std::shared_ptr<const Result>& r, int index,
                              const std::shared_ptr<const std::vector<int>>& columns) {
  // Without the object ID among the selected columns the row keeps -1, and its Store and Delete
  // then refuse to run. A recycling cursor can pass the same row again, since attach drops what it
  // held.
  LONG oid = -1;
  const TableSchema& s = *row.schema();
  if (s.oid >= 0) {
    int c = (*columns)[static_cast<std::size_t>(s.oid)];
    if (c >= 0 && !r->is_null(index, c)) oid = object_id_of(PQgetvalue(r->get(), index, c), s);
  }
  row.set_oid(oid);
  row.attach(r, index, columns);
}

ComPtr<RemoteRowObj> RemoteTableObj::make_row(const SchemaPtr& schema, LONG oid) {
  return com::make_object<RemoteRowObj>(ComPtr<RemoteTableObj>(this), schema, oid);
}

// Reads one whole row by its object ID. A missing row gives null and no error, so that each caller
// can choose: GetRow reports it, while CreateRow falls back to the values it knows.
ComPtr<RemoteRowObj> RemoteTableObj::fetch_row(LONG oid, bool lock) {
  SchemaPtr s = schema();
  if (s->oid < 0) fail(ORV_E_NOT_SUPPORTED, "\"" + com::to_utf8(s->name) + "\" has no object IDs");
  RemoteQuery q;
  q.fields = sub_field_list(*s, u"*");
  q.condition = s->quoted_columns[static_cast<std::size_t>(s->oid)] + " = $1";
  q.parameters.push_back(std::to_string(oid));
  Connection& c = *session().db;
  // Outside a transaction the lock would end with the statement. Inside
  // one, a refused lock (a user who may only read) is undone alone and
  // leaves the transaction usable; a released savepoint keeps its locks.
  const bool locking = lock && c.in_transaction();
  auto r =
      std::make_shared<const Result>(locking ? c.exec_prepared_alone(q.select_sql(*s) + " FOR UPDATE", q.parameters)
                                             : c.exec_prepared(q.select_sql(*s), q.parameters));
  if (r->rows() == 0) return nullptr;
  // Noted only once a row has come back, as FOR UPDATE locks nothing when no row matches.
  // update_values looks for the same key to decide whether it may defer its write.
  if (locking) c.note_row_lock(row_lock_key(*s, oid));
  auto row = make_row(s, oid);
  fill_row(*row, r, 0, columns_of(*s, q.fields));
  return row;
}

// Inserts one row and returns its object ID, or -1 for a table without one. The two lists run in
// parallel and are taken by value because a missing global ID is appended to both.
LONG RemoteTableObj::insert_values(const TableSchema& s, std::vector<int> fields, std::vector<Param> values) {
  require_described();
  // A global ID not given is made here: the column's own default is missing
  // on tables made by an earlier release.
  for (std::size_t i = 0; i < s.fields.size(); ++i)
    if (s.fields[i].type == halvexFieldTypeGlobalID &&
        std::find(fields.begin(), fields.end(), static_cast<int>(i)) == fields.end()) {
      GUID g;
      check_call(CoCreateGuid(&g));
      fields.push_back(static_cast<int>(i));
      values.push_back(com::to_utf8(com::guid_to_u16(g)));
    }
  std::string sql = "INSERT INTO " + s.quoted_name;
  // PostgreSQL does not accept an empty column list, so a row without any given value needs this
  // form of the statement.
  if (fields.empty()) {
    sql += " DEFAULT VALUES";
  } else {
    std::string cols, vals;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      auto k = static_cast<std::size_t>(fields[i]);
      cols += (i ? ", " : "") + s.quoted_columns[k];
      // Placeholders count from 1 in the order of the list, not by the field's place in the table,
      // and so match the order of the bound values.
      vals += (i ? ", " : "") + value_placeholder(s.fields[k], static_cast<int>(i + 1));
    }
    sql += " (" + cols + ") VALUES (" + vals + ")";
  }
  // The server makes the object ID, and RETURNING brings it back with the insert itself, without a
  // second query.
  if (s.oid >= 0) sql += " RETURNING " + s.quoted_columns[static_cast<std::size_t>(s.oid)];
  LONG oid = -1;
  Result r = session().write_prepared(sql, values);
  if (s.oid >= 0) oid = static_cast<LONG>(std::strtol(r.text(0, 0).c_str(), nullptr, 10));
  return oid;
}

// Writes the given fields of one row, either at once or deferred. The caller must pass the schema
// that the field indexes were counted in, which RemoteRowObj::store does by passing the row's own.
void RemoteTableObj::update_values(const TableSchema& s, LONG oid, const std::vector<int>& fields,
                                   const std::vector<Param>& values) {
  require_described();
  // A Store without changes ends here as a success, without asking the server whether the row
  // still exists.
  if (fields.empty()) return;
  std::string sql = "UPDATE " + s.quoted_name + " SET ";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    auto k = static_cast<std::size_t>(fields[i]);
    sql += (i ? ", " : "") + s.quoted_columns[k] + " = " + value_placeholder(s.fields[k], static_cast<int>(i + 1));
  }
  // The object ID takes the number after the last value: with two fields set as $1 and $2 it is
  // $3, and it is appended to the parameters last to match.
  sql += " WHERE " + s.quoted_columns[static_cast<std::size_t>(s.oid)] + " = $" + std::to_string(fields.size() + 1);
  std::vector<Param> params = values;
  params.push_back(std::to_string(oid));
  std::string missing = "\"" + com::to_utf8(s.name) + "\" has no row " + std::to_string(oid) + " to store";
  Connection& c = *session().db;
  // A row this transaction locked is written without waiting for the
  // answer: the write goes with the next statement (the COMMIT, mostly),
  // and fails that one where it fails. The lock was the caller's check; a
  // row that is gone all the same fails the statement, dividing by the
  // count of rows written.
  if (c.in_transaction() && c.holds_row_lock(row_lock_key(s, oid))) {
    // One written row makes the outer query 1 / 1; no written row makes it 1 / 0, which the server
    // raises as an error.
    session().write_later("WITH written AS (" + sql + " RETURNING 1) SELECT 1 / count(*) FROM written", params,
                          std::move(missing));
    return;
  }
  // Here the answer is awaited, and a count of zero means that no row has this object ID any more.
  if (session().write_prepared(sql, params).affected() == 0) fail(ORV_E_ROW_NOT_FOUND, missing);
}

void RemoteTableObj::delete_row(LONG oid) {
  require_described();
  // The local pointer keeps the layout alive for the reference below, even if schema_ is replaced
  // meanwhile.
  SchemaPtr held = schema();
  const TableSchema& s = *held;
  std::string sql =
      "DELETE FROM " + s.quoted_name + " WHERE " + s.quoted_columns[static_cast<std::size_t>(s.oid)] + " = $1";
  if (session().write_prepared(sql, {std::to_string(oid)}).affected() == 0)
    fail(ORV_E_ROW_NOT_FOUND, "\"" + com::to_utf8(s.name) + "\" has no row " + std::to_string(oid) + " to delete");
}

HRESULT RemoteTableObj::AddField(IField* field) {
  return guarded(IClass::iid, [&] {
    SchemaPtr s = schema();
    Connection& c = *session().db;
    // The row check is passed as a function, so its query runs only if field_to_add calls it. The
    // field is examined before change_catalog takes any lock.
    FieldDef d = field_to_add(*s, field, [&] { return has_rows(c, d_); });
    change_catalog(true, [&] {
      // The domain comes before the column, because the name that ensure_field_domain returns is
      // the one add_column is to see.
      if (!d.domain.empty()) d.domain = ensure_field_domain(c, d);
      add_column(c, d_, d);
    });
    return S_OK;
  });
}

HRESULT RemoteTableObj::DeleteField(IField* field) {
  return guarded(IClass::iid, [&] {
    SchemaPtr s = schema();
    // The field is a reference into the layout that s holds, so it stays valid while
    // change_catalog runs the drop.
    const FieldDef& d = s->fields[static_cast<std::size_t>(field_to_delete(*s, field))];
    change_catalog(true, [&] { drop_column(*session().db, d_, d); });
    return S_OK;
  });
}

// Inserts a row at once, made of the fields' default values, and hands it out. A field that takes
// no NULL and has no default is refused before anything is written; a global ID is exempt, as
// insert_values makes it.
HRESULT RemoteTableObj::CreateRow(IRow** row) {
  return guarded(ITable::iid, [&] {
    out_null(row);
    SchemaPtr held = schema();
    const TableSchema& s = *held;
    std::vector<int> fields;
    std::vector<Param> values;
    for (std::size_t i = 0; i < s.fields.size(); ++i) {
      const FieldDef& f = s.fields[i];
      if (static_cast<int>(i) == s.oid) continue;
      bool has_default = f.default_value.vt() != VT_EMPTY && f.default_value.vt() != VT_NULL;
      if (!has_default && !f.nullable && f.type != halvexFieldTypeGlobalID)
        fail(ORV_E_VALUE_NULL, "The field \"" + com::to_utf8(f.name) + "\" of \"" + com::to_utf8(s.name) +
                                   "\" is not nullable and has no default value");
      if (has_default) {
        fields.push_back(static_cast<int>(i));
        values.push_back(value_text(f, *f.default_value.get()));
      }
    }
    LONG oid = insert_values(s, fields, values);
    // Read back: the row holds what the server stored (its global IDs).
    if (s.oid >= 0)
      if (auto stored = fetch_row(oid)) return hand_out(stored.get(), row);
    // Reached when the table has no object IDs or the new row could not be read back. The row is
    // then put together from the object ID and the defaults just written, with NULL for the fields
    // that have none.
    auto r = make_row(held, oid);
    for (std::size_t i = 0; i < s.fields.size(); ++i) {
      const FieldDef& f = s.fields[i];
      if (static_cast<int>(i) == s.oid)
        r->load(i, com::Variant(oid));
      else
        r->load(i, f.default_value.vt() == VT_EMPTY ? com::Variant::null() : f.default_value);
    }
    return hand_out(r.get(), row);
  });
}

HRESULT RemoteTableObj::GetRow(LONG OID, IRow** row) {
  return guarded(ITable::iid, [&] {
    out_null(row);
    auto r = fetch_row(OID);
    if (!r) fail(ORV_E_ROW_NOT_FOUND, "\"" + com::to_utf8(schema()->name) + "\" has no row " + std::to_string(OID));
    return hand_out(r.get(), row);
  });
}

HRESULT RemoteTableObj::GetRowForUpdate(LONG OID, IRow** row) {
  return guarded(ITableRowLock::iid, [&] {
    out_null(row);
    // The lock is taken only inside a transaction; outside one this reads the row just as GetRow
    // does.
    auto r = fetch_row(OID, true);
    if (!r) fail(ORV_E_ROW_NOT_FOUND, "\"" + com::to_utf8(schema()->name) + "\" has no row " + std::to_string(OID));
    return hand_out(r.get(), row);
  });
}

HRESULT RemoteTableObj::LockForWriters() {
  return guarded(ITableRowLock::iid, [&] {
    // Takes an advisory lock, keyed by a hash of the table's name, that lasts until the
    // transaction ends and makes a second caller wait. It holds back only those who also call this
    // method; ordinary reads and writes of the table do not look at it.
    Connection& c = *session().db;
    // Outside a transaction the lock would end with the statement.
    if (c.in_transaction())
      c.exec("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", {"drav writers of " + schema()->quoted_name});
    return S_OK;
  });
}

HRESULT RemoteTableObj::CreateRowBuffer(IRowBuffer** buffer) {
  return guarded(ITable::iid, [&] {
    out_null(buffer);
    SchemaPtr held = schema();
    // The -1 marks a buffer that has no row in the table: store and Delete refuse it, and an
    // insert cursor is the way to write it.
    auto r = make_row(held, -1);
    const TableSchema& s = *held;
    // Defaults are loaded as current values, which is enough for an insert to write them. Fields
    // without a default stay unset, so that values_to_write can report a missing required one.
    for (std::size_t i = 0; i < s.fields.size(); ++i)
      if (s.fields[i].default_value.vt() != VT_EMPTY && static_cast<int>(i) != s.oid)
        r->load(i, s.fields[i].default_value);
    return hand_out(r.get(), buffer);
  });
}

HRESULT RemoteTableObj::DeleteSearchedRows(IQueryFilter* filter) {
  return guarded(ITable::iid, [&] {
    require_described();
    SchemaPtr s = schema();
    RemoteQuery q = build_query(*s, filter);
    std::string sql = "DELETE FROM " + s->quoted_name;
    // Without a condition every row of the table is deleted. A filter that matches nothing is no
    // error here, unlike in delete_row. The filter's ordering and field list play no part.
    if (!q.condition.empty()) sql += " WHERE (" + q.condition + ")";
    session().write([&] { session().db->exec(sql, q.parameters); });
    return S_OK;
  });
}

HRESULT RemoteTableObj::RowCount(IQueryFilter* filter, LONG* count) {
  return guarded(ITable::iid, [&] {
    out_check(count);
    SchemaPtr s = schema();
    RemoteQuery q = build_query(*s, filter);
    // Only the condition is taken from the query; the field list and the ordering would not change
    // a count.
    std::string sql = "SELECT count(*) FROM " + s->quoted_name;
    if (!q.condition.empty()) sql += " WHERE (" + q.condition + ")";
    *count = static_cast<LONG>(std::strtol(session().db->exec(sql, q.parameters).text(0, 0).c_str(), nullptr, 10));
    return S_OK;
  });
}

// Makes a cursor of the given kind. Searching and updating cursors run their query here, so a bad
// filter fails this call and not the first fetch; an inserting cursor has no query to run.
ComPtr<ICursor> RemoteTableObj::cursor(IQueryFilter* filter, bool recycling, int kind) {
  auto c = com::make_object<RemoteCursorObj>(ComPtr<RemoteTableObj>(this), static_cast<RemoteCursorObj::Kind>(kind),
                                             recycling);
  if (kind != RemoteCursorObj::inserting) c->start(build_query(*schema(), filter));
  return ComPtr<ICursor>(static_cast<ICursor*>(c.get()));
}

HRESULT RemoteTableObj::Search(IQueryFilter* filter, VARIANT_BOOL recycling, ICursor** out) {
  return guarded(ITable::iid, [&] {
    out_null(out);
    *out = cursor(filter, recycling != VARIANT_FALSE, RemoteCursorObj::searching).detach();
    return S_OK;
  });
}

HRESULT RemoteTableObj::Update(IQueryFilter* filter, VARIANT_BOOL recycling, ICursor** out) {
  return guarded(ITable::iid, [&] {
    out_null(out);
    *out = cursor(filter, recycling != VARIANT_FALSE, RemoteCursorObj::updating).detach();
    return S_OK;
  });
}

HRESULT RemoteTableObj::Insert(VARIANT_BOOL, ICursor** out) {
  return guarded(ITable::iid, [&] {
    out_null(out);
    *out = cursor(nullptr, false, RemoteCursorObj::inserting).detach();
    return S_OK;
  });
}

namespace {

// The rows of a selection set of a remote table: searched by object ID,
// the IDs bound as one array.
class RemoteSelected final : public SelectionSource {
 public:
  // Holds a counted reference to the table, so a selection keeps it open along with its shared
  // schema lock.
  explicit RemoteSelected(ComPtr<RemoteTableObj> table) : table_(std::move(table)) {}
  // Narrows a filter to the given object IDs. The IDs 3 and 7 become the single value {3,7}, so
  // the statement keeps one placeholder however many there are, where one for each would run into
  // the protocol's limit on parameters. An empty list gives {}, which matches no row.
  ComPtr<ICursor> search_ids(IQueryFilter* filter, bool recycling, const std::vector<LONG>& ids) override {
    SchemaPtr s = table_->schema();
    RemoteQuery q = table_->build_query(*s, filter);
    std::string list = "{";
    for (std::size_t i = 0; i < ids.size(); ++i) list += (i ? "," : "") + std::to_string(ids[i]);
    q.parameters.push_back(list + "}");
    std::string in = s->quoted_columns[static_cast<std::size_t>(s->oid)] + " = ANY ($" +
                     std::to_string(q.parameters.size()) + "::integer[])";
    q.condition = q.condition.empty() ? in : "(" + q.condition + ") AND " + in;
    auto c = com::make_object<RemoteCursorObj>(table_, RemoteCursorObj::searching, recycling);
    c->start(q);
    return ComPtr<ICursor>(static_cast<ICursor*>(c.get()));
  }
  ComPtr<ITable> table() override {
    ComPtr<ITable> out;
    check_call(hand_out(table_.get(), out.put()));
    return out;
  }
  // Two objects opened separately on one table count as the same, as long as they share the
  // session. The cast gives null for a selection of another kind, which is then simply a different
  // table.
  bool same_table(const SelectionSource& other) const override {
    auto* o = dynamic_cast<const RemoteSelected*>(&other);
    return o && &o->table_->session() == &table_->session() && o->table_->lock_name() == table_->lock_name();
  }

 private:
  ComPtr<RemoteTableObj> table_;
};

}  // namespace

// Lists the object IDs that match a filter. A key outside the LONG range fails the whole call, so
// a selection never silently misses a row.
std::vector<LONG> RemoteTableObj::object_ids(const TableSchema& s, IQueryFilter* filter, bool only_one) {
  RemoteQuery q = build_query(s, filter);
  std::string sql = object_ids_sql(q, s, only_one);
  Result r = session().db->exec(sql, q.parameters);
  std::vector<LONG> ids;
  for (int i = 0; i < r.rows(); ++i) ids.push_back(object_id_of(PQgetvalue(r.get(), i, 0), s));
  return ids;
}

std::shared_ptr<SelectionSource> RemoteTableObj::selection_source() {
  return std::make_shared<RemoteSelected>(ComPtr<RemoteTableObj>(this));
}

// ---------------------------------------------------------------- IFeatureClass

HRESULT RemoteTableObj::get_ShapeType(halvexGeometryType* type) {
  return guarded(IFeatureClass::iid, [&] {
    out_check(type);
    // The shape index is -1 for a plain table and must be tested before it is used as an index.
    if (schema_->shape < 0) not_a_feature_class(*schema_);
    *type = schema_->fields[static_cast<std::size_t>(schema_->shape)].geometry_type;
    return S_OK;
  });
}

HRESULT RemoteTableObj::get_ShapeFieldName(BSTR* name) {
  return guarded(IFeatureClass::iid, [&] {
    out_null(name);
    if (schema_->shape < 0) not_a_feature_class(*schema_);
    return out_bstr(schema_->fields[static_cast<std::size_t>(schema_->shape)].name, name);
  });
}

// ---------------------------------------------------------------- IDataset, IGeoDataset

HRESULT RemoteTableObj::get_FullName(IName** fullName) {
  return guarded(IDataset::iid, [&] {
    out_null(fullName);
    return ws_->name_of(d_)->QueryInterface(IName::iid, reinterpret_cast<void**>(fullName));
  });
}

// Asks the server for the bounds of all shapes, as XMin, YMin, XMax, YMax. The inner query works
// out the extent once and the outer one takes it apart.
std::optional<std::array<double, 4>> RemoteTableObj::shape_envelope() {
  if (schema_->shape < 0) not_a_feature_class(*schema_);
  const std::string& col = schema_->quoted_columns[static_cast<std::size_t>(schema_->shape)];
  Result r = session().db->exec("SELECT ST_XMin(e), ST_YMin(e), ST_XMax(e), ST_YMax(e) FROM (SELECT ST_Extent(" + col +
                                ") AS e FROM " + schema_->quoted_name + ") AS x");
  // ST_Extent gives NULL when the table is empty or holds no shape with an extent, and the caller
  // then gets no envelope instead of one made of zeros.
  if (r.is_null(0, 0)) return std::nullopt;
  auto num = [&](int c) { return std::strtod(r.text(0, c).c_str(), nullptr); };
  return std::array<double, 4>{num(0), num(1), num(2), num(3)};
}

// Moves between the shared lock that an open table always holds and the exclusive one taken on top
// of it. Asking for the state already held does nothing, so each exclusive lock is matched by one
// unlock, here or in the destructor.
HRESULT RemoteTableObj::ChangeSchemaLock(halvexSchemaLockType lockType) {
  return guarded(ISchemaLock::iid, [&] {
    Session& s = session();
    if (lockType == halvexSchemaLockExclusive) {
      if (exclusive_) return S_OK;
      if (!s.db->try_lock(lock_name_, true))
        fail(ORV_E_SCHEMA_LOCK_CONFLICT, "Another connection has \"" + lock_name_ + "\" open");
      exclusive_ = true;
    } else {
      if (!exclusive_) return S_OK;
      s.db->unlock(lock_name_, true);
      exclusive_ = false;
      load_only_ = false;  // the mode ends with the lock
    }
    return S_OK;
  });
}

HRESULT RemoteTableObj::IsEditable(VARIANT_BOOL* isEditable) {
  return guarded(IDatasetEdit::iid, [&] {
    out_check(isEditable);
    // A table the catalog does not describe counts as having no privileges, and the server is not
    // asked. Update and insert rights are both needed for a yes; the right to delete is not looked
    // at.
    long p = d_.described ? table_privileges(*session().db, d_) : 0;
    *isEditable = vbool((p & halvexUpdatePrivilege) && (p & halvexInsertPrivilege));
    return S_OK;
  });
}

}  // namespace orvane::geodatabase::detail::pg
