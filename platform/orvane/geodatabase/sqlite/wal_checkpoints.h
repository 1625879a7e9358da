// When the write-ahead log is copied into the database file.
//
// SQLite copies the log after each commit once it holds 1,000 pages (its
// automatic checkpoint), in the committing call. A commit of a large write
// (a file of a gigabyte stored as BLOBs) would then copy all of it before the
// call returns, which doubles the time of the write, although the commit is
// complete and durable once the log is synced. A log of kBackgroundPages or
// more is therefore copied on a thread of its own, through a connection of
// its own, while the writer goes on; smaller logs are copied as SQLite does,
// in the committing call (through that connection, while the thread is idle).
//
// A save copies the log too, so that the database file alone holds what was
// saved when the save returns. The copy runs on that thread (through the
// same connection, kept open until the writer's closes), and the save
// waits until every page it takes is in the file; the sync of the file that
// ends the copy (the commit itself is durable already: its log was synced)
// then goes on beside the caller, and SQLite counts the pages as copied only
// once it is done. A copy of a large log under way stands for the save's.
//
// The connection's next write waits for the save's copy to end: a write
// that starts before SQLite has counted the pages as copied could not
// start the log over, which would then grow by every transaction until a
// later checkpoint copies it all.
//
// A connection waits for its copy to end before it closes, and a save for
// the previous save's copy to end before it starts one, so that no copy
// outlives the connection that asked for it (a process forked meanwhile
// does not wait: the thread is not in it; it copies for itself). A fork
// waits for the copies running in the process to end, and starts no new
// one until it is done: a copy holds the log's write lock until its sync
// ends, and the child would otherwise keep it for a thread it lacks.
//
// No copy runs beside a commit that starts the log over. SQLite (up to
// 3.51.2) has a checkpoint read the log index's header before it looks how
// much of the log is in the database file. Where another checkpoint has
// just copied the whole log, a writer that began on it starts the log over
// at its commit; a checkpoint that read the header before that and looks
// after it copies the new frames by the old log's length, and counts that
// length as copied, so that the commits written into it later are neither
// read nor ever copied (or, where the writer writes while it copies, it
// copies pages to the wrong places). A copy that holds the write lock has
// no such writer beside it, but a connection that waits for no writer
// copies as a passive checkpoint does whenever one holds the lock. So each
// copy runs inside a read transaction of a connection of its own (the
// guard), begun before the copy: a reader that reads the log keeps every
// writer from starting it over, and a reader that finds the log all copied
// (it then reads the file alone) keeps the copy from copying anything.
// Copies of one file, through any connection of this process or another,
// also take turns on a lock of their own (a byte of the file's lock file,
// locks.h), waiting up to the busy timeout, so that a save's copy comes
// after one under way rather than being turned away by SQLite.
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <atomic>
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

  // Copies the log into the database file after a save and returns once
  // the file holds the pages copied, or at once while a copy of a large log
  // runs. False where no copy could be asked for (no thread, or a forked
  // process): the caller then copies with copy_here().
  bool copy_for_save();
  // Copies the log on the caller's thread, as a commit of kSyncPages does,
  // where no copy runs on the thread; false where none was made.
  bool copy_here();
  // Waits while a save's copy still runs (before the connection writes).
  void before_write() const;
  // True while a copy runs on the thread.
  bool copying() const;
  // Waits until no copy runs.
  void wait() const;
  // How many copies of large logs, and how many saves' copies, were started
  // on the thread (for tests).
  int background_copies() const;
  int save_copies() const;

 private:
  // Shared with the thread, which ends a moment after it reports idle.
  struct State {
    std::string file;
    std::mutex mutex;
    std::condition_variable changed;
    bool running = false;
    bool again = false;   // a large commit came while a copy ran
    std::atomic<bool> saving{false};  // the copy running is a save's (set under the lock)
    bool in_file = false; // the save's copy is in the file, or it has ended
    bool ran = false;     // the save's copy ran
    int started = 0;
    int saves = 0;
    sqlite3* copier = nullptr;  // the thread's connection, opened by its first copy
    sqlite3* guard = nullptr;   // the reader around each copy, opened with it
    pid_t copier_owner = 0;     // the process that opened them (a forked one opens its own)
    int lock_file = -1;         // the file's lock file, for the copies' lock
    pid_t lock_owner = 0;       // the process that opened it (a forked child shares its locks)
  };
  static int on_commit(void* self, sqlite3* db, const char* schema, int pages);
  static void run(const std::shared_ptr<State>& state, bool save);
  static bool copy(State& state, bool save);
  static bool open_copier(State& state);  // false where it cannot be opened
  // One checkpoint of the file through the copier, with the copies' lock
  // held and inside the guard's read transaction: SQLite's answer, or -1
  // where another copy held the lock for all of the busy timeout, or
  // SQLITE_BUSY where the guard could not begin.
  static int checkpoint(State& state, int mode, int* log, int* copied);
  static void copied_into_file(void* state);
  void copy_in_background();
  bool start(bool save);
  // Count the copies running in the process, which a fork waits for.
  static void copy_begins();
  static void copy_ends();

  sqlite3* db_;
  pid_t owner_;
  std::shared_ptr<State> state_;
  // The last copy's thread, joined before the next starts and on close, so
  // that no thread still runs this library's code once its owner is gone.
  std::thread thread_;
};

}  // namespace orvane::geodatabase::detail
