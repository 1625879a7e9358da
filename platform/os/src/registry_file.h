// The registry hive's file: the writers' lock, the process's cached tree
// and its file's identity, reading the file afresh and replacing it
// atomically (see the design notes in registry.cpp).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <mutex>
#include <string>

#include "registry_tree.h"

namespace orvane::os::hive_file {

// What identifies one version of the file: another process's write changes
// the inode (rename) or, for an edit in place, the size or time stamps.
struct FileSig {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime {};
  struct timespec ctime {};

  static FileSig of(const struct stat& st);
  bool operator==(const FileSig& o) const;
};

// The exclusive writer lock of one hive file (flock of "<hive>.lock").
class FileLock {
 public:
  HRESULT acquire(const std::string& hive_path);
  void release();
  ~FileLock() { release(); }

 private:
  int fd_ = -1;
};

struct Hive {
  std::recursive_mutex mutex;
  // The cached tree and the file it came from.
  std::string path;
  bool valid = false;
  FileSig sig;
  hive_tree::Tree tree;
  // The batch in progress, if any.
  int batch_depth = 0;
  std::string batch_path;
  HRESULT batch_error = S_OK;
  std::string batch_error_text;  // its text, for every call inside the batch
  bool dirty = false;
  bool abandoned = false;  // the batch's changes are to be dropped
  FileLock batch_lock;
};

// The process's one hive state (never destroyed).
Hive& hive();

std::string home_folder();

// REQUIRES: h.mutex held. Makes h.tree the current content of the file.
HRESULT refresh(Hive& h, const std::string& path);
// REQUIRES: h.mutex held, the writer lock of `path` held, h.tree current.
// Replaces the file with h.tree: a temporary file beside it, written,
// fsync'ed and renamed over it. Temporary files that writers killed before
// their rename left behind are removed first.
HRESULT save(Hive& h, const std::string& path);

}  // namespace orvane::os::hive_file
