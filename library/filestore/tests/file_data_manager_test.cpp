// The contents store: chunking, flushes and read batches, empty files,
// replacing contents (new chunks before the old go, in one session),
// incomplete contents, names that would leave their folder, edit sessions
// of the caller and a missing table.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include <Ondrel/shared.h>

#include "drav/cdb/store_unit.h"
#include "drav/testing/held_database.h"
#include "filestore_fixture.h"
#include "orvane/os/system.h"
#include "orvane/os/shared_file.h"

namespace drav::filestore {
namespace {

using namespace drav::filestore::testing;

class FileDataTest : public OnBothBackends<LibraryFixture> {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    create_file_data_table(workspace());
    in_ = folder_->dir() + "/in";
    out_ = folder_->dir() + "/out";
    ::mkdir(in_.c_str(), 0700);
    ::mkdir(out_.c_str(), 0700);
  }
  ComPtr<CCKBFileDataManager> store(IProductEnvironment* env = nullptr) {
    ComPtr<CCKBFileDataManager> s = make_object<CCKBFileDataManager>();
    EXPECT_HR_OK(s->Initialize(env ? env : environment()));
    return s;
  }
  // Writes a pattern file of `size` bytes as the version's contents.
  HRESULT write(CCKBFileDataManager* s, FakeVersion* v, long long size, const std::string& name = "src.bin") {
    pattern_file(in_, name, size);
    v->size = static_cast<LONG>(size);
    return s->WriteChunks(Bstr(name), Bstr(in_), v, nullptr);
  }
  // SEQNUM and size of each chunk row of a version, read with plain SQL.
  std::vector<std::vector<std::string>> chunk_rows(FakeVersion* v) {
    return sql_query("SELECT SEQNUM, length(FILEDATA) FROM CKB_FILEDATA WHERE FILEVERSIONID = '" +
                     orvane::com::to_utf8(key_of(v)) + "' ORDER BY SEQNUM");
  }
  // The folders of contents kept by this process (see Keep).
  static std::size_t kept_folders() {
    std::size_t n = 0;
    const std::string mine = "-" + std::to_string(::getpid()) + "-";
    for (const auto& e : std::filesystem::directory_iterator(orvane::os::temp_folder()))
      if (const std::string name = e.path().filename().string();
          name.rfind("drav-kept-contents-", 0) == 0 && name.find(mine) != std::string::npos)
        ++n;
    return n;
  }
  static bool pending(CCKBFileDataManager* s) {
    VARIANT_BOOL p = VARIANT_FALSE;
    EXPECT_HR_OK(s->get_HasPendingWork(&p));
    return p != VARIANT_FALSE;
  }
  std::string in_, out_;
};

DRAV_INSTANTIATE_ON_BOTH_BACKENDS(FileDataTest);

TEST_P(FileDataTest, ContentsAreCutIntoChunksOfTenMebibytes) {
  struct Case {
    long long size;
    std::vector<std::vector<std::string>> rows;  // SEQNUM, bytes
  };
  const Case cases[] = {
      {1, {{"1", "1"}}},
      {10485760, {{"1", "10485760"}}},
      {10485761, {{"1", "10485760"}, {"2", "1"}}},
      {31457281, {{"1", "10485760"}, {"2", "10485760"}, {"3", "10485760"}, {"4", "1"}}},
  };
  auto s = store();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    auto v = new_version();
    ASSERT_HR_OK(write(s.get(), v.get(), c.size));
    EXPECT_EQ(chunk_rows(v.get()), c.rows);
    // Read back in a new session: the same bytes.
    auto fresh = store();
    ASSERT_HR_OK(fresh->ReadChunks(Bstr(out_), v.get(), nullptr));
    EXPECT_TRUE(contents(out_ + "/plan.bin") == contents(in_ + "/src.bin"));
  }
}

