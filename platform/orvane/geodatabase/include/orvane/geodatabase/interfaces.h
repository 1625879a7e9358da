// The interfaces of the platform's geodatabase library: workspace factories
// and workspaces, dataset names, SQL syntax, connection information,
// privileges, editing, versions, tables and feature classes, fields and
// domains, subtypes, rows, cursors, query filters, selections and schema
// locks.
//
// Declared like the COM runtime's interfaces (orvane/com/interfaces.h):
// abstract structs in slot order with `T::iid` and `T::base_type`; each is
// preceded by `ORVANE_DECLARED_<Interface>` for the type library's header.
// Properties are get_X/put_X/putref_X; [out] arguments are checked for null
// (E_POINTER) and cleared before any work; every failure sets error
// information.
//
// Values (IRowBuffer::get_Value/put_Value, default values, domain codes) are
// VARIANTs of the field's type: VT_I2 small integer, VT_I4 integer and
// object ID, VT_R4 single, VT_R8 double, VT_BSTR string, GUID and global ID,
// VT_DATE date, VT_UNKNOWN geometry (IGeometry) and blob
// (IMemoryBlobStream); VT_NULL for no value. A number of another integer or
// floating type is accepted when it fits the field without loss; a text is
// accepted for a date field when it reads as a date. Anything else is
// refused with ORV_E_VALUE_TYPE and changes nothing.
//
// Names of tables and fields are found without regard to letter case.
//
// Threading: apartment model. One workspace object is one database
// connection; its tables, rows and cursors are used on the thread that uses
// the workspace.
//
// The fault-injection wrapper of the test-support library
// (orvane/geodatabase/testing.h) forwards the workspace, table, cursor and
// row interfaces marked "forwarded by the fault wrapper": a method added to
// one of them must be forwarded there too.
#pragma once

#include "orvane/geodatabase/enums.h"
#include "orvane/geometry/interfaces.h"
#include "orvane/system/interfaces.h"

struct IWorkspace;
struct IWorkspaceFactory;
struct IWorkspaceName;
struct IDataset;
struct IDatasetName;
struct IEnumDataset;
struct IEnumDatasetName;
struct IFeatureDataset;
struct ITable;
struct IFeatureClass;
struct IObjectClass;
struct IFields;
struct IField;
struct IGeometryDef;
struct IDomain;
struct IEnumDomain;
struct IRowBuffer;
struct IRow;
struct IFeature;
struct IFeatureBuffer;
struct ICursor;
struct IFeatureCursor;
struct IQueryFilter;
struct ISelectionSet;
struct IEnumIDs;
struct IEnumSubtype;
struct IVersion;

// ================================================================ workspaces

// Creates and opens workspaces of one kind. A personal geodatabase is one
// database file (named *.mdb); a file geodatabase is a folder (named *.gdb)
// holding one database file. Both are SQLite files laid out as OGC
// GeoPackages.
//
// Create makes parentDirectory/name (the extension is added when missing)
// and hands out its name; an existing file or folder is ORV_E_WORKSPACE_EXISTS.
// OpenFromFile opens a path; Open opens the path held by the connection
// property "DATABASE". Opening a path that this thread has open already
// gives a workspace on the same connection (one edit session, one set of
// schema locks; see open_separate_connection in geodatabase.h for a
// connection of its own). IsWorkspace answers from the file
// header without running SQL; a file that is not a GeoPackage is no
// workspace (VARIANT_FALSE, S_OK), and opening it fails with
// ORV_E_NOT_A_WORKSPACE. The window handle is not used.
// Forwarded by the fault wrapper.
#define ORVANE_DECLARED_IWorkspaceFactory
struct IWorkspaceFactory : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("832B6EEC-55D7-56FB-B9ED-B156EBC7ED1B");
  virtual HRESULT GetWorkspaceName(BSTR parentDirectory, BSTR fileName, IWorkspaceName** workspaceName) = 0;
  virtual HRESULT Create(BSTR parentDirectory, BSTR name, IPropertySet* connectionProperties, OLE_HANDLE hWnd,
                         IWorkspaceName** workspaceName) = 0;
  virtual HRESULT IsWorkspace(BSTR fileName, VARIANT_BOOL* isWorkspace) = 0;
  virtual HRESULT Open(IPropertySet* connectionProperties, OLE_HANDLE hWnd, IWorkspace** workspace) = 0;
  virtual HRESULT OpenFromFile(BSTR fileName, OLE_HANDLE hWnd, IWorkspace** workspace) = 0;
  virtual HRESULT get_WorkspaceType(halvexWorkspaceType* type) = 0;

 protected:
  ~IWorkspaceFactory() = default;
};

// A workspace: its connection, its datasets and their names. Connection
// properties of a local workspace hold "DATABASE" (the path). PathName is
// the path the workspace was opened with (the .mdb file, the .gdb folder).
// Listings by type: halvexDatasetTypeAny lists tables and feature classes,
// tables first, each group in name order.
// Forwarded by the fault wrapper.
#define ORVANE_DECLARED_IWorkspace
struct IWorkspace : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("6DC09D17-71D1-5D9D-9F8E-41D13ADDC344");
  virtual HRESULT get_ConnectionProperties(IPropertySet** connectionProperties) = 0;
  virtual HRESULT get_WorkspaceFactory(IWorkspaceFactory** factory) = 0;
  virtual HRESULT get_Datasets(halvexDatasetType datasetType, IEnumDataset** datasets) = 0;
  virtual HRESULT get_DatasetNames(halvexDatasetType datasetType, IEnumDatasetName** names) = 0;
  virtual HRESULT get_PathName(BSTR* pathName) = 0;
  virtual HRESULT get_Type(halvexWorkspaceType* type) = 0;

 protected:
  ~IWorkspace() = default;
};

