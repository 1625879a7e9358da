// Copying the write-ahead log beside the writer (see wal_checkpoints.h).
#include "wal_checkpoints.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "wal_writes.h"

namespace orvane::geodatabase::detail {
namespace {
constexpr int kTries = 100;
constexpr int kPauseMs = 20;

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
  // Closed before the connection it copies for, so that the last one to
  // close, which folds the log in, is that one.
  sqlite3_close_v2(state_->copier);
}

int WalCheckpoints::on_commit(void* self, sqlite3* db, const char* schema, int pages) {
  auto* checkpoints = static_cast<WalCheckpoints*>(self);
  if (pages >= kBackgroundPages) {
    checkpoints->copy_in_background();
  } else if (pages >= kSyncPages && !checkpoints->copy_here()) {
    // What SQLite's automatic checkpoint does; a failure (another
    // connection copying) leaves the log for the next commit.
    sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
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
// makes, through the copying connection while no copy runs on the thread:
// a full copy by a connection without a busy handler waits for no reader
// and no writer, as a passive one, and holds the log's write lock where it
// is free, so that its pages are written in runs (wal_writes.h).
bool WalCheckpoints::copy_here() {
  if (::getpid() != owner_) return false;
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
  if (opened) sqlite3_wal_checkpoint_v2(state_->copier, nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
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
    // folder that holds it. (One opened before a fork is not used after it.)
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(state.file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, gathered_wal_vfs()) !=
        SQLITE_OK) {
      sqlite3_close_v2(db);
      return false;
    }
    // The connection finds the log once it has read the database.
    sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    state.copier = db;
    state.copier_owner = ::getpid();
  }
  return true;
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
    sqlite3_wal_checkpoint_v2(state.copier, nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
    before_copy_sync_on_this_thread(nullptr, nullptr);
    return true;
  }
  // A passive copy waits for no reader and no writer, and copies no page
  // that a reader still reads from the file, such as the writer itself
  // until its transaction has quite ended. It is tried again for a while;
  // what is left then, a later checkpoint copies.
  for (int tries = 0; tries < kTries; ++tries) {
    int log = 0, copied = 0;
    const int rc = sqlite3_wal_checkpoint_v2(state.copier, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
    if (rc == SQLITE_OK && log >= 0 && copied >= log) break;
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
