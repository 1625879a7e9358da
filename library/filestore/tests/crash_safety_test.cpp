// A process killed in the middle of a check-in leaves the library as it
// was: the old contents readable, no chunk of the new ones, nothing for
// the clean-up to find. Two processes storing versions at once both succeed.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include <Ondrel/library.h>

#include "drav/filestore/CKBFileVersionManager.h"
#include "filestore_fixture.h"
#include "version_table.h"

namespace drav::filestore {
namespace {

using namespace drav::filestore::testing;

class CrashSafetyTest : public VersionTablesTest {
 protected:
  // A file "plan.bin" checked out into folder/checkout, with a first
  // version of 3000 bytes stored; its ID in `version_id`.
  void store_first_version(ComPtr<FakeFile>& f, std::string& checkout, ComPtr<IUID>& version_id) {
    f = make_object<FakeFile>();
    ComPtr<IUID> file_id;
    ASSERT_HR_OK(cdb::new_uid(file_id));
    ASSERT_HR_OK(file_id->Generate());
    f->put_ID(file_id.get());
    f->put_Name(Bstr(u"plan.bin"));
    checkout = folder_->dir() + "/checkout";
    ::mkdir(checkout.c_str(), 0700);
    f->checkout = orvane::com::to_u16(checkout);
    ComPtr<CCKBFileVersionManager> m = make_object<CCKBFileVersionManager>();
    ASSERT_HR_OK(m->Initialize(environment()));
    f->versions = m.get();
    pattern_file(in_, "plan.bin", 3000);
    ComPtr<ICKBFileVersion> v;
    ASSERT_HR_OK(m->CreateFileVersion({1, 0, 0, 0}, Bstr(u""), Bstr(u""), f.get(), Bstr(in_), nullptr, v.put()));
    ASSERT_HR_OK(m->Store());
    v->get_ID(version_id.put());
    f->versions = nullptr;
    f->current = nullptr;
  }
  // A stored version on a connection of its own, its file set.
  struct OpenVersion {
    ComPtr<TestEnvironment> env;
    ComPtr<CCKBFileVersionManager> manager;
    ComPtr<ICKBFileVersion> version;
    ComPtr<ICKBFileVersionAdmin> admin;
    ~OpenVersion() {
      admin = nullptr;
      version = nullptr;
      manager = nullptr;
      if (env) env->Shutdown();
    }
  };
  void open_version(IUID* id, FakeFile* f, OpenVersion& out) {
    out.env = second_connection();
    out.manager = make_object<CCKBFileVersionManager>();
    ASSERT_HR_OK(out.manager->Initialize(out.env.get()));
    ASSERT_HR(S_OK, out.manager->GetFileVersion(id, out.version.put()));
    ASSERT_HR_OK(out.version->QueryInterface(ICKBFileVersionAdmin::iid, out.admin.put_void()));
    out.admin->SetFile(f);
  }
};
DRAV_INSTANTIATE_ON_BOTH_BACKENDS(CrashSafetyTest);

TEST_P(CrashSafetyTest, AKilledCheckInLeavesTheOldVersionWhole) {
  ComPtr<FakeFile> f;
  std::string checkout;
  ComPtr<IUID> version_id;
  ASSERT_NO_FATAL_FAILURE(store_first_version(f, checkout, version_id));
  const std::size_t chunks_before = sql_rows("CKB_FILEDATA", "GFID").size();
  // A large checked-out copy, in many small chunks so that the write takes
  // a while and the kill lands inside it.
  pattern_file(checkout, "plan.bin", 40LL * 1024 * 1024);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    ::close(ready[0]);
    ComPtr<IWorkspace> ws;
    open_separate_workspace(ws.put());
    auto env = make_environment(ws.get());
    ComPtr<CCKBFileVersionManager> m = make_object<CCKBFileVersionManager>();
    m->Initialize(env.get());
    m->store()->set_chunk_size_for_testing(1024);
    ComPtr<ICKBFileVersion> v;
    m->GetFileVersion(version_id.get(), v.put());
    ComPtr<ICKBFileVersionAdmin> admin;
    v->QueryInterface(ICKBFileVersionAdmin::iid, admin.put_void());
    admin->SetFile(f.get());
    (void)!::write(ready[1], "x", 1);
    VARIANT_BOOL ok = VARIANT_FALSE;
    admin->CheckInContents(nullptr, &ok);
    _exit(ok == VARIANT_TRUE ? 0 : 1);
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ::usleep(200 * 1000);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the check-in ended before it was killed";

  // A new session: the old version reads back whole, nothing new is stored.
  auto env = second_connection();
  ComPtr<CCKBFileVersionManager> m = make_object<CCKBFileVersionManager>();
  ASSERT_HR_OK(m->Initialize(env.get()));
  EXPECT_EQ(sql_rows("CKB_FILEDATA", "GFID").size(), chunks_before);
  ComPtr<ICKBFileVersion> v;
  ASSERT_HR(S_OK, m->GetFileVersion(version_id.get(), v.put()));
  ComPtr<ICKBFileVersionAdmin> admin;
  ASSERT_HR_OK(v->QueryInterface(ICKBFileVersionAdmin::iid, admin.put_void()));
  admin->SetFile(f.get());
  VARIANT_BOOL copied = VARIANT_FALSE;
  ASSERT_HR_OK(v->GetLocalCopy(Bstr(out_), nullptr, &copied));
  EXPECT_TRUE(contents(out_ + "/plan.bin") == contents(in_ + "/plan.bin"));
  v = nullptr;
  admin = nullptr;
  // The clean-up finds nothing orphaned.
  ComPtr<IBSTRArray> report;
  ASSERT_HR_OK(m->Cleanup(nullptr, report.put()));
  Bstr line;
  report->GetString(0, line.put());
  EXPECT_EQ(line.utf8(), "0 unused Product Library file version(s) were deleted.");
  EXPECT_EQ(sql_rows("CKB_FILEDATA", "GFID").size(), chunks_before);
}

// A progressor that kills its process when the check-in's position reaches
// `kill_at` (the chunk just given to the insert cursor).
class KillingSteps final : public orvane::com::ComObject<KillingSteps, IStepProgressor> {
 public:
  LONG kill_at = -1;
  HRESULT put_Message(BSTR) override { return S_OK; }
  HRESULT get_Message(BSTR* message) override {
    *message = nullptr;
    return S_OK;
  }
  HRESULT Show() override { return S_OK; }
  HRESULT Hide() override { return S_OK; }
  HRESULT Step() override { return S_OK; }
  HRESULT get_MinRange(LONG* v) override { return zero(v); }
  HRESULT put_MinRange(LONG) override { return S_OK; }
  HRESULT get_MaxRange(LONG* v) override { return zero(v); }
  HRESULT put_MaxRange(LONG) override { return S_OK; }
  HRESULT get_StepValue(LONG* v) override { return zero(v); }
  HRESULT put_StepValue(LONG) override { return S_OK; }
  HRESULT get_Position(LONG* v) override { return zero(v); }
  HRESULT put_Position(LONG position) override {
    if (position == kill_at) ::raise(SIGKILL);
    return S_OK;
  }

