// The contents store's table version and upgrade: which records move the
// old chunk table CKB_FileChunk (FileId, FileChunk) into CKB_FileData, what
// the move keeps (every row, every other column, every byte, readable by
// the store afterwards), and failures on the way, which leave the old table
// whole and can be repeated.
#include <filesystem>

#include <orvane/geodatabase/errors.h>
#include <orvane/os/system.h>

#include <Ondrel/library.h>

#include "drav/filestore/upgrade.h"
#include "drav/utils/UtilityHelpers.h"
#include "filestore_fixture.h"

namespace drav::filestore {
namespace {

using namespace drav::filestore::testing;
using Rows = std::vector<std::vector<std::string>>;

// Each test lays out tables in the fixture's workspace, may put a version record in the registry,
// runs the store's upgrade and compares rows read with plain SQL before and after. The registry
// decides whether anything moves: Compare reads the record, and a successful Upgrade brings an
// older one up to date, so a second Compare shows whether the step counted as done. legacy_table
// must run before a_, b_ or legacy_rows are used. The temp folder is redirected into the fixture's
// own folder, so that files left over by a move can be found.
class FileDataUpgradeTest : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    temp_ = folder_->dir() + "/temp";
    ::mkdir(temp_.c_str(), 0700);
    // Set before any upgrade runs, since temp_files looks only in this folder. The override is not
    // tied to the fixture's lifetime, so TearDown has to take it back.
    orvane::os::set_temp_folder_override(temp_);
    out_ = folder_->dir() + "/out";
    ::mkdir(out_.c_str(), 0700);
    store_ = make_object<CCKBFileDataManager>();
  }
  void TearDown() override {
    // The store is released while the fixture's workspace and environment are still up, before the
    // base class takes them down.
    store_ = nullptr;
    orvane::os::set_temp_folder_override(std::nullopt);
    LibraryFixture::TearDown();
  }
  ICDBToolVersionManager* registry() { return environment()->registry(); }
  // The record is filed under the store's class id. A failing assertion in here ends only this
  // helper, not the test that called it.
  void record(tagCDBVersionData version) {
    ComPtr<IUID> tool;
    ASSERT_HR_OK(cdb::uid_of_guid(CLSID_CKBFileDataManager, tool));
    ASSERT_HR_OK(environment()->registry()->UpdateToolVersion(tool.get(), version));
  }
  cdbVOCompare compared() {
    // Both values are preset to something no case expects from Compare: an answer left unset shows
    // up as Different, and a count that is touched no longer reads 5.
    cdbVOCompare answer = cdbVOCDifferent;
    UINT count = 5;
    EXPECT_HR_OK(store_->Compare(workspace(), registry(), VARIANT_TRUE, &count, &answer));
    EXPECT_EQ(count, 5u);
    return answer;
  }
  // A test can pass a wrapped workspace whose calls fail on demand. The registry stays the
  // fixture's own, so compared() sees the same record afterwards.
  HRESULT upgrade(cdbUpgradeError& error, IWorkspace* ws = nullptr) {
    return store_->Upgrade(ws ? ws : workspace(), registry(), VARIANT_FALSE, nullptr, &error);
  }
  bool has_table(const char16_t* name) {
    VARIANT_BOOL exists = VARIANT_FALSE;
    environment()->TableExists(Bstr(name), &exists);
    return exists == VARIANT_TRUE;
  }
  // The result is ignored because the table need not exist, as in the first round of a loop that
  // drops before it creates.
  void drop(const char16_t* name) { DeleteTableByName(workspace(), Bstr(name), VARIANT_FALSE); }

