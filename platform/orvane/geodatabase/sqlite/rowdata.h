// The values of one row or row buffer.
//
// Each field has a slot. A slot may hold the value as read from the table
// (raw: SQLite's value, texts and blobs copied into one arena per row), a
// current value set through put_Value (or decoded once, for geometries and
// blobs, so that the same object comes back), and, after a Store, the
// stored value as the new original. Fields that a search did not fetch hold
// nothing and read as VT_EMPTY; they are never written back.
//
// Reading a raw value decodes it on each call; rows that are only read
// therefore cost one copy of the row's bytes, and nothing per value until
// the value is asked for. The slots and the arena share one allocation,
// made once the row's columns were measured; a search's new row for a
// kept copy is made with room for it (RowObj::make_with_room), so that
// the row object and its values are one allocation.
//
// A search's newest row need not even be copied: it may be attached to the
// statement's current row (LiveRow) and read its values there, as long as
// the statement stays on that row. The cursor detaches it, which makes the
// copy, before the statement moves on or goes; a row that is released
// before that (the usual loop over a cursor) is never copied. A change to
// an attached row (put_Value, a decoded object to keep) detaches it first.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "schema.h"
#include "values.h"

namespace orvane::geodatabase::detail {

class RowData;

// A statement's current row, read in place by the row attached to it.
struct LiveRow {
  // How a field's value is read, worked out once per statement so that a
  // read needs no look at the field's type: texts (strings, GUIDs, global
  // IDs) and dates straight from the column's value (on a connection
  // without a mutex, where that is allowed), anything else as load() reads
  // it and decoded by the field's type.
  enum class Read : unsigned char { absent, text, date, other };
  struct Column {
    int index = -1;  // -1: not fetched
    Read read = Read::absent;
    sqlite3_value* value = nullptr;  // its sqlite3_column_value, once taken (see value())
  };
  sqlite3_stmt* statement = nullptr;
  const std::vector<int>* fields = nullptr;  // the field of each column, as for RowData::load
  const TableSchema* schema = nullptr;
  std::vector<Column> columns;               // of each field
  bool unlocked = false;                     // the connection has no mutex
  bool values_taken = false;                 // the columns' values are the current row's
  sqlite3_value* first_value = nullptr;      // column 0's value when they were taken
  RowData* attached = nullptr;               // the row reading it
  std::unique_ptr<StoredDateReader> dates;   // when a date field is fetched

  void start(sqlite3_stmt* s, const std::vector<int>& query_fields, const TableSchema& table);
  // Before the statement steps, resets or goes: the attached row takes a
  // copy of its values.
  void release();
  // Before the statement steps: the next row's values are looked up again.
  void stepping() noexcept { values_taken = false; }
  // The value of fetched field i in the current row, as
  // sqlite3_column_value gives it (on a connection without a mutex only:
  // the value is unprotected). Looked up once per statement rather than
  // once per read (see take_values).
  [[gnu::always_inline]] sqlite3_value* value(std::size_t i) noexcept {
    if (!values_taken) take_values();
    return columns[i].value;
  }

 private:
  void take_values() noexcept;
};

class RowData {
 public:
  RowData() = default;
  // The slots of a row buffer: no values yet.
  explicit RowData(std::size_t fields) { allocate(fields, 0); }
  // A block in the room of the row object moved from (below) is copied
  // out of it: the room stays with its object.
  RowData(RowData&& o)
      : block_(o.take_block()), size_(std::exchange(o.size_, 0)), current_(std::move(o.current_)),
        originals_(std::move(o.originals_)), live_(std::exchange(o.live_, nullptr)), id_(o.id_) {
    if (live_) live_->attached = this;
  }
  RowData& operator=(RowData&& o) {
    if (this == &o) return *this;
    unsigned char* block = o.take_block();
    unlink();
    set_block(block);
    size_ = std::exchange(o.size_, 0);
    current_ = std::move(o.current_);
    originals_ = std::move(o.originals_);
    live_ = std::exchange(o.live_, nullptr);
    id_ = o.id_;
    if (live_) live_->attached = this;
    return *this;
  }
  ~RowData() {
    unlink();
    set_block(nullptr);
  }
  RowData(const RowData&) = delete;
  RowData& operator=(const RowData&) = delete;

  // Memory of `bytes` bytes that the row object holding this data has for
  // its block (see RowObj::make_with_room): copies that fit are made there.
  void give_room(unsigned char* room, std::size_t bytes) noexcept {
    room_ = room;
    room_size_ = bytes;
  }

  std::size_t size() const { return size_; }

  // Fills the slots of `fields` (field indexes of `schema`) from the
  // statement's columns 0, 1, ... in that order.
  void load(sqlite3_stmt* s, const std::vector<int>& fields, const TableSchema& schema);
  // load() of `live`'s current row, as a search copies the rows a client
  // keeps (see gather()).
  void copy(LiveRow& live);