TEST_P(FileDataTest, WritesAndReadsStepTheTrackersProgressorOncePerChunk) {
  auto s = store();
  s->set_chunk_size_for_testing(100);
  ComPtr<ITrackCancel> tracker;
  ComPtr<IStepProgressor> steps;
  ASSERT_HR_OK(CoCreateInstance(CLSID_TrackCancel, nullptr, CLSCTX_INPROC_SERVER, ITrackCancel::iid,
                                tracker.put_void()));
  ASSERT_HR_OK(CoCreateInstance(CLSID_RecordingStepProgressor, nullptr, CLSCTX_INPROC_SERVER, IStepProgressor::iid,
                                steps.put_void()));
  tracker->putref_Progressor(steps.get());
  auto v = new_version(250);
  pattern_file(in_, "src.bin", 250);
  ASSERT_HR_OK(s->WriteChunks(Bstr(u"src.bin"), Bstr(in_), v.get(), tracker.get()));
  ASSERT_HR_OK(s->ReadChunks(Bstr(out_), v.get(), tracker.get()));
  const std::vector<std::string> events = recorded_events(steps.get());
  // Three chunks written, then three read.
  const std::vector<std::string> expected = {"MaxRange 3", "Position 0", "Position 1", "Position 2", "Position 3",
                                             "MaxRange 3", "Position 1", "Position 2", "Position 3"};
  std::vector<std::string> positions;
  for (const std::string& e : events)
    if (e.rfind("Position", 0) == 0 || e.rfind("MaxRange", 0) == 0) positions.push_back(e);
  EXPECT_EQ(positions, expected) << ::testing::PrintToString(events);
}

TEST_P(FileDataTest, FlushesAfterEveryFortyRowsAndAtTheEnd) {
  for (int chunks : {40, 41}) {
    SCOPED_TRACE(chunks);
    auto plan = std::make_shared<gdbt::FaultPlan>();
    auto env = faulty(plan);
    auto s = store(env.get());
    s->set_chunk_size_for_testing(100);
    auto v = new_version();
    ASSERT_HR_OK(write(s.get(), v.get(), chunks * 100 - 50));
    EXPECT_EQ(plan->seen(gdbt::Call::insert), chunks);
    EXPECT_EQ(plan->seen(gdbt::Call::flush), 2);
    // The first flush comes right after the 40th row.
    plan->fail(gdbt::Call::flush, E_FAIL, 1);
    const int before = plan->seen(gdbt::Call::insert);
    auto w = new_version();
    EXPECT_HR(E_FAIL, write(s.get(), w.get(), chunks * 100 - 50));
    EXPECT_EQ(plan->seen(gdbt::Call::insert) - before, 40);
    EXPECT_TRUE(chunk_rows(w.get()).empty());
  }
}

TEST_P(FileDataTest, LargeChunksAreFlushedOnceTheyHoldThirtyTwoMebibytes) {
  // Real chunks of 10 MiB: the fourth one brings the rows held to 35 MiB.
  for (auto [size, flushes] : {std::pair{31LL << 20, 1}, std::pair{35LL << 20, 2}}) {
    SCOPED_TRACE(size);
    auto plan = std::make_shared<gdbt::FaultPlan>();
    auto env = faulty(plan);
    auto s = store(env.get());
    auto v = new_version();
    ASSERT_HR_OK(write(s.get(), v.get(), size));
    EXPECT_EQ(plan->seen(gdbt::Call::insert), 4);
    EXPECT_EQ(plan->seen(gdbt::Call::flush), flushes);
  }
}

