// The tests' pass-through file system (see checkpoint_vfs.h).
#include "checkpoint_vfs.h"

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <random>
#include <thread>

namespace gdbtest {
namespace {

// The log's checkpoint lock, as SQLite numbers the locks of its index.
constexpr int kWriteLock = 0;
// The slot by which shim_shm_lock recognises a checkpoint: an exclusive request for it alone, so n
// must be 1. A request that starts here but spans more slots passes through.
constexpr int kCheckpointLock = 1;

// SQLite allocates this struct and the default file system's own file as one block, and `real`
// points just behind the struct. `base` must stay first, because SQLite's pointer to it is cast
// back to a ShimFile.
struct ShimFile {
  sqlite3_file base;
  sqlite3_file* real;
  bool write_lock;  // its connection holds the log's write lock
};

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_shim;
sqlite3_io_methods g_methods;

std::mutex g_mutex;
// An empty function means that the step was not set or is already taken. Both steps and g_held
// change only under g_mutex.
std::function<void()> g_before;  // once, before a checkpoint lock is taken
std::function<void()> g_after;   // once, by that checkpoint after it read the header
sqlite3_file* g_held = nullptr;  // the file of that checkpoint
int g_ran = 0;
int g_up_to_us = 0;

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->real; }
const sqlite3_io_methods* m(sqlite3_file* f) { return real(f)->pMethods; }

int shim_close(sqlite3_file* f) { return m(f)->xClose(real(f)); }
int shim_read(sqlite3_file* f, void* p, int n, sqlite3_int64 o) { return m(f)->xRead(real(f), p, n, o); }
int shim_write(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) { return m(f)->xWrite(real(f), p, n, o); }
int shim_truncate(sqlite3_file* f, sqlite3_int64 n) { return m(f)->xTruncate(real(f), n); }
int shim_sync(sqlite3_file* f, int flags) { return m(f)->xSync(real(f), flags); }
int shim_size(sqlite3_file* f, sqlite3_int64* n) { return m(f)->xFileSize(real(f), n); }
int shim_lock(sqlite3_file* f, int l) { return m(f)->xLock(real(f), l); }
int shim_unlock(sqlite3_file* f, int l) { return m(f)->xUnlock(real(f), l); }
int shim_reserved(sqlite3_file* f, int* out) { return m(f)->xCheckReservedLock(real(f), out); }
int shim_control(sqlite3_file* f, int op, void* arg) { return m(f)->xFileControl(real(f), op, arg); }
int shim_sector(sqlite3_file* f) { return m(f)->xSectorSize(real(f)); }
int shim_device(sqlite3_file* f) { return m(f)->xDeviceCharacteristics(real(f)); }
int shim_shm_map(sqlite3_file* f, int r, int n, int e, void volatile** out) {
  return m(f)->xShmMap(real(f), r, n, e, out);
}
void shim_shm_barrier(sqlite3_file* f) { m(f)->xShmBarrier(real(f)); }
int shim_shm_unmap(sqlite3_file* f, int remove) { return m(f)->xShmUnmap(real(f), remove); }
int shim_fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** out) { return m(f)->xFetch(real(f), o, n, out); }

// Takes the step out under the lock, which makes it run once, but calls it unlocked: a step that
// uses a database comes back into this shim, and locking the non-recursive g_mutex again would
// deadlock. g_ran counts a step only once it has returned.
void run_step(std::function<void()>& step) {
  std::function<void()> run;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    run.swap(step);
  }
  if (!run) return;
  run();
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_ran;
}

int shim_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  if (offset == kCheckpointLock && n == 1 && flags == (SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE)) {
    bool first = false;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      // The claim needs a `before` step; with none set no checkpoint is claimed, and g_after does
      // not run either. Setting g_held before the step runs keeps a checkpoint made meanwhile from
      // being claimed too.
      first = g_before && !g_held;
      if (first) g_held = f;
    }
    if (first) run_step(g_before);
  }
  // The step above has finished before the lock is requested, so a checkpoint made inside the step
  // does not meet this one's lock.
  const int rc = m(f)->xShmLock(real(f), offset, n, flags);
  // A refused lock request leaves the flag as it was; an unlock request clears it whatever the
  // result.
  if (offset == kWriteLock && n == 1 && (rc == SQLITE_OK || (flags & SQLITE_SHM_UNLOCK)))
    reinterpret_cast<ShimFile*>(f)->write_lock = flags == (SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE);
  return rc;
}