  // A row read from a statement before its block is made (below).
  class Gathered;
  // `live`'s current row as load() reads it: the same slots and bytes,
  // read without a look at the fields where the connection has no mutex.
  static void gather(LiveRow& live, Gathered& g);
  // The row gathered becomes this row's values (and row_id()).
  void take(const Gathered& g);
  // Reads `live`'s current row in place until detached.
  void attach(LiveRow& live);
  // Copies the values of the attached row (nothing when not attached).
  void detach();
  // Lets go of the statement's row without a copy (for a row object about
  // to take another row's values, which take() or attach() then set).
  void let_go() noexcept { unlink(); }

  // The row's object ID as the statement's first column gives it
  // (sqlite3_column_int64), for a row of a search of a table with an OID
  // field: read in the statement while attached, else kept by copy().
  std::int64_t row_id() const { return live_ ? sqlite3_column_int64(live_->statement, 0) : id_; }

  bool fetched(std::size_t i) const {
    if (live_) return live_->columns[i].index >= 0;
    return slots()[i].raw || slots()[i].original_set;
  }
  bool has_current(std::size_t i) const { return !live_ && slots()[i].current; }
  // Whether get() of field i decodes its stored value anew: it was fetched
  // and no value (current or original) is held for it.
  bool decodes_anew(std::size_t i) const {
    if (live_) return live_->columns[i].index >= 0;
    const Slot& s = slots()[i];
    return s.raw && !s.current && !s.original_set;
  }
  bool changed(std::size_t i) const { return !live_ && slots()[i].changed; }
  bool any_changed() const;

  // The current value (VT_EMPTY when the field was not fetched). Values
  // only read are decoded here, inline, since every value read out of a
  // search comes this way.
  void get(const FieldDef& f, std::size_t i, VARIANT* out) const {
    if (live_) {
      get_live(f, i, out);
      return;
    }
    const Slot& s = slots()[i];
    if (s.current || s.original_set) {
      get_held(i, out);
    } else if (s.raw) {
      decode_value(f, raw_of(s), out);
    } else {
      std::memset(out, 0, sizeof *out);  // VT_EMPTY
    }
  }
  // get() for a value that is only read and needs no object (texts, dates,
  // numbers): false, for get() to do, when it is anything else or memory
  // runs out.
  // (The field is looked up only where its type decides.)
  [[gnu::always_inline]] bool get_plain(const TableSchema& schema, std::size_t i, VARIANT* out) const noexcept {
    if (live_) {
      const LiveRow::Read read = live_->columns[i].read;
      if (read == LiveRow::Read::text) return read_text_value(live_->value(i), out);
      if (read == LiveRow::Read::date) return read_date_value(live_->value(i), *live_->dates, out);
      if (read != LiveRow::Read::other) return false;
      // (Without a mutex every text field has a read of its own above.)
      const FieldDef& f = schema.fields[i];
      const RawValue r = live_->unlocked ? raw_value(live_->value(i)) : live_value(f, i);
      return decode_plain_value(f, r, out, live_->dates.get());
    }
    const FieldDef& f = schema.fields[i];
    const Slot& s = slots()[i];
    if (!s.raw || s.current || s.original_set) return false;
    return decode_plain_value(f, raw_of(s), out);
  }
  // Keeps a decoded object value as current without marking it changed.
  void cache(std::size_t i, com::Variant v);
  // Sets a normalised value; `changed` tells whether it differs from the
  // original.
  void set(std::size_t i, com::Variant v, bool changed);
  // A row buffer's slot for put_Value: the value set before, to be
  // replaced in place (then mark_changed), when the slot holds nothing
  // read from the table and nothing stored; null for any other slot.
  VARIANT* settable(std::size_t i) noexcept {
    if (live_) return nullptr;
    Slot& s = slots()[i];
    return s.current && !s.raw && !s.original_set ? current_[i].get() : nullptr;
  }
  void mark_changed(std::size_t i) noexcept { slots()[i].changed = true; }
  void original(const FieldDef& f, std::size_t i, VARIANT* out) const;
  // After a successful Store: the current values become the originals.
  void stored();
  // Direct access for binding: the current value, or null when the slot
  // has only a raw value.
  const VARIANT* current(std::size_t i) const;
  // current() of the slots that have a value set (put_Value, set()), for
  // a reader of every slot in turn (an insert cursor's gather), with the
  // look at the attachment made once: null for any other slot, which
  // current() then tells.
  class SetValues;
  SetValues set_values() const noexcept;
  bool raw(std::size_t i, RawValue& out) const;

 private:
  struct Slot {
    union {
      std::int64_t integer;
      double real;
      struct {
        std::uint32_t offset, size;
      } bytes;  // texts and blobs, in the arena
    };
    unsigned char type;  // SQLITE_NULL, SQLITE_INTEGER, ...
    bool raw, current, changed, original_set;
  };
  static_assert(sizeof(Slot) == 16);
  static constexpr Slot empty_slot() {
    Slot s{};
    s.type = SQLITE_NULL;
    return s;
  }