  // The old table: three chunks of version A (one of them empty), one of
  // version B, and a column of its own.
  void legacy_table() {
    auto field = nullable_field;
    create_table(workspace(), u"CKB_FileChunk",
                 {field(u"GFID", halvexFieldTypeString, 38), field(u"SEQNUM", halvexFieldTypeInteger, 0),
                  field(u"FileId", halvexFieldTypeString, 38), field(u"FileChunk", halvexFieldTypeBlob, 0),
                  field(u"NOTE", halvexFieldTypeString, 20)});
    // The sizes must equal the sum of the chunks, or reading back fails: 3 + 0 + 4 = 7 bytes for A
    // and 256 for B.
    a_ = new_version(7);
    b_ = new_version(256);
    const std::string a = orvane::com::to_utf8(key_of(a_.get())), b = orvane::com::to_utf8(key_of(b_.get()));
    // The values are the awkward ones for a copy: a zero byte, an empty blob, a NULL note,
    // line-end bytes, and markup characters and quotes in both blob and text. B's bytes are
    // random, so they can be checked only against rows read before the move.
    sql_exec("INSERT INTO CKB_FileChunk (GFID, SEQNUM, FileId, FileChunk, NOTE) VALUES "
             "('{00000000-0000-0000-0000-000000000001}', 1, '" + a + "', X'00FF10', 'first'),"
             "('{00000000-0000-0000-0000-000000000002}', 2, '" + a + "', X'', NULL),"
             "('{00000000-0000-0000-0000-000000000003}', 3, '" + a + "', X'0D0A3C26', 'a < b & \"c\"'),"
             "('{00000000-0000-0000-0000-000000000004}', 1, '" + b + "', randomblob(256), 'other')");
  }
  // Both queries list the columns in the same order, with the two renamed ones in the same places,
  // so their results compare directly. hex() turns blobs with zero bytes into comparable text.
  Rows legacy_rows() { return sql_rows("CKB_FileChunk", "GFID, SEQNUM, FileId, hex(FileChunk), NOTE"); }
  Rows moved_rows() { return sql_rows("CKB_FileData", "GFID, SEQNUM, FileVersionId, hex(FileData), NOTE"); }

  // The contents of a version as the store reads them now.
  std::string read_back(FakeVersion* v) {
    // A new store has no chunk index from before the upgrade, and the old output file is removed
    // first so that its contents cannot pass for the new ones.
    auto reader = make_object<CCKBFileDataManager>();
    EXPECT_HR_OK(reader->Initialize(environment()));
    ::unlink((out_ + "/plan.bin").c_str());
    EXPECT_HR_OK(reader->ReadChunks(Bstr(out_), v, nullptr)) << error_text();
    return contents(out_ + "/plan.bin");
  }
  std::vector<std::string> temp_files() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(temp_))
      if (e.path().extension() == ".xml" || e.path().extension() == ".part") out.push_back(e.path().string());
    return out;
  }

  std::string temp_, out_;
  ComPtr<CCKBFileDataManager> store_;
  ComPtr<FakeVersion> a_, b_;
};

TEST_F(FileDataUpgradeTest, RecordsBeforeTheCurrentTableMoveTheOldChunks) {
  struct Case {
    const char* name;
    std::optional<tagCDBVersionData> record;
    cdbVOCompare expected;
    // Older does not imply a move: 9.3.0.1154 compares as older, yet its table stays and only the
    // record advances.
    bool moved;  // the old table is moved (else left as it is)
  };
  // Without a record first: every later case writes its own.
  const Case cases[] = {
      {"none", std::nullopt, cdbVOCOlder, true},
      {"first", tagCDBVersionData{92, 640, 2, 0}, cdbVOCOlder, true},
      {"9.3.0.0", tagCDBVersionData{9, 3, 0, 0}, cdbVOCOlder, true},
      {"9.3.0.1106", tagCDBVersionData{9, 3, 0, 1106}, cdbVOCOlder, true},
      {"9.3.0.1154", tagCDBVersionData{9, 3, 0, 1154}, cdbVOCOlder, false},
      {"current", tagCDBVersionData{9, 3, 0, 1398}, cdbVOCEqual, false},
      {"newer", tagCDBVersionData{9, 3, 0, 1399}, cdbVOCNewer, false},
  };
  // Dropping the tables does not reset the registry, so a record outlives its round.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drop(u"CKB_FileData");
    drop(u"CKB_FileChunk");
    legacy_table();
    if (c.record) record(*c.record);
    const Rows before = legacy_rows();
    EXPECT_EQ(compared(), c.expected);
    cdbUpgradeError error = cdbUEUnknown;
    ASSERT_HR_OK(upgrade(error)) << error_text();
    EXPECT_EQ(error, cdbUENone);
    EXPECT_EQ(has_table(u"CKB_FileChunk"), !c.moved);
    // When nothing is moved, the upgrade does not create an empty new table either.
    EXPECT_EQ(has_table(u"CKB_FileData"), c.moved);
    if (c.moved) {
      EXPECT_EQ(moved_rows(), before);
    }
    // A newer record is not lowered: 9.3.0.1399 still compares as newer after a successful
    // upgrade.
    EXPECT_EQ(compared(), c.expected == cdbVOCNewer ? cdbVOCNewer : cdbVOCEqual);
  }
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(FileDataUpgradeTest, MovedChunksKeepEveryColumnAndReadBackByteForByte) {
  legacy_table();
  record({9, 3, 0, 1106});
  const Rows before = legacy_rows();
  cdbUpgradeError error = cdbUEUnknown;
  ASSERT_HR_OK(upgrade(error)) << error_text();
  EXPECT_EQ(moved_rows(), before);
  // The old field names are gone; the table's own ones are what the store reads.
  ComPtr<ITable> moved;
  ASSERT_HR_OK(environment()->OpenTable(Bstr(u"CKB_FileData"), moved.put()));
  for (const char16_t* gone : {u"FileId", u"FileChunk"}) {
    // Preset to a valid index, so that only an answer of -1 from FindField passes.
    LONG at = 0;
    moved->FindField(Bstr(gone), &at);
    EXPECT_EQ(at, -1) << orvane::com::to_utf8(gone);
  }
  moved = nullptr;
  // The length is given because the first byte is zero; without it the string would end there and
  // be empty. Chunk 1 gives three bytes, chunk 2 none and chunk 3 four.
  EXPECT_EQ(read_back(a_.get()), std::string("\x00\xFF\x10\x0D\x0A\x3C\x26", 7));
  EXPECT_EQ(read_back(b_.get()).size(), 256u);
  // Without an old table a new upgrade has nothing to move.
  record({9, 3, 0, 1106});
  ASSERT_HR_OK(upgrade(error));
  EXPECT_EQ(moved_rows(), before);
}

