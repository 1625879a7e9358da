// Local files of the file store: library names become file names inside a
// folder the caller chose (check-out targets, storage copies, local copies
// of versions). A stored name is outside input: one that could step out of
// its folder is refused before any file is touched.
#pragma once

#include <string>
#include <string_view>

#include <orvane/com/types.h>

namespace drav::filestore {

// Whether the text can name a file directly inside a folder: not empty, not
// "." or "..", and free of path separators (either slash), drive colons
// and NUL characters.
bool is_plain_file_name(std::u16string_view name);

// A folder text as a local path: the library writes folders with
// backslashes, which are separators here as well.
std::string local_folder(std::u16string_view folder);

// The path of a file in a folder: the folder (as local_folder gives it), a
// separator unless the folder already ends with one, and the name. E_INVALIDARG for an empty folder or
// a name that is not a plain file name.
HRESULT build_local_path(std::u16string_view folder, std::u16string_view name, std::string& path);

// Why a local file cannot be used, in words for an error text: the path and
// the system's reason for `error` (an errno value), "... is a file, not a
// folder" where a folder on the way is a file, and a note where the name
// holds characters that stood for bytes that are no UTF-8 (such a name
// cannot be found again under the text it was given as).
std::string local_file_problem(const std::string& path, int error);

}  // namespace drav::filestore
