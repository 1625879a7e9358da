// Spatial queries of the geodatabase library: the spatial filter (a query
// filter that also asks how each feature's shape relates to a geometry)
// and the enumerator of features.
//
// Declared like the library's other interfaces (orvane/geodatabase/
// interfaces.h).
#pragma once

#include "orvane/geodatabase/interfaces.h"

// How a feature's shape must relate to the filter's geometry. The filter's
// geometry is the first geometry of each relation, the feature's shape the
// second: "within" selects the features that the filter's geometry lies
// within.
#define ORVANE_DECLARED_halvexSpatialRelEnum
enum halvexSpatialRelEnum : int {
  halvexSpatialRelUndefined = 0,
  halvexSpatialRelIntersects = 1,
  halvexSpatialRelEnvelopeIntersects = 2,
  halvexSpatialRelIndexIntersects = 3,
  halvexSpatialRelTouches = 4,
  halvexSpatialRelOverlaps = 5,
  halvexSpatialRelCrosses = 6,
  halvexSpatialRelWithin = 7,
  halvexSpatialRelContains = 8,
  // The nine-character pattern of SpatialRelDescription (see
  // IRelationalOperator::Relation in orvane/geometry/operators.h).
  halvexSpatialRelRelation = 9,
};

// A query filter over the shapes of a feature class (class SpatialFilter).
// Searches, selections, counts and deletions with it take the rows that
// match its where clause and whose shape relates to its geometry as
// SpatialRel says; rows without a shape never match. The geometry is kept
// as given (by reference) and is projected for the test when it has another
// coordinate system than the feature class.
//   GeometryField   the shape field; empty (the default) means the feature
//                   class's own. Any other name fails the search with
//                   ORV_E_FIELD_NOT_FOUND.
//   SpatialRel      halvexSpatialRelIntersects by default. A relation that
//                   is not one of the enumeration, or 9 without a
//                   nine-character description, fails the search with
//                   E_INVALIDARG.
//   OutputSpatialReference  per shape field: the features that a search
//                   cursor hands out carry their shapes projected into it
//                   (a copy: the stored shape is unchanged, and storing
//                   such a row keeps the stored shape unless it was set).
// Without a geometry the filter selects by its where clause alone.
// A search with a spatial filter on a table without a shape field fails
// with ORV_E_NOT_SUPPORTED.
#define ORVANE_DECLARED_ISpatialFilter
struct ISpatialFilter : IQueryFilter {
  using base_type = IQueryFilter;
  DRAV_INTERFACE_IID("6A7D3FF7-D177-5182-A878-873601BDC75D");
  virtual HRESULT get_Geometry(IGeometry** geometry) = 0;
  virtual HRESULT putref_Geometry(IGeometry* geometry) = 0;
  virtual HRESULT get_GeometryField(BSTR* fieldName) = 0;
  virtual HRESULT put_GeometryField(BSTR fieldName) = 0;
  virtual HRESULT get_SpatialRel(halvexSpatialRelEnum* relation) = 0;
  virtual HRESULT put_SpatialRel(halvexSpatialRelEnum relation) = 0;
  virtual HRESULT get_SpatialRelDescription(BSTR* description) = 0;
  virtual HRESULT put_SpatialRelDescription(BSTR description) = 0;
  virtual HRESULT get_OutputSpatialReference(BSTR fieldName, ISpatialReference** spatialReference) = 0;
  virtual HRESULT putref_OutputSpatialReference(BSTR fieldName, ISpatialReference* spatialReference) = 0;

 protected:
  ~ISpatialFilter() = default;
};

// Features one after the other. Next gives S_OK and a feature, or S_FALSE
// and null at the end; Reset goes back to the first.
#define ORVANE_DECLARED_IEnumFeature
struct IEnumFeature : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("580196D1-CECD-53EA-A413-B2F157D7FEE7");
  virtual HRESULT Next(IFeature** feature) = 0;
  virtual HRESULT Reset() = 0;

 protected:
  ~IEnumFeature() = default;
};

inline constexpr CLSID CLSID_SpatialFilter = make_guid("E6A12BC7-280E-5EB0-BDEF-379D29A23DCF");

inline constexpr IID IID_ISpatialFilter = ISpatialFilter::iid;
inline constexpr IID IID_IEnumFeature = IEnumFeature::iid;
