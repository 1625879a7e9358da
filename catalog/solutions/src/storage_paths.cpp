// The check of stored folder texts (see storage_paths.h).
#include "drav/catalog/solutions/storage_paths.h"

namespace drav::catalog {

// Accepts a rooted or drive-letter path in which no part is "." or "..": "/srv/maps" passes,
// "/srv/../etc" and "maps" do not.
bool is_confined_storage_folder(std::u16string_view path) {
  if (path.empty() || path.find(u'\0') != std::u16string_view::npos) return false;
  const bool rooted = path.front() == u'/' || path.front() == u'\\';
  const bool drive = path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/') &&
                     ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
  if (!rooted && !drive) return false;
  std::size_t start = drive ? 3 : 0;
  // A trailing separator leaves start equal to size(), giving one empty last part; the next step
  // moves start past the end and stops the loop.
  while (start <= path.size()) {
    std::size_t end = path.find_first_of(u"/\\", start);
    if (end == std::u16string_view::npos) end = path.size();
    const std::u16string_view part = path.substr(start, end - start);
    if (part == u"." || part == u"..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace drav::catalog
