// `dravhost model ...`: data models of a product library on a GeoPackage
// file (see model_commands.cpp).
#pragma once

namespace dravhost {

inline constexpr char kModelUsage[] =
    "       dravhost model create LIBRARY MODEL VERSION SCHEMA.xml\n"
    "       dravhost model list LIBRARY\n"
    "       dravhost model workspace LIBRARY MODEL VERSION\n";

// argv[1] is "model".
int model_command(int argc, char** argv);

}  // namespace dravhost
