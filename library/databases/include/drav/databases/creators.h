// The managers of this group, made in place for the product library
// environment (not through a class factory).
#pragma once

#include <Ondrel/library.h>

namespace drav::databases {

HRESULT CreateUserManager(ICKBUserManager** out);
HRESULT CreateSpatialRefManager(ICKBSpatialRefManager** out);
HRESULT CreateDatabaseManager(ICKBDatabaseManager** out);

}  // namespace drav::databases
