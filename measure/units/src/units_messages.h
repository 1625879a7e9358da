// The English texts that the unit conversion and rounding classes put into
// error information. The library's string table has no entries for them
// yet (string-table id: none); once it has, each constant is looked up by
// its id there instead, and the texts below stay as the fallback.
#pragma once

#include <string_view>

namespace drav::measure::messages {

// Unit conversions and the converter.
inline constexpr std::string_view kConversionIdTaken = "ERROR: IUnitConversion with matching id already added.";
inline constexpr std::string_view kInvalidIndex = "ERROR: Invalid index!";
inline constexpr std::string_view kInvalidConversionId = "Invalid conversion ID";
inline constexpr std::string_view kConversionOverflow = "The converted value is out of range of a double";
inline constexpr std::string_view kUnknownError = "ERROR: Unknown error from object implementing interface IID ";

// Rounding rules.
inline constexpr std::string_view kNoConversionCollection =
    "ERROR: Bad pointer refference to IUnitConversionsCollection!";
inline constexpr std::string_view kRuleIdUnreadable = "Could not retrieve id for rounding rule.";
inline constexpr std::string_view kRuleIdTaken = "ERROR: IRoundingRule with matching id already added.";

// The units rounder and its collection.
inline constexpr std::string_view kMismatchingUnits = "ERROR: Mismatching units detected from rounding rule.";
inline constexpr std::string_view kOutsideRuleDomain = "ERROR: Value fell outside of rounding rule domain.";
inline constexpr std::string_view kOutsideMappingDomain = "ERROR: Value to be rounded fell outside domain of mapping.";
inline constexpr std::string_view kRounderIdTaken = "A unit rounder with the specified ID has already been added.";

// Field-to-conversion mappings.
inline constexpr std::string_view kMappingNameUnreadable = "Could not retrieve name for field converions mapping.";

}  // namespace drav::measure::messages
