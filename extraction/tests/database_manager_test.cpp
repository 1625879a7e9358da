// The database manager on the local database server: database names of
// paths, the texts of attach failures, logins and permissions following
// the catalog's, the file-access grant after an unmount, backups restored
// whole (a damaged one restores nothing), the progress of each operation,
// and the server administrator and login the operations require.
#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/acl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include <drav/testing/error_info.h>
#include <orvane/com/testing.h>
#include <drav/testing/private_folder.h>
#include <orvane/datasources/datasources.h>
#include <orvane/localserver/localserver.h>
#include <orvane/os/system.h>
#include <orvane/system/factory.h>

#include "catalog_doubles.h"
#include "drav/extraction/PNDatabaseManager.h"

namespace drav::extraction {
namespace {

using namespace drav::extraction::testing;
namespace ds = orvane::datasources;

// T is the final class itself, handed on to ComObject. The macro fills in the interface, so a
// double such as User overrides just the getters the manager is to read.
template <typename T>
class UserStubs : public orvane::com::ComObject<T, ICKBUser> {
 public:
  ONDREL_STUB_ICKBUser_ALL
};
// The first and last name end up in the progress messages: "Rita" and "Reader" are shown as "for
// user Rita Reader". The login is the full name with its computer part, such as WS07\reader.
class User final : public UserStubs<User> {
 public:
  std::u16string login, first = u"First", last = u"Last";
  HRESULT get_UserName(BSTR* out) override { return Bstr(login).copy_to(out); }
  HRESULT get_FirstName(BSTR* out) override { return Bstr(first).copy_to(out); }
  HRESULT get_LastName(BSTR* out) override { return Bstr(last).copy_to(out); }
};
template <typename T>
class PermissionStubs : public orvane::com::ComObject<T, IPCatPermission> {
 public:
  ONDREL_STUB_IPCatPermission_ALL
};
// One user with one level. A test that sets no level grants read.
class Permission final : public PermissionStubs<Permission> {
 public:
  ComPtr<ICKBUser> user;
  pcatPermissionLevel level = pcatPLRead;
  HRESULT get_User(ICKBUser** out) override { return user.copy_to(out); }
  HRESULT get_Permission(pcatPermissionLevel* out) override {
    *out = level;
    return S_OK;
  }
};
template <typename T>
class PermissionListStubs : public orvane::com::ComObject<T, IPCatPermissionCollection> {
 public:
  ONDREL_STUB_IPCatPermissionCollection_ALL
};
class PermissionList final : public PermissionListStubs<PermissionList> {
 public:
  // Items are counted from zero. An index outside the list, a negative one included, makes at()
  // throw std::out_of_range rather than return a failing HRESULT, so a wrong loop in the manager
  // ends the test at once.
  std::vector<ComPtr<IPCatPermission>> items;
  HRESULT get_Count(LONG* out) override {
    *out = static_cast<LONG>(items.size());
    return S_OK;
  }
  HRESULT Item(LONG i, IPCatPermission** out) override { return items.at(static_cast<std::size_t>(i)).copy_to(out); }
};
template <typename T>
class PermissionManagerStubs : public orvane::com::ComObject<T, IPCatPermissionManager> {
 public:
  ONDREL_STUB_IPCatPermissionManager_ALL
};
class PermissionManager final : public PermissionManagerStubs<PermissionManager> {
 public:
  // The entry asked about is ignored: each call gives out this same list. What a test grants later
  // is therefore seen by the next mount or unmount that passes an entry, and grants pile up within
  // a test.
  ComPtr<PermissionList> list = make_object<PermissionList>();
  HRESULT GetPermissionsByEntryRecursive(IPCatEntry*, IPCatPermissionCollection** out) override {
    return ComPtr<IPCatPermissionCollection>(list.get()).copy_to(out);
  }
};
class PermissionCatalog final : public CatalogStubs<PermissionCatalog> {
 public:
  ComPtr<PermissionManager> permissions = make_object<PermissionManager>();
  HRESULT get_PCatPermissionManager(IPCatPermissionManager** out) override {
    return ComPtr<IPCatPermissionManager>(permissions.get()).copy_to(out);
  }
};
template <typename T>
class LibraryStubs : public orvane::com::ComObject<T, IProductEnvironment> {
 public:
  ONDREL_STUB_IProductEnvironment_ALL
};
// The product environment that the manager is initialized with. It knows one component, the
// catalog, and through it the manager reaches the permissions: catalog, permission manager, list,
// permission, user.
class Library final : public LibraryStubs<Library> {
 public:
  ComPtr<PermissionCatalog> catalog = make_object<PermissionCatalog>();
  HRESULT FindComponentByName(BSTR name, IComponent** out) override {
    // The name is compared with its case. S_FALSE is a success code and out is left as it was, so
    // a caller has to look at the pointer and not just at the HRESULT.
    if (Bstr(name).utf8() != "PCatEnvironment") return S_FALSE;
    return ComPtr<IComponent>(static_cast<IPCatEnvironment*>(catalog.get())).copy_to(out);
  }
};

// The name comes from the process's user ID, not from the environment. It has to be a real account
// of the system: an unmount gives the file to the account of the connected login, and the
// permission test then looks for getuid() in the file's ACL. Without an account entry the name is
// "root".
std::string real_user() {
  passwd* p = getpwuid(getuid());
  return p ? p->pw_name : "root";
}

// gtest makes a new fixture for each test, so the folder, the manager and the list of granted
// permissions start fresh.
class DatabaseManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace("drav-dbmanager", true);
    orvane::os::set_app_data_folder_override(folder_->dir() + "/appdata");
    orvane::os::set_computer_name_override("WS07");
    orvane::os::set_user_name_override(real_user());
    ASSERT_HR_OK(CreatePNDatabaseManager(nullptr, IPNDatabaseManager::iid, manager_.put_void()));
    // This runs as the real user. Tests that switch to another user do so afterwards, when the
    // server already has its administrator.
    ASSERT_HR_OK(manager_->Initialize(library_.get()));
  }
  void TearDown() override {
    // The handlers capture a test's locals by reference, and those are gone by now. Clearing the
    // handler first keeps the steps below from calling into it.
    ds::set_call_handler({});
    // The manager is released while the overrides and the folder it worked with still stand; the
    // folder goes last.
    manager_ = nullptr;
    orvane::os::set_user_name_override(std::nullopt);
    orvane::os::set_computer_name_override(std::nullopt);
    orvane::os::set_app_data_folder_override(std::nullopt);
    folder_.reset();
  }
  std::string path(const char* name) const { return folder_->dir() + "/" + name; }
  // Each call opens the instance anew by its name. What one call sets, such as an administrator,
  // is read back by the next, because the state belongs to the server and not to this object.
  orvane::localserver::Instance server() const { return orvane::localserver::Instance(u"WS07\\sqlexpress"); }
  // Adds to the catalog's list only. The server learns of the permission when a mount with an
  // entry reads the list.
  void grant(const char16_t* login, pcatPermissionLevel level, const char16_t* first = u"First",
             const char16_t* last = u"Last") {
    auto u = make_object<User>();
    u->login = login;
    u->first = first;
    u->last = last;
    auto p = make_object<Permission>();
    p->user = u.get();
    p->level = level;
    library_->catalog->permissions->list->items.emplace_back(p.get());
  }
  // Opens the data file directly with SQLite, past the manager, and returns each value followed by
  // a semicolon: the rows 1, 2 and 3 give "1;2;3;". An error is added to the text, so a comparison
  // with the expected rows fails and shows the reason.
  static std::string sql(const std::string& file, const std::string& statement) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    std::string out;
    char* error = nullptr;
    sqlite3_exec(
        db, statement.c_str(),
        [](void* o, int n, char** v, char**) {
          // Values are appended row after row to the string passed as the first argument. SQLite
          // hands over a null pointer for an SQL null, which std::string must not be built from.
          for (int i = 0; i < n; ++i) *static_cast<std::string*>(o) += std::string(v[i] ? v[i] : "null") + ";";
          // Any other value would make sqlite3_exec stop after this row.
          return 0;
        },
        &out, &error);
    if (error) out += std::string("error: ") + error;
    sqlite3_free(error);
    sqlite3_close(db);
    return out;
  }
  // Asks the server itself, so the tests judge a mount by what is attached and not by the
  // manager's answer.
  std::vector<std::u16string> attached() const {
    std::vector<std::u16string> names;
    server().database_names(names);
    return names;
  }

  // Held as an optional so that SetUp can make the folder and TearDown can remove it at a chosen
  // point, before the fixture's members are destroyed.
  std::optional<drav::testing::PrivateFolder> folder_;
  ComPtr<Library> library_ = make_object<Library>();
  ComPtr<IPNDatabaseManager> manager_;
};

