// Tables and feature classes of a remote workspace, their rows and cursors.
// Every statement binds its values; query filters are translated (the where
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
    case halvexSpatialRelEnvelopeIntersects:
    case halvexSpatialRelIndexIntersects: return "(" + g + " && " + s + ")";
    case halvexSpatialRelTouches: return "ST_Touches(" + g + ", " + s + ")";
    case halvexSpatialRelOverlaps: return "ST_Overlaps(" + g + ", " + s + ")";
    case halvexSpatialRelCrosses: return "ST_Crosses(" + g + ", " + s + ")";
    case halvexSpatialRelWithin: return "ST_Within(" + g + ", " + s + ")";
    case halvexSpatialRelContains: return "ST_Contains(" + g + ", " + s + ")";
    case halvexSpatialRelRelation: return "ST_Relate(" + g + ", " + s + ", " + pattern + ")";
    default: fail(E_INVALIDARG, "The spatial relation " + std::to_string(rel) + " is not known");
  }
}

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
  check_call(sf->get_OutputSpatialReference(shape_name.get(), output.put()));
  if (!output && !field.empty()) check_call(sf->get_OutputSpatialReference(field.get(), output.put()));
  q.output_spatial_reference = output;
  ComPtr<IGeometry> g;
  check_call(sf->get_Geometry(g.put()));
  if (!g) return;
  halvexSpatialRelEnum rel = halvexSpatialRelIntersects;
  check_call(sf->get_SpatialRel(&rel));
  std::string pattern;
  if (rel == halvexSpatialRelRelation) {
    com::Bstr d;
    check_call(sf->get_SpatialRelDescription(d.put()));
    if (d.view().size() != 9) fail(E_INVALIDARG, "A relation needs a nine-character description");
    q.parameters.push_back(d.utf8());
    pattern = "$" + std::to_string(q.parameters.size());
  }
  const FieldDef& shape = s.fields[static_cast<std::size_t>(s.shape)];
  com::Variant gv(static_cast<IUnknown*>(g.get()));
  q.parameters.push_back(value_text(shape, *gv.get()));
  std::string gp = value_placeholder(shape, static_cast<int>(q.parameters.size()));
  std::string predicate = spatial_predicate(rel, gp, s.quoted_columns[static_cast<std::size_t>(s.shape)], pattern);
  q.condition = q.condition.empty() ? predicate : "(" + q.condition + ") AND " + predicate;
}

// An object ID as the server wrote it. The 64-bit keys of tables that
// other software wrote may pass what an object ID holds: such a row is
// refused, never handed out under a cut number.
LONG object_id_of(const char* text, const TableSchema& s) {
  const long long id = std::strtoll(text, nullptr, 10);
  if (id < std::numeric_limits<LONG>::min() || id > std::numeric_limits<LONG>::max())
    fail(ORV_E_OID_OVERFLOW, "\"" + com::to_utf8(s.name) + "\" holds a row keyed " + std::to_string(id) +
                                 ", past what an object ID holds (2147483647)");
  return static_cast<LONG>(id);
}

}  // namespace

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
  lock_name_ = d_.owner + "." + d_.name;
  Session& s = ws_->session();
  if (!s.db->try_lock(lock_name_, false))
    fail(ORV_E_SCHEMA_LOCK_CONFLICT, "Another connection holds the exclusive schema lock of \"" + lock_name_ + "\"");
  ++s.shared_locks[lock_name_];
  generation_ = s.schema_generation;
  fields_ = fields_for(schema_);
}

SchemaPtr RemoteTableObj::schema() {
  Session& s = session();
  if (generation_ != s.schema_generation) {
    schema_ = load_schema(*s.db, d_);
    fields_.reset();
    fields_ = fields_for(schema_);
    generation_ = s.schema_generation;
  }
  return schema_;
}

