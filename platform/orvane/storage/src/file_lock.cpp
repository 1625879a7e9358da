// The open file of a compound file: sharing locks and the side-file commit.
//
// Sharing locks. Windows keeps share modes in the kernel; here every opener
// takes shared, advisory byte-range locks (open file description locks,
// which belong to one open() and so also separate two openers inside one
// process) on bytes far past any data:
//
//   offset            meaning of a lock held there
//   kLockBase + 0     this opener reads
//   kLockBase + 1     this opener writes
//   kLockBase + 2     this opener denies others reading
//   kLockBase + 3     this opener denies others writing
//
// An opener first takes its own locks, then looks (F_OFD_GETLK) for another
// opener's lock on each byte that conflicts with them: reading conflicts with
// someone's deny-read, denying read with someone's read, and so on. Taking
// before looking means two openers racing for conflicting modes both see the
// other and both fail, never both succeed. Locks are shared ones only, so a
// read-only descriptor can hold them.
//
// The commit. libgsf writes a whole new file, so a commit writes it to a side
// file in the same folder (an unnamed O_TMPFILE where the file system has
// them, else a hidden name), syncs it, takes this opener's locks on it and
// renames it over the path; then the folder is synced. Until the rename the
// old file is whole at its path; after it the new one is. A commit killed
// part way leaves at most a hidden side file that nothing reads.
//
// Because a commit replaces the file's inode, an opener checks after taking
// its locks that the path still names the file it locked, and starts again
// when a commit replaced it in between.
#include "file_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <string>
#include <utility>

#include "orvane/storage/testing.h"

namespace orvane::storage {

namespace testing {
namespace {
std::atomic<CommitHook> g_hook{nullptr};
}
CommitHook set_commit_hook(CommitHook hook) { return g_hook.exchange(hook); }
}  // namespace testing

namespace {

constexpr off_t kLockBase = 0x7FFFFF00;
enum LockByte : off_t { kHaveRead = 0, kHaveWrite = 1, kDenyRead = 2, kDenyWrite = 3 };

void hook(testing::CommitPoint point) {
  if (auto h = testing::g_hook.load()) h(point);
}

HRESULT from_errno(int e, HRESULT otherwise) {
  switch (e) {
    case ENOENT: return STG_E_FILENOTFOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return STG_E_ACCESSDENIED;
    case EROFS: return STG_E_DISKISWRITEPROTECTED;
    case ENOSPC:
    case EDQUOT: return STG_E_MEDIUMFULL;
    case EMFILE:
    case ENFILE: return STG_E_TOOMANYOPENFILES;
    case ENOMEM: return STG_E_INSUFFICIENTMEMORY;
    default: return otherwise;
  }
}

bool set_lock(int fd, off_t byte, short type) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockBase + byte;
  fl.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// True when an opener other than this descriptor holds a lock on the byte.
bool held_elsewhere(int fd, off_t byte) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockBase + byte;
  fl.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return true;  // cannot tell: count it as taken
  return fl.l_type != F_UNLCK;
}

HRESULT take_locks(int fd, const ShareMode& m) {
  const std::pair<bool, off_t> mine[] = {
      {m.read, kHaveRead}, {m.write, kHaveWrite}, {m.deny_read, kDenyRead}, {m.deny_write, kDenyWrite}};
  for (auto [wanted, byte] : mine)
    if (wanted && !set_lock(fd, byte, F_RDLCK)) return errno == ENOLCK ? STG_E_LOCKVIOLATION : STG_E_SHAREVIOLATION;
  return S_OK;
}

HRESULT check_conflicts(int fd, const ShareMode& m) {
  if ((m.read && held_elsewhere(fd, kDenyRead)) || (m.write && held_elsewhere(fd, kDenyWrite)) ||
      (m.deny_read && held_elsewhere(fd, kHaveRead)) || (m.deny_write && held_elsewhere(fd, kHaveWrite)))
    return STG_E_SHAREVIOLATION;
  return S_OK;
}

std::string folder_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool write_fully(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string hidden_name(const std::string& name) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string suffix;
  auto v = random();
  for (int i = 0; i < 12; ++i, v >>= 4) suffix += kHex[v & 15];
  return "." + name + ".commit-" + suffix;
}

// A file descriptor closed on scope exit unless released.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

}  // namespace

LockedFile::~LockedFile() {
  if (fd_ >= 0) ::close(fd_);
}