TEST(DatabaseNames, OfDataAndBackupFiles) {
  // The name runs from the last slash or backslash to the last dot after it, so Roads.v2.bak gives
  // Roads.v2. A null stands for a refused path: in /srv/data.v1/Roads the only dot belongs to the
  // folder, Roads.mdf has no folder, and .mdf leaves an empty name.
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"C:\\Data\\Roads.mdf", "Roads"}, {u"/srv/data/Roads.mdf", "Roads"}, {u"/srv/a.b/Roads.v2.bak", "Roads.v2"},
      {u"/srv/data.v1/Roads", nullptr},  {u"Roads.mdf", nullptr},           {u"/srv/data/.mdf", nullptr},
  };
  for (auto [path, expected] : cases) {
    SCOPED_TRACE(Bstr(path).utf8());
    std::u16string name;
    if (expected) {
      EXPECT_HR(S_OK, database_name_of(path, name));
      EXPECT_EQ(Bstr(name).utf8(), expected);
    } else {
      EXPECT_ERROR_INFO(E_INVALIDARG, database_name_of(path, name), u"The file path string is invalid");
    }
  }
}

TEST_F(DatabaseManagerTest, AttachFailuresAreReportedInFull) {
  const std::string file = path("Roads.mdf");
  // Creating attaches the database too, so it is unmounted again to leave a valid file that a
  // mount could attach. The failures below then come from the handler alone.
  ASSERT_HR_OK(manager_->CreateDatabase(Bstr(file), nullptr, nullptr));
  ASSERT_HR_OK(manager_->UnmountDatabase(Bstr(file), nullptr, nullptr));
  // The first code gets a fixed text in place of the server's. For the others the server's own
  // words pass through, and only when there are none is a text made from the code, written as a
  // signed decimal: E_FAIL, 0x80004005, is -2147467259.
  struct {
    HRESULT hr;
    const char16_t* server_text;  // null: the server tells nothing
    std::u16string expected;
  } const cases[] = {
      {static_cast<HRESULT>(0x80040E14), u"bad location",
       u"Failed to attach the database.  You may have chosen a checkout location inaccessible to SQL Server, such as "
       u"Desktop or My Documents."},
      {E_ACCESSDENIED, u"The file is locked by another program", u"The file is locked by another program"},
      {E_ACCESSDENIED, u"Cannot open Roads_log.LDF", u"Cannot open Roads_log.LDF"},
      {E_FAIL, nullptr, u"Attaching database to SQL Server failed with error code -2147467259."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Bstr(c.expected).utf8());
    ds::set_call_handler([&](std::u16string_view call) -> HRESULT {
      // Every other call goes through, so the mount gets as far as the attach.
      if (call != u"AttachDatabase") return S_OK;
      // Error info stays with the thread until it is taken or replaced. Without this, the case
      // with no server text could pick up a text left by an earlier call.
      SetErrorInfo(0, nullptr);
      if (c.server_text) drav::cdb::report(c.hr, Bstr(c.server_text).utf8(), u"Server", IID_IDataServerManagerAdmin);
      return c.hr;
    });
    // The server's HRESULT has to come back unchanged, also where the text is replaced.
    EXPECT_ERROR_INFO(c.hr, manager_->MountDatabase(Bstr(file), nullptr, nullptr), c.expected.c_str());
    EXPECT_TRUE(attached().empty()) << "a failed attach is a failure, whatever its text";
  }
}