ComPtr<IFields> RemoteTableObj::fields_for(const SchemaPtr& s) {
  if (s == schema_ && fields_) {
    if (reusable_field_list(fields_)) return fields_;
    fields_.reset();
    fields_ = fields_for(s);
    return fields_;
  }
  return ComPtr<IFields>(
      static_cast<IFields*>(com::make_object<FieldsObj>(s, static_cast<IWorkspace*>(ws_.get())).get()));
}

void RemoteTableObj::require_described() const {
  if (!d_.described)
    fail(ORV_E_READ_ONLY, "\"" + lock_name_ +
                              "\" was written by other software and this workspace's catalog does not "
                              "describe it: it is read-only");
}

void RemoteTableObj::change_catalog(bool columns, const std::function<void()>& body) {
  require_described();
  Session& s = session();
  if (d_.owner != s.user)
    fail(E_ACCESSDENIED, "Only its owner \"" + d_.owner + "\" changes the schema of \"" + lock_name_ + "\"");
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
  ++s.schema_generation;
}

RemoteTableObj::~RemoteTableObj() {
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
  return query_feature_class(schema_->feature_class, riid, ppv);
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
    if (registered != VARIANT_FALSE)
      fail(ORV_E_NOT_SUPPORTED, "\"" + lock_name_ +
                                    "\" cannot be registered as versioned: this workspace writes "
                                    "every edit into the table itself");
    return S_OK;
  });
}
HRESULT RemoteTableObj::get_Version(IVersion** version) {
  return guarded(IVersionRegistration::iid, [&] {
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
    out_check(moving);
    *moving = VARIANT_TRUE;
    return S_OK;
  });
}
HRESULT RemoteTableObj::UnRegisterAsVersioned(VARIANT_BOOL) {
  return guarded(IVersionRegistration::iid, [&] { return S_OK; });
}

RemoteQuery RemoteTableObj::build_query(const TableSchema& s, IQueryFilter* filter) const {
  RemoteQuery q;
  auto [sub, clause, postfix] = filter_texts(filter);
  q.fields = sub_field_list(s, sub.view());
  if (!trim_blanks(clause.view()).empty()) {
    where::Options options;
    where::Source source;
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
  auto out = std::make_shared<std::vector<int>>(schema.fields.size(), -1);
  for (std::size_t c = 0; c < fields.size(); ++c) (*out)[static_cast<std::size_t>(fields[c])] = static_cast<int>(c);
  return out;
}

void RemoteTableObj::fill_row(RemoteRowObj& row, const std::shared_ptr<const Result>& r, int index,
                              const std::shared_ptr<const std::vector<int>>& columns) {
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
  auto r = std::make_shared<const Result>(lock && c.in_transaction()
                                              ? c.exec_prepared_alone(q.select_sql(*s) + " FOR UPDATE", q.parameters)
                                              : c.exec_prepared(q.select_sql(*s), q.parameters));
  if (r->rows() == 0) return nullptr;
  auto row = make_row(s, oid);
  fill_row(*row, r, 0, columns_of(*s, q.fields));
  return row;
}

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
  if (fields.empty()) {
    sql += " DEFAULT VALUES";
  } else {
    std::string cols, vals;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      auto k = static_cast<std::size_t>(fields[i]);
      cols += (i ? ", " : "") + s.quoted_columns[k];
      vals += (i ? ", " : "") + value_placeholder(s.fields[k], static_cast<int>(i + 1));
    }
    sql += " (" + cols + ") VALUES (" + vals + ")";
  }
  if (s.oid >= 0) sql += " RETURNING " + s.quoted_columns[static_cast<std::size_t>(s.oid)];
  LONG oid = -1;
  Result r = session().write_prepared(sql, values);
  if (s.oid >= 0) oid = static_cast<LONG>(std::strtol(r.text(0, 0).c_str(), nullptr, 10));
  return oid;
}

