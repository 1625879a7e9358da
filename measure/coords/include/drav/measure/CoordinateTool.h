// The coordinate tool: the creatable class CoordinateTool (ICoordinateTool)
// through which clients list the datums, ask for a datum's ellipsoid and
// convert a location between datums and notations.
#pragma once

#include <Ondrel/shared.h>

namespace drav::measure {

// Creator for the class table; aggregation is supported.
HRESULT CreateCoordinateTool(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace drav::measure
