// The shapefile backend: feature classes made, written, searched and
// updated through the geodatabase interfaces, with ogrinfo reading the
// files independently; names that would leave the folder are refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "drav/testing/private_folder.h"
#include "orvane/com/ptr.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/factory.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/geodatabase/shapefile.h"
#include "orvane/geometry/factory.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;

// Runs ogrinfo through the shell, so a caller quotes any path in `args`. Error output is folded
// into the result and the exit status is dropped: a failed run shows up only as text that lacks
// what a test looks for. Where the pipe cannot be opened, the result is empty.
std::string ogrinfo(const std::string& args, const char* options = "-ro -al -q") {
  std::string out;
  if (std::FILE* p = ::popen(("ogrinfo " + std::string(options) + " " + args + " 2>&1").c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// Gives each test a workspace opened on a folder of its own. An ASSERT that fails in SetUp keeps
// the test's body from running, so the tests use `workspace` without checking it.
class Shapefiles : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    ComPtr<IWorkspaceFactory> factory;
    ASSERT_EQ(CoCreateInstance(CLSID_ShapefileWorkspaceFactory, nullptr, CLSCTX_INPROC_SERVER, IWorkspaceFactory::iid,
                               factory.put_void()),
              S_OK);
    ComPtr<IWorkspace> ws;
    ASSERT_EQ(factory->OpenFromFile(Bstr(folder.dir()), 0, ws.put()), S_OK);
    workspace = ws.as<IFeatureWorkspace>();
    ASSERT_TRUE(workspace);
  }
  void TearDown() override {
    // The workspace is released while COM is still initialized; the member's own destructor would
    // run only after CoUninitialize. A test's local pointers are already gone here.
    workspace = nullptr;
    CoUninitialize();
  }

  // Points with a double "VAL" and a text "NAME", in UTM 33N.
  ComPtr<IFeatureClass> make_points(const char* name) {
    ComPtr<IFeatureClass> fc;
    // EXPECT, since ASSERT returns without a value and cannot stand in a function that returns
    // one. On failure the caller gets a null class.
    EXPECT_EQ(try_points(name, fc), S_OK);
    return fc;
  }
  // Hands back the result code unchecked, so that a test can expect a refusal. The order of the
  // AddField calls fixes the indexes the tests rely on: OBJECTID 0, Shape 1, VAL 2, NAME 3.
  HRESULT try_points(const char* name, ComPtr<IFeatureClass>& fc) {
    auto field = [](const char16_t* n, halvexFieldType t) {
      ComPtr<IFieldEdit> f;
      orvane::geodatabase::create_geodatabase_object(CLSID_Field, IFieldEdit::iid, f.put_void());
      f->put_Name(Bstr(n));
      f->put_Type(t);
      return f;
    };
    ComPtr<IFieldsEdit> fields;
    orvane::geodatabase::create_geodatabase_object(CLSID_Fields, IFieldsEdit::iid, fields.put_void());
    ComPtr<IGeometryDefEdit> def;
    orvane::geodatabase::create_geodatabase_object(CLSID_GeometryDef, IGeometryDefEdit::iid, def.put_void());
    def->put_GeometryType(halvexGeometryPoint);
    ComPtr<ISpatialReference> sr;
    // EPSG code 32633 is WGS 84 / UTM zone 33N; the tests look for both the code and the zone's
    // name.
    orvane::geometry::create_spatial_reference(32633, sr.put());
    def->putref_SpatialReference(sr.get());
    auto shape = field(u"Shape", halvexFieldTypeGeometry);
    shape->putref_GeometryDef(def.get());
    fields->AddField(field(u"OBJECTID", halvexFieldTypeOID).get());
    fields->AddField(shape.get());
    fields->AddField(field(u"VAL", halvexFieldTypeDouble).get());
    fields->AddField(field(u"NAME", halvexFieldTypeString).get());
    return workspace->CreateFeatureClass(Bstr(name), fields.get(), nullptr, nullptr, halvexFeatureTypeSimple,
                                         Bstr(u"Shape"), nullptr, fc.put());
  }

  drav::testing::PrivateFolder folder{"shapefiles"};
  ComPtr<IFeatureWorkspace> workspace;
};

TEST_F(Shapefiles, WrittenThroughAnInsertCursorAndReadByOgr) {
  ComPtr<IFeatureClass> fc = make_points("pts");
  ASSERT_TRUE(fc);
  LONG val = -1, name = -1;
  fc->FindField(Bstr(u"VAL"), &val);
  // Lower case on purpose: the field was made as "NAME", and the lookup has to ignore case to find
  // it.
  fc->FindField(Bstr(u"name"), &name);
  EXPECT_EQ(val, 2);
  EXPECT_EQ(name, 3);
  ComPtr<IFeatureCursor> cursor;
  ASSERT_EQ(fc->Insert(VARIANT_TRUE, cursor.put()), S_OK);
  ComPtr<IFeatureBuffer> buffer;
  ASSERT_EQ(fc->CreateFeatureBuffer(buffer.put()), S_OK);
  // One buffer serves all three rows, each pass overwriting the shape and both values. The last
  // pass, i = 2, gives POINT (500002 4000004), VAL 3 and NAME p2, which the listing is searched
  // for below.
  for (int i = 0; i < 3; ++i) {
    ComPtr<IPoint> p;
    orvane::geometry::create_point(500000 + i, 4000000 + 2 * i, p.put());
    ASSERT_EQ(buffer->putref_Shape(p.get()), S_OK);
    ASSERT_EQ(buffer->put_Value(val, *Variant(1.5 * i).get()), S_OK);
    ASSERT_EQ(buffer->put_Value(name, *Variant(("p" + std::to_string(i)).c_str()).get()), S_OK);
    Variant oid;
    ASSERT_EQ(cursor->InsertFeature(buffer.get(), oid.put()), S_OK);
    // Object IDs count from 0 in the order of insertion.
    EXPECT_EQ(oid->lVal, i);
  }
  ASSERT_EQ(cursor->Flush(), S_OK);
  // A value of the wrong type is refused and changes nothing.
  EXPECT_EQ(buffer->put_Value(val, *Variant("many").get()), ORV_E_VALUE_TYPE);
  // ogrinfo is a separate process and sees only what has reached the files, so the cursor and the
  // class are let go before it runs.
  cursor = nullptr;
  fc = nullptr;
  const std::string listing = ogrinfo("'" + folder.dir() + "/pts.shp'");
  EXPECT_NE(listing.find("VAL (Real) = 3"), std::string::npos) << listing;
  EXPECT_NE(listing.find("NAME (String) = p2"), std::string::npos) << listing;
  EXPECT_NE(listing.find("POINT (500002 4000004)"), std::string::npos) << listing;
  // -q leaves out the coordinate system, so this second run goes without it and asks for the
  // summary alone.
  EXPECT_NE(ogrinfo("'" + folder.dir() + "/pts.shp'", "-ro -so -al").find("UTM zone 33N"), std::string::npos);
}

TEST_F(Shapefiles, SearchedWithAWhereClauseAndUpdatedInPlace) {
  ComPtr<IFeatureClass> fc = make_points("upd");
  ComPtr<IFeatureCursor> insert;
  fc->Insert(VARIANT_TRUE, insert.put());
  ComPtr<IFeatureBuffer> buffer;
  fc->CreateFeatureBuffer(buffer.put());
  // Leaves four features whose object ID, coordinates and VAL are all i, from 0 to 3. NAME is not
  // set, so only the update below can make it "high".
  for (int i = 0; i < 4; ++i) {
    ComPtr<IPoint> p;
    orvane::geometry::create_point(i, i, p.put());
    buffer->putref_Shape(p.get());
    buffer->put_Value(2, *Variant(double(i)).get());
    // The caller may pass null when it has no use for the new object ID.
    insert->InsertFeature(buffer.get(), nullptr);
  }
  insert = nullptr;
  // An update cursor over VAL >= 2 sets NAME on those two features.
  ComPtr<IQueryFilter> filter;
  orvane::geodatabase::create_geodatabase_object(CLSID_QueryFilter, IQueryFilter::iid, filter.put_void());
  filter->put_WhereClause(Bstr(u"VAL >= 2"));
  ComPtr<IFeatureCursor> update;
  ASSERT_EQ(fc->Update(filter.get(), VARIANT_FALSE, update.put()), S_OK);
  int updated = 0;
  // Any result but S_OK ends the loop, an error as well as the end of the rows; the count checked
  // afterwards tells them apart.
  for (ComPtr<IFeature> f; update->NextFeature(f.put()) == S_OK;) {
    ASSERT_EQ(f->put_Value(3, *Variant("high").get()), S_OK);
    ASSERT_EQ(update->UpdateFeature(f.get()), S_OK);
    ++updated;
  }
  EXPECT_EQ(updated, 2);
  LONG count = 0;
  filter->put_WhereClause(Bstr(u"NAME = 'high'"));
  // Counts by the value just written, so the updates must be visible to a new query on the same
  // class.
  ASSERT_EQ(fc->FeatureCount(filter.get(), &count), S_OK);
  EXPECT_EQ(count, 2);
  // A feature's shape comes back with the class's coordinate system.
  ComPtr<IFeature> third;
  // ID 3 is the last of the four rows.
  ASSERT_EQ(fc->GetFeature(3, third.put()), S_OK);
  ComPtr<IGeometry> shape;
  third->get_Shape(shape.put());
  ComPtr<ISpatialReference> sr;
  shape->get_SpatialReference(sr.put());
  LONG code = 0;
  ASSERT_TRUE(sr);
  sr->get_FactoryCode(&code);
  EXPECT_EQ(code, 32633);
  filter->put_WhereClause(Bstr(u"VAL >>> 2"));
  ComPtr<IFeatureCursor> bad;
  // The malformed clause is reported when the search is opened, before any row is asked for.
  EXPECT_EQ(fc->Search(filter.get(), VARIANT_FALSE, bad.put()), ORV_E_WHERE_CLAUSE);
  EXPECT_EQ(fc->GetFeature(17, third.put()), ORV_E_ROW_NOT_FOUND);
}

TEST_F(Shapefiles, NamesThatLeaveTheFolderAreRefused) {
  // Each name goes through both opening and creating, which must refuse it alike and leave the
  // pointer null.
  for (const char16_t* name : {u"../escape", u"sub/inner", u"", u".", u"..", u"a\\b"}) {
    SCOPED_TRACE(orvane::com::to_utf8(name));
    ComPtr<IFeatureClass> fc;
    EXPECT_EQ(workspace->OpenFeatureClass(Bstr(name), fc.put()), ORV_E_INVALID_NAME);
    EXPECT_EQ(try_points(orvane::com::to_utf8(name).c_str(), fc), ORV_E_INVALID_NAME);
    EXPECT_FALSE(fc);
  }
  ComPtr<IFeatureClass> fc;
  // A well-formed name with no files behind it gets a different error, so the refusals above are
  // about the name itself.
  EXPECT_EQ(workspace->OpenFeatureClass(Bstr(u"missing"), fc.put()), ORV_E_DATASET_NOT_FOUND);
}

TEST_F(Shapefiles, FieldsAddedAndEditsThatCannotBeUndoneSaySo) {
  ComPtr<IFeatureClass> fc = make_points("edit");
  ComPtr<IFieldEdit> f;
  orvane::geodatabase::create_geodatabase_object(CLSID_Field, IFieldEdit::iid, f.put_void());
  f->put_Type(halvexFieldTypeDouble);
  f->put_Name(Bstr(u"WMM"));
  ASSERT_EQ(fc->AddField(f.get()), S_OK);
  EXPECT_EQ(fc->AddField(f.get()), ORV_E_FIELD_EXISTS);
  // Thirteen characters, where a dBASE column name holds at most ten.
  f->put_Name(Bstr(u"MUCH_TOO_LONG"));
  EXPECT_EQ(fc->AddField(f.get()), ORV_E_INVALID_NAME);
  LONG index = -1;
  fc->FindField(Bstr(u"WMM"), &index);
  // The new field comes after the four that make_points defines.
  EXPECT_EQ(index, 4);

  ComPtr<IWorkspace> ws;
  fc.as<IDataset>()->get_Workspace(ws.put());
  auto edit = ws.as<IWorkspaceEdit>();
  ASSERT_EQ(edit->StartEditing(VARIANT_FALSE), S_OK);
  ASSERT_EQ(edit->StartEditOperation(), S_OK);
  ComPtr<IFeature> feature;
  // Gives the session a change to discard.
  ASSERT_EQ(fc->CreateFeature(feature.put()), S_OK);
  ASSERT_EQ(edit->StopEditOperation(), S_OK);
  // VARIANT_FALSE asks for the edits to be dropped. The call reports that it cannot do so, yet the
  // session still ends, as the check below shows.
  EXPECT_EQ(edit->StopEditing(VARIANT_FALSE), ORV_E_NOT_SUPPORTED);
  VARIANT_BOOL editing = VARIANT_TRUE;
  edit->IsBeingEdited(&editing);
  EXPECT_EQ(editing, VARIANT_FALSE);
}

}  // namespace
