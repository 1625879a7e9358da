// Spatial filters (class SpatialFilter) and the test of one shape against
// one (passes).
//
// SQLite knows nothing of shapes, so the SQLite backend applies a spatial
// filter where a query filter becomes SQL (build_query,
// sqlite/spatial_search.cpp): the rows that the where clause
// selects are read once with their shapes, each shape is tested against the
// filter's geometry with the geometry library's relational operators, and
// the condition of the query is narrowed to the object IDs that pass (a
// bound JSON list, never pasted). Searches, selections, counts and
// deletions all go through build_query, so all of them see the same rows.
//
// The output spatial reference travels with the query to the search cursor,
// which hands out copies of the shapes projected into it (project_output).
#include <string>

#include "objects.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/spatial_filter.h"
#include "orvane/geometry/operators.h"
#include "spatial_filter_internal.h"

namespace orvane::geodatabase::detail {
namespace {

std::u16string_view trim(std::u16string_view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
  return s;
}

bool envelopes_meet(IGeometry* a, IGeometry* b) {
  ComPtr<IEnvelope> ea, eb;
  if (FAILED(a->get_Envelope(ea.put())) || FAILED(b->get_Envelope(eb.put()))) return false;
  auto rel = ComPtr<IEnvelope>(ea).as<IRelationalOperator>();
  VARIANT_BOOL disjoint = VARIANT_TRUE;
  if (!rel) return false;
  check_call(rel->Disjoint(eb.get(), &disjoint));
  return disjoint != VARIANT_TRUE;
}

}  // namespace

bool passes(IGeometry* filter_geometry, IRelationalOperator* rel, halvexSpatialRelEnum relation, BSTR pattern,
            IGeometry* shape) {
  VARIANT_BOOL empty = VARIANT_TRUE;
  if (FAILED(shape->get_IsEmpty(&empty)) || empty == VARIANT_TRUE) return false;
  VARIANT_BOOL r = VARIANT_FALSE;
  switch (relation) {
    case halvexSpatialRelIntersects: check_call(rel->Disjoint(shape, &r)); return r != VARIANT_TRUE;
    case halvexSpatialRelEnvelopeIntersects:
    case halvexSpatialRelIndexIntersects: return envelopes_meet(filter_geometry, shape);
    case halvexSpatialRelTouches: check_call(rel->Touches(shape, &r)); break;
    case halvexSpatialRelOverlaps: check_call(rel->Overlaps(shape, &r)); break;
    case halvexSpatialRelCrosses: check_call(rel->Crosses(shape, &r)); break;
    case halvexSpatialRelWithin: check_call(rel->Within(shape, &r)); break;
    case halvexSpatialRelContains: check_call(rel->Contains(shape, &r)); break;
    case halvexSpatialRelRelation: check_call(rel->Relation(shape, pattern, &r)); break;
    default: break;
  }
  return r == VARIANT_TRUE;
}

// ---------------------------------------------------------------- SpatialFilterObj

HRESULT SpatialFilterObj::get_Geometry(IGeometry** geometry) {
  return guarded(ISpatialFilter::iid, [&] {
    out_null(geometry);
    return geometry_.copy_to(geometry);
  });
}

HRESULT SpatialFilterObj::putref_Geometry(IGeometry* geometry) {
  geometry_ = geometry;
  return S_OK;
}

HRESULT SpatialFilterObj::get_GeometryField(BSTR* fieldName) {
  return guarded(ISpatialFilter::iid, [&] {
    out_null(fieldName);
    return out_bstr(geometry_field_, fieldName);
  });
}

HRESULT SpatialFilterObj::put_GeometryField(BSTR fieldName) {
  geometry_field_ = trim(com::bstr_view(fieldName));
  return S_OK;
}

HRESULT SpatialFilterObj::get_SpatialRel(halvexSpatialRelEnum* relation) {
  return guarded(ISpatialFilter::iid, [&] {
    out_check(relation);
    *relation = relation_;
    return S_OK;
  });
}

HRESULT SpatialFilterObj::put_SpatialRel(halvexSpatialRelEnum relation) {
  return guarded(ISpatialFilter::iid, [&] {
    if (relation < halvexSpatialRelUndefined || relation > halvexSpatialRelRelation)
      fail(E_INVALIDARG, "Unknown spatial relation " + std::to_string(relation));
    relation_ = relation;
    return S_OK;
  });
}

HRESULT SpatialFilterObj::get_SpatialRelDescription(BSTR* description) {
  return guarded(ISpatialFilter::iid, [&] {
    out_null(description);
    return out_bstr(description_, description);
  });
}

HRESULT SpatialFilterObj::put_SpatialRelDescription(BSTR description) {
  description_ = com::bstr_view(description);
  return S_OK;
}

HRESULT SpatialFilterObj::get_OutputSpatialReference(BSTR fieldName, ISpatialReference** spatialReference) {
  return guarded(ISpatialFilter::iid, [&] {
    out_null(spatialReference);
    for (const auto& [name, sr] : outputs_)
      if (same_name(name, trim(com::bstr_view(fieldName)))) return sr.copy_to(spatialReference);
    return S_OK;
  });
}

HRESULT SpatialFilterObj::putref_OutputSpatialReference(BSTR fieldName, ISpatialReference* spatialReference) {
  return guarded(ISpatialFilter::iid, [&] {
    std::u16string name(trim(com::bstr_view(fieldName)));
    for (auto it = outputs_.begin(); it != outputs_.end(); ++it)
      if (same_name(it->first, name)) {
        outputs_.erase(it);
        break;
      }
    if (spatialReference) outputs_.emplace_back(std::move(name), ComPtr<ISpatialReference>(spatialReference));
    return S_OK;
  });
}

}  // namespace orvane::geodatabase::detail