int shim_unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) {
  // A null page at offset 0 is the call that drops the mapping; releases of single pages go
  // straight through.
  if (o == 0 && !p) {
    bool held = false;
    unsigned wait_us = 0;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      held = f == g_held && !g_before;
      if (g_up_to_us > 0 && !reinterpret_cast<ShimFile*>(f)->write_lock) {
        // Each process draws its own: copies run on threads of their own.
        static pid_t seeded = 0;
        static std::minstd_rand random;
        // The process id is never 0, so the first draw seeds. A forked child inherits its parent's
        // id in `seeded`, sees that its own differs and seeds again. g_mutex guards both statics.
        if (seeded != ::getpid()) random.seed(static_cast<unsigned>(seeded = ::getpid()));
        // With g_up_to_us at 500 the remainder of 501 gives 0 to 500, so the upper bound is
        // included.
        wait_us = static_cast<unsigned>(random()) % static_cast<unsigned>(g_up_to_us + 1);
      }
    }
    // The step and the sleep come after g_mutex is released, so other connections keep passing
    // through the shim meanwhile.
    if (held) run_step(g_after);
    if (wait_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(wait_us));
  }
  return m(f)->xUnfetch(real(f), o, p);
}

int shim_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
  auto* s = reinterpret_cast<ShimFile*>(f);
  s->real = reinterpret_cast<sqlite3_file*>(s + 1);
  s->base.pMethods = nullptr;
  s->write_lock = false;
  const int rc = g_real->xOpen(g_real, name, s->real, flags, out);
  // SQLite calls xClose after a failed open too if the methods are set, so this follows what the
  // real file did and not rc.
  if (s->real->pMethods) s->base.pMethods = &g_methods;
  return rc;
}

bool register_shim() {
  // Looked up before the shim is registered as the default; afterwards the lookup would find the
  // shim itself and every open would call itself.
  g_real = sqlite3_vfs_find(nullptr);
  g_methods = sqlite3_io_methods{.iVersion = 3,
                                 .xClose = shim_close,
                                 .xRead = shim_read,
                                 .xWrite = shim_write,
                                 .xTruncate = shim_truncate,
                                 .xSync = shim_sync,
                                 .xFileSize = shim_size,
                                 .xLock = shim_lock,
                                 .xUnlock = shim_unlock,
                                 .xCheckReservedLock = shim_reserved,
                                 .xFileControl = shim_control,
                                 .xSectorSize = shim_sector,
                                 .xDeviceCharacteristics = shim_device,
                                 .xShmMap = shim_shm_map,
                                 .xShmLock = shim_shm_lock,
                                 .xShmBarrier = shim_shm_barrier,
                                 .xShmUnmap = shim_shm_unmap,
                                 .xFetch = shim_fetch,
                                 .xUnfetch = shim_unfetch};
  g_shim = *g_real;
  g_shim.pNext = nullptr;
  g_shim.zName = "checkpoint-test";
  // Room for both parts of the block: a 24-byte ShimFile before a 120-byte real file asks for 144
  // bytes.
  g_shim.szOsFile = static_cast<int>(sizeof(ShimFile)) + g_real->szOsFile;
  g_shim.xOpen = shim_open;  // every other call is the default's, which reads no more of its vfs than the copy holds
  return sqlite3_vfs_register(&g_shim, 1) == SQLITE_OK;
}

const bool g_registered = register_shim();

}  // namespace

// Also drops the claim, the count and any steps left from an earlier call, so that the next
// checkpoint can be claimed.
void hold_next_checkpoint(std::function<void()> before, std::function<void()> after) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_held = nullptr;
  g_ran = 0;
  g_before = std::move(before);
  g_after = std::move(after);
}

int steps_ran() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_before = nullptr;
  g_after = nullptr;
  g_held = nullptr;
  // -1 tells a shim that was not registered from steps that did not run, which give 0.
  return g_registered ? g_ran : -1;
}

void slow_checkpoints(int up_to_us) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_up_to_us = up_to_us;
}

}  // namespace gdbtest
