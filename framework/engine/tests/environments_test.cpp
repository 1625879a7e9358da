// The product environments and their domain environments through the
// registered library: schema compare and upgrade on a new GeoPackage
// workspace, the persisted workspace, tables, events, the components'
// shut-down, and the domain environments without the managers of
// subsystems that are not part of this installation.
#include <sqlite3.h>

#include <set>
#include <string>
#include <vector>

#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/os/registry.h>
#include <orvane/os/system.h>

#include <Ondrel/core.h>
#include <Ondrel/cdb.h>
#include <Ondrel/framework.h>
#include <Ondrel/library.h>
#include <Ondrel/mapping.h>

#include "engine_test_support.h"
#include "orvane/com/boundary.h"

namespace drav::engine::testing {
namespace {

class Environments : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    start_framework();
    if (HasFatalFailure()) return;
  }

  ComPtr<IWorkspace> new_workspace(const char* name) {
    auto factory = create<IWorkspaceFactory>(CLSID_PersonalGeodatabaseWorkspaceFactory);
    ComPtr<IWorkspaceName> created;
    EXPECT_HR(S_OK, factory->Create(Bstr(dir_.string()), Bstr(name), nullptr, 0, created.put()));
    ComPtr<IWorkspace> workspace;
    EXPECT_HR(S_OK, factory->OpenFromFile(Bstr((dir_ / name).string()), 0, workspace.put()));
    return workspace;
  }

  static ComPtr<ICDBUpgrade> upgrade_of(IUnknown* environment) {
    return orvane::com::query<ICDBUpgrade>(environment);
  }

  // Runs one statement on a workspace file with SQLite.
  static void sql(const fs::path& file, const std::string& statement) {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(file.c_str(), &db));
    // Waits for the write lock as another program would: a save's copy of
    // the log into the file holds it for a moment after the save returns.
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error)) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }

};

TEST_F(Environments, CompareSaysOlderUpgradeCreatesTheSchemaThenCompareSaysEqual) {
  ComPtr<IWorkspace> workspace = new_workspace("Library.mdb");
  auto upgrade = upgrade_of(library_.get());
  UINT count = 99;
  cdbVOCompare answer = cdbVOCEqual;
  ASSERT_HR(S_OK, upgrade->Compare(workspace.get(), nullptr, VARIANT_TRUE, &count, &answer));
  EXPECT_EQ(cdbVOCOlder, answer);
  EXPECT_EQ(1u, count);
  cdbUpgradeError error = cdbUEUnknown;
  ASSERT_HR(S_OK, upgrade->Upgrade(workspace.get(), nullptr, VARIANT_TRUE, nullptr, &error));
  EXPECT_EQ(cdbUENone, error);
  ASSERT_HR(S_OK, upgrade->Compare(workspace.get(), nullptr, VARIANT_TRUE, &count, &answer));
  EXPECT_EQ(cdbVOCEqual, answer);
  EXPECT_EQ(0u, count);

  // Argument checks.
  EXPECT_HR(E_INVALIDARG, upgrade->Compare(workspace.get(), nullptr, VARIANT_FALSE, &count, &answer));
  EXPECT_EQ(u"Incorrect Boolean", orvane::com::current_error_description());
  EXPECT_HR(DISP_E_EXCEPTION, upgrade->Compare(nullptr, nullptr, VARIANT_TRUE, &count, &answer));
  EXPECT_EQ(u"Input IWorkspace is Null", orvane::com::current_error_description());
  EXPECT_HR(E_POINTER, upgrade->Upgrade(workspace.get(), nullptr, VARIANT_TRUE, nullptr, nullptr));

  // The production database on its own workspace.
  ComPtr<IProductionDatabase> database;
  ASSERT_HR(S_OK, framework_->get_ProductionDatabase(database.put()));
  ComPtr<IWorkspace> production = new_workspace("Production.mdb");
  auto pd = upgrade_of(database.get());
  EXPECT_HR(E_INVALIDARG, pd->Compare(production.get(), nullptr, VARIANT_TRUE, &count, &answer));
  ASSERT_HR(S_OK, pd->Upgrade(production.get(), nullptr, VARIANT_FALSE, nullptr, &error));
  ASSERT_HR(S_OK, pd->Compare(production.get(), nullptr, VARIANT_FALSE, &count, &answer));
  EXPECT_EQ(cdbVOCEqual, answer);
}

