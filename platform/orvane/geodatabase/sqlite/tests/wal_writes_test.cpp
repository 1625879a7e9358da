// Writes of the write-ahead log gathered into large writes: what one
// connection commits, another reads at once, at every synchronous level and
// with frames padded to the sector; the frames of a large transaction leave
// in few writes; pages read back within the transaction are the ones
// written, also over a savepoint rolled back; a rolled-back transaction's
// frames never reach the log after its write lock went; what a process committed survives its sudden end; a
// write that fails when the buffer goes out fails the commit. A checkpoint
// through the VFS leaves the file as the default VFS does, a process stopped
// in the middle of one loses nothing, and a checkpoint's gathered pages are
// read back as written and never taken for copied when their write fails,
// also where a reader or another connection's commit keeps the copy from
// ending in a sync.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "below_api_expect.h"
#include "sqlite_text.h"
#include "wal_writes.h"

namespace {

using gdbtest::below_api;
using gdbtest::expect_nothing_gathered;
using gdbtest::if_below_api;

using orvane::geodatabase::detail::gathered_wal_counts;
using orvane::geodatabase::detail::gathered_wal_vfs;
using orvane::geodatabase::detail::on_checkpoint_write_for_tests;
namespace fs = std::filesystem;

class WalWritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/walwrites-XXXXXX";
    dir_ = mkdtemp(tmpl);
    file_ = dir_ + "/db.sqlite";
    writer_ = open(gathered_wal_vfs());
    run(writer_, "PRAGMA journal_mode = WAL");
    run(writer_, "PRAGMA wal_autocheckpoint = 0");
    run(writer_, "CREATE TABLE t (k INTEGER PRIMARY KEY, v BLOB)");
  }
  void TearDown() override {
    sqlite3_close(writer_);
    fs::remove_all(dir_);
  }
  sqlite3* open(const char* vfs) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs), SQLITE_OK);
    return db;
  }
  static int exec(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }
  static void run(sqlite3* db, const std::string& sql) { ASSERT_EQ(exec(db, sql), SQLITE_OK) << sqlite3_errmsg(db); }
  static std::string text(sqlite3* db, const std::string& sql) { return gdbtest::first_text(db, sql); }
  // Rows 1..n with values of `bytes` bytes made from the key and `salt`.
  static std::string insert_rows(int n, int bytes, int salt) {
    return "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " + std::to_string(n) +
           ") INSERT OR REPLACE INTO t SELECT i, replace(hex(zeroblob(" + std::to_string(bytes / 2) +
           ")), '0', 'a') || ':' || (i * 1000 + " + std::to_string(salt) + ") FROM c";
  }
  // The digest of the table after `sql` ran on an empty one.
  static std::string digest_after(const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    run(db, "CREATE TABLE t (k INTEGER PRIMARY KEY, v BLOB)");
    run(db, sql);
    const std::string digest = text(db, digest_sql());
    sqlite3_close(db);
    return digest;
  }
  static std::string digest_sql() {
    return "SELECT count(*) || ' ' || sum(length(v)) || ' ' || sum(substr(v, instr(v, ':') + 1)) FROM t";
  }

  static std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::string dir_, file_;
  sqlite3* writer_ = nullptr;
};

TEST_F(WalWritesTest, WhatOneConnectionCommitsAnotherReadsAtOnceAtEverySynchronousLevel) {
  sqlite3* reader = open(nullptr);
  int salt = 0;
  for (const char* level : {"OFF", "NORMAL", "FULL"}) {
    SCOPED_TRACE(level);
    run(writer_, std::string("PRAGMA synchronous = ") + level);
    // Small commits and one of many frames.
    for (int rows : {1, 3, 2000}) {
      ++salt;
      run(writer_, "BEGIN");
      run(writer_, insert_rows(rows, 3000, salt));
      run(writer_, "COMMIT");
      EXPECT_EQ(text(reader, digest_sql()), text(writer_, digest_sql()));
      EXPECT_EQ(text(reader, "SELECT substr(v, instr(v, ':') + 1) FROM t WHERE k = 1"), std::to_string(1000 + salt));
    }
  }
  EXPECT_EQ(text(reader, "PRAGMA integrity_check"), "ok");
  sqlite3_close(reader);
}

