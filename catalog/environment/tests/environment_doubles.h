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
#include <orvane/com/object.h>
#include <orvane/com/guid.h>
#include <orvane/com/testing.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

#include <Ondrel/framework.h>

#include <drav/cdb/admin.h>
#include <drav/cdb/support.h>
#include <drav/cdb/testing/stub_environments.h>
#include <drav/testing/error_info.h>

#include "drav/catalog/PCatID.h"
#include "drav/catalog/environment/PCatEnvironment.h"
#include "drav/catalog/testing/doubles.h"

namespace drav::catalog::testing {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// A node of the catalog tree the manager doubles answer from.
struct TreeNode {
  // Held, so a node in the tree stays alive as long as the script does, whatever becomes of the
  // pointers handed out.
  ComPtr<IPCatEntry> entry;
  // One of the pcatEL... values. find compares it for equality and also relies on solution and
  // class coming before the lower levels.
  int level = 0;
  std::string class_name;  // of the class the node is or is under; none for a solution
  // Must be the text uid_key makes of the ID, since find compares the two for plain equality.
  std::u16string key;      // its ID's text
  std::u16string name;
};

// One script is shared by all manager doubles of a Doubles object, so calls on different managers
// land in one list and their order across managers can be tested.
struct Script {
  std::vector<std::string> calls;
  std::vector<TreeNode> tree;
  std::vector<ComPtr<IPCatClassVersion>> versions;        // what the class version manager finds
  std::vector<std::u16string> links;                      // class version IDs linked to any model version
  // Stays empty while `watched` is null; Refresh adds nothing here.
  std::vector<std::string> edits;                         // "<label>: <edit state>" at each manager Store
  IWorkspaceEdit* watched = nullptr;                      // not held
  std::map<std::string, cdbVOCompare> compared;           // by label; equal when not given
  std::map<std::string, cdbUpgradeError> upgrade_errors;  // by label; none when not given
  // The entry of a level (and class, for the levels below the class) of
  // the ID, as I (S_OK), else S_FALSE and null.
  template <typename I>
  HRESULT find(int level, const std::string& class_name, IUID* id, I** out) const {
    *out = nullptr;
    // IDs are compared by their text, not by pointer, so a different IUID object with the same
    // value finds the same node.
    std::u16string key;
    if (HRESULT hr = drav::cdb::uid_key(id, key); FAILED(hr)) return hr;
    // The class name counts for the levels below the class alone, so solution and class managers
    // can pass "". For a series wanted in "Roads", a node with the same key under "Rivers" is
    // passed over.
    for (const TreeNode& n : tree)
      if (n.level == level && (level <= pcatELClass || n.class_name == class_name) && n.key == key)
        return n.entry->QueryInterface(I::iid, reinterpret_cast<void**>(out));
    // S_FALSE passes a SUCCEEDED test, so a caller has to look at the pointer to tell "not found"
    // from "found".
    return S_FALSE;
  }
  // The key is the whole text of the call, suffixes included: "upgrade class" and "upgrade class
  // (not CKB)" are two separate entries.
  std::map<std::string, HRESULT> results;
  // The call is listed before its result is looked up, so a call scripted to fail still shows in
  // `calls`. The entry stays in `results`, so the same call fails again each time until the test
  // removes it.
  HRESULT note(const std::string& call) {
    calls.push_back(call);
    auto it = results.find(call);
    return it == results.end() ? S_OK : it->second;
  }
  // The calls that start with `prefix` (without it).
  std::vector<std::string> of(const std::string& prefix) const {
    std::vector<std::string> out;
    // rfind from position 0 can match at the start of the text alone, which makes this a "starts
    // with" test. With the prefix "init ", the call "init series Roads" gives "series Roads" and
    // "shutdown class" is left out.
    for (const std::string& c : calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c.substr(prefix.size()));
    return out;
  }
};

// What every manager double holds.
struct ManagerState {
  // Starts as the kind; InitializeManagerForClass adds the class name. Everything looked up by
  // label, such as `compared` and `upgrade_errors`, uses the text the label has at that moment.
  std::string label;
  std::shared_ptr<Script> script;
  CLSID clsid{};
  std::u16string name;
  // Copied from Doubles::catalog when the manager is made, so a later change there does not reach
  // it. It must be set before a commit that has pending events, which are fired through it.
  IPCatEnvironmentAdmin* catalog = nullptr;  // not held
  // Empty until InitializeManagerForClass; the per-class doubles search the tree with it.
  Bstr class_name;
  IPCatManager* parent = nullptr;  // not held
  // What the last of the other two initialisations was given, kept for comparison without a
  // reference. Doubles::state_of turns such a pointer back into the manager it belongs to.
  IUnknown* init_arguments[2] = {nullptr, nullptr};
  IProductEnvironment* environment = nullptr;  // not held
  // Raised through the catalog when the manager commits (Store, Refresh).
  std::vector<std::pair<EntryEvent, ComPtr<IPCatEntry>>> pending;
};

// Each double carries all three initialisation interfaces whatever its kind, so the state left
// behind shows which one was used. ManagerState is a base without template parameters, which lets
// Doubles keep one pointer type for every kind. T is the final class, passed up to ComObject.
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
  // The environment is noted down even when the script makes the call fail, so a test can see what
  // was passed in either case.
  HRESULT Initialize(IProductEnvironment* env) override {
    environment = env;
    return script->note("init " + label);
  }
  HRESULT Shutdown() override { return script->note("shutdown " + label); }
  // The two forms have separate texts, "refresh class" and "refresh-recycle class", so a test can
  // script or count them apart.
  HRESULT Refresh(VARIANT_BOOL recycle) override { return commit(recycle ? "refresh-recycle" : "refresh"); }
  // ICDBManager
  ONDREL_STUB_ICDBManager
  // ICDBUpgrade
  HRESULT Compare(IWorkspace*, ICDBToolVersionManager*, VARIANT_BOOL is_ckb, UINT* count,
                  cdbVOCompare* result) override {
    *count = 7;  // never what the environment reports
    // The answer is looked up by label and is set whatever HRESULT the script gives. A label
    // without an entry compares as equal, so a test names just the managers that differ.
    auto it = script->compared.find(label);
    *result = it == script->compared.end() ? cdbVOCEqual : it->second;
    return script->note("compare " + label + (is_ckb == VARIANT_TRUE ? "" : " (not CKB)"));
  }
  HRESULT Upgrade(IWorkspace*, ICDBToolVersionManager*, VARIANT_BOOL is_ckb, ITrackCancel*,
                  cdbUpgradeError* error) override {
    *error = cdbUEUnknown;
    // The error is cdbUEUnknown before the script is asked, and it stays so if the call is
    // scripted to fail.
    HRESULT hr = script->note("upgrade " + label + (is_ckb == VARIANT_TRUE ? "" : " (not CKB)"));
    auto it = script->upgrade_errors.find(label);
    // The scripted upgrade error counts only when the call succeeds. A test can thus have S_OK
    // together with an error value, or a failing HRESULT with cdbUEUnknown, and tell how each is
    // handled.
    if (SUCCEEDED(hr)) *error = it == script->upgrade_errors.end() ? cdbUENone : it->second;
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
    // Done before the note, so the call already reads "init series Roads" and not "init series".
    // The name is appended to what is there, so this is meant for one call per manager: a second
    // one with "Roads" would give "series Roads Roads".
    label += " " + class_name.utf8();
    parent = parent_manager;
    environment = env;
    return script->note("init " + label);
  }
  HRESULT InitializeUnderSolutionManager(IPCatSolutionManager* solutions, IProductEnvironment* env) override {
    init_arguments[0] = solutions;
    environment = env;
    HRESULT hr = script->note("init " + label);
    // Without a solution manager a successful answer becomes S_FALSE, while a scripted failure is
    // passed on as it is.
    return SUCCEEDED(hr) && !solutions ? S_FALSE : hr;
  }
  HRESULT InitializeRelationships(ICKBModelVersionManager* model_versions, IPCatClassVersionManager* class_versions,
                                  IProductEnvironment* env) override {
    // The order in the array follows the parameters: model versions first, class versions second.
    init_arguments[0] = model_versions;
    init_arguments[1] = class_versions;
    environment = env;
    return script->note("init " + label);
  }

