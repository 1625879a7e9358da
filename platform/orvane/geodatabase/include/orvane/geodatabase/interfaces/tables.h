// The geodatabase interfaces of tables and feature classes: their schema
// edits and locks, loading and subtypes.
// See orvane/geodatabase/interfaces.h for the conventions they share.
#pragma once

#include "orvane/geodatabase/interfaces/forward.h"

// What tables and feature classes have in common. AddField adds a column to
// a table that may hold rows (which get the field's default value, or NULL);
// a field that is neither nullable nor has a default value is refused while
// the table holds rows. DeleteField drops a column with its values; the OID
// field, the subtype field and the
// shape field of a feature class cannot be deleted (ORV_E_FIELD_REQUIRED).
// Both need the exclusive schema lock (ORV_E_SCHEMA_LOCK_CONFLICT while
// another connection has the table open) and change the column and the
// workspace's field metadata in one transaction. Forwarded by the fault
// wrapper.
#define ORVANE_DECLARED_IClass
struct IClass : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("324133A0-CDAA-5860-B7DD-3FCA9C867259");
  virtual HRESULT get_Fields(IFields** fields) = 0;
  virtual HRESULT FindField(BSTR name, LONG* index) = 0;
  virtual HRESULT get_HasOID(VARIANT_BOOL* hasOID) = 0;
  virtual HRESULT get_OIDFieldName(BSTR* name) = 0;
  virtual HRESULT AddField(IField* field) = 0;
  virtual HRESULT DeleteField(IField* field) = 0;

 protected:
  ~IClass() = default;
};

// A class of objects: its ID within the workspace and its alias (the name
// when no alias was set). Forwarded by the fault wrapper.
#define ORVANE_DECLARED_IObjectClass
struct IObjectClass : IClass {
  using base_type = IClass;
  DRAV_INTERFACE_IID("67185847-BB7C-5BB5-96E7-7EB6B73B463D");
  virtual HRESULT get_ObjectClassID(LONG* id) = 0;
  virtual HRESULT get_AliasName(BSTR* alias) = 0;

 protected:
  ~IObjectClass() = default;
};

// Changes to the class's own description.
#define ORVANE_DECLARED_IClassSchemaEdit
struct IClassSchemaEdit : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("37E5732E-36CB-59E4-820D-DCDC346FC8DA");
  virtual HRESULT AlterAliasName(BSTR alias) = 0;

 protected:
  ~IClassSchemaEdit() = default;
};

// A table. Rows are read through cursors and written through rows, update
// cursors and insert cursors:
//   CreateRow        a new row with the next object ID, stored at once with
//                    its default values (a field that is not nullable and
//                    has no default fails it with ORV_E_VALUE_NULL); Store
//                    writes its values.
//   CreateRowBuffer  values for an insert cursor, with the default values.
//   GetRow           ORV_E_ROW_NOT_FOUND for an ID that is not there.
//   Search           a read-only cursor; Update a cursor that also updates
//                    and deletes its current row; Insert a cursor that
//                    inserts row buffers. With recycling, NextRow refills one
//                    row object; without, every row is a new object that
//                    stays valid (and keeps its values) while the table is
//                    written.
//   A null query filter means every row and every field.
// Forwarded by the fault wrapper.
#define ORVANE_DECLARED_ITable
struct ITable : IClass {
  using base_type = IClass;
  DRAV_INTERFACE_IID("47C26A2D-F9F3-579D-B923-13BD278E8090");
  virtual HRESULT CreateRow(IRow** row) = 0;
  virtual HRESULT GetRow(LONG OID, IRow** row) = 0;
  virtual HRESULT CreateRowBuffer(IRowBuffer** buffer) = 0;
  virtual HRESULT DeleteSearchedRows(IQueryFilter* filter) = 0;
  virtual HRESULT RowCount(IQueryFilter* filter, LONG* count) = 0;
  virtual HRESULT Search(IQueryFilter* filter, VARIANT_BOOL recycling, ICursor** cursor) = 0;
  virtual HRESULT Update(IQueryFilter* filter, VARIANT_BOOL recycling, ICursor** cursor) = 0;
  virtual HRESULT Insert(VARIANT_BOOL useBuffering, ICursor** cursor) = 0;
  virtual HRESULT Select(IQueryFilter* filter, halvexSelectionType selectionType, halvexSelectionOption option,
                         IWorkspace* selectionContainer, ISelectionSet** selection) = 0;

 protected:
  ~ITable() = default;
};

