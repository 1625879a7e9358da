// Stored databases opened in a local folder and checked back in: each kind,
// what is fetched and when, the file geodatabase round trip that keeps the
// user's edits, the server kinds on the local database server, and stored
// names and archives that would write outside the folder.
#include <zip.h>

#include <filesystem>
#include <fstream>

#include <drav/testing/error_info.h>
#include <orvane/datasources/datasources.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/factory.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/localserver/localserver.h>
#include <orvane/os/system.h>

#include "databases_fixture.h"
#include "drav/databases/local_mounter.h"

namespace drav::databases::testing {
namespace {

namespace fs = std::filesystem;
namespace gdb = orvane::geodatabase;

// A workspace of a kind at a path, with one table NOTES holding `rows` rows.
void make_workspace(gdb::LocalKind kind, const fs::path& path, int rows) {
  // An ASSERT that fails here returns from this helper only. The calling test runs on and fails
  // later at whatever needs the workspace.
  ComPtr<IWorkspaceFactory> factory;
  ASSERT_HR_OK(gdb::create_workspace_factory(kind, factory.put()));
  ComPtr<IWorkspaceName> name;
  ASSERT_HR_OK(factory->Create(Bstr(path.parent_path().string()), Bstr(path.filename().string()), nullptr, 0,
                               name.put()));
  ComPtr<IWorkspace> ws;
  ASSERT_HR_OK(factory->OpenFromFile(Bstr(path.string()), 0, ws.put()));
  create_table(ws.get(), u"NOTES", {{u"TEXT", halvexFieldTypeString}}, false, false);
  ComPtr<ITable> notes;
  ASSERT_HR_OK(ComPtr<IFeatureWorkspace>(ws)->OpenTable(Bstr(u"NOTES"), notes.put()));
  // The rows stay empty because the tests tell copies apart by row count alone.
  for (int i = 0; i < rows; ++i) {
    ComPtr<IRow> row;
    ASSERT_HR_OK(notes->CreateRow(row.put()));
    ASSERT_HR_OK(row->Store());
  }
}

// Returns -1 if the table cannot be opened, so a failure is not mistaken for an empty table, which
// gives 0.
LONG rows_in(IWorkspace* ws) {
  ComPtr<ITable> notes;
  EXPECT_HR_OK(ComPtr<IFeatureWorkspace>(ComPtr<IWorkspace>(ws))->OpenTable(Bstr(u"NOTES"), notes.put()));
  LONG n = -1;
  if (notes) notes->RowCount(nullptr, &n);
  return n;
}

// The row is stored outside an edit session, so nothing has to be saved or stopped before the
// caller releases the workspace.
void add_row(IWorkspace* ws) {
  ComPtr<ITable> notes;
  ASSERT_HR_OK(ComPtr<IFeatureWorkspace>(ComPtr<IWorkspace>(ws))->OpenTable(Bstr(u"NOTES"), notes.put()));
  ComPtr<IRow> row;
  ASSERT_HR_OK(notes->CreateRow(row.put()));
  ASSERT_HR_OK(row->Store());
}

// A zip whose entries are the files of a folder (what a stored file
// geodatabase holds).
std::string zip_of_folder(const fs::path& folder, const fs::path& scratch) {
  ComPtr<IZipArchive> zip;
  EXPECT_HR_OK(CoCreateInstance(CLSID_ZipArchive, nullptr, CLSCTX_ALL, IZipArchive::iid, zip.put_void()));
  EXPECT_HR_OK(zip->CreateArchive(Bstr(scratch.string())));
  // The listing does not descend into subfolders. The scratch archive must lie outside the folder,
  // or it could turn up among its own entries.
  for (auto& entry : fs::directory_iterator(folder)) EXPECT_HR_OK(zip->AddFile(Bstr(entry.path().string())));
  // The archive has to be closed before its bytes are read back.
  EXPECT_HR_OK(zip->CloseArchive());
  return read_file(scratch);
}

// A zip with raw entry names, as an attacker would write it.
std::string raw_zip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  // ZIP_TRUNCATE discards an archive already at this path, which matters because one test writes
  // the same path several times with different entries.
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  std::vector<std::string> keep;
  for (auto& [name, text] : entries) {
    keep.push_back(text);
    zip_source_t* src = zip_source_buffer(z, keep.back().data(), keep.back().size(), 0);
    // The raw flag keeps libzip from interpreting the name's encoding, so the bytes given here are
    // the ones the reader meets.
    zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_RAW);
  }
  // libzip writes the archive to disk on closing, so the read has to come afterwards.
  zip_close(z);
  return read_file(path);
}