// Whether a dataset of a type exists under a name (letter case ignored).
// halvexDatasetTypeAny matches a table or a feature class. Forwarded by the
// fault wrapper.
#define ORVANE_DECLARED_IWorkspace2
struct IWorkspace2 : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("4B21005E-01DF-4945-9038-ADCBD17A0F2E");
  virtual HRESULT get_NameExists(halvexDatasetType datasetType, BSTR name, VARIANT_BOOL* exists) = 0;

 protected:
  ~IWorkspace2() = default;
};

// Tables and feature classes by name. OpenTable also opens a feature class
// (as its table); OpenFeatureClass refuses a table. A missing name is
// ORV_E_DATASET_NOT_FOUND. CreateTable and CreateFeatureClass take the whole
// field set: exactly one OID field is required (one is added first when the
// set has none), a feature class needs exactly one geometry field with a
// geometry definition, named by shapeFieldName when that is given. The class
// identifiers and the configuration keyword are accepted and not used.
// Forwarded by the fault wrapper.
#define ORVANE_DECLARED_IFeatureWorkspace
struct IFeatureWorkspace : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("A45F3236-D49E-524E-AFE1-259E8B9B6C4C");
  virtual HRESULT OpenTable(BSTR name, ITable** table) = 0;
  virtual HRESULT CreateTable(BSTR name, IFields* fields, IUID* clsid, IUID* extclsid, BSTR configKeyword,
                              ITable** table) = 0;
  virtual HRESULT OpenFeatureClass(BSTR name, IFeatureClass** featureClass) = 0;
  virtual HRESULT CreateFeatureClass(BSTR name, IFields* fields, IUID* clsid, IUID* extclsid,
                                     halvexFeatureType featureType, BSTR shapeFieldName, BSTR configKeyword,
                                     IFeatureClass** featureClass) = 0;

 protected:
  ~IFeatureWorkspace() = default;
};

// Deletes a dataset given its name object (its rows, its metadata and its
// registration). Needs the exclusive schema lock: another connection that
// has the dataset open makes it fail with ORV_E_SCHEMA_LOCK_CONFLICT.
#define ORVANE_DECLARED_IFeatureWorkspaceManage
struct IFeatureWorkspaceManage : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("7B041AFB-1AD6-45AB-9C34-4E98B41DF506");
  virtual HRESULT DeleteByName(IDatasetName* name) = 0;

 protected:
  ~IFeatureWorkspaceManage() = default;
};

// Editing of a workspace. An edit session is one database transaction; an
// edit operation is a savepoint inside it, and at most one is open at a
// time. Outside an edit session every write is committed on its own.
//   StartEditing       begins the session (withUndoRedo is accepted; there
//                      is no undo stack); ORV_E_ALREADY_EDITING when open.
//   StartEditOperation ORV_E_NOT_EDITING outside a session,
//                      ORV_E_IN_OPERATION while one is open.
//   StopEditOperation  keeps the operation's changes in the session.
//   AbortEditOperation drops them; ORV_E_NOT_IN_OPERATION when none is open.
//   StopEditing(TRUE)  commits the session; refused (ORV_E_IN_OPERATION)
//                      while an operation is open. StopEditing(FALSE)
//                      drops everything since StartEditing, an open
//                      operation included.
//   HasEdits           whether anything was written since StartEditing.
// A commit that another connection blocks past the busy timeout fails with
// ORV_E_BUSY and leaves the session open.
// Forwarded by the fault wrapper.
#define ORVANE_DECLARED_IWorkspaceEdit
struct IWorkspaceEdit : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("995D5C92-15C6-11D2-89ED-006097AFF44E");
  virtual HRESULT StartEditing(VARIANT_BOOL withUndoRedo) = 0;
  virtual HRESULT StopEditing(VARIANT_BOOL saveEdits) = 0;
  virtual HRESULT IsBeingEdited(VARIANT_BOOL* isBeingEdited) = 0;
  virtual HRESULT StartEditOperation() = 0;
  virtual HRESULT StopEditOperation() = 0;
  virtual HRESULT AbortEditOperation() = 0;
  virtual HRESULT IsInEditOperation(VARIANT_BOOL* isInEditOperation) = 0;
  virtual HRESULT HasEdits(VARIANT_BOOL* hasEdits) = 0;

 protected:
  ~IWorkspaceEdit() = default;
};

// The persistable name of a workspace (the object also answers IName, whose
// Open opens the workspace, and IPersistStream). Type and factory come from
// the factory that made the name.
#define ORVANE_DECLARED_IWorkspaceName
struct IWorkspaceName : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("B68E8E00-230C-55F1-A3F7-52D94AF5D108");
  virtual HRESULT get_PathName(BSTR* pathName) = 0;
  virtual HRESULT put_PathName(BSTR pathName) = 0;
  virtual HRESULT get_WorkspaceFactory(IWorkspaceFactory** factory) = 0;
  virtual HRESULT get_ConnectionProperties(IPropertySet** connectionProperties) = 0;
  virtual HRESULT put_ConnectionProperties(IPropertySet* connectionProperties) = 0;
  virtual HRESULT get_Type(halvexWorkspaceType* type) = 0;

 protected:
  ~IWorkspaceName() = default;
};

