// When the write-ahead log is copied into the database file: small logs
// wait, logs of a thousand pages are copied by the commit, large ones
// beside it; a connection's checkpoints end before it does.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "../sqlite/wal_checkpoints.h"

namespace {

using orvane::geodatabase::detail::WalCheckpoints;
namespace fs = std::filesystem;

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
  void run(const std::string& sql) { ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
  // One transaction that writes about `pages` pages.
  void commit_pages(int pages) { run("INSERT INTO t VALUES (zeroblob(" + std::to_string(pages * 4096LL) + "))"); }
  long long pages_in_file() { return static_cast<long long>(fs::file_size(file_)) / 4096; }

  std::string dir_, file_;
  sqlite3* db_ = nullptr;
};

TEST_F(WalCheckpointsTest, SmallLogsWaitLargerOnesAreCopiedByTheCommitTheLargestBesideIt) {
  WalCheckpoints checkpoints(db_, file_);
  const long long at_start = pages_in_file();
  commit_pages(10);
  EXPECT_EQ(pages_in_file(), at_start);  // left in the log
  commit_pages(2000);
  EXPECT_GE(pages_in_file(), at_start + 2010);  // copied before the commit returned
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

}  // namespace
