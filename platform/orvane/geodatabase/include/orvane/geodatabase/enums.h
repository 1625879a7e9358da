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

// The enumerations of this header, generated from platform/orvane/geodatabase/idl/enums.idl.
#include "orvane/geodatabase/idl/enums.h"

// The first spelling of these names (orv...), kept for code written against it.
using orvFieldType = halvexFieldType;
// Each constant takes its value from the halvex enumerator, so no number is written twice, and an
// enumerator removed from the generated header stops the build here. The alias is the same type,
// not a new one: functions cannot be overloaded on the two spellings, and a switch that lists both
// spellings of one value does not compile. Being inline, the constants can be included in many
// source files without duplicate definitions.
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
// A filter rather than a kind of dataset where the workspace uses it: get_Subsets of a workspace
// passes it to get_Datasets to ask for its datasets without narrowing by type.
inline constexpr halvexDatasetType orvDatasetTypeAny = halvexDatasetTypeAny;
// What a workspace reports as its own type when it is asked as a dataset.
inline constexpr halvexDatasetType orvDatasetTypeContainer = halvexDatasetTypeContainer;
inline constexpr halvexDatasetType orvDatasetTypeFeatureDataset = halvexDatasetTypeFeatureDataset;
// A table object reports this one or orvDatasetTypeTable according to the feature_class flag of
// its description, so the same C++ class can answer with either.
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
// Select passes the selection type to check_selection_kind and does not use it afterwards. The
// selection set is built from a list of object IDs in the same way for whichever type gets
// through.
inline constexpr halvexSelectionType orvSelectionTypeIDSet = halvexSelectionTypeIDSet;
inline constexpr halvexSelectionType orvSelectionTypeSnapshot = halvexSelectionTypeSnapshot;
inline constexpr halvexSelectionType orvSelectionTypeHybrid = halvexSelectionTypeHybrid;

using orvSelectionOption = halvexSelectionOption;
inline constexpr halvexSelectionOption orvSelectionOptionNormal = halvexSelectionOptionNormal;
// Select turns this into the only_one argument of object_ids. Where a backend builds its query
// with object_ids_sql, that becomes LIMIT 1 with the ordering cleared, so which of several
// matching rows comes back is not fixed.
inline constexpr halvexSelectionOption orvSelectionOptionOnlyOne = halvexSelectionOptionOnlyOne;
// Select skips the search and ignores the filter, yet a table without an OID field is still
// refused, because that check comes first.
inline constexpr halvexSelectionOption orvSelectionOptionEmpty = halvexSelectionOptionEmpty;

using orvSetOperation = halvexSetOperation;
inline constexpr halvexSetOperation orvSetOperationUnion = halvexSetOperationUnion;
inline constexpr halvexSetOperation orvSetOperationIntersect = halvexSetOperationIntersect;
// In set terms this is the one operation here where the order of the operands matters: {1,2,3}
// less {2,3,4} is {1}, the other way round {4}. The symmetric difference is {1,4} either way.
inline constexpr halvexSetOperation orvSetOperationDifference = halvexSetOperationDifference;
inline constexpr halvexSetOperation orvSetOperationSymDifference = halvexSetOperationSymDifference;

using orvDomainType = halvexDomainType;
inline constexpr halvexDomainType orvDomainTypeRange = halvexDomainTypeRange;
inline constexpr halvexDomainType orvDomainTypeCodedValue = halvexDomainTypeCodedValue;

using orvMergePolicyType = halvexMergePolicyType;
inline constexpr halvexMergePolicyType orvMergePolicySumValues = halvexMergePolicySumValues;
inline constexpr halvexMergePolicyType orvMergePolicyAreaWeighted = halvexMergePolicyAreaWeighted;
// Not interchangeable with orvSplitPolicyDefaultValue despite the matching name: the two belong to
// different enumerations, and C++ does not convert one to the other implicitly.
inline constexpr halvexMergePolicyType orvMergePolicyDefaultValue = halvexMergePolicyDefaultValue;

using orvSplitPolicyType = halvexSplitPolicyType;
inline constexpr halvexSplitPolicyType orvSplitPolicyGeometryRatio = halvexSplitPolicyGeometryRatio;
inline constexpr halvexSplitPolicyType orvSplitPolicyDuplicate = halvexSplitPolicyDuplicate;
inline constexpr halvexSplitPolicyType orvSplitPolicyDefaultValue = halvexSplitPolicyDefaultValue;

using orvConnectionDBMS = halvexConnectionDBMS;
// get_ConnectionDBMS answers with the kDBMS constant of the backend's workspace class, so the
// value is fixed at compile time and does not come from asking the server.
inline constexpr halvexConnectionDBMS orvDBMSUnknown = halvexDBMSUnknown;
inline constexpr halvexConnectionDBMS orvDBMSOracle = halvexDBMSOracle;
inline constexpr halvexConnectionDBMS orvDBMSSQLServer = halvexDBMSSQLServer;
inline constexpr halvexConnectionDBMS orvDBMSPostgreSQL = halvexDBMSPostgreSQL;
inline constexpr halvexConnectionDBMS orvDBMSSQLite = halvexDBMSSQLite;

using orvSQLSpecialCharacter = halvexSQLSpecialCharacter;
// The text for this and the single-match wildcard comes from the backend's like_wildcards, in the
// order many, single. Callers should ask through GetSpecialCharacter instead of writing % or *
// themselves.
inline constexpr halvexSQLSpecialCharacter orvSQLWildcardManyMatch = halvexSQLWildcardManyMatch;
inline constexpr halvexSQLSpecialCharacter orvSQLWildcardSingleMatch = halvexSQLWildcardSingleMatch;
// Prefix and suffix both give the double quote for every backend that uses the shared workspace
// code, so a name Roads is delimited as "Roads".
inline constexpr halvexSQLSpecialCharacter orvSQLDelimitedIdentifierPrefix = halvexSQLDelimitedIdentifierPrefix;
inline constexpr halvexSQLSpecialCharacter orvSQLDelimitedIdentifierSuffix = halvexSQLDelimitedIdentifierSuffix;
inline constexpr halvexSQLSpecialCharacter orvSQLEscapeKeyPrefix = halvexSQLEscapeKeyPrefix;
inline constexpr halvexSQLSpecialCharacter orvSQLEscapeKeySuffix = halvexSQLEscapeKeySuffix;

using orvSQLPrivilege = halvexSQLPrivilege;
// The names in this group drop the SQL of their type: it is orvSelectPrivilege, not
// orvSQLSelectPrivilege, so a search for the prefix orvSQL finds the type but not its values.
inline constexpr halvexSQLPrivilege orvSelectPrivilege = halvexSelectPrivilege;
inline constexpr halvexSQLPrivilege orvUpdatePrivilege = halvexUpdatePrivilege;
inline constexpr halvexSQLPrivilege orvInsertPrivilege = halvexInsertPrivilege;
inline constexpr halvexSQLPrivilege orvDeletePrivilege = halvexDeletePrivilege;
