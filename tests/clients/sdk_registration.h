// The registration an installed SDK's client guide asks for before the first
// run, for the client programs: the platform's class libraries (each
// lib/liborvane*.so that serves classes; dravregsvr answers status 4 for the
// runtime's own, which serve none) into the hive ORVANE_REGISTRY names.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// "" when every platform library registered, else what failed.
inline std::string register_platform_libraries() {
  for (const auto& entry : std::filesystem::directory_iterator(ONDREL_LIBRARY_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("liborvane", 0) != 0 || entry.path().extension() != ".so") continue;
    const std::string command =
        std::string("\"") + ONDREL_TOOLS_DIR + "/dravregsvr\" /s \"" + entry.path().string() + "\" >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code != 0 && code != 4) return "dravregsvr " + name + ": status " + std::to_string(code);
  }
  return "";
}
