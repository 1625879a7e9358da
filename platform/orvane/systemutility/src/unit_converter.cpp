// The unit converter: every unit is a number of metres, so a conversion is
// one multiplication and one division. Registered with the runtime's
// built-in class table when the library is loaded.
#include <cmath>
#include <numbers>

#include "orvane/com/activation.h"
#include "orvane/com/factory.h"
#include "orvane/systemutility/interfaces.h"
#include "orvane/com/class_server.h"
#include "orvane/systemutility/idl/registration.h"

namespace orvane::systemutility {
namespace {

// Metres per unit, by code; 0 for a code that is no unit of length.
double metres_per(halvexUnits unit) {
  constexpr double inch = 0.0254;
  switch (unit) {
    case halvexInches:
      return inch;
    case halvexPoints:
      return inch / 72.0;
    case halvexFeet:
      return 12 * inch;
    case halvexYards:
      return 36 * inch;
    case halvexMiles:
      return 5280 * 12 * inch;
    case halvexNauticalMiles:
      return 1852.0;
    case halvexMillimeters:
      return 0.001;
    case halvexCentimeters:
      return 0.01;
    case halvexMeters:
      return 1.0;
    case halvexKilometers:
      return 1000.0;
    case halvexDecimeters:
      return 0.1;
    case halvexDecimalDegrees:
      return 2 * std::numbers::pi * 6378137.0 / 360.0;
    default:
      return 0.0;
  }
}

class UnitConverter final
    : public com::ComObject<UnitConverter, IUnitConverter, com::SupportErrorInfo<IUnitConverter>> {
 public:
  HRESULT ConvertUnits(double value, halvexUnits inUnits, halvexUnits outUnits, double* result) override {
    if (!result) return E_POINTER;
    const double from = metres_per(inUnits), to = metres_per(outUnits);
    if (from == 0.0 || to == 0.0)
      return com::report_error(E_INVALIDARG, u"The unit is not one the converter knows.", u"UnitConverter",
                               IUnitConverter::iid);
    double converted = value;
    if (inUnits != outUnits) {
      converted = value * from / to;
      // A product beyond the range that the quotient brings back in.
      if (!std::isfinite(converted)) converted = value * (from / to);
    }
    if (std::isfinite(value) && !std::isfinite(converted)) {
      *result = 0.0;
      return com::report_error(DISP_E_OVERFLOW, u"The converted value is out of range of a double.", u"UnitConverter",
                               IUnitConverter::iid);
    }
    *result = converted;
    return S_OK;
  }
};

[[maybe_unused]] const bool registered = [] {
  com::register_builtin_class(CLSID_UnitConverter, PROGID_UnitConverter, com::creator<UnitConverter>);
  return true;
}();

}  // namespace

HRESULT create_systemutility_object(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid != CLSID_UnitConverter) return CLASS_E_CLASSNOTAVAILABLE;
  return com::creator<UnitConverter>(nullptr, riid, ppv);
}

}  // namespace orvane::systemutility

// The library's exports: its classes registered in the hive and served from there.
ORVANE_CLASS_SERVER(orvaneSystemUtilityClasses)
