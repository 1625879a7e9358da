// PLEnvironment: the domain environment of the product library. It owns the
// library's table managers (files and file versions, data models and model
// versions, users, spatial references, stored databases, datasets, model
// key entries and relationships), tells who the current user is, gathers the
// managers' clean-up reports and compares and upgrades the library's schema,
// the chain of upgrade documents included.
//
// Managers come into being on first need. A manager whose class is not part
// of this installation is left out of the collection; its typed getter fails
// with E_NOTIMPL and a text that names it.
//
// The current user is the operating-system account of the process, in the
// domain that the installation recorded (HKLM\SOFTWARE\DRAV "UserDomain",
// else the computer's name): nothing of the process environment decides
// who the user is.
#include <Ondrel/cdb.h>
#include <Ondrel/framework.h>
#include <Ondrel/library.h>
#include <Ondrel/mapping.h>
#include <Ondrel/catalog.h>
#include <Ondrel/utils.h>

#include "environment_classes.h"

#include <drav/cdb/ManagerCore.h>
#include <drav/cdb/helpers.h>
#include <drav/core/CDRAVUtils.h>
#include <drav/databases/creators.h>
#include <drav/mapping/creators.h>
#include <drav/models/creators.h>
#include <drav/filestore/creators.h>
#include <drav/library/idl/filestore.h>
#include <orvane/os/registry.h>
#include <orvane/os/system.h>

#include <drav/environment_base/CDBEnvironmentImpl.h>
#include "drav/files/admin.h"
#include "drav/files/makers.h"
#include "orvane/com/factory.h"

namespace drav::environments {
namespace {

// Creators of the managers, in place. The issues that build a manager put
// its creator here; until then the manager is not available.
template <typename M>
using Creator = HRESULT (*)(M**);
// A null constant here marks the manager as not installed: available() then answers false, and
// LoadManagers steps over it instead of failing. The code below needs no other change when a
// creator comes or goes.
constexpr Creator<ICKBFileManager> kCreateFileManager = drav::library::CreateFileManager;
constexpr Creator<ICKBModelManager> kCreateModelManager = drav::models::CreateModelManager;
constexpr Creator<ICKBFileVersionManager> kCreateFileVersionManager = drav::filestore::CreateFileVersionManager;
constexpr Creator<ICKBModelVersionManager> kCreateModelVersionManager = drav::models::CreateModelVersionManager;
constexpr Creator<ICKBUserManager> kCreateUserManager = drav::databases::CreateUserManager;
constexpr Creator<ICKBSpatialRefManager> kCreateSpatialRefManager = drav::databases::CreateSpatialRefManager;
constexpr Creator<ICKBDatabaseManager> kCreateDatabaseManager = drav::databases::CreateDatabaseManager;
constexpr Creator<ICKBDatasetManager> kCreateDatasetManager = drav::models::CreateDatasetManager;
constexpr Creator<IMLEntryManager> kCreateMLEntryManager = drav::mapping::CreateMLEntryManager;
// The relationship manager is made with the two managers it links.
using RelationshipCreator = HRESULT (*)(ICKBModelVersionManager*, IMLEntryManager*, IProductEnvironment*,
                                        IMLRelationshipManager**);
// This creator takes the two linked managers and the environment, so it does not fit Creator<M>,
// and EnsureMLRelationshipManager calls it directly instead of going through ensure.
constexpr RelationshipCreator kCreateMLRelationshipManager = drav::mapping::CreateMLRelationshipManager;
// Whether a creator is there (a parameter, so that a creator that is always
// there draws no warning).
template <typename F>
constexpr bool present(F create) {
  return create != nullptr;
}

// The ordered upgrade documents and the versions they start from.
const std::vector<std::u16string> kAllSteps = {u"92.640.2.0", u"92.640.3.0", u"9.3.0.0", u"9.3.0.1154"};

}  // namespace

// The registry value wins when it can be read and is not empty; a missing, unreadable or empty
// value falls through to the computer's name. ResolveCurrentUser puts the result before the
// backslash of the login, so it has to match the domain part of the stored user names.
HRESULT user_domain(Bstr& domain) {
  std::string value;
  if (SUCCEEDED(orvane::os::registry::get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "UserDomain", value)) &&
      !value.empty()) {
    domain = Bstr(std::string_view(value));
    return S_OK;
  }
  return CDRAVUtils::System_GetComputer(domain.put());
}

