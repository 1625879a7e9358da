// `dravhost start`, `dravhost library` and `dravhost database`: the host's
// start-up and shut-down of its extensions, and a product library or a
// production database on a GeoPackage file (see library_commands.cpp).
#pragma once

#include <functional>
#include <string>

#include <Ondrel.h>

namespace dravhost {

inline constexpr char kLibraryUsage[] =
    "       dravhost start\n"
    "       dravhost library create|upgrade|info PATH\n"
    "       dravhost database create|upgrade|info PATH\n"
    "       dravhost library|database create|upgrade|info FILE.conn [--password PW]\n"
    "       dravhost connection create FILE --server S [--port P] --database D --user U\n";

// argv[1] is "start", "library" or "database".
int library_command(int argc, char** argv);

// Starts the host's extensions, initialises the product library on the
// existing library file at `path` and runs `work` on it; shuts everything
// down after. The exit status: `work`'s, or 1 when the library could not be
// had.
int with_product_library(const std::string& path, const std::function<int(IProductEnvironment*)>& work);

// A failure as the commands print it: the code and the error description.
std::string failure_text(HRESULT hr);

}  // namespace dravhost
