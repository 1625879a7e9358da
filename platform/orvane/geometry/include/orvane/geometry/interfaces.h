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

// ---------------------------------------------------------------- spatial references

// Name and EPSG code (0 for a coordinate system without one).
#define ORVANE_DECLARED_ISpatialReferenceInfo
struct ISpatialReferenceInfo : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("4B336E97-CDD5-54A1-B210-73EC8ADBCEC7");
  virtual HRESULT get_Name(BSTR* Name) = 0;
  virtual HRESULT get_FactoryCode(LONG* FactoryCode) = 0;

 protected:
  ~ISpatialReferenceInfo() = default;
};

// A coordinate system with its XY and Z domain. Every spatial reference also
// answers ISpatialReferenceResolution, ISpatialReferenceTolerance,
// IControlPrecision2, ISpatialReferenceWKT, IClone and IPersistStream.
#define ORVANE_DECLARED_ISpatialReference
struct ISpatialReference : ISpatialReferenceInfo {
  using base_type = ISpatialReferenceInfo;
  DRAV_INTERFACE_IID("4434D680-F4DA-11D1-BCA6-0000F875BCCE");
  virtual HRESULT SetDomain(double XMin, double XMax, double YMin, double YMax) = 0;
  virtual HRESULT GetDomain(double* XMin, double* XMax, double* YMin, double* YMax) = 0;
  virtual HRESULT SetZDomain(double ZMin, double ZMax) = 0;
  virtual HRESULT GetZDomain(double* ZMin, double* ZMax) = 0;

 protected:
  ~ISpatialReference() = default;
};

// XY resolution in the system's own units (bStandardUnits VARIANT_TRUE) or
// in domain units (VARIANT_FALSE; the same value here). ConstructFromHorizon
// sets the domain to the whole area of use of the system.
#define ORVANE_DECLARED_ISpatialReferenceResolution
struct ISpatialReferenceResolution : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("833AC5B9-20E3-4896-8D55-770F4E90A2E4");
  virtual HRESULT ConstructFromHorizon() = 0;
  virtual HRESULT SetDefaultXYResolution() = 0;
  virtual HRESULT get_XYResolution(VARIANT_BOOL bStandardUnits, double* XYResolution) = 0;
  virtual HRESULT put_XYResolution(VARIANT_BOOL bStandardUnits, double XYResolution) = 0;

 protected:
  ~ISpatialReferenceResolution() = default;
};

#define ORVANE_DECLARED_ISpatialReferenceTolerance
struct ISpatialReferenceTolerance : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("BEEB742B-E7CE-5336-B1D0-6F399E566635");
  virtual HRESULT SetDefaultXYTolerance() = 0;
  virtual HRESULT get_XYTolerance(double* XYTolerance) = 0;
  virtual HRESULT put_XYTolerance(double XYTolerance) = 0;

 protected:
  ~ISpatialReferenceTolerance() = default;
};

// Coordinates are stored in full double precision here: always high.
#define ORVANE_DECLARED_IControlPrecision2
struct IControlPrecision2 : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("A1B0D8B3-474C-4FAB-808E-0A3C5C498B1B");
  virtual HRESULT get_IsHighPrecision(VARIANT_BOOL* IsHighPrecision) = 0;
  virtual HRESULT put_IsHighPrecision(VARIANT_BOOL IsHighPrecision) = 0;

 protected:
  ~IControlPrecision2() = default;
};

// The OGC WKT (version 1) of a coordinate system; null for the unknown one.
#define ORVANE_DECLARED_ISpatialReferenceWKT
struct ISpatialReferenceWKT : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("1A807535-D623-5922-A077-6EC8575E02EE");
  virtual HRESULT get_WKT(BSTR* WKT) = 0;

 protected:
  ~ISpatialReferenceWKT() = default;
};

#define ORVANE_DECLARED_ISpheroid
struct ISpheroid : ISpatialReferenceInfo {
  using base_type = ISpatialReferenceInfo;
  DRAV_INTERFACE_IID("CEC314A9-D798-5275-8B52-68E811CD35EB");
  virtual HRESULT get_SemiMajorAxis(double* SemiMajorAxis) = 0;
  virtual HRESULT get_SemiMinorAxis(double* SemiMinorAxis) = 0;
  virtual HRESULT get_Flattening(double* Flattening) = 0;

 protected:
  ~ISpheroid() = default;
};

#define ORVANE_DECLARED_IDatum
struct IDatum : ISpatialReferenceInfo {
  using base_type = ISpatialReferenceInfo;
  DRAV_INTERFACE_IID("23E11BD7-A832-5381-8B6E-77FA3EE8CD76");
  virtual HRESULT get_Spheroid(ISpheroid** Spheroid) = 0;

 protected:
  ~IDatum() = default;
};

