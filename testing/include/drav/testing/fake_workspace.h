// Test doubles of geodatabase objects that local GeoPackage workspaces
// cannot stand in for: a scripted workspace of any kind (a remote one with
// connected database and user, domain owners, dotted names, name-exists
// answers, versions, reconcile, an edit session and a geodatabase release;
// or a workspace of a chosen kind and path with described tables), its
// tables, feature classes and feature datasets, fields, dataset and
// workspace names, small platform objects (privileges, topologies, spatial
// references), and forwarding doubles over real feature classes, features
// and workspaces for what those do not have. Interfaces a test wants absent
// can be switched off, calls a test makes fail are scripted by name, and
// the calls that matter are recorded. Every method no test needs answers
// E_NOTIMPL.
//
// Test-only code.
#pragma once

#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <orvane/com/com.h>
#include <orvane/com/list_enum.h>
#include <orvane/geodatabase/dataset_extras.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/fields.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/geometry/interfaces.h>

namespace drav::testing {

using orvane::com::Bstr;
using orvane::com::ComObject;
using orvane::com::ComPtr;
using orvane::com::Variant;

// `text` as a new BSTR in *out.
HRESULT out_text(std::u16string_view text, BSTR* out);
inline std::u16string str(BSTR b) { return std::u16string(orvane::com::bstr_view(b)); }

// Names split at their dots into database, owner and table (missing parts
// empty), and parts joined the same way with empty parts left out: the SQL
// syntax of the scripted workspaces.
HRESULT parse_dotted_name(BSTR full, BSTR* db, BSTR* owner, BSTR* table);
HRESULT qualify_dotted_name(BSTR db, BSTR owner, BSTR table, BSTR* full);

// A property set of text properties.
ComPtr<IPropertySet> property_set(std::initializer_list<std::pair<const char16_t*, const char16_t*>> props);

// Calls a test makes fail: name of the call -> HRESULT.
struct Faults : std::map<std::string, HRESULT> {
  // The scripted failure of `call`, or S_OK.
  HRESULT of(const std::string& call) const {
    auto f = find(call);
    return f == end() ? S_OK : f->second;
  }
};

struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

// Interfaces are answered unless their IID was switched off.
struct Switchable {
  std::set<GUID, GuidLess> off;
  void disable(REFIID iid) { off.insert(iid); }
  void enable_all() { off.clear(); }
  bool is_off(REFIID iid) const { return off.count(iid) > 0; }
  // The answer of a switched-off interface (true), or false.
  bool refuse(REFIID iid, void** ppv) const {
    if (!is_off(iid)) return false;
    if (ppv) *ppv = nullptr;
    return true;
  }
};

// A method no test needs, in a double whose stub base would take as many
// lines as it saves.
#define DRAV_FAKE_NOTIMPL(sig) \
  HRESULT sig override { return E_NOTIMPL; }

// The bases of the doubles below: each lists a double's interfaces and
// answers E_NOTIMPL for every member; the double overrides the members it
// needs.

template <typename T>
class FieldStubs : public ComObject<T, IField> {
 public:
  ONDREL_STUB_IField_ALL
};

template <typename T>
class DomainStubs : public ComObject<T, IDomain> {
 public:
  ONDREL_STUB_IDomain_ALL
};

template <typename T>
class WorkspaceNameStubs : public ComObject<T, IWorkspaceName, IName> {
 public:
  ONDREL_STUB_IWorkspaceName_ALL
  ONDREL_STUB_IName_ALL
};

template <typename T>
class FakeWorkspaceStubs : public ComObject<T, IWorkspace, IWorkspace2, IFeatureWorkspace, IDataset, ISQLSyntax,
                                            IDatabaseConnectionInfo2, IWorkspaceDomains, IWorkspaceEdit, IVersion,
                                            IVersionedWorkspace, IVersionEdit, IGeodatabaseRelease> {
 public:
  ONDREL_STUB_IWorkspace_ALL
  ONDREL_STUB_IWorkspace2_ALL
  ONDREL_STUB_IFeatureWorkspace_ALL
  ONDREL_STUB_IDataset_ALL
  ONDREL_STUB_ISQLSyntax_ALL
  ONDREL_STUB_IDatabaseConnectionInfo2_ALL
  ONDREL_STUB_IWorkspaceDomains_ALL
  ONDREL_STUB_IWorkspaceEdit_ALL
  ONDREL_STUB_IVersion_ALL
  ONDREL_STUB_IVersionedWorkspace_ALL
  ONDREL_STUB_IVersionEdit_ALL
  ONDREL_STUB_IGeodatabaseRelease_ALL
};

// ITable and IFeatureClass share IClass and Select: the table's members
// here, the feature class's own (Select again) in FakeTableStubs.
template <typename T>
class FakeTableTableStubs : public ComObject<T, IFeatureClass, ITable, IFeatureDataset, IDatasetEdit, IModelInfo,
                                             IGeoDataset, ITopologyContainer, IVersionedObject> {
 public:
  ONDREL_STUB_ITable_ALL
  ONDREL_STUB_IFeatureDataset_ALL
  ONDREL_STUB_IDatasetEdit_ALL
  ONDREL_STUB_IModelInfo_ALL
  ONDREL_STUB_IGeoDataset_ALL
  ONDREL_STUB_ITopologyContainer_ALL
  ONDREL_STUB_IVersionedObject_ALL
};
template <typename T>
class FakeTableStubs : public FakeTableTableStubs<T> {
 public:
  ONDREL_STUB_IObjectClass
  ONDREL_STUB_IFeatureClass
};

template <typename T>
class SpatialReferenceStubs : public ComObject<T, ISpatialReference, IControlPrecision2> {
 public:
  ONDREL_STUB_ISpatialReference_ALL
  ONDREL_STUB_IControlPrecision2_ALL
};

template <typename T>
class DottedWorkspaceStubs : public ComObject<T, IWorkspace, IFeatureWorkspace, ISQLSyntax> {
 public:
  ONDREL_STUB_IWorkspace_ALL
  ONDREL_STUB_IFeatureWorkspace_ALL
  ONDREL_STUB_ISQLSyntax_ALL
};

// ------------------------------------------------------------------ fields and domains

class FakeField final : public FieldStubs<FakeField> {
 public:
  FakeField(std::u16string name, halvexFieldType type) : name_(std::move(name)), type_(type) {}
  HRESULT get_Name(BSTR* name) override { return out_text(name_, name); }
  HRESULT get_AliasName(BSTR* alias) override { return out_text(name_, alias); }
  HRESULT get_Type(halvexFieldType* type) override {
    *type = type_;
    return S_OK;
  }

