// Workspaces: creating and opening both kinds, the file layout that other
// GeoPackage readers rely on, listings of datasets and names, persisted
// names, SQL syntax, connection information, privileges, and refusing files
// that are no workspace.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <filesystem>
#include <thread>

#include "orvane/com/guid.h"

#include "fixture.h"
#include "orvane/com/hresult.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace gdbtest {
namespace {

// Drives local workspaces through their COM interfaces and checks the outcome there and, for
// several tests, in the database file itself, read with plain SQL. Checks that must hold for
// personal and file workspaces alike run once per kind with the kind as the test parameter; the
// others use the fixture directly. The two tests about permissions make their checks in a forked
// child that can give up root, and the child answers through its exit code, because a test failure
// recorded in the child would never reach the parent. The last test needs no workspace and walks
// the library's table of error codes.
class BothKinds : public Workspaces, public ::testing::WithParamInterface<gdb::LocalKind> {};

// The lambda gives the instances readable suffixes, so a failing test is listed as ending in /file
// or /personal and not in an index.
INSTANTIATE_TEST_SUITE_P(Kinds, BothKinds, ::testing::Values(gdb::LocalKind::personal, gdb::LocalKind::file),
                         [](const auto& kind) { return kind.param == gdb::LocalKind::file ? "file" : "personal"; });

// A file workspace is a folder with the database inside it, a personal one is the database:
// lib.gdb gives lib.gdb/workspace.gpkg, lib.mdb stays lib.mdb.
std::string database_file(const std::string& workspace, gdb::LocalKind kind) {
  return kind == gdb::LocalKind::file ? workspace + "/workspace.gpkg" : workspace;
}

// Looks at one new workspace from three sides: what its interfaces report, what plain SQL finds in
// its file, and whether its own connection properties lead back to it.
TEST_P(BothKinds, CreateWritesAGeoPackageAndOpensByPathAndProperties) {
  gdb::LocalKind kind = GetParam();
  ComPtr<IWorkspace> ws = create("lib", kind);
  ASSERT_TRUE(ws);
  // The name is given without an extension; the kind decides which one the workspace gets.
  std::string expected = path(kind == gdb::LocalKind::file ? "lib.gdb" : "lib.mdb");
  Bstr p;
  ASSERT_HR_OK(ws->get_PathName(p.put()));
  EXPECT_EQ(p.utf8(), expected);
  halvexWorkspaceType type;
  ASSERT_HR_OK(ws->get_Type(&type));
  EXPECT_EQ(type, halvexWorkspaceTypeLocalDatabase);

  std::string file = database_file(expected, kind);
  EXPECT_EQ(sql_text(file, "PRAGMA application_id"), std::to_string(0x47504B47));
  EXPECT_EQ(sql_text(file, "PRAGMA user_version"), "10200");
  // GeoPackage requires at least these three rows. The inner select sorts them, since group_concat
  // joins rows in whatever order they reach it.
  EXPECT_EQ(
      sql_text(file, "SELECT group_concat(srs_id) FROM (SELECT srs_id FROM gpkg_spatial_ref_sys ORDER BY srs_id)"),
      "-1,0,4326");

  // Starts as the opposite of the expected answer, so a call that succeeds without setting it is
  // caught.
  VARIANT_BOOL is_ws = VARIANT_FALSE;
  ASSERT_HR_OK(factory(kind)->IsWorkspace(p.get(), &is_ws));
  EXPECT_EQ(is_ws, VARIANT_TRUE);

  ComPtr<IPropertySet> props;
  ASSERT_HR_OK(ws->get_ConnectionProperties(props.put()));
  ComPtr<IWorkspace> again;
  ASSERT_HR_OK(factory(kind)->Open(props.get(), 0, again.put()));
  Bstr p2;
  again->get_PathName(p2.put());
  EXPECT_EQ(p2.utf8(), expected);

  // A second Create of the same name must fail and hand out no name object; the workspace made
  // first is still open at this point.
  ComPtr<IWorkspaceName> second;
  EXPECT_HR(ORV_E_WORKSPACE_EXISTS, factory(kind)->Create(Bstr(dir_), Bstr("lib"), nullptr, 0, second.put()));
  EXPECT_FALSE(second);
}

// An edit session belongs to the connection, not to the object it was started through: started
// through a, it is seen through b and can be stopped through b. Callers that open a path twice on
// one thread must expect this.
TEST_P(BothKinds, OpeningOnePathTwiceSharesTheConnection) {
  ComPtr<IWorkspace> a = create("shared", GetParam());
  Bstr p;
  a->get_PathName(p.put());
  ComPtr<IWorkspace> b;
  ASSERT_HR_OK(factory(GetParam())->OpenFromFile(p.get(), 0, b.put()));
  ASSERT_HR_OK(a.as<IWorkspaceEdit>()->StartEditing(VARIANT_FALSE));
  VARIANT_BOOL editing = VARIANT_FALSE;
  ASSERT_HR_OK(b.as<IWorkspaceEdit>()->IsBeingEdited(&editing));
  EXPECT_EQ(editing, VARIANT_TRUE);
  ASSERT_HR_OK(b.as<IWorkspaceEdit>()->StopEditing(VARIANT_FALSE));
}

// Each class must be creatable from its CLSID alone and answer for the interface that clients ask
// for first.
TEST_F(Workspaces, ClassesAreCreatedByClsid) {
  struct Case {
    const CLSID* clsid;
    const IID* iid;
  };
  for (Case c :
       {Case{&CLSID_PersonalGeodatabaseWorkspaceFactory, &IWorkspaceFactory::iid},
        Case{&CLSID_FileGeodatabaseWorkspaceFactory, &IWorkspaceFactory::iid}, Case{&CLSID_Field, &IFieldEdit::iid},
        Case{&CLSID_Fields, &IFieldsEdit::iid}, Case{&CLSID_GeometryDef, &IGeometryDefEdit::iid},
        Case{&CLSID_CodedValueDomain, &ICodedValueDomain::iid}, Case{&CLSID_RangeDomain, &IRangeDomain::iid},
        Case{&CLSID_QueryFilter, &IQueryFilter::iid}, Case{&CLSID_WorkspaceName, &IWorkspaceName::iid}}) {
    // Held as IUnknown whatever interface was asked for: every COM interface starts with the
    // IUnknown methods, so releasing through this pointer works for all the cases.
    ComPtr<IUnknown> object;
    EXPECT_HR_OK(CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, *c.iid, object.put_void()))
        << orvane::com::guid_to_string(*c.clsid);
    EXPECT_TRUE(object);
  }
  ComPtr<IUnknown> aggregated;
  // The outer pointer is merely not null and is no COM object, so the class has to refuse
  // aggregation before calling anything through it.
  EXPECT_HR(CLASS_E_NOAGGREGATION, CoCreateInstance(CLSID_QueryFilter, reinterpret_cast<IUnknown*>(this),
                                                    CLSCTX_INPROC_SERVER, IUnknown::iid, aggregated.put_void()));
  // The two factories differ in kind only.
  ComPtr<IWorkspaceFactory> personal;
  CoCreateInstance(CLSID_PersonalGeodatabaseWorkspaceFactory, nullptr, CLSCTX_INPROC_SERVER, IWorkspaceFactory::iid,
                   personal.put_void());
  create("made", gdb::LocalKind::file);
  // Set to true beforehand, so that the false checked below must have been written by the call.
  VARIANT_BOOL is_ws = VARIANT_TRUE;
  personal->IsWorkspace(Bstr(path("made.gdb")), &is_ws);
  EXPECT_EQ(is_ws, VARIANT_FALSE);
}

