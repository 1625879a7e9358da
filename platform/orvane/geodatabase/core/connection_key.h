// The key under which a backend keeps the one connection that the opens of a
// workspace share on a thread.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "orvane/com/ptr.h"

namespace orvane::geodatabase::detail {

// Objects live in the apartment of the thread that made them, so threads do
// not share a connection: the key is the workspace's path in its canonical
// form (as given when it has none) and the thread.
inline std::string thread_connection_key(const std::u16string& path) {
  std::error_code ec;
  auto p = std::filesystem::weakly_canonical(std::filesystem::path(com::to_utf8(path)), ec);
  std::ostringstream key;
  key << (ec ? com::to_utf8(path) : p.string()) << '|' << std::this_thread::get_id();
  return key.str();
}

}  // namespace orvane::geodatabase::detail
