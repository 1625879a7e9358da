// The catalog's classes that have a class object: the group "catalog" of
// the components library.
#include <orvane/com/factory.h>

#include "drav/catalog/environment/PCatEnvironment.h"
#include "drav/catalog/permissions/PCatPermission.h"
#include "drav/catalog/permissions/PCatPermissionManager.h"

namespace drav::classes {

std::span<const orvane::com::ClassEntry> catalog() {
  static constexpr orvane::com::ClassEntry kClasses[] = {
      {CLSID_PCatEnvironment, orvane::com::creator<drav::catalog::CPCatEnvironment>},
      {CLSID_PCatPermission, orvane::com::creator<drav::catalog::CPCatPermission>},
      {CLSID_PCatPermissionCollection, orvane::com::creator<drav::catalog::CPCatPermissionCollection>},
      {CLSID_PCatPermissionManager, orvane::com::creator<drav::catalog::CPCatPermissionManager>},
  };
  return kClasses;
}

}  // namespace drav::classes
