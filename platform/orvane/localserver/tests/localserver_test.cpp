// The local database server: attach checks and registers, detach
// checkpoints, compact, backup and restore, logins and permissions, the
// workspace of the remote kind, scripted failures, and a second process on
// the same instance.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "drav/testing/error_info.h"
#include "drav/testing/held_database.h"
#include "drav/testing/private_folder.h"
#include "orvane/com/com.h"
#include "orvane/com/testing.h"
#include "orvane/datasources/datasources.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/factory.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/localserver/localserver.h"
#include "orvane/os/paths.h"
#include "orvane/os/system.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/workspaces.h"

namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;
namespace ds = orvane::datasources;
namespace gdb = orvane::geodatabase;

// Rewinds first, so an enumerator that was already read still gives its full list. Reading stops
// at the first result other than S_OK, which covers both the end of the list and an error.
std::vector<std::u16string> all(IEnumBSTR* e) {
  std::vector<std::u16string> out;
  e->Reset();
  for (;;) {
    Bstr b;
    if (e->Next(b.put()) != S_OK) break;
    out.emplace_back(b.view());
  }
  return out;
}

// What SQLite's integrity check and a count of T's rows give, each followed
// by ";".
std::string integrity_and_rows(const std::string& file) {
  // The callback runs once per result row of both statements and appends its first column. A sound
  // file with one row in T gives "ok;1;"; a file that cannot be read gives something else, so one
  // comparison covers both soundness and content.
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  std::string answer;
  sqlite3_exec(
      db, "PRAGMA integrity_check; SELECT count(*) FROM T",
      [](void* out, int, char** v, char**) {
        *static_cast<std::string*>(out) += std::string(v[0]) + ";";
        // Zero tells sqlite3_exec to go on; another value would abort it before the count.
        return 0;
      },
      &answer, nullptr);
  sqlite3_close(db);
  return answer;
}

// Gives each test its own folder, a fixed computer name and a fixed user, so that the login is
// "WS07\ann" wherever the tests run. The user name can be changed in the middle of a test to act
// as another login.
class LocalServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder must exist before the app data override is built from its path.
    folder_.emplace("drav-localserver", true);
    orvane::os::set_app_data_folder_override(folder_->dir() + "/appdata");
    orvane::os::set_computer_name_override("WS07");
    orvane::os::set_user_name_override("ann");
    CoInitialize(nullptr);
  }
  void TearDown() override {
    // The handler and the overrides are process-wide, so what one test leaves set would reach the
    // next. The folder goes last, after the override that points into it has been lifted.
    ds::set_call_handler({});
    orvane::os::set_user_name_override(std::nullopt);
    orvane::os::set_computer_name_override(std::nullopt);
    orvane::os::set_app_data_folder_override(std::nullopt);
    CoUninitialize();
    folder_.reset();
  }

  // A GeoPackage data file with one table holding one row.
  std::string data_file(const std::string& name) {
    // Creates the GeoPackage and the table T through the geodatabase interfaces, adds the row "x"
    // with plain SQLite, and returns the path of the renamed file. Failures are recorded without
    // stopping, because a function that returns a value cannot use the ASSERT macros.
    ComPtr<IWorkspaceFactory> factory;
    EXPECT_HR_OK(gdb::create_workspace_factory(gdb::LocalKind::personal, factory.put()));
    ComPtr<IWorkspaceName> made;
    EXPECT_HR_OK(factory->Create(Bstr(folder_->dir()), Bstr(name + ".mdb"), nullptr, 0, made.put()));
    const std::string mdb = folder_->dir() + "/" + name + ".mdb", mdf = folder_->dir() + "/" + name + ".mdf";
    {
      ComPtr<IWorkspace> ws;
      EXPECT_HR_OK(factory->OpenFromFile(Bstr(std::string_view(mdb)), 0, ws.put()));
      ComPtr<IFieldEdit> field;
      gdb::create_geodatabase_object(CLSID_Field, IFieldEdit::iid, field.put_void());
      field->put_Name(Bstr(u"A"));
      field->put_Type(halvexFieldTypeString);
      field->put_IsNullable(VARIANT_TRUE);
      ComPtr<IFieldsEdit> fields;
      gdb::create_geodatabase_object(CLSID_Fields, IFieldsEdit::iid, fields.put_void());
      fields->AddField(static_cast<IField*>(field.get()));
      ComPtr<ITable> t;
      EXPECT_HR_OK(ComPtr<IFeatureWorkspace>(ws)->CreateTable(Bstr(u"T"), static_cast<IFields*>(fields.get()), nullptr,
                                                             nullptr, Bstr(u""), t.put()));
    }
    // The table and workspace were released at the end of the block above, and the workspace name
    // goes here, so these references are gone before plain SQLite writes to the file and it is
    // renamed.
    made = nullptr;
    sqlite3* db = nullptr;
    sqlite3_open(mdb.c_str(), &db);
    sqlite3_exec(db, "INSERT INTO T(A) VALUES('x');", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // Renamed only after the close: SQLite derives the names of its journal files from the path it
    // opened, so an open database must not be moved.
    std::rename(mdb.c_str(), mdf.c_str());
    return mdf;
  }

  // The default server name matches the computer name set in SetUp. The returned interface is
  // queried from the manager and keeps that object alive after the local pointer is gone.
  ComPtr<IDataServerManagerAdmin> connect(const char16_t* server = u"WS07\\sqlexpress") {
    ComPtr<IDataServerManager> dsm;
    EXPECT_HR_OK(ds::create_data_server_manager(dsm.put()));
    dsm->put_ServerName(Bstr(server));
    EXPECT_HR_OK(dsm->Connect());
    return ComPtr<IDataServerManagerAdmin>(dsm);
  }

  // Optional so that SetUp can create it and TearDown can remove it at a chosen point, not when
  // the fixture is destroyed.
  std::optional<drav::testing::PrivateFolder> folder_;
};

