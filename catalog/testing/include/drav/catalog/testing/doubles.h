// Test doubles of the catalog for the catalog's tests: a permission
// manager that grants a list of paths, entry-file links that find none, the
// library's current user, a library environment that knows it, a stand-in
// of the catalog environment (managers by level, entry events, the
// administrator flag, permissions) and a listener that records the entry
// events. Each double answers E_NOTIMPL for what no test has needed yet
// (stubs.h); a test that needs more defines it in a double of its own or
// grows these.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include <drav/cdb/support.h>
#include <drav/cdb/testing/stub_environments.h>

#include "drav/catalog/PCatEntryEventArgs.h"
#include "drav/catalog/PCatID.h"
#include "drav/catalog/admin.h"
#include "drav/catalog/name_rules.h"
#include "drav/catalog/testing/stubs.h"

namespace drav::catalog::testing {

using drav::cdb::Bstr;
using drav::cdb::ComPtr;

// A permission on a path, and a permission manager that grants a list.
class TestPermission final : public PermissionStubs<TestPermission> {
 public:
  explicit TestPermission(std::u16string path) : path_(std::move(path)) {}
  HRESULT get_EntryPath(BSTR* out) override { return Bstr(path_).copy_to(out); }

 private:
  ~TestPermission() override = default;
  std::u16string path_;
};

class TestPermissionCollection final
    : public orvane::com::ComObject<TestPermissionCollection, IPCatPermissionCollection> {
 public:
  std::vector<ComPtr<IPCatPermission>> items;
  HRESULT get_Count(LONG* count) override {
    *count = static_cast<LONG>(items.size());
    return S_OK;
  }
  HRESULT Item(LONG i, IPCatPermission** out) override { return items.at(static_cast<std::size_t>(i)).copy_to(out); }

 private:
  ~TestPermissionCollection() override = default;
};

class TestPermissionManager final : public PermissionManagerStubs<TestPermissionManager> {
 public:
  std::vector<std::u16string> granted;
  HRESULT GetPermissionsByUser(ICKBUser*, IPCatPermissionCollection** out) override {
    ComPtr<TestPermissionCollection> list = orvane::com::make_object<TestPermissionCollection>();
    for (const auto& path : granted)
      list->items.push_back(ComPtr<IPCatPermission>(orvane::com::make_object<TestPermission>(path).get()));
    *out = list.detach();
    return S_OK;
  }

 private:
  ~TestPermissionManager() override = default;
};

// Entry-file links: none for every entry.
class TestEntryFileLinks final : public EntryFileLinksStubs<TestEntryFileLinks> {
 public:
  HRESULT GetRelationshipsByEntry(IPCatEntry*, IPCatEntryFileRelationshipCollection** out) override {
    *out = nullptr;
    return S_OK;
  }

 private:
  ~TestEntryFileLinks() override = default;
};

// The library's current user, and the library environment that knows it.
class TestUser final : public UserStubs<TestUser> {
 private:
  ~TestUser() override = default;
};

class TestLibrary final : public drav::cdb::testing::StubLibraryEnvironment<TestLibrary> {
 public:
  HRESULT get_CurrentUser(ICKBUser** out) override { return user.copy_to(out); }
  ComPtr<ICKBUser> user{orvane::com::make_object<TestUser>().get()};

