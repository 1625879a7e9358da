// The units rounder, which applies a rounding rule to doubles, and the
// collection that keeps rounders under IDs chosen by the caller.
//
// NOTES ON THE DESIGN
//
// Initialize reads every interval of a rule, with its primary and secondary
// interval mappings and its conversion, into plain data (RoundingInterval
// and MappingTable below); the rounder never looks at the rule objects
// again, so later changes to them have no effect. Initialize appends: the
// intervals of an earlier rule stay in front and are found first.
//
// Round picks the first interval that contains the value (compared as
// doubles) and produces a new rounded value:
//   - one unit (the interval's result units are the rounder's units): the
//     value is mapped through the primary table and split by the rounded
//     value itself;
//   - two units (feet and inches): the whole part comes from the primary
//     table, and the remainder, times the conversion factor, is mapped
//     through the secondary table into a whole number of the second unit,
//     unless the primary match was the carry entry (the last entry for a
//     value of at least zero, the first for a negative one), which already
//     rounded up to the next whole unit.
//
// A mapping table reads its bounds in integer millionths of the table's
// decade (10^-ceil(log10 precision)), so that bounds written as decimals
// compare as the client meant them. The millionths are kept as integral
// doubles, never as 32-bit integers: a catch-all bound of a few thousand
// units would not fit one.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <Ondrel/measure.h>

#include "drav/measure/Units.h"
#include "id_table.h"
#include "units_messages.h"
#include "units_object.h"

namespace drav::measure {

using detail::ComPtr;
using detail::put_out;

namespace {

// Half up, kept as an integral double: floor when the part above it is
// below one half, else ceil.
double round_half_up(double v) {
  const double f = std::floor(v);
  return v - f < 0.5 ? f : std::ceil(v);
}

struct MappingEntry {
  double minimum = 0.0;
  double maximum = 0.0;
  bool minimum_inclusive = false;
  bool maximum_inclusive = false;
  double mapped = 0.0;
};

struct MappingTable {
  double decade = 1.0;  // F: the bounds are read in millionths of 1/F
  double precision = 0.0;
  LONG digits = 4;  // decimals shown; 4 when the precision's text yields none
  bool leading_zero = false;
  bool trailing_zeros = false;
  std::vector<MappingEntry> entries;  // ascending by minimum
};

// The table of a precision, without entries. The digits are the position of
// the last non-zero character among the first five after the decimal point
// of the precision written as "%g" does (0.25 gives 2, 0.125 gives 3, 1, 5
// and 10 give 1, 0 keeps 4).
MappingTable table_for(double precision) {
  MappingTable table;
  table.precision = precision;
  char text[64];
  std::snprintf(text, sizeof text, "%g", precision);
  const char* point = std::strchr(text, '.');
  const std::string tail = point ? std::string(point + 1) : std::string(text);
  for (size_t i = 0; i < tail.size() && i < 5; ++i)
    if (tail[i] != '0') table.digits = static_cast<LONG>(i + 1);
  if (precision > 0 && std::isfinite(precision)) {
    const double l = std::log10(precision);
    const LONG k = detail::to_int32(std::fabs(std::ceil(l)));
    for (LONG i = 0; i < k; ++i) table.decade *= l < 0 ? 10.0 : 0.1;
  }
  return table;
}

// The whole part of |x| in steps of 1/F, with the sign of x, and the rest.
struct Split {
  double whole;
  double remainder;
};
Split split_value(double x, double decade) {
  const double sign = x < 0 ? -1.0 : 1.0;
  const double whole = std::floor(std::fabs(x) * decade) * (1.0 / decade) * sign;
  return {whole, x - whole};
}

struct RoundingInterval {
  double minimum = 0.0;
  double maximum = 0.0;
  bool minimum_inclusive = false;
  bool maximum_inclusive = false;
  MappingTable primary;
  MappingTable secondary;
  double factor = 0.0;
  LONG result_units = -1;