// Lays out one root folder per test: "src" holds the originals, "work" is where databases are
// opened, and "appdata" stands in for the application data folder. MemoryFile plays the stored
// file and keeps the status and counters that the tests read.
class WorkspacesTest : public DatabasesFixture {
 protected:
  // The base set-up runs first because root_ is taken from its folder. The application data
  // override and the attach pause outlive the test object, so TearDown has to undo both.
  void SetUp() override {
    DatabasesFixture::SetUp();
    root_ = fs::path(folder_->dir());
    orvane::os::set_app_data_folder_override((root_ / "appdata").string());
    fs::create_directories(root_ / "work");
    fs::create_directories(root_ / "src");
    SetAttachPause(std::chrono::milliseconds(0));
  }
  // Runs even when an ASSERT ended the test early, so the call handler is cleared here and not in
  // the test that installs it. The pause goes back to 15000 ms.
  void TearDown() override {
    SetAttachPause(std::chrono::milliseconds(15000));
    orvane::datasources::set_call_handler({});
    orvane::os::set_app_data_folder_override(std::nullopt);
    DatabasesFixture::TearDown();
  }

  // Creates the record without storing it. A test that wants to watch fetches, check-ins or the
  // status asks for the file through file_out.
  ComPtr<ICKBDatabase> stored(const char16_t* name, ckbConnectionType type, std::string contents,
                              ComPtr<MemoryFile>* file_out = nullptr) {
    ComPtr<MemoryFile> file = files()->add(name, std::move(contents));
    ComPtr<ICKBDatabase> record;
    EXPECT_HR_OK(databases()->CreateDatabase(Bstr(name), nullptr, type, nullptr, file.get(), record.put()));
    if (file_out) *file_out = file;
    return record;
  }
  // Checks the result code against the expected one and returns whatever was opened, which is null
  // for a refusal or an unknown kind. With checkout false the file is fetched without being taken
  // for editing.
  ComPtr<IWorkspace> open(ICKBDatabase* record, const fs::path& folder, bool checkout, HRESULT expected = S_OK) {
    ComPtr<IWorkspace> ws;
    EXPECT_HR(expected, record->GetWorkspace(Bstr(folder.string()), checkout ? VARIANT_TRUE : VARIANT_FALSE, nullptr,
                                             nullptr, ws.put()));
    return ws;
  }
  // Files of the test's root folder that are outside the given ones.
  std::vector<std::string> strays(std::initializer_list<fs::path> allowed) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root_)) {
      bool inside = false;
      // The prefix is tried both ways: an entry under an allowed path passes, and so does a folder
      // leading to one. With root/a/b allowed, both root/a/b/c and root/a are accepted.
      for (const fs::path& a : allowed)
        inside = inside || e.path().string().rfind(a.string(), 0) == 0 || a.string().rfind(e.path().string(), 0) == 0;
      if (!inside) out.push_back(e.path().string());
    }
    return out;
  }
  fs::path root_;
};

TEST_F(WorkspacesTest, WithoutAFileNothingHappensAndUnknownKindsOpenNothing) {
  ComPtr<ICKBDatabase> bare;
  ASSERT_HR_OK(databases()->CreateDatabase(Bstr(u"Bare"), nullptr, ckbCTFileGDB, nullptr, nullptr, bare.put()));
  // The marker address is never dereferenced. It shows that the output is left untouched, which a
  // null start value could not tell from being set to null. A raw pointer is needed because a
  // ComPtr would try to release it.
  IWorkspace* sentinel = reinterpret_cast<IWorkspace*>(0x1);
  IWorkspace* out = sentinel;
  EXPECT_HR(S_OK, bare->GetWorkspace(Bstr((root_ / "work").string()), VARIANT_TRUE, nullptr, nullptr, &out));
  EXPECT_EQ(out, sentinel);
  BSTR mounted = nullptr;
  VARIANT_BOOL present = VARIANT_TRUE;
  EXPECT_HR(S_FALSE, bare->IsWorkspacePresent(Bstr(u""), &mounted, &present));
  EXPECT_EQ(present, VARIANT_FALSE);
  // An empty folder is refused even for a record without a file, so the folder is checked before
  // the early S_OK.
  EXPECT_HR(E_INVALIDARG, bare->GetWorkspace(Bstr(u""), VARIANT_TRUE, nullptr, nullptr, &out));

  // These kinds match no way of opening. The call still succeeds, with a null workspace, so
  // callers must test the pointer as well as the result.
  for (int kind : {0, 6}) {
    ComPtr<MemoryFile> file;
    ComPtr<ICKBDatabase> odd =
        stored(kind ? u"six.bin" : u"zero.bin", static_cast<ckbConnectionType>(kind), "x", &file);
    ComPtr<IWorkspace> ws = open(odd.get(), root_ / "work", true);
    EXPECT_FALSE(ws);
    EXPECT_EQ(file->status, ckbFSOut);  // fetched all the same
  }
}

