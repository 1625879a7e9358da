// Search, update and insert cursors.
//
// A search runs one prepared SELECT, stepped as NextRow asks. Rows copy
// their values out of SQLite (rowdata.h), so a row stays valid whatever the
// table goes through afterwards; the statement is finalised as soon as the
// last row was read, so that a cursor read to its end holds no lock.
//
// An insert cursor writes each row at InsertRow, with one prepared INSERT
// for all columns but the OID: the object ID is known at once, which
// InsertRow returns, and Flush has nothing left to write. Tables created by
// this library refuse an OID beyond 2147483647 by a CHECK constraint; for
// other tables a row that got a larger OID is removed again.
#include <limits>

#include "workspace_objects.h"
#include "orvane/geodatabase/errors.h"
#include "spatial_filter_internal.h"
#include "values.h"

namespace orvane::geodatabase::detail {

CursorObj::CursorObj(ComPtr<TableObj> table, SchemaPtr schema, Kind kind, bool recycling)
    : table_(std::move(table)), schema_(std::move(schema)), kind_(kind), recycling_(recycling) {
  fields_ = table_->fields_for(schema_);
}

HRESULT CursorObj::query_extra(REFIID riid, void** ppv) {
  if (!schema_->feature_class || riid != IFeatureCursor::iid) return E_NOINTERFACE;
  *ppv = static_cast<IFeatureCursor*>(this);
  AddRef();
  return S_OK;
}

void CursorObj::start(const Query& q) {
  query_ = q;
  statement_ = Statement(table_->connection().db(), q.select_sql(*schema_));
  bind_query(table_->connection().db(), statement_.get(), q);
}

void CursorObj::start_ids(const Query& q, const std::vector<LONG>& ids) {
  query_ = q;
  std::string json = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) json += (i ? "," : "") + std::to_string(ids[i]);
  json += "]";
  std::string in = schema_->quoted_columns[static_cast<std::size_t>(schema_->oid)] +
                   " IN (SELECT value FROM json_each(?" + std::to_string(q.parameters.size() + 1) + "))";
  query_.condition = q.condition.empty() ? in : "(" + q.condition + ") AND " + in;
  statement_ = Statement(table_->connection().db(), query_.select_sql(*schema_));
  bind_query(table_->connection().db(), statement_.get(), query_);
  statement_.bind(static_cast<int>(q.parameters.size() + 1), std::string_view(json));
}

ComPtr<IRow> CursorObj::next() {
  if (finished_ || !statement_) return nullptr;
  if (!statement_.step()) {
    finished_ = true;
    statement_.finalize();
    return nullptr;
  }
  RowData data;
  data.load(statement_.get(), query_.fields, *schema_);
  if (kind_ == Kind::search && query_.output_spatial_reference)
    project_output(*schema_, data, query_.output_spatial_reference.get());
  LONG oid = -1;
  if (schema_->oid >= 0) {
    // The OID field is the first column of every search.
    std::int64_t v = sqlite3_column_int64(statement_.get(), 0);
    oid = v > std::numeric_limits<LONG>::max() ? -1 : static_cast<LONG>(v);
  }
  current_ = oid;
  if (recycling_ && recycled_) {
    recycled_->reset(oid, std::move(data));
    ComPtr<IRow> out;
    check_call(recycled_->QueryInterface(IRow::iid, out.put_void()));
    return out;
  }
  ComPtr<IRow> row = table_->make_row(schema_, oid, std::move(data));
  if (recycling_) recycled_ = ComPtr<RowObj>(row_object(row.get()));
  return row;
}

HRESULT CursorObj::get_Fields(IFields** fields) {
  return guarded(ICursor::iid, [&] {
    out_null(fields);
    return fields_.copy_to(fields);
  });
}

HRESULT CursorObj::FindField(BSTR name, LONG* index) {
  return guarded(ICursor::iid, [&] {
    out_check(index);
    *index = schema_->find(com::bstr_view(name));
    return S_OK;
  });
}

HRESULT CursorObj::NextRow(IRow** row) {
  return guarded(ICursor::iid, [&] {
    out_null(row);
    if (kind_ == Kind::insert) fail(ORV_E_CURSOR_KIND, "An insert cursor has no rows to read");
    *row = next().detach();
    return *row ? S_OK : S_FALSE;
  });
}

