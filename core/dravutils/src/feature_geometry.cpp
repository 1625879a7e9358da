// Feature geometry operations: splitting a multipart feature into one
// feature per part, selecting the features outside a shape, finding the
// features whose boundary a shape shares, checking that a feature's shape is
// usable, and turning a feature's shape into a graphic element.
#include <exception>
#include <vector>

#include <orvane/carto/interfaces.h>
#include <orvane/geodatabase/spatial_filter.h>
#include <orvane/geometry/operators.h>
#include <orvane/os/ui.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/fields.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

#include "drav/core/CDRAVUtils.h"
#include "feature_support.h"

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;
using namespace drav::core::dravutils;

namespace {

constexpr std::u16string_view kOutputNull = u"The output pointer is NULL";
constexpr std::u16string_view kGeometryNull = u"The geometry pointer has not been initialized.";
constexpr std::u16string_view kFeatureClassNull = u"The featureclass pointer has not been initialized.";
constexpr std::u16string_view kSpatialReferenceNull = u"The spatialreference pointer has not been initialized.";
constexpr std::u16string_view kCursorNull = u"The return object (ipFeatureCursor) is null.";

// Ends an operation that met an object without the interface it needs.
struct MissingInterface {};

template <typename T, typename U>
ComPtr<T> require(U* p) {
  ComPtr<T> out = query<T>(p);
  if (!out) throw MissingInterface{};
  return out;
}

ComPtr<IFeatureClass> class_of(IFeature* feature) {
  ComPtr<IObjectClass> cls;
  HRESULT hr = feature->get_Class(cls.put());
  if (FAILED(hr)) throw orvane::com::ComError(hr);
  return require<IFeatureClass>(cls.get());
}

// The names of "DRAV_ACExclusion" in the feature class's workspace: the text
// at field position 1 of each row. A table that cannot be opened gives none.
HRESULT exclusion_names(IFeatureClass* fc, std::vector<Bstr>& names) {
  auto dataset = query<IDataset>(fc);
  if (!dataset) return S_OK;
  ComPtr<IWorkspace> workspace;
  if (FAILED(dataset->get_Workspace(workspace.put())) || !workspace) return S_OK;
  auto fws = query<IFeatureWorkspace>(workspace.get());
  if (!fws) return S_OK;
  ComPtr<ITable> table;
  if (FAILED(fws->OpenTable(Bstr(u"DRAV_ACExclusion"), table.put())) || !table) {
    SetErrorInfo(0, nullptr);  // the table is optional
    return S_OK;
  }
  ComPtr<ICursor> cursor;
  HRESULT hr = table->Search(nullptr, VARIANT_TRUE, cursor.put());
  if (FAILED(hr)) return hr;
  if (!cursor) return E_POINTER;
  ComPtr<IRow> row;
  while (cursor->NextRow(row.put()) == S_OK && row) {
    Variant v;
    if (FAILED(row->get_Value(1, v.put())) || v.vt() != VT_BSTR) continue;
    bool known = false;
    for (const Bstr& n : names) known = known || same_name(n.get(), v->bstrVal);
    if (!known) names.emplace_back(v->bstrVal);
  }
  return S_OK;
}

bool excluded(const std::vector<Bstr>& names, BSTR name) {
  for (const Bstr& n : names)
    if (same_name(n.get(), name)) return true;
  return false;
}

// Part k of the split as a shape of the feature class: a polygon component
// as it is, a path as a polyline of its own.
HRESULT part_shape(IGeometryCollection* parts, LONG k, bool polyline, ComPtr<IGeometry>& out) {
  ComPtr<IGeometry> part;
  HRESULT hr = parts->get_Geometry(k, part.put());
  if (FAILED(hr)) return hr;
  if (!polyline) {
    out = part;
    return S_OK;
  }
  auto path = require<IPath>(part.get());
  ComPtr<IPolyline> line;
  if (FAILED(hr = CDRAVUtils::Path_CreatePolyline(path.get(), line.put()))) return hr;
  out = ComPtr<IGeometry>(static_cast<IGeometry*>(line.get()));
  return S_OK;
}

// A new braced GUID text, the key a new feature gets in "GFID".
Bstr new_key() {
  GUID guid{};
  CoCreateGuid(&guid);
  OLECHAR text[40] = {};
  StringFromGUID2(guid, text, 40);
  return Bstr(text);
}

HRESULT split(IFeature* feature, ISelectionSet** result) {
  auto fc = class_of(feature);
  ComPtr<IGeometry> shape;
  HRESULT hr = feature->get_ShapeCopy(shape.put());
  if (FAILED(hr)) return hr;
  halvexGeometryType type = halvexGeometryNull;
  if (FAILED(hr = fc->get_ShapeType(&type))) return hr;
  ComPtr<IGeometryCollection> parts;
  if (type == halvexGeometryPolygon) {
    auto components = require<IConnectedComponents>(shape.get());
    if (FAILED(hr = components->get_ConnectedComponents(parts.put()))) return hr;
    if (!parts) return E_POINTER;
  } else if (type == halvexGeometryPolyline) {
    parts = require<IGeometryCollection>(shape.get());
  } else {
    return report(E_INVALIDARG, u"The input feature is not a polygon or polyline");
  }
  LONG count = 0;
  if (FAILED(hr = parts->get_GeometryCount(&count))) return hr;
  if (count < 2) return S_FALSE;
  const bool polyline = type == halvexGeometryPolyline;

  std::vector<Bstr> exclusions;
  if (FAILED(hr = exclusion_names(fc.get(), exclusions))) return hr;
  ComPtr<ISelectionSet> created;
  hr = fc->Select(nullptr, halvexSelectionTypeIDSet, halvexSelectionOptionEmpty, nullptr, created.put());
  if (FAILED(hr)) return hr;
  if (!created) return E_POINTER;

  // The source feature keeps the first part.
  ComPtr<IGeometry> first;
  if (FAILED(hr = part_shape(parts.get(), 0, polyline, first))) return hr;
  if (FAILED(hr = feature->putref_Shape(first.get()))) return hr;
  if (FAILED(hr = feature->Store())) return hr;

  ComPtr<IFields> fields;
  if (FAILED(hr = feature->get_Fields(fields.put()))) return hr;
  if (!fields) return E_POINTER;
  LONG field_count = 0;
  if (FAILED(hr = fields->get_FieldCount(&field_count))) return hr;
  Bstr gfid(u"GFID");

  for (LONG k = 1; k < count; ++k) {
    ComPtr<IFeature> added;
    if (FAILED(hr = fc->CreateFeature(added.put()))) return hr;
    if (!added) return E_POINTER;
    ComPtr<IGeometry> part;
    if (FAILED(hr = part_shape(parts.get(), k, polyline, part))) return hr;
    if (FAILED(hr = added->putref_Shape(part.get()))) return hr;
    for (LONG i = 0; i < field_count; ++i) {
      ComPtr<IField> field;
      if (FAILED(fields->get_Field(i, field.put())) || !field) continue;
      VARIANT_BOOL editable = VARIANT_FALSE;
      halvexFieldType ftype = halvexFieldTypeString;
      Bstr name;
      field->get_Editable(&editable);
      field->get_Type(&ftype);
      field->get_Name(name.put());
      if (editable == VARIANT_FALSE || ftype == halvexFieldTypeGeometry || ftype == halvexFieldTypeOID) continue;
      if (excluded(exclusions, name.get())) continue;
      Variant v;
      if (same_name(name.get(), gfid.get())) {
        // Every feature has a key of its own: a new one, not the source's.
        v = Variant(new_key());
      } else if (FAILED(feature->get_Value(i, v.put()))) {
        continue;
      }
      added->put_Value(i, *v.get());
    }
    if (FAILED(hr = added->Store())) return hr;
    LONG oid = -1;
    if (FAILED(hr = added->get_OID(&oid))) return hr;
    if (FAILED(hr = created->Add(oid))) return hr;
  }
  *result = created.detach();
  return S_OK;
}

// The features of `fc` whose shapes stand in `relation` to `geometry`, in
// the spatial reference `sr`; every argument is needed.
HRESULT find_shared(IGeometry* geometry, IFeatureClass* fc, ISpatialReference* sr, const char16_t* relation,
                    IFeatureCursor** cursor) {
  if (!geometry) return report(E_INVALIDARG, kGeometryNull);
  if (!fc) return report(E_INVALIDARG, kFeatureClassNull);
  if (!sr) return report(E_INVALIDARG, kSpatialReferenceNull);
  if (!cursor) return report(E_INVALIDARG, kCursorNull);
  *cursor = nullptr;
  ComPtr<ISpatialFilter> filter;
  HRESULT hr = CoCreateInstance(CLSID_SpatialFilter, nullptr, CLSCTX_ALL, IID_ISpatialFilter, filter.put_void());
  if (FAILED(hr)) return hr;
  if (!filter) return E_POINTER;
  Bstr shape_field;
  fc->get_ShapeFieldName(shape_field.put());
  // The results of the filter settings are not checked: the search judges.
  filter->putref_Geometry(geometry);
  filter->putref_OutputSpatialReference(shape_field.get(), sr);
  filter->put_GeometryField(shape_field.get());
  filter->put_SpatialRel(halvexSpatialRelRelation);
  filter->put_SpatialRelDescription(Bstr(relation));
  hr = fc->Search(filter.get(), VARIANT_FALSE, cursor);
  if (FAILED(hr) && *cursor) {
    (*cursor)->Release();
    *cursor = nullptr;
  }
  return hr;
}

HRESULT find_shared_in_own_reference(IGeometry* geometry, IFeatureClass* fc, IFeatureCursor** cursor,
                                     HRESULT (*search)(IGeometry*, IFeatureClass*, ISpatialReference*,
                                                       IFeatureCursor**)) {
  if (!geometry) return report(E_INVALIDARG, kGeometryNull);
  if (!fc) return report(E_INVALIDARG, kFeatureClassNull);
  if (!cursor) return report(E_INVALIDARG, kCursorNull);
  *cursor = nullptr;
  ComPtr<ISpatialReference> sr;
  HRESULT hr = geometry->get_SpatialReference(sr.put());
  if (FAILED(hr)) return hr;
  return search(geometry, fc, sr.get(), cursor);
}

// Whether the feature has a shape that is not empty.
bool has_shape(IFeature* feature) {
  ComPtr<IGeometry> shape;
  HRESULT hr = feature->get_Shape(shape.put());
  if (FAILED(hr)) throw orvane::com::ComError(hr);
  if (!shape) return false;
  VARIANT_BOOL empty = VARIANT_TRUE;
  if (FAILED(hr = shape->get_IsEmpty(&empty))) throw orvane::com::ComError(hr);
  return empty != VARIANT_TRUE;
}

// Whether the feature's value in a measure field (length or area) is above
// zero. A class without that field fails the test; so does a value that is
// no number (NULL included).
bool measure_positive(IFeature* feature, IField* measure) {
  if (!measure) return false;
  Bstr name;
  HRESULT hr = measure->get_Name(name.put());
  if (FAILED(hr)) throw orvane::com::ComError(hr);
  ComPtr<IFields> fields;
  if (FAILED(hr = feature->get_Fields(fields.put()))) throw orvane::com::ComError(hr);
  if (!fields) throw MissingInterface{};
  LONG index = -1;
  if (FAILED(hr = fields->FindField(name.get(), &index))) throw orvane::com::ComError(hr);
  if (index < 0) return false;
  Variant v;
  if (FAILED(hr = feature->get_Value(index, v.put()))) throw orvane::com::ComError(hr);
  Variant number;
  if (FAILED(VariantChangeType(number.get(), v.get(), 0, VT_R8))) return false;
  return number->dblVal > 0;
}

}  // namespace

