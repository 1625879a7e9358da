// VARIANT life cycle (init, clear, copy) and type conversion.
//
// Conversions follow OLE automation in the en-US locale: floating values
// round to integers half to even, values out of the target's range give
// DISP_E_OVERFLOW, text that is no number DISP_E_TYPEMISMATCH. Text is read
// with the usual automation number syntax (blanks, a leading or trailing sign,
// parentheses for negative, "$", thousands commas, a decimal point, an
// exponent, &H hexadecimal and &O octal). Floating values print with 15
// (VT_R8) or 7 (VT_R4) significant digits, exponent form "1E+20".
// A failing conversion leaves the destination as it was.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

#include "orvane/com/ptr.h"
#include "variant_internal.h"

namespace orvane::com::detail {

// Splits the type into its base and its flag bits, so VT_ARRAY | VT_UI1 passes on both halves
// while a flag such as VT_VECTOR fails before the base is looked at. The public copy and
// conversion functions and clear_other call this before they switch on a type or touch the union.
// VT_VARIANT needs a flag because a variant holds another one only by reference or as array
// elements.
bool is_valid_vartype(VARTYPE vt) {
  const VARTYPE base = vt & VT_TYPEMASK;
  const VARTYPE extra = vt & ~VT_TYPEMASK;
  if (extra & ~(VT_ARRAY | VT_BYREF)) return false;
  switch (base) {
    case VT_EMPTY:
    case VT_NULL:
      return extra == 0;
    case VT_VARIANT:
      return extra != 0;
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR:
    case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN: case VT_DECIMAL: case VT_I1:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
      return true;
    default:
      return false;
  }
}

// Works on the byte length, so embedded zeros and an odd last byte survive. A null result for a
// non-null argument means the allocation failed, and callers test for exactly that pair.
BSTR copy_bstr(BSTR b) {
  if (!b) return nullptr;
  return SysAllocStringByteLen(reinterpret_cast<const char*>(b), SysStringByteLen(b));
}

}  // namespace orvane::com::detail

using orvane::com::detail::copy_bstr;
using orvane::com::detail::is_valid_vartype;

