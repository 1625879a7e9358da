// The compiled type library against its catalogue: the totals of
// declarations, members, parameter directions and interface attributes, and
// each interface's base, kind and member count.
//
// The catalogue below lists every interface of the library. Interfaces whose
// members Ondrel.idl itself declares (`own` = true) must match exactly; the
// subsystem fragments are filled in over time, so for their interfaces the
// test prints a table of what falls short (or exceeds) and by how much, and
// fails only on the totals of declarations. The member totals are enforced
// once no interface deviates any more. The totals themselves, beside the
// library's stated ones, are a report outside the test run
// (catalogue_report.cpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <orvane/com/com.h>
#include <orvane/com/typeinfo.h>

#include "catalogue_totals.h"

using orvane::com::Bstr;
using orvane::com::ComPtr;

namespace {

using namespace typelib_catalogue;

// One row of the catalogue. The rows are filled by position, so the order of these fields must
// stay that of the columns in kCatalogue.
struct Expected {
  const char* name;
  // The direct base only, as text. IMapping, for example, names IInterval here, although IInterval
  // in turn rests on IDispatch.
  const char* base;
  // Members that the interface adds itself, without inherited ones: IProductionDatabase has 0,
  // although its base IProductEnvironment has 19.
  int members;
  // Kept apart from the base, because the base does not settle it: IErrorInformation, IInterval
  // and ICoordinateToolEvents all name IDispatch, yet they are dispatch_based, dual and
  // dispinterface.
  Kind kind;
  // Decides how strict the test is. With true, any deviation of the interface fails the test; with
  // false, it only adds a row to the printed table. Setting it to true is how an interface becomes
  // enforced one by one.
  bool own;
};

// clang-format off
const Expected kCatalogue[] = {
// name, base, members (getter and setter count as two), kind, given in full in Ondrel.idl itself
    {"IComponent", "IUnknown", 7, Kind::plain, true},
    {"IProductEnvironment", "IUnknown", 19, Kind::plain, true},
    {"ICDBToolVersionManager", "ICDBManager", 8, Kind::plain, true},
    {"ICDBManager", "IComponent", 3, Kind::plain, true},
    {"ICDBToolVersion", "ICDBVersion", 3, Kind::plain, true},
    {"ICDBVersion", "ICDBObject", 9, Kind::plain, true},
    {"ICDBObject", "IUnknown", 6, Kind::plain, true},
    {"ICDBToolVersionCollection", "ICDBObjectCollection", 1, Kind::plain, true},
    {"ICDBObjectCollection", "IUnknown", 1, Kind::plain, true},
    {"IFrameworkExtension", "IUnknown", 3, Kind::plain, true},
    {"IProductionDatabase", "IProductEnvironment", 0, Kind::plain, true},
    {"IProductLibrary", "IProductEnvironment", 0, Kind::plain, true},
    {"IBSTRArray", "IUnknown", 3, Kind::plain, true},
    {"IEnvironment", "IComponent", 3, Kind::plain, true},
    {"IProductManagerCollection", "IUnknown", 6, Kind::plain, true},
    {"IComExceptionHandler", "IUnknown", 2, Kind::plain, false},  // 2
    {"IDRAVPropertyValue", "IUnknown", 6, Kind::plain, false},  // 2
    {"IDBPropertySet", "IUnknown", 2, Kind::plain, false},  // 2
    {"IDRAVPropertySet", "IUnknown", 12, Kind::plain, false},  // 2
    {"ITraceDebugger", "IUnknown", 14, Kind::plain, false},  // 2
    {"IErrorInformation", "IDispatch", 6, Kind::dispatch_based, false},  // 2
    {"IDRAVError", "IDispatch", 6, Kind::dispatch_based, false},  // 2
    {"IXMLFile", "IUnknown", 13, Kind::plain, false},  // 2
    {"IDRAVSQLStatement", "IUnknown", 20, Kind::plain, false},  // 2
    {"ICloneHelper", "IUnknown", 4, Kind::plain, false},  // 2
    {"IPersistStreamHelper", "IUnknown", 22, Kind::plain, false},  // 2
    {"IHaveErrorInformation", "IUnknown", 2, Kind::plain, true},  // 2
    {"IPropertyFolder", "IUnknown", 27, Kind::plain, false},  // 2
    {"IPropertyManagerEvents", "IUnknown", 1, Kind::plain, true},  // 2
    {"IPropertyManager", "IUnknown", 18, Kind::plain, false},  // 2
    {"IPropertyFolderAdmin", "IUnknown", 2, Kind::plain, false},  // 2
    {"IPropertyManagerAdmin", "IUnknown", 10, Kind::plain, false},  // 2
    {"IVBCloneHelper", "IUnknown", 4, Kind::plain, false},  // 2
    {"ICDBNamedObject", "ICDBObject", 5, Kind::plain, false},  // 3
    {"ICDBRelationship", "ICDBObject", 6, Kind::plain, false},  // 3
    {"ICDBRelationshipCollection", "ICDBObjectCollection", 1, Kind::plain, false},  // 3
    {"ICDBRelationshipManager", "ICDBManager", 0, Kind::plain, false},  // 3
    {"ICDBUpgrade", "IUnknown", 2, Kind::plain, false},  // 3
    {"ICDBToolOptions", "IUnknown", 4, Kind::plain, true},  // 3
    {"IDRAVCatEnum", "IUnknown", 4, Kind::plain, false},  // 4
    {"IDRAVGPFunctionFactory", "IUnknown", 0, Kind::plain, false},  // 4
    {"IProductManager", "IComponent", 2, Kind::plain, true},  // 4
    {"IPLEvents", "IUnknown", 1, Kind::plain, true},  // 4
    {"IPDEvents", "IUnknown", 1, Kind::plain, true},  // 4
    {"IPDEnvironmentEvents", "IUnknown", 1, Kind::plain, true},  // 4
    {"IPLEnvironment", "IEnvironment", 12, Kind::plain, false},  // 4
    {"IPDEnvironment", "IEnvironment", 4, Kind::plain, false},  // 4
    {"IProductionDatabaseComponent", "IUnknown", 0, Kind::plain, false},  // 4
    {"IComponentCategoryEnum", "IUnknown", 4, Kind::plain, false},  // 4
    {"IVBComponentCategoryEnum", "IUnknown", 4, Kind::plain, false},  // 4
    {"IExtensionArray", "IUnknown", 1, Kind::plain, false},  // 4
    {"ICKBFileCollection", "ICDBObjectCollection", 2, Kind::plain, false},  // 5
    {"ICKBFile", "ICDBNamedObject", 21, Kind::plain, false},  // 5
    {"ICKBFileVersionCollection", "ICDBObjectCollection", 2, Kind::plain, false},  // 5
    {"ICKBFileVersion", "ICDBVersion", 7, Kind::plain, false},  // 5
    {"ICKBFileVersionManager", "ICDBManager", 5, Kind::plain, false},  // 5
    {"ICKBFileManager", "ICDBManager", 5, Kind::plain, false},  // 5
    {"ICKBModelVersion", "ICDBVersion", 9, Kind::plain, false},  // 6
    {"ICKBModel", "ICDBNamedObject", 5, Kind::plain, false},  // 6
    {"ICKBModelVersionCollection", "ICDBObjectCollection", 1, Kind::plain, false},  // 6
    {"ICKBDataset", "ICDBNamedObject", 13, Kind::plain, false},  // 6
    {"ICKBModelVersionManager", "ICDBManager", 5, Kind::plain, false},  // 6
    {"ICKBModelCollection", "ICDBObjectCollection", 1, Kind::plain, false},  // 6
    {"ICKBModelManager", "ICDBManager", 4, Kind::plain, false},  // 6
    {"ICKBDatasetCollection", "ICDBObjectCollection", 1, Kind::plain, false},  // 6
    {"ICKBDatasetManager", "ICDBManager", 9, Kind::plain, false},  // 6
    {"ICKBUser", "ICDBNamedObject", 6, Kind::plain, false},  // 7
    {"ICKBSpatialRef", "ICDBNamedObject", 2, Kind::plain, false},  // 7
    {"ICKBDatabase", "ICDBNamedObject", 9, Kind::plain, false},  // 7
    {"ICKBSpatialRefCollection", "ICDBObjectCollection", 1, Kind::plain, false},  // 7
    {"ICKBSpatialRefManager", "ICDBManager", 4, Kind::plain, false},  // 7
    {"ICKBDatabaseUtils", "IUnknown", 1, Kind::plain, false},  // 7
    {"ICKBDatabaseCollection", "ICDBObjectCollection", 1, Kind::plain, false},  // 7
    {"ICKBDatabaseManager", "ICDBManager", 6, Kind::plain, false},  // 7
    {"ICKBUserCollection", "ICDBObjectCollection", 1, Kind::plain, false},  // 7
    {"ICKBUserManager", "ICDBManager", 4, Kind::plain, false},  // 7
    {"IProductCleanup", "IUnknown", 1, Kind::plain, false},  // 7
    {"IMLEntry", "ICDBObject", 8, Kind::plain, false},  // 8
    {"IMLEntryCollection", "ICDBObjectCollection", 1, Kind::plain, false},  // 8
    {"IMLEntryManager", "ICDBManager", 5, Kind::plain, false},  // 8
    {"IMLRelationship", "ICDBRelationship", 4, Kind::plain, false},  // 8
    {"IMLRelationshipCollection", "ICDBObjectCollection", 1, Kind::plain, false},  // 8
    {"IMLRelationshipManager", "ICDBRelationshipManager", 5, Kind::plain, false},  // 8
    {"IMLMapper", "IUnknown", 6, Kind::plain, false},  // 8
    {"ICDRModelVersion", "ICDBObject", 3, Kind::plain, false},  // 9
    {"ICDRModelVersionCollection", "ICDBObjectCollection", 1, Kind::plain, false},  // 9
    {"ICDRModelVersionManager", "ICDBManager", 6, Kind::plain, false},  // 9
    {"ICDRInstance", "ICDBObject", 4, Kind::plain, false},  // 9
    {"ICDRInstanceCollection", "ICDBObjectCollection", 1, Kind::plain, false},  // 9
    {"ICDRInstanceManager", "ICDBManager", 5, Kind::plain, false},  // 9
    {"IPCatPermissionManager", "ICDBManager", 12, Kind::plain, false},  // 10
    {"IPCatPermission", "ICDBObject", 4, Kind::plain, false},  // 10
    {"IPCatPermissionCollection", "ICDBObjectCollection", 1, Kind::plain, false},  // 10
    {"IPCatEnvironment", "IEnvironment", 26, Kind::plain, false},  // 10
    {"IPCatUtils", "IUnknown", 6, Kind::plain, false},  // 10
    {"IPCatEvents", "IUnknown", 1, Kind::plain, true},  // 10
    {"IPCatEntryEventArgs", "IUnknown", 1, Kind::plain, true},  // 10
    {"IPCatEntryEvents", "IUnknown", 3, Kind::plain, true},  // 10
    {"IProductLibraryComponent", "IUnknown", 0, Kind::plain, false},  // 10
    {"IDRAVSuppressEvents", "IUnknown", 1, Kind::plain, true},  // 10
    {"IPCatClassVersion", "ICDBVersion", 8, Kind::plain, false},  // 11
    {"IPCatClass", "IPCatEntry", 24, Kind::plain, false},  // 11
    {"IPCatClassCollection", "IPCatEntryCollection", 1, Kind::plain, false},  // 11
    {"IPCatEntryType", "ICDBNamedObject", 6, Kind::plain, false},  // 11
    {"IPCatClassVersionCollection", "ICDBObjectCollection", 1, Kind::plain, false},  // 11
    {"IPCatEntryTypeCollection", "ICDBObjectCollection", 1, Kind::plain, false},  // 11
    {"IPCatEntryTypeManager", "ICDBManager", 6, Kind::plain, false},  // 11
    {"IPCatClassVersionManager", "ICDBManager", 5, Kind::plain, false},  // 11
    {"IPCatClassManager", "IPCatManager", 6, Kind::plain, false},  // 11
    {"IMTMaskingRule", "ICDBNamedObject", 16, Kind::plain, false},  // 11
    {"IMTMaskingRuleCollection", "ICDBObjectCollection", 1, Kind::plain, false},  // 11
    {"IMTMaskingRuleManager", "ICDBManager", 5, Kind::plain, false},  // 11
    {"IPCatEntry", "ICDBNamedObject", 7, Kind::plain, false},  // 12
    {"IPCatID", "IUnknown", 14, Kind::plain, false},  // 12
    {"IPCatSolution", "IPCatEntry", 12, Kind::plain, false},  // 12
    {"IPCatEntryCollection", "ICDBObjectCollection", 1, Kind::plain, false},  // 12
    {"IPCatSeriesCollection", "IPCatEntryCollection", 1, Kind::plain, false},  // 12
    {"IPCatSeries", "IPCatEntry", 11, Kind::plain, false},  // 12
    {"IPCatProductCollection", "IPCatEntryCollection", 1, Kind::plain, false},  // 12
    {"IPCatProduct", "IPCatEntry", 17, Kind::plain, false},  // 12
    {"IPCatInstanceCollection", "IPCatEntryCollection", 1, Kind::plain, false},  // 12
    {"IPCatInstance", "IPCatEntry", 15, Kind::plain, false},  // 12
    {"IPCatManager", "ICDBManager", 1, Kind::plain, false},  // 12
    {"IPCatInstanceManager", "IPCatManager", 6, Kind::plain, false},  // 12
    {"IPCatProductManager", "IPCatManager", 6, Kind::plain, false},  // 12
    {"IPCatSeriesManager", "IPCatManager", 6, Kind::plain, false},  // 12
    {"IPCatSolutionCollection", "IPCatEntryCollection", 1, Kind::plain, false},  // 12
    {"IPCatSolutionManager", "IPCatManager", 5, Kind::plain, false},  // 12
    {"IPCatAOICollection", "IPCatEntryCollection", 1, Kind::plain, false},  // 13
    {"IPCatAOI", "IPCatEntry", 17, Kind::plain, false},  // 13
    {"IPCatScaleBandManager", "ICDBManager", 0, Kind::plain, false},  // 13
    {"IPCatAOIManager", "IPCatManager", 6, Kind::plain, false},  // 13
    {"IPCatClassVersionDatasetRelationship", "ICDBRelationship", 4, Kind::plain, false},  // 14
    {"IPCatRelationship", "ICDBRelationship", 4, Kind::plain, false},  // 14
    {"IPCatRelationshipCollection", "ICDBObjectCollection", 1, Kind::plain, false},  // 14
    {"IPCatRelationshipManager", "ICDBRelationshipManager", 5, Kind::plain, false},  // 14
    {"IPCatClassVersionDatasetRelationshipCollection", "ICDBObjectCollection", 1, Kind::plain, false},  // 14
    {"IPCatClassVersionDatasetRelationshipManager", "ICDBRelationshipManager", 7, Kind::plain, false},  // 14
    {"IPCatEntryFileRelationshipManager", "ICDBRelationshipManager", 7, Kind::plain, false},  // 14
    {"IPCatEntryFileRelationship", "ICDBRelationship", 4, Kind::plain, false},  // 14
    {"IPCatEntryFileRelationshipCollection", "ICDBObjectCollection", 1, Kind::plain, false},  // 14
    {"IPNQuery", "ICDBObject", 4, Kind::plain, false},  // 15
    {"IPNQueryManager", "ICDBManager", 0, Kind::plain, false},  // 15
    {"IPNNamedObject", "IUnknown", 5, Kind::plain, false},  // 15
    {"IPNEditObject", "IPNNamedObject", 0, Kind::plain, true},  // 15
    {"IPNImplementer", "IPNNamedObject", 1, Kind::plain, true},  // 15
    {"IPNInstancePopulator", "IPNNamedObject", 2, Kind::plain, true},  // 15
    {"IPNPublisher", "IPNNamedObject", 2, Kind::plain, false},  // 15
    {"IPNCustomObject", "ICDBObject", 10, Kind::plain, false},  // 15
    {"IPNCustomObjectCollection", "ICDBObjectCollection", 1, Kind::plain, false},  // 15
    {"IPNCustomObjectManager", "ICDBManager", 6, Kind::plain, false},  // 15
    {"IPNExtractionQuery", "IPNQuery", 4, Kind::plain, false},  // 15
    {"IPNExtractionQueryCollection", "ICDBObjectCollection", 1, Kind::plain, false},  // 15
    {"IPNExtractionQueryManager", "ICDBManager", 8, Kind::plain, false},  // 15
    {"IPNExtractionExclusion", "ICDBObject", 5, Kind::plain, false},  // 15
    {"IPNExtractionExclusionCollection", "ICDBObjectCollection", 1, Kind::plain, false},  // 15
    {"IPNExtractionExclusionManager", "ICDBManager", 7, Kind::plain, false},  // 15
    {"IPNReplicationHistory", "ICDBObject", 8, Kind::plain, false},  // 15
    {"IPNReplicationHistoryCollection", "ICDBObjectCollection", 1, Kind::plain, false},  // 15
    {"IPNReplicationHistoryManager", "ICDBManager", 7, Kind::plain, false},  // 15
    {"IPNSQLStatement", "IUnknown", 4, Kind::plain, false},  // 15
    {"IPNSQLStatementCollection", "IUnknown", 3, Kind::plain, false},  // 15
    {"IPNClassVersionQuery", "IPNQuery", 10, Kind::plain, false},  // 15
    {"IPNClassVersionQueryCollection", "ICDBObjectCollection", 1, Kind::plain, false},  // 15
    {"IPNClassVersionQueryManager", "IPNQueryManager", 8, Kind::plain, false},  // 15
    {"IPNEvents", "IUnknown", 1, Kind::plain, true},  // 15
    {"IPNEnvironment", "IEnvironment", 7, Kind::plain, false},  // 15
    {"IPNUtils", "IUnknown", 6, Kind::plain, false},  // 15
    {"IPNDatabaseManager", "IUnknown", 6, Kind::plain, false},  // 15
    {"IUninitializedDisplayHelper", "IUnknown", 2, Kind::plain, false},  // 16
    {"IDummyMapSurround", "IUnknown", 0, Kind::plain, false},  // 16
    {"IEditEnumElement", "IUnknown", 3, Kind::plain, false},  // 16
    {"IMapArray", "IUnknown", 5, Kind::plain, false},  // 16
    {"IIntegerSet", "IUnknown", 6, Kind::plain, false},  // 16
    {"IVornApplicationProperties", "IUnknown", 14, Kind::plain, false},  // 16
    {"IDataSourceInfo", "IUnknown", 4, Kind::plain, false},  // 16
    {"IMapDataSourceInfo", "IDataSourceInfo", 2, Kind::plain, true},  // 16
    {"IFeatureLayerDataSourceInfo", "IDataSourceInfo", 2, Kind::plain, true},  // 16
    {"IDatasetNameDataSourceInfo", "IDataSourceInfo", 8, Kind::plain, true},  // 16
    {"IDataSourceLocator", "IUnknown", 3, Kind::plain, true},  // 16
    {"IElementArray", "IUnknown", 9, Kind::plain, false},  // 16
    {"IAreaOfInterestDataSourceContainer", "IUnknown", 4, Kind::plain, false},  // 16
    {"IAreaOfInterestDataSourceInfo", "IUnknown", 14, Kind::plain, false},  // 16
    {"IVornAppAreaOfInterestDataSourceContainer", "IUnknown", 1, Kind::plain, true},  // 16
    {"IAreaOfInterestDataSourceBrowseDialog", "IUnknown", 3, Kind::plain, true},  // 16
    {"IAreaOfInterest", "IUnknown", 8, Kind::plain, true},  // 16
    {"ISingleFeatureAreaOfInterest", "IUnknown", 6, Kind::plain, false},  // 16
    {"IMapAreaOfInterest", "IUnknown", 3, Kind::plain, false},  // 16
    {"IFeatureInLayerAreaOfInterest", "IUnknown", 10, Kind::plain, false},  // 16
    {"IFeatureClassArray", "IUnknown", 5, Kind::plain, false},  // 16
    {"IFeatureClassNameArray", "IUnknown", 5, Kind::plain, false},  // 16
    {"IEditEnumDatasetName", "IUnknown", 5, Kind::plain, false},  // 16
    {"IDRAVUtils", "IUnknown", 287, Kind::plain, false},  // 16
    {"ITestingUtils", "IUnknown", 8, Kind::plain, false},  // 16
    {"ITopoOpHelper", "IUnknown", 18, Kind::plain, false},  // 16
    {"IVBTrapperHelper", "IUnknown", 3, Kind::plain, false},  // 16
    {"IStorableArray", "IUnknown", 4, Kind::plain, false},  // 16
    {"IStopwatch", "IUnknown", 2, Kind::plain, false},  // 16
    {"IDialog", "IUnknown", 5, Kind::plain, true},  // 16
    {"ICommandBarName", "IUnknown", 4, Kind::plain, true},  // 16
    {"ISelectionData", "IUnknown", 8, Kind::plain, false},  // 16
    {"ICoordinateTool", "IUnknown", 3, Kind::plain, false},  // 17
    {"IInterval", "IDispatch", 9, Kind::dual, false},  // 17
    {"IMapping", "IInterval", 2, Kind::dual, false},  // 17
    {"IIntervalMappings", "IDispatch", 9, Kind::dual, false},  // 17
    {"IUnitConversion", "IDispatch", 10, Kind::dual, false},  // 17
    {"IUnitConversionsCollection", "IDispatch", 4, Kind::dual, false},  // 17
    {"IRoundingRule", "IDispatch", 14, Kind::dual, false},  // 17
    {"IRoundedValue", "IDispatch", 16, Kind::dual, false},  // 17
    {"IUnitsRounder", "IDispatch", 7, Kind::dual, false},  // 17
    {"IUnitsRounderCollection", "IDispatch", 4, Kind::dual, false},  // 17
    {"IUnitsConverter", "IDispatch", 4, Kind::dual, false},  // 17
    {"IUnitConversionsCollectionFactory", "IUnknown", 1, Kind::plain, true},  // 17
    {"IRoundingRuleFactory", "IUnknown", 1, Kind::plain, true},  // 17
    {"IRoundingRulesCollection", "IDispatch", 4, Kind::dual, false},  // 17
    {"IRoundingRulesCollectionFactory", "IUnknown", 1, Kind::plain, true},  // 17
    {"IFieldToConversionMapping", "IDispatch", 12, Kind::dual, false},  // 17
    {"IFieldToConversionMappingCollection", "IDispatch", 4, Kind::dual, false},  // 17
    {"IMagneticElements", "IUnknown", 34, Kind::plain, false},  // 17
    {"IEnumMagneticElements", "IUnknown", 3, Kind::plain, false},  // 17
    {"IWMMUtility", "IUnknown", 9, Kind::plain, false},  // 17
    {"IWMMCalculator", "IUnknown", 0, Kind::plain, false},  // 17
    {"IWMMIsolineGPFunction", "IUnknown", 0, Kind::plain, false},  // 17
    {"ICoordinateToolEvents", "IDispatch", 0, Kind::dispinterface, true},  // 17
};
// clang-format on

const char* kind_name(Kind k) {
  switch (k) {
    case Kind::dual: return "dual";
    case Kind::dispatch_based: return "IDispatch-based";
    case Kind::dispinterface: return "dispinterface";
    // Kind::plain ends up here. A value added to Kind later would also print as "interface" until
    // it gets a case of its own, and a row about a wrong kind would then mislead.
    default: return "interface";
  }
}

// Loads and walks the type library once for the whole suite. The tests read the shared result, so
// neither depends on the other having run first, and each can be run alone with a filter.
class Catalogue : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ComPtr<ITypeLib> lib;
    const std::u16string path = orvane::com::to_u16(ONDREL_OLB_PATH);
    // A failed assertion returns from this function at once, so walk is not called without a
    // loaded library, and totals_ keeps the value it had.
    ASSERT_EQ(LoadTypeLib(path.c_str(), lib.put()), S_OK);
    // The library pointer is released when this function returns, so the tests work from the
    // Totals object alone and cannot go back to the library for more detail.
    totals_ = new Totals(walk(lib.get()));
    // When this fails, look here before turning to differing counts in the tests below: an entry
    // that could not be read may be the reason for them.
    EXPECT_EQ(totals_->unreadable, 0);
  }
  // Also fine after a failed first load, since deleting a null pointer does nothing.
  static void TearDownTestSuite() { delete totals_; }
  // Static because GoogleTest creates a new fixture object for each test; an ordinary member would
  // be lost between them.
  static Totals* totals_;
};
Totals* Catalogue::totals_ = nullptr;

