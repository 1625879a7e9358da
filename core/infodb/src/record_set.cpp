// The rows that a statement of the information database returned.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "drav/core/StaticDRAVInfoDatabase.h"
#include "orvane/com/api.h"

namespace drav::core {
namespace {

// One shared empty value that lives as long as the program, so Field can return a reference even
// when there is no row or column to refer to.
const SqlValue& null_value() {
  static const SqlValue v;
  return v;
}

// Widens char by char, which is right only for ASCII; the callers pass formatted numbers.
std::u16string ascii_to_u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string real_text(double d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  // The shortest text that reads back as the same value.
  for (int precision = 1; precision <= 17; ++precision) {
    char shortest[64];
    std::snprintf(shortest, sizeof shortest, "%.*g", precision, d);
    // 0.1 stops at precision 1 with "0.1", while 1.0/3 needs more digits. NaN equals nothing,
    // itself included, so it leaves the loop and gets the text in buf.
    if (std::strtod(shortest, nullptr) == d) return shortest;
  }
  return buf;
}

}  // namespace

std::u16string RecordSet::FieldName(std::size_t index) const {
  return index < names_.size() ? names_[index] : std::u16string();
}

const SqlValue& RecordSet::Field(std::size_t index) const noexcept {
  // IsEOF is tested first because rows_[pos_] may be read only while the cursor is on a row. A
  // missing column reads as null, just like a stored null.
  if (IsEOF() || index >= rows_[pos_].size()) return null_value();
  return rows_[pos_][index];
}

bool RecordSet::IsNull(std::size_t index) const noexcept {
  return std::holds_alternative<std::monostate>(Field(index));
}

std::optional<std::u16string> RecordSet::Text(std::size_t index) const {
  const SqlValue& v = Field(index);
  if (auto* s = std::get_if<std::u16string>(&v)) return *s;
  if (auto* i = std::get_if<std::int64_t>(&v)) return ascii_to_u16(std::to_string(*i));
  if (auto* d = std::get_if<double>(&v)) return ascii_to_u16(real_text(*d));
  return std::nullopt;
}

std::optional<std::int64_t> RecordSet::Integer(std::size_t index) const {
  const SqlValue& v = Field(index);
  if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (auto* d = std::get_if<double>(&v)) {
    // The bounds lie just inside the 64-bit range (about 9.223e18), so the cast is defined. It
    // drops the fraction: 2.9 gives 2 and -2.9 gives -2.
    if (std::isfinite(*d) && *d > -9.2e18 && *d < 9.2e18) return static_cast<std::int64_t>(*d);
    return std::nullopt;
  }
  if (auto* s = std::get_if<std::u16string>(&v)) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s->size() && ((*s)[i] == u'-' || (*s)[i] == u'+')) negative = (*s)[i++] == u'-';
    // Reached with empty text or a lone sign: no digits, so no number.
    if (i == s->size()) return std::nullopt;
    std::uint64_t value = 0;
    for (; i < s->size(); ++i) {
      char16_t c = (*s)[i];
      // The whole text must be digits after the sign; "12 " and "1.5" give no value rather than 12
      // or 1.
      if (c < u'0' || c > u'9') return std::nullopt;
      value = value * 10 + static_cast<std::uint64_t>(c - u'0');
      if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    }
    return negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> RecordSet::Blob(std::size_t index) const {
  const SqlValue& v = Field(index);
  if (auto* b = std::get_if<std::vector<std::uint8_t>>(&v)) return *b;
  if (auto* s = std::get_if<std::u16string>(&v)) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(s->size() * 2);
    for (char16_t c : *s) {
      // Low byte first, whatever the machine's byte order: U+0141 becomes 41 01.
      bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return bytes;
  }
  return std::nullopt;
}

HRESULT RecordSet::FieldAsVariant(std::size_t index, VARIANT* out) const {
  if (!out) return E_POINTER;
  // From here on a failing return leaves `out` as VT_EMPTY, because vt is set only once the data
  // exists.
  VariantInit(out);
  const SqlValue& v = Field(index);
  if (std::holds_alternative<std::monostate>(v)) {
    out->vt = VT_NULL;
  } else if (auto* i = std::get_if<std::int64_t>(&v)) {
    // 2147483647 still goes out as VT_I4; 2147483648 becomes VT_I8.
    if (*i >= std::numeric_limits<LONG>::min() && *i <= std::numeric_limits<LONG>::max()) {
      out->vt = VT_I4;
      out->lVal = static_cast<LONG>(*i);
    } else {
      out->vt = VT_I8;
      out->llVal = *i;
    }
  } else if (auto* d = std::get_if<double>(&v)) {
    out->vt = VT_R8;
    out->dblVal = *d;
  } else if (auto* s = std::get_if<std::u16string>(&v)) {
    // The explicit length keeps null characters inside the text.
    BSTR b = SysAllocStringLen(s->data(), static_cast<UINT>(s->size()));
    if (!b) return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    out->bstrVal = b;
  } else if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&v)) {
    SAFEARRAY* sa = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes->size()));
    if (!sa) return E_OUTOFMEMORY;
    if (!bytes->empty()) {
      void* data = nullptr;
      if (FAILED(SafeArrayAccessData(sa, &data))) {
        // The variant does not own the array yet, so it must be freed here.
        SafeArrayDestroy(sa);
        return E_FAIL;
      }
      std::memcpy(data, bytes->data(), bytes->size());
      SafeArrayUnaccessData(sa);
    }
    out->vt = VT_ARRAY | VT_UI1;
    // The variant owns the array from now on; the caller frees it with VariantClear.
    out->parray = sa;
  }
  return S_OK;
}

void RecordSet::Clear() noexcept {
  names_.clear();
  rows_.clear();
  // The cursor goes back with the rows, so that it does not point past a later, shorter set.
  pos_ = 0;
}

}  // namespace drav::core