  bool contains(double x) const {
    return (minimum_inclusive ? minimum <= x : minimum < x) && (maximum_inclusive ? x <= maximum : x < maximum);
  }
};

// Reading rule objects: a failing call raises the failing object's error
// text, which Initialize's boundary reports.
void read(HRESULT hr, IUnknown* object, REFIID iid) {
  if (FAILED(hr)) throw orvane::com::ComError(E_FAIL, DescribeComError(object, iid));
}
template <typename I>
void require(const ComPtr<I>& p) {
  if (!p) throw orvane::com::ComError(E_POINTER, "A rounding rule part is missing.");
}

MappingTable read_table(IIntervalMappings* mappings) {
  DOUBLE precision = 0.0;
  read(mappings->get_Precision(&precision), mappings, IID_IIntervalMappings);
  MappingTable table = table_for(precision);
  VARIANT_BOOL leading = VARIANT_FALSE, trailing = VARIANT_FALSE;
  INT count = 0;
  read(mappings->get_PreserveLeadingZero(&leading), mappings, IID_IIntervalMappings);
  read(mappings->get_PreserveTrailingZeros(&trailing), mappings, IID_IIntervalMappings);
  read(mappings->get_MappingCount(&count), mappings, IID_IIntervalMappings);
  table.leading_zero = leading != 0;
  table.trailing_zeros = trailing != 0;
  for (INT i = 0; i < count; ++i) {
    ComPtr<IMapping> mapping;
    read(mappings->get_Mapping(i, mapping.put()), mappings, IID_IIntervalMappings);
    require(mapping);
    MappingEntry entry;
    VARIANT_BOOL min_in = VARIANT_FALSE, max_in = VARIANT_FALSE;
    read(mapping->get_MapTo(&entry.mapped), mapping.get(), IID_IMapping);
    read(mapping->get_Min(&entry.minimum), mapping.get(), IID_IInterval);
    read(mapping->get_MinInclusive(&min_in), mapping.get(), IID_IInterval);
    read(mapping->get_Max(&entry.maximum), mapping.get(), IID_IInterval);
    read(mapping->get_MaxInclusive(&max_in), mapping.get(), IID_IInterval);
    entry.minimum_inclusive = min_in != 0;
    entry.maximum_inclusive = max_in != 0;
    table.entries.push_back(entry);
  }
  std::stable_sort(table.entries.begin(), table.entries.end(),
                   [](const MappingEntry& a, const MappingEntry& b) { return a.minimum < b.minimum; });
  return table;
}

enum class Mode { whole, fraction, value };

// Owns a SAFEARRAY until it is handed to the caller.
struct ArrayDeleter {
  void operator()(SAFEARRAY* a) const { SafeArrayDestroy(a); }
};
using ArrayHolder = std::unique_ptr<SAFEARRAY, ArrayDeleter>;

class CUnitsRounder final : public detail::UnitsObject<CUnitsRounder, IUnitsRounder> {
 public:
  static constexpr const char* kProgId = PROGID_UnitsRounder_UTF8;

  ONDREL_DECLARE_IUnitsRounder

 private:
  HRESULT initialize(IRoundingRule* rule) {
    INT count = 0;
    HRESULT hr = rule->get_IntervalCount(&count);
    if (FAILED(hr)) return error(hr, DescribeComError(rule, IID_IRoundingRule));
    units_ = -1;
    if (FAILED(hr = rule->get_Units(&units_))) return error(hr, DescribeComError(rule, IID_IRoundingRule));
    for (INT i = 0; i < count; ++i) {
      ComPtr<IInterval> interval;
      ComPtr<IIntervalMappings> primary, secondary;
      ComPtr<IUnitConversion> conversion;
      if (FAILED(hr = rule->get_Interval(i, interval.put())) ||
          FAILED(hr = rule->get_PrimaryIntervalMappings(i, primary.put())) ||
          FAILED(hr = rule->get_SecondaryIntervalMappings(i, secondary.put())) ||
          FAILED(hr = rule->get_Primary2SecondaryConversion(i, conversion.put())))
        return error(hr, DescribeComError(rule, IID_IRoundingRule));
      require(interval);
      require(primary);

      RoundingInterval record;
      LONG conversion_units = -1;
      if (conversion &&
          (FAILED(hr = conversion->get_Factor(&record.factor)) || FAILED(hr = conversion->get_To(&conversion_units))))
        return hr;
      VARIANT_BOOL min_in = VARIANT_FALSE, max_in = VARIANT_FALSE;
      read(interval->get_Min(&record.minimum), interval.get(), IID_IInterval);
      read(interval->get_MinInclusive(&min_in), interval.get(), IID_IInterval);
      read(interval->get_Max(&record.maximum), interval.get(), IID_IInterval);
      read(interval->get_MaxInclusive(&max_in), interval.get(), IID_IInterval);
      record.minimum_inclusive = min_in != 0;
      record.maximum_inclusive = max_in != 0;
      record.primary = read_table(primary.get());
      record.secondary = secondary ? read_table(secondary.get()) : table_for(0.0);
      record.result_units = secondary ? conversion_units : units_;
      if (record.result_units == -1) return error(E_FAIL, messages::kMismatchingUnits);
      intervals_.push_back(std::move(record));
    }
    return S_OK;
  }

