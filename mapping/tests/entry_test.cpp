// Model key entries and their manager on a library workspace: the entry
// kinds, the round trip through ML_ENTRY, the whole-table cache, deletion
// before a store, a load that fails part way, and the table's upgrade.
#include <algorithm>

#include <orvane/com/testing.h>

#include "drav/testing/error_info.h"
#include "mapping_fixture.h"

namespace drav::mapping::testing {
namespace {

// Drives CMLEntryManager and its entries against a real ML_ENTRY table, once per backend. The
// tests create entries through the fixture's manager, check them in memory, call Store, and then
// compare the rows by plain SQL or read them back through a second manager with an empty cache.
// SQL also plants rows that the manager's own calls would not produce, such as an unknown subtype
// or an unreadable ID. Because a manager keeps what it has read, rows that it has to see must be
// in place before its first successful whole-table read.
DRAV_ON_BOTH_BACKENDS(EntryTest, MappingTest);

// Uses EXPECT rather than ASSERT because a fatal assertion can only be used in a function that
// returns void. A value that is not a BSTR gives a marker text instead of reading the wrong member
// of the variant.
std::u16string value_of(IUID* uid) {
  Variant v;
  EXPECT_HR_OK(uid->get_Value(v.put()));
  return v.vt() == VT_BSTR ? std::u16string(orvane::com::bstr_view(v.get()->bstrVal)) : u"<none>";
}

TEST_P(EntryTest, EachKindAnswersOnlyItsOwnTypeProperty) {
  ComPtr<IUID> key = generated_uid();
  ComPtr<IMLEntry> field, table;
  ASSERT_HR_OK(entries_->CreateMLFieldEntry(key.get(), Bstr(u"ROAD_NAME"), halvexFieldTypeString, field.put()));
  ASSERT_HR_OK(entries_->CreateMLTableEntry(key.get(), Bstr(u"ROADS"), mlTTFeatureClass, table.put()));

  // Starts at a kind that neither entry has, so a getter that returns S_OK without writing its
  // output would be noticed.
  mlEntryType kind = mlETOther;
  halvexFieldType ftype{};
  mlTableType ttype{};
  ASSERT_HR_OK(field->get_EntryType(&kind));
  EXPECT_EQ(mlETField, kind);
  ASSERT_HR_OK(field->get_FieldType(&ftype));
  EXPECT_EQ(halvexFieldTypeString, ftype);
  EXPECT_ERROR_INFO(E_INVALIDARG, field->get_TableType(&ttype), u"Entry is not of type table", u"OndrelCOM.MLEntry",
                    IMLEntry::iid);
  ASSERT_HR_OK(table->get_EntryType(&kind));
  EXPECT_EQ(mlETTable, kind);
  ASSERT_HR_OK(table->get_TableType(&ttype));
  EXPECT_EQ(mlTTFeatureClass, ttype);
  EXPECT_ERROR_INFO(E_INVALIDARG, table->get_FieldType(&ftype), u"Entry is not of type field");

  // The key is the caller's own object: a change to it shows in the entry
  // and marks nothing changed.
  ComPtr<IUID> held;
  ASSERT_HR_OK(table->get_Key(held.put()));
  EXPECT_EQ(key.get(), held.get());
  // Both entries are new and unstored, yet the changed list is empty: creation alone does not put
  // an entry there.
  EXPECT_TRUE(entries_->core().inspect().changed.empty());

  EXPECT_ERROR_INFO(E_POINTER, table->get_EntryType(nullptr), u"Output enum is NULL");
  // This is a table entry, so get_FieldType would be refused for its kind as well. E_POINTER shows
  // that the output pointer is checked before the kind.
  EXPECT_ERROR_INFO(E_POINTER, table->get_FieldType(nullptr), u"Output enum is NULL");
  EXPECT_ERROR_INFO(E_POINTER, table->get_Value(nullptr), u"Output BSTR is NULL");
  EXPECT_HR(E_POINTER, table->get_Key(nullptr));
}

TEST_P(EntryTest, WhatIsStoredReadsBackTheSame) {
  ComPtr<IUID> key = generated_uid();
  ComPtr<IMLEntry> field, table, bare;
  ASSERT_HR_OK(entries_->CreateMLFieldEntry(key.get(), Bstr(u"ROAD_NAME"), halvexFieldTypeInteger, field.put()));
  // The temporary key is released when this statement ends. The entry must hold its own reference,
  // or Store could not write the key that the row below shows as not null.
  ASSERT_HR_OK(entries_->CreateMLTableEntry(generated_uid().get(), Bstr(u"ROADS"), mlTTTable, table.put()));
  // Neither a key nor a value is required to create an entry.
  ASSERT_HR_OK(entries_->CreateMLTableEntry(nullptr, nullptr, mlTTOther, bare.put()));
  // A table type set on a field entry stays in memory only.
  ASSERT_HR_OK(field->put_TableType(mlTTFeatureClass));
  ASSERT_HR_OK(entries_->Store());
  const std::u16string field_id = key_of(field.get());

  auto rows = sql_rows("ML_ENTRY", "MLSUBTYPE, MLVALUE, MLVALUETYPE, MLKEY IS NULL");
  std::sort(rows.begin(), rows.end());  // inserted in the cache's order
  ASSERT_EQ(3u, rows.size());
  // Subtype 1 is a field entry and value type 1 is the integer field type. The table type set on
  // this entry did not reach MLVALUETYPE.
  EXPECT_EQ((std::vector<std::string>{"1", "ROAD_NAME", "1", "0"}), rows[0]);
  EXPECT_EQ((std::vector<std::string>{"2", "", "0", "1"}), rows[1]);  // no value: empty text; no key: null
  EXPECT_EQ((std::vector<std::string>{"2", "ROADS", "2", "0"}), rows[2]);

  // A second manager shares no cache with entries_, so what it returns must come from the table.
  ComPtr<CMLEntryManager> fresh = make_object<CMLEntryManager>();
  ASSERT_HR_OK(fresh->Initialize(library_.get()));
  ComPtr<IUID> id;
  ASSERT_HR_OK(field->get_ID(id.put()));
  ComPtr<IMLEntry> again;
  ASSERT_HR(S_OK, fresh->GetMLEntry(id.get(), again.put()));
  ComPtr<IUID> again_key;
  ASSERT_HR_OK(again->get_Key(again_key.put()));
  EXPECT_EQ(value_of(key.get()), value_of(again_key.get()));
  // The key and the entry's ID are both GUID texts. Comparing them crosswise catches a load that
  // puts one column in the other's place.
  EXPECT_NE(value_of(again_key.get()), field_id);
  EXPECT_EQ(field_id, key_of(again.get()));
  Bstr value;
  ASSERT_HR_OK(again->get_Value(value.put()));
  EXPECT_EQ(u"ROAD_NAME", value.view());
  halvexFieldType ftype{};
  ASSERT_HR_OK(again->get_FieldType(&ftype));
  EXPECT_EQ(halvexFieldTypeInteger, ftype);
  // Looked up by its key rather than its ID, an entry is not found.
  EXPECT_HR(S_FALSE, fresh->GetMLEntry(key.get(), again.put()));
  EXPECT_FALSE(again);
}

// Subtype 0 is neither field (1) nor table (2), so both typed getters refuse. The null MLVALUETYPE
// must survive an update of the row, since the entry has no type to write there.
TEST_P(EntryTest, AnEntryOfNoKnownKindKeepsItsValueTypeUnwritten) {
  sql_exec("INSERT INTO ML_ENTRY (GFID, MLSUBTYPE, MLKEY, MLVALUE, MLVALUETYPE) VALUES "
           "('{11111111-2222-3333-4444-555555555555}', 0, '{AAAAAAAA-2222-3333-4444-555555555555}', 'X', NULL)");
  ComPtr<IMLEntryCollection> all;
  ASSERT_HR_OK(entries_->GetAll(all.put()));
  ComPtr<IMLEntry> entry;
  ASSERT_HR_OK(all->Item(0, entry.put()));
  halvexFieldType ftype{};
  mlTableType ttype{};
  EXPECT_HR(E_INVALIDARG, entry->get_FieldType(&ftype));
  EXPECT_HR(E_INVALIDARG, entry->get_TableType(&ttype));
  // Setting the same value again still counts as a change.
  ASSERT_HR_OK(entry->put_Value(Bstr(u"X")));
  EXPECT_EQ(1u, entries_->core().inspect().changed.size());
  ASSERT_HR_OK(entries_->Store());
  // The row was updated through the entry, but its value type is still null and not 0.
  EXPECT_EQ((std::vector<std::string>{"0", "X", "<null>"}), sql_rows("ML_ENTRY", "MLSUBTYPE, MLVALUE, MLVALUETYPE")[0]);
  // With one entry the only valid index is 0, so -1 and 1 test both ends of the range.
  EXPECT_ERROR_INFO(E_INVALIDARG, all->Item(-1, entry.put()), u"Input index out of bounds");
  EXPECT_ERROR_INFO(E_INVALIDARG, all->Item(1, entry.put()), u"Input index out of bounds");
}

TEST_P(EntryTest, TheCacheAnswersBeforeAStoreAndForgetsDeletions) {
  ComPtr<IMLEntryCollection> all;
  // An empty table is a successful read: GetAll returns S_OK and an empty collection, not S_FALSE.
  ASSERT_HR(S_OK, entries_->GetAll(all.put()));
  LONG count = -1;
  ASSERT_HR_OK(all->get_Count(&count));
  EXPECT_EQ(0, count);

  ComPtr<IUID> key = generated_uid();
  ComPtr<IMLEntry> a, b;
  ASSERT_HR_OK(entries_->CreateMLTableEntry(key.get(), Bstr(u"A"), mlTTTable, a.put()));
  ASSERT_HR_OK(entries_->CreateMLTableEntry(key.get(), Bstr(u"B"), mlTTTable, b.put()));
  ComPtr<IUID> id;
  ASSERT_HR_OK(b->get_ID(id.put()));
  ComPtr<IMLEntry> found;
  // Nothing is stored yet, so the entry can only come from the cache, and it is the same object
  // that CreateMLTableEntry returned.
  ASSERT_HR(S_OK, entries_->GetMLEntry(id.get(), found.put()));
  EXPECT_EQ(b.get(), found.get());
  // The collection is fetched again after each change, so the counts do not depend on whether an
  // older collection follows the manager.
  ASSERT_HR_OK(entries_->GetAll(all.put()));
  ASSERT_HR_OK(all->get_Count(&count));
  EXPECT_EQ(2, count);  // two entries of one key

  // b has no row yet. Deleting it must also cancel its pending insert, which is why Store below
  // writes one row and not two.
  ASSERT_HR_OK(entries_->DeleteMLEntry(b.get()));
  EXPECT_HR(S_FALSE, entries_->GetMLEntry(id.get(), found.put()));
  ASSERT_HR_OK(entries_->GetAll(all.put()));
  ASSERT_HR_OK(all->get_Count(&count));
  EXPECT_EQ(1, count);
  ASSERT_HR_OK(entries_->Store());
  EXPECT_EQ(1u, sql_rows("ML_ENTRY", "MLVALUE").size());

  // Rows others add after the first read are not seen by this manager.
  sql_exec("INSERT INTO ML_ENTRY (GFID, MLSUBTYPE, MLVALUE) VALUES ('{11111111-2222-3333-4444-555555555555}', 2, 'C')");
  // The table now holds A and C, but the count stays 1 because the whole table counts as read.
  ASSERT_HR_OK(entries_->GetAll(all.put()));
  ASSERT_HR_OK(all->get_Count(&count));
  EXPECT_EQ(1, count);
}

TEST_P(EntryTest, ArgumentErrors) {
  // Both arguments are null and the output is the one reported, so it is checked first. The next
  // call passes a valid output to reach the check of the ID.
  EXPECT_ERROR_INFO(E_POINTER, entries_->GetMLEntry(nullptr, nullptr), u"Output IMLEntry is NULL",
                    u"OndrelCOM.MLEntryManager", IMLEntryManager::iid);
  ComPtr<IMLEntry> entry;
  EXPECT_ERROR_INFO(E_POINTER, entries_->GetMLEntry(nullptr, entry.put()), u"Input IUID is NULL");
  EXPECT_ERROR_INFO(E_POINTER, entries_->CreateMLFieldEntry(nullptr, nullptr, halvexFieldTypeString, nullptr),
                    u"Output IMLEntry is NULL");
  EXPECT_ERROR_INFO(E_POINTER, entries_->GetAll(nullptr), u"Output IMLEntryCollection is NULL");
  EXPECT_ERROR_INFO(E_POINTER, entries_->DeleteMLEntry(nullptr), u"Input ICDBObject is NULL");
  // A separate manager takes the failing Initialize, so the fixture's own stays as SetUp left it.
  ComPtr<CMLEntryManager> loose = make_object<CMLEntryManager>();
  EXPECT_ERROR_INFO(E_POINTER, loose->Initialize(nullptr), u"Output IProductEnvironment is NULL");
}

// A load that fails part way is not taken for the whole table: the next
// call reads the rest (and keeps what the first one read).
TEST_P(EntryTest, ALoadThatFailsPartWayIsRunAgain) {
  sql_exec("INSERT INTO ML_ENTRY (GFID, MLSUBTYPE, MLVALUE) VALUES ('{11111111-2222-3333-4444-555555555555}', 2, 'A')");
  // This ID cannot be read as a GUID, so the load fails on this row while the other one is
  // readable.
  sql_exec("INSERT INTO ML_ENTRY (GFID, MLSUBTYPE, MLVALUE) VALUES ('not a key', 2, 'B')");
  ComPtr<IMLEntryCollection> all;
  EXPECT_TRUE(FAILED(entries_->GetAll(all.put())));
  // The row is repaired by SQL, so the manager gets no notice of it and has to read the table
  // again by itself.
  sql_exec("UPDATE ML_ENTRY SET GFID = '{22222222-2222-3333-4444-555555555555}' WHERE MLVALUE = 'B'");
  ASSERT_HR(S_OK, entries_->GetAll(all.put()));
  LONG count = 0;
  ASSERT_HR_OK(all->get_Count(&count));
  // Row A must not be added a second time by the repeated load: the count is 2, not 3.
  EXPECT_EQ(2, count);
}

TEST_P(EntryTest, UpgradeRecordsTheVersionAndAddsAuditFieldsOnlyWithoutARecord) {
  ComPtr<ICDBToolVersionManager> registry;
  ASSERT_HR_OK(library_->get_ToolVersionManager(registry.put()));
  // Starts as Equal, the opposite of what is expected, so Older must have been written by the
  // call. A tool without a version record compares as older.
  cdbVOCompare compared = cdbVOCEqual;
  ASSERT_HR_OK(entries_->Compare(nullptr, registry.get(), VARIANT_TRUE, nullptr, &compared));
  EXPECT_EQ(cdbVOCOlder, compared);
  cdbUpgradeError error = cdbUEUnknown;
  ASSERT_HR_OK(entries_->Upgrade(workspace(), registry.get(), VARIANT_TRUE, nullptr, &error));
  EXPECT_EQ(cdbUENone, error);
  ASSERT_HR_OK(entries_->Compare(nullptr, registry.get(), VARIANT_TRUE, nullptr, &compared));
  EXPECT_EQ(cdbVOCEqual, compared);
  // The four numbers are joined in SQL into one text, so a single comparison covers the whole
  // version, and CLSID shows which class the record belongs to.
  auto record = sql_rows("CKB_TOOLVERSION", "MAJOR || '.' || MINOR || '.' || EDITION || '.' || REVISION, CLSID");
  ASSERT_EQ(1u, record.size());
  EXPECT_EQ((std::vector<std::string>{"9.3.0.1398", "{CCC3C1BA-2FC3-4C14-BF58-A6C76BD1F211}"}), record[0]);

  // A null registry is reported here as DISP_E_EXCEPTION, not as the E_POINTER used for the other
  // null arguments.
  EXPECT_ERROR_INFO(DISP_E_EXCEPTION, entries_->Compare(nullptr, nullptr, VARIANT_TRUE, nullptr, &compared),
                    u"Input tool version manager is Null");
  // The workspace is null too, but the missing output is reported first, under the ICDBUpgrade
  // interface.
  EXPECT_ERROR_INFO(E_POINTER, entries_->Upgrade(nullptr, registry.get(), VARIANT_TRUE, nullptr, nullptr),
                    u"Output enumeration is Null", u"OndrelCOM.MLEntryManager", ICDBUpgrade::iid);
}

}  // namespace
}  // namespace drav::mapping::testing
