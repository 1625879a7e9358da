// The values of one row (see rowdata.h).
#include "rowdata.h"

namespace orvane::geodatabase::detail {

void RowData::load(sqlite3_stmt* s, const std::vector<int>& fields, const TableSchema& schema) {
  slots_.assign(schema.fields.size(), Slot{});
  arena_.clear();
  current_.clear();
  originals_.clear();
  arena_.reserve(32 * fields.size());
  for (std::size_t c = 0; c < fields.size(); ++c) {
    Slot& slot = slots_[static_cast<std::size_t>(fields[c])];
    int column = static_cast<int>(c);
    slot.raw = true;
    switch (schema.fields[static_cast<std::size_t>(fields[c])].type) {
      case halvexFieldTypeString:
      case halvexFieldTypeDate:
      case halvexFieldTypeGUID:
      case halvexFieldTypeGlobalID: {
        // Texts: one call less (NULL comes back as a null pointer).
        const unsigned char* p = sqlite3_column_text(s, column);
        if (!p) {
          slot.type = SQLITE_NULL;
          continue;
        }
        std::size_t n = static_cast<std::size_t>(sqlite3_column_bytes(s, column));
        slot.type = SQLITE_TEXT;
        slot.offset = static_cast<std::uint32_t>(arena_.size());
        slot.size = static_cast<std::uint32_t>(n);
        arena_.append(reinterpret_cast<const char*>(p), n);
        continue;
      }
      default: break;
    }
    slot.type = sqlite3_column_type(s, column);
    switch (slot.type) {
      case SQLITE_INTEGER: slot.integer = sqlite3_column_int64(s, column); break;
      case SQLITE_FLOAT: slot.real = sqlite3_column_double(s, column); break;
      case SQLITE_TEXT:
      case SQLITE_BLOB: {
        const void* p = slot.type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(s, column))
                                                 : sqlite3_column_blob(s, column);
        std::size_t n = static_cast<std::size_t>(sqlite3_column_bytes(s, column));
        slot.offset = static_cast<std::uint32_t>(arena_.size());
        slot.size = static_cast<std::uint32_t>(n);
        if (n) arena_.append(static_cast<const char*>(p), n);
        break;
      }
      default: break;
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
