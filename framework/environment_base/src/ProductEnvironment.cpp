// The product environments (see ProductEnvironment.h): one class template
// over the two kinds, which differ only where Traits says so.
//
// An environment holds its workspace and owner, qualifies and opens tables,
// persists which workspace it is connected to in the settings store, owns
// the workspace's tool-version manager and loads the components registered
// in its category (each kept under its ID, in the order of the platform's
// locale-aware text comparison). A workspace persisted by an earlier session
// is only opened on first use (OpenPersistedWorkspace).
//
// Ownership: the engine extension is held without a reference (it owns the
// environments); components are held with one.
#include <Ondrel/core.h>
#include <Ondrel/cdb.h>
#include <Ondrel/framework.h>
#include <Ondrel/library.h>
#include <Ondrel/utils.h>
#include "drav/environment_base/ProductEnvironment.h"

#include <map>
#include <string>

#include <drav/core/CDRAVUtils.h>
#include <orvane/com/boundary.h>
#include <orvane/com/factory.h>
#include <orvane/com/connection.h>
#include <drav/core/string_table.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/fields.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

#include "drav/environment_base/schema.h"
#include "tool_versions.h"

#include <drav/cdb/helpers.h>
#include <orvane/system/interfaces.h>

namespace drav::environments {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// Settings folder that holds the workspace, owner and AUTO UPDATE entries. Both kinds write here,
// and their workspace and owner stay apart only through the property names in Traits.
constexpr char16_t kCdbProperties[] = u"CDB PROPERTIES";
// Used only when a persisted workspace can't be opened, to empty the class version kept there.
constexpr char16_t kPcatProperties[] = u"PCAT PROPERTIES";

// What tells the product library and the production database apart: one
// row of the same columns each (the types, names, tables and texts of the
// one environment template below), so the two rows read alike.
struct LibraryTraits {
  using Main = IProductLibrary;
  using Events = IPLEvents;
  // Selects between the two behaviours wherever the code can't be expressed as a plain table
  // entry. Most of those places differ in how strictly a failure is taken.
  static constexpr bool kLibrary = true;
  static constexpr const char* kProgId = PROGID_ProductLibrary_UTF8;
  static constexpr CLSID kClsid = CLSID_ProductLibrary;
  static constexpr const CATID& kCategory = CATID_ProductLibraryComponents;
  static constexpr char16_t kWorkspaceProperty[] = u"CKB WORKSPACE";
  static constexpr char16_t kOwnerProperty[] = u"CKB OWNER";
  // OpenPersistedWorkspace accepts a reopened workspace only if this table opens in it.
  static constexpr char16_t kToolVersionTable[] = u"CKB_TOOLVERSION";
  // Initialize opens this table to find out whether the environment is editable. For the library
  // it is the tool-version table itself.
  static constexpr char16_t kEditabilityTable[] = u"CKB_TOOLVERSION";
  static constexpr const char* kNoWorkspace = "CKB Workspace is NULL";
  static constexpr const char* kNoWorkspaceShort = "PL Workspace is NULL";
  static constexpr tagCDBVersionData kVersion{9, 3, 0, 1398};
  // Compare and Upgrade refuse a call whose is_ckb differs from this, so a caller can't run one
  // kind's upgrade on the other's environment.
  static constexpr VARIANT_BOOL kIsCKB = VARIANT_TRUE;
  // Start of the schema document names: "Base" or "BaseToolVersion" is appended, giving for
  // example \CKB_Base.
  static constexpr char16_t kSchemaPrefix[] = u"\\CKB_";
  // Name under which upgrade_registry_and_domain looks up the component that upgrades the records
  // after the tool-version table.
  static constexpr char16_t kDomainEnvironment[] = u"PLEnvironment";
  static HRESULT fire(Events* sink) { return sink->OnPLWorkspaceChanged(); }
};

struct DatabaseTraits {
  using Main = IProductionDatabase;
  using Events = IPDEvents;
  static constexpr bool kLibrary = false;
  static constexpr const char* kProgId = PROGID_ProductionDatabase_UTF8;
  static constexpr CLSID kClsid = CLSID_ProductionDatabase;
  static constexpr const CATID& kCategory = CATID_ProductionDatabaseComponents;
  static constexpr char16_t kWorkspaceProperty[] = u"CDR WORKSPACE";
  static constexpr char16_t kOwnerProperty[] = u"CDR OWNER";
  static constexpr char16_t kToolVersionTable[] = u"CDR_TOOLVERSION";
  // Differs from the tool-version table here, so a production database can be editable by this
  // test and still lack a tool-version table. Upgrade has a branch for such a database.
  static constexpr char16_t kEditabilityTable[] = u"CDR_DATAMODELVERSION";
  static constexpr const char* kNoWorkspace = "Production Database Workspace is NULL";
  static constexpr const char* kNoWorkspaceShort = "PD Workspace is NULL";
  static constexpr tagCDBVersionData kVersion{9, 3, 0, 1254};
  static constexpr VARIANT_BOOL kIsCKB = VARIANT_FALSE;
  static constexpr char16_t kSchemaPrefix[] = u"\\CDR_";
  static constexpr char16_t kDomainEnvironment[] = u"PDEnvironment";
  static HRESULT fire(Events* sink) { return sink->OnPDWorkspaceChanged(); }
};

// Component IDs in the order of the platform's text comparison for the
// user's default locale, without flags: lookups by key are exact.
struct LocaleLess {
  // Must stay a strict "less than": the map takes two IDs as the same key when neither is less
  // than the other, so IDs the locale compares as equal share one entry.
  bool operator()(const Bstr& a, const Bstr& b) const {
    return VarBstrCmp(a.get(), b.get(), LOCALE_USER_DEFAULT, 0) == VARCMP_LT;
  }
};

// Creates a property manager object on each call. A failure is raised, not returned, so callers
// have to run inside guarded.
ComPtr<IPropertyManager> settings_store() {
  ComPtr<IPropertyManager> store;
  orvane::com::raise_failed(
      CoCreateInstance(CLSID_PropertyManager, nullptr, CLSCTX_INPROC_SERVER, IPropertyManager::iid, store.put_void()));
  return store;
}

// Asked before a property is read or deleted, so that an entry which was never written counts as a
// normal case and not as a failure of the store.
bool property_exists(IPropertyManager* store, const char16_t* folder, const char16_t* name) {
  VARIANT_BOOL exists = VARIANT_FALSE;
  orvane::com::raise_failed(store->DoesPropertyExist(Bstr(folder), Bstr(name), &exists));
  return exists == VARIANT_TRUE;
}

// Much of the state is filled lazily. LoadSettings only notes a workspace name, the first method
// that needs the workspace turns it into an open one through OpenPersistedWorkspace, and that goes
// through Initialize like a caller's own workspace. Components and the tool-version manager are
// likewise created when first needed. Methods call one another through their public HRESULT forms,
// so inner failures arrive as codes that are either returned or raised again.
template <typename Traits>
class CBaseProductEnvironmentImpl final
    : public orvane::com::ComObject<CBaseProductEnvironmentImpl<Traits>, typename Traits::Main, IDRAVSuppressEvents,
                                    ICDBUpgrade, IProductEnvironmentAdmin, orvane::com::ConnectionPoints,
                                    orvane::com::SupportErrorInfo<typename Traits::Main>> {
  using Main = typename Traits::Main;

 public:
  // Registers the event interface that FireWorkspaceChanged later sends to.
  CBaseProductEnvironmentImpl() { this->add_connection_point(Traits::Events::iid); }

  ~CBaseProductEnvironmentImpl() override {
    // The workspace and the tool-version manager go first, then the
    // components; nothing is shut down here.
    workspace_ = nullptr;
    tool_versions_ = nullptr;
    components_.clear();
  }

  // ------------------------------------------------------------ IProductEnvironment

  HRESULT Initialize(BSTR owner, IWorkspace* workspace) override {
    // Switches the environment to another owner and workspace. Both may be null: Compare calls it
    // that way to reset the environment after an owner that didn't fit. The tool-version manager
    // is dropped because it was set up for the previous pair, and EnsureToolVersionManager builds
    // a new one on demand.
    return guarded([&] {
      tool_versions_ = nullptr;
      // The caller's workspace supersedes the one an earlier session left:
      // opened later, that one would take the caller's place.
      workspace_name_ = nullptr;
      workspace_ = workspace;
      // The text goes into a new Bstr before owner_ is replaced. That matters because
      // OpenPersistedWorkspace passes owner_'s own buffer in as the argument.
      owner_ = Bstr(orvane::com::bstr_view(owner));
      if (workspace_) {
        // OpenTable itself calls OpenPersistedWorkspace. With workspace_name_ already cleared,
        // that call returns at once and doesn't open another workspace in the middle of this one.
        ComPtr<ITable> table;
        (void)OpenTable(Bstr(Traits::kEditabilityTable), table.put());
        // The pointer is tested, not the result, because OpenTable answers a missing table with
        // S_FALSE, which is a success code.
        if (table) {
          HRESULT hr = CDRAVUtils::Table_IsEditable(table.get(), &editable_);
          // The library can't be initialised when its editability can't be read; a production
          // database carries on.
          if (Traits::kLibrary && FAILED(hr)) return hr;
        }
      }
      // The flag is set only after a complete load, so a failed load is tried again by the next
      // method that needs the components.
      if (!components_loaded_) {
        if (HRESULT hr = LoadComponents(Traits::kCategory); FAILED(hr)) return hr;
        components_loaded_ = true;
      }
      // A component that fails to initialise doesn't fail the environment. It stays in the map and
      // is only left out of the event suppression setting. Components are initialised even when
      // the workspace is null.
      for (auto& [id, component] : components_) {
        if (SUCCEEDED(initialise(component.get()))) pass_suppress_events(component.get());
      }
      // Sent last, so a sink that calls back finds the new workspace, owner and components in
      // place.
      return FireWorkspaceChanged();
    });
  }

  HRESULT get_Workspace(IWorkspace** workspace) override {
    if (!workspace) return fail(E_POINTER, "Output Pointer is NULL");
    *workspace = nullptr;
    return guarded([&] {
      if (HRESULT hr = OpenPersistedWorkspace(); FAILED(hr)) return hr;
      // A production database workspace that reports an empty path is replaced: LoadSettings
      // brings back the persisted name and the second OpenPersistedWorkspace opens it. If no name
      // is stored, that second call does nothing and the present workspace is handed out.
      if constexpr (!Traits::kLibrary) {
        if (workspace_) {
          Bstr path;
          if (HRESULT hr = workspace_->get_PathName(path.put()); FAILED(hr)) return hr;
          if (path.empty()) {
            if (HRESULT hr = LoadSettings(); FAILED(hr)) return hr;
            if (HRESULT hr = OpenPersistedWorkspace(); FAILED(hr)) return hr;
          }
        }
      }
      return workspace_.copy_to(workspace);
    });
  }

  // The manager is created on first request and then shared, until Initialize or an upgrade step
  // drops it. A reference kept by a caller across those calls belongs to the earlier manager.
  HRESULT get_ToolVersionManager(ICDBToolVersionManager** manager) override {
    if (!manager) return fail(E_POINTER, "Output Pointer is NULL");
    *manager = nullptr;
    return guarded([&] {
      if (HRESULT hr = EnsureToolVersionManager(); FAILED(hr)) return hr;
      return tool_versions_.copy_to(manager);
    });
  }

  // An empty owner is given out as a null string. Otherwise the caller gets a copy of its own to
  // free.
  HRESULT get_Owner(BSTR* owner) override {
    if (!owner) return fail(E_POINTER, "Output Pointer is NULL");
    *owner = owner_.empty() ? nullptr : owner_.copy();
    return S_OK;
  }

  // Gives what Initialize last read and doesn't open a persisted workspace for it. Until something
  // has been read the answer is VARIANT_FALSE.
  HRESULT get_Editable(VARIANT_BOOL* editable) override {
    if (!editable) return fail(E_POINTER, "Output bool is NULL");
    *editable = editable_;
    return S_OK;
  }

  HRESULT BuildQualifiedTableName(BSTR name, BSTR* qualified) override {
    if (!name) return fail(E_POINTER, "Input BSTR is NULL");
    // Tested before the persisted workspace is opened.
    if (!workspace_) return fail(E_POINTER, Traits::kNoWorkspace);
    if (!qualified) return fail(E_POINTER, "Output BSTR is NULL");
    *qualified = nullptr;
    return guarded([&] {
      if (HRESULT hr = OpenPersistedWorkspace(); FAILED(hr)) return hr;
      // Tested a second time because opening the persisted workspace can replace workspace_ or,
      // when the tool-version table is missing, set it to null.
      if (!workspace_) return fail(E_POINTER, Traits::kNoWorkspace);
      HRESULT hr = CDRAVUtils::Workspace_GetQualifiedNameLessDatabase(workspace_.get(), name, owner_.get(), qualified);
      // Success codes other than S_OK are folded into S_OK, so callers see either a qualified name
      // or a failure.
      return FAILED(hr) ? hr : S_OK;
    });
  }

  HRESULT TableExists(BSTR name, VARIANT_BOOL* exists) override {
    if (!exists) return fail(E_POINTER, "Output Pointer is NULL");
    *exists = VARIANT_FALSE;
    return guarded([&] {
      if (HRESULT hr = OpenPersistedWorkspace(); FAILED(hr)) return hr;
      // SysStringLen gives 0 for a null string too, so this one test covers both null and empty
      // names.
      if (SysStringLen(name) == 0) return fail(E_INVALIDARG, "Input Name is NULL or of length 0.");
      if (!workspace_) return fail(E_POINTER, Traits::kNoWorkspaceShort);
      Bstr qualified;
      // OpenTable hands in a name that is already qualified, and it is qualified again here. The
      // helper therefore has to leave a qualified name as it is.
      if (HRESULT hr = BuildQualifiedTableName(name, qualified.put()); FAILED(hr)) return hr;
      // Asking for a name needs IWorkspace2. A workspace without it is reported as a failure, not
      // as "table missing", since the question couldn't be answered.
      ComPtr<IWorkspace2> names = orvane::com::query<IWorkspace2>(workspace_.get());
      if (!names) return fail(E_NOINTERFACE, "The workspace cannot tell which datasets it holds");
      VARIANT_BOOL found = VARIANT_FALSE;
      if (HRESULT hr = names->get_NameExists(halvexDatasetTypeTable, qualified.get(), &found); FAILED(hr)) return hr;
      // Names are looked up per dataset type. A feature class can be opened as a table as well, so
      // it is tried when no plain table has the name.
      if (found != VARIANT_TRUE) {
        if (HRESULT hr = names->get_NameExists(halvexDatasetTypeFeatureClass, qualified.get(), &found); FAILED(hr))
          return hr;
      }
      *exists = found == VARIANT_TRUE ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    });
  }

  // There are three outcomes: S_OK with a table, S_FALSE with a null table when the name doesn't
  // exist, or a failure. A caller that checks only FAILED must also test the pointer.
  HRESULT OpenTable(BSTR name, ITable** table) override {
    if (!table) return fail(E_POINTER, "Output Pointer is NULL");
    *table = nullptr;
    return guarded([&] {
      if (HRESULT hr = OpenPersistedWorkspace(); FAILED(hr)) return hr;
      Bstr qualified;
      if (HRESULT hr = BuildQualifiedTableName(name, qualified.put()); FAILED(hr)) return hr;
      if (qualified.empty()) return fail(E_INVALIDARG, "Qualified Name is NULL or of length 0.");
      VARIANT_BOOL exists = VARIANT_FALSE;
      if (HRESULT hr = TableExists(qualified.get(), &exists); FAILED(hr)) return hr;
      if (exists != VARIANT_TRUE) return S_FALSE;
      ComPtr<IFeatureWorkspace> features = orvane::com::query<IFeatureWorkspace>(workspace_.get());
      if (!features) return fail(E_NOINTERFACE, "The workspace cannot open tables");
      return features->OpenTable(qualified.get(), table);
    });
  }

  HRESULT Refresh() override {
    return guarded([&] {
      // Only a versioned workspace has something to refresh here; for others the query gives null
      // and the step is passed over.
      if (ComPtr<IVersion> version = orvane::com::query<IVersion>(workspace_.get())) {
        if (HRESULT hr = version->RefreshVersion(); FAILED(hr)) return hr;
      }
      // Refresh doesn't create the manager. It fails with E_POINTER until something else, such as
      // get_ToolVersionManager, has done so.
      if (!tool_versions_) return E_POINTER;
      if (HRESULT hr = tool_versions_->Clear(); FAILED(hr)) return hr;
      // The collection isn't used and is released straight away. The read after Clear counts only
      // for its result: if it fails, the components are not refreshed.
      ComPtr<ICDBToolVersionCollection> all;
      if (HRESULT hr = tool_versions_->GetAll(all.put()); FAILED(hr)) return hr;
      all = nullptr;
      // Results and exceptions of a component are both swallowed, so one that fails can't keep the
      // rest from being refreshed.
      for (auto& [id, component] : components_) {
        try {
          (void)component->Refresh(VARIANT_FALSE);
        } catch (...) {
        }
      }
      return S_OK;
    });
  }

  HRESULT get_EnvironmentVersion(tagCDBVersionData* version) override {
    if (!version) return fail(E_POINTER, "Output Version Data is NULL");
    *version = Traits::kVersion;
    return S_OK;
  }

  HRESULT FindComponentByCLSID(BSTR id, IComponent** component) override {
    if (!id) return fail(E_POINTER, "Input ComponentCLSID string is NULL");
    // The ID is matched exactly as a map key, whereas FindComponentByName ignores case.
    return find_component(id, component, true);
  }

  HRESULT FindComponentByName(BSTR name, IComponent** component) override {
    if (!name) return fail(E_POINTER, "Input ComponentName string is NULL");
    return find_component(name, component, false);
  }

  HRESULT get_Extension(IFrameworkExtension** extension) override {
    if (!extension) return fail(E_POINTER, "Output IFrameworkExtension is NULL");
    *extension = extension_;
    // The member isn't counted, but the pointer given out must be, because the caller will release
    // it. Without an extension the answer is S_OK and null.
    if (extension_) extension_->AddRef();
    return S_OK;
  }

  HRESULT Cleanup(ITrackCancel* track_cancel, IBSTRArray** results) override;

  // Every component's Shutdown is called, whatever an earlier one answered;
  // the first failure is reported.
  HRESULT Shutdown() override {
    // Suppose the second of three components fails: the third is still shut down, the second's
    // code is returned and shut_down_ stays false, so a following Save still stores all three.
    return guarded([&] {
      HRESULT first = S_OK;
      for (auto& [id, component] : components_) {
        HRESULT hr = component->Shutdown();
        if (FAILED(hr) && SUCCEEDED(first)) first = hr;
      }
      // Components that shut down committed their work and let their
      // managers go: until they are initialised again there is nothing of
      // theirs to store.
      shut_down_ = SUCCEEDED(first);
      return first;
    });
  }

  HRESULT Cancel() override {
    return guarded([&] {
      for (auto& [id, component] : components_) (void)component->Cancel();
      return S_OK;
    });
  }

  HRESULT Save() override {
    return guarded([&] {
      ComPtr<IPropertyManager> store = settings_store();
      orvane::com::raise_failed(store->SetBooleanProperty(Bstr(kCdbProperties), Bstr(u"AUTO UPDATE"), auto_update_));
      const Bstr workspace_property(Traits::kWorkspaceProperty), owner_property(Traits::kOwnerProperty);
      // Without a workspace the stored entry is deleted, so the next LoadSettings finds no name to
      // reopen. OpenPersistedWorkspace relies on this to forget a workspace that has no
      // tool-version table.
      if (!workspace_) {
        if (property_exists(store.get(), kCdbProperties, Traits::kWorkspaceProperty))
          orvane::com::raise_failed(store->DeleteProperty(Bstr(kCdbProperties), workspace_property));
      } else {
        // What gets stored is the workspace's name object, written through IPersist, and not a
        // path. LoadSettings restores that object and OpenPersistedWorkspace calls its Open.
        ComPtr<IDataset> dataset = orvane::com::query<IDataset>(workspace_.get());
        ComPtr<IName> name;
        if (dataset) orvane::com::raise_failed(dataset->get_FullName(name.put()));
        if (ComPtr<IPersist> persist = orvane::com::query<IPersist>(name.get()))
          orvane::com::raise_failed(store->SetBlobProperty(Bstr(kCdbProperties), workspace_property, persist.get()));
      }
      // An empty owner is stored as the absence of the entry, which LoadSettings then passes over.
      if (owner_.empty()) {
        if (property_exists(store.get(), kCdbProperties, Traits::kOwnerProperty))
          orvane::com::raise_failed(store->DeleteProperty(Bstr(kCdbProperties), owner_property));
      } else {
        orvane::com::raise_failed(store->SetStringProperty(Bstr(kCdbProperties), owner_property, owner_.get()));
      }
      // The manager is stored before the components, and a failure here ends Save before any
      // component is stored.
      if (tool_versions_) {
        if (HRESULT hr = tool_versions_->Store(); FAILED(hr)) return hr;
      }
      // Every component is stored, the first failure reported; after a
      // Shutdown they have nothing to store until initialised again.
      HRESULT first = S_OK;
      if (shut_down_) return first;
      for (auto& [id, component] : components_) {
        HRESULT hr = component->Store();
        if (FAILED(hr) && SUCCEEDED(first)) first = hr;
      }
      return first;
    });
  }

  HRESULT get_AutoUpdate(VARIANT_BOOL* value) override {
    if (!value) return fail(E_POINTER, "Output bool is NULL");
    *value = auto_update_;
    return S_OK;
  }
  // Changes only the value in memory; it reaches the settings store with the next Save.
  HRESULT put_AutoUpdate(VARIANT_BOOL value) override {
    auto_update_ = value;
    return S_OK;
  }

  // ------------------------------------------------------------ ICDBUpgrade

  // Whether the workspace's tables of this environment are older than this
  // software. The registry argument is not used: the environment finds its
  // own, under the first owner candidate whose tool-version table it opens.
  HRESULT Compare(IWorkspace* workspace, ICDBToolVersionManager*, VARIANT_BOOL is_ckb, UINT* count,
                  cdbVOCompare* compare) override {
    if (!workspace) return upgrade_error(DISP_E_EXCEPTION, "Input IWorkspace is Null");
    if (!count) return upgrade_error(DISP_E_EXCEPTION, "Output integer is Null");
    if (!compare) return upgrade_error(DISP_E_EXCEPTION, "Output enumeration is Null");
    if (is_ckb != Traits::kIsCKB) return upgrade_error(E_INVALIDARG, "Incorrect Boolean");
    return guarded([&]() -> HRESULT {
      // Missing rights don't end the comparison by themselves. They lead to E_ACCESSDENIED only
      // further down, once it is known that something would have to be created or upgraded.
      VARIANT_BOOL allowed = VARIANT_FALSE;
      orvane::com::raise_failed(CanCreateTables(workspace, &allowed));
      if constexpr (Traits::kLibrary) {
        LONG size = 0;
        orvane::com::raise_failed(drav::cdb::GetKDXMaxBlobSize(workspace, &size));
        // For the library, a blob size limit below the default ends the comparison before any
        // owner is tried.
        if (size < drav::cdb::kDefaultMaxBlobSize) return static_cast<HRESULT>(0x80041555);
      }
      ComPtr<IBSTRArray> owners;
      orvane::com::raise_failed(GetOwnerCandidates(workspace, owners.put()));
      LONG n = 0;
      orvane::com::raise_failed(owners->get_Count(&n));
      bool found = false;
      // Each owner is tried by really initialising the environment with it. With candidates A and
      // B, where A has no usable registry, A is set, fails, and is reset to null; then B is set
      // and stays. Each Initialize also initialises the components and fires the workspace event
      // unless events are suppressed.
      for (LONG i = 0; i < n && !found; ++i) {
        Bstr owner;
        orvane::com::raise_failed(owners->GetString(i, owner.put()));
        orvane::com::raise_failed(Initialize(owner.get(), workspace));
        ComPtr<ICDBToolVersionManager> registry;
        if (SUCCEEDED(get_ToolVersionManager(registry.put())) && registry) {
          found = true;
        } else {
          orvane::com::raise_failed(Initialize(nullptr, nullptr));
        }
      }
      // A workspace with no registry under any candidate counts as one older item. That answer is
      // what sends Upgrade on to create the tables.
      if (!found) {
        *compare = cdbVOCOlder;
        *count = 1;
        return allowed ? S_OK : E_ACCESSDENIED;
      }
      workspace_ = workspace;
      UINT total = 0;
      bool older = false;
      cdbVOCompare last = cdbVOCEqual;
      for (auto& [id, component] : components_) {
        ComPtr<ICDBUpgrade> upgrade = orvane::com::query<ICDBUpgrade>(component.get());
        // Only components that implement ICDBUpgrade take part in the comparison.
        if (!upgrade) continue;
        UINT c = 0;
        cdbVOCompare r = cdbVOCEqual;
        // A component whose comparison fails adds nothing to the count and doesn't affect the
        // answer.
        if (FAILED(upgrade->Compare(workspace, tool_versions_.get(), is_ckb, &c, &r))) continue;
        // Counts add up, and a single "older" outweighs the other answers. Two components
        // answering older with 2 and equal with 3 give older and 5. With none older, the last
        // component's answer stands, and with no component at all the result is equal and 0.
        total += c;
        last = r;
        older = older || r == cdbVOCOlder;
      }
      if (older && !allowed) return E_ACCESSDENIED;
      *compare = older ? cdbVOCOlder : last;
      *count = total;
      // Only the workspace is let go. The owner and the tool-version manager found above stay, and
      // Upgrade uses them after setting workspace_ again.
      workspace_ = nullptr;
      return S_OK;
    });
  }

  HRESULT Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL is_ckb,
                  ITrackCancel* track_cancel, cdbUpgradeError* error) override {
    if (!error) return upgrade_error(E_POINTER, "Output enumeration is Null");
    if (is_ckb != Traits::kIsCKB) return upgrade_error(E_INVALIDARG, "Incorrect Boolean");
    return guarded([&]() -> HRESULT {
      UINT count = 0;
      cdbVOCompare answer = cdbVOCEqual;
      // Besides deciding whether there is work, this call leaves the environment set to the owner
      // it found. Missing rights to create tables arrive here as a failure and end the upgrade
      // before anything is changed.
      orvane::com::raise_failed(Compare(workspace, registry, is_ckb, &count, &answer));
      if (answer != cdbVOCOlder) return S_OK;
      // Compare left workspace_ null, and the calls below need it to qualify and open tables.
      workspace_ = workspace;
      halvexWorkspaceType type = halvexWorkspaceTypeLocalDatabase;
      orvane::com::raise_failed(workspace->get_Type(&type));
      // Upgrade mode is switched only for workspaces that are not local databases.
      const bool local = type == halvexWorkspaceTypeLocalDatabase;
      if (!local) orvane::com::raise_failed(BeginUpgradeMode(workspace));
      // A remote workspace leaves its upgrade mode however the upgrade ends
      // (a failure, or a component's error): left on, it would keep every
      // other user out of the schema.
      struct UpgradeModeEnd {
        IWorkspace* workspace;
        bool armed;
        // The result is dropped because a destructor has no way to return it. The normal path ends
        // the mode explicitly further down to get that result.
        ~UpgradeModeEnd() {
          if (armed) (void)EndUpgradeMode(workspace);
        }
      } mode_end{workspace, !local};
      ComPtr<ICDBToolVersionManager> tools;
      // A workspace without the tool-version table gets the base schema;
      // a production database that predates the table gets the table alone.
      auto from_base = [&] {
        orvane::com::raise_failed(ImportBaseSchema(workspace, track_cancel));
        // Both references are dropped so that the next call builds a manager that reads the tables
        // just imported.
        tools = nullptr;
        tool_versions_ = nullptr;
        orvane::com::raise_failed(get_ToolVersionManager(tools.put()));
        orvane::com::raise_failed(upgrade_registry_and_domain(workspace, tools, track_cancel, error));
      };
      // The manager's own initialisation is the test here: if it can't be set up, the workspace is
      // treated as having no tool-version table.
      if (FAILED(get_ToolVersionManager(tools.put())) || !tools) {
        bool fresh = true;
        if constexpr (!Traits::kLibrary) {
          // The presence of this table is the sign of a production database that already has its
          // base schema and lacks only the tool-version table. Importing the full base schema is
          // then avoided.
          VARIANT_BOOL exists = VARIANT_FALSE;
          orvane::com::raise_failed(TableExists(Bstr(u"CDR_MAINTAINEDINSTANCE"), &exists));
          fresh = exists != VARIANT_TRUE;
        }
        if (fresh) {
          from_base();
        } else {
          orvane::com::raise_failed(show_progress(track_cancel));
          std::u16string path;
          orvane::com::raise_failed(
              GetSchemaDocumentPath(kSchemaFolder, std::u16string(Traits::kSchemaPrefix) + u"BaseToolVersion", path));
          // S_FALSE means the document is not installed and becomes a "file not found" error. Any
          // other result but S_OK records an error text, while the method itself answers S_FALSE.
          if (HRESULT hr = ImportSchemaDocument(path, workspace, VARIANT_FALSE, this); hr != S_OK) {
            const std::string document = "The schema document " + orvane::com::to_utf8(path);
            if (hr == S_FALSE) return upgrade_error(ERROR_FILE_NOT_FOUND_HR, (document + " is not installed").c_str());
            (void)upgrade_error(hr, (document + " could not be imported").c_str());
            return S_FALSE;
          }
          orvane::com::raise_failed(get_ToolVersionManager(tools.put()));
          orvane::com::raise_failed(upgrade_registry_and_domain(workspace, tools, track_cancel, error));
        }
      } else {
        orvane::com::raise_failed(upgrade_registry_and_domain(workspace, tools, track_cancel, error));
      }
      if constexpr (Traits::kLibrary) {
        if (!components_loaded_) {
          orvane::com::raise_failed(LoadComponents(Traits::kCategory));
          components_loaded_ = true;
        }
        // These follow the registry and the domain environment and go in key order. A library
        // component that can't be initialised ends the whole upgrade, unlike in the production
        // database branch.
        for (auto& [id, component] : components_) {
          ComPtr<ICDBUpgrade> upgrade = orvane::com::query<ICDBUpgrade>(component.get());
          if (!upgrade) continue;
          orvane::com::raise_failed(initialise(component.get()));
          (void)upgrade->Upgrade(workspace, tool_versions_.get(), is_ckb, track_cancel, error);
          // The component's return value is ignored; what it wrote to *error decides whether the
          // upgrade goes on.
          if (*error != cdbUENone) {
            mode_end.armed = false;  // the library stops here, its upgrade mode still on
            return S_FALSE;
          }
        }
      } else {
        if (!components_loaded_) {
          orvane::com::raise_failed(LoadComponents(Traits::kCategory));
          components_loaded_ = true;
        }
        // A component's error stops the components; the upgrade goes on to
        // its end and reports the error through `error` only.
        for (auto& [id, component] : components_) {
          ComPtr<ICDBUpgrade> upgrade = orvane::com::query<ICDBUpgrade>(component.get());
          // A component that can't be initialised is passed over here, and so is one whose Upgrade
          // call fails. Only a successful call that sets *error stops the loop.
          if (!upgrade || FAILED(initialise(component.get()))) continue;
          if (SUCCEEDED(upgrade->Upgrade(workspace, tool_versions_.get(), VARIANT_FALSE, track_cancel, error)) &&
              *error != cdbUENone)
            break;
        }
      }
      // Disarmed before the explicit call, so the mode isn't ended a second time and a failure to
      // end it reaches the caller.
      mode_end.armed = false;
      if (!local) orvane::com::raise_failed(EndUpgradeMode(workspace));
      return S_OK;
    });
  }