TEST_F(WorkspacesTest, APersonalGeodatabaseIsCheckedOutOnceAndOpenedWhereItLies) {
  make_workspace(gdb::LocalKind::personal, root_ / "src" / "plan.mdb", 2);
  ComPtr<MemoryFile> file;
  ComPtr<ICKBDatabase> record = stored(u"plan.mdb", ckbCTPersonalGDB, read_file(root_ / "src" / "plan.mdb"), &file);
  // Only the difference counts, since creating the record may have stored the file already.
  const int stores_before = files()->stores;
  ComPtr<IWorkspace> ws = open(record.get(), root_ / "work", true);
  ASSERT_TRUE(ws);
  EXPECT_EQ(rows_in(ws.get()), 2);
  EXPECT_EQ(file->status, ckbFSOut);
  EXPECT_EQ(files()->stores, stores_before + 1);  // the check-out is written at once
  ws = open(record.get(), root_ / "work", true);  // present: no second fetch
  EXPECT_EQ(file->fetches, 1);
  // No folder is passed, so the record has to know where it opened the workspace.
  ASSERT_HR_OK(record->CheckinWorkspace(nullptr, nullptr));
  EXPECT_EQ(file->status, ckbFSIn);
  EXPECT_EQ(file->checkins, 1);
}

TEST_F(WorkspacesTest, AFileGeodatabaseRoundTripKeepsEditsAndChecksInWhatWasEdited) {
  make_workspace(gdb::LocalKind::file, root_ / "src" / "plan.gdb", 1);
  ComPtr<MemoryFile> file;
  ComPtr<ICKBDatabase> record =
      stored(u"plan.zip", ckbCTFileGDB, zip_of_folder(root_ / "src" / "plan.gdb", root_ / "src" / "plan.zip"), &file);
  ComPtr<IWorkspace> ws = open(record.get(), root_ / "work", true);
  ASSERT_TRUE(ws);
  EXPECT_FALSE(fs::exists(root_ / "work" / "plan.zip"));  // the fetched archive is gone
  add_row(ws.get());
  // Releasing the workspace closes the geodatabase, so the reopening below starts from what is on
  // disk.
  ws = nullptr;
  // Opening again in the same folder keeps the edit instead of unpacking
  // the stored copy over it.
  ws = open(record.get(), root_ / "work", true);
  // One row came from the source and one from add_row. Unpacking the stored copy again would bring
  // the count back to 1.
  EXPECT_EQ(rows_in(ws.get()), 2);
  EXPECT_EQ(file->fetches, 1);
  ws = nullptr;
  ASSERT_HR_OK(record->CheckinWorkspace(nullptr, nullptr));
  EXPECT_EQ(file->status, ckbFSIn);
  // What was checked in is the edited folder: a fresh copy holds the edit.
  fs::create_directories(root_ / "other");
  // The new folder holds no copy, so this open has to fetch the stored file, and its two rows come
  // from the check-in.
  ws = open(record.get(), root_ / "other", false);
  ASSERT_TRUE(ws);
  EXPECT_EQ(rows_in(ws.get()), 2);
}

