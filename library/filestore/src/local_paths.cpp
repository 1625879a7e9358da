/*
 * Builds UTF-8 paths with forward slashes from a folder and a checked file name, and words the
 * message for a file operation that failed.
 */
#include "drav/filestore/local_paths.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <orvane/com/ptr.h>

namespace drav::filestore {

bool is_plain_file_name(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  // The explicit length 4 keeps the NUL in the set; without it the view would end before the NUL.
  return name.find_first_of(std::u16string_view(u"/\\:\0", 4)) == std::u16string_view::npos;
}

std::string local_folder(std::u16string_view folder) {
  std::u16string text(folder);
  for (char16_t& c : text)
    if (c == u'\\') c = u'/';
  return orvane::com::to_utf8(text);
}

HRESULT build_local_path(std::u16string_view folder, std::u16string_view name, std::string& path) {
  path.clear();
  if (folder.empty() || !is_plain_file_name(name)) return E_INVALIDARG;
  path = local_folder(folder);
  // The folder is known not to be empty, so back() is valid. Both "a\b" and "a/b/" with "c.bin"
  // give "a/b/c.bin".
  if (path.back() != '/') path += '/';
  path += orvane::com::to_utf8(name);
  return S_OK;
}

std::string local_file_problem(const std::string& path, int error) {
  std::string out = "\"" + path + "\": ";
  if (error == ENOTDIR) {
    std::error_code ec;
    // Climbs from the parent towards the root: for "/a/b/c", "/a/b" is tried first, then "/a".
    for (std::filesystem::path p = std::filesystem::path(path).parent_path(); !p.empty() && p != p.root_path();
         p = p.parent_path())
      if (std::filesystem::exists(p, ec) && !std::filesystem::is_directory(p, ec))
        return out + "\"" + p.string() + "\" is a file, not a folder";
  }
  out += std::strerror(error);
  // These bytes are U+FFFD, the replacement character, in UTF-8.
  if (path.find("\xEF\xBF\xBD") != std::string::npos)
    out += " (the name holds characters that were not UTF-8 where it was given)";
  return out;
}

}  // namespace drav::filestore
