// Workspace inventory and comparison: existence tests, relationship classes
// inside feature datasets, workspace equality, feature-class membership and
// the feature-class lists.
#include <orvane/geodatabase/dataset_extras.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/factory.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/geometry/factory.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/fields.h>

#include "drav/testing/fake_workspace.h"
#include "test_env.h"

namespace {

using namespace h13test;
using drav::testing::FakeDatasetName;
using drav::testing::FakeTable;
using drav::testing::FakeWorkspace;
using orvane::com::make_object;

// Helpers for filling fakes with datasets and names, and for reading a returned array back as a
// list of names that can be compared in one step.
class InventoryTest : public UtilsTest {
 protected:
  // The name has no default here, because some tests make two workspaces in the same dir_ and need
  // to tell them apart.
  ComPtr<IWorkspace> personal(const std::string& name) { return drav::testing::make_local_workspace(dir_, name); }
  // The cast by way of IFeatureDataset fixes one route to IDataset in a class that offers several
  // interfaces.
  static ComPtr<IDataset> dataset(FakeTable* t) { return ComPtr<IDataset>(static_cast<IFeatureDataset*>(t)); }
  static ComPtr<IDatasetName> dname(FakeDatasetName* n) { return ComPtr<IDatasetName>(static_cast<IDatasetName*>(n)); }

  // Serves arrays of classes and arrays of names alike. Element cannot be deduced from the
  // argument, so callers have to spell out both types.
  template <typename Array, typename Element>
  static std::vector<std::u16string> names_in(Array* array) {
    std::vector<std::u16string> out;
    LONG count = 0;
    array->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
      ComPtr<Element> e;
      array->GetAt(i, e.put());
      // The element's own interface is not used for the name. The object is asked for IDataset and
      // for IDatasetName, and whichever it offers fills in the name; if it had both, the second
      // would count.
      ComPtr<IUnknown> u(static_cast<IUnknown*>(e.get()));
      Bstr name;
      if (auto d = u.as<IDataset>()) d->get_Name(name.put());
      if (auto d = u.as<IDatasetName>()) d->get_Name(name.put());
      // Every element adds one entry, so the list is as long as the array and keeps its order.
      out.push_back(name.str());
    }
    return out;
  }
};