namespace {

// ---------------------------------------------------------------- copying

// A deep copy of `in` into `out` (which is overwritten, not cleared).
HRESULT copy_contents(VARIANT& out, const VARIANT& in) {
  // The bitwise copy is already complete for scalars and for VT_BYREF, where only the pointer is
  // copied and the target stays with its owner. The branches below replace what must not be
  // shared. `out` is written last, so a failure leaves it untouched.
  VARIANT tmp = in;
  if (!(in.vt & VT_BYREF)) {
    if (in.vt & VT_ARRAY) {
      tmp.parray = nullptr;
      if (in.parray) {
        HRESULT hr = SafeArrayCopy(in.parray, &tmp.parray);
        if (FAILED(hr)) return hr;
      }
    } else if (in.vt == VT_BSTR) {
      tmp.bstrVal = copy_bstr(in.bstrVal);
      if (in.bstrVal && !tmp.bstrVal) return E_OUTOFMEMORY;
    } else if ((in.vt == VT_UNKNOWN || in.vt == VT_DISPATCH) && in.punkVal) {
      // Interface pointers are shared rather than duplicated; the extra reference pays for the
      // Release when the copy is cleared.
      in.punkVal->AddRef();
    }
  }
  out = tmp;
  return S_OK;
}

// The value a VT_BYREF variant points at, deep-copied into `out`.
HRESULT copy_referenced(VARIANT& out, const VARIANT& in) {
  if (!in.byref) return E_INVALIDARG;
  const VARTYPE vt = in.vt & ~VT_BYREF;
  VARIANT tmp;
  VariantInit(&tmp);
  // The caller's type check saw only VT_BYREF | VT_VARIANT, so the type of the inner variant has
  // to be checked here before its contents are copied.
  if (vt == VT_VARIANT) {
    const VARIANT& inner = *in.pvarVal;
    if (inner.vt & VT_BYREF) return E_INVALIDARG;  // one level of reference only
    if (!is_valid_vartype(inner.vt)) return DISP_E_BADVARTYPE;
    HRESULT hr = copy_contents(out, inner);
    return hr;
  }
  // The result carries the type without VT_BYREF, since it owns its value from here on.
  tmp.vt = vt;
  if (vt & VT_ARRAY) {
    tmp.parray = nullptr;
    if (*in.pparray) {
      HRESULT hr = SafeArrayCopy(*in.pparray, &tmp.parray);
      if (FAILED(hr)) return hr;
    }
    out = tmp;
    return S_OK;
  }
  // Plain values are grouped by width alone. The bytes are copied unread, so signedness and
  // floating type do not matter (a VT_R4 travels through lVal), and memcpy asks for no alignment
  // of the referenced address.
  switch (vt) {
    case VT_BSTR:
      tmp.bstrVal = copy_bstr(*in.pbstrVal);
      if (*in.pbstrVal && !tmp.bstrVal) return E_OUTOFMEMORY;
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      tmp.punkVal = *in.ppunkVal;
      if (tmp.punkVal) tmp.punkVal->AddRef();
      break;
    case VT_I1: case VT_UI1:
      std::memcpy(&tmp.bVal, in.byref, 1);
      break;
    case VT_I2: case VT_UI2: case VT_BOOL:
      std::memcpy(&tmp.iVal, in.byref, 2);
      break;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR:
      std::memcpy(&tmp.lVal, in.byref, 4);
      break;
    case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_CY:
      std::memcpy(&tmp.llVal, in.byref, 8);
      break;
    // VT_DECIMAL reaches this point: it is a valid type, but no reference to it is followed.
    default:
      return DISP_E_BADVARTYPE;
  }
  out = tmp;
  return S_OK;
}

// ---------------------------------------------------------------- numbers

// A scalar on its way between two types.
struct Number {
  // Tells which of i, u and d holds the value; the others stay 0. Three kinds are needed because
  // neither a signed 64-bit integer nor a double can hold each VT_UI8 value exactly.
  enum Kind { Signed, Unsigned, Real } kind = Signed;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double d = 0;
  bool single = false;  // Real that came from a VT_R4 (prints with 7 digits)
};

Number signed_number(std::int64_t v) { return Number{Number::Signed, v, 0, 0, false}; }
Number unsigned_number(std::uint64_t v) { return Number{Number::Unsigned, 0, v, 0, false}; }
Number real_number(double v, bool single = false) { return Number{Number::Real, 0, 0, v, single}; }

bool is_zero(const Number& n) {
  switch (n.kind) {
    case Number::Signed: return n.i == 0;
    case Number::Unsigned: return n.u == 0;
    default: return n.d == 0;
  }
}

double as_double(const Number& n) {
  switch (n.kind) {
    case Number::Signed: return static_cast<double>(n.i);
    case Number::Unsigned: return static_cast<double>(n.u);
    default: return n.d;
  }
}

// Round half to even, as the automation conversions do.
double round_even(double x) {
  // Starting from floor makes negative values work the same way: 2.5 gives 2 and 3.5 gives 4,
  // while -2.5 has floor -3, which is odd, and goes up to -2.
  double r = std::floor(x);
  double diff = x - r;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0)) r += 1;
  return r;
}

// Range-checks a number against T and stores it only if it fits. Each kind is compared in its own
// domain, so large 64-bit integers never pass through a double.
template <typename T>
HRESULT to_integer(const Number& n, T& out) {
  using L = std::numeric_limits<T>;
  if (n.kind == Number::Signed) {
    if constexpr (std::is_signed_v<T>) {
      if (n.i < static_cast<std::int64_t>(L::min()) || n.i > static_cast<std::int64_t>(L::max()))
        return DISP_E_OVERFLOW;
    } else {
      // The sign test must come first: a negative value cast to unsigned would wrap, and for a
      // 64-bit T it would then pass the upper limit.
      if (n.i < 0 || static_cast<std::uint64_t>(n.i) > static_cast<std::uint64_t>(L::max())) return DISP_E_OVERFLOW;
    }
    out = static_cast<T>(n.i);
    return S_OK;
  }
  if (n.kind == Number::Unsigned) {
    if (n.u > static_cast<std::uint64_t>(L::max())) return DISP_E_OVERFLOW;
    out = static_cast<T>(n.u);
    return S_OK;
  }
  // NaN compares false with both limits below and would reach the cast, which is undefined for it.
  if (!std::isfinite(n.d)) return DISP_E_OVERFLOW;
  // The limits apply to the rounded value: for a signed 8-bit target 127.4 becomes 127 and fits,
  // 127.5 becomes 128 and overflows. For an unsigned target -0.5 becomes 0 and fits.
  const double r = round_even(n.d);
  // Both limits as doubles: min() is exact, max()+1 is a power of two.
  const double lo = static_cast<double>(L::min());
  // Halving first avoids integer overflow: for 8 bits 127 / 2 + 1 is 64, doubled 128. A 64-bit
  // max() converted directly would round up to the power of two, and a test with `>` would let
  // that value through to an undefined cast.
  const double hi_excl = static_cast<double>(L::max() / 2 + 1) * 2.0;
  if (r < lo || r >= hi_excl) return DISP_E_OVERFLOW;
  out = static_cast<T>(r);
  return S_OK;
}

