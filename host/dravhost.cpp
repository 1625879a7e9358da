// dravhost: runs the system's main jobs the way the host application does.
//
//   dravhost demo --prefix <install prefix>
//   dravhost datums
//   dravhost location [--from DATUM] [--to DATUM] (--point LON LAT | --dms TEXT | --utm TEXT | --mgrs TEXT)
//
// The demo registers every component library of the install into the
// registry hive named by ORVANE_REGISTRY and then drives the components as
// a client does, one section per step: the install folder, the settings
// store, failure reporting, a personal geodatabase and a SQL statement over
// it. A step whose piece is not built yet says so and is skipped; the exit
// status is 0 only when registration and every step that ran succeeded.
//
// `datums` and `location` drive the registered coordinate tool
// (coords_commands.cpp).
//
// The per-user files go to $APPDATA; when it is not set the demo keeps them
// under the prefix (<prefix>/appdata) rather than in the user's own folder.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "demo.h"
#include "gp_command.h"
#include "library_commands.h"
#include "mapping_commands.h"
#include "file_commands.h"
#include "model_commands.h"
#include "stored_db_commands.h"
#include "coords_commands.h"
#include "units_commands.h"
#include "orvane/os/paths.h"
#include "orvane/os/system.h"

namespace {

using namespace dravhost;

int usage() {
  std::fprintf(stderr, "usage: dravhost demo --prefix <install prefix>\n%s       dravhost gp list | run TOOL ARGS...\n%s%s%s%s%s",
               kUnitsUsage, kLocationUsage, kLibraryUsage, kFileUsage, kStoredDbUsage, kMappingUsage);
  return 2;
}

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

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "gp") == 0) return dravhost::gp_command(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "model") == 0) return dravhost::model_command(argc, argv);
  if (argc >= 2 && (!std::strcmp(argv[1], "mapping") || !std::strcmp(argv[1], "registry"))) return dravhost::mapping_command(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "file") == 0) return dravhost::file_command(argc, argv);
  if (argc >= 2 && dravhost::is_stored_db_command(argv[1])) return dravhost::stored_db_command(argc, argv);
  if (argc >= 2 && (std::strcmp(argv[1], "start") == 0 || std::strcmp(argv[1], "library") == 0 ||
                    std::strcmp(argv[1], "database") == 0 || std::strcmp(argv[1], "connection") == 0))
    return dravhost::library_command(argc, argv);
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0)) {
    usage();
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "datums") == 0) return argc == 2 ? dravhost::datums_command() : usage();
  if (argc >= 2 && std::strcmp(argv[1], "location") == 0) return dravhost::location_command(argc - 2, argv + 2);
  if (argc >= 2 && (std::strcmp(argv[1], "convert") == 0 || std::strcmp(argv[1], "round") == 0))
    return argc > 2 ? run_units_command(argc, argv) : usage();
  if (argc < 2 || std::strcmp(argv[1], "demo") != 0) return usage();
  std::string prefix = ".";
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--prefix") == 0 && i + 1 < argc)
      prefix = argv[++i];
    else
      return usage();
  }
  if (prefix.empty()) {
    std::fprintf(stderr, "dravhost: the install prefix is empty\n");
    return usage();
  }
  if (!is_install_tree(prefix)) {
    std::fprintf(stderr, "dravhost: %s is not an install tree (it lacks lib/libOndrelOLB.so or Bin/)\n",
                 prefix.c_str());
    return usage();
  }
  // Line by line, so that the sections and the output of any library
  // writing to the same stream stay in order.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  return demo(prefix);
}
