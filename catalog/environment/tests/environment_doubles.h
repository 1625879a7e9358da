// Test doubles of what the catalog environment stands on: a double of each
// catalog manager (made by the environment's makers, each noting what is
// called on it in a shared script and answering what the script says), a
// product environment, the library environment with its model version
// manager, an in-memory settings store, a catalog entry and a listener of
// the catalog's change event; and the fixture that puts them together.
//
// The script's calls read "<operation> <label>", a label being the kind of
// manager ("solution", "class", ...) followed, for the per-class kinds, by
// the class name ("series Roads"). script.results maps such a call (or
// "make <kind>") to the HRESULT it answers instead of S_OK.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <orvane/com/activation.h>
#include <orvane/com/guid.h>
#include <orvane/com/testing.h>

#include <Ondrel/framework.h>

#include <drav/cdb/admin.h>
#include <drav/cdb/support.h>
#include <drav/cdb/testing/stub_environments.h>
#include <drav/catalog/PCatID.h>
#include <drav/catalog/environment/PCatEnvironment.h>
#include <drav/catalog/testing/doubles.h>
#include <drav/testing/error_info.h>

// The members of a generated forwarding macro as answers of E_NOTIMPL: the
// call after sizeof only names the member, it is never made.
#define DRAV_NOT_IMPLEMENTED E_NOTIMPL + 0 * (int)sizeof

namespace drav::catalog::testing {

using orvane::com::Bstr;
using orvane::com::ComPtr;

struct Script {
  std::vector<std::string> calls;
  std::map<std::string, HRESULT> results;
  HRESULT note(const std::string& call) {
    calls.push_back(call);
    auto it = results.find(call);
    return it == results.end() ? S_OK : it->second;
  }
  // The calls that start with `prefix` (without it).
  std::vector<std::string> of(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c.substr(prefix.size()));
    return out;
  }
};

// What every manager double holds.
struct ManagerState {
  std::string label;
  std::shared_ptr<Script> script;
  CLSID clsid{};
  std::u16string name;
  IPCatEnvironmentAdmin* catalog = nullptr;  // not held
  Bstr class_name;
  IPCatManager* parent = nullptr;             // not held
  IUnknown* init_arguments[2] = {nullptr, nullptr};
  IProductEnvironment* environment = nullptr;  // not held
  cdbVOCompare compared = cdbVOCEqual;
  cdbUpgradeError upgrade_error = cdbUENone;
  // Raised through the catalog when the manager commits (Store, Refresh).
  std::vector<std::pair<EntryEvent, ComPtr<IPCatEntry>>> pending;
};

