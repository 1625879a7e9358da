// Creation of the geometry library's classes: by CLSID for the runtime's
// built-in class table (registered when the library is loaded, so
// CoCreateInstance and object streams find them), and directly for C++
// callers.
#include "orvane/geometry/factory.h"

#include "crs_internal.h"
#include "model.h"
#include "operators_internal.h"
#include "orvane/geometry/geometry.h"
#include "orvane/geometry/operators.h"
#include "orvane/com/activation.h"
#include "orvane/com/object.h"
#include "orvane/com/class_server.h"
#include "orvane/geometry/idl/registration.h"

namespace orvane::geometry {
namespace {

using ClassEntry = com::BuiltinClass;

// The one list of the library's classes: it feeds the runtime's registration below and the search
// in create_geometry_object, which make_geometry also goes through. A geometry class without a row
// here can be created by neither route, so clones, returned points and loaded shapes of that kind
// would fail as well.
constexpr ClassEntry kClasses[] = {
    {&CLSID_Point, PROGID_Point, detail::create_point_class},
    {&CLSID_Multipoint, PROGID_Multipoint, detail::create_multipoint_class},
    {&CLSID_Path, PROGID_Path, detail::create_path_class},
    {&CLSID_Ring, PROGID_Ring, detail::create_ring_class},
    {&CLSID_Polyline, PROGID_Polyline, detail::create_polyline_class},
    {&CLSID_Polygon, PROGID_Polygon, detail::create_polygon_class},
    {&CLSID_Envelope, PROGID_Envelope, detail::create_envelope_class},
    {&CLSID_Line, PROGID_Line, detail::create_line_class},
    {&CLSID_GeographicCoordinateSystem, PROGID_GeographicCoordinateSystem, detail::create_gcs_class},
    {&CLSID_ProjectedCoordinateSystem, PROGID_ProjectedCoordinateSystem, detail::create_pcs_class},
    {&CLSID_UnknownCoordinateSystem, PROGID_UnknownCoordinateSystem, detail::create_unknown_cs_class},
    {&CLSID_SpatialReferenceEnvironment, PROGID_SpatialReferenceEnvironment, detail::create_sr_environment_class},
    {&CLSID_GeometryBag, PROGID_GeometryBag, detail::create_geometry_bag_class},
    {&CLSID_GeocentricTranslation, PROGID_GeocentricTranslation, detail::create_geocentric_translation_class},
    {&CLSID_LatLonFormat, PROGID_LatLonFormat, detail::create_latlon_format_class},
};

// Runs when liborvanegeometry.so is loaded.
[[maybe_unused]] const bool registered = com::register_builtin_classes(kClasses);

}  // namespace

// Creates by CLSID without going through the COM runtime. The table is searched from the top, and
// the outer unknown passed on is null, so objects made here are not aggregated.
HRESULT create_geometry_object(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const ClassEntry& c : kClasses)
    if (*c.clsid == clsid) return c.create(nullptr, riid, ppv);
  // make_geometry turns this code into its own error about an unknown geometry type.
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT create_geometry(halvexGeometryType type, IGeometry** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  switch (type) {
    case halvexGeometryPoint:
    case halvexGeometryMultipoint:
    case halvexGeometryPath:
    case halvexGeometryRing:
    case halvexGeometryPolyline:
    case halvexGeometryPolygon:
    case halvexGeometryEnvelope:
      // A shape without parts gives an empty geometry that is not Z-aware and has no spatial
      // reference.
      return detail::make_geometry(detail::Shape{type, false, {}}, out);
    default:
      return com::report_error(E_INVALIDARG, "There is no geometry of that type", "Geometry", IGeometry::iid);
  }
}

HRESULT create_point(double x, double y, IPoint** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The smart pointer owns the point until detach hands its reference to the caller, so an early
  // return releases it.
  com::ComPtr<IPoint> p;
  HRESULT hr = detail::create_point_class(nullptr, IID_IPoint, p.put_void());
  if (FAILED(hr)) return hr;
  // Z is not set, so it stays NaN and only X and Y carry values.
  p->PutCoords(x, y);
  *out = p.detach();
  return S_OK;
}

// Creates an envelope from its corners. The minimum may equal the maximum, which gives zero width
// or height, but may not exceed it.
HRESULT create_envelope(double xmin, double ymin, double xmax, double ymax, IEnvelope** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  com::ComPtr<IEnvelope> e;
  HRESULT hr = detail::create_envelope_class(nullptr, IID_IEnvelope, e.put_void());
  // PutCoords can refuse the corners: xmin 5 with xmax 3 fails, the new envelope is released on
  // return and the caller's pointer stays null.
  if (SUCCEEDED(hr)) hr = e->PutCoords(xmin, ymin, xmax, ymax);
  if (FAILED(hr)) return hr;
  *out = e.detach();
  return S_OK;
}

HRESULT create_spatial_reference_factory(ISpatialReferenceFactory** out) {
  return detail::create_sr_environment_class(nullptr, IID_ISpatialReferenceFactory, reinterpret_cast<void**>(out));
}

// Goes through a spatial reference factory made for this one call; the factory is released on
// return, while the reference it created is the caller's.
HRESULT create_spatial_reference(LONG epsg_code, ISpatialReference** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  com::ComPtr<ISpatialReferenceFactory> f;
  HRESULT hr = create_spatial_reference_factory(f.put());
  if (FAILED(hr)) return hr;
  return f->CreateSpatialReference(epsg_code, out);
}

HRESULT create_unknown_coordinate_system(ISpatialReference** out) {
  return detail::create_unknown_cs_class(nullptr, IID_ISpatialReference, reinterpret_cast<void**>(out));
}

}  // namespace orvane::geometry

// The library's exports: its classes registered in the hive and served from there.
ORVANE_CLASS_SERVER(orvaneGeometryClasses)
