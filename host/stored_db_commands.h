// `dravhost storeddb`, `dravhost server`, `dravhost spatialrefs` and
// `dravhost users`: databases stored in a product library, the local
// database server, and the library's spatial references and users (see
// stored_db_commands.cpp).
#pragma once

namespace dravhost {

// argv[1] is "storeddb", "server", "spatialrefs" or "users".
int stored_db_command(int argc, char** argv);

}  // namespace dravhost