TEST_F(WorkspacesTest, ACheckInThatCannotPackReportsItAndLeavesTheFileOut) {
  make_workspace(gdb::LocalKind::file, root_ / "src" / "plan.gdb", 1);
  ComPtr<MemoryFile> file;
  ComPtr<ICKBDatabase> record =
      stored(u"plan.zip", ckbCTFileGDB, zip_of_folder(root_ / "src" / "plan.gdb", root_ / "src" / "plan.zip"), &file);
  // The returned workspace is a temporary and is released at once, before its folder is deleted.
  ASSERT_TRUE(open(record.get(), root_ / "work", true));
  fs::remove_all(root_ / "work" / "plan.gdb");
  // With the folder gone there is nothing to pack. The failure has to come before the stored file
  // is touched, so it stays checked out and its check-in count stays 0.
  EXPECT_TRUE(FAILED(record->CheckinWorkspace(nullptr, nullptr)));
  EXPECT_EQ(file->status, ckbFSOut);
  EXPECT_EQ(file->checkins, 0);
  // Someone else's check-out is not ours to check in.
  file->set_editor(u"someone-else");
  // The folder is still missing, yet the call succeeds: the editor is compared before any packing,
  // and a file held by another user is skipped without an error.
  EXPECT_HR(S_OK, record->CheckinWorkspace(nullptr, nullptr));
  EXPECT_EQ(file->status, ckbFSOut);
}

TEST_F(WorkspacesTest, NamesAndArchivesThatWouldWriteOutsideTheFolderAreRefused) {
  // Both slash directions are refused on every platform, and ".." is refused although it holds no
  // separator.
  for (const char16_t* name : {u"../escape.mdb", u"sub/escape.mdb", u"sub\\escape.mdb", u".."}) {
    ComPtr<ICKBDatabase> record = stored(name, ckbCTPersonalGDB, "x");
    open(record.get(), root_ / "work", true, E_INVALIDARG);
  }
  // The entries climb directly, climb after first going down (one level into sub, two back up) and
  // name an absolute path.
  for (const char* entry : {"../escaped.txt", "sub/../../escaped.txt", "/tmp/escaped.txt"}) {
    ComPtr<MemoryFile> file;
    ComPtr<ICKBDatabase> record = stored(
        u"evil.zip", ckbCTFileGDB, raw_zip(root_ / "src" / "evil.zip", {{"ok.txt", "ok"}, {entry, "evil"}}), &file);
    open(record.get(), root_ / "work", false, ORV_E_ZIP_UNSAFE_ENTRY);
    // The harmless entry comes first in the archive. Its absence shows that the names are checked
    // before anything is unpacked, not one by one during the work.
    EXPECT_FALSE(fs::exists(root_ / "work" / "evil.gdb" / "ok.txt"));
    // The passes share one file name, so a fetched archive left behind must not be taken for the
    // next one. If there is none, fs::remove just returns false.
    fs::remove(root_ / "work" / "evil.zip");
  }
  EXPECT_TRUE(strays({root_ / "work", root_ / "src", root_ / "appdata", fs::path(path())}).empty());
  // The scan above covers only the test's root folder, so the absolute path needs its own check.
  EXPECT_FALSE(fs::exists("/tmp/escaped.txt"));
}