#define ORVANE_DECLARED_IGeographicCoordinateSystem
struct IGeographicCoordinateSystem : ISpatialReference {
  using base_type = ISpatialReference;
  DRAV_INTERFACE_IID("179A4E49-028C-5E81-84BF-37102A631160");
  virtual HRESULT get_Datum(IDatum** Datum) = 0;

 protected:
  ~IGeographicCoordinateSystem() = default;
};

// Standard parallels are in degrees; 0 when the projection has none.
#define ORVANE_DECLARED_IProjectedCoordinateSystem
struct IProjectedCoordinateSystem : ISpatialReference {
  using base_type = ISpatialReference;
  DRAV_INTERFACE_IID("4DED74C9-A7C9-52A1-A966-3B962663FC8E");
  virtual HRESULT get_GeographicCoordinateSystem(IGeographicCoordinateSystem** GCS) = 0;
  virtual HRESULT get_StandardParallel1(double* StandardParallel1) = 0;
  virtual HRESULT get_StandardParallel2(double* StandardParallel2) = 0;

 protected:
  ~IProjectedCoordinateSystem() = default;
};

// No coordinate system: name "Unknown", factory code 0.
#define ORVANE_DECLARED_IUnknownCoordinateSystem
struct IUnknownCoordinateSystem : ISpatialReference {
  using base_type = ISpatialReference;
  DRAV_INTERFACE_IID("B13952C5-3A64-51B6-ABEB-CB9B56B1C25F");

 protected:
  ~IUnknownCoordinateSystem() = default;
};

// Coordinate systems by EPSG code. A code that is not a coordinate system of
// the asked kind is refused with E_INVALIDARG and error information.
// CreateSpatialReference gives whichever kind the code is.
// CreateFromWKT accepts OGC WKT 1 or WKT 2 text.
#define ORVANE_DECLARED_ISpatialReferenceFactory
struct ISpatialReferenceFactory : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("F0626101-ACB7-564E-95FA-BFB367DEDDD3");
  virtual HRESULT CreateGeographicCoordinateSystem(LONG gcsType, IGeographicCoordinateSystem** gcs) = 0;
  virtual HRESULT CreateProjectedCoordinateSystem(LONG pcsType, IProjectedCoordinateSystem** pcs) = 0;
  virtual HRESULT CreateSpatialReference(LONG srType, ISpatialReference** sr) = 0;
  virtual HRESULT CreateFromWKT(BSTR wkt, ISpatialReference** sr) = 0;

 protected:
  ~ISpatialReferenceFactory() = default;
};

// ---------------------------------------------------------------- geometries

// Every geometry. Envelope gives a new envelope object (empty for an empty
// geometry); QueryEnvelope fills one the caller made.
#define ORVANE_DECLARED_IGeometry
struct IGeometry : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("2EF8DCA8-FE31-50E7-AFC5-05C3A7ECB21D");
  virtual HRESULT get_GeometryType(halvexGeometryType* GeometryType) = 0;
  virtual HRESULT get_SpatialReference(ISpatialReference** SpatialReference) = 0;
  virtual HRESULT putref_SpatialReference(ISpatialReference* SpatialReference) = 0;
  virtual HRESULT get_IsEmpty(VARIANT_BOOL* IsEmpty) = 0;
  virtual HRESULT SetEmpty() = 0;
  virtual HRESULT QueryEnvelope(IEnvelope* outEnvelope) = 0;
  virtual HRESULT get_Envelope(IEnvelope** Envelope) = 0;
  // Reprojects the coordinates into another spatial reference.
  virtual HRESULT Project(ISpatialReference* newReferenceSystem) = 0;

 protected:
  ~IGeometry() = default;
};

#define ORVANE_DECLARED_IZAware
struct IZAware : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("C0500D0E-15C1-51E0-96BC-2713540DDAF8");
  virtual HRESULT get_ZAware(VARIANT_BOOL* ZAware) = 0;
  virtual HRESULT put_ZAware(VARIANT_BOOL ZAware) = 0;

 protected:
  ~IZAware() = default;
};

// A point is empty while X or Y is NaN, as both are in a new point.
#define ORVANE_DECLARED_IPoint
struct IPoint : IGeometry {
  using base_type = IGeometry;
  DRAV_INTERFACE_IID("C8915EBC-2F53-56EA-B303-74EC2463411E");
  virtual HRESULT get_X(double* X) = 0;
  virtual HRESULT put_X(double X) = 0;
  virtual HRESULT get_Y(double* Y) = 0;
  virtual HRESULT put_Y(double Y) = 0;
  virtual HRESULT get_Z(double* Z) = 0;
  virtual HRESULT put_Z(double Z) = 0;
  virtual HRESULT PutCoords(double X, double Y) = 0;
  virtual HRESULT QueryCoords(double* X, double* Y) = 0;