  HRESULT round_in(const RoundingInterval& interval, double x, IRoundedValue* result) {
    const MappingTable& primary = interval.primary;
    HRESULT hr;
    if (FAILED(hr = result->put_DigitsOfPrecision(primary.digits)) ||
        FAILED(hr = result->put_Precision(primary.precision)) ||
        FAILED(hr = result->put_PreserveLeadingZero(primary.leading_zero ? 1 : 0)) ||
        FAILED(hr = result->put_PreserveTrailingZeros(primary.trailing_zeros ? 1 : 0)))
      return hr;
    if (interval.result_units == units_) return round_with(x, primary, units_, Mode::value, result);
    bool carried = false;
    if (FAILED(hr = round_with(x, primary, units_, Mode::whole, result, &carried))) return hr;
    if (carried) return result->SetFractional(0, interval.result_units);
    const Split split = split_value(x, primary.decade);
    return round_with(interval.factor * split.remainder, interval.secondary, interval.result_units, Mode::fraction,
                      result);
  }

  // Maps x through one table into the result. `carried` tells, in whole
  // mode, whether the match was the table's carry entry.
  HRESULT round_with(double x, const MappingTable& table, LONG units, Mode mode, IRoundedValue* result,
                     bool* carried = nullptr) {
    const double f = table.decade;
    const Split split = split_value(x, f);
    const double r = round_half_up(f * split.remainder * 1000000.0);
    const auto& entries = table.entries;
    for (size_t i = 0; i < entries.size(); ++i) {
      const MappingEntry& e = entries[i];
      const double a = round_half_up(e.minimum * f * 1000000.0);
      const double b = round_half_up(e.maximum * f * 1000000.0);
      if (!((e.minimum_inclusive ? a <= r : a < r) && (e.maximum_inclusive ? r <= b : r < b))) continue;
      const double v = e.mapped + split.whole;
      const double s = v < 0 ? -1.0 : 1.0;
      const INT n = detail::to_int32(std::floor(std::fabs(v)) * s);
      switch (mode) {
        case Mode::whole:
          if (carried) *carried = i == (x >= 0 ? entries.size() - 1 : 0);
          return result->SetInteger(n, units_);
        case Mode::fraction:
          return result->SetFractional(n, units);
        case Mode::value:
          return result->SetValue(v, units_);
      }
    }
    result->SetValue(0.0, -1);
    result->put_DigitsOfPrecision(-1);
    result->put_Precision(-1.0);
    return error(E_UNEXPECTED, messages::kOutsideMappingDomain);
  }

  struct Output {
    SAFEARRAY** out;
    VARTYPE vt;
  };