 private:
  std::u16string name_;
  halvexFieldType type_;
};

// A field list; "FieldCount" of the faults (those of its table) fails the count.
class FakeFields final : public ComObject<FakeFields, IFields> {
 public:
  FakeFields(std::vector<ComPtr<IField>> fields, const Faults* faults) : fields_(std::move(fields)), faults_(faults) {}
  HRESULT get_FieldCount(LONG* count) override;
  HRESULT get_Field(LONG index, IField** field) override;
  DRAV_FAKE_NOTIMPL(FindField(BSTR, LONG*))
  DRAV_FAKE_NOTIMPL(FindFieldByAliasName(BSTR, LONG*))

 private:
  std::vector<ComPtr<IField>> fields_;
  const Faults* faults_;
};

// A coded-value domain with an owner (or a failing owner call).
class FakeDomain final : public DomainStubs<FakeDomain> {
 public:
  explicit FakeDomain(std::u16string owner, HRESULT owner_hr = S_OK) : owner_(std::move(owner)), owner_hr_(owner_hr) {}
  HRESULT get_Name(BSTR* n) override { return out_text(u"D", n); }
  HRESULT get_Type(halvexDomainType* t) override {
    *t = halvexDomainTypeCodedValue;
    return S_OK;
  }
  HRESULT get_FieldType(halvexFieldType* t) override {
    *t = halvexFieldTypeInteger;
    return S_OK;
  }
  HRESULT get_Description(BSTR* d) override { return out_text(u"", d); }
  HRESULT get_Owner(BSTR* o) override { return FAILED(owner_hr_) ? owner_hr_ : out_text(owner_, o); }

 private:
  std::u16string owner_;
  HRESULT owner_hr_;
};

template <typename Enum, typename Item>
using FakeEnum = orvane::com::ListEnum<Enum, ComPtr<Item>>;
using FakeEnumDomain = FakeEnum<IEnumDomain, IDomain>;
using FakeEnumDataset = FakeEnum<IEnumDataset, IDataset>;
using FakeEnumDatasetName = FakeEnum<IEnumDatasetName, IDatasetName>;

// ------------------------------------------------------------------ names and privileges

// A workspace name with a path, which opens a workspace. The workspace is
// not held: the workspace holds its dataset names, which hold their
// workspace names, a cycle that would never end.
class FakeWorkspaceName final : public WorkspaceNameStubs<FakeWorkspaceName> {
 public:
  explicit FakeWorkspaceName(std::u16string path = {}, IWorkspace* opens = nullptr)
      : path_(std::move(path)), opens_(opens) {}
  HRESULT get_PathName(BSTR* path) override { return out_text(path_, path); }
  HRESULT Open(IUnknown** out) override;