// Counterpart of the shared connection on one thread: an edit session open here must not show in a
// workspace opened from the same path on another thread.
TEST_F(Workspaces, AnotherThreadGetsAConnectionOfItsOwn) {
  ComPtr<IWorkspace> mine = create("threads");
  ASSERT_HR_OK(mine.as<IWorkspaceEdit>()->StartEditing(VARIANT_FALSE));
  VARIANT_BOOL editing_there = VARIANT_TRUE;
  HRESULT opened = E_FAIL;
  // The factory and workspace are made and released inside the thread. Only two plain values leave
  // it, and they are read after join, so they need no lock.
  std::thread other([&] {
    ComPtr<IWorkspaceFactory> f;
    gdb::create_workspace_factory(gdb::LocalKind::personal, f.put());
    ComPtr<IWorkspace> ws;
    opened = f->OpenFromFile(Bstr(path("threads.mdb")), 0, ws.put());
    // When opening fails, editing_there keeps its initial true and the check below fails as well.
    if (ws) ws.as<IWorkspaceEdit>()->IsBeingEdited(&editing_there);
  });
  other.join();
  EXPECT_HR_OK(opened);
  EXPECT_EQ(editing_there, VARIANT_FALSE);
  ASSERT_HR_OK(mine.as<IWorkspaceEdit>()->StopEditing(VARIANT_FALSE));
}

