// The product environments' tool-version manager (see tool_versions.h).
#include "tool_versions.h"

#include <drav/cdb/CDBToolVersionManager.h>
#include <orvane/com/object.h>

namespace drav::environments {

// Creates the manager object and hands out its ICDBToolVersionManager interface, with a reference
// the caller must release; if the allocation fails, the output stays null and E_OUTOFMEMORY is
// returned.
HRESULT create_tool_version_manager(ICDBToolVersionManager** manager) {
  if (!manager) return E_POINTER;
  *manager = nullptr;
  auto object = orvane::com::make_object<drav::cdb::CCDBToolVersionManager>();
  if (!object) return E_OUTOFMEMORY;
  return object->QueryInterface(ICDBToolVersionManager::iid, reinterpret_cast<void**>(manager));
}

}  // namespace drav::environments
