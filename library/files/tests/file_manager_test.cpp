// The file manager on a library of its own: files created from local files
// (as chunks or in a storage folder), lookups and listing, deletion of a
// file's versions or of its disk copy, the clean-up, the reference recount
// and the upgrade of a table that is current.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include <Ondrel/catalog.h>
#include <orvane/zip/interfaces.h>
#include "drav/core/CDRAVUtils.h"
#include "CKBFileManager.h"
#include "drav/filestore/CKBFileVersionManager.h"
#include "drav/filestore/library_environment.h"
#include "drav/filestore/local_paths.h"
#include "drav/filestore/upgrade.h"
#include "drav/testing/file_size_limit.h"
#include "fake_library.h"
#include "filestore_fixture.h"
#include "version_table.h"

namespace drav::library {
namespace {

using namespace drav::filestore::testing;
using filestore::CCKBFileVersionManager;
using testing::FakeLibrary;

class FileManagerTest : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    create_file_table(workspace());
    create_file_version_table(workspace());
    create_file_data_table(workspace());
    in_ = folder_->dir() + "/in";
    ::mkdir(in_.c_str(), 0700);
    files_ = connect(environment());
  }

  // The two managers on an environment, reachable as "PLEnvironment".
  ComPtr<CCKBFileManager> connect(TestEnvironment* env) {
    auto library = make_object<FakeLibrary>();
    auto files = make_object<CCKBFileManager>();
    auto versions = make_object<CCKBFileVersionManager>();
    library->files = files.get();
    library->versions = versions.get();
    env->add_component(u"PLEnvironment", library.get());
    EXPECT_HR_OK(files->Initialize(env));
    EXPECT_HR_OK(versions->Initialize(env));
    versions_ = versions;
    return files;
  }

  ComPtr<ICKBFile> create(const char16_t* name, long long size = 10, const char16_t* storage = nullptr) {
    pattern_file(in_, orvane::com::to_utf8(name), size);
    ComPtr<ICKBFile> file;
    if (storage)
      EXPECT_HR_OK(files_->CreateCKBFileAtPath(Bstr(name), Bstr(u""), Bstr(u"bin"), Bstr(in_), Bstr(u"first"),
                                               Bstr(storage), nullptr, file.put()));
    else
      EXPECT_HR_OK(files_->CreateCKBFile(Bstr(name), Bstr(u""), Bstr(u"bin"), Bstr(in_), Bstr(u"first"), nullptr,
                                         file.put()));
    return file;
  }

  static ComPtr<IUID> id_of(ICKBFile* file) {
    ComPtr<IUID> id;
    EXPECT_HR_OK(file->get_ID(id.put()));
    return id;
  }

  std::vector<std::string> cleanup() {
    ComPtr<IBSTRArray> report;
    EXPECT_HR_OK(files_->Cleanup(nullptr, report.put()));
    return report_lines(report.get());
  }

  std::string in_;
  ComPtr<CCKBFileManager> files_;
  ComPtr<CCKBFileVersionManager> versions_;
};

// The manager's own work, on both backends (the migrations of old layouts
// below write SQLite's blob literals and stay on the local kind).
DRAV_ON_BOTH_BACKENDS(StoredFileManagerTest, FileManagerTest);

TEST_P(StoredFileManagerTest, NewFilesAreFoundBeforeAndAfterTheStore) {
  auto file = create(u"plan.bin", 25);
  auto twin = create(u"plan.bin", 5);  // names need not be unique
  ComPtr<ICKBFile> found;
  ASSERT_HR(S_OK, files_->GetFile(id_of(file.get()).get(), found.put()));
  EXPECT_EQ(found.get(), file.get());
  ASSERT_HR_OK(files_->Store());
  ASSERT_HR(S_OK, files_->GetFile(id_of(file.get()).get(), found.put()));
  EXPECT_EQ(found.get(), file.get());
  EXPECT_EQ(sql_rows("CKB_FILE", "NAME").size(), 2u);
  // The first version holds the local file, as chunks.
  EXPECT_EQ(sql_rows("CKB_FILEVERSION", "MAJOR||'.'||MINOR").at(0).at(0), "0.1");
  EXPECT_EQ(sql_rows("CKB_FILEDATA", "GFID").size(), 2u);

  // In a new session: read from the row, then from the cache.
  auto second = second_connection();
  auto later = connect(second.get());
  ASSERT_HR(S_OK, later->GetFile(id_of(file.get()).get(), found.put()));
  Bstr name;
  found->get_Name(name.put());
  EXPECT_EQ(name.utf8(), "plan.bin");
  ComPtr<ICKBFileVersion> current;
  ASSERT_HR_OK(found->get_CurrentVersion(current.put()));
  LONG size = 0;
  ASSERT_TRUE(current);
  current->get_FileSize(&size);
  EXPECT_EQ(size, 25);
  // A version read from its row finds its file when it needs it.
  ComPtr<ICKBFileVersion> first;
  ASSERT_HR(S_OK, found->GetVersion({0, 1, 0, 0}, first.put()));
  ASSERT_HR_OK(first->Restore(nullptr));
  ASSERT_HR_OK(found->get_CurrentVersion(current.put()));
  Bstr number;
  current->GetVersionString(number.put());
  EXPECT_EQ(number.utf8(), "0.2.0.0");
  // The whole table replaces what was cached, and then the cache answers.
  ComPtr<ICKBFileCollection> all;
  ASSERT_HR_OK(later->GetAll(all.put()));
  LONG count = 0;
  all->get_Count(&count);
  EXPECT_EQ(count, 2);
  ComPtr<ICKBFile> again;
  ASSERT_HR(S_OK, later->GetFile(id_of(file.get()).get(), again.put()));
  EXPECT_NE(again.get(), found.get());
  sql_exec("DELETE FROM CKB_FILE");
  ASSERT_HR(S_OK, later->GetFile(id_of(twin.get()).get(), again.put()));
}

