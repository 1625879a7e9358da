// The managers of this group, made in place for the product library
// environment (not through a class factory), and the create functions the
// class factories of its creatable classes use.
#pragma once

#include <Ondrel/library.h>

namespace drav::databases {

HRESULT CreateUserManager(ICKBUserManager** out);
HRESULT CreateSpatialRefManager(ICKBSpatialRefManager** out);
HRESULT CreateDatabaseManager(ICKBDatabaseManager** out);

// The create functions of the classes with a class object, for the class
// list of the library group (library/files/classes.cpp).
HRESULT CreateDatabaseObject(IUnknown* outer, REFIID riid, void** out);
HRESULT CreateDatabaseCollectionObject(IUnknown* outer, REFIID riid, void** out);
HRESULT CreateDatabaseManagerObject(IUnknown* outer, REFIID riid, void** out);

}  // namespace drav::databases