 private:
  std::u16string path_;
  IWorkspace* opens_;
};

// The full name of a dataset, with the privileges the user holds on it.
class FakeName final : public ComObject<FakeName, IName, ISQLPrivilege>, public Switchable {
 public:
  explicit FakeName(LONG granted = 15) : privileges(granted) {}
  LONG privileges;
  ComPtr<IUnknown> opens;  // what Open hands out (a workspace)
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return refuse(riid, ppv) ? E_NOINTERFACE : ComObject::QueryInterface(riid, ppv);
  }
  DRAV_FAKE_NOTIMPL(get_NameString(BSTR*))
  DRAV_FAKE_NOTIMPL(put_NameString(BSTR))
  HRESULT Open(IUnknown** out) override { return opens.copy_to(out); }
  HRESULT get_SQLPrivileges(LONG* p) override {
    *p = privileges;
    return S_OK;
  }
  DRAV_FAKE_NOTIMPL(Grant(BSTR, LONG, VARIANT_BOOL))
  DRAV_FAKE_NOTIMPL(Revoke(BSTR, LONG))
};

// A dataset name (a table, feature class or feature dataset) whose
// workspace name opens the given workspace.
class FakeDatasetName final : public ComObject<FakeDatasetName, IDatasetName, IFeatureClassName>, public Switchable {
 public:
  FakeDatasetName(std::u16string name, IWorkspace* workspace, halvexDatasetType type = halvexDatasetTypeTable);
  std::vector<ComPtr<IDatasetName>> subsets;
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return refuse(riid, ppv) ? E_NOINTERFACE : ComObject::QueryInterface(riid, ppv);
  }
  HRESULT get_Name(BSTR* n) override { return out_text(name_, n); }
  HRESULT get_Type(halvexDatasetType* t) override {
    *t = type_;
    return S_OK;
  }
  HRESULT get_WorkspaceName(IWorkspaceName** out) override { return workspace_name_.copy_to(out); }
  HRESULT get_SubsetNames(IEnumDatasetName** out) override;
  HRESULT get_FeatureDatasetName(IDatasetName** out) override {
    *out = nullptr;
    return S_OK;
  }

 private:
  std::u16string name_;
  halvexDatasetType type_;
  ComPtr<IWorkspaceName> workspace_name_;
};

// ------------------------------------------------------------------ workspace

class FakeTable;

// A scripted workspace. Made with no arguments, it is a remote database
// ("PROD", user "GIS") whose datasets, names, name-exists answers and
// connection properties a test fills in. Made with a kind and a path, it
// is a workspace of that kind with the tables `add` gives it, its USER in
// its connection properties, and the interfaces of such a workspace only:
// connection information and domains for a remote one, the SQL syntax only
// `with_syntax`, its own dataset (whose full name carries the path), and no
// edit session, versions or release.
class FakeWorkspace final : public FakeWorkspaceStubs<FakeWorkspace>, public Switchable {
 public:
  FakeWorkspace();
  FakeWorkspace(halvexWorkspaceType kind, std::u16string path, bool with_syntax = true);

  // What the workspace is.
  halvexWorkspaceType kind = halvexWorkspaceTypeRemoteDatabase;
  std::u16string database = u"PROD";
  std::u16string user = u"GIS";
  std::vector<std::u16string> domain_owners;
  std::set<std::pair<int, std::u16string>> existing;  // (dataset type, full name)
  std::map<std::u16string, ComPtr<ITable>> tables;    // full name -> table
  std::vector<std::pair<halvexDatasetType, ComPtr<IDataset>>> datasets;
  std::vector<std::pair<halvexDatasetType, ComPtr<IDatasetName>>> dataset_names;
  // The connection properties; with `user_property`, a set of USER alone.
  ComPtr<IPropertySet> connection_properties;
  bool user_property = false;
  std::u16string path_name = u"";
  Variant server_time;  // what get_ConnectionCurrentDateTime answers
  std::u16string version_name = u"SDE.DEFAULT";
  std::u16string default_version_name = u"SDE.DEFAULT";
  LONG release_major = 3, release_minor = 0;
  // Scripted answers of the edit session: each StopEditing(TRUE) takes the
  // next code (S_OK when the script is exhausted).
  std::vector<HRESULT> save_results;
  HRESULT discard_result = S_OK;
  HRESULT reconcile_result = S_OK;
  bool editing = false;

