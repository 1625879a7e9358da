// Enterprise stored databases against the tests' throw-away PostgreSQL
// server: a stored connection file opens the server database it names, with
// the password only in the password file beside it; a connection file that
// was given a password is not checked in; stored names cannot leave the
// folder. Skipped, saying why, when no server runs.
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include <drav/testing/error_info.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/factory.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/system/factory.h>

#include "databases_fixture.h"
#include "drav/testing/required_tool.h"

namespace drav::databases::testing {
namespace {

namespace fs = std::filesystem;
namespace gdb = orvane::geodatabase;

// A variable that is set but empty counts as unset and gives the built-in directory.
std::string socket_dir() {
  if (const char* h = std::getenv("DRAV_PG_HOST"); h && *h) return h;
  return DRAV_PG_TEST_SOCKET;
}

class EnterpriseTest : public DatabasesFixture {
 protected:
  void SetUp() override {
    DatabasesFixture::SetUp();
    host_ = socket_dir();
    // A host that is a directory makes libpq use the Unix socket in it, whose file name ends in
    // the port, 5432 by default. Looking for that file first tells a server that is not running
    // from one that refuses the login.
    if (!fs::exists(fs::path(host_) / ".s.PGSQL.5432"))
      DRAV_MISSING_TOOL("PostgreSQL is not available: no server socket in " << host_
                        << " (scripts/pg-server starts one; install postgresql-15 if it reports no server binaries)");
    std::random_device rd;
    // The process ID and a random number keep runs that share a server apart. The name has only
    // lower-case letters, digits and underscores, so it needs no quoting in SQL.
    db_ = "drav_sdb_" + std::to_string(::getpid()) + "_" + std::to_string(rd() % 1000000);
    role_ = db_ + "_user";
    admin_ = PQconnectdb(("host=" + host_ + " dbname=postgres user=drav").c_str());
    // PQconnectdb returns a connection object even when the login fails, so TearDown still has to
    // finish it.
    ASSERT_EQ(PQstatus(admin_), CONNECTION_OK) << PQerrorMessage(admin_);
    sql("CREATE DATABASE " + db_);
    // The password is placed inside a quoted literal, so it must not contain a single quote.
    sql("CREATE ROLE " + role_ + " LOGIN PASSWORD '" + password_ + "'");
    root_ = fs::path(folder_->dir());
    fs::create_directories(root_ / "src");
    fs::create_directories(root_ / "work");
  }
  void TearDown() override {
    if (admin_) {
      // FORCE ends sessions that are still open, which would otherwise block the drop. The role
      // goes second, because PostgreSQL refuses to drop a role that still owns objects or holds
      // rights in a database.
      sql("DROP DATABASE IF EXISTS " + db_ + " WITH (FORCE)");
      sql("DROP ROLE IF EXISTS " + role_);
      PQfinish(admin_);
    }
    DatabasesFixture::TearDown();
  }
  void sql(const std::string& text) {
    PGresult* r = PQexec(admin_, text.c_str());
    // For statements that return no rows; a SELECT would give PGRES_TUPLES_OK and be reported as a
    // failure.
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << text << ": " << PQerrorMessage(admin_);
    PQclear(r);
  }

  // A connection file for the test's role made by the platform, with the
  // password (in the password file beside it) when asked.
  fs::path connection_file(const std::string& name, bool with_password) {
    ComPtr<IWorkspaceFactory> factory;
    EXPECT_HR_OK(gdb::create_remote_workspace_factory(factory.put()));
    ComPtr<IPropertySet> props;
    EXPECT_HR_OK(orvane::system::create_property_set(props.put()));
    props->SetProperty(Bstr(u"SERVER"), Variant(Bstr(std::string_view(host_))));
    props->SetProperty(Bstr(u"DATABASE"), Variant(Bstr(std::string_view(db_))));
    props->SetProperty(Bstr(u"USER"), Variant(Bstr(std::string_view(role_))));
    if (with_password) props->SetProperty(Bstr(u"PASSWORD"), Variant(Bstr(std::string_view(password_))));
    ComPtr<IWorkspaceName> made;
    // Made in "src", apart from the "work" folder the tests open from, so whatever appears in
    // "work" was put there by the calls under test.
    EXPECT_HR_OK(factory->Create(Bstr((root_ / "src").string()), Bstr(std::string_view(name)), props.get(), 0,
                                 made.put()));
    return root_ / "src" / name;
  }
  // The record gets no connection properties, so opening it depends on the file's contents alone.
  // Those are the bytes of the connection file; the password file beside it is not handed to the
  // library.
  ComPtr<ICKBDatabase> stored(const char16_t* name, const std::string& contents, ComPtr<MemoryFile>* file_out) {
    ComPtr<MemoryFile> file = files()->add(name, contents);
    ComPtr<ICKBDatabase> record;
    EXPECT_HR_OK(
        databases()->CreateDatabase(Bstr(name), nullptr, ckbCTEnterpriseKDX, nullptr, file.get(), record.put()));
    if (file_out) *file_out = file;
    return record;
  }

