// Copying the write-ahead log beside the writer (see wal_checkpoints.h).
#include "wal_checkpoints.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "connection.h"
#include "locks.h"
#include "wal_writes.h"

namespace orvane::geodatabase::detail {
namespace {
constexpr int kTries = 100;
constexpr int kPauseMs = 20;
constexpr int kAnotherCopy = -1;  // checkpoint(): another copy held the turn

// A copy holds the log's write lock until its sync ends; a child forked in
// that while would inherit SQLite's state of a lock held by a thread that is
// not in it, and could never write the file. Fork therefore waits for the
// copies running in the process and starts none until it is done; the
// lock is held from the prepare handler to the parent's and child's.
pthread_mutex_t g_fork_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_fork_changed = PTHREAD_COND_INITIALIZER;
int g_copies = 0;                 // copies running in the process
thread_local int t_own_copies = 0;  // those of them run by this thread

void before_fork() {
  pthread_mutex_lock(&g_fork_mutex);
  // A copy of the forking thread's own cannot end before the fork does.
  while (g_copies > t_own_copies) pthread_cond_wait(&g_fork_changed, &g_fork_mutex);
}
void after_fork_in_parent() { pthread_mutex_unlock(&g_fork_mutex); }
void after_fork_in_child() {
  g_copies = t_own_copies;  // the other threads are not in the child
  pthread_mutex_unlock(&g_fork_mutex);
}

void register_fork_handlers() {
  static const int registered = pthread_atfork(&before_fork, &after_fork_in_parent, &after_fork_in_child);
  (void)registered;
}

// The copies' lock on the file's lock file: an open-file-description lock,
// so that it keeps out the other connections of this process as well as
// other processes (a process's own POSIX locks would not, and any close of
// the file would drop them). Waits up to the busy timeout. Where the lock
// file cannot be opened or locked (a folder that cannot be written, a file
// system without such locks), copies go on without it: the guard alone
// keeps them from losing commits.
class CopiesLock {
 public:
  explicit CopiesLock(int file) : file_(file) {
    if (file_ < 0) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(busy_timeout_ms());
    auto pause = std::chrono::microseconds(100);
    for (;;) {
      struct flock fl = byte(F_WRLCK);
      if (fcntl(file_, F_OFD_SETLK, &fl) == 0) {
        locked_ = true;
        return;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EACCES) {
        file_ = -1;  // no such locks here
        return;
      }
      if (std::chrono::steady_clock::now() >= end) return;
      std::this_thread::sleep_for(pause);
      pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
    }
  }
  ~CopiesLock() {
    if (!locked_) return;
    struct flock fl = byte(F_UNLCK);
    fcntl(file_, F_OFD_SETLK, &fl);
  }
  CopiesLock(const CopiesLock&) = delete;
  CopiesLock& operator=(const CopiesLock&) = delete;
  // Taken, or not to be had here at all.
  bool held() const { return locked_ || file_ < 0; }

