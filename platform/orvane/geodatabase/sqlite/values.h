// Field values in a SQLite workspace: how a value is bound into a statement,
// and how a stored value comes back as a VARIANT (what put_Value accepts is
// in field_values.h).
//
// Stored forms (SQLite storage class per field type):
//   small integer, integer, OID   INTEGER
//   single, double                REAL
//   string, GUID, global ID       TEXT (UTF-8)
//   date                          TEXT "YYYY-MM-DDTHH:MM:SS.000Z" (dates.h)
//   blob                          BLOB, the bytes
//   geometry                      BLOB, GeoPackage binary (orvane/geometry/gpkg_blob.h)
#pragma once

#include <sqlite3.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include "orvane/base/scan.h"
#endif

#include "dates.h"
#include "field_values.h"
#include "orvane/com/bstr_fill.h"
#include "schema.h"

namespace orvane::geodatabase::detail {

// One stored value as SQLite gives it; texts and blobs point into memory
// that the caller keeps alive.
struct RawValue {
  int type = SQLITE_NULL;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL
  std::int64_t integer = 0;
  double real = 0;
  const char* data = nullptr;
  std::size_t size = 0;
};

RawValue raw_column(sqlite3_stmt* statement, int column);

// raw_column read from the column's value (sqlite3_column_value's; on a
// connection without a mutex, where an unprotected value may be read):
// the same calls without a look-up of the column for each. Inline, for a
// search's reads of numbers.
[[gnu::always_inline]] inline RawValue raw_value(sqlite3_value* v) noexcept {
  RawValue r;
  r.type = sqlite3_value_type(v);
  switch (r.type) {
    case SQLITE_INTEGER: r.integer = sqlite3_value_int64(v); break;
    case SQLITE_FLOAT: r.real = sqlite3_value_double(v); break;
    case SQLITE_TEXT:
      r.data = reinterpret_cast<const char*>(sqlite3_value_text(v));
      r.size = static_cast<std::size_t>(sqlite3_value_bytes(v));
      break;
    case SQLITE_BLOB:
      r.data = static_cast<const char*>(sqlite3_value_blob(v));
      r.size = static_cast<std::size_t>(sqlite3_value_bytes(v));
      break;
    default: break;
  }
  return r;
}

// The VARIANT of a stored value (VT_NULL for NULL). A value whose storage
// class the field's type cannot hold (a text in a number field, a number or
// a text that is no date in a date field, binary data in a text field, ...)
// fails with ORV_E_VALUE_TYPE and a message naming the field; a number in a
// text field reads as its text. An integer too large for the field comes
// back as VT_R8, so that its value is not cut.
void decode_value(const FieldDef& field, const RawValue& raw, VARIANT* out);

// A value in its stored form. The bytes of a text (UTF-8) or blob are kept
// in an arena of the caller's, appended there when the value is made, so
// that many values (an insert cursor's buffered rows) need no allocation
// each. Trivial, so that room for many (an insert cursor's) is made
// without writing each: whatever makes a value sets its type, offset and
// size, and the number its type names.
struct StoredValue {
  int type;
  std::int64_t integer;
  double real;
  std::size_t offset, size;  // texts and blobs: where their bytes are in the arena
  void assign(const RawValue& raw, std::string& arena);  // a copy of a value read from a table
  static StoredValue null() { return {SQLITE_NULL, 0, 0, 0, 0}; }
};

// The stored form of a normalised value, its bytes appended to `arena`. A
// writer of many rows passes its writer of dates (see dates.h).
void encode_value(const FieldDef& field, const VARIANT& value, StoredValue& out, std::string& arena,
                  StoredDateWriter* dates = nullptr);

void append_utf8(const char16_t* data, std::size_t size, std::string& out);  // appended to `out`

// The ASCII units at the start of `data` narrowed into `to` (room for
// `size` bytes): how many there were. Inline, for the texts an insert
// cursor stores.
[[gnu::always_inline]] inline std::size_t narrow_ascii(const char16_t* data, std::size_t size, char* to) noexcept {
  return orvane::scan::narrow_ascii(data, size, to);
}

// write_utf8 of a text that is not all ASCII.
std::size_t write_utf8_beyond_ascii(const char16_t* data, std::size_t size, char* to);

// The same UTF-8 written at `to`, which has room for 3 * size bytes (no
// unit takes more than three): how many bytes it took.
[[gnu::always_inline]] inline std::size_t write_utf8(const char16_t* data, std::size_t size, char* to) {
  return narrow_ascii(data, size, to) == size ? size : write_utf8_beyond_ascii(data, size, to);
}

// The most bytes that encode_plain_value_into writes for `v`.
[[gnu::always_inline]] inline std::size_t plain_value_room(const VARIANT& v) {
  if (v.vt == VT_BSTR) return 3 * static_cast<std::size_t>(com::bstr_length(v.bstrVal));
  return v.vt == VT_DATE ? kStoredDateSize : 0;
}

// encode_plain_value with the bytes written at `to`, which has room for
// `room` = plain_value_room(v) bytes and is `offset` in the arena: the
// arena then takes the value's bytes by growing out.size bytes. For a
// writer that makes room for many values at once.
[[gnu::always_inline]] inline bool encode_plain_value_into(const VARIANT& v, std::size_t room, StoredValue& out,
                                                           std::size_t offset, char* to, StoredDateWriter* dates) {
  out.type = SQLITE_NULL;
  out.offset = offset;
  out.size = 0;
  switch (v.vt) {
    case VT_I2: out.type = SQLITE_INTEGER, out.integer = v.iVal; return true;
    case VT_I4: out.type = SQLITE_INTEGER, out.integer = v.lVal; return true;
    case VT_R4: out.type = SQLITE_FLOAT, out.real = v.fltVal; return true;
    case VT_R8: out.type = SQLITE_FLOAT, out.real = v.dblVal; return true;
    case VT_BSTR: {
      static const char16_t kEmpty[1] = {0};
      out.size = write_utf8(v.bstrVal ? v.bstrVal : kEmpty, room / 3, to);  // (the text's units)
      out.type = SQLITE_TEXT;
      return true;
    }
    case VT_DATE: {
      if (dates) {
        if (!dates->write(v.date, to)) return false;
      } else {
        char buf[kStoredDateSize + 1];
        if (!format_stored_date(v.date, buf)) return false;
        std::memcpy(to, buf, kStoredDateSize);
      }
      out.size = kStoredDateSize;
      out.type = SQLITE_TEXT;
      return true;
    }
    default: return false;
  }
}

// encode_value for numbers, texts and dates in range, whatever the field:
// false, with `out` as encode_value starts it and nothing appended, for
// anything else (which encode_value then stores or refuses). Every value
// an insert cursor gathers from a buffer comes this way first (through
// encode_plain_value_into), hence inline.
[[gnu::always_inline]] inline bool encode_plain_value(const VARIANT& v, StoredValue& out, std::string& arena,
                                                      StoredDateWriter* dates) {
  const std::size_t offset = arena.size();
  if (v.vt == VT_BSTR) {
    // (Appended as it is narrowed: no room made for more bytes than units.)
    static const char16_t kEmpty[1] = {0};
    append_utf8(v.bstrVal ? v.bstrVal : kEmpty, SysStringLen(v.bstrVal), arena);
    out.type = SQLITE_TEXT;
    out.offset = offset;
    out.size = arena.size() - offset;
    return true;
  }
  char buf[kStoredDateSize];
  const bool taken = encode_plain_value_into(v, plain_value_room(v), out, offset, buf, dates);
  arena.append(buf, out.size);
  return taken;
}

// bind_stored of anything but a text of an arena.
void bind_stored_other(sqlite3* db, sqlite3_stmt* statement, int index, const StoredValue& value, const char* arena);
[[noreturn]] void bind_failed(sqlite3* db, int rc);

// Binds a stored value to parameter `index` (from 1) without a copy: it
// and its arena must stay as they are until the statement has run. Texts
// inline: every value an insert cursor writes is bound here.
[[gnu::always_inline]] inline void bind_stored(sqlite3* db, sqlite3_stmt* statement, int index,
                                               const StoredValue& value, const char* arena) {
  // (The 64-bit call only for what the other cannot take: it checks more.)
  if (value.type != SQLITE_TEXT || !arena || value.size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    bind_stored_other(db, statement, index, value, arena);
    return;
  }
  const int rc = sqlite3_bind_text(statement, index, arena + value.offset, static_cast<int>(value.size), SQLITE_STATIC);
  if (rc != SQLITE_OK) bind_failed(db, rc);
}
inline void bind_stored(sqlite3* db, sqlite3_stmt* statement, int index, const StoredValue& value,
                        const std::string& arena) {
  bind_stored(db, statement, index, value, arena.data());
}

// Binds a normalised value to parameter `index` (from 1). Texts of VT_BSTR
// values are bound as UTF-16 without a copy (the VARIANT must live until
// the statement has run); anything else is copied.
void bind_value(sqlite3* db, sqlite3_stmt* statement, int index, const FieldDef& field, const VARIANT& value);

// UTF-8 to a new BSTR and UTF-16 to UTF-8 (malformed input becomes U+FFFD),
// in one pass each for ASCII text.
BSTR utf8_to_bstr(const char* data, std::size_t size);
// Null when memory runs out. Inline: every text read out of a search
// comes this way.
[[gnu::always_inline]] inline BSTR utf8_to_bstr_nothrow(const char* data, std::size_t size) noexcept;
void utf16_to_utf8(const char16_t* data, std::size_t size, std::string& out);

// A new braced GUID text, for global ID fields.
std::u16string new_guid_text();

// decode_value for the values that need no object and no failure report:
// NULL, texts, dates and numbers in fields of those types. Returns false
// (and leaves VT_EMPTY) for anything else and when memory runs out; the
// caller then takes decode_value, which reports failures. Every value read
// out of a search comes this way first, hence inline.
// A search passes its reader of dates (see dates.h).
[[gnu::always_inline]] inline bool decode_plain_value(const FieldDef& f, const RawValue& r, VARIANT* out,
                                                      StoredDateReader* dates = nullptr) noexcept {
  std::memset(out, 0, sizeof *out);  // VariantInit, without the call
  auto text = [&] {
    BSTR b = utf8_to_bstr_nothrow(r.data, r.size);
    if (!b) return false;
    out->vt = VT_BSTR;
    out->bstrVal = b;
    return true;
  };
  if (r.type == SQLITE_NULL) {
    out->vt = VT_NULL;
    return true;
  }
  switch (f.type) {
    case halvexFieldTypeString:
    case halvexFieldTypeGUID:
    case halvexFieldTypeGlobalID:
      return r.type == SQLITE_TEXT && text();
    case halvexFieldTypeDate: {
      if (r.type != SQLITE_TEXT) return false;
      DATE d = 0;
      // The stored form first, directly; then the other ISO forms.
      const std::string_view stored(r.data, r.size);
      if (!(dates ? dates->parse(stored, d) : parse_stored_date(stored, d)) && !parse_iso_date(stored, d)) return false;
      out->vt = VT_DATE, out->date = d;
      return true;
    }
    case halvexFieldTypeSmallInteger:
    case halvexFieldTypeInteger:
    case halvexFieldTypeOID:
      if (r.type != SQLITE_INTEGER) return false;
      if (f.type == halvexFieldTypeSmallInteger && r.integer >= std::numeric_limits<SHORT>::min() &&
          r.integer <= std::numeric_limits<SHORT>::max()) {
        out->vt = VT_I2, out->iVal = static_cast<SHORT>(r.integer);
      } else if (r.integer >= std::numeric_limits<LONG>::min() && r.integer <= std::numeric_limits<LONG>::max()) {
        out->vt = VT_I4, out->lVal = static_cast<LONG>(r.integer);
      } else {
        out->vt = VT_R8, out->dblVal = static_cast<double>(r.integer);
      }
      return true;
    case halvexFieldTypeSingle:
    case halvexFieldTypeDouble: {
      if (r.type != SQLITE_INTEGER && r.type != SQLITE_FLOAT) return false;
      double d = r.type == SQLITE_INTEGER ? static_cast<double>(r.integer) : r.real;
      if (f.type == halvexFieldTypeSingle)
        out->vt = VT_R4, out->fltVal = static_cast<float>(d);
      else
        out->vt = VT_R8, out->dblVal = d;
      return true;
    }
    default: return false;
  }
}

// The rest of utf8_to_bstr_nothrow's work once a byte that is not ASCII
// was met at `i`: `b` (of `size` units) holds the units of the bytes
// before it. The BSTR of the whole text: `b`, or a new one when the text
// has fewer units than bytes (`b` is then freed, also when memory runs out).
BSTR utf8_rest_to_bstr(BSTR b, const unsigned char* p, std::size_t i, std::size_t size) noexcept;

[[gnu::always_inline]] inline BSTR utf8_to_bstr_nothrow(const char* data, std::size_t size) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(data ? data : "");
  if (size > std::numeric_limits<UINT>::max()) return nullptr;
  // No text has more UTF-16 units than UTF-8 bytes: the BSTR is allocated
  // for that many, unset, and filled straight away; ASCII (the usual case)
  // fills it.
  BSTR b = com::alloc_unfilled_bstr(static_cast<UINT>(size));
  if (!b) return nullptr;
  const std::size_t i = orvane::scan::widen_ascii(reinterpret_cast<const char*>(p), size, b);
  if (i == size) return b;
  return utf8_rest_to_bstr(b, p, i, size);
}