TEST_F(LocalServerTest, AttachRegistersAGeoPackageAndDetachUnregistersIt) {
  const std::string file = data_file("Charts");
  ComPtr<IDataServerManagerAdmin> admin = connect();
  ASSERT_HR_OK(admin->AttachDatabase(Bstr(u"Charts"), Bstr(std::string_view(file))));
  ComPtr<IEnumBSTR> names;
  ASSERT_HR_OK(admin->GetDatabaseNames(names.put()));
  EXPECT_EQ(all(names.get()), std::vector<std::u16string>{u"Charts"});
  Bstr where;
  ASSERT_HR_OK(admin->GetDatabaseFileInfo(Bstr(u"charts"), where.put()));  // names ignore letter case
  EXPECT_EQ(where.utf8(), file);
  // The same database under other letter case counts as a duplicate, not as a second entry.
  EXPECT_HR(ORV_E_DATABASE_EXISTS, admin->AttachDatabase(Bstr(u"CHARTS"), Bstr(std::string_view(file))));
  ComPtr<IEnumBSTR> holders;
  ASSERT_HR_OK(admin->GetPermissionHolders(Bstr(u"Charts"), holders.put()));
  // Nobody granted this permission in the test; attaching recorded it for the current login.
  EXPECT_EQ(all(holders.get()), std::vector<std::u16string>{u"WS07\\ann"});
  ASSERT_HR_OK(admin->CompactDatabase(Bstr(u"Charts")));
  ASSERT_HR_OK(admin->DetachDatabase(Bstr(u"Charts")));
  ASSERT_HR_OK(admin->GetDatabaseNames(names.put()));
  EXPECT_TRUE(all(names.get()).empty());
  // A second detach finds no entry, which shows the first one removed it from the catalog and did
  // not merely hide it from the list.
  EXPECT_HR(ORV_E_NO_SUCH_DATABASE, admin->DetachDatabase(Bstr(u"Charts")));
}

// The instance's first user to ask administers it and has a login; others
// administer it once made administrators. Attaching records the owner's
// permission without giving a login. Holders are listed by level.
TEST_F(LocalServerTest, AdministratorsLoginsAndHoldersOfALevel) {
  const std::string file = data_file("Charts");
  ComPtr<IDataServerManagerAdmin> admin = connect();
  VARIANT_BOOL yes = VARIANT_FALSE;
  ASSERT_HR_OK(admin->get_IsServerAdministrator(&yes));
  EXPECT_EQ(yes, VARIANT_TRUE) << "ann sets the instance up";
  orvane::os::set_user_name_override("bob");
  // The connection was made as ann, yet the answer follows the new user name: the current login is
  // looked up at the call, not remembered from Connect.
  ASSERT_HR_OK(admin->get_IsServerAdministrator(&yes));
  EXPECT_EQ(yes, VARIANT_FALSE);
  // Works on the same instance without going through the manager, so the checks below also show
  // that the connected manager sees changes made elsewhere.
  orvane::localserver::Instance server(u"WS07\\sqlexpress");
  ASSERT_HR_OK(server.set_administrator(u"ws07\\BOB", true));
  ASSERT_HR_OK(admin->get_IsServerAdministrator(&yes));
  EXPECT_EQ(yes, VARIANT_TRUE) << "logins compare without letter case";
  ASSERT_HR_OK(admin->AttachDatabase(Bstr(u"Charts"), Bstr(std::string_view(file))));
  ComPtr<IEnumBSTR> logins;
  ASSERT_HR_OK(admin->GetLoginNames(logins.put()));
  EXPECT_EQ(all(logins.get()), std::vector<std::u16string>{u"WS07\\ann"}) << "bob attached it without a login";
  ASSERT_HR_OK(server.set_administrator(u"WS07\\bob", false));
  ASSERT_HR_OK(admin->get_IsServerAdministrator(&yes));
  EXPECT_EQ(yes, VARIANT_FALSE);
  for (const char16_t* login : {u"WS07\\carl", u"WS07\\dora"}) ASSERT_HR_OK(admin->AddLogin(Bstr(login)));
  ASSERT_HR_OK(admin->SetPermission(Bstr(u"Charts"), Bstr(u"WS07\\carl"), orvPermissionRead));
  ASSERT_HR_OK(admin->SetPermission(Bstr(u"Charts"), Bstr(u"WS07\\dora"), orvPermissionWrite));
  // The lookup matches one level exactly and does not include higher ones: dora may write and bob
  // owns the database, yet neither is listed among the readers. Bob is listed as owner because he
  // attached it, although he has no login.
  const std::pair<orvDatabasePermission, std::vector<std::u16string>> levels[] = {
      {orvPermissionRead, {u"WS07\\carl"}},
      {orvPermissionWrite, {u"WS07\\dora"}},
      {orvPermissionOwner, {u"WS07\\bob"}},
  };
  for (const auto& [level, expected] : levels) {
    ComPtr<IEnumBSTR> holders;
    ASSERT_HR_OK(admin->GetLoginsWithPermission(Bstr(u"Charts"), level, holders.put()));
    EXPECT_EQ(all(holders.get()), expected) << level;
  }
  ComPtr<IEnumBSTR> none;
  EXPECT_HR(ORV_E_NO_SUCH_DATABASE, admin->GetLoginsWithPermission(Bstr(u"Maps"), orvPermissionRead, none.put()));
}

