// The production database registry's managers, made in place for the
// production database environment (not through a class factory).
#pragma once

#include <Ondrel/production.h>

namespace drav::production {

HRESULT CreateModelVersionManager(ICDRModelVersionManager** out);
HRESULT CreateInstanceManager(ICDRInstanceManager** out);

}  // namespace drav::production