  // ------------------------------------------------------------ IDRAVSuppressEvents

  HRESULT put_SuppressEvents(VARIANT_BOOL value) override {
    suppress_events_ = value;
    // Reaches the components loaded so far. Those that Initialize loads later get the value there.
    for (auto& [id, component] : components_) pass_suppress_events(component.get());
    return S_OK;
  }

  // ------------------------------------------------------------ IProductEnvironmentAdmin

  HRESULT LoadSettings() override {
    return guarded([&] {
      ComPtr<IPropertyManager> store = settings_store();
      // Only the library reads this back. A production database keeps the value it holds, which is
      // VARIANT_TRUE unless put_AutoUpdate changed it.
      if constexpr (Traits::kLibrary) {
        if (property_exists(store.get(), kCdbProperties, u"AUTO UPDATE"))
          orvane::com::raise_failed(
              store->GetBooleanProperty(Bstr(kCdbProperties), Bstr(u"AUTO UPDATE"), &auto_update_));
      }
      // Nothing is opened here, so loading the settings doesn't wait for a connection. The name
      // stays pending until a method needs the workspace.
      if (property_exists(store.get(), kCdbProperties, Traits::kWorkspaceProperty)) {
        ComPtr<IPersist> blob;
        orvane::com::raise_failed(
            store->GetBlobProperty(Bstr(kCdbProperties), Bstr(Traits::kWorkspaceProperty), blob.put()));
        workspace_name_ = workspace_name_of(blob.get());
      }
      if (property_exists(store.get(), kCdbProperties, Traits::kOwnerProperty)) {
        Bstr owner;
        HRESULT hr = store->GetStringProperty(Bstr(kCdbProperties), Bstr(Traits::kOwnerProperty), owner.put());
        // When a stored owner can't be read, the library keeps the owner it has and goes on,
        // whereas the production database reports the failure.
        if (SUCCEEDED(hr))
          owner_ = std::move(owner);
        else if (!Traits::kLibrary)
          return hr;
      }
      return S_OK;
    });
  }

