// Enumerations of the platform's geodatabase library: field, dataset,
// workspace and feature types, schema locks, selections, domains and the
// database kinds a connection reports.
//
// The numbers are the platform's codes; callers pass and compare them as
// plain 32-bit values, so they never change. The names are those of the
// type library (halvex...); the underlying type is int, as the type
// library's header declares platform enumerations, so that either header
// may come first.
#pragma once

#include "orvane/com/types.h"

// Type of a field. Raster and XML fields are known by their codes only: no
// workspace of this platform stores them.
#define ORVANE_DECLARED_halvexFieldType
enum halvexFieldType : int {
  halvexFieldTypeSmallInteger = 0,  // 16-bit integer (VT_I2)
  halvexFieldTypeInteger = 1,       // 32-bit integer (VT_I4)
  halvexFieldTypeSingle = 2,        // 32-bit float (VT_R4)
  halvexFieldTypeDouble = 3,        // 64-bit float (VT_R8)
  halvexFieldTypeString = 4,        // text (VT_BSTR), with a length
  halvexFieldTypeDate = 5,          // date and time (VT_DATE)
  halvexFieldTypeOID = 6,           // the object ID (VT_I4), one per table
  halvexFieldTypeGeometry = 7,      // the shape of a feature (VT_UNKNOWN IGeometry)
  halvexFieldTypeBlob = 8,          // bytes (VT_UNKNOWN IMemoryBlobStream)
  halvexFieldTypeRaster = 9,
  halvexFieldTypeGUID = 10,         // braced GUID text (VT_BSTR)
  halvexFieldTypeGlobalID = 11,     // braced GUID text filled by the workspace
  halvexFieldTypeXML = 12,
};

// Type of a dataset (IDataset::get_Type, dataset listings).
#define ORVANE_DECLARED_halvexDatasetType
enum halvexDatasetType : int {
  halvexDatasetTypeAny = 1,           // in listings: every dataset
  halvexDatasetTypeContainer = 2,     // a workspace seen as a dataset
  halvexDatasetTypeFeatureDataset = 4,
  halvexDatasetTypeFeatureClass = 5,
  halvexDatasetTypeTable = 10,
  halvexDatasetTypeRelationshipClass = 11,
};

// Kind of a workspace.
#define ORVANE_DECLARED_halvexWorkspaceType
enum halvexWorkspaceType : int {
  halvexWorkspaceTypeFileSystem = 0,
  halvexWorkspaceTypeLocalDatabase = 1,   // personal and file geodatabases
  halvexWorkspaceTypeRemoteDatabase = 2,  // enterprise geodatabases
};

// Kind of features a feature class holds.
#define ORVANE_DECLARED_halvexFeatureType
enum halvexFeatureType : int {
  halvexFeatureTypeSimple = 1,
};

// Schema locks (ISchemaLock).
#define ORVANE_DECLARED_halvexSchemaLockType
enum halvexSchemaLockType : int {
  halvexSchemaLockShared = 1,
  halvexSchemaLockExclusive = 2,
};

// Selections (ITable::Select).
#define ORVANE_DECLARED_halvexSelectionType
enum halvexSelectionType : int {
  halvexSelectionTypeIDSet = 1,
  halvexSelectionTypeSnapshot = 2,
  halvexSelectionTypeHybrid = 3,
};

#define ORVANE_DECLARED_halvexSelectionOption
enum halvexSelectionOption : int {
  halvexSelectionOptionNormal = 1,
  halvexSelectionOptionOnlyOne = 2,  // the first matching row only
  halvexSelectionOptionEmpty = 3,    // an empty set on the table
};

// Set operations of ISelectionSet::Combine.
#define ORVANE_DECLARED_halvexSetOperation
enum halvexSetOperation : int {
  halvexSetOperationUnion = 1,
  halvexSetOperationIntersect = 2,
  halvexSetOperationDifference = 3,
  halvexSetOperationSymDifference = 4,
};

// Attribute domains.
#define ORVANE_DECLARED_halvexDomainType
enum halvexDomainType : int {
  halvexDomainTypeRange = 1,
  halvexDomainTypeCodedValue = 2,
};

// What a split or merge of features does with a field's value.
#define ORVANE_DECLARED_halvexMergePolicyType
enum halvexMergePolicyType : int {
  halvexMergePolicySumValues = 1,
  halvexMergePolicyAreaWeighted = 2,
  halvexMergePolicyDefaultValue = 3,
};

