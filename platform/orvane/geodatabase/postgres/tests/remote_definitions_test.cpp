// Field definitions in a remote workspace, through the cases every backend
// passes alike (definition_cases.h).
#include "definition_cases.h"
#include "remote_fixture.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace {

using RemoteDefinitions = pgtest::RemoteWorkspace;

// The body of this case is shared, so a change to it affects the other backends as well. This side
// supplies an open workspace and the name of the class to make.
TEST_F(RemoteDefinitions, AGriddedDefinitionMakesAFeatureClass) {
  gdbtest::a_gridded_definition_makes_a_feature_class(ws_.get(), "PCAT_PARCELS_AOI");
}

TEST_F(RemoteDefinitions, FieldsOfAnOpenTableDefineANewOne) {
  gdbtest::fields_of_an_open_table_define_a_new_one(ws_.get());
}

// The workspace comes fresh from the fixture with no edit session started here, so the session in
// question is the case's own affair.
TEST_F(RemoteDefinitions, AFieldIsRenamedByCopyInsideAnEditSession) {
  gdbtest::a_field_is_renamed_by_copy_inside_an_edit_session(ws_.get());
}

TEST_F(RemoteDefinitions, GuidFieldsKeepAndFindTheBracesForm) {
  gdbtest::guid_fields_keep_and_find_the_braces_form(ws_.get());
}

}  // namespace

namespace {

using pgtest::Bstr;
using pgtest::ComPtr;
using pgtest::Variant;
using RemoteGrants = pgtest::RemoteUsers;

// The grant step of a new dataset: it answers IVersionRegistration, is left
// unregistered, and its full name grants the team role its four privileges,
// after which a member of the role stores rows in it.
TEST_F(RemoteGrants, ANewFeatureClassTakesTheTeamRolesGrant) {
  std::string owner_file, member_file;
  // The owner is left out of CKB_USERS while the member is in it. What the member can do later
  // thus comes from the grant to the role, not from a role shared with the owner.
  std::string owner = user(false, &owner_file);
  user(true, &member_file);
  auto mine = open(owner_file);
  ComPtr<IFeatureClass> fc;
  ASSERT_HR_OK(mine.as<IFeatureWorkspace>()->CreateFeatureClass(
      Bstr("PCAT_PARCELS_AOI"),
      gdbtest::make_fields({gdbtest::make_field({"NAME", halvexFieldTypeString, 20}),
                            gdbtest::make_shape_field("SHAPE", halvexGeometryPolygon)})
          .get(),
      nullptr, nullptr, halvexFeatureTypeSimple, Bstr("SHAPE"), Bstr(""), fc.put()))
      << gdbtest::error_text();
  auto registration = fc.as<IVersionRegistration>();
  ASSERT_TRUE(registration);
  // Unregistering a class that was not registered counts as success, so callers can run this step
  // on a new dataset without asking first.
  ASSERT_HR_OK(registration->UnRegisterAsVersioned(VARIANT_FALSE));
  VARIANT_BOOL flag = VARIANT_TRUE;
  ASSERT_HR_OK(registration->get_IsRegisteredAsVersioned(&flag));
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_HR_OK(registration->RegisterAsVersioned(VARIANT_FALSE));
  // The argument decides: false is accepted on the line before, true is refused as unsupported.
  EXPECT_HR(ORV_E_NOT_SUPPORTED, registration->RegisterAsVersioned(VARIANT_TRUE));
  ComPtr<IVersion> version;
  // No version is not an error: the call succeeds and leaves the pointer null.
  EXPECT_HR_OK(registration->get_Version(version.put()));
  EXPECT_FALSE(version);
  ASSERT_TRUE(orvane::com::same_object(registration.get(), fc.get()));

  ComPtr<IName> full;
  ASSERT_HR_OK(fc.as<IDataset>()->get_FullName(full.put()));
  auto privilege = full.as<ISQLPrivilege>();
  ASSERT_TRUE(privilege);
  ASSERT_HR_OK(privilege->Grant(Bstr("CKB_USERS"), 15, VARIANT_FALSE));

  auto member = open(member_file);
  auto theirs = open_table(member.get(), (owner + ".PCAT_PARCELS_AOI").c_str());
  ASSERT_TRUE(theirs);
  // Sets NAME alone and leaves the shape out, since the point is the right to write.
  EXPECT_HR_OK(insert(theirs.get(), {{"NAME", Variant("from a member")}})) << gdbtest::error_text();
  // Counted over the member's connection, so the grant must cover reading as well as inserting.
  EXPECT_EQ(count(theirs.get()), 1);
}

}  // namespace