template <typename T, typename I>
class ManagerDouble : public orvane::com::ComObject<T, I, ICDBUpgrade, IPCatManagerAdmin, IPCatManagerForClassInit,
                                                    IPCatClassManagerInit, IPCatRelationshipManagerInit>,
                      public ManagerState {
 public:
  // IComponent
  HRESULT get_ID(BSTR* out) override { return Bstr(drav::cdb::guid_text(clsid)).copy_to(out); }
  HRESULT get_Name(BSTR* out) override { return Bstr(name).copy_to(out); }
  HRESULT Store() override { return commit("store"); }
  HRESULT Cancel() override { return script->note("cancel " + label); }
  HRESULT Initialize(IProductEnvironment* env) override {
    environment = env;
    return script->note("init " + label);
  }
  HRESULT Shutdown() override { return script->note("shutdown " + label); }
  HRESULT Refresh(VARIANT_BOOL recycle) override { return commit(recycle ? "refresh-recycle" : "refresh"); }
  // ICDBManager
  HRESULT get_LastMod(BSTR*) override { return E_NOTIMPL; }
  HRESULT get_IsEditable(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT Clear() override { return E_NOTIMPL; }
  // ICDBUpgrade
  HRESULT Compare(IWorkspace*, ICDBToolVersionManager*, VARIANT_BOOL is_ckb, UINT* count,
                  cdbVOCompare* result) override {
    *count = 7;  // never what the environment reports
    *result = compared;
    return script->note("compare " + label + (is_ckb == VARIANT_TRUE ? "" : " (not CKB)"));
  }
  HRESULT Upgrade(IWorkspace*, ICDBToolVersionManager*, VARIANT_BOOL is_ckb, ITrackCancel*,
                  cdbUpgradeError* error) override {
    *error = cdbUEUnknown;
    HRESULT hr = script->note("upgrade " + label + (is_ckb == VARIANT_TRUE ? "" : " (not CKB)"));
    if (SUCCEEDED(hr)) *error = upgrade_error;
    return hr;
  }
  // IPCatManagerAdmin
  HRESULT GetClassName(BSTR* out) override { return class_name.copy_to(out); }
  HRESULT GetParentManager(IPCatManager**) override { return E_NOTIMPL; }
  HRESULT GetEntry(IUID*, IPCatEntry**) override { return E_NOTIMPL; }
  HRESULT NameExists(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
  // The three initialisations
  HRESULT InitializeManagerForClass(BSTR name_of_class, IPCatManager* parent_manager,
                                    IProductEnvironment* env) override {
    class_name = Bstr(orvane::com::bstr_view(name_of_class));
    label += " " + class_name.utf8();
    parent = parent_manager;
    environment = env;
    return script->note("init " + label);
  }
  HRESULT InitializeUnderSolutionManager(IPCatSolutionManager* solutions, IProductEnvironment* env) override {
    init_arguments[0] = solutions;
    environment = env;
    HRESULT hr = script->note("init " + label);
    return SUCCEEDED(hr) && !solutions ? S_FALSE : hr;
  }
  HRESULT InitializeRelationships(ICKBModelVersionManager* model_versions, IPCatClassVersionManager* class_versions,
                                  IProductEnvironment* env) override {
    init_arguments[0] = model_versions;
    init_arguments[1] = class_versions;
    environment = env;
    return script->note("init " + label);
  }

 protected:
  ~ManagerDouble() override = default;

 private:
  HRESULT commit(const std::string& what) {
    HRESULT hr = script->note(what + " " + label);
    if (FAILED(hr)) return hr;
    for (auto& [event, entry] : pending) {
      HRESULT fired = event == EntryEvent::added     ? catalog->FireEntryAdded(entry.get())
                      : event == EntryEvent::changed ? catalog->FireEntryChanged(entry.get())
                                                     : catalog->FireEntryDeleted(entry.get());
      if (FAILED(fired)) return fired;
    }
    pending.clear();
    return hr;
  }
};

#define DRAV_MANAGER_STUB(Stub, Interface, ...)                   \
  template <typename T>                                            \
  class Stub : public ManagerDouble<T, Interface> {                \
   public:                                                         \
    __VA_ARGS__                                                    \
   protected:                                                      \
    ~Stub() override = default;                                    \
  }

DRAV_MANAGER_STUB(SolutionStub, IPCatSolutionManager, ONDREL_FORWARD_IPCatManager_VIA(DRAV_NOT_IMPLEMENTED)
                                                          ONDREL_FORWARD_IPCatSolutionManager_VIA(DRAV_NOT_IMPLEMENTED));
DRAV_MANAGER_STUB(ClassStub, IPCatClassManager, ONDREL_FORWARD_IPCatManager_VIA(DRAV_NOT_IMPLEMENTED)
                                                    ONDREL_FORWARD_IPCatClassManager_VIA(DRAV_NOT_IMPLEMENTED));
DRAV_MANAGER_STUB(SeriesStub, IPCatSeriesManager, ONDREL_FORWARD_IPCatManager_VIA(DRAV_NOT_IMPLEMENTED)
                                                      ONDREL_FORWARD_IPCatSeriesManager_VIA(DRAV_NOT_IMPLEMENTED));
DRAV_MANAGER_STUB(ProductStub, IPCatProductManager, ONDREL_FORWARD_IPCatManager_VIA(DRAV_NOT_IMPLEMENTED)
                                                        ONDREL_FORWARD_IPCatProductManager_VIA(DRAV_NOT_IMPLEMENTED));
DRAV_MANAGER_STUB(InstanceStub, IPCatInstanceManager, ONDREL_FORWARD_IPCatManager_VIA(DRAV_NOT_IMPLEMENTED)
                                                          ONDREL_FORWARD_IPCatInstanceManager_VIA(DRAV_NOT_IMPLEMENTED));
DRAV_MANAGER_STUB(AOIStub, IPCatAOIManager, ONDREL_FORWARD_IPCatManager_VIA(DRAV_NOT_IMPLEMENTED)
                                                ONDREL_FORWARD_IPCatAOIManager_VIA(DRAV_NOT_IMPLEMENTED));
DRAV_MANAGER_STUB(ClassVersionStub, IPCatClassVersionManager,
                  ONDREL_FORWARD_IPCatClassVersionManager_VIA(DRAV_NOT_IMPLEMENTED));
DRAV_MANAGER_STUB(EntryTypeStub, IPCatEntryTypeManager, ONDREL_FORWARD_IPCatEntryTypeManager_VIA(DRAV_NOT_IMPLEMENTED));
DRAV_MANAGER_STUB(MaskingRuleStub, IMTMaskingRuleManager, ONDREL_FORWARD_IMTMaskingRuleManager_VIA(DRAV_NOT_IMPLEMENTED));
DRAV_MANAGER_STUB(PermissionStub, IPCatPermissionManager,
                  ONDREL_FORWARD_IPCatPermissionManager_VIA(DRAV_NOT_IMPLEMENTED));
DRAV_MANAGER_STUB(RelationshipStub, IPCatRelationshipManager,
                  ONDREL_FORWARD_IPCatRelationshipManager_VIA(DRAV_NOT_IMPLEMENTED));
DRAV_MANAGER_STUB(DatasetLinksStub, IPCatClassVersionDatasetRelationshipManager,
                  ONDREL_FORWARD_IPCatClassVersionDatasetRelationshipManager_VIA(DRAV_NOT_IMPLEMENTED));
DRAV_MANAGER_STUB(FileLinksStub, IPCatEntryFileRelationshipManager,
                  ONDREL_FORWARD_IPCatEntryFileRelationshipManager_VIA(DRAV_NOT_IMPLEMENTED));
#undef DRAV_MANAGER_STUB

#define DRAV_PLAIN_DOUBLE(Name, Stub)  \
  class Name final : public Stub<Name> { \
   private:                              \
    ~Name() override = default;          \
  }
DRAV_PLAIN_DOUBLE(SolutionDouble, SolutionStub);
DRAV_PLAIN_DOUBLE(ClassDouble, ClassStub);
DRAV_PLAIN_DOUBLE(SeriesDouble, SeriesStub);
DRAV_PLAIN_DOUBLE(ProductDouble, ProductStub);
DRAV_PLAIN_DOUBLE(InstanceDouble, InstanceStub);
DRAV_PLAIN_DOUBLE(AOIDouble, AOIStub);
DRAV_PLAIN_DOUBLE(ClassVersionDouble, ClassVersionStub);
DRAV_PLAIN_DOUBLE(EntryTypeDouble, EntryTypeStub);
DRAV_PLAIN_DOUBLE(MaskingRuleDouble, MaskingRuleStub);
DRAV_PLAIN_DOUBLE(RelationshipDouble, RelationshipStub);
DRAV_PLAIN_DOUBLE(DatasetLinksDouble, DatasetLinksStub);
DRAV_PLAIN_DOUBLE(FileLinksDouble, FileLinksStub);
#undef DRAV_PLAIN_DOUBLE

class PermissionDouble final : public PermissionStub<PermissionDouble> {
 public:
  HRESULT get_IsAdministrator(VARIANT_BOOL* out) override {
    *out = administrator;
    return script->note("administrator test");
  }
  VARIANT_BOOL administrator = VARIANT_FALSE;

 private:
  ~PermissionDouble() override = default;
};

// The managers an environment made through these makers, in making order.
class Doubles {
 public:
  std::shared_ptr<Script> script = std::make_shared<Script>();
  IPCatEnvironmentAdmin* catalog = nullptr;  // not held
  std::vector<std::pair<ComPtr<IUnknown>, ManagerState*>> made;

  ManagerMakers makers() {
    ManagerMakers m;
    m.solution = maker<SolutionDouble, IPCatSolutionManager>("solution", CLSID_PCatSolutionManager);
    m.classes = maker<ClassDouble, IPCatClassManager>("class", CLSID_PCatClassManager);
    m.series = maker<SeriesDouble, IPCatSeriesManager>("series", CLSID_PCatSeriesManager);
    m.product = maker<ProductDouble, IPCatProductManager>("product", CLSID_PCatProductManager);
    m.instance = maker<InstanceDouble, IPCatInstanceManager>("instance", CLSID_PCatInstanceManager);
    m.aoi = maker<AOIDouble, IPCatAOIManager>("aoi", CLSID_PCatAOIManager);
    m.class_version = maker<ClassVersionDouble, IPCatClassVersionManager>("class version", CLSID_PCatClassVersionManager);
    m.entry_type = maker<EntryTypeDouble, IPCatEntryTypeManager>("entry type", CLSID_PCatEntryTypeManager);
    m.masking_rule = maker<MaskingRuleDouble, IMTMaskingRuleManager>("masking rule", CLSID_MTMaskingRuleManager);
    m.permission = maker<PermissionDouble, IPCatPermissionManager>("permission", CLSID_PCatPermissionManager);
    m.relationship = maker<RelationshipDouble, IPCatRelationshipManager>("relationship", CLSID_PCatRelationshipManager);
    m.class_version_dataset = maker<DatasetLinksDouble, IPCatClassVersionDatasetRelationshipManager>(
        "dataset links", CLSID_PCatClassVersionDatasetRelationshipManager);
    m.entry_file = maker<FileLinksDouble, IPCatEntryFileRelationshipManager>("file links",
                                                                             CLSID_PCatEntryFileRelationshipManager);
    return m;
  }

  // The state of the manager an interface pointer belongs to (null: none).
  ManagerState* state_of(IUnknown* manager) const {
    if (!manager) return nullptr;
    ComPtr<IUnknown> identity;
    manager->QueryInterface(IUnknown::iid, identity.put_void());
    for (const auto& [object, state] : made)
      if (object.get() == identity.get()) return state;
    return nullptr;
  }
  std::string label_of(IUnknown* manager) const {
    ManagerState* s = state_of(manager);
    return s ? s->label : std::string(manager ? "?" : "<null>");
  }
  // The last made manager of a label.
  ManagerState* find(const std::string& label) const {
    for (auto it = made.rbegin(); it != made.rend(); ++it)
      if (it->second->label == label) return it->second;
    return nullptr;
  }

 private:
  template <typename D, typename I>
  ManagerMakers::Maker<I> maker(std::string kind, const CLSID& clsid) {
    std::u16string name = orvane::com::to_u16(std::string("PCat") + kind + "Manager");
    return [this, kind, clsid, name](I** out) -> HRESULT {
      if (HRESULT hr = script->note("make " + kind); FAILED(hr)) return hr;
      ComPtr<D> d = orvane::com::make_object<D>();
      d->label = kind;
      d->script = script;
      d->clsid = clsid;
      d->name = name;
      d->catalog = catalog;
      ComPtr<IUnknown> identity;
      d->QueryInterface(IUnknown::iid, identity.put_void());
      made.emplace_back(identity, static_cast<ManagerState*>(d.get()));
      return d->QueryInterface(I::iid, reinterpret_cast<void**>(out));
    };
  }
};

// ---------------------------------------------------------------- around the managers

template <typename T>
class ModelVersionsStub : public orvane::com::ComObject<T, ICKBModelVersionManager> {
 public:
  ONDREL_FORWARD_IComponent_VIA(DRAV_NOT_IMPLEMENTED)
  ONDREL_FORWARD_ICDBManager_VIA(DRAV_NOT_IMPLEMENTED)
  ONDREL_FORWARD_ICKBModelVersionManager_VIA(DRAV_NOT_IMPLEMENTED)

 protected:
  ~ModelVersionsStub() override = default;
};
class ModelVersionsDouble final : public ModelVersionsStub<ModelVersionsDouble> {
 private:
  ~ModelVersionsDouble() override = default;
};

// "PLEnvironment": its model version manager, found by name.
class LibraryDouble final : public drav::cdb::testing::StubLibraryEnvironment<LibraryDouble> {
 public:
  HRESULT FindComponentByName(BSTR name, IComponent** out) override {
    *out = nullptr;
    if (orvane::com::bstr_view(name) == u"CKBModelVersionManager") return model_versions.copy_to(out);
    return S_OK;
  }
  HRESULT get_CurrentUser(ICKBUser** out) override { return user.copy_to(out); }
  ComPtr<IComponent> model_versions{orvane::com::make_object<ModelVersionsDouble>().get()};
  ComPtr<ICKBUser> user{orvane::com::make_object<TestUser>().get()};

 private:
  ~LibraryDouble() override = default;
};

template <typename T>
class ProductEnvironmentStub : public orvane::com::ComObject<T, IProductEnvironment> {
 public:
  ONDREL_FORWARD_IProductEnvironment_VIA(DRAV_NOT_IMPLEMENTED)

 protected:
  ~ProductEnvironmentStub() override = default;
};

// A product environment: its workspace, editability, components by name
// and engine extension, as a test sets them.
class ProductDoubleEnvironment final : public ProductEnvironmentStub<ProductDoubleEnvironment> {
 public:
  HRESULT get_Workspace(IWorkspace** out) override { return workspace.copy_to(out); }
  HRESULT get_Editable(VARIANT_BOOL* out) override {
    *out = editable;
    return S_OK;
  }
  HRESULT FindComponentByName(BSTR name, IComponent** out) override {
    *out = nullptr;
    auto it = components.find(std::u16string(orvane::com::bstr_view(name)));
    return it == components.end() ? S_FALSE : it->second.copy_to(out);
  }
  HRESULT get_Extension(IFrameworkExtension** out) override { return extension.copy_to(out); }
  HRESULT get_ToolVersionManager(ICDBToolVersionManager** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }

  ComPtr<IWorkspace> workspace;
  VARIANT_BOOL editable = VARIANT_TRUE;
  std::map<std::u16string, ComPtr<IComponent>> components;
  ComPtr<IFrameworkExtension> extension;

 private:
  ~ProductDoubleEnvironment() override = default;
};

// The settings store: properties kept in memory for the test program,
// which a test empties and may make fail.
template <typename T>
class SettingsStub : public orvane::com::ComObject<T, IPropertyManager> {
 public:
  ONDREL_FORWARD_IPropertyManager_VIA(DRAV_NOT_IMPLEMENTED)

 protected:
  ~SettingsStub() override = default;
};
class SettingsDouble final : public SettingsStub<SettingsDouble> {
 public:
  static inline std::map<std::u16string, std::u16string> values;
  static inline std::map<std::string, HRESULT> failures;  // "exists", "get", "set", "delete", "create"
  static HRESULT create(IUnknown*, REFIID riid, void** ppv) {
    if (auto it = failures.find("create"); it != failures.end()) return it->second;
    return orvane::com::create_object<SettingsDouble>(riid, ppv);
  }
  static std::u16string key(BSTR folder, BSTR name) {
    return std::u16string(orvane::com::bstr_view(folder)) + u"|" + std::u16string(orvane::com::bstr_view(name));
  }
  static HRESULT failure(const char* what) {
    auto it = failures.find(what);
    return it == failures.end() ? S_OK : it->second;
  }

  HRESULT DoesPropertyExist(BSTR folder, BSTR name, VARIANT_BOOL* exists) override {
    if (HRESULT hr = failure("exists"); FAILED(hr)) return hr;
    *exists = values.count(key(folder, name)) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT GetStringProperty(BSTR folder, BSTR name, BSTR* value) override {
    if (HRESULT hr = failure("get"); FAILED(hr)) return hr;
    auto it = values.find(key(folder, name));
    if (it == values.end()) return E_FAIL;
    return Bstr(it->second).copy_to(value);
  }
  HRESULT SetStringProperty(BSTR folder, BSTR name, BSTR value) override {
    if (HRESULT hr = failure("set"); FAILED(hr)) return hr;
    values[key(folder, name)] = std::u16string(orvane::com::bstr_view(value));
    return S_OK;
  }
  HRESULT DeleteProperty(BSTR folder, BSTR name) override {
    if (HRESULT hr = failure("delete"); FAILED(hr)) return hr;
    return values.erase(key(folder, name)) ? S_OK : E_FAIL;
  }
 private:
  ~SettingsDouble() override = default;
};

// A catalog entry: a name, a catalog identity and the manager it belongs
// to (not held), as the environment reads them.
template <typename T>
class EntryStub : public orvane::com::ComObject<T, IPCatEntry, ICDBObjectAdmin> {
 public:
  ONDREL_FORWARD_ICDBObject_VIA(DRAV_NOT_IMPLEMENTED)
  ONDREL_FORWARD_ICDBNamedObject_VIA(DRAV_NOT_IMPLEMENTED)
  ONDREL_FORWARD_IPCatEntry_VIA(DRAV_NOT_IMPLEMENTED)
  HRESULT get_RowBuffer(IRowBuffer**) override { return E_NOTIMPL; }
  HRESULT put_RowBuffer(IRowBuffer*) override { return E_NOTIMPL; }
  HRESULT get_Manager(ICDBManager**) override { return E_NOTIMPL; }
  HRESULT put_ID(IUID*) override { return E_NOTIMPL; }
  HRESULT put_Creator(BSTR) override { return E_NOTIMPL; }
  HRESULT put_CreationDate(BSTR) override { return E_NOTIMPL; }
  HRESULT put_Editor(BSTR) override { return E_NOTIMPL; }
  HRESULT put_LastMod(BSTR) override { return E_NOTIMPL; }
  HRESULT Touch() override { return E_NOTIMPL; }

 protected:
  ~EntryStub() override = default;
};

class EntryDouble final : public EntryStub<EntryDouble> {
 public:
  HRESULT get_Name(BSTR* out) override { return Bstr(name).copy_to(out); }
  HRESULT get_PCatID(IPCatID** out) override { return pcat_id.copy_to(out); }
  HRESULT get_ID(IUID** out) override { return uid.copy_to(out); }
  HRESULT CompareTo(IPCatEntry* other, pcatEntryCompare* out) override {
    *out = other == static_cast<IPCatEntry*>(this) ? pcatECSame : pcatECUnrelated;
    return S_OK;
  }
  HRESULT get_Manager(ICDBManager** out) override {
    *out = manager;
    if (manager) manager->AddRef();
    return S_OK;
  }

  std::u16string name;
  ComPtr<IPCatID> pcat_id;
  ComPtr<IUID> uid;
  ICDBManager* manager = nullptr;  // not held

 private:
  ~EntryDouble() override = default;
};

// An entry whose path is `names` (solution first), of the manager given.
inline ComPtr<EntryDouble> make_entry(std::vector<std::u16string> names, IUnknown* manager = nullptr) {
  ComPtr<EntryDouble> e = orvane::com::make_object<EntryDouble>();
  ComPtr<IPCatID> id;
  for (const std::u16string& n : names) {
    ComPtr<IUID> uid;
    EXPECT_HR(S_OK, drav::cdb::new_uid(uid));
    ComPtr<IPCatID> child;
    EXPECT_HR(S_OK, create_child_pcat_id(Bstr(n).get(), uid.get(), id.get(), child.put()));
    id = child;
    e->uid = uid;
  }
  e->name = names.back();
  e->pcat_id = id;
  if (manager) manager->QueryInterface(ICDBManager::iid, reinterpret_cast<void**>(&e->manager));
  if (e->manager) e->manager->Release();  // not held
  return e;
}

// Counts OnPCatChange.
class ChangeCounter final : public orvane::com::ComObject<ChangeCounter, IPCatEvents> {
 public:
  int changes = 0;
  HRESULT OnPCatChange() override {
    ++changes;
    return E_FAIL;  // not looked at
  }

 private:
  ~ChangeCounter() override = default;
};

// ---------------------------------------------------------------- fixture

class EnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  HRESULT initialize() { return env_->Initialize(product_.get()); }
  // The labels of the manager collection, in its order.
  std::vector<std::string> collection();
  // Connects a listener to a connection point of the environment.
  DWORD advise(REFIID point, IUnknown* sink);

  Doubles doubles_;
  ComPtr<ProductDoubleEnvironment> product_;
  ComPtr<LibraryDouble> library_;
  ComPtr<CPCatEnvironment> env_;
};

}  // namespace drav::catalog::testing
