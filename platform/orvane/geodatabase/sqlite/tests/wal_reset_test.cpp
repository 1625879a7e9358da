// A checkpoint that does not hold the log's write lock, beside a commit that
// starts the log over. SQLite (3.7.0 up to 3.51.2) has a checkpoint read the
// log index's header before it looks how much of the log is in the database
// file: when a checkpoint has just copied the whole log, and a writer that
// began on that log starts it over in between, the checkpoint copies by the
// new index with the old log's length and records that many frames as
// copied. The commits that follow in those frames are then neither read nor
// ever copied. The tests hold the checkpoint at that point (checkpoint_vfs.h)
// and commit beside it: plain SQLite loses the commit after it, and no copy
// of the workspace's loses anything.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "checkpoint_vfs.h"
#include "locks.h"
#include "sqlite_text.h"
#include "wal_checkpoints.h"

namespace {

using orvane::geodatabase::detail::kCheckpointLockByte;
using orvane::geodatabase::detail::lock_file_for;
using orvane::geodatabase::detail::WalCheckpoints;
namespace fs = std::filesystem;

// Whether a process of its own finds the copies' lock of `file` taken.
bool copies_lock_taken(const std::string& file) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = ::open(lock_file_for(file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kCheckpointLockByte;
    fl.l_len = 1;
    _exit(fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) != 0 && (errno == EAGAIN || errno == EACCES) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void run(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << sql << ": " << (error ? error : "");
  sqlite3_free(error);
}

class WalReset : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/walreset-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    for (sqlite3* db : open_) sqlite3_close(db);
    fs::remove_all(dir_);
  }
  // A connection of its own to the file of case `tag`, with no automatic
  // checkpoint and no busy handler.
  sqlite3* open(const std::string& tag) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open((dir_ + "/" + tag + ".sqlite").c_str(), &db), SQLITE_OK);
    sqlite3_wal_autocheckpoint(db, 0);
    open_.push_back(db);
    return db;
  }
  // Sets the steps up: before the checkpoint takes its lock, `other`
  // copies the whole log and `writer` takes the write lock on that log;
  // when the checkpoint has read the header, the writer commits "during".
  // Notes in `locked` whether the copies' lock of `file` was taken then.
  static void hold_next_checkpoint(sqlite3* other, sqlite3* writer, const std::string& file = {},
                                   bool* locked = nullptr) {
    gdbtest::hold_next_checkpoint(
        [other, writer, file, locked] {
          if (locked) *locked = copies_lock_taken(file);
          int log = 0, copied = 0;
          EXPECT_EQ(gdbtest::first_text(other, "SELECT count(*) > 0 FROM t"), "1");  // it finds the log
          EXPECT_EQ(sqlite3_wal_checkpoint_v2(other, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied), SQLITE_OK);
          EXPECT_GT(log, 0);
          EXPECT_EQ(copied, log);
          run(writer, "BEGIN IMMEDIATE");
        },
        [writer] { run(writer, "INSERT INTO t (v) VALUES ('during'); COMMIT"); });
  }
  // The values of t, as a connection opened now reads them.
  std::set<std::string> values(const std::string& tag) {
    sqlite3* db = open(tag);
    std::set<std::string> out;
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT v FROM t", -1, &s, nullptr), SQLITE_OK);
    while (sqlite3_step(s) == SQLITE_ROW) out.insert(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    return out;
  }
  static std::set<std::string> expected(int before) {
    std::set<std::string> out{"during", "after"};
    for (int i = 0; i < before; ++i) out.insert("before-" + std::to_string(i));
    return out;
  }

  std::string dir_;
  std::vector<sqlite3*> open_;
};

constexpr int kBefore = 40;  // commits: the log is longer than the commits after the race

// The race itself, in plain SQLite: a full checkpoint through a connection
// without a busy handler, which copies as a passive one does while another
// connection holds the write lock.
TEST_F(WalReset, APassiveCopyBesideACommitThatStartsTheLogOverLosesTheCommitAfterIt) {
  sqlite3* writer = open("plain");
  sqlite3* copier = open("plain");
  sqlite3* other = open("plain");
  run(writer, "PRAGMA journal_mode = WAL; CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT)");
  EXPECT_EQ(gdbtest::first_text(copier, "SELECT count(*) FROM t"), "0");  // its view of the log, soon old
  for (int i = 0; i < kBefore; ++i) run(writer, "INSERT INTO t (v) VALUES ('before-" + std::to_string(i) + "')");
  hold_next_checkpoint(other, writer);
  int log = 0, copied = 0;
  EXPECT_EQ(sqlite3_wal_checkpoint_v2(copier, nullptr, SQLITE_CHECKPOINT_FULL, &log, &copied), SQLITE_BUSY);
  ASSERT_EQ(gdbtest::steps_ran(), 2);
  run(writer, "INSERT INTO t (v) VALUES ('after')");
  const std::set<std::string> seen = values("plain");
  if (sqlite3_libversion_number() >= 3051003) {
    EXPECT_EQ(seen, expected(kBefore));
  } else {
    // The checkpoint counted the old log's length as copied; the commit
    // after the race lies within it.
    std::set<std::string> but_after = expected(kBefore);
    but_after.erase("after");
    EXPECT_EQ(seen, but_after);
  }
}

// Each copy the workspace makes, held at the same point with the same
// commit beside it: a save's, the copy a commit of a thousand pages makes
// before it returns, and the copy of a large log beside the writer.
TEST_F(WalReset, NoCopyOfTheWorkspaceLosesACommitThatStartsTheLogOverBesideIt) {
  struct Case {
    const char* what;
    const char* tag;
    long long pages;  // of the commit that asks for the copy; 0: a save's copy
  };
  for (const Case& c :
       {Case{"a save's copy", "save", 0},
        Case{"the copy a commit of a thousand pages makes", "commit", WalCheckpoints::kSyncPages + 200},
        Case{"the copy of a large log beside the writer", "large", WalCheckpoints::kBackgroundPages + 200}}) {
    SCOPED_TRACE(c.what);
    sqlite3* saver = open(c.tag);
    run(saver, "PRAGMA page_size = 4096; PRAGMA journal_mode = WAL");
    run(saver, "CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT); CREATE TABLE big (x BLOB)");
    WalCheckpoints checkpoints(saver, dir_ + "/" + c.tag + ".sqlite");
    ASSERT_TRUE(checkpoints.copy_for_save());  // opens the copier, whose view of the log is then soon old
    checkpoints.wait();
    sqlite3* writer = open(c.tag);
    sqlite3* other = open(c.tag);
    for (int i = 0; i < kBefore; ++i) {
      checkpoints.before_write();
      run(saver, "INSERT INTO t (v) VALUES ('before-" + std::to_string(i) + "')");
    }
    bool locked = false;
    hold_next_checkpoint(other, writer, dir_ + "/" + c.tag + ".sqlite", &locked);
    checkpoints.before_write();
    if (c.pages == 0) {
      run(saver, "INSERT INTO big VALUES (zeroblob(1000))");
      checkpoints.copy_for_save();
    } else {
      run(saver, "INSERT INTO big VALUES (zeroblob(" + std::to_string(c.pages * 4096) + "))");
    }
    checkpoints.wait();
    ASSERT_EQ(gdbtest::steps_ran(), 2);
    EXPECT_TRUE(locked);  // it takes turns with the file's other copies
    run(writer, "INSERT INTO t (v) VALUES ('after')");
    EXPECT_EQ(values(c.tag), expected(kBefore));
    EXPECT_EQ(gdbtest::first_text(other, "PRAGMA integrity_check"), "ok");
  }
}

}  // namespace