TEST_P(StoredFileManagerTest, AListingKeepsTheUnsavedChangesOfARowStoredInLowerCase) {
  auto changed = create(u"plan.bin");
  auto unchanged = create(u"note.bin");
  ASSERT_HR_OK(files_->Store());
  sql_exec("UPDATE CKB_FILE SET GFID = lower(GFID)");
  ASSERT_HR_OK(changed->put_Description(Bstr(u"not stored yet")));
  ComPtr<ICKBFileCollection> all;
  ASSERT_HR_OK(files_->GetAll(all.put()));
  LONG count = 0;
  all->get_Count(&count);
  ASSERT_EQ(count, 2);
  // The changed file stays as it is; the other is read afresh.
  ComPtr<ICKBFile> found;
  ASSERT_HR(S_OK, files_->GetFile(id_of(changed.get()).get(), found.put()));
  EXPECT_EQ(found.get(), changed.get());
  Bstr description;
  ASSERT_HR_OK(found->get_Description(description.put()));
  EXPECT_EQ(description.utf8(), "not stored yet");
  ASSERT_HR(S_OK, files_->GetFile(id_of(unchanged.get()).get(), found.put()));
  EXPECT_NE(found.get(), unchanged.get());
}

TEST_P(StoredFileManagerTest, LookupsThatFindNothingAndArgumentErrors) {
  ComPtr<ICKBFile> found;
  ComPtr<IUID> unknown;
  ASSERT_HR_OK(cdb::new_uid(unknown));
  EXPECT_HR(S_FALSE, files_->GetFile(unknown.get(), found.put()));  // no value
  ASSERT_HR_OK(unknown->Generate());
  EXPECT_HR(S_FALSE, files_->GetFile(unknown.get(), found.put()));
  EXPECT_FALSE(found);
  EXPECT_HR(E_POINTER, files_->GetFile(nullptr, found.put()));
  EXPECT_EQ(error_text(), "Input IUID is NULL");
  EXPECT_HR(E_POINTER, files_->GetFile(unknown.get(), nullptr));
  EXPECT_EQ(error_text(), "Output ICKBFile is NULL");
  EXPECT_HR(E_POINTER, files_->CreateCKBFile(Bstr(u"a"), Bstr(u""), Bstr(u""), nullptr, Bstr(u""), nullptr,
                                             found.put()));
  EXPECT_EQ(error_text(), "Input Checkout Location string is NULL");
  EXPECT_HR(E_POINTER, files_->CreateCKBFileAtPath(Bstr(u"a"), Bstr(u""), Bstr(u""), Bstr(in_), Bstr(u""), nullptr,
                                                   nullptr, found.put()));
  EXPECT_EQ(error_text(), "Input BSTR is NULL");
  EXPECT_HR(E_POINTER, files_->DeleteCKBFile(nullptr));
  EXPECT_EQ(error_text(), "Input CKB file cannot be NULL");
  EXPECT_HR(E_POINTER, files_->PutFileDataManager(nullptr));
  // A file marked deleted is gone for lookups. (The failed creations above
  // left no file behind: only this one is counted.)
  auto file = create(u"gone.bin");
  ASSERT_HR_OK(files_->Store());
  EXPECT_EQ(cleanup(), std::vector<std::string>{"1 unused Product Library file(s) were deleted."});
  EXPECT_HR(S_FALSE, files_->GetFile(id_of(file.get()).get(), found.put()));
}

TEST_P(StoredFileManagerTest, DeletingAFileGivesUpEachVersionAndKeepsItsRow) {
  auto file = create(u"plan.bin");
  ComPtr<ICKBFileVersion> v;
  for (tagCDBVersionData number : {tagCDBVersionData{0, 2, 0, 0}, tagCDBVersionData{1, 0, 0, 0}})
    ASSERT_HR_OK(file->CreateVersion(number, Bstr(in_), Bstr(u""), nullptr, v.put()));
  ASSERT_HR_OK(files_->Store());
  ASSERT_HR_OK(versions_->Store());
  ASSERT_HR_OK(files_->DeleteCKBFile(file.get()));
  EXPECT_EQ(sql_rows("CKB_FILEVERSION", "REFCOUNT"),
            (std::vector<std::vector<std::string>>{{"0"}, {"0"}, {"0"}}));
  EXPECT_EQ(sql_rows("CKB_FILE", "NAME").size(), 1u);
}