// A feature class: a table with one geometry field. Its rows are features
// (IFeature); ITable works on it as well. Local workspaces have no area or
// length fields and no feature datasets (those three give S_OK and null).
// Forwarded by the fault wrapper.
#define ORVANE_DECLARED_IFeatureClass
struct IFeatureClass : IObjectClass {
  using base_type = IObjectClass;
  DRAV_INTERFACE_IID("317720F3-2EF8-54DF-84C2-A0E59AE401D3");
  virtual HRESULT get_ShapeType(halvexGeometryType* type) = 0;
  virtual HRESULT get_FeatureType(halvexFeatureType* type) = 0;
  virtual HRESULT get_ShapeFieldName(BSTR* name) = 0;
  virtual HRESULT get_AreaField(IField** field) = 0;
  virtual HRESULT get_LengthField(IField** field) = 0;
  virtual HRESULT get_FeatureDataset(IFeatureDataset** dataset) = 0;
  virtual HRESULT CreateFeature(IFeature** feature) = 0;
  virtual HRESULT GetFeature(LONG OID, IFeature** feature) = 0;
  virtual HRESULT CreateFeatureBuffer(IFeatureBuffer** buffer) = 0;
  virtual HRESULT FeatureCount(IQueryFilter* filter, LONG* count) = 0;
  virtual HRESULT Search(IQueryFilter* filter, VARIANT_BOOL recycling, IFeatureCursor** cursor) = 0;
  virtual HRESULT Update(IQueryFilter* filter, VARIANT_BOOL recycling, IFeatureCursor** cursor) = 0;
  virtual HRESULT Insert(VARIANT_BOOL useBuffering, IFeatureCursor** cursor) = 0;
  virtual HRESULT Select(IQueryFilter* filter, halvexSelectionType selectionType, halvexSelectionOption option,
                         IWorkspace* selectionContainer, ISelectionSet** selection) = 0;

 protected:
  ~IFeatureClass() = default;
};

// The spatial side of a feature class: the spatial reference of its shape
// field and the extent of its features (an empty envelope when it has none).
#define ORVANE_DECLARED_IGeoDataset
struct IGeoDataset : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("34C20004-4D3C-11D0-92D8-00805F7C28B0");
  virtual HRESULT get_SpatialReference(ISpatialReference** spatialReference) = 0;
  virtual HRESULT get_Extent(IEnvelope** extent) = 0;

 protected:
  ~IGeoDataset() = default;
};

// Schema locks of a table or feature class. Every open table object holds a
// shared lock for its connection; ChangeSchemaLock(exclusive) succeeds only
// while no other connection (in this process or another) holds any lock on
// the same table, and ChangeSchemaLock(shared) gives the exclusive lock up
// again. A refused lock is ORV_E_SCHEMA_LOCK_CONFLICT. Forwarded by the
// fault wrapper.
#define ORVANE_DECLARED_ISchemaLock
struct ISchemaLock : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("53B01403-6C9C-59AB-B021-E8A0F27A5443");
  virtual HRESULT ChangeSchemaLock(halvexSchemaLockType lockType) = 0;

 protected:
  ~ISchemaLock() = default;
};

// Load-only mode of a feature class: bulk inserts without keeping the
// feature class's extent up to date, which is computed once when the mode is
// switched off. Switching it on needs this connection's exclusive schema
// lock (ORV_E_SCHEMA_LOCK_REQUIRED). Forwarded by the fault wrapper.
#define ORVANE_DECLARED_IFeatureClassLoad
struct IFeatureClassLoad : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("FB03B107-6816-5C6C-81B1-1457066D4639");
  virtual HRESULT get_LoadOnlyMode(VARIANT_BOOL* loadOnly) = 0;
  virtual HRESULT put_LoadOnlyMode(VARIANT_BOOL loadOnly) = 0;

 protected:
  ~IFeatureClassLoad() = default;
};

