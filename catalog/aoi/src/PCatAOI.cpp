// CPCatAOI: an area of interest (see PCatAOI.h).
#include "drav/catalog/aoi/PCatAOI.h"

#include <limits>
#include <vector>

#include <orvane/geometry/factory.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geometry/operators.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>

#include <drav/core/CDRAVUtils.h>

#include "drav/catalog/name_rules.h"

namespace drav::catalog {

using drav::cdb::Bstr;
using drav::cdb::ComPtr;
using drav::cdb::Variant;

namespace {

// The table is built on the first call and shared by all AOIs afterwards. The positions are a
// contract with FindAOIFields, which asks for 0 to 8 by number: inserting a name in the middle
// would pair later columns with the wrong index members.
const Bstr& column(int which) {
  static const Bstr names[] = {Bstr(u"VERIFIED"),       Bstr(u"USEDATA"),          Bstr(u"PARENTID"),
                               Bstr(u"PRODUCTID"),      Bstr(u"SERIESID"),         Bstr(u"MAPSCALE"),
                               Bstr(u"REFERENCESCALE"), Bstr(u"COMPILATIONSCALE"), Bstr(u"ENTRYTYPEID")};
  return names[which];
}

// The number a stored value holds as the usual column types give it; false
// for any other type, which goes through VariantChangeType.
bool plain_number(const Variant& value, double& out) {
  // On false the output is left as it was, so a caller that goes on to VariantChangeType must fill
  // it itself.
  switch (value.vt()) {
    case VT_R8: out = value->dblVal; return true;
    case VT_I4: out = value->lVal; return true;
    case VT_I2: out = value->iVal; return true;
    default: return false;
  }
}

// Null and empty read as false, and every number but zero reads as true: a stored -1 and a stored
// 1 both give VARIANT_TRUE. The flag is cleared before any conversion, so a value that cannot be
// converted returns the failure with the flag false.
HRESULT read_flag(IRowBuffer* row, LONG index, VARIANT_BOOL& flag) {
  Variant value;
  if (HRESULT hr = row->get_Value(index, value.put()); FAILED(hr)) return hr;
  flag = VARIANT_FALSE;
  if (value.vt() == VT_NULL || value.vt() == VT_EMPTY) return S_OK;
  if (double plain = 0; plain_number(value, plain)) {
    flag = plain != 0.0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // Other column types, such as a text "1", are converted to a double first and then tested
  // against zero.
  Variant number;
  if (HRESULT hr = VariantChangeType(number.put(), value.get(), 0, VT_R8); FAILED(hr)) return hr;
  flag = number->dblVal != 0.0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// A null column reads as 0.0, so a scale that was never stored and a stored zero look the same
// from here on. Sync later writes that 0.0 back as a number, not as null.
HRESULT read_double(IRowBuffer* row, LONG index, double& out) {
  Variant value;
  if (HRESULT hr = row->get_Value(index, value.put()); FAILED(hr)) return hr;
  out = 0.0;
  if (value.vt() == VT_NULL || value.vt() == VT_EMPTY) return S_OK;
  if (plain_number(value, out)) return S_OK;
  Variant number;
  if (HRESULT hr = VariantChangeType(number.put(), value.get(), 0, VT_R8); FAILED(hr)) return hr;
  out = number->dblVal;
  return S_OK;
}

// A flag as the long-integer columns keep it: -1 true, 0 false.
HRESULT write_flag(IRowBuffer* row, LONG index, VARIANT_BOOL flag) {
  return row->put_Value(index, Variant(static_cast<LONG>(flag == VARIANT_FALSE ? 0 : -1)));
}

// Both a missing ID and an ID object that holds no value are stored as null, so clearing an ID
// member is enough to clear its column at the next write.
HRESULT write_uid(IRowBuffer* row, LONG index, IUID* id) {
  if (!id) return row->put_Value(index, Variant::null());
  Variant value;
  if (HRESULT hr = id->get_Value(value.put()); FAILED(hr)) return hr;
  if (value.vt() == VT_NULL || value.vt() == VT_EMPTY) return row->put_Value(index, Variant::null());
  return row->put_Value(index, *value.get());
}

// The row's shape holder: a stored feature or a new feature buffer.
HRESULT shape_of_row(IRowBuffer* row, ComPtr<IFeature>& feature, ComPtr<IFeatureBuffer>& buffer) {
  // On S_OK exactly one of the two outputs is set. The feature is tried first, and callers choose
  // by testing it: when it is null, the buffer is the one to use.
  if (!row) return E_POINTER;
  if (SUCCEEDED(row->QueryInterface(IFeature::iid, feature.put_void())) && feature) return S_OK;
  if (SUCCEEDED(row->QueryInterface(IFeatureBuffer::iid, buffer.put_void())) && buffer) return S_OK;
  return E_POINTER;
}

}  // namespace

// ---------------------------------------------------------------- class operations

HRESULT CPCatAOI::InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  if (!row) return fail(E_POINTER, "Input IRowBuffer is NULL", ICDBObject::iid);
  if (!environment) return fail(E_POINTER, "Input IProductEnvironment is NULL", ICDBObject::iid);
  if (!manager) return fail(E_POINTER, "Input ICDBManager is NULL", ICDBObject::iid);
  // The base goes first because it supplies the row and the field list that the next two steps
  // work on. The field indices must then be known before the columns are read, since a negative
  // index means "skip this column".
  const HRESULT hr = Base::InitFromRow(manager, environment, row);
  if (FAILED(hr)) return hr;
  if (HRESULT h = FindAOIFields(); FAILED(h)) return h;
  return ReadAOIColumns();
}

HRESULT CPCatAOI::InitNewAOI(BSTR name, BSTR description, VARIANT_BOOL visible, VARIANT_BOOL verified,
                             VARIANT_BOOL use_data, IPCatInstance* parent, IGeometry* geometry, double map_scale,
                             double reference_scale, double compilation_scale, ICDBManager* manager,
                             IProductEnvironment* environment, IRowBuffer* row) {
  // These checks need neither the row nor the feature class, so a bad argument is refused before a
  // geometry is copied or a name is claimed.
  if (!parent) return fail(E_POINTER, "Input IPCatInstance is NULL", IPCatAOI::iid);
  if (!name) return fail(E_INVALIDARG, "Input string is NULL", IPCatAOI::iid);
  if (!is_name_valid(pcatELAOI, orvane::com::bstr_view(name)))
    return fail(E_INVALIDARG, name_refusal(orvane::com::bstr_view(name)), IPCatAOI::iid);
  // The shape is made first: a geometry the AOI refuses leaves nothing
  // registered and no name claimed.
  ComPtr<IGeometry> shape;
  if (HRESULT hr = PrepareShape(geometry, manager, environment, shape); FAILED(hr)) return hr;
  // This has to come before FindAOIFields and shape_of_row, which use the field list and the row
  // that the base keeps.
  if (HRESULT hr = InitNewEntry(name, description, visible, parent, manager, environment, row); FAILED(hr)) return hr;
  if (HRESULT hr = FindAOIFields(); FAILED(hr)) return hr;
  // The flags and scales are only kept in members here and reach the row when Sync writes it. The
  // shape, in contrast, is put into the row at the end of this method.
  map_scale_ = map_scale;
  // Any non-zero input becomes VARIANT_TRUE, so a caller passing 1 is stored as -1. The setters
  // apply the same rule, so the members hold one of the two standard values.
  verified_ = verified == VARIANT_FALSE ? VARIANT_FALSE : VARIANT_TRUE;
  reference_scale_ = reference_scale;
  use_data_ = use_data == VARIANT_FALSE ? VARIANT_FALSE : VARIANT_TRUE;
  compilation_scale_ = compilation_scale;
  ComPtr<IFeature> feature;
  ComPtr<IFeatureBuffer> buffer;
  if (HRESULT hr = shape_of_row(row_.get(), feature, buffer); FAILED(hr)) return hr;
  return feature ? feature->putref_Shape(shape.get()) : buffer->putref_Shape(shape.get());
}

HRESULT CPCatAOI::EnsureAOIType() {
  // The type object is looked up on first need and then kept. An AOI without a type ID succeeds
  // with no type, so callers must allow for a null type_ after S_OK.
  if (type_ || !type_id_) return S_OK;
  if (!catalog_) return E_POINTER;
  ComPtr<IPCatEntryTypeManager> types;
  if (HRESULT hr = catalog_->get_PCatEntryTypeManager(types.put()); FAILED(hr)) return hr;
  if (!types) return E_POINTER;
  // The result goes through a local, so a failed look-up leaves type_ null and the next call tries
  // again.
  ComPtr<IPCatEntryType> found;
  if (HRESULT hr = types->GetEntryType(type_id_.get(), found.put()); FAILED(hr)) return hr;
  type_ = std::move(found);
  return S_OK;
}

// Works in place on the polygon it is given; PrepareShape therefore passes a copy. Both S_OK and
// S_FALSE are successes, and on S_FALSE the polygon has not been touched. The scan goes through
// all parts before any point moves, because a second outer ring found late must still leave the
// polygon as it was.
HRESULT CPCatAOI::NormalizeStartPoint(IPolygon* polygon) {
  if (!polygon) return fail(E_POINTER, "Input IPolygon is NULL", IPCatAOI::iid);
  ComPtr<IGeometryCollection> rings;
  if (FAILED(polygon->QueryInterface(IGeometryCollection::iid, rings.put_void())) || !rings) return E_NOINTERFACE;
  LONG count = 0;
  if (HRESULT hr = rings->get_GeometryCount(&count); FAILED(hr)) return hr;
  ComPtr<IPointCollection> exterior;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IGeometry> part;
    if (HRESULT hr = rings->get_Geometry(i, part.put()); FAILED(hr)) return hr;
    ComPtr<IRing> ring;
    // Parts that are not rings are passed over, and so are inner rings below: holes keep their own
    // start points.
    if (!part || FAILED(part->QueryInterface(IRing::iid, ring.put_void())) || !ring) continue;
    VARIANT_BOOL is_exterior = VARIANT_FALSE;
    if (HRESULT hr = ring->get_IsExterior(&is_exterior); FAILED(hr)) return hr;
    if (is_exterior == VARIANT_FALSE) continue;
    if (exterior) return S_FALSE;  // several outer rings: each keeps its start
    if (FAILED(ring->QueryInterface(IPointCollection::iid, exterior.put_void())) || !exterior) return E_NOINTERFACE;
  }
  // A polygon without parts also ends here, so an empty polygon is refused before its envelope is
  // asked for.
  if (!exterior) return fail(E_POINTER, "Input IPolygon has no exterior ring", IPCatAOI::iid);
  // With a single outer ring, the polygon's envelope serves as that ring's, and its minimum corner
  // is the reference point for the search.
  ComPtr<IEnvelope> envelope;
  if (HRESULT hr = polygon->get_Envelope(envelope.put()); FAILED(hr)) return hr;
  if (!envelope) return E_POINTER;
  double xmin = 0, ymin = 0;
  if (HRESULT hr = envelope->get_XMin(&xmin); FAILED(hr)) return hr;
  if (HRESULT hr = envelope->get_YMin(&ymin); FAILED(hr)) return hr;
  LONG points = 0;
  if (HRESULT hr = exterior->get_PointCount(&points); FAILED(hr)) return hr;
  // One point object is filled for every vertex.
  ComPtr<IPoint> probe;
  if (HRESULT hr = orvane::geometry::create_point(0, 0, probe.put()); FAILED(hr)) return hr;
  // Index 0 is the answer unless another vertex is strictly nearer. The infinite start value lets
  // the first vertex with a finite distance set the mark.
  LONG chosen = 0;
  double least = std::numeric_limits<double>::infinity();
  for (LONG i = 0; i < points; ++i) {
    if (HRESULT hr = exterior->QueryPoint(i, probe.get()); FAILED(hr)) return hr;
    double x = 0, y = 0;
    if (HRESULT hr = probe->QueryCoords(&x, &y); FAILED(hr)) return hr;
    // The distance is the sum of the two offsets, not the straight line. With the corner at (0,
    // 0), vertex (0, 5) gives 5 and vertex (3, 3) gives 6, so (0, 5) is chosen although (3, 3) is
    // closer as the crow flies.
    const double d = (x - xmin) + (y - ymin);
    // Strictly less, so the earliest of equally near vertices wins. A closing point that repeats
    // the start vertex has the same distance and cannot displace index 0, which keeps a ring that
    // already starts correctly from being rotated.
    if (d < least) {
      least = d;
      chosen = i;
    }
  }
  if (chosen == 0) return S_FALSE;
  // The vertices before the chosen one move to the end through the same
  // point object (coordinates and Z): appended first, which leaves their
  // indices as they are, then removed from the front.
  for (LONG i = 0; i < chosen; ++i) {
    if (HRESULT hr = exterior->QueryPoint(i, probe.get()); FAILED(hr)) return hr;
    if (HRESULT hr = exterior->AddPoint(probe.get(), nullptr, nullptr); FAILED(hr)) return hr;
  }
  // The second argument is a count. With chosen = 2, points 0 and 1 were appended above and are
  // now dropped from the front, so the former point 2 becomes point 0.
  if (HRESULT hr = exterior->RemovePoints(0, chosen); FAILED(hr)) return hr;
  // The same ring seen through another interface. It is closed again because its first point has
  // changed and the end must meet the new start.
  ComPtr<IRing> ring;
  if (FAILED(exterior->QueryInterface(IRing::iid, ring.put_void())) || !ring) return E_NOINTERFACE;
  if (HRESULT hr = ring->Close(); FAILED(hr)) return hr;
  // The ring was edited directly, behind the polygon's back, so the polygon is told to drop what
  // it had worked out from the old points.
  if (HRESULT hr = rings->GeometriesChanged(); FAILED(hr)) return hr;
  return S_OK;
}

// A copy of the caller's polygon, re-started, projected into the feature
// class's spatial reference and made simple. A polygon without a spatial
// reference is refused (it cannot be projected), and so is one that
// simplifying leaves empty.
HRESULT CPCatAOI::PrepareShape(IGeometry* geometry, ICDBManager* manager, IProductEnvironment* environment,
                               ComPtr<IGeometry>& shape) {
  ComPtr<IPolygon> given;
  // A null geometry and one of another kind, such as a line, get the same refusal.
  if (!geometry || FAILED(geometry->QueryInterface(IPolygon::iid, given.put_void())) || !given)
    return fail(E_POINTER, "Input IGeometry is not a polygon", IPCatAOI::iid);
  ComPtr<IClone> original;
  if (FAILED(given->QueryInterface(IClone::iid, original.put_void())) || !original) return E_NOINTERFACE;
  // Re-starting, projecting and simplifying all change the polygon they are called on, so they run
  // on a clone and the caller's geometry keeps its points and spatial reference.
  ComPtr<IClone> copied;
  if (HRESULT hr = original->Clone(copied.put()); FAILED(hr)) return hr;
  ComPtr<IPolygon> polygon;
  if (!copied || FAILED(copied->QueryInterface(IPolygon::iid, polygon.put_void())) || !polygon) return E_NOINTERFACE;
  ComPtr<ISpatialReference> own;
  if (HRESULT hr = polygon->get_SpatialReference(own.put()); FAILED(hr)) return hr;
  // Checked before the other work, since the comparison with the feature class's reference below
  // also depends on it.
  if (!own) return fail(E_INVALIDARG, "Input IGeometry has no spatial reference", IPCatAOI::iid);
  if (HRESULT hr = NormalizeStartPoint(polygon.get()); FAILED(hr)) return hr;

  // A manager that offers IAOIShapeTarget is asked for the reference, which spares opening the
  // feature class for each shape. If it offers the interface but fails, that failure is returned;
  // opening the feature class is only for managers without the interface.
  ComPtr<ISpatialReference> target;
  ComPtr<IAOIShapeTarget> held;
  if (manager && SUCCEEDED(manager->QueryInterface(IAOIShapeTarget::iid, held.put_void())) && held) {
    if (HRESULT hr = held->GetShapeSpatialReference(target.put()); FAILED(hr)) return hr;
  } else if (HRESULT hr = FeatureClassSpatialReference(manager, environment, target); FAILED(hr)) {
    return hr;
  }
  // A polygon in the feature class's own reference needs no projection.
  bool same = false;
  // The comparison can only save work: if the reference cannot be cloned or compared, the two
  // count as different and the polygon is projected. Without a target reference the polygon stays
  // in its own.
  if (target) {
    ComPtr<IClone> theirs;
    VARIANT_BOOL equal = VARIANT_FALSE;
    if (SUCCEEDED(own->QueryInterface(IClone::iid, theirs.put_void())) && theirs &&
        SUCCEEDED(theirs->IsEqual(ComPtr<IClone>(target).get(), &equal)))
      same = equal != VARIANT_FALSE;
  }
  if (target && !same)
    if (HRESULT hr = polygon->Project(target.get()); FAILED(hr)) return hr;
  // Simplifying comes after projecting so that it works on the coordinates that will be stored.
  // The emptiness test follows it, because a degenerate polygon, for instance one whose points all
  // lie on a line, may only turn out empty here.
  ComPtr<ITopologicalOperator> topology;
  if (FAILED(polygon->QueryInterface(ITopologicalOperator::iid, topology.put_void())) || !topology)
    return E_NOINTERFACE;
  if (HRESULT hr = topology->Simplify(); FAILED(hr)) return hr;
  VARIANT_BOOL empty = VARIANT_FALSE;
  if (HRESULT hr = polygon->get_IsEmpty(&empty); FAILED(hr)) return hr;
  if (empty != VARIANT_FALSE) return fail(E_INVALIDARG, "Input IGeometry has no area once simplified", IPCatAOI::iid);
  return polygon->QueryInterface(IGeometry::iid, reinterpret_cast<void**>(shape.put()));
}

// The spatial reference of "PCAT_" + class name + "_AOI", opened as the
// environment opens the library's tables: in the library owner's schema,
// whichever user is connected.
HRESULT CPCatAOI::FeatureClassSpatialReference(ICDBManager* manager, IProductEnvironment* environment,
                                               ComPtr<ISpatialReference>& target) {
  // The class name comes from the manager, so a manager without IPCatManagerAdmin, or none at all,
  // ends in E_POINTER.
  ComPtr<IPCatManagerAdmin> admin;
  if (!manager || FAILED(manager->QueryInterface(IPCatManagerAdmin::iid, admin.put_void())) || !admin) return E_POINTER;
  Bstr class_name;
  if (HRESULT hr = admin->GetClassName(class_name.put()); FAILED(hr)) return hr;
  if (!environment) return E_POINTER;
  // For a class named "Roads" this gives "PCAT_Roads_AOI". It must stay in step with
  // CPCatAOIManager::TableName, which builds the same name.
  const Bstr name(u"PCAT_" + class_name.str() + u"_AOI");
  ComPtr<ITable> table;
  if (HRESULT hr = environment->OpenTable(name.get(), table.put()); FAILED(hr)) return hr;
  // An open that succeeds but hands out no table is reported as a missing dataset, with the name
  // in the message.
  if (!table) return fail(ORV_E_DATASET_NOT_FOUND, "The library has no feature class " + name.utf8(), IPCatAOI::iid);
  ComPtr<IGeoDataset> dataset;
  if (FAILED(table->QueryInterface(IGeoDataset::iid, dataset.put_void())) || !dataset) return E_NOINTERFACE;
  return dataset->get_SpatialReference(target.put());
}

// ---------------------------------------------------------------- row

// The rows of one feature class share a field list: the indices are found
// once per list (the manager's field cache) and read from there after.
HRESULT CPCatAOI::FindAOIFields() {
  // The field list has to be in place first. Each number below is a position in column() and must
  // match the member beside it; an optional column counts as present only when its index is zero
  // or more.
  if (!fields_) return E_FAIL;
  return find_fields(fields_.get(), {{column(0), &idx_verified_},
                                     {column(1), &idx_use_data_},
                                     {column(2), &idx_parent_},
                                     {column(3), &idx_product_},
                                     {column(4), &idx_series_},
                                     {column(5), &idx_map_scale_},
                                     {column(6), &idx_reference_scale_},
                                     {column(7), &idx_compilation_scale_},
                                     {column(8), &idx_type_}});
}

// Refreshes the members from the row. A column the feature class lacks leaves its member at its
// present value, and the three parent IDs are not read here.
HRESULT CPCatAOI::ReadAOIColumns() {
  if (idx_verified_ >= 0)
    if (HRESULT hr = read_flag(row_.get(), idx_verified_, verified_); FAILED(hr)) return hr;
  if (idx_use_data_ >= 0)
    if (HRESULT hr = read_flag(row_.get(), idx_use_data_, use_data_); FAILED(hr)) return hr;
  if (idx_map_scale_ >= 0)
    if (HRESULT hr = read_double(row_.get(), idx_map_scale_, map_scale_); FAILED(hr)) return hr;
  if (idx_reference_scale_ >= 0)
    if (HRESULT hr = read_double(row_.get(), idx_reference_scale_, reference_scale_); FAILED(hr)) return hr;
  if (idx_compilation_scale_ >= 0)
    if (HRESULT hr = read_double(row_.get(), idx_compilation_scale_, compilation_scale_); FAILED(hr)) return hr;
  if (idx_type_ < 0) return S_OK;
  Bstr text;
  if (HRESULT hr = drav::cdb::read_text_or_clear(row_.get(), idx_type_, text); FAILED(hr)) return hr;
  // An empty type ID means the AOI has no type, so the ID and the loaded type object are dropped
  // together; leaving type_ behind would make get_AOIType answer with the old type.
  if (text.empty()) {
    type_id_ = nullptr;
    type_ = nullptr;
    return S_OK;
  }
  ComPtr<IUID> id;
  if (HRESULT hr = drav::cdb::new_uid(text.view(), id); FAILED(hr)) return hr;
  // The loaded type object is kept when the row still names the same type, which saves a new
  // look-up on every re-read. A different ID drops it, and EnsureAOIType fetches the new one when
  // asked.
  bool same = false;
  if (type_id_)
    if (HRESULT hr = same_uid(type_id_.get(), id.get(), same); FAILED(hr)) return hr;
  if (!same) {
    type_id_ = std::move(id);
    type_ = nullptr;
  }
  return S_OK;
}

// The name handed out is a view into this object's own name, not a copy, so it is good only while
// the AOI lives and keeps that name. A new feature buffer that is not a row has no object ID and
// gives false.
bool CPCatAOI::ListingOrder(std::u16string_view& name, LONG& oid) {
  if (name_.empty() || !row_) return false;
  ComPtr<IRow> row;
  VARIANT_BOOL has_oid = VARIANT_FALSE;
  if (FAILED(row_->QueryInterface(IRow::iid, row.put_void())) || !row || FAILED(row->get_HasOID(&has_oid)) ||
      has_oid == VARIANT_FALSE || FAILED(row->get_OID(&oid)))
    return false;
  name = name_.view();
  return true;
}

HRESULT CPCatAOI::Sync(VARIANT_BOOL to_row) {
  // The base moves its own columns first, in either direction. The indices are then looked up
  // again, as they hold only for the field list of the row now in use.
  if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
  if (HRESULT hr = FindAOIFields(); FAILED(hr)) return hr;
  if (to_row == VARIANT_FALSE) return ReadAOIColumns();
  IRowBuffer* row = row_.get();
  if (idx_verified_ >= 0)
    if (HRESULT hr = write_flag(row, idx_verified_, verified_); FAILED(hr)) return hr;
  if (idx_use_data_ >= 0)
    if (HRESULT hr = write_flag(row, idx_use_data_, use_data_); FAILED(hr)) return hr;
  // Pairs each scale with its index so that one loop applies the same rule to all three: write the
  // value when the column exists, otherwise skip it.
  const std::pair<LONG, double> scales[] = {{idx_map_scale_, map_scale_},
                                            {idx_reference_scale_, reference_scale_},
                                            {idx_compilation_scale_, compilation_scale_}};
  for (const auto& [index, value] : scales)
    if (index >= 0)
      if (HRESULT hr = row->put_Value(index, Variant(value)); FAILED(hr)) return hr;
  if (idx_type_ >= 0)
    if (HRESULT hr = write_uid(row, idx_type_, type_id_.get()); FAILED(hr)) return hr;
  // These stay null when the AOI has no parent, and the writes below then clear all three columns
  // instead of leaving the IDs of a former instance in the row.
  ComPtr<IUID> instance, product, series;
  if (!parent_key().empty()) {
    // The three IDs are taken from one catalog ID, so they describe the same branch of the
    // catalog. put_ParentInstance drops the kept catalog ID for this reason: otherwise the old
    // instance's IDs would be written again after a move.
    ComPtr<IPCatID> id;
    if (HRESULT hr = get_PCatID(id.put()); FAILED(hr)) return hr;
    if (!id) return E_POINTER;
    if (HRESULT hr = id->get_InstanceID(instance.put()); FAILED(hr)) return hr;
    if (HRESULT hr = id->get_ProductID(product.put()); FAILED(hr)) return hr;
    if (HRESULT hr = id->get_SeriesID(series.put()); FAILED(hr)) return hr;
  }
  // No index test here, unlike above: the three ID columns are required in every feature class.
  if (HRESULT hr = write_uid(row, idx_parent_, instance.get()); FAILED(hr)) return hr;
  if (HRESULT hr = write_uid(row, idx_product_, product.get()); FAILED(hr)) return hr;
  return write_uid(row, idx_series_, series.get());
}

// ---------------------------------------------------------------- IPCatEntry

// Visible by the user's grants as every level is (one on the AOI or above
// it); never without its instance.
HRESULT CPCatAOI::IsVisibleForUser(ICKBUser* user, IPCatPermissionManager* permissions, VARIANT_BOOL* visible) {
  if (!visible) return E_POINTER;
  *visible = VARIANT_FALSE;
  // The instance is fetched only to establish that there is one; the permission check does not
  // take it. Without it the call fails with E_POINTER, and the output is already false.
  ComPtr<IPCatEntry> parent;
  if (HRESULT hr = get_ParentEntry(parent.put()); FAILED(hr)) return hr;
  if (!parent) return E_POINTER;
  return IsVisibleByPermission(user, permissions, visible);
}

// The instance, from the instance manager's cache or else its look-up by ID.
HRESULT CPCatAOI::get_ParentEntry(IPCatEntry** out) {
  return parent_by_id(&IPCatInstanceManager::GetInstanceById, out);
}

// ---------------------------------------------------------------- IPCatAOI

HRESULT CPCatAOI::get_ParentInstance(IPCatInstance** out) {
  if (!out) return fail(E_POINTER, "Output IPCatInstance is NULL", IPCatAOI::iid);
  return parent_as(out);
}

// A new parent moves the AOI: its name is claimed under the new instance
// first (a name taken there refuses the move and leaves the AOI where it
// was), then its catalog ID is built again from the new instance, and
// PARENTID, PRODUCTID and SERIESID follow at the next write.
HRESULT CPCatAOI::put_ParentInstance(IPCatInstance* instance) {
  // The key stays empty for a null instance, which detaches the AOI from its parent.
  std::u16string key;
  if (instance) {
    ComPtr<IUID> id;
    if (HRESULT hr = instance->get_ID(id.put()); FAILED(hr)) return hr;
    if (id)
      if (HRESULT hr = drav::cdb::uid_key(id.get(), key); FAILED(hr)) return hr;
  }
  if (HRESULT hr = MoveNameTo(key); FAILED(hr)) return hr;
  // Dropped only once the name has been claimed, so a refused move keeps the old catalog ID along
  // with the old parent.
  pcat_id_ = nullptr;
  // Detaching is synced to the row at once, while a move to another instance leaves the row for a
  // later Sync.
  if (!instance)
    if (HRESULT hr = Sync(VARIANT_TRUE); FAILED(hr)) return hr;
  return object_changed();
}

HRESULT CPCatAOI::get_Verified(VARIANT_BOOL* out) {
  if (!out) return fail(E_POINTER, "Output bool is NULL", IPCatAOI::iid);
  *out = verified_;
  return S_OK;
}
// Changes the member and reports the change; the row itself is not touched until Sync runs towards
// it.
HRESULT CPCatAOI::put_Verified(VARIANT_BOOL value) {
  verified_ = value == VARIANT_FALSE ? VARIANT_FALSE : VARIANT_TRUE;
  return object_changed();
}
HRESULT CPCatAOI::get_UseData(VARIANT_BOOL* out) {
  if (!out) return fail(E_POINTER, "Output bool is NULL", IPCatAOI::iid);
  *out = use_data_;
  return S_OK;
}
HRESULT CPCatAOI::put_UseData(VARIANT_BOOL value) {
  use_data_ = value == VARIANT_FALSE ? VARIANT_FALSE : VARIANT_TRUE;
  return object_changed();
}

HRESULT CPCatAOI::get_Shape(IGeometry** out) {
  if (!out) return fail(E_POINTER, "Output IGeometry is NULL", IPCatAOI::iid);
  *out = nullptr;
  // Comes before row_ is used, as the shape is read from the row and not from a member.
  if (HRESULT hr = bind_stored_row(); FAILED(hr)) return hr;
  ComPtr<IFeature> feature;
  ComPtr<IFeatureBuffer> buffer;
  if (HRESULT hr = shape_of_row(row_.get(), feature, buffer); FAILED(hr)) return hr;
  (void)(feature ? feature->get_ShapeCopy(out) : buffer->get_ShapeCopy(out));
  // S_OK does not promise a geometry: when no copy could be made the output is still null, so
  // callers test the pointer. What they do get is a copy, and editing it does not alter the stored
  // shape.
  return S_OK;
}

HRESULT CPCatAOI::putref_Shape(IGeometry* geometry) {
  ComPtr<IGeometry> shape;
  // Prepared before the row is touched, so a refused geometry leaves the present shape in place.
  if (HRESULT hr = PrepareShape(geometry, manager_, environment_, shape); FAILED(hr)) return hr;
  if (HRESULT hr = bind_stored_row(); FAILED(hr)) return hr;
  ComPtr<IFeature> feature;
  ComPtr<IFeatureBuffer> buffer;
  if (HRESULT hr = shape_of_row(row_.get(), feature, buffer); FAILED(hr)) return hr;
  // The shape goes into the row here, not at Sync as the flags and scales do, because the AOI
  // keeps no shape member.
  if (HRESULT hr = feature ? feature->putref_Shape(shape.get()) : buffer->putref_Shape(shape.get()); FAILED(hr))
    return hr;
  return object_changed();
}

// Generates a getter and setter for one scale; with MapScale and map_scale_ it yields get_MapScale
// and put_MapScale. Values are taken as given, without a range check, and wait in the member for
// Sync.
#define DRAV_AOI_SCALE(Name, member)                                          \
  HRESULT CPCatAOI::get_##Name(double* out) {                                 \
    if (!out) return fail(E_POINTER, "Output double is NULL", IPCatAOI::iid); \
    *out = member;                                                            \
    return S_OK;                                                              \
  }                                                                           \
  HRESULT CPCatAOI::put_##Name(double value) {                                \
    member = value;                                                           \
    return object_changed();                                                  \
  }
