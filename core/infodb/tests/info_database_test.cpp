// Tests of the per-user information database: creation and reattachment,
// release and schema checks, damaged files, statements with bound
// parameters, compaction, the fallback log and date texts.
#include <sys/stat.h>

#include <regex>

#include "drav/core/StaticDRAVInfoDatabase.h"
#include "infodb_internal.h"
#include "infodb_test_support.h"
#include "orvane/com/testing.h"

namespace drav::core {
namespace {

using testing::InfoDbTest;
using testing::in_child_process;
using testing::read_file;
using testing::write_file;

// Tells whether a database file was kept or replaced by a new one at the same path. Returns 0 when
// the file cannot be examined.
ino_t inode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// ---------------------------------------------------------------- creation

TEST_F(InfoDbTest, FirstAttachCreatesFolderFileTablesAndRootFolder) {
  // Makes sure that the folder is built by the attach itself and not left over from the fixture.
  ASSERT_FALSE(std::filesystem::exists(dir_ + "/appdata"));
  bool created = false;
  StaticDRAVInfoDatabase* db = attach(&created);
  ASSERT_NE(db, nullptr);
  EXPECT_TRUE(created);
  EXPECT_TRUE(db->IsConnected());
  EXPECT_EQ(db_path(), StaticDRAVInfoDatabase::GetDatabasePath());

  for (auto table : {u"ERRORS", u"MESSAGES", u"PROPERTYFOLDERS", u"PROPERTIES", u"IMPORTEDPROPERTIES", u"VERSION"})
    EXPECT_TRUE(db->TableExists(table)) << orvane::com::to_utf8(table);
  // Table names are looked up without regard to case, as SQLite does.
  EXPECT_TRUE(db->TableExists(u"errors"));
  EXPECT_FALSE(db->TableExists(u"NOSUCHTABLE"));

  // What another tool sees in the file.
  EXPECT_EQ("ERRORS IMPORTEDPROPERTIES MESSAGES PROPERTIES PROPERTYFOLDERS VERSION",
            sqlite_cli("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = 'table' "
                       "AND name NOT LIKE 'sqlite_%' ORDER BY name)"));
  // The root folder has ID 1 and a NULL parent. Other tests insert folders with PARENTFOLDERID 1
  // and rely on this.
  EXPECT_EQ("1|_ROOT_|1", sqlite_cli("SELECT FOLDERID, FOLDERNAME, PARENTFOLDERID IS NULL FROM PROPERTYFOLDERS"));
  // The schema number is 4 and the release text comes from the install file;
  // InstallFolderIsTheRegisteredValue shows the row without one.
  EXPECT_EQ("1|4|9.2", sqlite_cli("SELECT ID, SCHEMA_VERSION, RELEASE_VERSION FROM VERSION"));
  EXPECT_EQ("ok", sqlite_cli("PRAGMA integrity_check"));

  // A second attach in the process: the same instance, nothing built.
  bool again = true;
  // again starts as true, so the false checked next must have been written by attach and is not
  // just the initial value.
  EXPECT_EQ(db, attach(&again));
  EXPECT_FALSE(again);
  // Attaches are counted: two of them need two releases, and just the last one, which closes the
  // database, reports true.
  EXPECT_FALSE(release());
  EXPECT_TRUE(release());
}

TEST_F(InfoDbTest, SecondProcessAttachesWithoutRebuilding) {
  StaticDRAVInfoDatabase* db = attach();
  ASSERT_NE(db, nullptr);
  ASSERT_HR_OK(db->ExecuteSQL(u"INSERT INTO MESSAGES (PROJECT, MESSAGE) VALUES (?, ?)",
                              {std::u16string(u"P"), std::u16string(u"kept")}));
  // Taken before the release, to be compared after another process has opened the file: a rebuild
  // that replaces the file would show as another number.
  ino_t before = inode_of(db_path());
  ASSERT_TRUE(release());

  EXPECT_EQ(0, in_child_process([&] {
              StaticDRAVInfoDatabase* other = StaticDRAVInfoDatabase::GetInstance();
              RecordSet rs;
              // The && order matters: the statement runs only with an instance, and rs is read
              // only after the query succeeded.
              bool ok = other && SUCCEEDED(other->ExecuteSQL(u"SELECT MESSAGE FROM MESSAGES", &rs)) &&
                        rs.Text(0) == u"kept";
              StaticDRAVInfoDatabase::ReleaseInstance();
              return ok;
            }));
  EXPECT_EQ(before, inode_of(db_path()));
  EXPECT_EQ("kept", sqlite_cli("SELECT MESSAGE FROM MESSAGES"));
}

TEST_F(InfoDbTest, ProcessesStartingTogetherShareOneDatabase) {
  // Several processes build at once: exactly one file, one root folder.
  std::vector<pid_t> children;
  for (int i = 0; i < 4; ++i) {
    // The parent has no database open at this point. An SQLite connection must not be carried
    // across a fork, so each child opens its own. The children leave through _exit, which skips
    // the exit handlers and test reporting copied from the parent.
    pid_t pid = ::fork();
    if (pid == 0) {
      StaticDRAVInfoDatabase* db = StaticDRAVInfoDatabase::GetInstance();
      bool ok = db && SUCCEEDED(db->ExecuteSQL(u"INSERT INTO MESSAGES (MESSAGE) VALUES ('x')"));
      if (!ok) {  // why, for the failure's report
        std::u16string why;
        // With an instance the reason lies in the instance; without one it has to come from the
        // static record of the last failed creation.
        if (db)
          why = db->LastError();
        else
          StaticDRAVInfoDatabase::LastCreationFailure(&why);
        std::fprintf(stderr, "process %d: %s\n", i, orvane::com::to_utf8(why).c_str());
      }
      StaticDRAVInfoDatabase::ReleaseInstance();
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  // All children are waited for before the tables are counted, even if an earlier one has failed.
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ("4", sqlite_cli("SELECT COUNT(*) FROM MESSAGES"));
  // Each child may find the file absent and try to build it. A second root folder or version row
  // would mean that two of them filled in the tables.
  EXPECT_EQ("1", sqlite_cli("SELECT COUNT(*) FROM PROPERTYFOLDERS"));
  EXPECT_EQ("1", sqlite_cli("SELECT COUNT(*) FROM VERSION"));
}

// ---------------------------------------------------------------- release and schema

TEST(ReleaseVersionOrder, ComparesDottedNumbers) {
  // The parts between the dots are compared as numbers, so 9.2 comes before 10.0 and 09.2 equals
  // 9.2. A missing part counts as zero, which makes 9.2 equal to 9.2.0. Letters after a number
  // still decide the order: 10.0 comes before 10.0a, and 10.0a before 10.0b.
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int order;
  } cases[] = {
      {u"9.2", u"10.0", -1}, {u"10.0", u"9.2", 1},   {u"9.2", u"9.3", -1},     {u"9.2", u"9.2", 0},
      {u"9.2", u"9.2.0", 0}, {u"9.2.1", u"9.2", 1},  {u"", u"9.2", -1},        {u"9.2", u"", 1},
      {u"", u"", 0},         {u" 9.2 ", u"9.2", 0},  {u"09.2", u"9.2", 0},     {u"10.0a", u"10.0b", -1},
      {u"10.0", u"10.0a", -1}, {u"123456789012345678901234567890.1", u"123456789012345678901234567891", -1},
  };
  for (const Case& c : cases) {
    // Just the sign of the result counts, so it is reduced to -1, 0 or 1. The 30-digit case
    // differs in the last digit of its first part; a conversion to a built-in integer type would
    // overflow there.
    int got = infodb::CompareReleaseVersions(c.a, c.b);
    EXPECT_EQ(c.order, got < 0 ? -1 : (got > 0 ? 1 : 0))
        << orvane::com::to_utf8(c.a) << " vs " << orvane::com::to_utf8(c.b);
  }
}

TEST_F(InfoDbTest, ReleaseCheckKeepsOrRebuildsTheDatabase) {
  struct Case {
    const char* stored;
    std::optional<std::string> installed;
    bool kept;
  } cases[] = {
      {"9.2", "10.0", true},          // an upgrade (as text, "10.0" sorts before "9.2")
      {"9.2", "9.3", true},           //
      {"9.2", "9.2", true},           //
      {"10.0", "9.2", false},         // a downgrade rebuilds
      {"9.2", std::nullopt, false},   // no release in the install file rebuilds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " -> " + c.installed.value_or("(none)"));
    // Each case starts without a database, so that the next attach builds one with the stored
    // release of that case.
    std::filesystem::remove_all(dir_ + "/appdata");
    // The release in the install file at creation ends up in the VERSION table. That is how the
    // test gives the database its age without editing it.
    set_install_file(c.stored, std::nullopt);
    StaticDRAVInfoDatabase* db = attach();
    ASSERT_NE(db, nullptr);
    ASSERT_HR_OK(db->ExecuteSQL(u"INSERT INTO ERRORS (DESCRIPTION) VALUES ('marker')"));
    ASSERT_TRUE(release());

    set_install_file(c.installed, std::nullopt);
    bool created = false;
    // Now the stored release meets the installed one: from 10.0 to 9.2 the marker row has to
    // disappear, from 9.2 to 10.0 it has to stay.
    db = attach(&created);
    ASSERT_NE(db, nullptr);
    LONG errors = -1;
    ASSERT_HR_OK(db->GetRecordCount(u"errors", &errors));
    EXPECT_EQ(c.kept ? 1 : 0, errors);
    RecordSet rs;
    // A missing text would read as "?", which matches none of the expected releases.
    ASSERT_HR_OK(db->ExecuteSQL(u"SELECT RELEASE_VERSION FROM VERSION", &rs));
    // A kept database keeps its old release text; a new one has the installed one.
    EXPECT_EQ(orvane::com::to_u16(c.kept ? c.stored : c.installed.value_or("")), rs.Text(0).value_or(u"?"));
    ASSERT_TRUE(release());
  }
}

// With no row in VERSION there is nothing to compare. The installed 1.0 would otherwise be a
// downgrade from 9.2 and rebuild the database, yet the marker row must remain.
TEST_F(InfoDbTest, EmptyVersionTablePassesBothChecks) {
  ASSERT_NE(attach(), nullptr);
  ASSERT_TRUE(release());
  EXPECT_EQ("", sqlite_cli("DELETE FROM VERSION; INSERT INTO ERRORS (DESCRIPTION) VALUES ('marker');"));
  set_install_file("1.0", std::nullopt);
  StaticDRAVInfoDatabase* db = attach();
  ASSERT_NE(db, nullptr);
  EXPECT_TRUE(db->IsConnected());
  LONG n = 0;
  ASSERT_HR_OK(db->GetRecordCount(u"ERRORS", &n));
  EXPECT_EQ(1, n);
}

TEST_F(InfoDbTest, SchemaThreeIsUpgradedAndUnknownSchemasAreLogged) {
  ASSERT_NE(attach(), nullptr);
  ASSERT_TRUE(release());
  // The stored release and the install file both say 'old', so the release check has no reason to
  // rebuild and the schema check alone decides what happens.
  sqlite_cli("UPDATE VERSION SET SCHEMA_VERSION = 3, RELEASE_VERSION = 'old'; DROP TABLE IMPORTEDPROPERTIES;");
  set_install_file("old", std::nullopt);

  StaticDRAVInfoDatabase* db = attach();
  ASSERT_NE(db, nullptr);
  // The upgrade from schema 3 to 4 brings back the dropped table in the existing file.
  EXPECT_TRUE(db->TableExists(u"IMPORTEDPROPERTIES"));
  RecordSet rs;
  ASSERT_HR_OK(db->ExecuteSQL(u"SELECT SCHEMA_VERSION, RELEASE_VERSION FROM VERSION", &rs));
  // Still one row: the upgrade changes the version row in place and keeps its release text.
  EXPECT_EQ(1u, rs.RecordCount());
  EXPECT_EQ(4, rs.Integer(0));
  EXPECT_EQ(u"old", rs.Text(1));
  ASSERT_TRUE(release());

  // An unknown schema does not stop the attach: the database opens, the log gets an entry and the
  // stored number 6 is left as it is.
  sqlite_cli("UPDATE VERSION SET SCHEMA_VERSION = 6");
  db = attach();
  ASSERT_NE(db, nullptr);
  EXPECT_TRUE(db->IsConnected());
  EXPECT_NE(std::string::npos,
            log_text().find("\"Upgrage from this version is not supported by this release version of DRAV\""));
  EXPECT_EQ("6", sqlite_cli("SELECT SCHEMA_VERSION FROM VERSION"));
}

// A VERSION table without its SCHEMA_VERSION column is malformed like one
// without RELEASE_VERSION: the database is rebuilt, and the store works in
// this process and the next.
TEST_F(InfoDbTest, VersionTableWithoutSchemaColumnIsRebuilt) {
  ASSERT_NE(attach(), nullptr);
  ASSERT_TRUE(release());
  // Swaps in a VERSION table under the same name that lacks the column. Its release is the
  // installed one, so the release comparison alone would keep the database.
  sqlite_cli(
      "CREATE TABLE V2 (ID INTEGER PRIMARY KEY, RELEASE_VERSION TEXT); INSERT INTO V2 VALUES (1, '9.2'); "
      "DROP TABLE VERSION; ALTER TABLE V2 RENAME TO VERSION;");

  StaticDRAVInfoDatabase* db = attach();
  ASSERT_NE(db, nullptr);
  EXPECT_TRUE(db->IsConnected());
  EXPECT_HR_OK(db->ExecuteSQL(u"INSERT INTO MESSAGES (MESSAGE) VALUES ('new')"));
  ASSERT_TRUE(release());
  EXPECT_EQ("4", sqlite_cli("SELECT SCHEMA_VERSION FROM VERSION"));
  // The second attach must find a sound version table and leave the file alone; another rebuild
  // would lose the row 'new'.
  db = attach();
  ASSERT_NE(db, nullptr);
  EXPECT_TRUE(db->IsConnected());
  EXPECT_EQ("new", sqlite_cli("SELECT MESSAGE FROM MESSAGES"));
}

// Transactions nest: an inner rollback undoes only its own statements, the
// outer commit keeps the rest, and an outer rollback keeps nothing.
TEST_F(InfoDbTest, TransactionsNestAsSavepoints) {
  StaticDRAVInfoDatabase* db = attach();
  ASSERT_NE(db, nullptr);
  {
    // A transaction begins in the constructor, and status() tells whether that worked. Leaving the
    // scope without a Commit rolls it back.
    InfoDatabaseTransaction outer(db);
    ASSERT_HR_OK(outer.status());
    ASSERT_HR_OK(db->ExecuteSQL(u"INSERT INTO MESSAGES (MESSAGE) VALUES ('outer')"));
    {
      InfoDatabaseTransaction inner(db);
      ASSERT_HR_OK(inner.status());
      ASSERT_HR_OK(db->ExecuteSQL(u"INSERT INTO MESSAGES (MESSAGE) VALUES ('inner')"));
    }  // rolled back
    {
      InfoDatabaseTransaction kept(db);
      ASSERT_HR_OK(db->ExecuteSQL(u"INSERT INTO MESSAGES (MESSAGE) VALUES ('kept')"));
      // Committing an inner transaction only merges it into the outer one; the row becomes lasting
      // with the outer commit below.
      EXPECT_HR_OK(kept.Commit());
    }
    EXPECT_HR_OK(outer.Commit());
  }
  {
    InfoDatabaseTransaction dropped(db);
    ASSERT_HR_OK(db->ExecuteSQL(u"INSERT INTO MESSAGES (MESSAGE) VALUES ('dropped')"));
  }
  // The destructors above have closed each level, so a further commit finds nothing open and has
  // to be refused.
  EXPECT_HR(E_UNEXPECTED, db->CommitTransaction());  // none open
  // 'inner' and 'dropped' were rolled back, and the two rows left keep the order in which they
  // were inserted.
  EXPECT_EQ("outer\nkept", sqlite_cli("SELECT MESSAGE FROM MESSAGES ORDER BY ID"));
}

// The shell that plays another process's writer waits for locks as our
// connections do: its COMMIT needs every reader gone, and without a busy
// timeout it fails at once when ours happens to read the file just then,
// and its row is lost.
constexpr char kOtherWriterWaits[] = ".timeout 30000\n";

// While another process holds the write lock, a transaction waits for it
// (up to the busy timeout) instead of failing at once.
TEST_F(InfoDbTest, TransactionWaitsForAnotherWriter) {
  // Builds the database in advance, so that the other writer finds its tables and the test
  // measures the waiting and not the creation.
  ASSERT_NE(attach(), nullptr);
  ASSERT_TRUE(release());
  const std::string script = dir_ + "/hold.sql";
  const std::string marker = dir_ + "/locked";
  // BEGIN IMMEDIATE takes the write lock at once. The marker file is touched after the insert,
  // when the lock is surely held, and the lock then stays for about a second before the COMMIT.
  write_file(script, std::string(kOtherWriterWaits) +
                         "BEGIN IMMEDIATE;\nINSERT INTO MESSAGES (MESSAGE) VALUES ('other');\n" + ".shell touch '" +
                         marker + "'\n.shell sleep 1\nCOMMIT;\n");
  // The trailing & lets std::system return while the shell still holds the lock. Its output is
  // dropped, so the marker file is the sign of its progress.
  const std::string cmd = "sqlite3 -batch '" + db_path() + "' < '" + script + "' > /dev/null 2>&1 &";
  ASSERT_EQ(0, std::system(cmd.c_str()));
  // Waits up to 5 seconds, 500 times 10 ms, for the lock to be held. Without this the test's own
  // transaction could win the race and prove nothing.
  for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i) ::usleep(10000);
  ASSERT_TRUE(std::filesystem::exists(marker));
  StaticDRAVInfoDatabase* db = attach();
  ASSERT_NE(db, nullptr);
  InfoDatabaseTransaction tx(db);
  ASSERT_HR_OK(tx.status()) << orvane::com::to_utf8(db->LastError());
  ASSERT_HR_OK(db->ExecuteSQL(u"INSERT INTO MESSAGES (MESSAGE) VALUES ('mine')"));
  EXPECT_HR_OK(tx.Commit());
  // 'other' has the lower ID, so this process's insert came after the other writer's commit.
  EXPECT_EQ("other\nmine", sqlite_cli("SELECT MESSAGE FROM MESSAGES ORDER BY ID"));
}

// Writers queue on the file, and on a busy disk each synced commit takes its
// time: a transaction waits for as long as another writer keeps changing the
// file (here its journal grows by a page a second, for longer than the busy
// timeout), and gives up after the busy timeout behind one that changes
// nothing.
TEST_F(InfoDbTest, TransactionWaitsWhileAnotherWriterGetsOnAndNotForAStuckOne) {
  ASSERT_NE(attach(), nullptr);
  ASSERT_TRUE(release());
  // Rows over a few hundred pages: each update below journals another one.
  ASSERT_EQ("", sqlite_cli("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 2000) "
                           "INSERT INTO MESSAGES (MESSAGE) SELECT hex(zeroblob(250)) FROM n;"));
  // Both writers hold the lock for about the same time: 7 updates a second apart and 1 idle second
  // make 8 seconds, 1 update and 8 idle seconds make 9. What differs is whether the file keeps
  // changing, so the length of the lock cannot explain the two outcomes.
  struct Case {
    const char* name;
    std::vector<int> updated;  // one row a second
    int then_idle_s;
    bool waits;
  } cases[] = {{"getting on", {1, 300, 600, 900, 1200, 1500, 1800}, 1, true}, {"stuck", {1}, 8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the marks of the previous round, since the counts at the end look at 'x' and 'mine'
    // in the whole table.
    ASSERT_EQ("", sqlite_cli("UPDATE MESSAGES SET MESSAGE = 'm' WHERE MESSAGE IN ('x', 'mine')"));
    const std::string script = dir_ + "/hold.sql", marker = dir_ + "/locked", done = dir_ + "/done";
    // Marker files left from the previous round would end the waiting loops below at once, before
    // the new writer has the lock.
    std::filesystem::remove(marker);
    std::filesystem::remove(done);
    std::string text = std::string(kOtherWriterWaits) + "BEGIN IMMEDIATE;\n";
    for (std::size_t i = 0; i < c.updated.size(); ++i) {
      text += "UPDATE MESSAGES SET MESSAGE = 'x' WHERE ID = " + std::to_string(c.updated[i]) + ";\n";
      // Touched after the first update, when the lock is held and the journal has its first page.
      if (i == 0) text += ".shell touch '" + marker + "'\n";
      text += ".shell sleep 1\n";
    }
    // The done file appears after the COMMIT, so as long as it is missing the other writer has not
    // finished.
    text += ".shell sleep " + std::to_string(c.then_idle_s) + "\nCOMMIT;\n.shell touch '" + done + "'\n";
    write_file(script, text);
    // Attached first, so that the wait starts as soon as the lock is held.
    StaticDRAVInfoDatabase* db = attach();
    ASSERT_NE(db, nullptr);
    const std::string cmd = "sqlite3 -batch '" + db_path() + "' < '" + script + "' > /dev/null 2>&1 &";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    for (int i = 0; i < 3000 && !std::filesystem::exists(marker); ++i) ::usleep(10000);
    ASSERT_TRUE(std::filesystem::exists(marker));
    {
      // The constructor does the waiting. The inner scope ends the transaction before the database
      // is released below.
      InfoDatabaseTransaction tx(db);
      if (c.waits) {
        ASSERT_HR_OK(tx.status()) << orvane::com::to_utf8(db->LastError());
        ASSERT_HR_OK(db->ExecuteSQL(u"INSERT INTO MESSAGES (MESSAGE) VALUES ('mine')"));
        EXPECT_HR_OK(tx.Commit());
      } else {
        EXPECT_TRUE(FAILED(tx.status()));
        EXPECT_NE(std::string::npos, orvane::com::to_utf8(db->LastError()).find("locked"))
            << orvane::com::to_utf8(db->LastError());
        // Proves that the transaction gave up while the lock was still held, and did not fail for
        // another reason after the commit.
        EXPECT_FALSE(std::filesystem::exists(done)) << "it waited for the commit";
      }
    }
    ASSERT_TRUE(release());
    // The background shell has to finish before its rows are counted and before the next round
    // reuses its script and marker files.
    for (int i = 0; i < 3000 && !std::filesystem::exists(done); ++i) ::usleep(10000);
    ASSERT_TRUE(std::filesystem::exists(done));
    // The first round gives 7|1, the second 1|0: the other writer's updates are kept in both, this
    // process's row just where it waited.
    EXPECT_EQ(std::to_string(c.updated.size()) + "|" + (c.waits ? "1" : "0"),
              sqlite_cli("SELECT (SELECT COUNT(*) FROM MESSAGES WHERE MESSAGE = 'x'), "
                         "(SELECT COUNT(*) FROM MESSAGES WHERE MESSAGE = 'mine')"));
  }
}

// A database of an earlier release without the unique keys of the settings
// tables: its twin folders and properties are merged (the oldest row stays
// and takes the others' children) and the keys are added.
TEST_F(InfoDbTest, TwinSettingsRowsAreMergedAndKeyed) {
  ASSERT_NE(attach(), nullptr);
  ASSERT_TRUE(release());
  // The unique indexes go first, or the twins could not be inserted. Folders 2 and 3 are twins
  // because names ignore case. Folders 4 and 5 have different parents and become twins only once 3
  // is merged into 2, so the merge has to work its way down the tree.
  EXPECT_EQ("", sqlite_cli(
                    "DROP INDEX PROPERTYFOLDERS_NAME; DROP INDEX PROPERTIES_NAME; "
                    "INSERT INTO PROPERTYFOLDERS (FOLDERID, FOLDERNAME, PARENTFOLDERID) VALUES "
                    "(2, 'A', 1), (3, 'a', 1), (4, 'S', 2), (5, 'S', 3), (6, 'B', 1); "
                    "INSERT INTO PROPERTIES (PROPERTYID, FOLDERID, PROPERTYNAME, PROPERTYVALUE) VALUES "
                    "(10, 2, 'P', 'first'), (11, 3, 'P', 'twin'), (12, 3, 'Q', 'q'), (13, 5, 'R', 'r'), "
                    "(14, 6, 'X', 'x'), (15, 6, 'X', 'x2'); "
                    "INSERT INTO IMPORTEDPROPERTIES (FOLDERID, PROPERTYID, IMPORT_FILE) VALUES (3, 11, 'F.XML');"));
  ASSERT_NE(attach(), nullptr);
  ASSERT_TRUE(release());
  EXPECT_EQ("1|_ROOT_|\n2|A|1\n4|S|2\n6|B|1",
            sqlite_cli("SELECT FOLDERID, FOLDERNAME, PARENTFOLDERID FROM PROPERTYFOLDERS ORDER BY FOLDERID"));
  // Property 11 gives way to the older 10 and 15 to 14. Properties 12 and 13 have no twin and move
  // along with their folders: from 3 to 2, and from 5 to 4.
  EXPECT_EQ("10|2|first\n12|2|q\n13|4|r\n14|6|x",
            sqlite_cli("SELECT PROPERTYID, FOLDERID, PROPERTYVALUE FROM PROPERTIES ORDER BY PROPERTYID"));
  // The import record pointed at folder 3 and property 11, which are both gone, so it has to be
  // redirected to the rows that took their place.
  EXPECT_EQ("2|10|F.XML", sqlite_cli("SELECT FOLDERID, PROPERTYID, IMPORT_FILE FROM IMPORTEDPROPERTIES"));
  // The other tool is refused as well, because the key lies in the file. 'b' collides with 'B'
  // under the same parent.
  EXPECT_NE(std::string::npos,
            sqlite_cli("INSERT INTO PROPERTYFOLDERS (FOLDERNAME, PARENTFOLDERID) VALUES ('b', 1)").find("UNIQUE"));
  EXPECT_NE(std::string::npos,
            sqlite_cli("INSERT INTO PROPERTIES (FOLDERID, PROPERTYNAME) VALUES (2, 'p')").find("UNIQUE"));
}

TEST_F(InfoDbTest, CompactionRefusesWhileConnected) {
  StaticDRAVInfoDatabase* db = attach();
  ASSERT_NE(db, nullptr);
  std::string before = read_file(db_path());
  // Compaction needs the file to itself. While connected it has to refuse before it touches
  // anything: the database stays the same byte for byte and no compacted copy is left beside it.
  EXPECT_HR(E_INVALIDARG, db->CompactDatabase());
  EXPECT_EQ(before, read_file(db_path()));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/appdata/HALVEX/DRAV/DRAVInfo.Compacted.mdb"));
}

// ---------------------------------------------------------------- damaged files

TEST_F(InfoDbTest, DamagedFileIsReportedAndLeftAlone) {
  // A healthy database to damage.
  ASSERT_NE(attach(), nullptr);
  ASSERT_TRUE(release());
  // Read after the release, when the connection is closed and the file on disk is complete.
  std::string healthy = read_file(db_path());
  ASSERT_GT(healthy.size(), 4096u);

  // Two kinds of damage: a file that is no database at all, and one that keeps the 100-byte SQLite
  // header but has everything after it overwritten, so it is recognised as a database and fails
  // later.
  struct Case {
    const char* name;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"text file", "This is the user's own text, not a database.\n", "file is not a database"},
      {"overwritten pages", healthy.substr(0, 100) + std::string(healthy.size() - 100, '\x5A'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(db_path(), c.bytes);
    // The log is appended to, so an entry of the previous case could otherwise satisfy the
    // searches below.
    std::filesystem::remove(log_path());

    // A failed attach still raises the count and needs its release.
    EXPECT_EQ(nullptr, attach());
    EXPECT_EQ(c.bytes, read_file(db_path()));  // nothing lost
    std::string log = log_text();
    EXPECT_NE(std::string::npos, log.find("\"Database Creation failed\"")) << log;
    EXPECT_NE(std::string::npos, log.find("\"StaticDRAVInfoDatabase Creation failed\"")) << log;
    EXPECT_NE(std::string::npos, log.find(c.why)) << log;
    EXPECT_NE(std::string::npos, log.find(db_path())) << log;
    // While the count stays raised, later attaches do not retry.
    EXPECT_EQ(nullptr, attach());
    // Two failed attaches were made, so the first release leaves one and the second is the last.
    EXPECT_FALSE(release());
    EXPECT_TRUE(release());
    EXPECT_EQ(c.bytes, read_file(db_path()));
  }
}

TEST_F(InfoDbTest, FolderThatCannotBeCreatedFailsTheAttach) {
  // A plain file takes the place of one folder in the path, so creating the folders below it must
  // fail.
  write_file(dir_ + "/appdata/HALVEX", "a file where the folder should be");
  EXPECT_EQ(nullptr, attach());
  // The single failed attach was counted, so this release is the last one.
  EXPECT_TRUE(release());
}

// ---------------------------------------------------------------- statements

class InfoDbStatements : public InfoDbTest {
 protected:
  // An ASSERT that fails in SetUp makes gtest skip the test body, so the cases can use db_ without
  // checking it.
  void SetUp() override {
    InfoDbTest::SetUp();
    db_ = attach();
    ASSERT_NE(db_, nullptr);
  }
  // Points to the shared instance, which is counted by attach and release; it must not be deleted
  // here.
  StaticDRAVInfoDatabase* db_ = nullptr;
};

TEST_F(InfoDbStatements, TextsAreBoundNeverPasted) {
  // Pasted into the statement, this text would end the literal and drop the table. Bound as a
  // value, it has to come back unchanged and the table has to remain.
  const std::u16string hostile = u"x'); DROP TABLE MESSAGES; --";
  // The length is needed because the constructor would otherwise stop at the embedded zero. The
  // six units are a, U+0000, b, U+D800, z and U+00E9.
  const std::u16string odd(u"a\0b\xD800z\x00E9", 6);  // embedded U+0000, a lone surrogate, é
  ASSERT_HR_OK(db_->ExecuteSQL(u"INSERT INTO MESSAGES (PROJECT, MESSAGE) VALUES (?, ?)", {hostile, odd}));
  RecordSet rs;
  ASSERT_HR_OK(db_->ExecuteSQL(u"SELECT PROJECT, MESSAGE, length(MESSAGE) FROM MESSAGES WHERE PROJECT = ?",
                               {hostile}, &rs));
  ASSERT_FALSE(rs.IsEOF());
  EXPECT_EQ(hostile, rs.Text(0));
  EXPECT_EQ(odd, rs.Text(1));
  EXPECT_TRUE(db_->TableExists(u"MESSAGES"));
  EXPECT_EQ(u"PROJECT", rs.FieldName(0));
  rs.MoveNext();
  EXPECT_TRUE(rs.IsEOF());
  // Reading past the last row gives null and does not fail, so callers may ask for a field without
  // checking IsEOF first.
  EXPECT_TRUE(rs.IsNull(0));
}

TEST_F(InfoDbStatements, ParametersMustMatchTheStatement) {
  // Parameters have to match exactly in both directions: one without a value and a value without a
  // parameter are both refused. Two statements in one text are refused as well, so the DELETE in
  // that case must not run.
  struct Case {
    const char* name;
    const char16_t* sql;
    std::vector<SqlValue> positional;
    std::vector<SqlParameter> named;
    HRESULT hr;
  } cases[] = {
      {"exact", u"SELECT ?, @a, ?", {std::int64_t{1}, 2.5}, {{u"@a", std::u16string(u"t")}}, S_OK},
      {"name without prefix", u"SELECT :val", {}, {{u"val", std::monostate{}}}, S_OK},
      {"too few positional", u"SELECT ?, ?", {std::int64_t{1}}, {}, E_INVALIDARG},
      {"too many positional", u"SELECT ?", {std::int64_t{1}, std::int64_t{2}}, {}, E_INVALIDARG},
      {"missing named", u"SELECT @a", {}, {}, E_INVALIDARG},
      {"unused named", u"SELECT 1", {}, {{u"@a", std::int64_t{1}}}, E_INVALIDARG},
      {"two statements", u"SELECT 1; DELETE FROM MESSAGES", {}, {}, E_INVALIDARG},
      {"empty", u"  ", {}, {}, E_INVALIDARG},
      {"syntax", u"SELEKT 1", {}, {}, DB_E_ERRORSINCOMMAND},
      {"unknown table", u"SELECT * FROM NOPE", {}, {}, DB_E_NOTABLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordSet rs;
    EXPECT_HR(c.hr, db_->ExecuteSQL(c.sql, c.positional, c.named, &rs));
    // Each failure has to leave a text behind, whether the mismatch was found here or the error
    // came from SQLite.
    if (FAILED(c.hr)) {
      EXPECT_FALSE(db_->LastError().empty());
    }
  }
  RecordSet rs;
  // Positional values skip the named parameter: 1 goes to the first ?, 2.5 to the second, and @a
  // between them takes 't'. The name is given as @A, so names match without regard to case.
  ASSERT_HR_OK(db_->ExecuteSQL(u"SELECT ?, @a, ?", {std::int64_t{1}, 2.5}, {{u"@A", std::u16string(u"t")}}, &rs));
  EXPECT_EQ(1, rs.Integer(0));
  EXPECT_EQ(u"t", rs.Text(1));
  EXPECT_EQ(u"2.5", rs.Text(2));
}

TEST_F(InfoDbStatements, ValueParameterTakesTextsAndBytes) {
  orvane::com::Variant text(orvane::com::Bstr(u"value text"));
  // The size of 0 does not cut the text: it is read back in full below. The size matters for byte
  // arrays.
  EXPECT_TRUE(db_->ExecuteSQLWithBlob(
      u"INSERT INTO PROPERTIES (FOLDERID, PROPERTYNAME, PROPERTYVALUE) VALUES (?, ?, @PropertyValue)",
      u"@PropertyValue", 0, text, {std::int64_t{1}, std::u16string(u"A")}));

  SAFEARRAY* sa = SafeArrayCreateVector(VT_UI1, 0, 4);
  BYTE* data = nullptr;
  ASSERT_HR_OK(SafeArrayAccessData(sa, reinterpret_cast<void**>(&data)));
  data[0] = 0, data[1] = 1, data[2] = 0xFF, data[3] = 7;
  // The access has to end here, since an array that is still locked cannot be destroyed by
  // VariantClear.
  SafeArrayUnaccessData(sa);
  VARIANT bytes;
  VariantInit(&bytes);
  bytes.vt = VT_ARRAY | VT_UI1;
  // From here on the VARIANT owns the array, and VariantClear below frees both.
  bytes.parray = sa;
  // The array holds 4 bytes and the size given is 3, so just 0, 1 and 0xFF are stored; the 7 is
  // left out.
  EXPECT_TRUE(db_->ExecuteSQLWithBlob(
      u"INSERT INTO PROPERTIES (FOLDERID, PROPERTYNAME, PROPERTYBLOBVALUE) VALUES (1, 'B', @PropertyBlobValue)",
      u"@PropertyBlobValue", 3, bytes));
  // A size of 5 would read past the 4 bytes of the array, so the call has to fail before anything
  // is bound.
  EXPECT_FALSE(db_->ExecuteSQLWithBlob(u"SELECT @v", u"@v", 5, bytes));  // more than the array holds
  VariantClear(&bytes);

  RecordSet rs;
  ASSERT_HR_OK(db_->ExecuteSQL(u"SELECT PROPERTYVALUE, PROPERTYBLOBVALUE FROM PROPERTIES ORDER BY PROPERTYID", &rs));
  EXPECT_EQ(u"value text", rs.Text(0));
  EXPECT_TRUE(rs.IsNull(1));
  rs.MoveNext();
  EXPECT_EQ((std::vector<std::uint8_t>{0, 1, 0xFF}), rs.Blob(1));
  orvane::com::Variant out;
  ASSERT_HR_OK(rs.FieldAsVariant(1, out.put()));
  // Bytes come back as the same kind of variant that was passed in, an array of VT_UI1.
  EXPECT_EQ(VT_ARRAY | VT_UI1, out.vt());
  // Lookups by name ignore case, as the settings store expects.
  ASSERT_HR_OK(db_->ExecuteSQL(u"SELECT PROPERTYNAME FROM PROPERTIES WHERE PROPERTYNAME = ?",
                               {std::u16string(u"a")}, &rs));
  EXPECT_EQ(u"A", rs.Text(0));
}

TEST_F(InfoDbStatements, RecordCountsOfTheKnownTables) {
  ASSERT_HR_OK(db_->ExecuteSQL(u"INSERT INTO ERRORS (DESCRIPTION) VALUES ('a')"));
  // The table name cannot be bound as a parameter, so it is checked against a list of known names,
  // without regard to case. IMPORTEDPROPERTIES exists but is not on that list, and a text with a
  // second statement is refused in the same way.
  struct Case {
    const char16_t* table;
    HRESULT hr;
    LONG count;
  } cases[] = {
      {u"ERRORS", S_OK, 1},          {u"errors", S_OK, 1},          {u"MESSAGES", S_OK, 0},
      {u"Version", S_OK, 1},         {u"PROPERTIES", S_OK, 0},      {u"propertyfolders", S_OK, 1},
      {u"IMPORTEDPROPERTIES", E_INVALIDARG, 0}, {u"ERRORS; DROP TABLE ERRORS", E_INVALIDARG, 0},
  };
  for (const Case& c : cases) {
    // Starts at -1 to show that a refused name sets the count to 0 and does not leave the variable
    // untouched.
    LONG n = -1;
    EXPECT_HR(c.hr, db_->GetRecordCount(c.table, &n)) << orvane::com::to_utf8(c.table);
    EXPECT_EQ(c.count, n) << orvane::com::to_utf8(c.table);
  }
  EXPECT_HR(E_POINTER, db_->GetRecordCount(u"ERRORS", nullptr));
}

// ---------------------------------------------------------------- fallback log

TEST_F(InfoDbTest, FallbackLogAppendsAcrossInstancesAndProcesses) {
  StaticDRAVInfoDatabase* db = attach();
  ASSERT_NE(db, nullptr);
  db->LogError(u"first entry", u"Source.cpp", 7);
  db->LogError(u"second entry", u"Source.cpp", 8);
  ASSERT_TRUE(release());
  // A long entry from a later process, then a short one from this process.
  EXPECT_EQ(0, in_child_process([] {
              StaticDRAVInfoDatabase* other = StaticDRAVInfoDatabase::GetInstance();
              if (other) other->LogError(std::u16string(500, u'L'), u"Other.cpp", 1000);
              StaticDRAVInfoDatabase::ReleaseInstance();
              return other != nullptr;
            }));
  db = attach();
  ASSERT_NE(db, nullptr);
  // Without a place given, the entry names the caller's file and line, which the last check of
  // this test looks for.
  db->LogError(u"third");  // names this file and line

  std::string raw = read_file(log_path());
  // The log is UTF-16, two bytes to a unit, so an odd size would mean a torn entry.
  ASSERT_NE(raw.size() % 2, 1u);
  EXPECT_NE("\xFF\xFE", raw.substr(0, 2));  // no byte-order mark
  std::string log = testing::utf16le_to_utf8(raw);
  // Day, month and time fields are two wide and padded with a space, hence [ \d]\d. The raw string
  // needs its own delimiter, because the pattern contains a closing parenthesis followed by a
  // quote.
  std::regex entry(
      R"re(An error occured on \t\d{4}\.[ \d]\d\.[ \d]\d:[ \d]\d:[ \d]\d\t"([^"]*)"\t\[([^,]*), (\d+)\]\r\n)re");
  std::vector<std::string> messages, places;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), entry); it != std::sregex_iterator(); ++it) {
    messages.push_back((*it)[1]);
    places.push_back((*it)[2].str() + ":" + (*it)[3].str());
  }
  // Every byte of the file is part of an entry: nothing stale is left behind.
  std::string rebuilt = std::regex_replace(log, entry, "");
  EXPECT_EQ("", rebuilt);
  ASSERT_EQ(4u, messages.size()) << log;
  EXPECT_EQ("first entry", messages[0]);
  EXPECT_EQ("second entry", messages[1]);
  EXPECT_EQ(std::string(500, 'L'), messages[2]);
  EXPECT_EQ("third", messages[3]);
  EXPECT_EQ("Source.cpp:7", places[0]);
  EXPECT_EQ("Other.cpp:1000", places[2]);
  // The path starts with the bare file name, so the folders of the build do not get into the log.
  EXPECT_TRUE(places[3].starts_with("info_database_test.cpp:")) << places[3];
}

// ---------------------------------------------------------------- install folder and dates

TEST_F(InfoDbTest, InstallFolderIsTheRegisteredValue) {
  std::string folder;
  EXPECT_TRUE(StaticDRAVInfoDatabase::GetInstallDir(folder));
  EXPECT_EQ(install_, folder);
  // Takes the value away to show that the folder is read from the registry at each call and not
  // remembered from the lookup above.
  ASSERT_EQ(S_OK, orvane::os::registry::delete_value(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir"));
  EXPECT_FALSE(StaticDRAVInfoDatabase::GetInstallDir(folder));
  EXPECT_EQ("", folder);
  // Without an install folder the defaults hold: an empty release, schema 4.
  bool created = false;
  // A missing install folder does not stop the attach; the database is still built, with schema 4.
  StaticDRAVInfoDatabase* db = attach(&created);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ("4|", sqlite_cli("SELECT SCHEMA_VERSION, RELEASE_VERSION FROM VERSION"));
}

TEST(InfoDbDates, StoredFormOfDateTexts) {
  // Slashed dates are read as month, day, year, so 3/7/2026 is March 7. 9:05 PM becomes 21:05:00,
  // 12 AM becomes 00 and a missing time becomes midnight. A text that is no valid date, such as
  // February 30 or hour 25, comes back unchanged.
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"3/7/2026 9:5:7", u"2026-03-07 09:05:07"},   {u"12/31/1999 23:59:59", u"1999-12-31 23:59:59"},
      {u"3/7/2026", u"2026-03-07 00:00:00"},         {u"3/7/2026 9:05 PM", u"2026-03-07 21:05:00"},
      {u"3/7/2026 12:00:00 AM", u"2026-03-07 00:00:00"}, {u"2026-03-07 09:05:07", u"2026-03-07 09:05:07"},
      {u"2026-03-07T09:05:07", u"2026-03-07 09:05:07"}, {u"2026/03/07 09:05:07", u"2026-03-07 09:05:07"},
      {u"2/30/2026 1:1:1", u"2/30/2026 1:1:1"},       {u"not a date", u"not a date"},
      {u"3/7/2026 25:00:00", u"3/7/2026 25:00:00"},   {u"", u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(std::u16string(c.out), StaticDRAVInfoDatabase::ToStoredDateTime(c.in)) << orvane::com::to_utf8(c.in);

  // The local form has no leading zeros in month and day, unlike the stored form.
  std::u16string now = StaticDRAVInfoDatabase::LocalTimeText();
  EXPECT_TRUE(
      std::regex_match(orvane::com::to_utf8(now), std::regex(R"([1-9]\d?/[1-9]\d?/\d{4} \d{1,2}:\d{1,2}:\d{1,2})")))
      << orvane::com::to_utf8(now);
  // ToStoredDateTime returns a text that it cannot read unchanged, so a difference here shows that
  // it understands what LocalTimeText writes.
  EXPECT_NE(now, StaticDRAVInfoDatabase::ToStoredDateTime(now));
}

}  // namespace
}  // namespace drav::core