 private:
  ~TestLibrary() override = default;
};

// The child manager of an entry: the one `children` holds for the entry's
// level (by the level of the entries whose children they hold), or none.
inline HRESULT manager_of_entry(const std::map<int, IPCatManager*>& children, IPCatEntry* entry, IPCatManager** out) {
  *out = nullptr;
  ComPtr<IPCatID> id;
  if (HRESULT hr = entry->get_PCatID(id.put()); FAILED(hr)) return hr;
  pcatEntryLevel level = pcatELOther;
  if (HRESULT hr = id->get_EntryLevel(&level); FAILED(hr)) return hr;
  auto it = children.find(level);
  if (it == children.end() || !it->second) return S_OK;
  *out = it->second;
  (*out)->AddRef();
  return S_OK;
}

// The catalog environment as the templates use it.
class TestCatalog final : public CatalogStubs<TestCatalog, IDRAVSuppressEvents> {
 public:
  // IComponent, IEnvironment (the rest not implemented)
  HRESULT get_Name(BSTR* out) override { return Bstr(u"PCatEnvironment").copy_to(out); }
  HRESULT Store() override { return S_OK; }
  HRESULT Cancel() override { return S_OK; }
  HRESULT Initialize(IProductEnvironment*) override { return S_OK; }
  HRESULT Shutdown() override { return S_OK; }
  HRESULT Refresh(VARIANT_BOOL) override { return S_OK; }
  // IPCatEnvironment
  HRESULT get_IsAdministrator(VARIANT_BOOL* out) override {
    *out = administrator ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT get_PCatPermissionManager(IPCatPermissionManager** out) override { return permissions.copy_to(out); }
  HRESULT get_PCatEntryFileRelationshipManager(IPCatEntryFileRelationshipManager** out) override {
    return links.copy_to(out);
  }
  // The managers of class versions, entry types and masking rules (set by
  // the tests that use them; none by default).
  HRESULT get_PCatClassVersionManager(IPCatClassVersionManager** out) override { return hand_out(class_versions, out); }
  HRESULT get_PCatEntryTypeManager(IPCatEntryTypeManager** out) override { return hand_out(entry_types, out); }
  HRESULT get_MTMaskingRuleManager(IMTMaskingRuleManager** out) override { return hand_out(masking_rules, out); }
  // Entries by "::" path; an empty path is refused, as the catalog does.
  HRESULT GetPCatEntryByPath(BSTR path, IPCatEntry** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    ++path_lookups;
    const std::u16string wanted(orvane::com::bstr_view(path));
    if (wanted.empty()) return E_INVALIDARG;
    auto it = by_path.find(wanted);
    return it == by_path.end() ? S_OK : it->second.copy_to(out);
  }
  // The solution of a name, from the solution manager of managers[1].
  HRESULT GetSolutionByName(BSTR name, IPCatSolution** out) override {
    ComPtr<IPCatSolutionManager> solutions;
    if (HRESULT hr = typed(pcatELSolution, solutions.put()); FAILED(hr)) return hr;
    *out = nullptr;
    return solutions ? solutions->GetSolutionByName(name, out) : S_FALSE;
  }
  // IPCatUtils
  HRESULT CreateChildPCatIDFromEntry(IPCatEntry* entry, IPCatID* parent, IPCatID** out) override {
    return create_child_pcat_id_from_entry(entry, parent, out);
  }
  HRESULT CreateChildPCatID(BSTR name, IUID* child, IPCatID* parent, IPCatID** out) override {
    return create_child_pcat_id(name, child, parent, out);
  }
  // The catalog's own name rules.
  HRESULT IsNameValid(pcatEntryLevel level, BSTR name, VARIANT_BOOL* valid) override {
    if (!name) return E_INVALIDARG;
    if (!valid) return E_POINTER;
    *valid = is_name_valid(level, orvane::com::bstr_view(name)) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT FixFileName(BSTR* name) override {
    if (!name || !*name) return E_INVALIDARG;
    Bstr fixed(fix_file_name(orvane::com::bstr_view(*name)));
    SysFreeString(*name);
    *name = fixed.detach();
    return S_OK;
  }
  // IPCatEnvironmentAdmin
  HRESULT GetManagerOfEntry(IPCatEntry* entry, IPCatManager** out) override {
    const HRESULT hr = manager_of_entry(children, entry, out);
    if (FAILED(hr) || *out || not_installed.empty()) return hr;
    ComPtr<IPCatID> id;
    pcatEntryLevel level = pcatELOther;
    if (SUCCEEDED(entry->get_PCatID(id.put())) && id && SUCCEEDED(id->get_EntryLevel(&level)) &&
        not_installed.count(level))
      return E_NOTIMPL;
    return hr;
  }
  HRESULT SaveState() override { return S_OK; }
  HRESULT GetManager(pcatEntryLevel level, BSTR, IPCatManager** out) override { return typed(level, out); }
  HRESULT ForgetClassManagers(BSTR class_name) override {
    forgotten.push_back(Bstr(class_name).utf8());
    return S_OK;
  }
  HRESULT GetSolutionManager(IPCatSolutionManager** out) override { return typed(pcatELSolution, out); }
  HRESULT GetClassManager(IPCatClassManager** out) override { return typed(pcatELClass, out); }
  HRESULT GetSeriesManager(BSTR, IPCatSeriesManager** out) override { return typed(pcatELSeries, out); }
  HRESULT GetProductManager(BSTR, IPCatProductManager** out) override { return typed(pcatELProduct, out); }
  HRESULT GetInstanceManager(BSTR, IPCatInstanceManager** out) override { return typed(pcatELInstance, out); }
  HRESULT GetAOIManager(BSTR, IPCatAOIManager** out) override { return typed(pcatELAOI, out); }
  HRESULT FireEntryAdded(IPCatEntry* entry) override { return fire(EntryEvent::added, entry); }
  HRESULT FireEntryChanged(IPCatEntry* entry) override { return fire(EntryEvent::changed, entry); }
  HRESULT FireEntryDeleted(IPCatEntry* entry) override { return fire(EntryEvent::deleted, entry); }
  // IDRAVSuppressEvents
  HRESULT put_SuppressEvents(VARIANT_BOOL suppress) override {
    suppressed = suppress != VARIANT_FALSE;
    return S_OK;
  }

  bool administrator = true;
  bool suppressed = false;
  HRESULT fire_result = S_OK;  // what raising an event answers instead, when it fails
  std::vector<ComPtr<IUnknown>> listeners;
  std::map<int, IPCatManager*> children;               // by the level of the entries whose children they hold; not held
  // Levels whose children's manager is not part of the installation: the
  // catalog answers E_NOTIMPL for them, as it does without a maker.
  std::set<int> not_installed;
  std::map<int, IPCatManager*> managers;               // by their own level, for every class; not held
  std::vector<std::string> forgotten;                  // class names given to ForgetClassManagers
  IPCatClassVersionManager* class_versions = nullptr;  // not held
  IPCatEntryTypeManager* entry_types = nullptr;        // not held
  IMTMaskingRuleManager* masking_rules = nullptr;      // not held
  std::map<std::u16string, ComPtr<IPCatEntry>> by_path;  // for GetPCatEntryByPath
  int path_lookups = 0;
  ComPtr<IPCatPermissionManager> permissions{orvane::com::make_object<TestPermissionManager>().get()};
  ComPtr<IPCatEntryFileRelationshipManager> links{orvane::com::make_object<TestEntryFileLinks>().get()};

 private:
  ~TestCatalog() override = default;
  template <typename I>
  static HRESULT hand_out(I* manager, I** out) {
    if (!out) return E_POINTER;
    *out = manager;
    if (manager) manager->AddRef();
    return S_OK;
  }
  template <typename I>
  HRESULT typed(int level, I** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    auto it = managers.find(level);
    if (it == managers.end() || !it->second) return S_OK;
    return it->second->QueryInterface(I::iid, reinterpret_cast<void**>(out));
  }
  HRESULT fire(EntryEvent event, IPCatEntry* entry) {
    if (FAILED(fire_result)) return fire_result;
    std::vector<IUnknown*> raw;
    for (auto& l : listeners) raw.push_back(l.get());
    return raise_entry_event(event, entry, raw, suppressed, VIPROGID_PCatEnvironment, IPCatEnvironment::iid);
  }
};

// Records "add NAME", "change NAME", "delete NAME"; answers `result`.
class EventRecorder final : public orvane::com::ComObject<EventRecorder, IPCatEntryEvents> {
 public:
  std::vector<std::string> seen;
  HRESULT result = S_OK;
  HRESULT OnEntryAdd(IPCatEntryEventArgs* args) override { return note("add", args); }
  HRESULT OnEntryChange(IPCatEntryEventArgs* args) override { return note("change", args); }
  HRESULT OnEntryDelete(IPCatEntryEventArgs* args) override { return note("delete", args); }

 private:
  ~EventRecorder() override = default;
  HRESULT note(const char* what, IPCatEntryEventArgs* args) {
    ComPtr<IPCatEntry> entry;
    Bstr name;
    if (SUCCEEDED(args->get_Entry(entry.put())) && entry) entry->get_Name(name.put());
    seen.push_back(std::string(what) + " " + name.utf8());
    return result;
  }
};

// A catalog identity that knows only its path, and an instance (an entry of
// any level, for code that asks only for the path) that has one.
class TestPathID final : public PCatIDStubs<TestPathID> {
 public:
  explicit TestPathID(std::u16string p) : path(std::move(p)) {}
  std::u16string path;
  HRESULT get_Path(BSTR* out) override { return Bstr(path).copy_to(out); }

 private:
  ~TestPathID() override = default;
};

class TestInstance final : public InstanceStubs<TestInstance> {
 public:
  explicit TestInstance(std::u16string path) : id(orvane::com::make_object<TestPathID>(std::move(path))) {}
  ComPtr<TestPathID> id;
  HRESULT pcat_id_result = S_OK;  // what get_PCatID answers instead, when it fails
  HRESULT get_PCatID(IPCatID** out) override {
    if (FAILED(pcat_id_result)) return pcat_id_result;
    return ComPtr<IPCatID>(id.get()).copy_to(out);
  }

 private:
  ~TestInstance() override = default;
};

}  // namespace drav::catalog::testing