TEST_F(Environments, AnUpgradeStepWhoseDocumentIsNotInstalledFailsAndRecordsNothing) {
  ComPtr<IWorkspace> workspace = new_workspace("Old.mdb");
  auto upgrade = upgrade_of(library_.get());
  cdbUpgradeError error = cdbUEUnknown;
  ASSERT_HR(S_OK, upgrade->Upgrade(workspace.get(), nullptr, VARIANT_TRUE, nullptr, &error));
  // A library of an early version: the chain needs the 9.3.0.0 document.
  const std::string pl = "{05F01A95-3D9B-49DF-8856-4729E9A9E341}";
  sql(dir_ / "Old.mdb",
      "UPDATE CKB_TOOLVERSION SET MAJOR = 92, MINOR = 640, EDITION = 3, REVISION = 0 WHERE CLSID = '" + pl + "'");
  ComPtr<IExtension> host = orvane::com::query<IExtension>(framework_.get());
  library_ = nullptr;
  ASSERT_HR(S_OK, host->Startup(nullptr));  // fresh environments, nothing cached
  ASSERT_HR(S_OK, framework_->get_ProductLibrary(library_.put()));
  upgrade = upgrade_of(library_.get());
  UINT count = 0;
  cdbVOCompare answer = cdbVOCEqual;
  ASSERT_HR(S_OK, upgrade->Compare(workspace.get(), nullptr, VARIANT_TRUE, &count, &answer));
  EXPECT_EQ(cdbVOCOlder, answer);
  EXPECT_HR(ERROR_FILE_NOT_FOUND_HR, upgrade->Upgrade(workspace.get(), nullptr, VARIANT_TRUE, nullptr, &error));
  EXPECT_NE(std::u16string::npos, orvane::com::current_error_description().find(u"CKB_Upgrade_9.3.0.0_GX.xml"));
  EXPECT_EQ(cdbUEUnknown, error);
  ASSERT_HR(S_OK, upgrade->Compare(workspace.get(), nullptr, VARIANT_TRUE, &count, &answer));
  EXPECT_EQ(cdbVOCOlder, answer);  // the record still says 92.640.3.0
}

TEST_F(Environments, TablesAndQualifiedNames) {
  EXPECT_HR(E_POINTER, library_->BuildQualifiedTableName(Bstr(u"CKB_FILE"), nullptr));
  EXPECT_EQ(u"CKB Workspace is NULL", orvane::com::current_error_description());
  ComPtr<IWorkspace> workspace = new_workspace("Tables.mdb");
  cdbUpgradeError error = cdbUEUnknown;
  ASSERT_HR(S_OK, upgrade_of(library_.get())->Upgrade(workspace.get(), nullptr, VARIANT_TRUE, nullptr, &error));
  ASSERT_HR(S_OK, library_->Initialize(Bstr(u""), workspace.get()));
  Bstr qualified;
  ASSERT_HR(S_OK, library_->BuildQualifiedTableName(Bstr(u"CKB_FILE"), qualified.put()));
  EXPECT_EQ(u"CKB_FILE", qualified.view());
  VARIANT_BOOL exists = VARIANT_FALSE;
  ASSERT_HR(S_OK, library_->TableExists(Bstr(u"ckb_file"), &exists));
  EXPECT_EQ(VARIANT_TRUE, exists);
  EXPECT_HR(E_INVALIDARG, library_->TableExists(Bstr(u""), &exists));
  EXPECT_EQ(u"Input Name is NULL or of length 0.", orvane::com::current_error_description());
  ComPtr<ITable> table;
  EXPECT_HR(S_FALSE, library_->OpenTable(Bstr(u"NO_SUCH_TABLE"), table.put()));
  EXPECT_FALSE(table);
  ASSERT_HR(S_OK, library_->OpenTable(Bstr(u"CKB_TOOLVERSION"), table.put()));
  EXPECT_TRUE(table);
  VARIANT_BOOL editable = VARIANT_FALSE;
  ASSERT_HR(S_OK, library_->get_Editable(&editable));
  EXPECT_EQ(VARIANT_TRUE, editable);
  BSTR owner = reinterpret_cast<BSTR>(1);
  ASSERT_HR(S_OK, library_->get_Owner(&owner));
  EXPECT_EQ(nullptr, owner);  // an empty owner is a null string
  ComPtr<ICDBToolVersionManager> registry;
  ASSERT_HR(S_OK, library_->get_ToolVersionManager(registry.put()));
  EXPECT_TRUE(registry);
}

