// Which classes of the table this build implements. A group that builds a
// creatable class declares its creator in its own header and names it here;
// every other class maps to nullptr (its class object is not available).
#pragma once

#include <Ondrel.h>

// Information database and failure reporting: exception handler, trace
// debugger, and (with the platform's XML library) error list and record.
#include "drav/core/ComExceptionHandler.h"
#include "drav/core/TraceDebugger.h"
#if __has_include(<orvane/xml/interfaces.h>)
#include "drav/core/ErrorInformation.h"
// Defines preprocessor names made of DRAV_CREATOR_ and a class name, each replaced by either the
// function that makes an instance or nullptr. The component headers included above the long list
// declare the functions, so one include gives both the names and what they refer to. Two names
// depend on whether the XML library's header is found; the others have one fixed value. The 167
// names of the long list and these two make 169, the table size stated in object_map.h; 17 of them
// name a creator with the XML library and 15 without it.
#define DRAV_CREATOR_ErrorInformation drav::core::CreateErrorInformation
// In the type mappings of registration.cpp this class goes by the XML type name LogEntry, so a
// search for DRAVError alone misses that link.
#define DRAV_CREATOR_DRAVError drav::core::CreateDRAVError
#else
// Both branches have to define the same two names. If one were left out here, code that uses it
// would meet an undeclared identifier in builds without the XML library. ErrorInformation.h is not
// included in this branch, so the creators cannot be named in it.
#define DRAV_CREATOR_ErrorInformation nullptr
#define DRAV_CREATOR_DRAVError nullptr
#endif

// SQL statements.
#include "drav/core/DRAVSQLStatement.h"
#include <drav/utils/UtilityHelpers.h>

// Settings store, property set and property value.
#include "drav/core/SettingsClasses.h"

// Persistence helpers and the XML file.
#include "drav/core/CloneHelper.h"
#include "drav/core/PersistStreamHelper.h"
#include "drav/core/XMLFile.h"