// The name of a dataset in a workspace (the object also answers IName,
// whose Open opens the workspace and then the dataset, and ISQLPrivilege).
#define ORVANE_DECLARED_IDatasetName
struct IDatasetName : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("9715D63C-DE2C-5DAA-9FFB-224ED3948385");
  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT get_Type(halvexDatasetType* type) = 0;
  virtual HRESULT get_WorkspaceName(IWorkspaceName** workspaceName) = 0;
  // Names inside a feature dataset; an empty list for other datasets.
  virtual HRESULT get_SubsetNames(IEnumDatasetName** names) = 0;

 protected:
  ~IDatasetName() = default;
};

// A dataset: a workspace (type halvexDatasetTypeContainer), a table or a
// feature class. FullName is an IWorkspaceName for a workspace and an
// IDatasetName otherwise. Delete removes a table or feature class as
// IFeatureWorkspaceManage::DeleteByName does; a workspace cannot be deleted.
// Forwarded by the fault wrapper.
#define ORVANE_DECLARED_IDataset
struct IDataset : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("97DA9229-8771-5C0F-BBB4-2A880E59B342");
  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT get_FullName(IName** fullName) = 0;
  virtual HRESULT get_Type(halvexDatasetType* type) = 0;
  virtual HRESULT get_Subsets(IEnumDataset** subsets) = 0;
  virtual HRESULT get_Workspace(IWorkspace** workspace) = 0;
  virtual HRESULT CanDelete(VARIANT_BOOL* canDelete) = 0;
  virtual HRESULT Delete() = 0;

 protected:
  ~IDataset() = default;
};

// A container of feature classes. Local workspaces of this platform hold
// none: their feature classes are stand-alone and get_FeatureDataset gives
// null.
#define ORVANE_DECLARED_IFeatureDataset
struct IFeatureDataset : IDataset {
  using base_type = IDataset;
  DRAV_INTERFACE_IID("7704A084-3F5A-5994-B321-79CACC3CABB2");

 protected:
  ~IFeatureDataset() = default;
};

// Enumerations. Next gives S_OK and an element, or S_FALSE and null at the
// end; Reset goes back to the first element.
#define ORVANE_DECLARED_IEnumDataset
struct IEnumDataset : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("386D655E-502E-578F-BE65-47E83AE23002");
  virtual HRESULT Next(IDataset** dataset) = 0;
  virtual HRESULT Reset() = 0;

 protected:
  ~IEnumDataset() = default;
};

#define ORVANE_DECLARED_IEnumDatasetName
struct IEnumDatasetName : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("AE87EEAF-6CBD-55D2-B1BC-CD58BB74DBA7");
  virtual HRESULT Next(IDatasetName** name) = 0;
  virtual HRESULT Reset() = 0;

 protected:
  ~IEnumDatasetName() = default;
};

// The workspace's SQL dialect. Local workspaces have no database or owner
// qualifiers: QualifyTableName gives the table part alone, and
// ParseTableName gives empty database and owner parts for a name without
// dots (a dotted name from another kind of workspace is split at its dots,
// table part last). Identifiers are delimited with double quotes. The LIKE
// wildcards are * and ? in personal geodatabases, % and _ in file
// geodatabases. Forwarded by the fault wrapper.
#define ORVANE_DECLARED_ISQLSyntax
struct ISQLSyntax : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("0709E691-3F12-5585-864D-97E29C44DFB9");
  virtual HRESULT ParseTableName(BSTR fullName, BSTR* dbName, BSTR* ownerName, BSTR* tableName) = 0;
  virtual HRESULT QualifyTableName(BSTR dbName, BSTR ownerName, BSTR tableName, BSTR* fullName) = 0;
  virtual HRESULT ParseColumnName(BSTR fullName, BSTR* dbName, BSTR* ownerName, BSTR* tableName,
                                  BSTR* columnName) = 0;
  virtual HRESULT QualifyColumnName(BSTR tableName, BSTR columnName, BSTR* fullName) = 0;
  virtual HRESULT GetSpecialCharacter(halvexSQLSpecialCharacter which, BSTR* character) = 0;

 protected:
  ~ISQLSyntax() = default;
};

// The database and user a connection is made to. Local workspaces have
// neither: both are empty texts. Forwarded by the fault wrapper.
#define ORVANE_DECLARED_IDatabaseConnectionInfo
struct IDatabaseConnectionInfo : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("2808CAD6-E0FA-4478-BE5B-0E645A2BC7ED");
  virtual HRESULT get_ConnectedDatabase(BSTR* database) = 0;
  virtual HRESULT get_ConnectedUser(BSTR* user) = 0;

 protected:
  ~IDatabaseConnectionInfo() = default;
};

// Adds the database system and the server's clock: the current date and
// time as VT_DATE, read from the platform's clock (replaceable for tests:
// orvane::geodatabase::set_server_clock). Forwarded by the fault wrapper.
#define ORVANE_DECLARED_IDatabaseConnectionInfo2
struct IDatabaseConnectionInfo2 : IDatabaseConnectionInfo {
  using base_type = IDatabaseConnectionInfo;
  DRAV_INTERFACE_IID("6557F590-8A8E-4F2C-A910-4EAC2785F986");
  virtual HRESULT get_ConnectionDBMS(halvexConnectionDBMS* dbms) = 0;
  virtual HRESULT get_ConnectionCurrentDateTime(VARIANT* dateTime) = 0;

 protected:
  ~IDatabaseConnectionInfo2() = default;
};

