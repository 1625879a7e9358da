// The rounded value: a value split into a signed whole part and a signed
// fractional part, each with its unit code, and the display settings that
// turn the parts into text ("." is always the decimal separator).
//
// The fractional part counts units of the last shown decimal (one unit) or
// whole units of a second unit (feet and inches). SetValue does not carry:
// 2.999 with two digits keeps Integer 2 and Fractional 100, whose texts read
// "2" and "1" ("2.1") while Value gives 3.0. Callers that want the carry
// round through a rounding rule, whose mapping tables make it.
#include <cmath>
#include <cstdint>
#include <string>

#include <Ondrel/measure.h>

#include "drav/measure/Units.h"
#include "units_object.h"

namespace drav::measure {

using detail::Bstr;
using detail::put_out;

namespace {

// Ten to the power n by repeated squaring from 1.0; 1 / 10^-n below zero.
double power_of_ten(LONG n) {
  if (n < 0) return 1.0 / power_of_ten(n == INT32_MIN ? INT32_MAX : -n);
  double result = 1.0, base = 10.0;
  for (auto e = static_cast<std::uint32_t>(n); e; e >>= 1) {
    if (e & 1) result *= base;
    base *= base;
  }
  return result;
}

// Half up: floor when the part above it is below one half, else ceil.
LONG round_half_up(double v) {
  const double f = std::floor(v);
  return detail::to_int32(v - f < 0.5 ? f : std::ceil(v));
}

class CRoundedValue final : public detail::UnitsObject<CRoundedValue, IRoundedValue> {
 public:
  static constexpr const char* kProgId = PROGID_RoundedValue_UTF8;

  ONDREL_DECLARE_IRoundedValue

 private:
  // "-" alone for a negative value above -1; the whole part is written when
  // it is not zero or the leading zero is kept.
  std::string integer_text() const {
    std::string text = integer_ == 0 && fractional_ < 0 ? "-" : "";
    if (leading_zero_ || integer_ != 0) text += std::to_string(integer_);
    return text;
  }

  // |Fractional| padded with zeros in front to the digits of precision; the
  // zeros at its end go unless they are kept.
  std::string fractional_text() const {
    std::string text = std::to_string(std::llabs(static_cast<long long>(fractional_)));
    if (digits_ > 0 && text.size() < static_cast<size_t>(digits_)) text.insert(0, digits_ - text.size(), '0');
    if (!trailing_zeros_) {
      const size_t last = text.find_last_not_of('0');
      text.erase(last == std::string::npos ? 0 : last + 1);
    }
    return text;
  }

  template <typename Text>
  static HRESULT text_out(BSTR* out, const Text& text) {
    if (!out) return E_POINTER;
    *out = Bstr(text).detach();
    return *out ? S_OK : E_OUTOFMEMORY;
  }

  LONG integer_ = 0, integer_units_ = -1;
  LONG fractional_ = 0, fractional_units_ = -1;
  LONG digits_ = -1;
  DOUBLE precision_ = -1.0;
  VARIANT_BOOL leading_zero_ = VARIANT_FALSE, trailing_zeros_ = VARIANT_FALSE;
};

HRESULT CRoundedValue::put_DigitsOfPrecision(INT newVal) { return digits_ = newVal, S_OK; }

HRESULT CRoundedValue::put_Precision(DOUBLE newVal) { return precision_ = newVal, S_OK; }

HRESULT CRoundedValue::SetValue(DOUBLE dValue, LONG eUnits) {
  const int sign = dValue < 0 ? -1 : 1;
  const double a = std::fabs(dValue);
  const double w = std::floor(a);
  integer_ = detail::to_int32(w * sign);
  fractional_ = detail::to_int32(static_cast<double>(round_half_up(power_of_ten(digits_) * (a - w))) * sign);
  integer_units_ = fractional_units_ = eUnits;
  return S_OK;
}

HRESULT CRoundedValue::SetInteger(INT iValue, LONG eUnits) {
  integer_ = iValue, integer_units_ = eUnits;
  return S_OK;
}

HRESULT CRoundedValue::SetFractional(INT iValue, LONG eUnits) {
  fractional_ = iValue, fractional_units_ = eUnits;
  return S_OK;
}

HRESULT CRoundedValue::get_Integer(INT* pVal) { return put_out(pVal, static_cast<INT>(integer_)); }

HRESULT CRoundedValue::get_IntegerUnits(LONG* pVal) { return put_out(pVal, integer_units_); }

HRESULT CRoundedValue::get_Fractional(INT* pVal) { return put_out(pVal, static_cast<INT>(fractional_)); }

HRESULT CRoundedValue::get_FractionalUnits(LONG* pVal) { return put_out(pVal, fractional_units_); }

HRESULT CRoundedValue::get_IntegerString(BSTR* pVal) { return text_out(pVal, integer_text()); }

HRESULT CRoundedValue::get_FractionalString(BSTR* pVal) { return text_out(pVal, fractional_text()); }

HRESULT CRoundedValue::get_ValueString(BSTR* pVal) {
  std::string text = integer_text();
  if (std::string fraction = fractional_text(); !fraction.empty()) text += "." + fraction;
  return text_out(pVal, text);
}

// The delimiter is written also when the fractional text is empty.
HRESULT CRoundedValue::GetDelimitedValueString(BSTR sDelim, BSTR* sDelimValue) {
  if (!sDelimValue) return E_POINTER;
  std::u16string text = orvane::com::to_u16(integer_text());
  text += orvane::com::bstr_view(sDelim);
  text += orvane::com::to_u16(fractional_text());
  return text_out(sDelimValue, text);
}

HRESULT CRoundedValue::put_PreserveLeadingZero(VARIANT_BOOL newVal) { return leading_zero_ = newVal, S_OK; }

HRESULT CRoundedValue::put_PreserveTrailingZeros(VARIANT_BOOL newVal) { return trailing_zeros_ = newVal, S_OK; }

// Whatever the units of the two parts.
HRESULT CRoundedValue::get_Value(DOUBLE* pVal) {
  return put_out(pVal, fractional_ / power_of_ten(digits_) + integer_);
}

}  // namespace

HRESULT CreateRoundedValue(IUnknown* o, REFIID r, void** p) { return orvane::com::creator<CRoundedValue>(o, r, p); }

}  // namespace drav::measure
