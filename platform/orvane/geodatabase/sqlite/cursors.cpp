// Search, update and insert cursors.
//
// A search runs one prepared SELECT, stepped as NextRow asks. The newest
// row reads its values in the statement's current row; before the
// statement moves on, a row still held copies them out (rowdata.h), so a
// row stays valid whatever the table goes through afterwards. (Once a row
// was still held then, the cursor copies the next ones straight away.) The
// statement is finalised as soon as the last row was read, so that a cursor
// read to its end holds no lock.
//
// An insert cursor takes each row's values in their stored form at
// InsertRow, so that the buffer can change at once. Without buffering the
// row is written there and then. A buffered cursor keeps the rows and
// writes them at Flush (all in one write, many rows to an INSERT), when
// kBufferedRows have gathered, or when the cursor is released; it hands out
// their object IDs at InsertRow, the next after the largest in use or ever
// handed out, and writes the rows under those IDs. Rows buffered in an edit
// session or operation that has ended since are dropped (Flush says so),
// never written into another. The memory of a buffer (its rows, their
// values and their bytes) is made once for what a buffer holds, and when
// the cursor goes it is handed on, holding no rows, to the connection's
// next buffered cursor.
// Tables created by this library refuse an OID beyond 2147483647 by a CHECK
// constraint; for other tables a row that got a larger OID is removed
// again.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "workspace_objects.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "spatial_filter_internal.h"
#include "values.h"