void RemoteTableObj::update_values(const TableSchema& s, LONG oid, const std::vector<int>& fields,
                                   const std::vector<Param>& values) {
  require_described();
  if (fields.empty()) return;
  std::string sql = "UPDATE " + s.quoted_name + " SET ";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    auto k = static_cast<std::size_t>(fields[i]);
    sql += (i ? ", " : "") + s.quoted_columns[k] + " = " + value_placeholder(s.fields[k], static_cast<int>(i + 1));
  }
  sql += " WHERE " + s.quoted_columns[static_cast<std::size_t>(s.oid)] + " = $" + std::to_string(fields.size() + 1);
  std::vector<Param> params = values;
  params.push_back(std::to_string(oid));
  if (session().write_prepared(sql, params).affected() == 0)
    fail(ORV_E_ROW_NOT_FOUND, "\"" + com::to_utf8(s.name) + "\" has no row " + std::to_string(oid) + " to store");
}

void RemoteTableObj::delete_row(LONG oid) {
  require_described();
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
    FieldDef d = field_to_add(*s, field, [&] { return has_rows(c, d_); });
    change_catalog(true, [&] {
      if (!d.domain.empty()) d.domain = ensure_field_domain(c, d);
      add_column(c, d_, d);
    });
    return S_OK;
  });
}

HRESULT RemoteTableObj::DeleteField(IField* field) {
  return guarded(IClass::iid, [&] {
    SchemaPtr s = schema();
    const FieldDef& d = s->fields[static_cast<std::size_t>(field_to_delete(*s, field))];
    change_catalog(true, [&] { drop_column(*session().db, d_, d); });
    return S_OK;
  });
}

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
    auto r = fetch_row(OID, true);
    if (!r) fail(ORV_E_ROW_NOT_FOUND, "\"" + com::to_utf8(schema()->name) + "\" has no row " + std::to_string(OID));
    return hand_out(r.get(), row);
  });
}

HRESULT RemoteTableObj::CreateRowBuffer(IRowBuffer** buffer) {
  return guarded(ITable::iid, [&] {
    out_null(buffer);
    SchemaPtr held = schema();
    auto r = make_row(held, -1);
    const TableSchema& s = *held;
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
    std::string sql = "SELECT count(*) FROM " + s->quoted_name;
    if (!q.condition.empty()) sql += " WHERE (" + q.condition + ")";
    *count = static_cast<LONG>(std::strtol(session().db->exec(sql, q.parameters).text(0, 0).c_str(), nullptr, 10));
    return S_OK;
  });
}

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
  explicit RemoteSelected(ComPtr<RemoteTableObj> table) : table_(std::move(table)) {}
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
  bool same_table(const SelectionSource& other) const override {
    auto* o = dynamic_cast<const RemoteSelected*>(&other);
    return o && &o->table_->session() == &table_->session() && o->table_->lock_name() == table_->lock_name();
  }

 private:
  ComPtr<RemoteTableObj> table_;
};

}  // namespace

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

std::optional<std::array<double, 4>> RemoteTableObj::shape_envelope() {
  if (schema_->shape < 0) not_a_feature_class(*schema_);
  const std::string& col = schema_->quoted_columns[static_cast<std::size_t>(schema_->shape)];
  Result r = session().db->exec("SELECT ST_XMin(e), ST_YMin(e), ST_XMax(e), ST_YMax(e) FROM (SELECT ST_Extent(" + col +
                                ") AS e FROM " + schema_->quoted_name + ") AS x");
  if (r.is_null(0, 0)) return std::nullopt;
  auto num = [&](int c) { return std::strtod(r.text(0, c).c_str(), nullptr); };
  return std::array<double, 4>{num(0), num(1), num(2), num(3)};
}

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
    long p = d_.described ? table_privileges(*session().db, d_) : 0;
    *isEditable = vbool((p & halvexUpdatePrivilege) && (p & halvexInsertPrivilege));
    return S_OK;
  });
}

// ---------------------------------------------------------------- RemoteRowObj

RemoteRowObj::RemoteRowObj(ComPtr<RemoteTableObj> table, SchemaPtr schema, LONG oid)
    : table_(std::move(table)), schema_(std::move(schema)), oid_(oid) {}