TEST_P(StoredFileManagerTest, AStorageFolderKeepsTheFilesOnDisk) {
  const std::string storage = folder_->dir() + "/storage";
  auto file = create(u"plan.bin", 30, orvane::com::to_u16(storage).c_str());
  Bstr location;
  ASSERT_HR_OK(file->get_FileLocation(location.put()));
  EXPECT_EQ(location.utf8().rfind(storage + "\\{", 0), 0u) << location.utf8();
  EXPECT_TRUE(sql_rows("CKB_FILEDATA", "GFID").empty());
  ASSERT_HR_OK(files_->Store());
  ASSERT_HR_OK(versions_->Store());
  // The disk copy named after the file directly in its location goes;
  // versions and their copies stay.
  std::string direct;
  ASSERT_HR_OK(filestore::build_local_path(location.view(), u"plan.bin", direct));
  pattern_file(filestore::local_folder(location.view()), "plan.bin", 3);
  for (int round = 0; round < 2; ++round) {
    ASSERT_HR_OK(files_->DeleteCKBFile(file.get()));
    EXPECT_FALSE(exists(direct));
  }
  EXPECT_EQ(sql_rows("CKB_FILEVERSION", "REFCOUNT"), (std::vector<std::vector<std::string>>{{"1"}}));
  ComPtr<ICKBFileVersion> current;
  ASSERT_HR_OK(file->get_CurrentVersion(current.put()));
  VARIANT_BOOL copied = VARIANT_FALSE;
  const std::string out = folder_->dir() + "/out";
  ::mkdir(out.c_str(), 0700);
  ASSERT_HR_OK(current->GetLocalCopy(Bstr(out), nullptr, &copied));
  EXPECT_TRUE(contents(out + "/plan.bin") == contents(in_ + "/plan.bin"));
}

// Local files that cannot be checked in or written say why, instead of a
// bare code.
TEST_P(StoredFileManagerTest, LocalFilesThatCannotBeUsedSayWhy) {
  // A sparse file just over the size a version keeps, one that is not
  // there, and one whose name holds a byte that is no UTF-8.
  ASSERT_EQ(::truncate(pattern_file(in_, "huge.bin", 1).c_str(), 0x80000000LL), 0);
  pattern_file(in_, "bad\xFF.bin", 5);
  struct Case {
    std::u16string name;
    const char* says;
  } cases[] = {{u"huge.bin", "holds 2147483648 bytes: a library file holds at most 2147483647 bytes"},
               {u"gone.bin", std::strerror(ENOENT)},
               {orvane::com::to_u16("bad\xFF.bin"), "not UTF-8"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(orvane::com::to_utf8(c.name));
    ComPtr<ICKBFile> file;
    EXPECT_HR(DRAV_HR(0x80040337), files_->CreateCKBFile(Bstr(c.name), Bstr(u""), Bstr(u"bin"), Bstr(in_),
                                                         Bstr(u"first"), nullptr, file.put()));
    const std::string why = orvane::com::to_utf8(orvane::com::current_error_description());
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
  }

  auto file = create(u"plan.bin", 300 * 1024);
  ASSERT_TRUE(file);
  ComPtr<ICKBFileVersion> current;
  ASSERT_HR_OK(file->get_CurrentVersion(current.put()));
  VARIANT_BOOL copied = VARIANT_FALSE;
  // A folder that is a file.
  const std::string not_a_folder = pattern_file(folder_->dir(), "not-a-folder", 1);
  EXPECT_TRUE(FAILED(current->GetLocalCopy(Bstr(not_a_folder), nullptr, &copied)));
  std::string why = orvane::com::to_utf8(orvane::com::current_error_description());
  EXPECT_NE(why.find("\"" + not_a_folder + "\" is a file, not a folder"), std::string::npos) << why;
  // A disk that takes a third of the file (here a file size limit of the
  // process): the failure says why, and no cut copy stays.
  const std::string out = folder_->dir() + "/out";
  ::mkdir(out.c_str(), 0700);
  HRESULT hr;
  {
    drav::testing::FileSizeLimit limit(100 * 1024);
    ASSERT_TRUE(limit.ok());
    hr = current->GetLocalCopy(Bstr(out), nullptr, &copied);
  }
  EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
  why = orvane::com::to_utf8(orvane::com::current_error_description());
  EXPECT_NE(why.find(std::strerror(EFBIG)), std::string::npos) << why;
  EXPECT_FALSE(exists(out + "/plan.bin"));
}

// The clean-up spares a file checked out (someone's work, checked in
// afterwards) and one a link names whose stored count missed it (another
// writer's reference lost by an earlier release): it recounts first, and
// the recount goes with its deletions.
TEST_P(StoredFileManagerTest, CleanupSparesCheckedOutAndLinkedFiles) {
  auto out = create(u"out.bin"), linked = create(u"linked.bin"), unused = create(u"unused.bin");
  ASSERT_HR_OK(files_->Store());
  ASSERT_HR_OK(versions_->Store());
  const std::string work = folder_->dir() + "/work";
  ::mkdir(work.c_str(), 0700);
  VARIANT_BOOL done = VARIANT_FALSE;
  ASSERT_HR_OK(out->CheckOut(Bstr(work), nullptr, &done));
  ASSERT_EQ(done, VARIANT_TRUE);
  ASSERT_HR_OK(files_->Store());
  sql_exec(
      "INSERT INTO CKB_RELMANAGER (GFID, TOOLID, ORIGINID, DESTINATIONID) VALUES "
      "('{0000AAAA-0000-0000-0000-000000000001}', '" +
      orvane::com::to_utf8(drav::cdb::guid_text(CLSID_PCatEntryFileRelationshipManager)) +
      "', '{0000BBBB-0000-0000-0000-000000000001}', '" + orvane::com::to_utf8(key_of(linked.get())) + "')");
  EXPECT_EQ(cleanup(), std::vector<std::string>{"1 unused Product Library file(s) were deleted."});
  auto rows = sql_rows("CKB_FILE", "NAME, REFCOUNT");
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"linked.bin", "1"}, {"out.bin", "0"}}));
  ComPtr<ICKBFile> found;
  EXPECT_HR(S_FALSE, files_->GetFile(id_of(unused.get()).get(), found.put()));
  // The clean-up read every file afresh: the file checked out is checked
  // in through the object the manager holds now.
  ASSERT_HR(S_OK, files_->GetFile(id_of(out.get()).get(), found.put()));
  pattern_file(work, "out.bin", 20);
  ASSERT_HR_OK(found->CheckIn(nullptr, &done));
  EXPECT_EQ(done, VARIANT_TRUE);
  ASSERT_HR_OK(files_->Store());
}