 protected:
  ~ManagerDouble() override = default;

 private:
  // Shared by Store and both forms of Refresh. It takes down the edit state, notes the call, then
  // raises the pending events, so an event comes after the call that caused it in the script's
  // list.
  HRESULT commit(const std::string& what) {
    // The state is read before the call is noted and before events fire, so it is the one the
    // environment had set up when it called Store.
    if (what == "store" && script->watched) {
      VARIANT_BOOL editing = VARIANT_FALSE, operation = VARIANT_FALSE;
      script->watched->IsBeingEdited(&editing);
      // Asked only while editing; otherwise `operation` keeps its initial VARIANT_FALSE and the
      // text is "not editing".
      if (editing) script->watched->IsInEditOperation(&operation);
      script->edits.push_back(label + ": " +
                              (editing ? (operation ? "in an edit operation" : "editing") : "not editing"));
    }
    HRESULT hr = script->note(what + " " + label);
    // A scripted failure leaves `pending` untouched and raises nothing, so a later commit that
    // succeeds still raises these events.
    if (FAILED(hr)) return hr;
    for (auto& [event, entry] : pending) {
      // Whatever is neither added nor changed is raised as a deletion.
      HRESULT fired = event == EntryEvent::added     ? catalog->FireEntryAdded(entry.get())
                      : event == EntryEvent::changed ? catalog->FireEntryChanged(entry.get())
                                                     : catalog->FireEntryDeleted(entry.get());
      // Stops at the first event the catalog refuses and hands its HRESULT back as that of the
      // commit. The list is not cleared then: if the second of three fails, the next commit starts
      // again from the first.
      if (FAILED(fired)) return fired;
    }
    pending.clear();
    return hr;
  }
};

// Makes the layer between ManagerDouble and a final double, with the interface's remaining members
// filled in by the ONDREL_STUB macros passed as the last argument. A final double then overrides
// just the members its tests need.
#define DRAV_MANAGER_STUB(Stub, Interface, ...)     \
  template <typename T>                             \
  class Stub : public ManagerDouble<T, Interface> { \
   public:                                          \
    __VA_ARGS__                                     \
   protected:                                       \
    ~Stub() override = default;                     \
  }

// The six managers of tree levels take the members of IPCatManager along with their own; the seven
// that follow them name one macro each.
DRAV_MANAGER_STUB(SolutionStub, IPCatSolutionManager, ONDREL_STUB_IPCatManager ONDREL_STUB_IPCatSolutionManager);
DRAV_MANAGER_STUB(ClassStub, IPCatClassManager, ONDREL_STUB_IPCatManager ONDREL_STUB_IPCatClassManager);
DRAV_MANAGER_STUB(SeriesStub, IPCatSeriesManager, ONDREL_STUB_IPCatManager ONDREL_STUB_IPCatSeriesManager);
DRAV_MANAGER_STUB(ProductStub, IPCatProductManager, ONDREL_STUB_IPCatManager ONDREL_STUB_IPCatProductManager);
DRAV_MANAGER_STUB(InstanceStub, IPCatInstanceManager, ONDREL_STUB_IPCatManager ONDREL_STUB_IPCatInstanceManager);
DRAV_MANAGER_STUB(AOIStub, IPCatAOIManager, ONDREL_STUB_IPCatManager ONDREL_STUB_IPCatAOIManager);
DRAV_MANAGER_STUB(ClassVersionStub, IPCatClassVersionManager, ONDREL_STUB_IPCatClassVersionManager);
DRAV_MANAGER_STUB(EntryTypeStub, IPCatEntryTypeManager, ONDREL_STUB_IPCatEntryTypeManager);
DRAV_MANAGER_STUB(MaskingRuleStub, IMTMaskingRuleManager, ONDREL_STUB_IMTMaskingRuleManager);
DRAV_MANAGER_STUB(PermissionStub, IPCatPermissionManager, ONDREL_STUB_IPCatPermissionManager);
DRAV_MANAGER_STUB(RelationshipStub, IPCatRelationshipManager, ONDREL_STUB_IPCatRelationshipManager);
DRAV_MANAGER_STUB(DatasetLinksStub, IPCatClassVersionDatasetRelationshipManager,
                  ONDREL_STUB_IPCatClassVersionDatasetRelationshipManager);
