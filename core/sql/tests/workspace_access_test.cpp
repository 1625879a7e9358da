// The geodatabase access helpers over fake workspaces: names, paths, user
// tables, and the trace-and-fail convention (one debugger line per failing
// platform call, an empty result, no exception).
#include <gtest/gtest.h>

#include "drav/core/workspace_access.h"
#include "drav/testing/fake_workspace.h"
#include "orvane/os/ui.h"

namespace drav::core::testing {
namespace {

using namespace ::drav::testing;  // the kit's fake workspaces

using orvane::com::to_utf8;
// Overload beside the using-declared orvane one, so the tests can compare helper results with
// plain UTF-8 literals. It reads through view(), which yields length 0 for a null wide_string, so
// an empty result compares equal to "".
std::string to_utf8(const utils::wide_string& s) { return orvane::com::to_utf8(s.view()); }

// Clears the debugger output before each test, because the tests count trace lines. A line left by
// an earlier test would break the size and empty checks. lines() takes a new snapshot on each
// call, so it has to be called after the helper under test.
class AoUtils : public ::testing::Test {
 protected:
  void SetUp() override { orvane::os::clear_debug_output(); }
  static std::vector<std::string> lines() { return orvane::os::debug_output_lines(); }
};

// Covers the three ways a short name comes about: the table part of a parsed name, the full name
// when the workspace offers no syntax, and the full name when parsing leaves the table part empty.
TEST_F(AoUtils, ShortNameParsesWithTheWorkspaceSyntax) {
  struct Case {
    bool syntax;
    std::u16string name;
    std::string expected;
  } cases[] = {
      {true, u"OWNER.PARCELS", "PARCELS"},
      {true, u"DB.OWNER.PARCELS", "PARCELS"},
      {false, u"OWNER.PARCELS", "OWNER.PARCELS"},
      {true, u"OWNER.", "OWNER."},  // an empty table part gives the full name
  };
  for (const auto& c : cases) {
    // The third argument decides whether the workspace can parse names. With false,
    // "OWNER.PARCELS" has to come back unsplit.
    auto ws = orvane::com::make_object<FakeWorkspace>(halvexWorkspaceTypeRemoteDatabase, u"conn", c.syntax);
    FakeTable* table = ws->add(c.name, halvexDatasetTypeTable, {{u"OBJECTID", halvexFieldTypeOID}});
    EXPECT_EQ(to_utf8(utils::get_table_short_name(table)), c.expected) << to_utf8(c.name);
    EXPECT_EQ(to_utf8(utils::get_table_name(table)), to_utf8(c.name));
  }
  // A null table returns before any platform call, which is why the line check below still expects
  // no output.
  EXPECT_TRUE(utils::get_table_short_name(nullptr).empty());
  EXPECT_TRUE(lines().empty());
}

TEST_F(AoUtils, OidFieldName) {
  auto ws = orvane::com::make_object<FakeWorkspace>(halvexWorkspaceTypeLocalDatabase, u"/d/x.gdb");
  FakeTable* with =
      ws->add(u"A", halvexDatasetTypeTable, {{u"NAME", halvexFieldTypeString}, {u"OID", halvexFieldTypeOID}});
  FakeTable* without = ws->add(u"B", halvexDatasetTypeTable, {{u"NAME", halvexFieldTypeString}});
  EXPECT_EQ(to_utf8(utils::get_table_oid_field_name(with)), "OID");
  // HasOID is false for this table, so the helper returns before it asks for the field name.
  EXPECT_EQ(to_utf8(utils::get_table_oid_field_name(without)), "");
  EXPECT_TRUE(lines().empty()) << "no OID field is no failure";
}

TEST_F(AoUtils, FailingCallWritesOneLineAndGivesAnEmptyResult) {
  auto ws = orvane::com::make_object<FakeWorkspace>(halvexWorkspaceTypeLocalDatabase, u"/d/x.gdb");
  FakeTable* table = ws->add(u"ROADS", halvexDatasetTypeTable, {{u"OBJECTID", halvexFieldTypeOID}});
  // Faults are keyed by the property name without "get_"; this one makes the dataset's
  // get_Workspace return the given HRESULT.
  table->faults["Workspace"] = DRAV_HR(0x80041202);
  // The cast chooses the ITable route to the IUnknown pointer that the helper takes.
  EXPECT_FALSE(utils::get_table_workspace(static_cast<ITable*>(table)));
  const auto traced = lines();
  ASSERT_EQ(traced.size(), 1u);
  // Only the text before the number is matched, so moving code within ao_utils.cpp does not break
  // the test.
  EXPECT_TRUE(traced[0].starts_with(">>> Function .\\sources\\ao_utils::utils::get_table_workspace failed in line "))
      << traced[0];

  orvane::os::clear_debug_output();
  // The Workspace fault is still set, but reading the OID field name never asks for the workspace.
  // The single line expected below therefore comes from HasOID alone.
  table->faults["HasOID"] = DRAV_HR(0x800415A0);
  EXPECT_EQ(to_utf8(utils::get_table_oid_field_name(table)), "");
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_TRUE(lines()[0].starts_with(">>> Function .\\sources\\ao_utils::utils::get_table_oid_field_name failed"));

  // An object that is no dataset has no workspace, and that is no failure.
  orvane::os::clear_debug_output();
  auto field = orvane::com::make_object<FakeField>(u"F", halvexFieldTypeString);
  // The query for IDataset finds no such interface and the helper returns before its first checked
  // call.
  EXPECT_FALSE(utils::get_table_workspace(field.get()));
  EXPECT_TRUE(lines().empty());
}

TEST_F(AoUtils, TextFieldNamesAreAllOrNothing) {
  auto ws = orvane::com::make_object<FakeWorkspace>(halvexWorkspaceTypeLocalDatabase, u"/d/x.gdb");
  FakeTable* table = ws->add(u"T", halvexDatasetTypeTable,
                             {{u"OBJECTID", halvexFieldTypeOID},
                              {u"NAME", halvexFieldTypeString},
                              {u"W", halvexFieldTypeDouble},
                              {u"CODE", halvexFieldTypeString}});
  // The stale entry shows that the list is replaced and not appended to: two names are expected,
  // not three.
  std::vector<utils::wide_string> names{u"stale"};
  utils::get_table_text_field_names(table, names);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(to_utf8(names[0]), "NAME");
  EXPECT_EQ(to_utf8(names[1]), "CODE");

  // The list still holds NAME and CODE here. The second call has to drop them although it fails
  // before reading any field.
  table->faults["FieldCount"] = E_FAIL;
  utils::get_table_text_field_names(table, names);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(lines().size(), 1u);
}

// Only remote database paths are shortened: to the last component, or to the last two when the
// folder ends in ".gds" in either case. The file system row holds a ".gds" folder too and must
// stay whole.
TEST_F(AoUtils, WorkspacePath) {
  struct Case {
    halvexWorkspaceType kind;
    std::u16string path;
    std::string expected;
  } cases[] = {
      {halvexWorkspaceTypeRemoteDatabase, u"a\\b.gds\\office.conn", "b.gds\\office.conn"},
      {halvexWorkspaceTypeRemoteDatabase, u"a\\B.GDS\\office.conn", "B.GDS\\office.conn"},
      {halvexWorkspaceTypeRemoteDatabase, u"b.gds\\office.conn", "b.gds\\office.conn"},
      {halvexWorkspaceTypeRemoteDatabase, u"a\\b\\office.conn", "office.conn"},
      {halvexWorkspaceTypeRemoteDatabase, u"office.conn", "office.conn"},
      {halvexWorkspaceTypeFileSystem, u"a\\b.gds\\shapes", "a\\b.gds\\shapes"},
      {halvexWorkspaceTypeLocalDatabase, u"/data/x.gdb", "/data/x.gdb"},
  };
  for (const auto& c : cases) {
    auto ws = orvane::com::make_object<FakeWorkspace>(c.kind, c.path);
    EXPECT_EQ(to_utf8(utils::get_workspace_path(ws.get())), c.expected) << to_utf8(c.path);
  }
  EXPECT_TRUE(utils::get_workspace_path(nullptr).empty());
}

TEST_F(AoUtils, UserTableNameAndOpening) {
  auto ws = orvane::com::make_object<FakeWorkspace>(halvexWorkspaceTypeRemoteDatabase, u"conn");
  ws->add(u"A.ROADS", halvexDatasetTypeTable, {{u"OBJECTID", halvexFieldTypeOID}});
  ws->add(u"B.ROADS", halvexDatasetTypeFeatureClass, {{u"OBJECTID", halvexFieldTypeOID}});
  ws->add(u"B.RIVERS", halvexDatasetTypeTable, {{u"OBJECTID", halvexFieldTypeOID}});
  // Lower case on purpose: owner "B" matches only if the comparison ignores case. A.ROADS is
  // listed first, so getting B.ROADS also shows that the user's own table wins over the first
  // match.
  ws->user = u"b";
  EXPECT_EQ(to_utf8(utils::find_user_table_name(ws.get(), utils::wide_string(u"roads"))), "B.ROADS");
  ws->user = u"c";
  // User "c" owns no ROADS, so the first match in listing order is the fallback.
  EXPECT_EQ(to_utf8(utils::find_user_table_name(ws.get(), utils::wide_string(u"roads"))), "A.ROADS");
  EXPECT_EQ(to_utf8(utils::find_user_table_name(ws.get(), utils::wide_string(u"lakes"))), "");

  auto files = orvane::com::make_object<FakeWorkspace>(halvexWorkspaceTypeFileSystem, u"/shapes");
  // Outside a remote database the name is returned as given, with no lookup; this workspace holds
  // no datasets at all.
  EXPECT_EQ(to_utf8(utils::find_user_table_name(files.get(), utils::wide_string(u"roads"))), "roads");

  // A name that matches no dataset opens nothing and writes no line.
  ws->user = u"A";
  EXPECT_TRUE(utils::open_table(ws.get(), u"ROADS"));
  EXPECT_FALSE(utils::open_table(ws.get(), u"LAKES"));
  EXPECT_TRUE(lines().empty());

  std::vector<utils::wide_string> names;
  utils::get_table_names(ws.get(), names);
  // B.ROADS is a feature class and the listing asks for tables only, which leaves A.ROADS and
  // B.RIVERS.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(to_utf8(names[1]), "B.RIVERS");
}

}  // namespace
}  // namespace drav::core::testing