HRESULT CursorObj::UpdateRow(IRow* row) {
  return guarded(ICursor::iid, [&] {
    if (kind_ != Kind::update) fail(ORV_E_CURSOR_KIND, "Only an update cursor updates rows");
    if (!row) fail(E_POINTER, "Input IRow is NULL");
    RowObj* r = row_object(row);
    if (!r || !same_name(r->schema()->name, schema_->name))
      fail(E_INVALIDARG, "The row is no row of \"" + com::to_utf8(schema_->name) + "\"");
    r->store();
    return S_OK;
  });
}

HRESULT CursorObj::DeleteRow() {
  return guarded(ICursor::iid, [&] {
    if (kind_ != Kind::update) fail(ORV_E_CURSOR_KIND, "Only an update cursor deletes rows");
    if (current_ < 0) fail(ORV_E_CURSOR_NO_ROW, "The cursor has no current row to delete");
    Connection& c = table_->connection();
    c.require_writable();
    Statement st(c.db(), "DELETE FROM " + schema_->quoted_name + " WHERE " +
                             schema_->quoted_columns[static_cast<std::size_t>(schema_->oid)] + " = ?1");
    st.bind(1, static_cast<std::int64_t>(current_));
    st.run();
    current_ = -1;
    return S_OK;
  });
}

void CursorObj::insert(IUnknown* buffer, VARIANT* oid) {
  if (oid) VariantInit(oid);
  if (!buffer) fail(E_POINTER, "Input IRowBuffer is NULL");
  Connection& c = table_->connection();
  c.require_writable();
  sqlite3* db = c.db();
  if (!statement_) {
    std::string cols, params;
    int n = 0;
    for (std::size_t i = 0; i < schema_->fields.size(); ++i) {
      if (static_cast<int>(i) == schema_->oid) continue;
      cols += (n ? ", " : "") + schema_->quoted_columns[i];
      params += (n ? ", ?" : "?") + std::to_string(n + 1);
      ++n;
    }
    std::string sql = "INSERT INTO " + schema_->quoted_name +
                      (n ? " (" + cols + ") VALUES (" + params + ")" : std::string(" DEFAULT VALUES"));
    statement_ = Statement(db, sql);
  }
  if (buffer != last_buffer_.get()) {
    last_buffer_ = buffer;
    last_row_ = row_object(buffer);
  }
  RowObj* ours = last_row_;
  ComPtr<IRowBuffer> theirs;
  ComPtr<IFields> their_fields;
  if (!ours) {
    check_call(buffer->QueryInterface(theirs.put()));
    check_call(theirs->get_Fields(their_fields.put()));
  }
  sqlite3_stmt* s = statement_.get();
  sqlite3_reset(s);
  // Values held while the statement runs (texts are bound without a copy).
  std::vector<com::Variant>& held = held_;
  held.clear();
  held.reserve(2 * schema_->fields.size());
  if (scratch_.size() < schema_->fields.size()) scratch_.resize(schema_->fields.size());
  const VARIANT* shape = nullptr;
  int param = 0;
  for (std::size_t i = 0; i < schema_->fields.size(); ++i) {
    if (static_cast<int>(i) == schema_->oid) continue;
    ++param;
    const FieldDef& f = schema_->fields[i];
    const VARIANT* v = nullptr;
    if (ours && ours->schema() == schema_) {
      v = ours->data().current(i);
      if (!v) {
        RawValue raw;
        if (ours->data().raw(i, raw) && f.type != halvexFieldTypeGeometry && f.type != halvexFieldTypeBlob) {
          // A row read from this table, inserted again: its stored values.
          int rc = SQLITE_OK;
          switch (raw.type) {
            case SQLITE_INTEGER: rc = sqlite3_bind_int64(s, param, raw.integer); break;
            case SQLITE_FLOAT: rc = sqlite3_bind_double(s, param, raw.real); break;
            case SQLITE_TEXT: rc = sqlite3_bind_text(s, param, raw.data, static_cast<int>(raw.size), SQLITE_TRANSIENT); break;
            case SQLITE_BLOB: rc = sqlite3_bind_blob(s, param, raw.data, static_cast<int>(raw.size), SQLITE_TRANSIENT); break;
            default: rc = sqlite3_bind_null(s, param); break;
          }
          if (rc != SQLITE_OK) throw_sqlite(db, rc, "Cannot bind a value");
          if (raw.type == SQLITE_NULL && !f.nullable && f.type != halvexFieldTypeGlobalID)
            fail(ORV_E_VALUE_NULL, "The field \"" + com::to_utf8(f.name) + "\" needs a value");
          if (raw.type != SQLITE_NULL || f.type != halvexFieldTypeGlobalID) continue;
        }
        com::Variant got;
        ours->value(static_cast<int>(i), got.put());
        held.push_back(std::move(got));
        v = held.back().get();
      }
    } else {
      // A buffer of another table or another implementation: by field name,
      // normalised for this field.
      com::Variant got;
      if (ours) {
        int k = ours->schema()->find(f.name);
        if (k >= 0) ours->value(k, got.put());
      } else {
        LONG k = -1;
        com::Bstr name(std::u16string_view(f.name));
        check_call(their_fields->FindField(name.get(), &k));
        if (k >= 0) check_call(theirs->get_Value(k, got.put()));
      }
      com::Variant normal;
      if (got.vt() == VT_EMPTY || got.vt() == VT_NULL) {
        normal = com::Variant::null();
      } else {
        normalise_value(f, *got.get(), normal);
      }
      held.push_back(std::move(normal));
      v = held.back().get();
    }
    if (v->vt == VT_NULL || v->vt == VT_EMPTY) {
      if (f.type == halvexFieldTypeGlobalID) {
        held.push_back(com::Variant(com::Bstr(std::u16string_view(new_guid_text()))));
        v = held.back().get();
      } else if (!f.nullable) {
        fail(ORV_E_VALUE_NULL, "The field \"" + com::to_utf8(f.name) + "\" of \"" + com::to_utf8(schema_->name) +
                                   "\" needs a value");
      }
    }
    if (static_cast<int>(i) == schema_->shape) shape = v;
    bind_value(db, s, param, f, *v, &scratch_[static_cast<std::size_t>(param - 1)]);
  }
  int rc = sqlite3_step(s);
  if (rc != SQLITE_DONE) {
    int extended = sqlite3_extended_errcode(db);
    std::string message = describe(db, extended);
    sqlite3_reset(s);
    if (extended == SQLITE_CONSTRAINT_CHECK)
      fail(ORV_E_OID_OVERFLOW, "\"" + com::to_utf8(schema_->name) + "\" has used every object ID up to 2147483647");
    throw com::ComError(sqlite_hr(extended), "Cannot insert a row into \"" + com::to_utf8(schema_->name) + "\": " + message);
  }
  sqlite3_reset(s);
  std::int64_t id = sqlite3_last_insert_rowid(db);
  if (id > std::numeric_limits<LONG>::max()) {
    Statement undo(db, "DELETE FROM " + schema_->quoted_name + " WHERE rowid = ?1");
    undo.bind(1, id);
    undo.run();
    fail(ORV_E_OID_OVERFLOW, "\"" + com::to_utf8(schema_->name) + "\" has used every object ID up to 2147483647");
  }
  if (shape) table_->note_shape(*shape);
  if (oid) {
    oid->vt = VT_I4;
    oid->lVal = static_cast<LONG>(id);
  }
}