 protected:
  ~IPoint() = default;
};

// An axis-aligned rectangle. Putting a minimum above its maximum is refused
// with E_INVALIDARG. Union grows this envelope to cover the other one.
#define ORVANE_DECLARED_IEnvelope
struct IEnvelope : IGeometry {
  using base_type = IGeometry;
  DRAV_INTERFACE_IID("B7DC059D-55FE-5FBB-B9D9-CB37CF437E90");
  virtual HRESULT get_XMin(double* XMin) = 0;
  virtual HRESULT put_XMin(double XMin) = 0;
  virtual HRESULT get_YMin(double* YMin) = 0;
  virtual HRESULT put_YMin(double YMin) = 0;
  virtual HRESULT get_XMax(double* XMax) = 0;
  virtual HRESULT put_XMax(double XMax) = 0;
  virtual HRESULT get_YMax(double* YMax) = 0;
  virtual HRESULT put_YMax(double YMax) = 0;
  virtual HRESULT get_ZMin(double* ZMin) = 0;
  virtual HRESULT put_ZMin(double ZMin) = 0;
  virtual HRESULT get_ZMax(double* ZMax) = 0;
  virtual HRESULT put_ZMax(double ZMax) = 0;
  virtual HRESULT get_Width(double* Width) = 0;
  virtual HRESULT get_Height(double* Height) = 0;
  virtual HRESULT PutCoords(double XMin, double YMin, double XMax, double YMax) = 0;
  virtual HRESULT QueryCoords(double* XMin, double* YMin, double* XMax, double* YMax) = 0;
  virtual HRESULT Union(IEnvelope* inEnvelope) = 0;

 protected:
  ~IEnvelope() = default;
};

// Area (positive for a polygon whose exterior rings run clockwise) and the
// centroid of the area; envelopes and polygons answer it.
#define ORVANE_DECLARED_IArea
struct IArea : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("58933E08-539C-59A2-8A79-B60EDBA9D30B");
  virtual HRESULT get_Area(double* Area) = 0;
  virtual HRESULT get_Centroid(IPoint** Centroid) = 0;

 protected:
  ~IArea() = default;
};

// The vertices of a multipoint, path, ring, polyline or polygon. get_Point
// hands out a copy; UpdatePoint and AddPoint copy the point given. On a
// polyline or polygon the indices run over all parts in order and AddPoint
// adds to the last part (a new one when there is none).
#define ORVANE_DECLARED_IPointCollection
struct IPointCollection : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("DDCF0AF1-E6AA-5070-B54D-2112B67DA12A");
  virtual HRESULT get_PointCount(LONG* Count) = 0;
  virtual HRESULT get_Point(LONG i, IPoint** Point) = 0;
  virtual HRESULT QueryPoint(LONG i, IPoint* Point) = 0;
  virtual HRESULT AddPoint(IPoint* inPoint, VARIANT* before, VARIANT* after) = 0;
  virtual HRESULT UpdatePoint(LONG i, IPoint* Point) = 0;
  virtual HRESULT RemovePoints(LONG index, LONG count) = 0;

 protected:
  ~IPointCollection() = default;
};

// The parts of a polyline (paths) or polygon (rings). The collection holds
// the very part objects added and handed out, so changes made through a part
// show in the whole; call GeometriesChanged after changing a part.
// AddGeometry refuses a part of the wrong kind with E_INVALIDARG.
#define ORVANE_DECLARED_IGeometryCollection
struct IGeometryCollection : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("86017350-4003-56E7-AF38-6DD81A5402DA");
  virtual HRESULT get_GeometryCount(LONG* Count) = 0;
  virtual HRESULT get_Geometry(LONG Index, IGeometry** Geometry) = 0;
  virtual HRESULT AddGeometry(IGeometry* inGeometry, VARIANT* before, VARIANT* after) = 0;
  virtual HRESULT RemoveGeometries(LONG Index, LONG Count) = 0;
  virtual HRESULT GeometriesChanged() = 0;

 protected:
  ~IGeometryCollection() = default;
};

// Lines made of straight segments.
#define ORVANE_DECLARED_ICurve
struct ICurve : IGeometry {
  using base_type = IGeometry;
  DRAV_INTERFACE_IID("5C5EB8C4-64BF-515D-A996-4557506B263E");
  virtual HRESULT get_Length(double* Length) = 0;
  virtual HRESULT get_FromPoint(IPoint** FromPoint) = 0;
  virtual HRESULT get_ToPoint(IPoint** ToPoint) = 0;
  virtual HRESULT get_IsClosed(VARIANT_BOOL* IsClosed) = 0;

 protected:
  ~ICurve() = default;
};

