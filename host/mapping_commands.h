// `dravhost mapping ...` and `dravhost registry ...`: model keys of a
// product library's data model versions, resolved against a production
// database, and the production database's registry of supported versions
// and maintained instances (see mapping_commands.cpp).
#pragma once

namespace dravhost {

inline constexpr char kMappingUsage[] =
    "       dravhost mapping map LIBRARY MODEL VERSION KEY NAME table|featureclass|field [FIELDTYPE]\n"
    "       dravhost mapping resolve LIBRARY PRODUCTION KEY\n"
    "       dravhost registry current|support LIBRARY PRODUCTION MODEL VERSION\n"
    "       dravhost registry maintain LIBRARY PRODUCTION INSTANCEPATH [populated]\n"
    "       dravhost registry list LIBRARY PRODUCTION\n";

// argv[1] is "mapping" or "registry".
int mapping_command(int argc, char** argv);

}  // namespace dravhost
