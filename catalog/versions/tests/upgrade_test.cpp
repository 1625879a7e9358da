// The table upgrades of the three managers on both backends: Compare and
// Upgrade by the recorded version, the audit columns, and the entry type
// table's migration from per-class to per-class-version rows, which lands
// whole or not at all and is recorded only after it succeeded.
#include <gtest/gtest.h>

#include <algorithm>

#include <drav/core/CDRAVUtils.h>
#include <orvane/com/testing.h>

#include "drav/catalog/versions/PCatEntryTypeManager.h"
#include "versions_fixture.h"

namespace drav::catalog::testing {
namespace {

namespace gdbt = orvane::geodatabase::testing;
using drav::cdb::testing::TestColumn;

// Lays out PCAT_ENTRYTYPE, PCAT_CLASSVERSION and MT_MASKINGRULE as they were before the upgrade,
// runs the managers' ICDBUpgrade on them, and checks columns, rows and the version recorded in the
// registry. Old rows are inserted by plain SQL, without going through the managers. The entry type
// upgrade matches the two PCAT tables on CLASSID, turns that column into ClassVersionId, adds the
// audit columns and writes its record last. The failure tests stop this path at different points
// and look at what is left for the next run.
constexpr const char* kTopo = "{0000C1A5-0000-0000-0000-000000000001}";
constexpr const char* kSea = "{0000C1A5-0000-0000-0000-000000000002}";

// Tables of the earlier layout: no audit columns, entry types by CLASSID.
class UpgradeTest : public drav::cdb::testing::OnBothBackends<VersionsFixture> {
 protected:
  // The last argument given for each table is false and leaves out the audit columns; the upgrade
  // tests rely on their absence at the start.
  void make_tables() override {
    const std::vector<TestColumn> named = {
        {u"NAME", halvexFieldTypeString}, {u"ALIAS", halvexFieldTypeString}, {u"DESCRIPTION", halvexFieldTypeString}};
    std::vector<TestColumn> types = named;
    types.push_back({u"ENTRYLEVEL", halvexFieldTypeInteger});
    // 38 is the length of a GUID text with its braces, such as kTopo: 32 digits, 4 hyphens and 2
    // braces.
    types.push_back({u"CLASSID", halvexFieldTypeString, 38});
    drav::cdb::testing::create_stored_table(workspace(), u"PCAT_ENTRYTYPE", types, false);
    if (with_version_table_)
      drav::cdb::testing::create_stored_table(workspace(), u"PCAT_CLASSVERSION",
                                              {{u"MAJOR", halvexFieldTypeInteger},
                                               {u"MINOR", halvexFieldTypeInteger},
                                               {u"EDITION", halvexFieldTypeInteger},
                                               {u"REVISION", halvexFieldTypeInteger},
                                               {u"VERSIONDATE", halvexFieldTypeString},
                                               {u"VERSIONCOMMENT", halvexFieldTypeString},
                                               {u"CLASSID", halvexFieldTypeString, 38}},
                                              false);
    std::vector<TestColumn> rules = named;
    for (const char16_t* text : {u"INPUTLAYER", u"OUTPUTLAYER", u"MASKTYPE", u"TRANSFERATTRIBUTES"})
      rules.push_back({text, halvexFieldTypeString});
    rules.push_back({u"MARGIN", halvexFieldTypeDouble});
    rules.push_back({u"MARGINUNITS", halvexFieldTypeInteger});
    rules.push_back({u"PLACEDANNOONLY", halvexFieldTypeSmallInteger});
    rules.push_back({u"CLASSVERSIONID", halvexFieldTypeString, 38});
    drav::cdb::testing::create_stored_table(workspace(), u"MT_MASKINGRULE", rules, false);
  }

