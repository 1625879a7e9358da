// Datum transformations and the parts of a projected coordinate system.
//
// A geotransformation moves coordinates between two geographic coordinate
// systems on different datums. The geocentric translation is the classic
// three-parameter shift: geodetic coordinates on the source ellipsoid at
// height 0 become earth-centred Cartesian coordinates, the translation
// (metres) is added, and the result becomes geodetic coordinates on the
// target ellipsoid; the reverse direction subtracts it and runs from the
// target ellipsoid back to the source one.
//
// A projected coordinate system can be taken apart (projection, linear unit,
// parameters, labels) and defined again from such parts on any geographic
// coordinate system, which is how a projection made for one datum is moved
// onto another.
#pragma once

#include "orvane/geometry/interfaces.h"

#define ORVANE_DECLARED_halvexTransformDirection
enum halvexTransformDirection : int {
  halvexTransformForward = 0,
  halvexTransformReverse = 1,
};

// Forward: from the first spatial reference to the second; reverse: back.
// TransformGeometry moves the coordinates of any geometry in place (they are
// taken as longitude and latitude in degrees of the side the direction
// starts from) and leaves the geometry's own spatial reference as it was.
#define ORVANE_DECLARED_IGeoTransformation
struct IGeoTransformation : ISpatialReferenceInfo {
  using base_type = ISpatialReferenceInfo;
  DRAV_INTERFACE_IID("0D8C3F9E-6E2B-5B54-9A57-3C1F0E2C8B41");
  virtual HRESULT PutSpatialReferences(ISpatialReference* from, ISpatialReference* to) = 0;
  virtual HRESULT GetSpatialReferences(ISpatialReference** from, ISpatialReference** to) = 0;
  virtual HRESULT TransformGeometry(halvexTransformDirection direction, IGeometry* geometry) = 0;

 protected:
  ~IGeoTransformation() = default;
};

// The three translations in metres, earth-centred X, Y and Z.
#define ORVANE_DECLARED_IGeocentricTranslation
struct IGeocentricTranslation : IGeoTransformation {
  using base_type = IGeoTransformation;
  DRAV_INTERFACE_IID("5B2E7A10-94C3-5F0D-8E61-2A7D4C9B1F35");
  virtual HRESULT PutParameters(double dx, double dy, double dz) = 0;
  virtual HRESULT GetParameters(double* dx, double* dy, double* dz) = 0;

 protected:
  ~IGeocentricTranslation() = default;
};

// The map projection (conversion method) of a projected system; the factory
// code is the method's EPSG code (9807 for transverse Mercator).
#define ORVANE_DECLARED_IProjection
struct IProjection : ISpatialReferenceInfo {
  using base_type = ISpatialReferenceInfo;
  DRAV_INTERFACE_IID("A4C61E3B-2D7F-5E19-B083-6F5A9D2E7C10");

 protected:
  ~IProjection() = default;
};

#define ORVANE_DECLARED_ILinearUnit
struct ILinearUnit : ISpatialReferenceInfo {
  using base_type = ISpatialReferenceInfo;
  DRAV_INTERFACE_IID("E7193B52-0C4A-5D8E-9F26-1B8E3A6D4C70");
  virtual HRESULT get_MetersPerUnit(double* MetersPerUnit) = 0;

 protected:
  ~ILinearUnit() = default;
};

// One parameter of a projection: name and EPSG code, and its value in the
// parameter's own unit (degrees for angles, the system's linear unit for
// lengths, a plain number for a scale factor).
#define ORVANE_DECLARED_IParameter
struct IParameter : ISpatialReferenceInfo {
  using base_type = ISpatialReferenceInfo;
  DRAV_INTERFACE_IID("3F8A2D61-B7C5-5E04-8D19-4C2E6B0A9F53");
  virtual HRESULT get_Value(double* Value) = 0;
  virtual HRESULT put_Value(double Value) = 0;

 protected:
  ~IParameter() = default;
};

// A projected system holds at most this many parameters.
inline constexpr LONG kMaxProjectionParameters = 16;

// The parts of a projected coordinate system. GetParameters fills the first
// `*count` slots of `parameters` (which holds kMaxProjectionParameters) with
// new references and nulls the rest.
#define ORVANE_DECLARED_IProjectedCoordinateSystemParts
struct IProjectedCoordinateSystemParts : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("9C4B1E07-5A3D-5F62-A8E4-7D0C2B9F6E18");
  virtual HRESULT get_Projection(IProjection** Projection) = 0;
  virtual HRESULT get_CoordinateUnit(ILinearUnit** Unit) = 0;
  virtual HRESULT GetParameters(IParameter** parameters, LONG* count) = 0;
  virtual HRESULT get_Alias(BSTR* Alias) = 0;
  virtual HRESULT get_Abbreviation(BSTR* Abbreviation) = 0;
  virtual HRESULT get_Remarks(BSTR* Remarks) = 0;
  virtual HRESULT get_Usage(BSTR* Usage) = 0;

 protected:
  ~IProjectedCoordinateSystemParts() = default;
};

// Makes this projected system the one described: on `gcs`, with the given
// projection, unit and `count` parameters (taken from projected systems of
// this library). Labels may be null. The domain, resolution and tolerance
// are set to their defaults for the new system.
#define ORVANE_DECLARED_IProjectedCoordinateSystemEdit
struct IProjectedCoordinateSystemEdit : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("61E0A7C3-8B2F-5D49-9E15-0F3B7C4A2D86");
  virtual HRESULT Define(BSTR name, BSTR alias, BSTR abbreviation, BSTR remarks, BSTR usage,
                         IGeographicCoordinateSystem* gcs, IProjection* projection, ILinearUnit* unit,
                         IParameter** parameters, LONG count) = 0;

 protected:
  ~IProjectedCoordinateSystemEdit() = default;
};

inline constexpr CLSID CLSID_GeocentricTranslation = make_guid("B6E43D18-2F7A-5C90-8D3E-5A1C7F2B9E64");

inline constexpr IID IID_IGeoTransformation = IGeoTransformation::iid;
inline constexpr IID IID_IGeocentricTranslation = IGeocentricTranslation::iid;
inline constexpr IID IID_IProjection = IProjection::iid;
inline constexpr IID IID_ILinearUnit = ILinearUnit::iid;
inline constexpr IID IID_IParameter = IParameter::iid;
inline constexpr IID IID_IProjectedCoordinateSystemParts = IProjectedCoordinateSystemParts::iid;
inline constexpr IID IID_IProjectedCoordinateSystemEdit = IProjectedCoordinateSystemEdit::iid;