TEST_F(Environments, ThePersistedWorkspaceIsReopenedOrForgotten) {
  ComPtr<IWorkspace> workspace = new_workspace("Kept.mdb");
  cdbUpgradeError error = cdbUEUnknown;
  ASSERT_HR(S_OK, upgrade_of(library_.get())->Upgrade(workspace.get(), nullptr, VARIANT_TRUE, nullptr, &error));
  ASSERT_HR(S_OK, library_->Initialize(Bstr(u"OWNER"), workspace.get()));
  ASSERT_HR(S_OK, library_->Save());
  workspace = nullptr;
  {
    auto store = create<IPropertyManager>(CLSID_PropertyManager);
    Bstr owner;
    ASSERT_HR(S_OK, store->GetStringProperty(Bstr(u"CDB PROPERTIES"), Bstr(u"CKB OWNER"), owner.put()));
    EXPECT_EQ(u"OWNER", owner.view());
    VARIANT_BOOL exists = VARIANT_FALSE;
    ASSERT_HR(S_OK, store->DoesPropertyExist(Bstr(u"CDB PROPERTIES"), Bstr(u"CKB OWNER"), &exists));
    EXPECT_EQ(VARIANT_TRUE, exists);
  }

  auto reopened = [&]() -> ComPtr<IWorkspace> {
    auto extension = create<IExtension>(CLSID_DRAVFrameworkEngineExtension);
    EXPECT_HR(S_OK, extension->Startup(nullptr));
    ComPtr<IProductLibrary> library;
    EXPECT_HR(S_OK, orvane::com::query<IFrameworkExtension>(extension.get())->get_ProductLibrary(library.put()));
    ComPtr<IWorkspace> w;
    EXPECT_HR(S_OK, library->get_Workspace(w.put()));
    if (w) {
      Bstr owner;
      EXPECT_HR(S_OK, library->get_Owner(owner.put()));
      EXPECT_EQ(u"OWNER", owner.view());
    }
    (void)extension->Shutdown();
    return w;
  };
  ComPtr<IWorkspace> again = reopened();
  ASSERT_TRUE(again);
  Bstr path;
  ASSERT_HR(S_OK, again->get_PathName(path.put()));
  EXPECT_NE(std::u16string::npos, path.view().find(u"Kept.mdb"));
  again = nullptr;

  // The workspace lost its tool-version table: dropped and forgotten.
  {
    auto factory = create<IWorkspaceFactory>(CLSID_PersonalGeodatabaseWorkspaceFactory);
    ComPtr<IWorkspace> w;
    ASSERT_HR(S_OK, factory->OpenFromFile(Bstr((dir_ / "Kept.mdb").string()), 0, w.put()));
    ComPtr<ITable> table;
    ASSERT_HR(S_OK, orvane::com::query<IFeatureWorkspace>(w.get())->OpenTable(Bstr(u"CKB_TOOLVERSION"), table.put()));
    ComPtr<IDataset> dataset = orvane::com::query<IDataset>(table.get());
    table = nullptr;
    ASSERT_HR(S_OK, dataset->Delete());
  }
  EXPECT_FALSE(reopened());
  EXPECT_FALSE(reopened());

  // A persisted workspace that no longer exists: no workspace, no failure.
  ComPtr<IWorkspace> gone = new_workspace("Gone.mdb");
  ASSERT_HR(S_OK, upgrade_of(library_.get())->Upgrade(gone.get(), nullptr, VARIANT_TRUE, nullptr, &error));
  ASSERT_HR(S_OK, library_->Initialize(Bstr(u"OWNER"), gone.get()));
  ASSERT_HR(S_OK, library_->Save());
  gone = nullptr;
  ASSERT_HR(S_OK, library_->Initialize(nullptr, nullptr));  // lets go of the file
  fs::remove(dir_ / "Gone.mdb");
  EXPECT_FALSE(reopened());
  // The current versions that depended on it are emptied.
  auto store = create<IPropertyManager>(CLSID_PropertyManager);
  Bstr version(u"x");
  ASSERT_HR(S_OK,
            store->GetStringProperty(Bstr(u"PCAT PROPERTIES"), Bstr(u"PCAT CURRENT CLASS VERSION"), version.put()));
  EXPECT_EQ(u"", version.view());
}

