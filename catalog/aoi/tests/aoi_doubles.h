// Test support of the AOI tests and benchmark: polygons, doubles of the
// instance level, its manager and the extraction-query manager, and the AOI
// feature class of class TOPO as the class schema lays it out.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <Ondrel/extraction.h>
#include <orvane/geometry/factory.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/fields.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

#include "drav/catalog/PCatID.h"
#include "drav/catalog/testing/doubles.h"
#include "drav/catalog/aoi/PCatAOIManager.h"

namespace drav::catalog::testing {

namespace geo = orvane::geometry;

// ---------------------------------------------------------------- geometry

inline ComPtr<IPolygon> polygon(const std::vector<std::pair<double, double>>& ring, LONG epsg = 3857) {
  // Builds a polygon of one ring with the vertices in the order given. Nothing is closed or
  // reordered here, so the caller repeats the first vertex at the end and lists an outer ring
  // clockwise, as in (0,0), (0,1), (1,1), (1,0), (0,0).
  ComPtr<IGeometry> made;
  geo::create_geometry(halvexGeometryPolygon, made.put());
  ComPtr<IGeometry> part;
  geo::create_geometry(halvexGeometryRing, part.put());
  // A second interface on the same ring: the points added through it become the vertices of part.
  ComPtr<IPointCollection> points(part);
  for (const auto& [x, y] : ring) {
    ComPtr<IPoint> p;
    geo::create_point(x, y, p.put());
    points->AddPoint(p.get(), nullptr, nullptr);
  }
  ComPtr<IGeometryCollection>(made)->AddGeometry(part.get(), nullptr, nullptr);
  // Zero leaves the polygon without a spatial reference, which is how a test gets a shape that
  // CreateAOI must refuse for that reason.
  if (epsg) {
    ComPtr<ISpatialReference> sr;
    geo::create_spatial_reference(epsg, sr.put());
    made->putref_SpatialReference(sr.get());
  }
  return ComPtr<IPolygon>(made);
}

// Reads ring 0 only and drops heights, so a polygon with two outer rings shows just its first. The
// closing vertex is included: a square comes back as five pairs, and front() is the ring's start
// point. The shape must be non-null and hold at least one ring.
inline std::vector<std::pair<double, double>> ring_points(IPolygon* shape) {
  std::vector<std::pair<double, double>> out;
  ComPtr<IGeometry> ring;
  ComPtr<IGeometryCollection>(ComPtr<IUnknown>(shape))->get_Geometry(0, ring.put());
  ComPtr<IPointCollection> points(ring);
  LONG count = 0;
  points->get_PointCount(&count);
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IPoint> p;
    points->get_Point(i, p.put());
    double x = 0, y = 0;
    p->QueryCoords(&x, &y);
    out.emplace_back(x, y);
  }
  return out;
}

// ---------------------------------------------------------------- doubles

#define AOI_STUB(Name, Iface, ...)                                \
  template <typename T, typename... More>                         \
  class Name : public orvane::com::ComObject<T, Iface, More...> { \
   public:                                                        \
    __VA_ARGS__                                                   \
  }
// Each stub takes its final class as T and passes it on to ComObject, and More can add further
// interfaces. The stub macro supplies the interface's methods, so a double below overrides only
// those the tests rely on.
AOI_STUB(InstanceStub, IPCatInstance, ONDREL_STUB_IPCatInstance_ALL);
AOI_STUB(InstanceManagerStub, IPCatInstanceManager, ONDREL_STUB_IPCatInstanceManager_ALL);
AOI_STUB(ExtractionStub, IPNEnvironment, ONDREL_STUB_IPNEnvironment_ALL);
AOI_STUB(QueryManagerStub, IPNExtractionQueryManager, ONDREL_STUB_IPNExtractionQueryManager_ALL);

