// The descriptors through which the default VFS reads database files.
//
// The default VFS opens each file with open() through a system call it lets
// be replaced; a replacement installed once (where below_api_allowed(), as
// the gathering VFS is opened first) notes what open() returns while a
// database file is opened through the gathering VFS on the same thread, and
// the note goes when the file closes.
// Readers of large values read that file's pages with it, in runs of many
// pages per read. The descriptor is SQLite's: it is never closed here (a
// close of any descriptor of the file would drop the process's POSIX locks
// on it).
#pragma once

#include <sqlite3.h>

namespace orvane::geodatabase::detail {

// Notes the descriptor of `file`, a database file being opened through
// `base` (the VFS under the gathering one) while it lives: made just before
// base's xOpen, ended just after.
class DescriptorWatch {
 public:
  DescriptorWatch(sqlite3_vfs* base, sqlite3_file* file, const char* name, int flags);
  ~DescriptorWatch();
  DescriptorWatch(const DescriptorWatch&) = delete;
  DescriptorWatch& operator=(const DescriptorWatch&) = delete;

 private:
  sqlite3_file* file_ = nullptr;  // null: not a database file watched
};

// Forgets the descriptor of `file`, which is about to be closed: none is
// kept beyond the life of the file that SQLite opened it for.
void forget_descriptor(const sqlite3_file* file);

// The descriptor of the open database file `file` that lies at `path`, or
// -1: where it was not opened through a watched open() (a descriptor the
// VFS reused), or the descriptor or path no longer lead to the file it was
// opened as. Valid while the file stays open; not to be closed.
int database_descriptor(sqlite3_file* file, const char* path);

}  // namespace orvane::geodatabase::detail