DRAV_MANAGER_STUB(FileLinksStub, IPCatEntryFileRelationshipManager, ONDREL_STUB_IPCatEntryFileRelationshipManager);
#undef DRAV_MANAGER_STUB

// For the kinds that need nothing beyond what ManagerDouble and the stub layer already answer. The
// private destructor leaves Release as the way such an object ends.
#define DRAV_PLAIN_DOUBLE(Name, Stub)    \
  class Name final : public Stub<Name> { \
   private:                              \
    ~Name() override = default;          \
  }
DRAV_PLAIN_DOUBLE(EntryTypeDouble, EntryTypeStub);
DRAV_PLAIN_DOUBLE(MaskingRuleDouble, MaskingRuleStub);
DRAV_PLAIN_DOUBLE(DatasetLinksDouble, DatasetLinksStub);
DRAV_PLAIN_DOUBLE(FileLinksDouble, FileLinksStub);
#undef DRAV_PLAIN_DOUBLE

class SolutionDouble final : public SolutionStub<SolutionDouble> {
 public:
  HRESULT GetSolutionById(IUID* id, IPCatSolution** out) override {
    // The result of the note is dropped, so an entry in `results` for this text has no effect; the
    // answer comes from the tree.
    script->note("by id " + label);
    return script->find(pcatELSolution, "", id, out);
  }
  // Unlike the lookup by ID, this one leaves no trace in the script's calls.
  HRESULT GetSolutionByName(BSTR wanted, IPCatSolution** out) override {
    *out = nullptr;
    // A null name is refused through report, which is given a message, a source and the interface,
    // so it differs from the S_FALSE for a name that is not in the tree.
    if (!wanted)
      return drav::cdb::report(E_POINTER, "Input string is NULL", u"OndrelCOM.PCatSolutionManager",
                               IPCatSolutionManager::iid);
    // Names are compared exactly, case included, and the first node in tree order wins when two
    // solutions share a name.
    for (const TreeNode& n : script->tree)
      if (n.level == pcatELSolution && n.name == orvane::com::bstr_view(wanted))
        return n.entry->QueryInterface(IPCatSolution::iid, reinterpret_cast<void**>(out));
    return S_FALSE;
  }
  HRESULT DeleteSolution(VARIANT_BOOL descendants, IPCatSolution* solution, ITrackCancel*) override {
    // The text has no label: "delete solution with descendants", or "delete solution (none)" when
    // the pointer is null. The tree itself is left as it was, so the solution can still be found
    // afterwards.
    return script->note(std::string("delete solution") + (descendants ? " with descendants" : "") +
                        (solution ? "" : " (none)"));
  }

 private:
  ~SolutionDouble() override = default;
};

class ClassDouble final : public ClassStub<ClassDouble> {
 public:
  HRESULT GetClassById(IUID* id, IPCatClass** out) override {
    script->note("by id " + label);
    return script->find(pcatELClass, "", id, out);
  }
  // Lists the class nodes of every solution in tree order. With no class in the tree the caller
  // gets an empty collection, not a null one.
  HRESULT GetAll(IPCatClassCollection** out) override {
    *out = nullptr;
    ComPtr<IPCatEntryCollection> list;
    if (HRESULT hr = new_entry_list(pcatELClass, list.put()); FAILED(hr)) return hr;
    // Entries are added through the administration interface of the list, while the caller gets
    // the same object back as a class collection.
    ComPtr<IPCatEntryCollectionAdmin> admin;
    list->QueryInterface(IPCatEntryCollectionAdmin::iid, admin.put_void());
    for (const TreeNode& n : script->tree)
      if (n.level == pcatELClass) admin->AddEntry(n.entry.get());
    return list->QueryInterface(IPCatClassCollection::iid, reinterpret_cast<void**>(out));
  }

 private:
  ~ClassDouble() override = default;
};

// A per-class manager searches its own level within the class it was initialised for: after
// InitializeManagerForClass with "Roads", the series double finds series under "Roads" and answers
// S_FALSE for those of other classes. As in the solution and class doubles, the note's result is
// not used.
#define DRAV_LEVEL_DOUBLE(Name, Stub, Level, Lookup, Entry)   \
  class Name final : public Stub<Name> {                      \
   public:                                                    \
    HRESULT Lookup(IUID* id, Entry** out) override {          \
      script->note("by id " + label);                         \
      return script->find(Level, class_name.utf8(), id, out); \
    }                                                         \
                                                              \
   private:                                                   \
    ~Name() override = default;                               \
  }
DRAV_LEVEL_DOUBLE(SeriesDouble, SeriesStub, pcatELSeries, GetSeriesById, IPCatSeries);
DRAV_LEVEL_DOUBLE(ProductDouble, ProductStub, pcatELProduct, GetProductById, IPCatProduct);
DRAV_LEVEL_DOUBLE(InstanceDouble, InstanceStub, pcatELInstance, GetInstanceById, IPCatInstance);
DRAV_LEVEL_DOUBLE(AOIDouble, AOIStub, pcatELAOI, GetAOIById, IPCatAOI);
#undef DRAV_LEVEL_DOUBLE

