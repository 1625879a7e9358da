// Direct C++ creation of the geometry library's classes, for code that links
// liborvanegeometry.so. COM clients create the same classes by CLSID with
// CoCreateInstance; the library registers them with the runtime's built-in
// class table when it is loaded.
#pragma once

#include "orvane/geometry/interfaces.h"

namespace orvane::geometry {

// Any class of this library (the CLSID_* of orvane/geometry/interfaces.h),
// asked for `riid`. CLASS_E_CLASSNOTAVAILABLE for a CLSID that is not ours.
HRESULT create_geometry_object(REFCLSID clsid, REFIID riid, void** ppv);

// A new, empty geometry of the given type (point, multipoint, path, ring,
// polyline, polygon or envelope); E_INVALIDARG for any other type.
HRESULT create_geometry(halvexGeometryType type, IGeometry** out);
HRESULT create_point(double x, double y, IPoint** out);
HRESULT create_envelope(double xmin, double ymin, double xmax, double ymax, IEnvelope** out);

HRESULT create_spatial_reference_factory(ISpatialReferenceFactory** out);
// A coordinate system by EPSG code, of whichever kind the code is;
// E_INVALIDARG for a code that is not a coordinate system.
HRESULT create_spatial_reference(LONG epsg_code, ISpatialReference** out);
HRESULT create_unknown_coordinate_system(ISpatialReference** out);

}  // namespace orvane::geometry