TEST_F(InventoryTest, TablesAndFeatureClassesExistWhenTheyOpen) {
  auto ws = personal("inventory");
  ComPtr<IFeatureWorkspace> fws = ws.as<IFeatureWorkspace>();
  // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a method that left the output alone
  // would fail the comparison after it.
  VARIANT_BOOL exists = 7;
  // A table that is not there is an answer and not a failure: S_OK with VARIANT_FALSE.
  ASSERT_HR(S_OK, CDRAVUtils::Workspace_TableExists(fws.get(), Bstr(u"PCAT_SOLUTION"), &exists));
  EXPECT_EQ(exists, VARIANT_FALSE);
  ASSERT_HR(S_OK, CDRAVUtils::Workspace_FeatureClassExists(fws.get(), Bstr(u"AOI"), &exists));
  EXPECT_EQ(exists, VARIANT_FALSE);

  auto fake = make_object<FakeWorkspace>();
  auto t = make_object<FakeTable>(u"PCAT_SOLUTION", fake.get());
  fake->tables[u"PCAT_SOLUTION"] = ComPtr<ITable>(static_cast<ITable*>(t.get()));
  ASSERT_HR(S_OK, CDRAVUtils::Workspace_TableExists(fake.get(), Bstr(u"PCAT_SOLUTION"), &exists));
  EXPECT_EQ(exists, VARIANT_TRUE);
  // The same entry opens as a table but not as a feature class, since t was not made as one. The
  // output still holds VARIANT_TRUE from the call before, so the false has to be written.
  ASSERT_HR(S_OK, CDRAVUtils::Workspace_FeatureClassExists(fake.get(), Bstr(u"PCAT_SOLUTION"), &exists));
  EXPECT_EQ(exists, VARIANT_FALSE);  // a table is not a feature class
  // Has to stand before the enterprise map below takes its own reference to t, which would raise
  // the count to 3.
  EXPECT_EQ(t->ref_count(), 2);      // nothing kept open: the map's reference and ours

  // The name is not qualified first: a table of another owner that the
  // platform does not resolve for the connected user does not exist.
  auto enterprise = make_object<FakeWorkspace>();
  enterprise->tables[u"PROD.CATALOG.PCAT_SOLUTION"] = ComPtr<ITable>(static_cast<ITable*>(t.get()));
  ASSERT_HR(S_OK, CDRAVUtils::Workspace_TableExists(enterprise.get(), Bstr(u"PCAT_SOLUTION"), &exists));
  EXPECT_EQ(exists, VARIANT_FALSE);
  // One open, with the name just as given. Workspace_OpenTable, by contrast, would first search
  // the connected user and the domain owners for a full name.
  EXPECT_EQ(enterprise->opened, std::vector<std::u16string>{u"PCAT_SOLUTION"});

  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"The feature workspace pointer has not been initialized.",
                       CDRAVUtils::Workspace_TableExists(nullptr, Bstr(u"T"), &exists));
  // A null name and an empty one are told apart here by their messages, though both give
  // E_INVALIDARG.
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"The class name has not been initialized.",
                       CDRAVUtils::Workspace_FeatureClassExists(fws.get(), nullptr, &exists));
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"The class name points to a zero length string.",
                       CDRAVUtils::Workspace_TableExists(fws.get(), Bstr(u""), &exists));
}

TEST_F(InventoryTest, RelationshipClassesAreFoundInsideFeatureDatasetsIgnoringCase) {
  auto ws = make_object<FakeWorkspace>();
  VARIANT_BOOL exists = 7;
  // With no feature dataset to look into, the result is S_OK and false.
  ASSERT_HR(S_OK, CDRAVUtils::Workspace_RelationshipExists(ws.get(), Bstr(u"roads_bridges"), &exists));
  EXPECT_EQ(exists, VARIANT_FALSE);  // no dataset at all

  auto fd = make_object<FakeTable>(u"TRANSPORT", ws.get(), halvexDatasetTypeFeatureDataset);
  auto rel = make_object<FakeTable>(u"Roads_Bridges", ws.get(), halvexDatasetTypeRelationshipClass);
  // Lies directly in the workspace and in no feature dataset, so the search is expected to miss
  // it.
  auto outside = make_object<FakeTable>(u"Rivers_Bridges", ws.get(), halvexDatasetTypeRelationshipClass);
  fd->members = {dataset(rel.get())};
  ws->datasets = {{halvexDatasetTypeFeatureDataset, dataset(fd.get())},
                  {halvexDatasetTypeRelationshipClass, dataset(outside.get())}};
  // The name asked for is all lower case and the stored one is Roads_Bridges, so this passes only
  // if letter case is ignored.
  ASSERT_HR(S_OK, CDRAVUtils::Workspace_RelationshipExists(ws.get(), Bstr(u"roads_bridges"), &exists));
  EXPECT_EQ(exists, VARIANT_TRUE);
  // Once there is a feature dataset but no match in it, the answer is E_FAIL, though the output is
  // still set to false. The name is spelled exactly as stored, so the miss comes from where the
  // class lies. Callers must not take this failure for a broken workspace.
  EXPECT_HR(E_FAIL, CDRAVUtils::Workspace_RelationshipExists(ws.get(), Bstr(u"Rivers_Bridges"), &exists));
  EXPECT_EQ(exists, VARIANT_FALSE);
  EXPECT_HR(E_POINTER, CDRAVUtils::Workspace_RelationshipExists(nullptr, Bstr(u"x"), &exists));
}

