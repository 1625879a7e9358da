// The hidden folder a new personal geodatabase is built in (build_folder.h).
#include "build_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <regex>
#include <system_error>

#include <orvane/os/work_folders.h>

namespace dravhost {
namespace {

namespace fs = std::filesystem;

// Whether this process still holds a descriptor of `file`: a connection of
// SQLite that was not let go. The descriptors' links are only looked at.
bool held_open(const fs::path& file) {
  struct stat wanted {};
  if (::stat(file.c_str(), &wanted) != 0) return false;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    struct stat found {};
    if (::stat(entry.path().c_str(), &found) == 0 && found.st_dev == wanted.st_dev && found.st_ino == wanted.st_ino)
      return true;
  }
  return false;
}

bool non_empty(const fs::path& file) {
  std::error_code ec;
  return fs::exists(file, ec) && fs::file_size(file, ec) > 0 && !ec;
}

// The new name reaches the disk with the folder's entry.
void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

BuildFolder::BuildFolder(fs::path target) : target_(std::move(target)) {}

bool BuildFolder::make() {
  const fs::path parent = target_.parent_path();
  const std::string name = target_.filename().string();
  const std::string computer = orvane::os::computer_name_part();
  // Folders of earlier creates (of any name) in this folder.
  static const std::regex pattern(R"(\.(.+)\.creating-([A-Za-z0-9._]+)-([0-9]+)-([0-9a-f]{8}))");
  orvane::os::remove_leftover_folders(parent,
                                      [](const std::string& entry) -> std::optional<orvane::os::LeftoverFolder> {
                                        std::smatch m;
                                        if (!std::regex_match(entry, m, pattern)) return std::nullopt;
                                        return orvane::os::LeftoverFolder{m[1], m[2], m[3]};
                                      });
  std::random_device random;
  char tail[16];
  std::snprintf(tail, sizeof tail, "%08x", static_cast<unsigned>(random()));
  folder_ = parent / ("." + name + ".creating-" + computer + "-" + std::to_string(::getpid()) + "-" + tail);
  if (::mkdir(folder_.c_str(), 0700) != 0) {
    std::fprintf(stderr, "dravhost: %s cannot be created: the folder %s cannot be made: %s\n", target_.c_str(),
                 folder_.c_str(), std::strerror(errno));
    folder_.clear();
    return false;
  }
  file_ = folder_ / name;
  return true;
}

bool BuildFolder::move_into_place() {
  // A connection still open, or a log not yet folded into the file, would
  // leave part of the library behind under the old name.
  if (held_open(file_) || non_empty(fs::path(file_.string() + "-wal")) ||
      non_empty(fs::path(file_.string() + "-journal"))) {
    std::fprintf(stderr, "dravhost: the new library %s is still open; it is not moved to %s\n", file_.c_str(),
                 target_.c_str());
    return false;
  }
  int rc = ::renameat2(AT_FDCWD, file_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
    // A file system without the exclusive rename: a second name, then the
    // first one goes.
    rc = ::link(file_.c_str(), target_.c_str());
    if (rc == 0) ::unlink(file_.c_str());
  }
  if (rc != 0) {
    if (errno == EEXIST)
      std::fprintf(stderr,
                   "dravhost: %s appeared while the library was made; the new library is not put in its place\n",
                   target_.c_str());
    else
      std::fprintf(stderr, "dravhost: the new library cannot be moved to %s: %s\n", target_.c_str(),
                   std::strerror(errno));
    return false;
  }
  orvane::os::remove_workspace_folder(folder_, target_.filename().string());
  sync_folder(target_.parent_path());
  folder_.clear();
  return true;
}

void BuildFolder::remove() {
  if (folder_.empty()) return;
  orvane::os::remove_workspace_folder(folder_, target_.filename().string());
  std::error_code ec;
  if (fs::exists(folder_, ec)) std::fprintf(stderr, "dravhost: %s could not be removed\n", folder_.c_str());
  folder_.clear();
}

}  // namespace dravhost