// An instance of a product of a series of class TOPO, with its identity.
class TestAOIInstance final : public InstanceStub<TestAOIInstance> {
 public:
  TestAOIInstance(std::u16string gfid, IPCatID* id) : gfid_(std::move(gfid)), id_(id) {}
  // Makes a new IUID from the text on each call, so a caller that changes the one it got does not
  // change this instance's identity.
  HRESULT get_ID(IUID** out) override {
    ComPtr<IUID> id;
    if (HRESULT hr = drav::cdb::new_uid(gfid_, id); FAILED(hr)) return hr;
    *out = id.detach();
    return S_OK;
  }
  HRESULT get_Name(BSTR* out) override { return Bstr(u"Sheet").copy_to(out); }
  HRESULT get_PCatID(IPCatID** out) override { return id_.copy_to(out); }
  // The comma expression stores the answer first and then returns S_OK.
  HRESULT get_Visible(VARIANT_BOOL* out) override { return *out = VARIANT_TRUE, S_OK; }
  HRESULT IsVisibleForUser(ICKBUser*, IPCatPermissionManager*, VARIANT_BOOL* out) override {
    return *out = VARIANT_TRUE, S_OK;
  }
  std::u16string gfid_;
  ComPtr<IPCatID> id_;

 private:
  // A private destructor keeps the double off the stack; it lives by its reference count and goes
  // with the last reference.
  ~TestAOIInstance() override = default;
};

// Stands in for the instance level with a plain list that the test fills through items. Look-ups
// scan the list in order, so the first of two entries with the same GFID wins.
class TestInstances final : public InstanceManagerStub<TestInstances> {
 public:
  // Goes through GetInstanceById and judges by the pointer, not the result code. An unknown ID
  // therefore gives S_OK with a null entry here, where GetInstanceById gives S_FALSE.
  HRESULT GetEntryByID(IUID* id, IPCatEntry** out) override {
    ComPtr<IPCatInstance> found;
    GetInstanceById(id, found.put());
    *out = nullptr;
    return found ? found->QueryInterface(IPCatEntry::iid, reinterpret_cast<void**>(out)) : S_OK;
  }
  HRESULT GetInstanceById(IUID* id, IPCatInstance** out) override {
    *out = nullptr;
    std::u16string key;
    drav::cdb::uid_key(id, key);
    // Both sides are compared as normalised keys, not as the raw text each was made from.
    for (auto& i : items)
      if (drav::cdb::gfid_key(i->gfid_) == key) return ComPtr<IPCatInstance>(i.get()).copy_to(out);
    return S_FALSE;
  }
  std::vector<ComPtr<TestAOIInstance>> items;

 private:
  ~TestInstances() override = default;
};

// Records calls instead of deleting anything: deleted keeps the entry names in call order and
// stores counts the Store calls. Tests read both to show that queries go with the manager's Store
// and not with DeleteAOI or a Cancel.
class TestQueries final : public QueryManagerStub<TestQueries> {
 public:
  HRESULT DeleteExtractionQueriesByEntry(IPCatEntry* entry) override {
    Bstr name;
    entry->get_Name(name.put());
    deleted.push_back(name.utf8());
    return S_OK;
  }
  HRESULT Store() override { return ++stores, S_OK; }
  std::vector<std::string> deleted;
  int stores = 0;

 private:
  ~TestQueries() override = default;
};

class TestExtraction final : public ExtractionStub<TestExtraction> {
 public:
  HRESULT get_Name(BSTR* out) override { return Bstr(u"PNEnvironment").copy_to(out); }
  HRESULT get_PNExtractionQueryManager(IPNExtractionQueryManager** out) override {
    return ComPtr<IPNExtractionQueryManager>(queries.get()).copy_to(out);
  }
  // Made once with the environment and handed out on every request, so a test looking at queries
  // sees the calls the AOI manager made.
  ComPtr<TestQueries> queries{orvane::com::make_object<TestQueries>()};

 private:
  ~TestExtraction() override = default;
};

// A length of 0 is not set at all and leaves the field's own default, as for dates and numbers.
// Every column is nullable, so tests can insert rows by SQL with just GFID, NAME and PARENTID.
inline ComPtr<IField> column(const char16_t* name, halvexFieldType type, LONG length = 0) {
  ComPtr<IFieldEdit> f;
  orvane::com::create_instance(CLSID_Field, f);
  f->put_Name(Bstr(name));
  f->put_Type(type);
  if (length) f->put_Length(length);
  f->put_IsNullable(VARIANT_TRUE);
  return ComPtr<IField>(f);
}

