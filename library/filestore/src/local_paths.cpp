#include "drav/filestore/local_paths.h"

#include <orvane/com/ptr.h>

namespace drav::filestore {

bool is_plain_file_name(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  return name.find_first_of(std::u16string_view(u"/\\:\0", 4)) == std::u16string_view::npos;
}

HRESULT build_local_path(std::u16string_view folder, std::u16string_view name, std::string& path) {
  path.clear();
  if (folder.empty() || !is_plain_file_name(name)) return E_INVALIDARG;
  std::u16string whole(folder);
  if (whole.back() != u'/' && whole.back() != u'\\') whole += u'/';
  whole += name;
  path = orvane::com::to_utf8(whole);
  return S_OK;
}

}  // namespace drav::filestore