namespace orvane::geodatabase::detail {

CursorObj::CursorObj(ComPtr<TableObj> table, SchemaPtr schema, Kind kind, bool recycling)
    : table_(std::move(table)),
      schema_(std::move(schema)),
      kind_(kind),
      recycling_(kind != Kind::insert && recycling),
      buffered_(kind == Kind::insert && recycling) {
  fields_ = table_->fields_for(schema_);
  if (buffered_) take_spare_memory();
}

void InsertCursorMemoryDeleter::operator()(InsertCursorMemory* memory) const noexcept { delete memory; }

void CursorObj::take_spare_memory() noexcept {
  const SpareInsertMemory spare = std::move(table_->connection().spare_insert_memory());
  if (!spare) return;
  pending_ = std::move(spare->rows);
  values_ = std::move(spare->values);
  values_size_ = spare->values_size;
  bytes_ = std::move(spare->bytes);
  bytes_size_ = spare->bytes_size;
}

void CursorObj::give_back_memory() noexcept {
  // Kept only while the connection has none (of another cursor that went
  // first), and up to a bound: an idle connection holds one buffer's
  // memory at most. The rows are emptied, so that a row's blob sources are
  // let go now; the next cursor starts with no rows and no values.
  SpareInsertMemory& spare = table_->connection().spare_insert_memory();
  if (spare) return;
  spare.reset(new (std::nothrow) InsertCursorMemory);
  if (!spare) return;
  pending_.clear();
  if (pending_.capacity() <= kBufferedRows) spare->rows = std::move(pending_);
  if (values_size_ * sizeof(StoredValue) <= kBytesReserved) {
    spare->values = std::move(values_);
    spare->values_size = std::exchange(values_size_, 0);
  }
  if (bytes_size_ <= kBytesReserved) {
    spare->bytes = std::move(bytes_);
    spare->bytes_size = std::exchange(bytes_size_, 0);
  }
}

void CursorObj::start(const Query& q) {
  query_ = q;
  statement_ = Statement(table_->connection().db(), q.select_sql(*schema_));
  bind_query(table_->connection().db(), statement_.get(), q);
  live_.start(statement_.get(), query_.fields, *schema_);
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
  live_.start(statement_.get(), query_.fields, *schema_);
}

void CursorObj::end_in_place(int rc) {
  last_->data().let_go();
  last_.reset();
  end_search(rc);
}

void CursorObj::end_search(int rc) {
  finished_ = true;
  if (rc == SQLITE_DONE) {
    statement_.finalize();
    return;
  }
  try {
    statement_.fail_step(rc);  // reads the statement's message: finalized after
  } catch (const com::ComError& e) {
    failed_ = e;
    statement_.finalize();
    throw;
  } catch (...) {  // no memory for the message: failed all the same
    failed_.emplace(E_OUTOFMEMORY);
    statement_.finalize();
    throw;
  }
}

ComPtr<IRow> CursorObj::next() {
  current_ = -1;  // past the last row, or failed, an update cursor has none
  if (failed_) throw *failed_;
  if (finished_ || !statement_) return nullptr;
  if (reads_in_place()) {
    // The usual loop of a search: the row handed out last reads the next
    // row where it is, and is handed out again as it was named.
    live_.stepping();
    const int rc = sqlite3_step(statement_.get());
    if (rc == SQLITE_ROW) return ComPtr<IRow>(static_cast<IRow*>(last_->unknown()));
    end_in_place(rc);
    return nullptr;
  }
  ComPtr<RowObj> reuse;
  if (last_ && last_->ref_count() == 1) {
    reuse = std::move(last_);
    reuse->data().let_go();  // its values are nobody's: not copied
  }
  last_.reset();
  // A client that keeps its rows would have each one read in the
  // statement and then copied as well: once a row is found still held
  // here, the rows after it are copied at once.
  if (live_.attached) copy_rows_ = true;
  live_.release();
  live_.stepping();
  if (const int rc = sqlite3_step(statement_.get()); rc != SQLITE_ROW) {
    end_search(rc);
    return nullptr;
  }
  // The row object that takes the row (the recycled one, or the one let
  // go) takes its values in place; a new one is given them. The recycled
  // row is still its caller's: when the shape is to be projected, which
  // can fail, the values wait in a buffer of their own until it is done,
  // so that a failed read leaves that row as it was.
  RowObj* into = recycling_ && recycled_ ? recycled_.get() : reuse.get();
  const bool project = kind_ == Kind::search && query_.output_spatial_reference;
  RowData fresh;
  RowData& data = into && !(project && into == recycled_.get()) ? into->data() : fresh;
  if (copy_rows_ && !into && !project) {
    // A new row for a copy: made with room for it.
    RowData::Gathered row;
    RowData::gather(live_, row);
    reuse = RowObj::make_with_room(row.block_bytes(), table_, schema_, fields_);
    if (!reuse) throw std::bad_alloc();
    reuse->data().take(row);
  } else if (copy_rows_) {
    data.copy(live_);
  } else {
    data.attach(live_);
  }
  if (project) {
    project_output(*schema_, data, query_.output_spatial_reference.get());
    if (into && &data == &fresh) into->data() = std::move(fresh);
  }
  // A row of a table with an OID field reads its object ID when asked
  // (the first column of every search); an update cursor knows the row it
  // is on.
  const bool has_oid = schema_->oid >= 0;
  if (kind_ == Kind::update) current_ = has_oid ? oid_of_row_id(sqlite3_column_int64(statement_.get(), 0)) : -1;
  auto name_row = [&](RowObj& r) {
    if (has_oid)
      r.reset_to_row_id();
    else
      r.reset(-1);
  };
  if (recycling_ && recycled_) {
    name_row(*recycled_);
    ComPtr<IRow> out;
    check_call(recycled_->QueryInterface(IRow::iid, out.put_void()));
    return out;
  }
  if (!reuse) {
    reuse = com::make_object<RowObj>(table_, schema_, fields_, -1, std::move(fresh));
    if (!reuse) throw std::bad_alloc();
  }
  name_row(*reuse);
  // As IRow: the object's identity face (its first interface, IObject) is
  // one. The cursor keeps the reference it has.
  ComPtr<IRow> out(static_cast<IRow*>(reuse->unknown()));
  if (recycling_) recycled_ = std::move(reuse);
  else last_ = std::move(reuse);
  return out;
}

HRESULT CursorObj::NextRow(IRow** row) {
  if (row && reads_in_place()) {
    // next()'s usual loop of a search, before the guard is set up: only
    // the end and a failure go through it.
    live_.stepping();
    const int rc = sqlite3_step(statement_.get());
    if (rc == SQLITE_ROW) {
      *row = static_cast<IRow*>(last_->unknown());
      (*row)->AddRef();
      return S_OK;
    }
    *row = nullptr;
    return guarded(ICursor::iid, [&] {
      end_in_place(rc);
      return S_FALSE;
    });
  }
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

void CursorObj::gather(IUnknown* buffer, PendingRow& row) {
  if (!buffer) fail(E_POINTER, "Input IRowBuffer is NULL");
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
  if (!dates_) dates_ = std::make_unique<StoredDateWriter>();
  const std::size_t columns = schema_->fields.size() - (schema_->oid >= 0 ? 1 : 0);
  row.first = values_used_;
  row.has_extent = false;
  row.sources.clear();
  // The row's values are appended; should one fail, they go again. (A
  // buffered cursor makes room for as many rows as it buffers at once, up
  // to a bound, also when the room it took from its connection was made
  // for fewer values, and the array grows by doubling beyond it; memory not
  // yet written to costs nothing. The slots are kept from one flush to the
  // next: each value is written over.)
  const std::size_t bytes_before = bytes_used_;
  if (values_used_ + columns > values_size_) {
    const std::size_t ahead =
        std::max(2 * values_size_, std::min(kBufferedRows * columns, kBytesReserved / sizeof(StoredValue)));
    grow_values(std::max(values_used_ + columns, buffered_ ? ahead : 0));
  }
  values_used_ += columns;
  try {
    gather_values(ours, theirs.get(), their_fields.get(), row);
  } catch (...) {
    values_used_ = row.first;
    bytes_used_ = bytes_before;
    throw;
  }
  if (buffered_ && bytes_before == 0 && bytes_size_ < kBytesReserved) {
    // The first row of a buffer: room for as many rows of twice its size
    // as a buffer holds (up to a bound), so that the bytes are seldom moved
    // as they grow. Memory not yet written to costs nothing.
    grow_bytes(std::min(std::max<std::size_t>(2 * bytes_used_, 64) * kBufferedRows, kBytesReserved));
  }
}

void CursorObj::grow_values(std::size_t at_least) {
  auto grown = std::make_unique_for_overwrite<StoredValue[]>(at_least);
  if (values_used_) std::memcpy(grown.get(), values_.get(), values_used_ * sizeof(StoredValue));
  values_ = std::move(grown);
  values_size_ = at_least;
}

void CursorObj::grow_bytes(std::size_t at_least) {
  if (at_least <= bytes_size_) return;
  const std::size_t size = std::max({at_least, 2 * bytes_size_, std::size_t{65536}});
  auto grown = std::make_unique_for_overwrite<char[]>(size);
  if (bytes_used_) std::memcpy(grown.get(), bytes_.get(), bytes_used_);
  bytes_ = std::move(grown);
  bytes_size_ = size;
}

void CursorObj::gather_values(RowObj* ours, IRowBuffer* theirs, IFields* their_fields, PendingRow& row) {
  // The values set in a buffer of this table: numbers, texts and dates as
  // they are (encode_plain_value_into), anything else the general way.
  RowData* own = ours && ours->schema() == schema_ ? &ours->data() : nullptr;
  // (What the loop reads of the schema, of the buffer and of this cursor
  // is kept in locals: the bytes it writes could otherwise be anything,
  // for all the compiler knows, and each would be read again. The values'
  // array does not move during a row; the bytes move only in grow_bytes,
  // and bytes_used_ is this cursor's again around the general way.)
  const std::size_t fields = schema_->fields.size();
  const std::size_t oid = static_cast<std::size_t>(schema_->oid), shape = static_cast<std::size_t>(schema_->shape);
  StoredValue* const values = values_.get() + row.first;
  StoredDateWriter* const dates = dates_.get();
  const RowData::SetValues set = own ? own->set_values() : RowData::SetValues();
  std::size_t used = bytes_used_;
  std::size_t column = 0;
  for (std::size_t i = 0; i < fields; ++i) {
    if (i == oid) continue;
    StoredValue& out = values[column];
    if (own && i != shape) {
      // A value set through put_Value is the slot's set one (inline);
      // anything else is looked up.
      const VARIANT* v = set[i];
      if (!v) v = own->current(i);
      // (A long text goes the general way, which makes no room for more
      // bytes than it has units.)
      const std::size_t need = v ? plain_value_room(*v) : 0;
      if (v && need <= kLongValue) {
        if (bytes_size_ - used < need) {
          bytes_used_ = used;
          grow_bytes(used + need);
        }
        if (encode_plain_value_into(*v, need, out, used, bytes_.get() + used, dates)) {
          used += out.size;
          ++column;
          continue;
        }
      }
    }
    // The general way: its bytes (from the start of scratch_) moved in.
    bytes_used_ = used;
    scratch_.clear();
    gather_value(ours, theirs, their_fields, row, i, column++);
    out.offset += bytes_used_;
    if (!scratch_.empty()) {
      std::memcpy(room_for(scratch_.size()), scratch_.data(), scratch_.size());
      bytes_used_ += scratch_.size();
      if (scratch_.capacity() > kLongValue * 256) std::string().swap(scratch_);  // (not kept for a large one)
    }
    used = bytes_used_;
  }
  bytes_used_ = used;
}

void CursorObj::gather_value(RowObj* ours, IRowBuffer* theirs, IFields* their_fields, PendingRow& row, std::size_t i,
                             std::size_t column) {
  StoredValue& out = values_[row.first + column];
  const FieldDef& f = schema_->fields[i];
  const VARIANT* v = nullptr;
  com::Variant got;
  if (ours && ours->schema() == schema_) {
    v = ours->data().current(i);
    if (!v) {
      RawValue raw;
      if (ours->data().raw(i, raw) && f.type != halvexFieldTypeGeometry && f.type != halvexFieldTypeBlob &&
          (raw.type != SQLITE_NULL || f.type != halvexFieldTypeGlobalID)) {
        // A row read from this table, inserted again: its stored values.
        if (raw.type == SQLITE_NULL && !f.nullable)
          fail(ORV_E_VALUE_NULL, "The field \"" + com::to_utf8(f.name) + "\" needs a value");
        out.assign(raw, scratch_);
        return;
      }
      ours->value(static_cast<int>(i), got.put());
      v = got.get();
    }
  } else {
    // A buffer of another table or another implementation: by field name,
    // normalised for this field.
    com::Variant theirs_value;
    if (ours) {
      int k = ours->schema()->find(f.name);
      if (k >= 0) ours->value(k, theirs_value.put());
    } else {
      LONG k = -1;
      com::Bstr name(std::u16string_view(f.name));
      check_call(their_fields->FindField(name.get(), &k));
      if (k >= 0) check_call(theirs->get_Value(k, theirs_value.put()));
    }
    if (theirs_value.vt() == VT_EMPTY || theirs_value.vt() == VT_NULL) {
      got = com::Variant::null();
    } else {
      normalise_value(f, *theirs_value.get(), got);
    }
    v = got.get();
  }
  com::Variant guid;
  if (v->vt == VT_NULL || v->vt == VT_EMPTY) {
    if (f.type == halvexFieldTypeGlobalID) {
      guid = com::Variant(com::Bstr(std::u16string_view(new_guid_text())));
      v = guid.get();
    } else if (!f.nullable) {
      fail(ORV_E_VALUE_NULL, "The field \"" + com::to_utf8(f.name) + "\" of \"" + com::to_utf8(schema_->name) +
                                 "\" needs a value");
    }
  }
  if (static_cast<int>(i) == schema_->shape) row.has_extent = shape_extent(*v, row.extent);
  PendingSource source;
  if (f.type == halvexFieldTypeBlob && blob_source_of(*v, source)) {
    // Written from its source once the row is in (blob_streams.h).
    source.column = column;
    row.sources.push_back(std::move(source));
    out = StoredValue::null();
    return;
  }
  encode_value(f, *v, out, scratch_, dates_.get());
}

void CursorObj::write(const PendingRow* rows, std::size_t count, bool with_oid) {
  sqlite3* db = table_->connection().db();
  Statement& statement =
      count > 1 ? (with_oid ? many_oid_statement_ : many_statement_) : (with_oid ? oid_statement_ : statement_);
  if (!statement) {
    std::string cols, params;
    int n = 0;
    if (with_oid) {
      cols = schema_->quoted_columns[static_cast<std::size_t>(schema_->oid)];
      n = 1;
    }
    for (std::size_t i = 0; i < schema_->fields.size(); ++i) {
      if (static_cast<int>(i) == schema_->oid) continue;
      cols += (n ? ", " : "") + schema_->quoted_columns[i];
      ++n;
    }
    for (std::size_t r = 0; r < count; ++r) {
      params += r ? "), (" : "";
      for (int k = 1; k <= n; ++k) params += (k > 1 ? ", ?" : "?") + std::to_string(static_cast<int>(r) * n + k);
    }
    // A buffered row is written inside its flush's savepoint, which a
    // failure rolls back whole, so that an INSERT of many rows that fails
    // part way need not undo its own rows (OR FAIL): SQLite then keeps no
    // journal of each INSERT's pages for that.
    std::string sql = std::string(buffered_ ? "INSERT OR FAIL INTO " : "INSERT INTO ") + schema_->quoted_name +
                      (n ? " (" + cols + ") VALUES (" + params + ")" : std::string(" DEFAULT VALUES"));
    statement = Statement(db, sql);
  }
  // (Reset after each step, whatever it gave.)
  sqlite3_stmt* s = statement.get();
  const std::size_t columns = schema_->fields.size() - (schema_->oid >= 0 ? 1 : 0);
  const char* const bytes = bytes_.get();
  int param = 1;
  for (std::size_t r = 0; r < count; ++r) {
    if (with_oid) {
      int rc = sqlite3_bind_int64(s, param++, rows[r].oid);
      if (rc != SQLITE_OK) throw_sqlite(db, rc, "Cannot bind a value");
    }
    const StoredValue* const values = values_.get() + rows[r].first;
    for (std::size_t k = 0; k < columns; ++k) bind_stored(db, s, param++, values[k], bytes);
  }
  const PendingRow& row = rows[0];  // the one row that may have sources
  bind_blob_sources(db, s, with_oid ? 2 : 1, row.sources);
  // A row and the bytes of its sources are one write: a flush's own, or a
  // write of its own for a row written at once.
  std::optional<WriteScope> whole;
  std::optional<SourcesRoom> room;
  if (!row.sources.empty()) {
    if (!flushing_) whole.emplace(table_->connection());
    room.emplace(db, row.sources);
  }
  int rc = sqlite3_step(s);
  if (rc != SQLITE_DONE) {
    int extended = sqlite3_extended_errcode(db);
    std::string message = describe(db, extended);
    sqlite3_reset(s);
    if (extended == SQLITE_CONSTRAINT_CHECK)
      fail(ORV_E_OID_OVERFLOW, "\"" + com::to_utf8(schema_->name) + "\" has used every object ID up to 2147483647");
    throw com::ComError(sqlite_hr(extended),
                        "Cannot insert a row into \"" + com::to_utf8(schema_->name) + "\": " + message);
  }
  sqlite3_reset(s);
  if (!row.sources.empty()) {
    write_blob_sources(table_->connection(), *schema_, sqlite3_last_insert_rowid(db), row.sources);
    if (whole) whole->commit();
  }
}

bool CursorObj::write_pending(bool with_oid) {
  sqlite3* db = table_->connection().db();
  if (!rows_per_insert_) {
    // As many rows as the statement's parameters allow, up to
    // kRowsPerInsert; a table without columns to name takes one at a time.
    const std::size_t per_row = schema_->fields.size() - (schema_->oid >= 0 ? 1 : 0) + 1;
    const auto limit = static_cast<std::size_t>(std::max(sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1), 1));
    rows_per_insert_ = per_row > 1 ? std::clamp<std::size_t>(limit / per_row, 1, kRowsPerInsert) : 1;
  }
  const std::size_t many = rows_per_insert_;
  for (std::size_t i = 0; i < pending_count_;) {
    // A row with sources goes alone (its sources are written after it).
    std::size_t count = many > 1 && pending_count_ - i >= many ? many : 1;
    for (std::size_t r = i; count > 1 && r < i + count; ++r)
      if (!pending_[r].sources.empty()) count = 1;
    write(&pending_[i], count, with_oid);
    // (The rows of one INSERT get IDs one after another: the last tells.)
    i += count;
    if (!with_oid && sqlite3_last_insert_rowid(db) != pending_[i - 1].oid) return false;
  }
  return true;
}

std::int64_t CursorObj::next_free_oid() {
  // After the largest object ID in use and the largest ever handed out
  // (AUTOINCREMENT keeps it in sqlite_sequence), so that none is reused.
  sqlite3* db = table_->connection().db();
  Statement in_use(db, "SELECT coalesce(max(" + schema_->quoted_columns[static_cast<std::size_t>(schema_->oid)] +
                           "), 0) FROM " + schema_->quoted_name);
  in_use.step();
  std::int64_t largest = in_use.int64(0);
  Statement has(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'");
  if (has.step()) {
    Statement seq(db, "SELECT coalesce(max(seq), 0) FROM sqlite_sequence WHERE name = ?1");
    seq.bind(1, std::u16string_view(schema_->name));
    seq.step();
    largest = std::max(largest, seq.int64(0));
  }
  return largest + 1;
}

void CursorObj::insert(IUnknown* buffer, VARIANT* oid) {
  if (oid) VariantInit(oid);
  Connection& c = table_->connection();
  if (buffered_ && schema_->oid >= 0) {
    // Checked with the first row of the edit session or operation: the
    // write lock taken then is held until it ends, and whether the
    // workspace takes writes is known from its opening.
    if (pending_count_ == 0 || pending_epoch_ != c.edit_epoch()) c.require_writable();
    if (pending_count_ == 0) {
      next_oid_ = next_free_oid();
      pending_epoch_ = c.edit_epoch();
    } else if (pending_epoch_ != c.edit_epoch()) {
      // Left from an edit session or operation that was discarded, aborted
      // or saved without them: they belong to no later one.
      discard_pending();
      next_oid_ = next_free_oid();
      pending_epoch_ = c.edit_epoch();
    }
    if (next_oid_ > std::numeric_limits<LONG>::max())
      fail(ORV_E_OID_OVERFLOW, "\"" + com::to_utf8(schema_->name) + "\" has used every object ID up to 2147483647");
    // The rows' storage is kept from one flush to the next, so that their
    // texts are written into memory they already have.
    if (pending_count_ == pending_.size()) {
      // (Made room for at once: a row moved in a growing array moves its
      // list of sources as well. Memory not yet written to costs nothing.)
      if (pending_.empty()) pending_.reserve(kBufferedRows);
      pending_.emplace_back();
    }
    PendingRow& row = pending_[pending_count_];
    gather(buffer, row);
    row.oid = next_oid_++;
    ++pending_count_;
    if (oid) {
      oid->vt = VT_I4;
      oid->lVal = static_cast<LONG>(row.oid);
    }
    if (pending_count_ >= kBufferedRows) flush();
    return;
  }
  c.require_writable();
  values_used_ = 0;
  bytes_used_ = 0;
  gather(buffer, current_row_);
  write(&current_row_, 1, false);
  sqlite3* db = c.db();
  std::int64_t id = sqlite3_last_insert_rowid(db);
  if (id > std::numeric_limits<LONG>::max()) {
    Statement undo(db, "DELETE FROM " + schema_->quoted_name + " WHERE rowid = ?1");
    undo.bind(1, id);
    undo.run();
    fail(ORV_E_OID_OVERFLOW, "\"" + com::to_utf8(schema_->name) + "\" has used every object ID up to 2147483647");
  }
  if (current_row_.has_extent) table_->note_extent(current_row_.extent);
  if (oid) {
    oid->vt = VT_I4;
    oid->lVal = static_cast<LONG>(id);
  }
}

void CursorObj::discard_pending() {
  pending_count_ = 0;
  next_oid_ = 0;
  values_used_ = 0;
  bytes_used_ = 0;
}

void CursorObj::write_out_cache_before_large_write(Connection& c) {
  // Only inside a transaction, where the write is a savepoint of its own;
  // nothing is dirty in a transaction that has not written.
  sqlite3* db = c.db();
  if (sqlite3_get_autocommit(db) || sqlite3_txn_state(db, "main") != SQLITE_TXN_WRITE) return;
  std::uint64_t bytes = bytes_used_;
  for (std::size_t i = 0; i < pending_count_; ++i)
    for (const PendingSource& p : pending_[i].sources) bytes += p.size;
  if (bytes < kCacheOutBytes) return;
  // What the rows take in pages, with room to spare: each row's header,
  // cell and key beside its bytes, pages not quite full, and the cache's
  // own share of each page.
  const std::size_t columns = schema_->fields.size() - (schema_->oid >= 0 ? 1 : 0);
  if (c.session_cache_room((bytes + pending_count_ * (24 + 2 * columns)) * 3 / 2)) return;
  // SQLITE_BUSY: some page could not be written now; it is then copied
  // into the savepoint's journal as before.
  const int rc = sqlite3_db_cacheflush(db);
  if (rc != SQLITE_OK && rc != SQLITE_BUSY)
    throw_sqlite(db, rc, "Cannot write into \"" + com::to_utf8(schema_->name) + "\"");
}

void CursorObj::flush() {
  if (pending_count_ == 0) return;
  Connection& c = table_->connection();
  if (pending_epoch_ != c.edit_epoch()) {
    discard_pending();
    fail(ORV_E_NOT_EDITING, "The rows buffered in the insert cursor of \"" + com::to_utf8(schema_->name) +
                                "\" were dropped: the edit session or operation they were inserted in has ended");
  }
  c.require_writable();
  write_out_cache_before_large_write(c);
  std::optional<WriteScope> write_all(std::in_place, c);
  flushing_ = true;
  const struct Flushing {
    bool& on;
    ~Flushing() { on = false; }
  } flushing{flushing_};
  // The object IDs were handed out at InsertRow; another connection that
  // has added rows since (outside an edit session nothing holds them) has
  // taken them.
  auto check_ids_free = [&] {
    const std::int64_t next = next_free_oid();
    if (next > pending_.front().oid) {
      const std::size_t n = pending_count_;
      discard_pending();
      fail(ORV_E_BUSY, "Another connection added rows to \"" + com::to_utf8(schema_->name) +
                           "\" after the insert cursor gave its buffered rows their object IDs: the " +
                           std::to_string(n) + " buffered rows were not written");
    }
    return next;
  };
  // The IDs handed out follow one another from the next free one, which is
  // what SQLite gives rows inserted without an ID (the next after the
  // largest in use or, with AUTOINCREMENT, ever given): written so, the rows
  // get their IDs without SQLite searching the table for each given one.
  // They are checked (those of each INSERT by its last), and should one
  // differ, what was written is undone and the rows are written again under
  // the IDs named. (Undone with the whole write, rather than in a savepoint
  // of its own: each savepoint open makes every row's write look at it.)
  bool written = false;
  if (check_ids_free() == pending_.front().oid) {
    written = write_pending(false);
    if (!written) {
      write_all.reset();
      write_all.emplace(c);
      check_ids_free();
    }
  }
  if (!written) write_pending(true);
  // The table's extent grows once by all of the rows' (one UPDATE of its
  // contents row, not one per row).
  std::optional<Extent> extent;
  for (std::size_t i = 0; i < pending_count_; ++i) {
    if (!pending_[i].has_extent) continue;
    const Extent& e = pending_[i].extent;
    if (!extent) {
      extent = e;
      continue;
    }
    extent->x0 = std::min(extent->x0, e.x0), extent->y0 = std::min(extent->y0, e.y0);
    extent->x1 = std::max(extent->x1, e.x1), extent->y1 = std::max(extent->y1, e.y1);
  }
  if (extent) table_->note_extent(*extent);
  write_all->commit();
  discard_pending();
}

CursorObj::~CursorObj() {
  // A row still reading the statement takes its values before it goes
  // (unless this cursor held it alone: it goes first).
  last_.reset();
  live_.release();
  // Rows still buffered are written as the cursor goes; a failure here has
  // no caller to go to (Flush reports it).
  if (pending_count_ != 0) {
    try {
      flush();
    } catch (...) {
    }
  }
  if (buffered_) give_back_memory();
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
    flush();
    return S_OK;
  });
}

ComPtr<IRow> CursorObj::next_feature() {
  if (kind_ == Kind::insert) fail(ORV_E_CURSOR_KIND, "An insert cursor has no features to read");
  return next();
}

void CursorObj::insert_feature(IFeatureBuffer* buffer, VARIANT* oid) {
  if (kind_ != Kind::insert) fail(ORV_E_CURSOR_KIND, "Only an insert cursor inserts features");
  insert(buffer, oid);
}

}  // namespace orvane::geodatabase::detail