HRESULT CDRAVUtils::Feature_SplitMultipart(IFeature* ipFeature, ISelectionSet** ipNewFeatures) {
  if (!ipFeature) return report(E_INVALIDARG, u"The input feature is NULL");
  if (!ipNewFeatures) return report(E_POINTER, kOutputNull);
  *ipNewFeatures = nullptr;
  try {
    return split(ipFeature, ipNewFeatures);
  } catch (const MissingInterface&) {
    return E_POINTER;
  } catch (const orvane::com::ComError& e) {
    return e.hr();
  } catch (...) {
    return report(E_UNEXPECTED, kUnexpectedError);
  }
}

HRESULT CDRAVUtils::FeatureClass_SelectOutsideFeatures(IFeatureClass* ipFeatClass, IGeometry* ipShape,
                                                       BSTR sWhereClause, ISelectionSet** ipFeatures) {
  if (!ipFeatClass) return report(E_INVALIDARG, u"The input feature class is NULL");
  if (!ipShape) return report(E_INVALIDARG, u"The input shape is NULL");
  if (!ipFeatures) return report(E_POINTER, kOutputNull);
  *ipFeatures = nullptr;

  ComPtr<ISpatialFilter> spatial;
  HRESULT hr = CoCreateInstance(CLSID_SpatialFilter, nullptr, CLSCTX_ALL, IID_ISpatialFilter, spatial.put_void());
  if (FAILED(hr)) return hr;
  Bstr shape_field;
  if (FAILED(hr = ipFeatClass->get_ShapeFieldName(shape_field.put()))) return hr;
  halvexGeometryType type = halvexGeometryNull;
  if (FAILED(hr = ipFeatClass->get_ShapeType(&type))) return hr;
  spatial->putref_Geometry(ipShape);
  spatial->put_GeometryField(shape_field.get());
  if (type == halvexGeometryPoint) {
    spatial->put_SpatialRel(halvexSpatialRelIntersects);
  } else {
    // Interiors meet: features that only touch the shape count as outside.
    spatial->put_SpatialRel(halvexSpatialRelRelation);
    spatial->put_SpatialRelDescription(Bstr(u"T********"));
  }
  ComPtr<ISelectionSet> inside, matching, outside;
  hr = ipFeatClass->Select(spatial.get(), halvexSelectionTypeIDSet, halvexSelectionOptionNormal, nullptr, inside.put());
  if (FAILED(hr)) return hr;

  ComPtr<IQueryFilter> attributes;
  if (FAILED(hr = CoCreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_ALL, IID_IQueryFilter, attributes.put_void())))
    return hr;
  attributes->put_WhereClause(sWhereClause);
  hr = ipFeatClass->Select(attributes.get(), halvexSelectionTypeIDSet, halvexSelectionOptionNormal, nullptr,
                           matching.put());
  if (FAILED(hr)) return hr;
  if (!inside || !matching) return E_POINTER;
  if (FAILED(hr = matching->Combine(inside.get(), halvexSetOperationDifference, outside.put()))) return hr;
  if (!outside) return E_POINTER;

  LONG count = 0;
  if (FAILED(hr = outside->get_Count(&count))) return hr;
  if (count >= 1) {
    ComPtr<IEnumIDs> ids;
    if (FAILED(hr = outside->IDs(ids.put()))) return hr;
    std::vector<LONG> all;
    LONG id = -1;
    while (ids->Next(&id) == S_OK) all.push_back(id);
    for (LONG oid : all) {
      ComPtr<IFeature> feature;
      if (FAILED(hr = ipFeatClass->GetFeature(oid, feature.put()))) return hr;
      ComPtr<IGeometry> shape;
      if (FAILED(hr = feature->get_Shape(shape.put()))) return hr;
      if (!shape && FAILED(hr = outside->RemoveList(1, &oid))) return hr;
    }
  }
  *ipFeatures = outside.detach();
  return S_OK;
}

