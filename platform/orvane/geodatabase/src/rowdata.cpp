// The values of one row (see rowdata.h).
#include "rowdata.h"

namespace orvane::geodatabase::detail {

// Slots and arena share one allocation, the arena starting at size_ * sizeof(Slot). The arena
// bytes are left unset for load to fill, and any pointer into the former block is dead after this.
void RowData::allocate(std::size_t slots, std::size_t arena_bytes) {
  // Slot is 16 bytes of plain data: new[] of bytes is aligned for it.
  block_.reset(new unsigned char[slots * sizeof(Slot) + arena_bytes]);
  // Set only once new[] has succeeded: if it throws, the old block and the old count still belong
  // together.
  size_ = slots;
  std::memset(block_.get(), 0, slots * sizeof(Slot));  // SQLITE_NULL is 5: set below
  for (std::size_t i = 0; i < slots; ++i) this->slots()[i].type = SQLITE_NULL;
}

void RowData::load(sqlite3_stmt* s, const std::vector<int>& fields, const TableSchema& schema) {
  // First every column is read (texts and blobs as pointers into the
  // statement, valid until the next step), then the row's one block is
  // allocated at its full size and filled.
  struct Column {
    Slot slot;
    const void* data;
  };
  constexpr std::size_t kOnStack = 32;
  Column on_stack[kOnStack];
  std::unique_ptr<Column[]> on_heap;
  Column* columns = on_stack;
  // Up to 32 columns are gathered without touching the heap; a 33rd moves the whole scratch array
  // there, freed when load returns.
  if (fields.size() > kOnStack) {
    on_heap.reset(new Column[fields.size()]);
    columns = on_heap.get();
  }
  std::size_t arena_bytes = 0;
  for (std::size_t c = 0; c < fields.size(); ++c) {
    Column& col = columns[c];
    Slot& slot = col.slot;
    slot = Slot{};
    slot.raw = true;
    col.data = nullptr;
    int column = static_cast<int>(c);
    int type;
    switch (schema.fields[static_cast<std::size_t>(fields[c])].type) {
      case halvexFieldTypeString:
      case halvexFieldTypeDate:
      case halvexFieldTypeGUID:
      case halvexFieldTypeGlobalID:
        // Texts: one call less (NULL comes back as a null pointer).
        col.data = sqlite3_column_text(s, column);
        type = col.data ? SQLITE_TEXT : SQLITE_NULL;
        break;
      default:
        // The type must be asked before any column_text call, because SQLite leaves it undefined
        // after a conversion.
        type = sqlite3_column_type(s, column);
        if (type == SQLITE_TEXT) col.data = sqlite3_column_text(s, column);
        if (type == SQLITE_BLOB) col.data = sqlite3_column_blob(s, column);
        break;
    }
    slot.type = static_cast<unsigned char>(type);
    switch (type) {
      case SQLITE_INTEGER: slot.integer = sqlite3_column_int64(s, column); break;
      case SQLITE_FLOAT: slot.real = sqlite3_column_double(s, column); break;
      case SQLITE_TEXT:
      case SQLITE_BLOB: {
        // Asked after column_text or column_blob, so that it counts the bytes of that very form; a
        // text's closing zero is not counted.
        auto n = static_cast<std::uint32_t>(sqlite3_column_bytes(s, column));
        // Offsets count from the start of the arena, which does not exist yet: texts of 5 and 3
        // bytes get offsets 0 and 5, and arena_bytes ends at 8.
        slot.bytes.offset = static_cast<std::uint32_t>(arena_bytes);
        slot.bytes.size = n;
        arena_bytes += n;
        break;
      }
      default: break;
    }
  }
  // Sized by the schema, not by `fields`, so slots are found by field index and an unfetched field
  // keeps an empty slot.
  allocate(schema.fields.size(), arena_bytes);
  current_.clear();
  originals_.clear();
  Slot* slots = this->slots();
  auto* arena = block_.get() + size_ * sizeof(Slot);
  for (std::size_t c = 0; c < fields.size(); ++c) {
    const Column& col = columns[c];
    slots[static_cast<std::size_t>(fields[c])] = col.slot;
    // An empty blob comes back from SQLite as a null pointer, which memcpy must not be given even
    // for zero bytes.
    if ((col.slot.type == SQLITE_TEXT || col.slot.type == SQLITE_BLOB) && col.slot.bytes.size)
      std::memcpy(arena + col.slot.bytes.offset, col.data, col.slot.bytes.size);
  }
}

bool RowData::any_changed() const {
  for (std::size_t i = 0; i < size_; ++i)
    if (slots()[i].changed) return true;
  return false;
}

// Sizes current_ on first use, so a row that is only read allocates no Variants. Whatever writes
// current_[i] calls this first.
void RowData::ensure_values() {
  if (current_.size() != size_) current_.resize(size_);
}

// Only for a slot with `current` or `original_set`; with neither, originals_ may still be empty.
// `out` is taken as uninitialised, hence VariantInit before VariantCopy, which clears its target.
void RowData::get_held(std::size_t i, VARIANT* out) const {
  VariantInit(out);
  VariantCopy(out, slots()[i].current ? current_[i].get() : originals_[i].get());
}

void RowData::cache(std::size_t i, com::Variant v) {
  ensure_values();
  current_[i] = std::move(v);
  slots()[i].current = true;
}

void RowData::set(std::size_t i, com::Variant v, bool changed) {
  ensure_values();
  current_[i] = std::move(v);
  Slot& s = slots()[i];
  s.current = true;
  // The mark sticks: a set with true followed by one with false leaves the slot changed until
  // stored().
  s.changed = s.changed || changed;
}

void RowData::original(const FieldDef& f, std::size_t i, VARIANT* out) const {
  const Slot& s = slots()[i];
  // The stored original goes before the raw value, which is never updated: after loading 3,
  // setting 5 and stored(), this gives 5 while the slot's raw value is still 3.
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
  for (std::size_t i = 0; i < size_; ++i) {
    Slot& s = slots()[i];
    // Values merely cached are skipped, so their original is still the raw value.
    if (!s.changed) continue;
    if (originals_.size() != size_) originals_.resize(size_);
    // Copied rather than moved, because `current` stays true and current_[i] goes on being read.
    originals_[i] = current_[i];
    s.original_set = true;
    s.changed = false;
  }
}

// The pointer is borrowed from the row; a later set, cache, stored or load can change or free what
// it points at.
const VARIANT* RowData::current(std::size_t i) const {
  const Slot& s = slots()[i];
  if (s.current) return current_[i].get();
  if (s.original_set) return originals_[i].get();
  return nullptr;
}

bool RowData::raw(std::size_t i, RawValue& out) const {
  const Slot& s = slots()[i];
  // Setting or storing a value does not clear `raw`, so this can be older than the current value;
  // ask current() first.
  if (!s.raw) return false;
  out = raw_of(s);
  return true;
}

}  // namespace orvane::geodatabase::detail