  // What happened.
  std::vector<std::u16string> name_exists_asked;
  std::vector<std::u16string> opened;
  std::vector<std::u16string> calls;

  // A table or feature class of (name, type) fields in the workspace: it
  // opens, exists, and is listed among the datasets and their names.
  FakeTable* add(std::u16string name, halvexDatasetType type,
                 std::vector<std::pair<std::u16string, halvexFieldType>> fields);

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return refuse(riid, ppv) ? E_NOINTERFACE : ComObject::QueryInterface(riid, ppv);
  }

  // IWorkspace
  HRESULT get_ConnectionProperties(IPropertySet** p) override;
  HRESULT get_Datasets(halvexDatasetType type, IEnumDataset** out) override;
  HRESULT get_DatasetNames(halvexDatasetType type, IEnumDatasetName** out) override;
  HRESULT get_PathName(BSTR* p) override { return out_text(path_name, p); }
  HRESULT get_Type(halvexWorkspaceType* t) override {
    *t = kind;
    return S_OK;
  }

  // IWorkspace2: a dataset of any type matches halvexDatasetTypeAny.
  HRESULT get_NameExists(halvexDatasetType type, BSTR name, VARIANT_BOOL* exists) override;

  // IFeatureWorkspace
  HRESULT OpenTable(BSTR name, ITable** table) override;
  HRESULT OpenFeatureClass(BSTR name, IFeatureClass** fc) override;

  // IDataset of the workspace: named by its path, its full name carries the path.
  HRESULT get_Name(BSTR* name) override { return out_text(path_name, name); }
  HRESULT get_FullName(IName** name) override;
  HRESULT get_Type(halvexDatasetType* type) override {
    *type = halvexDatasetTypeContainer;
    return S_OK;
  }
  HRESULT get_Workspace(IWorkspace** workspace) override { return ComPtr<IWorkspace>(this).copy_to(workspace); }

  // ISQLSyntax: database.owner.table with dots, empty parts left out.
  HRESULT ParseTableName(BSTR full, BSTR* db, BSTR* owner, BSTR* table) override {
    return parse_dotted_name(full, db, owner, table);
  }
  HRESULT QualifyTableName(BSTR db, BSTR owner, BSTR table, BSTR* full) override {
    return qualify_dotted_name(db, owner, table, full);
  }

  // IDatabaseConnectionInfo2
  HRESULT get_ConnectedDatabase(BSTR* d) override { return out_text(database, d); }
  HRESULT get_ConnectedUser(BSTR* u) override { return out_text(user, u); }
  HRESULT get_ConnectionDBMS(halvexConnectionDBMS* d) override {
    *d = halvexDBMSSQLServer;
    return S_OK;
  }
  HRESULT get_ConnectionCurrentDateTime(VARIANT* v) override { return server_time.copy_to(v); }

  // IWorkspaceDomains: one domain per owner.
  HRESULT get_Domains(IEnumDomain** out) override;

  // IWorkspaceEdit
  HRESULT StartEditing(VARIANT_BOOL) override {
    editing = true;
    return S_OK;
  }
  HRESULT StopEditing(VARIANT_BOOL save) override;
  HRESULT IsBeingEdited(VARIANT_BOOL* e) override {
    *e = editing ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  // IVersion, IVersionedWorkspace, IVersionEdit
  HRESULT get_VersionName(BSTR* n) override { return out_text(version_name, n); }
  HRESULT RefreshVersion() override {
    calls.push_back(u"refresh");
    return S_OK;
  }
  HRESULT get_DefaultVersion(IVersion** v) override;
  HRESULT Reconcile(BSTR target, VARIANT_BOOL* conflicts) override {
    calls.push_back(u"reconcile " + str(target));
    if (conflicts) *conflicts = VARIANT_FALSE;
    return reconcile_result;
  }

  // IGeodatabaseRelease
  HRESULT get_MajorVersion(LONG* m) override {
    *m = release_major;
    return S_OK;
  }
  HRESULT get_MinorVersion(LONG* m) override {
    *m = release_minor;
    return S_OK;
  }
};

class FakeVersion final : public ComObject<FakeVersion, IVersion> {
 public:
  explicit FakeVersion(std::u16string name) : name_(std::move(name)) {}
  HRESULT get_VersionName(BSTR* n) override { return out_text(name_, n); }
  HRESULT RefreshVersion() override { return S_OK; }