TEST_P(FileDataTest, ReadingFetchesSevenChunksPerQueryInSequence) {
  std::vector<std::u16string> keys;
  for (int i = 0; i < 15; ++i)
    keys.push_back(u"{00000000-0000-0000-0000-0000000000" + std::u16string(1, u'A' + i / 10) +
                   std::u16string(1, u'0' + i % 10) + u"}");
  const auto clauses = chunk_where_clauses(keys, kReadBatch);
  ASSERT_EQ(clauses.size(), 3u);
  auto terms = [](const std::u16string& c) {
    std::size_t n = 1;
    for (std::size_t at = c.find(u" OR "); at != std::u16string::npos; at = c.find(u" OR ", at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(terms(clauses[0]), 7u);
  EXPECT_EQ(terms(clauses[1]), 7u);
  EXPECT_EQ(clauses[2], u"GFID = '" + keys[14] + u"'");

  // Fifteen chunks come back whole and in order.
  auto s = store();
  s->set_chunk_size_for_testing(1000);
  auto v = new_version();
  ASSERT_HR_OK(write(s.get(), v.get(), 14 * 1000 + 7));
  EXPECT_EQ(s->chunk_index().at(key_of(v.get())).size(), 15u);
  ASSERT_HR_OK(s->ReadChunks(Bstr(out_), v.get(), nullptr));
  EXPECT_TRUE(contents(out_ + "/plan.bin") == contents(in_ + "/src.bin"));
}

TEST_P(FileDataTest, AnEmptyFileKeepsItsContentsInLaterSessions) {
  auto v = new_version();
  {
    auto s = store();
    ASSERT_HR_OK(write(s.get(), v.get(), 0));
    EXPECT_TRUE(chunk_rows(v.get()).empty());
  }
  auto second = second_connection();
  auto later = store(second.get());
  VARIANT_BOOL has = VARIANT_FALSE;
  ASSERT_HR_OK(later->HasChunks(v.get(), &has));
  EXPECT_EQ(has, VARIANT_TRUE);
  std::ofstream(out_ + "/plan.bin") << "old contents";
  ASSERT_HR_OK(later->ReadChunks(Bstr(out_), v.get(), nullptr));
  EXPECT_EQ(contents(out_ + "/plan.bin"), "");  // replaced, not appended to
  EXPECT_HR_OK(later->DeleteChunks(v.get(), nullptr));

  // A version with a size but no chunks has no contents.
  auto missing = new_version(5);
  ASSERT_HR_OK(later->HasChunks(missing.get(), &has));
  EXPECT_EQ(has, VARIANT_FALSE);
  EXPECT_HR(kNoContents, later->ReadChunks(Bstr(out_), missing.get(), nullptr));
}

TEST_P(FileDataTest, NewContentsReplaceTheOldOnlyOnceStored) {
  auto plan = std::make_shared<gdbt::FaultPlan>();
  auto env = faulty(plan);
  auto s = store(env.get());
  s->set_chunk_size_for_testing(100);
  auto v = new_version();
  ASSERT_HR_OK(write(s.get(), v.get(), 250, "old.bin"));
  const auto old_rows = chunk_rows(v.get());
  ASSERT_EQ(old_rows.size(), 3u);

  // The second chunk of the new contents fails: the old ones stay whole.
  plan->fail(gdbt::Call::insert, E_FAIL, 2);
  EXPECT_HR(E_FAIL, write(s.get(), v.get(), 420, "new.bin"));
  EXPECT_EQ(chunk_rows(v.get()), old_rows);
  v->size = 250;
  ASSERT_HR_OK(s->ReadChunks(Bstr(out_), v.get(), nullptr));
  EXPECT_TRUE(contents(out_ + "/plan.bin") == contents(in_ + "/old.bin"));

  // A missing local file changes nothing either.
  EXPECT_HR(kLocalFileUnusable, s->WriteChunks(Bstr(u"absent.bin"), Bstr(in_), v.get(), nullptr));
  EXPECT_EQ(chunk_rows(v.get()), old_rows);

  // A write that works replaces them: only the new chunks are left.
  ASSERT_HR_OK(write(s.get(), v.get(), 420, "new.bin"));
  EXPECT_EQ(chunk_rows(v.get()).size(), 5u);
  auto fresh = store();
  ASSERT_HR_OK(fresh->ReadChunks(Bstr(out_), v.get(), nullptr));
  EXPECT_TRUE(contents(out_ + "/plan.bin") == contents(in_ + "/new.bin"));
}

TEST_P(FileDataTest, ContentsThatDoNotAddUpToTheSizeFail) {
  auto s = store();
  s->set_chunk_size_for_testing(100);
  auto v = new_version();
  ASSERT_HR_OK(write(s.get(), v.get(), 250));
  const std::string key = orvane::com::to_utf8(key_of(v.get()));
  sql_exec("DELETE FROM CKB_FILEDATA WHERE FILEVERSIONID = '" + key + "' AND SEQNUM = 2");
  auto fresh = store();
  for (auto* reader : {s.get(), fresh.get()}) {
    EXPECT_HR(kNoContents, reader->ReadChunks(Bstr(out_), v.get(), nullptr));
    EXPECT_FALSE(exists(out_ + "/plan.bin"));  // no short file left behind
  }
  // A size that the chunks do not give fails the same way.
  auto w = new_version();
  ASSERT_HR_OK(write(s.get(), w.get(), 250));
  w->size = 251;
  EXPECT_HR(kNoContents, s->ReadChunks(Bstr(out_), w.get(), nullptr));
  EXPECT_FALSE(exists(out_ + "/plan.bin"));
}

TEST_P(FileDataTest, NamesThatWouldLeaveTheFolderAreRefused) {
  auto s = store();
  auto v = new_version();
  ASSERT_HR_OK(write(s.get(), v.get(), 10));
  for (const char16_t* name : {u"../escape.bin", u"sub/x", u"..", u"/etc/passwd"}) {
    v->file->display = name;
    EXPECT_HR(E_INVALIDARG, s->ReadChunks(Bstr(out_), v.get(), nullptr));
    EXPECT_HR(E_INVALIDARG, s->WriteChunks(Bstr(name), Bstr(in_), v.get(), nullptr));
  }
  EXPECT_FALSE(exists(folder_->dir() + "/escape.bin"));
}

TEST_P(FileDataTest, ACallersEditOperationIsLeftOpenAlsoOnFailure) {
  auto plan = std::make_shared<gdbt::FaultPlan>();
  auto env = faulty(plan);
  auto s = store(env.get());
  ComPtr<IWorkspace> ws;
  ASSERT_HR_OK(env->get_Workspace(ws.put()));
  ComPtr<IWorkspaceEdit> edit(ws);
  ASSERT_HR_OK(edit->StartEditing(VARIANT_FALSE));
  ASSERT_HR_OK(edit->StartEditOperation());
  auto v = new_version();
  ASSERT_HR_OK(write(s.get(), v.get(), 10));
  plan->fail(gdbt::Call::insert, E_FAIL, 1);
  EXPECT_HR(E_FAIL, write(s.get(), new_version().get(), 10));
  VARIANT_BOOL open = VARIANT_FALSE;
  ASSERT_HR_OK(edit->IsInEditOperation(&open));
  EXPECT_EQ(open, VARIANT_TRUE);
  EXPECT_EQ(plan->seen(gdbt::Call::stop_operation), 0);
  EXPECT_EQ(plan->seen(gdbt::Call::abort_operation), 0);
  // The caller decides: aborting drops what the store wrote in its session.
  ASSERT_HR_OK(edit->AbortEditOperation());
  ASSERT_HR_OK(edit->StopEditing(VARIANT_FALSE));
  EXPECT_TRUE(chunk_rows(v.get()).empty());
}

TEST_P(FileDataTest, DeletedContentsAreGone) {
  auto s = store();
  auto v = new_version();
  ASSERT_HR_OK(write(s.get(), v.get(), 10));
  ASSERT_HR_OK(s->DeleteChunks(v.get(), nullptr));
  EXPECT_TRUE(chunk_rows(v.get()).empty());
  VARIANT_BOOL has = VARIANT_TRUE;
  ASSERT_HR_OK(s->HasChunks(v.get(), &has));
  EXPECT_EQ(has, VARIANT_FALSE);
  EXPECT_HR(kNoContents, s->ReadChunks(Bstr(out_), v.get(), nullptr));
}

// Contents written and deleted inside a store that can be undone (a unit
// that started the edit operation) go with it when it is undone: the index
// is what it was, and what was written is owed, read from its kept copy,
// until the next Store writes it. A deletion owes nothing; a saved unit
// keeps no copy. No kept copy outlives what it was kept for.
TEST_P(FileDataTest, ContentsOfAnUndoneStoreAreOwedToTheNext) {
  auto s = store();
  auto rewritten = new_version(), fresh = new_version(), deleted = new_version(), dropped = new_version();
  ASSERT_HR_OK(write(s.get(), rewritten.get(), 10));
  ASSERT_HR_OK(write(s.get(), deleted.get(), 10));
  const auto rewritten_rows = chunk_rows(rewritten.get()), deleted_rows = chunk_rows(deleted.get());
  ComPtr<IWorkspace> ws;
  ASSERT_HR_OK(environment()->get_Workspace(ws.put()));
  {
    drav::cdb::StoreUnit unit;
    ASSERT_HR_OK(unit.begin(ws.get()));
    ASSERT_HR_OK(write(s.get(), rewritten.get(), 30, "new.bin"));
    ASSERT_HR_OK(write(s.get(), fresh.get(), 20, "fresh.bin"));
    ASSERT_HR_OK(write(s.get(), dropped.get(), 5, "dropped.bin"));
    ASSERT_HR_OK(s->DeleteChunks(deleted.get(), nullptr));
    EXPECT_EQ(kept_folders(), 3u);
    EXPECT_HR(E_FAIL, unit.abandon(E_FAIL));
  }
  EXPECT_EQ(chunk_rows(rewritten.get()), rewritten_rows);
  EXPECT_TRUE(chunk_rows(fresh.get()).empty());
  EXPECT_EQ(chunk_rows(deleted.get()), deleted_rows);
  EXPECT_EQ(s->owed_contents(), 3u);
  EXPECT_TRUE(pending(s.get()));
  // The deletion is the caller's to make again: the index knows the chunks.
  VARIANT_BOOL has = VARIANT_FALSE;
  ASSERT_HR_OK(s->HasChunks(deleted.get(), &has));
  EXPECT_EQ(has, VARIANT_TRUE);
  // What is owed reads as written.
  ASSERT_HR_OK(s->ReadChunks(Bstr(out_), fresh.get(), nullptr));
  EXPECT_TRUE(contents(out_ + "/plan.bin") == contents(in_ + "/fresh.bin"));
  // Deleted contents owe nothing.
  ASSERT_HR_OK(s->DeleteChunks(dropped.get(), nullptr));
  EXPECT_EQ(s->owed_contents(), 2u);
  EXPECT_EQ(kept_folders(), 2u);

  ASSERT_HR_OK(s->Store());
  EXPECT_EQ(s->owed_contents(), 0u);
  EXPECT_FALSE(pending(s.get()));
  EXPECT_EQ(kept_folders(), 0u);
  EXPECT_EQ(chunk_rows(rewritten.get()), (std::vector<std::vector<std::string>>{{"1", "30"}}));
  EXPECT_EQ(chunk_rows(fresh.get()), (std::vector<std::vector<std::string>>{{"1", "20"}}));
  EXPECT_TRUE(chunk_rows(dropped.get()).empty());
  auto other = store();
  ASSERT_HR_OK(other->ReadChunks(Bstr(out_), rewritten.get(), nullptr));
  EXPECT_TRUE(contents(out_ + "/plan.bin") == contents(in_ + "/new.bin"));

  // Saved: nothing kept, nothing owed.
  {
    drav::cdb::StoreUnit unit;
    ASSERT_HR_OK(unit.begin(ws.get()));
    ASSERT_HR_OK(write(s.get(), new_version().get(), 10));
    EXPECT_EQ(kept_folders(), 1u);
    ASSERT_HR_OK(unit.finish());
  }
  EXPECT_EQ(kept_folders(), 0u);
  EXPECT_EQ(s->owed_contents(), 0u);
}

// A fetch that fails fails what it reads for, rows read before it or not:
// the chunk index, the contents of a version, and the old chunks that new
// contents replace (kept whole, none left behind).
// Cancel drops what an undone store owes, and the copies kept of it: the
// next Store writes none of it, and the chunks stay as the undone store
// found them.
TEST_P(FileDataTest, CancelDropsTheContentsAnUndoneStoreOwes) {
  auto s = store();
  auto rewritten = new_version(), fresh = new_version();
  ASSERT_HR_OK(write(s.get(), rewritten.get(), 10));
  const auto rewritten_rows = chunk_rows(rewritten.get());
  {
    drav::cdb::StoreUnit unit;
    ASSERT_HR_OK(unit.begin(workspace()));
    ASSERT_HR_OK(write(s.get(), rewritten.get(), 30, "new.bin"));
    ASSERT_HR_OK(write(s.get(), fresh.get(), 20, "fresh.bin"));
    EXPECT_HR(E_FAIL, unit.abandon(E_FAIL));
  }
  ASSERT_EQ(s->owed_contents(), 2u);
  ASSERT_HR_OK(s->Cancel());
  EXPECT_EQ(s->owed_contents(), 0u);
  EXPECT_FALSE(pending(s.get()));
  EXPECT_EQ(kept_folders(), 0u);
  ASSERT_HR_OK(s->Store());
  EXPECT_EQ(chunk_rows(rewritten.get()), rewritten_rows);
  EXPECT_TRUE(chunk_rows(fresh.get()).empty());
  VARIANT_BOOL has = VARIANT_TRUE;
  ASSERT_HR_OK(s->HasChunks(fresh.get(), &has));
  EXPECT_EQ(has, VARIANT_FALSE);
}

TEST_P(FileDataTest, AFailingFetchFailsTheRead) {
  constexpr HRESULT kInjected = DRAV_HR(0x80041202);
  auto v = new_version();
  {
    auto s = store();
    s->set_chunk_size_for_testing(1000);
    ASSERT_HR_OK(write(s.get(), v.get(), 3007));
  }
  const auto stored = chunk_rows(v.get());
  ASSERT_EQ(stored.size(), 4u);
  auto plan = std::make_shared<gdbt::FaultPlan>();
  auto env = faulty(plan);
  auto s = store(env.get());
  s->set_chunk_size_for_testing(1000);
  plan->fail(gdbt::Call::fetch, kInjected, 2);
  EXPECT_HR(kInjected, s->Clear());
  ASSERT_HR_OK(s->Clear());
  plan->fail(gdbt::Call::fetch, kInjected, 2);
  EXPECT_HR(kInjected, s->ReadChunks(Bstr(out_), v.get(), nullptr));
  EXPECT_FALSE(exists(out_ + "/plan.bin"));
  plan->fail(gdbt::Call::fetch, kInjected, 2);
  EXPECT_HR(kInjected, write(s.get(), v.get(), 2005, "new.bin"));
  EXPECT_EQ(chunk_rows(v.get()), stored);
  v->size = 3007;  // the version's size, which the failed write does not change
  ASSERT_HR_OK(s->ReadChunks(Bstr(out_), v.get(), nullptr));
  EXPECT_TRUE(contents(out_ + "/plan.bin") == contents(in_ + "/src.bin"));
}

TEST_P(FileDataTest, AWorkspaceWithoutTheTableFailsEveryOperation) {
  sql_exec("DROP TABLE CKB_FILEDATA");
  auto env = second_connection();
  auto s = store(env.get());
  auto v = new_version(1);
  VARIANT_BOOL has;
  EXPECT_TRUE(FAILED(s->Clear()));
  EXPECT_TRUE(FAILED(s->HasChunks(v.get(), &has)));
  EXPECT_TRUE(FAILED(s->ReadChunks(Bstr(out_), v.get(), nullptr)));
  EXPECT_TRUE(FAILED(s->DeleteChunks(v.get(), nullptr)));
  EXPECT_TRUE(FAILED(write(s.get(), v.get(), 1)));
  EXPECT_FALSE(exists(out_ + "/plan.bin"));
}

TEST_P(FileDataTest, AStoppedOrFailedReadLeavesNoFile) {
  // Chunks of one piece and chunks that the reader copies in several, of
  // which the first chunk is whole and the second one partly written when
  // the read ends.
  auto s = store();
  auto small = new_version();
  ASSERT_HR_OK(write(s.get(), small.get(), 3000, "small.bin"));
  auto large = new_version();
  ASSERT_HR_OK(write(s.get(), large.get(), kChunkSize + (5 << 20), "large.bin"));
  ComPtr<ITrackCancel> tracker;
  ASSERT_HR_OK(CoCreateInstance(CLSID_TrackCancel, nullptr, CLSCTX_INPROC_SERVER, ITrackCancel::iid,
                                tracker.put_void()));
  ASSERT_HR_OK(tracker->Cancel());
  for (FakeVersion* v : {small.get(), large.get()}) {
    SCOPED_TRACE(v->size);
    EXPECT_HR(S_FALSE, s->ReadChunks(Bstr(out_), v, tracker.get()));
    EXPECT_FALSE(exists(out_ + "/plan.bin"));
  }
  // A file that may not grow past a limit: the write falls short.
  struct Limit {
    FakeVersion* version;
    rlim_t bytes;
  };
  const Limit limits[] = {{small.get(), 1000},
                          {large.get(), 2 << 20},
                          {large.get(), kChunkSize + (1 << 20)},
                          {large.get(), kChunkSize + (5 << 20) - 100}};
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  for (const Limit& l : limits) {
    SCOPED_TRACE(l.bytes);
    rlimit limit = old_limit;
    limit.rlim_cur = l.bytes;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    // E_FAIL, or the failure to close for a write the file's buffer took.
    const HRESULT hr = s->ReadChunks(Bstr(out_), l.version, nullptr);
    EXPECT_TRUE(hr == E_FAIL || hr == kNoContents) << std::hex << hr;
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    EXPECT_FALSE(exists(out_ + "/plan.bin"));
  }
  std::signal(SIGXFSZ, old_handler);
  // Without a limit the same reads work.
  ASSERT_HR_OK(s->ReadChunks(Bstr(out_), large.get(), nullptr));
  EXPECT_TRUE(contents(out_ + "/plan.bin") == contents(in_ + "/large.bin"));
}

// A database that a connection of this process holds is stored whole, read
// back the same, and the connection keeps its lock on it throughout.
TEST_P(FileDataTest, StoringAHeldDatabaseKeepsItsLock) {
  drav::testing::HeldDatabase held(in_ + "/held.db");
  ASSERT_TRUE(held.locked());
  int error = 0;
  std::unique_ptr<orvane::os::SharedFile> in = orvane::os::SharedFile::open(held.path(), error);
  ASSERT_TRUE(in);
  std::string bytes(in->size(), '\0');
  ASSERT_EQ(in->read(0, bytes.data(), bytes.size()), static_cast<std::int64_t>(bytes.size()));
  in.reset();
  auto s = store();
  auto v = new_version(static_cast<LONG>(bytes.size()));
  ASSERT_HR_OK(s->WriteChunks(Bstr(u"held.db"), Bstr(in_), v.get(), nullptr));
  EXPECT_TRUE(held.locked());
  ASSERT_HR_OK(store()->ReadChunks(Bstr(out_), v.get(), nullptr));
  EXPECT_TRUE(contents(out_ + "/plan.bin") == bytes);

  // A check-out never writes over a database that a connection holds.
  std::filesystem::remove(out_ + "/plan.bin");
  drav::testing::HeldDatabase target(out_ + "/plan.bin");
  const auto size = std::filesystem::file_size(target.path());
  EXPECT_HR(STG_E_ACCESSDENIED, store()->ReadChunks(Bstr(out_), v.get(), nullptr));
  EXPECT_TRUE(target.locked());
  EXPECT_EQ(std::filesystem::file_size(target.path()), size);
}

TEST_P(FileDataTest, AnEnvironmentThatGivesNoTableFailsWithENoPointer) {
  environment()->table_hook = [](ComPtr<ITable>) { return ComPtr<ITable>(); };
  auto s = store();
  auto v = new_version(1);
  EXPECT_HR(E_POINTER, s->Clear());
  EXPECT_HR(E_POINTER, write(s.get(), v.get(), 1));
}

}  // namespace
}  // namespace drav::filestore
