// The classes the utility facade builds, with their creators.
#include <span>

#include <orvane/com/factory.h>

#include <Ondrel/utils.h>

#include "drav/core/DRAVUtils.h"
#include "drav/utils/AreaOfInterestBases.h"
#include "drav/utils/UtilityHelpers.h"

namespace drav::classes {

// Pairs class IDs with the functions that create their objects and hands the table out as a span.
// The two halves of an entry must belong together, as nothing here compares them. The data-source
// container itself asks CoCreateInstance for CLSID_ElementArray while it is being built.
std::span<const orvane::com::ClassEntry> utils() {
  using namespace drav::helpers;
  // Static storage is required: the span holds a pointer and a length, not the entries, and would
  // dangle if the array ended with the call.
  static constexpr orvane::com::ClassEntry kClasses[] = {
      {CLSID_DRAVUtils, drav::core::CreateDRAVUtils},
      {CLSID_BSTRArray, CreateBSTRArray},
      {CLSID_EnumDatasetName, CreateEnumDatasetName},
      {CLSID_FeatureClassArray, CreateFeatureClassArray},
      {CLSID_FeatureClassNameArray, CreateFeatureClassNameArray},
      {CLSID_IntegerSet, CreateIntegerSet},
      {CLSID_ElementArray, CreateElementArray},
      {CLSID_VornApplicationProperties, CreateVornApplicationProperties},
      {CLSID_SingleFeatureAreaOfInterest, drav::utils::CreateSingleFeatureAreaOfInterest},
      {CLSID_MapAreaOfInterest, drav::utils::CreateMapAreaOfInterest},
      {CLSID_FeatureInLayerAreaOfInterest, drav::utils::CreateFeatureInLayerAreaOfInterest},
      {CLSID_AreaOfInterestDataSourceInfo, drav::utils::CreateAreaOfInterestDataSourceInfo},
      {CLSID_VornAppAreaOfInterestDataSourceContainer, drav::utils::CreateVornAppAreaOfInterestDataSourceContainer},
  };
  return kClasses;
}

}  // namespace drav::classes
