// Folders of a process's own work and the removal of those a process left
// behind (work_folders.h).
#include "orvane/os/work_folders.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>
#include <system_error>

#include "orvane/os/system.h"

namespace orvane::os {

namespace fs = std::filesystem;

namespace {

// What a workspace file has beside it: SQLite's log, its index and its
// rollback journal, and the schema-lock file.
constexpr const char* kWorkspaceSides[] = {"", "-wal", "-shm", "-journal", ".locks"};

}  // namespace

// Replaces bytes, not characters: "dev box-2" becomes "dev_box_2". No '-' survives, which lets
// make_work_folder use it as the separator between the parts of a folder name.
std::string file_name_part(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') c = '_';
  return out;
}

// Both the naming of folders and the search for leftovers use this form, so the two can be
// compared directly.
std::string computer_name_part() {
  const std::string name = computer_name();
  return name.empty() ? "localhost" : file_name_part(name);
}

bool process_gone(std::string_view pid_text) {
  const std::string text(pid_text);
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  errno = 0;
  char* end = nullptr;
  const long pid = std::strtol(text.c_str(), &end, 10);
  // Rejects numbers out of range, and 0 and 1: kill() with 0 would ask about the whole process
  // group. This process's own folders are never leftovers.
  if (errno != 0 || *end != '\0' || pid <= 1 || pid == ::getpid()) return false;
  // Signal 0 only asks whether the process exists. EPERM means that it does, under another user,
  // so only ESRCH counts as gone.
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void remove_workspace_folder(const fs::path& folder, const std::string& file) {
  std::error_code ignored;
  for (const char* side : kWorkspaceSides) {
    const fs::path path = folder / (file + side);
    // symlink_status does not follow links, so a link bearing one of these names is left alone,
    // and its folder with it.
    if (fs::is_regular_file(fs::symlink_status(path, ignored))) fs::remove(path, ignored);
  }
  fs::remove(folder, ignored);  // only when empty
}

void remove_leftover_folders(const fs::path& parent,
                             const std::function<std::optional<LeftoverFolder>(const std::string& name)>& made_by) {
  const std::string computer = computer_name_part();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(parent, ec)) {
    const std::optional<LeftoverFolder> maker = made_by(entry.path().filename().string());
    // A process number means something only on its own computer, so folders made elsewhere, as on
    // a shared drive, are skipped before the check.
    if (!maker || maker->computer != computer || !process_gone(maker->pid)) continue;
    std::error_code kind;
    if (!fs::is_directory(fs::symlink_status(entry.path(), kind))) continue;
    remove_workspace_folder(entry.path(), maker->file);
  }
}

fs::path make_work_folder(const fs::path& parent, const std::string& stem, const std::string& file) {
  const std::string owner = stem + "-" + file_name_part(user_name()) + "-";
  const std::regex pattern("([A-Za-z0-9._]+)-([0-9]+)-([0-9a-f]{8})");
  remove_leftover_folders(parent, [&](const std::string& name) -> std::optional<LeftoverFolder> {
    std::smatch m;
    // The stem may itself contain '-', so the owner prefix is compared as a whole and only the
    // rest is matched as computer, process and eight hex digits.
    if (name.rfind(owner, 0) != 0) return std::nullopt;
    const std::string rest = name.substr(owner.size());
    if (!std::regex_match(rest, m, pattern)) return std::nullopt;
    return LeftoverFolder{file, m[1], m[2]};
  });
  std::random_device random;
  char tail[16];
  std::snprintf(tail, sizeof tail, "%08x", static_cast<unsigned>(random()));
  const fs::path folder = parent / (owner + computer_name_part() + "-" + std::to_string(::getpid()) + "-" + tail);
  // mkdir fails if the name exists, so a folder is never shared with an earlier maker; the caller
  // gets an empty path on failure. Mode 0700 keeps other users out.
  if (::mkdir(folder.c_str(), 0700) != 0) return {};
  return folder;
}

}  // namespace orvane::os