// SQL privileges of a dataset name (halvexSQLPrivilege bits). A local workspace
// grants all four (15) when its file can be written and select (1) when it
// is read-only. Grant and Revoke record grants to users or roles in the
// workspace (no database enforces them); Revoke of what was not granted is
// no failure. Both need a writable workspace.
#define ORVANE_DECLARED_ISQLPrivilege
struct ISQLPrivilege : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("A867A185-C5CB-11D2-AAE2-00C04FA37849");
  virtual HRESULT get_SQLPrivileges(LONG* privileges) = 0;
  virtual HRESULT Grant(BSTR grantee, LONG privileges, VARIANT_BOOL withGrant) = 0;
  virtual HRESULT Revoke(BSTR grantee, LONG privileges) = 0;

 protected:
  ~ISQLPrivilege() = default;
};

// Versions of a versioned workspace. Local workspaces are not versioned:
// they do not answer these interfaces.
#define ORVANE_DECLARED_IVersion
struct IVersion : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("1A945841-B381-11D1-9CE6-0000F8780619");
  virtual HRESULT get_VersionName(BSTR* name) = 0;
  virtual HRESULT RefreshVersion() = 0;

 protected:
  ~IVersion() = default;
};

#define ORVANE_DECLARED_IVersionedWorkspace
struct IVersionedWorkspace : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("1B256191-B380-11D1-9CE6-0000F8780619");
  virtual HRESULT get_DefaultVersion(IVersion** version) = 0;

 protected:
  ~IVersionedWorkspace() = default;
};

#define ORVANE_DECLARED_IVersionEdit
struct IVersionEdit : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("2393B65D-74D4-11D2-AAD9-00C04FA37585");
  virtual HRESULT Reconcile(BSTR targetVersionName, VARIANT_BOOL* hasConflicts) = 0;

 protected:
  ~IVersionEdit() = default;
};

// The attribute domains of a workspace. Domain names are unique without
// regard to letter case. DomainByName gives S_OK and null when there is no
// such domain. The domain objects handed out are the workspace's own: a
// change to them (a code added, a range or description changed) is written
// to the workspace at once. AddDomain stores a copy of the given domain and
// gives its ID; DeleteDomain refuses a domain that a field still uses.
// A domain carried by a field that is added to a table is added to the
// workspace with it when the workspace has no domain of that name.
// Forwarded by the fault wrapper.
#define ORVANE_DECLARED_IWorkspaceDomains
struct IWorkspaceDomains : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("D80957F0-8883-11D2-AABB-00C04FA37B82");
  virtual HRESULT get_Domains(IEnumDomain** domains) = 0;
  virtual HRESULT get_DomainByName(BSTR name, IDomain** domain) = 0;
  virtual HRESULT AddDomain(IDomain* domain, LONG* domainID) = 0;
  virtual HRESULT DeleteDomain(BSTR name) = 0;

 protected:
  ~IWorkspaceDomains() = default;
};

// Whether this connection can edit a table or feature class now: its file
// is writable and no other connection holds an exclusive schema lock on it.
// (Editing itself needs no edit session in local workspaces.)
#define ORVANE_DECLARED_IDatasetEdit
struct IDatasetEdit : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("234C31C1-9740-11D1-89E2-006097AFF44E");
  virtual HRESULT IsEditable(VARIANT_BOOL* isEditable) = 0;

 protected:
  ~IDatasetEdit() = default;
};

// The release of a workspace's layout: 3.0 for the local workspaces of this
// platform.
#define ORVANE_DECLARED_IGeodatabaseRelease
struct IGeodatabaseRelease : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("FE8F2FEC-85AE-11D4-A0CA-00C04F6BDD84");
  virtual HRESULT get_MajorVersion(LONG* major) = 0;
  virtual HRESULT get_MinorVersion(LONG* minor) = 0;

 protected:
  ~IGeodatabaseRelease() = default;
};

// The data-model name of a table or feature class, kept in the workspace;
// an empty text until one is set.
#define ORVANE_DECLARED_IModelInfo
struct IModelInfo : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("2D660904-1DBD-11D3-9F87-00C04F6BDD84");
  virtual HRESULT get_ModelName(BSTR* name) = 0;
  virtual HRESULT put_ModelName(BSTR name) = 0;

 protected:
  ~IModelInfo() = default;
};

// ================================================================ fields and domains

// One field. The fields of an open table are read-only; IFieldEdit works on
// fields that are not yet part of a table (class Field). A new field is a
// nullable, editable string of length 50 without name.
#define ORVANE_DECLARED_IField
struct IField : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("5C5BAEC5-4316-56A1-BD10-79D4E218BD66");
  virtual HRESULT get_Name(BSTR* name) = 0;
  // The alias, or the name when no alias was set.
  virtual HRESULT get_AliasName(BSTR* alias) = 0;
  virtual HRESULT get_Type(halvexFieldType* type) = 0;
  // Characters of a string field (0: no limit); 0 for other types.
  virtual HRESULT get_Length(LONG* length) = 0;
  virtual HRESULT get_Precision(LONG* precision) = 0;
  virtual HRESULT get_Scale(LONG* scale) = 0;
  virtual HRESULT get_IsNullable(VARIANT_BOOL* nullable) = 0;
  virtual HRESULT get_Editable(VARIANT_BOOL* editable) = 0;
  virtual HRESULT get_Required(VARIANT_BOOL* required) = 0;
  // VT_EMPTY when none.
  virtual HRESULT get_DefaultValue(VARIANT* value) = 0;
  // S_OK and null when the field has no domain.
  virtual HRESULT get_Domain(IDomain** domain) = 0;
  virtual HRESULT get_DomainFixed(VARIANT_BOOL* fixed) = 0;
  // S_OK and null for fields other than geometry fields.
  virtual HRESULT get_GeometryDef(IGeometryDef** geometryDef) = 0;

 protected:
  ~IField() = default;
};

