// `dravhost catalog ...`: the product catalog of a product library (see
// catalog_commands.cpp).
#pragma once

namespace dravhost {

// argv[1] is "catalog".
int catalog_command(int argc, char** argv);

}  // namespace dravhost
