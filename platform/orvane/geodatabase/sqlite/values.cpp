// Field values as SQLite stores them: binding and decoding (see values.h).
#include "values.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "dates.h"
#include "failure.h"
#include "orvane/base/utf8.h"
#include "orvane/com/bstr_fill.h"
#include "orvane/com/guid.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geometry/factory.h"
#include "orvane/geometry/gpkg_blob.h"
#include "orvane/system/factory.h"
#include "sqlite.h"

namespace orvane::geodatabase::detail {

// Moves field values between SQLite's storage classes and VARIANTs. Reading takes a column as a
// RawValue and decodes it by field type; writing encodes a VARIANT into a StoredValue whose bytes
// lie in a caller's arena, and then binds that to a statement. Both directions try the inline
// plain path of the header first, so the functions here handle what it declines: objects, unusual
// storage classes and failures. Raw values point into SQLite's memory and stored ones into the
// arena, so either must be used before that memory changes. Failures leave as exceptions.
RawValue raw_column(sqlite3_stmt* s, int column) {
  RawValue r;
  r.type = sqlite3_column_type(s, column);
  switch (r.type) {
    case SQLITE_INTEGER: r.integer = sqlite3_column_int64(s, column); break;
    case SQLITE_FLOAT: r.real = sqlite3_column_double(s, column); break;
    case SQLITE_TEXT:
      r.data = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
      r.size = static_cast<std::size_t>(sqlite3_column_bytes(s, column));
      break;
    case SQLITE_BLOB:
      r.data = static_cast<const char*>(sqlite3_column_blob(s, column));
      r.size = static_cast<std::size_t>(sqlite3_column_bytes(s, column));
      break;
    default: break;
  }
  return r;
}

namespace {

// The type is set last: if the allocation throws, out keeps the empty type its caller gave it and
// nobody tries to free a string that was never made.
void set_text(VARIANT* out, const char* data, std::size_t size) {
  out->bstrVal = utf8_to_bstr(data, size);
  out->vt = VT_BSTR;
}

const char* storage_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "an integer";
    case SQLITE_FLOAT: return "a floating-point number";
    case SQLITE_TEXT: return "a text";
    default: return "binary data";
  }
}

// A stored value that the field's type cannot hand out: a text in a number
// field, a number in a date field, a text that is no date, ... Passing it on
// as whatever it is would give a client a VARIANT of a type the field never
// has.
[[noreturn]] void wrong_storage(const FieldDef& f, const RawValue& r, const char* expected) {
  std::string what = storage_name(r.type);
  // Only texts of up to 40 bytes are quoted, which keeps the message short. A number field AREA
  // with the text n/a reports: holds a text ('n/a') where a number is stored.
  if (r.type == SQLITE_TEXT && r.size <= 40) what += " ('" + std::string(r.data ? r.data : "", r.size) + "')";
  fail(ORV_E_VALUE_TYPE, "The field \"" + com::to_utf8(f.name) + "\" holds " + what + " where " + expected +
                             " is stored: the value cannot be read");
}

}  // namespace

// Takes the plain path first and reaches the switch only when that declined. The cases below
// therefore convert the remaining forms or report them; wrong_storage does not return, which is
// why some cases end without a break.
void decode_value(const FieldDef& f, const RawValue& r, VARIANT* out) {
  if (decode_plain_value(f, r, out)) return;
  std::memset(out, 0, sizeof *out);
  if (r.type == SQLITE_NULL) {
    out->vt = VT_NULL;
    return;
  }
  switch (f.type) {
    case halvexFieldTypeSmallInteger:
    case halvexFieldTypeInteger:
    case halvexFieldTypeOID: {
      // An integral floating-point value (written through another column
      // type) is the integer it stands for.
      if (r.type != SQLITE_FLOAT || !(std::trunc(r.real) == r.real) || std::fabs(r.real) > 9.0e15)
        wrong_storage(f, r, "an integer");
      // Sent through the plain path again, so the usual choice of width applies: in a small
      // integer field 12.0 gives VT_I2, 40000.0 gives VT_I4, and 12.5 was refused above. NaN and
      // infinities fail the test too.
      RawValue integral = r;
      integral.type = SQLITE_INTEGER;
      integral.integer = static_cast<std::int64_t>(r.real);
      decode_plain_value(f, integral, out);
      return;
    }
    case halvexFieldTypeSingle:
    case halvexFieldTypeDouble: wrong_storage(f, r, "a number");
    case halvexFieldTypeDate: wrong_storage(f, r, "a date text");
    case halvexFieldTypeBlob: {
      if (r.type != SQLITE_BLOB && r.type != SQLITE_TEXT) wrong_storage(f, r, "binary data");
      com::ComPtr<IMemoryBlobStream> blob;
      check_call(system::create_memory_blob_stream(blob.put()));
      // An empty value skips the import and gives an empty stream; SQLite returns a null pointer
      // for a blob of no bytes.
      if (r.size) check_call(blob->ImportFromMemory(reinterpret_cast<const BYTE*>(r.data), static_cast<ULONG>(r.size)));
      out->vt = VT_UNKNOWN;
      // detach passes the only reference to the VARIANT, whose owner releases it.
      out->punkVal = blob.detach();
      return;
    }
    case halvexFieldTypeGeometry: {
      if (r.type != SQLITE_BLOB) wrong_storage(f, r, "a GeoPackage geometry");
      com::ComPtr<IGeometry> g;
      LONG srs = 0;
      check_call(geometry::gpkg_decode(reinterpret_cast<const std::uint8_t*>(r.data), r.size, g.put(), &srs));
      // The field's spatial reference is the one the shape gets; the id read from the blob is not
      // used for it.
      if (f.spatial_reference) g->putref_SpatialReference(f.spatial_reference.get());
      if (f.has_z) {
        com::ComPtr<IZAware> z;
        if (SUCCEEDED(g->QueryInterface(z.put()))) z->put_ZAware(VARIANT_TRUE);
      }
      out->vt = VT_UNKNOWN;
      out->punkVal = g.detach();
      return;
    }
    default: {  // string, GUID, global ID: a number reads as its text
      std::string s;
      if (r.type == SQLITE_INTEGER) {
        s = std::to_string(r.integer);
      } else if (r.type == SQLITE_FLOAT) {
        char buf[32];
        // 17 significant digits are enough to get the same double back: 0.1 reads as
        // 0.10000000000000001 and 2.0 as 2. The longest result, 24 characters, fits the buffer.
        std::snprintf(buf, sizeof buf, "%.17g", r.real);
        s = buf;
      } else {
        wrong_storage(f, r, "a text");
      }
      set_text(out, s.data(), s.size());
      return;
    }
  }
}