  HRESULT GetVersionText(UINT major, UINT minor, UINT edition, UINT revision, BSTR* text) override {
    if (!text) return E_POINTER;
    // For example 9, 3, 0 and 1398 give "9.3.0.1398".
    const std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(edition) + "." +
                          std::to_string(revision);
    *text = Bstr(std::string_view(s)).detach();
    return S_OK;
  }

  HRESULT SetExtension(IFrameworkExtension* extension) override {
    // A production database accepts null, which clears the pointer; the library refuses it.
    if (Traits::kLibrary && !extension) return fail(E_POINTER, "Input IFrameworkExtension is NULL");
    // No reference is taken, so the extension has to stay alive for as long as get_Extension may
    // be called on this environment.
    extension_ = extension;
    return S_OK;
  }

 private:
  // Attaches the text to the error under the environment's main interface and passes the code on,
  // so callers can write it as their return statement.
  HRESULT fail(HRESULT hr, const char* text) const {
    return orvane::com::report_error(hr, text, Traits::kProgId, Main::iid);
  }

  template <typename Body>
  HRESULT guarded(Body&& body) {
    // Bodies may either return an HRESULT or raise a failed one; both end here as the method's
    // answer. Code that uses raise_failed belongs inside such a body, since an exception must not
    // cross a COM method.
    return orvane::com::boundary({Main::iid, Traits::kProgId}, std::forward<Body>(body));
  }

