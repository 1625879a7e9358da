// Writes of the write-ahead log gathered into large writes (see wal_writes.h).
#include "wal_writes.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "below_api.h"
#include "database_descriptors.h"
#include "wal_index.h"

namespace orvane::geodatabase::detail {
namespace {

// The default VFS writes at most 128 KiB - 1 bytes in one call (it masks
// the count); the buffer stays below that.
constexpr int kBufferBytes = 124 << 10;
constexpr int kLogHeaderBytes = 32;
constexpr int kFrameHeaderBytes = 24;
// A checkpoint reads the log ahead in pieces of this size, in up to
// kReadStreams places at once; the default VFS's reads take no more than
// its writes.
constexpr int kReadAheadBytes = kBufferBytes;
static_assert(kBufferBytes < (128 << 10) && kReadAheadBytes < (128 << 10));
constexpr int kReadStreams = 4;

std::atomic<long long> g_gathered{0};
std::atomic<long long> g_written{0};
std::atomic<long long> g_late{0};
std::atomic<long long> g_journal_gathered{0};
std::atomic<long long> g_journal_written{0};
std::atomic<long long> g_copy_gathered{0};
std::atomic<long long> g_copy_written{0};
std::atomic<long long> g_log_reads{0};
std::atomic<long long> g_log_reads_served{0};
std::atomic<void (*)()> g_copy_written_hook{nullptr};
thread_local void (*t_copy_synced_hook)(void*) = nullptr;
thread_local void* t_copy_synced_arg = nullptr;

// Laid out as SQLite's files are: the base first; the default VFS's own
// file follows this struct in the same allocation.
//
// A log is linked to its database file: SQLite takes and releases the log's
// write lock on the database file (xShmLock), and the buffer is written out
// before that lock goes, so that it never holds anything once another
// connection may write the log.
struct alignas(8) GatheredFile {
  sqlite3_file base;
  sqlite3_file* real;
  bool log;               // writes are gathered
  bool journal;           // a savepoint's journal: writes gathered, nothing else to watch
  bool through;           // within a commit: every write goes out at once
  bool checkpoint;        // a database file within a checkpoint: its log is read ahead
  bool copying;           // ... and its writes are gathered
  bool copied;            // a database file whose checkpoint copied its pages, not yet synced
  bool write_lock;        // a database file whose connection holds its log's write lock
  int lock;               // of a database file: the level of its lock
  const volatile std::uint32_t* index;  // of a database file: the first region of its log's index, once mapped
  int failed;             // a write of the checkpoint's buffer that failed, not yet reported
  unsigned char* buffer;  // kBufferBytes, made on the first gathered write
  sqlite3_int64 start;    // the file offset of buffer[0]
  int used;
  int frame_bytes;        // of the log's frames; 0 until known in this transaction
  GatheredFile* wal;      // of a database file: its open log
  GatheredFile* db;       // of a log: its database file
  // A log read within a checkpoint of its database file: the places it is
  // read in, each with its piece read ahead (in `ahead`, kReadStreams
  // pieces of kReadAheadBytes, made on the first such read), and the log's
  // size when the checkpoint began to read it.
  struct Stream {
    sqlite3_int64 start;     // of the piece
    int used;                // bytes in the piece
    sqlite3_int64 last_end;  // the end of the last read here; 0 for none
    unsigned last_use;
  };
  unsigned char* ahead;
  Stream streams[kReadStreams];
  unsigned reads;
  sqlite3_int64 log_size;
};

sqlite3_vfs* g_base = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods[3];  // by the version of the default VFS's files

GatheredFile* of(sqlite3_file* file) { return reinterpret_cast<GatheredFile*>(file); }
const sqlite3_io_methods* real_methods(sqlite3_file* file) { return of(file)->real->pMethods; }

std::atomic<long long>& gathered_count(const GatheredFile* f) {
  return f->journal ? g_journal_gathered : f->copying ? g_copy_gathered : g_gathered;
}

int write_out(GatheredFile* f) {
  if (f->used == 0) return SQLITE_OK;
  const int n = f->used;
  f->used = 0;  // after a failure the transaction fails: its bytes go
  (f->journal ? g_journal_written : f->copying ? g_copy_written : g_written).fetch_add(1, std::memory_order_relaxed);
  const int rc = f->real->pMethods->xWrite(f->real, f->buffer, n, f->start);
  if (auto hook = g_copy_written_hook.load(); f->copying && hook) hook();
  return rc;
}

// Whether a checkpoint that begins to copy into database file `f` will
// surely truncate and sync the file before it counts the pages as copied
// (SQLite does so only when the copy reaches the end of the log, as the
// log's index says when the copy ends), so that a gathered write that fails
// when the copy ends is heard of in time. So it is when the connection
// holds the log's write lock (no other connection can add to the log) and
// the copy goes to the last frame (no reader holds it back), or when it has
// the database alone (the file locked exclusively, as the last connection
// to close does, or the log's index in its own memory). Otherwise the pages
// are written as the default VFS writes them.
bool copy_ends_in_sync(const GatheredFile* f) {
  if (!f->index || f->lock == SQLITE_LOCK_EXCLUSIVE) return true;
  return f->write_lock && checkpoint_reaches_log_end(f->index);
}

// The buffer written out, or the failure of an earlier write of a
// checkpoint's pages that SQLite has not heard of (it ignores what the
// file control that ends the copy returns).
int flush(GatheredFile* f) {
  if (f->failed != SQLITE_OK) {
    const int rc = f->failed;
    f->failed = SQLITE_OK;
    f->used = 0;
    return rc;
  }
  return write_out(f);
}

void forget_read_ahead(GatheredFile* log) {
  if (!log) return;
  for (GatheredFile::Stream& s : log->streams) s = GatheredFile::Stream{};
  log->log_size = 0;
}

// The commit field of a frame header (the database size after the commit,
// big-endian; 0 in the other frames).
bool commits(const void* header) {
  const auto* b = static_cast<const unsigned char*>(header);
  return (b[4] | b[5] | b[6] | b[7]) != 0;
}

std::uint32_t big_endian(const unsigned char* b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

// The frame size a log header gives (its page size plus the frame header),
// or 0 where the header is not one SQLite would write.
int frame_bytes_of(const unsigned char* header) {
  const std::uint32_t magic = big_endian(header);
  const std::uint32_t page = big_endian(header + 8);
  if ((magic & ~1u) != 0x377f0682u || page < 512 || page > 65536 || (page & (page - 1)) != 0) return 0;
  return static_cast<int>(page) + kFrameHeaderBytes;
}

// The end of a transaction's writes to the log (the write lock goes, or
// the database file's lock is lowered): what is left in the buffer belongs
// to a transaction rolled back, and goes to the file while no other
// connection can write there, just as the default VFS would have written
// it. The next transaction learns the frame size anew.
void end_of_writes(GatheredFile* wal) {
  if (wal->used > 0) {
    g_late.fetch_add(1, std::memory_order_relaxed);
    write_out(wal);  // the transaction is over: a failure changes nothing committed
  }
  wal->through = false;
  wal->frame_bytes = 0;
}

int x_close(sqlite3_file* file) {
  GatheredFile* f = of(file);
  // Every transaction ended before the close, and took its bytes with it;
  // none are written here, where no lock may be held. (A savepoint's
  // journal is deleted as it closes.)
  f->used = 0;
  std::free(f->buffer);
  f->buffer = nullptr;
  std::free(f->ahead);
  f->ahead = nullptr;
  if (f->db) f->db->wal = nullptr;
  if (f->wal) f->wal->db = nullptr;
  forget_descriptor(file);
  return real_methods(file)->xClose(f->real);
}

// A checkpoint reads the pages of the log's frames in the order of their
// page numbers. The frames of one commit are in that order too, so that
// its reads follow each other through each commit's frames, or skip a
// superseded frame or two, and go back and forth between commits where
// their pages mingle. A read that follows one of the last few places read
// is served from a piece read ahead there; a read elsewhere, which a piece
// would mostly waste, is read alone and starts a place of its own. The
// frames a checkpoint copies are committed and synced, and no connection
// writes over them while it runs; the pieces are forgotten when the
// checkpoint ends and on any write to the log through this file.
int read_log_in_checkpoint(GatheredFile* f, void* data, int amount, sqlite3_int64 offset) {
  const sqlite3_int64 end = offset + amount;
  ++f->reads;
  GatheredFile::Stream* oldest = &f->streams[0];
  GatheredFile::Stream* follows = nullptr;
  for (int i = 0; i < kReadStreams; ++i) {
    GatheredFile::Stream& s = f->streams[i];
    if (s.used > 0 && offset >= s.start && end <= s.start + s.used) {
      std::memcpy(data, f->ahead + std::size_t{kReadAheadBytes} * i + (offset - s.start),
                  static_cast<std::size_t>(amount));
      s.last_end = end;
      s.last_use = f->reads;
      g_log_reads_served.fetch_add(1, std::memory_order_relaxed);
      return SQLITE_OK;
    }
    if (s.last_end > 0 && offset >= s.last_end && offset - s.last_end <= 4 * sqlite3_int64{amount}) follows = &s;
    if (s.last_use < oldest->last_use) oldest = &s;
  }
  GatheredFile::Stream& s = follows ? *follows : *oldest;
  s.used = 0;
  s.last_end = end;
  s.last_use = f->reads;
  g_log_reads.fetch_add(1, std::memory_order_relaxed);
  if (follows && amount < kReadAheadBytes / 4) {
    if (f->log_size == 0 && f->real->pMethods->xFileSize(f->real, &f->log_size) != SQLITE_OK) f->log_size = -1;
    const sqlite3_int64 piece = std::min<sqlite3_int64>(kReadAheadBytes, f->log_size - offset);
    if (piece > amount && !f->ahead)
      f->ahead = static_cast<unsigned char*>(std::malloc(std::size_t{kReadAheadBytes} * kReadStreams));
    if (piece > amount && f->ahead) {
      unsigned char* into = f->ahead + std::size_t{kReadAheadBytes} * static_cast<std::size_t>(&s - f->streams);
      if (f->real->pMethods->xRead(f->real, into, static_cast<int>(piece), offset) == SQLITE_OK) {
        s.start = offset;
        s.used = static_cast<int>(piece);
        std::memcpy(data, into, static_cast<std::size_t>(amount));
        return SQLITE_OK;
      }
    }
  }
  return f->real->pMethods->xRead(f->real, data, amount, offset);
}

int x_read(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
  GatheredFile* f = of(file);
  if (int rc = flush(f); rc != SQLITE_OK) return rc;
  if (f->db && f->db->checkpoint) return read_log_in_checkpoint(f, data, amount, offset);
  return real_methods(file)->xRead(f->real, data, amount, offset);
}

// Learns the frame size from the log's header in the file (a transaction
// that appends to the log does not write the header).
void learn_frame_bytes(GatheredFile* f) {
  unsigned char header[kLogHeaderBytes];
  if (write_out(f) == SQLITE_OK && f->real->pMethods->xRead(f->real, header, kLogHeaderBytes, 0) == SQLITE_OK)
    f->frame_bytes = frame_bytes_of(header);
}

int gather(GatheredFile* f, const void* data, int amount, sqlite3_int64 offset);

int x_write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  GatheredFile* f = of(file);
  if (f->journal) return gather(f, data, amount, offset);
  if (f->copying) {
    if (f->failed != SQLITE_OK) return flush(f);
    return gather(f, data, amount, offset);
  }
  if (!f->log) {
    const int rc = real_methods(file)->xWrite(f->real, data, amount, offset);
    if (auto hook = g_copy_written_hook.load(); f->checkpoint && hook) hook();
    return rc;
  }
  forget_read_ahead(f);
  // Each frame header says whether its frame commits; padding frames and
  // rewritten headers of the same commit carry the flag too. A header is
  // told from a page by where it starts, never by its size: SQLite splits
  // a padding frame at the sync point, so that any part of a page may come
  // as a write of its own.
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (offset == 0) {
    f->frame_bytes = amount >= kLogHeaderBytes ? frame_bytes_of(bytes) : 0;
    f->through = false;
  } else {
    if (f->frame_bytes == 0) learn_frame_bytes(f);
    // A frame size not known: the write goes out as it is.
    if (f->frame_bytes == 0 || offset < kLogHeaderBytes) {
      if (int rc = write_out(f); rc != SQLITE_OK) return rc;
      return real_methods(file)->xWrite(f->real, data, amount, offset);
    }
    // The first part of a split header may end before the commit field;
    // it belongs to a padding frame, and the commit goes on through it.
    if ((offset - kLogHeaderBytes) % f->frame_bytes == 0 && amount >= 8) f->through = commits(data);
  }
  return gather(f, data, amount, offset);
}

// A write appended to the buffer when it follows the bytes there, else
// after they went out; written out at once within a commit.
int gather(GatheredFile* f, const void* data, int amount, sqlite3_int64 offset) {
  const bool follows = f->used > 0 && offset == f->start + f->used && f->used + amount <= kBufferBytes;
  if (!follows)
    if (int rc = write_out(f); rc != SQLITE_OK) return rc;
  if (!f->buffer && amount < kBufferBytes) f->buffer = static_cast<unsigned char*>(std::malloc(kBufferBytes));
  if (!f->buffer || amount >= kBufferBytes) return f->real->pMethods->xWrite(f->real, data, amount, offset);
  if (f->used == 0) f->start = offset;
  std::memcpy(f->buffer + f->used, data, static_cast<std::size_t>(amount));
  f->used += amount;
  gathered_count(f).fetch_add(1, std::memory_order_relaxed);
  return f->through ? write_out(f) : SQLITE_OK;
}

int x_truncate(sqlite3_file* file, sqlite3_int64 size) {
  GatheredFile* f = of(file);
  if (int rc = flush(f); rc != SQLITE_OK) return rc;
  forget_read_ahead(f);
  return real_methods(file)->xTruncate(f->real, size);
}

int x_sync(sqlite3_file* file, int flags) {
  GatheredFile* f = of(file);
  if (int rc = flush(f); rc != SQLITE_OK) return rc;
  if (f->copied) {
    f->copied = false;
    if (auto hook = t_copy_synced_hook) {
      t_copy_synced_hook = nullptr;
      hook(t_copy_synced_arg);
    }
  }
  return real_methods(file)->xSync(f->real, flags);
}

int x_file_size(sqlite3_file* file, sqlite3_int64* size) {
  GatheredFile* f = of(file);
  if (int rc = flush(f); rc != SQLITE_OK) return rc;
  return real_methods(file)->xFileSize(f->real, size);
}

int x_lock(sqlite3_file* file, int level) {
  GatheredFile* f = of(file);
  const int rc = real_methods(file)->xLock(f->real, level);
  if (rc == SQLITE_OK) f->lock = std::max(f->lock, level);
  return rc;
}
int x_unlock(sqlite3_file* file, int level) {
  GatheredFile* f = of(file);
  // A connection that held the database file exclusively used no write
  // lock; lowering its lock lets other connections in.
  if (f->wal) end_of_writes(f->wal);
  f->lock = std::min(f->lock, level);
  return real_methods(file)->xUnlock(f->real, level);
}
int x_check_reserved(sqlite3_file* file, int* out) {
  return real_methods(file)->xCheckReservedLock(of(file)->real, out);
}

// A checkpoint tells the database file when it starts to copy pages from
// the log and when it has done: between the two the log is read ahead, and
// the copy's writes, which come in the order of the pages, are gathered
// where the copy surely ends in a truncation and sync of the file (see
// copy_ends_in_sync). The gathered pages go to the file when it has done,
// before SQLite truncates or syncs the file and before it records the pages
// as copied; a write that fails then is reported by the truncation that
// follows, so that the pages are not taken for copied.
int x_file_control(sqlite3_file* file, int op, void* arg) {
  GatheredFile* f = of(file);
  if (op == SQLITE_FCNTL_CKPT_DONE && f->checkpoint) {
    f->failed = write_out(f);
    f->checkpoint = false;
    f->copying = false;
    f->copied = f->failed == SQLITE_OK;
    forget_read_ahead(f->wal);
  } else if (int rc = flush(f); rc != SQLITE_OK) {
    return rc;
  }
  if (op == SQLITE_FCNTL_CKPT_START && !f->log && !f->journal) {
    f->checkpoint = true;
    f->copying = copy_ends_in_sync(f);
    f->copied = false;
    forget_read_ahead(f->wal);
  }
  return real_methods(file)->xFileControl(f->real, op, arg);
}

int x_sector_size(sqlite3_file* file) { return real_methods(file)->xSectorSize(of(file)->real); }
int x_device(sqlite3_file* file) { return real_methods(file)->xDeviceCharacteristics(of(file)->real); }

int x_shm_map(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  GatheredFile* f = of(file);
  const int rc = real_methods(file)->xShmMap(f->real, region, size, extend, out);
  if (region == 0 && rc == SQLITE_OK && *out) f->index = static_cast<const volatile std::uint32_t*>(*out);
  return rc;
}
// The log's write lock is the first lock of the shared memory; the
// checkpoint's lock on the file's pages the fourth (the first reader's),
// which a checkpoint holds exclusively while it copies.
int x_shm_lock(sqlite3_file* file, int offset, int n, int flags) {
  GatheredFile* f = of(file);
  const bool unlock = (flags & SQLITE_SHM_UNLOCK) != 0;
  if (f->wal && unlock && offset == 0 && n > 0) end_of_writes(f->wal);
  // A gathered write that failed when a copy ended, and that no truncation
  // reported: the copy failed earlier and counted nothing as copied.
  if (unlock && offset <= 3 && offset + n > 3) f->failed = SQLITE_OK;
  const int rc = real_methods(file)->xShmLock(f->real, offset, n, flags);
  if (offset == 0 && n > 0 && (unlock || rc == SQLITE_OK)) f->write_lock = !unlock && (flags & SQLITE_SHM_EXCLUSIVE);
  return rc;
}
void x_shm_barrier(sqlite3_file* file) { real_methods(file)->xShmBarrier(of(file)->real); }
int x_shm_unmap(sqlite3_file* file, int remove) {
  GatheredFile* f = of(file);
  f->index = nullptr;
  f->write_lock = false;
  return real_methods(file)->xShmUnmap(f->real, remove);
}

// Memory-mapped reads go to the database file, which is never gathered.
int x_fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  GatheredFile* f = of(file);
  if (int rc = flush(f); rc != SQLITE_OK) return rc;
  return real_methods(file)->xFetch(f->real, offset, amount, out);
}
int x_unfetch(sqlite3_file* file, sqlite3_int64 offset, void* p) {
  return real_methods(file)->xUnfetch(of(file)->real, offset, p);
}

bool gathered(const sqlite3_file* file) {
  return file && file->pMethods >= g_methods && file->pMethods < g_methods + 3;
}

int x_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  GatheredFile* f = of(file);
  f->base.pMethods = nullptr;
  f->real = reinterpret_cast<sqlite3_file*>(f + 1);
  f->log = false;
  f->journal = false;
  f->through = false;
  f->checkpoint = false;
  f->copying = false;
  f->copied = false;
  f->write_lock = false;
  f->lock = SQLITE_LOCK_NONE;
  f->index = nullptr;
  f->failed = SQLITE_OK;
  f->buffer = nullptr;
  f->start = 0;
  f->used = 0;
  f->frame_bytes = 0;
  f->wal = nullptr;
  f->db = nullptr;
  f->ahead = nullptr;
  forget_read_ahead(f);
  f->reads = 0;
  const DescriptorWatch watch(g_base, file, name, flags);  // until the file is open
  const int rc = g_base->xOpen(g_base, name, f->real, flags, out_flags);
  if (f->real->pMethods) f->base.pMethods = &g_methods[std::clamp(f->real->pMethods->iVersion, 1, 3) - 1];
  // A log is gathered only where the end of its write lock can be seen, on
  // a database file of this VFS that has shared memory; else it is written
  // as the default VFS writes it.
  // A savepoint's journal (the pages a savepoint would put back, four
  // bytes of page number and the page each) is read only to roll back, and
  // goes when closed: its writes are gathered too.
  if (rc == SQLITE_OK && f->base.pMethods && (flags & SQLITE_OPEN_SUBJOURNAL) != 0) f->journal = true;
  if (rc == SQLITE_OK && f->base.pMethods && (flags & SQLITE_OPEN_WAL) != 0 && name) {
    sqlite3_file* main = sqlite3_database_file_object(name);
    if (gathered(main) && main->pMethods->iVersion >= 2 && !of(main)->wal) {
      f->db = of(main);
      f->db->wal = f;
      f->log = true;
    }
  }
  return rc;
}

