// Schema locks of tables, shared between connections in this process and in
// others.
//
// Choice: open-file-description locks (Linux F_OFD_SETLK) on a lock file
// beside the database ("<database file>.locks", created on first use, empty,
// never removed). Each connection opens the lock file once, so each has its
// own open file description: its locks conflict with those of every other
// connection, in this process or another, and vanish with the connection or
// the process (no stale locks after a crash). A table's lock is one byte of
// the lock file at an offset taken from a 62-bit hash of the table's
// letter-case-folded name; a shared lock is a read lock on that byte, an
// exclusive lock a write lock. Read locks coexist; a write lock needs the
// byte free of every other connection's locks.
//
// The database file itself is never opened by this code: closing a second
// descriptor of it would drop SQLite's own POSIX locks.
//
// When the lock file cannot be opened (a read-only folder), locks are kept
// for this connection only: nothing else can change that workspace anyway.
//
// The byte at kCheckpointLockByte, beyond every table's, is the lock that
// the copies of the log into the database take turns on (wal_checkpoints.h).
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "orvane/com/types.h"

namespace orvane::geodatabase::detail {

// The lock file beside a database file.
inline std::string lock_file_for(const std::string& database_file) { return database_file + ".locks"; }
constexpr long long kCheckpointLockByte = 1LL << 62;

class SchemaLocks {
 public:
  explicit SchemaLocks(std::string lock_file) : lock_file_(std::move(lock_file)) {}
  ~SchemaLocks();
  SchemaLocks(const SchemaLocks&) = delete;
  SchemaLocks& operator=(const SchemaLocks&) = delete;

  // One more user of the table on this connection (a table object); the
  // first takes the shared lock. Throws ORV_E_SCHEMA_LOCK_CONFLICT when
  // another connection holds the exclusive lock.
  void acquire(std::u16string_view table);
  // One user fewer; the last one gives every lock on the table up.
  void release(std::u16string_view table);
  // Exclusive (true) or back to shared (false). Throws
  // ORV_E_SCHEMA_LOCK_CONFLICT when another connection holds a lock.
  void set_exclusive(std::u16string_view table, bool exclusive);
  bool exclusive(std::u16string_view table) const;
  // Whether another connection holds the exclusive lock.
  bool exclusive_elsewhere(std::u16string_view table);

  // Runs `body` with the exclusive lock, taken for the call when this
  // connection does not hold it already, and given back afterwards.
  template <typename Body>
  void with_exclusive(std::u16string_view table, Body&& body) {
    bool had = exclusive(table);
    if (!had) {
      acquire(table);
      try {
        set_exclusive(table, true);
      } catch (...) {
        release(table);
        throw;
      }
    }
    try {
      body();
    } catch (...) {
      if (!had) release_exclusive_use(table);
      throw;
    }
    if (!had) release_exclusive_use(table);
  }

 private:
  struct State {
    int users = 0;
    bool exclusive = false;
  };
  void release_exclusive_use(std::u16string_view table);
  bool lock_byte(std::u16string_view table, short type);  // false: conflict
  void unlock_byte(std::u16string_view table);
  bool open_file();

  std::string lock_file_;
  int fd_ = -1;
  bool tried_ = false;
  std::map<std::u16string, State> tables_;  // by folded name
};

}  // namespace orvane::geodatabase::detail
