// `dravhost model ...`: data models of a product library on a GeoPackage
// file (see model_commands.cpp).
#pragma once

namespace dravhost {

// argv[1] is "model".
int model_command(int argc, char** argv);

}  // namespace dravhost
