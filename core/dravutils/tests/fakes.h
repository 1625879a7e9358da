// Test doubles of the enterprise and versioned workspaces that the local
// GeoPackage workspaces of this platform cannot be: a scripted remote
// workspace (connected database and user, domain owners, SQL syntax with
// dotted names, name-exists answers, versions, reconcile, edit session,
// geodatabase release), its tables and dataset names, and small platform
// objects (privileges, topologies, spatial references). Every interface a
// test wants absent can be switched off; every call that matters is
// recorded.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <orvane/com/com.h>
#include <orvane/com/component.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/system/factory.h>

#include "drav/core/CDRAVUtils.h"

namespace fakes {

using orvane::com::Bstr;
using orvane::com::ComObject;
using orvane::com::ComPtr;
using orvane::com::Variant;

// Hands text out the way a COM getter does: the BSTR is a fresh allocation that the caller frees
// with SysFreeString. The length is passed along, so embedded zero characters survive, and an
// empty string comes out as a zero-length BSTR instead of null. A null out pointer gives
// E_POINTER, which getters returning this result directly pass on.
inline HRESULT out_text(const std::u16string& s, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
  return S_OK;
}
// Copies the characters, so the names the fakes record stay valid after the caller has freed its
// BSTR.
inline std::u16string str(BSTR b) { return std::u16string(orvane::com::bstr_view(b)); }

// Compares the 16 raw bytes. The order means nothing by itself, but it is consistent and equal
// GUIDs compare as equivalent, which is what std::set needs.
struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

// Interfaces are answered unless their IID was switched off.
struct Switchable {
  // Holds exact IIDs. Switching one off does not touch its base or derived interfaces, so a test
  // that wants several absent has to disable each of them.
  std::set<GUID, GuidLess> off;
  void disable(REFIID iid) { off.insert(iid); }
  // Also drops the switches that a constructor has set. On a FakeTable this brings back
  // ITopologyContainer and IVersionedObject, but IFeatureClass and IFeatureDataset as well,
  // whatever the kind. Erase a single IID from off to turn on just that one.
  void enable_all() { off.clear(); }
  bool is_off(REFIID iid) const { return off.count(iid) > 0; }
};

// ------------------------------------------------------------------ domains

class FakeDomain final : public ComObject<FakeDomain, IDomain> {
 public:
  // Domains differ by owner alone: each is named D and is a coded value domain of integers. A
  // failing owner_hr makes get_Owner fail with that code. FakeWorkspace::get_Domains leaves it at
  // S_OK, so a domain whose owner cannot be read has to be built directly.
  explicit FakeDomain(std::u16string owner, HRESULT owner_hr = S_OK) : owner_(std::move(owner)), owner_hr_(owner_hr) {}
  HRESULT get_Name(BSTR* n) override { return out_text(u"D", n); }
  HRESULT put_Name(BSTR) override { return E_NOTIMPL; }
  HRESULT get_Type(halvexDomainType* t) override {
    *t = halvexDomainTypeCodedValue;
    return S_OK;
  }
  HRESULT get_FieldType(halvexFieldType* t) override {
    *t = halvexFieldTypeInteger;
    return S_OK;
  }
  HRESULT put_FieldType(halvexFieldType) override { return E_NOTIMPL; }
  HRESULT get_Description(BSTR* d) override { return out_text(u"", d); }
  HRESULT put_Description(BSTR) override { return E_NOTIMPL; }
  HRESULT get_Owner(BSTR* o) override {
    // Fails before anything is written, so the caller's out pointer keeps the value it had.
    if (FAILED(owner_hr_)) return owner_hr_;
    return out_text(owner_, o);
  }
  HRESULT put_Owner(BSTR) override { return E_NOTIMPL; }
  HRESULT get_MergePolicy(halvexMergePolicyType*) override { return E_NOTIMPL; }
  HRESULT put_MergePolicy(halvexMergePolicyType) override { return E_NOTIMPL; }
  HRESULT get_SplitPolicy(halvexSplitPolicyType*) override { return E_NOTIMPL; }
  HRESULT put_SplitPolicy(halvexSplitPolicyType) override { return E_NOTIMPL; }

