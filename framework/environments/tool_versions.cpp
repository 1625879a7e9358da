// The product environments' tool-version manager (see tool_versions.h).
#include "tool_versions.h"

#include <orvane/com/object.h>

namespace drav::environments {

// Checks and clears the output, then answers E_NOTIMPL with an error text in every case, so
// callers must be ready to have no registry.
HRESULT create_tool_version_manager(ICDBToolVersionManager** manager) {
  if (!manager) return E_POINTER;
  *manager = nullptr;
  return orvane::com::report_error(
      E_NOTIMPL, "The tool-version registry (CDBToolVersionManager) is not available in this installation",
      "OndrelCOM.CDBToolVersionManage.1", ICDBToolVersionManager::iid);
}

}  // namespace drav::environments