HRESULT CDRAVUtils::Polygon_FindSharedFeaturesInSpatialReference(IGeometry* ipGeometry, IFeatureClass* ipFeatureClass,
                                                                 ISpatialReference* ipSpatialReference,
                                                                 IFeatureCursor** ipFeatureCursor) {
  return find_shared(ipGeometry, ipFeatureClass, ipSpatialReference, u"****T****", ipFeatureCursor);
}

HRESULT CDRAVUtils::Polyline_FindSharedFeaturesInSpatialReference(IGeometry* ipGeometry, IFeatureClass* ipFeatureClass,
                                                                  ISpatialReference* ipSpatialReference,
                                                                  IFeatureCursor** ipFeatureCursor) {
  return find_shared(ipGeometry, ipFeatureClass, ipSpatialReference, u"*T*******", ipFeatureCursor);
}

HRESULT CDRAVUtils::Polygon_FindSharedFeatures(IGeometry* ipGeometry, IFeatureClass* ipFeatureClass,
                                               IFeatureCursor** ipFeatureCursor) {
  return find_shared_in_own_reference(ipGeometry, ipFeatureClass, ipFeatureCursor,
                                      &CDRAVUtils::Polygon_FindSharedFeaturesInSpatialReference);
}

HRESULT CDRAVUtils::Polyline_FindSharedFeatures(IGeometry* ipGeometry, IFeatureClass* ipFeatureClass,
                                                IFeatureCursor** ipFeatureCursor) {
  return find_shared_in_own_reference(ipGeometry, ipFeatureClass, ipFeatureCursor,
                                      &CDRAVUtils::Polyline_FindSharedFeaturesInSpatialReference);
}