#define ORVANE_DECLARED_IPath
struct IPath : ICurve {
  using base_type = ICurve;
  DRAV_INTERFACE_IID("3B7303BF-A3CA-5B8E-A3A6-D3198B18A1CF");

 protected:
  ~IPath() = default;
};

// IsExterior: the ring runs clockwise. Close appends the first point when
// the last one differs from it.
#define ORVANE_DECLARED_IRing
struct IRing : IPath {
  using base_type = IPath;
  DRAV_INTERFACE_IID("8F10B66C-F777-5E6C-B95C-E48FCA9477A5");
  virtual HRESULT get_IsExterior(VARIANT_BOOL* IsExterior) = 0;
  virtual HRESULT Close() = 0;

 protected:
  ~IRing() = default;
};

#define ORVANE_DECLARED_IPolyline
struct IPolyline : ICurve {
  using base_type = ICurve;
  DRAV_INTERFACE_IID("2C4E37CF-A48D-5CFB-AAC7-10D762BD00FB");

 protected:
  ~IPolyline() = default;
};

// Close closes every ring.
#define ORVANE_DECLARED_IPolygon
struct IPolygon : ICurve {
  using base_type = ICurve;
  DRAV_INTERFACE_IID("6F7647A8-C44E-510B-AE30-E1E370F6694A");
  virtual HRESULT get_ExteriorRingCount(LONG* Count) = 0;
  virtual HRESULT Close() = 0;

 protected:
  ~IPolygon() = default;
};

// A straight segment from one point to another. PutCoords copies the two
// points' coordinates; Angle is the segment's direction in radians,
// counter-clockwise from the positive X axis (atan2 of its rise and run).
#define ORVANE_DECLARED_ILine
struct ILine : ICurve {
  using base_type = ICurve;
  DRAV_INTERFACE_IID("01122B2B-AE7C-53B8-94D7-C29A10131B5B");
  virtual HRESULT PutCoords(IPoint* from, IPoint* to) = 0;
  virtual HRESULT get_Angle(double* angle) = 0;

 protected:
  ~ILine() = default;
};

#define ORVANE_DECLARED_IMultipoint
struct IMultipoint : IGeometry {
  using base_type = IGeometry;
  DRAV_INTERFACE_IID("C1B3814D-DAEF-5E84-9C44-12CC01216A2E");

 protected:
  ~IMultipoint() = default;
};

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

inline constexpr IID IID_ISpatialReferenceInfo = ISpatialReferenceInfo::iid;
inline constexpr IID IID_ISpatialReference = ISpatialReference::iid;
inline constexpr IID IID_ISpatialReferenceResolution = ISpatialReferenceResolution::iid;
inline constexpr IID IID_ISpatialReferenceTolerance = ISpatialReferenceTolerance::iid;
inline constexpr IID IID_IControlPrecision2 = IControlPrecision2::iid;
inline constexpr IID IID_ISpatialReferenceWKT = ISpatialReferenceWKT::iid;
inline constexpr IID IID_ISpheroid = ISpheroid::iid;
inline constexpr IID IID_IDatum = IDatum::iid;
inline constexpr IID IID_IGeographicCoordinateSystem = IGeographicCoordinateSystem::iid;
inline constexpr IID IID_IProjectedCoordinateSystem = IProjectedCoordinateSystem::iid;
inline constexpr IID IID_IUnknownCoordinateSystem = IUnknownCoordinateSystem::iid;
inline constexpr IID IID_ISpatialReferenceFactory = ISpatialReferenceFactory::iid;
inline constexpr IID IID_IGeometry = IGeometry::iid;
inline constexpr IID IID_IZAware = IZAware::iid;
inline constexpr IID IID_IPoint = IPoint::iid;
inline constexpr IID IID_IEnvelope = IEnvelope::iid;
inline constexpr IID IID_IArea = IArea::iid;
inline constexpr IID IID_IPointCollection = IPointCollection::iid;
inline constexpr IID IID_IGeometryCollection = IGeometryCollection::iid;
inline constexpr IID IID_ICurve = ICurve::iid;
inline constexpr IID IID_IPath = IPath::iid;
inline constexpr IID IID_IRing = IRing::iid;
inline constexpr IID IID_IPolyline = IPolyline::iid;
inline constexpr IID IID_IPolygon = IPolygon::iid;
inline constexpr IID IID_IMultipoint = IMultipoint::iid;
inline constexpr IID IID_ILine = ILine::iid;

// A program that sees these declarations also loads the library that serves
// their classes (see the same anchor in orvane/system/interfaces.h).
namespace orvane::geometry {
HRESULT create_geometry_object(REFCLSID clsid, REFIID riid, void** ppv);
}
[[gnu::used]] inline HRESULT (*const orvane_geometry_library_anchor)(REFCLSID, REFIID, void**) =
    &orvane::geometry::create_geometry_object;
