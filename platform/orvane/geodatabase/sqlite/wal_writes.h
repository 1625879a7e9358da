// Gathering the writes of a write-ahead log into large writes.
//
// SQLite writes each frame of the log as two writes, its 24-byte header and
// its page, so frames straddle the pages of the operating system's cache. A
// large transaction (a file of a gigabyte stored as BLOBs) then makes half a
// million small writes that cost more than their bytes, and the sync at the
// commit has as many scattered pages to write out. The VFS here is the
// default one, except that writes to a log that follow each other are
// gathered in a buffer and written as one. So are the writes of a
// savepoint's journal (SQLite keeps there, in the same two writes each, the
// pages that a savepoint would put back), which is read only to roll back.
//
// The buffer goes to the file before anything else is done with the file (a
// read, a sync, its size, a truncation, a file control), when a write does
// not follow on, and with every frame that commits a transaction (the
// frames that follow it in the same commit included), so that whatever
// another connection may read of the log is in the file, whatever the
// synchronous level. What the buffer holds otherwise belongs to a
// transaction not yet committed, which a crash loses in any case. The
// buffer never outlives the transaction's write lock: what a rolled-back
// transaction left there goes to the file before the lock is released, so
// the log is then as the default VFS would have left it, and nothing is
// written later over what another connection commits. A log whose write
// lock cannot be seen (its database file not of this VFS) is not gathered.
// A write that fails in the buffer's write is reported by the call that
// wrote the buffer out, and the transaction then fails as on any failed
// write.
//
// A checkpoint, which copies pages from the log into the database file in
// the order of their page numbers, reads the log ahead in large pieces
// where its reads follow each other. Its writes to the database file are
// gathered in the same way as the log's (pages that follow each other go in
// one write) where the copy surely ends in a truncation and sync of the
// file: its connection holds the log's write lock and no reader holds the
// copy back, or it has the database alone. SQLite tells the file when the
// copy starts and ends (file controls); the pages are all in the file when
// it ends, before SQLite truncates and syncs the file and counts them as
// copied, and a write of them that fails then fails the truncation, so that
// they are not counted. (A copy that may end short of the log's end counts
// its pages without a sync: its writes go out as the default VFS makes
// them.) No connection reads those pages from the database file before
// then, and this one reads its own writes (every read of the file writes
// the buffer out first).
//
// The VFS relies on how SQLite lays out and writes its log and its index,
// not on its API: it is there only where below_api_allowed() (below_api.h);
// else connections open on the default VFS and write as it does.
#pragma once

namespace orvane::geodatabase::detail {

// The VFS's name, registered on the first call (not as the default); null,
// the default VFS, where below_api_allowed() refuses (below_api.h).
const char* gathered_wal_vfs();

// Frame writes gathered in the buffer so far in this process, the writes
// made of them, and the buffers still holding frames when a transaction's
// writes ended (one rolled back; never one committed) (for tests).
struct GatheredWalCounts {
  long long gathered = 0;
  long long written = 0;
  long long late = 0;
  long long journal_gathered = 0;  // the same for savepoints' journals
  long long journal_written = 0;
  long long copy_gathered = 0;  // the same for checkpoints' writes to database files
  long long copy_written = 0;
  long long log_reads = 0;         // reads of the log made by checkpoints
  long long log_reads_served = 0;  // checkpoints' reads served from a piece read ahead
};
GatheredWalCounts gathered_wal_counts();

// Calls `hook(arg)` once, on this thread, when a checkpoint through this
// VFS has copied its pages into a database file and SQLite is about to sync
// the file (every page copied is in the file then); nullptr for none.
void before_copy_sync_on_this_thread(void (*hook)(void*), void* arg);

// Called after each write of a checkpoint's pages into a database file,
// gathered or not (for tests that stop a process, or commit, in the middle
// of a checkpoint); nullptr for none.
void on_checkpoint_write_for_tests(void (*hook)());

}  // namespace orvane::geodatabase::detail