// Sets the whole of `out`: `vt`, the reserved words zero, `bits` as the
// first eight bytes of the value and zeros after them. Three stores, not
// a clear and then the type and value.
[[gnu::always_inline]] inline void set_variant(VARIANT* out, VARTYPE vt, std::uint64_t bits) noexcept {
  static_assert(sizeof(VARIANT) == 24 && offsetof(VARIANT, bstrVal) == 8 && offsetof(VARIANT, date) == 8);
  const std::uint64_t head = vt, tail = 0;
  auto* to = reinterpret_cast<char*>(out);
  std::memcpy(to, &head, 8);
  std::memcpy(to + 8, &bits, 8);
  std::memcpy(to + 16, &tail, 8);
}

// A text field's or date field's column read from its value `v`
// (sqlite3_column_value's): VT_NULL for NULL, `make(data, size, out)` for a
// text, false (`out` left as it was) for anything else and a text that
// cannot be had.
template <class Make>
[[gnu::always_inline]] inline bool read_column_text(sqlite3_value* v, VARIANT* out, Make&& make) {
  const int type = sqlite3_value_type(v);
  if (type == SQLITE_NULL) {
    set_variant(out, VT_NULL, 0);
    return true;
  }
  if (type != SQLITE_TEXT) return false;
  const char* data = reinterpret_cast<const char*>(sqlite3_value_text(v));  // text first, then its size
  // (Never negative: as unsigned, the size needs no look for more units
  // than a BSTR holds.)
  const auto size = static_cast<std::size_t>(static_cast<unsigned>(sqlite3_value_bytes(v)));
  return data && make(data, size, out);
}

// decode_plain_value of a column's value `v` of a text field (string,
// GUID, global ID) or a date field, read straight from the value: for a
// connection without a mutex only. False (`out` left as it was) for
// anything but a text or NULL and when memory runs out: decode_value then
// reads it. Inline, for a search's reads.
[[gnu::always_inline]] inline bool read_text_value(sqlite3_value* v, VARIANT* out) noexcept {
  return read_column_text(v, out, [](const char* data, std::size_t size, VARIANT* to) {
    BSTR b = utf8_to_bstr_nothrow(data, size);
    if (!b) return false;
    set_variant(to, VT_BSTR, reinterpret_cast<std::uintptr_t>(b));
    return true;
  });
}

[[gnu::always_inline]] inline bool read_date_value(sqlite3_value* v, StoredDateReader& dates, VARIANT* out) noexcept {
  return read_column_text(v, out, [&](const char* data, std::size_t size, VARIANT* to) {
    DATE d = 0;
    // The stored form first; then the other ISO forms.
    const std::string_view text(data, size);
    if (!dates.parse(text, d) && !parse_iso_date(text, d)) return false;
    set_variant(to, VT_DATE, std::bit_cast<std::uint64_t>(d));
    return true;
  });
}

}  // namespace orvane::geodatabase::detail
