// Writes of the write-ahead log gathered into large writes: what one
// connection commits, another reads at once, at every synchronous level;
// the frames of a large transaction leave in few writes; pages read back
// within the transaction are the ones written; a write that fails when the
// buffer goes out fails the commit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "../sqlite/wal_writes.h"

namespace {

using orvane::geodatabase::detail::gathered_wal_counts;
using orvane::geodatabase::detail::gathered_wal_vfs;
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
  static int exec(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }
  static void run(sqlite3* db, const std::string& sql) { ASSERT_EQ(exec(db, sql), SQLITE_OK) << sqlite3_errmsg(db); }
  static std::string text(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    std::string out;
    if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0))
      out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return out;
  }
  // Rows 1..n with values of `bytes` bytes made from the key and `salt`.
  static std::string insert_rows(int n, int bytes, int salt) {
    return "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " + std::to_string(n) +
           ") INSERT OR REPLACE INTO t SELECT i, replace(hex(zeroblob(" + std::to_string(bytes / 2) +
           ")), '0', 'a') || ':' || (i * 1000 + " + std::to_string(salt) + ") FROM c";
  }
  static std::string digest_sql() {
    return "SELECT count(*) || ' ' || sum(length(v)) || ' ' || sum(substr(v, instr(v, ':') + 1)) FROM t";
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
  EXPECT_GT(after.gathered - before.gathered, 6000);  // two per frame
  EXPECT_LT((after.written - before.written) * 20, after.gathered - before.gathered);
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

}  // namespace
