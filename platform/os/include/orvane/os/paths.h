// Path text and the few file-system operations the components need.
//
// Paths are POSIX paths, but the text operations split at both '/' and '\',
// so Windows-style paths taken from stored data keep working; operations that
// build a path join with '/'. Text is UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "orvane/base/types.h"

namespace orvane::os {

inline bool is_separator(char c) { return c == '/' || c == '\\'; }

// The text after the last separator ("c.txt" of "a/b\c.txt"; "" for "a/").
std::string file_name(std::string_view path);
// The file name's last dot and what follows (".gz" of "x.tar.gz"); "" when
// there is none or the only dot starts the name (".profile").
std::string extension(std::string_view path);
// The file name without its extension ("x.tar" of "a/x.tar.gz").
std::string file_name_without_extension(std::string_view path);
// The text before the last separator ("a/b" of "a/b/c.txt", "/" of "/c",
// "" of "c.txt").
std::string parent_folder(std::string_view path);
// folder + '/' + name; no separator is added when the folder ends with one or
// is empty, and an absolute name is returned as it is.
std::string combine(std::string_view folder, std::string_view name);
// Starts with a separator, or with a drive letter, ':' and a separator.
bool is_absolute(std::string_view path);
// The path with every '\' turned into '/', for handing to the system.
std::string native_path(std::string_view path);

// File-system queries and changes (the path goes through native_path).
bool file_exists(std::string_view path);       // any kind of file, folders included
bool directory_exists(std::string_view path);
// Creates the folder and every missing folder above it: S_OK when created,
// S_FALSE when it existed, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND /
// ERROR_ACCESS_DENIED / ...) otherwise.
HRESULT make_directories(std::string_view path);
// True when the file has no write permission bit, and when it cannot be
// examined at all (a missing file counts as read-only).
bool is_read_only(std::string_view path);
// Names (without folder) of the entries of `folder` whose names match the
// pattern with '*' and '?', without regard to (ASCII) case; sorted by name.
std::vector<std::string> find_files(std::string_view folder, std::string_view pattern);
// True when `name` matches the wildcard pattern ('*', '?'), ignoring case.
bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace orvane::os