TEST_P(StoredFileManagerTest, CleanupDeletesUnreferencedFilesAndFilesWithoutVersions) {
  auto unreferenced = create(u"a.bin");
  auto used = create(u"b.bin");
  auto empty = create(u"c.bin");
  ComPtr<ICDBReferencedObject> counted;
  int link = 0;
  for (ICKBFile* f : {used.get(), empty.get()}) {
    ASSERT_HR_OK(f->QueryInterface(ICDBReferencedObject::iid, counted.put_void()));
    // Two links of catalog entries to the file, as the link manager writes
    // them, and the references they count.
    for (int i = 0; i < 2; ++i) {
      sql_exec("INSERT INTO CKB_RELMANAGER (GFID, TOOLID, ORIGINID, DESTINATIONID) VALUES ('{0000AAAA-0000-0000-0000-" +
               std::to_string(100000000000 + ++link) + "}', '" +
               orvane::com::to_utf8(drav::cdb::guid_text(CLSID_PCatEntryFileRelationshipManager)) +
               "', '{0000BBBB-0000-0000-0000-000000000001}', '" + orvane::com::to_utf8(key_of(f)) + "')");
      counted->AddReference();
    }
  }
  ASSERT_HR_OK(files_->Store());
  ASSERT_HR_OK(versions_->Store());
  // The third file loses its versions behind the manager's back.
  sql_exec("DELETE FROM CKB_FILEVERSION WHERE FILEID = '" + orvane::com::to_utf8(key_of(empty.get())) + "'");
  {
    auto second = second_connection();
    auto later = connect(second.get());
    ComPtr<IBSTRArray> report;
    // Another connection holding the table keeps the clean-up out.
    ComPtr<ICKBFileCollection> all;
    ASSERT_HR_OK(later->GetAll(all.put()));
    EXPECT_HR(DRAV_HR(0x80041536), files_->Cleanup(nullptr, report.put()));
    EXPECT_EQ(error_text(), "Unable to obtain exclusive schema lock on the table: CKB_FILE");
    all = nullptr;
    later = nullptr;
    second->Shutdown();
  }
  EXPECT_EQ(cleanup(), std::vector<std::string>{"2 unused Product Library file(s) were deleted."});
  EXPECT_EQ(sql_rows("CKB_FILE", "NAME"), (std::vector<std::vector<std::string>>{{"b.bin"}}));
  EXPECT_EQ(cleanup(), std::vector<std::string>{"0 unused Product Library file(s) were deleted."});
}

TEST_P(StoredFileManagerTest, ReferencesAreRecountedFromTheTablesThatPointAtFiles) {
  auto twice = create(u"a.bin");
  auto nothing = create(u"b.bin");
  ASSERT_HR_OK(files_->Store());
  auto text = nullable_field;
  create_table(workspace(), u"CKB_DataModelVersion", {text(u"TemplateSchemaId", halvexFieldTypeString, 38)});
  create_table(
      workspace(), u"PCAT_Maps_SERIES",
      {text(u"TemplateMXDId", halvexFieldTypeString, 38), text(u"ColorSeparationId", halvexFieldTypeString, 38)});
  const std::string key = orvane::com::to_utf8(key_of(twice.get()));
  sql_exec("INSERT INTO CKB_DataModelVersion (TemplateSchemaId) VALUES ('" + key + "'), ('" + key + "')");
  sql_exec("INSERT INTO PCAT_Maps_SERIES (TemplateMXDId) VALUES ('" + key + "')");
  ASSERT_HR_OK(files_->UpdateReferenceCounts(workspace(), nullptr));
  auto rows = sql_rows("CKB_FILE", "NAME, REFCOUNT");
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"a.bin", "3"}, {"b.bin", "0"}}));
  (void)nothing;
}

