// Rows, features and row buffers: values by field index, shapes, Store and
// Delete (the rest of a row's interfaces in row_object.h).
#include <cstring>

#include "workspace_objects.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "values.h"

namespace orvane::geodatabase::detail {

RowObj* row_object(IUnknown* p) {
  if (!p) return nullptr;
  ComPtr<IRowBuffer> b;
  if (FAILED(p->QueryInterface(b.put()))) return nullptr;
  return dynamic_cast<RowObj*>(b.get());
}

RowObj::RowObj(ComPtr<TableObj> table, SchemaPtr schema, ComPtr<IFields> fields, LONG oid, RowData data)
    : table_(std::move(table)),
      schema_(std::move(schema)),
      fields_(std::move(fields)),
      oid_(oid),
      data_(std::move(data)) {}

ComPtr<RowObj> RowObj::make_with_room(std::size_t room, ComPtr<TableObj> table, SchemaPtr schema,
                                      ComPtr<IFields> fields) {
  // The room starts where the object ends, aligned as the object is (a
  // multiple of 8 bytes: enough for a block's slots).
  static_assert(sizeof(RowObj) % 8 == 0);
  void* p = ::operator new(sizeof(RowObj) + room, std::nothrow);
  if (!p) return nullptr;
  auto* row = ::new (p) RowObj(std::move(table), std::move(schema), std::move(fields), -1, RowData());
  row->data_.give_room(static_cast<unsigned char*>(p) + sizeof(RowObj), room);
  return ComPtr<RowObj>(row);
}

namespace {

// Field i of a row (see RowObj::value); here so that get_Value has it inline.
inline void read_value(const TableSchema& schema, RowData& data, std::size_t k, VARIANT* out) {
  const FieldDef& f = schema.fields[k];
  if ((f.type == halvexFieldTypeGeometry || f.type == halvexFieldTypeBlob) && !data.has_current(k) && data.fetched(k)) {
    // Objects are decoded once, so that the same object comes back.
    com::Variant v;
    data.get(f, k, v.put());
    data.cache(k, v);
  }
  data.get(f, k, out);
}

}  // namespace

void RowObj::check_index(LONG index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= schema_->fields.size()) index_out_of_range(*schema_, index);
}

void RowObj::value(int i, VARIANT* out) { read_value(*schema_, data_, static_cast<std::size_t>(i), out); }

namespace {

// get_Value with its failures reported; apart, so that the values read
// first (below) need no frame for it.
[[gnu::noinline]] HRESULT get_value_reported(const TableSchema& s, RowData& data, LONG index, VARIANT* value) {
  return guarded(IRowBuffer::iid, [&] {
    out_check(value);
    std::memset(value, 0, sizeof *value);  // VT_EMPTY, should the read fail
    if (index < 0 || static_cast<std::size_t>(index) >= s.fields.size()) index_out_of_range(s, index);
    read_value(s, data, static_cast<std::size_t>(index), value);
    return S_OK;
  });
}

}  // namespace

HRESULT RowObj::get_Value(LONG index, VARIANT* value) {
  // Texts, dates and numbers as read, first: nothing can fail there that
  // is not tried again where failures are reported. (The row's data has a
  // slot for each of the schema's fields.)
  // (A negative index is a large unsigned one.)
  if (value && static_cast<std::size_t>(index) < data_.size()) {
    const auto k = static_cast<std::size_t>(index);
    if (data_.get_plain(*schema_, k, value)) return S_OK;
  }
  return get_value_reported(*schema_, data_, index, value);
}

namespace {

// put_Value with its failures reported (see below).
[[gnu::noinline]] HRESULT put_value_reported(const TableSchema& s, RowData& data, LONG index, const VARIANT& value) {
  return guarded(IRowBuffer::iid, [&] {
    const FieldDef& f = field_to_put(s, index);
    com::Variant normal;
    normalise_value(f, value, normal);
    std::size_t k = static_cast<std::size_t>(index);
    bool changed = true;
    if (normal.vt() != VT_UNKNOWN && data.fetched(k)) {
      // A stored value the field cannot hold (written by other software) is
      // replaced, not compared: the new value is what mends it.
      com::Variant before;
      try {
        data.original(f, k, before.put());
        changed = !same_value(*before.get(), *normal.get());
      } catch (const com::ComError& e) {
        if (e.hr() != ORV_E_VALUE_TYPE) throw;
      }
    }
    data.set(k, std::move(normal), changed);
    return S_OK;
  });
}

}  // namespace

HRESULT RowObj::put_Value(LONG index, VARIANT value) {
  // A row buffer's texts, dates and numbers first, in place of the values
  // set before (a buffer has no original to compare with: each value set
  // is a change); anything else, and whatever fails, goes the general way,
  // which reports it.
  if (index >= 0 && static_cast<std::size_t>(index) < data_.size()) {
    const auto k = static_cast<std::size_t>(index);
    const FieldDef& f = schema_->fields[k];
    VARIANT* held = f.editable && f.type != halvexFieldTypeOID ? data_.settable(k) : nullptr;
    if (held && (put_usual_value(f, value, *held) || put_plain_value(f, value, *held))) {
      data_.mark_changed(k);
      return S_OK;
    }
  }
  return put_value_reported(*schema_, data_, index, value);
}