TEST_F(WalWritesTest, TheFramesOfALargeTransactionGoInFewWrites) {
  const auto before = gathered_wal_counts();
  run(writer_, "BEGIN");
  run(writer_, insert_rows(3000, 4000, 1));  // more than the page cache holds
  run(writer_, "COMMIT");
  const auto after = gathered_wal_counts();
  if (below_api()) {
    EXPECT_GT(after.gathered - before.gathered, 6000);  // two per frame
    EXPECT_LT((after.written - before.written) * 20, after.gathered - before.gathered);
  } else {
    expect_nothing_gathered(before, after);
  }
  sqlite3* reader = open(nullptr);
  EXPECT_EQ(text(reader, digest_sql()), "3000 12022893 4501503000");
  sqlite3_close(reader);
}

TEST_F(WalWritesTest, PagesWrittenOutOfASmallCacheAreReadBackAsWritten) {
  run(writer_, insert_rows(3000, 1500, 1));  // two rows a page
  run(writer_, "PRAGMA cache_size = 10");
  run(writer_, "BEGIN");
  // A row's page is changed, pushed out of the cache into the log by the
  // pages of twenty other rows, and read back from the log for a second
  // change, while its frame is among the last written.
  for (int first = 1; first + 60 <= 3000; first += 60) {
    run(writer_, "UPDATE t SET v = v || 'x' WHERE k = " + std::to_string(first));
    run(writer_, "UPDATE t SET v = v || 'z' WHERE k > " + std::to_string(first + 1) + " AND k < " +
                     std::to_string(first + 42) + " AND k % 2 = 0");
    run(writer_, "UPDATE t SET v = v || 'y' WHERE k = " + std::to_string(first));
  }
  EXPECT_EQ(text(writer_, "SELECT count(*) FROM t WHERE substr(v, -2) = 'xy'"), "49");
  run(writer_, "COMMIT");
  sqlite3* reader = open(nullptr);
  EXPECT_EQ(text(reader, "SELECT count(*) FROM t WHERE substr(v, -2) = 'xy'"), "49");
  EXPECT_EQ(text(reader, "SELECT count(*) FROM t WHERE substr(v, -1) = 'z'"), "980");
  EXPECT_EQ(text(reader, "PRAGMA integrity_check"), "ok");
  sqlite3_close(reader);
}