TEST_P(StoredFileManagerTest, UpgradeOfACurrentTableOnlyWritesTheRecord) {
  ComPtr<ICDBToolVersionManager> registry;
  ASSERT_HR_OK(environment()->get_ToolVersionManager(registry.put()));
  UINT count = 0;
  cdbVOCompare answer = cdbVOCEqual;
  ASSERT_HR_OK(files_->Compare(workspace(), registry.get(), VARIANT_TRUE, &count, &answer));
  EXPECT_EQ(answer, cdbVOCOlder);
  EXPECT_EQ(count, 1u);  // the contents table has no record either
  cdbUpgradeError error = cdbUEUnknown;
  ASSERT_HR_OK(files_->Upgrade(workspace(), registry.get(), VARIANT_TRUE, nullptr, &error));
  EXPECT_EQ(error, cdbUENone);
  count = 0;
  ASSERT_HR_OK(files_->Compare(workspace(), registry.get(), VARIANT_TRUE, &count, &answer));
  EXPECT_EQ(answer, cdbVOCEqual);
  EXPECT_EQ(count, 0u);
  // The column added for the move of contents did not stay.
  ComPtr<ITable> table;
  ASSERT_HR_OK(CDRAVUtils::Workspace_OpenTable(workspace(), Bstr(u"CKB_FILE"), table.put()));
  LONG at = 0;
  ASSERT_HR_OK(table->FindField(Bstr(u"CHUNKED"), &at));
  EXPECT_EQ(at, -1);
  EXPECT_HR(DISP_E_EXCEPTION, files_->Compare(workspace(), nullptr, VARIANT_TRUE, &count, &answer));
  EXPECT_EQ(error_text(), "Input tool version manager is Null");
  EXPECT_HR(E_POINTER, files_->Upgrade(workspace(), registry.get(), VARIANT_TRUE, nullptr, nullptr));
  EXPECT_EQ(error_text(), "Output enumeration is Null");
}

}  // namespace
}  // namespace drav::library

namespace drav::library {
namespace {

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The upgrades reach the library through an environment of their own: here
// a second connection to the same file, with managers of its own.
class SecondLibraryTest : public FileManagerTest {
 protected:
  void SetUp() override {
    FileManagerTest::SetUp();
    second_ = second_connection();
    migrating_ = connect(second_.get());
    filestore::set_environment_opener_for_testing([this](IWorkspace*, IProductEnvironment** out) {
      return second_.copy_to(reinterpret_cast<TestEnvironment**>(out));
    });
    ASSERT_HR_OK(CoCreateInstance(CLSID_TrackCancel, nullptr, CLSCTX_INPROC_SERVER, ITrackCancel::iid,
                                  tracker_.put_void()));
    ASSERT_HR_OK(CoCreateInstance(CLSID_RecordingStepProgressor, nullptr, CLSCTX_INPROC_SERVER,
                                  IStepProgressor::iid, steps_.put_void()));
    tracker_->putref_Progressor(steps_.get());
  }
  void TearDown() override {
    filestore::set_environment_opener_for_testing({});
    migrating_ = nullptr;
    second_ = nullptr;
    FileManagerTest::TearDown();
  }
  ComPtr<ICDBToolVersionManager> registry() {
    ComPtr<ICDBToolVersionManager> r;
    environment()->get_ToolVersionManager(r.put());
    return r;
  }
  ComPtr<TestEnvironment> second_;
  ComPtr<CCKBFileManager> migrating_;
  ComPtr<ITrackCancel> tracker_;
  ComPtr<IStepProgressor> steps_;
};

TEST_F(SecondLibraryTest, ZippedFilesOfAnotherTypeGetTheirTypesName) {
  for (const char16_t* name : {u"plan.zip", u"data.zip", u"cache.gdb"})
    pattern_file(in_, orvane::com::to_utf8(name), 40);
  struct Made {
    const char16_t* name;
    const char16_t* type;
  };
  std::vector<ComPtr<ICKBFile>> made;
  for (Made m : {Made{u"plan.zip", u".mxd"}, Made{u"data.zip", u"zip"}, Made{u"cache.gdb", u"gdb"}}) {
    ComPtr<ICKBFile> file;
    ASSERT_HR_OK(files_->CreateCKBFile(Bstr(m.name), Bstr(u""), Bstr(m.type), Bstr(in_), Bstr(u""), nullptr,
                                       file.put()))
        << orvane::com::to_utf8(m.name);
    ComPtr<ICDBNamedObject>(file)->put_Alias(Bstr(m.name));
    made.push_back(file);
  }
  ASSERT_HR_OK(files_->Store());
  ASSERT_HR_OK(versions_->Store());
  made.clear();
  // The upgrade runs on a manager of the library that is not connected yet.
  cdbUpgradeError error = cdbUEUnknown;
  auto upgrading = make_object<CCKBFileVersionManager>();
  ASSERT_HR_OK(upgrading->Upgrade(workspace(), registry().get(), VARIANT_TRUE, tracker_.get(), &error));
  EXPECT_EQ(error, cdbUENone);
  auto names = sql_rows("CKB_FILE", "NAME, ALIAS");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::vector<std::string>>{
                       {"cache.gdb", "cache.gdb"}, {"data.zip", "data.zip"}, {"plan.mxd", "plan.mxd"}}));
  // The contents are the same bytes, under the new name.
  auto third = second_connection();
  auto later = connect(third.get());
  ComPtr<ICKBFileCollection> all;
  ASSERT_HR_OK(later->GetAll(all.put()));
  LONG count = 0;
  all->get_Count(&count);
  const std::string out = folder_->dir() + "/out";
  ::mkdir(out.c_str(), 0700);
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ICKBFile> file;
    all->Item(i, file.put());
    Bstr name;
    file->get_Name(name.put());
    if (name.utf8() != "plan.mxd") continue;
    VARIANT_BOOL copied = VARIANT_FALSE;
    ASSERT_HR_OK(file->GetLatest(Bstr(out), nullptr, &copied));
    EXPECT_TRUE(contents(out + "/plan.mxd") == contents(in_ + "/plan.zip"));
  }
  // The user's library was not saved or kept by the upgrading manager.
  EXPECT_FALSE(upgrading->core().environment());
}

