// Field values: what put_Value accepts for each field type (normalise), how
// a value is bound into a statement, and how a stored value comes back as a
// VARIANT.
//
// Stored forms (SQLite storage class per field type):
//   small integer, integer, OID   INTEGER
//   single, double                REAL
//   string, GUID, global ID       TEXT (UTF-8)
//   date                          TEXT "YYYY-MM-DD HH:MM:SS" (dates.h)
//   blob                          BLOB, the bytes
//   geometry                      BLOB, GeoPackage binary (orvane/geometry/gpkg_blob.h)
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "schema.h"

namespace orvane::geodatabase::detail {

// Turns what a caller gives for a field into the field's own VARIANT type
// (see interfaces.h); VT_EMPTY becomes VT_NULL. Throws ORV_E_VALUE_TYPE,
// ORV_E_VALUE_TOO_LONG or ORV_E_VALUE_NULL (not nullable) with a message
// naming the field. The OID field is refused by the callers before this.
void normalise_value(const FieldDef& field, const VARIANT& in, com::Variant& out);

// True when two normalised values are the same (for change tracking);
// objects (geometry, blob) compare by identity.
bool same_value(const VARIANT& a, const VARIANT& b);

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

// The VARIANT of a stored value (VT_NULL for NULL). A date text that does
// not read as a date comes back as text, and an integer too large for the
// field as VT_R8, so nothing stored is lost.
void decode_value(const FieldDef& field, const RawValue& raw, VARIANT* out);

// Binds a normalised value to parameter `index` (from 1). With `scratch`,
// texts and dates are written into it as UTF-8 and bound without a copy
// (the scratch must live until the statement has run); without, texts of
// VT_BSTR values are bound as UTF-16 without a copy (the VARIANT must live
// until the statement has run).
void bind_value(sqlite3* db, sqlite3_stmt* statement, int index, const FieldDef& field, const VARIANT& value,
                std::string* scratch = nullptr);

// UTF-8 to a new BSTR and UTF-16 to UTF-8 (malformed input becomes U+FFFD),
// in one pass each for ASCII text.
BSTR utf8_to_bstr(const char* data, std::size_t size);
void utf16_to_utf8(const char16_t* data, std::size_t size, std::string& out);

// A new braced GUID text, for global ID fields.
std::u16string new_guid_text();

}  // namespace orvane::geodatabase::detail