// Enforced in full whatever the state of the fragments. An interface of a fragment may still lack
// members, but it has to be declared: leaving one out only adds a row to the table of the next
// test, yet it makes the count of 210 fail here.
TEST_F(Catalogue, DeclarationTotals) {
  // Refers to the object that both tests share, so a change made through it would be seen by the
  // other test.
  Totals& t = *totals_;
  // The sum of the seven counts that follow: 210 + 13 + 1 + 169 + 27 + 1 + 1 = 422. A new
  // declaration therefore changes two expectations, this one and that of its own sort. If only
  // this one fails, the walk has counted something that falls under none of the seven.
  EXPECT_EQ(t.declarations, 422);
  EXPECT_EQ(t.interfaces, 210);
  // The same number as the rows marked Kind::dual in kCatalogue, so a new dual interface needs
  // both a row there and a higher figure here. Duals are not part of the 210 above.
  EXPECT_EQ(t.duals, 13);
  // ICoordinateToolEvents, the one row marked Kind::dispinterface.
  EXPECT_EQ(t.dispinterfaces, 1);
  EXPECT_EQ(t.kinds[TKIND_COCLASS], 169);
  EXPECT_EQ(t.kinds[TKIND_ENUM], 27);
  EXPECT_EQ(t.kinds[TKIND_RECORD], 1);
  EXPECT_EQ(t.kinds[TKIND_ALIAS], 1);
  // Not part of the sum of 422, and the report program has no line for it, so a change in this
  // count shows up only here.
  EXPECT_EQ(t.creatable, 89);
}