TEST_F(FileDataUpgradeTest, WithoutAnOldTableTheFieldsOfTheNewOneAreRenamed) {
  auto field = nullable_field;
  create_table(workspace(), u"CKB_FileData",
               {field(u"GFID", halvexFieldTypeString, 38), field(u"SEQNUM", halvexFieldTypeInteger, 0),
                field(u"FileId", halvexFieldTypeString, 38), field(u"FileChunk", halvexFieldTypeBlob, 0)});
  sql_exec("INSERT INTO CKB_FileData (GFID, SEQNUM, FileId, FileChunk) VALUES ('{G}', 1, '{A}', X'0102')");
  // Called directly, so no version record takes part.
  ASSERT_HR_OK(store_->UpgradeFromFileChunk(workspace()));
  EXPECT_EQ(sql_rows("CKB_FileData", "GFID, SEQNUM, FileVersionId, hex(FileData)"),
            (Rows{{"{G}", "1", "{A}", "0102"}}));
  // Neither table: nothing to do.
  drop(u"CKB_FileData");
  EXPECT_HR_OK(store_->UpgradeFromFileChunk(workspace()));
  EXPECT_FALSE(has_table(u"CKB_FileData"));
}

TEST_F(FileDataUpgradeTest, AnEmptyNewTableMakesWayAndOneWithRowsIsNotWrittenOver) {
  legacy_table();
  const Rows before = legacy_rows();
  create_file_data_table(workspace());  // as the base schema makes it
  sql_exec("INSERT INTO CKB_FILEDATA (GFID, SEQNUM, FILEVERSIONID, FILEDATA) VALUES ('{K}', 1, '{V}', X'01')");
  // Preset to None, so the check for Unknown below proves that the failing upgrade wrote it.
  cdbUpgradeError error = cdbUENone;
  EXPECT_HR(ORV_E_DATASET_EXISTS, upgrade(error));
  EXPECT_EQ(error, cdbUEUnknown);
  EXPECT_EQ(legacy_rows(), before);
  EXPECT_EQ(sql_rows("CKB_FILEDATA", "GFID"), (Rows{{"{K}"}}));
  // A refused upgrade leaves the record alone; otherwise the retry below would find nothing to do.
  EXPECT_EQ(compared(), cdbVOCOlder);

  sql_exec("DELETE FROM CKB_FILEDATA");
  ASSERT_HR_OK(upgrade(error)) << error_text();
  EXPECT_EQ(moved_rows(), before);
  EXPECT_FALSE(has_table(u"CKB_FileChunk"));
}

