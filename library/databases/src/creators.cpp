/*
 * Makes this library's objects for callers that do not see their classes. Three functions return a
 * manager by its own interface; the other three take an outer object and an interface id, as COM
 * class creation does. Users and spatial references have only their managers here, and records
 * come from those.
 */
#include "drav/databases/creators.h"

#include <orvane/com/factory.h>

#include "CKBDatabase.h"
#include "CKBSpatialRef.h"
#include "CKBUser.h"

namespace drav::databases {

using orvane::com::create_in_place;

HRESULT CreateUserManager(ICKBUserManager** out) { return create_in_place<CCKBUserManager>(out); }
HRESULT CreateSpatialRefManager(ICKBSpatialRefManager** out) { return create_in_place<CCKBSpatialRefManager>(out); }
HRESULT CreateDatabaseManager(ICKBDatabaseManager** out) { return create_in_place<CCKBDatabaseManager>(out); }

HRESULT CreateDatabaseObject(IUnknown* outer, REFIID riid, void** out) {
  return orvane::com::creator<CCKBDatabase>(outer, riid, out);
}
HRESULT CreateDatabaseCollectionObject(IUnknown* outer, REFIID riid, void** out) {
  return orvane::com::creator<CCKBDatabaseCollection>(outer, riid, out);
}
HRESULT CreateDatabaseManagerObject(IUnknown* outer, REFIID riid, void** out) {
  return orvane::com::creator<CCKBDatabaseManager>(outer, riid, out);
}

}  // namespace drav::databases
