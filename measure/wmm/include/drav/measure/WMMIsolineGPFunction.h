// The magnetic isoline tool "MagneticIsolines" (class WMMIsolineGPFunction):
// contour lines of one field of the magnetic model over the extent of a
// feature class or raster, through the platform's geoprocessor.
#pragma once

#include <cstddef>

#include <Ondrel/shared.h>

namespace drav::measure {

// The most points a run computes. A grid over the input's extent at the
// run's cell size that holds more is refused, with a message that names
// this limit and the smallest cell size that fits.
inline constexpr std::size_t kMaxIsolineGridPoints = 1'000'000;

HRESULT CreateWMMIsolineGPFunction(IUnknown* outer, REFIID riid, void** ppv);

// The platform's unit code (halvexUnits) of a unit name as the tool's
// altitude units spell them ("Nautical miles" 6, "Inches" 1, ...), compared
// exactly; E_FAIL and *code unchanged for any other text.
HRESULT GetUnitCodeFromName(BSTR name, LONG* code);

}  // namespace drav::measure
