// The user's folders, environment variables, user and computer names.
#include "orvane/os/system.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace orvane::os {
namespace {

// Answers where the user's data and temporary files go, what the user and the computer are called,
// and what the environment holds. A stored override wins over the environment and the system and
// is returned just as it was set; giving a setter nullopt brings the lookup back. g_mutex guards
// the overrides and the environment calls made here, since a pointer from getenv can go stale once
// the environment changes. It is not recursive, so code holding it must not call the public
// functions that lock it.
std::mutex g_mutex;
std::optional<std::string> g_app_data, g_temp, g_user, g_computer;

// REQUIRES: g_mutex held.
const char* env(const char* name) {
  const char* v = std::getenv(name);
  // An empty variable counts as unset, so callers go on to their next choice; the pointer must be
  // copied before the lock is released.
  return (v && *v) ? v : nullptr;
}

// "/tmp//" becomes "/tmp", while a lone "/" stays, because it names the root.
std::string strip_slash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string home_of_account() {
  std::vector<char> buf(16384);
  struct passwd pw, *found = nullptr;
  // pw_dir points into buf, so the result has to be copied into a string before buf goes away.
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

}  // namespace

std::string app_data_folder() {
  std::lock_guard lock(g_mutex);
  if (g_app_data) return *g_app_data;
  if (const char* v = env("APPDATA")) return strip_slash(v);
  if (const char* v = env("XDG_CONFIG_HOME")) return strip_slash(v);
  std::string home;
  if (const char* v = env("HOME"))
    home = v;
  else
    home = home_of_account();
  return strip_slash(home) + "/.config";
}

std::string temp_folder() {
  std::lock_guard lock(g_mutex);
  if (g_temp) return *g_temp;
  for (const char* name : {"TEMP", "TMP", "TMPDIR"})
    if (const char* v = env(name)) return strip_slash(v);
  return "/tmp";
}

void set_app_data_folder_override(std::optional<std::string> folder) {
  std::lock_guard lock(g_mutex);
  g_app_data = std::move(folder);
}

void set_temp_folder_override(std::optional<std::string> folder) {
  std::lock_guard lock(g_mutex);
  g_temp = std::move(folder);
}

std::optional<std::string> get_environment_variable(std::string_view name) {
  std::string n(name);
  std::lock_guard lock(g_mutex);
  const char* v = std::getenv(n.c_str());
  // Unlike env(), this keeps a variable set to nothing ("") apart from one that is not set
  // (nullopt).
  if (!v) return std::nullopt;
  return std::string(v);
}

std::string find_program(std::string_view name) {
  const std::string dirs = get_environment_variable("PATH").value_or("/usr/bin:/bin");
  std::size_t start = 0;
  // With PATH "/a::/b" the rounds start at 0, 3 and 4: "/a" is tried, the empty entry is skipped,
  // and "/b" is tried last.
  while (start <= dirs.size()) {
    const std::size_t colon = dirs.find(':', start);
    const std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty()) {
      const std::string candidate = dir + "/" + std::string(name);
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return {};
}

HRESULT set_environment_variable(std::string_view name, std::optional<std::string_view> value) {
  if (name.empty() || name.find('=') != std::string_view::npos || name.find('\0') != std::string_view::npos)
    return E_INVALIDARG;
  std::string n(name);
  std::lock_guard lock(g_mutex);
  int rc = value ? ::setenv(n.c_str(), std::string(*value).c_str(), 1) : ::unsetenv(n.c_str());
  return rc == 0 ? S_OK : E_OUTOFMEMORY;
}

std::string user_name() {
  // The account database is read once per effective user: every stored
  // object asks for its creator's and editor's name, and a lookup reads the
  // account files.
  static uid_t looked_up_for = static_cast<uid_t>(-1);
  static std::string looked_up;
  const uid_t uid = ::geteuid();
  {
    std::lock_guard lock(g_mutex);
    if (g_user) return *g_user;
    if (uid == looked_up_for) return looked_up;
  }
  // The lock is not held while the account files are read, so two threads may both look the name
  // up; they then store it in turn. A failed lookup stores nothing and is tried again on the next
  // call.
  std::vector<char> buf(16384);
  struct passwd pw, *found = nullptr;
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name) return {};
  std::lock_guard lock(g_mutex);
  looked_up_for = uid;
  looked_up = found->pw_name;
  return looked_up;
}

std::string computer_name() {
  {
    std::lock_guard lock(g_mutex);
    if (g_computer) return *g_computer;
  }
  // The zeroed buffer and the size less one keep a terminator even when the host name is cut.
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

void set_user_name_override(std::optional<std::string> name) {
  std::lock_guard lock(g_mutex);
  g_user = std::move(name);
}

void set_computer_name_override(std::optional<std::string> name) {
  std::lock_guard lock(g_mutex);
  g_computer = std::move(name);
}

}  // namespace orvane::os
