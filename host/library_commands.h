// `dravhost start`, `dravhost library` and `dravhost database`: the host's
// start-up and shut-down of its extensions, and a product library or a
// production database on a GeoPackage file (see library_commands.cpp).
#pragma once

namespace dravhost {

inline constexpr char kLibraryUsage[] =
    "       dravhost start\n"
    "       dravhost library create|upgrade|info PATH\n"
    "       dravhost database create|upgrade|info PATH\n"
    "       dravhost library|database create|upgrade|info FILE.conn [--password PW]\n"
    "       dravhost connection create FILE --server S [--port P] --database D --user U\n";

// argv[1] is "start", "library" or "database".
int library_command(int argc, char** argv);

}  // namespace dravhost