  // Only a workspace name of the platform's own class is taken from the
  // store: a blob that restores to anything else is dropped.
  static ComPtr<IName> workspace_name_of(IPersist* blob) {
    // A null result is the same as having no persisted workspace: OpenPersistedWorkspace then has
    // nothing to do.
    if (!blob) return nullptr;
    CLSID id{};
    if (FAILED(blob->GetClassID(&id)) || id != CLSID_WorkspaceName) return nullptr;
    return orvane::com::query<IName>(blob);
  }

  // A component initialised again has work of its own to store.
  HRESULT initialise(IComponent* component) {
    // Cleared before the call, so even a failed initialisation makes the next Save store the
    // components again.
    shut_down_ = false;
    return component->Initialize(this);
  }

  // Supporting the suppression interface is optional for a component; one without it is passed
  // over.
  void pass_suppress_events(IComponent* component) const {
    if (ComPtr<IDRAVSuppressEvents> s = orvane::com::query<IDRAVSuppressEvents>(component))
      (void)s->put_SuppressEvents(suppress_events_);
  }

  // Does nothing unless a name is pending. A result that isn't a failure doesn't promise a
  // workspace, so callers have to test workspace_ afterwards.
  HRESULT OpenPersistedWorkspace() {
    if (!workspace_name_) return S_OK;
    // The name is taken out of the member before anything else. This allows one attempt per loaded
    // name, and it ends the recursion: Initialize calls OpenTable, which comes back here and has
    // to find nothing pending.
    ComPtr<IName> name = std::move(workspace_name_);
    ComPtr<IUnknown> opened;
    ComPtr<IWorkspace> workspace;
    // Two cases are treated alike: the name can't be opened, or it opens to something that isn't a
    // workspace. The assignment in the condition runs only after a successful Open.
    if (FAILED(name->Open(opened.put())) || !(workspace = orvane::com::query<IWorkspace>(opened.get()))) {
      // The persisted workspace is gone: forget it until the settings are
      // loaded again, and empty the current versions that depended on it.
      ComPtr<IPropertyManager> store = settings_store();
      // Only the production database also overwrites its stored name. The library leaves the entry
      // in place, so a later LoadSettings brings the name back for another attempt.
      if constexpr (!Traits::kLibrary)
        orvane::com::raise_failed(
            store->SetBlobProperty(Bstr(kCdbProperties), Bstr(Traits::kWorkspaceProperty), nullptr));
      orvane::com::raise_failed(
          store->SetStringProperty(Bstr(kCdbProperties), Bstr(u"CKB CURRENT MODEL VERSION"), Bstr(u"")));
      orvane::com::raise_failed(
          store->SetStringProperty(Bstr(kPcatProperties), Bstr(u"PCAT CURRENT CLASS VERSION"), Bstr(u"")));
      // A vanished workspace is not an error for the caller; workspace_ simply stays as it was.
      return S_OK;
    }
    // Goes the full way, with the persisted owner, so the components are initialised and the event
    // is fired as for a caller's workspace.
    if (HRESULT hr = Initialize(owner_.get(), workspace.get()); FAILED(hr)) return hr;
    ComPtr<ITable> table;
    // The workspace did open but doesn't hold this environment's tables. It is dropped and Save
    // removes it from the store. S_FALSE passes the callers' FAILED checks, so they go on and find
    // workspace_ null.
    if (FAILED(CDRAVUtils::Workspace_OpenTable(workspace_.get(), Bstr(Traits::kToolVersionTable), table.put())) ||
        !table) {
      workspace_ = nullptr;
      (void)Save();
      return S_FALSE;
    }
    return S_OK;
  }

