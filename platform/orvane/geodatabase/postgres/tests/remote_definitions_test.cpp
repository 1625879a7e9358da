// Field definitions in a remote workspace, through the cases every backend
// passes alike (definition_cases.h).
#include "definition_cases.h"
#include "remote_fixture.h"

namespace {

using RemoteDefinitions = pgtest::RemoteWorkspace;

TEST_F(RemoteDefinitions, AGriddedDefinitionMakesAFeatureClass) {
  gdbtest::a_gridded_definition_makes_a_feature_class(ws_.get(), "PCAT_PARCELS_AOI");
}

TEST_F(RemoteDefinitions, FieldsOfAnOpenTableDefineANewOne) {
  gdbtest::fields_of_an_open_table_define_a_new_one(ws_.get());
}

TEST_F(RemoteDefinitions, GuidFieldsKeepAndFindTheBracesForm) {
  gdbtest::guid_fields_keep_and_find_the_braces_form(ws_.get());
}

}  // namespace