// The names mix upper and lower case on purpose, so that both the order of listings and the
// look-up by name show whether case is ignored.
TEST_F(Workspaces, ListingsByTypeAndNameExistsIgnoreCase) {
  ComPtr<IWorkspace> ws = create();
  create_table(ws.get(), "B_TABLE", {{"NAME", halvexFieldTypeString, 20}});
  create_table(ws.get(), "a_table", {{"NAME", halvexFieldTypeString, 20}});
  ComPtr<IFeatureClass> fc;
  ASSERT_HR_OK(ws.as<IFeatureWorkspace>()->CreateFeatureClass(
      Bstr("AREAS"), make_fields({make_shape_field("SHAPE", halvexGeometryPolygon)}).get(), nullptr, nullptr,
      halvexFeatureTypeSimple, Bstr("SHAPE"), Bstr(""), fc.put()));

  auto names = [&](halvexDatasetType type) {
    std::vector<std::string> out;
    ComPtr<IEnumDatasetName> e;
    EXPECT_HR_OK(ws->get_DatasetNames(type, e.put()));
    ComPtr<IDatasetName> n;
    // Compared with S_OK and not tested with SUCCEEDED: S_FALSE, the usual end of an enumeration,
    // also counts as success and would keep the loop going.
    while (e->Next(n.put()) == S_OK) {
      Bstr name;
      n->get_Name(name.put());
      out.push_back(name.utf8());
    }
    return out;
  };
  // The order ignores case: by character code "B_TABLE" (B is 66) would come before "a_table" (a
  // is 97).
  EXPECT_EQ(names(halvexDatasetTypeTable), (std::vector<std::string>{"a_table", "B_TABLE"}));
  EXPECT_EQ(names(halvexDatasetTypeFeatureClass), (std::vector<std::string>{"AREAS"}));
  // Listing any type gives the tables first and then the feature classes, not one sorted run:
  // AREAS comes last although it would sort between the two tables.
  EXPECT_EQ(names(halvexDatasetTypeAny), (std::vector<std::string>{"a_table", "B_TABLE", "AREAS"}));
  EXPECT_TRUE(names(halvexDatasetTypeFeatureDataset).empty());

  struct Case {
    halvexDatasetType type;
    const char* name;
    VARIANT_BOOL exists;
  };
  // Existence is asked per type: "areas" exists as a feature class and not as a table, although
  // both kinds share the workspace.
  for (Case c :
       {Case{halvexDatasetTypeTable, "A_TABLE", VARIANT_TRUE}, Case{halvexDatasetTypeTable, "areas", VARIANT_FALSE},
        Case{halvexDatasetTypeFeatureClass, "areas", VARIANT_TRUE}, Case{halvexDatasetTypeAny, "b_table", VARIANT_TRUE},
        Case{halvexDatasetTypeTable, "MISSING", VARIANT_FALSE}}) {
    // 2 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an answer left unset matches no
    // expected value.
    VARIANT_BOOL exists = 2;
    ASSERT_HR_OK(ws.as<IWorkspace2>()->get_NameExists(c.type, Bstr(c.name), &exists));
    EXPECT_EQ(exists, c.exists) << c.name << " as type " << c.type;
  }

  // Datasets open as what they are.
  ComPtr<IEnumDataset> datasets;
  ASSERT_HR_OK(ws->get_Datasets(halvexDatasetTypeAny, datasets.put()));
  int tables = 0, features = 0;
  ComPtr<IDataset> d;
  while (datasets->Next(d.put()) == S_OK) {
    halvexDatasetType t;
    d->get_Type(&t);
    (t == halvexDatasetTypeFeatureClass ? features : tables)++;
    // Only a feature class may answer for IFeatureClass; clients use this query to tell it from a
    // plain table.
    EXPECT_EQ(static_cast<bool>(d.as<IFeatureClass>()), t == halvexDatasetTypeFeatureClass);
  }
  EXPECT_EQ(tables, 2);
  EXPECT_EQ(features, 1);
}

