// Enumerations of the platform's geodatabase library: field, dataset,
// workspace and feature types, schema locks, selections, domains and the
// database kinds a connection reports.
//
// The numbers are the platform's codes; callers pass and compare them as
// plain 32-bit values, so they never change.
#pragma once

#include "orvane/com/types.h"

// Type of a field. Raster and XML fields are known by their codes only: no
// workspace of this platform stores them.
#define ORVANE_DECLARED_orvFieldType
enum orvFieldType : LONG {
  orvFieldTypeSmallInteger = 0,  // 16-bit integer (VT_I2)
  orvFieldTypeInteger = 1,       // 32-bit integer (VT_I4)
  orvFieldTypeSingle = 2,        // 32-bit float (VT_R4)
  orvFieldTypeDouble = 3,        // 64-bit float (VT_R8)
  orvFieldTypeString = 4,        // text (VT_BSTR), with a length
  orvFieldTypeDate = 5,          // date and time (VT_DATE)
  orvFieldTypeOID = 6,           // the object ID (VT_I4), one per table
  orvFieldTypeGeometry = 7,      // the shape of a feature (VT_UNKNOWN IGeometry)
  orvFieldTypeBlob = 8,          // bytes (VT_UNKNOWN IMemoryBlobStream)
  orvFieldTypeRaster = 9,
  orvFieldTypeGUID = 10,         // braced GUID text (VT_BSTR)
  orvFieldTypeGlobalID = 11,     // braced GUID text filled by the workspace
  orvFieldTypeXML = 12,
};

// Type of a dataset (IDataset::get_Type, dataset listings).
#define ORVANE_DECLARED_orvDatasetType
enum orvDatasetType : LONG {
  orvDatasetTypeAny = 1,           // in listings: every dataset
  orvDatasetTypeContainer = 2,     // a workspace seen as a dataset
  orvDatasetTypeFeatureDataset = 4,
  orvDatasetTypeFeatureClass = 5,
  orvDatasetTypeTable = 10,
  orvDatasetTypeRelationshipClass = 11,
};

// Kind of a workspace.
#define ORVANE_DECLARED_orvWorkspaceType
enum orvWorkspaceType : LONG {
  orvWorkspaceTypeFileSystem = 0,
  orvWorkspaceTypeLocalDatabase = 1,   // personal and file geodatabases
  orvWorkspaceTypeRemoteDatabase = 2,  // enterprise geodatabases
};

// Kind of features a feature class holds.
#define ORVANE_DECLARED_orvFeatureType
enum orvFeatureType : LONG {
  orvFeatureTypeSimple = 1,
};

// Schema locks (ISchemaLock).
#define ORVANE_DECLARED_orvSchemaLockType
enum orvSchemaLockType : LONG {
  orvSchemaLockShared = 1,
  orvSchemaLockExclusive = 2,
};

// Selections (ITable::Select).
#define ORVANE_DECLARED_orvSelectionType
enum orvSelectionType : LONG {
  orvSelectionTypeIDSet = 1,
  orvSelectionTypeSnapshot = 2,
  orvSelectionTypeHybrid = 3,
};

#define ORVANE_DECLARED_orvSelectionOption
enum orvSelectionOption : LONG {
  orvSelectionOptionNormal = 1,
  orvSelectionOptionOnlyOne = 2,  // the first matching row only
  orvSelectionOptionEmpty = 3,    // an empty set on the table
};

// Set operations of ISelectionSet::Combine.
#define ORVANE_DECLARED_orvSetOperation
enum orvSetOperation : LONG {
  orvSetOperationUnion = 1,
  orvSetOperationIntersect = 2,
  orvSetOperationDifference = 3,
  orvSetOperationSymDifference = 4,
};

// Attribute domains.
#define ORVANE_DECLARED_orvDomainType
enum orvDomainType : LONG {
  orvDomainTypeRange = 1,
  orvDomainTypeCodedValue = 2,
};

// What a split or merge of features does with a field's value.
#define ORVANE_DECLARED_orvMergePolicyType
enum orvMergePolicyType : LONG {
  orvMergePolicySumValues = 1,
  orvMergePolicyAreaWeighted = 2,
  orvMergePolicyDefaultValue = 3,
};

#define ORVANE_DECLARED_orvSplitPolicyType
enum orvSplitPolicyType : LONG {
  orvSplitPolicyGeometryRatio = 1,
  orvSplitPolicyDuplicate = 2,
  orvSplitPolicyDefaultValue = 3,
};

// Database management system behind a connection
// (IDatabaseConnectionInfo2::get_ConnectionDBMS).
#define ORVANE_DECLARED_orvConnectionDBMS
enum orvConnectionDBMS : LONG {
  orvDBMSUnknown = 0,
  orvDBMSOracle = 1,
  orvDBMSSQLServer = 3,
  orvDBMSSQLite = 8,  // the local workspaces of this platform
};

// Characters of a workspace's SQL dialect (ISQLSyntax::GetSpecialCharacter).
#define ORVANE_DECLARED_orvSQLSpecialCharacter
enum orvSQLSpecialCharacter : LONG {
  orvSQLWildcardManyMatch = 1,  // LIKE: any run of characters
  orvSQLWildcardSingleMatch = 2,
  orvSQLDelimitedIdentifierPrefix = 3,
  orvSQLDelimitedIdentifierSuffix = 4,
  orvSQLEscapeKeyPrefix = 5,
  orvSQLEscapeKeySuffix = 6,
};

// SQL privileges of a dataset (ISQLPrivilege), combined as bits.
#define ORVANE_DECLARED_orvSQLPrivilege
enum orvSQLPrivilege : LONG {
  orvSelectPrivilege = 1,
  orvUpdatePrivilege = 2,
  orvInsertPrivilege = 4,
  orvDeletePrivilege = 8,
};