#define ORVANE_DECLARED_IFieldEdit
struct IFieldEdit : IField {
  using base_type = IField;
  DRAV_INTERFACE_IID("300AA631-B207-11D0-BECA-00805F7C4268");
  virtual HRESULT put_Name(BSTR name) = 0;
  virtual HRESULT put_AliasName(BSTR alias) = 0;
  virtual HRESULT put_Type(halvexFieldType type) = 0;
  virtual HRESULT put_Length(LONG length) = 0;
  virtual HRESULT put_Precision(LONG precision) = 0;
  virtual HRESULT put_Scale(LONG scale) = 0;
  virtual HRESULT put_IsNullable(VARIANT_BOOL nullable) = 0;
  virtual HRESULT put_Editable(VARIANT_BOOL editable) = 0;
  virtual HRESULT put_Required(VARIANT_BOOL required) = 0;
  virtual HRESULT put_DefaultValue(VARIANT value) = 0;
  virtual HRESULT putref_Domain(IDomain* domain) = 0;
  virtual HRESULT put_DomainFixed(VARIANT_BOOL fixed) = 0;
  virtual HRESULT putref_GeometryDef(IGeometryDef* geometryDef) = 0;

 protected:
  ~IFieldEdit() = default;
};

// An ordered list of fields. FindField and FindFieldByAliasName give -1 (and
// S_OK) for a name that matches nothing; get_Field with an index out of
// range is E_INVALIDARG.
#define ORVANE_DECLARED_IFields
struct IFields : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("6B2072E3-23F7-11D1-89D8-006097AFF44E");
  virtual HRESULT get_FieldCount(LONG* count) = 0;
  virtual HRESULT get_Field(LONG index, IField** field) = 0;
  virtual HRESULT FindField(BSTR name, LONG* index) = 0;
  virtual HRESULT FindFieldByAliasName(BSTR alias, LONG* index) = 0;

 protected:
  ~IFields() = default;
};

// A field list being built (class Fields); the fields of a table cannot be
// edited through it. AddField refuses a second field of the same name.
#define ORVANE_DECLARED_IFieldsEdit
struct IFieldsEdit : IFields {
  using base_type = IFields;
  DRAV_INTERFACE_IID("6B2072E4-23F7-11D1-89D8-006097AFF44E");
  virtual HRESULT AddField(IField* field) = 0;

 protected:
  ~IFieldsEdit() = default;
};

// What a geometry field holds: the shape type (point, multipoint, polyline
// or polygon), Z values, M values and the spatial reference. M values are
// not stored by this platform: HasM is always VARIANT_FALSE in a table.
#define ORVANE_DECLARED_IGeometryDef
struct IGeometryDef : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("38580225-61D0-51A5-A4C8-F714EFB38568");
  virtual HRESULT get_GeometryType(halvexGeometryType* type) = 0;
  virtual HRESULT get_HasZ(VARIANT_BOOL* hasZ) = 0;
  virtual HRESULT get_HasM(VARIANT_BOOL* hasM) = 0;
  virtual HRESULT get_SpatialReference(ISpatialReference** spatialReference) = 0;

 protected:
  ~IGeometryDef() = default;
};

#define ORVANE_DECLARED_IGeometryDefEdit
struct IGeometryDefEdit : IGeometryDef {
  using base_type = IGeometryDef;
  DRAV_INTERFACE_IID("4DC9F9A1-6B45-55B3-9069-3E059479317E");
  virtual HRESULT put_GeometryType(halvexGeometryType type) = 0;
  virtual HRESULT put_HasZ(VARIANT_BOOL hasZ) = 0;
  virtual HRESULT put_HasM(VARIANT_BOOL hasM) = 0;
  virtual HRESULT putref_SpatialReference(ISpatialReference* spatialReference) = 0;

 protected:
  ~IGeometryDefEdit() = default;
};

// An attribute domain. Coded-value domains also answer ICodedValueDomain,
// range domains IRangeDomain. A domain handed out by a workspace is that
// workspace's own (see IWorkspaceDomains); its name and field type cannot be
// changed there (ORV_E_NOT_SUPPORTED).
#define ORVANE_DECLARED_IDomain
struct IDomain : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("ED92E100-518B-5A67-BE4E-5BCB3BCB31A3");
  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT put_Name(BSTR name) = 0;
  virtual HRESULT get_Type(halvexDomainType* type) = 0;
  virtual HRESULT get_FieldType(halvexFieldType* type) = 0;
  virtual HRESULT put_FieldType(halvexFieldType type) = 0;
  virtual HRESULT get_Description(BSTR* description) = 0;
  virtual HRESULT put_Description(BSTR description) = 0;
  virtual HRESULT get_Owner(BSTR* owner) = 0;
  virtual HRESULT put_Owner(BSTR owner) = 0;
  virtual HRESULT get_MergePolicy(halvexMergePolicyType* policy) = 0;
  virtual HRESULT put_MergePolicy(halvexMergePolicyType policy) = 0;
  virtual HRESULT get_SplitPolicy(halvexSplitPolicyType* policy) = 0;
  virtual HRESULT put_SplitPolicy(halvexSplitPolicyType policy) = 0;

 protected:
  ~IDomain() = default;
};