// Saves a workspace's name to a stream, loads it into a fresh name object and opens the workspace
// from that, so whatever is needed to find it again must be in the stream.
TEST_F(Workspaces, PersistedWorkspaceNameOpensTheWorkspaceAgain) {
  ComPtr<IWorkspace> ws = create("persisted", gdb::LocalKind::file);
  ComPtr<IName> full;
  ASSERT_HR_OK(ws.as<IDataset>()->get_FullName(full.put()));
  ComPtr<IStream> stream;
  // With a null handle and TRUE the stream allocates its own memory and frees it on its last
  // release.
  ASSERT_HR_OK(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()));
  ASSERT_HR_OK(full.as<IPersistStream>()->Save(stream.get(), TRUE));
  LARGE_INTEGER zero{};
  // Save leaves the position behind the written bytes; Load reads from the current position and
  // would otherwise find nothing.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);

  ComPtr<IPersistStream> loaded;
  ASSERT_HR_OK(
      CoCreateInstance(CLSID_WorkspaceName, nullptr, CLSCTX_INPROC_SERVER, IPersistStream::iid, loaded.put_void()));
  ASSERT_HR_OK(loaded->Load(stream.get()));
  ComPtr<IUnknown> opened;
  // This name object has never seen the original workspace; it can only use what Load gave it.
  ASSERT_HR_OK(loaded.as<IName>()->Open(opened.put()));
  ComPtr<IWorkspace> reopened = opened.as<IWorkspace>();
  ASSERT_TRUE(reopened);
  Bstr p;
  reopened->get_PathName(p.put());
  EXPECT_EQ(p.utf8(), path("persisted.gdb"));
  ComPtr<IWorkspaceFactory> f;
  ASSERT_HR_OK(loaded.as<IWorkspaceName>()->get_WorkspaceFactory(f.put()));
  EXPECT_TRUE(orvane::com::same_object(f.get(), f.get()));

  // A damaged stream is refused.
  ComPtr<IStream> junk;
  CreateStreamOnHGlobal(nullptr, TRUE, junk.put());
  const char bytes[] = "\x07\0\0\0garbage";
  // sizeof counts the closing zero of the literal too, so 12 bytes are written.
  junk->Write(bytes, sizeof bytes, nullptr);
  junk->Seek(zero, STREAM_SEEK_SET, nullptr);
  // The object already holds a valid name from the first Load; that must not make a bad stream
  // pass. Any failure code will do.
  EXPECT_FALSE(SUCCEEDED(loaded->Load(junk.get())));
}

