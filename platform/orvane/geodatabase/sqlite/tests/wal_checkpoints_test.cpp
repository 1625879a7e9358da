// When the write-ahead log is copied into the database file: small logs
// wait, logs of a thousand pages are copied by the commit, large ones
// beside it; a connection's checkpoints end before it does; the file alone
// holds what was saved when a save returns, also when the process then
// ends at once; copies of one file take turns.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "below_api_expect.h"
#include "fixture.h"
#include "connection.h"
#include "locks.h"
#include "sqlite_text.h"
#include "wal_checkpoints.h"
#include "wal_writes.h"

namespace {

using gdbtest::below_api;
using gdbtest::expect_nothing_gathered;
using gdbtest::if_below_api;

using gdbtest::ComPtr;
using gdbtest::Variant;
using orvane::geodatabase::detail::gathered_wal_counts;
using orvane::geodatabase::detail::kCheckpointLockByte;
using orvane::geodatabase::detail::lock_file_for;
using orvane::geodatabase::detail::on_checkpoint_write_for_tests;
using orvane::geodatabase::detail::WalCheckpoints;
namespace fs = std::filesystem;

// The copies' lock of `file`, held through a description of the lock file
// of its own, as another connection's copy holds it; and a short busy
// timeout for the time.
class OtherCopy {
 public:
  explicit OtherCopy(const std::string& file)
      : fd_(::open(lock_file_for(file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    orvane::geodatabase::set_busy_timeout_ms(100);
    EXPECT_TRUE(lock(F_WRLCK));
  }
  ~OtherCopy() {
    if (fd_ >= 0) ::close(fd_);
    orvane::geodatabase::set_busy_timeout_ms(timeout_);
  }
  OtherCopy(const OtherCopy&) = delete;
  OtherCopy& operator=(const OtherCopy&) = delete;
  bool end() { return lock(F_UNLCK); }

 private:
  bool lock(short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = kCheckpointLockByte;
    fl.l_len = 1;
    return fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &fl) == 0;
  }
  const int timeout_ = orvane::geodatabase::detail::busy_timeout_ms();
  int fd_;
};

class WalCheckpointsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/walcopy-XXXXXX";
    dir_ = mkdtemp(tmpl);
    file_ = dir_ + "/db.sqlite";
    ASSERT_EQ(sqlite3_open(file_.c_str(), &db_), SQLITE_OK);
    run("PRAGMA page_size = 4096");
    run("PRAGMA journal_mode = WAL");
    run("CREATE TABLE t (x BLOB)");
    run("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  void TearDown() override {
    sqlite3_close(db_);
    fs::remove_all(dir_);
  }
  void run(const std::string& sql) {
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }
  // One transaction that writes about `pages` pages.
  void commit_pages(int pages) { run("INSERT INTO t VALUES (zeroblob(" + std::to_string(pages * 4096LL) + "))"); }
  long long pages_in_file() { return static_cast<long long>(fs::file_size(file_)) / 4096; }
  static std::string text(sqlite3* db, const std::string& sql) { return gdbtest::first_text(db, sql); }
  // What a copy of the database file alone, without its log, holds.
  std::string file_alone_holds() {
    const std::string alone = dir_ + "/alone.sqlite";
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(alone + suffix);
    fs::copy_file(file_, alone);
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(alone.c_str(), &db), SQLITE_OK);
    const std::string holds =
        text(db, "SELECT count(*) || ' ' || total(length(x)) FROM t") + " " + text(db, "PRAGMA integrity_check");
    sqlite3_close(db);
    return holds;
  }

  std::string dir_, file_;
  sqlite3* db_ = nullptr;
};

TEST_F(WalCheckpointsTest, SmallLogsWaitLargerOnesAreCopiedByTheCommitTheLargestBesideIt) {
  WalCheckpoints checkpoints(db_, file_);
  const long long at_start = pages_in_file();
  commit_pages(10);
  EXPECT_EQ(pages_in_file(), at_start);  // left in the log
  const auto before = gathered_wal_counts();
  commit_pages(2000);
  EXPECT_GE(pages_in_file(), at_start + 2010);  // copied before the commit returned
  const auto after = gathered_wal_counts();
  if (below_api())
    EXPECT_LT((after.copy_written - before.copy_written) * 10, after.copy_gathered - before.copy_gathered);
  else
    expect_nothing_gathered(before, after);
  EXPECT_EQ(checkpoints.background_copies(), 0);
  commit_pages(WalCheckpoints::kBackgroundPages + 100);
  EXPECT_EQ(checkpoints.background_copies(), 1);
  checkpoints.wait();
  EXPECT_FALSE(checkpoints.copying());
  EXPECT_GE(pages_in_file(), at_start + 2010 + WalCheckpoints::kBackgroundPages + 100);
}

