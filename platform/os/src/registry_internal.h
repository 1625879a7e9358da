// Internals shared by the hive and its Win32-style wrappers: opened key
// handles, which name a key by root and path.
#pragma once

#include <string>

#include "orvane/os/registry.h"

struct HKEY__ {
  HKEY root;         // one of the predefined root keys
  std::string path;  // subkey path below it, backslash-separated
};

namespace orvane::os::detail {

// A new handle for root + path (registered, so stale or foreign pointers are
// recognised); close_handle frees it. Both false/null for an unknown handle.
HKEY open_handle(HKEY root, std::string path);
bool close_handle(HKEY key);
// Splits any handle into predefined root and path; false for an unknown one.
bool resolve_handle(HKEY key, HKEY& root, std::string& path);

}  // namespace orvane::os::detail