namespace {
// 1 MiB, the most encoding memory a thread keeps between shapes.
constexpr std::size_t kKeptShapeBytes = std::size_t{1} << 20;
}  // namespace

// When the plain path declines, it has already set out to NULL with size 0 at the end of the
// arena. Empty and null values are thus finished, and the object cases only add bytes, size and
// type.
void encode_value(const FieldDef& f, const VARIANT& v, StoredValue& out, std::string& arena, StoredDateWriter* dates) {
  if (encode_plain_value(v, out, arena, dates)) return;
  switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL: return;
    // The plain path stores every date it can format, so only those it refused arrive here.
    case VT_DATE: fail(ORV_E_VALUE_TYPE, "The date is out of range");
    case VT_UNKNOWN: {
      if (f.type == halvexFieldTypeGeometry) {
        com::ComPtr<IGeometry> g;
        if (!v.punkVal || FAILED(v.punkVal->QueryInterface(g.put()))) fail(ORV_E_VALUE_TYPE, "No geometry");
        // The blob is made in memory the thread keeps for the next shape
        // (up to a bound), then appended.
        thread_local std::vector<std::uint8_t> bytes;
        geometry::GpkgEncodeOptions options;
        options.force_multi = f.geometry_type == halvexGeometryPolyline || f.geometry_type == halvexGeometryPolygon;
        const HRESULT encoded = geometry::gpkg_encode(g.get(), f.srs_id, bytes, options);
        if (SUCCEEDED(encoded)) arena.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // Swapping with an empty vector gives the memory back, which clear would not. It comes
        // before the check of the result, so a failed shape does not leave a large buffer behind
        // either.
        if (bytes.capacity() > kKeptShapeBytes) std::vector<std::uint8_t>().swap(bytes);
        check_call(encoded);
      } else {
        com::ComPtr<IMemoryBlobStream> blob;
        if (!v.punkVal || FAILED(v.punkVal->QueryInterface(blob.put()))) fail(ORV_E_VALUE_TYPE, "No blob");
        BYTE* data = nullptr;
        ULONG size = 0;
        check_call(blob->ExportToMemory(&data, &size));
        // Freed also when the append throws.
        std::unique_ptr<BYTE, void (*)(void*)> held(data, CoTaskMemFree);
        if (size) arena.append(reinterpret_cast<const char*>(data), size);
      }
      // The size is what the arena has grown by: from 100 bytes to 193, the value has offset 100
      // and size 93.
      out.size = arena.size() - out.offset;
      out.type = SQLITE_BLOB;
      return;
    }
    default: fail(ORV_E_VALUE_TYPE, "A value of VARIANT type " + std::to_string(v.vt) + " cannot be stored");
  }
}

// Copies the bytes because SQLite's own are gone once the statement moves on. Numbers and empty
// values leave the arena as it is.
void StoredValue::assign(const RawValue& raw, std::string& arena) {
  type = raw.type;
  integer = raw.integer;
  real = raw.real;
  offset = arena.size();
  size = 0;
  if ((type == SQLITE_TEXT || type == SQLITE_BLOB) && raw.size) {
    arena.append(raw.data, raw.size);
    size = raw.size;
  }
}

