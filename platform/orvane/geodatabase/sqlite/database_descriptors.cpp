// The descriptors of database files, noted as the default VFS opens them
// (see database_descriptors.h).
#include "database_descriptors.h"

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "below_api.h"

namespace orvane::geodatabase::detail {
namespace {

// The default VFS's open(): a path, flags and a mode, as for open(2).
using OpenCall = int (*)(const char*, int, int);

// The call replaced, set before the replacement is installed: other
// threads' opens (any connection of the default VFS in the process) may
// come through the replacement at once.
std::atomic<OpenCall> g_open{nullptr};
bool g_installed = false;  // written once, under the once_flag of the first watch

// The name being opened as a database file on this thread, and the
// descriptor open() last returned for it.
thread_local const char* t_watched = nullptr;
thread_local int t_descriptor = -1;

int watching_open(const char* path, int flags, int mode) {
  const int fd = g_open.load(std::memory_order_acquire)(path, flags, mode);
  // The VFS also opens /dev/null (to keep descriptors 0 to 2 taken), and
  // tries again read-only where it may not write: the last open of the
  // name is the file's.
  if (t_watched && path && std::strcmp(path, t_watched) == 0) t_descriptor = fd;
  return fd;
}

void install(sqlite3_vfs* base) {
  if (base->iVersion < 3 || !base->xGetSystemCall || !base->xSetSystemCall) return;
  const auto original = reinterpret_cast<OpenCall>(base->xGetSystemCall(base, "open"));
  if (!original) return;
  g_open.store(original, std::memory_order_release);
  g_installed = base->xSetSystemCall(base, "open", reinterpret_cast<sqlite3_syscall_ptr>(&watching_open)) == SQLITE_OK;
}

// What each open database file was opened with, until it closes; a
// descriptor is still checked against the file before use.
struct Noted {
  int fd;
  dev_t device;
  ino_t inode;
};
std::mutex g_lock;
std::unordered_map<const sqlite3_file*, Noted> g_noted;

}  // namespace

DescriptorWatch::DescriptorWatch(sqlite3_vfs* base, sqlite3_file* file, const char* name, int flags) {
  if ((flags & SQLITE_OPEN_MAIN_DB) == 0 || !name || !base || !below_api_allowed()) return;
  // Once, before the first database file of the VFS: the call is replaced
  // for the process (the default VFS keeps it in a table of its own).
  static std::once_flag once;
  std::call_once(once, install, base);
  if (!g_installed) return;
  file_ = file;
  t_watched = name;
  t_descriptor = -1;
}

DescriptorWatch::~DescriptorWatch() {
  if (!file_) return;
  const int fd = t_descriptor;
  t_watched = nullptr;
  t_descriptor = -1;
  struct stat st {};
  const bool opened = file_->pMethods && fd >= 0 && ::fstat(fd, &st) == 0;
  std::lock_guard lock(g_lock);
  if (opened)
    g_noted[file_] = Noted{fd, st.st_dev, st.st_ino};
  else
    g_noted.erase(file_);
}

void forget_descriptor(const sqlite3_file* file) {
  std::lock_guard lock(g_lock);
  g_noted.erase(file);
}

int database_descriptor(sqlite3_file* file, const char* path) {
  Noted noted{};
  {
    std::lock_guard lock(g_lock);
    const auto it = g_noted.find(file);
    if (it == g_noted.end()) return -1;
    noted = it->second;
  }
  struct stat by_fd {}, by_path {};
  if (::fstat(noted.fd, &by_fd) != 0 || ::stat(path, &by_path) != 0) return -1;
  const bool same = by_fd.st_dev == noted.device && by_fd.st_ino == noted.inode && by_path.st_dev == noted.device &&
                    by_path.st_ino == noted.inode;
  return same ? noted.fd : -1;
}

}  // namespace orvane::geodatabase::detail