// An old library: CKB_FILE with the old audit columns and the contents in
// its rows (FILEOBJECT, or chunks marked by CHUNKED), and no records.
class FileMigrationTest : public SecondLibraryTest {
 protected:
  void SetUp() override {
    SecondLibraryTest::SetUp();
    ComPtr<ITable> current;
    ASSERT_HR_OK(CDRAVUtils::Workspace_OpenTable(workspace(), Bstr(u"CKB_FILE"), current.put()));
    ComPtr<IDataset> dataset(current);
    ASSERT_HR_OK(dataset->Delete());
    current = nullptr;
    auto field = nullable_field;
    create_table(workspace(), u"CKB_FILE",
                 {field(u"GFID", halvexFieldTypeString, 38), field(u"AUTHOR", halvexFieldTypeString, 255),
                  field(u"CREATED", halvexFieldTypeDate, 0), field(u"USERNAME", halvexFieldTypeString, 255),
                  field(u"LASTMODIFIED", halvexFieldTypeDate, 0), field(u"NAME", halvexFieldTypeString, 255),
                  field(u"ALIAS", halvexFieldTypeString, 255), field(u"DESCRIPTION", halvexFieldTypeString, 255),
                  field(u"FILETYPE", halvexFieldTypeString, 255), field(u"STATUS", halvexFieldTypeInteger, 0),
                  field(u"CHECKOUTLOCATION", halvexFieldTypeString, 1024),
                  field(u"FILELOCATION", halvexFieldTypeString, 1024),
                  field(u"WORKSTATION", halvexFieldTypeString, 255), field(u"FILEOBJECT", halvexFieldTypeBlob, 0),
                  field(u"FILESIZE", halvexFieldTypeInteger, 0), field(u"FILECOMMENT", halvexFieldTypeString, 255),
                  field(u"CHUNKED", halvexFieldTypeInteger, 0)});
    create_table(workspace(), u"CKB_DataModelVersion", {field(u"TemplateSchemaId", halvexFieldTypeString, 38)});
  }
  // A row of the old table.
  std::string row(const std::string& name, const std::string& values) {
    ComPtr<IUID> id;
    cdb::new_uid(id);
    id->Generate();
    const std::string key = orvane::com::to_utf8(key_of_uid(id.get()));
    sql_exec("INSERT INTO CKB_FILE (GFID, NAME, AUTHOR, FILECOMMENT, " + values.substr(0, values.find('|')) +
             ") VALUES ('" + key + "', '" + name + "', 'ann', 'old file', " + values.substr(values.find('|') + 1) +
             ")");
    return key;
  }
  static std::u16string key_of_uid(IUID* id) {
    orvane::com::Variant v;
    id->get_Value(v.put());
    return std::u16string(orvane::com::bstr_view(v.get()->bstrVal));
  }
  // The bytes of each version of a file, by its chunks.
  std::string stored(const std::string& file_key) {
    const auto versions = sql_rows("CKB_FILEVERSION", "GFID, FILEID");
    for (const auto& v : versions)
      if (v[1] == file_key) {
        std::string all;
        for (const auto& c : sql_rows("CKB_FILEDATA", "FILEVERSIONID, hex(FILEDATA), SEQNUM"))
          if (c[0] == v[0]) all += c[1];
        return all;
      }
    return "<no version>";
  }
  HRESULT upgrade(cdbUpgradeError& error) {
    return files_->Upgrade(workspace(), registry().get(), VARIANT_TRUE, tracker_.get(), &error);
  }
  bool has_column(const char16_t* name) {
    ComPtr<ITable> table;
    CDRAVUtils::Workspace_OpenTable(workspace(), Bstr(u"CKB_FILE"), table.put());
    LONG at = -1;
    table->FindField(Bstr(name), &at);
    return at >= 0;
  }
};