// Codes in the order they were added. Code values are numbers or texts
// (VT_I2, VT_I4, VT_R4, VT_R8, VT_BSTR, VT_DATE); AddCode refuses a code
// that is there already and DeleteCode one that is not (ORV_E_DOMAIN_INVALID).
#define ORVANE_DECLARED_ICodedValueDomain
struct ICodedValueDomain : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("66F4941E-C32B-5AE1-92CF-73E5597830E5");
  virtual HRESULT get_CodeCount(LONG* count) = 0;
  virtual HRESULT get_Name(LONG index, BSTR* name) = 0;
  virtual HRESULT get_Value(LONG index, VARIANT* value) = 0;
  virtual HRESULT AddCode(VARIANT value, BSTR name) = 0;
  virtual HRESULT DeleteCode(VARIANT value) = 0;

 protected:
  ~ICodedValueDomain() = default;
};

// A range of numbers or dates, both ends included; VT_EMPTY until set.
#define ORVANE_DECLARED_IRangeDomain
struct IRangeDomain : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("1F6E4E9F-63E6-5A53-BAB6-E3AF55558776");
  virtual HRESULT get_MinValue(VARIANT* value) = 0;
  virtual HRESULT put_MinValue(VARIANT value) = 0;
  virtual HRESULT get_MaxValue(VARIANT* value) = 0;
  virtual HRESULT put_MaxValue(VARIANT value) = 0;

 protected:
  ~IRangeDomain() = default;
};

#define ORVANE_DECLARED_IEnumDomain
struct IEnumDomain : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("665BCE9A-1DB1-5ABA-9EB2-2D109C82462E");
  virtual HRESULT Next(IDomain** domain) = 0;
  virtual HRESULT Reset() = 0;

 protected:
  ~IEnumDomain() = default;
};

// ================================================================ tables and feature classes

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

// ================================================================ rows

// Values of one row by field index (the index in get_Fields). An index out
// of range (-1 included) is ORV_E_FIELD_NOT_FOUND; a value that does not
// suit the field is ORV_E_VALUE_TYPE (or ORV_E_VALUE_TOO_LONG,
// ORV_E_FIELD_NOT_EDITABLE) and leaves the buffer as it was. The OID field
// is not editable. Forwarded by the fault wrapper.
#define ORVANE_DECLARED_IRowBuffer
struct IRowBuffer : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("FF8D9BB2-E3CE-505F-9DC0-01BECBED1A16");
  virtual HRESULT get_Value(LONG index, VARIANT* value) = 0;
  virtual HRESULT put_Value(LONG index, VARIANT value) = 0;
  virtual HRESULT get_Fields(IFields** fields) = 0;

 protected:
  ~IRowBuffer() = default;
};

// A row of a table. Store writes the changed values (NOT NULL fields are
// checked then: ORV_E_VALUE_NULL); Delete removes the row. Forwarded by the
// fault wrapper.
#define ORVANE_DECLARED_IRow
struct IRow : IRowBuffer {
  using base_type = IRowBuffer;
  DRAV_INTERFACE_IID("9EA3D1CC-84C3-55AF-BD20-47D78AED1B51");
  virtual HRESULT get_HasOID(VARIANT_BOOL* hasOID) = 0;
  virtual HRESULT get_OID(LONG* OID) = 0;
  virtual HRESULT get_Table(ITable** table) = 0;
  virtual HRESULT Store() = 0;
  virtual HRESULT Delete() = 0;

 protected:
  ~IRow() = default;
};

// A row of an object class.
#define ORVANE_DECLARED_IObject
struct IObject : IRow {
  using base_type = IRow;
  DRAV_INTERFACE_IID("9E82CBA2-7AD1-5FE5-940D-A78FCF8C308A");
  virtual HRESULT get_Class(IObjectClass** objectClass) = 0;

 protected:
  ~IObject() = default;
};

// Values and shape for a feature insert cursor. The shape is also the value
// of the shape field. putref_Shape keeps the caller's geometry;
// put_ShapeCopy and get_ShapeCopy copy.
#define ORVANE_DECLARED_IFeatureBuffer
struct IFeatureBuffer : IRowBuffer {
  using base_type = IRowBuffer;
  DRAV_INTERFACE_IID("AED05E67-1007-5BBA-B6C3-5184FB7AA22F");
  virtual HRESULT get_Shape(IGeometry** shape) = 0;
  virtual HRESULT putref_Shape(IGeometry* shape) = 0;
  virtual HRESULT get_ShapeCopy(IGeometry** shape) = 0;
  virtual HRESULT put_ShapeCopy(IGeometry* shape) = 0;

 protected:
  ~IFeatureBuffer() = default;
};

// A feature: a row of a feature class with its shape. A shape whose type
// differs from the class's shape type is refused with ORV_E_VALUE_TYPE.
// Forwarded by the fault wrapper.
#define ORVANE_DECLARED_IFeature
struct IFeature : IObject {
  using base_type = IObject;
  DRAV_INTERFACE_IID("B333EB42-A05F-5589-BC08-332F5AB85DBE");
  virtual HRESULT get_Shape(IGeometry** shape) = 0;
  virtual HRESULT putref_Shape(IGeometry* shape) = 0;
  virtual HRESULT get_ShapeCopy(IGeometry** shape) = 0;
  virtual HRESULT put_ShapeCopy(IGeometry* shape) = 0;

 protected:
  ~IFeature() = default;
};

