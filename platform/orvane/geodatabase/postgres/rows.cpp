// Rows and features of a remote workspace: values fetched as text and
// decoded when asked for, the values a Store or an insert writes, Store and
// Delete through the table's bound statements.
#include "field_values.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "workspace_objects.h"

namespace orvane::geodatabase::detail::pg {

// ---------------------------------------------------------------- RemoteRowObj

RemoteRowObj::RemoteRowObj(ComPtr<RemoteTableObj> table, SchemaPtr schema, LONG oid)
    : table_(std::move(table)), schema_(std::move(schema)), oid_(oid) {}

// Slots are made at the first value that is set or cached. A row that is only read for plain
// values does without them and decodes from the shared result.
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

// Makes v both the original and the current value without marking a change. An update therefore
// leaves it out, while an insert writes it, since has_current is set.
void RemoteRowObj::load(std::size_t i, com::Variant v) {
  ensure_slots();
  slots_->original[i] = v;
  slots_->current[i] = std::move(v);
  slots_->has_original[i] = slots_->has_current[i] = 1;
  slots_->changed[i] = 0;
}

// Points the row at another line of a fetched result. Dropping the slots also drops edits not yet
// stored, so a reused row does not show values of the row before it.
void RemoteRowObj::attach(std::shared_ptr<const Result> rows, int index,
                          std::shared_ptr<const std::vector<int>> columns) {
  rows_ = std::move(rows);
  index_ = index;
  columns_ = std::move(columns);
  slots_.reset();
}

bool RemoteRowObj::fetched(std::size_t i) const { return (slots_ && slots_->has_original[i]) || column(i) >= 0; }

// Gives the value as last read or stored, ignoring pending edits: a cached slot comes first, then
// the server's text.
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

// Replaces the shape with a projected copy. The clone keeps an object that a caller already holds
// as it was, and load records the result as original, so projecting alone never makes Store write
// the shape.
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

// The new value is compared with the original, not with the current one. Setting 5 to 7 and then
// back to 5 clears the changed flag, and Store leaves the field alone. A field that was not
// fetched has nothing to compare with and counts as changed.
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
    // This has to follow the call of original above, which for shapes and blobs may load the old
    // value into the current slot.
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

// Fills two parallel lists, field indexes and their bound texts. An insert takes every field that
// was set or fetched, an update only the changed ones; the object ID is left out of both.
void RemoteRowObj::values_to_write(bool insert, std::vector<int>& fields, std::vector<Param>& values) {
  fields.clear();
  values.clear();
  for (std::size_t i = 0; i < schema_->fields.size(); ++i) {
    if (static_cast<int>(i) == schema_->oid) continue;
    const FieldDef& f = schema_->fields[i];
    bool changed = slots_ && slots_->changed[i];
    bool set = slots_ && slots_->has_current[i];
    if (insert ? !(set || fetched(i)) : !changed) {
      // A global ID may be missing here because insert_values makes one.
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

// Turns the written values into the originals, so that a second Store without further edits has
// nothing to write.
void RemoteRowObj::stored() {
  if (!slots_) return;
  for (std::size_t i = 0; i < slots_->current.size(); ++i)
    if (slots_->changed[i]) {
      slots_->original[i] = slots_->current[i];
      slots_->has_original[i] = 1;
      slots_->changed[i] = 0;
    }
}

// The change flags are cleared only after update_values returns; if it throws, the edits are still
// marked as changed.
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

// A feature without a shape gives S_OK and a null pointer, so callers must test the pointer as
// well as the result.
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
  // A null pointer is written as a NULL value instead of an object variant that holds no object.
  if (!shape) v = com::Variant::null();
  return put_Value(schema_->shape, *v.get());
}

}  // namespace orvane::geodatabase::detail::pg
