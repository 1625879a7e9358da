// Stored database records and their manager: columns both ways, counts of
// records and of their files, the recount and clean-up, a connection's
// password kept out of the library, and the upgrade steps by version.
#include <algorithm>
#include <optional>

#include <drav/testing/aggregation.h>
#include <drav/testing/error_info.h>
#include <orvane/com/factory.h>
#include <orvane/system/factory.h>
#include <orvane/geodatabase/interfaces/rows.h>

#include "databases_fixture.h"

namespace drav::databases::testing {
namespace {

LONG refs_of(IUnknown* record) {
  ComPtr<ICDBReferencedObject> counted{ComPtr<IUnknown>(record)};
  // A value no test expects, so a call that succeeds without writing a count shows up; -1 would
  // not do, since a null count loads as -1.
  LONG n = -99;
  EXPECT_HR_OK(counted->get_ReferenceCount(&n));
  return n;
}

class DatabasesTest : public OnBothBackends<DatabasesFixture> {
 protected:
  // The record is not in the table until the test calls Store().
  ComPtr<ICKBDatabase> create(const char16_t* name, ckbConnectionType type, ICKBFile* file = nullptr,
                              IPropertySet* connection = nullptr) {
    ComPtr<ICKBDatabase> record;
    EXPECT_HR_OK(databases()->CreateDatabase(Bstr(name), nullptr, type, connection, file, record.put()));
    return record;
  }
  // The record as another manager loads it from the table.
  ComPtr<ICKBDatabase> reload(ICKBDatabase* record) {
    // A manager of its own reads the row from the table, where databases() could answer with the
    // record it already holds.
    ComPtr<CCKBDatabaseManager> fresh = make_object<CCKBDatabaseManager>();
    EXPECT_HR_OK(fresh->Initialize(environment()));
    ComPtr<IUID> id;
    record->get_ID(id.put());
    ComPtr<ICKBDatabase> loaded;
    EXPECT_HR(S_OK, fresh->GetDatabase(id.get(), loaded.put()));
    // Kept until TearDown, so the loaded record still has its manager while the test uses it.
    managers_.push_back(fresh);
    return loaded;
  }
  void TearDown() override {
    // The extra managers were initialised on the fixture's environment, so they go before the base
    // class takes that down.
    managers_.clear();
    DatabasesFixture::TearDown();
  }
  std::vector<ComPtr<CCKBDatabaseManager>> managers_;
};

DRAV_INSTANTIATE_ON_BOTH_BACKENDS(DatabasesTest);

// Writes two records and checks the raw columns by SQL, then loads one through a second manager,
// once as stored and once after its row was given values that cannot be resolved.
TEST_P(DatabasesTest, ColumnsRoundTripAndOddValuesLoadAsSpecified) {
  ComPtr<MemoryFile> file = files()->add(u"plan.mdb", "x");
  ComPtr<IPropertySet> empty;
  ASSERT_HR_OK(orvane::system::create_property_set(empty.put()));
  ComPtr<ICKBDatabase> a = create(u"A", ckbCTFileGDB, file.get(), empty.get());
  ComPtr<ICKBDatabase> b = create(u"B", static_cast<ckbConnectionType>(6));  // kept without a range check
  ASSERT_HR_OK(databases()->Store());
  std::map<std::string, std::vector<std::string>> rows;
  // Keyed by NAME, so the comparison does not depend on row order.
  for (auto& row : sql_rows("CKB_DATABASE", "NAME, DATABASETYPE, CONNECTIONINFO IS NULL"))
    rows[row[0]] = {row[1], row[2]};
  // A was stored with type 2 and a connection stream (IS NULL gives 0); B kept its type 6 and,
  // having no connection, a null column (1).
  EXPECT_EQ(rows, (std::map<std::string, std::vector<std::string>>{{"A", {"2", "0"}}, {"B", {"6", "1"}}}));
  ComPtr<ICKBDatabase> loaded = reload(a.get());
  ComPtr<ICKBFile> back;
  ASSERT_HR_OK(loaded->get_Database(back.put()));
  // The pointers are equal because the new manager finds the file through the same file manager,
  // by the stored FILEID.
  EXPECT_EQ(back.get(), static_cast<ICKBFile*>(file.get()));
  ComPtr<IPropertySet> info;
  ASSERT_HR_OK(loaded->get_ConnectionInfo(info.put()));
  EXPECT_TRUE(info);  // an empty set is written as a stream, not as null

  // A file that is gone, a type that is no 32-bit integer (null), a null count.
  sql_exec("UPDATE CKB_DATABASE SET FILEID = '{00000000-0000-0000-0000-000000000001}', DATABASETYPE = NULL, "
           "REFCOUNT = NULL");
  loaded = reload(a.get());
  ASSERT_TRUE(loaded);
  // `back` still held the file from the first load, so its being null afterwards shows that the
  // getter succeeds and writes null for an ID that no file has.
  ASSERT_HR_OK(loaded->get_Database(back.put()));
  EXPECT_FALSE(back);
  // Preset to a type other than the expected one, so the result must come from the getter: a null
  // column loads as ckbCTPersonalGDB.
  ckbConnectionType type = ckbCTEnterpriseKDX;
  ASSERT_HR_OK(loaded->get_DatabaseType(&type));
  EXPECT_EQ(type, ckbCTPersonalGDB);
  EXPECT_EQ(refs_of(loaded.get()), -1);
  EXPECT_ERROR_INFO(E_POINTER, loaded->get_DatabaseType(nullptr), u"The input pointer is NULL",
                    u"OndrelCOM.CKBDatabase", ICKBDatabase::iid);
}

// The property is set as "Password" and read back as "PASSWORD", so the test also covers a name
// that is not written in capitals.
TEST_P(DatabasesTest, APasswordNeverReachesTheTable) {
  ComPtr<IPropertySet> connection;
  ASSERT_HR_OK(orvane::system::create_property_set(connection.put()));
  connection->SetProperty(Bstr(u"SERVER"), Variant(Bstr(u"db1")));
  connection->SetProperty(Bstr(u"Password"), Variant(Bstr(u"s3cret-word")));
  ComPtr<ICKBDatabase> record = create(u"Shared", ckbCTEnterpriseKDX, nullptr, connection.get());
  ASSERT_HR_OK(databases()->Store());
  const std::string stored = column("CKB_DATABASE", sql_hex("CONNECTIONINFO")).at(0);
  std::string secret_hex;
  // Builds the bytes the text would have as little-endian UTF-16 in hex: 's' is 0x73 and gives
  // "7300". The high byte can be a fixed "00" because the characters are all below 0x100.
  for (char16_t c : std::u16string(u"s3cret-word")) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X00", static_cast<unsigned>(c));
    secret_hex += buf;
  }
  EXPECT_EQ(stored.find(secret_hex), std::string::npos);
  ComPtr<IPropertySet> back;
  // SERVER must survive the round trip, which shows that the password alone was taken out and not
  // the whole set dropped.
  ASSERT_HR_OK(reload(record.get())->get_ConnectionInfo(back.put()));
  Variant server;
  ASSERT_HR_OK(back->GetProperty(Bstr(u"SERVER"), server.put()));
  EXPECT_EQ(orvane::com::bstr_view(server.get()->bstrVal), u"db1");
  // The caller's own set keeps what it was given.
  Variant password;
  ASSERT_HR_OK(connection->GetProperty(Bstr(u"PASSWORD"), password.put()));
  EXPECT_EQ(password.vt(), VT_BSTR);
}

// Follows two counts with different timing: the file's count changes, and its manager stores, as
// soon as a record takes the file, while a record's own count reaches the table with Store().
TEST_P(DatabasesTest, FileCountsMoveAtOnceAndRecordCountsAtStore) {
  ComPtr<MemoryFile> file = files()->add(u"plan.mdb", "x");
  ComPtr<ICKBDatabase> record = create(u"A", ckbCTPersonalGDB, file.get());
  EXPECT_EQ(file->references, 1);
  EXPECT_EQ(files()->stores, 1);
  ASSERT_HR_OK(databases()->Cancel());  // drops the record, not the file's count
  EXPECT_EQ(file->references, 1);
  ComPtr<ICKBDatabaseCollection> all;
  ASSERT_HR_OK(databases()->GetAll(all.put()));
  LONG count = -1;
  all->get_Count(&count);
  EXPECT_EQ(count, 0);

  // The file's count goes from 1 to 2 here, as the cancelled record A left its reference behind.
  record = create(u"B", ckbCTPersonalGDB, file.get());
  ComPtr<ICDBReferencedObject>{record}->AddReference();
  // The record's count falls from 1 to 0 and with that its hold on the file ends, taking the file
  // from 2 back to 1. The row itself stays, with REFCOUNT 0, until a clean-up.
  ASSERT_HR_OK(databases()->DeleteDatabase(record.get()));
  EXPECT_EQ(refs_of(record.get()), 0);
  EXPECT_EQ(file->references, 1);
  ASSERT_HR_OK(databases()->Store());
  EXPECT_EQ(column("CKB_DATABASE", "REFCOUNT"), std::vector<std::string>{"0"});
  // The same file again: one reference off and one on, and a change mark.
  ASSERT_HR_OK(record->putref_Database(file.get()));
  EXPECT_EQ(file->references, 1);
  // Setting the file the record already has still marks the record as changed, so the next Store()
  // writes it.
  EXPECT_EQ(databases()->core().inspect().changed.size(), 1u);

  ComPtr<ICKBDatabase> item;
  ASSERT_HR_OK(databases()->GetAll(all.put()));
  // The table has one record, at index 0, so index 1 is the first one out of bounds.
  EXPECT_ERROR_INFO(E_INVALIDARG, all->Item(1, item.put()), u"Input index out of bounds");
  EXPECT_HR(E_POINTER, databases()->DeleteDatabase(nullptr));
  EXPECT_HR(E_POINTER, databases()->DeleteDatabaseByInstance(nullptr));
}

// A record created through the class factory has no manager. The two setters fail alike but at
// different points: put_DatabaseType changes the value and then reports, while putref_Database
// refuses first, so no file reference is taken.
TEST_P(DatabasesTest, ARecordMadeByAClientHasNothingToReportTo) {
  ComPtr<ICKBDatabase> loose;
  ASSERT_HR_OK(orvane::com::creator<CCKBDatabase>(nullptr, ICKBDatabase::iid, loose.put_void()));
  EXPECT_HR(E_POINTER, loose->put_DatabaseType(ckbCTFileGDB));
  ckbConnectionType type = ckbCTPersonalGDB;
  loose->get_DatabaseType(&type);
  EXPECT_EQ(type, ckbCTFileGDB);  // changed before the report failed
  ComPtr<MemoryFile> file = files()->add(u"plan.mdb", "x");
  EXPECT_HR(E_POINTER, loose->putref_Database(file.get()));
  ComPtr<ICKBFile> kept;
  loose->get_Database(kept.put());
  EXPECT_FALSE(kept);  // refused before anything changed
  EXPECT_EQ(file->references, 0);
  loose = nullptr;

  // A client may also make a record inside an outer object of its own.
  EXPECT_TRUE(drav::testing::aggregates(orvane::com::creator<CCKBDatabase>, ICKBDatabase::iid));
  ComPtr<IUnknown> outer = drav::testing::make_aggregated(orvane::com::creator<CCKBDatabase>);
  ASSERT_TRUE(outer);
  ComPtr<ICKBDatabaseUtils> utils = outer.as<ICKBDatabaseUtils>();
  ASSERT_TRUE(utils);
  // Asked of the inner interface and not of `outer`, to check that queries also work from one
  // interface of an aggregated record to another.
  ComPtr<ICDBReferencedObject> counted = utils.as<ICDBReferencedObject>();
  ASSERT_TRUE(counted);
  // Preset to 7 so that the expected 0 must have been written; a new record starts at 0, unlike
  // one loaded from a null count, which has -1.
  LONG references = 7;
  ASSERT_HR_OK(counted->get_ReferenceCount(&references));
  EXPECT_EQ(0, references);
}

// Recounts from two instance tables, then cleans up by the new counts, so the order of the two
// calls matters: Cleanup removes what the recount left at 0.
TEST_P(DatabasesTest, RecountAndCleanup) {
  create_instance_table(u"MAPS");
  create_instance_table(u"CHARTS");
  ComPtr<ICKBDatabase> a = create(u"A", ckbCTPersonalGDB), b = create(u"B", ckbCTPersonalGDB);
  ASSERT_HR_OK(databases()->Store());
  const std::string ka = orvane::com::to_utf8(key_text(a.get()));
  std::string lower = ka;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Two rows name A in its exact text; the null and the lower-case key are there to be ignored.
  sql_exec("INSERT INTO PCAT_MAPS_INSTANCE (GFID, DATABASEID) VALUES ('1', '" + ka + "'), ('2', '" + ka + "'), "
           "('3', NULL), ('4', '" + lower + "')");
  sql_exec("INSERT INTO PCAT_CHARTS_INSTANCE (GFID, DATABASEID) VALUES ('5', '" + ka + "')");
  // The recount as other managers reach it.
  ComPtr<ICDBReferencedObjectManager> recount{ComPtr<ICKBDatabaseManager>(databases())};
  ASSERT_TRUE(recount);
  ASSERT_HR_OK(recount->UpdateReferenceCounts(workspace(), nullptr));
  // A gets 2 from PCAT_MAPS_INSTANCE and 1 from PCAT_CHARTS_INSTANCE, so 3. No row names B, so it
  // has no entry in the recount's map and takes 0.
  EXPECT_EQ(counts_by_name("CKB_DATABASE"), (std::map<std::string, std::string>{{"A", "3"}, {"B", "0"}}));

  ComPtr<IBSTRArray> report;
  ASSERT_HR_OK(databases()->Cleanup(nullptr, report.put()));
  Bstr line;
  report->GetString(0, line.put());
  EXPECT_EQ(line.view(), u"1 unused Product Library database(s) were deleted.");
  EXPECT_EQ(column("CKB_DATABASE", "NAME"), std::vector<std::string>{"A"});
  ComPtr<IUID> id;
  b->get_ID(id.put());
  ComPtr<ICKBDatabase> gone;
  // The test still holds the record `b`, but its ID is no longer found, which is S_FALSE and not
  // an error.
  EXPECT_HR(S_FALSE, databases()->GetDatabase(id.get(), gone.put()));
}

// Runs Upgrade against freshly made old-style tables, once for each recorded version, and looks at
// which columns were added.
TEST_P(DatabasesTest, UpgradeStepsFollowTheRecordedVersion) {
  // The loop begins by dropping both tables, so this one has to exist before the first pass; SetUp
  // made CKB_DATABASE.
  create_table(workspace(), u"CKB_DATASET", {}, false);
  // With no recorded version both steps run. {92, 640, 2, 0} still gets the count column while {9,
  // 3, 0, 1397} does not, so the first number alone does not order the versions.
  struct Case {
    std::optional<tagCDBVersionData> recorded;
    bool audit_on_datasets, refcount_added;
  } cases[] = {{std::nullopt, true, true},
               {tagCDBVersionData{92, 640, 2, 0}, false, true},
               {tagCDBVersionData{9, 3, 0, 1397}, false, false},
               {tagCDBVersionData{10, 0, 0, 0}, false, false}};
  for (const Case& c : cases) {
    drop_table(workspace(), u"CKB_DATABASE");
    drop_table(workspace(), u"CKB_DATASET");
    create_table(workspace(), u"CKB_DATASET", {}, false);
    // Made without the count and audit columns that SetUp's table has, so a column found later was
    // added by the upgrade.
    create_table(workspace(), u"CKB_DATABASE",
                 {{u"DATABASETYPE", halvexFieldTypeInteger},
                  {u"FILEID", halvexFieldTypeString},
                  {u"CONNECTIONINFO", halvexFieldTypeBlob}},
                 false);
    // Clears what the previous case recorded; the case without a version relies on finding none.
    sql_exec("DELETE FROM CKB_TOOLVERSION");
    ComPtr<ICDBToolVersionManager> registry;
    ASSERT_HR_OK(environment()->get_ToolVersionManager(registry.put()));
    if (c.recorded) {
      ComPtr<IUID> tool;
      // The version is recorded under the manager's class ID, the key by which the upgrade looks
      // it up.
      cdb::uid_of_guid(CLSID_CKBDatabaseManager, tool);
      ASSERT_HR_OK(registry->UpdateToolVersion(tool.get(), *c.recorded));
    }
    ComPtr<CCKBDatabaseManager> manager = make_object<CCKBDatabaseManager>();
    ASSERT_HR_OK(manager->Initialize(environment()));
    // Starts as cdbUEUnknown, so cdbUENone shows that Upgrade reported success itself.
    cdbUpgradeError error = cdbUEUnknown;
    ASSERT_HR_OK(manager->Upgrade(workspace(), registry.get(), VARIANT_TRUE, nullptr, &error));
    EXPECT_EQ(error, cdbUENone);
    auto has = [&](const char16_t* table, const char* n) {
      const auto names = field_names(workspace(), table);
      return std::find(names.begin(), names.end(), n) != names.end();
    };
    EXPECT_EQ(has(u"CKB_DATASET", "CREATOR"), c.audit_on_datasets);
    // The audit columns go to CKB_DATASET; CKB_DATABASE does not get them in any of the cases.
    EXPECT_FALSE(has(u"CKB_DATABASE", "CREATOR"));
    EXPECT_EQ(has(u"CKB_DATABASE", "RefCount"), c.refcount_added);
  }
}

}  // namespace
}  // namespace drav::databases::testing