// Attaching a data file that a connection of this process holds checks it
// without dropping the process's POSIX locks on it.
TEST_F(LocalServerTest, AttachingAHeldFileKeepsTheProcesssLocksOnIt) {
  drav::testing::HeldDatabase held(data_file("Charts"));
  // Without this check the test could pass on a lock that was never there.
  ASSERT_TRUE(held.locked()) << "the fixture holds its lock";
  ASSERT_HR_OK(connect()->AttachDatabase(Bstr(u"Charts"), Bstr(std::string_view(held.path()))));
  // POSIX drops a process's locks on a file when that process closes any descriptor of it, even
  // one that did not take the lock. A check that simply opened and closed the file would therefore
  // fail here.
  EXPECT_TRUE(held.locked());
}

TEST_F(LocalServerTest, AFileThatIsNotAGeoPackageLeavesTheCatalogUnchanged) {
  const std::string text = folder_->dir() + "/notes.mdf";
  std::ofstream(text) << "not a database";
  sqlite3* db = nullptr;
  const std::string plain = folder_->dir() + "/plain.mdf";
  // A readable SQLite database with a table in it, but without what makes it a GeoPackage, so
  // being valid SQLite is not enough to be attached.
  sqlite3_open(plain.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE T(A)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  // The extension is that of a data file, so the refusal must come from looking at what the path
  // is.
  const std::string folder = folder_->dir() + "/Plans.mdf";
  std::filesystem::create_directory(folder);
  ComPtr<IDataServerManagerAdmin> admin = connect();
  // The four cases share one error code and differ in the reason. Each is checked against the
  // complete sentence, with the path and the reason filled in.
  const struct {
    std::string file;
    const char* what;
  } cases[] = {{text, "is not a GeoPackage"},
               {plain, "is not a GeoPackage"},
               {folder_->dir() + "/missing.mdf", "does not exist"},
               {folder, "is a folder, not a file"}};
  for (const auto& c : cases)
    EXPECT_ERROR_INFO(ORV_E_NOT_A_SERVER_DATABASE, admin->AttachDatabase(Bstr(u"X"), Bstr(std::string_view(c.file))),
                      Bstr("The data file " + c.file + " " + c.what + "; it cannot be attached.").view());
  ComPtr<IEnumBSTR> names;
  ASSERT_HR_OK(admin->GetDatabaseNames(names.put()));
  // Checked after the four refusals together: a single entry left by one of them would show up
  // here.
  EXPECT_TRUE(all(names.get()).empty());
}

TEST_F(LocalServerTest, BackupAndRestoreGoThroughFiles) {
  const std::string file = data_file("Charts");
  ComPtr<IDataServerManagerAdmin> admin = connect();
  ASSERT_HR_OK(admin->AttachDatabase(Bstr(u"Charts"), Bstr(std::string_view(file))));
  const std::string copy = folder_->dir() + "/Charts.bak";
  ASSERT_HR_OK(admin->BackupDatabase(Bstr(u"Charts"), Bstr(std::string_view(copy))));
  // The row is removed behind the server's back, after the backup was made, so only the restore
  // can bring it back.
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "DELETE FROM T", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  ASSERT_HR_OK(admin->RestoreDatabase(Bstr(u"Charts"), Bstr(std::string_view(copy))));
  sqlite3_open(file.c_str(), &db);
  // Starts at -1, so a query that fails cannot be mistaken for an empty table or for the expected
  // single row.
  int rows = -1;
  sqlite3_exec(
      db, "SELECT count(*) FROM T",
      [](void* n, int, char** v, char**) {
        *static_cast<int*>(n) = std::atoi(v[0]);
        return 0;
      },
      &rows, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(rows, 1);
}

// The data file itself is no backup: a backup onto it or a restore from it
// is refused before either file is touched.
TEST_F(LocalServerTest, BackupAndRestoreRefuseTheDataFileItself) {
  const std::string file = data_file("Charts");
  ComPtr<IDataServerManagerAdmin> admin = connect();
  ASSERT_HR_OK(admin->AttachDatabase(Bstr(u"Charts"), Bstr(std::string_view(file))));
  // The link has another path but leads to the same file, so comparing the path strings would not
  // be enough to notice it.
  const std::string link = folder_->dir() + "/link.mdf";
  std::filesystem::create_symlink(file, link);
  for (const std::string& named : {file, link}) {
    EXPECT_ERROR_INFO(E_INVALIDARG, admin->BackupDatabase(Bstr(u"Charts"), Bstr(std::string_view(named))),
                      Bstr("The backup file " + named +
                           " is the data file of the database \"Charts\" itself; a backup is written to another file.")
                          .view());
    // The restore names the database as "charts", and the message repeats that spelling, not the
    // one it was attached under.
    EXPECT_ERROR_INFO(
        E_INVALIDARG, admin->RestoreDatabase(Bstr(u"charts"), Bstr(std::string_view(named))),
        Bstr("The backup " + named + " is the data file of the database \"charts\" itself; nothing was restored.")
            .view());
  }
  // After four refused calls the file is still sound and still has its one row.
  EXPECT_EQ(integrity_and_rows(file), "ok;1;");
}

// A backup whose pages were damaged after it was made restores nothing:
// the restore names the damage and the database keeps every row it had.
TEST_F(LocalServerTest, ADamagedBackupRestoresNothing) {
  const std::string file = data_file("Charts");
  ComPtr<IDataServerManagerAdmin> admin = connect();
  ASSERT_HR_OK(admin->AttachDatabase(Bstr(u"Charts"), Bstr(std::string_view(file))));
  const std::string copy = folder_->dir() + "/Charts.bak";
  ASSERT_HR_OK(admin->BackupDatabase(Bstr(u"Charts"), Bstr(std::string_view(copy))));
  {
    // The last page, where the rows of T went last (the GeoPackage's own
    // tables stay readable).
    std::fstream damage(copy, std::ios::in | std::ios::out | std::ios::binary);
    // Opening for both reading and writing keeps the existing bytes, where writing alone would
    // truncate the file. The stream closes at the end of this block, so the damage is on disk
    // before the restore reads it.
    damage.seekg(0, std::ios::end);
    const std::streamoff size = damage.tellg();
    // Makes sure that the page about to be damaged is not one of the first two of 4096 bytes.
    ASSERT_GT(size, 8192);
    // Overwrites 8 bytes out of every 64 across the last 4096, which is 64 places, so the damage
    // hits the page's content as well as its header.
    for (std::streamoff at = size - 4096; at < size; at += 64) {
      damage.seekp(at);
      damage.write("\xde\xad\xbe\xef\xde\xad\xbe\xef", 8);
    }
  }
  // The result is kept in a variable because the error text is read separately afterwards; the
  // wording is tested for the one word that tells damage from other failures.
  const HRESULT hr = admin->RestoreDatabase(Bstr(u"Charts"), Bstr(std::string_view(copy)));
  EXPECT_TRUE(FAILED(hr));
  ComPtr<IErrorInfo> info;
  GetErrorInfo(0, info.put());
  Bstr text;
  if (info) info->GetDescription(text.put());
  EXPECT_NE(text.utf8().find("damaged"), std::string::npos) << text.utf8();
  EXPECT_EQ(integrity_and_rows(file), "ok;1;");
}

// A data file damaged past SQLite's reading (its header and the start of
// every page overwritten) takes a sound backup back whole.
TEST_F(LocalServerTest, ARestoreMendsADamagedDataFile) {
  const std::string file = data_file("Charts");
  ComPtr<IDataServerManagerAdmin> admin = connect();
  ASSERT_HR_OK(admin->AttachDatabase(Bstr(u"Charts"), Bstr(std::string_view(file))));
  const std::string copy = folder_->dir() + "/Charts.bak";
  ASSERT_HR_OK(admin->BackupDatabase(Bstr(u"Charts"), Bstr(std::string_view(copy))));
  {
    std::fstream damage(file, std::ios::in | std::ios::out | std::ios::binary);
    damage.seekg(0, std::ios::end);
    const std::streamoff size = damage.tellg();
    // Starts at 0, so the file header goes first, followed by the start of each further page: a
    // file of 12288 bytes is hit at 0, 4096 and 8192.
    for (std::streamoff at = 0; at < size; at += 4096) {
      damage.seekp(at);
      damage.write("\xde\xad\xbe\xef\xde\xad\xbe\xef", 8);
    }
  }
  ASSERT_HR_OK(admin->RestoreDatabase(Bstr(u"Charts"), Bstr(std::string_view(copy))));
  // The row is back and the integrity check passes, so the restore did not depend on being able to
  // read the damaged file.
  EXPECT_EQ(integrity_and_rows(file), "ok;1;");
}

// Restore and detach rewrite the data file: while a connection has it open,
// in this process or another, they are refused, and what that connection
// saves afterwards stays in the file. Once it is closed they run and leave
// no log beside the file.
TEST_F(LocalServerTest, RestoreAndDetachAreRefusedWhileTheFileIsOpen) {
  const std::string file = data_file("Charts");
  ComPtr<IDataServerManagerAdmin> admin = connect();
  ASSERT_HR_OK(admin->AttachDatabase(Bstr(u"Charts"), Bstr(std::string_view(file))));
  const std::string copy = folder_->dir() + "/Charts.bak";
  ASSERT_HR_OK(admin->BackupDatabase(Bstr(u"Charts"), Bstr(std::string_view(copy))));
  // Opens a new connection for each count and closes it again, so it sees what has been saved and
  // does not itself hold the file when the next restore or detach is tried. A failed query leaves
  // -1.
  auto rows = [&](const char* where) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    int n = -1;
    sqlite3_exec(
        db, (std::string("SELECT count(*) FROM T WHERE ") + where).c_str(),
        [](void* out, int, char** v, char**) {
          *static_cast<int*>(out) = std::atoi(v[0]);
          return 0;
        },
        &n, nullptr);
    sqlite3_close(db);
    return n;
  };
  // Checks the code and also the words "is in use", so that a refusal for some other reason does
  // not pass.
  auto refused = [&](const char* what, HRESULT hr) {
    SCOPED_TRACE(what);
    EXPECT_HR(DRAV_HR(0x80040A05), hr);
    const std::string said = orvane::com::to_utf8(drav::testing::take_error_info().description);
    EXPECT_NE(said.find("is in use"), std::string::npos) << said;
  };

  // A workspace of this process holds the file.
  {
    // The workspace and table stay referenced until the end of this block, and that is what keeps
    // the file in use during both calls.
    ComPtr<IWorkspaceName> name;
    ASSERT_HR_OK(
        admin->CreateWorkspaceName(Bstr(u"Charts"), Bstr(u"VERSION"), Variant(Bstr(u"dbo.Default")), name.put()));
    ComPtr<IUnknown> opened;
    ASSERT_HR_OK(ComPtr<IName>(name)->Open(opened.put()));
    ComPtr<ITable> table;
    ASSERT_HR_OK(ComPtr<IFeatureWorkspace>(opened)->OpenTable(Bstr(u"T"), table.put()));
    refused("restore under a workspace", admin->RestoreDatabase(Bstr(u"Charts"), Bstr(std::string_view(copy))));
    refused("detach under a workspace", admin->DetachDatabase(Bstr(u"Charts")));
    LONG a = -1;
    ASSERT_HR_OK(table->FindField(Bstr(u"A"), &a));
    // Writing after the two refusals shows that they left the open connection working and the file
    // in place.
    ComPtr<IRow> row;
    ASSERT_HR_OK(table->CreateRow(row.put()));
    ASSERT_HR_OK(row->put_Value(a, Variant(Bstr(u"kept here"))));
    ASSERT_HR_OK(row->Store());
  }
  EXPECT_EQ(rows("A = 'kept here'"), 1);

  // Another process holds it with plain SQLite, and saves once refused.
  int ready[2], go[2];
  // Two pipes keep the processes in step: the child reports on "ready" that it has the file open,
  // then waits on "go" while the parent tries its two calls.
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  // Buffered output is flushed before the fork, because otherwise both processes could print it.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    sqlite3* db = nullptr;
    // sqlite3_open alone does not yet read the file; the count makes the connection really use it.
    // The exit codes tell the steps apart: 2 for opening or reading, 3 for the pipes, 4 for the
    // insert.
    int code = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                       sqlite3_exec(db, "SELECT count(*) FROM T", nullptr, nullptr, nullptr) == SQLITE_OK
                   ? 0
                   : 2;
    char byte = 'r';
    // The read blocks until the parent has finished, so the file is held for the whole of both
    // refused calls.
    if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) code = 3;
    if (!code && sqlite3_exec(db, "INSERT INTO T(A) VALUES('kept there')", nullptr, nullptr, nullptr) != SQLITE_OK)
      code = 4;
    sqlite3_close(db);
    // Leaves at once without destructors or the test framework's own exit work, which belong to
    // the parent.
    _exit(code);
  }
  char byte = 0;
  // Without this wait the parent could try the restore before the child has the file open.
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  refused("restore under another process", admin->RestoreDatabase(Bstr(u"Charts"), Bstr(std::string_view(copy))));
  refused("detach under another process", admin->DetachDatabase(Bstr(u"Charts")));
  // Only the arrival of the byte matters, not its value; it releases the child to save its row and
  // close.
  ASSERT_EQ(write(go[1], &byte, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
  // The child's insert came after the refusals, so finding it here shows that the file was not
  // replaced under the open connection.
  EXPECT_EQ(rows("A = 'kept there'"), 1);

  // Nobody holds it: the backup's one row comes back, and no log is left.
  ASSERT_HR_OK(admin->RestoreDatabase(Bstr(u"Charts"), Bstr(std::string_view(copy))));
  // Looked for before rows() opens the file again, since a connection to a database with a
  // write-ahead log can create these files itself.
  EXPECT_FALSE(orvane::os::file_exists(file + "-wal"));
  EXPECT_FALSE(orvane::os::file_exists(file + "-shm"));
  // The condition "1" is true for each row, so this counts the whole table. It held "x", "kept
  // here" and "kept there"; one row is left, and the next line shows that it is the one from the
  // backup.
  EXPECT_EQ(rows("1"), 1);
  EXPECT_EQ(rows("A = 'x'"), 1);
  ASSERT_HR_OK(admin->DetachDatabase(Bstr(u"Charts")));
  EXPECT_FALSE(orvane::os::file_exists(file + "-wal"));
  EXPECT_FALSE(orvane::os::file_exists(file + "-shm"));
}

TEST_F(LocalServerTest, TheWorkspaceIsRemoteAndFollowsTheLoginsPermission) {
  const std::string file = data_file("Charts");
  ComPtr<IDataServerManagerAdmin> admin = connect();
  ASSERT_HR_OK(admin->AttachDatabase(Bstr(u"Charts"), Bstr(std::string_view(file))));
  ComPtr<IWorkspaceName> name;
  ASSERT_HR_OK(
      admin->CreateWorkspaceName(Bstr(u"Charts"), Bstr(u"VERSION"), Variant(Bstr(u"dbo.Default")), name.put()));
  ComPtr<IUnknown> opened;
  ASSERT_HR_OK(ComPtr<IName>(name)->Open(opened.put()));
  ComPtr<IWorkspace> ws(opened);
  // Starts as another kind, so the check passes only if the call really sets the value; conflicts
  // is started as true below for the same reason.
  halvexWorkspaceType type = halvexWorkspaceTypeFileSystem;
  ws->get_Type(&type);
  EXPECT_EQ(type, halvexWorkspaceTypeRemoteDatabase);
  ComPtr<ITable> table;
  // The table is stored as plain "T"; the qualified name opens because the workspace looks it up
  // by its last part.
  EXPECT_HR_OK(ComPtr<IFeatureWorkspace>(ws)->OpenTable(Bstr(u"Charts.dbo.T"), table.put()));
  Bstr db_part, owner, bare;
  ComPtr<ISQLSyntax>(ws)->ParseTableName(Bstr(u"Charts.dbo.T"), db_part.put(), owner.put(), bare.put());
  EXPECT_EQ(owner.view(), u"dbo");
  VARIANT_BOOL conflicts = VARIANT_TRUE;
  EXPECT_HR_OK(ComPtr<IVersionEdit>(ws)->Reconcile(Bstr(u"dbo.Default"), &conflicts));
  EXPECT_EQ(conflicts, VARIANT_FALSE);
  // Lets go of what ann opened, so that the rest of the test works with bob's workspace alone.
  table = nullptr;
  ws = nullptr;
  opened = nullptr;

  // Another login: nothing without a permission, reading with one.
  orvane::os::set_user_name_override("bob");
  ASSERT_HR_OK(
      admin->CreateWorkspaceName(Bstr(u"Charts"), Bstr(u"VERSION"), Variant(Bstr(u"dbo.Default")), name.put()));
  EXPECT_HR(ORV_E_LOGIN_DENIED, ComPtr<IName>(name)->Open(opened.put()));
  // A permission can only be given to a login that exists; the same call succeeds once the login
  // is added.
  EXPECT_HR(E_INVALIDARG, admin->SetPermission(Bstr(u"Charts"), Bstr(u"WS07\\bob"), orvPermissionRead));
  ASSERT_HR_OK(admin->AddLogin(Bstr(u"WS07\\bob")));
  ASSERT_HR_OK(admin->SetPermission(Bstr(u"Charts"), Bstr(u"WS07\\bob"), orvPermissionRead));
  // The name that was refused above now opens without being made again, because the permission is
  // looked up at each opening.
  ASSERT_HR_OK(ComPtr<IName>(name)->Open(opened.put()));
  EXPECT_HR(E_ACCESSDENIED, ComPtr<IWorkspaceEdit>(opened)->StartEditing(VARIANT_FALSE));
}

// Reads the whole file as raw bytes for comparison. A file that cannot be opened gives an empty
// string.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every way of writing through a workspace opened for a login that may only
// read is refused with the same clear text, and the data file stays as it
// was; the login still reads, and a login that may write still writes.
TEST_F(LocalServerTest, ALoginThatMayOnlyReadWritesNothing) {
  const std::string file = data_file("Charts");
  ComPtr<IDataServerManagerAdmin> admin = connect();
  ASSERT_HR_OK(admin->AttachDatabase(Bstr(u"Charts"), Bstr(std::string_view(file))));
  ASSERT_HR_OK(admin->AddLogin(Bstr(u"WS07\\bob")));
  ASSERT_HR_OK(admin->SetPermission(Bstr(u"Charts"), Bstr(u"WS07\\bob"), orvPermissionRead));
  // Taken after the attach and the grants, so a later difference can only come from what is done
  // through bob's workspace.
  const std::string before = file_bytes(file);
  orvane::os::set_user_name_override("bob");
  ComPtr<IWorkspaceName> name;
  ASSERT_HR_OK(
      admin->CreateWorkspaceName(Bstr(u"Charts"), Bstr(u"VERSION"), Variant(Bstr(u"dbo.Default")), name.put()));
  ComPtr<IUnknown> opened;
  ASSERT_HR_OK(ComPtr<IName>(name)->Open(opened.put()));
  ComPtr<IFeatureWorkspace> ws(opened);
  ComPtr<ITable> table;
  ASSERT_HR_OK(ws->OpenTable(Bstr(u"Charts.dbo.T"), table.put()));
  LONG rows = 0;
  ASSERT_HR_OK(table->RowCount(nullptr, &rows));
  EXPECT_EQ(rows, 1);
  LONG a = -1;
  ASSERT_HR_OK(table->FindField(Bstr(u"A"), &a));
  ComPtr<IRow> existing;
  // The single row that data_file inserted has the object id 1.
  ASSERT_HR_OK(table->GetRow(1, existing.put()));

  // The same sentence that open_workspace hands to the read-only connection, with the login and
  // database filled in. Comparing it in full shows that each write path reports this text and not
  // an error from SQLite.
  const std::u16string refusal = u"The login WS07\\bob may only read the database Charts.";
  auto refused = [&](const char* what, HRESULT hr) {
    SCOPED_TRACE(what);
    EXPECT_HR(E_ACCESSDENIED, hr);
    drav::testing::ErrorInfoRecord info = drav::testing::take_error_info();
    EXPECT_EQ(orvane::com::to_utf8(info.description), orvane::com::to_utf8(refusal));
  };
  ComPtr<IRow> fresh;
  if (SUCCEEDED(table->CreateRow(fresh.put()))) refused("a new row stored", fresh->Store());
  else refused("a new row", E_ACCESSDENIED);
  // Changing the value in memory is allowed; the refusal comes when the row is stored.
  ASSERT_HR_OK(existing->put_Value(a, Variant(Bstr(u"changed"))));
  refused("a changed row stored", existing->Store());
  refused("a row deleted", existing->Delete());
  ComPtr<ICursor> inserter;
  // An insert cursor may refuse when it is created, at InsertRow or at Flush, when buffered rows
  // are written. hr carries the first failure, so the test does not depend on which step refuses.
  HRESULT hr = table->Insert(VARIANT_TRUE, inserter.put());
  if (SUCCEEDED(hr)) {
    ComPtr<IRowBuffer> buffer;
    ASSERT_HR_OK(table->CreateRowBuffer(buffer.put()));
    Variant oid;
    hr = inserter->InsertRow(buffer.get(), oid.put());
    if (SUCCEEDED(hr)) hr = inserter->Flush();
  }
  refused("an insert cursor", hr);
  ComPtr<ICursor> updater;
  // If the cursor itself is refused, hr already holds that refusal and the last check tests it.
  // Otherwise the cursor is moved to the one row, and the update and the delete are checked
  // separately.
  hr = table->Update(nullptr, VARIANT_FALSE, updater.put());
  ComPtr<IRow> row;
  if (SUCCEEDED(hr)) hr = updater->NextRow(row.put());
  if (SUCCEEDED(hr) && row) {
    row->put_Value(a, Variant(Bstr(u"changed")));
    refused("an update cursor's update", updater->UpdateRow(row.get()));
    hr = updater->DeleteRow();
  }
  refused("an update cursor's delete", hr);
  refused("deleting searched rows", table->DeleteSearchedRows(nullptr));

  ComPtr<IFieldEdit> field;
  ASSERT_HR_OK(gdb::create_geodatabase_object(CLSID_Field, IFieldEdit::iid, field.put_void()));
  field->put_Name(Bstr(u"B"));
  field->put_Type(halvexFieldTypeString);
  field->put_IsNullable(VARIANT_TRUE);
  refused("a field added", ComPtr<IClass>(table)->AddField(static_cast<IField*>(field.get())));
  // Reading the fields is still allowed. They supply the field to delete and the definition for
  // the new table, so those calls are refused for the missing permission and not for bad
  // arguments.
  ComPtr<IFields> fields;
  ASSERT_HR_OK(table->get_Fields(fields.put()));
  ComPtr<IField> a_field;
  ASSERT_HR_OK(fields->get_Field(a, a_field.put()));
  refused("a field deleted", ComPtr<IClass>(table)->DeleteField(a_field.get()));
  ComPtr<ITable> made;
  refused("a table created", ws->CreateTable(Bstr(u"U"), fields.get(), nullptr, nullptr, Bstr(u""), made.put()));
  refused("the table deleted", ComPtr<IDataset>(table)->Delete());
  refused("an edit session", ComPtr<IWorkspaceEdit>(ws)->StartEditing(VARIANT_FALSE));

  // The rows, cursors, table and workspace are let go before the file is compared, so that
  // whatever closing them might write is included. The emptied pointers are used again below for
  // ann.
  existing = nullptr;
  row = nullptr;
  fresh = nullptr;
  updater = nullptr;
  inserter = nullptr;
  table = nullptr;
  ws = nullptr;
  opened = nullptr;
  // Compared inside EXPECT_TRUE, so a failure prints the short message and not the contents of
  // both files.
  EXPECT_TRUE(file_bytes(file) == before) << "the data file changed";

  // The login that attached it may still write, and its row lands.
  orvane::os::set_user_name_override("ann");
  ASSERT_HR_OK(
      admin->CreateWorkspaceName(Bstr(u"Charts"), Bstr(u"VERSION"), Variant(Bstr(u"dbo.Default")), name.put()));
  ASSERT_HR_OK(ComPtr<IName>(name)->Open(opened.put()));
  ASSERT_HR_OK(ComPtr<IFeatureWorkspace>(opened)->OpenTable(Bstr(u"T"), table.put()));
  ASSERT_HR_OK(table->CreateRow(fresh.put()));
  ASSERT_HR_OK(fresh->Store());
  ASSERT_HR_OK(table->RowCount(nullptr, &rows));
  // The original row plus the one just stored. It also shows that the earlier refusals belonged to
  // bob's login and left nothing behind that blocks a writer.
  EXPECT_EQ(rows, 2);
}

TEST_F(LocalServerTest, OtherComputersHaveNoServerAndCallsCanBeScriptedToFail) {
  ComPtr<IDataServerManager> dsm;
  ASSERT_HR_OK(ds::create_data_server_manager(dsm.put()));
  // SetUp names this computer WS07, so WS99 is another one.
  dsm->put_ServerName(Bstr(u"WS99\\sqlexpress"));
  EXPECT_HR(ORV_E_NO_DATA_SERVER, dsm->Connect());
  ComPtr<IEnumBSTR> names;
  // The manager never connected, and its calls say so instead of giving an empty list.
  EXPECT_HR(ORV_E_NOT_CONNECTED, ComPtr<IDataServerManagerAdmin>(dsm)->GetDatabaseNames(names.put()));
  // The handler sees the name of each call and lets it through by answering S_OK. It is in place
  // before the attach, which therefore shows that other calls still work; TearDown removes it.
  ds::set_call_handler([](std::u16string_view call) { return call == u"DetachDatabase" ? E_ACCESSDENIED : S_OK; });
  const std::string file = data_file("Charts");
  // The server is found with its name in other letter case and with ",2301" after it.
  ComPtr<IDataServerManagerAdmin> admin = connect(u"ws07\\SQLEXPRESS,2301");
  ASSERT_HR_OK(admin->AttachDatabase(Bstr(u"Charts"), Bstr(std::string_view(file))));
  EXPECT_HR(E_ACCESSDENIED, admin->DetachDatabase(Bstr(u"Charts")));
}

TEST_F(LocalServerTest, TwoProcessesShareOneInstance) {
  const std::string file = data_file("Charts");
  // The child starts with a copy of the parent's memory, so it has the same overrides and works as
  // ann on the same app data folder.
  const pid_t child = fork();
  if (child == 0) {
    CoInitialize(nullptr);
    ComPtr<IDataServerManager> dsm;
    ds::create_data_server_manager(dsm.put());
    dsm->put_ServerName(Bstr(u"WS07\\sqlexpress"));
    // The exit code tells the parent which step failed: 2 for connecting, 3 for attaching.
    int code = FAILED(dsm->Connect()) ? 2 : 0;
    if (!code) code = FAILED(ComPtr<IDataServerManagerAdmin>(dsm)->AttachDatabase(Bstr(u"Charts"),
                                                                                    Bstr(std::string_view(file))))
                          ? 3
                          : 0;
    // Skips TearDown and the fixture's destructor, which would remove the folder that the parent
    // still uses.
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ComPtr<IEnumBSTR> names;
  // The parent connects only after the child has ended, so the entry it finds must have been
  // stored outside the child's memory.
  ASSERT_HR_OK(connect()->GetDatabaseNames(names.put()));
  EXPECT_EQ(all(names.get()), std::vector<std::u16string>{u"Charts"});
  // A process of a login without permission sees the database but cannot open it.
  const pid_t other = fork();
  if (other == 0) {
    // Changes the name in the child's copy of memory only; the parent goes on as ann.
    orvane::os::set_user_name_override("mallory");
    CoInitialize(nullptr);
    ComPtr<IDataServerManager> dsm;
    ds::create_data_server_manager(dsm.put());
    dsm->put_ServerName(Bstr(u"WS07\\sqlexpress"));
    if (FAILED(dsm->Connect())) _exit(2);
    ComPtr<IDataServerManagerAdmin> admin(dsm);
    ComPtr<IWorkspaceName> name;
    if (FAILED(admin->CreateWorkspaceName(Bstr(u"Charts"), Bstr(u"VERSION"), Variant(Bstr(u"dbo.Default")),
                                          name.put())))
      _exit(3);
    ComPtr<IUnknown> opened;
    // Zero stands for the expected refusal. An opening that succeeds, or fails for another reason,
    // gives 4, so neither can pass for a denied login.
    _exit(ComPtr<IName>(name)->Open(opened.put()) == ORV_E_LOGIN_DENIED ? 0 : 4);
  }
  ASSERT_EQ(waitpid(other, &status, 0), other);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