TEST_F(FileMigrationTest, EveryFileWithContentsGetsAVersionHoldingItsBytes) {
  const std::string plain = row("plan.dwg", "FILEOBJECT|X'" + hex("hello") + "'");
  // A one-entry archive: its version holds the entry.
  const std::string archive_dir = folder_->dir() + "/zip";
  ::mkdir(archive_dir.c_str(), 0700);
  pattern_file(archive_dir, "inner.txt", 300);
  ComPtr<IZipArchive> zip;
  ASSERT_HR_OK(CoCreateInstance(CLSID_ZipArchive, nullptr, CLSCTX_INPROC_SERVER, IZipArchive::iid, zip.put_void()));
  ASSERT_HR_OK(zip->CreateArchive(Bstr(archive_dir + "/pack.zip")));
  ASSERT_HR_OK(zip->AddFile(Bstr(archive_dir + "/inner.txt")));
  ASSERT_HR_OK(zip->CloseArchive());
  const std::string packed = row("pack.zip", "FILEOBJECT|X'" + hex(contents(archive_dir + "/pack.zip")) + "'");
  // Old chunks carry the file's own GFID.
  const std::string chunked = row("old.bin", "CHUNKED, FILESIZE|-1, 6");
  for (auto [seq, bytes] : {std::pair{1, "abc"}, std::pair{2, "def"}})
    sql_exec(
        "INSERT INTO CKB_FILEDATA (GFID, SEQNUM, FILEVERSIONID, FILEDATA) VALUES "
        "('{00000000-0000-0000-0000-00000000000" +
        std::to_string(seq) + "}', " + std::to_string(seq) + ", '" + chunked + "', X'" + hex(bytes) + "')");
  const std::string empty = row("none.dwg", "STATUS|1");
  sql_exec("INSERT INTO CKB_DataModelVersion (TemplateSchemaId) VALUES ('" + plain + "'), ('" + plain + "')");

  cdbUpgradeError error = cdbUEUnknown;
  ASSERT_HR_OK(upgrade(error));
  EXPECT_EQ(error, cdbUENone);
  EXPECT_EQ(stored(plain), hex("hello"));
  EXPECT_EQ(stored(packed), hex(contents(archive_dir + "/inner.txt")));
  EXPECT_EQ(stored(chunked), hex("abcdef"));
  EXPECT_EQ(stored(empty), "<no version>");
  // The old chunks went once the new versions were stored.
  for (const auto& c : sql_rows("CKB_FILEDATA", "FILEVERSIONID")) EXPECT_NE(c[0], chunked);
  // References: the file two model versions use gets a referenced version.
  for (const auto& v : sql_rows("CKB_FILEVERSION", "FILEID, REFCOUNT, MAJOR||'.'||MINOR, VERSIONCOMMENT, CREATOR"))
    EXPECT_EQ(v, (std::vector<std::string>{v[0], v[0] == plain ? "1" : "0", "0.1", "old file", "ann"}));
  // The rows keep their names; the audit columns have their new names.
  EXPECT_EQ(sql_rows("CKB_FILE", "NAME, CREATOR").at(1), (std::vector<std::string>{"pack.zip", "ann"}));
  for (const char16_t* gone : {u"CHUNKED", u"FILEOBJECT", u"FILECOMMENT", u"FILESIZE", u"AUTHOR"})
    EXPECT_FALSE(has_column(gone)) << orvane::com::to_utf8(gone);
  EXPECT_TRUE(has_column(u"REFCOUNT"));
  // Progress: one message per row.
  const std::vector<std::string> events = recorded_events(steps_.get());
  EXPECT_NE(std::find(events.begin(), events.end(), "Message Processing Files (file 3 of 4)"), events.end())
      << ::testing::PrintToString(events);
  // Done: the table is current.
  UINT count = 0;
  cdbVOCompare answer = cdbVOCOlder;
  ComPtr<ICDBToolVersionManager> registry;
  environment()->get_ToolVersionManager(registry.put());
  ASSERT_HR_OK(files_->Compare(workspace(), registry.get(), VARIANT_TRUE, &count, &answer));
  EXPECT_EQ(answer, cdbVOCEqual);
}

TEST_F(FileMigrationTest, ContentsThatFindNoVersionStayInTheirRows) {
  const std::string good = row("plan.dwg", "FILEOBJECT|X'" + hex("hello") + "'");
  const std::string bad = row("plan:1.dwg", "FILEOBJECT|X'" + hex("kept") + "'");
  const std::string untitled = row(".dwg", "FILEOBJECT|X'" + hex("kept too") + "'");
  cdbUpgradeError error = cdbUEUnknown;
  ASSERT_HR_OK(upgrade(error));
  EXPECT_EQ(stored(good), hex("hello"));
  EXPECT_EQ(stored(bad), "<no version>");
  EXPECT_EQ(stored(untitled), "<no version>");
  EXPECT_EQ(files_->kept_rows(),
            (std::vector<std::u16string>{orvane::com::to_u16(bad), orvane::com::to_u16(untitled)}));
  // Their bytes are still there.
  EXPECT_TRUE(has_column(u"FILEOBJECT"));
  EXPECT_EQ(sql_rows("CKB_FILE", "hex(FILEOBJECT)").at(1).at(0), hex("kept"));
}

