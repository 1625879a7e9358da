// Search, update and insert cursors of a remote workspace. A search runs
// one bound SELECT whose rows are read as NextRow asks; an insert cursor
// writes each row as InsertRow hands it over (Flush has nothing left).
#include "field_values.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "workspace_objects.h"

namespace orvane::geodatabase::detail::pg {

// ---------------------------------------------------------------- RemoteCursorObj

RemoteCursorObj::RemoteCursorObj(ComPtr<RemoteTableObj> table, Kind kind, bool recycling)
    : table_(std::move(table)),
      schema_(table_->schema()),
      field_list_(table_->fields_for(schema_)),
      kind_(kind),
      recycling_(recycling) {}

// Must run before next() can hand out a row. The output spatial reference is kept for a search
// only, so the shapes an update cursor hands out stay as fill_row made them.
void RemoteCursorObj::start(const RemoteQuery& q) {
  fields_ = q.fields;
  if (kind_ == searching) output_ = q.output_spatial_reference;
  columns_ = RemoteTableObj::columns_of(*schema_, q.fields);
  rows_ = std::make_shared<const Result>(table_->run(*schema_, q));
  next_ = 0;
}

ComPtr<IRow> RemoteCursorObj::next() {
  if (kind_ == inserting) fail(ORV_E_CURSOR_KIND, "An insert cursor reads no rows");
  // No result yet and no rows left are treated alike. Both clear current_, so a DeleteRow after
  // the end fails with ORV_E_CURSOR_NO_ROW.
  if (!rows_ || next_ >= rows_->rows()) {
    current_ = -1;
    return nullptr;
  }
  // A recycling cursor makes one row object on the first call and refills it on later ones, so a
  // caller still holding an earlier row sees its values change. Otherwise each call makes a new
  // row.
  ComPtr<RemoteRowObj> row = recycling_ && recycled_ ? recycled_ : table_->make_row(schema_, -1);
  if (recycling_) recycled_ = row;
  // The position moves on before fill_row runs, and the id for current_ can only be read once the
  // row is filled.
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
    // The end of the rows is S_FALSE with a null row, not an error.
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
    // Tables are compared by quoted name rather than by schema object, so a row obtained elsewhere
    // from the same table is accepted. It need not be the cursor's current row.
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
    // Cleared so that a second DeleteRow without a NextRow between them is refused.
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
  // Only a row sharing this very schema object can give its values by field position; any other
  // buffer is matched by field name below.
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
      // A field the buffer lacks is left out of the insert, not bound as NULL. The same goes for a
      // null global id further down.
      if (j < 0) continue;
      com::Variant v, normal;
      check_call(b->get_Value(j, v.put()));
      normalise_value(s.fields[i], *v.get(), normal);
      if (s.fields[i].type == halvexFieldTypeGlobalID && normal.vt() == VT_NULL) continue;
      // The two lists run in parallel: values[k] belongs to the field at index fields[k].
      fields.push_back(static_cast<int>(i));
      values.push_back(value_text(s.fields[i], *normal.get()));
    }
  }
  LONG id = table_->insert_values(s, fields, values);
  if (oid) {
    // VariantInit frees nothing, so the caller's VARIANT is treated as pure output and any earlier
    // content is not released.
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
