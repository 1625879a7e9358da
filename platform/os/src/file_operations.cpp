// File operations on std::filesystem, with the system's errors turned into
// HRESULTs (see file_operations.h for the codes).
#include "orvane/os/file_operations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "orvane/os/paths.h"
#include "orvane/os/shared_file.h"

namespace orvane::os {
namespace {

namespace fs = std::filesystem;

HRESULT win32(unsigned long code) { return HRESULT_FROM_WIN32(code); }

constexpr unsigned long kFileNotFound = 2, kPathNotFound = 3, kAccessDenied = 5, kDiskFull = 112,
                        kFileExists = 80, kDirNotEmpty = 145;

// `missing` is what a missing path means for the operation: the file itself
// (ERROR_FILE_NOT_FOUND) or a folder on the way (ERROR_PATH_NOT_FOUND).
HRESULT from_error(const std::error_code& ec, unsigned long missing = kFileNotFound) {
  if (ec == std::errc::no_such_file_or_directory) return win32(missing);
  if (ec == std::errc::not_a_directory) return win32(kPathNotFound);
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
      ec == std::errc::read_only_file_system || ec == std::errc::is_a_directory)
    return win32(kAccessDenied);
  if (ec == std::errc::file_exists) return win32(kFileExists);
  if (ec == std::errc::directory_not_empty) return win32(kDirNotEmpty);
  if (ec == std::errc::no_space_on_device) return win32(kDiskFull);
  return E_FAIL;
}

fs::path native(std::string_view p) { return fs::path(native_path(p)); }

// The status of a path without following a final link; a missing path is
// not an error here (its type is not_found).
HRESULT status_of(const fs::path& p, fs::file_status& st) {
  std::error_code ec;
  st = fs::symlink_status(p, ec);
  if (ec && st.type() != fs::file_type::not_found) return from_error(ec);
  return S_OK;
}

// Whether the folder that would hold `p` exists, to tell ERROR_PATH_NOT_FOUND
// from ERROR_FILE_NOT_FOUND.
bool parent_exists(const fs::path& p) {
  std::error_code ec;
  fs::path parent = p.parent_path();
  return parent.empty() || fs::is_directory(parent, ec);
}

HRESULT missing_code(const fs::path& p) { return win32(parent_exists(p) ? kFileNotFound : kPathNotFound); }

// The status of a path that must exist: its missing code otherwise.
HRESULT existing(const fs::path& p, fs::file_status& st) {
  if (HRESULT hr = status_of(p, st); FAILED(hr)) return hr;
  return st.type() == fs::file_type::not_found ? missing_code(p) : S_OK;
}

}  // namespace

HRESULT copy_file(std::string_view from, std::string_view to) {
  if (from.empty() || to.empty()) return E_INVALIDARG;
  const fs::path src = native(from), dst = native(to);
  fs::file_status st;
  if (HRESULT hr = existing(src, st); FAILED(hr)) return hr;
  if (!fs::is_regular_file(fs::status(src))) return win32(kAccessDenied);
  // The source is read through SQLite's file layer: it may be a database
  // that a connection of this process holds (see shared_file.h).
  int error = 0;
  std::unique_ptr<SharedFile> in = SharedFile::open(src.string(), error);
  if (!in) return from_error(std::error_code(error, std::generic_category()));
  struct stat info{};
  if (::stat(src.c_str(), &info) != 0) return from_error(std::error_code(errno, std::generic_category()));
  // O_EXCL refuses an existing target without touching it.
  const int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
  if (out < 0) return from_error(std::error_code(errno, std::generic_category()), kPathNotFound);
  std::vector<char> buffer(1 << 20);
  int failure = 0;
  for (std::uint64_t at = 0; at < in->size() && !failure;) {
    const std::int64_t n = in->read(at, buffer.data(), buffer.size());
    if (n <= 0) {
      failure = EIO;
      break;
    }
    for (std::int64_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        failure = w < 0 ? errno : EIO;
        break;
      }
      done += w;
    }
    at += static_cast<std::uint64_t>(n);
  }
  if (!failure && ::fchmod(out, info.st_mode & 07777) != 0) failure = errno;
  if (::close(out) != 0 && !failure) failure = errno;
  if (!failure) return S_OK;
  std::error_code ignored;
  fs::remove(dst, ignored);  // a half-written copy is no copy
  return from_error(std::error_code(failure, std::generic_category()));
}