 private:
  std::u16string owner_;
  HRESULT owner_hr_;
};

// The element type is a ComPtr, so the lists the fakes build hold references to their items and
// not bare pointers.
template <typename Enum, typename Item>
using FakeEnum = orvane::com::ListEnum<Enum, ComPtr<Item>>;
using FakeEnumDomain = FakeEnum<IEnumDomain, IDomain>;
using FakeEnumDataset = FakeEnum<IEnumDataset, IDataset>;
using FakeEnumDatasetName = FakeEnum<IEnumDatasetName, IDatasetName>;

// ------------------------------------------------------------------ workspace

class FakeTable;

// One object plays the workspace, its SQL syntax, its connection information, its edit session and
// its version. Tests set the public fields first, run the code under test, then read the recording
// vectors. Methods that answer E_NOTIMPL mark what is not scripted, so code that starts to use one
// of them sees a failure instead of an invented answer.
class FakeWorkspace final : public ComObject<FakeWorkspace, IWorkspace, IWorkspace2, IFeatureWorkspace, ISQLSyntax,
                                             IDatabaseConnectionInfo2, IWorkspaceDomains, IWorkspaceEdit, IVersion,
                                             IVersionedWorkspace, IVersionEdit, IGeodatabaseRelease>,
                            public Switchable {
 public:
  // What the workspace is.
  halvexWorkspaceType kind = halvexWorkspaceTypeRemoteDatabase;
  // Nothing here qualifies a bare name with the connected database or user. A lookup in tables or
  // existing succeeds only with the exact string, case included, that the test used as key.
  std::u16string database = u"PROD";
  std::u16string user = u"GIS";
  // Each entry becomes one domain, in this order, so a repeated owner yields a second domain with
  // that owner.
  std::vector<std::u16string> domain_owners;
  std::set<std::pair<int, std::u16string>> existing;  // (dataset type, full name)
  std::map<std::u16string, ComPtr<ITable>> tables;    // full name -> table
  ComPtr<IPropertySet> connection_properties;
  std::u16string path_name = u"";
  Variant server_time;  // what get_ConnectionCurrentDateTime answers
  // Equal by default, which puts the workspace on its default version. Change version_name alone
  // to script a workspace connected to another version.
  std::u16string version_name = u"SDE.DEFAULT";
  std::u16string default_version_name = u"SDE.DEFAULT";
  LONG release_major = 3, release_minor = 0;
  // Scripted answers of the edit session: each StopEditing(TRUE) takes the
  // next code (S_OK when the script is exhausted).
  std::vector<HRESULT> save_results;
  HRESULT discard_result = S_OK;
  HRESULT reconcile_result = S_OK;
  // Set by StartEditing and cleared only by a StopEditing that succeeds. A test may also set it
  // directly to begin inside a session.
  bool editing = false;

  // What happened.
  std::vector<std::u16string> name_exists_asked;
  std::vector<std::u16string> opened;
  std::vector<std::u16string> calls;

  // The switch is checked here and nowhere else: a pointer obtained before disable keeps working,
  // and only later queries are refused. The out pointer is nulled on refusal, as COM requires.
  // Every other IID goes to the ordinary lookup of ComObject.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (is_off(riid)) {
      if (ppv) *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(riid, ppv);
  }

  // IWorkspace
  HRESULT get_ConnectionProperties(IPropertySet** p) override { return connection_properties.copy_to(p); }
  HRESULT get_WorkspaceFactory(IWorkspaceFactory**) override { return E_NOTIMPL; }
  HRESULT get_Datasets(halvexDatasetType type, IEnumDataset** out) override {
    // The list is built anew for each call, so the enumerator reflects what datasets held at that
    // moment. No match still succeeds, with an empty enumerator. The caller receives the reference
    // that detach gives up.
    std::vector<ComPtr<IDataset>> list;
    for (auto& d : datasets)
      if (type == halvexDatasetTypeAny || d.first == type) list.push_back(d.second);
    auto e = orvane::com::make_object<FakeEnumDataset>(std::move(list));
    *out = e.detach();
    return S_OK;
  }
  HRESULT get_DatasetNames(halvexDatasetType type, IEnumDatasetName** out) override {
    std::vector<ComPtr<IDatasetName>> list;
    for (auto& d : dataset_names)
      if (type == halvexDatasetTypeAny || d.first == type) list.push_back(d.second);
    auto e = orvane::com::make_object<FakeEnumDatasetName>(std::move(list));
    *out = e.detach();
    return S_OK;
  }
  HRESULT get_PathName(BSTR* p) override { return out_text(path_name, p); }
  HRESULT get_Type(halvexWorkspaceType* t) override {
    *t = kind;
    return S_OK;
  }
  // Filtering looks at the first member of each pair and does not ask the dataset itself, so a
  // test has to give both the same type to get a consistent workspace.
  std::vector<std::pair<halvexDatasetType, ComPtr<IDataset>>> datasets;
  std::vector<std::pair<halvexDatasetType, ComPtr<IDatasetName>>> dataset_names;

