// Reading a file that SQLite may hold open in this process.
//
// Closing any descriptor of a file drops every POSIX lock the process holds
// on it, the locks of SQLite's connections included: another process may
// then take a database for its own while it is in use here, and delete its
// live log. A file that may be a database (a workspace's file, or any file a
// caller does not know) is therefore read through SQLite's own file layer,
// which shares descriptors between the connections of the process and,
// while any of them holds locks on the file, keeps a descriptor open past
// its close until the locks are given up.
//
// The bytes read are those of the file itself: what a connection holds in
// its write-ahead log is not among them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace orvane::os {

class SharedFile {
 public:
  // Opens a regular file for reading; null with `error` set to the errno
  // of the failure (ENOENT, EACCES, EISDIR, ...).
  static std::unique_ptr<SharedFile> open(std::string_view path, int& error);
  ~SharedFile();
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;

  // The file's size when it was opened.
  std::uint64_t size() const { return size_; }
  // Reads up to `count` bytes at `offset`: fewer only at the end of the
  // file; -1 on a failure of the system.
  std::int64_t read(std::uint64_t offset, void* buffer, std::size_t count);

 private:
  SharedFile() = default;
  struct Handle;
  std::unique_ptr<Handle> handle_;
  std::uint64_t size_ = 0;
};

// Whether a connection, of this process or another, holds the file at
// `path` as SQLite holds a database that it has open in WAL mode or in a
// transaction: SQLite's exclusive lock on the file cannot be had (tried as
// SQLite tries it, and given up at once). Such a file must not be written
// over or renamed over: the connection would go on with the file it has,
// and what it saves would be lost. False for a file that is not there or
// that this process may not write. (A connection to a database in rollback
// journal mode holds no lock between its transactions: SQLite itself
// cannot tell it is there.)
bool held_by_database_connection(std::string_view path);

}  // namespace orvane::os