TEST_F(InventoryTest, WorkspaceEquality) {
  auto a = personal("one");
  auto b = personal("two");
  // The same database opened twice is the same connection.
  ComPtr<IWorkspace> again;
  {
    Bstr p;
    // The path of the first workspace is used to open the same database again, which gives a
    // second connection to compare with the first.
    a->get_PathName(p.put());
    again = drav::testing::open_local_workspace(p.str());
    ASSERT_TRUE(again);
  }
  VARIANT_BOOL equal = 7;
  // The result is told twice, by the output and by S_OK or S_FALSE. Both codes pass SUCCEEDED, so
  // a caller relying on that macro has to read the output.
  EXPECT_HR(S_OK, CDRAVUtils::Workspace_IsWorkspaceEqual(a.get(), again.get(), &equal));
  EXPECT_EQ(equal, VARIANT_TRUE);
  EXPECT_HR(S_FALSE, CDRAVUtils::Workspace_IsWorkspaceEqual(a.get(), b.get(), &equal));
  EXPECT_EQ(equal, VARIANT_FALSE);

  // Without property sets: the path names, exactly.
  auto p1 = make_object<FakeWorkspace>(), p2 = make_object<FakeWorkspace>();
  // Neither fake has a property set yet. The equal paths match first, then a change from x to X
  // alone is enough to make the workspaces differ.
  p1->path_name = p2->path_name = u"/data/x.gdb";
  EXPECT_HR(S_OK, CDRAVUtils::Workspace_IsWorkspaceEqual(p1.get(), p2.get(), &equal));
  p2->path_name = u"/data/X.gdb";
  EXPECT_HR(S_FALSE, CDRAVUtils::Workspace_IsWorkspaceEqual(p1.get(), p2.get(), &equal));
  // Only one with a property set.
  p2->path_name = p1->path_name;
  // The paths are equal again at this point, so the property set on one side is the sole
  // difference. It decides the matter; the paths are not used as a second chance.
  p2->connection_properties = drav::testing::property_set({{u"DATABASE", u"x"}});
  EXPECT_HR(S_FALSE, CDRAVUtils::Workspace_IsWorkspaceEqual(p1.get(), p2.get(), &equal));

  // The code depends on which argument is null: E_INVALIDARG for the first workspace, E_POINTER
  // for the second and for the output.
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"The first input workspace is NULL",
                       CDRAVUtils::Workspace_IsWorkspaceEqual(nullptr, b.get(), &equal));
  EXPECT_UTILS_FAILURE(E_POINTER, u"The second input workspace is NULL",
                       CDRAVUtils::Workspace_IsWorkspaceEqual(a.get(), nullptr, &equal));
  EXPECT_UTILS_FAILURE(E_POINTER, u"The output pointer is NULL",
                       CDRAVUtils::Workspace_IsWorkspaceEqual(a.get(), b.get(), nullptr));
}

