// Path text operations and file-system helpers.
#include "orvane/os/paths.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "utf.h"

namespace orvane::os {
namespace {

// The index runs one ahead of the character tested, so the unsigned counter can stop at 0 without
// wrapping.
std::size_t last_separator(std::string_view p) {
  for (std::size_t i = p.size(); i > 0; --i)
    if (is_separator(p[i - 1])) return i - 1;
  return std::string_view::npos;
}

// Win32 codes are wrapped as failure HRESULTs, so 5 becomes 0x80070005; errors not listed become
// plain E_FAIL.
HRESULT from_errno(int e) {
  LONG code = 0;
  switch (e) {
    case ENOENT: code = 3; break;    // ERROR_PATH_NOT_FOUND
    case EACCES:
    case EPERM:
    case EROFS: code = 5; break;     // ERROR_ACCESS_DENIED
    case ENOTDIR:
    case EEXIST: code = 183; break;  // ERROR_ALREADY_EXISTS (a file is in the way)
    case ENOSPC: code = 112; break;  // ERROR_DISK_FULL
    case ENAMETOOLONG: code = 206; break;
    default: return E_FAIL;
  }
  return HRESULT_FROM_WIN32(static_cast<unsigned long>(code));
}

}  // namespace

std::string file_name(std::string_view path) {
  std::size_t s = last_separator(path);
  return std::string(s == std::string_view::npos ? path : path.substr(s + 1));
}

std::string extension(std::string_view path) {
  std::string name = file_name(path);
  std::size_t dot = name.rfind('.');
  // A dot in first place starts a hidden name, not an extension: ".profile" has none, while
  // "a.tar.gz" has ".gz", dot included.
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot);
}

std::string file_name_without_extension(std::string_view path) {
  std::string name = file_name(path);
  // Relies on extension returning an exact tail of the same name, so the subtraction cannot go
  // below zero.
  return name.substr(0, name.size() - extension(path).size());
}

std::string parent_folder(std::string_view path) {
  std::size_t s = last_separator(path);
  if (s == std::string_view::npos) return {};
  std::string_view up = path.substr(0, s);
  while (!up.empty() && is_separator(up.back())) up.remove_suffix(1);
  // For "/a" nothing is left before the separator, so the root "/" is returned. make_directories
  // uses this to stop climbing.
  if (up.empty()) return std::string(path.substr(0, 1));  // the root itself
  return std::string(up);
}

std::string combine(std::string_view folder, std::string_view name) {
  // An absolute name replaces the folder altogether. The empty test also guards out.back() below.
  if (folder.empty() || is_absolute(name)) return std::string(name);
  std::string out(folder);
  if (!is_separator(out.back())) out.push_back('/');
  out.append(name);
  return out;
}

bool is_absolute(std::string_view path) {
  if (!path.empty() && is_separator(path[0])) return true;
  // A drive letter counts only with a separator after the colon, so "C:a" is relative.
  return path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
         path[1] == ':' && is_separator(path[2]);
}

std::string native_path(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

bool file_exists(std::string_view path) {
  struct stat st;
  // Succeeds for a folder as well as for a file.
  return ::stat(native_path(path).c_str(), &st) == 0;
}

bool directory_exists(std::string_view path) {
  struct stat st;
  return ::stat(native_path(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

HRESULT make_directories(std::string_view path) {
  std::string p = native_path(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty()) return E_INVALIDARG;
  struct stat st;
  // S_FALSE reports that the folder was already there; it passes SUCCEEDED, so callers who need to
  // know must compare with S_OK.
  if (::stat(p.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? S_FALSE : from_errno(EEXIST);
  std::string up = parent_folder(p);
  // Parents are made first. The recursion ends at an existing folder, at a relative path with no
  // parent, or at the root, which is its own parent.
  if (!up.empty() && up != p) {
    HRESULT hr = make_directories(up);
    if (FAILED(hr)) return hr;
  }
  if (::mkdir(p.c_str(), 0755) != 0) {
    // Another process may create the folder between the stat and the mkdir; that counts as
    // success.
    if (errno == EEXIST && directory_exists(p)) return S_FALSE;
    return from_errno(errno);
  }
  return S_OK;
}

bool is_read_only(std::string_view path) {
  struct stat st;
  // A path that cannot be examined is reported as read-only.
  if (::stat(native_path(path).c_str(), &st) != 0) return true;
  // Looks at the mode bits alone: one write bit, whoever it is for, makes the file writable here,
  // even if this process may not write it.
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
  // Iterative matching with one backtrack point for the last '*'.
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || detail::fold(pattern[p]) == detail::fold(name[n]))) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      // Lets the last '*' take one more character and tries again. With "*ab" and "aab", 'b' fails
      // against the second 'a', so the match restarts at index 1 and succeeds.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> find_files(std::string_view folder, std::string_view pattern) {
  // readdir gives no useful order, so the set sorts the names by bytes to make the result
  // repeatable.
  std::set<std::string> sorted;
  std::string dir = native_path(folder.empty() ? std::string_view(".") : folder);
  DIR* d = ::opendir(dir.c_str());
  // A folder that cannot be opened gives the same empty list as one without matches.
  if (!d) return {};
  while (struct dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    // Subfolders are listed too, and names come without the folder in front.
    if (wildcard_match(pattern, n)) sorted.emplace(n);
  }
  ::closedir(d);
  return {sorted.begin(), sorted.end()};
}

}  // namespace orvane::os