HRESULT CDRAVUtils::Feature_ValidateShape(IFeature* pFeature, VARIANT_BOOL* bValid) {
  if (!bValid) return E_POINTER;
  *bValid = VARIANT_FALSE;
  if (!pFeature) return report(E_INVALIDARG, u"The IFeature pointer has not been initialized");
  try {
    auto fc = class_of(pFeature);
    halvexGeometryType type = halvexGeometryNull;
    HRESULT hr = fc->get_ShapeType(&type);
    if (FAILED(hr)) return hr;
    bool valid = true;
    if (type == halvexGeometryPoint) {
      valid = has_shape(pFeature);
    } else if (type == halvexGeometryPolyline || type == halvexGeometryPolygon) {
      ComPtr<IField> measure;
      hr = type == halvexGeometryPolyline ? fc->get_LengthField(measure.put()) : fc->get_AreaField(measure.put());
      if (FAILED(hr)) return hr;
      valid = measure_positive(pFeature, measure.get()) && has_shape(pFeature);
    }
    *bValid = vbool(valid);
    return S_OK;
  } catch (const orvane::com::ComError& e) {
    return e.hr();
  } catch (...) {
    return report(E_INVALIDARG, kUnexpectedError);
  }
}

HRESULT CDRAVUtils::Feature_ConvertToGraphic(IFeature* pFeature, IElement** pElement) {
  if (!pFeature) return report(E_INVALIDARG, u"The feature pointer has not been initialized.");
  if (!pElement)
    return report(E_INVALIDARG, u"The return object (pElement) is null. (Does not point to a raw interface pointer)");
  if (*pElement) {
    (*pElement)->Release();
    *pElement = nullptr;
  }
  try {
    ComPtr<IGeometry> shape;
    HRESULT hr = pFeature->get_Shape(shape.put());
    if (FAILED(hr)) return hr;
    if (!shape) throw MissingInterface{};
    halvexGeometryType type = halvexGeometryNull;
    if (FAILED(hr = shape->get_GeometryType(&type))) return hr;
    const CLSID* clsid = type == halvexGeometryPoint      ? &CLSID_MarkerElement
                         : type == halvexGeometryPolyline ? &CLSID_LineElement
                         : type == halvexGeometryPolygon  ? &CLSID_PolygonElement
                                                          : nullptr;
    if (!clsid) {
      MessageBoxW(nullptr, u"The input geometry is not supported.", u"Feature Utilities", MB_OK);
      return S_OK;
    }
    ComPtr<IElement> element;
    if (FAILED(hr = CoCreateInstance(*clsid, nullptr, CLSCTX_ALL, IID_IElement, element.put_void()))) return hr;
    if (!element) throw MissingInterface{};
    if (FAILED(hr = element->put_Geometry(shape.get()))) return hr;
    *pElement = element.detach();
    return S_OK;
  } catch (const orvane::com::ComError& e) {
    return e.hr();
  } catch (...) {
    return report(E_INVALIDARG, kUnexpectedError);
  }
}