TEST_F(InventoryTest, FeatureClassMembership) {
  auto ws = make_object<FakeWorkspace>();
  ws->connection_properties = drav::testing::property_set({{u"SERVER", u"db1"}, {u"USER", u"gis"}});
  // A separate object with a separate property set of equal values, so a match with ws can come
  // only from comparing the contents. The next one differs in SERVER alone.
  auto same = make_object<FakeWorkspace>();
  same->connection_properties = drav::testing::property_set({{u"SERVER", u"db1"}, {u"USER", u"gis"}});
  auto other = make_object<FakeWorkspace>();
  other->connection_properties = drav::testing::property_set({{u"SERVER", u"db2"}, {u"USER", u"gis"}});

  auto fd = make_object<FakeTable>(u"TRANSPORT", ws.get(), halvexDatasetTypeFeatureDataset);
  auto inside = make_object<FakeTable>(u"RAIL", ws.get(), halvexDatasetTypeFeatureClass);
  // Gives RAIL a feature dataset to belong to, while AOI below stays without one. The two take
  // different routes to their workspace, and both have to give the same answer.
  inside->feature_dataset = ComPtr<IFeatureDataset>(static_cast<IFeatureDataset*>(fd.get()));
  auto stand_alone = make_object<FakeTable>(u"AOI", ws.get(), halvexDatasetTypeFeatureClass);

  VARIANT_BOOL in = 7;
  ASSERT_HR(S_OK, CDRAVUtils::FeatureClass_IsInWorkspace(inside.get(), same.get(), &in));
  EXPECT_EQ(in, VARIANT_TRUE);
  // The output still holds VARIANT_TRUE from the previous call, so this also checks that a
  // mismatch writes false.
  ASSERT_HR(S_OK, CDRAVUtils::FeatureClass_IsInWorkspace(inside.get(), other.get(), &in));
  EXPECT_EQ(in, VARIANT_FALSE);
  // A feature class in no feature dataset is compared by its own workspace.
  ASSERT_HR(S_OK, CDRAVUtils::FeatureClass_IsInWorkspace(stand_alone.get(), same.get(), &in));
  EXPECT_EQ(in, VARIANT_TRUE);

  // Makes the request for the feature dataset fail. The code has to come back unchanged and not be
  // mistaken for a class without a feature dataset.
  inside->feature_dataset_hr = DRAV_HR(0x80041202);
  // The text quotes the method with its whole parameter list, so a change to the signature or to
  // this message has to be made here as well.
  EXPECT_UTILS_FAILURE(DRAV_HR(0x80041202),
                       u"ERROR: 'IFeatureClass->get_Dataset(IFeatureDataset**) failed' occured in "
                       u"CDRAVUtils::FeatureClass_IsInWorkspace(IFeatureClass*, IWorkspace*, VARIANT_BOOL*)",
                       CDRAVUtils::FeatureClass_IsInWorkspace(inside.get(), same.get(), &in));
  EXPECT_HR(E_POINTER, CDRAVUtils::FeatureClass_IsInWorkspace(nullptr, same.get(), &in));
  // Uses stand_alone, because inside still has its failing result set and could not show the null
  // check on its own.
  EXPECT_HR(E_POINTER, CDRAVUtils::FeatureClass_IsInWorkspace(stand_alone.get(), nullptr, &in));
  EXPECT_HR(E_POINTER, CDRAVUtils::FeatureClass_IsInWorkspace(stand_alone.get(), same.get(), nullptr));
}

