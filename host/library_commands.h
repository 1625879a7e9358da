// `dravhost start`, `dravhost library` and `dravhost database`: the host's
// start-up and shut-down of its extensions, and a product library or a
// production database on a GeoPackage file (see library_commands.cpp).
#pragma once

namespace dravhost {

// argv[1] is "start", "library" or "database".
int library_command(int argc, char** argv);

}  // namespace dravhost