// The AOI feature class of class TOPO as the class schema lays it out,
// in web Mercator, or without the columns that upgrades add.
inline HRESULT create_aoi_class(IWorkspace* workspace, const char16_t* name, bool upgraded = true) {
  ComPtr<IFieldsEdit> fields;
  orvane::com::create_instance(CLSID_Fields, fields);
  fields->AddField(column(u"OBJECTID", halvexFieldTypeOID).get());
  for (const char16_t* text :
       {u"GFID", u"CREATOR", u"EDITOR", u"NAME", u"ALIAS", u"DESCRIPTION", u"PARENTID", u"PRODUCTID", u"SERIESID"})
    fields->AddField(column(text, halvexFieldTypeString, 255).get());
  for (const char16_t* text : {u"CREATION_DATE", u"LAST_MOD"})
    fields->AddField(column(text, halvexFieldTypeDate).get());
  fields->AddField(column(u"ACTIVE", halvexFieldTypeSmallInteger).get());
  fields->AddField(column(u"VERIFIED", halvexFieldTypeInteger).get());
  // With upgraded false the class lacks USEDATA, the three scale columns and ENTRYTYPEID. The
  // upgrade tests start from that layout and check which of these columns each recorded version
  // makes the upgrade add.
  if (upgraded) {
    fields->AddField(column(u"USEDATA", halvexFieldTypeInteger).get());
    for (const char16_t* text : {u"MAPSCALE", u"REFERENCESCALE", u"COMPILATIONSCALE"})
      fields->AddField(column(text, halvexFieldTypeDouble).get());
    fields->AddField(column(u"ENTRYTYPEID", halvexFieldTypeString, 38).get());
  }
  ComPtr<IGeometryDefEdit> def;
  orvane::com::create_instance(CLSID_GeometryDef, def);
  def->put_GeometryType(halvexGeometryPolygon);
  ComPtr<ISpatialReference> sr;
  geo::create_spatial_reference(3857, sr.put());
  // Fixes the class's reference to web Mercator, so shapes given in degrees have to be projected:
  // 0.01 degrees of longitude becomes about 1113.19 metres.
  def->putref_SpatialReference(sr.get());
  ComPtr<IFieldEdit> shape;
  orvane::com::create_instance(CLSID_Field, shape);
  // The same name is passed to CreateFeatureClass below as the shape field, so the two must change
  // together.
  shape->put_Name(Bstr(u"SHAPE"));
  shape->put_Type(halvexFieldTypeGeometry);
  shape->putref_GeometryDef(def.get());
  fields->AddField(ComPtr<IField>(shape).get());
  ComPtr<IFeatureClass> made;
  // Only the result code goes back; the new class is released here, and tests reach it again by
  // its table name.
  return ComPtr<IFeatureWorkspace>(ComPtr<IWorkspace>(workspace))
      ->CreateFeatureClass(Bstr(name), ComPtr<IFields>(fields).get(), nullptr, nullptr, halvexFeatureTypeSimple,
                           Bstr(u"SHAPE"), Bstr(u""), made.put());
}

// The leaf GFID of make_instance. The upgrade tests also write it as the GFID of their instance
// rows and the PARENTID of their AOI rows, which is what ties the two together.
inline constexpr const char16_t* kInstance = u"{11111111-2222-3333-4444-555555555555}";

// The instance "Maps::TOPO::S1::P1::Sheet" of GFID kInstance, with its
// catalog identity.
inline ComPtr<TestAOIInstance> make_instance() {
  // Null for the first level, so "Maps" is created without a parent.
  ComPtr<IPCatID> id;
  const char16_t* names[] = {u"Maps", u"TOPO", u"S1", u"P1", u"Sheet"};
  const char16_t* gfids[] = {u"{A0000000-0000-0000-0000-000000000001}", u"{A0000000-0000-0000-0000-000000000002}",
                             u"{A0000000-0000-0000-0000-000000000003}", u"{A0000000-0000-0000-0000-000000000004}",
                             kInstance};
  // Walks from the root down, each identity created under the one before: Maps, then TOPO under
  // it, and so on to Sheet. The fourth and third GFIDs are the ones tests expect in PRODUCTID and
  // SERIESID.
  for (int level = 0; level < 5; ++level) {
    ComPtr<IUID> uid;
    drav::cdb::new_uid(gfids[level], uid);
    ComPtr<IPCatID> child;
    // A failing level gives a null instance, which the fixture's SetUp catches with ASSERT_TRUE.
    if (FAILED(create_child_pcat_id(Bstr(names[level]).get(), uid.get(), id.get(), child.put()))) return nullptr;
    // The new child becomes the parent of the next round; after the fifth, id is the identity of
    // Sheet itself.
    id = child;
  }
  return orvane::com::make_object<TestAOIInstance>(kInstance, id.get());
}

}  // namespace drav::catalog::testing
