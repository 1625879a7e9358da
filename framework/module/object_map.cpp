// The class table of the components library and the naming rules of its
// registration scripts.
#include "object_map.h"

#include <algorithm>
#include <map>
#include <string_view>

// Creators of the classes built so far; each group's header declares them.
#include "object_map_creators.h"

namespace drav::framework {
namespace {

#define DRAV_ENTRY(name, creatable, create) {&CLSID_##name, #name, creatable, create}

const ObjectMapEntry kObjectMap[] = {
    DRAV_ENTRY(CloneHelper, true, DRAV_CREATOR_CloneHelper),
    DRAV_ENTRY(ComExceptionHandler, true, DRAV_CREATOR_ComExceptionHandler),
    DRAV_ENTRY(ComponentCategoryEnumerator, true, DRAV_CREATOR_ComponentCategoryEnumerator),
    DRAV_ENTRY(DummyMapSurround, true, DRAV_CREATOR_DummyMapSurround),
    DRAV_ENTRY(ErrorInformation, true, DRAV_CREATOR_ErrorInformation),
    DRAV_ENTRY(ExtensionArray, true, DRAV_CREATOR_ExtensionArray),
    DRAV_ENTRY(FieldToConversionMapping, true, DRAV_CREATOR_FieldToConversionMapping),
    DRAV_ENTRY(FieldToConversionMappingCollection, true, DRAV_CREATOR_FieldToConversionMappingCollection),
    DRAV_ENTRY(Mapping, true, DRAV_CREATOR_Mapping),
    DRAV_ENTRY(PersistStreamHelper, true, DRAV_CREATOR_PersistStreamHelper),
    DRAV_ENTRY(DRAVCatEnum, true, DRAV_CREATOR_DRAVCatEnum),
    DRAV_ENTRY(DRAVError, true, DRAV_CREATOR_DRAVError),
    DRAV_ENTRY(DRAVFrameworkEngineExtension, true, DRAV_CREATOR_DRAVFrameworkEngineExtension),
    DRAV_ENTRY(DRAVGPFunctionFactory, true, DRAV_CREATOR_DRAVGPFunctionFactory),
    DRAV_ENTRY(DRAVPropertySet, true, DRAV_CREATOR_DRAVPropertySet),
    DRAV_ENTRY(DRAVPropertyValue, true, DRAV_CREATOR_DRAVPropertyValue),
    DRAV_ENTRY(DRAVUtils, true, DRAV_CREATOR_DRAVUtils),
    DRAV_ENTRY(PropertyFolder, true, DRAV_CREATOR_PropertyFolder),
    DRAV_ENTRY(PropertyManager, true, DRAV_CREATOR_PropertyManager),
    DRAV_ENTRY(SelectionData, true, DRAV_CREATOR_SelectionData),
    DRAV_ENTRY(Stopwatch, true, DRAV_CREATOR_Stopwatch),
    DRAV_ENTRY(TestingUtils, true, DRAV_CREATOR_TestingUtils),
    DRAV_ENTRY(TopoOpHelper, true, DRAV_CREATOR_TopoOpHelper),
    DRAV_ENTRY(TraceDebugger, true, DRAV_CREATOR_TraceDebugger),
    DRAV_ENTRY(UninitializedDisplayHelper, true, DRAV_CREATOR_UninitializedDisplayHelper),
    DRAV_ENTRY(VBTrapperHelper, true, DRAV_CREATOR_VBTrapperHelper),
    DRAV_ENTRY(XMLFile, true, DRAV_CREATOR_XMLFile),
    DRAV_ENTRY(BSTRArray, true, DRAV_CREATOR_BSTRArray),
    DRAV_ENTRY(ElementArray, true, DRAV_CREATOR_ElementArray),
    DRAV_ENTRY(EnumDatasetName, true, DRAV_CREATOR_EnumDatasetName),
    DRAV_ENTRY(EnumElement, true, DRAV_CREATOR_EnumElement),
    DRAV_ENTRY(EnumMagneticElements, true, DRAV_CREATOR_EnumMagneticElements),
    DRAV_ENTRY(FeatureClassArray, true, DRAV_CREATOR_FeatureClassArray),
    DRAV_ENTRY(FeatureClassNameArray, true, DRAV_CREATOR_FeatureClassNameArray),
    DRAV_ENTRY(IntegerSet, true, DRAV_CREATOR_IntegerSet),
    DRAV_ENTRY(MapArray, true, DRAV_CREATOR_MapArray),
    DRAV_ENTRY(StorableArray, true, DRAV_CREATOR_StorableArray),
    DRAV_ENTRY(CoordinateTool, true, DRAV_CREATOR_CoordinateTool),
    DRAV_ENTRY(Interval, true, DRAV_CREATOR_Interval),
    DRAV_ENTRY(IntervalMappings, true, DRAV_CREATOR_IntervalMappings),
    DRAV_ENTRY(RoundedValue, true, DRAV_CREATOR_RoundedValue),
    DRAV_ENTRY(RoundingRule, true, DRAV_CREATOR_RoundingRule),
    DRAV_ENTRY(RoundingRulesCollection, true, DRAV_CREATOR_RoundingRulesCollection),
    DRAV_ENTRY(UnitConversion, true, DRAV_CREATOR_UnitConversion),
    DRAV_ENTRY(UnitConversionsCollection, true, DRAV_CREATOR_UnitConversionsCollection),
    DRAV_ENTRY(UnitsConverter, true, DRAV_CREATOR_UnitsConverter),
    DRAV_ENTRY(UnitsRounder, true, DRAV_CREATOR_UnitsRounder),
    DRAV_ENTRY(UnitsRounderCollection, true, DRAV_CREATOR_UnitsRounderCollection),
    DRAV_ENTRY(MagneticElements, true, DRAV_CREATOR_MagneticElements),
    DRAV_ENTRY(WMMCalculator, true, DRAV_CREATOR_WMMCalculator),
    DRAV_ENTRY(WMMIsolineGPFunction, true, DRAV_CREATOR_WMMIsolineGPFunction),
    DRAV_ENTRY(WMMUtility, true, DRAV_CREATOR_WMMUtility),
    DRAV_ENTRY(CDBRelationship, true, DRAV_CREATOR_CDBRelationship),
    DRAV_ENTRY(PCatPermission, true, DRAV_CREATOR_PCatPermission),
    DRAV_ENTRY(PCatPermissionCollection, true, DRAV_CREATOR_PCatPermissionCollection),
    DRAV_ENTRY(PCatPermissionManager, true, DRAV_CREATOR_PCatPermissionManager),
    DRAV_ENTRY(PCatClassVersionDatasetRelationship, true, DRAV_CREATOR_PCatClassVersionDatasetRelationship),
    DRAV_ENTRY(PCatClassVersionDatasetRelationshipCollection, true, DRAV_CREATOR_PCatClassVersionDatasetRelationshipCollection),
    DRAV_ENTRY(PCatEntryFileRelationship, true, DRAV_CREATOR_PCatEntryFileRelationship),
    DRAV_ENTRY(PCatEntryFileRelationshipCollection, true, DRAV_CREATOR_PCatEntryFileRelationshipCollection),
    DRAV_ENTRY(PCatEntryFileRelationshipManager, true, DRAV_CREATOR_PCatEntryFileRelationshipManager),
    DRAV_ENTRY(PCatEnvironment, true, DRAV_CREATOR_PCatEnvironment),
    DRAV_ENTRY(PDEnvironment, true, DRAV_CREATOR_PDEnvironment),
    DRAV_ENTRY(CKBFileVersionCollection, true, DRAV_CREATOR_CKBFileVersionCollection),
    DRAV_ENTRY(CKBFileDataManager, true, DRAV_CREATOR_CKBFileDataManager),
    DRAV_ENTRY(CKBFileCollection, true, DRAV_CREATOR_CKBFileCollection),
    DRAV_ENTRY(CKBDatabase, true, DRAV_CREATOR_CKBDatabase),
    DRAV_ENTRY(CKBDatabaseCollection, true, DRAV_CREATOR_CKBDatabaseCollection),
    DRAV_ENTRY(CKBDatabaseManager, true, DRAV_CREATOR_CKBDatabaseManager),
    DRAV_ENTRY(PLEnvironment, true, DRAV_CREATOR_PLEnvironment),
    DRAV_ENTRY(ProductManagerCollection, true, DRAV_CREATOR_ProductManagerCollection),
    DRAV_ENTRY(PNClassVersionQueryManager, true, DRAV_CREATOR_PNClassVersionQueryManager),
    DRAV_ENTRY(PNDatabaseManager, true, DRAV_CREATOR_PNDatabaseManager),
    DRAV_ENTRY(PNExtractionQuery, true, DRAV_CREATOR_PNExtractionQuery),
    DRAV_ENTRY(PNExtractionQueryCollection, true, DRAV_CREATOR_PNExtractionQueryCollection),
    DRAV_ENTRY(PNExtractionQueryManager, true, DRAV_CREATOR_PNExtractionQueryManager),
    DRAV_ENTRY(PNEnvironment, true, DRAV_CREATOR_PNEnvironment),
    DRAV_ENTRY(PNPublisher, true, DRAV_CREATOR_PNPublisher),
    DRAV_ENTRY(PNSQLStatement, true, DRAV_CREATOR_PNSQLStatement),
    DRAV_ENTRY(PNSQLStatementCollection, true, DRAV_CREATOR_PNSQLStatementCollection),
    DRAV_ENTRY(VornAppAreaOfInterestDataSourceContainer, true, DRAV_CREATOR_VornAppAreaOfInterestDataSourceContainer),
    DRAV_ENTRY(AreaOfInterestDataSourceInfo, true, DRAV_CREATOR_AreaOfInterestDataSourceInfo),
    DRAV_ENTRY(FeatureInLayerAreaOfInterest, true, DRAV_CREATOR_FeatureInLayerAreaOfInterest),
    DRAV_ENTRY(MapAreaOfInterest, true, DRAV_CREATOR_MapAreaOfInterest),
    DRAV_ENTRY(SingleFeatureAreaOfInterest, true, DRAV_CREATOR_SingleFeatureAreaOfInterest),
    DRAV_ENTRY(DRAVSQLStatement, true, DRAV_CREATOR_DRAVSQLStatement),
    DRAV_ENTRY(VornApplicationProperties, true, DRAV_CREATOR_VornApplicationProperties),
    DRAV_ENTRY(CDBToolVersion, false, DRAV_CREATOR_CDBToolVersion),
    DRAV_ENTRY(CDBToolVersionCollection, false, DRAV_CREATOR_CDBToolVersionCollection),
    DRAV_ENTRY(CDBToolVersionManager, false, DRAV_CREATOR_CDBToolVersionManager),
    DRAV_ENTRY(ProductionDatabase, false, DRAV_CREATOR_ProductionDatabase),
    DRAV_ENTRY(ProductLibrary, false, DRAV_CREATOR_ProductLibrary),
    DRAV_ENTRY(CDBRelationshipCollection, false, DRAV_CREATOR_CDBRelationshipCollection),
    DRAV_ENTRY(CKBModelVersion, false, DRAV_CREATOR_CKBModelVersion),
    DRAV_ENTRY(CKBModelVersionCollection, false, DRAV_CREATOR_CKBModelVersionCollection),
    DRAV_ENTRY(CKBModelVersionManager, false, DRAV_CREATOR_CKBModelVersionManager),
    DRAV_ENTRY(CDRModelVersionCollection, false, DRAV_CREATOR_CDRModelVersionCollection),
    DRAV_ENTRY(CDRModelVersion, false, DRAV_CREATOR_CDRModelVersion),
    DRAV_ENTRY(CDRModelVersionManager, false, DRAV_CREATOR_CDRModelVersionManager),
    DRAV_ENTRY(PCatID, false, DRAV_CREATOR_PCatID),
    DRAV_ENTRY(PCatSolution, false, DRAV_CREATOR_PCatSolution),
    DRAV_ENTRY(PCatSolutionCollection, false, DRAV_CREATOR_PCatSolutionCollection),
    DRAV_ENTRY(PCatSolutionManager, false, DRAV_CREATOR_PCatSolutionManager),
    DRAV_ENTRY(PCatClass, false, DRAV_CREATOR_PCatClass),
    DRAV_ENTRY(PCatClassCollection, false, DRAV_CREATOR_PCatClassCollection),
    DRAV_ENTRY(PCatClassManager, false, DRAV_CREATOR_PCatClassManager),
    DRAV_ENTRY(PCatSeries, false, DRAV_CREATOR_PCatSeries),
    DRAV_ENTRY(PCatSeriesCollection, false, DRAV_CREATOR_PCatSeriesCollection),
    DRAV_ENTRY(PCatSeriesManager, false, DRAV_CREATOR_PCatSeriesManager),
    DRAV_ENTRY(PCatProduct, false, DRAV_CREATOR_PCatProduct),
    DRAV_ENTRY(PCatProductCollection, false, DRAV_CREATOR_PCatProductCollection),
    DRAV_ENTRY(PCatProductManager, false, DRAV_CREATOR_PCatProductManager),
    DRAV_ENTRY(PCatInstanceCollection, false, DRAV_CREATOR_PCatInstanceCollection),
    DRAV_ENTRY(PCatInstance, false, DRAV_CREATOR_PCatInstance),
    DRAV_ENTRY(PCatInstanceManager, false, DRAV_CREATOR_PCatInstanceManager),
    DRAV_ENTRY(PCatAOI, false, DRAV_CREATOR_PCatAOI),
    DRAV_ENTRY(PCatAOICollection, false, DRAV_CREATOR_PCatAOICollection),
    DRAV_ENTRY(PCatAOIManager, false, DRAV_CREATOR_PCatAOIManager),
    DRAV_ENTRY(PCatClassVersionCollection, false, DRAV_CREATOR_PCatClassVersionCollection),
    DRAV_ENTRY(PCatClassVersion, false, DRAV_CREATOR_PCatClassVersion),
    DRAV_ENTRY(PCatClassVersionManager, false, DRAV_CREATOR_PCatClassVersionManager),
    DRAV_ENTRY(PCatEntryType, false, DRAV_CREATOR_PCatEntryType),
    DRAV_ENTRY(PCatEntryTypeCollection, false, DRAV_CREATOR_PCatEntryTypeCollection),
    DRAV_ENTRY(PCatEntryTypeManager, false, DRAV_CREATOR_PCatEntryTypeManager),
    DRAV_ENTRY(PCatRelationship, false, DRAV_CREATOR_PCatRelationship),
    DRAV_ENTRY(PCatRelationshipCollection, false, DRAV_CREATOR_PCatRelationshipCollection),
    DRAV_ENTRY(PCatRelationshipManager, false, DRAV_CREATOR_PCatRelationshipManager),
    DRAV_ENTRY(PCatEntryEventArgs, false, DRAV_CREATOR_PCatEntryEventArgs),
    DRAV_ENTRY(PCatClassVersionDatasetRelationshipManager, false, DRAV_CREATOR_PCatClassVersionDatasetRelationshipManager),
    DRAV_ENTRY(MTMaskingRule, false, DRAV_CREATOR_MTMaskingRule),
    DRAV_ENTRY(MTMaskingRuleCollection, false, DRAV_CREATOR_MTMaskingRuleCollection),
    DRAV_ENTRY(MTMaskingRuleManager, false, DRAV_CREATOR_MTMaskingRuleManager),
    DRAV_ENTRY(CDRInstance, false, DRAV_CREATOR_CDRInstance),
    DRAV_ENTRY(CDRInstanceCollection, false, DRAV_CREATOR_CDRInstanceCollection),
    DRAV_ENTRY(CDRInstanceManager, false, DRAV_CREATOR_CDRInstanceManager),
    DRAV_ENTRY(CKBFileVersion, false, DRAV_CREATOR_CKBFileVersion),
    DRAV_ENTRY(CKBFileVersionManager, false, DRAV_CREATOR_CKBFileVersionManager),
    DRAV_ENTRY(CKBFile, false, DRAV_CREATOR_CKBFile),
    DRAV_ENTRY(CKBFileManager, false, DRAV_CREATOR_CKBFileManager),
    DRAV_ENTRY(CKBModel, false, DRAV_CREATOR_CKBModel),
    DRAV_ENTRY(CKBModelCollection, false, DRAV_CREATOR_CKBModelCollection),
    DRAV_ENTRY(CKBModelManager, false, DRAV_CREATOR_CKBModelManager),
    DRAV_ENTRY(CKBSpatialRefCollection, false, DRAV_CREATOR_CKBSpatialRefCollection),
    DRAV_ENTRY(CKBSpatialRef, false, DRAV_CREATOR_CKBSpatialRef),
    DRAV_ENTRY(CKBSpatialRefManager, false, DRAV_CREATOR_CKBSpatialRefManager),
    DRAV_ENTRY(CKBUser, false, DRAV_CREATOR_CKBUser),
    DRAV_ENTRY(CKBUserCollection, false, DRAV_CREATOR_CKBUserCollection),
    DRAV_ENTRY(CKBUserManager, false, DRAV_CREATOR_CKBUserManager),
    DRAV_ENTRY(CKBDataset, false, DRAV_CREATOR_CKBDataset),
    DRAV_ENTRY(CKBDatasetCollection, false, DRAV_CREATOR_CKBDatasetCollection),
    DRAV_ENTRY(CKBDatasetManager, false, DRAV_CREATOR_CKBDatasetManager),
    DRAV_ENTRY(MLEntryCollection, false, DRAV_CREATOR_MLEntryCollection),
    DRAV_ENTRY(MLEntry, false, DRAV_CREATOR_MLEntry),
    DRAV_ENTRY(MLEntryManager, false, DRAV_CREATOR_MLEntryManager),
    DRAV_ENTRY(MLRelationship, false, DRAV_CREATOR_MLRelationship),
    DRAV_ENTRY(MLRelationshipCollection, false, DRAV_CREATOR_MLRelationshipCollection),
    DRAV_ENTRY(MLRelationshipManager, false, DRAV_CREATOR_MLRelationshipManager),
    DRAV_ENTRY(PCatScaleBandManager, false, DRAV_CREATOR_PCatScaleBandManager),
    DRAV_ENTRY(PNClassVersionQuery, false, DRAV_CREATOR_PNClassVersionQuery),
    DRAV_ENTRY(PNClassVersionQueryCollection, false, DRAV_CREATOR_PNClassVersionQueryCollection),
    DRAV_ENTRY(PNCustomObject, false, DRAV_CREATOR_PNCustomObject),
    DRAV_ENTRY(PNCustomObjectCollection, false, DRAV_CREATOR_PNCustomObjectCollection),
    DRAV_ENTRY(PNCustomObjectManager, false, DRAV_CREATOR_PNCustomObjectManager),
    DRAV_ENTRY(PNExtractionExclusion, false, DRAV_CREATOR_PNExtractionExclusion),
    DRAV_ENTRY(PNExtractionExclusionCollection, false, DRAV_CREATOR_PNExtractionExclusionCollection),
    DRAV_ENTRY(PNExtractionExclusionManager, false, DRAV_CREATOR_PNExtractionExclusionManager),
    DRAV_ENTRY(PNReplicationHistory, false, DRAV_CREATOR_PNReplicationHistory),
    DRAV_ENTRY(PNReplicationHistoryCollection, false, DRAV_CREATOR_PNReplicationHistoryCollection),
    DRAV_ENTRY(PNReplicationHistoryManager, false, DRAV_CREATOR_PNReplicationHistoryManager),
};

#undef DRAV_ENTRY

using namespace std::string_view_literals;

// Classes whose text is not "<name> Class".
const std::map<std::string_view, std::string_view> kTexts = {
    {"PropertyManager", "PropertyManager2 Class"},
    {"CDRModelVersionCollection", "CDRModelCollection Class"},
    {"VornAppAreaOfInterestDataSourceContainer", "AreaOfInterestDataSourceContainer Class"},
    {"MapAreaOfInterest", "DataFramewAreaOfInterest Class"},
    {"UninitializedDisplayHelper", "Uninitialized Display Helper"},
};

// Classes registered under other ProgIDs than the "OndrelCOM." rule gives:
// {versioned, version-independent}.
const std::map<std::string_view, std::pair<std::string_view, std::string_view>> kProgIds = {
    {"ExtensionArray", {"Pendrake.ExtensionArray.1", "Pendrake.ExtensionArray"}},
    {"DRAVCatEnum", {"DRAVLibrary.DRAVCatEnum.1", "DRAVLibrary.DRAVCatEnum"}},
    {"DRAVGPFunctionFactory", {"HALVEXDRAVOndrelCOM.DRAVGPFunctionFa.1", "HALVEXDRAVOndrelCOM.DRAVGPFunctionFact"}},
    {"DRAVUtils", {"DRAVLibrary.DRAVUtils.1", "DRAVLibrary.DRAVUtils"}},
    {"PropertyManager", {"OndrelCOM.PropertyManager2.1", "OndrelCOM.PropertyManager2"}},
    {"TopoOpHelper", {"DRAVLibrary.TopoOpHelper.1", "DRAVLibrary.TopoOpHelper"}},
    {"TraceDebugger", {"DRAVLibrary.TraceDebugger.1", "DRAVLibrary.TraceDebugger"}},
    {"UninitializedDisplayHelper", {"OndrelCOM.UninitializedDis.1", "OndrelCOM.UninitializedDis"}},
    {"VBTrapperHelper", {"DRAVLibrary.VBTrapperHelper.1", "DRAVLibrary.VBTrapperHelper"}},
    {"XMLFile", {"HALVEXDRAVOndrelCOM.XMLFile.1", "HALVEXDRAVOndrelCOM.XMLFile"}},
    {"EnumMagneticElements", {"HALVEXDRAVOndrelCOM.EnumMagneticElements.1", "HALVEXDRAVOndrelCOM.EnumMagneticElements"}},
    {"FeatureClassNameArray", {"OndrelCOM.FeatureClassNameArray.1", "OndrelCOM.FeatureClassNameArray"}},
    {"CoordinateTool", {"Mirrant2.CoordinateTool.1", "Mirrant2.CoordinateTool"}},
    {"UnitConversionsCollection", {"OndrelCOM.UnitConversion.1", "OndrelCOM.UnitConversionsCollection"}},
    {"MagneticElements", {"HALVEXDRAVOndrelCOM.MagneticElements.1", "HALVEXDRAVOndrelCOM.MagneticElements"}},
    {"WMMCalculator", {"HALVEXDRAVOndrelCOM.WMMCalculator.1", "HALVEXDRAVOndrelCOM.WMMCalculator"}},
    {"WMMIsolineGPFunction", {"HALVEXDRAVOndrelCOM.WMMIsolineGenera.1", "HALVEXDRAVOndrelCOM.WMMIsolineGenerato"}},
    {"WMMUtility", {"HALVEXDRAVOndrelCOM.WMMUtility.1", "HALVEXDRAVOndrelCOM.WMMUtility"}},
    {"CDRModelVersionCollection", {"OndrelCOM.CDRModelCollection.1", "OndrelCOM.CDRModelCollection"}},
    {"PCatPermissionCollection", {"OndrelCOM.PCatPermissionCollecti.1", "OndrelCOM.PCatPermissionCollection"}},
    {"PCatPermissionManager", {"OndrelCOM.PCatPermissionManager.1", "OndrelCOM.PCatPermissionManager"}},
    {"PCatScaleBandManager", {"Quillon.PCatScaleBandManager.1", "Quillon.PCatScaleBandManager"}},
    {"PNCustomObjectCollection", {"OndrelCOM.PNCustomObjectCollection.1", "OndrelCOM.PNCustomObjectCollection"}},
    {"PNCustomObjectManager", {"OndrelCOM.PNCustomObjectManager.1", "OndrelCOM.PNCustomObjectManager"}},
    {"PNSQLStatementCollection", {"OndrelCOM.PNSQLStatementCollect.1", "OndrelCOM.PNSQLStatementCollectio"}},
    {"VornAppAreaOfInterestDataSourceContainer", {"OndrelCOM.AreaOfInterestDataSo.1", "OndrelCOM.AreaOfInterestDataSour"}},
    {"MapAreaOfInterest", {"OndrelCOM.DataFramewAreaOfInte.1", "OndrelCOM.DataFramewAreaOfIntere"}},
    {"SingleFeatureAreaOfInterest", {"OndrelCOM.SingleFeatureAOI.1", "OndrelCOM.SingleFeatureAOI"}},
    {"VornApplicationProperties", {"OndrelCOM.VornApplicationPro.1", "OndrelCOM.VornApplicationPrope"}},
};

// Registered "Both"; DRAVSQLStatement registers no threading model at all.
constexpr std::string_view kFreeThreaded[] = {"ComExceptionHandler", "DRAVError", "PropertyFolder", "PropertyManager"};

constexpr std::string_view kNoAppId[] = {
    "CloneHelper", "ExtensionArray", "FieldToConversionMapping", "FieldToConversionMappingCollection",
    "PersistStreamHelper", "DRAVCatEnum", "ProductionDatabase", "ProductLibrary", "DRAVUtils", "Stopwatch",
    "TopoOpHelper", "TraceDebugger", "VBTrapperHelper", "BSTRArray", "StorableArray", "CoordinateTool",
    "RoundingRulesCollection", "CDBRelationship", "CKBModelVersion", "CKBModelVersionCollection",
    "CKBModelVersionManager", "CDRModelVersionCollection", "CDRModelVersion", "CDRModelVersionManager", "PCatAOI",
    "PDEnvironment", "CKBModel", "CKBModelCollection", "CKBModelManager", "CKBSpatialRefCollection",
    "CKBSpatialRefManager", "MLEntryCollection", "MLEntry", "MLEntryManager", "PLEnvironment",
    "ProductManagerCollection"};

constexpr std::string_view kProgrammable[] = {
    "FieldToConversionMapping", "FieldToConversionMappingCollection", "Mapping", "DRAVError",
    "UninitializedDisplayHelper", "Interval", "IntervalMappings", "RoundedValue", "RoundingRule",
    "RoundingRulesCollection", "UnitConversion", "UnitConversionsCollection", "UnitsConverter", "UnitsRounder",
    "UnitsRounderCollection"};

// The host's categories that some classes implement.
constexpr CATID kCatidAppExtension = make_guid("B56A7C45-83D4-11D2-A2E9-080009B6F22B");
constexpr CATID kCatidAppExtensionJIT = make_guid("4531C69D-DC07-11D2-9F2F-00C04F6BC69E");
constexpr CATID kCatidGPFunctionFactories = make_guid("FD939A4A-955D-4094-B440-77083E410F41");
constexpr CATID kCatidPublisher = make_guid("291D5731-BAED-4068-A8B6-D335F579D5E6");

template <std::size_t N>
bool listed(const std::string_view (&list)[N], std::string_view name) {
  return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

}  // namespace

std::span<const ObjectMapEntry> object_map() { return kObjectMap; }

ClassKeys class_keys(const ObjectMapEntry& entry) {
  const std::string_view name = entry.name;
  ClassKeys keys;
  auto text = kTexts.find(name);
  keys.description = text != kTexts.end() ? std::string(text->second) : std::string(name) + " Class";
  if (auto ids = kProgIds.find(name); ids != kProgIds.end()) {
    keys.progid = ids->second.first;
    keys.version_independent_progid = ids->second.second;
  } else {
    keys.progid = "OndrelCOM." + std::string(name.substr(0, 20)) + ".1";
    keys.version_independent_progid = "OndrelCOM." + std::string(name.substr(0, 22));
  }
  if (name == "SelectionData") keys.version_independent_description = "TestingUtils Class";
  keys.threading_model = name == "DRAVSQLStatement" ? "" : listed(kFreeThreaded, name) ? "Both" : "Apartment";
  keys.has_appid = !listed(kNoAppId, name);
  keys.programmable = listed(kProgrammable, name);
  if (name == "DRAVFrameworkEngineExtension") keys.categories = {kCatidAppExtension, kCatidAppExtensionJIT};
  if (name == "DRAVGPFunctionFactory") keys.categories = {kCatidGPFunctionFactories};
  if (name == "PCatEnvironment" || name == "PLEnvironment" || name == "PNEnvironment")
    keys.categories = {kCatidProductLibraryComponents};
  if (name == "PDEnvironment") keys.categories = {kCatidProductionDatabaseComponents};
  if (name == "PNPublisher") keys.categories = {kCatidPublisher};
  return keys;
}

}  // namespace drav::framework