 private:
  std::u16string name_;
};

// ------------------------------------------------------------------ tables, feature classes and datasets

// A table, feature class or feature dataset in a fake workspace. Its
// fields are (name, type) pairs, the OID field being the one of type OID;
// a table without fields answers E_NOTIMPL for its fields. "Fields",
// "FieldCount", "HasOID", "Name" and "Workspace" of `faults` fail those
// calls. A search records the filter's sub-fields and where clause.
class FakeTable final : public FakeTableStubs<FakeTable>, public Switchable {
 public:
  FakeTable(std::u16string table_name, IWorkspace* owner, halvexDatasetType kind = halvexDatasetTypeTable,
            std::vector<std::pair<std::u16string, halvexFieldType>> field_list = {});
  std::u16string name;
  IWorkspace* workspace;  // not held: the workspace holds its tables
  halvexDatasetType type;
  std::vector<std::pair<std::u16string, halvexFieldType>> fields;
  Faults faults;
  VARIANT_BOOL editable = VARIANT_TRUE;
  std::u16string model_name = u"MODEL";
  ComPtr<IName> full_name;
  ComPtr<ISpatialReference> spatial_reference;
  std::vector<ComPtr<IDataset>> members;
  ComPtr<IFeatureDataset> feature_dataset;
  HRESULT feature_dataset_hr = S_OK;
  std::vector<ComPtr<ITopology>> topologies;
  LONG topology_count_override = -2;  // -2: the number of topologies
  VARIANT_BOOL registered_as_versioned = VARIANT_TRUE;
  int edit_answer_asked = 0;
  // The last query filter a search was given (sub-fields, where clause).
  std::u16string searched_fields, searched_where;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return refuse(riid, ppv) ? E_NOINTERFACE : ComObject::QueryInterface(riid, ppv);
  }

  // IClass (shared by ITable and IFeatureClass through their bases)
  HRESULT get_Fields(IFields** out) override;
  HRESULT get_HasOID(VARIANT_BOOL* has) override;
  HRESULT get_OIDFieldName(BSTR* out) override;
  // ITable
  HRESULT Search(IQueryFilter* filter, VARIANT_BOOL, ICursor**) override;
  // IObjectClass, IFeatureClass
  HRESULT get_FeatureDataset(IFeatureDataset** fd) override {
    return FAILED(feature_dataset_hr) ? feature_dataset_hr : feature_dataset.copy_to(fd);
  }
  // IDataset
  HRESULT get_Name(BSTR* n) override {
    HRESULT hr = faults.of("Name");
    return FAILED(hr) ? hr : out_text(name, n);
  }
  HRESULT get_FullName(IName** n) override { return full_name.copy_to(n); }
  HRESULT get_Type(halvexDatasetType* t) override {
    *t = type;
    return S_OK;
  }
  HRESULT get_Subsets(IEnumDataset** out) override;
  HRESULT get_Workspace(IWorkspace** ws) override {
    HRESULT hr = faults.of("Workspace");
    return FAILED(hr) ? hr : ComPtr<IWorkspace>(workspace).copy_to(ws);
  }
  // IDatasetEdit
  HRESULT IsEditable(VARIANT_BOOL* e) override {
    ++edit_answer_asked;
    *e = editable;
    return S_OK;
  }
  // IModelInfo
  HRESULT get_ModelName(BSTR* n) override { return out_text(model_name, n); }
  // IGeoDataset
  HRESULT get_SpatialReference(ISpatialReference** sr) override { return spatial_reference.copy_to(sr); }
  // ITopologyContainer
  HRESULT get_TopologyCount(LONG* c) override {
    *c = topology_count_override != -2 ? topology_count_override : static_cast<LONG>(topologies.size());
    return S_OK;
  }
  HRESULT get_Topology(LONG i, ITopology** t) override {
    if (i < 0 || static_cast<std::size_t>(i) >= topologies.size()) return E_INVALIDARG;
    return topologies[static_cast<std::size_t>(i)].copy_to(t);
  }
  // IVersionedObject
  HRESULT get_IsRegisteredAsVersioned(VARIANT_BOOL* r) override {
    *r = registered_as_versioned;
    return S_OK;
  }
};