HRESULT CursorObj::InsertRow(IRowBuffer* buffer, VARIANT* oid) {
  return guarded(ICursor::iid, [&] {
    if (kind_ != Kind::insert) fail(ORV_E_CURSOR_KIND, "Only an insert cursor inserts rows");
    insert(buffer, oid);
    return S_OK;
  });
}

HRESULT CursorObj::Flush() {
  return guarded(ICursor::iid, [&] {
    if (kind_ != Kind::insert) fail(ORV_E_CURSOR_KIND, "Only an insert cursor is flushed");
    return S_OK;  // every row was written at InsertRow
  });
}

HRESULT CursorObj::NextFeature(IFeature** feature) {
  return guarded(IFeatureCursor::iid, [&] {
    out_null(feature);
    if (kind_ == Kind::insert) fail(ORV_E_CURSOR_KIND, "An insert cursor has no features to read");
    ComPtr<IRow> row = next();
    if (!row) return S_FALSE;
    return row->QueryInterface(IFeature::iid, reinterpret_cast<void**>(feature));
  });
}

HRESULT CursorObj::UpdateFeature(IFeature* feature) { return UpdateRow(feature); }
HRESULT CursorObj::DeleteFeature() { return DeleteRow(); }

HRESULT CursorObj::InsertFeature(IFeatureBuffer* buffer, VARIANT* oid) {
  return guarded(IFeatureCursor::iid, [&] {
    if (kind_ != Kind::insert) fail(ORV_E_CURSOR_KIND, "Only an insert cursor inserts features");
    insert(buffer, oid);
    return S_OK;
  });
}

}  // namespace orvane::geodatabase::detail