  // The index starts at -1, which is also what an absent field leaves, so a table that does not
  // open reads as having no such field. The failed EXPECT then tells the two apart.
  bool has_field(const char16_t* table, const char16_t* field) {
    ComPtr<ITable> t;
    EXPECT_HR_OK(CDRAVUtils::Workspace_OpenTable(workspace(), Bstr(table), t.put()));
    LONG index = -1;
    if (t) {
      EXPECT_HR_OK(t->FindField(Bstr(field), &index));
    }
    return index >= 0;
  }
  // A tool without a record is no error: the call succeeds, the pointer stays null and the answer
  // is "none".
  std::string record_of(REFCLSID tool) {
    ComPtr<ICDBToolVersion> record;
    EXPECT_HR_OK(drav::cdb::GetOwnToolVersion(tool, environment()->registry(), record.put()));
    if (!record) return "none";
    Bstr text;
    EXPECT_HR_OK(record->GetVersionString(text.put()));
    return text.utf8();
  }
  void set_record(REFCLSID tool, tagCDBVersionData version) {
    ComPtr<IUID> uid;
    ASSERT_HR_OK(drav::cdb::uid_of_guid(tool, uid));
    ASSERT_HR_OK(environment()->registry()->UpdateToolVersion(uid.get(), version));
  }
  // Runs on the given workspace or, without one, on the fixture's, but always with the fixture's
  // registry. The error value starts as cdbUEUnknown, so a successful upgrade has to write
  // cdbUENone itself, and a failed one must not.
  HRESULT upgrade(ICDBUpgrade* upgrade, IWorkspace* on = nullptr) {
    cdbUpgradeError error = cdbUEUnknown;
    HRESULT hr = upgrade->Upgrade(on ? on : workspace(), environment()->registry(), VARIANT_TRUE, nullptr, &error);
    EXPECT_EQ(error, SUCCEEDED(hr) ? cdbUENone : cdbUEUnknown);
    return hr;
  }
  // The result starts as cdbVOCDifferent, which no test here expects, so a Compare that writes
  // nothing is noticed. The 77 is an arbitrary mark that shows whether the count was touched.
  cdbVOCompare compare(ICDBUpgrade* upgrade) {
    cdbVOCompare result = cdbVOCDifferent;
    UINT count = 77;
    EXPECT_HR_OK(upgrade->Compare(workspace(), environment()->registry(), VARIANT_TRUE, &count, &result));
    EXPECT_EQ(count, 77u) << "the count is left alone";
    return result;
  }
  void insert_version(const char* gfid, const char* of_class) {
    sql_exec(std::string("INSERT INTO PCAT_CLASSVERSION (GFID, MAJOR, MINOR, EDITION, REVISION, CLASSID) VALUES ('") +
             gfid + "', 1, 0, 0, 0, '" + of_class + "')");
  }
  // A null class is written as SQL NULL and not as an empty text, which gives a type that belongs
  // to no class.
  void insert_type(const char* gfid, const char* name, int level, const char* of_class) {
    sql_exec(std::string("INSERT INTO PCAT_ENTRYTYPE (GFID, NAME, ALIAS, DESCRIPTION, ENTRYLEVEL, CLASSID) VALUES ('") +
             gfid + "', '" + name + "', 'alias', 'about', " + std::to_string(level) + ", " +
             (of_class ? "'" + std::string(of_class) + "'" : std::string("NULL")) + ")");
  }
  ComPtr<ICDBUpgrade> types_upgrade() { return ComPtr<ICDBUpgrade>(c_.types); }