void RemoteRowObj::ensure_slots() {
  if (slots_) return;
  std::size_t n = schema_->fields.size();
  slots_ = std::make_unique<Slots>();
  slots_->current.resize(n);
  slots_->original.resize(n);
  slots_->has_current.assign(n, 0);
  slots_->has_original.assign(n, 0);
  slots_->changed.assign(n, 0);
}

void RemoteRowObj::load(std::size_t i, com::Variant v) {
  ensure_slots();
  slots_->original[i] = v;
  slots_->current[i] = std::move(v);
  slots_->has_original[i] = slots_->has_current[i] = 1;
  slots_->changed[i] = 0;
}

void RemoteRowObj::attach(std::shared_ptr<const Result> rows, int index,
                          std::shared_ptr<const std::vector<int>> columns) {
  rows_ = std::move(rows);
  index_ = index;
  columns_ = std::move(columns);
  slots_.reset();
}

bool RemoteRowObj::fetched(std::size_t i) const { return (slots_ && slots_->has_original[i]) || column(i) >= 0; }

void RemoteRowObj::original(std::size_t i, VARIANT* out) {
  VariantInit(out);
  if (slots_ && slots_->has_original[i]) {
    check_call(VariantCopy(out, slots_->original[i].get()));
    return;
  }
  int c = column(i);
  if (c < 0) return;  // not fetched: VT_EMPTY
  if (rows_->is_null(index_, c)) {
    out->vt = VT_NULL;
    return;
  }
  const FieldDef& f = schema_->fields[i];
  value_from_text(f, PQgetvalue(rows_->get(), index_, c), PQgetlength(rows_->get(), index_, c), out);
  if (f.type == halvexFieldTypeGeometry || f.type == halvexFieldTypeBlob) {
    // Objects are decoded once, so that the same object comes back.
    load(i, com::Variant(*out));
  }
}

void RemoteRowObj::project_shape(ISpatialReference* output) {
  if (schema_->shape < 0) return;
  auto i = static_cast<std::size_t>(schema_->shape);
  if (!fetched(i)) return;
  com::Variant v;
  original(i, v.put());
  if (v.vt() != VT_UNKNOWN || !v->punkVal) return;
  ComPtr<IClone> clone, copy;
  check_call(v->punkVal->QueryInterface(clone.put()));
  check_call(clone->Clone(copy.put()));
  ComPtr<IGeometry> g;
  check_call(copy->QueryInterface(g.put()));
  check_call(g->Project(output));
  load(i, com::Variant(static_cast<IUnknown*>(g.get())));
}

void RemoteRowObj::check_index(LONG index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= schema_->fields.size()) index_out_of_range(*schema_, index);
}

HRESULT RemoteRowObj::get_Value(LONG index, VARIANT* value) {
  return guarded(IRowBuffer::iid, [&] {
    out_check(value);
    VariantInit(value);
    check_index(index);
    auto k = static_cast<std::size_t>(index);
    if (slots_ && slots_->has_current[k]) return slots_->current[k].copy_to(value);
    original(k, value);
    return S_OK;
  });
}

HRESULT RemoteRowObj::put_Value(LONG index, VARIANT value) {
  return guarded(IRowBuffer::iid, [&] {
    const FieldDef& f = field_to_put(*schema_, index);
    com::Variant normal;
    normalise_value(f, value, normal);
    auto k = static_cast<std::size_t>(index);
    bool changed = true;
    if (fetched(k)) {
      com::Variant before;
      original(k, before.put());
      changed = !same_value(*before.get(), *normal.get());
    }
    ensure_slots();
    slots_->current[k] = std::move(normal);
    slots_->has_current[k] = 1;
    slots_->changed[k] = changed ? 1 : 0;
    return S_OK;
  });
}

HRESULT RemoteRowObj::get_Fields(IFields** fields) {
  return guarded(IRowBuffer::iid, [&] {
    out_null(fields);
    return table_->fields_for(schema_).copy_to(fields);
  });
}

