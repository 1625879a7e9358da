// The geodatabase interfaces of workspaces: workspace factories and
// workspaces, dataset names and datasets, SQL syntax, connection
// information, privileges, versions, the workspace's domains and dataset
// editing.
// See orvane/geodatabase/interfaces.h for the conventions they share.
#pragma once

#include "orvane/geodatabase/interfaces/forward.h"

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
  DRAV_INTERFACE_IID("F173FC16-D63A-11D1-AA81-00C04FA33A15");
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

// A query over tables of one workspace, made by the workspace
// (IFeatureWorkspace::CreateQueryDef):
//   Tables       "T1, T2 A": tables as OpenTable names them, each with an
//                optional alias ("T2 AS A" also); required.
//   SubFields    "*" (the default) or a comma list of fields: "F", or "T.F"
//                and "T.*" with a table's name or alias (an unqualified
//                field that two tables have is refused, ORV_E_SUBFIELDS).
//   WhereClause  a where clause over the tables' fields, qualified as in
//                SubFields where needed; translated as a query filter's is
//                (ORV_E_WHERE_CLAUSE when refused), its values bound.
//   Evaluate     a read-only cursor over the rows of the tables (all their
//                combinations that the where clause keeps), its fields those
//                of SubFields in order, named as SubFields names them ("T.F"
//                when qualified, and for "*" over several tables). Its rows
//                have no object ID and no table; Store, Delete and the
//                cursor's writes are refused.
#define ORVANE_DECLARED_IQueryDef
struct IQueryDef : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("5F845BCB-31DF-43CD-BCB2-E69EBD024695");
  virtual HRESULT get_Tables(BSTR* tables) = 0;
  virtual HRESULT put_Tables(BSTR tables) = 0;
  virtual HRESULT get_SubFields(BSTR* subFields) = 0;
  virtual HRESULT put_SubFields(BSTR subFields) = 0;
  virtual HRESULT get_WhereClause(BSTR* whereClause) = 0;
  virtual HRESULT put_WhereClause(BSTR whereClause) = 0;
  virtual HRESULT Evaluate(ICursor** cursor) = 0;

 protected:
  ~IQueryDef() = default;
};

// Tables and feature classes by name. OpenTable also opens a feature class
// (as its table); OpenFeatureClass refuses a table. A missing name is
// ORV_E_DATASET_NOT_FOUND. CreateTable and CreateFeatureClass take the whole
// field set: exactly one OID field is required (one is added first when the
// set has none), a feature class needs exactly one geometry field with a
// geometry definition, named by shapeFieldName when that is given. The class
// identifiers and the configuration keyword are accepted and not used.
// CreateQueryDef makes a query definition over the workspace's tables
// (workspaces that cannot run one answer E_NOTIMPL).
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
  virtual HRESULT CreateQueryDef(IQueryDef** queryDef) = 0;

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
  DRAV_INTERFACE_IID("89E75917-C287-11D1-AA77-00C04FA33A15");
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

// The schema-upgrade mode of a remote workspace: while it is on, this
// connection alone may change the workspace's schema, and another connection
// asking for the mode is refused with ORV_E_SCHEMA_LOCK_CONFLICT until it is
// switched off (or the connection ends). Begin with an exclusive lock
// (VARIANT_TRUE) takes the mode; End gives it up. Local workspaces do not
// answer this interface.
#define ORVANE_DECLARED_IWorkspaceUpgradeMode
struct IWorkspaceUpgradeMode : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("199A1F9D-435A-4118-9B3F-4E0B8F984AA0");
  virtual HRESULT get_IsInUpgradeMode(VARIANT_BOOL* inUpgradeMode) = 0;
  virtual HRESULT BeginUpgrade(VARIANT_BOOL exclusive) = 0;
  virtual HRESULT EndUpgrade(VARIANT_BOOL keepChanges) = 0;

 protected:
  ~IWorkspaceUpgradeMode() = default;
};

inline constexpr IID IID_IWorkspaceFactory = IWorkspaceFactory::iid;
inline constexpr IID IID_IWorkspace = IWorkspace::iid;
inline constexpr IID IID_IWorkspace2 = IWorkspace2::iid;
inline constexpr IID IID_IFeatureWorkspace = IFeatureWorkspace::iid;
inline constexpr IID IID_IQueryDef = IQueryDef::iid;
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
inline constexpr IID IID_IWorkspaceUpgradeMode = IWorkspaceUpgradeMode::iid;
