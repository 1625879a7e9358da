#include "drav/filestore/local_paths.h"

#include <orvane/com/ptr.h>

namespace drav::filestore {

bool is_plain_file_name(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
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
  if (path.back() != '/') path += '/';
  path += orvane::com::to_utf8(name);
  return S_OK;
}

}  // namespace drav::filestore