// ---------------------------------------------------------------- text to number

struct ParsedNumber {
  bool negative = false;
  bool radix = false;          // &H or &O literal: `value` holds it
  std::uint64_t value = 0;
  // "1,250.50" is held as digits "125050" with exponent -2. An empty string stands for zero.
  std::string digits;          // significant decimal digits, no leading zeros
  std::int64_t exponent = 0;   // value = digits * 10^exponent
};

bool is_space(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0xA0; }
bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads a prefix (sign, parenthesis, currency), then a radix literal or a decimal number, then a
// suffix (trailing sign or closing parenthesis), with blanks allowed between these parts. It only
// records digits and scale; rounding and range are left to parsed_integer and parsed_double.
std::optional<ParsedNumber> parse_number(std::u16string_view s) {
  ParsedNumber p;
  std::size_t i = 0, n = s.size();
  auto skip_space = [&] {
    while (i < n && is_space(s[i])) ++i;
  };
  bool sign = false, paren = false, currency = false;
  skip_space();
  // Takes the prefix marks in either order, each at most once, so "-$5" and "$-5" both work. A
  // sign and a parenthesis exclude each other: in "-(5)" the loop stops at the parenthesis, where
  // no digit is found.
  for (;;) {
    if (i < n && (s[i] == u'+' || s[i] == u'-') && !sign && !paren) {
      sign = true, p.negative = s[i] == u'-';
    } else if (i < n && s[i] == u'(' && !sign && !paren) {
      paren = true, p.negative = true;
    } else if (i < n && s[i] == u'$' && !currency) {
      currency = true;
    } else {
      break;
    }
    ++i;
    skip_space();
  }
  // A sign read before the literal still counts, so "-&H10" is -16.
  if (i + 1 < n && s[i] == u'&' && (s[i + 1] == u'H' || s[i + 1] == u'h' || s[i + 1] == u'O' || s[i + 1] == u'o')) {
    const unsigned base = (s[i + 1] == u'H' || s[i + 1] == u'h') ? 16 : 8;
    i += 2;
    std::size_t start = i;
    for (; i < n; ++i) {
      char16_t c = s[i];
      unsigned dv = is_digit(c) ? c - u'0'
                    : (c >= u'a' && c <= u'f') ? c - u'a' + 10
                    : (c >= u'A' && c <= u'F') ? c - u'A' + 10
                                               : 99;
      if (dv >= base) break;
      // Tests before multiplying: value * base + dv fits in 64 bits exactly when value is at most
      // (max - dv) / base.
      if (p.value > (std::numeric_limits<std::uint64_t>::max() - dv) / base) return std::nullopt;
      p.value = p.value * base + dv;
    }
    // The prefix alone, with no valid digit after it, is not a number.
    if (i == start) return std::nullopt;
    p.radix = true;
  } else {
    std::string all;
    std::int64_t frac_digits = 0;
    bool any = false;
    // Commas are skipped anywhere after the first digit without checking the grouping, so "1,2,3"
    // reads as 123. A leading comma ends the loop with no digit read.
    while (i < n && (is_digit(s[i]) || (s[i] == u',' && any))) {
      if (s[i] != u',') all.push_back(static_cast<char>(s[i])), any = true;
      ++i;
    }
    if (i < n && s[i] == u'.') {
      ++i;
      while (i < n && is_digit(s[i])) all.push_back(static_cast<char>(s[i++])), ++frac_digits, any = true;
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
    if (!any) return std::nullopt;
    std::int64_t exp = 0;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
      ++i;
      bool eneg = false;
      if (i < n && (s[i] == u'+' || s[i] == u'-')) eneg = s[i++] == u'-';
      if (i >= n || !is_digit(s[i])) return std::nullopt;
      while (i < n && is_digit(s[i])) {
        // Once the exponent has six digits the rest are consumed but ignored. That keeps it below
        // 1000000, so it cannot overflow however long the text is.
        if (exp < 100000) exp = exp * 10 + (s[i] - u'0');
        ++i;
      }
      if (eneg) exp = -exp;
    }
    // With leading zeros gone, digit count plus exponent gives the decimal magnitude, which both
    // parsed_integer and parsed_double rely on. "0.050" collects "0050" with three fraction digits
    // and ends as "50" with exponent -3.
    std::size_t lead = all.find_first_not_of('0');
    p.digits = lead == std::string::npos ? std::string() : all.substr(lead);
    p.exponent = exp - frac_digits;
  }
  skip_space();
  // A trailing sign counts only when nothing in front gave one: "5-" is -5, but in "-5-" the last
  // sign is left over and fails the final test.
  if (i < n && (s[i] == u'+' || s[i] == u'-') && !sign && !paren) {
    sign = true, p.negative = s[i] == u'-';
    ++i;
    skip_space();
  }
  if (paren) {
    if (i >= n || s[i] != u')') return std::nullopt;
    ++i;
    skip_space();
  }
  // The whole text must be used up, so "12abc" is refused rather than read as 12.
  if (i != n) return std::nullopt;
  return p;
}