#define ORVANE_DECLARED_halvexSplitPolicyType
enum halvexSplitPolicyType : int {
  halvexSplitPolicyGeometryRatio = 1,
  halvexSplitPolicyDuplicate = 2,
  halvexSplitPolicyDefaultValue = 3,
};

// Database management system behind a connection
// (IDatabaseConnectionInfo2::get_ConnectionDBMS).
#define ORVANE_DECLARED_halvexConnectionDBMS
enum halvexConnectionDBMS : int {
  halvexDBMSUnknown = 0,
  halvexDBMSOracle = 1,
  halvexDBMSSQLServer = 3,
  halvexDBMSPostgreSQL = 5,  // the remote workspaces of this platform
  halvexDBMSSQLite = 8,      // the local workspaces of this platform
};

// Characters of a workspace's SQL dialect (ISQLSyntax::GetSpecialCharacter).
#define ORVANE_DECLARED_halvexSQLSpecialCharacter
enum halvexSQLSpecialCharacter : int {
  halvexSQLWildcardManyMatch = 1,  // LIKE: any run of characters
  halvexSQLWildcardSingleMatch = 2,
  halvexSQLDelimitedIdentifierPrefix = 3,
  halvexSQLDelimitedIdentifierSuffix = 4,
  halvexSQLEscapeKeyPrefix = 5,
  halvexSQLEscapeKeySuffix = 6,
};

// SQL privileges of a dataset (ISQLPrivilege), combined as bits.
#define ORVANE_DECLARED_halvexSQLPrivilege
enum halvexSQLPrivilege : int {
  halvexSelectPrivilege = 1,
  halvexUpdatePrivilege = 2,
  halvexInsertPrivilege = 4,
  halvexDeletePrivilege = 8,
};

// The first spelling of these names (orv...), kept for code written against it.
using orvFieldType = halvexFieldType;
inline constexpr halvexFieldType orvFieldTypeSmallInteger = halvexFieldTypeSmallInteger;
inline constexpr halvexFieldType orvFieldTypeInteger = halvexFieldTypeInteger;
inline constexpr halvexFieldType orvFieldTypeSingle = halvexFieldTypeSingle;
inline constexpr halvexFieldType orvFieldTypeDouble = halvexFieldTypeDouble;
inline constexpr halvexFieldType orvFieldTypeString = halvexFieldTypeString;
inline constexpr halvexFieldType orvFieldTypeDate = halvexFieldTypeDate;
inline constexpr halvexFieldType orvFieldTypeOID = halvexFieldTypeOID;
inline constexpr halvexFieldType orvFieldTypeGeometry = halvexFieldTypeGeometry;
inline constexpr halvexFieldType orvFieldTypeBlob = halvexFieldTypeBlob;
inline constexpr halvexFieldType orvFieldTypeRaster = halvexFieldTypeRaster;
inline constexpr halvexFieldType orvFieldTypeGUID = halvexFieldTypeGUID;
inline constexpr halvexFieldType orvFieldTypeGlobalID = halvexFieldTypeGlobalID;
inline constexpr halvexFieldType orvFieldTypeXML = halvexFieldTypeXML;

using orvDatasetType = halvexDatasetType;
inline constexpr halvexDatasetType orvDatasetTypeAny = halvexDatasetTypeAny;
inline constexpr halvexDatasetType orvDatasetTypeContainer = halvexDatasetTypeContainer;
inline constexpr halvexDatasetType orvDatasetTypeFeatureDataset = halvexDatasetTypeFeatureDataset;
inline constexpr halvexDatasetType orvDatasetTypeFeatureClass = halvexDatasetTypeFeatureClass;
inline constexpr halvexDatasetType orvDatasetTypeTable = halvexDatasetTypeTable;
inline constexpr halvexDatasetType orvDatasetTypeRelationshipClass = halvexDatasetTypeRelationshipClass;

using orvWorkspaceType = halvexWorkspaceType;
inline constexpr halvexWorkspaceType orvWorkspaceTypeFileSystem = halvexWorkspaceTypeFileSystem;
inline constexpr halvexWorkspaceType orvWorkspaceTypeLocalDatabase = halvexWorkspaceTypeLocalDatabase;
inline constexpr halvexWorkspaceType orvWorkspaceTypeRemoteDatabase = halvexWorkspaceTypeRemoteDatabase;

using orvFeatureType = halvexFeatureType;
inline constexpr halvexFeatureType orvFeatureTypeSimple = halvexFeatureTypeSimple;

