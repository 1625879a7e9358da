// A database file that a connection of this test process holds, and whether
// the process still holds SQLite's lock on it as other processes see it.
// Closing any descriptor of the file drops that lock, after which another
// process may take the file for its own while it is in use here.
#pragma once

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace drav::testing {

class HeldDatabase {
 public:
  // Creates `path` as a database in WAL mode with one row, and holds it
  // open: a connection in WAL mode keeps its shared lock until it closes.
  explicit HeldDatabase(std::string path) : path_(std::move(path)) {
    sqlite3_open(path_.c_str(), &db_);
    sqlite3_exec(db_,
                 "PRAGMA journal_mode = WAL; CREATE TABLE t(a); INSERT INTO t VALUES ('held');"
                 "SELECT count(*) FROM t",
                 nullptr, nullptr, nullptr);
  }
  ~HeldDatabase() { sqlite3_close(db_); }
  HeldDatabase(const HeldDatabase&) = delete;
  HeldDatabase& operator=(const HeldDatabase&) = delete;

  const std::string& path() const { return path_; }

  // Whether a process of its own finds the shared lock of this process on
  // the file (SQLite's shared range, from 2^30 + 2, 510 bytes).
  bool locked() const {
    const pid_t child = ::fork();
    if (child == 0) {
      const int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
      struct flock fl{};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = (1 << 30) + 2;
      fl.l_len = 510;
      ::_exit(fd >= 0 && ::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  std::string path_;
  sqlite3* db_ = nullptr;
};

}  // namespace drav::testing
