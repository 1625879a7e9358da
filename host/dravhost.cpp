// dravhost: runs the system's main jobs the way the host application does.
// Its commands are dispatched from one table (commands.cpp), which also
// writes `dravhost --help`; this file holds `main` and `dravhost demo`.
//
//   dravhost demo [--prefix PREFIX]
//
// The demo registers every component library of the install into the
// registry hive named by ORVANE_REGISTRY and then drives the components as
// a client does, one section per step: the install folder, the settings
// store, failure reporting, a personal geodatabase and a SQL statement over
// it. A step whose piece is not built yet says so and is skipped; the exit
// status is 0 only when registration and every step that ran succeeded.
//
// The per-user files go to $APPDATA; when it is not set the demo keeps them
// under the prefix (<prefix>/appdata) rather than in the user's own folder.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "demo.h"
#include "orvane/os/paths.h"
#include "orvane/os/registry.h"
#include "orvane/os/system.h"

namespace dravhost {
namespace {

// An install tree as the SDK lays it out: the type library in lib/ and the
// settings folder Bin/. Anything else is refused before a file is made or
// the hive is written, so a mistyped prefix leaves no trace.
bool is_install_tree(const std::string& prefix) {
  std::error_code ec;
  const std::filesystem::path root(prefix);
  return std::filesystem::is_regular_file(root / "lib" / "libOndrelOLB.so", ec) &&
         std::filesystem::is_directory(root / "Bin", ec);
}

std::string absolute_prefix(const std::string& prefix) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(prefix), ec);
  std::string s = ec ? prefix : p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

int demo(const std::string& prefix) {
  DemoState state;
  state.prefix = absolute_prefix(prefix);
  auto app_data = orvane::os::get_environment_variable("APPDATA");
  if (!app_data || app_data->empty()) {
    app_data = orvane::os::combine(state.prefix, "appdata");
    orvane::os::set_environment_variable("APPDATA", *app_data);
  }
  orvane::os::make_directories(*app_data);

  std::printf("dravhost demo: install prefix %s\n", state.prefix.c_str());
  CoInitialize(nullptr);
  const int registration_failures = register_libraries(state);

  // In this order: each step builds on what the earlier ones set up.
  Outcome (*const steps[])(DemoState&) = {point_install_folder, use_settings_store, report_exception,
                                          build_geodatabase, render_sql_statement};
  int done = 0, skipped = 0, failed = 0;
  for (auto step : steps) {
    switch (run_step(step, state)) {
      case Outcome::done: ++done; break;
      case Outcome::skipped: ++skipped; break;
      case Outcome::failed: ++failed; break;
    }
  }
  CoUninitialize();

  section("Summary");
  say("%d of %zu steps done, %d skipped, %d failed%s", done, std::size(steps), skipped, failed,
      registration_failures ? "; registration failed" : "");
  return failed || registration_failures ? 1 : 0;
}

}  // namespace

int demo_command(int argc, char** argv) {
  std::string prefix = ".";
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--prefix") == 0 && i + 1 < argc)
      prefix = argv[++i];
    else
      return usage_error(argc, argv);
  }
  if (prefix.empty()) return usage_error("demo", "the install prefix is empty");
  if (!is_install_tree(prefix))
    return usage_error("demo", prefix + " is not an install tree (it lacks lib/libOndrelOLB.so or Bin/)");
  return demo(prefix);
}

}  // namespace dravhost

int main(int argc, char** argv) {
  // Line by line, so that what goes to standard output and to standard
  // error stays in the order it happened when both go to one pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const bool help = argc < 2 || !std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help") ||
                    !std::strcmp(argv[1], "-h");
  // A hive that is damaged or cannot be read is named at once, rather than
  // as every class it hides. One that does not exist yet is empty.
  if (!help) {
    std::vector<std::string> keys;
    const HRESULT hr = orvane::os::registry::list_subkeys(HKEY_CLASSES_ROOT, "", keys);
    if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
      std::fprintf(stderr, "dravhost: %s\n", orvane::os::registry::last_error().c_str());
      return 1;
    }
  }
  return dravhost::dispatch(argc, argv);
}