// Each typed getter goes through give, which runs an Ensure method to fill a field and then hands
// out that field. LoadManagers runs all the Ensure methods, and Cleanup depends on it to reach the
// whole set. Upgrade brings the environment's own schema up to date first and then the managers'.
// Initialize and Shutdown empty the manager fields, so no manager is carried from one environment
// into the next.
class CPLEnvironment final
    : public CCDBEnvironmentImpl<CPLEnvironment, IPLEnvironment, CLSID_PLEnvironment, ICDBUpgrade,
                                 IProductLibraryComponent, IProductCleanup,
                                 orvane::com::SupportErrorInfo<IPLEnvironment>> {
  using Base = CCDBEnvironmentImpl<CPLEnvironment, IPLEnvironment, CLSID_PLEnvironment, ICDBUpgrade,
                                   IProductLibraryComponent, IProductCleanup,
                                   orvane::com::SupportErrorInfo<IPLEnvironment>>;
  // The base takes this class as a template argument; friendship lets it reach the private members
  // through the derived type.
  friend Base;

 public:
  static constexpr const char* kProgId = PROGID_PLEnvironment_UTF8;

  CPLEnvironment() : Base(u"PLEnvironment") {}

  // ------------------------------------------------------------ IComponent

  HRESULT Initialize(IProductEnvironment* environment) override {
    // Dropped before the base takes the new environment: a field that is still filled would be
    // taken for a finished manager, although it was made for the environment before.
    drop_managers();
    return Base::Initialize(environment);
  }

  HRESULT Shutdown() override {
    // When the base cannot shut down, the fields stay filled and the failure goes to the caller;
    // the managers are dropped only after the base has succeeded.
    if (HRESULT hr = Base::Shutdown(); FAILED(hr)) return hr;
    drop_managers();
    return S_OK;
  }

  // ------------------------------------------------------------ IPLEnvironment

  ONDREL_DECLARE_IPLEnvironment

  // Creates every manager of this installation, in the order that the
  // collection, the stores and the upgrades follow.
  HRESULT LoadManagers() override {
    // The relationship manager comes last because it is built from the model version and entry
    // managers, which exist by then. A new manager needs an entry here and its own line in
    // available().
    HRESULT (CPLEnvironment::*const steps[])() = {
        &CPLEnvironment::EnsureCKBFileManager,        &CPLEnvironment::EnsureCKBModelManager,
        &CPLEnvironment::EnsureCKBFileVersionManager, &CPLEnvironment::EnsureCKBModelVersionManager,
        &CPLEnvironment::EnsureCKBUserManager,        &CPLEnvironment::EnsureCKBSpatialRefManager,
        &CPLEnvironment::EnsureCKBDatabaseManager,    &CPLEnvironment::EnsureCKBDatasetManager,
        &CPLEnvironment::EnsureMLEntryManager,        &CPLEnvironment::EnsureMLRelationshipManager};
    for (auto step : steps) {
      HRESULT hr = (this->*step)();
      // Both conditions count. E_NOTIMPL from a manager whose creator is there is a real failure
      // and is returned; only the one caused by an absent creator is skipped.
      if (hr == E_NOTIMPL && !available(step)) continue;  // not part of this installation
      // The first real failure ends the loop. Managers made by earlier steps are not taken back.
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  // ------------------------------------------------------------ ICDBUpgrade

  ONDREL_DECLARE_ICDBUpgrade

  // ------------------------------------------------------------ IProductCleanup

  ONDREL_DECLARE_IProductCleanup

  // The file manager gets a new file-data manager before its compare and
  // upgrade.
  HRESULT PrepareManager(ICDBManager* manager) {
    Bstr name;
    if (HRESULT hr = manager->get_Name(name.put()); FAILED(hr)) return hr;
    // Managers are told apart by name, without regard to case; for every other manager there is
    // nothing to prepare and the answer is S_OK.
    if (VarBstrCmp(name.get(), Bstr(u"CKBFileManager").get(), 0, NORM_IGNORECASE) != VARCMP_EQ) return S_OK;
    ComPtr<ICKBFileManagerAdmin> admin = orvane::com::query<ICKBFileManagerAdmin>(manager);
    // A file manager without the admin interface cannot be given its store, so preparation fails
    // here rather than letting the compare or upgrade start without one.
    if (!admin) return E_NOINTERFACE;
    ComPtr<ICKBFileDataManager> store;
    if (HRESULT hr = drav::filestore::CreateFileDataManager(store.put()); FAILED(hr)) return hr;
    return admin->PutFileDataManager(store.get());
  }

 private:
  // The field comes in by reference because ensure_op may fill it during this very call; a copy
  // taken at the call would still be empty when copy_to runs.
  template <typename M>
  HRESULT give(M** out, ComPtr<M>& field, HRESULT (CPLEnvironment::*ensure_op)()) {
    // Checked before ensure_op, so that a call with a null output creates no manager.
    if (!out) return fail(E_POINTER, "Output Pointer is NULL");
    *out = nullptr;
    if (HRESULT hr = (this->*ensure_op)(); FAILED(hr)) return hr;
    return field.copy_to(out);
  }

  // Tells LoadManagers whether the creator behind a step is there. It looks only at the constants
  // above and creates nothing.
  bool available(HRESULT (CPLEnvironment::*step)()) const {
    if (step == &CPLEnvironment::EnsureCKBFileManager) return present(kCreateFileManager);
    if (step == &CPLEnvironment::EnsureCKBModelManager) return present(kCreateModelManager);
    if (step == &CPLEnvironment::EnsureCKBFileVersionManager) return present(kCreateFileVersionManager);
    if (step == &CPLEnvironment::EnsureCKBModelVersionManager) return present(kCreateModelVersionManager);
    if (step == &CPLEnvironment::EnsureCKBUserManager) return present(kCreateUserManager);
    if (step == &CPLEnvironment::EnsureCKBSpatialRefManager) return present(kCreateSpatialRefManager);
    if (step == &CPLEnvironment::EnsureCKBDatabaseManager) return present(kCreateDatabaseManager);
    if (step == &CPLEnvironment::EnsureCKBDatasetManager) return present(kCreateDatasetManager);
    if (step == &CPLEnvironment::EnsureMLEntryManager) return present(kCreateMLEntryManager);
    // Any step not named above lands here, so it must be the relationship step. That manager also
    // needs the creators of the two it links: without an entry creator, for example,
    // EnsureMLRelationshipManager passes on E_NOTIMPL from EnsureMLEntryManager, this answers
    // false, and LoadManagers goes on.
    return present(kCreateMLRelationshipManager) && present(kCreateModelVersionManager) &&
           present(kCreateMLEntryManager);
  }

  // This and the Ensure methods like it tie one field to its creator and to the name used in error
  // texts; the work itself is done by ensure.
  HRESULT EnsureCKBFileManager() { return ensure(file_, kCreateFileManager, "CKBFileManager"); }
  HRESULT EnsureCKBModelManager() { return ensure(models_, kCreateModelManager, "CKBModelManager"); }
  HRESULT EnsureCKBFileVersionManager() {
    return ensure(file_versions_, kCreateFileVersionManager, "CKBFileVersionManager");
  }
  HRESULT EnsureCKBModelVersionManager() {
    return ensure(model_versions_, kCreateModelVersionManager, "CKBModelVersionManager");
  }
  HRESULT EnsureCKBUserManager() { return ensure(users_, kCreateUserManager, "CKBUserManager"); }
  HRESULT EnsureCKBSpatialRefManager() {
    return ensure(spatial_refs_, kCreateSpatialRefManager, "CKBSpatialRefManager");
  }
  HRESULT EnsureCKBDatabaseManager() { return ensure(databases_, kCreateDatabaseManager, "CKBDatabaseManager"); }
  HRESULT EnsureCKBDatasetManager() { return ensure(datasets_, kCreateDatasetManager, "CKBDatasetManager"); }
  HRESULT EnsureMLEntryManager() { return ensure(ml_entries_, kCreateMLEntryManager, "MLEntryManager"); }
  // Makes the two linked managers first, if need be, and passes on their failure unchanged. Asking
  // for this manager alone therefore also brings those two into being.
  HRESULT EnsureMLRelationshipManager() {
    if (ml_relationships_) return S_OK;
    if (HRESULT hr = EnsureCKBModelVersionManager(); FAILED(hr)) return hr;
    if (HRESULT hr = EnsureMLEntryManager(); FAILED(hr)) return hr;
    if (!present(kCreateMLRelationshipManager))
      return fail(E_NOTIMPL, "The MLRelationshipManager is not available in this installation");
    if (HRESULT hr = kCreateMLRelationshipManager(model_versions_.get(), ml_entries_.get(), environment_,
                                                  ml_relationships_.put());
        FAILED(hr)) {
      // Emptied so that the next call tries again; a field left filled would make the test at the
      // top return S_OK for a manager that was never completed.
      ml_relationships_ = nullptr;
      return hr;
    }
    if (!managers_) return E_POINTER;
    // This manager does not pass through ensure, so the method enters it in the collection itself.
    return managers_->Add(ml_relationships_.get());
  }

  // The library user whose login (domain, a backslash and the user name,
  // upper-cased) is the current one; a login that matches nobody keeps the
  // user found before.
  HRESULT ResolveCurrentUser() {
    // The user manager must exist already; get_CurrentUser calls EnsureCKBUserManager before
    // coming here.
    if (!users_) return E_POINTER;
    // Failures raised inside the lambda end at this boundary and reach the caller as an HRESULT.
    return orvane::com::boundary({IPLEnvironment::iid, kProgId}, [&] {
      ComPtr<ICKBUserCollection> all;
      orvane::com::raise_failed(users_->GetAll(all.put()));
      Bstr name, domain;
      orvane::com::raise_failed(CDRAVUtils::System_GetUser(name.put()));
      orvane::com::raise_failed(user_domain(domain));
      // With domain "Office" and account "jdoe" this gives "Office\jdoe", which is upper-cased to
      // "OFFICE\JDOE" for the comparison.
      std::u16string login = std::u16string(domain.view()) + u"\\" + std::u16string(name.view());
      utils::wide_string wanted(login);
      wanted.to_upper();
      LONG count = 0;
      orvane::com::raise_failed(all->get_Count(&count));
      for (LONG i = 0; i < count; ++i) {
        ComPtr<ICKBUser> user;
        orvane::com::raise_failed(all->Item(i, user.put()));
        if (!user) continue;
        Bstr stored;
        orvane::com::raise_failed(user->get_UserName(stored.put()));
        // The stored name is upper-cased in the same way as the login, so the table may hold it in
        // any mix of cases.
        utils::wide_string upper(std::u16string(stored.view()));
        upper.to_upper();
        if (upper.compare(wanted) == 0) {
          current_user_ = user;
          // The first match in collection order wins; further users with the same login are not
          // looked at.
          break;
        }
      }
      return S_OK;
    });
  }

  // Brings the environment's own schema up to date: picks the first document by the recorded
  // version, applies that one and those after it in order, removes the retired table and records
  // the new version last. A failure on the way leaves the version record as it was, so the next
  // upgrade starts from the same place.
  HRESULT UpgradeChain(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL is_ckb) {
    UINT count = 0;
    cdbVOCompare answer = cdbVOCEqual;
    if (HRESULT hr = CompareOwnVersion(CLSID_PLEnvironment, environment_, registry, &count, &answer); FAILED(hr))
      return hr;
    // Only an older schema is worked on; for an equal or newer one neither the tables nor the
    // version record are touched.
    if (answer != cdbVOCOlder) return S_OK;
    ComPtr<ICDBToolVersion> record;
    if (HRESULT hr = drav::cdb::GetOwnToolVersion(CLSID_PLEnvironment, registry, record.put()); FAILED(hr)) return hr;
    // Without a version record the chain starts at index 0, and all four documents are applied.
    std::size_t first = 0;
    bool retired_only = false, none = false;
    if (record) {
      tagCDBVersionData v{};
      if (HRESULT hr = record->get_Version(&v); FAILED(hr)) return hr;
      ComPtr<IProductEnvironmentAdmin> admin = orvane::com::value_or_empty<ComPtr<IProductEnvironmentAdmin>>(
          [&] { return orvane::com::query<IProductEnvironmentAdmin>(environment_); });
      // The version text comes from the environment's internal interface; without it the starting
      // step cannot be chosen, so the upgrade stops before anything is changed.
      if (!admin) return E_POINTER;
      Bstr text;
      if (HRESULT hr = admin->GetVersionText(v.Major, v.Minor, v.Edition, v.Revision, text.put()); FAILED(hr))
        return hr;
      const std::u16string t(text.view());
      if (t == u"92.640.2.0")
        first = 1;
      else if (t == u"92.640.3.0")
        first = 2;
      else if (t == u"9.3.0.0" || t == u"9.3.0.1095" || t == u"9.3.0.1106")
        first = 3;
      else if (t == u"9.3.0.1154")
        retired_only = true;
      else
        none = true;
    }
    // At 9.3.0.1154 no document remains and only the retired table is dealt with. A version text
    // outside the list runs neither kind of step.
    if (!none) {
      if (!retired_only)
        for (std::size_t i = first; i < kAllSteps.size(); ++i)
          if (HRESULT hr = DocumentStep(kAllSteps[i], workspace); FAILED(hr)) return hr;
      // Runs after the documents, and also when there were none left to apply.
      if (HRESULT hr = RetiredTableStep(workspace, is_ckb); FAILED(hr)) return hr;
    }
    return RecordEnvironmentVersion(CLSID_PLEnvironment, environment_, registry);
  }

  // A step whose document is not installed fails the upgrade: the version
  // is recorded only when every step has been applied.
  HRESULT DocumentStep(const std::u16string& version, IWorkspace* workspace) {
    std::u16string path;
    if (HRESULT hr = GetSchemaDocumentPath(kSchemaFolder, u"\\CKB_Upgrade_" + version, path); FAILED(hr)) return hr;
    HRESULT hr = ImportSchemaDocument(path, workspace, VARIANT_TRUE, environment_);
    // S_FALSE is a success code, so the FAILED test in UpgradeChain would let it through and the
    // version would be recorded with a step left out. It is turned into a real error here, with
    // the path in its text.
    if (hr == S_FALSE) {
      const std::string text = "The schema upgrade document " + orvane::com::to_utf8(path) + " is not installed";
      return fail(ERROR_FILE_NOT_FOUND_HR, text.c_str());
    }
    return hr;
  }

  HRESULT RetiredTableStep(IWorkspace* workspace, VARIANT_BOOL is_ckb) {
    // The table is looked for only when the caller marks the workspace with is_ckb; otherwise the
    // step has nothing to do.
    if (is_ckb == VARIANT_FALSE) return S_OK;
    ComPtr<ITable> table;
    // A table that does not open counts as gone already, so the step succeeds on a workspace that
    // never had it and when an upgrade is repeated.
    if (FAILED(CDRAVUtils::Workspace_OpenTable(workspace, Bstr(u"PN_PUBLISH"), table.put())) || !table) return S_OK;
    return orvane::com::boundary({IPLEnvironment::iid, kProgId}, [&] {
      ComPtr<IDataset> dataset = orvane::com::query<IDataset>(table.get());
      ComPtr<IName> full;
      if (dataset) orvane::com::raise_failed(dataset->get_FullName(full.put()));
      ComPtr<IDatasetName> name = orvane::com::query<IDatasetName>(full.get());
      ComPtr<IFeatureWorkspaceManage> manage = orvane::com::query<IFeatureWorkspaceManage>(workspace);
      // Deletion needs both the table's dataset name and a workspace that can manage its datasets;
      // if either is missing, the upgrade fails before the version is recorded.
      if (!name || !manage) return E_NOINTERFACE;
      table = nullptr;
      return manage->DeleteByName(name.get());
    });
  }

  // Gives up this object's own references, so that the Ensure methods start afresh. A manager that
  // a caller still holds lives on. A new manager field has to be cleared here as well.
  void drop_managers() {
    ml_entries_ = nullptr;
    ml_relationships_ = nullptr;
    file_versions_ = nullptr;
    file_ = nullptr;
    model_versions_ = nullptr;
    models_ = nullptr;
    spatial_refs_ = nullptr;
    databases_ = nullptr;
    users_ = nullptr;
    datasets_ = nullptr;
  }

  // Null until a login has matched a library user for the first time.
  ComPtr<ICKBUser> current_user_;
  ComPtr<IMLEntryManager> ml_entries_;
  ComPtr<IMLRelationshipManager> ml_relationships_;
  ComPtr<ICKBFileVersionManager> file_versions_;
  ComPtr<ICKBFileManager> file_;
  ComPtr<ICKBModelVersionManager> model_versions_;
  ComPtr<ICKBModelManager> models_;
  ComPtr<ICKBSpatialRefManager> spatial_refs_;
  ComPtr<ICKBDatabaseManager> databases_;
  ComPtr<ICKBUserManager> users_;
  ComPtr<ICKBDatasetManager> datasets_;
};

// The user is looked up again on each call, so a change in the user table shows at the next call.
// The user manager comes first because the lookup reads its collection.
HRESULT CPLEnvironment::get_CurrentUser(ICKBUser** user) {
  if (!user) return fail(E_POINTER, "Output Pointer is NULL");
  *user = nullptr;
  if (HRESULT hr = EnsureCKBUserManager(); FAILED(hr)) return hr;
  if (HRESULT hr = ResolveCurrentUser(); FAILED(hr)) return hr;
  return current_user_.copy_to(user);
}

// The typed getters differ only in the field and the Ensure method they hand to give; the null
// check, the creation on first need and the copy to the caller are done there.
HRESULT CPLEnvironment::get_CKBFileManager(ICKBFileManager** out) {
  return give(out, file_, &CPLEnvironment::EnsureCKBFileManager);
}

HRESULT CPLEnvironment::get_CKBFileVersionManager(ICKBFileVersionManager** out) {
  return give(out, file_versions_, &CPLEnvironment::EnsureCKBFileVersionManager);
}

HRESULT CPLEnvironment::get_CKBModelManager(ICKBModelManager** out) {
  return give(out, models_, &CPLEnvironment::EnsureCKBModelManager);
}

HRESULT CPLEnvironment::get_CKBModelVersionManager(ICKBModelVersionManager** out) {
  return give(out, model_versions_, &CPLEnvironment::EnsureCKBModelVersionManager);
}

HRESULT CPLEnvironment::get_CKBSpatialRefManager(ICKBSpatialRefManager** out) {
  return give(out, spatial_refs_, &CPLEnvironment::EnsureCKBSpatialRefManager);
}

HRESULT CPLEnvironment::get_CKBDatabaseManager(ICKBDatabaseManager** out) {
  return give(out, databases_, &CPLEnvironment::EnsureCKBDatabaseManager);
}

HRESULT CPLEnvironment::get_CKBUserManager(ICKBUserManager** out) {
  return give(out, users_, &CPLEnvironment::EnsureCKBUserManager);
}

HRESULT CPLEnvironment::get_CKBDatasetManager(ICKBDatasetManager** out) {
  return give(out, datasets_, &CPLEnvironment::EnsureCKBDatasetManager);
}

HRESULT CPLEnvironment::get_MLEntryManager(IMLEntryManager** out) {
  return give(out, ml_entries_, &CPLEnvironment::EnsureMLEntryManager);
}

// The first call may create three managers, since the model version and entry managers have to
// exist before the relationship manager.
HRESULT CPLEnvironment::get_MLRelationshipManager(IMLRelationshipManager** out) {
  return give(out, ml_relationships_, &CPLEnvironment::EnsureMLRelationshipManager);
}

// The mapper is not an object of its own: it is the IMLMapper interface of the relationship
// manager, which is created first if need be. The reference passes to the caller.
HRESULT CPLEnvironment::get_MLMapper(IMLMapper** out) {
  if (!out) return fail(E_POINTER, "Output Pointer is NULL");
  *out = nullptr;
  if (HRESULT hr = EnsureMLRelationshipManager(); FAILED(hr)) return hr;
  return orvane::com::boundary({IPLEnvironment::iid, kProgId}, [&] {
    *out = orvane::com::query<IMLMapper>(ml_relationships_.get()).detach();
    return S_OK;
  });
}

HRESULT CPLEnvironment::Compare(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL is_ckb,
                                UINT* count, cdbVOCompare* compare) {
  if (!count || !compare) return fail(E_POINTER, "Output Pointer is NULL");
  if (!registry) return fail(E_POINTER, "Output Pointer is NULL");
  return EnvironmentCompare(workspace, registry, is_ckb, count, compare);
}

// The order matters: the environment's tool-version record is migrated before UpgradeChain reads
// it, and the environment's own schema is finished before the managers upgrade theirs. The error
// output starts as unknown and becomes none only after all three stages have succeeded, so an
// early return never reports success through it.
HRESULT CPLEnvironment::Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL is_ckb,
                ITrackCancel* track_cancel, cdbUpgradeError* error) {
  if (!error) return E_POINTER;
  *error = cdbUEUnknown;
  if (!registry) return E_POINTER;
  if (HRESULT hr = drav::cdb::MigrateEnvironmentToolVersion(registry, id_.get()); FAILED(hr)) return hr;
  if (HRESULT hr = UpgradeChain(workspace, registry, is_ckb); FAILED(hr)) return hr;
  if (HRESULT hr = UpgradeManagers(workspace, registry, VARIANT_TRUE, track_cancel, error); FAILED(hr)) return hr;
  *error = cdbUENone;
  return S_OK;
}

HRESULT CPLEnvironment::Cleanup(ITrackCancel* track_cancel, IBSTRArray** results) {
  if (!results) return fail(E_POINTER, "Output Pointer is NULL");
  *results = nullptr;
  return orvane::com::boundary({IPLEnvironment::iid, kProgId}, [&] {
    // Creates the managers that nobody has asked for yet; otherwise the report would cover only
    // those that happen to have been used.
    orvane::com::raise_failed(LoadManagers());
    ComPtr<IBSTRArray> all;
    orvane::com::raise_failed(
        CoCreateInstance(CLSID_BSTRArray, nullptr, CLSCTX_INPROC_SERVER, IBSTRArray::iid, all.put_void()));
    orvane::com::raise_failed(for_each_manager([&](ICDBManager* m) -> HRESULT {
      ComPtr<IProductCleanup> cleanup = orvane::com::query<IProductCleanup>(m);
      // Clean-up is optional for a manager; one without the interface adds nothing to the report
      // and does not stop the others.
      if (!cleanup) return S_OK;
      ComPtr<IBSTRArray> part;
      if (HRESULT hr = cleanup->Cleanup(track_cancel, part.put()); FAILED(hr)) return hr;
      // A manager that reports success must also hand over an array, even an empty one; a null
      // array ends the whole clean-up with an error.
      if (!part) return fail(E_POINTER, "Output Pointer is NULL");
      LONG n = 0;
      orvane::com::raise_failed(part->get_Count(&n));
      for (LONG i = 0; i < n; ++i) {
        Bstr text;
        orvane::com::raise_failed(part->GetString(i, text.put()));
        // The reports are joined into one flat list, manager by manager and in each report's own
        // order: two lines from one and three from the next give five entries. The list is handed
        // out only at the end, so after a failure the caller gets null and no partial report,
        // although clean-up already done by earlier managers stays done.
        orvane::com::raise_failed(all->AddString(text.get()));
      }
      return S_OK;
    }));
    *results = all.detach();
    return S_OK;
  });
}

// The class is defined only in this source file, so callers get an environment through this
// function, as the interface that riid asks for.
HRESULT CreatePLEnvironment(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CPLEnvironment>(outer, riid, ppv);
}

}  // namespace drav::environments