TEST_F(WalWritesTest, FramesPaddedToTheSectorAreInTheLogWhenTheCommitEnds) {
  // Without power-safe overwrite SQLite pads a commit at synchronous=FULL
  // to the next sector with copies of its last frame, and splits the frame
  // that crosses the sector's end, so that parts of a page come as writes
  // of their own. Small pages give several padding frames a commit; rows of
  // zeros give pages whose every part reads as a frame that does not commit.
  const std::string small = dir_ + "/small.sqlite";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(("file:" + small + "?psow=0").c_str(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, gathered_wal_vfs()),
            SQLITE_OK);
  run(db, "PRAGMA page_size = 1024");
  run(db, "PRAGMA journal_mode = WAL");
  run(db, "PRAGMA synchronous = FULL");
  run(db, "CREATE TABLE z (k INTEGER PRIMARY KEY, v BLOB)");
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open_v2(small.c_str(), &reader, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  const long long late = gathered_wal_counts().late;
  for (int k = 1; k <= 200; ++k) {
    run(db, "INSERT INTO z VALUES (" + std::to_string(k) + ", zeroblob(" + std::to_string(100 + 37 * k) + "))");
    ASSERT_EQ(gathered_wal_counts().late, late) << "a commit left frames in the buffer, at row " << k;
    ASSERT_EQ(text(reader, "SELECT count(*) || ' ' || sum(length(v)) FROM z"),
              std::to_string(k) + " " + std::to_string(100 * k + 37 * k * (k + 1) / 2));
  }
  EXPECT_EQ(text(reader, "PRAGMA integrity_check"), "ok");
  sqlite3_close(reader);
  sqlite3_close(db);
}

TEST_F(WalWritesTest, ARolledBackTransactionLeavesNothingToWriteOverAnotherConnectionsCommit) {
  int salt = 0;
  for (const bool closes : {false, true}) {
    SCOPED_TRACE(closes ? "the first connection closes" : "the first connection reads");
    run(writer_, "DELETE FROM t");
    // The log starts empty, and the rolled-back transaction is larger than
    // the cache, so its frames are written to the log before the rollback.
    run(writer_, "PRAGMA wal_checkpoint(TRUNCATE)");
    run(writer_, "PRAGMA cache_size = 5");
    const long long late = gathered_wal_counts().late;
    run(writer_, "BEGIN");
    run(writer_, insert_rows(60, 3000, ++salt));
    run(writer_, "ROLLBACK");
    EXPECT_EQ(gathered_wal_counts().late, late + if_below_api(1));  // the dead frames went while the lock was held
    // Another connection commits frames where the dead ones lay.
    sqlite3* other = open(nullptr);
    run(other, insert_rows(300, 3000, ++salt));
    const std::string committed = text(other, digest_sql());
    ASSERT_EQ(committed.substr(0, 4), "300 ");
    if (closes) {
      sqlite3_close(writer_);
      writer_ = open(gathered_wal_vfs());
    } else {
      EXPECT_EQ(text(writer_, digest_sql()), committed);
    }
    sqlite3* fresh = open(nullptr);
    EXPECT_EQ(text(fresh, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(text(fresh, digest_sql()), committed);
    sqlite3_close(fresh);
    sqlite3_close(other);
  }
  const std::string committed = text(writer_, digest_sql());
  sqlite3_close(writer_);
  writer_ = open(nullptr);
  EXPECT_EQ(text(writer_, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(text(writer_, digest_sql()), committed);
}

TEST_F(WalWritesTest, FramesOfASavepointRolledBackAreWrittenOverByTheCommitThatFollows) {
  // Both halves spill into the log; after ROLLBACK TO, SQLite writes the
  // rest of the transaction where the undone frames lay.
  run(writer_, "PRAGMA cache_size = 5");
  const std::string kept = insert_rows(200, 3000, 1), undone = insert_rows(400, 3000, 2),
                    last = "UPDATE t SET v = v || 'x' WHERE k % 3 = 0";
  run(writer_, "BEGIN; " + kept + "; SAVEPOINT s; " + undone + "; ROLLBACK TO s; " + last + "; COMMIT");
  sqlite3* reader = open(nullptr);
  const std::string committed = digest_after(kept + "; " + last);
  EXPECT_EQ(text(reader, digest_sql()), committed);
  EXPECT_EQ(text(reader, "PRAGMA integrity_check"), "ok");
  sqlite3_close(reader);
  sqlite3_close(writer_);
  writer_ = open(nullptr);
  EXPECT_EQ(text(writer_, digest_sql()), committed);
}

// Pages changed under a savepoint are kept in its journal, gathered into
// few writes; rolling back to the savepoint reads them back as they were,
// also from a small cache and with a savepoint inside it.
TEST_F(WalWritesTest, ASavepointsJournalIsGatheredAndPutsItsPagesBack) {
  run(writer_, "PRAGMA cache_size = 5");
  const std::string committed = insert_rows(400, 3000, 1);
  run(writer_, committed);
  const auto before = gathered_wal_counts();
  run(writer_, "BEGIN; SAVEPOINT outer; UPDATE t SET v = v || 'changed' WHERE k % 2 = 0; SAVEPOINT inner; " +
                   insert_rows(400, 3000, 2) + "; ROLLBACK TO inner; UPDATE t SET v = v || 'kept' WHERE k = 7");
  const auto after = gathered_wal_counts();
  if (below_api()) {
    EXPECT_GT(after.journal_gathered - before.journal_gathered, 400);  // two per page
    EXPECT_LT((after.journal_written - before.journal_written) * 10, after.journal_gathered - before.journal_gathered);
  } else {
    expect_nothing_gathered(before, after);
  }
  run(writer_, "ROLLBACK TO outer; COMMIT");
  EXPECT_EQ(text(writer_, digest_sql()), digest_after(committed));
  EXPECT_EQ(text(writer_, "PRAGMA integrity_check"), "ok");
  sqlite3* reader = open(nullptr);
  EXPECT_EQ(text(reader, digest_sql()), digest_after(committed));
  sqlite3_close(reader);
}

TEST_F(WalWritesTest, WhatAProcessCommittedAtSynchronousNormalOutlivesItsSuddenEnd) {
  sqlite3_close(writer_);
  writer_ = nullptr;
  const std::string large = insert_rows(2000, 3000, 1), small = insert_rows(3, 100, 2);
  const std::string committed = digest_after(large + "; " + small);
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "_exit");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A large commit, a small one, and a large transaction spilled into
      // the log when the process ends.
      sqlite3* db = open(gathered_wal_vfs());
      int rc = exec(db, "PRAGMA synchronous = NORMAL; PRAGMA cache_size = 20; DELETE FROM t");
      if (rc == SQLITE_OK) rc = exec(db, "BEGIN; " + large + "; COMMIT");
      if (rc == SQLITE_OK) rc = exec(db, small);
      if (rc == SQLITE_OK) rc = exec(db, "BEGIN; " + insert_rows(2000, 3000, 3));
      if (rc != SQLITE_OK) _exit(1);
      if (killed) raise(SIGKILL);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (killed)
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    else
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    sqlite3* db = open(nullptr);
    EXPECT_EQ(text(db, digest_sql()), committed);
    EXPECT_EQ(text(db, "PRAGMA integrity_check"), "ok");
    sqlite3_close(db);
  }
}

TEST_F(WalWritesTest, AWriteThatFailsWhenTheBufferGoesOutFailsTheCommitAndKeepsTheLastOne) {
  run(writer_, "BEGIN");
  run(writer_, insert_rows(10, 100, 1));
  run(writer_, "COMMIT");
  const std::string committed = text(writer_, digest_sql());
  sqlite3_close(writer_);
  writer_ = nullptr;
  // A child whose files may not grow past the log's current size plus a
  // little: its large transaction fails in the buffer's write.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    sqlite3* db = open(gathered_wal_vfs());
    if (exec(db, "PRAGMA synchronous = FULL") != SQLITE_OK) _exit(3);
    const rlim_t limit = fs::file_size(file_) + fs::file_size(file_ + "-wal") + (64 << 10);
    const rlimit small{limit, limit};
    setrlimit(RLIMIT_FSIZE, &small);
    int rc = exec(db, "BEGIN");
    if (rc == SQLITE_OK) rc = exec(db, insert_rows(500, 3000, 2));
    if (rc == SQLITE_OK) rc = exec(db, "COMMIT");
    sqlite3_close(db);
    _exit(rc == SQLITE_OK ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);  // the commit failed, and said so
  writer_ = open(nullptr);
  EXPECT_EQ(text(writer_, digest_sql()), committed);
  EXPECT_EQ(text(writer_, "PRAGMA integrity_check"), "ok");
}

// The same work on two files, one through the VFS and one through the
// default VFS, each with its checkpoints where the work asks for them:
// after each, the database files are the same bytes.
TEST_F(WalWritesTest, ACheckpointLeavesTheDatabaseFileAsTheDefaultVfsDoes) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;  // "checkpoint", "read" (a reader holds its snapshot), "end read", or SQL
  };
  const std::string scattered = "UPDATE t SET v = v || 'u' WHERE k % 7 = 3";
  const std::vector<Case> cases = {
      {"one large commit", {insert_rows(3000, 1500, 1), "checkpoint"}},
      {"commits over each other, pages changed out of order",
       {insert_rows(2000, 700, 1), scattered, "DELETE FROM t WHERE k % 5 = 0", insert_rows(500, 3000, 2), "checkpoint",
        scattered, "checkpoint"}},
      {"a file that shrinks", {insert_rows(2000, 1500, 1), "checkpoint", "DELETE FROM t", "VACUUM", "checkpoint"}},
      {"a reader holds back part of the copy",
       {insert_rows(1500, 1500, 1), "read", insert_rows(2500, 1200, 2), scattered, "checkpoint", "end read",
        "checkpoint"}},
      {"small pages and one page a commit",
       {"PRAGMA page_size = 1024", "VACUUM", insert_rows(300, 200, 1), "UPDATE t SET v = 'x' WHERE k = 150",
        "UPDATE t SET v = 'y' WHERE k = 3", "checkpoint"}},
  };
  // A passive checkpoint may end short of the log's end and writes the
  // pages as they come; a full one without a busy handler holds the log's
  // write lock, and gathers them where no reader holds the copy back.
  auto before = gathered_wal_counts();
  int n = 0;
  for (const std::string mode : {"PASSIVE", "FULL"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + mode);
      if (mode == "FULL" && &c == &cases.front()) before = gathered_wal_counts();
      const std::string ours = dir_ + "/ours" + std::to_string(n) + ".sqlite",
                        theirs = dir_ + "/theirs" + std::to_string(n++) + ".sqlite";
      sqlite3* db[2] = {};
      sqlite3* reader[2] = {};
      for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(sqlite3_open_v2((i ? theirs : ours).c_str(), &db[i], SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                  i ? nullptr : gathered_wal_vfs()),
                  SQLITE_OK);
        run(db[i],
            "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; CREATE TABLE t (k INTEGER PRIMARY KEY, v BLOB)");
      }
      for (const std::string& step : c.steps) {
        for (int i = 0; i < 2; ++i) {
          if (step == "checkpoint") {
            run(db[i], "PRAGMA wal_checkpoint(" + mode + ")");
          } else if (step == "read") {
            ASSERT_EQ(sqlite3_open_v2((i ? theirs : ours).c_str(), &reader[i], SQLITE_OPEN_READWRITE, nullptr),
                      SQLITE_OK);
            run(reader[i], "BEGIN");
            EXPECT_FALSE(text(reader[i], digest_sql()).empty());
          } else if (step == "end read") {
            run(reader[i], "COMMIT");
            sqlite3_close(reader[i]);
            reader[i] = nullptr;
          } else {
            run(db[i], step);
            if (step.rfind("PRAGMA page_size", 0) == 0) run(db[i], "PRAGMA journal_mode = DELETE");
            if (step == "VACUUM") run(db[i], "PRAGMA journal_mode = WAL");
          }
        }
        if (step == "checkpoint") {
          ASSERT_EQ(bytes_of(ours), bytes_of(theirs)) << "after a checkpoint";
        }
      }
      EXPECT_EQ(text(db[0], digest_sql()), text(db[1], digest_sql()));
      EXPECT_EQ(text(db[0], "PRAGMA integrity_check"), "ok");
      for (int i = 0; i < 2; ++i) sqlite3_close(db[i]);
      EXPECT_EQ(bytes_of(ours), bytes_of(theirs)) << "after both closed";
    }
  }
  const auto after = gathered_wal_counts();
  // Pages that follow each other went together in the full checkpoints,
  // and the log was mostly read in pieces.
  if (below_api()) {
    EXPECT_GT(after.copy_gathered - before.copy_gathered, 3000);
    EXPECT_LT((after.copy_written - before.copy_written) * 10, after.copy_gathered - before.copy_gathered);
    EXPECT_GT(after.log_reads_served - before.log_reads_served, 5 * (after.log_reads - before.log_reads));
  } else {
    expect_nothing_gathered(before, after);
  }
}