// What changed in a row since it was read or last stored. Forwarded by the
// fault wrapper.
#define ORVANE_DECLARED_IRowChanges
struct IRowChanges : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("4E6EB359-FBE5-59AF-BDC0-3AF288979C4D");
  virtual HRESULT get_ValueChanged(LONG index, VARIANT_BOOL* changed) = 0;
  virtual HRESULT get_OriginalValue(LONG index, VARIANT* value) = 0;

 protected:
  ~IRowChanges() = default;
};

// Whether a feature's shape changed, and the shape it had before (null for a
// feature that had none).
#define ORVANE_DECLARED_IFeatureChanges
struct IFeatureChanges : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("BE6330B2-3ED7-57C3-9378-D6281A47275A");
  virtual HRESULT get_ShapeChanged(VARIANT_BOOL* changed) = 0;
  virtual HRESULT get_OriginalShape(IGeometry** shape) = 0;

 protected:
  ~IFeatureChanges() = default;
};

// ================================================================ cursors and queries

// A cursor over rows. Which calls it takes depends on how it was made:
//   search  NextRow;
//   update  NextRow, UpdateRow (writes the given row, which must be the
//           current one or a row of the same table), DeleteRow (the current
//           row);
//   insert  InsertRow (returns the new object ID as VT_I4 in *oid, which
//           may be null; fails with ORV_E_OID_OVERFLOW rather than pass
//           2147483647) and Flush (writes what the cursor still holds).
// Other calls give ORV_E_CURSOR_KIND. NextRow gives S_FALSE and null after
// the last row. Forwarded by the fault wrapper.
#define ORVANE_DECLARED_ICursor
struct ICursor : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("6F54A063-3B1B-57D4-9F40-4767633D127F");
  virtual HRESULT get_Fields(IFields** fields) = 0;
  virtual HRESULT FindField(BSTR name, LONG* index) = 0;
  virtual HRESULT NextRow(IRow** row) = 0;
  virtual HRESULT UpdateRow(IRow* row) = 0;
  virtual HRESULT DeleteRow() = 0;
  virtual HRESULT InsertRow(IRowBuffer* buffer, VARIANT* oid) = 0;
  virtual HRESULT Flush() = 0;

 protected:
  ~ICursor() = default;
};

// The same over features. Forwarded by the fault wrapper.
#define ORVANE_DECLARED_IFeatureCursor
struct IFeatureCursor : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("253E46F7-BEA8-527E-AE69-90BB09C39526");
  virtual HRESULT get_Fields(IFields** fields) = 0;
  virtual HRESULT FindField(BSTR name, LONG* index) = 0;
  virtual HRESULT NextFeature(IFeature** feature) = 0;
  virtual HRESULT UpdateFeature(IFeature* feature) = 0;
  virtual HRESULT DeleteFeature() = 0;
  virtual HRESULT InsertFeature(IFeatureBuffer* buffer, VARIANT* oid) = 0;
  virtual HRESULT Flush() = 0;

 protected:
  ~IFeatureCursor() = default;
};

// Which rows and fields a search reads (class QueryFilter).
//   SubFields    "*" (the default) or field names separated by commas; the
//                OID field is always read. Names that match no field fail
//                the search with ORV_E_SUBFIELDS.
//   WhereClause  a condition over the table's fields in the workspace's
//                dialect; empty means every row. It is translated, never
//                pasted into SQL: what cannot be translated fails the search
//                with ORV_E_WHERE_CLAUSE.
//   PostfixClause "ORDER BY" and a list of fields, each optionally ASC or
//                DESC; anything else fails the search with
//                ORV_E_POSTFIX_CLAUSE.
#define ORVANE_DECLARED_IQueryFilter
struct IQueryFilter : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("18FC1444-8D4E-5797-99C5-E79AA6586868");
  virtual HRESULT get_SubFields(BSTR* subFields) = 0;
  virtual HRESULT put_SubFields(BSTR subFields) = 0;
  // Adds a field to the sub-fields ("*" is replaced by the field).
  virtual HRESULT AddField(BSTR fieldName) = 0;
  virtual HRESULT get_WhereClause(BSTR* whereClause) = 0;
  virtual HRESULT put_WhereClause(BSTR whereClause) = 0;
  virtual HRESULT get_PostfixClause(BSTR* postfixClause) = 0;
  virtual HRESULT put_PostfixClause(BSTR postfixClause) = 0;

 protected:
  ~IQueryFilter() = default;
};

// A set of object IDs of one table, in ascending order. Search reads the
// rows of the set that also match a filter. Combine makes a new set from
// this one and another set of the same table.
#define ORVANE_DECLARED_ISelectionSet
struct ISelectionSet : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("D284FF36-25E9-5C85-9FEB-577D3A26B906");
  virtual HRESULT get_Count(LONG* count) = 0;
  virtual HRESULT IDs(IEnumIDs** ids) = 0;
  virtual HRESULT Add(LONG OID) = 0;
  virtual HRESULT AddList(LONG count, LONG* OIDs) = 0;
  virtual HRESULT RemoveList(LONG count, LONG* OIDs) = 0;
  virtual HRESULT Search(IQueryFilter* filter, VARIANT_BOOL recycling, ICursor** cursor) = 0;
  virtual HRESULT Combine(ISelectionSet* other, halvexSetOperation operation, ISelectionSet** result) = 0;
  virtual HRESULT get_Target(ITable** table) = 0;

 protected:
  ~ISelectionSet() = default;
};

