// The values of one row (see rowdata.h).
#include "rowdata.h"

namespace orvane::geodatabase::detail {

namespace {

// memcpy for the short texts of a row, inline: sixteen or eight bytes at a
// time, the last piece overlapping the one before.
inline void copy_bytes(unsigned char* to, const unsigned char* from, std::size_t n) {
  if (n >= 16 && n <= 32) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8 && n < 16) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n) {
    std::memcpy(to, from, n);
  }
}

}  // namespace

void RowData::allocate(std::size_t slots, std::size_t arena_bytes) {
  // Slot is 16 bytes of plain data: new[] of bytes is aligned for it.
  set_block(new unsigned char[slots * sizeof(Slot) + arena_bytes]);
  size_ = slots;
  for (std::size_t i = 0; i < slots; ++i) this->slots()[i] = empty_slot();
}

void LiveRow::start(sqlite3_stmt* s, const std::vector<int>& query_fields, const TableSchema& table) {
  release();
  statement = s;
  fields = &query_fields;
  schema = &table;
  unlocked = s && sqlite3_db_mutex(sqlite3_db_handle(s)) == nullptr;
  values_taken = false;
  first_value = nullptr;
  columns.assign(table.fields.size(), Column{});
  bool date = false;
  for (std::size_t c = 0; c < query_fields.size(); ++c) {
    const auto field = static_cast<std::size_t>(query_fields[c]);
    const halvexFieldType type = table.fields[field].type;
    Read read = Read::other;
    if (unlocked && type == halvexFieldTypeDate)
      read = Read::date;
    else if (unlocked &&
             (type == halvexFieldTypeString || type == halvexFieldTypeGUID || type == halvexFieldTypeGlobalID))
      read = Read::text;
    columns[field] = {static_cast<int>(c), read, nullptr};
    date = date || type == halvexFieldTypeDate;
  }
  if (date && !dates) dates = std::make_unique<StoredDateReader>();
}

void LiveRow::release() {
  if (attached) attached->detach();
}

void LiveRow::take_values() noexcept {
  // A statement's column values are its result registers, one array that
  // stays where it is from row to row as long as the rows come from the
  // same place in its program (a plain SELECT has one): the values looked
  // up for an earlier row serve for as long as column 0's is where it was.
  // (Every field read here was fetched: the statement has a column 0.)
  sqlite3_value* first = sqlite3_column_value(statement, 0);
  if (first != first_value) {
    for (Column& c : columns)
      if (c.index >= 0) c.value = sqlite3_column_value(statement, c.index);
    first_value = first;
  }
  values_taken = true;
}

void RowData::attach(LiveRow& live) {
  if (live.attached && live.attached != this) live.attached->detach();
  unlink();
  set_block(nullptr);
  current_.clear();
  originals_.clear();
  size_ = live.schema->fields.size();
  live_ = &live;
  live.attached = this;
}

void RowData::detach() {
  // (The copy's block is made before the row lets go of the statement:
  // should that fail, the row stays attached.)
  if (live_) copy(*live_);
}

void RowData::get_live(const FieldDef& f, std::size_t i, VARIANT* out) const {
  const int c = live_->columns[i].index;
  if (c < 0) {
    std::memset(out, 0, sizeof *out);  // VT_EMPTY
    return;
  }
  decode_value(f, live_value(f, i), out);
}

void RowData::Gathered::start(std::size_t fields, std::size_t columns) {
  n = fields;
  m = columns;
  arena_bytes = 0;
  slots = slots_on_stack;
  bytes = bytes_on_stack;
  if (n > kOnStack) slots = (slots_on_heap = std::make_unique<Slot[]>(n)).get();
  if (m > kOnStack) bytes = (bytes_on_heap = std::make_unique<Bytes[]>(m)).get();
  for (std::size_t i = 0; i < n; ++i) slots[i] = empty_slot();
}

void RowData::load(sqlite3_stmt* s, const std::vector<int>& fields, const TableSchema& schema) {
  Gathered g;
  gather_typed(s, fields, schema, g);
  take(g);
}