 private:
  static struct flock byte(short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = kCheckpointLockByte;
    fl.l_len = 1;
    return fl;
  }
  int file_;
  bool locked_ = false;
};

// Begins the guard's read transaction (the cookie read needs no schema);
// false where it could not be begun.
bool begin_guard(sqlite3* guard) {
  if (sqlite3_exec(guard, "BEGIN; PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqlite3_txn_state(guard, "main") == SQLITE_TXN_READ)
    return true;
  if (!sqlite3_get_autocommit(guard)) sqlite3_exec(guard, "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}
}  // namespace

void WalCheckpoints::copy_begins() {
  pthread_mutex_lock(&g_fork_mutex);
  ++g_copies;
  pthread_mutex_unlock(&g_fork_mutex);
}

void WalCheckpoints::copy_ends() {
  pthread_mutex_lock(&g_fork_mutex);
  --g_copies;
  pthread_cond_broadcast(&g_fork_changed);
  pthread_mutex_unlock(&g_fork_mutex);
}

WalCheckpoints::WalCheckpoints(sqlite3* db, std::string file)
    : db_(db), owner_(::getpid()), state_(std::make_shared<State>()) {
  state_->file = std::move(file);
  register_fork_handlers();
  sqlite3_wal_hook(db_, &WalCheckpoints::on_commit, this);
}

WalCheckpoints::~WalCheckpoints() {
  sqlite3_wal_hook(db_, nullptr, nullptr);
  if (::getpid() != owner_) {
    // A forked child has the object but not the thread.
    if (thread_.joinable()) thread_.detach();
    return;
  }
  wait();
  if (thread_.joinable()) thread_.join();
  // Closed before the connection they copy for, so that the last one to
  // close, which folds the log in, is that one.
  sqlite3_close_v2(state_->guard);
  sqlite3_close_v2(state_->copier);
  if (state_->lock_file >= 0) ::close(state_->lock_file);
}

int WalCheckpoints::on_commit(void* self, sqlite3*, const char*, int pages) {
  auto* checkpoints = static_cast<WalCheckpoints*>(self);
  // Where no copy can be made (one runs on the thread, or the copier cannot
  // be opened), the log waits for a later one.
  if (pages >= kBackgroundPages)
    checkpoints->copy_in_background();
  else if (pages >= kSyncPages)
    checkpoints->copy_here();
  return SQLITE_OK;
}

void WalCheckpoints::before_write() const {
  if (!state_->saving.load(std::memory_order_acquire) || ::getpid() != owner_) return;
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->changed.wait(lock, [&] { return !state_->saving; });
}

bool WalCheckpoints::copying() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->running;
}

void WalCheckpoints::wait() const {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->changed.wait(lock, [&] { return !state_->running; });
}

int WalCheckpoints::background_copies() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->started;
}

int WalCheckpoints::save_copies() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->saves;
}

// With the state's lock held and no copy running: starts one.
bool WalCheckpoints::start(bool save) {
  // The previous thread reported idle under the lock, so it only has its
  // return left to run (in a forked child it is not there at all).
  if (thread_.joinable()) {
    if (::getpid() == owner_)
      thread_.join();
    else
      thread_.detach();
  }
  copy_begins();  // waits while the process forks
  state_->running = true;
  state_->saving = save;
  ++(save ? state_->saves : state_->started);
  try {
    thread_ = std::thread([state = state_, save] {
      ++t_own_copies;
      run(state, save);
      --t_own_copies;
      copy_ends();
    });
  } catch (...) {
    state_->running = false;
    state_->saving = false;
    copy_ends();
    return false;
  }
  return true;
}

void WalCheckpoints::copy_in_background() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->running) {
    state_->again = true;
    return;
  }
  start(false);  // without a thread the log waits for a later checkpoint
}

bool WalCheckpoints::copy_for_save() {
  if (::getpid() != owner_) return false;
  std::unique_lock<std::mutex> lock(state_->mutex);
  // A large log being copied: the file is up to date a moment later.
  if (state_->running && !state_->saving) return true;
  state_->changed.wait(lock, [&] { return !state_->running; });
  state_->in_file = false;
  state_->ran = false;
  if (!start(true)) return false;
  state_->changed.wait(lock, [&] { return state_->in_file; });
  return state_->ran;
}

void WalCheckpoints::copied_into_file(void* state) {
  auto* s = static_cast<State*>(state);
  std::lock_guard<std::mutex> lock(s->mutex);
  s->in_file = true;
  s->ran = true;
  s->changed.notify_all();
}

