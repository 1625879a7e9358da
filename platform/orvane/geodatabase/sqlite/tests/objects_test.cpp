// The table, row and workspace objects of both local kinds, through the
// cases every backend passes alike (object_cases.h).
#include "object_cases.h"

namespace gdbtest {
namespace {

// Runs the shared object cases against a personal and a file workspace. For each test the fixture
// creates a workspace with one point feature class, SITES, and the tests pass raw pointers to
// these on to the case functions, while the fixture keeps ownership. The parameter couples each
// kind with its own LIKE wildcards, which only the container case needs.
struct Kind {
  gdb::LocalKind kind;
  const char* many;  // the LIKE wildcards of the kind's SQL
  const char* single;
};

class LocalObjects : public Workspaces, public ::testing::WithParamInterface<Kind> {
 protected:
  void SetUp() override {
    Workspaces::SetUp();
    ws_ = create("objects", GetParam().kind);
    ASSERT_TRUE(ws_);
    ASSERT_HR_OK(ws_.as<IFeatureWorkspace>()->CreateFeatureClass(
        Bstr("SITES"),
        make_fields({make_field({"NAME", halvexFieldTypeString, 20}), make_shape_field("SHAPE", halvexGeometryPoint)})
            .get(),
        nullptr, nullptr, halvexFeatureTypeSimple, Bstr("SHAPE"), Bstr(""), fc_.put()))
        << error_text();
  }
  // The feature class goes before its workspace, and both go before the base class tears down what
  // it set up.
  void TearDown() override {
    fc_.reset();
    ws_.reset();
    Workspaces::TearDown();
  }
  ComPtr<IWorkspace> ws_;
  ComPtr<IFeatureClass> fc_;
};

TEST_P(LocalObjects, AFeatureClassAnswersAsADataset) {
  feature_class_answers_as_a_dataset(ws_.get(), fc_.get(), "SITES");
}

TEST_P(LocalObjects, FeaturesKeepTheirChangesUntilStored) { features_keep_their_changes_until_stored(fc_.get()); }
TEST_P(LocalObjects, ShapeCopiesAreTheCallers) { shape_copies_are_the_callers(fc_.get()); }

TEST_P(LocalObjects, ValuesPutOutsideTheEditableFieldsAreRefused) {
  values_put_outside_the_editable_fields_are_refused(fc_.get(), "SITES");
}

TEST_P(LocalObjects, FeatureCursorsReadUpdateAndInsert) { feature_cursors_read_update_and_insert(fc_.get()); }

TEST_P(LocalObjects, TheWorkspaceAnswersAsAContainer) {
  workspace_answers_as_a_container(ws_.get(), "SITES", GetParam().many, GetParam().single, halvexDBMSSQLite);
}

// The last argument turns each parameter into a test name suffix, as in
// Kinds/LocalObjects.ShapeCopiesAreTheCallers/file; suffixes must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Kinds, LocalObjects,
                         ::testing::Values(Kind{gdb::LocalKind::personal, "*", "?"},
                                           Kind{gdb::LocalKind::file, "%", "_"}),
                         [](const auto& p) { return p.param.kind == gdb::LocalKind::personal ? "personal" : "file"; });

}  // namespace
}  // namespace gdbtest
