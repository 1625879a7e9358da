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

// ---------------------------------------------------------------- classes

inline constexpr GUID LIBID_orvaneGeometry = make_guid("C4B094C2-FF32-4FA1-ABCB-7820F8D6FB68");

inline constexpr CLSID CLSID_Point = make_guid("00A5CB41-52DA-11D0-A8F2-00608C85EDE5");
inline constexpr CLSID CLSID_Multipoint = make_guid("17E15C1B-BCB4-5FEE-8EE8-865FF3CB10F8");
inline constexpr CLSID CLSID_Path = make_guid("79C5D7E5-501A-5915-BEC5-ACD635CC6831");
inline constexpr CLSID CLSID_Ring = make_guid("85C036EE-CB7B-5AEF-9CC4-DA29397502D6");
inline constexpr CLSID CLSID_Polyline = make_guid("30707210-52D5-11D0-A8F2-00608C85EDE5");
inline constexpr CLSID CLSID_Polygon = make_guid("85524542-CD8A-5141-ADDA-BFC3B20CA5B1");
inline constexpr CLSID CLSID_Envelope = make_guid("30707212-52D5-11D0-A8F2-00608C85EDE5");
inline constexpr CLSID CLSID_Line = make_guid("6F4E63E0-5AB4-11D0-A8F6-00608C85EDE5");
inline constexpr CLSID CLSID_GeographicCoordinateSystem = make_guid("DFED54F5-64E4-5233-B65C-F538B52DFF0A");
inline constexpr CLSID CLSID_ProjectedCoordinateSystem = make_guid("013C6E92-98C7-5726-8D4B-1389F03B2961");
inline constexpr CLSID CLSID_UnknownCoordinateSystem = make_guid("47433470-3920-531A-A7EE-D801CA660CD9");
inline constexpr CLSID CLSID_SpatialReferenceEnvironment = make_guid("7B5B7020-C4F6-11D1-BC92-0000F875BCCE");

// A program that sees these declarations also loads the library that serves
// their classes (see the same anchor in orvane/system/interfaces.h).
namespace orvane::geometry {
HRESULT create_geometry_object(REFCLSID clsid, REFIID riid, void** ppv);
}
[[gnu::used]] inline HRESULT (*const orvane_geometry_library_anchor)(REFCLSID, REFIID, void**) =
    &orvane::geometry::create_geometry_object;
