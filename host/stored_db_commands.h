// `dravhost storeddb`, `dravhost server`, `dravhost spatialrefs` and
// `dravhost users`: databases stored in a product library, the local
// database server, and the library's spatial references and users (see
// stored_db_commands.cpp).
#pragma once

namespace dravhost {

inline constexpr char kStoredDbUsage[] =
    "       dravhost storeddb store LIBRARY personal|file|kdx|workgroup|enterprise SOURCE\n"
    "       dravhost storeddb open LIBRARY ID FOLDER [--checkout] [--password PW]\n"
    "       dravhost storeddb checkin LIBRARY ID\n"
    "       dravhost storeddb list LIBRARY\n"
    "       dravhost server attach NAME FILE | detach NAME | list | grant NAME LOGIN none|read|write\n"
    "       dravhost spatialrefs LIBRARY\n"
    "       dravhost users LIBRARY\n";

// Whether argv[1] names one of these commands.
bool is_stored_db_command(const char* word);
int stored_db_command(int argc, char** argv);

}  // namespace dravhost