// Every deviation from the catalogue, printed as a table; the interfaces
// that Ondrel.idl declares in full must not deviate.
TEST_F(Catalogue, InterfacesAgainstTheirMemberCounts) {
  Totals& t = *totals_;
  // The finished lines of the table, collected first because the summary with the final counts is
  // printed above them. Whether this list is empty also decides if the member totals are enforced
  // further down.
  std::vector<std::string> rows;
  // short_total and excess_total count members, missing and complete count interfaces. Shortfall
  // and excess are kept apart so that they cannot cancel out: one interface short by 3 and another
  // with 3 too many give 3 and 3, not 0.
  int short_total = 0, excess_total = 0, missing = 0, complete = 0;
  for (const Expected& e : kCatalogue) {
    // find leaves the map as it is. Indexing with [] would add an empty entry for an interface
    // that is not declared, and the test would then take it for a declared one.
    auto it = t.by_name.find(e.name);
    // snprintf cuts a longer line to fit and still ends it with a zero, so an unusually long name
    // or deviation loses its tail in the table but does no other harm. The message of a failed
    // expectation is built separately and is not cut.
    char row[256];
    if (it == t.by_name.end()) {
      ++missing;
      // All members of an undeclared interface count as short. IStopwatch with its 2 members would
      // add 2 here and 1 to `missing`.
      short_total += e.members;
      // The dash is printed as text in the width of the number it replaces, so the column stays
      // aligned with the rows that have a count.
      std::snprintf(row, sizeof row, "  %-48s %-22s %3s / %3d  not declared", e.name, e.base, "-", e.members);
      rows.push_back(row);
      // Fails only for an interface marked `own`. It is an expectation and not an assertion, so
      // the loop goes on and the table still lists every deviation of the run.
      EXPECT_FALSE(e.own) << e.name << " is not declared";
      continue;
    }
    const Actual& a = it->second;
    // Collects the deviations of one interface as text; staying empty is what marks the interface
    // as complete. A further check added here must therefore write to `what`, or its finding will
    // neither show in the table nor fail the test.
    std::string what;
    // The comma joins the text and the running total into one statement under the `if`; with a
    // semicolon in its place the total would change for every interface. With 12 members expected
    // and 9 found, the text is "short by 3" and short_total grows by 3.
    if (a.members < e.members)
      what = "short by " + std::to_string(e.members - a.members), short_total += e.members - a.members;
    // Cannot hold together with the check above, so this text can be assigned without a separator.
    // The checks after it append, since a wrong count may already be noted.
    if (a.members > e.members)
      what = "exceeds by " + std::to_string(a.members - e.members), excess_total += a.members - e.members;
    // Compares the text of the names, not the pointers. The separator appears only when something
    // comes before it, as in "short by 3; base IUnknown, expected IDispatch".
    if (a.base != e.base) what += (what.empty() ? "" : "; ") + std::string("base ") + a.base + ", expected " + e.base;
    if (a.kind != e.kind)
      what += (what.empty() ? "" : "; ") + std::string(kind_name(a.kind)) + ", expected " + kind_name(e.kind);
    // Number of members, base and kind all agree. Names, order and parameters of the members are
    // not compared, so a complete interface is one that matches in these three points only.
    if (what.empty()) {
      ++complete;
      continue;
    }
    // The base shown in the column is the expected one; a different base found in the library is
    // named in the deviation text at the end of the row.
    std::snprintf(row, sizeof row, "  %-48s %-22s %3d / %3d  %s", e.name, e.base, a.members, e.members, what.c_str());
    rows.push_back(row);
    // As for undeclared interfaces, only those marked `own` fail here. The message carries the
    // full deviation text, so the cause can be read without the table.
    EXPECT_FALSE(e.own) << e.name << ": " << what;
  }
  // The opposite direction: interfaces that the library has and the catalogue does not. The first
  // loop goes by the catalogue and cannot notice them.
  for (const auto& [name, a] : t.by_name) {
    bool listed = false;
    // A plain search through the whole table for each interface, which is cheap enough at a few
    // hundred rows. The comparison is by text and case-sensitive, so a name in different case
    // appears twice: once as not declared and once as not in the catalogue.
    for (const Expected& e : kCatalogue) listed = listed || name == e.name;
    if (!listed) {
      char row[256];
      std::snprintf(row, sizeof row, "  %-48s %-22s %3d /   -  not in the catalogue", name.c_str(), a.base.c_str(),
                    a.members);
      // Such an interface fails nothing at this point and its members are not added to
      // excess_total. Its row still counts as a deviation, though, and keeps the member totals
      // below from being checked.
      rows.push_back(row);
    }
  }
  // `complete` and `missing` do not have to add up to the size of the catalogue; the rest are
  // interfaces that are declared but deviate. Interfaces outside the catalogue appear in none of
  // these figures, only as rows.
  std::printf("Interfaces against the catalogue: %d of %zu complete, %d not declared, %d members short, %d in excess\n",
              complete, std::size(kCatalogue), missing, short_total, excess_total);
  if (!rows.empty()) {
    // The width 9 covers "have / want" in the rows: three digits, a slash between two spaces, and
    // three digits.
    std::printf("  %-48s %-22s %9s  %s\n", "interface", "base", "have/want", "deviation");
    for (const std::string& r : rows) std::printf("%s\n", r.c_str());
  }
  // stdout may be buffered when it goes to a file or a pipe; flushing puts the table out before
  // the last checks run.
  std::fflush(stdout);
  // One row of any sort is enough to skip this block, even a wrong base with all members present.
  // So a passing test does not by itself mean that the member totals were checked; the printed
  // summary tells.
  if (rows.empty()) {
    // Complete: the members split as the library states. Parameter
    // directions and the nonextensible mark are reported by PrintsTheTotals
    // only, since the catalogue does not give them per interface.
    EXPECT_EQ(t.methods + t.getters + t.setters + t.ref_setters, 1500);
    // These four make up the 1500 above: 929 + 369 + 178 + 24. Checking the parts as well catches
    // a member that is declared as the wrong sort: a getter written as a method leaves the sum at
    // 1500 but gives 930 methods and 368 getters.
    EXPECT_EQ(t.methods, 929);
    EXPECT_EQ(t.getters, 369);
    EXPECT_EQ(t.setters, 178);
    // Counted apart from the ordinary setters. A reference setter declared as an ordinary one
    // would give 23 here and 179 above, with the sum unchanged.
    EXPECT_EQ(t.ref_setters, 24);
  }
  // Outside the block, so this and the next count are enforced even while interfaces deviate. The
  // two are IErrorInformation and IDRAVError, the rows marked Kind::dispatch_based; the duals also
  // rest on IDispatch but have their own count.
  EXPECT_EQ(t.dispatch_based, 2);
  // An interface that is added without its attributes, or loses them in an edit, raises this
  // figure, although its row in the table can still be complete.
  EXPECT_EQ(t.no_attributes, 6);
}


}  // namespace
