// The tool-version manager that a product environment owns: the table
// layer's CDBToolVersionManager, made in place.
#pragma once

#include <Ondrel/shared.h>

namespace drav::environments {

// A new, uninitialised tool-version manager.
HRESULT create_tool_version_manager(ICDBToolVersionManager** manager);

}  // namespace drav::environments
