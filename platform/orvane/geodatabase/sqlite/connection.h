// One open local workspace: the SQLite connection, its edit state, its
// schema cache and its schema locks. Workspace objects, tables, rows and
// cursors share a Connection through shared_ptr; the factories keep weak
// references so that opening a path again reuses the open connection.
//
// NOTES ON EDITING
//
// (1) Outside an edit session every write is committed on its own: one
//     statement in SQLite's autocommit mode, or several statements inside
//     a WriteScope (BEGIN IMMEDIATE ... COMMIT).
// (2) StartEditing runs BEGIN (deferred: no lock until the first write).
//     StopEditing(save) runs COMMIT, StopEditing(discard) ROLLBACK.
// (3) An edit operation is the savepoint "orvane_operation"; at most one is
//     open. Stop releases it, Abort rolls back to it and releases it.
// (4) Inside a session, a write of several statements runs inside the
//     savepoint "orvane_write" (a WriteScope), so that a failing write
//     leaves the session as it was.
// (5) After anything is rolled back, the schema cache is dropped: the
//     rolled-back statements may have changed tables or metadata.
// (6) SQLite may end a transaction by itself after some failures (a full
//     disk, an I/O error). check_invariants() notices that the connection is
//     back in autocommit mode and resets the edit state to match.
//
// (7) Concurrency: the database runs in SQLite's write-ahead-log mode, so
//     readers (and idle edit sessions) never block a writer and a writer
//     never blocks readers; one connection writes at a time. A connection
//     that finds another one writing waits up to the busy timeout, then
//     fails with ORV_E_BUSY and its own state is unchanged. An edit session
//     takes the write lock at its first write: since nothing is written
//     yet, its transaction starts again as BEGIN IMMEDIATE, which waits
//     (SQLite cannot wait for a transaction that has read already to become
//     a writer, and one that read before another connection committed could
//     not write at all). Only while a search of the session is still being
//     read does the write go on in the session's snapshot; it then fails at
//     once when another connection writes or has written meanwhile, and the
//     message says that the session has to start again. After a saved edit
//     session the log is copied into the database file (a checkpoint
//     that waits for no reader), so that the file on its own is up to date whenever no
//     one else is reading; SQLite folds the log in when the last connection
//     closes. The copy runs on a thread of the connection's, and the save
//     returns once the copied pages are in the file, while the sync that
//     ends the copy goes on until the connection's next write. A log of a
//     large write is copied on that
//     thread at its commit, and the connection waits for the copies before
//     it closes (wal_checkpoints.h). (Write-ahead logs need a local file
//     system.)
// (8) A session that adds many pages (a large file stored as BLOBs) would
//     write each twice: into the log, then into the database file. Asked to
//     (write_next_session_once), StartEditing has it write the file once,
//     with a rollback journal (TRUNCATE, synced as the log is: a kill or a
//     crash leaves the file as before the session or with all of it), and
//     the session's end goes back to the log. Only where no other
//     connection, of any process, has the file open: SQLite leaves the log
//     only then, copying what is left of it under the file's exclusive
//     lock, so that no copy of the log can run beside it. Readers that open
//     the file meanwhile see it as before the session until it commits,
//     but while the session writes into the file (from the first pages the
//     page cache spills until the commit) they wait for it up to their busy
//     timeout; a reader still reading then makes the writer wait as long.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "locks.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/factory.h"
#include "schema_sql.h"
#include "sqlite.h"
#include "wal_checkpoints.h"

namespace orvane::geodatabase::detail {

// See workspace_objects.h; freed in cursors.cpp.
struct InsertCursorMemory;
struct InsertCursorMemoryDeleter {
  void operator()(InsertCursorMemory* memory) const noexcept;
};
using SpareInsertMemory = std::unique_ptr<InsertCursorMemory, InsertCursorMemoryDeleter>;

class Connection {
 public:
  // Opens the workspace at `path` (the .mdb file or the .gdb folder).
  // Throws ORV_E_WORKSPACE_NOT_FOUND, ORV_E_NOT_A_WORKSPACE, ... With a
  // `refusal`, the file is opened read-only (SQLite itself refuses every
  // change) and every write fails at once with E_ACCESSDENIED and that text.
  static std::shared_ptr<Connection> open(LocalKind kind, const std::u16string& path,
                                          const std::string& refusal = {});
  // Makes a new workspace at `path` and opens it. Throws
  // ORV_E_WORKSPACE_EXISTS when something is there.
  static std::shared_ptr<Connection> create(LocalKind kind, const std::u16string& path);

  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  LocalKind kind() const { return kind_; }
  const std::u16string& path() const { return path_; }  // as opened
  const std::string& database_file() const { return db_file_; }
  sqlite3* db() const { return db_; }
  bool read_only() const { return read_only_; }
  // Fails with ORV_E_READ_ONLY for a workspace that cannot be written (or
  // E_ACCESSDENIED for one opened read-only on request); else makes the
  // file ready for its first write (see prepare_for_writing).
  void require_writable();