void RemoteRowObj::values_to_write(bool insert, std::vector<int>& fields, std::vector<Param>& values) {
  fields.clear();
  values.clear();
  for (std::size_t i = 0; i < schema_->fields.size(); ++i) {
    if (static_cast<int>(i) == schema_->oid) continue;
    const FieldDef& f = schema_->fields[i];
    bool changed = slots_ && slots_->changed[i];
    bool set = slots_ && slots_->has_current[i];
    if (insert ? !(set || fetched(i)) : !changed) {
      if (insert && !f.nullable && f.type != halvexFieldTypeGlobalID)
        fail(ORV_E_VALUE_NULL, "The field \"" + com::to_utf8(f.name) + "\" of \"" + com::to_utf8(schema_->name) +
                                   "\" is not nullable and holds no value");
      continue;
    }
    com::Variant v;
    if (set)
      v = slots_->current[i];
    else
      original(i, v.put());
    // A new row's global ID without a value is made as the row is inserted.
    if (insert && f.type == halvexFieldTypeGlobalID && (v.vt() == VT_NULL || v.vt() == VT_EMPTY)) continue;
    if (!f.nullable && (v.vt() == VT_NULL || v.vt() == VT_EMPTY))
      fail(ORV_E_VALUE_NULL,
           "The field \"" + com::to_utf8(f.name) + "\" of \"" + com::to_utf8(schema_->name) + "\" is not nullable");
    fields.push_back(static_cast<int>(i));
    values.push_back(value_text(f, *v.get()));
  }
}

void RemoteRowObj::stored() {
  if (!slots_) return;
  for (std::size_t i = 0; i < slots_->current.size(); ++i)
    if (slots_->changed[i]) {
      slots_->original[i] = slots_->current[i];
      slots_->has_original[i] = 1;
      slots_->changed[i] = 0;
    }
}

void RemoteRowObj::store() {
  if (oid_ < 0) fail(ORV_E_NOT_SUPPORTED, "A row buffer is stored through an insert cursor");
  std::vector<int> fields;
  std::vector<Param> values;
  values_to_write(false, fields, values);
  table_->update_values(*schema_, oid_, fields, values);
  stored();
}

HRESULT RemoteRowObj::Delete() {
  return guarded(IRow::iid, [&] {
    if (oid_ < 0) fail(ORV_E_NOT_SUPPORTED, "A row buffer is not stored and cannot be deleted");
    table_->delete_row(oid_);
    return S_OK;
  });
}

HRESULT RemoteRowObj::get_Shape(IGeometry** shape) {
  return guarded(IFeature::iid, [&] {
    out_null(shape);
    com::Variant v;
    check_call(get_Value(schema_->shape, v.put()));
    if (v.vt() == VT_UNKNOWN && v->punkVal)
      return v->punkVal->QueryInterface(IGeometry::iid, reinterpret_cast<void**>(shape));
    return S_OK;
  });
}

HRESULT RemoteRowObj::putref_Shape(IGeometry* shape) {
  com::Variant v(static_cast<IUnknown*>(shape));
  if (!shape) v = com::Variant::null();
  return put_Value(schema_->shape, *v.get());
}

// ---------------------------------------------------------------- RemoteCursorObj

RemoteCursorObj::RemoteCursorObj(ComPtr<RemoteTableObj> table, Kind kind, bool recycling)
    : table_(std::move(table)),
      schema_(table_->schema()),
      field_list_(table_->fields_for(schema_)),
      kind_(kind),
      recycling_(recycling) {}

void RemoteCursorObj::start(const RemoteQuery& q) {
  fields_ = q.fields;
  if (kind_ == searching) output_ = q.output_spatial_reference;
  columns_ = RemoteTableObj::columns_of(*schema_, q.fields);
  rows_ = std::make_shared<const Result>(table_->run(*schema_, q));
  next_ = 0;
}