  // Read while the tables are made, so a derived fixture has to change it before SetUp runs.
  bool with_version_table_ = true;
};
DRAV_INSTANTIATE_ON_BOTH_BACKENDS(UpgradeTest);

// What each recorded version leads to, for the three managers: only a table
// without any record gets the audit columns; an older record is rewritten;
// an equal or newer one is left alone.
TEST_P(UpgradeTest, CompareAndUpgradeByTheRecordedVersion) {
  struct Manager {
    ComPtr<ICDBUpgrade> upgrade;
    const CLSID& tool;
    const char16_t* table;
  } managers[] = {{ComPtr<ICDBUpgrade>(c_.versions), CLSID_PCatClassVersionManager, u"PCAT_CLASSVERSION"},
                  {ComPtr<ICDBUpgrade>(c_.types), CLSID_PCatEntryTypeManager, u"PCAT_ENTRYTYPE"},
                  {ComPtr<ICDBUpgrade>(c_.rules), CLSID_MTMaskingRuleManager, u"MT_MASKINGRULE"}};
  for (Manager& m : managers) {
    const std::string name = orvane::com::to_utf8(m.table);
    EXPECT_EQ(compare(m.upgrade.get()), cdbVOCOlder) << name << ": no record";
    // Makes sure the audit columns found after the upgrade were added by it.
    EXPECT_FALSE(has_field(m.table, u"LAST_MOD")) << name;
    ASSERT_HR_OK(upgrade(m.upgrade.get())) << name;
    for (const char16_t* audit : {u"CREATOR", u"CREATION_DATE", u"EDITOR", u"LAST_MOD"})
      EXPECT_TRUE(has_field(m.table, audit)) << name;
    EXPECT_EQ(record_of(m.tool), "9.3.0.1398") << name;
    EXPECT_EQ(compare(m.upgrade.get()), cdbVOCEqual) << name;

    struct Case {
      tagCDBVersionData recorded;
      cdbVOCompare compared;
      const char* after;
    } cases[] = {{{92, 640, 2, 0}, cdbVOCOlder, "9.3.0.1398"},
                 {{92, 640, 3, 0}, cdbVOCOlder, "9.3.0.1398"},
                 {{9, 3, 0, 1397}, cdbVOCOlder, "9.3.0.1398"},
                 {{9, 3, 0, 1398}, cdbVOCEqual, "9.3.0.1398"},
                 {{92, 640, 1, 0}, cdbVOCNewer, "92.640.1.0"}};
    for (const Case& c : cases) {
      // The cases share one record per tool, and each overwrites what the case before it left.
      set_record(m.tool, c.recorded);
      const std::string what = name + " " + orvane::com::to_utf8(drav::cdb::version_text(c.recorded));
      EXPECT_EQ(compare(m.upgrade.get()), c.compared) << what;
      ASSERT_HR_OK(upgrade(m.upgrade.get())) << what;
      EXPECT_EQ(record_of(m.tool), c.after) << what;
    }
  }
}

TEST_P(UpgradeTest, ArgumentErrors) {
  for (ComPtr<ICDBUpgrade> u :
       {ComPtr<ICDBUpgrade>(c_.versions), ComPtr<ICDBUpgrade>(c_.types), ComPtr<ICDBUpgrade>(c_.rules)}) {
    cdbVOCompare result{};
    cdbUpgradeError error{};
    // The registry and the output are both null here; the registry is the one reported.
    EXPECT_ERROR_INFO(DISP_E_EXCEPTION, u->Compare(workspace(), nullptr, VARIANT_TRUE, nullptr, nullptr),
                      u"Input tool version manager is Null");
    EXPECT_ERROR_INFO(DISP_E_EXCEPTION,
                      u->Compare(workspace(), environment()->registry(), VARIANT_TRUE, nullptr, nullptr),
                      u"Output enumeration is Null");
    EXPECT_ERROR_INFO(DISP_E_EXCEPTION, u->Upgrade(workspace(), nullptr, VARIANT_TRUE, nullptr, &error),
                      u"Input tool version manager is Null");
    // For a null output Upgrade answers E_POINTER, while Compare answers DISP_E_EXCEPTION with the
    // same text.
    EXPECT_ERROR_INFO(E_POINTER, u->Upgrade(workspace(), environment()->registry(), VARIANT_TRUE, nullptr, nullptr),
                      u"Output enumeration is Null");
    (void)result;
  }
}

// Each entry type of a class is bound to each version of the class: the
// row itself to one, a copy with a new GFID to each further one; a type of
// a class without versions, and one without a class, keep their values.
TEST_P(UpgradeTest, EntryTypesMoveToTheVersionsOfTheirClass) {
  const char* versions[] = {"{0000AAAA-0000-0000-0000-000000000001}", "{0000AAAA-0000-0000-0000-000000000002}",
                            "{0000AAAA-0000-0000-0000-000000000003}"};
  for (const char* v : versions) insert_version(v, kTopo);
  // Sheet has three versions to go to and ends as three rows; Chart's class has no versions and
  // Nowhere has no class, so each stays one row. That makes the 3 + 1 + 1 = 5 rows expected below.
  insert_type("{0000EEEE-0000-0000-0000-000000000001}", "Sheet", pcatELSeries, kTopo);
  insert_type("{0000EEEE-0000-0000-0000-000000000002}", "Chart", pcatELProduct, kSea);
  insert_type("{0000EEEE-0000-0000-0000-000000000003}", "Nowhere", pcatELInstance, nullptr);

  ASSERT_HR_OK(upgrade(types_upgrade().get()));
  EXPECT_FALSE(has_field(u"PCAT_ENTRYTYPE", u"CLASSID"));
  EXPECT_TRUE(has_field(u"PCAT_ENTRYTYPE", u"ClassVersionId"));
  EXPECT_TRUE(has_field(u"PCAT_ENTRYTYPE", u"LAST_MOD"));
  EXPECT_EQ(record_of(CLSID_PCatEntryTypeManager), "9.3.0.1398");

  auto rows = sql_rows("PCAT_ENTRYTYPE", "GFID, NAME, ALIAS, DESCRIPTION, ENTRYLEVEL, CLASSVERSIONID");
  std::vector<std::string> sheet_versions;
  int sheets_keeping_their_gfid = 0;
  for (const auto& r : rows) {
    if (r[1] != "Sheet") continue;
    // A copy must carry the other columns along; "3" is pcatELSeries as the column holds it.
    EXPECT_EQ((std::vector<std::string>{r[2], r[3], r[4]}), (std::vector<std::string>{"alias", "about", "3"}));
    sheet_versions.push_back(r[5]);
    if (r[0] == "{0000EEEE-0000-0000-0000-000000000001}") ++sheets_keeping_their_gfid;
  }
  // Which version the original row gets is not laid down, so the ids are sorted before the
  // comparison, and the GFID check counts one original without asking where it went.
  std::sort(sheet_versions.begin(), sheet_versions.end());
  EXPECT_EQ(sheet_versions, (std::vector<std::string>(std::begin(versions), std::end(versions))));
  EXPECT_EQ(sheets_keeping_their_gfid, 1);
  ASSERT_EQ(rows.size(), 5u);
  for (const auto& r : rows) {
    if (r[1] == "Chart") {
      // The column is renamed for the whole table, so an unbound row now has a class id under
      // ClassVersionId. Code reading the column cannot take each value to be the id of a version.
      EXPECT_EQ(r[5], kSea) << "no versions: the class's key stays";
    } else if (r[1] == "Nowhere") {
      EXPECT_EQ(r[5], "<null>");
    }
  }

  // A second run finds nothing to do: the record says so.
  ASSERT_HR_OK(upgrade(types_upgrade().get()));
  // Had the binding run again, the number of rows could have grown.
  EXPECT_EQ(sql_rows("PCAT_ENTRYTYPE", "GFID").size(), 5u);
}

// A failure part way through the binding leaves the table as it was and
// writes no record; the next upgrade does the whole work.
TEST_P(UpgradeTest, AMigrationThatFailsPartWayLosesNothing) {
  insert_version("{0000AAAA-0000-0000-0000-000000000001}", kTopo);
  insert_version("{0000AAAA-0000-0000-0000-000000000002}", kTopo);
  insert_type("{0000EEEE-0000-0000-0000-000000000001}", "First", pcatELSeries, kTopo);
  insert_type("{0000EEEE-0000-0000-0000-000000000002}", "Second", pcatELSeries, kTopo);
  const auto before = sql_rows("PCAT_ENTRYTYPE", "GFID, NAME, CLASSID");

  auto plan = std::make_shared<gdbt::FaultPlan>();
  ComPtr<drav::cdb::testing::TestEnvironment> env = faulty(plan);
  // The fixture's list holds a reference too, so the environment lives on after this local pointer
  // is gone.
  other_envs_.push_back(env);
  ComPtr<IWorkspace> wrapped;
  ASSERT_HR_OK(env->get_Workspace(wrapped.put()));
  // By this point the first type has been dealt with, so an unchanged table shows that finished
  // work was undone and not merely that nothing had begun.
  plan->fail(gdbt::Call::store, E_FAIL, 3);  // the second type's copy
  // The fault sits in the wrapped workspace alone. The registry is the usual one, so the "none"
  // below is read from where a record would have been written.
  EXPECT_HR(E_FAIL, upgrade(types_upgrade().get(), wrapped.get()));
  // The query names CLASSID, so it also needs the old column to be in place.
  EXPECT_EQ(sql_rows("PCAT_ENTRYTYPE", "GFID, NAME, CLASSID"), before) << "no row bound, no copy made";
  EXPECT_FALSE(has_field(u"PCAT_ENTRYTYPE", u"ClassVersionId"));
  EXPECT_EQ(record_of(CLSID_PCatEntryTypeManager), "none");

  // The same upgrade on the plain workspace: two types times two versions give 4 rows.
  ASSERT_HR_OK(upgrade(types_upgrade().get()));
  EXPECT_EQ(sql_rows("PCAT_ENTRYTYPE", "GFID").size(), 4u);
  EXPECT_EQ(record_of(CLSID_PCatEntryTypeManager), "9.3.0.1398");
}

// A failure after the binding (the audit columns) leaves bound rows that a
// repeated upgrade does not bind twice.
TEST_P(UpgradeTest, ARepeatedMigrationBindsNothingTwice) {
  insert_version("{0000AAAA-0000-0000-0000-000000000001}", kTopo);
  insert_version("{0000AAAA-0000-0000-0000-000000000002}", kTopo);
  insert_type("{0000EEEE-0000-0000-0000-000000000001}", "Sheet", pcatELSeries, kTopo);
  // ICDBUpgrade offers the whole upgrade only, so the manager is made directly to run the
  // migration step by itself. This leaves the table as an upgrade does that stopped after the
  // binding: rows bound, nothing recorded.
  ComPtr<CPCatEntryTypeManager> direct = orvane::com::make_object<CPCatEntryTypeManager>();
  ASSERT_HR_OK(direct->Initialize(environment()));
  ASSERT_HR_OK(direct->MigrateToClassVersions(workspace()));
  ASSERT_HR_OK(direct->MigrateToClassVersions(workspace())) << "CLASSID is gone: nothing to bind";
  // One type times two versions; the second call added no copies.
  EXPECT_EQ(sql_rows("PCAT_ENTRYTYPE", "GFID").size(), 2u);
  EXPECT_EQ(record_of(CLSID_PCatEntryTypeManager), "none") << "the step alone records nothing";

  // The migrated table serves the entry type manager.
  ComPtr<IPCatClass> topo = add_class(u"TOPO");
  // The added class is entered again under kTopo, the id in the inserted version rows, so that
  // those versions can find their class.
  c_.classes->classes.clear();
  c_.classes->classes[orvane::com::to_u16(kTopo)] = topo;
  ComPtr<IPCatClassVersion> v;
  // Either version would do, since one Sheet row is bound to each, whether it is the original or
  // the copy.
  ASSERT_HR(S_OK, c_.versions->GetClassVersion(uid_of("{0000AAAA-0000-0000-0000-000000000002}").get(), v.put()));
  ComPtr<IPCatEntryTypeCollection> related;
  ASSERT_HR_OK(c_.types->GetRelatedEntryTypes(v.get(), related.put()));
  EXPECT_EQ(names_in(related.get()), std::vector<std::string>{"Sheet"});
}

// The column has to change even when there are no rows to bind; otherwise an empty table would be
// recorded as upgraded while still in the old layout.
TEST_P(UpgradeTest, AnEmptyTableIsRenamedAndRecorded) {
  ASSERT_HR_OK(upgrade(types_upgrade().get()));
  EXPECT_FALSE(has_field(u"PCAT_ENTRYTYPE", u"CLASSID"));
  EXPECT_TRUE(has_field(u"PCAT_ENTRYTYPE", u"ClassVersionId"));
  EXPECT_TRUE(has_field(u"PCAT_ENTRYTYPE", u"CREATOR"));
  EXPECT_EQ(record_of(CLSID_PCatEntryTypeManager), "9.3.0.1398");
}

class UpgradeWithoutVersionsTest : public UpgradeTest {
 protected:
  // The flag is cleared first because the base SetUp makes the tables; set afterwards, it would
  // come too late to keep PCAT_CLASSVERSION out.
  void SetUp() override {
    with_version_table_ = false;
    UpgradeTest::SetUp();
  }
};
DRAV_INSTANTIATE_ON_BOTH_BACKENDS(UpgradeWithoutVersionsTest);

TEST_P(UpgradeWithoutVersionsTest, NoVersionTableChangesNothing) {
  insert_type("{0000EEEE-0000-0000-0000-000000000001}", "Sheet", pcatELSeries, kTopo);
  // The code is whatever the search for the missing table returns, so the test asks only that the
  // upgrade fails.
  EXPECT_TRUE(FAILED(upgrade(types_upgrade().get()))) << "the lookup's failure";
  // With the old column in place and no record written, the upgrade can be run again once a
  // version table exists.
  EXPECT_TRUE(has_field(u"PCAT_ENTRYTYPE", u"CLASSID"));
  EXPECT_FALSE(has_field(u"PCAT_ENTRYTYPE", u"ClassVersionId"));
  EXPECT_EQ(record_of(CLSID_PCatEntryTypeManager), "none");
}

TEST_P(UpgradeTest, RenameFieldsArguments) {
  const std::vector<std::u16string> one = {u"ClassId"}, two = {u"A", u"B"};
  // Old and new names are paired by position, so lists of different lengths are refused.
  EXPECT_HR(E_INVALIDARG, RenameFields(workspace(), Bstr(u"PCAT_ENTRYTYPE"), VARIANT_FALSE, one, two, VARIANT_TRUE));
  EXPECT_HR(E_POINTER, RenameFields(nullptr, Bstr(u"PCAT_ENTRYTYPE"), VARIANT_FALSE, one, one, VARIANT_TRUE));
  EXPECT_HR(E_INVALIDARG, RenameFields(workspace(), nullptr, VARIANT_FALSE, one, one, VARIANT_TRUE));
  // A missing table gives S_FALSE and a missing field S_OK. Neither is a failure, so a caller
  // testing with SUCCEEDED goes on in both cases.
  EXPECT_HR(S_FALSE, RenameFields(workspace(), Bstr(u"NO_SUCH_TABLE"), VARIANT_FALSE, one, one, VARIANT_TRUE));
  EXPECT_HR(S_OK, RenameFields(workspace(), Bstr(u"PCAT_ENTRYTYPE"), VARIANT_FALSE, {u"NOT_THERE"}, {u"STILL_NOT"},
                               VARIANT_TRUE));
  EXPECT_FALSE(has_field(u"PCAT_ENTRYTYPE", u"STILL_NOT"));
  // The two names differ only in case and mean the same column. A rename that added the new name
  // and then dropped the old one would lose it.
  EXPECT_HR(S_OK,
            RenameFields(workspace(), Bstr(u"PCAT_ENTRYTYPE"), VARIANT_FALSE, {u"ClassId"}, {u"CLASSID"}, VARIANT_TRUE))
      << "a rename to the same name keeps the column";
  EXPECT_TRUE(has_field(u"PCAT_ENTRYTYPE", u"CLASSID"));
}

}  // namespace
}  // namespace drav::catalog::testing
