#include "drav/databases/creators.h"

#include "drav/databases/CKBDatabase.h"
#include "drav/databases/CKBSpatialRef.h"
#include "drav/databases/CKBUser.h"

namespace drav::databases {

namespace {
template <typename Manager, typename I>
HRESULT make(I** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  orvane::com::ComPtr<Manager> manager = orvane::com::make_object<Manager>();
  if (!manager) return E_OUTOFMEMORY;
  return manager->QueryInterface(I::iid, reinterpret_cast<void**>(out));
}
}  // namespace

HRESULT CreateUserManager(ICKBUserManager** out) { return make<CCKBUserManager>(out); }
HRESULT CreateSpatialRefManager(ICKBSpatialRefManager** out) { return make<CCKBSpatialRefManager>(out); }
HRESULT CreateDatabaseManager(ICKBDatabaseManager** out) { return make<CCKBDatabaseManager>(out); }

}  // namespace drav::databases