// The rest is the default VFS's.
int x_delete(sqlite3_vfs*, const char* name, int sync) { return g_base->xDelete(g_base, name, sync); }
int x_access(sqlite3_vfs*, const char* name, int flags, int* out) { return g_base->xAccess(g_base, name, flags, out); }
int x_full_pathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return g_base->xFullPathname(g_base, name, n, out);
}
void* x_dl_open(sqlite3_vfs*, const char* name) { return g_base->xDlOpen(g_base, name); }
void x_dl_error(sqlite3_vfs*, int n, char* out) { g_base->xDlError(g_base, n, out); }
void (*x_dl_sym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return g_base->xDlSym(g_base, handle, symbol);
}
void x_dl_close(sqlite3_vfs*, void* handle) { g_base->xDlClose(g_base, handle); }
int x_randomness(sqlite3_vfs*, int n, char* out) { return g_base->xRandomness(g_base, n, out); }
int x_sleep(sqlite3_vfs*, int microseconds) { return g_base->xSleep(g_base, microseconds); }
int x_current_time(sqlite3_vfs*, double* out) { return g_base->xCurrentTime(g_base, out); }
int x_last_error(sqlite3_vfs*, int n, char* out) { return g_base->xGetLastError(g_base, n, out); }
int x_current_time64(sqlite3_vfs*, sqlite3_int64* out) {
  if (g_base->iVersion >= 2 && g_base->xCurrentTimeInt64) return g_base->xCurrentTimeInt64(g_base, out);
  double days = 0;
  const int rc = g_base->xCurrentTime(g_base, &days);
  *out = static_cast<sqlite3_int64>(days * 86400000.0);
  return rc;
}