void bind_failed(sqlite3* db, int rc) { throw_sqlite(db, rc, "Cannot bind a value"); }

void bind_stored_other(sqlite3* db, sqlite3_stmt* s, int index, const StoredValue& v, const char* arena) {
  int rc = SQLITE_OK;
  // (An empty text or blob is bound as one, never as NULL: a pointer is
  // always given.)
  static const char kNone[1] = {0};
  // With a null arena the offset is not used and one zero byte stands in, so only values of size 0
  // may come without an arena.
  const char* bytes = arena ? arena + v.offset : kNone;
  switch (v.type) {
    case SQLITE_INTEGER: rc = sqlite3_bind_int64(s, index, v.integer); break;
    case SQLITE_FLOAT: rc = sqlite3_bind_double(s, index, v.real); break;
    case SQLITE_TEXT: rc = sqlite3_bind_text64(s, index, bytes, v.size, SQLITE_STATIC, SQLITE_UTF8); break;
    case SQLITE_BLOB: rc = sqlite3_bind_blob64(s, index, bytes, v.size, SQLITE_STATIC); break;
    default: rc = sqlite3_bind_null(s, index); break;
  }
  if (rc != SQLITE_OK) bind_failed(db, rc);
}

void bind_value(sqlite3* db, sqlite3_stmt* s, int index, const FieldDef& f, const VARIANT& v) {
  if (v.vt == VT_BSTR) {
    // Bound as UTF-16 without a copy.
    static const char16_t kEmpty[1] = {0};
    BSTR b = v.bstrVal;
    // The length is given in bytes, two per unit. A null BSTR has length 0 and is bound as an
    // empty text; SQLite would take a null pointer as NULL.
    int rc = sqlite3_bind_text16(s, index, b ? b : kEmpty, static_cast<int>(SysStringLen(b) * 2), SQLITE_STATIC);
    if (rc != SQLITE_OK) throw_sqlite(db, rc, "Cannot bind a value");
    return;
  }
  // StoredValue has no initial values of its own, hence the explicit null.
  StoredValue stored = StoredValue::null();
  std::string bytes;
  encode_value(f, v, stored, bytes);
  if (stored.type == SQLITE_TEXT || stored.type == SQLITE_BLOB) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since they are in a local string that ends
    // with this call.
    int rc = stored.type == SQLITE_TEXT
                 ? sqlite3_bind_text64(s, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT, SQLITE_UTF8)
                 : sqlite3_bind_blob64(s, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) throw_sqlite(db, rc, "Cannot bind a value");
    return;
  }
  bind_stored(db, s, index, stored, bytes);
}

BSTR utf8_to_bstr(const char* data, std::size_t size) {
  BSTR b = utf8_to_bstr_nothrow(data, size);
  if (!b) throw std::bad_alloc();
  return b;
}

BSTR utf8_rest_to_bstr(BSTR b, const unsigned char* p, std::size_t i, std::size_t size) noexcept {
  std::size_t units = i;
  // The first pass only counts. "Größe" has 7 bytes, of which 2 are ASCII before the ö; 3 more
  // units are counted, so the text needs 5 units and not the 7 allocated.
  utf8::decode(p + i, size - i, [&](char16_t) { ++units; });
  if (units != size) {
    // Only the ASCII start is set so far; the decoding below sets the rest.
    BSTR exact = com::alloc_unfilled_bstr(static_cast<UINT>(units));
    if (exact) std::memcpy(exact, b, i * sizeof(char16_t));
    // b is freed whether or not the new allocation worked, so the caller must use only the
    // returned pointer.
    SysFreeString(b);
    if (!exact) return nullptr;
    b = exact;
  }
  char16_t* out = b + i;
  utf8::decode(p + i, size - i, [&](char16_t u) { *out++ = u; });
  return b;
}

void utf16_to_utf8(const char16_t* data, std::size_t size, std::string& out) {
  out.clear();
  append_utf8(data, size, out);
}

void append_utf8(const char16_t* data, std::size_t size, std::string& out) {
  const std::size_t start = out.size();
  // Makes room for one byte per unit, which is exact for ASCII. If a longer character turns up,
  // the attempt is cut off again and the whole text converted.
  out.resize(start + size);
  if (narrow_ascii(data, size, out.data() + start) == size) return;
  out.resize(start);
  out += com::to_utf8(std::u16string_view(data, size));
}

// Starts over from the first unit and overwrites the ASCII bytes already written at the start of
// to.
std::size_t write_utf8_beyond_ascii(const char16_t* data, std::size_t size, char* to) {
  const std::string text = com::to_utf8(std::u16string_view(data, size));
  std::memcpy(to, text.data(), text.size());
  return text.size();
}

std::u16string new_guid_text() {
  GUID g;
  check_call(CoCreateGuid(&g));
  return com::guid_to_u16(g);
}

}  // namespace orvane::geodatabase::detail