using orvSchemaLockType = halvexSchemaLockType;
inline constexpr halvexSchemaLockType orvSchemaLockShared = halvexSchemaLockShared;
inline constexpr halvexSchemaLockType orvSchemaLockExclusive = halvexSchemaLockExclusive;

using orvSelectionType = halvexSelectionType;
inline constexpr halvexSelectionType orvSelectionTypeIDSet = halvexSelectionTypeIDSet;
inline constexpr halvexSelectionType orvSelectionTypeSnapshot = halvexSelectionTypeSnapshot;
inline constexpr halvexSelectionType orvSelectionTypeHybrid = halvexSelectionTypeHybrid;

using orvSelectionOption = halvexSelectionOption;
inline constexpr halvexSelectionOption orvSelectionOptionNormal = halvexSelectionOptionNormal;
inline constexpr halvexSelectionOption orvSelectionOptionOnlyOne = halvexSelectionOptionOnlyOne;
inline constexpr halvexSelectionOption orvSelectionOptionEmpty = halvexSelectionOptionEmpty;

using orvSetOperation = halvexSetOperation;
inline constexpr halvexSetOperation orvSetOperationUnion = halvexSetOperationUnion;
inline constexpr halvexSetOperation orvSetOperationIntersect = halvexSetOperationIntersect;
inline constexpr halvexSetOperation orvSetOperationDifference = halvexSetOperationDifference;
inline constexpr halvexSetOperation orvSetOperationSymDifference = halvexSetOperationSymDifference;

using orvDomainType = halvexDomainType;
inline constexpr halvexDomainType orvDomainTypeRange = halvexDomainTypeRange;
inline constexpr halvexDomainType orvDomainTypeCodedValue = halvexDomainTypeCodedValue;

using orvMergePolicyType = halvexMergePolicyType;
inline constexpr halvexMergePolicyType orvMergePolicySumValues = halvexMergePolicySumValues;
inline constexpr halvexMergePolicyType orvMergePolicyAreaWeighted = halvexMergePolicyAreaWeighted;
inline constexpr halvexMergePolicyType orvMergePolicyDefaultValue = halvexMergePolicyDefaultValue;

using orvSplitPolicyType = halvexSplitPolicyType;
inline constexpr halvexSplitPolicyType orvSplitPolicyGeometryRatio = halvexSplitPolicyGeometryRatio;
inline constexpr halvexSplitPolicyType orvSplitPolicyDuplicate = halvexSplitPolicyDuplicate;
inline constexpr halvexSplitPolicyType orvSplitPolicyDefaultValue = halvexSplitPolicyDefaultValue;

using orvConnectionDBMS = halvexConnectionDBMS;
inline constexpr halvexConnectionDBMS orvDBMSUnknown = halvexDBMSUnknown;
inline constexpr halvexConnectionDBMS orvDBMSOracle = halvexDBMSOracle;
inline constexpr halvexConnectionDBMS orvDBMSSQLServer = halvexDBMSSQLServer;
inline constexpr halvexConnectionDBMS orvDBMSPostgreSQL = halvexDBMSPostgreSQL;
inline constexpr halvexConnectionDBMS orvDBMSSQLite = halvexDBMSSQLite;

using orvSQLSpecialCharacter = halvexSQLSpecialCharacter;
inline constexpr halvexSQLSpecialCharacter orvSQLWildcardManyMatch = halvexSQLWildcardManyMatch;
inline constexpr halvexSQLSpecialCharacter orvSQLWildcardSingleMatch = halvexSQLWildcardSingleMatch;
inline constexpr halvexSQLSpecialCharacter orvSQLDelimitedIdentifierPrefix = halvexSQLDelimitedIdentifierPrefix;
inline constexpr halvexSQLSpecialCharacter orvSQLDelimitedIdentifierSuffix = halvexSQLDelimitedIdentifierSuffix;
inline constexpr halvexSQLSpecialCharacter orvSQLEscapeKeyPrefix = halvexSQLEscapeKeyPrefix;
inline constexpr halvexSQLSpecialCharacter orvSQLEscapeKeySuffix = halvexSQLEscapeKeySuffix;

using orvSQLPrivilege = halvexSQLPrivilege;
inline constexpr halvexSQLPrivilege orvSelectPrivilege = halvexSelectPrivilege;
inline constexpr halvexSQLPrivilege orvUpdatePrivilege = halvexUpdatePrivilege;
inline constexpr halvexSQLPrivilege orvInsertPrivilege = halvexInsertPrivilege;
inline constexpr halvexSQLPrivilege orvDeletePrivilege = halvexDeletePrivilege;
