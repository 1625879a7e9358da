// Copying a large write-ahead log beside the writer (see wal_checkpoints.h).
#include "wal_checkpoints.h"

#include <unistd.h>

#include <chrono>
#include <thread>

namespace orvane::geodatabase::detail {
namespace {
constexpr int kTries = 100;
constexpr int kPauseMs = 20;
}  // namespace

WalCheckpoints::WalCheckpoints(sqlite3* db, std::string file)
    : db_(db), owner_(::getpid()), state_(std::make_shared<State>()) {
  state_->file = std::move(file);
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
}

int WalCheckpoints::on_commit(void* self, sqlite3* db, const char* schema, int pages) {
  if (pages >= kBackgroundPages) {
    static_cast<WalCheckpoints*>(self)->copy_in_background();
  } else if (pages >= kSyncPages) {
    // What SQLite's automatic checkpoint does; a failure (another
    // connection copying) leaves the log for the next commit.
    sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
  return SQLITE_OK;
}

bool WalCheckpoints::copying() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->running;
}

void WalCheckpoints::wait() const {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->idle.wait(lock, [&] { return !state_->running; });
}

int WalCheckpoints::background_copies() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->started;
}

void WalCheckpoints::copy_in_background() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->running) {
    state_->again = true;
    return;
  }
  // The previous thread reported idle under this lock, so it only has its
  // return left to run (in a forked child it is not there at all).
  if (thread_.joinable()) {
    if (::getpid() == owner_)
      thread_.join();
    else
      thread_.detach();
  }
  state_->running = true;
  ++state_->started;
  try {
    thread_ = std::thread([state = state_] { run(state); });
  } catch (...) {
    // No thread: the log waits for a later checkpoint.
    state_->running = false;
  }
}

void WalCheckpoints::run(const std::shared_ptr<State>& state) {
  for (;;) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(state->file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
      // The connection finds the log once it has read the database.
      sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
      // A passive copy waits for no reader and no writer, and copies no
      // page that a reader still reads from the file, such as the writer
      // itself until its transaction has quite ended. It is tried again
      // for a while; what is left then, a later checkpoint copies.
      for (int tries = 0; tries < kTries; ++tries) {
        int log = 0, copied = 0;
        const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
        if (rc == SQLITE_OK && log >= 0 && copied >= log) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
      }
    }
    sqlite3_close_v2(db);
    std::lock_guard<std::mutex> lock(state->mutex);
    if (!state->again) {
      state->running = false;
      state->idle.notify_all();
      return;
    }
    state->again = false;
  }
}

}  // namespace orvane::geodatabase::detail