class FakeTopology final : public ComObject<FakeTopology, ITopology, IVersionedObject>, public Switchable {
 public:
  explicit FakeTopology(VARIANT_BOOL registered, bool versioned_interface = true) : registered_(registered) {
    if (!versioned_interface) disable(IID_IVersionedObject);
  }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return refuse(riid, ppv) ? E_NOINTERFACE : ComObject::QueryInterface(riid, ppv);
  }
  HRESULT get_FeatureDataset(IFeatureDataset** fd) override {
    *fd = nullptr;
    return S_OK;
  }
  HRESULT get_IsRegisteredAsVersioned(VARIANT_BOOL* r) override {
    *r = registered_;
    return S_OK;
  }

 private:
  VARIANT_BOOL registered_;
};

// A spatial reference whose precision control answers as told.
class FakeSpatialReference final : public SpatialReferenceStubs<FakeSpatialReference> {
 public:
  explicit FakeSpatialReference(VARIANT_BOOL high) : high_(high) {}
  HRESULT get_IsHighPrecision(VARIANT_BOOL* h) override {
    *h = high_;
    return S_OK;
  }

 private:
  VARIANT_BOOL high_;
};

// A feature dataset named "DATASET" in a workspace (or failing to name it).
class FakeFeatureDataset final : public ComObject<FakeFeatureDataset, IFeatureDataset> {
 public:
  explicit FakeFeatureDataset(ComPtr<IWorkspace> ws, HRESULT workspace_hr = S_OK)
      : ws_(std::move(ws)), hr_(workspace_hr) {}
  HRESULT get_Name(BSTR* n) override { return out_text(u"DATASET", n); }
  DRAV_FAKE_NOTIMPL(get_FullName(IName**))
  DRAV_FAKE_NOTIMPL(get_Type(halvexDatasetType*))
  DRAV_FAKE_NOTIMPL(get_Subsets(IEnumDataset**))
  HRESULT get_Workspace(IWorkspace** w) override { return FAILED(hr_) ? hr_ : ws_.copy_to(w); }
  DRAV_FAKE_NOTIMPL(CanDelete(VARIANT_BOOL*))
  DRAV_FAKE_NOTIMPL(Delete())

 private:
  ~FakeFeatureDataset() override = default;
  ComPtr<IWorkspace> ws_;
  HRESULT hr_;
};

// ------------------------------------------------------------------ forwarding doubles