 private:
  static HRESULT zero(LONG* v) {
    *v = 0;
    return S_OK;
  }
};

// A large check-in writes the database file once, with a rollback journal,
// where the library has no other connection: a kill before its first rows
// are written, once some are in the file, or before its last ones leaves the
// old version whole; one not killed stores the new version whole. Either
// way the library opens again and takes the next check-in through its log.
TEST_P(CrashSafetyTest, AKilledLargeCheckInLeavesOneVersionWhole) {
  ComPtr<FakeFile> f;
  std::string checkout;
  ComPtr<IUID> version_id;
  ASSERT_NO_FATAL_FAILURE(store_first_version(f, checkout, version_id));
  const std::string old_contents = contents(in_ + "/plan.bin");
  // 8 MiB in 128 chunks of 64 KiB, flushed every 40 (kFlushEvery).
  pattern_file(checkout, "plan.bin", 8LL * 1024 * 1024);
  const std::string new_contents = contents(checkout + "/plan.bin");
  // No connection of this process stays open on the library.
  environment_->Shutdown();
  environment_ = nullptr;
  workspace_ = nullptr;
  const struct {
    LONG kill_at;       // -1: not killed
    bool rows_in_file;  // some rows are written by then
  } cases[] = {{1, false}, {41, true}, {128, true}, {-1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kill_at);
    const pid_t child = fork();
    if (child == 0) {
      set_write_once_bytes_for_testing(1 << 20);
      ComPtr<IWorkspace> ws;
      open_separate_workspace(ws.put());
      auto env = make_environment(ws.get());
      ComPtr<CCKBFileVersionManager> m = make_object<CCKBFileVersionManager>();
      m->Initialize(env.get());
      m->store()->set_chunk_size_for_testing(64 * 1024);
      ComPtr<ICKBFileVersion> v;
      m->GetFileVersion(version_id.get(), v.put());
      ComPtr<ICKBFileVersionAdmin> admin;
      v->QueryInterface(ICKBFileVersionAdmin::iid, admin.put_void());
      admin->SetFile(f.get());
      ComPtr<ITrackCancel> tracker;
      CoCreateInstance(CLSID_TrackCancel, nullptr, CLSCTX_INPROC_SERVER, ITrackCancel::iid, tracker.put_void());
      auto steps = make_object<KillingSteps>();
      steps->kill_at = c.kill_at;
      if (tracker) tracker->putref_Progressor(steps.get());
      VARIANT_BOOL ok = VARIANT_FALSE;
      const HRESULT hr = admin->CheckInContents(tracker.get(), &ok);
      if (ok != VARIANT_TRUE)
        std::fprintf(stderr, "check-in: 0x%08X %s\n", static_cast<unsigned>(hr), error_text().c_str());
      admin = nullptr;
      v = nullptr;
      m = nullptr;
      env->Shutdown();
      _exit(ok == VARIANT_TRUE ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const bool killed = c.kill_at >= 0;
    if (killed) {
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the check-in was not killed";
    } else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the check-in failed";
    }
    if (!remote() && killed) {
      // The rows went into the file, not a log: SQLite finds the journal
      // that undoes them when the file is next opened.
      struct stat journal {};
      const bool hot = ::stat((path() + "-journal").c_str(), &journal) == 0 && journal.st_size > 0;
      EXPECT_EQ(hot, c.rows_in_file);
      EXPECT_EQ(::stat((path() + "-wal").c_str(), &journal) == 0 && journal.st_size > 0, false);
    }

    OpenVersion open;
    ASSERT_NO_FATAL_FAILURE(open_version(version_id.get(), f.get(), open));
    VARIANT_BOOL copied = VARIANT_FALSE;
    std::filesystem::remove(out_ + "/plan.bin");
    ASSERT_HR_OK(open.version->GetLocalCopy(Bstr(out_), nullptr, &copied));
    EXPECT_TRUE(contents(out_ + "/plan.bin") == (killed ? old_contents : new_contents));
    EXPECT_EQ(sql_rows("CKB_FILEDATA", "GFID").size(), killed ? 1u : 128u);
    if (!remote()) {
      EXPECT_EQ(sql_query("PRAGMA integrity_check"), (std::vector<std::vector<std::string>>{{"ok"}}));
    }
  }
  // The next check-in, small, goes through the log.
  OpenVersion open;
  ASSERT_NO_FATAL_FAILURE(open_version(version_id.get(), f.get(), open));
  pattern_file(checkout, "plan.bin", 5000);
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_HR_OK(open.admin->CheckInContents(nullptr, &ok));
  EXPECT_EQ(ok, VARIANT_TRUE);
  if (!remote()) {
    EXPECT_EQ(sql_query("PRAGMA journal_mode"), (std::vector<std::vector<std::string>>{{"wal"}}));
  }
}

}  // namespace
}  // namespace drav::filestore

namespace drav::filestore {
namespace {

// The child of the next test: run as a process of its own (this test
// program started again), it stores one version of a file into the library
// that the environment names, and fails unless everything succeeds.
TEST(CrashSafetyChild, StoresOneVersion) {
  const char* db = std::getenv("FILESTORE_CHILD_DB");
  if (!db) GTEST_SKIP() << "run by TwoProcessesStoreVersionsOfDifferentFilesAtOnce";
  const std::string in = std::getenv("FILESTORE_CHILD_IN"), name = std::getenv("FILESTORE_CHILD_NAME");
  CoInitialize(nullptr);
  gdb::set_busy_timeout_ms(20000);
  {
    ComPtr<IWorkspace> ws;
    // The library of the parent: a local file, or a server's through its
    // connection file.
    if (std::getenv("FILESTORE_CHILD_REMOTE")) {
      ASSERT_HR_OK(gdb::open_separate_remote_connection(orvane::com::to_u16(db), ws.put()));
    } else {
      ASSERT_HR_OK(gdb::open_separate_connection(gdb::LocalKind::personal, orvane::com::to_u16(db), ws.put()));
    }
    auto env = make_environment(ws.get());
    ComPtr<CCKBFileVersionManager> m = make_object<CCKBFileVersionManager>();
    ASSERT_HR_OK(m->Initialize(env.get()));
    m->store()->set_chunk_size_for_testing(64 * 1024);
    ComPtr<FakeFile> f = make_object<FakeFile>();
    ComPtr<IUID> id;
    ASSERT_HR_OK(cdb::new_uid(id));
    ASSERT_HR_OK(id->Generate());
    f->put_ID(id.get());
    f->put_Name(Bstr(name));
    f->display = orvane::com::to_u16(name);
    ComPtr<ICKBFileVersion> v;
    ASSERT_HR_OK(m->CreateFileVersion({1, 0, 0, 0}, Bstr(u""), Bstr(u""), f.get(), Bstr(in), nullptr, v.put()));
    ASSERT_HR_OK(m->Store());
    v = nullptr;
    m = nullptr;
    env->Shutdown();
  }
  CoUninitialize();
}

TEST_P(CrashSafetyTest, TwoProcessesStoreVersionsOfDifferentFilesAtOnce) {
  std::vector<pid_t> children;
  for (int n = 0; n < 2; ++n) {
    const std::string name = "file" + std::to_string(n) + ".bin";
    pattern_file(in_, name, 3 * 1024 * 1024 + n);
    const pid_t child = fork();
    if (child == 0) {
      // A fresh process image: nothing of this process's database state
      // (SQLite's per-process lock tables) crosses into it.
      ::setenv("FILESTORE_CHILD_DB", path().c_str(), 1);
      if (remote()) ::setenv("FILESTORE_CHILD_REMOTE", "1", 1);
      ::setenv("FILESTORE_CHILD_IN", in_.c_str(), 1);
      ::setenv("FILESTORE_CHILD_NAME", name.c_str(), 1);
      ::execl("/proc/self/exe", "filestore_tests", "--gtest_filter=CrashSafetyChild.StoresOneVersion", nullptr);
      _exit(127);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_EQ(sql_rows("CKB_FILEDATA", "GFID").size(), 48u + 49u);  // 3 MiB in 64 KiB chunks, and one byte more

  // Each version reads back as the bytes of its own file, from chunks that
  // all name it: 48 for the 3 MiB of file0, 49 for the byte more of file1.
  const auto versions = sql_rows("CKB_FILEVERSION", "GFID, FILESIZE");
  ASSERT_EQ(versions.size(), 2u);
  std::map<std::string, std::size_t> chunks_of;
  for (const auto& row : sql_rows("CKB_FILEDATA", "FILEVERSIONID")) ++chunks_of[row[0]];
  auto env = second_connection();
  ComPtr<CCKBFileVersionManager> m = make_object<CCKBFileVersionManager>();
  ASSERT_HR_OK(m->Initialize(env.get()));
  std::set<int> seen;
  for (const auto& row : versions) {
    const int n = std::stoll(row[1]) == 3 * 1024 * 1024 ? 0 : 1;
    seen.insert(n);
    const std::string name = "file" + std::to_string(n) + ".bin";
    SCOPED_TRACE(name + " " + row[0]);
    EXPECT_EQ(chunks_of[row[0]], 48u + n);
    ComPtr<IUID> id;
    ASSERT_HR_OK(cdb::new_uid(orvane::com::to_u16(row[0]), id));
    ComPtr<ICKBFileVersion> v;
    ASSERT_HR(S_OK, m->GetFileVersion(id.get(), v.put()));
    ComPtr<ICKBFileVersionAdmin> admin;
    ASSERT_HR_OK(v->QueryInterface(ICKBFileVersionAdmin::iid, admin.put_void()));
    ComPtr<FakeFile> f = make_object<FakeFile>();
    f->put_Name(Bstr(name));
    f->display = orvane::com::to_u16(name);  // the copy's name
    admin->SetFile(f.get());
    VARIANT_BOOL copied = VARIANT_FALSE;
    ASSERT_HR_OK(v->GetLocalCopy(Bstr(out_), nullptr, &copied));
    EXPECT_EQ(copied, VARIANT_TRUE);
    EXPECT_TRUE(contents(out_ + "/" + name) == contents(in_ + "/" + name)) << "the copy differs from what was stored";
  }
  EXPECT_EQ(seen, (std::set<int>{0, 1}));
}

}  // namespace
}  // namespace drav::filestore
