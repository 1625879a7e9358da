// A per-thread limit on how deeply objects and VARIANTs nest while they are
// saved or loaded. An object that holds itself (a property set inside
// itself) or a forged stream of nested records would otherwise recurse until
// the stack runs out.
#pragma once

#include "orvane/com/types.h"

namespace orvane::system::detail {

inline constexpr int kMaxNesting = 64;

class NestingGuard {
 public:
  NestingGuard() : ok_(++depth() <= kMaxNesting) {}
  ~NestingGuard() { --depth(); }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  bool ok() const { return ok_; }

 private:
  static int& depth() {
    thread_local int d = 0;
    return d;
  }
  bool ok_;
};

}  // namespace orvane::system::detail