// Shutdown commits the components' work and lets their managers go; a Save
// after it still persists the connection and succeeds, and the components
// store again once they are initialised again.
TEST_F(Environments, SaveAfterShutdownPersistsTheConnection) {
  ComPtr<IWorkspace> workspace = new_workspace("Shut.mdb");
  cdbUpgradeError error = cdbUEUnknown;
  ASSERT_HR(S_OK, upgrade_of(library_.get())->Upgrade(workspace.get(), nullptr, VARIANT_TRUE, nullptr, &error));
  ASSERT_HR(S_OK, library_->Initialize(Bstr(u"OWNER"), workspace.get()));
  ASSERT_HR(S_OK, library_->Save());
  ASSERT_HR(S_OK, library_->Shutdown());
  ASSERT_HR(S_OK, library_->put_AutoUpdate(VARIANT_FALSE));
  EXPECT_HR(S_OK, library_->Save());
  auto store = create<IPropertyManager>(CLSID_PropertyManager);
  VARIANT_BOOL value = VARIANT_TRUE;
  ASSERT_HR(S_OK, store->GetBooleanProperty(Bstr(u"CDB PROPERTIES"), Bstr(u"AUTO UPDATE"), &value));
  EXPECT_EQ(VARIANT_FALSE, value);

  ASSERT_HR(S_OK, library_->Initialize(Bstr(u"OWNER"), workspace.get()));
  ComPtr<IComponent> component;
  ASSERT_HR(S_OK, library_->FindComponentByName(Bstr(u"PLEnvironment"), component.put()));
  ComPtr<IPLEnvironment> pl = orvane::com::query<IPLEnvironment>(component.get());
  ComPtr<ICKBUserManager> users;
  ASSERT_HR(S_OK, pl->get_CKBUserManager(users.put()));
  ComPtr<ICKBUser> user;
  ASSERT_HR(S_OK, users->CreateUser(Bstr(u"Eve"), nullptr, Bstr(u"CORP\\eve"), Bstr(u""), Bstr(u""), user.put()));
  EXPECT_HR(S_OK, library_->Save());
  ComPtr<ITable> table;
  ASSERT_HR(S_OK, library_->OpenTable(Bstr(u"CKB_USER"), table.put()));
  LONG rows = 0;
  ASSERT_HR(S_OK, table->RowCount(nullptr, &rows));
  EXPECT_EQ(1, rows);  // stored by the Save
}

// A session that starts with a persisted library and is given a new
// workspace works on the new one: the persisted library, opened on first
// use, must not take its place (the new one then looked current and was
// left without tables).
TEST_F(Environments, AGivenWorkspaceSupersedesThePersistedOne) {
  ComPtr<IWorkspace> first = new_workspace("First.mdb");
  cdbUpgradeError error = cdbUEUnknown;
  ASSERT_HR(S_OK, upgrade_of(library_.get())->Upgrade(first.get(), nullptr, VARIANT_TRUE, nullptr, &error));
  ASSERT_HR(S_OK, library_->Initialize(nullptr, first.get()));
  ASSERT_HR(S_OK, library_->Save());
  first = nullptr;
  ASSERT_HR(S_OK, library_->Initialize(nullptr, nullptr));

  auto extension = create<IExtension>(CLSID_DRAVFrameworkEngineExtension);
  ASSERT_HR(S_OK, extension->Startup(nullptr));
  ComPtr<IProductLibrary> library;
  ASSERT_HR(S_OK, orvane::com::query<IFrameworkExtension>(extension.get())->get_ProductLibrary(library.put()));
  ComPtr<IWorkspace> second = new_workspace("Second.mdb");
  auto upgrade = upgrade_of(library.get());
  UINT count = 0;
  cdbVOCompare answer = cdbVOCEqual;
  ASSERT_HR(S_OK, upgrade->Compare(second.get(), nullptr, VARIANT_TRUE, &count, &answer));
  EXPECT_EQ(cdbVOCOlder, answer);
  ASSERT_HR(S_OK, upgrade->Upgrade(second.get(), nullptr, VARIANT_TRUE, nullptr, &error));
  ASSERT_HR(S_OK, library->Initialize(nullptr, second.get()));
  ComPtr<IWorkspace> current;
  ASSERT_HR(S_OK, library->get_Workspace(current.put()));
  Bstr path;
  ASSERT_HR(S_OK, current->get_PathName(path.put()));
  EXPECT_NE(std::u16string::npos, path.view().find(u"Second.mdb"));
  VARIANT_BOOL exists = VARIANT_FALSE;
  ASSERT_HR(S_OK, library->TableExists(Bstr(u"CKB_FILE"), &exists));
  EXPECT_EQ(VARIANT_TRUE, exists) << "the new workspace got the library's tables";
  current = nullptr;
  second = nullptr;
  library = nullptr;
  (void)extension->Shutdown();
}