DRAV_AOI_SCALE(MapScale, map_scale_)
DRAV_AOI_SCALE(ReferenceScale, reference_scale_)
DRAV_AOI_SCALE(CompilationScale, compilation_scale_)
#undef DRAV_AOI_SCALE

HRESULT CPCatAOI::get_AOIType(IPCatEntryType** out) {
  if (!out) return fail(E_POINTER, "Output IPCatEntryType is NULL", IPCatAOI::iid);
  *out = nullptr;
  // Loads the type on the first request after the ID was read from the row. A look-up that fails
  // is returned with the output null.
  if (HRESULT hr = EnsureAOIType(); FAILED(hr)) return hr;
  return type_.copy_to(out);
}

// Replaces the type and its ID together. Passing null clears both, and the next Sync then stores
// null in ENTRYTYPEID.
HRESULT CPCatAOI::putref_AOIType(IPCatEntryType* type) {
  type_ = type;
  type_id_ = nullptr;
  if (type) (void)type->get_ID(type_id_.put());
  return object_changed();
}

HRESULT CPCatAOI::CopyAOI(BSTR new_name, IPCatAOI** out) {
  if (!new_name) return fail(E_POINTER, "Input string is NULL", IPCatAOI::iid);
  if (!out) return fail(E_POINTER, "Input IPCatAOI is NULL", IPCatAOI::iid);
  *out = nullptr;
  // Read first, through the same copy that get_Shape hands to callers, so the new AOI does not
  // share a geometry object with this one.
  ComPtr<IGeometry> shape;
  if (HRESULT hr = get_Shape(shape.put()); FAILED(hr)) return hr;
  ComPtr<IPCatEntry> parent;
  if (HRESULT hr = get_ParentEntry(parent.put()); FAILED(hr)) return hr;
  ComPtr<IPCatInstance> instance;
  if (parent) parent->QueryInterface(IPCatInstance::iid, instance.put_void());
  ComPtr<IPCatAOIManager> aois;
  // The copy is made by this AOI's own manager and so lands in the same feature class, under the
  // same instance. A manager that is not an AOI manager cannot create it, and the call fails.
  if (!manager_ || FAILED(manager_->QueryInterface(IPCatAOIManager::iid, aois.put_void())) || !aois) return E_POINTER;
  // The description, flags and scales come from the members, so changes not yet written to this
  // AOI's row are carried into the copy as well.
  return aois->CreateAOI(new_name, description_.get(), visible_, verified_, use_data_, instance.get(), shape.get(),
                         map_scale_, reference_scale_, compilation_scale_, out);
}

}  // namespace drav::catalog