// Parsing still takes qualified names apart, since clients may pass them in, while building a name
// leaves the qualifiers out.
TEST_F(Workspaces, SqlSyntaxOfLocalWorkspacesHasNoQualifiers) {
  ComPtr<IWorkspace> personal = create("p", gdb::LocalKind::personal);
  ComPtr<IWorkspace> file = create("f", gdb::LocalKind::file);
  auto syntax = personal.as<ISQLSyntax>();
  struct Case {
    const char* full;
    const char* db;
    const char* owner;
    const char* table;
  };
  // Parts are assigned from the right: the last is the table, the one before it the owner, the one
  // before that the database. Absent parts come back empty.
  for (Case c : {Case{"PARCELS", "", "", "PARCELS"}, Case{"OWNER.PARCELS", "", "OWNER", "PARCELS"},
                 Case{"DB.OWNER.PARCELS", "DB", "OWNER", "PARCELS"}}) {
    Bstr db, owner, table;
    ASSERT_HR_OK(syntax->ParseTableName(Bstr(c.full), db.put(), owner.put(), table.put()));
    EXPECT_EQ(db.utf8(), c.db);
    EXPECT_EQ(owner.utf8(), c.owner);
    EXPECT_EQ(table.utf8(), c.table);
  }
  Bstr q;
  // Database and owner are dropped without an error, so "DB", "OWNER", "T" gives plain "T"; the
  // column name below does keep its table.
  ASSERT_HR_OK(syntax->QualifyTableName(Bstr("DB"), Bstr("OWNER"), Bstr("T"), q.put()));
  EXPECT_EQ(q.utf8(), "T");
  ASSERT_HR_OK(syntax->QualifyColumnName(Bstr("T"), Bstr("C"), q.put()));
  EXPECT_EQ(q.utf8(), "T.C");

  auto special = [](IWorkspace* ws, halvexSQLSpecialCharacter which) {
    Bstr c;
    ComPtr<IWorkspace>(ws).as<ISQLSyntax>()->GetSpecialCharacter(which, c.put());
    return c.utf8();
  };
  // The two kinds differ here: a prefix search is 'PAR*' in a personal workspace and 'PAR%' in a
  // file one. Code that builds patterns has to ask for the character.
  EXPECT_EQ(special(personal.get(), halvexSQLWildcardManyMatch), "*");
  EXPECT_EQ(special(file.get(), halvexSQLWildcardManyMatch), "%");
  EXPECT_EQ(special(file.get(), halvexSQLWildcardSingleMatch), "_");
  EXPECT_EQ(special(personal.get(), halvexSQLDelimitedIdentifierPrefix), "\"");
}

TEST_F(Workspaces, ConnectionInfoReportsNoUserAndTheServerClock) {
  ComPtr<IWorkspace> ws = create();
  auto info = ws.as<IDatabaseConnectionInfo2>();
  ASSERT_TRUE(info);
  Bstr user, database;
  ASSERT_HR_OK(info->get_ConnectedUser(user.put()));
  ASSERT_HR_OK(info->get_ConnectedDatabase(database.put()));
  // No user is reported as an allocated empty string, not as a null BSTR, so both properties are
  // checked.
  EXPECT_FALSE(user.is_null());
  EXPECT_TRUE(user.empty());
  EXPECT_TRUE(database.empty());
  halvexConnectionDBMS dbms;
  ASSERT_HR_OK(info->get_ConnectionDBMS(&dbms));
  EXPECT_EQ(dbms, halvexDBMSSQLite);

  DATE frozen = make_date(2026, 3, 3, 9, 7, 5);
  // The fixed clock makes an exact comparison possible. The date is captured by value, so the
  // installed function does not depend on this test's local variable.
  gdb::set_server_clock([frozen] { return frozen; });
  Variant now;
  ASSERT_HR_OK(info->get_ConnectionCurrentDateTime(now.put()));
  // An assertion, because the date member of the union means something only when the type is
  // VT_DATE.
  ASSERT_EQ(now.vt(), VT_DATE);
  EXPECT_EQ(now->date, frozen);

  // Local workspaces are not versioned.
  EXPECT_FALSE(ws.as<IVersion>());
  EXPECT_FALSE(ws.as<IVersionedWorkspace>());
}

