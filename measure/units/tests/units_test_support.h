// Shared by the unit conversion and rounding tests: the thirteen classes
// served by the runtime itself (so that CoCreateInstance finds them without
// a registered library), typed creation, the error information a call left,
// and SAFEARRAY helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Ondrel/measure.h>
#include <drav/testing/error_info.h>
#include <orvane/com/activation.h>
#include <orvane/com/object.h>
#include <orvane/com/testing.h>

#include "drav/measure/Units.h"

namespace drav::measure::testing {

using orvane::com::Bstr;
using orvane::com::ComPtr;

struct UnitsClass {
  const CLSID* clsid;
  const char16_t* progid;
  orvane::com::ClassCreateFn create;
};

inline const std::vector<UnitsClass>& units_classes() {
  static const std::vector<UnitsClass> classes = {
      {&CLSID_UnitConversion, u"OndrelCOM.UnitConversion.1", CreateUnitConversion},
      {&CLSID_UnitConversionsCollection, u"OndrelCOM.UnitConversionsCollection", CreateUnitConversionsCollection},
      {&CLSID_UnitsConverter, u"Tollary.UnitsConverter.1", CreateUnitsConverter},
      {&CLSID_Interval, u"OndrelCOM.Interval.1", CreateInterval},
      {&CLSID_Mapping, u"OndrelCOM.Mapping.1", CreateMapping},
      {&CLSID_IntervalMappings, u"OndrelCOM.IntervalMappings.1", CreateIntervalMappings},
      {&CLSID_RoundingRule, u"OndrelCOM.RoundingRule.1", CreateRoundingRule},
      {&CLSID_RoundingRulesCollection, u"OndrelCOM.RoundingRulesCollect.1", CreateRoundingRulesCollection},
      {&CLSID_RoundedValue, u"OndrelCOM.RoundedValue.1", CreateRoundedValue},
      {&CLSID_UnitsRounder, u"OndrelCOM.UnitsRounder.1", CreateUnitsRounder},
      {&CLSID_UnitsRounderCollection, u"OndrelCOM.UnitsRounderCollecti.1", CreateUnitsRounderCollection},
      {&CLSID_FieldToConversionMapping, u"OndrelCOM.FieldToConversionMap.1", CreateFieldToConversionMapping},
      {&CLSID_FieldToConversionMappingCollection, u"OndrelCOM.FieldToConversionMappi",
       CreateFieldToConversionMappingCollection},
  };
  return classes;
}

// The classes served by the runtime for the whole test program.
inline void serve_units_classes() {
  static const bool done = [] {
    for (const UnitsClass& c : units_classes()) orvane::com::register_builtin_class(*c.clsid, c.progid, c.create);
    return true;
  }();
  (void)done;
}

template <typename I>
ComPtr<I> make(REFCLSID clsid) {
  serve_units_classes();
  ComPtr<I> p;
  EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, I::iid, p.put_void()));
  return p;
}

// What the last failing call left as error information (consumed).
struct ErrorInfo {
  std::string description;
  std::string source;
  GUID iid = GUID_NULL;
};
inline ErrorInfo take_error() {
  const drav::testing::ErrorInfoRecord r = drav::testing::take_error_info();
  return {orvane::com::to_utf8(r.description), orvane::com::to_utf8(r.source), r.iid};
}
inline void clear_error() { SetErrorInfo(0, nullptr); }

// A one-dimensional array of doubles from `lower`.
inline SAFEARRAY* doubles(const std::vector<double>& values, LONG lower = 0) {
  SAFEARRAY* a = SafeArrayCreateVector(VT_R8, lower, static_cast<ULONG>(values.size()));
  for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) {
    LONG at = lower + i;
    double v = values[static_cast<size_t>(i)];
    SafeArrayPutElement(a, &at, &v);
  }
  return a;
}

// The elements of an array of strings, or of 32-bit integers; the array is destroyed.
inline std::vector<std::string> strings_of(SAFEARRAY* a) {
  std::vector<std::string> out;
  LONG lo = 0, hi = -1;
  SafeArrayGetLBound(a, 1, &lo);
  SafeArrayGetUBound(a, 1, &hi);
  for (LONG i = lo; i <= hi; ++i) {
    BSTR b = nullptr;
    SafeArrayGetElement(a, &i, &b);
    out.push_back(Bstr::attach(b).utf8());
  }
  SafeArrayDestroy(a);
  return out;
}
inline std::vector<LONG> integers_of(SAFEARRAY* a) {
  std::vector<LONG> out;
  LONG lo = 0, hi = -1;
  SafeArrayGetLBound(a, 1, &lo);
  SafeArrayGetUBound(a, 1, &hi);
  for (LONG i = lo; i <= hi; ++i) {
    LONG v = 0;
    SafeArrayGetElement(a, &i, &v);
    out.push_back(v);
  }
  SafeArrayDestroy(a);
  return out;
}

}  // namespace drav::measure::testing