TEST_F(FileDataUpgradeTest, AFailedStepLeavesTheOldTableWholeAndTheUpgradeCanBeRepeated) {
  legacy_table();
  record({9, 3, 0, 1106});
  const Rows before = legacy_rows();
  struct Case {
    const char* name;
    gdbt::Call call;
    int nth;
  };
  // The old table has four rows. Insert 2 is its second row; stores 1 to 4 copy the first field
  // and 5 to 8 the second, so store 6 fails halfway through the second field.
  const Case cases[] = {
      {"import of the rows", gdbt::Call::insert, 2},
      {"copy of the first field's values", gdbt::Call::store, 2},
      {"copy of the second field's values", gdbt::Call::store, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new plan for each case starts the call counts at zero, which nth relies on.
    auto plan = std::make_shared<gdbt::FaultPlan>();
    plan->fail(c.call, E_FAIL, c.nth);
    auto env = faulty(plan);
    ComPtr<IWorkspace> wrapped;
    env->get_Workspace(wrapped.put());
    cdbUpgradeError error = cdbUENone;
    EXPECT_HR(E_FAIL, upgrade(error, wrapped.get()));
    // Shows that the planned call was reached, so the failure is not one from an earlier step.
    EXPECT_GE(plan->seen(c.call), c.nth);
    EXPECT_EQ(error, cdbUEUnknown);
    EXPECT_EQ(legacy_rows(), before);
    // The partly filled new table must be gone, or the next attempt would meet a table with rows
    // and be refused.
    EXPECT_FALSE(has_table(u"CKB_FileData"));
    EXPECT_EQ(compared(), cdbVOCOlder);
    EXPECT_TRUE(temp_files().empty());
  }
  // The same old table has now been through three failed attempts; this one runs on the plain
  // workspace.
  cdbUpgradeError error = cdbUEUnknown;
  ASSERT_HR_OK(upgrade(error)) << error_text();
  EXPECT_EQ(moved_rows(), before);
  EXPECT_EQ(read_back(a_.get()), std::string("\x00\xFF\x10\x0D\x0A\x3C\x26", 7));
}

TEST_F(FileDataUpgradeTest, ArgumentsAndProgress) {
  cdbUpgradeError error = cdbUENone;
  cdbVOCompare answer = cdbVOCEqual;
  EXPECT_HR(DISP_E_EXCEPTION, store_->Compare(workspace(), nullptr, VARIANT_TRUE, nullptr, &answer));
  EXPECT_EQ(error_text(), "Input tool version manager is Null");
  EXPECT_HR(DISP_E_EXCEPTION, store_->Compare(workspace(), registry(), VARIANT_TRUE, nullptr, nullptr));
  EXPECT_EQ(error_text(), "Output enumeration is Null");
  EXPECT_HR(DISP_E_EXCEPTION, store_->Upgrade(workspace(), nullptr, VARIANT_TRUE, nullptr, &error));
  // A missing error output gives E_POINTER, unlike the missing registry above, but still leaves a
  // message.
  EXPECT_HR(E_POINTER, store_->Upgrade(workspace(), registry(), VARIANT_TRUE, nullptr, nullptr));
  EXPECT_EQ(error_text(), "Output enumeration is Null");

  // Lists of different lengths are refused before the table is looked at.
  ComPtr<IBSTRArray> two, three;
  for (auto* list : {&two, &three})
    ASSERT_HR_OK(helpers::CreateBSTRArray(nullptr, IBSTRArray::iid, list->put_void()));
  for (const char16_t* n : {u"A", u"B"}) two->AddString(Bstr(n).get());
  for (const char16_t* n : {u"A", u"B", u"C"}) three->AddString(Bstr(n).get());
  // The missing table makes the order visible: were it looked up first, the answer would be
  // S_FALSE, as in the next call with equal lists.
  EXPECT_HR(E_INVALIDARG, RenameTableFields(workspace(), Bstr(u"NO_SUCH_TABLE"), VARIANT_FALSE, two.get(),
                                            three.get(), VARIANT_TRUE));
  EXPECT_HR(S_FALSE, RenameTableFields(workspace(), Bstr(u"NO_SUCH_TABLE"), VARIANT_FALSE, two.get(), two.get(),
                                       VARIANT_TRUE));
  EXPECT_HR(S_FALSE, RecreateTableUnderNewName(workspace(), Bstr(u"NO_SUCH_TABLE"), VARIANT_FALSE, Bstr(u"X")));
  EXPECT_HR(E_POINTER, RecreateTableUnderNewName(nullptr, Bstr(u"A"), VARIANT_FALSE, Bstr(u"X")));

  // The step progressor gets the message and one step.
  ComPtr<ITrackCancel> tracker;
  ComPtr<IStepProgressor> steps;
  recording_tracker(tracker, steps);
  // Neither table exists here, and the upgrade still succeeds and reports its progress.
  ASSERT_HR_OK(store_->Upgrade(workspace(), registry(), VARIANT_TRUE, tracker.get(), &error));
  const auto events = recorded_events(steps.get());
  EXPECT_NE(std::find(events.begin(), events.end(), "Message Upgrading CKBFileData table"), events.end())
      << ::testing::PrintToString(events);
  // rfind at position 0 matches only at the start, so an event that merely contains the word is
  // not counted.
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.rfind("Step ", 0) == 0; }),
            1)
      << ::testing::PrintToString(events);
}

}  // namespace
}  // namespace drav::filestore