  HRESULT LoadComponents(const CATID& category) {
    for (const CLSID& clsid : CDRAVUtils::GetClassesOfCategory(category)) {
      ComPtr<IComponent> component;
      // A registered class that can't be created is skipped, so one broken registration doesn't
      // take the others with it.
      if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IComponent::iid, component.put_void())) || !component)
        continue;
      Bstr id;
      // Without an ID there is no key to keep the component under, and the load ends. Components
      // already added stay, and a repeated load replaces them.
      if (HRESULT hr = component->get_ID(id.put()); FAILED(hr)) return hr;
      // If two classes report the same ID, the one enumerated later takes the entry.
      components_.insert_or_assign(std::move(id), std::move(component));
    }
    return S_OK;
  }

  // Shared by both public lookups. It first looks among this environment's own components, then
  // asks those that are environments themselves.
  HRESULT find_component(BSTR key, IComponent** component, bool by_id) {
    return guarded([&]() -> HRESULT {
      if (HRESULT hr = OpenPersistedWorkspace(); FAILED(hr)) return hr;
      if (!components_loaded_) {
        if (HRESULT hr = LoadComponents(Traits::kCategory); FAILED(hr)) return hr;
        components_loaded_ = true;
      }
      if (!component) return E_POINTER;
      *component = nullptr;
      // A component given out by a lookup should have been initialised at least once, even if
      // nobody called Initialize on the environment. This runs on the first lookup only, and a
      // component that fails can still be found.
      if (!components_initialised_for_lookup_) {
        for (auto& [id, c] : components_) (void)initialise(c.get());
        components_initialised_for_lookup_ = true;
      }
      if (by_id) {
        if (auto it = components_.find(Bstr(orvane::com::bstr_view(key))); it != components_.end())
          return it->second.copy_to(component) == S_OK ? S_OK : E_UNEXPECTED;
      } else {
        // Names aren't keys, so this walks the map and the first match in ID order wins. A
        // component that can't give its name ends the search with its failure.
        for (auto& [id, c] : components_) {
          Bstr name;
          if (HRESULT hr = c->get_Name(name.put()); FAILED(hr)) return hr;
          if (VarBstrCmp(name.get(), key, LOCALE_USER_DEFAULT, NORM_IGNORECASE) == VARCMP_EQ)
            return c.copy_to(component);
        }
      }
      // Not here: the domain environments search their managers.
      for (auto& [id, c] : components_) {
        // The first nested environment that has the component answers. A failure from one of them
        // ends the search, while S_OK with null moves on to the next.
        ComPtr<IEnvironment> environment = orvane::com::query<IEnvironment>(c.get());
        if (!environment) continue;
        ComPtr<IComponent> found;
        HRESULT hr = by_id ? environment->FindComponentByCLSID(key, found.put())
                           : environment->FindComponentByName(key, found.put());
        if (FAILED(hr)) return hr;
        if (found) {
          *component = found.detach();
          return S_OK;
        }
      }
      return S_OK;  // nothing found: S_OK with a null component
    });
  }

  HRESULT FireWorkspaceChanged() {
    // A change made while events are suppressed is dropped, not kept for later.
    if (suppress_events_) return S_OK;
    (void)this->template fire<typename Traits::Events>(
        [](typename Traits::Events* sink) { return Traits::fire(sink); });
    return S_OK;
  }

  HRESULT EnsureToolVersionManager() {
    if (tool_versions_) return S_OK;
    ComPtr<ICDBToolVersionManager> manager;
    if (HRESULT hr = create_tool_version_manager(manager.put()); FAILED(hr)) return hr;
    // Set before the manager is initialised, so a call back into the environment during Initialize
    // would find this manager and not create a second one. If Initialize fails it is cleared
    // again; Compare takes that failure as a sign that the owner has no registry.
    tool_versions_ = manager;
    if constexpr (!Traits::kLibrary) {
      // Has to come before Initialize, so the manager knows which kind it serves when it starts.
      // The library leaves the manager's own setting untouched.
      if (HRESULT hr = tool_versions_->put_IsCKB(VARIANT_FALSE); FAILED(hr)) return hr;
    }
    if (HRESULT hr = tool_versions_->Initialize(this); FAILED(hr)) {
      tool_versions_ = nullptr;
      return hr;
    }
    return S_OK;
  }

  // Same as fail, but reported under ICDBUpgrade, the interface through which Compare and Upgrade
  // are called.
  HRESULT upgrade_error(HRESULT hr, const char* text) const {
    return orvane::com::report_error(hr, text, Traits::kProgId, ICDBUpgrade::iid);
  }

  // The tool-version manager upgrades its own table, then the domain
  // environment its records and managers.
  HRESULT upgrade_registry_and_domain(IWorkspace* workspace, ComPtr<ICDBToolVersionManager>& tools,
                                      ITrackCancel* track_cancel, cdbUpgradeError* error) {
    // The order matters: the manager's table is upgraded first, because the domain environment is
    // then given a manager that works on the upgraded table.
    ComPtr<ICDBUpgrade> own = orvane::com::query<ICDBUpgrade>(tools.get());
    if (!own) return E_NOINTERFACE;
    if (HRESULT hr = own->Upgrade(workspace, tools.get(), Traits::kIsCKB, track_cancel, error); FAILED(hr)) return hr;
    // tools refers to the caller's pointer, so the caller too ends up with the new manager and not
    // the one from before the upgrade.
    tools = nullptr;
    tool_versions_ = nullptr;
    if (HRESULT hr = get_ToolVersionManager(tools.put()); FAILED(hr)) return hr;
    ComPtr<IComponent> domain;
    if (HRESULT hr = FindComponentByName(Bstr(Traits::kDomainEnvironment), domain.put()); FAILED(hr)) return hr;
    ComPtr<ICDBUpgrade> upgrade = orvane::com::query<ICDBUpgrade>(domain.get());
    // A lookup that finds nothing gives S_OK and null, so absence shows up only here. A component
    // that lacks ICDBUpgrade ends in the same error.
    if (!upgrade) {
      const std::string text = orvane::com::to_utf8(Traits::kDomainEnvironment) + " is not registered";
      return fail(REGDB_E_CLASSNOTREG, text.c_str());
    }
    return upgrade->Upgrade(workspace, tools.get(), Traits::kIsCKB, track_cancel, error);
  }

  // Progress is optional: without a tracker, or with a progressor that has no steps, nothing is
  // shown and the upgrade goes on.
  static HRESULT show_progress(ITrackCancel* track_cancel) {
    if (!track_cancel) return S_OK;
    ComPtr<IProgressor> progressor;
    if (HRESULT hr = track_cancel->get_Progressor(progressor.put()); FAILED(hr)) return hr;
    if (ComPtr<IStepProgressor> step = orvane::com::query<IStepProgressor>(progressor.get()))
      return step->put_Message(Bstr(drav::strings::load_string(176)));  // "Upgrading workspace"
    return S_OK;
  }

  // The base schema of this environment. A document that is not installed
  // fails the upgrade (nothing else could create the tables); an import
  // failure other than 0x80040353 is reported as S_FALSE.
  HRESULT ImportBaseSchema(IWorkspace* workspace, ITrackCancel* track_cancel) {
    if (HRESULT hr = show_progress(track_cancel); FAILED(hr)) return hr;
    std::u16string path;
    if (HRESULT hr = GetSchemaDocumentPath(kSchemaFolder, std::u16string(Traits::kSchemaPrefix) + u"Base", path);
        FAILED(hr))
      return hr;
    HRESULT hr = ImportSchemaDocument(path, workspace, VARIANT_FALSE, this);
    // Has to be tested before SUCCEEDED, because S_FALSE is a success code and a missing document
    // would otherwise pass as imported.
    if (hr == S_FALSE) {
      const std::string text = "The base schema document " + orvane::com::to_utf8(path) + " is not installed";
      return fail(ERROR_FILE_NOT_FOUND_HR, text.c_str());
    }
    if (SUCCEEDED(hr)) return S_OK;
    return hr == static_cast<HRESULT>(0x80040353) ? hr : S_FALSE;
  }

  // Owner candidates: the owners the workspace's domains name, then the
  // connected user.
  static HRESULT GetOwnerCandidates(IWorkspace* workspace, IBSTRArray** owners) {
    if (!workspace || !owners) return E_POINTER;
    *owners = nullptr;
    ComPtr<IBSTRArray> list;
    if (HRESULT hr = CoCreateInstance(CLSID_BSTRArray, nullptr, CLSCTX_INPROC_SERVER, IBSTRArray::iid, list.put_void());
        FAILED(hr))
      return hr;
    // Optional: a workspace without domains contributes only its connected user.
    if (ComPtr<IWorkspaceDomains> domains = orvane::com::query<IWorkspaceDomains>(workspace)) {
      ComPtr<IEnumDomain> all;
      if (SUCCEEDED(domains->get_Domains(all.put())) && all) {
        all->Reset();
        for (ComPtr<IDomain> domain; all->Next(domain.put()) == S_OK && domain;) {
          Bstr name;
          if (HRESULT hr = domain->get_Owner(name.put()); FAILED(hr)) return hr;
          VARIANT_BOOL has = VARIANT_FALSE;
          // Owners are collected once regardless of case and in the order first met: domains owned
          // by GIS, gis and ED give the list GIS, ED.
          if (HRESULT hr = CDRAVUtils::BSTRArray_ContainsNoCase(name.get(), list.get(), &has); FAILED(hr)) return hr;
          if (!has)
            if (HRESULT hr = list->AddString(name.get()); FAILED(hr)) return hr;
        }
      }
    }
    // Added without the duplicate test. A repeated name costs little, since Compare gets that far
    // only when the earlier attempt with it failed.
    if (ComPtr<IDatabaseConnectionInfo> info = orvane::com::query<IDatabaseConnectionInfo>(workspace)) {
      Bstr user;
      if (HRESULT hr = info->get_ConnectedUser(user.put()); FAILED(hr)) return hr;
      if (HRESULT hr = list->AddString(user.get()); FAILED(hr)) return hr;
    }
    *owners = list.detach();
    return S_OK;
  }

  // A remote workspace's upgrade mode (a workspace without the switch fails
  // with E_POINTER): switched on when it is off, and off when it is on.
  static HRESULT BeginUpgradeMode(IWorkspace* workspace) { return SwitchUpgradeMode(workspace, true); }
  static HRESULT EndUpgradeMode(IWorkspace* workspace) { return SwitchUpgradeMode(workspace, false); }
  static HRESULT SwitchUpgradeMode(IWorkspace* workspace, bool on) {
    if (!workspace) return E_POINTER;
    ComPtr<IWorkspaceUpgradeMode> mode = orvane::com::query<IWorkspaceUpgradeMode>(workspace);
    if (!mode) return E_POINTER;
    VARIANT_BOOL active = VARIANT_FALSE;
    // The current state is read first, so asking for the state the workspace is already in changes
    // nothing and gives S_OK.
    if (HRESULT hr = mode->get_IsInUpgradeMode(&active); FAILED(hr)) return hr;
    if (on && active == VARIANT_FALSE) return mode->BeginUpgrade(VARIANT_TRUE);
    if (!on && active != VARIANT_FALSE) return mode->EndUpgrade(VARIANT_TRUE);
    return S_OK;
  }

  // Whether this user may create the tables: the catalog's permission table
  // when it is there, else a probe table created and deleted again.
  static HRESULT CanCreateTables(IWorkspace* workspace, VARIANT_BOOL* allowed) {
    if (!workspace || !allowed) return E_POINTER;
    *allowed = VARIANT_FALSE;
    ComPtr<ITable> permissions;
    // When the permission table opens, its editability is the whole answer and no probe table is
    // created.
    if (SUCCEEDED(CDRAVUtils::Workspace_OpenTable(workspace, Bstr(u"PCAT_PERMISSION"), permissions.put())) &&
        permissions)
      return CDRAVUtils::Table_IsEditable(permissions.get(), allowed);
    Bstr guid;
    if (HRESULT hr = CDRAVUtils::System_CreateGUID(VARIANT_TRUE, guid.put()); FAILED(hr)) return hr;
    // Builds a name unlikely to be taken: the letter A, then up to 16 characters of the GUID text
    // without its first character and the dashes. {01234567-89AB-CDEF-0123-456789ABCDEF} gives
    // A0123456789ABCDEF, 17 characters long.
    std::u16string name = u"A";
    for (char16_t c : guid.view().substr(1)) {
      if (c == u'-') continue;
      if (name.size() == 17) break;
      name.push_back(c);
    }
    ComPtr<IFieldsEdit> fields;
    ComPtr<IFieldEdit> field;
    if (HRESULT hr = CoCreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER, IFieldsEdit::iid, fields.put_void());
        FAILED(hr))
      return hr;
    if (HRESULT hr = CoCreateInstance(CLSID_Field, nullptr, CLSCTX_INPROC_SERVER, IFieldEdit::iid, field.put_void());
        FAILED(hr))
      return hr;
    if (HRESULT hr = field->put_Name(Bstr(u"Test")); FAILED(hr)) return hr;
    // The probe table consists of this one field.
    if (HRESULT hr = field->put_Type(halvexFieldTypeGlobalID); FAILED(hr)) return hr;
    if (HRESULT hr = fields->AddField(field.get()); FAILED(hr)) return hr;
    ComPtr<IFeatureWorkspace> features = orvane::com::value_or_empty<ComPtr<IFeatureWorkspace>>(
        [&] { return orvane::com::query<IFeatureWorkspace>(workspace); });
    ComPtr<ITable> probe;
    // Not being able to create the table is the answer "no", not an error: S_OK is returned and
    // *allowed stays VARIANT_FALSE.
    if (!features ||
        FAILED(features->CreateTable(Bstr(name), fields.get(), nullptr, nullptr, Bstr(u""), probe.put())) || !probe)
      return S_OK;
    ComPtr<IDataset> dataset =
        orvane::com::value_or_empty<ComPtr<IDataset>>([&] { return orvane::com::query<IDataset>(probe.get()); });
    if (!dataset) return E_NOINTERFACE;
    // The table reference goes before the deletion, so this method no longer holds the table open
    // when the dataset deletes it.
    probe = nullptr;
    // If the probe can't be deleted, the failure is returned and creation isn't reported as
    // allowed. Only a table both created and removed counts as a yes.
    if (HRESULT hr = dataset->Delete(); FAILED(hr)) return hr;
    *allowed = VARIANT_TRUE;
    return S_OK;
  }

  IFrameworkExtension* extension_ = nullptr;  // not counted: the extension owns this environment
  VARIANT_BOOL auto_update_ = VARIANT_TRUE;
  VARIANT_BOOL editable_ = VARIANT_FALSE;
  VARIANT_BOOL suppress_events_ = VARIANT_FALSE;
  std::map<Bstr, ComPtr<IComponent>, LocaleLess> components_;
  // Set after one complete load and never reset, so the set of components is fixed for the life of
  // the environment.
  bool components_loaded_ = false;
  // Separate from components_loaded_, because Cleanup or Upgrade may load the components without a
  // lookup having initialised them all.
  bool components_initialised_for_lookup_ = false;
  bool shut_down_ = false;  // every component shut down, none initialised since
  ComPtr<ICDBToolVersionManager> tool_versions_;
  // Not null only while a persisted workspace waits to be opened; Initialize and
  // OpenPersistedWorkspace both clear it.
  ComPtr<IName> workspace_name_;
  ComPtr<IWorkspace> workspace_;
  // Empty means no owner: it is given out as null and isn't stored.
  Bstr owner_;
};

