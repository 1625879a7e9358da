// Reading files through SQLite's default file layer (see shared_file.h).
#include "orvane/os/shared_file.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace orvane::os {

namespace {

// A file open through the default file layer.
struct LayerFile {
  LayerFile() = default;
  LayerFile(const LayerFile&) = delete;
  LayerFile& operator=(const LayerFile&) = delete;
  sqlite3_vfs* vfs = nullptr;
  // The name in the form the file layer expects of a database's name; it
  // must outlive the open file.
  sqlite3_filename name = nullptr;
  std::vector<unsigned char> file;  // the layer's sqlite3_file, of its size
  bool open = false;

  sqlite3_file* get() { return reinterpret_cast<sqlite3_file*>(file.data()); }
  ~LayerFile() {
    if (open) get()->pMethods->xClose(get());
    if (name) sqlite3_free_filename(name);
  }
};

// Opens `path` through the default file layer as a database file (only
// those share the process's descriptors and locks); false when it cannot.
bool open_as_database(LayerFile& handle, const std::string& path, int flags) {
  if (sqlite3_initialize() != SQLITE_OK) return false;
  handle.vfs = sqlite3_vfs_find(nullptr);
  handle.name = handle.vfs ? sqlite3_create_filename(path.c_str(), "", "", 0, nullptr) : nullptr;
  if (!handle.name) return false;
  handle.file.assign(static_cast<std::size_t>(handle.vfs->szOsFile), 0);
  int out = 0;
  if (handle.vfs->xOpen(handle.vfs, handle.name, handle.get(), flags | SQLITE_OPEN_MAIN_DB, &out) != SQLITE_OK) {
    // A layer that fails an open may still have set methods to close with.
    handle.open = handle.get()->pMethods != nullptr;
    return false;
  }
  handle.open = true;
  return true;
}

}  // namespace

struct SharedFile::Handle : LayerFile {};

bool held_by_database_connection(std::string_view path) {
  const std::string p(path);
  struct stat st{};
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(p.c_str(), W_OK) != 0) return false;
  LayerFile handle;
  if (!open_as_database(handle, p, SQLITE_OPEN_READWRITE)) return false;
  sqlite3_file* f = handle.get();
  bool busy = false;
  for (int lock : {SQLITE_LOCK_SHARED, SQLITE_LOCK_RESERVED, SQLITE_LOCK_EXCLUSIVE}) {
    const int rc = f->pMethods->xLock(f, lock);
    if (rc == SQLITE_OK) continue;
    busy = (rc & 0xFF) == SQLITE_BUSY;
    break;
  }
  f->pMethods->xUnlock(f, SQLITE_LOCK_NONE);
  return busy;
}

std::unique_ptr<SharedFile> SharedFile::open(std::string_view path, int& error) {
  error = 0;
  const std::string p(path);
  struct stat st{};
  if (::stat(p.c_str(), &st) != 0) {
    error = errno;
    return nullptr;
  }
  if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
    return nullptr;
  }
  if (::access(p.c_str(), R_OK) != 0) {
    error = errno;
    return nullptr;
  }
  auto handle = std::make_unique<Handle>();
  if (!open_as_database(*handle, p, SQLITE_OPEN_READONLY)) {
    error = EIO;
    return nullptr;
  }
  sqlite3_int64 size = 0;
  if (handle->get()->pMethods->xFileSize(handle->get(), &size) != SQLITE_OK || size < 0) {
    error = EIO;
    return nullptr;
  }
  std::unique_ptr<SharedFile> out(new SharedFile());
  out->handle_ = std::move(handle);
  out->size_ = static_cast<std::uint64_t>(size);
  return out;
}

SharedFile::~SharedFile() = default;

std::int64_t SharedFile::read(std::uint64_t offset, void* buffer, std::size_t count) {
  if (offset >= size_ || count == 0) return 0;
  // One read of the layer takes an int's worth of bytes at most.
  const std::uint64_t n = std::min<std::uint64_t>({count, size_ - offset, std::uint64_t(1) << 30});
  sqlite3_file* f = handle_->get();
  const int rc = f->pMethods->xRead(f, buffer, static_cast<int>(n), static_cast<sqlite3_int64>(offset));
  // A short read (the file shrank since it was opened) fills the rest with
  // zeros, which are no bytes of the file.
  if (rc != SQLITE_OK) return -1;
  return static_cast<std::int64_t>(n);
}

}  // namespace orvane::os