void RowData::gather_typed(sqlite3_stmt* s, const std::vector<int>& fields, const TableSchema& schema, Gathered& g) {
  // Every column is read into slots on the stack (texts and blobs as
  // pointers into the statement, valid until the next step); take() then
  // makes the row's one block at its full size: the slots, then the bytes.
  constexpr unsigned kTextTypes = 1u << halvexFieldTypeString | 1u << halvexFieldTypeDate |
                                  1u << halvexFieldTypeGUID | 1u << halvexFieldTypeGlobalID;
  g.start(schema.fields.size(), fields.size());
  const std::size_t m = g.m;
  Slot* slots = g.slots;
  Bytes* bytes = g.bytes;
  // A connection without a mutex (all of ours: a connection belongs to one
  // thread) makes no difference between protected and unprotected values,
  // so a text column is taken as its value, which gives text and size with
  // one column call instead of two.
  const bool unlocked = sqlite3_db_mutex(sqlite3_db_handle(s)) == nullptr;
  std::size_t& arena_bytes = g.arena_bytes;
  for (std::size_t c = 0; c < m; ++c) {
    Slot& slot = slots[static_cast<std::size_t>(fields[c])];
    Bytes& b = bytes[c];
    b.data = nullptr;
    slot.raw = true;
    const int column = static_cast<int>(c);
    const auto field_type = static_cast<unsigned>(schema.fields[static_cast<std::size_t>(fields[c])].type);
    int type;
    const bool text_field = field_type < 32 && (kTextTypes >> field_type & 1);
    sqlite3_value* v = text_field && unlocked ? sqlite3_column_value(s, column) : nullptr;
    // A value of another storage class in a text field keeps its class, so
    // that decoding it can tell what it is.
    const int stored = v ? sqlite3_value_type(v) : SQLITE_TEXT;
    if (v && (stored == SQLITE_TEXT || stored == SQLITE_NULL)) {
      // Texts (NULL comes back as a null pointer).
      b.data = sqlite3_value_text(v);
      type = b.data ? SQLITE_TEXT : SQLITE_NULL;
      if (b.data) {
        slot.type = SQLITE_TEXT;
        place_in_arena(slot, b, static_cast<std::uint32_t>(sqlite3_value_bytes(v)), arena_bytes);
      }
      continue;
    }
    if (text_field && !v && sqlite3_column_type(s, column) == SQLITE_TEXT) {
      b.data = sqlite3_column_text(s, column);
      type = b.data ? SQLITE_TEXT : SQLITE_NULL;
    } else {
      type = sqlite3_column_type(s, column);
      if (type == SQLITE_TEXT) b.data = sqlite3_column_text(s, column);
      if (type == SQLITE_BLOB) b.data = sqlite3_column_blob(s, column);
    }
    slot.type = static_cast<unsigned char>(type);
    switch (type) {
      case SQLITE_INTEGER: slot.integer = sqlite3_column_int64(s, column); break;
      case SQLITE_FLOAT: slot.real = sqlite3_column_double(s, column); break;
      case SQLITE_TEXT:
      case SQLITE_BLOB:
        place_in_arena(slot, b, static_cast<std::uint32_t>(sqlite3_column_bytes(s, column)), arena_bytes);
        break;
      default: break;
    }
  }
}

void RowData::gather(LiveRow& live, Gathered& g) {
  sqlite3_stmt* s = live.statement;
  g.row_id_of = live.schema->oid >= 0 ? static_cast<std::size_t>(live.schema->oid) : Gathered::kNoRowId;
  g.statement = s;
  if (!live.unlocked) {
    gather_typed(s, *live.fields, *live.schema, g);
    return;
  }
  // As gather_typed() reads the row, with one difference that changes
  // nothing: without a mutex every column is taken as its value, whatever
  // its field (texts and blobs, numbers of a text field, ...), which gives
  // type, bytes and size with fewer calls, and no field is looked at. (The
  // values are those the live row keeps: no field is fetched twice.)
  g.start(live.schema->fields.size(), live.fields->size());
  const std::size_t m = g.m;
  const int* fields = live.fields->data();
  Slot* slots = g.slots;
  Bytes* bytes = g.bytes;
  std::size_t arena_bytes = 0;
  for (std::size_t c = 0; c < m; ++c) {
    Slot& slot = slots[static_cast<std::size_t>(fields[c])];
    Bytes& b = bytes[c];
    b.data = nullptr;
    slot.raw = true;
    sqlite3_value* v = live.value(static_cast<std::size_t>(fields[c]));
    int type = sqlite3_value_type(v);
    switch (type) {
      case SQLITE_INTEGER: slot.integer = sqlite3_value_int64(v); break;
      case SQLITE_FLOAT: slot.real = sqlite3_value_double(v); break;
      case SQLITE_TEXT:
      case SQLITE_BLOB:
        // (The bytes first, then their size.)
        b.data = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(v)) : sqlite3_value_blob(v);
        if (!b.data && type == SQLITE_TEXT) {
          type = SQLITE_NULL;  // a text that cannot be had, as gather_typed() has it
          break;
        }
        place_in_arena(slot, b, static_cast<std::uint32_t>(sqlite3_value_bytes(v)), arena_bytes);
        break;
      default: break;
    }
    slot.type = static_cast<unsigned char>(type);
  }
  g.arena_bytes = arena_bytes;
}

