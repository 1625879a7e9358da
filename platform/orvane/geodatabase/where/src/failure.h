// The internal exception of the where-clause translator: a refusal with the
// byte position it concerns. It never leaves translate().
#pragma once

#include <cstddef>
#include <string>

namespace orvane::gdb::where::detail {

struct Failure {
  std::size_t pos;
  std::string message;
};

}  // namespace orvane::gdb::where::detail