HRESULT RowObj::get_Fields(IFields** fields) {
  return guarded(IRowBuffer::iid, [&] {
    out_null(fields);
    return fields_.copy_to(fields);
  });
}

void RowObj::store() {
  const LONG oid = this->oid();
  if (oid < 0)
    fail(ORV_E_ROW_NOT_FOUND, "A row buffer is not a row of the table: insert it through an insert cursor");
  if (!data_.any_changed()) return;
  Connection& c = table_->connection();
  c.require_writable();
  std::string sql = "UPDATE " + schema_->quoted_name + " SET ";
  std::vector<std::size_t> columns;
  for (std::size_t i = 0; i < schema_->fields.size(); ++i) {
    if (!data_.changed(i)) continue;
    if (!columns.empty()) sql += ", ";
    columns.push_back(i);
    sql += schema_->quoted_columns[i] + " = ?" + std::to_string(columns.size());
  }
  sql += " WHERE " + schema_->quoted_columns[static_cast<std::size_t>(schema_->oid)] + " = ?" +
         std::to_string(columns.size() + 1);
  Statement& st = c.cached(sql);
  st.reset();
  try {
    for (std::size_t k = 0; k < columns.size(); ++k)
      bind_value(c.db(), st.get(), static_cast<int>(k + 1), schema_->fields[columns[k]], *data_.current(columns[k]));
    st.bind(static_cast<int>(columns.size() + 1), static_cast<std::int64_t>(oid));
    st.run();
  } catch (...) {
    st.reset();
    throw;
  }
  st.reset();
  if (sqlite3_changes(c.db()) == 0)
    fail(ORV_E_ROW_NOT_FOUND, "The row with object ID " + std::to_string(oid) + " of \"" + com::to_utf8(schema_->name) +
                                  "\" no longer exists");
  if (schema_->shape >= 0 && data_.changed(static_cast<std::size_t>(schema_->shape)))
    table_->note_shape(*data_.current(static_cast<std::size_t>(schema_->shape)));
  data_.stored();
}

HRESULT RowObj::Delete() {
  return guarded(IRow::iid, [&] {
    const LONG oid = this->oid();
    if (oid < 0) fail(ORV_E_ROW_NOT_FOUND, "A row buffer is not a row of the table");
    Connection& c = table_->connection();
    c.require_writable();
    Statement st(c.db(), "DELETE FROM " + schema_->quoted_name + " WHERE " +
                             schema_->quoted_columns[static_cast<std::size_t>(schema_->oid)] + " = ?1");
    st.bind(1, static_cast<std::int64_t>(oid));
    st.run();
    if (sqlite3_changes(c.db()) == 0)
      fail(ORV_E_ROW_NOT_FOUND, "The row with object ID " + std::to_string(oid) + " of \"" +
                                    com::to_utf8(schema_->name) + "\" no longer exists");
    return S_OK;
  });
}

// ---------------------------------------------------------------- shapes

HRESULT RowObj::get_Shape(IGeometry** shape) {
  return guarded(IFeature::iid, [&] {
    out_null(shape);
    if (schema_->shape < 0) return S_OK;
    com::Variant v;
    value(schema_->shape, v.put());
    if (v.vt() == VT_UNKNOWN && v->punkVal)
      return v->punkVal->QueryInterface(IGeometry::iid, reinterpret_cast<void**>(shape));
    return S_OK;
  });
}

bool RowObj::copy_stored_shape(IGeometry** out) {
  if (schema_->shape < 0) return false;
  const auto k = static_cast<std::size_t>(schema_->shape);
  if (!data_.decodes_anew(k)) return false;
  // Decoded anew, the object is nobody else's: it is the copy. The row
  // keeps no object of it, so that a later get_Shape decodes its own.
  com::Variant v;
  data_.get(schema_->fields[k], k, v.put());
  if (v.vt() == VT_UNKNOWN && v->punkVal)
    check_call(v->punkVal->QueryInterface(IGeometry::iid, reinterpret_cast<void**>(out)));
  return true;
}

HRESULT RowObj::putref_Shape(IGeometry* shape) {
  return guarded(IFeature::iid, [&] {
    if (schema_->shape < 0) fail(ORV_E_FIELD_NOT_FOUND, "The row has no shape field");
    VARIANT v;
    VariantInit(&v);
    if (shape) {
      v.vt = VT_UNKNOWN;
      v.punkVal = shape;
    } else {
      v.vt = VT_NULL;
    }
    return put_Value(schema_->shape, v);
  });
}

}  // namespace orvane::geodatabase::detail
