// File operations the components need beyond path text: copy, move and
// delete a file, remove an empty folder, a file's size, a folder's entries.
//
// Every path goes through native_path() first, so a path written with '\'
// (stored in a table by another system) names the same file as with '/'.
// Nothing here raises: failures come back as HRESULTs of the
// HRESULT_FROM_WIN32 family, so callers can tell them apart:
//   ERROR_FILE_NOT_FOUND  (0x80070002) the file is not there
//   ERROR_PATH_NOT_FOUND  (0x80070003) a folder on the way is not there
//   ERROR_ACCESS_DENIED   (0x80070005) no permission, or a folder where a
//                                      file was expected (and the reverse)
//   ERROR_FILE_EXISTS     (0x80070050) the target exists (nothing is replaced)
//   ERROR_DIR_NOT_EMPTY   (0x80070091) the folder still holds entries
//   ERROR_DISK_FULL       (0x80070070)
//   E_INVALIDARG                       an empty path
//   E_FAIL                             anything else the system reports
// Text is UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/base/types.h"

namespace orvane::os {

// Copies a regular file (contents and permission bits). An existing target
// is never overwritten: ERROR_FILE_EXISTS, and the target stays as it was.
// A failure part-way leaves no partial target behind. The source is read
// through SQLite's file layer, so that copying a database that a connection
// of this process holds leaves that connection's locks (shared_file.h).
HRESULT copy_file(std::string_view from, std::string_view to);
// Moves (renames) a file or folder; an existing target is refused with
// ERROR_FILE_EXISTS. Across file systems a file is copied, then deleted.
HRESULT move_file(std::string_view from, std::string_view to);
// Deletes one file (or link); a folder is refused with ERROR_ACCESS_DENIED.
HRESULT delete_file(std::string_view path);
// Removes a folder that holds no entries; ERROR_DIR_NOT_EMPTY otherwise, and
// ERROR_ACCESS_DENIED for a path that is a file.
HRESULT remove_empty_folder(std::string_view path);
// The size of a regular file in bytes (files above 4 GB included).
HRESULT file_size(std::string_view path, std::uint64_t* size);
// The names (without folder) of every entry of a folder, files and
// sub-folders alike, "." and ".." excluded, sorted by name.
HRESULT list_folder(std::string_view folder, std::vector<std::string>* names);

}  // namespace orvane::os