void register_vfs() {
  g_base = sqlite3_vfs_find(nullptr);
  for (int v = 1; v <= 3; ++v) {
    sqlite3_io_methods& m = g_methods[v - 1];
    m = sqlite3_io_methods{};
    m.iVersion = v;
    m.xClose = x_close;
    m.xRead = x_read;
    m.xWrite = x_write;
    m.xTruncate = x_truncate;
    m.xSync = x_sync;
    m.xFileSize = x_file_size;
    m.xLock = x_lock;
    m.xUnlock = x_unlock;
    m.xCheckReservedLock = x_check_reserved;
    m.xFileControl = x_file_control;
    m.xSectorSize = x_sector_size;
    m.xDeviceCharacteristics = x_device;
    if (v >= 2) {
      m.xShmMap = x_shm_map;
      m.xShmLock = x_shm_lock;
      m.xShmBarrier = x_shm_barrier;
      m.xShmUnmap = x_shm_unmap;
    }
    if (v >= 3) {
      m.xFetch = x_fetch;
      m.xUnfetch = x_unfetch;
    }
  }
  g_vfs = sqlite3_vfs{};
  g_vfs.iVersion = 2;
  g_vfs.szOsFile = static_cast<int>(sizeof(GatheredFile)) + g_base->szOsFile;
  g_vfs.mxPathname = g_base->mxPathname;
  g_vfs.zName = "orvane-gathered-wal";
  g_vfs.xOpen = x_open;
  g_vfs.xDelete = x_delete;
  g_vfs.xAccess = x_access;
  g_vfs.xFullPathname = x_full_pathname;
  g_vfs.xDlOpen = x_dl_open;
  g_vfs.xDlError = x_dl_error;
  g_vfs.xDlSym = x_dl_sym;
  g_vfs.xDlClose = x_dl_close;
  g_vfs.xRandomness = x_randomness;
  g_vfs.xSleep = x_sleep;
  g_vfs.xCurrentTime = x_current_time;
  g_vfs.xGetLastError = x_last_error;
  g_vfs.xCurrentTimeInt64 = x_current_time64;
  sqlite3_vfs_register(&g_vfs, 0);
}

}  // namespace

const char* gathered_wal_vfs() {
  if (!below_api_allowed()) return nullptr;
  static std::once_flag once;
  std::call_once(once, register_vfs);
  return g_vfs.zName;
}

GatheredWalCounts gathered_wal_counts() {
  return {g_gathered.load(std::memory_order_relaxed),         g_written.load(std::memory_order_relaxed),
          g_late.load(std::memory_order_relaxed),             g_journal_gathered.load(std::memory_order_relaxed),
          g_journal_written.load(std::memory_order_relaxed),  g_copy_gathered.load(std::memory_order_relaxed),
          g_copy_written.load(std::memory_order_relaxed),     g_log_reads.load(std::memory_order_relaxed),
          g_log_reads_served.load(std::memory_order_relaxed)};
}

void before_copy_sync_on_this_thread(void (*hook)(void*), void* arg) {
  t_copy_synced_hook = hook;
  t_copy_synced_arg = arg;
}

void on_checkpoint_write_for_tests(void (*hook)()) { g_copy_written_hook.store(hook); }

}  // namespace orvane::geodatabase::detail