// A feature class that forwards to a real one, with what a test changes:
// its area and length fields, its feature dataset, its dataset name, and
// interfaces it does not answer.
class ForwardingClass final
    : public ComObject<ForwardingClass, IFeatureClass, ITable, IDataset, ISchemaLock, IClassSchemaEdit, ISubtypes>,
      public Switchable {
 public:
  explicit ForwardingClass(ComPtr<IFeatureClass> inner) : fc_(std::move(inner)) {
    table_ = fc_.as<ITable>();
    dataset_ = fc_.as<IDataset>();
  }

  ComPtr<IField> area_field, length_field;
  ComPtr<IFeatureDataset> feature_dataset;
  ComPtr<IWorkspace> workspace;  // null: the real one
  std::u16string name;  // empty: the real name
  // Wraps the features it hands out (so that they name this class).
  bool wrap_features = true;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return refuse(riid, ppv) ? E_NOINTERFACE : ComObject::QueryInterface(riid, ppv);
  }

  // IClass
  HRESULT get_Fields(IFields** f) override { return fc_->get_Fields(f); }
  HRESULT FindField(BSTR n, LONG* i) override { return fc_->FindField(n, i); }
  HRESULT get_HasOID(VARIANT_BOOL* b) override { return fc_->get_HasOID(b); }
  HRESULT get_OIDFieldName(BSTR* n) override { return fc_->get_OIDFieldName(n); }
  HRESULT AddField(IField* f) override { return fc_->AddField(f); }
  HRESULT DeleteField(IField* f) override { return fc_->DeleteField(f); }
  // IObjectClass
  HRESULT get_ObjectClassID(LONG* id) override { return fc_->get_ObjectClassID(id); }
  HRESULT get_AliasName(BSTR* a) override { return fc_->get_AliasName(a); }
  // IFeatureClass
  HRESULT get_ShapeType(halvexGeometryType* t) override { return fc_->get_ShapeType(t); }
  HRESULT get_FeatureType(halvexFeatureType* t) override { return fc_->get_FeatureType(t); }
  HRESULT get_ShapeFieldName(BSTR* n) override { return fc_->get_ShapeFieldName(n); }
  HRESULT get_AreaField(IField** f) override { return area_field.copy_to(f); }
  HRESULT get_LengthField(IField** f) override { return length_field.copy_to(f); }
  HRESULT get_FeatureDataset(IFeatureDataset** d) override { return feature_dataset.copy_to(d); }
  HRESULT CreateFeature(IFeature** f) override;
  HRESULT GetFeature(LONG oid, IFeature** f) override;
  HRESULT CreateFeatureBuffer(IFeatureBuffer** b) override { return fc_->CreateFeatureBuffer(b); }
  HRESULT FeatureCount(IQueryFilter* q, LONG* n) override { return fc_->FeatureCount(q, n); }
  HRESULT Search(IQueryFilter* q, VARIANT_BOOL r, IFeatureCursor** c) override { return fc_->Search(q, r, c); }
  HRESULT Update(IQueryFilter* q, VARIANT_BOOL r, IFeatureCursor** c) override { return fc_->Update(q, r, c); }
  HRESULT Insert(VARIANT_BOOL b, IFeatureCursor** c) override { return fc_->Insert(b, c); }
  HRESULT Select(IQueryFilter* q, halvexSelectionType t, halvexSelectionOption o, IWorkspace* w,
                 ISelectionSet** s) override {
    return fc_->Select(q, t, o, w, s);
  }
  // ITable
  HRESULT CreateRow(IRow** r) override { return table_->CreateRow(r); }
  HRESULT GetRow(LONG oid, IRow** r) override { return table_->GetRow(oid, r); }
  HRESULT CreateRowBuffer(IRowBuffer** b) override { return table_->CreateRowBuffer(b); }
  HRESULT DeleteSearchedRows(IQueryFilter* q) override { return table_->DeleteSearchedRows(q); }
  HRESULT RowCount(IQueryFilter* q, LONG* n) override { return table_->RowCount(q, n); }
  HRESULT Search(IQueryFilter* q, VARIANT_BOOL r, ICursor** c) override { return table_->Search(q, r, c); }
  HRESULT Update(IQueryFilter* q, VARIANT_BOOL r, ICursor** c) override { return table_->Update(q, r, c); }
  HRESULT Insert(VARIANT_BOOL b, ICursor** c) override { return table_->Insert(b, c); }
  // IDataset
  HRESULT get_Name(BSTR* n) override { return name.empty() ? dataset_->get_Name(n) : out_text(name, n); }
  HRESULT get_FullName(IName** n) override { return dataset_->get_FullName(n); }
  HRESULT get_Type(halvexDatasetType* t) override { return dataset_->get_Type(t); }
  HRESULT get_Subsets(IEnumDataset** s) override { return dataset_->get_Subsets(s); }
  HRESULT get_Workspace(IWorkspace** w) override {
    return workspace ? workspace.copy_to(w) : dataset_->get_Workspace(w);
  }
  HRESULT CanDelete(VARIANT_BOOL* b) override { return dataset_->CanDelete(b); }
  HRESULT Delete() override { return dataset_->Delete(); }
  // ISchemaLock, IClassSchemaEdit
  HRESULT ChangeSchemaLock(halvexSchemaLockType t) override {
    locks.push_back(t);
    return fc_.as<ISchemaLock>()->ChangeSchemaLock(t);
  }
  HRESULT AlterAliasName(BSTR a) override {
    altered.emplace_back(orvane::com::bstr_view(a));
    return fc_.as<IClassSchemaEdit>()->AlterAliasName(a);
  }
  std::vector<halvexSchemaLockType> locks;
  std::vector<std::u16string> altered;
  // ISubtypes
  HRESULT get_HasSubtype(VARIANT_BOOL* b) override { return sub()->get_HasSubtype(b); }
  HRESULT get_SubtypeFieldName(BSTR* n) override { return sub()->get_SubtypeFieldName(n); }
  HRESULT put_SubtypeFieldName(BSTR n) override { return sub()->put_SubtypeFieldName(n); }
  HRESULT get_SubtypeFieldIndex(LONG* i) override { return sub()->get_SubtypeFieldIndex(i); }
  HRESULT get_DefaultSubtypeCode(LONG* c) override { return sub()->get_DefaultSubtypeCode(c); }
  HRESULT put_DefaultSubtypeCode(LONG c) override { return sub()->put_DefaultSubtypeCode(c); }
  HRESULT get_Subtypes(IEnumSubtype** s) override { return sub()->get_Subtypes(s); }
  HRESULT get_SubtypeName(LONG c, BSTR* n) override { return sub()->get_SubtypeName(c, n); }
  HRESULT AddSubtype(LONG c, BSTR n) override { return sub()->AddSubtype(c, n); }
  HRESULT DeleteSubtype(LONG c) override { return sub()->DeleteSubtype(c); }
  HRESULT get_Domain(LONG c, BSTR f, IDomain** d) override { return sub()->get_Domain(c, f, d); }
  HRESULT putref_Domain(LONG c, BSTR f, IDomain* d) override { return sub()->putref_Domain(c, f, d); }

  IFeatureClass* inner() const { return fc_.get(); }

 private:
  ~ForwardingClass() override = default;
  ComPtr<ISubtypes> sub() const { return fc_.as<ISubtypes>(); }
  ComPtr<IFeatureClass> fc_;
  ComPtr<ITable> table_;
  ComPtr<IDataset> dataset_;
};