class ClassVersionDouble final : public ClassVersionStub<ClassVersionDouble> {
 public:
  HRESULT GetClassVersion(IUID* id, IPCatClassVersion** out) override {
    *out = nullptr;
    // Noted without the word order of the other lookups, so a test looks for "class version by id"
    // and not "by id class version".
    script->note("class version by id");
    std::u16string key;
    if (HRESULT hr = drav::cdb::uid_key(id, key); FAILED(hr)) return hr;
    for (const ComPtr<IPCatClassVersion>& v : script->versions) {
      // Each version is asked for its own ID and the texts are compared, so the caller's IUID need
      // not be the object the version holds.
      ComPtr<IUID> own;
      v->get_ID(own.put());
      std::u16string k;
      drav::cdb::uid_key(own.get(), k);
      if (k == key) return v.copy_to(out);
    }
    return S_FALSE;
  }

 private:
  ~ClassVersionDouble() override = default;
};

// A link from a model version to a class version (by its ID's text), and
// their list.
template <typename T>
class LinkStub : public orvane::com::ComObject<T, IPCatRelationship> {
 public:
  ONDREL_STUB_IPCatRelationship_ALL

 protected:
  ~LinkStub() override = default;
};
class LinkDouble final : public LinkStub<LinkDouble> {
 public:
  // Makes a new ID object at each call, so two calls give different pointers with the same value;
  // compare them by text.
  HRESULT get_PCatClassVersionID(IUID** out) override {
    ComPtr<IUID> id;
    if (HRESULT hr = drav::cdb::new_uid(target, id); FAILED(hr)) return hr;
    *out = id.detach();
    return S_OK;
  }
  // Has to be text that new_uid accepts, or get_PCatClassVersionID fails with its HRESULT.
  std::u16string target;

 private:
  ~LinkDouble() override = default;
};
template <typename T>
class LinkListStub : public orvane::com::ComObject<T, IPCatRelationshipCollection> {
 public:
  ONDREL_STUB_IPCatRelationshipCollection_ALL

 protected:
  ~LinkListStub() override = default;
};
class LinkListDouble final : public LinkListStub<LinkListDouble> {
 public:
  HRESULT get_Count(LONG* out) override {
    *out = static_cast<LONG>(items.size());
    return S_OK;
  }
  // Counts from 0 to Count - 1. Any other index, a negative one included, makes at() throw
  // std::out_of_range instead of answering an HRESULT.
  HRESULT Item(LONG i, IPCatRelationship** out) override { return items.at(static_cast<std::size_t>(i)).copy_to(out); }
  std::vector<ComPtr<IPCatRelationship>> items;

 private:
  ~LinkListDouble() override = default;
};

class RelationshipDouble final : public RelationshipStub<RelationshipDouble> {
 public:
  HRESULT GetPCatRelationshipsByModelVersion(ICKBModelVersion*, IPCatRelationshipCollection** out) override {
    // The note's result is not used: the list is built whatever `results` says for this text.
    script->note("links of the model version");
    ComPtr<LinkListDouble> list = orvane::com::make_object<LinkListDouble>();
    // Built anew from the script at each call, so a change to `links` shows at the next one. No
    // links gives an empty list and S_OK.
    for (const std::u16string& target : script->links) {
      ComPtr<LinkDouble> link = orvane::com::make_object<LinkDouble>();
      link->target = target;
      list->items.emplace_back(link.get());
    }
    *out = list.detach();
    return S_OK;
  }

 private:
  ~RelationshipDouble() override = default;
};

class PermissionDouble final : public PermissionStub<PermissionDouble> {
 public:
  HRESULT get_IsAdministrator(VARIANT_BOOL* out) override {
    *out = administrator;
    // The flag has been written by now, even if the script turns the call into a failure. The text
    // to script or count is "administrator test".
    return script->note("administrator test");
  }
  VARIANT_BOOL administrator = VARIANT_FALSE;

 private:
  ~PermissionDouble() override = default;
};

// The managers an environment made through these makers, in making order.
class Doubles {
 public:
  // Each manager shares ownership, so the script lives as long as the last of them.
  std::shared_ptr<Script> script = std::make_shared<Script>();
  // Read when a maker runs, not when makers() is called, so it can be set in between; it has to be
  // there before the environment makes its managers.
  IPCatEnvironmentAdmin* catalog = nullptr;  // not held
  // The held IUnknown keeps the manager alive and with it the raw ManagerState pointer beside it,
  // so a test can still read the state of a manager that the environment has let go.
  std::vector<std::pair<ComPtr<IUnknown>, ManagerState*>> made;