// A process stopped by SIGKILL after one or a few of a checkpoint's writes,
// or just after the checkpoint: the next connection finds every committed
// row and a sound file.
TEST_F(WalWritesTest, AProcessStoppedInTheMiddleOfACheckpointLosesNothingCommitted) {
  sqlite3_close(writer_);
  writer_ = nullptr;
  const std::string first = insert_rows(2500, 1500, 1), second = "UPDATE t SET v = v || 'u' WHERE k % 3 = 1";
  const std::string committed = digest_after(first + "; " + second);
  static int writes_left = 0;
  for (const std::string mode : {"PASSIVE", "FULL"}) {
    for (const int stop_after : {1, 4, 0}) {
      SCOPED_TRACE("stopped after write " + std::to_string(stop_after) + ", " + mode);
      for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file_ + suffix);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        sqlite3* db = open(gathered_wal_vfs());
        int rc = exec(db,
                      "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; CREATE TABLE t (k INTEGER PRIMARY "
                      "KEY, v BLOB); " +
                          first + "; " + second);
        if (rc != SQLITE_OK) _exit(1);
        writes_left = stop_after;
        if (stop_after > 0)
          on_checkpoint_write_for_tests([] {
            if (--writes_left == 0) raise(SIGKILL);
          });
        exec(db, "PRAGMA wal_checkpoint(" + mode + ")");
        raise(SIGKILL);
        _exit(2);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
      sqlite3* db = open(nullptr);
      EXPECT_EQ(text(db, digest_sql()), committed);
      EXPECT_EQ(text(db, "PRAGMA integrity_check"), "ok");
      run(db, "PRAGMA wal_checkpoint(TRUNCATE)");
      sqlite3_close(db);
      db = open(nullptr);
      EXPECT_EQ(text(db, digest_sql()), committed);
      sqlite3_close(db);
    }
  }
}

