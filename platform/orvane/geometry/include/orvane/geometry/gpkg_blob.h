// The GeoPackage binary geometry format: the "GP" header (version 0, flags
// with envelope kind, empty flag and byte order, srs_id, envelope) followed by
// ISO well-known binary. Encoding writes little-endian; decoding accepts both
// byte orders.
//
// Mapping: point <-> Point; multipoint <-> MultiPoint; polyline with one
// path <-> LineString, with several <-> MultiLineString; polygon with one
// exterior ring <-> Polygon, with several <-> MultiPolygon (each exterior
// ring takes the interior rings that follow it). Ring orientation is
// normalised on decoding (exterior clockwise, interior counter-clockwise)
// and written the OGC way on encoding (exterior counter-clockwise). Z-aware
// geometries are written with Z (ISO types 1001...) and an XYZ envelope;
// M values of decoded blobs are dropped. Envelopes and paths/rings on their
// own are not feature shapes and are refused.
//
// Malformed input (short, wrong magic or version, unknown types, counts that
// run past the end, nesting) is refused with ERROR_INVALID_DATA_HR and error
// information; nothing is read outside the given bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "orvane/geometry/interfaces.h"

namespace orvane::geometry {

struct GpkgEncodeOptions {
  // Write polylines and polygons as MultiLineString / MultiPolygon even with
  // one part (for columns declared MULTI...).
  bool force_multi = false;
};

HRESULT gpkg_encode(IGeometry* geometry, LONG srs_id, std::vector<std::uint8_t>& out,
                    const GpkgEncodeOptions& options = {});
// The geometry gets no spatial reference; the caller maps srs_id to one.
HRESULT gpkg_decode(const std::uint8_t* data, std::size_t size, IGeometry** geometry, LONG* srs_id);

// Plain ISO WKB, little-endian, without the GeoPackage header.
HRESULT wkb_encode(IGeometry* geometry, std::vector<std::uint8_t>& out, const GpkgEncodeOptions& options = {});
HRESULT wkb_decode(const std::uint8_t* data, std::size_t size, IGeometry** geometry);

}  // namespace orvane::geometry
