// The table, row and workspace objects of a remote workspace, through the
// cases every backend passes alike (object_cases.h).
#include "object_cases.h"
#include "remote_fixture.h"

namespace {

using pgtest::Bstr;
using pgtest::ComPtr;
using pgtest::RemoteWorkspace;

// Gives each test a feature class of its own, SITES in the drav workspace, with a NAME of 20
// characters and a point SHAPE. The tests only lend fc_ and ws_ to the shared cases as plain
// pointers; the fixture keeps the references for the whole test.
class RemoteObjects : public RemoteWorkspace {
 protected:
  void SetUp() override {
    RemoteWorkspace::SetUp();
    // A fatal failure or a skip in the base SetUp returns from that function only, so control
    // still arrives here. Without this check the class would be created through a workspace that
    // may not be there.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_HR_OK(ws_.as<IFeatureWorkspace>()->CreateFeatureClass(
        Bstr("SITES"),
        gdbtest::make_fields({gdbtest::make_field({"NAME", halvexFieldTypeString, 20}),
                              gdbtest::make_shape_field("SHAPE", halvexGeometryPoint)})
            .get(),
        nullptr, nullptr, halvexFeatureTypeSimple, Bstr("SHAPE"), Bstr(""), fc_.put()))
        << gdbtest::error_text();
  }
  void TearDown() override {
    // The feature class goes first, while its workspace is still set up; the base takes down the
    // rest afterwards.
    fc_.reset();
    RemoteWorkspace::TearDown();
  }
  ComPtr<IFeatureClass> fc_;
};

TEST_F(RemoteObjects, AFeatureClassAnswersAsADataset) {
  gdbtest::feature_class_answers_as_a_dataset(ws_.get(), fc_.get(), "drav.SITES");
}

TEST_F(RemoteObjects, FeaturesKeepTheirChangesUntilStored) {
  gdbtest::features_keep_their_changes_until_stored(fc_.get());
}

TEST_F(RemoteObjects, ShapeCopiesAreTheCallers) { gdbtest::shape_copies_are_the_callers(fc_.get()); }

TEST_F(RemoteObjects, ValuesPutOutsideTheEditableFieldsAreRefused) {
  gdbtest::values_put_outside_the_editable_fields_are_refused(fc_.get(), "drav.SITES");
}

TEST_F(RemoteObjects, FeatureCursorsReadUpdateAndInsert) {
  gdbtest::feature_cursors_read_update_and_insert(fc_.get());
}

TEST_F(RemoteObjects, TheWorkspaceAnswersAsAContainer) {
  gdbtest::workspace_answers_as_a_container(ws_.get(), "drav.SITES", "%", "_", halvexDBMSPostgreSQL);
}

}  // namespace
