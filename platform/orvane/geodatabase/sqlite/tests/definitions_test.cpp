// Field definitions in both local kinds, through the cases every backend
// passes alike (definition_cases.h), and the geometry definition itself.
#include "definition_cases.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace gdbtest {
namespace {

class LocalDefinitions : public Workspaces, public ::testing::WithParamInterface<gdb::LocalKind> {
 protected:
  void SetUp() override {
    Workspaces::SetUp();
    ws_ = create("definitions", GetParam());
    ASSERT_TRUE(ws_);
  }
  void TearDown() override {
    ws_.reset();
    Workspaces::TearDown();
  }
  ComPtr<IWorkspace> ws_;
};

TEST_P(LocalDefinitions, AGriddedDefinitionMakesAFeatureClass) {
  a_gridded_definition_makes_a_feature_class(ws_.get(), "PCAT_PARCELS_AOI");
}

TEST_P(LocalDefinitions, FieldsOfAnOpenTableDefineANewOne) { fields_of_an_open_table_define_a_new_one(ws_.get()); }

TEST_P(LocalDefinitions, AFieldIsRenamedByCopyInsideAnEditSession) {
  a_field_is_renamed_by_copy_inside_an_edit_session(ws_.get());
}

TEST_P(LocalDefinitions, GuidFieldsKeepAndFindTheBracesForm) { guid_fields_keep_and_find_the_braces_form(ws_.get()); }

// A local database keeps no privileges: its new datasets do not answer the
// interface whose presence makes the catalog grant its team role.
TEST_P(LocalDefinitions, NewDatasetsTakeNoGrants) {
  ComPtr<ITable> t = create_table(ws_.get(), "PCAT_PARCELS_SERIES", {{"NAME", halvexFieldTypeString, 20}});
  ASSERT_TRUE(t);
  EXPECT_FALSE(t.as<IVersionRegistration>());
}

INSTANTIATE_TEST_SUITE_P(Kinds, LocalDefinitions, ::testing::Values(gdb::LocalKind::personal, gdb::LocalKind::file),
                         [](const auto& p) { return p.param == gdb::LocalKind::personal ? "personal" : "file"; });

// Grid counts and sizes: kept across count changes and copies, checked.
TEST(GeometryDefinition, KeepsItsGridsThroughCountChangesAndCopies) {
  CoInitialize(nullptr);
  ComPtr<IGeometryDefEdit> def;
  ASSERT_HR_OK(gdb::create_geodatabase_object(CLSID_GeometryDef, IGeometryDefEdit::iid, def.put_void()));
  LONG count = -1;
  ASSERT_HR_OK(def->get_GridCount(&count));
  EXPECT_EQ(count, 0);
  double size = -1;
  EXPECT_HR(E_INVALIDARG, def->get_GridSize(0, &size));
  EXPECT_HR(E_INVALIDARG, def->put_GridSize(0, 10));

  ASSERT_HR_OK(def->put_GridCount(2));
  ASSERT_HR_OK(def->put_GridSize(0, 250));
  ASSERT_HR_OK(def->put_GridSize(1, 1000));
  ASSERT_HR_OK(def->put_GridCount(3));
  struct Grid {
    LONG index;
    double size;
  };
  for (Grid g : {Grid{0, 250}, Grid{1, 1000}, Grid{2, 0}}) {
    ASSERT_HR_OK(def->get_GridSize(g.index, &size));
    EXPECT_EQ(size, g.size) << g.index;
  }
  for (LONG bad : {-1, 4}) EXPECT_HR(E_INVALIDARG, def->put_GridCount(bad)) << bad;
  EXPECT_HR(E_INVALIDARG, def->put_GridSize(3, 1));
  EXPECT_HR(E_INVALIDARG, def->put_GridSize(-1, 1));
  EXPECT_HR(E_INVALIDARG, def->put_GridSize(0, -5));
  ASSERT_HR_OK(def->put_GridCount(1));
  ASSERT_HR_OK(def->get_GridCount(&count));
  EXPECT_EQ(count, 1);

  // A field keeps the definition it is given; its copy has a copy of it.
  ComPtr<IFieldEdit> field;
  ASSERT_HR_OK(gdb::create_geodatabase_object(CLSID_Field, IFieldEdit::iid, field.put_void()));
  ASSERT_HR_OK(field->put_Type(halvexFieldTypeGeometry));
  ASSERT_HR_OK(field->putref_GeometryDef(def.get()));
  ComPtr<IClone> copy;
  ASSERT_HR_OK(field.as<IClone>()->Clone(copy.put()));
  ComPtr<IGeometryDef> copied;
  ASSERT_HR_OK(copy.as<IField>()->get_GeometryDef(copied.put()));
  EXPECT_FALSE(orvane::com::same_object(copied.get(), def.get()));
  ASSERT_HR_OK(copied->get_GridSize(0, &size));
  EXPECT_EQ(size, 250);
  ASSERT_HR_OK(copied.as<IGeometryDefEdit>()->put_GridSize(0, 5));
  ASSERT_HR_OK(def->get_GridSize(0, &size));
  EXPECT_EQ(size, 250);
  CoUninitialize();
}

}  // namespace
}  // namespace gdbtest