// The replacement is the bare function name, not a call, so it can initialise a function pointer.
// Creators follow the pattern Create plus the class name and are written with their full
// namespace, because a macro is expanded where it is used, which may be inside another namespace.
// Giving a class a creator therefore takes two edits: the include that declares the function, and
// its name on the class's line.
#define DRAV_CREATOR_CloneHelper drav::core::CreateCloneHelper
#define DRAV_CREATOR_ComExceptionHandler drav::core::CreateComExceptionHandler
// An explicit nullptr keeps the name usable wherever a creator is expected. An empty definition
// would leave a hole in the expression, and a missing one would be an undeclared identifier.
#define DRAV_CREATOR_ComponentCategoryEnumerator nullptr
#define DRAV_CREATOR_DummyMapSurround nullptr
#define DRAV_CREATOR_ExtensionArray nullptr
#define DRAV_CREATOR_FieldToConversionMapping nullptr
#define DRAV_CREATOR_FieldToConversionMappingCollection nullptr
#define DRAV_CREATOR_Mapping nullptr
#define DRAV_CREATOR_PersistStreamHelper drav::core::CreatePersistStreamHelper
#define DRAV_CREATOR_DRAVCatEnum nullptr
#define DRAV_CREATOR_DRAVFrameworkEngineExtension nullptr
#define DRAV_CREATOR_DRAVGPFunctionFactory nullptr
#define DRAV_CREATOR_DRAVPropertySet drav::core::CreateDRAVPropertySet
#define DRAV_CREATOR_DRAVPropertyValue drav::core::CreateDRAVPropertyValue
#define DRAV_CREATOR_DRAVUtils nullptr
#define DRAV_CREATOR_PropertyFolder drav::core::CreatePropertyFolder
#define DRAV_CREATOR_PropertyManager drav::core::CreatePropertyManager
#define DRAV_CREATOR_SelectionData nullptr
#define DRAV_CREATOR_Stopwatch nullptr
#define DRAV_CREATOR_TestingUtils nullptr
#define DRAV_CREATOR_TopoOpHelper nullptr
#define DRAV_CREATOR_TraceDebugger drav::core::CreateTraceDebugger
#define DRAV_CREATOR_UninitializedDisplayHelper nullptr
#define DRAV_CREATOR_VBTrapperHelper nullptr
// The suffix is the same as in the class's CLSID constant, here CLSID_XMLFile, so both can be
// found by one search for the class name.
#define DRAV_CREATOR_XMLFile drav::core::CreateXMLFile
// The creators from here to IntegerSet live in drav::utils, not drav::core, and are mixed with
// container classes that have none, such as ElementArray and MapArray. The namespace has to be
// checked line by line when an entry is copied.
#define DRAV_CREATOR_BSTRArray drav::utils::CreateBSTRArray
#define DRAV_CREATOR_ElementArray nullptr
#define DRAV_CREATOR_EnumDatasetName drav::utils::CreateEnumDatasetName
#define DRAV_CREATOR_EnumElement nullptr
#define DRAV_CREATOR_EnumMagneticElements nullptr
#define DRAV_CREATOR_FeatureClassArray drav::utils::CreateFeatureClassArray
#define DRAV_CREATOR_FeatureClassNameArray drav::utils::CreateFeatureClassNameArray
#define DRAV_CREATOR_IntegerSet drav::utils::CreateIntegerSet
#define DRAV_CREATOR_MapArray nullptr
#define DRAV_CREATOR_StorableArray nullptr
#define DRAV_CREATOR_CoordinateTool nullptr
#define DRAV_CREATOR_Interval nullptr
#define DRAV_CREATOR_IntervalMappings nullptr
#define DRAV_CREATOR_RoundedValue nullptr
#define DRAV_CREATOR_RoundingRule nullptr
#define DRAV_CREATOR_RoundingRulesCollection nullptr
#define DRAV_CREATOR_UnitConversion nullptr
#define DRAV_CREATOR_UnitConversionsCollection nullptr
#define DRAV_CREATOR_UnitsConverter nullptr
#define DRAV_CREATOR_UnitsRounder nullptr
#define DRAV_CREATOR_UnitsRounderCollection nullptr
#define DRAV_CREATOR_MagneticElements nullptr
#define DRAV_CREATOR_WMMCalculator nullptr
#define DRAV_CREATOR_WMMIsolineGPFunction nullptr
#define DRAV_CREATOR_WMMUtility nullptr
#define DRAV_CREATOR_CDBRelationship nullptr
#define DRAV_CREATOR_PCatPermission nullptr
#define DRAV_CREATOR_PCatPermissionCollection nullptr
#define DRAV_CREATOR_PCatPermissionManager nullptr
#define DRAV_CREATOR_PCatClassVersionDatasetRelationship nullptr
#define DRAV_CREATOR_PCatClassVersionDatasetRelationshipCollection nullptr
#define DRAV_CREATOR_PCatEntryFileRelationship nullptr
#define DRAV_CREATOR_PCatEntryFileRelationshipCollection nullptr
#define DRAV_CREATOR_PCatEntryFileRelationshipManager nullptr
#define DRAV_CREATOR_PCatEnvironment nullptr
#define DRAV_CREATOR_PDEnvironment nullptr
#define DRAV_CREATOR_CKBFileVersionCollection nullptr
#define DRAV_CREATOR_CKBFileDataManager nullptr
#define DRAV_CREATOR_CKBFileCollection nullptr
#define DRAV_CREATOR_CKBDatabase nullptr
#define DRAV_CREATOR_CKBDatabaseCollection nullptr
#define DRAV_CREATOR_CKBDatabaseManager nullptr
#define DRAV_CREATOR_PLEnvironment nullptr
#define DRAV_CREATOR_ProductManagerCollection nullptr
#define DRAV_CREATOR_PNClassVersionQueryManager nullptr
#define DRAV_CREATOR_PNDatabaseManager nullptr
#define DRAV_CREATOR_PNExtractionQuery nullptr
#define DRAV_CREATOR_PNExtractionQueryCollection nullptr
#define DRAV_CREATOR_PNExtractionQueryManager nullptr
#define DRAV_CREATOR_PNEnvironment nullptr
#define DRAV_CREATOR_PNPublisher nullptr
#define DRAV_CREATOR_PNSQLStatement nullptr
#define DRAV_CREATOR_PNSQLStatementCollection nullptr
#define DRAV_CREATOR_VornAppAreaOfInterestDataSourceContainer nullptr
#define DRAV_CREATOR_AreaOfInterestDataSourceInfo nullptr
#define DRAV_CREATOR_FeatureInLayerAreaOfInterest nullptr
#define DRAV_CREATOR_MapAreaOfInterest nullptr
#define DRAV_CREATOR_SingleFeatureAreaOfInterest nullptr
// The one creator among the entries after IntegerSet; it stands between classes that map to
// nullptr and is easily overlooked when the list is edited in blocks.
#define DRAV_CREATOR_DRAVSQLStatement drav::core::CreateDRAVSQLStatement
#define DRAV_CREATOR_VornApplicationProperties nullptr
#define DRAV_CREATOR_CDBToolVersion nullptr
#define DRAV_CREATOR_CDBToolVersionCollection nullptr
#define DRAV_CREATOR_CDBToolVersionManager nullptr
#define DRAV_CREATOR_ProductionDatabase nullptr
#define DRAV_CREATOR_ProductLibrary nullptr
#define DRAV_CREATOR_CDBRelationshipCollection nullptr
#define DRAV_CREATOR_CKBModelVersion nullptr
#define DRAV_CREATOR_CKBModelVersionCollection nullptr
#define DRAV_CREATOR_CKBModelVersionManager nullptr
#define DRAV_CREATOR_CDRModelVersionCollection nullptr
#define DRAV_CREATOR_CDRModelVersion nullptr
#define DRAV_CREATOR_CDRModelVersionManager nullptr
#define DRAV_CREATOR_PCatID nullptr
#define DRAV_CREATOR_PCatSolution nullptr
#define DRAV_CREATOR_PCatSolutionCollection nullptr
#define DRAV_CREATOR_PCatSolutionManager nullptr
// The preprocessor matches whole names, so this value does not extend to PCatClassCollection,
// PCatClassManager or PCatClassVersion, which have lines of their own. A text replacement on the
// shorter name would change all of them.
#define DRAV_CREATOR_PCatClass nullptr
#define DRAV_CREATOR_PCatClassCollection nullptr
#define DRAV_CREATOR_PCatClassManager nullptr
#define DRAV_CREATOR_PCatSeries nullptr
#define DRAV_CREATOR_PCatSeriesCollection nullptr
#define DRAV_CREATOR_PCatSeriesManager nullptr
#define DRAV_CREATOR_PCatProduct nullptr
#define DRAV_CREATOR_PCatProductCollection nullptr
#define DRAV_CREATOR_PCatProductManager nullptr
#define DRAV_CREATOR_PCatInstanceCollection nullptr
#define DRAV_CREATOR_PCatInstance nullptr
#define DRAV_CREATOR_PCatInstanceManager nullptr
#define DRAV_CREATOR_PCatAOI nullptr
#define DRAV_CREATOR_PCatAOICollection nullptr
#define DRAV_CREATOR_PCatAOIManager nullptr
#define DRAV_CREATOR_PCatClassVersionCollection nullptr
#define DRAV_CREATOR_PCatClassVersion nullptr
#define DRAV_CREATOR_PCatClassVersionManager nullptr
#define DRAV_CREATOR_PCatEntryType nullptr
#define DRAV_CREATOR_PCatEntryTypeCollection nullptr
#define DRAV_CREATOR_PCatEntryTypeManager nullptr
#define DRAV_CREATOR_PCatRelationship nullptr
#define DRAV_CREATOR_PCatRelationshipCollection nullptr
#define DRAV_CREATOR_PCatRelationshipManager nullptr
#define DRAV_CREATOR_PCatEntryEventArgs nullptr
// Stands apart from PCatClassVersionDatasetRelationship and its collection, which come much
// earlier. The order of the definitions has no effect on their values, so related classes are best
// found by name, not by position.
#define DRAV_CREATOR_PCatClassVersionDatasetRelationshipManager nullptr
#define DRAV_CREATOR_MTMaskingRule nullptr
#define DRAV_CREATOR_MTMaskingRuleCollection nullptr
#define DRAV_CREATOR_MTMaskingRuleManager nullptr
#define DRAV_CREATOR_CDRInstance nullptr
#define DRAV_CREATOR_CDRInstanceCollection nullptr
#define DRAV_CREATOR_CDRInstanceManager nullptr
#define DRAV_CREATOR_CKBFileVersion nullptr
#define DRAV_CREATOR_CKBFileVersionManager nullptr
#define DRAV_CREATOR_CKBFile nullptr
#define DRAV_CREATOR_CKBFileManager nullptr
#define DRAV_CREATOR_CKBModel nullptr
#define DRAV_CREATOR_CKBModelCollection nullptr
#define DRAV_CREATOR_CKBModelManager nullptr
#define DRAV_CREATOR_CKBSpatialRefCollection nullptr
#define DRAV_CREATOR_CKBSpatialRef nullptr
#define DRAV_CREATOR_CKBSpatialRefManager nullptr
#define DRAV_CREATOR_CKBUser nullptr
#define DRAV_CREATOR_CKBUserCollection nullptr
#define DRAV_CREATOR_CKBUserManager nullptr
#define DRAV_CREATOR_CKBDataset nullptr
#define DRAV_CREATOR_CKBDatasetCollection nullptr
#define DRAV_CREATOR_CKBDatasetManager nullptr
#define DRAV_CREATOR_MLEntryCollection nullptr
#define DRAV_CREATOR_MLEntry nullptr
#define DRAV_CREATOR_MLEntryManager nullptr
#define DRAV_CREATOR_MLRelationship nullptr
#define DRAV_CREATOR_MLRelationshipCollection nullptr
#define DRAV_CREATOR_MLRelationshipManager nullptr
#define DRAV_CREATOR_PCatScaleBandManager nullptr
#define DRAV_CREATOR_PNClassVersionQuery nullptr
#define DRAV_CREATOR_PNClassVersionQueryCollection nullptr
#define DRAV_CREATOR_PNCustomObject nullptr
#define DRAV_CREATOR_PNCustomObjectCollection nullptr
#define DRAV_CREATOR_PNCustomObjectManager nullptr
#define DRAV_CREATOR_PNExtractionExclusion nullptr
#define DRAV_CREATOR_PNExtractionExclusionCollection nullptr
#define DRAV_CREATOR_PNExtractionExclusionManager nullptr
#define DRAV_CREATOR_PNReplicationHistory nullptr
#define DRAV_CREATOR_PNReplicationHistoryCollection nullptr
#define DRAV_CREATOR_PNReplicationHistoryManager nullptr