// A copy before the commit returns, as SQLite's automatic checkpoint
// makes, through the copying connection while no copy runs on the thread
// (in a forked process too, through a copier of its own): a full copy by a
// connection without a busy handler waits for no reader and no writer, as a
// passive one, and holds the log's write lock where it is free, so that its
// pages are written in runs (wal_writes.h).
bool WalCheckpoints::copy_here() {
  copy_begins();
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->running) {
      copy_ends();
      return false;
    }
    state_->running = true;
  }
  ++t_own_copies;
  const bool opened = open_copier(*state_);
  if (opened) checkpoint(*state_, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
  --t_own_copies;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->running = false;
    state_->changed.notify_all();
  }
  copy_ends();
  return opened;
}

bool WalCheckpoints::open_copier(State& state) {
  if (!state.copier || state.copier_owner != ::getpid()) {
    // Opened once: a connection's first sync of the log also syncs the
    // folder that holds it. (Those opened before a fork are not used after
    // it.)
    sqlite3* opened[2] = {nullptr, nullptr};
    for (sqlite3*& db : opened) {
      if (sqlite3_open_v2(state.file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, gathered_wal_vfs()) !=
          SQLITE_OK) {
        for (sqlite3* each : opened) sqlite3_close_v2(each);
        return false;
      }
      sqlite3_busy_timeout(db, busy_timeout_ms());
      // The connection finds the log once it has read the database.
      sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    }
    // The copier waits for no writer: it would wait as long for readers
    // (a full checkpoint's busy handler serves both), and the guard keeps
    // it safe beside the writers.
    sqlite3_busy_timeout(opened[0], 0);
    state.copier = opened[0];
    state.guard = opened[1];
    state.copier_owner = ::getpid();
  }
  if (state.lock_owner != ::getpid()) {
    // A child shares the parent's description, and with it its locks.
    state.lock_file = ::open(lock_file_for(state.file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    state.lock_owner = ::getpid();
  }
  return true;
}

int WalCheckpoints::checkpoint(State& state, int mode, int* log, int* copied) {
  const CopiesLock lock(state.lock_file);
  if (!lock.held()) return kAnotherCopy;
  if (!begin_guard(state.guard)) return SQLITE_BUSY;
  const int rc = sqlite3_wal_checkpoint_v2(state.copier, nullptr, mode, log, copied);
  sqlite3_exec(state.guard, "ROLLBACK", nullptr, nullptr, nullptr);
  return rc;
}

bool WalCheckpoints::copy(State& state, bool save) {
  if (!open_copier(state)) return false;
  if (save) {
    // One copy that waits for no reader and no writer, as the save itself
    // made before; the save goes on once the copy's pages are in the file
    // (before the sync that ends it). A full copy by a connection without
    // a busy handler takes the log's write lock where it is free (else it
    // copies as a passive one does), so that no commit ends the copy short
    // of its sync: the file's pages are then written in runs (wal_writes.h).
    before_copy_sync_on_this_thread(&WalCheckpoints::copied_into_file, &state);
    checkpoint(state, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
    before_copy_sync_on_this_thread(nullptr, nullptr);
    return true;
  }
  // A passive copy waits for no reader and no writer, and copies no page
  // that a reader still reads from the file, such as the writer itself
  // until its transaction has quite ended. It is tried again for a while;
  // what is left then, a later checkpoint copies, as it does where another
  // copy of the file held its turn for all of the busy timeout.
  for (int tries = 0; tries < kTries; ++tries) {
    int log = 0, copied = 0;
    const int rc = checkpoint(state, SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
    if (rc == kAnotherCopy || (rc == SQLITE_OK && log >= 0 && copied >= log)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
  }
  return true;
}

void WalCheckpoints::run(const std::shared_ptr<State>& state, bool save) {
  for (;;) {
    const bool ran = copy(*state, save);
    std::lock_guard<std::mutex> lock(state->mutex);
    if (save) {
      state->ran = state->ran || ran;
      state->in_file = true;
      state->saving = false;
    }
    state->changed.notify_all();
    if (!state->again) {
      state->running = false;
      return;
    }
    state->again = false;
    save = false;
  }
}

}  // namespace orvane::geodatabase::detail