  // The makers capture `this`, so this object must stay in place and outlive every use of them.
  ManagerMakers makers() {
    ManagerMakers m;
    // The text given here is both the kind in "make solution" and the label the manager starts
    // with.
    m.solution = maker<SolutionDouble, IPCatSolutionManager>("solution", CLSID_PCatSolutionManager);
    m.classes = maker<ClassDouble, IPCatClassManager>("class", CLSID_PCatClassManager);
    m.series = maker<SeriesDouble, IPCatSeriesManager>("series", CLSID_PCatSeriesManager);
    m.product = maker<ProductDouble, IPCatProductManager>("product", CLSID_PCatProductManager);
    m.instance = maker<InstanceDouble, IPCatInstanceManager>("instance", CLSID_PCatInstanceManager);
    m.aoi = maker<AOIDouble, IPCatAOIManager>("aoi", CLSID_PCatAOIManager);
    m.class_version =
        maker<ClassVersionDouble, IPCatClassVersionManager>("class version", CLSID_PCatClassVersionManager);
    m.entry_type = maker<EntryTypeDouble, IPCatEntryTypeManager>("entry type", CLSID_PCatEntryTypeManager);
    m.masking_rule = maker<MaskingRuleDouble, IMTMaskingRuleManager>("masking rule", CLSID_MTMaskingRuleManager);
    m.permission = maker<PermissionDouble, IPCatPermissionManager>("permission", CLSID_PCatPermissionManager);
    m.relationship = maker<RelationshipDouble, IPCatRelationshipManager>("relationship", CLSID_PCatRelationshipManager);
    m.class_version_dataset = maker<DatasetLinksDouble, IPCatClassVersionDatasetRelationshipManager>(
        "dataset links", CLSID_PCatClassVersionDatasetRelationshipManager);
    m.entry_file =
        maker<FileLinksDouble, IPCatEntryFileRelationshipManager>("file links", CLSID_PCatEntryFileRelationshipManager);
    return m;
  }

  // The state of the manager an interface pointer belongs to (null: none).
  ManagerState* state_of(IUnknown* manager) const {
    if (!manager) return nullptr;
    // Two interfaces of one object may have different addresses, but COM promises the same pointer
    // each time IUnknown is queried. `made` holds that pointer too, so a manager is recognised
    // through any of its interfaces.
    ComPtr<IUnknown> identity;
    manager->QueryInterface(IUnknown::iid, identity.put_void());
    for (const auto& [object, state] : made)
      if (object.get() == identity.get()) return state;
    return nullptr;
  }
  std::string label_of(IUnknown* manager) const {
    ManagerState* s = state_of(manager);
    // "?" marks a manager that did not come from these makers and "<null>" a missing one, so both
    // stand out in a list of expected labels.
    return s ? s->label : std::string(manager ? "?" : "<null>");
  }
  // The last made manager of a label.
  ManagerState* find(const std::string& label) const {
    // Goes from the newest back, so that after the environment has made its managers a second time
    // the current one is found. Per-class managers must be asked for with the class, as in "series
    // Roads".
    for (auto it = made.rbegin(); it != made.rend(); ++it)
      if (it->second->label == label) return it->second;
    return nullptr;
  }

 private:
  template <typename D, typename I>
  ManagerMakers::Maker<I> maker(std::string kind, const CLSID& clsid) {
    // The kind goes in unchanged, spaces and lower case included: "class version" gives "PCatclass
    // versionManager".
    std::u16string name = orvane::com::to_u16(std::string("PCat") + kind + "Manager");
    return [this, kind, clsid, name](I** out) -> HRESULT {
      // A scripted failure returns before anything is created, so `made` gets no entry. The class
      // is not known yet at this point, so "make series" applies to the series manager of every
      // class.
      if (HRESULT hr = script->note("make " + kind); FAILED(hr)) return hr;
      ComPtr<D> d = orvane::com::make_object<D>();
      d->label = kind;
      d->script = script;
      d->clsid = clsid;
      d->name = name;
      d->catalog = catalog;
      ComPtr<IUnknown> identity;
      d->QueryInterface(IUnknown::iid, identity.put_void());
      // The cast is made here, where the concrete type is still known; from the IUnknown alone the
      // state could not be reached. Entries are added in making order, which find and the tests
      // rely on.
      made.emplace_back(identity, static_cast<ManagerState*>(d.get()));
      return d->QueryInterface(I::iid, reinterpret_cast<void**>(out));
    };
  }
};

// ---------------------------------------------------------------- around the managers

template <typename T>
class ModelVersionsStub : public orvane::com::ComObject<T, ICKBModelVersionManager> {
 public:
  ONDREL_STUB_ICKBModelVersionManager_ALL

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
  // An unknown name gives S_OK with a null pointer here, whereas ProductDoubleEnvironment answers
  // S_FALSE, so a caller has to check the pointer in both cases.
  HRESULT FindComponentByName(BSTR name, IComponent** out) override {
    *out = nullptr;
    if (orvane::com::bstr_view(name) == u"CKBModelVersionManager") return model_versions.copy_to(out);
    return S_OK;
  }
  HRESULT get_CurrentUser(ICKBUser** out) override { return user.copy_to(out); }
  // Typed as the component FindComponentByName hands out; a test can compare it with the first
  // init argument of the relationship manager.
  ComPtr<IComponent> model_versions{orvane::com::make_object<ModelVersionsDouble>().get()};
  ComPtr<ICKBUser> user{orvane::com::make_object<TestUser>().get()};

 private:
  ~LibraryDouble() override = default;
};

// A product environment: its workspace, editability, components by name
// and engine extension, as a test sets them.
class ProductDoubleEnvironment final : public drav::cdb::testing::StubProductEnvironment<ProductDoubleEnvironment> {
 public:
  HRESULT get_Workspace(IWorkspace** out) override { return workspace.copy_to(out); }
  HRESULT get_Editable(VARIANT_BOOL* out) override {
    *out = editable;
    return S_OK;
  }
  HRESULT FindComponentByName(BSTR name, IComponent** out) override {
    *out = nullptr;
    auto it = components.find(std::u16string(orvane::com::bstr_view(name)));
    // A component that was not set is S_FALSE and null, not a failure.
    return it == components.end() ? S_FALSE : it->second.copy_to(out);
  }
  HRESULT get_Extension(IFrameworkExtension** out) override { return extension.copy_to(out); }
  // No tool version manager is on offer; the manager doubles ignore that argument in Compare and
  // Upgrade.
  HRESULT get_ToolVersionManager(ICDBToolVersionManager** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }

  ComPtr<IWorkspace> workspace;
  // Editable unless a test says otherwise.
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
  ONDREL_STUB_IPropertyManager

