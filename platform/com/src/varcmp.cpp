// Comparison of BSTRs and VARIANTs (VarBstrCmp, VarCmp).
//
// Text is compared the way the en-US locale sorts words, in levels:
//   1. the letters without accents or case, where blanks and punctuation sort
//      before digits and digits before letters (ß, æ and œ count as ss, ae, oe);
//   2. accents (the plain letter first);
//   3. case (lower case first), skipped under NORM_IGNORECASE;
//   4. the code units themselves, so that only equal texts compare equal
//      (under NORM_IGNORECASE, texts equal but for case).
// A null BSTR is the empty text. For the upper-case GUID texts of object ids
// this order is the plain character order.
#include <cstdint>
#include <string>
#include <vector>

#include "orvane/com/ptr.h"
#include "orvane/os/locale.h"
#include "variant_internal.h"

namespace {

struct Weight {
  std::uint32_t primary;
  std::uint16_t accent;
  std::uint8_t upper;
};

// Base letters of U+00C0..U+017F ('\0': not a letter, '*': an expansion).
constexpr char kLatinBase[] =
    // C0-DF
    "aaaaaa*ceeeeiiii" "dnooooo\0ouuuuyt*"
    // E0-FF
    "aaaaaa*ceeeeiiii" "dnooooo\0ouuuuyty"
    // 100-17F
    "aaaaaaccccccccdd" "ddeeeeeeeeeegggg" "gggghhhhiiiiiiii" "ii**jjkkklllllll"
    "lllnnnnnnnnnoooo" "oo**rrrrrrssssss" "ssttttttuuuuuuuu" "uuuuwwyyyzzzzzzs";

enum Class : std::uint32_t { kSymbol = 1u << 24, kDigit = 2u << 24, kLetter = 3u << 24, kOtherLetter = 4u << 24 };

void weigh(char16_t c, std::vector<Weight>& out) {
  const char16_t lower = static_cast<char16_t>(orvane::os::to_lower(c));
  const std::uint8_t upper = lower != c ? 1 : 0;
  if (c < 0x80) {
    if (c >= u'0' && c <= u'9') return out.push_back({kDigit + (c - u'0'), 0, 0});
    if (lower >= u'a' && lower <= u'z') return out.push_back({kLetter + (lower - u'a'), 0, upper});
    return out.push_back({kSymbol + c, 0, 0});
  }
  if (c >= 0xC0 && c <= 0x17F) {
    const char base = kLatinBase[c - 0xC0];
    if (base == '*') {
      const char* pair = (lower == 0xDF) ? "ss" : (lower == 0xE6) ? "ae" : (lower == 0x153) ? "oe" : "ij";
      out.push_back({kLetter + static_cast<std::uint32_t>(pair[0] - 'a'), lower, upper});
      out.push_back({kLetter + static_cast<std::uint32_t>(pair[1] - 'a'), lower, upper});
      return;
    }
    if (base) return out.push_back({kLetter + static_cast<std::uint32_t>(base - 'a'), lower, upper});
    return out.push_back({kSymbol + c, 0, 0});  // × and ÷
  }
  if (c < 0xC0 || (c >= 0x2000 && c < 0x2C00) || (c >= 0x3000 && c < 0x3040))
    return out.push_back({kSymbol + c, 0, 0});
  return out.push_back({kOtherLetter + lower, 0, upper});
}

std::vector<Weight> weights(std::u16string_view s) {
  std::vector<Weight> w;
  w.reserve(s.size());
  for (char16_t c : s) weigh(c, w);
  return w;
}

template <typename Key>
int compare_level(const std::vector<Weight>& a, const std::vector<Weight>& b, Key key) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto x = key(a[i]), y = key(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int compare_text(std::u16string_view a, std::u16string_view b, bool ignore_case) {
  const auto wa = weights(a), wb = weights(b);
  if (int r = compare_level(wa, wb, [](const Weight& w) { return w.primary; })) return r;
  if (int r = compare_level(wa, wb, [](const Weight& w) { return w.accent; })) return r;
  if (!ignore_case)
    if (int r = compare_level(wa, wb, [](const Weight& w) { return w.upper; })) return r;
  if (ignore_case) {
    const std::u16string la = orvane::os::to_lower(a), lb = orvane::os::to_lower(b);
    return la.compare(lb) < 0 ? -1 : la == lb ? 0 : 1;
  }
  return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
}

HRESULT to_varcmp(int r) { return r < 0 ? VARCMP_LT : r == 0 ? VARCMP_EQ : VARCMP_GT; }

// ---------------------------------------------------------------- VarCmp

bool is_integral(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: case VT_BOOL: case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4:
    case VT_INT: case VT_UINT: case VT_I8: case VT_UI8:
      return true;
    default:
      return false;
  }
}

__int128 integral_value(const VARIANT& v) {
  switch (v.vt) {
    case VT_BOOL: return v.boolVal;
    case VT_I1: return v.cVal;
    case VT_UI1: return v.bVal;
    case VT_I2: return v.iVal;
    case VT_UI2: return v.uiVal;
    case VT_I4: return v.lVal;
    case VT_UI4: return v.ulVal;
    case VT_INT: return v.intVal;
    case VT_UINT: return v.uintVal;
    case VT_I8: return v.llVal;
    case VT_UI8: return v.ullVal;
    default: return 0;
  }
}

double real_value(const VARIANT& v) {
  switch (v.vt) {
    case VT_R4: return v.fltVal;
    case VT_R8: return v.dblVal;
    case VT_DATE: return v.date;
    default: return static_cast<double>(integral_value(v));
  }
}

bool is_number(VARTYPE vt) { return is_integral(vt) || vt == VT_R4 || vt == VT_R8 || vt == VT_DATE; }

}  // namespace

