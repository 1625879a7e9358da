// The values of one row (see rowdata.h).
#include "rowdata.h"

namespace orvane::geodatabase::detail {

void RowData::load(sqlite3_stmt* s, const std::vector<int>& fields, std::size_t field_count) {
  slots_.assign(field_count, Slot{});
  arena_.clear();
  current_.clear();
  originals_.clear();
  std::size_t bytes = 0;
  for (std::size_t c = 0; c < fields.size(); ++c) {
    int t = sqlite3_column_type(s, static_cast<int>(c));
    if (t == SQLITE_TEXT || t == SQLITE_BLOB) bytes += static_cast<std::size_t>(sqlite3_column_bytes(s, static_cast<int>(c)));
  }
  arena_.reserve(bytes);
  for (std::size_t c = 0; c < fields.size(); ++c) {
    Slot& slot = slots_[static_cast<std::size_t>(fields[c])];
    RawValue r = raw_column(s, static_cast<int>(c));
    slot.raw = true;
    slot.type = r.type;
    slot.integer = r.integer;
    slot.real = r.real;
    if (r.type == SQLITE_TEXT || r.type == SQLITE_BLOB) {
      slot.offset = static_cast<std::uint32_t>(arena_.size());
      slot.size = static_cast<std::uint32_t>(r.size);
      arena_.append(r.data ? r.data : "", r.size);
    }
  }
}

bool RowData::any_changed() const {
  for (const Slot& s : slots_)
    if (s.changed) return true;
  return false;
}

RawValue RowData::raw_of(const Slot& s) const {
  RawValue r;
  r.type = s.type;
  r.integer = s.integer;
  r.real = s.real;
  if (s.type == SQLITE_TEXT || s.type == SQLITE_BLOB) {
    r.data = arena_.data() + s.offset;
    r.size = s.size;
  }
  return r;
}

void RowData::ensure_values() {
  if (current_.size() != slots_.size()) current_.resize(slots_.size());
}

void RowData::get(const FieldDef& f, std::size_t i, VARIANT* out) {
  const Slot& s = slots_[i];
  if (s.current) {
    VariantInit(out);
    VariantCopy(out, current_[i].get());
    return;
  }
  if (s.original_set) {
    VariantInit(out);
    VariantCopy(out, originals_[i].get());
    return;
  }
  if (s.raw) {
    decode_value(f, raw_of(s), out);
    return;
  }
  VariantInit(out);
}

void RowData::cache(std::size_t i, com::Variant v) {
  ensure_values();
  current_[i] = std::move(v);
  slots_[i].current = true;
}

void RowData::set(std::size_t i, com::Variant v, bool changed) {
  ensure_values();
  current_[i] = std::move(v);
  slots_[i].current = true;
  slots_[i].changed = slots_[i].changed || changed;
}

void RowData::original(const FieldDef& f, std::size_t i, VARIANT* out) {
  const Slot& s = slots_[i];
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
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    if (!s.changed) continue;
    if (originals_.size() != slots_.size()) originals_.resize(slots_.size());
    originals_[i] = current_[i];
    s.original_set = true;
    s.changed = false;
  }
}

const VARIANT* RowData::current(std::size_t i) const {
  if (slots_[i].current) return current_[i].get();
  if (slots_[i].original_set) return originals_[i].get();
  return nullptr;
}

bool RowData::raw(std::size_t i, RawValue& out) const {
  if (!slots_[i].raw) return false;
  out = raw_of(slots_[i]);
  return true;
}

}  // namespace orvane::geodatabase::detail