  // ---- editing (see the notes above)
  bool editing() const { return editing_; }
  bool in_operation() const { return in_operation_; }
  void start_editing();
  void stop_editing(bool save);
  void start_operation();
  void stop_operation();
  void abort_operation();
  bool has_edits() const;
  // Changes whenever an edit session starts or ends and when an edit
  // operation is aborted: what was buffered before belongs to none of the
  // later transactions.
  std::uint64_t edit_epoch() const { return edit_epoch_; }
  void check_invariants();
  // Asks that the next edit session write once (note 8); off again when it
  // starts, or with `on` false.
  void write_next_session_once(bool on) { write_once_asked_ = on; }
  // Whether the open edit session writes once.
  bool writing_once() const { return write_once_; }

  // ---- schemas
  // The schema of a table or feature class by name (letter case ignored);
  // null when there is none. Cached until a schema change is seen.
  SchemaPtr find_schema(std::u16string_view name);
  SchemaPtr schema(std::u16string_view name);  // throws ORV_E_DATASET_NOT_FOUND
  // Drops the cache (after this connection changed a table or metadata).
  void schema_changed();
  std::uint64_t generation() const { return generation_; }

  // Names of the tables and feature classes, in name order.
  std::vector<std::u16string> dataset_names(bool feature_classes);

  SchemaLocks& locks() { return locks_; }

  // A prepared statement kept for the connection's life (hot paths).
  Statement& cached(const std::string& sql);

  // The memory the last buffered insert cursor gave back (null: none),
  // for the next one to take. One cursor's worth at most is kept.
  SpareInsertMemory& spare_insert_memory() { return spare_insert_memory_; }

  // Whether the page cache has room for `bytes` more of pages beside what
  // it holds, its changed pages being let grow to kSessionCacheBytes (see
  // set_session_cache_bytes) for the rest of the edit session before any
  // is written out; false outside an edit session that writes the log,
  // and where there is not that much room (the cache is then as it was).
  // A write in a savepoint of the session that makes its room so (the rows
  // of an insert cursor's flush) writes out no page that was changed
  // before the savepoint began: the savepoint would keep a copy of each of
  // those in its journal. The cache is as before once the session ends.
  bool session_cache_room(std::uint64_t bytes);
  static constexpr std::uint64_t kSessionCacheBytes = std::uint64_t{64} << 20;

 private:
  Connection(LocalKind kind, std::u16string path, std::string db_file);
  void open_database(bool create);
  // Before the first write: the metadata tables (when the file lacks them)
  // and the write-ahead log. Opening a file only to read it leaves it as it
  // is. Runs outside a transaction only: StartEditing and every write
  // outside an edit session come here first.
  void prepare_for_writing();
  // Drops the temporary stand-ins of the metadata tables once the file has
  // the real ones.
  void drop_standins();
  // The first write of an edit session: see note 7.
  void take_write_lock();
  // Leaves the log for a rollback journal where no other connection has
  // the file open (note 8); false where it stays in the log.
  bool enter_rollback_journal();
  // Back to the log after a session that wrote once.
  void leave_rollback_journal();
  std::string journal_mode();
  SchemaPtr load_schema(std::u16string_view name);
  void drop_after_rollback();
  // The page cache's spill threshold back to what it was before
  // session_cache_room raised it.
  void restore_cache_size() noexcept;

  LocalKind kind_;
  std::u16string path_;
  std::string db_file_;
  sqlite3* db_ = nullptr;
  bool read_only_ = false;
  std::string refusal_;  // why writes are refused, when opened read-only on request
  bool write_ready_ = false;
  bool standins_ = false;
  bool editing_ = false;
  bool in_operation_ = false;
  bool write_once_asked_ = false;
  bool write_once_ = false;  // the session writes the file with a rollback journal
  std::int64_t changes_at_start_ = 0;
  std::uint64_t edit_epoch_ = 0;
  std::int64_t changes_at_operation_ = 0;
  std::uint64_t generation_ = 1;
  int schema_version_ = -1;
  std::map<std::u16string, SchemaPtr> schemas_;  // by folded name
  std::map<std::string, std::unique_ptr<Statement>> statements_;
  SchemaLocks locks_;
  std::unique_ptr<WalCheckpoints> checkpoints_;
  // The waits for other connections' locks, told to an observer a test set
  // when the connection was opened (set_lock_wait_observer); else none.
  struct ObservedWaits;
  std::unique_ptr<ObservedWaits> observed_waits_;
  SpareInsertMemory spare_insert_memory_;
  bool cache_grown_ = false;        // session_cache_room let the cache grow for this session
  std::int64_t spill_before_ = -1;  // PRAGMA cache_spill before it raised it (-1: it did not)
};

// The most Connection::session_cache_room lets a session's cache hold:
// kSessionCacheBytes, unless a test sets another bound (0: never any room).
void set_session_cache_bytes(std::uint64_t bytes);

// Several statements as one write: inside an edit session a savepoint,
// outside BEGIN IMMEDIATE ... COMMIT. Destroyed without commit(), it rolls
// back. A schema change marks the scope so that the cache is dropped.
class WriteScope {
 public:
  explicit WriteScope(Connection& c);
  ~WriteScope();
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;
  void commit();

 private:
  Connection& c_;
  bool savepoint_;
  bool done_ = false;
};

// Current time of the server clock (set_server_clock).
DATE server_now();
int busy_timeout_ms();

}  // namespace orvane::geodatabase::detail