HRESULT VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID, ULONG dwFlags) {
  return to_varcmp(compare_text(orvane::com::bstr_view(bstrLeft), orvane::com::bstr_view(bstrRight),
                                (dwFlags & NORM_IGNORECASE) != 0));
}

HRESULT VarCmp(const VARIANT* pvarLeft, const VARIANT* pvarRight, LCID lcid, ULONG dwFlags) {
  if (!pvarLeft || !pvarRight) return E_INVALIDARG;
  using orvane::com::detail::is_valid_vartype;
  if (!is_valid_vartype(pvarLeft->vt) || !is_valid_vartype(pvarRight->vt)) return DISP_E_BADVARTYPE;
  orvane::com::Variant l, r;
  HRESULT hr = VariantCopyInd(l.put(), pvarLeft);
  if (SUCCEEDED(hr)) hr = VariantCopyInd(r.put(), pvarRight);
  if (FAILED(hr)) return hr;
  const VARTYPE lt = l.vt(), rt = r.vt();
  if (lt == VT_NULL || rt == VT_NULL) return VARCMP_NULL;
  const bool ltext = lt == VT_BSTR, rtext = rt == VT_BSTR;
  if (ltext || rtext) {
    // Text against empty compares with the empty text; text is greater than
    // any number.
    if ((ltext || lt == VT_EMPTY) && (rtext || rt == VT_EMPTY))
      return VarBstrCmp(ltext ? l->bstrVal : nullptr, rtext ? r->bstrVal : nullptr, lcid, dwFlags);
    if (is_number(ltext ? rt : lt)) return ltext ? VARCMP_GT : VARCMP_LT;
    return DISP_E_TYPEMISMATCH;
  }
  if (!is_number(lt) || !is_number(rt)) return DISP_E_TYPEMISMATCH;
  if (is_integral(lt) && is_integral(rt)) {
    const __int128 a = integral_value(*l.get()), b = integral_value(*r.get());
    return a < b ? VARCMP_LT : a == b ? VARCMP_EQ : VARCMP_GT;
  }
  const double a = real_value(*l.get()), b = real_value(*r.get());
  return a < b ? VARCMP_LT : a > b ? VARCMP_GT : VARCMP_EQ;
}
