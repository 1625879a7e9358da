// The registry hive's file: locking, reading afresh, atomic replacement.
#include "registry_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "registry_text.h"

namespace orvane::os::hive_file {

using namespace hive_tree;

namespace {

// Keeps an in-memory tree in step with one file on disk. refresh compares the file's signature
// with the one stored beside the cached tree and parses the file when they differ. save writes the
// tree out, swaps the new file in and stores its signature, so the next refresh finds the cache
// current. save relies on a current tree, so a writer takes the FileLock, refreshes, changes the
// tree and then saves, with the hive's mutex held. A file step that fails clears valid, which
// makes the next refresh outside a batch read the file again.
std::string parent_of(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Returns 0 or an errno value. Works upwards until it meets a folder that exists, then creates on
// the way back: for /a/b/c with just /a present, it makes /a/b and then /a/b/c.
int make_dirs(const std::string& dir) {
  if (dir.empty() || dir == "/" || dir == ".") return 0;
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  int e = make_dirs(parent_of(dir));
  if (e) return e;
  // EEXIST counts as success because another process may create the same folder between the stat
  // and the mkdir.
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return errno;
  return 0;
}

// write may take just part of the data, so the view shrinks by what was written until it is empty.
// On false, errno still holds the cause for the caller.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

FileSig FileSig::of(const struct stat& st) {
  FileSig s;
  // A default FileSig has exists false and stands for "no file"; this flag keeps a real file from
  // ever comparing equal to it.
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtime = st.st_mtim;
  s.ctime = st.st_ctim;
  return s;
}

bool FileSig::operator==(const FileSig& o) const {
  return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
         mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
}

HRESULT FileLock::acquire(const std::string& hive_path) {
  std::string dir = parent_of(hive_path);
  if (int e = make_dirs(dir))
    return fail(win32(ERROR_CANTWRITE), "Cannot create the registry folder " + dir + ": " + errno_text(e));
  // The lock sits on a file of its own because save replaces the hive by rename. A lock on the
  // hive itself would stay with the old inode, and a writer opening the new one would not be held
  // back.
  std::string lock_path = hive_path + ".lock";
  fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0)
    return fail(win32(ERROR_CANTWRITE), "Cannot open the registry lock file " + lock_path + ": " + errno_text(errno));
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    // errno is copied first, since the close inside release may change it.
    int e = errno;
    release();
    return fail(win32(ERROR_CANTWRITE), "Cannot lock the registry file " + lock_path + ": " + errno_text(e));
  }
  return S_OK;
}

void FileLock::release() {
  if (fd_ >= 0) ::close(fd_);  // closing drops the flock
  // The reset to -1 makes a second release harmless, so the destructor can follow an explicit
  // call.
  fd_ = -1;
}

Hive& hive() {
  static Hive* h = new Hive;  // never destroyed: calls may come from static destructors
  return *h;
}

std::string home_folder() {
  // An empty HOME counts as unset, and the passwd entry of the effective user is tried next.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (struct passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

HRESULT refresh(Hive& h, const std::string& path) {
  // Inside a batch the tree may hold changes that are not in the file yet, so the file is not
  // read; that would overwrite them. A stored batch error is returned again to each call.
  if (h.batch_depth > 0) {
    if (path != h.batch_path)
      return fail(E_UNEXPECTED, "The registry location changed while a registry batch was open");
    return FAILED(h.batch_error) ? fail(h.batch_error, h.batch_error_text) : S_OK;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is a valid, empty registry. It is cached with a default signature, so
    // repeated calls find it unchanged and leave the tree alone.
    if (errno == ENOENT) {
      if (!(h.valid && h.path == path && !h.sig.exists)) {
        h.tree.clear();
        h.path = path;
        h.sig = FileSig{};
        h.valid = true;
      }
      return S_OK;
    }
    h.valid = false;
    return fail(win32(ERROR_CANTREAD), "Cannot open the registry file " + path + ": " + errno_text(errno));
  }
  struct stat st;
  // The signature comes from the open descriptor, not the path, so it describes the very file that
  // is read below even if a writer renames a new one into place meanwhile.
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    h.valid = false;
    return fail(win32(ERROR_CANTREAD), "Cannot read the registry file " + path + ": " + errno_text(e));
  }
  // Opening a folder read-only succeeds, so it has to be caught here.
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    h.valid = false;
    return fail(win32(ERROR_CANTREAD), "The registry file " + path + " is a folder, not a file");
  }
  FileSig sig = FileSig::of(st);
  if (h.valid && h.path == path && h.sig == sig) {
    ::close(fd);
    return S_OK;
  }
  std::string text;
  text.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < text.size()) {
    ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    // End of file before the expected size ends the loop; text is then cut to what arrived, and
    // the parser refuses it if END is missing.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  h.valid = false;
  // Parsing fills a separate tree, so a damaged file never leaves h.tree half replaced.
  Tree fresh;
  std::string why;
  if (!hive_text::parse(text, fresh, why))
    return fail(win32(ERROR_BADDB), "The registry file " + path + " is damaged (" + why +
                                        "); it is left as it is and nothing is written to it");
  h.tree = std::move(fresh);
  h.path = path;
  h.sig = sig;
  h.valid = true;
  return S_OK;
}

// Temporary files "<hive>.tmp.<pid>" exist only while their writer holds
// the lock; under the lock, any that is there was left by a writer that was
// killed before its rename.
static void remove_stale_temporaries(const std::string& path) {
  const std::string folder = parent_of(path);
  // Without a slash find_last_of gives npos, and adding 1 wraps to 0, so the whole path is taken
  // as the file name.
  const std::string prefix = path.substr(path.find_last_of('/') + 1) + ".tmp.";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (struct dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() > prefix.size() && name.starts_with(prefix)) ::unlink((folder + "/" + std::string(name)).c_str());
  }
  ::closedir(dir);
}

HRESULT save(Hive& h, const std::string& path) {
  remove_stale_temporaries(path);
  std::string text = hive_text::serialize(h.tree);
  std::string tmp = path + ".tmp." + std::to_string(::getpid());
  auto failed = [&](const char* what, int e) {
    ::unlink(tmp.c_str());
    h.valid = false;  // the next call reads the file again
    return fail(win32(ERROR_CANTWRITE), std::string("Cannot write the registry file ") + path + " (" + what +
                                            "): " + errno_text(e));
  };
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return failed("create", errno);
  if (!write_all(fd, text)) {
    int e = errno;
    ::close(fd);
    return failed("write", e);
  }
  // The data must reach the disk before the rename. Otherwise a crash could leave the hive's name
  // pointing at an incomplete file.
  if (::fsync(fd) != 0) {
    int e = errno;
    ::close(fd);
    return failed("fsync", e);
  }
  if (::close(fd) != 0) return failed("close", errno);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return failed("rename", errno);
  // Syncing the folder makes the rename itself durable. It is a best effort: the new file is
  // already in place, so a failure here does not fail the save.
  if (int dfd = ::open(parent_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  struct stat st;
  // The signature is taken after the rename, as that changes what the path refers to. If stat
  // fails the save still succeeded, and the cache is just marked for a new read.
  if (::stat(path.c_str(), &st) == 0) {
    h.sig = FileSig::of(st);
    h.path = path;
    h.valid = true;
  } else {
    h.valid = false;
  }
  return S_OK;
}

}  // namespace orvane::os::hive_file
