// Spatial filters (class SpatialFilter) and how a search honours them.
//
// SQLite knows nothing of shapes, so a spatial filter is applied where a
// query filter becomes SQL (build_query): the rows that the where clause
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
#include "values.h"

namespace orvane::geodatabase::detail {
namespace {

// Strips spaces and tabs only. The result is a view into the caller's characters, so it must be
// copied to outlive them; a blank name gives an empty view.
std::u16string_view trim(std::u16string_view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
  return s;
}

// Compares bounding boxes only, so it can accept shapes that do not meet: a line from (0,0) to
// (10,10) and a square from (8,1) to (9,2) pass here. An envelope that cannot be had counts as not
// meeting.
bool envelopes_meet(IGeometry* a, IGeometry* b) {
  ComPtr<IEnvelope> ea, eb;
  if (FAILED(a->get_Envelope(ea.put())) || FAILED(b->get_Envelope(eb.put()))) return false;
  auto rel = ComPtr<IEnvelope>(ea).as<IRelationalOperator>();
  VARIANT_BOOL disjoint = VARIANT_TRUE;
  if (!rel) return false;
  check_call(rel->Disjoint(eb.get(), &disjoint));
  return disjoint != VARIANT_TRUE;
}

// Whether `shape` relates to the filter's geometry as asked.
bool passes(IGeometry* filter_geometry, IRelationalOperator* rel, halvexSpatialRelEnum relation, BSTR pattern,
            IGeometry* shape) {
  // An empty shape, or one that cannot say whether it is empty, fails every relation. Without this
  // test an empty shape would reach the relational operators.
  VARIANT_BOOL empty = VARIANT_TRUE;
  if (FAILED(shape->get_IsEmpty(&empty)) || empty == VARIANT_TRUE) return false;
  VARIANT_BOOL r = VARIANT_FALSE;
  switch (relation) {
    // There is no direct call for this one: it is the opposite of Disjoint, so it returns here
    // instead of using the shared test at the end, which would invert the answer.
    case halvexSpatialRelIntersects:
      check_call(rel->Disjoint(shape, &r));
      return r != VARIANT_TRUE;
    // Both relations are answered from the envelopes alone and select the same rows.
    case halvexSpatialRelEnvelopeIntersects:
    case halvexSpatialRelIndexIntersects:
      return envelopes_meet(filter_geometry, shape);
    case halvexSpatialRelTouches:
      check_call(rel->Touches(shape, &r));
      break;
    case halvexSpatialRelOverlaps:
      check_call(rel->Overlaps(shape, &r));
      break;
    case halvexSpatialRelCrosses:
      check_call(rel->Crosses(shape, &r));
      break;
    // `rel` belongs to the filter's geometry, which is therefore the subject: Within asks whether
    // the filter lies within the row's shape. A filter point at (50,50) passes for a square from 0
    // to 100, and Contains asks the reverse. Swapping the operands would swap the two relations.
    case halvexSpatialRelWithin:
      check_call(rel->Within(shape, &r));
      break;
    case halvexSpatialRelContains:
      check_call(rel->Contains(shape, &r));
      break;
    case halvexSpatialRelRelation:
      check_call(rel->Relation(shape, pattern, &r));
      break;
    // An undefined relation leaves r false and passes nothing; apply_spatial_filter refuses it
    // before any row is tested.
    default:
      break;
  }
  return r == VARIANT_TRUE;
}

}  // namespace

// ---------------------------------------------------------------- SpatialFilterObj

HRESULT SpatialFilterObj::get_Geometry(IGeometry** geometry) {
  return guarded(ISpatialFilter::iid, [&] {
    out_null(geometry);
    return geometry_.copy_to(geometry);
  });
}

HRESULT SpatialFilterObj::putref_Geometry(IGeometry* geometry) {
  // Null is accepted and removes the spatial condition; a search then still honours the output
  // spatial reference.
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
  // An empty name means that no field was named, and the search takes the table's shape field.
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
    // Undefined is accepted here, and is refused only when a search runs with a geometry.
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
  // Kept as given, neither trimmed nor checked; its length matters only to a search whose relation
  // is halvexSpatialRelRelation.
  description_ = com::bstr_view(description);
  return S_OK;
}

HRESULT SpatialFilterObj::get_OutputSpatialReference(BSTR fieldName, ISpatialReference** spatialReference) {
  return guarded(ISpatialFilter::iid, [&] {
    out_null(spatialReference);
    for (const auto& [name, sr] : outputs_)
      if (same_name(name, trim(com::bstr_view(fieldName)))) return sr.copy_to(spatialReference);
    // A field without an entry is no error: the caller gets S_OK and no reference.
    return S_OK;
  });
}

HRESULT SpatialFilterObj::putref_OutputSpatialReference(BSTR fieldName, ISpatialReference* spatialReference) {
  return guarded(ISpatialFilter::iid, [&] {
    std::u16string name(trim(com::bstr_view(fieldName)));
    // The old entry goes first, so a name has at most one, and passing null just removes it. The
    // loop must stop after erase, which invalidates the iterator.
    for (auto it = outputs_.begin(); it != outputs_.end(); ++it)
      if (same_name(it->first, name)) {
        outputs_.erase(it);
        break;
      }
    if (spatialReference) outputs_.emplace_back(std::move(name), ComPtr<ISpatialReference>(spatialReference));
    return S_OK;
  });
}

// ---------------------------------------------------------------- searches

void apply_spatial_filter(const Connection& c, const TableSchema& s, IQueryFilter* filter, Query& q) {
  ComPtr<ISpatialFilter> sf;
  // A plain query filter is no error; the query is left as it was.
  if (!filter || FAILED(filter->QueryInterface(ISpatialFilter::iid, sf.put_void()))) return;
  if (s.shape < 0)
    fail(ORV_E_NOT_SUPPORTED, "\"" + com::to_utf8(s.name) + "\" has no shape field for a spatial filter");
  const FieldDef& shape_field = s.fields[static_cast<std::size_t>(s.shape)];
  com::Bstr field;
  check_call(sf->get_GeometryField(field.put()));
  // The name may be left empty, but if given it must lead to the shape field itself; another
  // existing field is refused too.
  if (!field.empty() && s.find(field.view()) != s.shape)
    fail(ORV_E_FIELD_NOT_FOUND, "The spatial filter names \"" + field.utf8() + "\", which is not the shape field of \"" +
                                    com::to_utf8(s.name) + "\"");
  com::Bstr shape_name(shape_field.name);
  ComPtr<ISpatialReference> output;
  check_call(sf->get_OutputSpatialReference(shape_name, output.put()));
  // The reference may have been put under the table's name for the field or under the filter's;
  // the table's goes first.
  if (!output && !field.empty()) check_call(sf->get_OutputSpatialReference(field, output.put()));
  // Set before the geometry is looked at, so a filter without one can still ask for projected
  // shapes.
  q.output_spatial_reference = output;

  ComPtr<IGeometry> geometry;
  check_call(sf->get_Geometry(geometry.put()));
  if (!geometry) return;
  halvexSpatialRelEnum relation = halvexSpatialRelUndefined;
  check_call(sf->get_SpatialRel(&relation));
  com::Bstr pattern;
  check_call(sf->get_SpatialRelDescription(pattern.put()));
  if (relation <= halvexSpatialRelUndefined || relation > halvexSpatialRelRelation)
    fail(E_INVALIDARG, "The spatial filter has no spatial relation");
  // Checked before the table is read. Other relations ignore the description, so a leftover one
  // does no harm.
  if (relation == halvexSpatialRelRelation && pattern.length() != 9)
    fail(E_INVALIDARG, "The spatial filter's relation description is not a nine-character pattern");
  auto rel = geometry.as<IRelationalOperator>();
  if (!rel) fail(E_INVALIDARG, "The spatial filter's geometry is not one of this platform's geometries");

  // The loop below relies on this order: column 0 is the object ID, column 1 the shape.
  std::string sql = "SELECT " + s.quoted_columns[static_cast<std::size_t>(s.oid)] + ", " +
                    s.quoted_columns[static_cast<std::size_t>(s.shape)] + " FROM " + s.quoted_name;
  if (!q.condition.empty()) sql += " WHERE (" + q.condition + ")";
  Statement st(c.db(), sql);
  // Binds the parameters of the condition as it stands; the ID list joins q.parameters only after
  // this scan.
  bind_query(c.db(), st.get(), q);
  std::string ids = "[";
  bool first = true;
  while (st.step()) {
    RawValue raw = raw_column(st.get(), 1);
    // A row without a shape never passes, whatever the relation.
    if (raw.type == SQLITE_NULL) continue;
    com::Variant v;
    decode_value(shape_field, raw, v.put());
    if (v.vt() != VT_UNKNOWN || !v->punkVal) continue;
    ComPtr<IGeometry> shape;
    check_call(v->punkVal->QueryInterface(IGeometry::iid, shape.put_void()));
    if (!passes(geometry.get(), rel.get(), relation, pattern, shape.get())) continue;
    ids += (first ? "" : ",") + std::to_string(sqlite3_column_int64(st.get(), 0));
    first = false;
  }
  // IDs 3, 7 and 12 give "[3,7,12]". If nothing passed, the list is "[]" and the IN condition
  // matches no row, so the search comes back empty rather than unfiltered.
  ids += "]";
  // One placeholder serves however many IDs there are, so SQLite's limit on bound variables does
  // not come into play.
  std::string in = s.quoted_columns[static_cast<std::size_t>(s.oid)] + " IN (SELECT value FROM json_each(?))";
  // The parentheses keep a condition such as "a = 1 OR b = 2" whole; without them AND would bind
  // to its last part only, and rows with a = 1 would escape the filter.
  q.condition = q.condition.empty() ? in : "(" + q.condition + ") AND " + in;
  // Appended last because its placeholder comes after those of the old condition.
  q.parameters.emplace_back(std::move(ids));
}

void project_output(const TableSchema& s, RowData& data, ISpatialReference* output) {
  if (s.shape < 0 || !output) return;
  auto i = static_cast<std::size_t>(s.shape);
  // An unfetched shape must stay unfetched; caching something here would make the slot look
  // filled.
  if (!data.fetched(i)) return;
  com::Variant v;
  data.get(s.fields[i], i, v.put());
  if (v.vt() != VT_UNKNOWN || !v->punkVal) return;
  ComPtr<IClone> clone, copy;
  check_call(v->punkVal->QueryInterface(IClone::iid, clone.put_void()));
  // Project changes the geometry it is called on, and the object from get may be one the row or a
  // caller also holds, so a copy is projected.
  check_call(clone->Clone(copy.put()));
  ComPtr<IGeometry> g;
  check_call(copy->QueryInterface(IGeometry::iid, g.put_void()));
  check_call(g->Project(output));
  // Cached rather than set: readers now get the projected copy, but the field is not marked
  // changed, so stored() does not take it as the new original.
  data.cache(i, com::Variant(static_cast<IUnknown*>(g.get())));
}

}  // namespace orvane::geodatabase::detail