// Object IDs in ascending order. Next gives S_OK and an ID, or S_FALSE and
// -1 at the end.
#define ORVANE_DECLARED_IEnumIDs
struct IEnumIDs : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("074C4ACA-3063-5B58-837E-5093DE94AABF");
  virtual HRESULT Next(LONG* OID) = 0;
  virtual HRESULT Reset() = 0;

 protected:
  ~IEnumIDs() = default;
};

// ================================================================ classes and IIDs

inline constexpr GUID LIBID_orvaneGeoDatabase = make_guid("0475BDB1-E5B2-4CA2-9127-B4B1683E70C2");

// Workspace factories: personal geodatabase (*.mdb file), file geodatabase
// (*.gdb folder).
inline constexpr CLSID CLSID_PersonalGeodatabaseWorkspaceFactory = make_guid("DD48C96A-D92A-11D1-AA81-00C04FA33A15");
inline constexpr CLSID CLSID_FileGeodatabaseWorkspaceFactory = make_guid("71FE75F0-EA0C-4406-873E-B7D53748AE7E");
inline constexpr CLSID CLSID_Field = make_guid("F94F7534-9FDF-11D0-BEC7-00805F7C4268");
inline constexpr CLSID CLSID_Fields = make_guid("F94F7535-9FDF-11D0-BEC7-00805F7C4268");
inline constexpr CLSID CLSID_GeometryDef = make_guid("FF741361-B309-5509-AA7D-5ACC35A3D94D");
inline constexpr CLSID CLSID_CodedValueDomain = make_guid("F84C6C1B-47FF-11D2-9933-0000F80372B4");
inline constexpr CLSID CLSID_RangeDomain = make_guid("9D3FFCDA-48AE-5872-B340-B13C5D0F2631");
inline constexpr CLSID CLSID_QueryFilter = make_guid("FDFEBD95-ED75-11D0-9A95-080009EC734B");
// The persistable workspace name (created when a stream loads one).
inline constexpr CLSID CLSID_WorkspaceName = make_guid("3C41348C-15A3-57FB-BA57-7596C6786D97");

inline constexpr IID IID_IWorkspaceFactory = IWorkspaceFactory::iid;
inline constexpr IID IID_IWorkspace = IWorkspace::iid;
inline constexpr IID IID_IWorkspace2 = IWorkspace2::iid;
inline constexpr IID IID_IFeatureWorkspace = IFeatureWorkspace::iid;
inline constexpr IID IID_IFeatureWorkspaceManage = IFeatureWorkspaceManage::iid;
inline constexpr IID IID_IWorkspaceEdit = IWorkspaceEdit::iid;
inline constexpr IID IID_IWorkspaceName = IWorkspaceName::iid;
inline constexpr IID IID_IDatasetName = IDatasetName::iid;
inline constexpr IID IID_IDataset = IDataset::iid;
inline constexpr IID IID_IFeatureDataset = IFeatureDataset::iid;
inline constexpr IID IID_IEnumDataset = IEnumDataset::iid;
inline constexpr IID IID_IEnumDatasetName = IEnumDatasetName::iid;
inline constexpr IID IID_ISQLSyntax = ISQLSyntax::iid;
inline constexpr IID IID_IDatabaseConnectionInfo = IDatabaseConnectionInfo::iid;
inline constexpr IID IID_IDatabaseConnectionInfo2 = IDatabaseConnectionInfo2::iid;
inline constexpr IID IID_ISQLPrivilege = ISQLPrivilege::iid;
inline constexpr IID IID_IVersion = IVersion::iid;
inline constexpr IID IID_IVersionedWorkspace = IVersionedWorkspace::iid;
inline constexpr IID IID_IVersionEdit = IVersionEdit::iid;
inline constexpr IID IID_IWorkspaceDomains = IWorkspaceDomains::iid;
inline constexpr IID IID_IDatasetEdit = IDatasetEdit::iid;
inline constexpr IID IID_IGeodatabaseRelease = IGeodatabaseRelease::iid;
inline constexpr IID IID_IModelInfo = IModelInfo::iid;
inline constexpr IID IID_IField = IField::iid;
inline constexpr IID IID_IFieldEdit = IFieldEdit::iid;
inline constexpr IID IID_IFields = IFields::iid;
inline constexpr IID IID_IFieldsEdit = IFieldsEdit::iid;
inline constexpr IID IID_IGeometryDef = IGeometryDef::iid;
inline constexpr IID IID_IGeometryDefEdit = IGeometryDefEdit::iid;
inline constexpr IID IID_IDomain = IDomain::iid;
inline constexpr IID IID_ICodedValueDomain = ICodedValueDomain::iid;
inline constexpr IID IID_IRangeDomain = IRangeDomain::iid;
inline constexpr IID IID_IEnumDomain = IEnumDomain::iid;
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
inline constexpr IID IID_IRowBuffer = IRowBuffer::iid;
inline constexpr IID IID_IRow = IRow::iid;
inline constexpr IID IID_IObject = IObject::iid;
inline constexpr IID IID_IFeatureBuffer = IFeatureBuffer::iid;
inline constexpr IID IID_IFeature = IFeature::iid;
inline constexpr IID IID_IRowChanges = IRowChanges::iid;
inline constexpr IID IID_IFeatureChanges = IFeatureChanges::iid;
inline constexpr IID IID_ICursor = ICursor::iid;
inline constexpr IID IID_IFeatureCursor = IFeatureCursor::iid;
inline constexpr IID IID_IQueryFilter = IQueryFilter::iid;
inline constexpr IID IID_ISelectionSet = ISelectionSet::iid;
inline constexpr IID IID_IEnumIDs = IEnumIDs::iid;
