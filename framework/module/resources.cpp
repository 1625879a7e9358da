// Process attach and detach of the components library: the resource library
// resOndrelCOM, whose string table replaces the library's own texts.
//
// At load the product's install folder is read from the hive ("InstallDir"
// under HKLM\SOFTWARE\DRAV) and its bin/resOndrelCOM.strings is read as data
// (nothing in it runs). When the folder cannot be read the file is not
// looked for anywhere else: a relative path would be resolved against the
// current folder of whatever process loads the library. A missing or damaged
// file leaves the library's own table in use.
#include "resources.h"

#include <string>

#include <drav/core/string_table.h>
#include <orvane/os/registry.h>

namespace drav::framework {

std::filesystem::path resource_library_path() {
  std::string folder;
  if (FAILED(orvane::os::registry::get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir", folder)) ||
      folder.empty())
    return {};
  if (folder.back() != '/' && folder.back() != '\\') folder += '/';
  return std::filesystem::path(folder + "bin/" + drav::strings::kResourceFileName);
}

HRESULT load_resources(std::string* why) {
  try {
    std::filesystem::path file = resource_library_path();
    if (file.empty()) {
      if (why) *why = "the product's install folder is not in the registry";
      return S_FALSE;
    }
    return drav::strings::load_resource_library(file, why);
  } catch (...) {
    return E_FAIL;
  }
}

void free_resources() { drav::strings::free_resource_library(); }

namespace {

// The library's load and unload. No failure of the load is fatal: the own
// table serves.
[[gnu::constructor]] void on_process_attach() { (void)load_resources(nullptr); }
[[gnu::destructor]] void on_process_detach() { free_resources(); }

}  // namespace
}  // namespace drav::framework