// The parsed text as an integer, rounded half to even; nothing on overflow
// of 64 bits.
std::optional<Number> parsed_integer(const ParsedNumber& p) {
  // The extra width lets the magnitude run past 64 bits and be noticed. The limit is tested after
  // each digit, long before 128 bits could wrap.
  unsigned __int128 mag = 0;
  constexpr unsigned __int128 kLimit = static_cast<unsigned __int128>(1) << 65;
  if (p.radix) {
    mag = p.value;
  } else if (!p.digits.empty()) {
    const std::int64_t len = static_cast<std::int64_t>(p.digits.size());
    // For digits "125050" and exponent -2 this is 4, so "1250" is the integer part and "50" is
    // dropped. It is zero or negative for values below 1.
    const std::int64_t int_len = len + p.exponent;  // digits before the decimal point
    // The first digit is not zero, so 22 integer digits mean at least 10^21, beyond 64 bits. This
    // also bounds the loop below for text such as "1e99999".
    if (int_len > 21) return std::nullopt;
    // Positions past the stored digits count as zeros: "5e2" has one digit and int_len 3, giving
    // 500.
    for (std::int64_t k = 0; k < int_len; ++k) {
      mag = mag * 10 + (k < len ? p.digits[k] - '0' : 0);
      if (mag > kLimit) return std::nullopt;
    }
    // Rounding from the first dropped digit on.
    if (int_len >= 0 && int_len < len) {
      // Works on the decimal digits, so a tie is exact: "2.5" stays 2, "3.5" becomes 4, and "2.51"
      // becomes 3 because a nonzero digit follows the 5. With a negative int_len the value is
      // below 0.1 and the magnitude stays 0.
      const char first = p.digits[int_len];
      const bool rest = p.digits.find_first_not_of('0', int_len + 1) != std::string::npos;
      if (first > '5' || (first == '5' && (rest || (mag & 1)))) mag += 1;
    }
  }
  // A magnitude of exactly 2^63 is allowed here, as it is the lowest signed value. Negating in 128
  // bits avoids overflow for it.
  if (p.negative && mag != 0) {
    if (mag > static_cast<unsigned __int128>(1) << 63) return std::nullopt;
    return signed_number(static_cast<std::int64_t>(-static_cast<__int128>(mag)));
  }
  if (mag > std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
  if (mag <= static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()))
    return signed_number(static_cast<std::int64_t>(mag));
  // Only values above the signed maximum become Unsigned; of the integer targets, to_integer then
  // lets just VT_UI8 take them.
  return unsigned_number(static_cast<std::uint64_t>(mag));
}

// The parsed text as a double; nothing when it overflows.
std::optional<double> parsed_double(const ParsedNumber& p) {
  if (p.radix) return p.negative ? -static_cast<double>(p.value) : static_cast<double>(p.value);
  if (p.digits.empty()) return 0.0;
  // Rebuilds plain text such as "125050e-2" for from_chars, which ignores the process locale and
  // rounds once from all the digits.
  std::string text = p.digits + "e" + std::to_string(p.exponent);
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec == std::errc::result_out_of_range) {
    // from_chars reports too large and too small with the same code, so the decimal magnitude
    // decides: "1e400" gives 401 and overflows, "1e-400" gives -399 and becomes 0.
    if (static_cast<std::int64_t>(p.digits.size()) + p.exponent > 0) return std::nullopt;
    v = 0;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return p.negative ? -v : v;
}

// ---------------------------------------------------------------- number to text

std::u16string widen(std::string_view s) { return std::u16string(s.begin(), s.end()); }

