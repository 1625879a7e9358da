// A file size limit of the process for the scope of one test step: writes
// past it fail as on a full disk (EFBIG, with SIGXFSZ ignored so that the
// process lives on). For tests of what a failed write leaves behind.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace drav::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before_;
    limited.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    ::signal(SIGXFSZ, handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit before_{};
  void (*handler_)(int) = SIG_DFL;
  bool ok_ = false;
};

}  // namespace drav::testing
