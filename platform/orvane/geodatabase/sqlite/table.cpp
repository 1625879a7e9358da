// Tables and feature classes: their fields (adding and deleting columns with
// their metadata), searches, counts, deletions by filter, selections,
// schema locks, load-only mode, subtypes, aliases and model names.
#include <cmath>
#include <limits>

#include "workspace_objects.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geometry/factory.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "values.h"

namespace orvane::geodatabase::detail {
namespace {

// Makes sure that orvane_tables has a row for the table (tables written by
// other software have none), so that it can be updated.
void ensure_table_row(Connection& c, std::u16string_view table) {
  // Ids run upwards from the highest in use: with 3 and 7 taken the new row gets 8, and in an
  // empty table max() is NULL, which coalesce turns into 0, so the first id is 1. A row that would
  // break a uniqueness constraint is skipped by OR IGNORE.
  Statement s(c.db(),
              "INSERT OR IGNORE INTO orvane_tables (table_name, object_class_id) VALUES (?1, "
              "(SELECT coalesce(max(object_class_id), 0) + 1 FROM orvane_tables))");
  s.bind(1, table);
  s.run();
}

// Shared by the setters of one table-wide property. `column` goes into the SQL as text, so it must
// be a name fixed in the code, not a caller's input; `bind` fills ?1 with the value and leaves ?2,
// the table's name, to this function.
void set_table_column(Connection& c, std::u16string_view table, const char* column,
                      const std::function<void(Statement&)>& bind) {
  c.require_writable();
  WriteScope write(c);
  // An UPDATE that matches no row succeeds without storing anything, so the row has to exist
  // first.
  ensure_table_row(c, table);
  Statement s(c.db(), std::string("UPDATE orvane_tables SET ") + column + " = ?1 WHERE table_name = ?2 COLLATE NOCASE");
  bind(s);
  s.bind(2, table);
  s.run();
  write.commit();
  // Announced after the commit, so that a schema looked up again from here on is read with the new
  // value in place.
  c.schema_changed();
}

// EXISTS stops at the first row, so this stays cheap on a large table. It yields one row, 0 or 1,
// even for an empty table, which is why the result of step() is not looked at.
bool has_rows(Connection& c, const TableSchema& s) {
  Statement q(c.db(), "SELECT EXISTS (SELECT 1 FROM " + s.quoted_name + ")");
  q.step();
  return q.int64(0) != 0;
}

}  // namespace

// The lock on the name is taken before the object exists, and from then on belongs to the object,
// whose destructor releases it. Where no object comes back there is no destructor to do so, so it
// is released here.
ComPtr<TableObj> open_table_object(const ComPtr<WorkspaceObj>& ws, const SchemaPtr& schema) {
  ws->connection().locks().acquire(schema->name);
  auto t = com::make_object<TableObj>(ws, schema);
  if (!t) {
    ws->connection().locks().release(schema->name);
    throw std::bad_alloc();
  }
  return t;
}

// name_ is initialised from the member schema_, since the parameter has been moved from by then;
// schema_ must therefore stay declared before name_ in the class. The name is a copy and stays as
// it was when schema() later swaps schema_ for a newer one.
TableObj::TableObj(ComPtr<WorkspaceObj> ws, SchemaPtr schema)
    : ws_(std::move(ws)), schema_(std::move(schema)), name_(schema_->name) {}

// Load-only mode ends before the lock is released, because the scan for the extent belongs to the
// time this object still holds its lock. The HRESULT is dropped, as a destructor has nobody to
// report it to.
TableObj::~TableObj() {
  if (load_only_) {
    // The extent that load-only mode left out is computed now (best effort).
    try {
      put_LoadOnlyMode(VARIANT_FALSE);
    } catch (...) {
    }
  }
  // Pairs with the acquire in open_table_object(), under the name kept since construction.
  ws_->connection().locks().release(name_);
}

// Decides by the schema already held and does not look it up again, so asking for an interface
// does not fail because the dataset has been deleted meanwhile.
HRESULT TableObj::query_extra(REFIID riid, void** ppv) {
  if (riid == ITableBlobs::iid) return table_blobs(this, ppv);
  return query_feature_class(schema_->feature_class, riid, ppv);
}

// Gives the table's current schema, and fails once the dataset is gone. The methods here call it
// at their start and keep the returned pointer, so that indexes such as s->shape and s->oid fit
// the field list they were taken with.
SchemaPtr TableObj::schema() {
  // Read before the lookup: should the generation move on while the schema is being found, the
  // older number is recorded, and buffer_schema() then looks again instead of trusting a stale
  // schema.
  const std::uint64_t generation = connection().generation();
  SchemaPtr s = connection().find_schema(name_);
  if (!s) fail(ORV_E_DATASET_NOT_FOUND, "The dataset \"" + com::to_utf8(name_) + "\" no longer exists");
  // A different pointer means a schema loaded anew; the cached field list describes the old one
  // and is dropped with it.
  if (s != schema_) {
    schema_ = s;
    fields_.reset();
  }
  schema_generation_ = generation;
  return s;
}

// The short way for row buffers, which may be made once per inserted row: while the connection's
// generation is the one schema() recorded, the held schema is returned without a lookup by name.
SchemaPtr TableObj::buffer_schema() {
  if (schema_ && schema_generation_ == connection().generation()) return schema_;
  return schema();
}

// The list is cached for the current schema alone. A cursor or row still working with an older
// schema gets a list of its own, which must not replace the cached one.
ComPtr<IFields> TableObj::fields_for(const SchemaPtr& s) {
  if (s == schema_ && fields_ && reusable_field_list(fields_)) return fields_;
  auto f = com::make_object<FieldsObj>(s, ws_.get());
  ComPtr<IFields> out(static_cast<IFieldsEdit*>(f.get()));
  if (s == schema_) fields_ = out;
  return out;
}

// ---------------------------------------------------------------- IClass

HRESULT TableObj::AddField(IField* field) {
  return guarded(IClass::iid, [&] {
    Connection& c = connection();
    c.require_writable();
    SchemaPtr s = schema();
    // The question whether the table has rows is handed over as a callback, so the query runs only
    // if the checks on the new field need the answer.
    FieldDef d = field_to_add(*s, field, [&] { return has_rows(c, *s); });
    c.locks().with_exclusive(s->name, [&] {
      // SQLite's ALTER TABLE is transactional, so the column, the values filled into it and its
      // metadata row share one write scope; commit() is reached after the last of them.
      WriteScope write(c);
      // May store the field's domain, hence inside the scope; the name it returns is the one
      // written to the metadata below.
      if (!d.domain.empty()) d.domain = ensure_field_domain(c, d);
      // NOT NULL is kept by this library for added columns: SQLite cannot add
      // a NOT NULL column without a default written into the SQL, and values
      // reach SQL only as bound parameters.
      exec(c.db(),
           "ALTER TABLE " + s->quoted_name + " ADD COLUMN " + quote_identifier(d.name) + " " + column_type_sql(d));
      std::string column = quote_identifier(d.name);
      // Rows that exist already hold NULL in the added column. A default value is written to them
      // with one UPDATE; a global ID has to differ from row to row and takes the loop below; a
      // field with neither keeps the NULLs.
      if (d.default_value.vt() != VT_EMPTY) {
        Statement fill(c.db(), "UPDATE " + s->quoted_name + " SET " + column + " = ?1");
        bind_value(c.db(), fill.get(), 1, d, *d.default_value.get());
        fill.run();
      } else if (d.type == halvexFieldTypeGlobalID) {
        Statement ids(c.db(), "SELECT rowid FROM " + s->quoted_name);
        Statement fill(c.db(), "UPDATE " + s->quoted_name + " SET " + column + " = ?1 WHERE rowid = ?2");
        // The row ids are collected before the first update, so that the SELECT is finished and
        // not still walking the table while it is being changed. For rows 1, 2 and 5 this makes
        // three updates, each with a GUID of its own.
        std::vector<std::int64_t> rows;
        while (ids.step()) rows.push_back(ids.int64(0));
        for (auto r : rows) {
          // A statement that has run must be reset before SQLite accepts new bindings for it.
          fill.reset();
          fill.bind(1, std::u16string_view(new_guid_text())).bind(2, r);
          fill.run();
        }
      }
      // OR REPLACE lets a metadata row left under the same key give way to the new one instead of
      // failing the whole addition.
      Statement m(c.db(),
                  "INSERT OR REPLACE INTO orvane_fields (table_name, column_name, field_type, alias, length, "
                  "precision, scale, is_nullable, editable, required, default_value, domain_name, domain_fixed) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
      m.bind(1, std::u16string_view(s->name))
          .bind(2, std::u16string_view(d.name))
          .bind(3, static_cast<std::int64_t>(d.type));
      // An empty alias is stored as NULL, so that "no alias" has one form in the file; the domain
      // name below is treated alike.
      if (d.alias.empty())
        m.bind_null(4);
      else
        m.bind(4, std::u16string_view(d.alias));
      m.bind(5, static_cast<std::int64_t>(d.length)).bind(6, static_cast<std::int64_t>(d.precision));
      m.bind(7, static_cast<std::int64_t>(d.scale)).bind(8, static_cast<std::int64_t>(d.nullable));
      m.bind(9, static_cast<std::int64_t>(d.editable)).bind(10, static_cast<std::int64_t>(d.required));
      bind_value(c.db(), m.get(), 11, d, *d.default_value.get());
      if (d.domain.empty())
        m.bind_null(12);
      else
        m.bind(12, std::u16string_view(d.domain));
      m.bind(13, static_cast<std::int64_t>(d.domain_fixed));
      m.run();
      write.commit();
    });
    // Comes after the exclusive section, once the commit is done; the next schema() call then
    // finds the added field.
    c.schema_changed();
    return S_OK;
  });
}

HRESULT TableObj::DeleteField(IField* field) {
  return guarded(IClass::iid, [&] {
    Connection& c = connection();
    c.require_writable();
    SchemaPtr s = schema();
    int i = field_to_delete(*s, field);
    // A reference into the schema's field list: `s` has to stay alive until the metadata has been
    // deleted by this name.
    const FieldDef& d = s->fields[static_cast<std::size_t>(i)];
    c.locks().with_exclusive(s->name, [&] {
      WriteScope write(c);
      // quoted_columns runs parallel to fields, so the same index serves both. SQLite refuses to
      // drop a column that is part of the primary key or used by an index.
      exec(c.db(), "ALTER TABLE " + s->quoted_name + " DROP COLUMN " + s->quoted_columns[static_cast<std::size_t>(i)]);
      // The domains per subtype are found by column name (see get_Domain), so rows left behind
      // would apply to a later field of the same name.
      for (const char* table : {"orvane_fields", "orvane_subtype_domains"}) {
        Statement m(c.db(), std::string("DELETE FROM ") + table +
                                " WHERE table_name = ?1 COLLATE NOCASE AND column_name = ?2 COLLATE NOCASE");
        m.bind(1, std::u16string_view(s->name)).bind(2, std::u16string_view(d.name));
        m.run();
      }
      write.commit();
    });
    c.schema_changed();
    return S_OK;
  });
}

// ---------------------------------------------------------------- rows

ComPtr<IRow> TableObj::make_row(const SchemaPtr& s, LONG oid, RowData data) {
  // `oid` is -1 for a row that is not stored yet, as CreateRowBuffer passes it. The field list
  // comes from fields_for(), so rows of the current schema can share one.
  auto row = com::make_object<RowObj>(ComPtr<TableObj>(this), s, fields_for(s), oid, std::move(data));
  if (!row) throw std::bad_alloc();
  // The new row's one reference, as IRow: what QueryInterface(IRow) hands
  // out, without a reference more and one less per row.
  // (The identity face is the object's first interface, IObject, an IRow.)
  ComPtr<IRow> out;
  out.attach(static_cast<IRow*>(row->unknown()));
  (void)row.detach();
  return out;
}

// Returns null where no row has the object ID and leaves the error to the callers, as CreateRow
// and GetRow word it differently. A table without an OID field fails here already.
ComPtr<IRow> TableObj::fetch_row(LONG oid) {
  SchemaPtr s = schema();
  if (s->oid < 0) fail(ORV_E_NOT_SUPPORTED, "\"" + com::to_utf8(s->name) + "\" has no OID field");
  Query q;
  for (std::size_t i = 0; i < s->fields.size(); ++i) q.fields.push_back(static_cast<int>(i));
  // Brings the object ID to the front by a swap: with four fields and the OID at index 2, the
  // order 0,1,2,3 becomes 2,1,0,3. load() is given the same list, so the values still reach their
  // own fields.
  std::swap(q.fields[0], q.fields[static_cast<std::size_t>(s->oid)]);
  std::string sql = q.select_sql(*s) + " WHERE " + s->quoted_columns[static_cast<std::size_t>(s->oid)] + " = ?1";
  Statement st(connection().db(), sql);
  st.bind(1, static_cast<std::int64_t>(oid));
  if (!st.step()) return nullptr;
  RowData data;
  data.load(st.get(), q.fields, *s);
  return make_row(s, oid, std::move(data));
}

// Goes the way a client would: a buffer with the defaults, an insert cursor, then a read of the
// stored row. The caller thus gets the row as the database holds it, not as the buffer described
// it.
HRESULT TableObj::CreateRow(IRow** row) {
  return guarded(ITable::iid, [&] {
    out_null(row);
    ComPtr<IRowBuffer> buffer;
    // These methods report through HRESULTs; check_call turns a failure into an exception again,
    // which the surrounding guarded() converts for the caller.
    check_call(CreateRowBuffer(buffer.put()));
    ComPtr<ICursor> cursor;
    check_call(Insert(VARIANT_FALSE, cursor.put()));  // written at once: the row is read back
    com::Variant oid;
    check_call(cursor->InsertRow(buffer.get(), oid.put()));
    *row = fetch_row(oid->lVal).detach();
    if (!*row) fail(ORV_E_ROW_NOT_FOUND, "The new row cannot be read back");
    return S_OK;
  });
}

HRESULT TableObj::GetRow(LONG OID, IRow** row) {
  return guarded(ITable::iid, [&] {
    out_null(row);
    *row = fetch_row(OID).detach();
    if (!*row)
      fail(ORV_E_ROW_NOT_FOUND, "\"" + com::to_utf8(name_) + "\" has no row with object ID " + std::to_string(OID));
    return S_OK;
  });
}

// The result is cleared first because LockForWriters can fail before GetRow gets to do it. A null
// `row` is passed on, for GetRow to reject.
HRESULT TableObj::GetRowForUpdate(LONG OID, IRow** row) {
  if (row) *row = nullptr;
  if (HRESULT hr = LockForWriters(); FAILED(hr)) return hr;
  return GetRow(OID, row);
}

// Within an edit session the connection has to be writable; outside one there is nothing to check
// and the call succeeds.
HRESULT TableObj::LockForWriters() {
  return guarded(ITableRowLock::iid, [&] {
    if (ws_->connection().editing()) ws_->connection().require_writable();
    return S_OK;
  });
}

// The buffer is a full row object with object ID -1, handed out as IRowBuffer. QueryInterface adds
// the caller's reference, while the local one ends with this function.
HRESULT TableObj::CreateRowBuffer(IRowBuffer** buffer) {
  return guarded(ITable::iid, [&] {
    out_null(buffer);
    SchemaPtr s = buffer_schema();
    RowData data(s->fields.size());
    for (std::size_t i = 0; i < s->fields.size(); ++i) {
      const FieldDef& f = s->fields[i];
      // VT_EMPTY in the definition means that the field has no default; the buffer then starts
      // with a database null, not with an empty variant.
      data.set(i, f.default_value.vt() != VT_EMPTY ? f.default_value : com::Variant::null(), false);
    }
    ComPtr<IRow> row = make_row(s, -1, std::move(data));
    return row->QueryInterface(IRowBuffer::iid, reinterpret_cast<void**>(buffer));
  });
}

// A query without a condition deletes every row of the table. The brackets keep a condition such
// as "a = 1 OR b = 2" one expression.
void TableObj::delete_rows(const Query& q) {
  Connection& c = connection();
  c.require_writable();
  SchemaPtr s = schema();
  std::string sql = "DELETE FROM " + s->quoted_name;
  if (!q.condition.empty()) sql += " WHERE (" + q.condition + ")";
  Statement st(c.db(), sql);
  bind_query(c.db(), st.get(), q);
  st.run();
}

HRESULT TableObj::DeleteSearchedRows(IQueryFilter* filter) {
  return guarded(ITable::iid, [&] {
    SchemaPtr s = schema();
    delete_rows(build_query(connection(), *s, filter));
    return S_OK;
  });
}

HRESULT TableObj::RowCount(IQueryFilter* filter, LONG* count) {
  return guarded(ITable::iid, [&] {
    out_check(count);
    *count = 0;
    SchemaPtr s = schema();
    Query q = build_query(connection(), *s, filter);
    std::string sql = "SELECT count(*) FROM " + s->quoted_name;
    if (!q.condition.empty()) sql += " WHERE (" + q.condition + ")";
    Statement st(connection().db(), sql);
    bind_query(connection().db(), st.get(), q);
    // count(*) yields exactly one row, 0 where nothing matches, so step() needs no test.
    st.step();
    // SQLite counts in 64 bits, the interface in a LONG: a count of 3000000000 is reported as the
    // largest LONG, 2147483647, rather than wrapping to a negative number.
    std::int64_t n = st.int64(0);
    *count = n > std::numeric_limits<LONG>::max() ? std::numeric_limits<LONG>::max() : static_cast<LONG>(n);
    return S_OK;
  });
}

namespace {

// Common to Search, Update and Insert. An insert cursor reads nothing, so it is not started and
// its filter is ignored. The cursor receives the table as a ComPtr, which keeps the table and its
// schema lock alive while the cursor is in use.
ComPtr<CursorObj> make_cursor(TableObj* t, IQueryFilter* filter, CursorObj::Kind kind, bool recycling) {
  SchemaPtr s = t->schema();
  auto cursor = com::make_object<CursorObj>(ComPtr<TableObj>(t), s, kind, recycling);
  if (!cursor) throw std::bad_alloc();
  if (kind != CursorObj::Kind::insert) cursor->start(build_query(t->connection(), *s, filter));
  return cursor;
}

}  // namespace

HRESULT TableObj::Search(IQueryFilter* filter, VARIANT_BOOL recycling, ICursor** cursor) {
  return guarded(ITable::iid, [&] {
    out_null(cursor);
    // The ComPtr returned by make_cursor lives until the end of this full expression, so the
    // object still exists while hand_out gives the caller its own reference.
    return hand_out(make_cursor(this, filter, CursorObj::Kind::search, recycling != VARIANT_FALSE).get(), cursor);
  });
}

HRESULT TableObj::Update(IQueryFilter* filter, VARIANT_BOOL recycling, ICursor** cursor) {
  return guarded(ITable::iid, [&] {
    out_null(cursor);
    // Checked before the cursor is made, so that a read-only connection fails here and not at the
    // first changed row.
    connection().require_writable();
    return hand_out(make_cursor(this, filter, CursorObj::Kind::update, recycling != VARIANT_FALSE).get(), cursor);
  });
}

HRESULT TableObj::Insert(VARIANT_BOOL buffering, ICursor** cursor) {
  return guarded(ITable::iid, [&] {
    out_null(cursor);
    connection().require_writable();
    // For an insert cursor the last argument carries the buffering flag, in the place where the
    // other kinds pass recycling.
    return hand_out(make_cursor(this, nullptr, CursorObj::Kind::insert, buffering != VARIANT_FALSE).get(), cursor);
  });
}

namespace {

// The rows of a selection set of this table: searched by object ID.
class Selected final : public SelectionSource {
 public:
  // Holding a reference keeps the table object, and with it the lock that its destructor releases,
  // for as long as the selection lives.
  explicit Selected(ComPtr<TableObj> table) : table_(std::move(table)) {}
  // Like Search, but the cursor is started on the given object IDs as well as on the filter. The
  // schema is looked up for each search, so a selection made before a field was added searches
  // with the present fields.
  ComPtr<ICursor> search_ids(IQueryFilter* filter, bool recycling, const std::vector<LONG>& ids) override {
    SchemaPtr s = table_->schema();
    auto c = com::make_object<CursorObj>(table_, s, CursorObj::Kind::search, recycling);
    c->start_ids(build_query(table_->connection(), *s, filter), ids);
    ComPtr<ICursor> out;
    check_call(hand_out(c.get(), out.put()));
    return out;
  }
  ComPtr<ITable> table() override {
    ComPtr<ITable> out;
    check_call(hand_out(table_.get(), out.put()));
    return out;
  }
  // The cast gives null for a source of another class, which then counts as another table. The
  // connections are compared by address, as tables of the same name may exist in two databases.
  bool same_table(const SelectionSource& other) const override {
    auto* o = dynamic_cast<const Selected*>(&other);
    return o && same_name(o->table_->schema()->name, table_->schema()->name) &&
           &o->table_->connection() == &table_->connection();
  }

 private:
  ComPtr<TableObj> table_;
};

}  // namespace

// Takes the schema from the caller, so that the filter and the generated SQL work from the same
// field list. An empty vector means that no row matched.
std::vector<LONG> TableObj::object_ids(const TableSchema& s, IQueryFilter* filter, bool only_one) {
  Query q = build_query(connection(), s, filter);
  Statement st(connection().db(), object_ids_sql(q, s, only_one));
  bind_query(connection().db(), st.get(), q);
  std::vector<LONG> ids;
  while (st.step()) ids.push_back(static_cast<LONG>(st.int64(0)));
  return ids;
}

std::shared_ptr<SelectionSource> TableObj::selection_source() {
  return std::make_shared<Selected>(ComPtr<TableObj>(this));
}

// ---------------------------------------------------------------- IFeatureClass

HRESULT TableObj::get_ShapeType(halvexGeometryType* type) {
  return guarded(IFeatureClass::iid, [&] {
    out_check(type);
    SchemaPtr s = schema();
    *type = s->shape >= 0 ? s->fields[static_cast<std::size_t>(s->shape)].geometry_type : halvexGeometryNull;
    return S_OK;
  });
}

HRESULT TableObj::get_ShapeFieldName(BSTR* name) {
  return guarded(IFeatureClass::iid, [&] {
    out_null(name);
    SchemaPtr s = schema();
    // A table without a shape field answers with an empty name, not with an error. The view points
    // into the schema held by `s`, which lives until the text has been copied into the BSTR.
    return out_bstr(s->shape >= 0 ? std::u16string_view(s->fields[static_cast<std::size_t>(s->shape)].name) : u"",
                    name);
  });
}

// ---------------------------------------------------------------- IDataset

HRESULT TableObj::get_FullName(IName** fullName) {
  return guarded(IDataset::iid, [&] {
    out_null(fullName);
    SchemaPtr s = schema();
    auto n =
        com::make_object<DatasetNameObj>(connection().kind(), connection().path(), s->name,
                                         s->feature_class ? halvexDatasetTypeFeatureClass : halvexDatasetTypeTable);
    return hand_out(n.get(), fullName);
  });
}

// ---------------------------------------------------------------- IGeoDataset, extents

std::optional<std::array<double, 4>> TableObj::shape_envelope() {
  // Takes the recorded extent and does not scan the shapes. Where the table has no row there, or
  // one of the four bounds is NULL, the result is none, so a caller does not see a half-known
  // extent.
  Statement st(connection().db(),
               "SELECT min_x, min_y, max_x, max_y FROM gpkg_contents WHERE table_name = ?1 COLLATE NOCASE");
  st.bind(1, std::u16string_view(name_));
  if (st.step() && !st.is_null(0) && !st.is_null(1) && !st.is_null(2) && !st.is_null(3))
    return std::array<double, 4>{st.real(0), st.real(1), st.real(2), st.real(3)};
  return std::nullopt;
}

// False for a value that has no usable extent: a null, an object that is not a geometry, an empty
// shape or coordinates that are not finite. `out` may have been written even then, so use it only
// after true.
bool shape_extent(const VARIANT& shape, Extent& out) {
  if (shape.vt != VT_UNKNOWN || !shape.punkVal) return false;
  ComPtr<IGeometry> g;
  if (FAILED(shape.punkVal->QueryInterface(g.put()))) return false;
  // Starts as true, so that a geometry which reports success without setting the flag counts as
  // empty.
  VARIANT_BOOL empty = VARIANT_TRUE;
  if (FAILED(g->get_IsEmpty(&empty)) || empty) return false;
  ComPtr<IEnvelope> env;
  if (FAILED(g->get_Envelope(env.put())) || !env) return false;
  return SUCCEEDED(env->QueryCoords(&out.x0, &out.y0, &out.x1, &out.y1)) && std::isfinite(out.x0) &&
         std::isfinite(out.y1);
}

// The mode is tested first, which spares load-only inserts the work of computing an envelope.
void TableObj::note_shape(const VARIANT& shape) {
  Extent e;
  if (!load_only_ && shape_extent(shape, e)) note_extent(e);
}

// Widens the stored extent and does not shrink it. SQLite's two-argument min() and max() return
// NULL if either argument is NULL, hence the coalesce: a min_x of NULL with x0 = 5 becomes 5, a
// min_x of 2 stays 2, and a max_x of 10 with x1 = 8 stays 10.
void TableObj::note_extent(const Extent& e) {
  if (load_only_) return;
  const double x0 = e.x0, y0 = e.y0, x1 = e.x1, y1 = e.y1;
  // The extent is informative (GeoPackage, gpkg_contents): a failure to
  // grow it does not fail the write.
  Statement& st = connection().cached(
      "UPDATE gpkg_contents SET min_x = min(coalesce(min_x, ?1), ?1), min_y = min(coalesce(min_y, ?2), ?2), "
      "max_x = max(coalesce(max_x, ?3), ?3), max_y = max(coalesce(max_y, ?4), ?4) WHERE table_name = ?5");
  // The statement is cached and used again for later shapes, so it is reset before binding.
  st.reset();
  try {
    st.bind(1, x0).bind(2, y0).bind(3, x1).bind(4, y1).bind(5, std::u16string_view(name_));
    st.run();
  } catch (const com::ComError&) {
  }
  // Reached after a swallowed failure too: a cached statement left unreset could keep its hold on
  // the database.
  st.reset();
}

// ---------------------------------------------------------------- locks and load-only mode

HRESULT TableObj::ChangeSchemaLock(halvexSchemaLockType lockType) {
  return guarded(ISchemaLock::iid, [&] {
    if (lockType != halvexSchemaLockShared && lockType != halvexSchemaLockExclusive)
      fail(E_INVALIDARG, "Unknown schema lock type " + std::to_string(lockType));
    // Load-only mode depends on the exclusive lock, so it ends first, with the extent computed
    // while the lock is still held. If that fails, the exception leaves the lock as it was.
    if (lockType == halvexSchemaLockShared && load_only_) check_call(put_LoadOnlyMode(VARIANT_FALSE));
    connection().locks().set_exclusive(name_, lockType == halvexSchemaLockExclusive);
    return S_OK;
  });
}

// Switching on merely sets the flag that makes note_shape and note_extent skip their work;
// switching off makes up for it with a scan of the whole table.
HRESULT TableObj::put_LoadOnlyMode(VARIANT_BOOL loadOnly) {
  return guarded(IFeatureClassLoad::iid, [&] {
    bool on = loadOnly != VARIANT_FALSE;
    // Setting the mode it already has does nothing, so a repeated "off" costs no second scan.
    if (on == load_only_) return S_OK;
    if (on) {
      if (!connection().locks().exclusive(name_))
        fail(ORV_E_SCHEMA_LOCK_REQUIRED,
             "Load-only mode of \"" + com::to_utf8(name_) + "\" needs the exclusive schema lock");
      load_only_ = true;
      return S_OK;
    }
    // Cleared before the scan, since note_shape ignores every shape while the flag is set and the
    // extent would stay as it was.
    load_only_ = false;
    // The extent of everything loaded in the meantime.
    SchemaPtr s = schema();
    if (s->shape < 0 || connection().read_only()) return S_OK;
    Statement st(connection().db(), "SELECT " + s->quoted_columns[static_cast<std::size_t>(s->shape)] + " FROM " +
                                        s->quoted_name);
    const FieldDef& f = s->fields[static_cast<std::size_t>(s->shape)];
    // Rows that were counted before the load pass through again without effect, because the extent
    // can only widen. Null and empty shapes are skipped by shape_extent().
    while (st.step()) {
      com::Variant v;
      decode_value(f, raw_column(st.get(), 0), v.put());
      note_shape(*v.get());
    }
    return S_OK;
  });
}

// ---------------------------------------------------------------- aliases, model names, editability

HRESULT TableObj::AlterAliasName(BSTR alias) {
  return guarded(IClassSchemaEdit::iid, [&] {
    std::u16string text(com::bstr_view(alias));
    // The callback runs before set_table_column returns, so it may capture `text` by reference. An
    // empty alias clears the column to NULL.
    set_table_column(connection(), name_, "alias", [&](Statement& s) {
      if (text.empty())
        s.bind_null(1);
      else
        s.bind(1, std::u16string_view(text));
    });
    return S_OK;
  });
}

HRESULT TableObj::put_ModelName(BSTR name) {
  return guarded(IModelInfo::iid, [&] {
    std::u16string text(com::bstr_view(name));
    // Unlike the alias, an empty model name is stored as empty text, not as NULL.
    set_table_column(connection(), name_, "model_name", [&](Statement& s) { s.bind(1, std::u16string_view(text)); });
    return S_OK;
  });
}

HRESULT TableObj::IsEditable(VARIANT_BOOL* isEditable) {
  return guarded(IDatasetEdit::iid, [&] {
    out_check(isEditable);
    *isEditable = vbool(!connection().read_only() && !connection().locks().exclusive_elsewhere(name_));
    return S_OK;
  });
}

// ---------------------------------------------------------------- ITableIndexes

IndexSpec TableObj::index_of(std::u16string_view fields) { return index_spec(*schema(), name_, fields); }

// Goes by the index's name alone, not by its columns. Index names are unique within a SQLite
// database, so the table need not be part of the condition.
bool TableObj::has_index(const IndexSpec& spec) {
  Statement q(connection().db(), "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1 COLLATE NOCASE");
  q.bind(1, std::string_view(spec.name));
  return q.step();
}

// NOCASE is SQLite's own collation, so that every program that writes the
// file keeps the index as SQLite does; upper() is not (this library
// installs its own on its connections), and an index on it would be wrong
// for the rows others write.
void TableObj::create_index(const IndexSpec& spec) {
  Connection& c = connection();
  c.require_writable();
  SchemaPtr s = schema();
  std::string columns;
  // Builds the column list in the order of the parts: A followed by B with `upper` set gives ("A",
  // "B" COLLATE NOCASE). NOCASE folds the 26 ASCII letters only, so accented letters still differ
  // by case.
  for (const IndexPart& p : spec.parts) {
    if (!columns.empty()) columns += ", ";
    columns += quote_identifier(p.column);
    if (p.upper) columns += " COLLATE NOCASE";
  }
  exec(c.db(), "CREATE INDEX " + quote_identifier(spec.name) + " ON " + s->quoted_name + " (" + columns + ")");
  c.schema_changed();
}

void TableObj::drop_index(const IndexSpec& spec) {
  Connection& c = connection();
  c.require_writable();
  // Without IF EXISTS, a missing index is an error from SQLite.
  exec(c.db(), "DROP INDEX " + quote_identifier(spec.name));
  c.schema_changed();
}

// ---------------------------------------------------------------- ISubtypes

HRESULT TableObj::put_SubtypeFieldName(BSTR name) {
  return guarded(ISubtypes::iid, [&] {
    SchemaPtr s = schema();
    std::u16string field(com::bstr_view(name));
    // An empty name removes the subtype field. The rows of both subtype tables are deleted and
    // committed first; set_table_column then opens a write scope of its own.
    if (field.empty()) {
      // No subtype field: the subtypes go as well.
      connection().require_writable();
      WriteScope write(connection());
      for (const char* table : {"orvane_subtypes", "orvane_subtype_domains"}) {
        Statement d(connection().db(), std::string("DELETE FROM ") + table + " WHERE table_name = ?1 COLLATE NOCASE");
        d.bind(1, std::u16string_view(s->name));
        d.run();
      }
      write.commit();
      set_table_column(connection(), name_, "subtype_field", [](Statement& st) { st.bind_null(1); });
      return S_OK;
    }
    int i = s->find(field);
    if (i < 0)
      fail(ORV_E_FIELD_NOT_FOUND,
           "\"" + com::to_utf8(s->name) + "\" has no field named \"" + com::to_utf8(field) + "\"");
    // Subtype codes are LONGs, so only the two integer field types qualify.
    auto type = s->fields[static_cast<std::size_t>(i)].type;
    if (type != halvexFieldTypeSmallInteger && type != halvexFieldTypeInteger)
      fail(ORV_E_SUBTYPE, "A subtype field holds short or long integers; \"" + com::to_utf8(field) + "\" does not");
    // The name is stored as the schema spells it, not as the caller typed it.
    std::u16string stored = s->fields[static_cast<std::size_t>(i)].name;
    set_table_column(connection(), name_, "subtype_field",
                     [&](Statement& st) { st.bind(1, std::u16string_view(stored)); });
    return S_OK;
  });
}

HRESULT TableObj::put_DefaultSubtypeCode(LONG code) {
  return guarded(ISubtypes::iid, [&] {
    // The code is not compared with the existing subtypes, so it can be set before that subtype is
    // added.
    set_table_column(connection(), name_, "default_subtype",
                     [&](Statement& s) { s.bind(1, static_cast<std::int64_t>(code)); });
    return S_OK;
  });
}

HRESULT TableObj::get_Subtypes(IEnumSubtype** subtypes) {
  return guarded(ISubtypes::iid, [&] {
    out_null(subtypes);
    // The list is read completely before the enumerator is made, so subtypes added or deleted
    // later do not disturb an enumeration under way.
    std::vector<std::pair<LONG, std::u16string>> items;
    Statement st(connection().db(),
                 "SELECT subtype_code, subtype_name FROM orvane_subtypes WHERE table_name = ?1 COLLATE NOCASE ORDER BY "
                 "subtype_code");
    st.bind(1, std::u16string_view(name_));
    while (st.step()) items.emplace_back(static_cast<LONG>(st.int64(0)), st.text16(1));
    auto e = com::make_object<EnumSubtypeObj>(std::move(items));
    return hand_out(e.get(), subtypes);
  });
}

HRESULT TableObj::get_SubtypeName(LONG code, BSTR* name) {
  return guarded(ISubtypes::iid, [&] {
    out_null(name);
    Statement st(connection().db(),
                 "SELECT subtype_name FROM orvane_subtypes WHERE table_name = ?1 COLLATE NOCASE AND subtype_code = ?2");
    st.bind(1, std::u16string_view(name_)).bind(2, static_cast<std::int64_t>(code));
    // An unknown code is no error: S_FALSE counts as success for SUCCEEDED(), and the name stays
    // null, so callers have to tell it from S_OK.
    if (!st.step()) return S_FALSE;
    return out_bstr(st.text16(0), name);
  });
}

HRESULT TableObj::AddSubtype(LONG code, BSTR name) {
  return guarded(ISubtypes::iid, [&] {
    Connection& c = connection();
    c.require_writable();
    if (schema()->subtype_field.empty())
      fail(ORV_E_SUBTYPE, "\"" + com::to_utf8(name_) + "\" has no subtype field: set SubtypeFieldName first");
    // SysStringLen gives 0 for a null BSTR as well, so a missing and an empty name are refused
    // alike.
    if (SysStringLen(name) == 0) fail(ORV_E_SUBTYPE, "A subtype needs a name");
    Statement st(c.db(), "INSERT INTO orvane_subtypes (table_name, subtype_code, subtype_name) VALUES (?1, ?2, ?3)");
    st.bind(1, std::u16string_view(name_)).bind(2, static_cast<std::int64_t>(code)).bind(3, com::bstr_view(name));
    // No SELECT looks for the code beforehand: a failed insert is what gets reported as a code
    // already in use.
    try {
      st.run();
    } catch (const com::ComError&) {
      fail(ORV_E_SUBTYPE,
           "\"" + com::to_utf8(name_) + "\" has a subtype with code " + std::to_string(code) + " already");
    }
    return S_OK;
  });
}

HRESULT TableObj::DeleteSubtype(LONG code) {
  return guarded(ISubtypes::iid, [&] {
    Connection& c = connection();
    c.require_writable();
    WriteScope write(c);
    Statement st(c.db(), "DELETE FROM orvane_subtypes WHERE table_name = ?1 COLLATE NOCASE AND subtype_code = ?2");
    st.bind(1, std::u16string_view(name_)).bind(2, static_cast<std::int64_t>(code));
    st.run();
    // sqlite3_changes counts the rows of the most recent DELETE, INSERT or UPDATE, so it has to be
    // read before the next delete runs. With 0 the scope is left without a commit.
    if (sqlite3_changes(c.db()) == 0)
      fail(ORV_E_SUBTYPE, "\"" + com::to_utf8(name_) + "\" has no subtype with code " + std::to_string(code));
    Statement d(c.db(),
                "DELETE FROM orvane_subtype_domains WHERE table_name = ?1 COLLATE NOCASE AND subtype_code = ?2");
    d.bind(1, std::u16string_view(name_)).bind(2, static_cast<std::int64_t>(code));
    d.run();
    write.commit();
    return S_OK;
  });
}

HRESULT TableObj::get_Domain(LONG code, BSTR fieldName, IDomain** domain) {
  return guarded(ISubtypes::iid, [&] {
    out_null(domain);
    SchemaPtr s = schema();
    int i = s->find(com::bstr_view(fieldName));
    if (i < 0)
      fail(ORV_E_FIELD_NOT_FOUND, "\"" + com::to_utf8(s->name) + "\" has no field named \"" +
                                      com::to_utf8(com::bstr_view(fieldName)) + "\"");
    Statement st(connection().db(),
                 "SELECT domain_name FROM orvane_subtype_domains WHERE table_name = ?1 COLLATE NOCASE AND "
                 "subtype_code = ?2 AND column_name = ?3 COLLATE NOCASE");
    st.bind(1, std::u16string_view(s->name))
        .bind(2, static_cast<std::int64_t>(code))
        .bind(3, com::bstr_view(fieldName));
    // A domain assigned for the subtype wins over the field's own. If code 2 has a row for the
    // field, that row's domain is returned; code 3 without one gets the field's domain; if that is
    // empty too, the result is null with S_OK.
    std::u16string name = st.step() ? st.text16(0) : s->fields[static_cast<std::size_t>(i)].domain;
    if (!name.empty()) *domain = domain_object(ws_->shared(), name).detach();
    return S_OK;
  });
}

HRESULT TableObj::putref_Domain(LONG code, BSTR fieldName, IDomain* domain) {
  return guarded(ISubtypes::iid, [&] {
    Connection& c = connection();
    c.require_writable();
    SchemaPtr s = schema();
    int i = s->find(com::bstr_view(fieldName));
    if (i < 0)
      fail(ORV_E_FIELD_NOT_FOUND, "\"" + com::to_utf8(s->name) + "\" has no field named \"" +
                                      com::to_utf8(com::bstr_view(fieldName)) + "\"");
    Statement known(c.db(), "SELECT 1 FROM orvane_subtypes WHERE table_name = ?1 COLLATE NOCASE AND subtype_code = ?2");
    known.bind(1, std::u16string_view(s->name)).bind(2, static_cast<std::int64_t>(code));
    if (!known.step())
      fail(ORV_E_SUBTYPE, "\"" + com::to_utf8(s->name) + "\" has no subtype with code " + std::to_string(code));
    // The query stopped on its row and is still open as a reader; it is ended before the write
    // scope begins.
    known.finalize();
    WriteScope write(c);
    // Deleting first makes the assignment a replacement. With a null `domain` the deletion is the
    // whole work, and get_Domain falls back to the field's own domain afterwards.
    Statement del(c.db(),
                  "DELETE FROM orvane_subtype_domains WHERE table_name = ?1 COLLATE NOCASE AND subtype_code = ?2 AND "
                  "column_name = ?3 COLLATE NOCASE");
    del.bind(1, std::u16string_view(s->name)).bind(2, static_cast<std::int64_t>(code));
    del.bind(3, std::u16string_view(s->fields[static_cast<std::size_t>(i)].name));
    del.run();
    if (domain) {
      // ensure_field_domain works on a field definition, so a temporary one carries the domain's
      // name and object to it; no field is changed.
      FieldDef carrier;
      com::Bstr dn;
      check_call(domain->get_Name(dn.put()));
      carrier.domain = dn.str();
      carrier.domain_object = domain;
      std::u16string stored = ensure_field_domain(c, carrier);
      Statement ins(c.db(),
                    "INSERT INTO orvane_subtype_domains (table_name, subtype_code, column_name, domain_name) VALUES "
                    "(?1, ?2, ?3, ?4)");
      ins.bind(1, std::u16string_view(s->name)).bind(2, static_cast<std::int64_t>(code));
      // The schema's spelling of the field, the same as in the deletion above, whatever case the
      // caller used.
      ins.bind(3, std::u16string_view(s->fields[static_cast<std::size_t>(i)].name))
          .bind(4, std::u16string_view(stored));
      ins.run();
    }
    write.commit();
    return S_OK;
  });
}

// Past the last item the caller gets S_FALSE, code 0 and an empty BSTR, not a null one, which is
// the caller's to free like any other name.
HRESULT EnumSubtypeObj::Next(BSTR* name, LONG* code) {
  if (!name || !code) return E_POINTER;
  *name = nullptr;
  *code = 0;
  if (next_ >= items_.size()) {
    *name = SysAllocString(u"");
    return S_FALSE;
  }
  auto& item = items_[next_++];
  *code = item.first;
  return out_bstr(item.second, name);
}

HRESULT EnumSubtypeObj::Reset() {
  next_ = 0;
  return S_OK;
}

}  // namespace orvane::geodatabase::detail