// A feature that forwards to a real one but names a forwarding class as its
// class and table, and may leave out interfaces.
class ForwardingFeature final : public ComObject<ForwardingFeature, IFeature, IRowChanges, IFeatureChanges>,
                                public Switchable {
 public:
  ForwardingFeature(ComPtr<IFeature> inner, ComPtr<ForwardingClass> cls) : f_(std::move(inner)), cls_(std::move(cls)) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return refuse(riid, ppv) ? E_NOINTERFACE : ComObject::QueryInterface(riid, ppv);
  }
  HRESULT get_Value(LONG i, VARIANT* v) override { return f_->get_Value(i, v); }
  HRESULT put_Value(LONG i, VARIANT v) override { return f_->put_Value(i, v); }
  HRESULT get_Fields(IFields** f) override { return f_->get_Fields(f); }
  HRESULT get_HasOID(VARIANT_BOOL* b) override { return f_->get_HasOID(b); }
  HRESULT get_OID(LONG* oid) override { return f_->get_OID(oid); }
  HRESULT get_Table(ITable** t) override {
    return cls_->QueryInterface(IID_ITable, reinterpret_cast<void**>(t));
  }
  HRESULT Store() override { return f_->Store(); }
  HRESULT Delete() override { return f_->Delete(); }
  HRESULT get_Class(IObjectClass** c) override {
    return cls_->QueryInterface(IID_IObjectClass, reinterpret_cast<void**>(c));
  }
  HRESULT get_Shape(IGeometry** s) override { return f_->get_Shape(s); }
  HRESULT putref_Shape(IGeometry* s) override { return f_->putref_Shape(s); }
  HRESULT get_ShapeCopy(IGeometry** s) override { return f_->get_ShapeCopy(s); }
  HRESULT put_ShapeCopy(IGeometry* s) override { return f_->put_ShapeCopy(s); }
  HRESULT get_ValueChanged(LONG i, VARIANT_BOOL* b) override { return f_.as<IRowChanges>()->get_ValueChanged(i, b); }
  HRESULT get_OriginalValue(LONG i, VARIANT* v) override { return f_.as<IRowChanges>()->get_OriginalValue(i, v); }
  HRESULT get_ShapeChanged(VARIANT_BOOL* b) override { return f_.as<IFeatureChanges>()->get_ShapeChanged(b); }
  HRESULT get_OriginalShape(IGeometry** s) override { return f_.as<IFeatureChanges>()->get_OriginalShape(s); }

 private:
  ~ForwardingFeature() override = default;
  ComPtr<IFeature> f_;
  ComPtr<ForwardingClass> cls_;
};

// A feature of `inner` that names `cls` as its class.
HRESULT wrap(ComPtr<IFeature> inner, ForwardingClass* cls, IFeature** out);

// A workspace of another kind of database, as far as name handling goes:
// dotted names split into database, owner and table, qualification joins
// the parts given, and OpenTable records the name it was asked for and
// opens that table's last part in a real workspace (or fails).
class DottedWorkspace final : public DottedWorkspaceStubs<DottedWorkspace> {
 public:
  explicit DottedWorkspace(ComPtr<IWorkspace> real) : real_(std::move(real)) {}
  std::vector<std::u16string> opened;

  // IWorkspace
  HRESULT get_PathName(BSTR* p) override { return real_->get_PathName(p); }
  HRESULT get_Type(halvexWorkspaceType* t) override { return real_->get_Type(t); }
  // IFeatureWorkspace
  HRESULT OpenTable(BSTR name, ITable** table) override;
  // ISQLSyntax
  HRESULT ParseTableName(BSTR full, BSTR* db, BSTR* owner, BSTR* table) override {
    return parse_dotted_name(full, db, owner, table);
  }
  HRESULT QualifyTableName(BSTR db, BSTR owner, BSTR table, BSTR* full) override {
    return qualify_dotted_name(db, owner, table, full);
  }

 private:
  ~DottedWorkspace() override = default;
  ComPtr<IWorkspace> real_;
};

}  // namespace drav::testing