  // The password contains a colon, which separates the fields of a PostgreSQL password file, so it
  // has to be escaped there.
  std::string host_, db_, role_, password_ = "Pw-s3cret:x";
  PGconn* admin_ = nullptr;
  fs::path root_;
};

// Follows one file through its whole course: made, stored, checked out by GetWorkspace, opened
// again from the same folder and checked in unchanged.
TEST_F(EnterpriseTest, AStoredConnectionFileOpensItsServerDatabaseAndChecksBackIn) {
  const fs::path made = connection_file("team.conn", true);
  const std::string contents = read_file(made);
  EXPECT_EQ(contents.find(password_), std::string::npos);
  EXPECT_FALSE(gdb::connection_file_holds_password(orvane::com::to_u16(made.string())));
  EXPECT_NE(read_file(made.string() + ".pgpass").find("Pw-s3cret\\:x"), std::string::npos);  // ':' escaped
  // libpq ignores a password file that the group or others can access, so wider permissions would
  // make the login fail.
  EXPECT_EQ(fs::status(made.string() + ".pgpass").permissions() & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);

  ComPtr<MemoryFile> file;
  ComPtr<ICKBDatabase> record = stored(u"team.conn", contents, &file);
  ComPtr<IWorkspace> ws;
  // The VARIANT_TRUE asks for a check-out, which the file's status confirms below; with
  // VARIANT_FALSE the other tests only fetch.
  ASSERT_HR_OK(record->GetWorkspace(Bstr((root_ / "work").string()), VARIANT_TRUE, nullptr, nullptr, ws.put()));
  ASSERT_TRUE(ws);
  // Preset to another type, so the expected one must come from the workspace.
  halvexWorkspaceType type = halvexWorkspaceTypeFileSystem;
  ws->get_Type(&type);
  EXPECT_EQ(type, halvexWorkspaceTypeRemoteDatabase);
  Bstr database, user;
  ComPtr<IDatabaseConnectionInfo> info(ws);
  ASSERT_TRUE(info);
  ASSERT_HR_OK(info->get_ConnectedDatabase(database.put()));
  ASSERT_HR_OK(info->get_ConnectedUser(user.put()));
  EXPECT_EQ(database.utf8(), db_);
  EXPECT_EQ(user.utf8(), role_);
  EXPECT_EQ(file->status, ckbFSOut);
  const fs::path fetched = root_ / "work" / "team.conn";
  EXPECT_EQ(fs::status(fetched).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  ws = nullptr;

  // Opened again from the same folder: nothing fetched a second time.
  ASSERT_HR_OK(record->GetWorkspace(Bstr((root_ / "work").string()), VARIANT_TRUE, nullptr, nullptr, ws.put()));
  // CheckOut fetches through GetLatest, which made the count 1 on the first call; the second call
  // adds nothing because the file is already out in that folder.
  EXPECT_EQ(file->fetches, 1);
  ws = nullptr;
  ASSERT_HR_OK(record->CheckinWorkspace(nullptr, nullptr));
  EXPECT_EQ(file->status, ckbFSIn);
  EXPECT_EQ(file->checkins, 1);
  // CheckIn reads the bytes back from the work folder, so equality shows that opening the database
  // did not alter the connection file.
  EXPECT_EQ(file->contents, contents);
}

TEST_F(EnterpriseTest, ALoginThatNeedsAPasswordItWasNotGivenFailsClearly) {
  ComPtr<MemoryFile> file;
  ComPtr<ICKBDatabase> record = stored(u"bare.conn", read_file(connection_file("bare.conn", false)), &file);
  ComPtr<IWorkspace> ws;
  // Clears error information left by earlier calls, so the text read below belongs to this one.
  SetErrorInfo(0, nullptr);
  EXPECT_HR(E_FAIL, record->GetWorkspace(Bstr((root_ / "work").string()), VARIANT_FALSE, nullptr, nullptr, ws.put()));
  EXPECT_FALSE(ws);
  const std::string text = orvane::com::to_utf8(drav::testing::take_error_info().description);
  // rfind with position 0 tests for a prefix; the rest of the message comes from the server or
  // libpq and is not compared.
  EXPECT_EQ(text.rfind("Cannot connect to the PostgreSQL server: ", 0), 0u) << text;
  // The file was fetched before the login failed, so the count is 1 although no workspace was
  // returned.
  EXPECT_EQ(file->fetches, 1);
}

// Appends a password line to the checked-out copy in several spellings, and expects each check-in
// to be refused and the file to stay out, so that it can be corrected and tried again.
TEST_F(EnterpriseTest, AConnectionFileGivenAPasswordIsNotCheckedIn) {
  const std::string contents = read_file(connection_file("team.conn", true));
  ComPtr<MemoryFile> file;
  ComPtr<ICKBDatabase> record = stored(u"team.conn", contents, &file);
  ComPtr<IWorkspace> ws;
  ASSERT_HR_OK(record->GetWorkspace(Bstr((root_ / "work").string()), VARIANT_TRUE, nullptr, nullptr, ws.put()));
  ws = nullptr;
  const fs::path fetched = root_ / "work" / "team.conn";
  // The spellings cover a plain key, one with leading blanks, mixed case and spaces round the
  // sign, and one in a different section.
  for (const char* line : {"password=", "  PassWord = ", "[other]\npassword="}) {
    SCOPED_TRACE(line);
    // The temporary stream closes at the end of the statement, so the line is on disk before the
    // check-in reads the file.
    std::ofstream(fetched, std::ios::app) << line << password_ << "\n";
    EXPECT_ERROR_INFO(E_ACCESSDENIED, record->CheckinWorkspace(nullptr, nullptr),
                      orvane::com::to_u16("The connection file " + fetched.string() +
                                          " holds a password and is not checked in: the library keeps no passwords "
                                          "(a password belongs in the password file that only its owner reads)"));
    EXPECT_EQ(file->status, ckbFSOut);
    EXPECT_EQ(file->checkins, 0);
    // Puts the original text back, so each spelling is tried alone and the last check-in starts
    // from a file without a password.
    std::ofstream(fetched, std::ios::trunc) << contents;
  }
  // A comment that mentions a password is no password.
  std::ofstream(fetched, std::ios::app) << "# password=\n";
  ASSERT_HR_OK(record->CheckinWorkspace(nullptr, nullptr));
  EXPECT_EQ(file->status, ckbFSIn);
  EXPECT_EQ(file->contents.find(password_), std::string::npos);
}

// A stored name becomes a file name in the caller's folder, so one with a separator or ".." is
// refused before anything is written.
TEST_F(EnterpriseTest, StoredNamesThatWouldLeaveTheFolderAreRefused) {
  const std::string contents = read_file(connection_file("team.conn", false));
  // The backslash counts as a separator here too, although on Unix it is an ordinary character in
  // a file name.
  for (const char16_t* name : {u"../team.conn", u"sub/team.conn", u"sub\\team.conn", u".."}) {
    ComPtr<ICKBDatabase> record = stored(name, contents, nullptr);
    ComPtr<IWorkspace> ws;
    EXPECT_HR(E_INVALIDARG,
              record->GetWorkspace(Bstr((root_ / "work").string()), VARIANT_FALSE, nullptr, nullptr, ws.put()));
    EXPECT_HR(S_OK, record->CheckinWorkspace(nullptr, nullptr));  // never checked out: nothing to do
  }
  // "../team.conn" taken from "work" would have ended up exactly here; the check below covers
  // names that would have stayed inside "work".
  EXPECT_FALSE(fs::exists(root_ / "team.conn"));
  EXPECT_TRUE(fs::is_empty(root_ / "work"));
}

}  // namespace
}  // namespace drav::databases::testing
