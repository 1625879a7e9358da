// Geometries from text, for input typed or written by people and other
// programs: OGC well-known text (WKT) and GeoJSON, read by GEOS and handed
// over as this library's geometries through their WKB (gpkg_blob.h maps the
// kinds; a geometry collection is refused there).
//
// A text holds one geometry and nothing after it but blanks: text that
// follows is refused with its position, never ignored. GeoJSON may be a
// geometry object, a Feature, or a FeatureCollection of exactly one feature
// (what GDAL's GeoJSON driver writes for a single shape); a collection of
// more or fewer features is refused with the count. Failures are
// E_INVALIDARG with error information naming what is wrong.
#pragma once

#include <string_view>

#include "orvane/geometry/interfaces.h"

namespace orvane::geometry {

HRESULT geometry_from_wkt(std::string_view text, IGeometry** geometry);
HRESULT geometry_from_geojson(std::string_view text, IGeometry** geometry);

}  // namespace orvane::geometry