  // The frame of the array operations: outputs checked and set to null
  // (never freed: an [out] pointer holds nothing of the caller's), the input
  // checked (one dimension of doubles from 0), one Round per element into
  // `current_`, and `store` writing what it reads of the rounded value at
  // the element's index. On failure the new arrays are destroyed and the
  // outputs stay null.
  template <typename Store>
  HRESULT round_array(SAFEARRAY** values, std::initializer_list<Output> outputs, Store store) {
    bool missing = false;
    for (const Output& o : outputs) {
      if (o.out)
        *o.out = nullptr;
      else
        missing = true;
    }
    if (missing || !values || !*values) return E_POINTER;
    SAFEARRAY* input = *values;
    VARTYPE vt = VT_EMPTY;
    LONG lower = 0, upper = -1;
    if (SafeArrayGetDim(input) != 1 || FAILED(SafeArrayGetVartype(input, &vt)) || vt != VT_R8 ||
        FAILED(SafeArrayGetLBound(input, 1, &lower)) || lower != 0 || FAILED(SafeArrayGetUBound(input, 1, &upper)))
      return E_INVALIDARG;
    const ULONG count = static_cast<ULONG>(upper + 1);
    std::vector<ArrayHolder> arrays;
    std::vector<SAFEARRAY*> raw;
    for (const Output& o : outputs) {
      arrays.emplace_back(SafeArrayCreateVector(o.vt, 0, count));
      if (!arrays.back()) return E_OUTOFMEMORY;
      raw.push_back(arrays.back().get());
    }
    for (LONG i = 0; i < static_cast<LONG>(count); ++i) {
      DOUBLE value = 0.0;
      HRESULT hr = SafeArrayGetElement(input, &i, &value);
      if (FAILED(hr)) return hr;
      current_.reset();
      if (FAILED(hr = Round(value, current_.put()))) return hr;
      if (FAILED(hr = store(current_.get(), i, raw.data()))) return hr;
    }
    size_t k = 0;
    for (const Output& o : outputs) *o.out = arrays[k++].release();
    return S_OK;
  }

  LONG units_ = -1;
  std::vector<RoundingInterval> intervals_;
  ComPtr<IRoundedValue> current_;  // the value the array operations are at
};

HRESULT CUnitsRounder::Round(DOUBLE dValue, IRoundedValue** ipRoundedValue) {
  if (!ipRoundedValue) return E_POINTER;
  *ipRoundedValue = nullptr;
  return catching(
      "CUnitsRounder::Round(double, IRoundedValue *)",
      [&] {
        ComPtr<IRoundedValue> result;
        HRESULT hr = CoCreateInstance(CLSID_RoundedValue, nullptr, CLSCTX_ALL, IID_IRoundedValue, result.put_void());
        if (FAILED(hr)) return hr;
        if (!result) return E_NOINTERFACE;
        auto found = std::find_if(intervals_.begin(), intervals_.end(),
                                  [&](const RoundingInterval& i) { return i.contains(dValue); });
        if (found == intervals_.end()) return error(E_UNEXPECTED, messages::kOutsideRuleDomain);
        if (FAILED(hr = round_in(*found, dValue, result.get()))) return hr;
        *ipRoundedValue = result.detach();
        return S_OK;
      },
      "ERROR: ");
}

HRESULT CUnitsRounder::Initialize(IRoundingRule* ipRoundingRule) {
  if (!ipRoundingRule) return E_POINTER;
  return catching(
      "CUnitsRounder::Initialize(IRoundingRule *)", [&] { return initialize(ipRoundingRule); }, "ERROR: ");
}

HRESULT CUnitsRounder::RoundArrayForValuePairs(SAFEARRAY** pValues, SAFEARRAY** ppIntegers, SAFEARRAY** ppFractionals) {
  return round_array(pValues, {{ppIntegers, VT_INT}, {ppFractionals, VT_INT}},
                     [](IRoundedValue* v, LONG i, SAFEARRAY* const* out) {
                       INT whole = 0, fraction = 0;
                       HRESULT hr;
                       if (FAILED(hr = v->get_Integer(&whole)) || FAILED(hr = v->get_Fractional(&fraction)))
                         return hr;
                       if (FAILED(hr = SafeArrayPutElement(out[0], &i, &whole))) return hr;
                       return SafeArrayPutElement(out[1], &i, &fraction);
                     });
}

HRESULT CUnitsRounder::RoundArrayForUnitPairs(SAFEARRAY** pValues, SAFEARRAY** ppIntegers, SAFEARRAY** ppFractionals) {
  return round_array(pValues, {{ppIntegers, VT_I4}, {ppFractionals, VT_I4}},
                     [](IRoundedValue* v, LONG i, SAFEARRAY* const* out) {
                       LONG whole = 0, fraction = 0;
                       HRESULT hr;
                       if (FAILED(hr = v->get_IntegerUnits(&whole)) || FAILED(hr = v->get_FractionalUnits(&fraction)))
                         return hr;
                       if (FAILED(hr = SafeArrayPutElement(out[0], &i, &whole))) return hr;
                       return SafeArrayPutElement(out[1], &i, &fraction);
                     });
}

HRESULT CUnitsRounder::RoundArrayForStringPairs(SAFEARRAY** pValues, SAFEARRAY** ppIntegers,
                                                SAFEARRAY** ppFractionals) {
  return round_array(pValues, {{ppIntegers, VT_BSTR}, {ppFractionals, VT_BSTR}},
                     [](IRoundedValue* v, LONG i, SAFEARRAY* const* out) {
                       detail::Bstr whole, fraction;
                       HRESULT hr;
                       if (FAILED(hr = v->get_IntegerString(whole.put())) ||
                           FAILED(hr = v->get_FractionalString(fraction.put())))
                         return hr;
                       if (FAILED(hr = SafeArrayPutElement(out[0], &i, whole.get()))) return hr;
                       return SafeArrayPutElement(out[1], &i, fraction.get());
                     });
}

HRESULT CUnitsRounder::RoundArrayForValueStrings(SAFEARRAY** pValues, SAFEARRAY** ppValueStrings) {
  return round_array(pValues, {{ppValueStrings, VT_BSTR}}, [](IRoundedValue* v, LONG i, SAFEARRAY* const* out) {
    detail::Bstr text;
    if (HRESULT hr = v->get_ValueString(text.put()); FAILED(hr))
      return error(hr, DescribeComError(v, IID_IRoundedValue));
    return SafeArrayPutElement(out[0], &i, text.get());
  });
}

HRESULT CUnitsRounder::RoundArrayForDelimitedValueStrings(SAFEARRAY** pValues, BSTR sDelim,
                                                          SAFEARRAY** ppDelimValueStrings) {
  return round_array(pValues, {{ppDelimValueStrings, VT_BSTR}},
                     [sDelim](IRoundedValue* v, LONG i, SAFEARRAY* const* out) {
                       detail::Bstr text;
                       if (HRESULT hr = v->GetDelimitedValueString(sDelim, text.put()); FAILED(hr)) return hr;
                       return SafeArrayPutElement(out[0], &i, text.get());
                     });
}

class CUnitsRounderCollection final : public detail::UnitsObject<CUnitsRounderCollection, IUnitsRounderCollection> {
 public:
  static constexpr const char* kProgId = PROGID_UnitsRounderCollection_UTF8;

