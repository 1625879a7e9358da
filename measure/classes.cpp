// The classes the measurement and magnetic tools build, with their creators.
#include <span>

#include <orvane/com/factory.h>

#include <Ondrel/measure.h>

#include "drav/measure/MagneticClasses.h"
#include "drav/measure/CoordinateTool.h"
#include "drav/measure/WMMIsolineGPFunction.h"
#include "drav/measure/Units.h"

namespace drav::classes {

// Returns a view of one constant table that pairs class identifiers with the functions creating
// their objects, for unit conversion, the magnetic model and the coordinate tool. Calling it
// creates no object. A class missing from the table is missing from the span, and a creator must
// fit the function type that ClassEntry holds.
std::span<const orvane::com::ClassEntry> measure() {
  using namespace drav::measure;
  // Static storage lets the function return a view: the span owns nothing and would dangle over an
  // ordinary local array. Its length comes from the array type, so a new row needs no separate
  // count.
  static constexpr orvane::com::ClassEntry kClasses[] = {
      // Unit conversion and rounding.
      {CLSID_UnitConversion, CreateUnitConversion},
      {CLSID_UnitConversionsCollection, CreateUnitConversionsCollection},
      {CLSID_UnitsConverter, CreateUnitsConverter},
      {CLSID_Interval, CreateInterval},
      {CLSID_Mapping, CreateMapping},
      {CLSID_IntervalMappings, CreateIntervalMappings},
      {CLSID_RoundingRule, CreateRoundingRule},
      {CLSID_RoundingRulesCollection, CreateRoundingRulesCollection},
      {CLSID_RoundedValue, CreateRoundedValue},
      {CLSID_UnitsRounder, CreateUnitsRounder},
      {CLSID_UnitsRounderCollection, CreateUnitsRounderCollection},
      {CLSID_FieldToConversionMapping, CreateFieldToConversionMapping},
      {CLSID_FieldToConversionMappingCollection, CreateFieldToConversionMappingCollection},
      // The magnetic model.
      {CLSID_WMMUtility, CreateWMMUtility},
      {CLSID_MagneticElements, CreateMagneticElements},
      {CLSID_EnumMagneticElements, CreateEnumMagneticElements},
      {CLSID_WMMCalculator, CreateWMMCalculator},
      {CLSID_WMMIsolineGPFunction, CreateWMMIsolineGPFunction},
      // Coordinate tool.
      {CLSID_CoordinateTool, CreateCoordinateTool},
  };
  return kClasses;
}

}  // namespace drav::classes