// A path that names no data file is told as what it is: a missing folder,
// a folder in place of the file.
TEST_F(DatabaseManagerTest, PathsThatAreNoDataFilesAreNamed) {
  // Here the folder itself is absent, and the message names both it and the file.
  const std::string missing = path("missing/new.mdb");
  EXPECT_ERROR_INFO(E_FAIL, manager_->CreateDatabase(Bstr(missing), nullptr, nullptr),
                    Bstr("The folder " + path("missing") + " of the data file " + missing + " does not exist").view());
  // The second name has no extension, which database_name_of refuses with a text of its own. The
  // message about a folder is expected for it all the same.
  for (const char* name : {"Plans.mdf", "Plans"}) {
    const std::string folder = path(name);
    std::filesystem::create_directory(folder);
    EXPECT_ERROR_INFO(E_INVALIDARG, manager_->MountDatabase(Bstr(folder), nullptr, nullptr),
                      Bstr("The data file " + folder + " is a folder, not a file; it cannot be mounted").view());
  }
  EXPECT_TRUE(attached().empty());
}

TEST_F(DatabaseManagerTest, PermissionsFollowTheCatalogAndUnmountGivesTheFileBack) {
  // The case differs on purpose between the logins granted here and the ones looked up below.
  grant(u"ws07\\reader", pcatPLRead);
  grant(u"WS07\\Editor", pcatPLEdit);
  const std::string file = path("Roads.mdf");
  // Created without an entry, so no permissions are given yet; those found later can come only
  // from the mount with an entry.
  ASSERT_HR_OK(manager_->CreateDatabase(Bstr(file), nullptr, nullptr));
  ASSERT_HR_OK(manager_->UnmountDatabase(Bstr(file), nullptr, nullptr));
  ASSERT_HR_OK(manager_->MountDatabase(Bstr(file), static_cast<IPCatEntry*>(make_object<ClassEntry>().get()), nullptr));
  // Read in the catalog becomes read on the server, and edit becomes write.
  const std::pair<const char16_t*, orvDatabasePermission> expected[] = {{u"WS07\\READER", orvPermissionRead},
                                                                        {u"WS07\\EDITOR", orvPermissionWrite}};
  for (auto [login, level] : expected) {
    orvDatabasePermission held = orvPermissionNone;
    ASSERT_HR_OK(server().permission(u"Roads", login, held));
    EXPECT_EQ(held, level) << Bstr(login).utf8();
  }
  // The entry is passed again so that the unmount also takes the permissions away before it
  // detaches.
  ASSERT_HR_OK(
      manager_->UnmountDatabase(Bstr(file), static_cast<IPCatEntry*>(make_object<ClassEntry>().get()), nullptr));
  EXPECT_TRUE(attached().empty());
  // The connected login's account holds a full entry of the file's ACL.
  acl_t acl = acl_get_file(file.c_str(), ACL_TYPE_ACCESS);
  // A null ACL would make the loop below meaningless, so the test stops here.
  ASSERT_TRUE(acl);
  bool found = false;
  acl_entry_t entry;
  // acl_get_entry returns 1 while there is an entry, 0 at the end and -1 on failure; the first
  // call has to ask for the first entry, the later ones for the next.
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    acl_get_tag_type(entry, &tag);
    // Only entries for a named user or group carry an ID. The owner's entry has another tag and is
    // passed over, so owning the file is not enough: the account needs an entry of its own.
    if (tag != ACL_USER) continue;
    void* q = acl_get_qualifier(entry);
    acl_permset_t set;
    acl_get_permset(entry, &set);
    // Read and write must both stand in the same entry of this process's user.
    found = found || (*static_cast<uid_t*>(q) == getuid() && acl_get_perm(set, ACL_READ) == 1 &&
                      acl_get_perm(set, ACL_WRITE) == 1);
    // The qualifier is a copy allocated by the library, one for each entry looked at.
    acl_free(q);
  }
  acl_free(acl);
  EXPECT_TRUE(found);
}