HRESULT LockedFile::open(const std::string& path, const ShareMode& mode) {
  mode_ = mode;
  const int flags = (mode.write ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  for (int attempt = 0; attempt < 16; ++attempt) {
    Fd f{::open(path.c_str(), flags)};
    if (f.fd < 0) {
      const int e = errno;
      if (e == ENOENT) {
        // A missing folder is told apart from a missing file.
        struct stat st;
        const std::string folder = folder_of(path);
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return STG_E_PATHNOTFOUND;
      }
      return from_errno(e, STG_E_ACCESSDENIED);
    }
    struct stat mine;
    if (::fstat(f.fd, &mine) != 0) return STG_E_READFAULT;
    if (!S_ISREG(mine.st_mode)) return STG_E_ACCESSDENIED;
    HRESULT hr = take_locks(f.fd, mode);
    if (SUCCEEDED(hr)) hr = check_conflicts(f.fd, mode);
    if (FAILED(hr)) return hr;
    struct stat now;
    if (::stat(path.c_str(), &now) == 0 && now.st_dev == mine.st_dev && now.st_ino == mine.st_ino) {
      char resolved[PATH_MAX];
      if (!::realpath(path.c_str(), resolved)) return from_errno(errno, STG_E_PATHNOTFOUND);
      resolved_ = resolved;
      fd_ = f.release();
      return S_OK;
    }
    // A commit replaced the file between our open and our locks: the file
    // we locked is gone from the path. Look again.
  }
  return STG_E_SHAREVIOLATION;
}

HRESULT LockedFile::prepare_new(const std::string& path, const ShareMode& mode) {
  mode_ = mode;
  char resolved[PATH_MAX];
  const std::string folder = folder_of(path);
  if (!::realpath(folder.c_str(), resolved)) return STG_E_PATHNOTFOUND;
  struct stat st;
  if (::stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) return STG_E_PATHNOTFOUND;
  const std::string name = name_of(path);
  if (name.empty() || name == "." || name == "..") return STG_E_INVALIDNAME;
  resolved_ = std::string(resolved) + (std::string_view(resolved) == "/" ? "" : "/") + name;
  return S_OK;
}

HRESULT LockedFile::read_all(std::vector<std::uint8_t>& bytes) const {
  bytes.clear();
  if (fd_ < 0) return S_OK;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return STG_E_READFAULT;
  try {
    bytes.resize(static_cast<std::size_t>(st.st_size));
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return from_errno(errno, STG_E_READFAULT);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return S_OK;
}

HRESULT LockedFile::replace(const std::vector<std::uint8_t>& bytes) {
  const std::string folder = folder_of(resolved_);
  const std::string name = name_of(resolved_);
  Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return from_errno(errno, STG_E_PATHNOTFOUND);

  // The new file keeps the old one's permissions.
  mode_t perms = 0666;
  bool keep_perms = false;
  struct stat old_st;
  if (fd_ >= 0 && ::fstat(fd_, &old_st) == 0) perms = old_st.st_mode & 07777, keep_perms = true;

  std::string linked;  // the side file's name once it has one
  Fd side{::openat(dir.fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666)};
  if (side.fd < 0) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return from_errno(errno, STG_E_WRITEFAULT);
    for (int attempt = 0; attempt < 8 && side.fd < 0; ++attempt) {
      linked = hidden_name(name);
      side.fd = ::openat(dir.fd, linked.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
      if (side.fd < 0 && errno != EEXIST) return from_errno(errno, STG_E_WRITEFAULT);
    }
    if (side.fd < 0) return STG_E_WRITEFAULT;
  }
  auto fail = [&](HRESULT hr) {
    if (!linked.empty()) ::unlinkat(dir.fd, linked.c_str(), 0);
    return hr;
  };

  const std::size_t first = bytes.size() / 2;
  if (!write_fully(side.fd, bytes.data(), first)) return fail(from_errno(errno, STG_E_WRITEFAULT));
  hook(testing::CommitPoint::side_file_partly_written);
  if (!write_fully(side.fd, bytes.data() + first, bytes.size() - first))
    return fail(from_errno(errno, STG_E_WRITEFAULT));
  if (keep_perms) ::fchmod(side.fd, perms);
  if (::fsync(side.fd) != 0) return fail(from_errno(errno, STG_E_WRITEFAULT));
  if (FAILED(take_locks(side.fd, mode_))) return fail(STG_E_LOCKVIOLATION);
  hook(testing::CommitPoint::side_file_written);

  if (linked.empty()) {
    // Give the unnamed file a hidden name, then rename that over the path.
    const std::string proc = "/proc/self/fd/" + std::to_string(side.fd);
    for (int attempt = 0; attempt < 8 && linked.empty(); ++attempt) {
      std::string candidate = hidden_name(name);
      if (::linkat(AT_FDCWD, proc.c_str(), dir.fd, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
        linked = std::move(candidate);
      else if (errno != EEXIST)
        return from_errno(errno, STG_E_WRITEFAULT);
    }
    if (linked.empty()) return STG_E_WRITEFAULT;
  }
  if (::renameat(dir.fd, linked.c_str(), dir.fd, name.c_str()) != 0) return fail(from_errno(errno, STG_E_WRITEFAULT));
  ::fsync(dir.fd);

  if (fd_ >= 0) ::close(fd_);
  fd_ = side.release();
  return S_OK;
}

}  // namespace orvane::storage