// Grants go through the table's name object, and the recorded rows are then read straight from the
// database file.
TEST_F(Workspaces, PrivilegesAreFullAndGrantsAreRecorded) {
  ComPtr<IWorkspace> ws = create();
  ComPtr<ITable> t = create_table(ws.get(), "PCAT_PERMISSION", {{"USERID", halvexFieldTypeString, 38}});
  ComPtr<IName> full;
  ASSERT_HR_OK(t.as<IDataset>()->get_FullName(full.put()));
  auto privilege = full.as<ISQLPrivilege>();
  ASSERT_TRUE(privilege);
  LONG granted = 0;
  ASSERT_HR_OK(privilege->get_SQLPrivileges(&granted));
  // Privileges are a bit set: 15 is 1 + 2 + 4 + 8, all four bits.
  EXPECT_EQ(granted, 15);
  ASSERT_HR_OK(privilege->Grant(Bstr("CKB_USERS"), 1, VARIANT_FALSE));
  ASSERT_HR_OK(privilege->Grant(Bstr("ckb_users"), 4, VARIANT_FALSE));
  // Grantees are matched without regard to case and their bits are joined: 1 and then 4 for
  // "ckb_users" give one row with 1 | 4 = 5, under the spelling used first.
  EXPECT_EQ(sql_text(path("test.mdb"), "SELECT grantee || ':' || privileges FROM orvane_grants"), "CKB_USERS:5");
  // Taking away both bits leaves 0, and a grantee without privileges keeps no row.
  ASSERT_HR_OK(privilege->Revoke(Bstr("CKB_USERS"), 5));
  EXPECT_EQ(sql_text(path("test.mdb"), "SELECT count(*) FROM orvane_grants"), "0");
  // 16 is the first bit outside the set of 15.
  EXPECT_HR(E_INVALIDARG, privilege->Grant(Bstr("CKB_USERS"), 16, VARIANT_FALSE));
}