TEST_F(InventoryTest, FeatureClassListsKeepStandAloneClassesFirstAndSkipOtherDatasets) {
  auto ws = make_object<FakeWorkspace>();
  auto a = make_object<FakeTable>(u"A", ws.get(), halvexDatasetTypeFeatureClass);
  auto b = make_object<FakeTable>(u"B", ws.get(), halvexDatasetTypeFeatureClass);
  auto c = make_object<FakeTable>(u"C", ws.get(), halvexDatasetTypeFeatureClass);
  auto topo = make_object<FakeTable>(u"TOPO", ws.get(), static_cast<halvexDatasetType>(8));
  auto rel = make_object<FakeTable>(u"REL", ws.get(), halvexDatasetTypeRelationshipClass);
  auto fd = make_object<FakeTable>(u"FD", ws.get(), halvexDatasetTypeFeatureDataset);
  // C stands between two members of other kinds, so passing over TOPO must not end the walk, and
  // REL after it must not be added.
  fd->members = {dataset(topo.get()), dataset(c.get()), dataset(rel.get())};
  // The feature dataset is listed between A and B on purpose. A single walk in this order would
  // give A, C, B; the expected A, B, C shows that the stand-alone classes are gathered first.
  ws->datasets = {{halvexDatasetTypeFeatureClass, dataset(a.get())},
                  {halvexDatasetTypeFeatureDataset, dataset(fd.get())},
                  {halvexDatasetTypeFeatureClass, dataset(b.get())}};

  using Names = std::vector<std::u16string>;
  // Each container type with the names it should give. The combined type is the workspace list
  // followed by the feature dataset list.
  const std::pair<dravFeatureClassContainerType, Names> cases[] = {
      {dravFCCTFeatureDataset, {u"C"}},
      {dravFCCTWorkspace, {u"A", u"B"}},
      {dravFCCTFeatureDatasetAndWorkspace, {u"A", u"B", u"C"}},
  };
  for (auto& [type, expected] : cases) {
    // A new array for each case, so that nothing from the case before can make it pass.
    ComPtr<IFeatureClassArray> array;
    ASSERT_HR(S_OK, CDRAVUtils::Workspace_GetFeatureClasses(ws.get(), type, array.put()));
    EXPECT_EQ((names_in<IFeatureClassArray, IFeatureClass>(array.get())), expected) << type;
  }
  ComPtr<IFeatureClassArray> array;
  // A container type outside the three is not refused: S_OK comes back with a null array, so
  // callers have to test the pointer before using it.
  EXPECT_HR(S_OK, CDRAVUtils::Workspace_GetFeatureClasses(ws.get(), static_cast<dravFeatureClassContainerType>(9),
                                                          array.put()));
  EXPECT_FALSE(array);
  EXPECT_UTILS_FAILURE(E_POINTER, u"Null Workspace",
                       CDRAVUtils::Workspace_GetStandAloneFeatureClasses(nullptr, array.put()));
  EXPECT_UTILS_FAILURE(E_POINTER, u"Null Workspace",
                       CDRAVUtils::Workspace_GetFeatureClasses(nullptr, dravFCCTWorkspace, array.put()));
}

// Runs the same methods on a geodatabase made by the platform. The objects are built from the
// inside out: geometry definition, shape field, field list, then the feature classes.
TEST_F(InventoryTest, FeatureClassesOfAPersonalGeodatabase) {
  namespace gdb = orvane::geodatabase;
  auto ws = personal("classes");
  ComPtr<IGeometryDefEdit> def;
  ASSERT_HR(S_OK, gdb::create_geodatabase_object(CLSID_GeometryDef, IID_IGeometryDefEdit, def.put_void()));
  def->put_GeometryType(halvexGeometryPolygon);
  ComPtr<ISpatialReference> sr;
  ASSERT_HR(S_OK, orvane::geometry::create_spatial_reference(4326, sr.put()));
  def->putref_SpatialReference(sr.get());
  ComPtr<IFieldEdit> shape;
  ASSERT_HR(S_OK, gdb::create_geodatabase_object(CLSID_Field, IID_IFieldEdit, shape.put_void()));
  // Has to be the same name as the shape field argument given to CreateFeatureClass below.
  shape->put_Name(Bstr("SHAPE"));
  shape->put_Type(halvexFieldTypeGeometry);
  shape->putref_GeometryDef(def.get());
  ComPtr<IFieldsEdit> fields;
  ASSERT_HR(S_OK, gdb::create_geodatabase_object(CLSID_Fields, IID_IFieldsEdit, fields.put_void()));
  fields->AddField(shape.get());
  auto fws = ws.as<IFeatureWorkspace>();
  // Both classes share one field list. Their names are in creation order and in alphabetical order
  // alike, so the list expected below does not tell which of the two is followed.
  for (const char* name : {"AOI", "COVERAGE"}) {
    ComPtr<IFeatureClass> fc;
    ASSERT_HR(S_OK, fws->CreateFeatureClass(Bstr(name), fields.get(), nullptr, nullptr, halvexFeatureTypeSimple,
                                            Bstr("SHAPE"), Bstr(""), fc.put()));
  }
  ComPtr<IFeatureClassArray> array;
  // No feature dataset is made in this workspace, so asking for both containers gives just the
  // stand-alone classes.
  ASSERT_HR(S_OK, CDRAVUtils::Workspace_GetFeatureClasses(ws.get(), dravFCCTFeatureDatasetAndWorkspace, array.put()));
  EXPECT_EQ((names_in<IFeatureClassArray, IFeatureClass>(array.get())),
            (std::vector<std::u16string>{u"AOI", u"COVERAGE"}));
  VARIANT_BOOL exists = VARIANT_FALSE;
  ASSERT_HR(S_OK, CDRAVUtils::Workspace_FeatureClassExists(fws.get(), Bstr(u"AOI"), &exists));
  EXPECT_EQ(exists, VARIANT_TRUE);
  ComPtr<IFeatureClass> aoi;
  ASSERT_HR(S_OK, CDRAVUtils::Workspace_OpenFeatureClass(ws.get(), Bstr(u"AOI"), aoi.put()));
  VARIANT_BOOL in = VARIANT_FALSE;
  ASSERT_HR(S_OK, CDRAVUtils::FeatureClass_IsInWorkspace(aoi.get(), ws.get(), &in));
  EXPECT_EQ(in, VARIANT_TRUE);
  auto other = personal("elsewhere");
  // The output is still VARIANT_TRUE from the check against its own workspace, so the false for
  // the other geodatabase has to be written by this call.
  ASSERT_HR(S_OK, CDRAVUtils::FeatureClass_IsInWorkspace(aoi.get(), other.get(), &in));
  EXPECT_EQ(in, VARIANT_FALSE);
}

