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
// the value is asked for.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "schema.h"
#include "values.h"

namespace orvane::geodatabase::detail {

class RowData {
 public:
  RowData() = default;
  explicit RowData(std::size_t fields) : slots_(fields) {}

  std::size_t size() const { return slots_.size(); }

  // Fills the slots of `fields` (field indexes of `schema`) from the
  // statement's columns 0, 1, ... in that order.
  void load(sqlite3_stmt* s, const std::vector<int>& fields, const TableSchema& schema);

  bool fetched(std::size_t i) const { return slots_[i].raw || slots_[i].original_set; }
  bool has_current(std::size_t i) const { return slots_[i].current; }
  bool changed(std::size_t i) const { return slots_[i].changed; }
  bool any_changed() const;

  // The current value (VT_EMPTY when the field was not fetched).
  void get(const FieldDef& f, std::size_t i, VARIANT* out);
  // Keeps a decoded object value as current without marking it changed.
  void cache(std::size_t i, com::Variant v);
  // Sets a normalised value; `changed` tells whether it differs from the
  // original.
  void set(std::size_t i, com::Variant v, bool changed);
  void original(const FieldDef& f, std::size_t i, VARIANT* out);
  // After a successful Store: the current values become the originals.
  void stored();
  // Direct access for binding: the current value, or null when the slot
  // has only a raw value.
  const VARIANT* current(std::size_t i) const;
  bool raw(std::size_t i, RawValue& out) const;

 private:
  struct Slot {
    bool raw = false;
    bool current = false;
    bool changed = false;
    bool original_set = false;
    int type = SQLITE_NULL;
    std::int64_t integer = 0;
    double real = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
  };
  RawValue raw_of(const Slot& s) const;
  void ensure_values();

  std::vector<Slot> slots_;
  std::string arena_;
  std::vector<com::Variant> current_;
  std::vector<com::Variant> originals_;
};

}  // namespace orvane::geodatabase::detail