TEST_F(Workspaces, FilesThatAreNoWorkspaceAreRefusedByTheirHeader) {
  // Written in binary mode so that the bytes reach the file unchanged.
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::FILE* f = std::fopen(path(name).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  };
  // 200 bytes are more than SQLite's 100-byte file header, so the file is refused for its contents
  // and not for being too short.
  write("text.mdb", std::string(200, 'x'));
  {
    sqlite3* db = nullptr;
    sqlite3_open(path("plain.mdb").c_str(), &db);
    // SQLite writes a new database file only when something is stored. The table makes this a real
    // database with a valid header that still is no GeoPackage.
    sqlite3_exec(db, "CREATE TABLE t(a)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  struct Case {
    const char* name;
    const char* reason;
  };
  for (Case c : {Case{"text.mdb", "no SQLite database"}, Case{"plain.mdb", "no GeoPackage"}}) {
    VARIANT_BOOL is_ws = VARIANT_TRUE;
    // Asking whether a file is a workspace succeeds with the answer false; only opening it is an
    // error, with a text that tells the two cases apart.
    ASSERT_HR_OK(factory()->IsWorkspace(Bstr(path(c.name)), &is_ws));
    EXPECT_EQ(is_ws, VARIANT_FALSE) << c.name;
    ComPtr<IWorkspace> ws;
    EXPECT_HR(ORV_E_NOT_A_WORKSPACE, factory()->OpenFromFile(Bstr(path(c.name)), 0, ws.put()));
    EXPECT_NE(error_text().find(c.reason), std::string::npos) << c.name;
    EXPECT_FALSE(ws);
  }
  ComPtr<IWorkspace> ws;
  // A path where nothing exists has a code of its own, apart from one where something else lies.
  EXPECT_HR(ORV_E_WORKSPACE_NOT_FOUND, factory()->OpenFromFile(Bstr(path("missing.mdb")), 0, ws.put()));
  EXPECT_HR(ORV_E_WORKSPACE_NOT_FOUND,
            factory(gdb::LocalKind::file)->OpenFromFile(Bstr(path("missing.gdb")), 0, ws.put()));
  // A folder is no personal geodatabase, and a file is no file geodatabase.
  create("folder", gdb::LocalKind::file);
  EXPECT_HR(ORV_E_NOT_A_WORKSPACE, factory()->OpenFromFile(Bstr(path("folder.gdb")), 0, ws.put()));
  EXPECT_HR(ORV_E_NOT_A_WORKSPACE, factory(gdb::LocalKind::file)->OpenFromFile(Bstr(path("text.mdb")), 0, ws.put()));
}

// A folder where the database file belongs, and a database that may not be
// read, say so (not "no workspace").
TEST_F(Workspaces, FolderOrUnreadableDatabaseSaysSo) {
  // The returned workspace is released at the end of this statement, before its database file is
  // replaced by a folder of the same name.
  create("inner", gdb::LocalKind::file);
  const std::string inner = path("inner.gdb/workspace.gpkg");
  std::filesystem::remove(inner);
  std::filesystem::create_directory(inner);
  ComPtr<IWorkspace> ws;
  EXPECT_HR(ORV_E_NOT_A_WORKSPACE, factory(gdb::LocalKind::file)->OpenFromFile(Bstr(path("inner.gdb")), 0, ws.put()));
  EXPECT_NE(error_text().find("is a folder where the workspace database file is expected"), std::string::npos)
      << error_text();

  // Permissions hold for an unprivileged user only: the check runs as
  // "nobody" when the tests run as root.
  create("locked", gdb::LocalKind::personal);
  ::chmod(dir_.c_str(), 0755);
  ::chmod(path("locked.mdb").c_str(), 0);
  // Empties the output buffers before the fork, so the child does not inherit pending text that
  // could be written twice.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The group is changed before the user: once the root user is given up, the right to change
    // the group is gone too. Exit code 2 means that the switch failed.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    ComPtr<IWorkspace> locked;
    // From here the child leaves only through _exit, which skips the fixture's cleanup; the files
    // are still the parent's to remove.
    const HRESULT hr = factory()->OpenFromFile(Bstr(path("locked.mdb")), 0, locked.put());
    const std::string said = error_text();
    ::_exit(hr == E_ACCESSDENIED && said.find("Permission denied") != std::string::npos &&
                    said.find("locked.mdb") != std::string::npos
                ? 0
                : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code and counts as a failure as well.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A workspace in a folder its user cannot write opens read-only and reads
// (SQLite cannot make the log index of a file in WAL mode there), and a
// write fails saying the workspace is read-only; one whose log lies beside
// it with changes not yet in the file cannot be read and says why. Run as
// "nobody" when the tests run as root, for whom no folder is read-only.
TEST_F(Workspaces, AWorkspaceInAFolderItsUserCannotWriteIsReadOnly) {
  const std::string folder = path("shared");
  std::filesystem::create_directory(folder);
  ::chmod(dir_.c_str(), 0755);
  {
    // The block releases the name, workspace and table before the file is copied below.
    ComPtr<IWorkspaceName> made;
    ASSERT_HR_OK(factory()->Create(Bstr(folder), Bstr(u"items.mdb"), nullptr, 0, made.put()));
    ComPtr<IWorkspace> ws;
    ASSERT_HR_OK(factory()->OpenFromFile(Bstr(folder + "/items.mdb"), 0, ws.put()));
    ComPtr<ITable> t = create_table(ws.get(), "ITEMS", {{"NAME", halvexFieldTypeString, 40}});
    insert(t.get(), {{"NAME", Variant(Bstr(u"kept"))}});
  }
  // The same file with its log left beside it (a writer that stopped
  // before the log went into the file), in a second folder.
  const std::string logged = path("logged");
  std::filesystem::create_directory(logged);
  std::filesystem::copy_file(folder + "/items.mdb", logged + "/items.mdb");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(std::string(logged + "/items.mdb").c_str(), &db), SQLITE_OK);
    // Closing the last connection normally moves the log into the file and deletes it. This
    // setting leaves the -wal file in place, as after a writer that stopped midway.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; INSERT INTO ITEMS(NAME) VALUES ('in the log')", nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
  }
  // Without the index a reader has to build it anew, which it cannot do in a folder closed to
  // writing.
  std::filesystem::remove(logged + "/items.mdb-shm");
  // A condition of the test itself: with no log left, the last check in the child would examine an
  // ordinary file.
  ASSERT_TRUE(std::filesystem::exists(logged + "/items.mdb-wal"));
  // Mode 0555 still lets the folder be listed and entered, but no file can be created in it.
  for (const std::string& f : {folder, logged}) {
    for (const auto& entry : std::filesystem::directory_iterator(f)) ::chmod(entry.path().c_str(), 0444);
    ::chmod(f.c_str(), 0555);
  }
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    ComPtr<IWorkspace> ws;
    // Each step has its own exit code, explained in the message at the end of the test.
    if (FAILED(factory()->OpenFromFile(Bstr(folder + "/items.mdb"), 0, ws.put()))) ::_exit(3);
    VARIANT_BOOL is = VARIANT_FALSE;
    if (FAILED(factory()->IsWorkspace(Bstr(folder + "/items.mdb"), &is)) || is != VARIANT_TRUE) ::_exit(4);
    ComPtr<ITable> t;
    if (FAILED(ComPtr<IWorkspace>(ws).as<IFeatureWorkspace>()->OpenTable(Bstr(u"ITEMS"), t.put()))) ::_exit(5);
    LONG rows = -1;
    // Counts through a filter, so the row must really be read and not just the table be found.
    if (FAILED(t->RowCount(make_filter("NAME = 'kept'").get(), &rows)) || rows != 1) ::_exit(6);
    ComPtr<IRowBuffer> buffer;
    ComPtr<ICursor> cursor;
    Variant oid;
    HRESULT hr = t->CreateRowBuffer(buffer.put());
    // The calls are chained so that the first failure is kept: whether the cursor or the insert is
    // refused, the code and text must name the read-only state.
    if (SUCCEEDED(hr)) hr = t->Insert(VARIANT_TRUE, cursor.put());
    if (SUCCEEDED(hr)) hr = cursor->InsertRow(buffer.get(), oid.put());
    if (hr != ORV_E_READ_ONLY || error_text().find("is read-only") == std::string::npos) ::_exit(7);
    ComPtr<IWorkspace> other;
    hr = factory()->OpenFromFile(Bstr(logged + "/items.mdb"), 0, other.put());
    if (hr != E_ACCESSDENIED || error_text().find("its log holds changes not yet in the file") == std::string::npos)
      ::_exit(8);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Made writable again so that the contents can be deleted, and done before the assertions, since
  // a failed ASSERT leaves the test at once.
  for (const std::string& f : {folder, logged}) ::chmod(f.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no unprivileged account, 3: not opened, 4: no workspace, 5: no table, "
                                       "6: rows not read, 7: the write not refused as read-only, 8: the logged file";
}

// Every failure code of the library has a text and a name in the runtime's
// message table, so that a tool printing one says what it means.
TEST(GeodatabaseCodes, EveryCodeHasAMessageText) {
  struct Code {
    HRESULT hr;
    const char* name;
  };
// ORVANE_GDB_ERRORS applies this to each code it lists. Value and text come from the same token,
// as in {ORV_E_BUSY, "ORV_E_BUSY"}, so a code added to the list is tested without a change here.
#define ORV_CODE(name, code) Code{name, #name},
  const Code codes[] = {ORVANE_GDB_ERRORS(ORV_CODE)};
#undef ORV_CODE
  for (const Code& c : codes) {
    SCOPED_TRACE(c.name);
    // attach takes over the BSTR that the call returned, which is then freed with text.
    Bstr text = Bstr::attach(DravFormatMessage(c.hr));
    ASSERT_FALSE(text.is_null());
    EXPECT_FALSE(text.utf8().empty());
    EXPECT_EQ(orvane::com::hresult_name(c.hr), c.name);
  }
  // One text is compared in full, since the loop above accepts any that is not empty.
  EXPECT_EQ(Bstr::attach(DravFormatMessage(ORV_E_BUSY)).utf8(), "Another connection holds the workspace database.");
}

}  // namespace
}  // namespace gdbtest
