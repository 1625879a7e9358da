// When the write-ahead log is copied into the database file.
//
// SQLite copies the log after each commit once it holds 1,000 pages (its
// automatic checkpoint), in the committing call. A commit of a large write
// (a file of a gigabyte stored as BLOBs) would then copy all of it before the
// call returns, which doubles the time of the write, although the commit is
// complete and durable once the log is synced. A log of kBackgroundPages or
// more is therefore copied on a thread of its own, through a connection of
// its own, while the writer goes on; smaller logs are copied as SQLite does.
// A connection waits for its copy to end before it closes, so that no copy
// outlives the connection that asked for it (a process forked meanwhile
// does not wait: the thread is not in it).
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace orvane::geodatabase::detail {

class WalCheckpoints {
 public:
  static constexpr int kSyncPages = 1000;          // SQLite's automatic checkpoint
  static constexpr int kBackgroundPages = 16384;   // 64 MiB of 4 KiB pages

  // Takes over the automatic checkpoint of `db`, the connection to `file`.
  WalCheckpoints(sqlite3* db, std::string file);
  ~WalCheckpoints();  // waits for a copy that is running
  WalCheckpoints(const WalCheckpoints&) = delete;
  WalCheckpoints& operator=(const WalCheckpoints&) = delete;

  // True while a copy runs on the thread (the connection's own checkpoint
  // after a saved edit session then has nothing to do).
  bool copying() const;
  // Waits until no copy runs.
  void wait() const;
  // How many copies were started on the thread (for tests).
  int background_copies() const;

 private:
  // Shared with the thread, which ends a moment after it reports idle.
  struct State {
    std::string file;
    std::mutex mutex;
    std::condition_variable idle;
    bool running = false;
    bool again = false;  // a large commit came while a copy ran
    int started = 0;
  };
  static int on_commit(void* self, sqlite3* db, const char* schema, int pages);
  static void run(const std::shared_ptr<State>& state);
  void copy_in_background();

  sqlite3* db_;
  pid_t owner_;
  std::shared_ptr<State> state_;
  // The last copy's thread, joined before the next starts and on close, so
  // that no thread still runs this library's code once its owner is gone.
  std::thread thread_;
};

}  // namespace orvane::geodatabase::detail