TEST_F(DatabaseManagerTest, AnUnmountThatCannotGiveTheFileBackLeavesTheDatabaseMounted) {
  const std::string file = path("Roads.mdf");
  ASSERT_HR_OK(manager_->CreateDatabase(Bstr(file), nullptr, nullptr));
  // The user changes after the create, which still ran as a real account.
  orvane::os::set_user_name_override("no-such-account-here");
  // Without this the unmount would already be refused for want of an administrator. Now it fails
  // later, where the file is to be given to an account the system does not have.
  ASSERT_HR_OK(server().set_administrator(u"WS07\\no-such-account-here", true));
  EXPECT_HR(E_FAIL, manager_->UnmountDatabase(Bstr(file), nullptr, nullptr));
  // The database must end attached, since a detached file that nobody was given access to would be
  // out of reach.
  EXPECT_EQ(attached(), std::vector<std::u16string>{u"Roads"});
}

TEST_F(DatabaseManagerTest, PermissionsThatCannotBeGivenLeaveTheDatabaseUnmounted) {
  grant(u"WS07\\reader", pcatPLRead);
  const std::string file = path("Roads.mdf");
  ASSERT_HR_OK(manager_->CreateDatabase(Bstr(file), nullptr, nullptr));
  ASSERT_HR_OK(manager_->UnmountDatabase(Bstr(file), nullptr, nullptr));
  // Only the giving of permissions is refused. The attach before it succeeds, so the mount has to
  // take back a database that is already on the server.
  ds::set_call_handler([](std::u16string_view call) { return call == u"SetPermission" ? E_ACCESSDENIED : S_OK; });
  // The code of the refused call is what the caller gets, not the outcome of the detach that
  // follows it.
  EXPECT_HR(E_ACCESSDENIED,
            manager_->MountDatabase(Bstr(file), static_cast<IPCatEntry*>(make_object<ClassEntry>().get()), nullptr));
  EXPECT_TRUE(attached().empty());
}