void RowData::copy(LiveRow& live) {
  Gathered g;
  gather(live, g);
  take(g);
}

void RowData::take(const Gathered& g) {
  const std::size_t n = g.n;
  unsigned char* block = room_ && g.block_bytes() <= room_size_ ? room_ : new unsigned char[g.block_bytes()];
  unlink();
  set_block(block);
  size_ = n;
  current_.clear();
  originals_.clear();
  std::memcpy(block, g.slots, n * sizeof(Slot));
  unsigned char* arena = block + n * sizeof(Slot);
  for (std::size_t c = 0; c < g.m; ++c) {
    const Bytes& b = g.bytes[c];
    if (b.data) copy_bytes(arena + b.offset, static_cast<const unsigned char*>(b.data), b.size);
  }
  // The object ID as sqlite3_column_int64 gives it, from the copy when it
  // is an integer (the OID field is the first column of every search).
  if (g.row_id_of != Gathered::kNoRowId) {
    const Slot& id = slots()[g.row_id_of];
    id_ = id.raw && id.type == SQLITE_INTEGER ? id.integer : sqlite3_column_int64(g.statement, 0);
  }
}

bool RowData::any_changed() const {
  if (live_) return false;
  for (std::size_t i = 0; i < size_; ++i)
    if (slots()[i].changed) return true;
  return false;
}

void RowData::ensure_values() {
  if (current_.size() != size_) current_.resize(size_);
}

void RowData::get_held(std::size_t i, VARIANT* out) const {
  VariantInit(out);
  VariantCopy(out, slots()[i].current ? current_[i].get() : originals_[i].get());
}

void RowData::cache(std::size_t i, com::Variant v) {
  detach();
  ensure_values();
  current_[i] = std::move(v);
  slots()[i].current = true;
}

void RowData::set(std::size_t i, com::Variant v, bool changed) {
  detach();
  ensure_values();
  current_[i] = std::move(v);
  Slot& s = slots()[i];
  s.current = true;
  s.changed = s.changed || changed;
}

void RowData::original(const FieldDef& f, std::size_t i, VARIANT* out) const {
  if (live_) {
    get_live(f, i, out);
    return;
  }
  const Slot& s = slots()[i];
  if (s.original_set) {
    VariantInit(out);
    VariantCopy(out, originals_[i].get());
  } else if (s.raw) {
    decode_value(f, raw_of(s), out);
  } else {
    VariantInit(out);
  }
}

void RowData::stored() {
  if (live_) return;  // nothing changed
  for (std::size_t i = 0; i < size_; ++i) {
    Slot& s = slots()[i];
    if (!s.changed) continue;
    if (originals_.size() != size_) originals_.resize(size_);
    originals_[i] = current_[i];
    s.original_set = true;
    s.changed = false;
  }
}

const VARIANT* RowData::current(std::size_t i) const {
  if (live_) return nullptr;
  const Slot& s = slots()[i];
  if (s.current) return current_[i].get();
  if (s.original_set) return originals_[i].get();
  return nullptr;
}

bool RowData::raw(std::size_t i, RawValue& out) const {
  if (live_) {
    const int c = live_->columns[i].index;
    if (c < 0) return false;
    out = live_value(live_->schema->fields[i], i);
    return true;
  }
  const Slot& s = slots()[i];
  if (!s.raw) return false;
  out = raw_of(s);
  return true;
}

}  // namespace orvane::geodatabase::detail