 protected:
  ~SettingsStub() override = default;
};
class SettingsDouble final : public SettingsStub<SettingsDouble> {
 public:
  // Static, so separate objects made through create see the same properties, as with a real store.
  // It also means that values last from one test to the next until they are emptied.
  static inline std::map<std::u16string, std::u16string> values;
  // Maps an operation to the HRESULT it answers. Like `values` it is shared and outlives a test,
  // so it has to be emptied as well.
  static inline std::map<std::string, HRESULT> failures;  // "exists", "get", "set", "delete", "create"
  // Has the shape of a COM creation function, so it can stand where the real store would be
  // created; the outer object is ignored.
  static HRESULT create(IUnknown*, REFIID riid, void** ppv) {
    if (auto it = failures.find("create"); it != failures.end()) return it->second;
    return orvane::com::create_object<SettingsDouble>(riid, ppv);
  }
  // Folder "A" and name "B" give "A|B". A bar inside a folder or name could make two different
  // pairs share one key.
  static std::u16string key(BSTR folder, BSTR name) {
    return std::u16string(orvane::com::bstr_view(folder)) + u"|" + std::u16string(orvane::com::bstr_view(name));
  }
  // The methods stop on failing codes only: an entry of S_FALSE would pass the FAILED test and the
  // operation would go ahead.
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
    // erase returns how many entries went, 0 or 1, so deleting a property that is not there is
    // E_FAIL.
    return values.erase(key(folder, name)) ? S_OK : E_FAIL;
  }

 private:
  ~SettingsDouble() override = default;
};

// The members of the object administration interface (declared by hand,
// not in the type library) that the entry and node doubles leave alone.
#define DRAV_OBJECT_ADMIN_STUBS                                      \
  HRESULT get_RowBuffer(IRowBuffer**) override { return E_NOTIMPL; } \
  HRESULT put_RowBuffer(IRowBuffer*) override { return E_NOTIMPL; }  \
  HRESULT put_ID(IUID*) override { return E_NOTIMPL; }               \
  HRESULT put_Creator(BSTR) override { return E_NOTIMPL; }           \
  HRESULT put_CreationDate(BSTR) override { return E_NOTIMPL; }      \
  HRESULT put_Editor(BSTR) override { return E_NOTIMPL; }            \
  HRESULT put_LastMod(BSTR) override { return E_NOTIMPL; }           \
  HRESULT Touch() override { return E_NOTIMPL; }

// A catalog entry: a name, a catalog identity and the manager it belongs
// to (not held), as the environment reads them.
template <typename T>
class EntryStub : public orvane::com::ComObject<T, IPCatEntry, ICDBObjectAdmin> {
 public:
  ONDREL_STUB_IPCatEntry_ALL
  HRESULT get_Manager(ICDBManager**) override { return E_NOTIMPL; }
  DRAV_OBJECT_ADMIN_STUBS

 protected:
  ~EntryStub() override = default;
};

class EntryDouble final : public EntryStub<EntryDouble> {
 public:
  HRESULT get_Name(BSTR* out) override { return Bstr(name).copy_to(out); }
  HRESULT get_PCatID(IPCatID** out) override { return pcat_id.copy_to(out); }
  HRESULT get_ID(IUID** out) override { return uid.copy_to(out); }
  // Compares interface pointers directly, so an entry is the same as itself and unrelated to
  // everything else, null and other entries with an equal path included.
  HRESULT CompareTo(IPCatEntry* other, pcatEntryCompare* out) override {
    *out = other == static_cast<IPCatEntry*>(this) ? pcatECSame : pcatECUnrelated;
    return S_OK;
  }
  HRESULT get_Manager(ICDBManager** out) override {
    *out = manager;
    // The caller owns the reference it gets, as COM requires of an out parameter, although the
    // entry itself holds none.
    if (manager) manager->AddRef();
    return S_OK;
  }

  // The last name of the path when made by make_entry; the whole path is in pcat_id.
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
  // Null for the first name, which makes it the root of the path.
  ComPtr<IPCatID> id;
  // Each round hangs one name under the ID built so far. For {"World", "Roads"} the first round
  // makes the ID of "World" without a parent and the second that of "Roads" under it, and `id`
  // ends as the full path.
  for (const std::u16string& n : names) {
    ComPtr<IUID> uid;
    EXPECT_HR(S_OK, drav::cdb::new_uid(uid));
    // A fresh ID at every level and every call, so two entries made from the same names are
    // different catalog objects.
    EXPECT_HR(S_OK, uid->Generate());
    ComPtr<IPCatID> child;
    EXPECT_HR(S_OK, create_child_pcat_id(Bstr(n).get(), uid.get(), id.get(), child.put()));
    id = child;
    // Overwritten each round, so the entry ends with the ID of its last level.
    e->uid = uid;
  }
  // back() needs at least one name, so the path must not be empty.
  e->name = names.back();
  e->pcat_id = id;
  if (manager) manager->QueryInterface(ICDBManager::iid, reinterpret_cast<void**>(&e->manager));
  // QueryInterface has added a reference; giving it back leaves a plain pointer, so the manager
  // has to outlive the entry's use of it.
  if (e->manager) e->manager->Release();  // not held
  return e;
}