// What each operation shows on the tracker's progressor, in order: the
// range and its steps, and the texts of each step with the database's
// name and the user's first and last name.
TEST_F(DatabaseManagerTest, EachOperationShowsItsStepsOnTheProgressor) {
  const std::string file = path("Roads.mdf");
  auto entry = make_object<ClassEntry>();
  const std::vector<std::string> setup = {"MinRange 0", "Position 0"};
  // The opening that all operations share; only the number of steps, shown as MaxRange, differs.
  auto starts = [&](int steps) {
    std::vector<std::string> e = setup;
    for (std::string more : {"MaxRange " + std::to_string(steps), std::string("StepValue 1"), std::string("Show"),
                             std::string("Message Roads: Connecting to SQL Server...")})
      e.push_back(more);
    return e;
  };
  // Takes the vector by value, so each case extends a copy of its own.
  auto then = [](std::vector<std::string> e, std::initializer_list<std::string> more) {
    e.insert(e.end(), more);
    return e;
  };
  // The cases build on each other and must keep their order: the create leaves the file attached
  // for the unmount, the unmount frees it for the mount, and the first mount adds the logins that
  // the last one finds.
  const struct {
    const char* what;
    std::function<HRESULT(ITrackCancel*)> run;
    std::vector<std::string> events;
  } cases[] = {
      {"create, no entry", [&](ITrackCancel* t) { return manager_->CreateDatabase(Bstr(file), nullptr, t); },
       then(starts(2), {"Position 1", "Message Roads: Creating database...", "Position 2"})},
      {"unmount, no entry", [&](ITrackCancel* t) { return manager_->UnmountDatabase(Bstr(file), nullptr, t); },
       then(starts(3), {"Position 1", "Message Roads: Compacting the database...", "Position 2",
                        "Message Roads: Detaching the database...", "Position 3"})},
      // Three permissions, the connected login's among them: it gets no step.
      {"mount with permissions",
       [&](ITrackCancel* t) {
         // Granted when the case runs, not when the table is built, and kept for the cases after
         // it. The mount counts three steps of its own and one for each user but the connected
         // one: 3 + 2 = 5. The unmount has a single step for all permissions, so it goes from 3 to
         // 4.
         grant(u"WS07\\reader", pcatPLRead, u"Rita", u"Reader");
         grant(u"WS07\\editor", pcatPLEdit, u"Ed", u"Editor");
         grant(orvane::com::to_u16("WS07\\" + real_user()).c_str(), pcatPLCreate);
         return manager_->MountDatabase(Bstr(file), entry.get(), t);
       },
       then(starts(5), {"Position 1", "Message Roads: Attaching the database...", "Position 2", "Position 3",
                        "Message Roads: Adding a SQL Server login for user Rita Reader...",
                        "Message Roads: Adding read-only permissions for user Rita Reader...", "Position 4",
                        "Message Roads: Adding a SQL Server login for user Ed Editor...",
                        "Message Roads: Adding administrator permissions for user Ed Editor...", "Position 5"})},
      {"unmount with permissions",
       [&](ITrackCancel* t) { return manager_->UnmountDatabase(Bstr(file), entry.get(), t); },
       then(starts(4), {"Position 1", "Message Roads: Removing permissions...", "Position 2",
                        "Message Roads: Compacting the database...", "Position 3",
                        "Message Roads: Detaching the database...", "Position 4"})},
      // The logins are there now: only the permissions are given.
      {"mount again", [&](ITrackCancel* t) { return manager_->MountDatabase(Bstr(file), entry.get(), t); },
       then(starts(5), {"Position 1", "Message Roads: Attaching the database...", "Position 2", "Position 3",
                        "Message Roads: Adding read-only permissions for user Rita Reader...", "Position 4",
                        "Message Roads: Adding administrator permissions for user Ed Editor...", "Position 5"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new tracker and progressor for each case, so that only this operation's events are
    // compared.
    ComPtr<ITrackCancel> tracker;
    ComPtr<IStepProgressor> steps;
    ASSERT_HR_OK(orvane::system::create_track_cancel(tracker.put()));
    ASSERT_HR_OK(orvane::system::create_recording_progressor(steps.put()));
    ASSERT_HR_OK(tracker->putref_Progressor(steps.get()));
    // An assertion that stops the test, because the next case needs the state this one leaves.
    ASSERT_HR_OK(c.run(tracker.get()));
    std::vector<std::string> seen;
    // The same object, asked for its recording interface.
    ComPtr<IRecordingProgressor> recorded(steps);
    LONG n = 0;
    recorded->get_EventCount(&n);
    for (LONG i = 0; i < n; ++i) {
      Bstr event;
      recorded->GetEvent(i, event.put());
      seen.push_back(event.utf8());
    }
    // The whole list is compared: an event too many, one missing or two swapped all fail.
    EXPECT_EQ(seen, c.events);
  }
  // A tracker without a progressor, and none at all: nothing to show.
  ComPtr<ITrackCancel> bare;
  ASSERT_HR_OK(orvane::system::create_track_cancel(bare.put()));
  // The last case left the database mounted, so the unmount has to come before the mount.
  EXPECT_HR(S_OK, manager_->UnmountDatabase(Bstr(file), nullptr, bare.get()));
  EXPECT_HR(S_OK, manager_->MountDatabase(Bstr(file), nullptr, nullptr));
}

// Every operation asks first whether the connected login administers the
// server, and one that does not is refused before any database call.
TEST_F(DatabaseManagerTest, OnlyAServerAdministratorWorksOnTheServer) {
  // The files are made while the real user is connected. Each refused operation then has something
  // to work on, and the refusal is its only reason to fail.
  const std::string file = path("Roads.mdf"), backup = path("Roads.bak");
  ASSERT_HR_OK(manager_->CreateDatabase(Bstr(file), nullptr, nullptr));
  ASSERT_HR_OK(manager_->CreateBackup(Bstr(backup)));
  ASSERT_HR_OK(manager_->UnmountDatabase(Bstr(file), nullptr, nullptr));
  // The manager was initialized under another user, so the connected login has to be read at each
  // operation and not remembered.
  orvane::os::set_user_name_override("mallory");
  // This file is never made; if it existed after a refused create, the create would have worked
  // before it asked.
  const std::string other = path("Other.mdf");
  const struct {
    const char* what;
    std::function<HRESULT()> run;
  } cases[] = {
      {"create", [&] { return manager_->CreateDatabase(Bstr(other), nullptr, nullptr); }},
      {"mount", [&] { return manager_->MountDatabase(Bstr(file), nullptr, nullptr); }},
      {"unmount", [&] { return manager_->UnmountDatabase(Bstr(file), nullptr, nullptr); }},
      {"backup", [&] { return manager_->CreateBackup(Bstr(backup)); }},
      {"restore", [&] { return manager_->RestoreBackup(Bstr(backup)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The source and the interface of the error info are checked as well as the code and text.
    EXPECT_ERROR_INFO(static_cast<HRESULT>(0x80040205), c.run(),
                      u"Cannot perform database operation because the current user is not a Server Administrator on "
                      u"local server WS07\\sqlexpress.",
                      VIPROGID_PNDatabaseManager, IPNDatabaseManager::iid);
    EXPECT_TRUE(attached().empty());
    EXPECT_FALSE(std::filesystem::exists(other));
  }
  // The same user and the same file as in the refused mount: being an administrator is the one
  // thing that changed.
  ASSERT_HR_OK(server().set_administrator(u"WS07\\mallory", true));
  EXPECT_HR(S_OK, manager_->MountDatabase(Bstr(file), nullptr, nullptr));
}

// Giving permissions needs a login of the connected user's own, also when
// the permissions name that user alone; without an entry none is needed.
// An unmount takes away only what logins of the server hold.
TEST_F(DatabaseManagerTest, PermissionsNeedTheCurrentUsersLogin) {
  bool administrator = false;
  ASSERT_HR_OK(server().is_administrator(orvane::com::to_u16("WS07\\" + real_user()), administrator));
  ASSERT_TRUE(administrator) << "the instance's first user administers it";
  orvane::os::set_user_name_override("carol");
  // An administrator now, but without a login. The operations pass the administrator check and
  // fail at the login, which is the rule under test.
  ASSERT_HR_OK(server().set_administrator(u"WS07\\carol", true));
  grant(u"WS07\\carol", pcatPLEdit);
  auto entry = make_object<ClassEntry>();
  const std::string file = path("Roads.mdf");
  // Both methods take a path, an entry and a tracker, so one loop can call them through member
  // pointers.
  for (auto run : {&IPNDatabaseManager::CreateDatabase, &IPNDatabaseManager::MountDatabase}) {
    EXPECT_ERROR_INFO(E_FAIL, (manager_.get()->*run)(Bstr(file), entry.get(), nullptr), u"");
    EXPECT_TRUE(attached().empty());
  }
  // The same user without a login succeeds here, as no entry is passed and no permissions are to
  // be given.
  ASSERT_HR_OK(manager_->CreateDatabase(Bstr(path("Other.mdf")), nullptr, nullptr));
  EXPECT_EQ(attached(), std::vector<std::u16string>{u"Other"});
  // With a login of its own the user can mount with the entry. The reader granted next has no
  // login yet; the mount adds it.
  ASSERT_HR_OK(server().add_login(u"WS07\\carol"));
  grant(u"WS07\\reader", pcatPLRead);
  ASSERT_HR_OK(manager_->MountDatabase(Bstr(file), entry.get(), nullptr));
  orvDatabasePermission held = orvPermissionNone;
  ASSERT_HR_OK(server().permission(u"Roads", u"WS07\\READER", held));
  EXPECT_EQ(held, orvPermissionRead);
  // Granted after the mount, so no login was made for it. The unmount must pass over it and still
  // succeed.
  grant(u"WS07\\nobody", pcatPLRead);  // no login of the server
  // An unmount gives the file to the account of the connected login, so a name the system knows is
  // needed again.
  orvane::os::set_user_name_override(real_user());
  EXPECT_HR(S_OK, manager_->UnmountDatabase(Bstr(file), entry.get(), nullptr));
  // Only the database of the given path is detached.
  EXPECT_EQ(attached(), std::vector<std::u16string>{u"Other"});
}

TEST_F(DatabaseManagerTest, BackupDamageRestore) {
  const std::string file = path("Roads.mdf"), backup = path("Roads.bak");
  ASSERT_HR_OK(manager_->CreateDatabase(Bstr(file), nullptr, nullptr));
  // Written straight into the data file, while the database is attached.
  sql(file, "CREATE TABLE T(A); INSERT INTO T VALUES(1),(2),(3);");
  ASSERT_HR_OK(manager_->CreateBackup(Bstr(backup)));
  // The restore has to do both: bring back the three rows and remove the 9 written since.
  sql(file, "DELETE FROM T; INSERT INTO T VALUES(9);");
  ASSERT_HR_OK(manager_->RestoreBackup(Bstr(backup)));
  EXPECT_EQ(sql(file, "SELECT A FROM T ORDER BY A"), "1;2;3;") << "every row is back";
  // Makes the present state, 2 and 3, differ from the backup's 1, 2 and 3. Otherwise a database
  // left alone and one restored would look the same at the end.
  sql(file, "DELETE FROM T WHERE A = 1;");
  {
    // Opened for reading and writing, so the file keeps its content. The block closes the stream,
    // which writes the damage out before the restore reads the file.
    std::fstream damage(backup, std::ios::in | std::ios::out | std::ios::binary);
    damage.seekg(0, std::ios::end);
    const std::streamoff size = damage.tellg();
    // Eight bytes are overwritten at every 64th position of the last 4096, 64 places in all; the
    // backup must be at least that long. What comes before stays intact, so a restore that wrote
    // while it read would change the database before it met the damage.
    for (std::streamoff at = size - 4096; at < size; at += 64) {
      damage.seekp(at);
      damage.write("\xde\xad\xbe\xef\xde\xad\xbe\xef", 8);
    }
  }
  const HRESULT hr = manager_->RestoreBackup(Bstr(backup));
  // Any failure will do; the test sets no particular code.
  EXPECT_TRUE(FAILED(hr));
  // "ok" is SQLite's answer for a sound file. The rows after it show that nothing of the backup
  // came in.
  EXPECT_EQ(sql(file, "PRAGMA integrity_check; SELECT A FROM T ORDER BY A"), "ok;2;3;") << "the database is as it was";
}

}  // namespace
}  // namespace drav::extraction
