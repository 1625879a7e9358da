// The reference count of a stored row (what its REFCOUNT column holds) as a
// process keeps it.
//
// Several processes change one count: a spatial reference two solutions of
// two writers name, a file seven links made at once. Each process holds the
// count it read, and writing that back changed by its own references would
// drop every change another writer made since. A ReferenceCount therefore
// keeps the references added and removed since the row was read apart from
// the count read, and the write puts them onto the count the row holds at
// that moment, read again under the lock the write takes (the database's
// write lock on SQLite, the row's on PostgreSQL): REFCOUNT = REFCOUNT + n.
//
// What a write put down stays unwritten until its commit is known to have
// succeeded (written), so that a commit that fails, or an enclosing edit
// operation that is undone afterwards (undone, restore), writes the same
// references again; Cancel drops them (discard).
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "drav/cdb/support.h"
#include "orvane/geodatabase/interfaces/rows.h"

namespace drav::cdb {

// The count in the column at `index` of `row`: -1 when the column is null,
// else the low 32 bits of its number; a value that is no number leaves
// `count` as it was.
inline HRESULT read_reference_count(IRowBuffer* row, LONG index, LONG& count) {
  Variant value;
  if (HRESULT hr = row->get_Value(index, value.put()); FAILED(hr)) return hr;
  Variant as_long;
  if (value.vt() == VT_NULL || value.vt() == VT_EMPTY)
    count = -1;
  else if (SUCCEEDED(VariantChangeType(as_long.put(), value.get(), 0, VT_I8)))
    count = static_cast<LONG>(as_long.get()->llVal & 0xFFFFFFFF);
  return S_OK;
}

// The count that the table holds now for the row `row` stands for, read
// under the lock a write of it takes (ITableRowLock where the table has it);
// `stored` is false for a buffer that is no stored row yet (nothing read).
HRESULT read_stored_reference_count(IRowBuffer* row, LONG index, LONG& count, bool& stored);

// References added and removed, in their order, as one change of a count:
// adding sets a negative count (a null column) to 1 and adds 1 to any other,
// removing takes 1 away. Any run of them is "at least `floor`, then plus
// `offset`".
class ReferenceChange {
 public:
  LONG apply(LONG count) const {
    std::int64_t x = count;
    if (floor_) x = std::max<std::int64_t>(x, *floor_);
    return static_cast<LONG>(
        std::clamp<std::int64_t>(x + offset_, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
  }
  void add() { then(0, 1); }
  void remove() { then(std::nullopt, -1); }
  // This change, and then `later`.
  void then(const ReferenceChange& later) { then(later.floor_, later.offset_); }
  bool none() const { return !floor_ && offset_ == 0; }

 private:
  // This change, and then "at least `floor`, plus `offset`".
  void then(std::optional<std::int64_t> floor, std::int64_t offset) {
    if (floor) floor_ = std::max(floor_.value_or(*floor - offset_), *floor - offset_);
    offset_ += offset;
  }
  std::optional<std::int64_t> floor_;
  std::int64_t offset_ = 0;
};

class ReferenceCount {
 public:
  // The count with the references not yet written.
  LONG value() const { return unwritten_.apply(stored_); }
  // The row's count as last read or written.
  LONG stored() const { return stored_; }
  void add() { unwritten_.add(); }
  void remove() { unwritten_.remove(); }
  bool unwritten() const { return !unwritten_.none(); }

  // The row's count as read; the references not yet written stay.
  void read(LONG stored) {
    stored_ = stored;
    // A write undone by the commit that made it (its row rebound to the
    // values written): the row holds what it held before the write.
    if (writing_ && stored == writing_->written) stored_ = writing_->before;
    writing_.reset();
  }
  // A count set from outside the row (a recount that wrote the row itself).
  void recounted(LONG count) {
    stored_ = count;
    writing_.reset();
  }

  // The count to write over a row that holds `current` now.
  LONG to_write(LONG current) {
    writing_ = Writing{current, unwritten_.apply(current), unwritten_};
    return writing_->written;
  }
  // What a commit wrote: the references it put onto the row's count.
  struct Written {
    LONG before = 0;
    LONG written = 0;
    ReferenceChange change;
  };
  // The commit that wrote the count succeeded: what it wrote is the row's.
  // Gives what was written (none when nothing was), for an enclosing edit
  // operation that may still be undone.
  std::optional<Written> written() {
    if (!writing_) return std::nullopt;
    const Writing done = *writing_;
    writing_.reset();
    stored_ = done.written;
    unwritten_ = ReferenceChange();
    return Written{done.before, done.written, done.change};
  }
  // An enclosing edit operation undid what a commit wrote: its references
  // are unwritten again, before those made since.
  void restore(const Written& undone) {
    ReferenceChange again = undone.change;
    again.then(unwritten_);
    unwritten_ = again;
    stored_ = undone.before;
    writing_.reset();
  }
  // Cancel: the references not written go.
  void discard() {
    unwritten_ = ReferenceChange();
    writing_.reset();
  }

 private:
  struct Writing {
    LONG before = 0;
    LONG written = 0;
    ReferenceChange change;
  };
  LONG stored_ = 0;
  ReferenceChange unwritten_;
  std::optional<Writing> writing_;  // written by the commit running now
};

// Puts the count to write into the column at `index` of a record's row
// (nothing for an index of -1): into a new row the count; into a stored one
// the count as read, or, when references were added or removed since, those
// put onto the count the table holds now (read_stored_reference_count).
HRESULT write_reference_count(IRowBuffer* row, LONG index, ReferenceCount& count);

}  // namespace drav::cdb
