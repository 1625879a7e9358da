#include "drav/databases/creators.h"

#include "drav/databases/CKBDatabase.h"
#include "drav/databases/CKBSpatialRef.h"
#include "drav/databases/CKBUser.h"

namespace drav::databases {

using orvane::com::create_in_place;

HRESULT CreateUserManager(ICKBUserManager** out) { return create_in_place<CCKBUserManager>(out); }
HRESULT CreateSpatialRefManager(ICKBSpatialRefManager** out) { return create_in_place<CCKBSpatialRefManager>(out); }
HRESULT CreateDatabaseManager(ICKBDatabaseManager** out) { return create_in_place<CCKBDatabaseManager>(out); }

}  // namespace drav::databases
