// The spatial filter class and the two places where searches honour a
// spatial filter (spatial_filter.cpp): narrowing a query to the rows whose
// shapes pass, and projecting the shapes a search cursor hands out.
#pragma once

#include <utility>
#include <vector>

#include "objects.h"
#include "orvane/geodatabase/spatial_filter.h"

namespace orvane::geodatabase::detail {

class SpatialFilterObj final
    : public ComObject<SpatialFilterObj, ISpatialFilter, SupportErrorInfo<IQueryFilter, ISpatialFilter>> {
 public:
  // IQueryFilter, as the query filter has it
  HRESULT get_SubFields(BSTR* subFields) override { return text_.get_SubFields(subFields); }
  HRESULT put_SubFields(BSTR subFields) override { return text_.put_SubFields(subFields); }
  HRESULT AddField(BSTR fieldName) override { return text_.AddField(fieldName); }
  HRESULT get_WhereClause(BSTR* whereClause) override { return text_.get_WhereClause(whereClause); }
  HRESULT put_WhereClause(BSTR whereClause) override { return text_.put_WhereClause(whereClause); }
  HRESULT get_PostfixClause(BSTR* postfixClause) override { return text_.get_PostfixClause(postfixClause); }
  HRESULT put_PostfixClause(BSTR postfixClause) override { return text_.put_PostfixClause(postfixClause); }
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
  QueryFilterText text_;
  ComPtr<IGeometry> geometry_;
  std::u16string geometry_field_;
  halvexSpatialRelEnum relation_ = halvexSpatialRelIntersects;
  std::u16string description_;
  std::vector<std::pair<std::u16string, ComPtr<ISpatialReference>>> outputs_;
};

// When `filter` is a spatial filter with a geometry: narrows q's condition
// to the rows whose shapes pass it, and takes its output spatial reference
// into q. Throws for a filter that cannot be used with the table.
void apply_spatial_filter(const Connection& c, const TableSchema& s, IQueryFilter* filter, Query& q);

// Replaces the fetched shape of a row by a copy projected into `output`.
void project_output(const TableSchema& s, RowData& data, ISpatialReference* output);

}  // namespace orvane::geodatabase::detail