TEST_F(WalCheckpointsTest, ACopyStillRunningEndsBeforeItsConnection) {
  const long long at_start = pages_in_file();
  {
    WalCheckpoints checkpoints(db_, file_);
    commit_pages(WalCheckpoints::kBackgroundPages + 100);
    EXPECT_EQ(checkpoints.background_copies(), 1);
  }
  EXPECT_GE(pages_in_file(), at_start + WalCheckpoints::kBackgroundPages + 100);
}

TEST_F(WalCheckpointsTest, TheFileAloneHoldsWhatWasSavedWhenTheSaveReturns) {
  WalCheckpoints checkpoints(db_, file_);
  long long bytes = 0;
  for (int save = 1; save <= 4; ++save) {
    SCOPED_TRACE(save);
    bytes += save * 30000;
    checkpoints.before_write();  // as the connection does: the copy may hold the log's write lock until its sync
    run("INSERT INTO t VALUES (randomblob(" + std::to_string(save * 30000) + "))");  // below the commit's copy
    ASSERT_TRUE(checkpoints.copy_for_save());
    EXPECT_EQ(file_alone_holds(), std::to_string(save) + " " + std::to_string(bytes) + ".0 ok");
  }
  EXPECT_EQ(checkpoints.save_copies(), 4);
  checkpoints.wait();
  EXPECT_FALSE(checkpoints.copying());
}

// A process that ends at once after its save (the copy's sync may still
// run): the next connection finds the save, and so does the file alone.
// A forked process copies for itself: the thread is not in it.
TEST_F(WalCheckpointsTest, WhatWasSavedOutlivesTheSuddenEndOfTheProcess) {
  {
    WalCheckpoints theirs(db_, file_);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(theirs.copy_for_save() ? 1 : 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  sqlite3_close(db_);
  db_ = nullptr;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file_.c_str(), &db) != SQLITE_OK) _exit(1);
    WalCheckpoints checkpoints(db, file_);
    if (sqlite3_exec(db, "INSERT INTO t VALUES (zeroblob(300000))", nullptr, nullptr, nullptr) != SQLITE_OK) _exit(1);
    if (!checkpoints.copy_for_save()) _exit(1);
    raise(SIGKILL);
    _exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(file_alone_holds(), "1 300000.0 ok");
  ASSERT_EQ(sqlite3_open(file_.c_str(), &db_), SQLITE_OK);
  EXPECT_EQ(text(db_, "SELECT count(*) || ' ' || total(length(x)) FROM t"), "1 300000.0");
  EXPECT_EQ(text(db_, "PRAGMA integrity_check"), "ok");
}

// A process forks while a save's copy runs on its thread (held here in the
// middle of its writes, where the copy holds the log's write lock): the
// child can write the file and save. (Where the code below SQLite's API is
// switched off nothing holds the copy, and the fork comes after it.)
TEST_F(WalCheckpointsTest, AProcessForkedWhileASaveCopiesCanWriteTheFile) {
  WalCheckpoints checkpoints(db_, file_);
  static std::atomic<bool> writing;
  writing = false;
  on_checkpoint_write_for_tests([] {
    if (!writing.exchange(true)) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  });
  checkpoints.before_write();
  run("INSERT INTO t VALUES (randomblob(300000))");
  std::atomic<bool> saved{false};
  std::thread save([&] {
    EXPECT_TRUE(checkpoints.copy_for_save());
    saved = true;
  });
  while (!writing && !saved) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const pid_t child = fork();
  if (child == 0) {
    alarm(30);  // a child that hangs ends, and fails the test
    sqlite3* db = nullptr;
    if (sqlite3_open(file_.c_str(), &db) != SQLITE_OK) _exit(1);
    sqlite3_busy_timeout(db, 2000);
    WalCheckpoints theirs(db, file_);
    if (sqlite3_exec(db, "INSERT INTO t VALUES (zeroblob(1000))", nullptr, nullptr, nullptr) != SQLITE_OK) _exit(2);
    if (!theirs.copy_for_save()) _exit(3);
    _exit(0);
  }
  save.join();
  on_checkpoint_write_for_tests(nullptr);
  ASSERT_GE(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
  EXPECT_EQ(text(db_, "SELECT count(*) || ' ' || total(length(x)) FROM t"), "2 301000.0");
}

// A write after a save waits for the save's copy to be counted as done, so
// that it starts the log over instead of adding to it.
TEST_F(WalCheckpointsTest, TheWriteAfterASaveStartsTheLogOver) {
  WalCheckpoints checkpoints(db_, file_);
  for (int save = 1; save <= 3; ++save) {
    SCOPED_TRACE(save);
    commit_pages(400);
    ASSERT_TRUE(checkpoints.copy_for_save());
    checkpoints.before_write();
    EXPECT_FALSE(checkpoints.copying());
    run("INSERT INTO t VALUES (1)");
    int log = 0, copied = 0;
    ASSERT_EQ(sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied), SQLITE_OK);
    EXPECT_LE(log, 4);  // the frames of the small write alone
  }
}