std::u16string format_real(double v, bool single) {
  if (std::isnan(v)) return std::signbit(v) ? u"-1.#IND" : u"1.#QNAN";
  if (std::isinf(v)) return v < 0 ? u"-1.#INF" : u"1.#INF";
  // Caught early so that negative zero prints without a sign.
  if (v == 0) return u"0";
  char buf[64];
  // The narrow form matters for a VT_R4: 0.1 widened to double would show stray digits at 15
  // places but prints as "0.1" at 7. The buffer is far larger than either precision needs, so the
  // error code is not looked at.
  auto r = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v), std::chars_format::general, 7)
                  : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  for (char* p = buf; p < r.ptr; ++p)
    if (*p == 'e') *p = 'E';
  return widen(std::string_view(buf, r.ptr - buf));
}

std::u16string format_number(const Number& n) {
  switch (n.kind) {
    case Number::Signed: return widen(std::to_string(n.i));
    case Number::Unsigned: return widen(std::to_string(n.u));
    default: return format_real(n.d, n.single);
  }
}

BSTR alloc(std::u16string_view s) { return SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }

std::u16string_view trim(std::u16string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Folds only the ASCII letters, which is enough for the words it is compared with.
bool equals_nocase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x += 32;
    if (y >= u'A' && y <= u'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

// ---------------------------------------------------------------- conversion

bool is_numeric_vt(VARTYPE vt) {
  // Must stay in step with number_of and store_number: convert uses it to admit both source and
  // target. VT_CY and VT_DECIMAL are absent, so they can be copied to their own type but not
  // converted.
  switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT:
    case VT_I8: case VT_UI8: case VT_R4: case VT_R8: case VT_DATE: case VT_BOOL:
      return true;
    default:
      return false;
  }
}

// The numeric value of a scalar source (not VT_BSTR).
Number number_of(const VARIANT& v) {
  // Each integer type up to 32 bits fits a signed 64-bit value, so only VT_UI8 needs the unsigned
  // kind.
  switch (v.vt) {
    case VT_I1: return signed_number(v.cVal);
    case VT_UI1: return signed_number(v.bVal);
    case VT_I2: return signed_number(v.iVal);
    case VT_UI2: return signed_number(v.uiVal);
    case VT_I4: return signed_number(v.lVal);
    case VT_INT: return signed_number(v.intVal);
    case VT_UI4: return signed_number(v.ulVal);
    case VT_UINT: return signed_number(v.uintVal);
    case VT_I8: return signed_number(v.llVal);
    case VT_UI8: return unsigned_number(v.ullVal);
    case VT_R4: return real_number(v.fltVal, true);
    case VT_R8: return real_number(v.dblVal);
    case VT_DATE: return real_number(v.date);
    case VT_BOOL: return signed_number(v.boolVal);
    default: return signed_number(0);  // VT_EMPTY
  }
}

// Stores a number as the numeric type `vt`.
HRESULT store_number(VARIANT& out, const Number& n, VARTYPE vt) {
  // The value is built in `r` and assigned at the end, so an overflow leaves `out` unchanged.
  VARIANT r;
  VariantInit(&r);
  r.vt = vt;
  HRESULT hr = S_OK;
  switch (vt) {
    case VT_I1: hr = to_integer(n, r.cVal); break;
    case VT_UI1: hr = to_integer(n, r.bVal); break;
    case VT_I2: hr = to_integer(n, r.iVal); break;
    case VT_UI2: hr = to_integer(n, r.uiVal); break;
    case VT_I4: hr = to_integer(n, r.lVal); break;
    case VT_INT: hr = to_integer(n, r.intVal); break;
    case VT_UI4: hr = to_integer(n, r.ulVal); break;
    case VT_UINT: hr = to_integer(n, r.uintVal); break;
    case VT_I8: hr = to_integer(n, r.llVal); break;
    case VT_UI8: hr = to_integer(n, r.ullVal); break;
    case VT_R4: {
      double d = as_double(n);
      // Only finite values can overflow; infinities and NaN carry over to the float as they are.
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
      r.fltVal = static_cast<float>(d);
      break;
    }
    case VT_R8:
      r.dblVal = as_double(n);
      break;
    case VT_DATE: {
      double d = as_double(n);
      SYSTEMTIME st;
      // The calendar fields are thrown away; the call serves as the range check. A day number of
      // 3000000 lies past year 9999 and overflows.
      if (!VariantTimeToSystemTime(d, &st)) return DISP_E_OVERFLOW;
      r.date = d;
      break;
    }
    case VT_BOOL:
      // Tests the value without rounding, so 0.3 is true.
      r.boolVal = is_zero(n) ? VARIANT_FALSE : VARIANT_TRUE;
      break;
    default:
      return DISP_E_TYPEMISMATCH;
  }
  if (FAILED(hr)) return hr;
  out = r;
  return S_OK;
}

// Dates go to the date parser, the words true and false are tried for VT_BOOL, and the remaining
// text must be a number. Empty text is therefore a type mismatch, not zero.
HRESULT text_to(VARIANT& out, BSTR text, VARTYPE vt) {
  const std::u16string_view s = orvane::com::bstr_view(text);
  if (vt == VT_DATE) {
    // VarDateFromStr reads up to a terminator; embedded U+0000 is no date.
    if (!text || s.find(u'\0') != std::u16string_view::npos) return DISP_E_TYPEMISMATCH;
    DATE d;
    HRESULT hr = VarDateFromStr(text, LOCALE_USER_DEFAULT, 0, &d);
    if (FAILED(hr)) return hr;
    out.vt = VT_DATE, out.date = d;
    return S_OK;
  }
  if (vt == VT_BOOL) {
    const std::u16string_view t = trim(s);
    if (equals_nocase(t, u"true") || equals_nocase(t, u"false")) {
      out.vt = VT_BOOL;
      out.boolVal = equals_nocase(t, u"true") ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
  }
  std::optional<ParsedNumber> parsed = parse_number(s);
  if (!parsed) return DISP_E_TYPEMISMATCH;
  // VT_BOOL takes the floating path so that "0.3" counts as true; the integer path would round it
  // to 0 first.
  if (vt == VT_R4 || vt == VT_R8 || vt == VT_BOOL) {
    std::optional<double> d = parsed_double(*parsed);
    if (!d) return DISP_E_OVERFLOW;
    return store_number(out, real_number(*d), vt);
  }
  // Integer targets bypass double to stay exact: "9007199254740993" would otherwise lose its last
  // digit to rounding.
  std::optional<Number> n = parsed_integer(*parsed);
  if (!n) return DISP_E_OVERFLOW;
  return store_number(out, *n, vt);
}

HRESULT to_text(VARIANT& out, const VARIANT& in, USHORT flags) {
  std::u16string text;
  if (in.vt == VT_DATE) {
    BSTR b = nullptr;
    HRESULT hr = VarBstrFromDate(in.date, LOCALE_USER_DEFAULT, 0, &b);
    if (FAILED(hr)) return hr;
    out.vt = VT_BSTR, out.bstrVal = b;
    return S_OK;
  }
  // Any nonzero boolVal counts as true, not just VARIANT_TRUE. Without one of the two flags the
  // result is the numeric text.
  if (in.vt == VT_BOOL) {
    if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
      text = in.boolVal ? u"True" : u"False";
    else
      text = in.boolVal ? u"-1" : u"0";
  } else if (in.vt != VT_EMPTY) {
    text = format_number(number_of(in));
  }
  // A VT_EMPTY source arrives here with `text` still empty and yields a zero-length string.
  BSTR b = alloc(text);
  if (!b) return E_OUTOFMEMORY;
  out.vt = VT_BSTR, out.bstrVal = b;
  return S_OK;
}

HRESULT bytes_to_text(VARIANT& out, SAFEARRAY* psa) {
  VARTYPE et;
  // The element type is asked of the array itself, not taken from the variant's type. With one
  // dimension, the first bound is the full byte count.
  if (!psa || SafeArrayGetDim(psa) != 1 || FAILED(SafeArrayGetVartype(psa, &et)) || et != VT_UI1)
    return DISP_E_TYPEMISMATCH;
  BSTR b = SysAllocStringByteLen(static_cast<const char*>(psa->pvData), psa->rgsabound[0].cElements);
  if (!b) return E_OUTOFMEMORY;
  out.vt = VT_BSTR, out.bstrVal = b;
  return S_OK;
}

HRESULT text_to_bytes(VARIANT& out, BSTR text) {
  // The counterpart of bytes_to_text: the array receives the raw bytes of the UTF-16 text, so "AB"
  // gives four elements starting at index 0.
  const UINT n = SysStringByteLen(text);
  SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 0, n);
  if (!psa) return E_OUTOFMEMORY;
  if (n) std::memcpy(psa->pvData, text, n);
  out.vt = VT_ARRAY | VT_UI1, out.parray = psa;
  return S_OK;
}

HRESULT convert(VARIANT& out, const VARIANT& in, USHORT flags, VARTYPE vt, LCID lcid);

// The value property of an automation object (DISPID_VALUE).
HRESULT value_property(IDispatch* disp, VARIANT& value, LCID lcid) {
  if (!disp) return DISP_E_TYPEMISMATCH;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VariantInit(&value);
  HRESULT hr = disp->Invoke(DISPID_VALUE, IID_NULL, lcid, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
  if (FAILED(hr)) {
    // A failed call may still have left something in `value`; it is cleared so the caller need not
    // do so on an error.
    VariantClear(&value);
    return DISP_E_TYPEMISMATCH;
  }
  // A result by reference is replaced by an owned copy, since convert does not expect VT_BYREF.
  // The plain assignment hands ownership over, so `direct` must not be cleared afterwards.
  if (value.vt & VT_BYREF) {
    VARIANT direct;
    VariantInit(&direct);
    hr = VariantCopyInd(&direct, &value);
    VariantClear(&value);
    if (FAILED(hr)) return hr;
    value = direct;
  }
  return S_OK;
}

HRESULT convert(VARIANT& out, const VARIANT& in, USHORT flags, VARTYPE vt, LCID lcid) {
  // `out` is treated as raw storage, and `in` must already be free of VT_BYREF. The order of the
  // tests below matters: equal types are copied first, so types without any conversion, such as
  // VT_CY or VT_ERROR, still succeed when nothing has to change.
  VariantInit(&out);
  if (in.vt == vt) return copy_contents(out, in);
  // Comes before the null checks, so VT_NULL too can be turned into VT_EMPTY.
  if (vt == VT_EMPTY) return S_OK;
  if (vt == VT_NULL) {
    if (in.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    out.vt = VT_NULL;
    return S_OK;
  }
  if (in.vt == VT_NULL) return DISP_E_TYPEMISMATCH;

  // Byte arrays and text: the bytes of the BSTR, both ways.
  if (in.vt & VT_ARRAY) return vt == VT_BSTR && in.vt == (VT_ARRAY | VT_UI1) ? bytes_to_text(out, in.parray)
                                                                          : DISP_E_TYPEMISMATCH;
  if (vt & VT_ARRAY) return vt == (VT_ARRAY | VT_UI1) && in.vt == VT_BSTR ? text_to_bytes(out, in.bstrVal)
                                                                        : DISP_E_TYPEMISMATCH;

  // Objects.
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    if (in.vt != VT_UNKNOWN && in.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
    out.vt = vt;
    out.punkVal = nullptr;
    if (!in.punkVal) return S_OK;
    // The reference gained here belongs to `out`.
    HRESULT hr = in.punkVal->QueryInterface(vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch,
                                            reinterpret_cast<void**>(&out.punkVal));
    // Drops the object type again, so that a failed query leaves `out` empty.
    if (FAILED(hr)) VariantInit(&out);
    return hr;
  }
  if (in.vt == VT_DISPATCH) {
    if (flags & VARIANT_NOVALUEPROP) return DISP_E_TYPEMISMATCH;
    VARIANT value;
    HRESULT hr = value_property(in.pdispVal, value, lcid);
    if (FAILED(hr)) return hr;
    // The added flag limits the search to one object: if the value property is itself a
    // VT_DISPATCH, the inner call gives a type mismatch instead of following a chain that might
    // never end.
    hr = convert(out, value, flags | VARIANT_NOVALUEPROP, vt, lcid);
    VariantClear(&value);
    return hr;
  }
  if (in.vt == VT_UNKNOWN || in.vt == VT_ERROR || vt == VT_ERROR) return DISP_E_TYPEMISMATCH;

  // Scalars. Currency and decimal are not carried by this runtime.
  const bool from_ok = in.vt == VT_EMPTY || in.vt == VT_BSTR || is_numeric_vt(in.vt);
  const bool to_ok = vt == VT_BSTR || is_numeric_vt(vt);
  if (!from_ok || !to_ok) return DISP_E_BADVARTYPE;
  if (vt == VT_BSTR) return to_text(out, in, flags);
  if (in.vt == VT_BSTR) return text_to(out, in.bstrVal, vt);
  return store_number(out, number_of(in), vt);
}

}  // namespace

void VariantInit(VARIANTARG* pvarg) {
  // All bits zero is a valid VT_EMPTY, since that type is 0. The old contents are not released, so
  // this suits fresh storage or a value whose ownership has moved elsewhere.
  if (pvarg) std::memset(pvarg, 0, sizeof *pvarg);
}

namespace {

// VariantClear of anything but a text, a number, a date or nothing.
[[gnu::noinline]] HRESULT clear_other(VARIANTARG* pvarg) {
  // An unknown type is left exactly as found, because nothing tells what its union holds.
  if (!is_valid_vartype(pvarg->vt)) return DISP_E_BADVARTYPE;
  // A reference owns nothing, so only the variant itself is reset and its target stays alive.
  if (!(pvarg->vt & VT_BYREF)) {
    if (pvarg->vt & VT_ARRAY) {
      if (pvarg->parray) {
        HRESULT hr = SafeArrayDestroy(pvarg->parray);
        // The variant keeps its array when destroying it fails, so it can be cleared again later.
        if (FAILED(hr)) return hr;
      }
    } else if ((pvarg->vt == VT_UNKNOWN || pvarg->vt == VT_DISPATCH) && pvarg->punkVal) {
      // Cleared before the release, so a re-entrant look at the variant from
      // the object's destructor sees it empty.
      IUnknown* p = pvarg->punkVal;
      VariantInit(pvarg);
      p->Release();
      return S_OK;
    }
  }
  VariantInit(pvarg);
  return S_OK;
}

}  // namespace

HRESULT VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  // What most clears find, a text or a value that holds nothing to free,
  // before the checks of the rest; a text without a frame of its own.
  if (pvarg->vt == VT_BSTR) {
    // Cleared first, so that nothing is kept across the call.
    BSTR text = pvarg->bstrVal;
    std::memset(pvarg, 0, sizeof *pvarg);
    orvane::com::detail::free_bstr(text);
    return S_OK;
  }
  // Numbers, dates and nothing: only the variant is cleared.
  constexpr unsigned kPlain = 1u << VT_EMPTY | 1u << VT_NULL | 1u << VT_I2 | 1u << VT_I4 | 1u << VT_R4 | 1u << VT_R8 |
                              1u << VT_DATE | 1u << VT_BOOL;
  // The bound must be tested first: shifting by 32 or more is undefined, and any type with
  // VT_ARRAY or VT_BYREF set is far above it.
  if (pvarg->vt < 32 && (kPlain >> pvarg->vt & 1)) {
    std::memset(pvarg, 0, sizeof *pvarg);
    return S_OK;
  }
  return clear_other(pvarg);
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  // Without this, a self-copy would duplicate the contents only to free the originals.
  if (pvargDest == pvargSrc) return S_OK;
  if (!is_valid_vartype(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  VARIANT tmp;
  // The copy is complete before the destination is cleared, so running out of memory leaves the
  // old value in place. If the clear fails, the copy is released again.
  HRESULT hr = copy_contents(tmp, *pvargSrc);
  if (FAILED(hr)) return hr;
  hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    VariantClear(&tmp);
    return hr;
  }
  *pvargDest = tmp;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  if (!pvarDest || !pvargSrc) return E_INVALIDARG;
  if (!is_valid_vartype(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
  VARIANT tmp;
  VariantInit(&tmp);
  // Reading the target before clearing the destination also covers a reference that points at
  // pvarDest itself.
  HRESULT hr = copy_referenced(tmp, *pvargSrc);
  if (FAILED(hr)) return hr;
  hr = VariantClear(pvarDest);
  if (FAILED(hr)) {
    VariantClear(&tmp);
    return hr;
  }
  *pvarDest = tmp;
  return S_OK;
}

HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags,
                            VARTYPE vt) {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  // A reference cannot be asked for as the result type, since the converted value has no storage
  // of its own to point at.
  if (!is_valid_vartype(pvarSrc->vt) || (vt & VT_BYREF) || !is_valid_vartype(vt)) return DISP_E_BADVARTYPE;
  VARIANT source;
  VariantInit(&source);
  // Working from a private copy resolves a reference for convert and allows pvargDest and pvarSrc
  // to be the same variant, the usual in-place conversion.
  HRESULT hr = VariantCopyInd(&source, pvarSrc);
  if (FAILED(hr)) return hr;
  VARIANT result;
  hr = convert(result, source, wFlags, vt, lcid);
  VariantClear(&source);
  // A failed convert leaves nothing owned in `result`, so it needs no clearing here.
  if (FAILED(hr)) return hr;
  hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *pvargDest = result;
  return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
  // The locale only reaches the Invoke call for a value property; the text and date conversions do
  // not take it from here.
  return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}
