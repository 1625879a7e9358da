// Test bodies in child processes: several processes at once, racing for
// the same per-user database; and a body where file permissions hold, as
// the user "nobody" when the tests run as root (who reads and writes any
// file whatever its mode), else as the current user. For the latter the
// test's folder is first opened to everyone so that the child can reach
// its hive and per-user folder; the test then takes away the permissions it
// wants to try.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace drav::core::testing {

// Folders rwx and files rw for everyone, `dir` included.
inline void open_to_everyone(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  ::chmod(dir.c_str(), 0777);
  for (const auto& entry : fs::recursive_directory_iterator(dir, ec))
    ::chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
}

// The child's exit status: 0 when `body` returned true.
inline int run_unprivileged(const std::function<bool()>& body) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    bool ok = false;
    if (::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0)) {
      try {
        ok = body();
      } catch (...) {
      }
    }
    std::fflush(nullptr);
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// Runs `body`(0) .. `body`(count - 1) in as many child processes at once;
// true when every one returned true.
inline bool run_concurrently(int count, const std::function<bool(int)>& body) {
  std::fflush(nullptr);
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      bool ok = false;
      try {
        ok = body(i);
      } catch (...) {
      }
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  bool all = true;
  for (const pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    all = all && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return all;
}

}  // namespace drav::core::testing