  void allocate(std::size_t slots, std::size_t arena_bytes);
  // The bytes of a text or blob read, for `offset` of the arena.
  struct Bytes {
    const void* data;
    std::uint32_t offset, size;
  };
  static_assert(sizeof(Bytes) == 16);
  // A text's or blob's `size` bytes go at the arena's end, `arena_bytes`
  // so far: its bytes' record and its slot both note where.
  static void place_in_arena(Slot& slot, Bytes& b, std::uint32_t size, std::size_t& arena_bytes) noexcept {
    b.size = size;
    b.offset = static_cast<std::uint32_t>(arena_bytes);
    slot.bytes.offset = b.offset;
    slot.bytes.size = size;
    arena_bytes += size;
  }
  static void gather_typed(sqlite3_stmt* s, const std::vector<int>& fields, const TableSchema& schema, Gathered& g);
  // The block becomes `block` (null: none); the one before is freed unless
  // it is the room.
  void set_block(unsigned char* block) noexcept {
    if (block_ != room_) delete[] block_;
    block_ = block;
  }
  // The block, for another row's data to own (this one has none after).
  unsigned char* take_block() {
    if (!block_ || block_ != room_) return std::exchange(block_, nullptr);
    auto* own = new unsigned char[room_size_];
    std::memcpy(own, block_, room_size_);
    block_ = nullptr;
    return own;
  }
  Slot* slots() { return reinterpret_cast<Slot*>(block_); }
  const Slot* slots() const { return reinterpret_cast<const Slot*>(block_); }
  const char* arena() const { return reinterpret_cast<const char*>(block_ + size_ * sizeof(Slot)); }
  RawValue raw_of(const Slot& s) const {
    RawValue r;
    r.type = s.type;
    switch (s.type) {
      case SQLITE_INTEGER: r.integer = s.integer; break;
      case SQLITE_FLOAT: r.real = s.real; break;
      case SQLITE_TEXT:
      case SQLITE_BLOB:
        r.data = arena() + s.bytes.offset;
        r.size = s.bytes.size;
        break;
      default: break;
    }
    return r;
  }
  void get_held(std::size_t i, VARIANT* out) const;
  void get_live(const FieldDef& f, std::size_t i, VARIANT* out) const;
  void ensure_values();
  void unlink() noexcept {
    if (live_) live_->attached = nullptr;
    live_ = nullptr;
  }
  // Fetched field i (`f`) of the live row as load() would keep it: a text
  // field's value of another storage class keeps its class. Without a
  // mutex, read from the column's value that the live row keeps.
  [[gnu::always_inline]] RawValue live_value(const FieldDef& f, std::size_t i) const noexcept {
    if (!live_->unlocked) return raw_column(live_->statement, live_->columns[i].index);
    sqlite3_value* v = live_->value(i);
    const bool text_field = f.type == halvexFieldTypeString || f.type == halvexFieldTypeDate ||
                            f.type == halvexFieldTypeGUID || f.type == halvexFieldTypeGlobalID;
    if (text_field && sqlite3_value_type(v) == SQLITE_TEXT) {
      // As in load(): a text that cannot be had reads as NULL.
      RawValue r;
      r.type = SQLITE_TEXT;
      r.data = reinterpret_cast<const char*>(sqlite3_value_text(v));
      r.size = static_cast<std::size_t>(sqlite3_value_bytes(v));
      if (!r.data) r.type = SQLITE_NULL;
      return r;
    }
    return raw_value(v);
  }

  // The slots (size_ of them), then the arena: in the room or new[]'ed.
  unsigned char* block_ = nullptr;
  unsigned char* room_ = nullptr;
  std::size_t room_size_ = 0;
  std::size_t size_ = 0;
  std::vector<com::Variant> current_;
  std::vector<com::Variant> originals_;
  LiveRow* live_ = nullptr;  // attached: no slots, the values are the statement's
  std::int64_t id_ = 0;      // see row_id()
};

class RowData::SetValues {
 public:
  [[gnu::always_inline]] const VARIANT* operator[](std::size_t i) const noexcept {
    return slots_ && slots_[i].current ? values_[i].get() : nullptr;
  }

 private:
  friend class RowData;
  const Slot* slots_ = nullptr;  // none while attached
  const com::Variant* values_ = nullptr;
};

inline RowData::SetValues RowData::set_values() const noexcept {
  SetValues v;
  if (!live_) {
    v.slots_ = slots();
    v.values_ = current_.data();  // (as many as the slots once any is set)
  }
  return v;
}

// The slots of a row and where its bytes are, read on the caller's stack.
class RowData::Gathered {
 public:
  // The size of the row's block.
  std::size_t block_bytes() const { return n * sizeof(Slot) + arena_bytes; }

 private:
  friend class RowData;
  static constexpr std::size_t kOnStack = 32;
  static constexpr std::size_t kNoRowId = ~std::size_t{0};
  void start(std::size_t fields, std::size_t columns);
  std::size_t n = 0, m = 0, arena_bytes = 0;
  Slot* slots = nullptr;
  Bytes* bytes = nullptr;
  sqlite3_stmt* statement = nullptr;
  std::size_t row_id_of = kNoRowId;  // the OID field, whose value row_id() gives
  Slot slots_on_stack[kOnStack];
  Bytes bytes_on_stack[kOnStack];
  std::unique_ptr<Slot[]> slots_on_heap;
  std::unique_ptr<Bytes[]> bytes_on_heap;
};

}  // namespace orvane::geodatabase::detail