  ONDREL_DECLARE_IUnitsRounderCollection

 private:
  detail::IdTable<IUnitsRounder> table_;
};

HRESULT CUnitsRounderCollection::Add(LONG lID, IUnitsRounder* ipRounder) {
  if (!ipRounder) return E_POINTER;
  ComPtr<IUnitsRounder> present;
  HRESULT hr = FindRounder(lID, present.put());
  if (FAILED(hr)) return hr;
  if (present) return error(E_INVALIDARG, messages::kRounderIdTaken);
  return catching("CUnitsRounderCollection::Add(long, IUnitsRounder *)",
                  [&] { return table_.insert(lID, ipRounder) ? S_OK : E_UNEXPECTED; });
}

HRESULT CUnitsRounderCollection::get_Count(LONG* pVal) { return put_out(pVal, table_.count()); }

HRESULT CUnitsRounderCollection::GetRounder(LONG lIndex, LONG* lID, IUnitsRounder** ipRounder) {
  if (!lID || !ipRounder) return E_POINTER;
  *lID = -1;
  *ipRounder = nullptr;
  if (!table_.valid(lIndex)) return E_INVALIDARG;
  *lID = table_.at(lIndex).first;
  return table_.at(lIndex).second.copy_to(ipRounder);
}

// S_FALSE with a null output when the ID is absent.
HRESULT CUnitsRounderCollection::FindRounder(LONG lID, IUnitsRounder** ipRounder) {
  if (!ipRounder) return E_POINTER;
  *ipRounder = nullptr;
  IUnitsRounder* found = table_.find(lID);
  if (!found) return S_FALSE;
  return ComPtr<IUnitsRounder>(found).copy_to(ipRounder);
}

}  // namespace

HRESULT CreateUnitsRounder(IUnknown* o, REFIID r, void** p) { return orvane::com::creator<CUnitsRounder>(o, r, p); }
HRESULT CreateUnitsRounderCollection(IUnknown* o, REFIID r, void** p) {
  return orvane::com::creator<CUnitsRounderCollection>(o, r, p);
}

}  // namespace drav::measure
