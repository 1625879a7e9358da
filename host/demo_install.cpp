// Step 1 of `dravhost demo`: the components find their install tree through
// the registry value HKLM "SOFTWARE\DRAV" "InstallDir" (a folder with a
// trailing '/'), and their per-user files under the application-data
// folder. The demo points the value at the install prefix, whose Bin/
// folder holds the settings files that the SDK installs.
#include "demo.h"
#include "orvane/os/paths.h"
#include "orvane/os/registry.h"
#include "orvane/os/system.h"

namespace dravhost {

Outcome point_install_folder(DemoState& state) {
  namespace reg = orvane::os::registry;
  section("1. Install folder");
  const std::string install_dir = state.prefix + "/";
  need(reg::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir", install_dir), "writing InstallDir");
  std::string stored;
  need(reg::get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir", stored), "reading InstallDir back");
  if (stored != install_dir) fail("InstallDir reads back as \"" + stored + "\"");

  const std::string bin = orvane::os::combine(state.prefix, "Bin");
  std::string files;
  for (auto& name : orvane::os::find_files(bin, "*")) files += (files.empty() ? "" : ", ") + name;
  say("HKLM\\SOFTWARE\\DRAV InstallDir = %s  (Bin/: %s)", install_dir.c_str(), files.empty() ? "empty" : files.c_str());
  say("application data (APPDATA) = %s", orvane::os::app_data_folder().c_str());
  // Without the install file the settings store has nothing to import.
  if (!orvane::os::file_exists(orvane::os::combine(bin, "PropertyManagerInstall.txt")))
    skip("the settings files are not installed in " + bin + " yet");
  state.settings_installed = true;
  return Outcome::done;
}

}  // namespace dravhost