// The file controls a checkpoint sends, on a database file opened through
// the VFS directly: pages gathered are read back, and counted in the size,
// before they went; a write of them that fails when the copy ends makes
// the sync that follows fail.
TEST_F(WalWritesTest, ACheckpointsGatheredPagesAreReadBackAndAFailedWriteFailsTheSync) {
  if (!below_api()) {  // the VFS is not there at all
    EXPECT_EQ(gathered_wal_vfs(), nullptr);
    return;
  }
  sqlite3_vfs* vfs = sqlite3_vfs_find(gathered_wal_vfs());
  ASSERT_NE(vfs, nullptr);
  const std::string path = dir_ + "/raw.sqlite";
  constexpr int kPage = 4096;
  auto page = [](char fill) { return std::string(kPage, fill); };
  auto with_file = [&](auto&& body) {
    std::vector<std::max_align_t> storage(static_cast<std::size_t>(vfs->szOsFile) / sizeof(std::max_align_t) + 1);
    auto* file = reinterpret_cast<sqlite3_file*>(storage.data());
    int out = 0;
    const int flags = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (vfs->xOpen(vfs, path.c_str(), file, flags, &out) != SQLITE_OK) return false;
    body(file);
    file->pMethods->xClose(file);
    return true;
  };
  ASSERT_TRUE(with_file([&](sqlite3_file* f) {
    const sqlite3_io_methods* m = f->pMethods;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(m->xWrite(f, page('a' + i).data(), kPage, i * kPage), SQLITE_OK);
    ASSERT_EQ(m->xFileControl(f, SQLITE_FCNTL_CKPT_START, nullptr), SQLITE_NOTFOUND);
    const auto before = gathered_wal_counts();
    for (int i : {1, 2, 5, 6}) ASSERT_EQ(m->xWrite(f, page('P' + i).data(), kPage, i * kPage), SQLITE_OK);
    EXPECT_EQ(gathered_wal_counts().copy_written, before.copy_written + 1);  // 1-2 went when 5 came
    std::string read(2 * kPage, '\0');
    ASSERT_EQ(m->xRead(f, read.data(), 2 * kPage, 5 * kPage), SQLITE_OK);
    EXPECT_EQ(read, page('U') + page('V'));
    sqlite3_int64 size = 0;
    ASSERT_EQ(m->xFileSize(f, &size), SQLITE_OK);
    EXPECT_EQ(size, 7 * kPage);
    ASSERT_EQ(m->xWrite(f, page('z').data(), kPage, 3 * kPage), SQLITE_OK);
    m->xFileControl(f, SQLITE_FCNTL_CKPT_DONE, nullptr);
    EXPECT_EQ(gathered_wal_counts().copy_written, before.copy_written + 3);
  }));
  EXPECT_EQ(bytes_of(path),
            page('a') + page('Q') + page('R') + page('z') + std::string(kPage, '\0') + page('U') + page('V'));
  // A child whose files may not grow: its copy's pages past the end fail
  // when the copy ends, and the sync says so, once.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlim_t limit = fs::file_size(path);
    const rlimit small{limit, limit};
    setrlimit(RLIMIT_FSIZE, &small);
    int code = 9;
    with_file([&](sqlite3_file* f) {
      const sqlite3_io_methods* m = f->pMethods;
      m->xFileControl(f, SQLITE_FCNTL_CKPT_START, nullptr);
      if (m->xWrite(f, page('n').data(), kPage, 9 * kPage) != SQLITE_OK) return;
      m->xFileControl(f, SQLITE_FCNTL_CKPT_DONE, nullptr);
      code = m->xSync(f, SQLITE_SYNC_NORMAL) == SQLITE_OK ? 1 : m->xSync(f, SQLITE_SYNC_NORMAL) == SQLITE_OK ? 0 : 2;
    });
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A checkpoint whose writes past a size the file may not grow beyond fail,
// while a reader holds back part of the copy or another connection commits
// during it (neither of which lets the copy end in a sync), or while the
// checkpoint holds the log's write lock, or the last connection closes: the
// checkpoint fails (and counts nothing it did not write as copied), the next
// statement runs, and after a checkpoint with no limit every committed row
// is in a sound file.
TEST_F(WalWritesTest, ACheckpointWhoseLastWritesFailCountsNoneOfThemCopied) {
  sqlite3_close(writer_);
  writer_ = nullptr;
  auto rows = [](int from, int to) {
    return "WITH RECURSIVE c(i) AS (SELECT " + std::to_string(from) + " UNION ALL SELECT i + 1 FROM c WHERE i < " +
           std::to_string(to) + ") INSERT INTO t SELECT i, replace(hex(zeroblob(250)), '0', 'a') || ':' || i FROM c";
  };
  const std::string committed = digest_after(rows(1, 400) + "; " + rows(401, 440) + "; " + rows(441, 500));
  struct Case {
    const char* name;
    const char* mode;  // of the checkpoint, or CLOSE for the one the last connection makes as it closes
    bool reader;       // else another connection commits at the checkpoint's first write
  };
  static sqlite3* other = nullptr;
  static int other_commits = 0;
  for (const Case& c : {Case{"a reader, passive", "PASSIVE", true}, Case{"a reader, full", "FULL", true},
                        Case{"a commit, passive", "PASSIVE", false}, Case{"a commit, full", "FULL", false},
                        Case{"the last connection closes", "CLOSE", false}}) {
    SCOPED_TRACE(c.name);
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file_ + suffix);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      sqlite3* db = open(gathered_wal_vfs());
      if (exec(db,
               "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; CREATE TABLE t (k INTEGER PRIMARY KEY, "
               "v BLOB); CREATE TABLE u (x); " +
                   rows(1, 400) + "; PRAGMA wal_checkpoint(TRUNCATE)") != SQLITE_OK)
        _exit(10);
      const rlim_t limit = fs::file_size(file_);
      // Pages past the file's end, in the log only.
      if (exec(db, rows(401, 440)) != SQLITE_OK) _exit(11);
      other = open(gathered_wal_vfs());
      if (c.reader && (exec(other, "BEGIN") != SQLITE_OK || text(other, "SELECT count(*) FROM t") != "440")) _exit(12);
      if (exec(db, rows(441, 500)) != SQLITE_OK) _exit(13);
      const bool closes = std::string(c.mode) == "CLOSE";
      if (closes) sqlite3_close(other);
      if (!c.reader && !closes)
        on_checkpoint_write_for_tests([] {
          static bool tried = false;
          if (!tried && exec(other, "INSERT INTO u VALUES (1)") == SQLITE_OK) ++other_commits;
          tried = true;
        });
      const auto before = gathered_wal_counts();
      signal(SIGXFSZ, SIG_IGN);
      rlimit small{limit, RLIM_INFINITY};
      setrlimit(RLIMIT_FSIZE, &small);
      if (closes) {
        sqlite3_close(db);
        const auto after = gathered_wal_counts();
        _exit((after.copy_gathered - before.copy_gathered > after.copy_written - before.copy_written) == below_api()
                  ? 0
                  : 8);
      }
      const int rc = sqlite3_wal_checkpoint_v2(
          db, nullptr, std::string(c.mode) == "FULL" ? SQLITE_CHECKPOINT_FULL : SQLITE_CHECKPOINT_PASSIVE, nullptr,
          nullptr);
      small.rlim_cur = RLIM_INFINITY;
      setrlimit(RLIMIT_FSIZE, &small);
      on_checkpoint_write_for_tests(nullptr);
      int code = rc != SQLITE_OK ? 0 : 1;
      // Only a copy that holds the write lock to the log's end (or has the
      // database alone) gathers.
      const auto after = gathered_wal_counts();
      const bool gathers = below_api() && std::string(c.mode) == "FULL" && !c.reader;
      if ((after.copy_gathered - before.copy_gathered > after.copy_written - before.copy_written) != gathers) code |= 8;
      if (text(db, "SELECT count(*) FROM t") != "500") code |= 2;
      if (c.reader) exec(other, "COMMIT");
      sqlite3_close(other);
      if (exec(db, "PRAGMA wal_checkpoint(TRUNCATE)") != SQLITE_OK) code |= 4;
      sqlite3_close(db);
      _exit(code | (other_commits << 4));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    EXPECT_EQ(code & 15, 0) << "the checkpoint did not fail (1), the next statement failed (2), the last "
                               "checkpoint failed (4), or the copy's writes were gathered where they may not be (8): "
                            << code;
    if (!c.reader && std::string(c.mode) != "CLOSE") {
      // (The commit is made from the VFS's writes: none without it.)
      EXPECT_EQ(code >> 4, below_api() && std::string(c.mode) != "FULL" ? 1 : 0) << "commits during the copy";
    }
    sqlite3* db = open(nullptr);
    EXPECT_EQ(text(db, digest_sql()), committed);
    EXPECT_EQ(text(db, "SELECT count(*) FROM u"), std::to_string(code >> 4));
    EXPECT_EQ(text(db, "PRAGMA integrity_check"), "ok");
    sqlite3_close(db);
  }
}

}  // namespace