// Another connection's copy of the same file under way (here its lock,
// held through a description of the lock file of the test's own): a save's
// copy waits for it up to the busy timeout and then leaves the log for a
// later copy, rather than copy beside it; once it has ended, the next save
// copies all.
TEST_F(WalCheckpointsTest, ASaveCopiesOnlyWhenNoOtherCopyOfTheFileRuns) {
  WalCheckpoints checkpoints(db_, file_);
  OtherCopy other(file_);
  run("INSERT INTO t VALUES (zeroblob(50000))");
  EXPECT_TRUE(checkpoints.copy_for_save());
  checkpoints.wait();
  EXPECT_EQ(file_alone_holds(), "0 0.0 ok");
  ASSERT_TRUE(other.end());
  checkpoints.before_write();
  run("INSERT INTO t VALUES (zeroblob(1000))");
  EXPECT_TRUE(checkpoints.copy_for_save());
  EXPECT_EQ(file_alone_holds(), "2 51000.0 ok");
}

// A process forked from one that has the workspace open saves there: its
// copy (on its own thread, the parent's copier is not in it) takes the same
// turns as any other.
class WalCheckpointsOfAWorkspace : public gdbtest::Workspaces {
 protected:
  // The rows of T in the database file alone, read by a process of its
  // own (a descriptor of the file closed here would drop this process's
  // locks on it).
  int rows_in_file_alone(const std::string& file) {
    const pid_t child = fork();
    if (child == 0) {
      const std::string alone = path("alone.sqlite");
      std::error_code ec;
      if (!fs::copy_file(file, alone, fs::copy_options::overwrite_existing, ec)) _exit(255);
      sqlite3* db = nullptr;
      sqlite3_stmt* s = nullptr;
      int rows = 255;
      if (sqlite3_open(alone.c_str(), &db) == SQLITE_OK &&
          sqlite3_prepare_v2(db, "SELECT count(*) FROM T", -1, &s, nullptr) == SQLITE_OK &&
          sqlite3_step(s) == SQLITE_ROW)
        rows = sqlite3_column_int(s, 0);
      sqlite3_finalize(s);
      sqlite3_close(db);
      _exit(rows);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(WalCheckpointsOfAWorkspace, AForkedProcessSavesTakingTheSameTurnsAsAnyOther) {
  ComPtr<IWorkspace> ws = create("forked");
  ComPtr<ITable> t = create_table(ws.get(), "T", {{"V", halvexFieldTypeString, 40}});
  auto edit = ws.as<IWorkspaceEdit>();
  ASSERT_HR_OK(edit->StartEditing(VARIANT_FALSE));
  insert(t.get(), {{"V", Variant("before")}});
  ASSERT_HR_OK(edit->StopEditing(VARIANT_TRUE));
  const std::string file = path("forked.mdb");
  ASSERT_EQ(rows_in_file_alone(file), 1);
  OtherCopy other(file);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const bool saved = SUCCEEDED(edit->StartEditing(VARIANT_FALSE)) && insert(t.get(), {{"V", Variant("saved")}}) > 0 &&
                       SUCCEEDED(edit->StopEditing(VARIANT_TRUE));
    _exit(saved ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(count(t.get()), 2);            // saved, in the log
  EXPECT_EQ(rows_in_file_alone(file), 1);  // and left there while the other copy ran
}

}  // namespace