// Collects the messages of the components that implement IProductCleanup into one array, in the
// order of their IDs. The array is handed over only at the end, so after a failure *results is
// null even if some components have already done their cleanup.
template <typename Traits>
HRESULT CBaseProductEnvironmentImpl<Traits>::Cleanup(ITrackCancel* track_cancel, IBSTRArray** results) {
  if (!results) return fail(E_POINTER, "Output IBSTRArray is NULL");
  *results = nullptr;
  return guarded([&] {
    ComPtr<IBSTRArray> all;
    orvane::com::raise_failed(
        CoCreateInstance(CLSID_BSTRArray, nullptr, CLSCTX_INPROC_SERVER, IBSTRArray::iid, all.put_void()));
    if (!components_loaded_) {
      if (HRESULT hr = LoadComponents(Traits::kCategory); FAILED(hr)) return hr;
      components_loaded_ = true;
    }
    for (auto& [id, component] : components_) {
      // Components are initialised before they are cleaned up, and one that can't be is left out.
      if (FAILED(initialise(component.get()))) continue;
      ComPtr<IProductCleanup> cleanup = orvane::com::query<IProductCleanup>(component.get());
      if (!cleanup) continue;
      ComPtr<IBSTRArray> partial;
      HRESULT hr = cleanup->Cleanup(track_cancel, partial.put());
      // The library stops at the first failed cleanup, while a production database goes on with
      // the next component.
      if (FAILED(hr)) {
        if (Traits::kLibrary) return hr;
        continue;
      }
      // A component that reports success has to supply an array, even an empty one; a null one
      // ends the cleanup for both kinds.
      if (!partial) return E_POINTER;
      LONG count = 0;
      orvane::com::raise_failed(partial->get_Count(&count));
      for (LONG i = 0; i < count; ++i) {
        Bstr text;
        orvane::com::raise_failed(partial->GetString(i, text.put()));
        orvane::com::raise_failed(all->AddString(text.get()));
      }
    }
    *results = all.detach();
    return S_OK;
  });
}

// Traits picks the environment class and Out the interface asked of it. The two are named
// separately, so each factory below has to pair its traits with the matching interface.
template <typename Traits, typename Out>
HRESULT create(Out** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return orvane::com::creator<CBaseProductEnvironmentImpl<Traits>>(nullptr, Out::iid, reinterpret_cast<void**>(out));
}

}  // namespace

HRESULT CreateProductLibrary(IProductLibrary** library) { return create<LibraryTraits>(library); }
HRESULT CreateProductionDatabase(IProductionDatabase** database) { return create<DatabaseTraits>(database); }

}  // namespace drav::environments