// Subtypes of a table: codes with names, kept in the workspace, over one
// integer field (the subtype field). SubtypeFieldIndex is -1 while no
// subtype field is set. Domains may be assigned per subtype and field;
// get_Domain gives the subtype's domain, or the field's own when the
// subtype assigns none. get_SubtypeName of an unknown code is S_FALSE with a
// null name.
#define ORVANE_DECLARED_ISubtypes
struct ISubtypes : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("781BA8A0-B814-5ACB-9B89-72E25657A90D");
  virtual HRESULT get_HasSubtype(VARIANT_BOOL* hasSubtype) = 0;
  virtual HRESULT get_SubtypeFieldName(BSTR* name) = 0;
  virtual HRESULT put_SubtypeFieldName(BSTR name) = 0;
  virtual HRESULT get_SubtypeFieldIndex(LONG* index) = 0;
  virtual HRESULT get_DefaultSubtypeCode(LONG* code) = 0;
  virtual HRESULT put_DefaultSubtypeCode(LONG code) = 0;
  virtual HRESULT get_Subtypes(IEnumSubtype** subtypes) = 0;
  virtual HRESULT get_SubtypeName(LONG code, BSTR* name) = 0;
  virtual HRESULT AddSubtype(LONG code, BSTR name) = 0;
  virtual HRESULT DeleteSubtype(LONG code) = 0;
  virtual HRESULT get_Domain(LONG code, BSTR fieldName, IDomain** domain) = 0;
  virtual HRESULT putref_Domain(LONG code, BSTR fieldName, IDomain* domain) = 0;

 protected:
  ~ISubtypes() = default;
};

// Subtypes in code order. Next gives S_OK with a name and code, or S_FALSE
// with an empty name and code 0 at the end.
#define ORVANE_DECLARED_IEnumSubtype
struct IEnumSubtype : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("64CC8F94-1592-58C0-B065-1B9A6E22605C");
  virtual HRESULT Next(BSTR* name, LONG* code) = 0;
  virtual HRESULT Reset() = 0;

 protected:
  ~IEnumSubtype() = default;
};

// Reading a row in order to write it. Inside a transaction of the table's
// workspace (an edit session) the row read is locked against other
// connections' writes and locking reads until that transaction ends, and
// the read gives the newest committed values: no other writer's change can
// come between the read and the caller's write of the row. Otherwise, and
// in the local workspaces (whose write transaction holds the database's
// write lock already), it reads as GetRow does. ORV_E_ROW_NOT_FOUND for an
// ID that is not there. Forwarded by the fault wrapper.
#define ORVANE_DECLARED_ITableRowLock
struct ITableRowLock : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("43ADAD07-0B5B-56CA-A01B-B1D84F179CD1");
  virtual HRESULT GetRowForUpdate(LONG OID, IRow** row) = 0;

 protected:
  ~ITableRowLock() = default;
};

// Registration of a dataset for versioned editing, answered by the datasets
// of the workspaces whose database keeps privileges (the remote ones):
// whether a new dataset answers it tells whether it takes grants (see
// ISQLPrivilege of its full name). Those workspaces write every edit into
// the table itself, so no dataset is ever registered: IsRegisteredAsVersioned
// and HasUncompressedEdits are VARIANT_FALSE, Version is null (S_OK),
// IsMovingEditsToBase is VARIANT_TRUE, RegisterAsVersioned(VARIANT_TRUE) is
// ORV_E_NOT_SUPPORTED, and RegisterAsVersioned(VARIANT_FALSE) and
// UnRegisterAsVersioned (with or without moving edits to the base table)
// succeed with nothing to do.
#define ORVANE_DECLARED_IVersionRegistration
struct IVersionRegistration : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("092D0BF9-9E6C-42BE-AA79-2F8167E0FF75");
  virtual HRESULT get_IsRegisteredAsVersioned(VARIANT_BOOL* registered) = 0;
  virtual HRESULT RegisterAsVersioned(VARIANT_BOOL registered) = 0;
  virtual HRESULT get_Version(IVersion** version) = 0;
  virtual HRESULT get_HasUncompressedEdits(VARIANT_BOOL* hasEdits) = 0;
  virtual HRESULT get_IsMovingEditsToBase(VARIANT_BOOL* moving) = 0;
  virtual HRESULT UnRegisterAsVersioned(VARIANT_BOOL moveEditsToBase) = 0;

 protected:
  ~IVersionRegistration() = default;
};

inline constexpr IID IID_IClass = IClass::iid;
inline constexpr IID IID_IObjectClass = IObjectClass::iid;
inline constexpr IID IID_IClassSchemaEdit = IClassSchemaEdit::iid;
inline constexpr IID IID_ITable = ITable::iid;
inline constexpr IID IID_IFeatureClass = IFeatureClass::iid;
inline constexpr IID IID_IGeoDataset = IGeoDataset::iid;
inline constexpr IID IID_ISchemaLock = ISchemaLock::iid;
inline constexpr IID IID_IFeatureClassLoad = IFeatureClassLoad::iid;
inline constexpr IID IID_ISubtypes = ISubtypes::iid;
inline constexpr IID IID_IEnumSubtype = IEnumSubtype::iid;
inline constexpr IID IID_IVersionRegistration = IVersionRegistration::iid;
inline constexpr IID IID_ITableRowLock = ITableRowLock::iid;