TEST_F(FileMigrationTest, WithoutAProgressorTheMigrationFailsAndChangesNoRecord) {
  row("plan.dwg", "FILEOBJECT|X'" + hex("hello") + "'");
  ComPtr<ICDBToolVersionManager> registry;
  environment()->get_ToolVersionManager(registry.put());
  cdbUpgradeError error = cdbUENone;
  EXPECT_HR(E_POINTER, files_->Upgrade(workspace(), registry.get(), VARIANT_TRUE, nullptr, &error));
  EXPECT_EQ(error, cdbUEUnknown);
  EXPECT_TRUE(has_column(u"FILEOBJECT"));
  EXPECT_EQ(stored(sql_rows("CKB_FILE", "GFID").at(0).at(0)), "<no version>");
}

// Older still: the chunks of CHUNKED rows are in CKB_FileChunk (FileId,
// FileChunk) and there is no CKB_FILEDATA. The upgrade moves the chunk table
// first, then the rows; every file reads back byte for byte.
TEST_F(FileMigrationTest, ChunksOfTheOldestTableReachTheNewVersionsByteForByte) {
  ASSERT_HR_OK(filestore::DeleteTableByName(workspace(), Bstr(u"CKB_FILEDATA"), VARIANT_FALSE));
  auto field = nullable_field;
  create_table(workspace(), u"CKB_FileChunk",
               {field(u"GFID", halvexFieldTypeString, 38), field(u"SEQNUM", halvexFieldTypeInteger, 0),
                field(u"FileId", halvexFieldTypeString, 38), field(u"FileChunk", halvexFieldTypeBlob, 0)});
  std::string every_byte;
  for (int i = 0; i < 256; ++i) every_byte += static_cast<char>(i);
  struct Legacy {
    const char* name;
    std::vector<std::string> chunks;
    std::string key, bytes;
  };
  std::vector<Legacy> files = {{"three.bin", {every_byte, std::string(1000, '\0'), "end\r\n"}, {}, {}},
                               {"one.bin", {"only chunk"}, {}, {}},
                               {"empty.bin", {""}, {}, {}}};
  int chunk_key = 0;
  for (Legacy& f : files) {
    for (const std::string& c : f.chunks) f.bytes += c;
    f.key = row(f.name, "CHUNKED, FILESIZE, FILETYPE|-1, " + std::to_string(f.bytes.size()) + ", 'bin'");
    for (std::size_t seq = 0; seq < f.chunks.size(); ++seq) {
      char gfid[64];
      std::snprintf(gfid, sizeof gfid, "{00000000-0000-0000-0000-%012d}", ++chunk_key);
      sql_exec(std::string("INSERT INTO CKB_FileChunk (GFID, SEQNUM, FileId, FileChunk) VALUES ('") + gfid + "', " +
               std::to_string(seq + 1) + ", '" + f.key + "', X'" + hex(f.chunks[seq]) + "')");
    }
  }
  const std::string blob = row("plan.dwg", "FILEOBJECT, FILETYPE|X'" + hex(every_byte) + "', 'dwg'");

  cdbUpgradeError error = cdbUEUnknown;
  ASSERT_HR_OK(upgrade(error)) << error_text();
  EXPECT_EQ(error, cdbUENone);
  VARIANT_BOOL exists = VARIANT_TRUE;
  environment()->TableExists(Bstr(u"CKB_FileChunk"), &exists);
  EXPECT_EQ(exists, VARIANT_FALSE);
  for (const Legacy& f : files) EXPECT_EQ(stored(f.key), hex(f.bytes)) << f.name;
  EXPECT_EQ(stored(blob), hex(every_byte));

  // In a new session every file comes out with its bytes.
  auto third = second_connection();
  auto later = connect(third.get());
  ComPtr<ICKBFileCollection> all;
  ASSERT_HR_OK(later->GetAll(all.put()));
  const std::string out = folder_->dir() + "/out";
  ::mkdir(out.c_str(), 0700);
  std::map<std::string, std::string> read;
  LONG count = 0;
  all->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ICKBFile> file;
    all->Item(i, file.put());
    Bstr name;
    file->get_Name(name.put());
    VARIANT_BOOL copied = VARIANT_FALSE;
    const HRESULT hr = file->GetLatest(Bstr(out), nullptr, &copied);
    EXPECT_HR_OK(hr) << name.utf8() << ": " << error_text();
    if (FAILED(hr) || copied == VARIANT_FALSE) continue;
    read[name.utf8()] = contents(out + "/" + name.utf8());
  }
  std::map<std::string, std::string> expected = {{"plan.dwg", every_byte}};
  for (const Legacy& f : files) expected[f.name] = f.bytes;
  EXPECT_TRUE(read == expected);
  EXPECT_EQ(read.size(), expected.size());
}

}  // namespace
}  // namespace drav::library
