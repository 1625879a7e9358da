// The interfaces of the platform's geometry library: geometries (point,
// multipoint, path, ring, polyline, polygon, envelope), their collections,
// and spatial references with the factory that makes them by EPSG code.
//
// Declared like the COM runtime's interfaces (orvane/com/interfaces.h):
// abstract structs in slot order with `T::iid` and `T::base_type`; each is
// preceded by `ORVANE_DECLARED_<Interface>` for the type library's header.
//
// Model: segments are straight lines. A path and a ring are point
// collections; a polyline is a collection of paths and a polygon a
// collection of rings, both also seen as one point collection over all
// their vertices. Exterior rings run clockwise, interior rings
// counter-clockwise. Every geometry answers IClone, IPersistStream (with
// its CLSID, so object streams carry it) and IZAware; Z values are always
// kept, but count (envelopes, equality, blobs) only while ZAware is set.
//
// Optional [in] VARIANT* "before"/"after" arguments may be null, VT_EMPTY or
// VT_ERROR/DISP_E_PARAMNOTFOUND (not given); otherwise they hold a 0-based
// index (any integer VARIANT type). Giving both is refused.
#pragma once

#include "orvane/system/interfaces.h"

// Geometry type codes. The underlying type is int, as the type library's
// header declares platform enumerations.
#define ORVANE_DECLARED_halvexGeometryType
enum halvexGeometryType : int {
  halvexGeometryNull = 0,
  halvexGeometryPoint = 1,
  halvexGeometryMultipoint = 2,
  halvexGeometryPolyline = 3,
  halvexGeometryPolygon = 4,
  halvexGeometryEnvelope = 5,
  halvexGeometryPath = 6,
  halvexGeometryAny = 7,
  halvexGeometryRing = 11,
  halvexGeometryLine = 13,
};

// The first spelling of these names, kept for code written against it.
using orvGeometryType = halvexGeometryType;
inline constexpr halvexGeometryType orvGeometryNull = halvexGeometryNull;
inline constexpr halvexGeometryType orvGeometryPoint = halvexGeometryPoint;
inline constexpr halvexGeometryType orvGeometryMultipoint = halvexGeometryMultipoint;
inline constexpr halvexGeometryType orvGeometryPolyline = halvexGeometryPolyline;
inline constexpr halvexGeometryType orvGeometryPolygon = halvexGeometryPolygon;
inline constexpr halvexGeometryType orvGeometryEnvelope = halvexGeometryEnvelope;
inline constexpr halvexGeometryType orvGeometryPath = halvexGeometryPath;
inline constexpr halvexGeometryType orvGeometryAny = halvexGeometryAny;
inline constexpr halvexGeometryType orvGeometryRing = halvexGeometryRing;

struct IEnvelope;
struct IPoint;
struct ISpheroid;
struct IDatum;
struct IGeographicCoordinateSystem;

// The interfaces of this header, generated from platform/orvane/geometry/idl/interfaces.idl.
#include "orvane/geometry/idl/interfaces.h"
#include "orvane/geometry/idl/coclasses.h"

// ---------------------------------------------------------------- classes

inline constexpr GUID LIBID_orvaneGeometry = make_guid("C4B094C2-FF32-4FA1-ABCB-7820F8D6FB68");

// Creates one of the library's classes by CLSID, for a C++ caller that links it.
namespace orvane::geometry {
HRESULT create_geometry_object(REFCLSID clsid, REFIID riid, void** ppv);
}
