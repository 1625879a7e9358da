// Searches of a SQLite table under a spatial filter: narrowing a query to
// the rows whose shapes pass, and projecting the shapes a search cursor
// hands out.
#include "orvane/geodatabase/errors.h"
#include "spatial_filter_internal.h"
#include "values.h"
#include "workspace_objects.h"

namespace orvane::geodatabase::detail {

// Narrows a query to the rows whose shapes pass a spatial filter, and reprojects the shapes handed
// out. The filter is settled up front: a first statement runs the query's own condition, tests
// each decoded shape, and the object IDs that pass become one more condition and parameter of the
// query. The output spatial reference is left in the query, for projecting each row's shape later.
void apply_spatial_filter(const Connection& c, const TableSchema& s, IQueryFilter* filter, Query& q) {
  ComPtr<ISpatialFilter> sf;
  if (!filter || FAILED(filter->QueryInterface(ISpatialFilter::iid, sf.put_void()))) return;
  if (s.shape < 0)
    fail(ORV_E_NOT_SUPPORTED, "\"" + com::to_utf8(s.name) + "\" has no shape field for a spatial filter");
  const FieldDef& shape_field = s.fields[static_cast<std::size_t>(s.shape)];
  com::Bstr field;
  check_call(sf->get_GeometryField(field.put()));
  if (!field.empty() && s.find(field.view()) != s.shape)
    fail(ORV_E_FIELD_NOT_FOUND, "The spatial filter names \"" + field.utf8() +
                                    "\", which is not the shape field of \"" + com::to_utf8(s.name) + "\"");
  com::Bstr shape_name(shape_field.name);
  ComPtr<ISpatialReference> output;
  check_call(sf->get_OutputSpatialReference(shape_name, output.put()));
  if (!output && !field.empty()) check_call(sf->get_OutputSpatialReference(field, output.put()));
  q.output_spatial_reference = output;

  ComPtr<IGeometry> geometry;
  check_call(sf->get_Geometry(geometry.put()));
  // Without a geometry no row is excluded, but the output reference set above still applies.
  if (!geometry) return;
  halvexSpatialRelEnum relation = halvexSpatialRelUndefined;
  check_call(sf->get_SpatialRel(&relation));
  com::Bstr pattern;
  check_call(sf->get_SpatialRelDescription(pattern.put()));
  if (relation <= halvexSpatialRelUndefined || relation > halvexSpatialRelRelation)
    fail(E_INVALIDARG, "The spatial filter has no spatial relation");
  if (relation == halvexSpatialRelRelation && pattern.length() != 9)
    fail(E_INVALIDARG, "The spatial filter's relation description is not a nine-character pattern");
  auto rel = geometry.as<IRelationalOperator>();
  if (!rel) fail(E_INVALIDARG, "The spatial filter's geometry is not one of this platform's geometries");

  std::string sql = "SELECT " + s.quoted_columns[static_cast<std::size_t>(s.oid)] + ", " +
                    s.quoted_columns[static_cast<std::size_t>(s.shape)] + " FROM " + s.quoted_name;
  if (!q.condition.empty()) sql += " WHERE (" + q.condition + ")";
  Statement st(c.db(), sql);
  // Binds the parameters the query has so far; the ID list joins them only after this statement is
  // done.
  bind_query(c.db(), st.get(), q);
  // The IDs are gathered as a JSON array: rows 3 and 7 give [3,7]. If none pass, [] makes
  // json_each yield no rows, so the search finds nothing.
  std::string ids = "[";
  bool first = true;
  while (st.step()) {
    RawValue raw = raw_column(st.get(), 1);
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
  ids += "]";
  std::string in = s.quoted_columns[static_cast<std::size_t>(s.oid)] + " IN (SELECT value FROM json_each(?))";
  // The parentheses keep an OR in the caller's condition from binding more loosely than the added
  // AND. The new placeholder comes last, matching the parameter appended below.
  q.condition = q.condition.empty() ? in : "(" + q.condition + ") AND " + in;
  q.parameters.emplace_back(std::move(ids));
}

void project_output(const TableSchema& s, RowData& data, ISpatialReference* output) {
  if (s.shape < 0 || !output) return;
  auto i = static_cast<std::size_t>(s.shape);
  if (!data.fetched(i)) return;
  com::Variant v;
  data.get(s.fields[i], i, v.put());
  if (v.vt() != VT_UNKNOWN || !v->punkVal) return;
  // A copy is projected because get() may return an object the row already holds and others share.
  ComPtr<IClone> clone, copy;
  check_call(v->punkVal->QueryInterface(IClone::iid, clone.put_void()));
  check_call(clone->Clone(copy.put()));
  ComPtr<IGeometry> g;
  check_call(copy->QueryInterface(IGeometry::iid, g.put_void()));
  check_call(g->Project(output));
  // Cached rather than set, so the projected shape is what later reads return but does not count
  // as a change for Store to write back.
  data.cache(i, com::Variant(static_cast<IUnknown*>(g.get())));
}

}  // namespace orvane::geodatabase::detail
