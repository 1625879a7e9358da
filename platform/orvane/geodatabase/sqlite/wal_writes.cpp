// Writes of the write-ahead log gathered into large writes (see wal_writes.h).
#include "wal_writes.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace orvane::geodatabase::detail {
namespace {

// The default VFS writes at most 128 KiB - 1 bytes in one call (it masks
// the count); the buffer stays below that.
constexpr int kBufferBytes = 124 << 10;
constexpr int kFrameHeaderBytes = 24;

std::atomic<long long> g_gathered{0};
std::atomic<long long> g_written{0};

// Laid out as SQLite's files are: the base first; the default VFS's own
// file follows this struct in the same allocation.
struct alignas(8) GatheredFile {
  sqlite3_file base;
  sqlite3_file* real;
  bool log;               // writes are gathered
  bool through;           // within a commit: every write goes out at once
  unsigned char* buffer;  // kBufferBytes, made on the first gathered write
  sqlite3_int64 start;    // the file offset of buffer[0]
  int used;
};

sqlite3_vfs* g_base = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods[3];  // by the version of the default VFS's files

GatheredFile* of(sqlite3_file* file) { return reinterpret_cast<GatheredFile*>(file); }
const sqlite3_io_methods* real_methods(sqlite3_file* file) { return of(file)->real->pMethods; }

int write_out(GatheredFile* f) {
  if (f->used == 0) return SQLITE_OK;
  const int n = f->used;
  f->used = 0;  // after a failure the transaction fails: its bytes go
  g_written.fetch_add(1, std::memory_order_relaxed);
  return f->real->pMethods->xWrite(f->real, f->buffer, n, f->start);
}

// The commit field of a frame header (the database size after the commit,
// big-endian; 0 in the other frames).
bool commits(const void* header) {
  const auto* b = static_cast<const unsigned char*>(header);
  return (b[4] | b[5] | b[6] | b[7]) != 0;
}

int x_close(sqlite3_file* file) {
  GatheredFile* f = of(file);
  write_out(f);  // nothing committed is left in the buffer (see wal_writes.h)
  std::free(f->buffer);
  f->buffer = nullptr;
  return real_methods(file)->xClose(f->real);
}

int x_read(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
  GatheredFile* f = of(file);
  if (int rc = write_out(f); rc != SQLITE_OK) return rc;
  return real_methods(file)->xRead(f->real, data, amount, offset);
}

int x_write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  GatheredFile* f = of(file);
  if (!f->log) return real_methods(file)->xWrite(f->real, data, amount, offset);
  // Each frame header says whether its frame commits; padding frames and
  // rewritten headers of the same commit carry the flag too.
  if (amount == kFrameHeaderBytes) f->through = commits(data);
  const bool follows = f->used > 0 && offset == f->start + f->used && f->used + amount <= kBufferBytes;
  if (!follows)
    if (int rc = write_out(f); rc != SQLITE_OK) return rc;
  if (!f->buffer && amount < kBufferBytes) f->buffer = static_cast<unsigned char*>(std::malloc(kBufferBytes));
  if (!f->buffer || amount >= kBufferBytes) return real_methods(file)->xWrite(f->real, data, amount, offset);
  if (f->used == 0) f->start = offset;
  std::memcpy(f->buffer + f->used, data, static_cast<std::size_t>(amount));
  f->used += amount;
  g_gathered.fetch_add(1, std::memory_order_relaxed);
  return f->through ? write_out(f) : SQLITE_OK;
}

int x_truncate(sqlite3_file* file, sqlite3_int64 size) {
  GatheredFile* f = of(file);
  if (int rc = write_out(f); rc != SQLITE_OK) return rc;
  return real_methods(file)->xTruncate(f->real, size);
}

int x_sync(sqlite3_file* file, int flags) {
  GatheredFile* f = of(file);
  if (int rc = write_out(f); rc != SQLITE_OK) return rc;
  return real_methods(file)->xSync(f->real, flags);
}

int x_file_size(sqlite3_file* file, sqlite3_int64* size) {
  GatheredFile* f = of(file);
  if (int rc = write_out(f); rc != SQLITE_OK) return rc;
  return real_methods(file)->xFileSize(f->real, size);
}

int x_lock(sqlite3_file* file, int level) { return real_methods(file)->xLock(of(file)->real, level); }
int x_unlock(sqlite3_file* file, int level) { return real_methods(file)->xUnlock(of(file)->real, level); }
int x_check_reserved(sqlite3_file* file, int* out) {
  return real_methods(file)->xCheckReservedLock(of(file)->real, out);
}

int x_file_control(sqlite3_file* file, int op, void* arg) {
  GatheredFile* f = of(file);
  if (int rc = write_out(f); rc != SQLITE_OK) return rc;
  return real_methods(file)->xFileControl(f->real, op, arg);
}

int x_sector_size(sqlite3_file* file) { return real_methods(file)->xSectorSize(of(file)->real); }
int x_device(sqlite3_file* file) { return real_methods(file)->xDeviceCharacteristics(of(file)->real); }

int x_shm_map(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  return real_methods(file)->xShmMap(of(file)->real, region, size, extend, out);
}
int x_shm_lock(sqlite3_file* file, int offset, int n, int flags) {
  return real_methods(file)->xShmLock(of(file)->real, offset, n, flags);
}
void x_shm_barrier(sqlite3_file* file) { real_methods(file)->xShmBarrier(of(file)->real); }
int x_shm_unmap(sqlite3_file* file, int remove) { return real_methods(file)->xShmUnmap(of(file)->real, remove); }

// Memory-mapped reads go to the database file, which is never gathered.
int x_fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  GatheredFile* f = of(file);
  if (int rc = write_out(f); rc != SQLITE_OK) return rc;
  return real_methods(file)->xFetch(f->real, offset, amount, out);
}
int x_unfetch(sqlite3_file* file, sqlite3_int64 offset, void* p) {
  return real_methods(file)->xUnfetch(of(file)->real, offset, p);
}

int x_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  GatheredFile* f = of(file);
  f->base.pMethods = nullptr;
  f->real = reinterpret_cast<sqlite3_file*>(f + 1);
  f->log = (flags & SQLITE_OPEN_WAL) != 0;
  f->through = false;
  f->buffer = nullptr;
  f->start = 0;
  f->used = 0;
  const int rc = g_base->xOpen(g_base, name, f->real, flags, out_flags);
  if (f->real->pMethods) f->base.pMethods = &g_methods[std::clamp(f->real->pMethods->iVersion, 1, 3) - 1];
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
void (*x_dl_sym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return g_base->xDlSym(g_base, handle, symbol); }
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
  static std::once_flag once;
  std::call_once(once, register_vfs);
  return g_vfs.zName;
}

GatheredWalCounts gathered_wal_counts() {
  return {g_gathered.load(std::memory_order_relaxed), g_written.load(std::memory_order_relaxed)};
}

}  // namespace orvane::geodatabase::detail
