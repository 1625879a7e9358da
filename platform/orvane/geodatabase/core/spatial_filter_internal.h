// The spatial filter class and the test that a backend's searches apply to
// each shape (spatial_filter.cpp).
#pragma once

#include <utility>
#include <vector>

#include "objects.h"
#include "orvane/geodatabase/spatial_filter.h"
#include "orvane/geometry/operators.h"

namespace orvane::geodatabase::detail {

// IQueryFilter as the query filter has it, and ISpatialFilter.
class SpatialFilterObj final
    : public QueryFilterMethods<
          ComObject<SpatialFilterObj, ISpatialFilter, SupportErrorInfo<IQueryFilter, ISpatialFilter>>> {
 public:
  // ISpatialFilter
  HRESULT get_Geometry(IGeometry** geometry) override;
  HRESULT putref_Geometry(IGeometry* geometry) override;
  HRESULT get_GeometryField(BSTR* fieldName) override;
  HRESULT put_GeometryField(BSTR fieldName) override;
  HRESULT get_SpatialRel(halvexSpatialRelEnum* relation) override;
  HRESULT put_SpatialRel(halvexSpatialRelEnum relation) override;
  HRESULT get_SpatialRelDescription(BSTR* description) override;
  HRESULT put_SpatialRelDescription(BSTR description) override;
  HRESULT get_OutputSpatialReference(BSTR fieldName, ISpatialReference** spatialReference) override;
  HRESULT putref_OutputSpatialReference(BSTR fieldName, ISpatialReference* spatialReference) override;

 private:
  ~SpatialFilterObj() override = default;
  ComPtr<IGeometry> geometry_;
  std::u16string geometry_field_;
  halvexSpatialRelEnum relation_ = halvexSpatialRelIntersects;
  std::u16string description_;
  std::vector<std::pair<std::u16string, ComPtr<ISpatialReference>>> outputs_;
};

// Whether `shape` relates to the filter's geometry as asked (`pattern`: the
// nine-character matrix of halvexSpatialRelRelation).
bool passes(IGeometry* filter_geometry, IRelationalOperator* rel, halvexSpatialRelEnum relation, BSTR pattern,
            IGeometry* shape);

}  // namespace orvane::geodatabase::detail