// A sink of the product library's events.
class Sink final : public ComObject<Sink, IPLEvents> {
 public:
  HRESULT OnPLWorkspaceChanged() override {
    ++calls;
    return S_OK;
  }
  int calls = 0;
};

TEST_F(Environments, WorkspaceChangesAreAnnouncedUnlessSuppressed) {
  auto sink = orvane::com::make_object<Sink>();
  auto container = orvane::com::query<IConnectionPointContainer>(library_.get());
  ASSERT_TRUE(container);
  ComPtr<IConnectionPoint> point;
  ASSERT_HR(S_OK, container->FindConnectionPoint(IPLEvents::iid, point.put()));
  DWORD cookie = 0;
  ASSERT_HR(S_OK, point->Advise(sink.get(), &cookie));
  ASSERT_HR(S_OK, library_->Initialize(nullptr, nullptr));
  EXPECT_EQ(1, sink->calls);
  ASSERT_HR(S_OK, orvane::com::query<IDRAVSuppressEvents>(library_.get())->put_SuppressEvents(VARIANT_TRUE));
  ASSERT_HR(S_OK, library_->Initialize(nullptr, nullptr));
  EXPECT_EQ(1, sink->calls);
  ASSERT_HR(S_OK, point->Unadvise(cookie));
}

TEST_F(Environments, TheLibraryEnvironmentWithoutManagersOfThisInstallation) {
  // The managers that are part of this installation need a library.
  ComPtr<IWorkspace> workspace = new_workspace("Managers.mdb");
  cdbUpgradeError error = cdbUEUnknown;
  ASSERT_HR(S_OK, upgrade_of(library_.get())->Upgrade(workspace.get(), nullptr, VARIANT_TRUE, nullptr, &error));
  ASSERT_HR(S_OK, library_->Initialize(Bstr(u""), workspace.get()));
  ComPtr<IComponent> component;
  ASSERT_HR(S_OK, library_->FindComponentByName(Bstr(u"plenvironment"), component.put()));
  ComPtr<IPLEnvironment> pl = orvane::com::query<IPLEnvironment>(component.get());
  ASSERT_TRUE(pl);
  Bstr id;
  ASSERT_HR(S_OK, pl->get_ID(id.put()));
  EXPECT_EQ(u"{05F01A95-3D9B-49DF-8856-4729E9A9E341}", id.view());

  ComPtr<IMLEntryManager> entries;
  EXPECT_HR(S_OK, pl->get_MLEntryManager(entries.put()));
  EXPECT_TRUE(entries);
  EXPECT_HR(E_POINTER, pl->get_CKBFileManager(nullptr));
  EXPECT_EQ(u"Output Pointer is NULL", orvane::com::current_error_description());

  // The collection holds the managers there are, and only those.
  ComPtr<IProductManagerCollection> managers;
  ASSERT_HR(S_OK, pl->get_Managers(managers.put()));
  LONG count = -1;
  ASSERT_HR(S_OK, managers->get_Count(&count));
  std::set<std::u16string> names;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ICDBManager> m;
    ASSERT_HR(S_OK, managers->Item(i, m.put()));
    Bstr name;
    ASSERT_HR(S_OK, m->get_Name(name.put()));
    names.insert(name.str());
  }
  EXPECT_TRUE(names.count(u"CKBDatasetManager"));
  EXPECT_TRUE(names.count(u"CKBFileManager"));
  EXPECT_TRUE(names.count(u"CKBFileVersionManager"));
  EXPECT_TRUE(names.count(u"CKBUserManager"));
  EXPECT_TRUE(names.count(u"CKBSpatialRefManager"));
  EXPECT_TRUE(names.count(u"CKBDatabaseManager"));
  EXPECT_TRUE(names.count(u"MLEntryManager"));
  ComPtr<IComponent> manager;
  ASSERT_HR(S_OK, pl->FindComponentByName(Bstr(u"NoSuchManager"), manager.put()));
  EXPECT_FALSE(manager);
  // Through the product library: S_OK and null as well.
  ASSERT_HR(S_OK, library_->FindComponentByName(Bstr(u"NoSuchManager"), manager.put()));
  EXPECT_FALSE(manager);
  ASSERT_HR(S_OK, library_->FindComponentByName(Bstr(u"CKBDatasetManager"), manager.put()));
  EXPECT_TRUE(manager);
  manager = nullptr;

  // A new library: every clean-up reports nothing deleted.
  ComPtr<IBSTRArray> results;
  ASSERT_HR(S_OK, library_->Cleanup(nullptr, results.put()));
  std::vector<std::u16string> lines;
  ASSERT_HR(S_OK, results->get_Count(&count));
  for (LONG i = 0; i < count; ++i) {
    Bstr line;
    results->GetString(i, line.put());
    lines.emplace_back(line.view());
  }
  const std::set<std::u16string> reported(lines.begin(), lines.end());
  EXPECT_TRUE(reported.count(u"0 unused Product Library file(s) were deleted."));
  EXPECT_TRUE(reported.count(u"0 unused Product Library file version(s) were deleted."));
  EXPECT_TRUE(reported.count(u"0 unused Product Library spatial reference(s) were deleted."));
  EXPECT_TRUE(reported.count(u"0 unused Product Library database(s) were deleted."));
  EXPECT_HR(S_OK, pl->Store());
  EXPECT_HR(S_OK, pl->Shutdown());
  EXPECT_HR(E_POINTER, pl->Shutdown());  // the collection went with the first
}