ComPtr<IRow> RemoteCursorObj::next() {
  if (kind_ == inserting) fail(ORV_E_CURSOR_KIND, "An insert cursor reads no rows");
  if (!rows_ || next_ >= rows_->rows()) {
    current_ = -1;
    return nullptr;
  }
  ComPtr<RemoteRowObj> row = recycling_ && recycled_ ? recycled_ : table_->make_row(schema_, -1);
  if (recycling_) recycled_ = row;
  RemoteTableObj::fill_row(*row, rows_, next_++, columns_);
  if (output_) row->project_shape(output_.get());
  current_ = row->oid();
  ComPtr<IRow> out;
  check_call(row->QueryInterface(IRow::iid, reinterpret_cast<void**>(out.put())));
  return out;
}

HRESULT RemoteCursorObj::NextRow(IRow** row) {
  return guarded(ICursor::iid, [&] {
    out_null(row);
    auto r = next();
    if (!r) return S_FALSE;
    *row = r.detach();
    return S_OK;
  });
}

HRESULT RemoteCursorObj::UpdateRow(IRow* row) {
  return guarded(ICursor::iid, [&] {
    if (kind_ != updating) fail(ORV_E_CURSOR_KIND, "Only an update cursor updates rows");
    if (!row) fail(E_POINTER, "Input IRow is NULL");
    ComPtr<IRowBuffer> b;
    check_call(row->QueryInterface(b.put()));
    auto* ours = dynamic_cast<RemoteRowObj*>(b.get());
    if (!ours || ours->schema()->quoted_name != schema_->quoted_name)
      fail(E_INVALIDARG, "The row is not a row of this cursor's table");
    ours->store();
    return S_OK;
  });
}

HRESULT RemoteCursorObj::DeleteRow() {
  return guarded(ICursor::iid, [&] {
    if (kind_ != updating) fail(ORV_E_CURSOR_KIND, "Only an update cursor deletes rows");
    if (current_ < 0) fail(ORV_E_CURSOR_NO_ROW, "The cursor has no current row");
    table_->delete_row(current_);
    current_ = -1;
    return S_OK;
  });
}

void RemoteCursorObj::insert(IUnknown* buffer, VARIANT* oid) {
  if (kind_ != inserting) fail(ORV_E_CURSOR_KIND, "Only an insert cursor inserts rows");
  if (!buffer) fail(E_POINTER, "Input row buffer is NULL");
  ComPtr<IRowBuffer> b;
  check_call(buffer->QueryInterface(b.put()));
  std::vector<int> fields;
  std::vector<Param> values;
  auto* ours = dynamic_cast<RemoteRowObj*>(b.get());
  const TableSchema& s = *schema_;
  if (ours && ours->schema() == schema_) {
    ours->values_to_write(true, fields, values);
  } else {
    // Someone else's buffer: its values by field name.
    ComPtr<IFields> theirs;
    check_call(b->get_Fields(theirs.put()));
    for (std::size_t i = 0; i < s.fields.size(); ++i) {
      if (static_cast<int>(i) == s.oid) continue;
      LONG j = -1;
      com::Bstr n(s.fields[i].name);
      check_call(theirs->FindField(n.get(), &j));
      if (j < 0) continue;
      com::Variant v, normal;
      check_call(b->get_Value(j, v.put()));
      normalise_value(s.fields[i], *v.get(), normal);
      if (s.fields[i].type == halvexFieldTypeGlobalID && normal.vt() == VT_NULL) continue;
      fields.push_back(static_cast<int>(i));
      values.push_back(value_text(s.fields[i], *normal.get()));
    }
  }
  LONG id = table_->insert_values(s, fields, values);
  if (oid) {
    VariantInit(oid);
    oid->vt = VT_I4;
    oid->lVal = id;
  }
}

HRESULT RemoteCursorObj::InsertRow(IRowBuffer* buffer, VARIANT* oid) {
  return guarded(ICursor::iid, [&] {
    insert(buffer, oid);
    return S_OK;
  });
}

HRESULT RemoteCursorObj::Flush() {
  return guarded(ICursor::iid, [&] {
    if (kind_ != inserting) fail(ORV_E_CURSOR_KIND, "Only an insert cursor is flushed");
    return S_OK;
  });
}

}  // namespace orvane::geodatabase::detail::pg