HRESULT move_file(std::string_view from, std::string_view to) {
  if (from.empty() || to.empty()) return E_INVALIDARG;
  const fs::path src = native(from), dst = native(to);
  fs::file_status st;
  if (HRESULT hr = existing(src, st); FAILED(hr)) return hr;
  fs::file_status target;
  if (HRESULT hr = status_of(dst, target); FAILED(hr)) return hr;
  if (target.type() != fs::file_type::not_found) return win32(kFileExists);
  std::error_code ec;
  fs::rename(src, dst, ec);
  if (!ec) return S_OK;
  if (ec != std::errc::cross_device_link || !fs::is_regular_file(st)) return from_error(ec, kPathNotFound);
  // Another file system: copy, then delete the original only once the copy
  // is complete.
  if (HRESULT hr = copy_file(from, to); FAILED(hr)) return hr;
  return delete_file(from);
}

HRESULT delete_file(std::string_view path) {
  if (path.empty()) return E_INVALIDARG;
  const fs::path p = native(path);
  fs::file_status st;
  if (HRESULT hr = existing(p, st); FAILED(hr)) return hr;
  if (st.type() == fs::file_type::directory) return win32(kAccessDenied);
  std::error_code ec;
  if (!fs::remove(p, ec) && ec) return from_error(ec);
  return S_OK;
}

HRESULT remove_empty_folder(std::string_view path) {
  if (path.empty()) return E_INVALIDARG;
  const fs::path p = native(path);
  fs::file_status st;
  if (HRESULT hr = status_of(p, st); FAILED(hr)) return hr;
  if (st.type() == fs::file_type::not_found) return win32(kPathNotFound);
  if (st.type() != fs::file_type::directory) return win32(kAccessDenied);
  std::error_code ec;
  // fs::remove removes an empty folder only; a full one fails with
  // directory_not_empty and stays as it is.
  if (!fs::remove(p, ec) && ec) return from_error(ec, kPathNotFound);
  return S_OK;
}

HRESULT file_size(std::string_view path, std::uint64_t* size) {
  if (!size) return E_POINTER;
  *size = 0;
  if (path.empty()) return E_INVALIDARG;
  const fs::path p = native(path);
  std::error_code ec;
  fs::file_status st = fs::status(p, ec);
  if (st.type() == fs::file_type::not_found) return missing_code(p);
  if (ec) return from_error(ec);
  if (!fs::is_regular_file(st)) return win32(kAccessDenied);
  const std::uintmax_t n = fs::file_size(p, ec);
  if (ec) return from_error(ec);
  *size = static_cast<std::uint64_t>(n);
  return S_OK;
}

HRESULT list_folder(std::string_view folder, std::vector<std::string>* names) {
  if (!names) return E_POINTER;
  names->clear();
  if (folder.empty()) return E_INVALIDARG;
  const fs::path p = native(folder);
  std::error_code ec;
  fs::directory_iterator it(p, ec), end;
  if (ec) return from_error(ec, kPathNotFound);
  std::vector<std::string> found;
  for (; it != end; it.increment(ec)) {
    if (ec) return from_error(ec, kPathNotFound);
    found.push_back(it->path().filename().string());
  }
  if (ec) return from_error(ec, kPathNotFound);
  std::sort(found.begin(), found.end());
  *names = std::move(found);
  return S_OK;
}

}  // namespace orvane::os