TEST_F(InventoryTest, FeatureClassNameLists) {
  auto ws = make_object<FakeWorkspace>();
  auto a = make_object<FakeDatasetName>(u"A", ws.get(), halvexDatasetTypeFeatureClass);
  auto t = make_object<FakeDatasetName>(u"T", ws.get(), halvexDatasetTypeTable);
  auto c = make_object<FakeDatasetName>(u"C", ws.get(), halvexDatasetTypeFeatureClass);
  auto fd = make_object<FakeDatasetName>(u"FD", ws.get(), halvexDatasetTypeFeatureDataset);
  // The table name T is put inside the feature dataset too, so that skipping it is checked there
  // as well as at the top level.
  fd->subsets = {dname(c.get()), dname(t.get())};
  // T is entered under the feature class kind although it was made as a table, so the entry's kind
  // alone cannot decide; the name object itself has to be looked at.
  ws->dataset_names = {{halvexDatasetTypeFeatureClass, dname(a.get())},
                       {halvexDatasetTypeFeatureClass, dname(t.get())},  // no feature-class name: skipped
                       {halvexDatasetTypeFeatureDataset, dname(fd.get())}};
  ComPtr<IFeatureClassNameArray> array;
  ASSERT_HR(S_OK,
            CDRAVUtils::Workspace_GetFeatureClassNames(ws.get(), dravFCCTFeatureDatasetAndWorkspace, array.put()));
  EXPECT_EQ((names_in<IFeatureClassNameArray, IFeatureClassName>(array.get())),
            (std::vector<std::u16string>{u"A", u"C"}));
  // The two lists from here on are the parts of the combined one above: C from inside the feature
  // dataset, A from the workspace itself. The same array variable takes each result in place of
  // the last.
  ASSERT_HR(S_OK, CDRAVUtils::Workspace_GetFeatureDatasetFeatureClassNames(ws.get(), array.put()));
  EXPECT_EQ((names_in<IFeatureClassNameArray, IFeatureClassName>(array.get())), (std::vector<std::u16string>{u"C"}));
  ASSERT_HR(S_OK, CDRAVUtils::Workspace_GetStandAloneFeatureClassNames(ws.get(), array.put()));
  EXPECT_EQ((names_in<IFeatureClassNameArray, IFeatureClassName>(array.get())), (std::vector<std::u16string>{u"A"}));
}

}  // namespace