TEST_F(WorkspacesTest, AServerDatabaseIsAttachedOpenedAsRemoteAndDetachedAtCheckIn) {
  make_workspace(gdb::LocalKind::personal, root_ / "src" / "charts.mdb", 3);
  ComPtr<MemoryFile> file;
  ComPtr<ICKBDatabase> record =
      stored(u"charts.mdf", ckbCTPersonalKDX, read_file(root_ / "src" / "charts.mdb"), &file);
  ComPtr<IWorkspace> ws = open(record.get(), root_ / "work", true);
  ASSERT_TRUE(ws);
  // Preset to the wrong kind, so the remote type must have been written by get_Type.
  halvexWorkspaceType type = halvexWorkspaceTypeFileSystem;
  ws->get_Type(&type);
  EXPECT_EQ(type, halvexWorkspaceTypeRemoteDatabase);
  EXPECT_EQ(rows_in(ws.get()), 3);
  add_row(ws.get());
  ws = nullptr;
  Bstr mounted;
  VARIANT_BOOL present = VARIANT_FALSE;
  ASSERT_HR_OK(record->IsWorkspacePresent(Bstr((root_ / "work").string()), mounted.put(), &present));
  // The reported folder ends in a separator, which the appended empty component stands for.
  // canonical resolves symbolic links, as a temporary folder may be reached through one.
  EXPECT_EQ(fs::path(mounted.utf8()), fs::canonical(root_ / "work") / "");
  EXPECT_EQ(present, VARIANT_TRUE);
  // Opened again: connected to the attached database, not attached twice.
  ws = open(record.get(), root_ / "work", true);
  EXPECT_EQ(rows_in(ws.get()), 4);
  // The connection is dropped before the check-in, which has to detach the database from the
  // server.
  ws = nullptr;
  ASSERT_HR_OK(record->CheckinWorkspace(nullptr, nullptr));
  EXPECT_EQ(file->status, ckbFSIn);
  std::vector<std::u16string> names;
  ASSERT_HR_OK(orvane::localserver::Instance(orvane::com::to_u16(orvane::os::computer_name()) + u"\\sqlexpress")
                   .database_names(names));
  // An empty list shows that the check-in left no database attached.
  EXPECT_TRUE(names.empty());
  // The checked-in data file carries the edit.
  fs::create_directories(root_ / "other");
  // The stored bytes are opened directly as a personal geodatabase, without the server. The
  // unnamed stream closes at the end of the statement, so the file is complete before it is
  // opened.
  std::ofstream(root_ / "other" / "charts.mdb", std::ios::binary) << file->contents;
  ComPtr<IWorkspaceFactory> factory;
  ASSERT_HR_OK(gdb::create_workspace_factory(gdb::LocalKind::personal, factory.put()));
  ComPtr<IWorkspace> copy;
  ASSERT_HR_OK(factory->OpenFromFile(Bstr((root_ / "other" / "charts.mdb").string()), 0, copy.put()));
  // Three rows from the source and one added through the server.
  EXPECT_EQ(rows_in(copy.get()), 4);
}

TEST_F(WorkspacesTest, AServerFileThatIsNotAGeoPackageIsNotAttached) {
  ComPtr<MemoryFile> file;
  ComPtr<ICKBDatabase> record = stored(u"junk.mdf", ckbCTPersonalKDX, "not a database", &file);
  open(record.get(), root_ / "work", true, ORV_E_NOT_A_SERVER_DATABASE);
  std::vector<std::u16string> names;
  ASSERT_HR_OK(orvane::localserver::Instance(orvane::com::to_u16(orvane::os::computer_name()) + u"\\sqlexpress")
                   .database_names(names));
  // The contents are refused before attaching, so the server keeps no entry for the file.
  EXPECT_TRUE(names.empty());
  // A failing detach is reported in the words of the database manager.
  make_workspace(gdb::LocalKind::personal, root_ / "src" / "charts.mdb", 1);
  ComPtr<ICKBDatabase> good = stored(u"charts.mdf", ckbCTPersonalKDX, read_file(root_ / "src" / "charts.mdb"));
  fs::create_directories(root_ / "two");
  ASSERT_TRUE(open(good.get(), root_ / "two", true));
  // Installed only after the database was attached normally. The handler fails the detach call
  // alone and lets the others through.
  orvane::datasources::set_call_handler([](std::u16string_view call) {
    return call == u"DetachDatabase" ? E_ACCESSDENIED : S_OK;
  });
  // The caller gets E_FAIL with the manager's own text, not the E_ACCESSDENIED that the server
  // call returned.
  EXPECT_ERROR_INFO(E_FAIL, good->CheckinWorkspace(nullptr, nullptr),
                    u"Detaching database failed.  It may be locked by another application.");
}

TEST_F(WorkspacesTest, AFetchedConnectionFileIsReadableByItsOwnerOnly) {
  ComPtr<MemoryFile> file;
  ComPtr<ICKBDatabase> record = stored(u"shared.sde", ckbCTEnterpriseKDX, "SERVER=db1", &file);
  // The enterprise factory refuses what is no connection file.
  open(record.get(), root_ / "work", false, E_INVALIDARG);
  // The fetched file stays in the folder although opening it failed, so its mode can be read. Only
  // the group and other bits are tested: 0600 passes, 0640 does not.
  const fs::perms mode = fs::status(root_ / "work" / "shared.sde").permissions();
  EXPECT_EQ(mode & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

}  // namespace
}  // namespace drav::databases::testing