// The library's current user: the first user, in listing order, whose
// account is the login (domain, backslash, user name) in any letter case.
TEST_F(Environments, TheCurrentUserIsTheFirstLibraryUserOfTheLogin) {
  ComPtr<IWorkspace> workspace = new_workspace("Users.mdb");
  cdbUpgradeError error = cdbUEUnknown;
  ASSERT_HR(S_OK, upgrade_of(library_.get())->Upgrade(workspace.get(), nullptr, VARIANT_TRUE, nullptr, &error));
  ASSERT_HR(S_OK, library_->Initialize(Bstr(u""), workspace.get()));
  ComPtr<IComponent> component;
  ASSERT_HR(S_OK, library_->FindComponentByName(Bstr(u"PLEnvironment"), component.put()));
  ComPtr<IPLEnvironment> pl = orvane::com::query<IPLEnvironment>(component.get());
  ASSERT_HR(S_OK, orvane::os::registry::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "UserDomain", "CORP"));
  orvane::os::set_user_name_override("ann");
  ComPtr<ICKBUser> user;
  ASSERT_HR(S_OK, pl->get_CurrentUser(user.put()));
  EXPECT_FALSE(user);  // nobody yet
  ComPtr<ICKBUserManager> users;
  ASSERT_HR(S_OK, pl->get_CKBUserManager(users.put()));
  ComPtr<ICKBUser> bob, ann;
  ASSERT_HR(S_OK, users->CreateUser(Bstr(u"Bob"), nullptr, Bstr(u"CORP\\bob"), Bstr(u""), Bstr(u""), bob.put()));
  ASSERT_HR(S_OK, users->CreateUser(Bstr(u"Ann"), nullptr, Bstr(u"corp\\ANN"), Bstr(u""), Bstr(u""), ann.put()));
  ASSERT_HR(S_OK, users->Store());
  ASSERT_HR(S_OK, pl->get_CurrentUser(user.put()));
  EXPECT_EQ(user.get(), ann.get());
  // A login that matches nobody keeps the user found before.
  orvane::os::set_user_name_override("carl");
  ASSERT_HR(S_OK, pl->get_CurrentUser(user.put()));
  EXPECT_EQ(user.get(), ann.get());
  orvane::os::set_user_name_override(std::nullopt);
  EXPECT_HR(E_POINTER, pl->get_CurrentUser(nullptr));
}

}  // namespace
}  // namespace drav::engine::testing
