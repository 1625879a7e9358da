// Folders that stored texts name. A solution's file storage path is where
// the library puts the contents of the files made for its series; it is
// stored in the catalog, where anyone who may write a row can set it, so it
// is taken only as an absolute folder that no ".." leads out of.
#pragma once

#include <string_view>

namespace drav::catalog {

// Whether the text names a folder the library may store files under: an
// absolute path ("/...", or "\\..." and "X:\..." as the library writes
// them), without "." or ".." parts and without NUL characters.
bool is_confined_storage_folder(std::u16string_view path);

}  // namespace drav::catalog