  // IWorkspace2
  HRESULT get_NameExists(halvexDatasetType type, BSTR name, VARIANT_BOOL* exists) override {
    // Recorded before the lookup, so misses are seen too. The answer depends on type and name
    // together: with only a table entry for PROD.GIS.ROADS, asking for a feature class of that
    // name says false. The tables map plays no part, so a name that should both exist and open
    // must be entered in both places.
    name_exists_asked.push_back(str(name));
    *exists = existing.count({type, str(name)}) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  // IFeatureWorkspace
  HRESULT OpenTable(BSTR name, ITable** table) override {
    // The attempt is recorded even when the name is unknown and the call ends in
    // ORV_E_DATASET_NOT_FOUND.
    opened.push_back(str(name));
    auto it = tables.find(str(name));
    if (it == tables.end()) return ORV_E_DATASET_NOT_FOUND;
    return it->second.copy_to(table);
  }
  HRESULT CreateTable(BSTR, IFields*, IUID*, IUID*, BSTR, ITable**) override { return E_NOTIMPL; }
  HRESULT OpenFeatureClass(BSTR name, IFeatureClass** fc) override {
    opened.push_back(str(name));
    auto it = tables.find(str(name));
    if (it == tables.end()) return ORV_E_DATASET_NOT_FOUND;
    // Feature classes live in the same map as tables, and this query tells them apart. A FakeTable
    // built with another kind has IFeatureClass switched off, so it opens with OpenTable but gives
    // E_NOINTERFACE here.
    return it->second->QueryInterface(IID_IFeatureClass, reinterpret_cast<void**>(fc));
  }
  HRESULT CreateFeatureClass(BSTR, IFields*, IUID*, IUID*, halvexFeatureType, BSTR, BSTR, IFeatureClass**) override {
    return E_NOTIMPL;
  }

  // ISQLSyntax: database.owner.table with dots, empty parts left out.
  HRESULT ParseTableName(BSTR full, BSTR* db, BSTR* owner, BSTR* table) override {
    // Starts with one empty part, so a name without dots, even an empty one, still has a table
    // part. Missing leading parts are then padded in front: GIS.ROADS splits into GIS and ROADS,
    // becomes three parts with an empty first one, and yields no database, owner GIS and table
    // ROADS.
    std::vector<std::u16string> parts{u""};
    for (char16_t c : str(full)) {
      if (c == u'.')
        parts.emplace_back();
      else
        parts.back() += c;
    }
    while (parts.size() < 3) parts.insert(parts.begin(), u"");
    out_text(parts[parts.size() - 3], db);
    out_text(parts[parts.size() - 2], owner);
    // Only this last result is returned. A null db or owner pointer is therefore skipped without
    // failing the call, while a null table pointer gives E_POINTER.
    return out_text(parts.back(), table);
  }
  HRESULT QualifyTableName(BSTR db, BSTR owner, BSTR table, BSTR* full) override {
    // Puts a dot after each part that is present, so an absent one leaves no stray dot: PROD, GIS
    // and ROADS give PROD.GIS.ROADS, and without a database the result is GIS.ROADS.
    std::u16string s;
    for (BSTR part : {db, owner})
      if (SysStringLen(part)) s += str(part) + u".";
    return out_text(s + str(table), full);
  }
  HRESULT ParseColumnName(BSTR, BSTR*, BSTR*, BSTR*, BSTR*) override { return E_NOTIMPL; }
  HRESULT QualifyColumnName(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
  HRESULT GetSpecialCharacter(halvexSQLSpecialCharacter, BSTR*) override { return E_NOTIMPL; }

  // IDatabaseConnectionInfo2
  HRESULT get_ConnectedDatabase(BSTR* d) override { return out_text(database, d); }
  HRESULT get_ConnectedUser(BSTR* u) override { return out_text(user, u); }
  HRESULT get_ConnectionDBMS(halvexConnectionDBMS* d) override {
    *d = halvexDBMSSQLServer;
    return S_OK;
  }
  HRESULT get_ConnectionCurrentDateTime(VARIANT* v) override { return server_time.copy_to(v); }

  // IWorkspaceDomains
  HRESULT get_Domains(IEnumDomain** out) override {
    // Fresh FakeDomain objects are made on each call, so domains from two calls are never the same
    // object even for the same owner.
    std::vector<ComPtr<IDomain>> list;
    for (auto& o : domain_owners) list.push_back(ComPtr<IDomain>(orvane::com::make_object<FakeDomain>(o).get()));
    *out = orvane::com::make_object<FakeEnumDomain>(std::move(list)).detach();
    return S_OK;
  }
  HRESULT get_DomainByName(BSTR, IDomain**) override { return E_NOTIMPL; }
  HRESULT AddDomain(IDomain*, LONG*) override { return E_NOTIMPL; }
  HRESULT DeleteDomain(BSTR) override { return E_NOTIMPL; }

  // IWorkspaceEdit
  HRESULT StartEditing(VARIANT_BOOL) override {
    // Neither the argument nor an already open session is looked at, and the start leaves no entry
    // in calls.
    editing = true;
    return S_OK;
  }
  HRESULT StopEditing(VARIANT_BOOL save) override {
    // Only VARIANT_TRUE saves; any other value takes the discard path. With save_results holding
    // E_FAIL alone, the first save returns E_FAIL and leaves the session open, and a second one
    // finds the script empty, returns S_OK and closes it.
    if (save == VARIANT_TRUE) {
      calls.push_back(u"save");
      HRESULT hr = S_OK;
      if (!save_results.empty()) {
        hr = save_results.front();
        // Each save uses up one code, so the script reads in call order. Discards do not consume
        // from it.
        save_results.erase(save_results.begin());
      }
      if (SUCCEEDED(hr)) editing = false;
      return hr;
    }
    // Recorded in the same vector as saves, refreshes and reconciles, which lets a test check the
    // order, such as a discard following a failed save.
    calls.push_back(u"discard");
    if (SUCCEEDED(discard_result)) editing = false;
    return discard_result;
  }
  HRESULT IsBeingEdited(VARIANT_BOOL* e) override {
    *e = editing ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT StartEditOperation() override { return E_NOTIMPL; }
  HRESULT StopEditOperation() override { return E_NOTIMPL; }
  HRESULT AbortEditOperation() override { return E_NOTIMPL; }
  HRESULT IsInEditOperation(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT HasEdits(VARIANT_BOOL*) override { return E_NOTIMPL; }

  // IVersion, IVersionedWorkspace, IVersionEdit
  HRESULT get_VersionName(BSTR* n) override { return out_text(version_name, n); }
  HRESULT RefreshVersion() override {
    calls.push_back(u"refresh");
    return S_OK;
  }
  // Defined after FakeVersion, because creating one needs the complete type.
  HRESULT get_DefaultVersion(IVersion** v) override;
  HRESULT Reconcile(BSTR target, VARIANT_BOOL* conflicts) override {
    // The target is part of the entry, for example "reconcile SDE.DEFAULT", so a test sees both
    // that the call was made and against which version. It is recorded even if reconcile_result is
    // a failure.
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

// A version object separate from the workspace. Refreshing it leaves no trace, whereas
// FakeWorkspace::RefreshVersion adds an entry to calls.
class FakeVersion final : public ComObject<FakeVersion, IVersion> {
 public:
  explicit FakeVersion(std::u16string name) : name_(std::move(name)) {}
  HRESULT get_VersionName(BSTR* n) override { return out_text(name_, n); }
  HRESULT RefreshVersion() override { return S_OK; }

 private:
  std::u16string name_;
};

// Returns a new object on each call, so code under test has to compare versions by name and not by
// pointer. The name is read at the time of the call, and later changes to default_version_name do
// not reach versions already handed out.
inline HRESULT FakeWorkspace::get_DefaultVersion(IVersion** v) {
  ComPtr<IVersion> version(orvane::com::make_object<FakeVersion>(default_version_name).get());
  return version.copy_to(v);
}

// ------------------------------------------------------------------ names and privileges

class FakeName final : public ComObject<FakeName, IName, ISQLPrivilege>, public Switchable {
 public:
  explicit FakeName(LONG granted = 15) : privileges(granted) {}
  // Reported exactly as given; no bit is interpreted here. Being public, it can be changed between
  // two calls of the code under test.
  LONG privileges;
  // Holds a reference, unlike the workspace name inside FakeDatasetName. If a workspace's tables
  // map holds a FakeTable whose full_name is this object, and opens is that same workspace, the
  // three keep each other alive until one of the links is reset.
  ComPtr<IUnknown> opens;  // what Open hands out (a workspace)
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (is_off(riid)) {
      if (ppv) *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(riid, ppv);
  }
  HRESULT get_NameString(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_NameString(BSTR) override { return E_NOTIMPL; }
  HRESULT Open(IUnknown** out) override { return opens.copy_to(out); }
  HRESULT get_SQLPrivileges(LONG* p) override {
    *p = privileges;
    return S_OK;
  }
  HRESULT Grant(BSTR, LONG, VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT Revoke(BSTR, LONG) override { return E_NOTIMPL; }
};

// A dataset name (a table, feature class or feature dataset) whose
// workspace name opens the given workspace.
class FakeDatasetName final : public ComObject<FakeDatasetName, IDatasetName, IFeatureClassName>, public Switchable {
 public:
  // Builds the private WorkspaceName and points it at the workspace without taking a reference.
  // The test must keep the workspace alive for as long as this name, or a workspace name obtained
  // from it, may still be opened.
  FakeDatasetName(std::u16string name, IWorkspace* workspace, halvexDatasetType type = halvexDatasetTypeTable)
      : name_(std::move(name)), type_(type) {
    auto ws_name = orvane::com::make_object<WorkspaceName>();
    ws_name->opens = workspace;
    workspace_name_ = ws_name.get();
    // The class implements IFeatureClassName for every type, so the interface is hidden here
    // unless the name stands for a feature class. Code that recognises feature classes by querying
    // for it then gets the right answer.
    if (type != halvexDatasetTypeFeatureClass) disable(IID_IFeatureClassName);
  }
  // What get_SubsetNames enumerates, typically the names inside a feature dataset. It is not
  // derived from the workspace, so the test fills it.
  std::vector<ComPtr<IDatasetName>> subsets;
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (is_off(riid)) {
      if (ppv) *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(riid, ppv);
  }
  HRESULT get_Name(BSTR* n) override { return out_text(name_, n); }
  HRESULT get_Type(halvexDatasetType* t) override {
    *t = type_;
    return S_OK;
  }
  HRESULT get_WorkspaceName(IWorkspaceName** out) override { return workspace_name_.copy_to(out); }
  HRESULT get_SubsetNames(IEnumDatasetName** out) override {
    *out = orvane::com::make_object<FakeEnumDatasetName>(subsets).detach();
    return S_OK;
  }
  // Success with a null name is the answer for a dataset outside any feature dataset, which is
  // distinct from a failed call.
  HRESULT get_FeatureDatasetName(IDatasetName** out) override {
    *out = nullptr;
    return S_OK;
  }

 private:
  class WorkspaceName final : public ComObject<WorkspaceName, IWorkspaceName, IName> {
   public:
    // Not held: the workspace holds its dataset names, which would make a
    // cycle that never ends.
    IWorkspace* opens = nullptr;
    HRESULT get_PathName(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_PathName(BSTR) override { return E_NOTIMPL; }
    HRESULT get_WorkspaceFactory(IWorkspaceFactory**) override { return E_NOTIMPL; }
    HRESULT get_ConnectionProperties(IPropertySet**) override { return E_NOTIMPL; }
    HRESULT put_ConnectionProperties(IPropertySet*) override { return E_NOTIMPL; }
    HRESULT get_Type(halvexWorkspaceType*) override { return E_NOTIMPL; }
    HRESULT get_NameString(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_NameString(BSTR) override { return E_NOTIMPL; }
    HRESULT Open(IUnknown** out) override {
      // A name built with a null workspace fails to open, which scripts a workspace that cannot be
      // reached.
      if (!opens) return E_FAIL;
      return opens->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
    }
  };
  std::u16string name_;
  halvexDatasetType type_;
  ComPtr<IWorkspaceName> workspace_name_;
};

// ------------------------------------------------------------------ tables, feature classes and datasets

#define FAKE_NOTIMPL(sig) \
  HRESULT sig override { return E_NOTIMPL; }

// A feature class (also a table) or a feature dataset in a fake workspace.
class FakeTable final : public ComObject<FakeTable, IFeatureClass, ITable, IFeatureDataset, IDatasetEdit, IModelInfo,
                                         IGeoDataset, ITopologyContainer, IVersionedObject>,
                        public Switchable {
 public:
  // One class serves all kinds, and the constructor hides what a kind should not answer. A plain
  // table starts with four interfaces off: ITopologyContainer, IVersionedObject, IFeatureClass and
  // IFeatureDataset. A feature class or a feature dataset starts with three, keeping its own.
  // ITable stays available for every kind.
  FakeTable(std::u16string table_name, IWorkspace* owner, halvexDatasetType kind = halvexDatasetTypeTable)
      : name(std::move(table_name)), workspace(owner), type(kind) {
    disable(IID_ITopologyContainer);
    disable(IID_IVersionedObject);
    if (kind != halvexDatasetTypeFeatureClass) disable(IID_IFeatureClass);
    if (kind != halvexDatasetTypeFeatureDataset) disable(IID_IFeatureDataset);
  }
  std::u16string name;
  IWorkspace* workspace;  // not held, like the dataset names' workspace
  // Changing this after construction alters what get_Type reports but not the switched interfaces,
  // which were settled from the constructor argument.
  halvexDatasetType type;
  VARIANT_BOOL editable = VARIANT_TRUE;
  std::u16string model_name = u"MODEL";
  ComPtr<IName> full_name;
  ComPtr<ISpatialReference> spatial_reference;
  std::vector<ComPtr<IDataset>> members;
  ComPtr<IFeatureDataset> feature_dataset;
  // A failure code here wins over feature_dataset, so a test can tell a class outside any feature
  // dataset from one whose dataset cannot be read.
  HRESULT feature_dataset_hr = S_OK;
  std::vector<ComPtr<ITopology>> topologies;
  // Any other value is reported unchanged, while get_Topology still goes by the vector. With two
  // topologies and an override of 3, a loop over the count gets both and then E_INVALIDARG at
  // index 2.
  LONG topology_count_override = -2;  // -2: the number of topologies
  VARIANT_BOOL registered_as_versioned = VARIANT_TRUE;
  // Counts the IsEditable calls, so a test can check whether the question was asked at all or
  // repeated.
  int edit_answer_asked = 0;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (is_off(riid)) {
      if (ppv) *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(riid, ppv);
  }

  // IClass (shared by ITable and IFeatureClass through their bases)
  FAKE_NOTIMPL(get_Fields(IFields**))
  FAKE_NOTIMPL(FindField(BSTR, LONG*))
  FAKE_NOTIMPL(get_HasOID(VARIANT_BOOL*))
  FAKE_NOTIMPL(get_OIDFieldName(BSTR*))
  FAKE_NOTIMPL(AddField(IField*))
  FAKE_NOTIMPL(DeleteField(IField*))
  // ITable
  FAKE_NOTIMPL(CreateRow(IRow**))
  FAKE_NOTIMPL(GetRow(LONG, IRow**))
  FAKE_NOTIMPL(CreateRowBuffer(IRowBuffer**))
  FAKE_NOTIMPL(DeleteSearchedRows(IQueryFilter*))
  FAKE_NOTIMPL(RowCount(IQueryFilter*, LONG*))
  FAKE_NOTIMPL(Search(IQueryFilter*, VARIANT_BOOL, ICursor**))
  FAKE_NOTIMPL(Update(IQueryFilter*, VARIANT_BOOL, ICursor**))
  FAKE_NOTIMPL(Insert(VARIANT_BOOL, ICursor**))
  FAKE_NOTIMPL(Select(IQueryFilter*, halvexSelectionType, halvexSelectionOption, IWorkspace*, ISelectionSet**))
  // IObjectClass, IFeatureClass
  FAKE_NOTIMPL(get_ObjectClassID(LONG*))
  FAKE_NOTIMPL(get_AliasName(BSTR*))
  FAKE_NOTIMPL(get_ShapeType(halvexGeometryType*))
  FAKE_NOTIMPL(get_FeatureType(halvexFeatureType*))
  FAKE_NOTIMPL(get_ShapeFieldName(BSTR*))
  FAKE_NOTIMPL(get_AreaField(IField**))
  FAKE_NOTIMPL(get_LengthField(IField**))
  HRESULT get_FeatureDataset(IFeatureDataset** fd) override {
    if (FAILED(feature_dataset_hr)) return feature_dataset_hr;
    return feature_dataset.copy_to(fd);
  }
  FAKE_NOTIMPL(CreateFeature(IFeature**))
  FAKE_NOTIMPL(GetFeature(LONG, IFeature**))
  FAKE_NOTIMPL(CreateFeatureBuffer(IFeatureBuffer**))
  FAKE_NOTIMPL(FeatureCount(IQueryFilter*, LONG*))
  FAKE_NOTIMPL(Search(IQueryFilter*, VARIANT_BOOL, IFeatureCursor**))
  FAKE_NOTIMPL(Update(IQueryFilter*, VARIANT_BOOL, IFeatureCursor**))
  FAKE_NOTIMPL(Insert(VARIANT_BOOL, IFeatureCursor**))
  // IDataset
  HRESULT get_Name(BSTR* n) override { return out_text(name, n); }
  HRESULT get_FullName(IName** n) override { return full_name.copy_to(n); }
  HRESULT get_Type(halvexDatasetType* t) override {
    *t = type;
    return S_OK;
  }
  HRESULT get_Subsets(IEnumDataset** out) override {
    *out = orvane::com::make_object<FakeEnumDataset>(members).detach();
    return S_OK;
  }
  // The table holds no reference, but the caller receives one of its own through the temporary
  // ComPtr.
  HRESULT get_Workspace(IWorkspace** ws) override { return ComPtr<IWorkspace>(workspace).copy_to(ws); }
  FAKE_NOTIMPL(CanDelete(VARIANT_BOOL*))
  FAKE_NOTIMPL(Delete())
  // IDatasetEdit
  HRESULT IsEditable(VARIANT_BOOL* e) override {
    ++edit_answer_asked;
    *e = editable;
    return S_OK;
  }
  // IModelInfo
  HRESULT get_ModelName(BSTR* n) override { return out_text(model_name, n); }
  FAKE_NOTIMPL(put_ModelName(BSTR))
  // IGeoDataset
  HRESULT get_SpatialReference(ISpatialReference** sr) override { return spatial_reference.copy_to(sr); }
  FAKE_NOTIMPL(get_Extent(IEnvelope**))
  // ITopologyContainer
  HRESULT get_TopologyCount(LONG* c) override {
    *c = topology_count_override != -2 ? topology_count_override : static_cast<LONG>(topologies.size());
    return S_OK;
  }
  HRESULT get_Topology(LONG i, ITopology** t) override {
    // Valid indexes run from 0 to one less than the vector's size; with no topologies even 0 is
    // refused. Nothing is written to the out pointer in that case.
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
  // Separates two cases: a topology that says it is not registered as versioned, and, with
  // versioned_interface false, one that does not offer IVersionedObject and so cannot be asked.
  explicit FakeTopology(VARIANT_BOOL registered, bool versioned_interface = true) : registered_(registered) {
    if (!versioned_interface) disable(IID_IVersionedObject);
  }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (is_off(riid)) {
      if (ppv) *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(riid, ppv);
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
class FakeSpatialReference final : public ComObject<FakeSpatialReference, ISpatialReference, IControlPrecision2> {
 public:
  // Only the precision question has an answer. Name, code and domain calls give E_NOTIMPL, so this
  // object suits code that checks precision and not code that projects or compares systems.
  explicit FakeSpatialReference(VARIANT_BOOL high) : high_(high) {}
  FAKE_NOTIMPL(get_Name(BSTR*))
  FAKE_NOTIMPL(get_FactoryCode(LONG*))
  FAKE_NOTIMPL(SetDomain(double, double, double, double))
  FAKE_NOTIMPL(GetDomain(double*, double*, double*, double*))
  FAKE_NOTIMPL(SetZDomain(double, double))
  FAKE_NOTIMPL(GetZDomain(double*, double*))
  HRESULT get_IsHighPrecision(VARIANT_BOOL* h) override {
    *h = high_;
    return S_OK;
  }
  FAKE_NOTIMPL(put_IsHighPrecision(VARIANT_BOOL))

 private:
  VARIANT_BOOL high_;
};

inline ComPtr<IPropertySet> property_set(std::initializer_list<std::pair<const char16_t*, const char16_t*>> props) {
  ComPtr<IPropertySet> set;
  orvane::system::create_property_set(set.put());
  // Every value is stored as text, numbers included. The temporary Variant lives until the end of
  // the full expression, so it is still valid while SetProperty runs.
  for (auto& [name, value] : props) set->SetProperty(Bstr(name), *Variant(Bstr(value)).get());
  return set;
}

}  // namespace fakes