// For tests that need just the interface and no manager; get_Manager then answers S_OK with null.
inline ComPtr<IPCatEntry> entry_at(std::vector<std::u16string> names) {
  return ComPtr<IPCatEntry>(make_entry(std::move(names)).get());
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

// ---------------------------------------------------------------- the catalog tree

#define DRAV_NODE_STUB(Stub, Level, ...)                                  \
  template <typename T>                                                   \
  class Stub : public orvane::com::ComObject<T, Level, ICDBObjectAdmin> { \
   public:                                                                \
    ONDREL_STUB_IPCatEntry_ALL                                            \
    __VA_ARGS__                                                           \
    HRESULT get_Manager(ICDBManager**) override { return E_NOTIMPL; }     \
    DRAV_OBJECT_ADMIN_STUBS                                               \
   protected:                                                             \
    ~Stub() override = default;                                           \
  }
// Each node implements the interface of its level directly and takes the common entry members from
// the shared macro. What the macro answers with E_NOTIMPL, get_Manager for one, NodeBase overrides
// with the node's own state.
DRAV_NODE_STUB(SolutionNodeStub, IPCatSolution, ONDREL_STUB_IPCatSolution);
DRAV_NODE_STUB(ClassNodeStub, IPCatClass, ONDREL_STUB_IPCatClass);
DRAV_NODE_STUB(SeriesNodeStub, IPCatSeries, ONDREL_STUB_IPCatSeries);
DRAV_NODE_STUB(ProductNodeStub, IPCatProduct, ONDREL_STUB_IPCatProduct);
DRAV_NODE_STUB(InstanceNodeStub, IPCatInstance, ONDREL_STUB_IPCatInstance);
DRAV_NODE_STUB(AOINodeStub, IPCatAOI, ONDREL_STUB_IPCatAOI);
#undef DRAV_NODE_STUB

// A base without template parameters, so one pointer type reaches the state of all six node
// classes.
struct NodeState {
  std::u16string name;
  ComPtr<IPCatID> pcat_id;
  ComPtr<IUID> uid;
  // A parent holds its children, so a reference back would make a cycle that keeps both alive for
  // good. The parent must therefore be kept by someone else, as the script's tree does for its
  // nodes.
  IPCatEntry* parent = nullptr;  // not held
  std::vector<ComPtr<IPCatEntry>> children;
  ICDBManager* manager = nullptr;  // not held
  // `related` makes its list for level + 1, so this must be set before the children are asked for.
  int level = 0;
  // Used without a test for null by child_named, so a node needs it before a child is looked up by
  // name.
  std::shared_ptr<Script> script;
};

// Stub is the level's stub template and T the final node class, so the same overrides serve every
// level.
template <typename T, template <typename> class Stub>
class NodeBase : public Stub<T>, public NodeState {
 public:
  HRESULT get_Name(BSTR* out) override { return Bstr(name).copy_to(out); }
  HRESULT get_ID(IUID** out) override { return uid.copy_to(out); }
  HRESULT get_PCatID(IPCatID** out) override { return pcat_id.copy_to(out); }
  HRESULT get_ParentEntry(IPCatEntry** out) override {
    *out = parent;
    // A solution has no parent: S_FALSE and null.
    if (!parent) return S_FALSE;
    parent->AddRef();
    return S_OK;
  }
  HRESULT CompareTo(IPCatEntry* other, pcatEntryCompare* out) override {
    // Compared by COM identity, so it does not matter through which interface the other entry
    // came. Only "same" and "unrelated" are told apart: a parent and its child are unrelated too,
    // and so is null.
    ComPtr<IUnknown> a, b;
    this->QueryInterface(IUnknown::iid, a.put_void());
    if (other) other->QueryInterface(IUnknown::iid, b.put_void());
    *out = a.get() == b.get() ? pcatECSame : pcatECUnrelated;
    return S_OK;
  }
  HRESULT get_Manager(ICDBManager** out) override {
    *out = manager;
    if (manager) manager->AddRef();
    return S_OK;
  }

 protected:
  ~NodeBase() override = default;
  // The children as their level's list.
  template <typename List>
  HRESULT related(List** out) {
    *out = nullptr;
    ComPtr<IPCatEntryCollection> list;
    // Relies on the level values following one another: a class node asks for level + 1 and gets a
    // list of series. The final QueryInterface then has to find the collection interface of just
    // that level.
    if (HRESULT hr = new_entry_list(level + 1, list.put()); FAILED(hr)) return hr;
    ComPtr<IPCatEntryCollectionAdmin> admin;
    list->QueryInterface(IPCatEntryCollectionAdmin::iid, admin.put_void());
    // Keeps the order in which the children were added; a node without children gives an empty
    // list.
    for (const ComPtr<IPCatEntry>& child : children) admin->AddEntry(child.get());
    return list->QueryInterface(List::iid, reinterpret_cast<void**>(out));
  }
  template <typename Child>
  HRESULT child_named(BSTR wanted, Child** out) {
    *out = nullptr;
    // Gives texts such as "child Roads of World", so a test can tell which steps of a path were
    // looked up by name and how often. The result of the note is not used.
    script->note("child " + orvane::com::to_utf8(orvane::com::bstr_view(wanted)) + " of " + orvane::com::to_utf8(name));
    for (const ComPtr<IPCatEntry>& child : children) {
      Bstr n;
      child->get_Name(n.put());
      // An exact comparison, case included; the first of several children with the same name is
      // returned.
      if (n.view() == orvane::com::bstr_view(wanted))
        return child->QueryInterface(Child::iid, reinterpret_cast<void**>(out));
    }
    return S_FALSE;
  }
};

class SolutionNode final : public NodeBase<SolutionNode, SolutionNodeStub> {
 public:
  // The list type is deduced from `out`, and child_named deduces the child type in the same way,
  // so each level needs no more than these two one-line overrides.
  HRESULT get_RelatedClasses(IPCatClassCollection** out) override { return related(out); }
  HRESULT GetClassByName(BSTR n, IPCatClass** out) override { return child_named(n, out); }

 private:
  ~SolutionNode() override = default;
};
class ClassNode final : public NodeBase<ClassNode, ClassNodeStub> {
 public:
  HRESULT get_RelatedSeries(IPCatSeriesCollection** out) override { return related(out); }
  HRESULT GetSeriesByName(BSTR n, IPCatSeries** out) override { return child_named(n, out); }

 private:
  ~ClassNode() override = default;
};
class SeriesNode final : public NodeBase<SeriesNode, SeriesNodeStub> {
 public:
  HRESULT get_RelatedProducts(IPCatProductCollection** out) override { return related(out); }
  HRESULT GetProductByName(BSTR n, IPCatProduct** out) override { return child_named(n, out); }

 private:
  ~SeriesNode() override = default;
};
class ProductNode final : public NodeBase<ProductNode, ProductNodeStub> {
 public:
  HRESULT get_RelatedInstances(IPCatInstanceCollection** out) override { return related(out); }
  HRESULT GetInstanceByName(BSTR n, IPCatInstance** out) override { return child_named(n, out); }

 private:
  ~ProductNode() override = default;
};
class InstanceNode final : public NodeBase<InstanceNode, InstanceNodeStub> {
 public:
  HRESULT get_RelatedAOIs(IPCatAOICollection** out) override { return related(out); }
  HRESULT GetAOIByName(BSTR n, IPCatAOI** out) override { return child_named(n, out); }

 private:
  ~InstanceNode() override = default;
};
// The lowest level: it has no children to list or look up, so NodeBase is all it needs.
class AOINode final : public NodeBase<AOINode, AOINodeStub> {
 private:
  ~AOINode() override = default;
};

// A class version: an ID.
template <typename T>
class ClassVersionEntryStub : public orvane::com::ComObject<T, IPCatClassVersion> {
 public:
  ONDREL_STUB_IPCatClassVersion_ALL

 protected:
  ~ClassVersionEntryStub() override = default;
};
class ClassVersionEntry final : public ClassVersionEntryStub<ClassVersionEntry> {
 public:
  HRESULT get_ID(IUID** out) override { return uid.copy_to(out); }
  // GetClassVersion reads this to find a version, so it must be set before the version goes into
  // the script.
  ComPtr<IUID> uid;

 private:
  ~ClassVersionEntry() override = default;
};

// ---------------------------------------------------------------- the production database

template <typename T>
class ModelVersionStub : public orvane::com::ComObject<T, ICKBModelVersion> {
 public:
  ONDREL_STUB_ICKBModelVersion_ALL

 protected:
  ~ModelVersionStub() override = default;
};
// Serves as an object to point to; RelationshipDouble ignores which model version it is given.
class ModelVersionDouble final : public ModelVersionStub<ModelVersionDouble> {
 private:
  ~ModelVersionDouble() override = default;
};

template <typename T>
class PDStub : public orvane::com::ComObject<T, IPDEnvironment> {
 public:
  ONDREL_STUB_IComponent
  ONDREL_STUB_IEnvironment
  ONDREL_STUB_IPDEnvironment

 protected:
  ~PDStub() override = default;
};
// "PDEnvironment": the production database's current data model version.
class PDDouble final : public PDStub<PDDouble> {
 public:
  HRESULT get_CurrentModelVersion(ICKBModelVersion** out) override { return current.copy_to(out); }
  // Null until a test sets it, which stands for a production database without a current data model
  // version.
  ComPtr<ICKBModelVersion> current;

 private:
  ~PDDouble() override = default;
};

// A product environment that is also a production database. The one component it knows is
// "PDEnvironment".
class DatabaseDouble final : public drav::cdb::testing::StubProductEnvironment<DatabaseDouble, IProductionDatabase> {
 public:
  HRESULT FindComponentByName(BSTR name, IComponent** out) override {
    *out = nullptr;
    // A test can clear `pd` to have a database without that component; the answer is then the same
    // S_FALSE and null as for an unknown name.
    if (orvane::com::bstr_view(name) != u"PDEnvironment" || !pd) return S_FALSE;
    return ComPtr<IComponent>(pd.get()).copy_to(out);
  }
  ComPtr<PDDouble> pd{orvane::com::make_object<PDDouble>()};

 private:
  ~DatabaseDouble() override = default;
};

template <typename T>
class ExtensionStub : public orvane::com::ComObject<T, IFrameworkExtension> {
 public:
  ONDREL_STUB_IFrameworkExtension

 protected:
  ~ExtensionStub() override = default;
};
// The start of the path to the data model version: the product environment's extension gives the
// database, its component "PDEnvironment" gives the PDDouble, and that gives the current model
// version. A test can break the path at any of these by changing one member.
class ExtensionDouble final : public ExtensionStub<ExtensionDouble> {
 public:
  HRESULT get_ProductionDatabase(IProductionDatabase** out) override { return database.copy_to(out); }
  ComPtr<IProductionDatabase> database{orvane::com::make_object<DatabaseDouble>().get()};

 private:
  ~ExtensionDouble() override = default;
};

// ---------------------------------------------------------------- fixture

class EnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Hands back the HRESULT unchecked, so a test can script a failure first and then look at how
  // the initialisation ended.
  HRESULT initialize() { return env_->Initialize(product_.get()); }
  // The labels of the manager collection, in its order.
  std::vector<std::string> collection();
  // Connects a listener to a connection point of the environment.
  DWORD advise(REFIID point, IUnknown* sink);

  // A node of the catalog tree under `parent` (a solution when none),
  // belonging to the manager double of its level and class when there is
  // one; found by the manager doubles.
  ComPtr<IPCatEntry> add_node(const char16_t* name, IPCatEntry* parent = nullptr);
  // A class version the class version manager finds.
  ComPtr<IPCatClassVersion> add_class_version();

  // Members are destroyed in reverse order, so being declared first this one goes last. The makers
  // given to the environment capture it, and the manager doubles hold unreferenced pointers to the
  // environments, so env_ has to go before the rest.
  Doubles doubles_;
  ComPtr<ProductDoubleEnvironment> product_;
  ComPtr<LibraryDouble> library_;
  ComPtr<CPCatEnvironment> env_;
};

}  // namespace drav::catalog::testing
