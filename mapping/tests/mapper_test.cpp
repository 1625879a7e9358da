// Model key relationships and the mapper: lookups by version and by entry,
// the own rows of CKB_RELMANAGER only, and the resolution of a key through
// the production database's current data model version to a name, a
// table, a feature class or a field index, with the cache rebuilt whenever
// the current version changes.
#include <cctype>

#include <orvane/com/testing.h>

#include "drav/core/CDRAVUtils.h"

#include "drav/testing/error_info.h"
#include "mapping_fixture.h"

namespace drav::mapping::testing {
namespace {

// Drives CMLRelationshipManager in its two roles, as the store of links between model versions and
// entries and as the mapper from a key to a name, table, feature class or field index. A typical
// test calls map() to create an entry and link it to a version, makes that version current through
// pd_->current, and then resolves the key. The mapper fills its name cache from the current
// version's links at the first lookup and keeps it until another version becomes current. Links
// must therefore be made before the first lookup under a version, or they stay unseen until a
// rebuild.
class MapperTest : public OnBothBackends<MappingTest> {
 protected:
  // Starts at -1 so that a failed get_Count cannot pass for an empty collection.
  LONG count_of(IMLRelationshipCollection* links) {
    LONG n = -1;
    EXPECT_HR_OK(links->get_Count(&n));
    return n;
  }
};

DRAV_INSTANTIATE_ON_BOTH_BACKENDS(MapperTest);

TEST_P(MapperTest, RelationshipsAreFoundByVersionAndEntryBeforeAndAfterAStore) {
  ComPtr<FakeModelVersion> v1 = new_version(1), v2 = new_version(2);
  ComPtr<IMLRelationshipCollection> links;
  // A version without links gives S_FALSE and no collection, not an empty one.
  EXPECT_HR(S_FALSE, relationships_->GetMLRelationshipsByModelVersion(v1.get(), links.put()));
  EXPECT_FALSE(links);

  ComPtr<IMLEntry> entry = map(v1.get(), generated_uid().get(), u"ROADS");
  ComPtr<IMLRelationship> first, second, found;
  // map() has already linked the entry to v1, so this fetches that link.
  ASSERT_HR_OK(relationships_->GetMLRelationshipByModelVersionAndMLEntry(v1.get(), entry.get(), first.put()));
  // A second link of the same version and entry is neither refused nor merged with the first, so
  // the collection below holds two.
  ASSERT_HR_OK(relationships_->CreateMLRelationship(v1.get(), entry.get(), second.put()));
  ASSERT_HR(S_OK, relationships_->GetMLRelationshipsByModelVersion(v1.get(), links.put()));
  ASSERT_EQ(2, count_of(links.get()));
  ASSERT_HR_OK(links->Item(1, found.put()));
  EXPECT_EQ(second.get(), found.get());  // creation order
  // The collection names its version-independent ProgID as the source.
  EXPECT_ERROR_INFO(E_INVALIDARG, links->Item(2, found.put()), u"Input index out of bounds",
                    u"OndrelCOM.MLRelationshipCollecti", ICDBObjectCollection::iid);
  ASSERT_HR(S_OK, relationships_->GetMLRelationshipsByMLEntry(entry.get(), links.put()));
  EXPECT_EQ(2, count_of(links.get()));
  // The lookup of a single pair reports a miss differently from the collection lookup: S_OK with a
  // null link.
  EXPECT_HR(S_OK, relationships_->GetMLRelationshipByModelVersionAndMLEntry(v2.get(), entry.get(), found.put()));
  EXPECT_FALSE(found);

  // The aliases are the link's origin and destination.
  ComPtr<IUID> version_id, origin;
  ASSERT_HR_OK(first->get_CKBModelVersionID(version_id.put()));
  ASSERT_HR_OK(first->get_OriginID(origin.put()));
  // Pointers are compared, so both properties must hand out the same ID object and not two equal
  // ones.
  EXPECT_EQ(version_id.get(), origin.get());
  EXPECT_ERROR_INFO(E_POINTER, first->put_MLEntryID(nullptr), u"Input IUID is NULL");

  // A row of another tool is never read.
  sql_exec("INSERT INTO CKB_RELMANAGER (GFID, TOOLID, ORIGINID, DESTINATIONID) VALUES "
           "('{11111111-2222-3333-4444-555555555555}', '{00000000-0000-0000-0000-000000000001}', '" +
           orvane::com::to_utf8(key_of(v1.get())) + "', '" + orvane::com::to_utf8(key_of(entry.get())) + "')");
  ASSERT_HR_OK(entries_->Store());
  ASSERT_HR_OK(relationships_->Store());
  // Two links of this manager plus the row of the other tool.
  EXPECT_EQ(3u, sql_rows("CKB_RELMANAGER", "GFID").size());
  // The deletion shows in lookups at once, before Store: the count falls from 2 to 1.
  ASSERT_HR_OK(relationships_->DeleteMLRelationship(second.get()));
  ASSERT_HR(S_OK, relationships_->GetMLRelationshipsByModelVersion(v1.get(), links.put()));
  EXPECT_EQ(1, count_of(links.get()));
  ASSERT_HR_OK(relationships_->Store());
  // Store removed only the deleted link's row. One link and the other tool's row remain.
  EXPECT_EQ(2u, sql_rows("CKB_RELMANAGER", "GFID").size());

  ComPtr<CMLRelationshipManager> fresh = make_object<CMLRelationshipManager>();
  ASSERT_HR_OK(fresh->InitializeManagers(versions_.get(), entries_.get(), library_.get()));
  ASSERT_HR(S_OK, fresh->GetMLRelationshipsByModelVersion(v1.get(), links.put()));
  // Two rows in the table now have this origin and destination. Only TOOLID tells them apart, and
  // the fresh manager takes one.
  EXPECT_EQ(1, count_of(links.get()));
  // This manager also needs the version and entry managers, so plain Initialize is not implemented
  // and InitializeManagers must be used.
  EXPECT_HR(E_NOTIMPL, fresh->Initialize(library_.get()));
}

// Clear empties the indexes; the next lookup builds them again from the
// links the manager holds, instead of answering as if there were none.
TEST_P(MapperTest, LookupsAfterAClearStillFindTheLinks) {
  ComPtr<FakeModelVersion> v1 = new_version(1);
  map(v1.get(), generated_uid().get(), u"ROADS");
  // Both managers are stored first, so no unsaved link is involved when Clear runs.
  ASSERT_HR_OK(entries_->Store());
  ASSERT_HR_OK(relationships_->Store());
  ASSERT_HR_OK(relationships_->Clear());
  ComPtr<IMLRelationshipCollection> links;
  ASSERT_HR(S_OK, relationships_->GetMLRelationshipsByModelVersion(v1.get(), links.put()));
  EXPECT_EQ(1, count_of(links.get()));
}

TEST_P(MapperTest, ALoadOfLinksThatFailsPartWayIsRunAgain) {
  ComPtr<FakeModelVersion> v1 = new_version(1);
  // Rows need this TOOLID to be read by the manager at all. With another one, the broken row would
  // be skipped and nothing would fail.
  const std::string tool = "'{5B2CE4D7-B736-4E90-9BCB-B749E838C658}'",
                    origin = "'" + orvane::com::to_utf8(key_of(v1.get())) + "'";
  sql_exec(
      "INSERT INTO CKB_RELMANAGER (GFID, TOOLID, ORIGINID, DESTINATIONID) VALUES "
      "('{11111111-2222-3333-4444-555555555555}', " +
      tool + ", " + origin + ", '{11111111-2222-3333-4444-000000000001}')");
  // The ID 'broken' cannot be read as a GUID, so the load stops with an error although the other
  // row is good.
  sql_exec("INSERT INTO CKB_RELMANAGER (GFID, TOOLID, ORIGINID, DESTINATIONID) VALUES "
           "('broken', " + tool + ", " + origin + ", '{11111111-2222-3333-4444-000000000002}')");
  ComPtr<IMLRelationshipCollection> links;
  EXPECT_TRUE(FAILED(relationships_->GetMLRelationshipsByModelVersion(v1.get(), links.put())));
  sql_exec("UPDATE CKB_RELMANAGER SET GFID = '{22222222-2222-3333-4444-555555555555}' WHERE GFID = 'broken'");
  ASSERT_HR(S_OK, relationships_->GetMLRelationshipsByModelVersion(v1.get(), links.put()));
  // Both links are present and neither is doubled. Their destinations name no entry in ML_ENTRY,
  // so a lookup by version does not check that the entry exists.
  EXPECT_EQ(2, count_of(links.get()));
}

TEST_P(MapperTest, WithoutACurrentVersionNothingIsMapped) {
  ComPtr<FakeModelVersion> v1 = new_version(1);
  ComPtr<IUID> key = generated_uid();
  // The link exists, but pd_->current is left null, so there is no version under which the key
  // could be resolved.
  map(v1.get(), key.get(), u"CKB_SAMPLE");
  EXPECT_EQ(u"<null>", name_of(key.get(), S_FALSE));
  ComPtr<ITable> table;
  EXPECT_HR(S_FALSE, relationships_->GetTable(key.get(), nullptr, workspace(), table.put()));
  ComPtr<IFeatureClass> fc;
  EXPECT_HR(S_FALSE, relationships_->GetCDRFeatureClass(key.get(), fc.put()));
  ASSERT_HR_OK(CDRAVUtils::Workspace_OpenTable(workspace(), Bstr(u"CKB_SAMPLE"), table.put()));
  // Starts at 7 so that -1 below proves the output is written even when the call returns S_FALSE.
  LONG index = 7;
  EXPECT_HR(S_FALSE, relationships_->GetFieldIndex(key.get(), table.get(), &index));
  EXPECT_EQ(-1, index);
  EXPECT_TRUE(relationships_->name_cache().empty());
}

TEST_P(MapperTest, KeysResolveToTablesFeatureClassesAndFields) {
  ComPtr<FakeModelVersion> v1 = new_version(1);
  // Set before the links are made, which is harmless because the cache is only built by the first
  // lookup, further down.
  pd_->current = v1.get();
  ComPtr<IUID> table_key = generated_uid(), fc_key = generated_uid(), field_key = generated_uid(),
               gone_key = generated_uid(), unmapped = generated_uid();
  // map() makes a plain table entry for each name, including the feature class and the field. The
  // lookups below still succeed, so the mapper goes by the entry's name and not by its type.
  map(v1.get(), table_key.get(), u"CKB_SAMPLE");
  map(v1.get(), fc_key.get(), u"CKB_SAMPLEFC");
  map(v1.get(), field_key.get(), u"DESCRIPTION");
  map(v1.get(), gone_key.get(), u"NO_SUCH_TABLE");

  ComPtr<ITable> table;
  ASSERT_HR(S_OK, relationships_->GetTable(table_key.get(), Bstr(u"nobody"), workspace(), table.put()));
  // A local workspace ignores the owner; a server has no such owner's table.
  EXPECT_EQ(static_cast<bool>(table), !remote());
  // Opened again without an owner because the call above leaves the table null on a server, and
  // the field lookups below need it.
  ASSERT_HR(S_OK, relationships_->GetTable(table_key.get(), nullptr, workspace(), table.put()));
  ASSERT_TRUE(table);
  ComPtr<ITable> fc_as_table;
  ASSERT_HR(S_OK, relationships_->GetCDRTable(fc_key.get(), fc_as_table.put()));
  EXPECT_TRUE(fc_as_table);
  ComPtr<IFeatureClass> fc;
  // CKB_SAMPLE exists but is not a feature class. The key is mapped, so the result is S_OK with a
  // null output and no error.
  EXPECT_HR(S_OK, relationships_->GetFeatureClass(table_key.get(), nullptr, workspace(), fc.put()));
  EXPECT_FALSE(fc);
  ASSERT_HR(S_OK, relationships_->GetCDRFeatureClass(fc_key.get(), fc.put()));
  EXPECT_TRUE(fc);
  ComPtr<ITable> none;
  // S_OK with a null table means that the key has a name but nothing opens under it. S_FALSE, as
  // for the unmapped key below, means that the key has no name at all. Callers must check the
  // pointer as well as the result.
  EXPECT_HR(S_OK, relationships_->GetTable(gone_key.get(), nullptr, workspace(), none.put()));
  EXPECT_FALSE(none);
  EXPECT_HR(S_OK, relationships_->GetTable(field_key.get(), nullptr, workspace(), none.put()));
  EXPECT_FALSE(none);
  EXPECT_HR(S_FALSE, relationships_->GetTable(unmapped.get(), nullptr, workspace(), none.put()));

  LONG index = -5;
  ASSERT_HR(S_OK, relationships_->GetFieldIndex(field_key.get(), table.get(), &index));
  LONG expected = -1;
  ComPtr<IFields> fields;
  ASSERT_HR_OK(table->get_Fields(fields.put()));
  // The expected position is asked of the table itself, since it depends on the columns that come
  // before DESCRIPTION.
  ASSERT_HR_OK(fields->FindField(Bstr(u"DESCRIPTION"), &expected));
  EXPECT_EQ(expected, index);
  // This key maps to CKB_SAMPLE, which is no field of the table, so the call succeeds with index
  // -1.
  EXPECT_HR(S_OK, relationships_->GetFieldIndex(table_key.get(), table.get(), &index));
  EXPECT_EQ(-1, index);

  // The GetCDR calls take no workspace argument and use the production database's. From here on it
  // returns S_OK with a null workspace, which the mapper must turn into an error.
  production_->no_workspace = true;
  EXPECT_ERROR_INFO(E_POINTER, relationships_->GetCDRTable(table_key.get(), none.put()), u"Workspace is NULL",
                    u"OndrelCOM.MLRelationshipManager", IMLMapper::iid);
}

TEST_P(MapperTest, KeyTextsCompareExactlyAndTheLaterLinkWins) {
  ComPtr<FakeModelVersion> v1 = new_version(1);
  pd_->current = v1.get();
  ComPtr<IUID> key = generated_uid();
  map(v1.get(), key.get(), u"FIRST");
  // The same key is linked twice under one version. The cache holds one name per key, and the link
  // created last replaces the earlier one.
  map(v1.get(), key.get(), u"SECOND");
  EXPECT_EQ(u"SECOND", name_of(key.get()));
  Variant value;
  ASSERT_HR_OK(key->get_Value(value.put()));
  std::u16string text(orvane::com::bstr_view(value.get()->bstrVal));
  // Lower case spells the same GUID, but the cache compares the text, so this key is not found.
  for (char16_t& c : text) c = static_cast<char16_t>(std::tolower(c));
  EXPECT_EQ(u"<null>", name_of(fake_uid(text).get(), S_FALSE));
}

// A link whose entry is gone maps nothing, and the keys of the links after
// it are still mapped.
TEST_P(MapperTest, ALinkToAMissingEntryIsPassedOver) {
  ComPtr<FakeModelVersion> v1 = new_version(1);
  pd_->current = v1.get();
  ComPtr<IUID> before = generated_uid(), gone = generated_uid(), after = generated_uid();
  map(v1.get(), before.get(), u"BEFORE");
  ComPtr<IMLEntry> removed = map(v1.get(), gone.get(), u"GONE");
  map(v1.get(), after.get(), u"AFTER");
  // Only the entry is deleted, and its link stays in the relationship manager. This happens before
  // the first lookup, so the cache is built over the gap, with one good link on each side of it.
  ASSERT_HR_OK(entries_->DeleteMLEntry(removed.get()));
  EXPECT_EQ(u"BEFORE", name_of(before.get()));
  EXPECT_EQ(u"<null>", name_of(gone.get(), S_FALSE));
  EXPECT_EQ(u"AFTER", name_of(after.get()));
}

TEST_P(MapperTest, TheCacheIsRebuiltOnlyWhenTheCurrentVersionChanges) {
  // v1_twin has its own ID but the model and numbers of v1, so the two compare as equal.
  ComPtr<FakeModelVersion> v1 = new_version(1), v1_twin = new_version(1), v2 = new_version(2);
  ComPtr<FakeModel> other_model = make_object<FakeModel>();
  // Has the numbers of v1 but belongs to another model, so it compares as different and must cause
  // a rebuild.
  ComPtr<FakeModelVersion> other = new_version(1, 0, other_model.get());
  ComPtr<IUID> key = generated_uid(), late = generated_uid();
  map(v1.get(), key.get(), u"ONE");
  map(v2.get(), key.get(), u"TWO");
  map(other.get(), key.get(), u"OTHER");
  pd_->current = v1.get();
  EXPECT_EQ(u"ONE", name_of(key.get()));
  map(v1.get(), late.get(), u"LATE");  // not seen until a rebuild
  EXPECT_EQ(u"<null>", name_of(late.get(), S_FALSE));
  pd_->current = v1_twin.get();  // same model, same numbers: no rebuild
  EXPECT_EQ(u"<null>", name_of(late.get(), S_FALSE));
  // The cache still holds v1 itself and not the twin, which confirms that nothing was rebuilt.
  EXPECT_EQ(v1.get(), static_cast<ICKBModelVersion*>(relationships_->cached_model_version()));
  pd_->current = v2.get();
  EXPECT_EQ(u"TWO", name_of(key.get()));
  pd_->current = other.get();
  EXPECT_EQ(u"OTHER", name_of(key.get()));
  pd_->current = v1.get();
  // Only one version is cached at a time. Coming back from the other model's version rebuilds v1's
  // names, and the link added late is now among them.
  EXPECT_EQ(u"LATE", name_of(late.get()));
  pd_->current = nullptr;
  EXPECT_EQ(u"<null>", name_of(key.get(), S_FALSE));
  // Losing the current version empties the cache, so names of the previous version cannot be
  // returned.
  EXPECT_TRUE(relationships_->name_cache().empty());
  EXPECT_FALSE(relationships_->cached_model_version());
}

// A rebuild that fails part-way (here the entries cannot be read) leaves no
// partial cache behind: the next lookup under the same version rebuilds.
TEST_P(MapperTest, ARebuildThatFailedIsTriedAgain) {
  ComPtr<FakeModelVersion> v1 = new_version(1);
  ComPtr<IUID> key = generated_uid();
  map(v1.get(), key.get(), u"ONE");
  // The second pair of managers below knows only what is in the tables, so entry and link must be
  // stored first.
  ASSERT_HR_OK(entries_->Store());
  ASSERT_HR_OK(relationships_->Store());
  ComPtr<CMLEntryManager> entries = make_object<CMLEntryManager>();
  ASSERT_HR_OK(entries->Initialize(library_.get()));
  ComPtr<CMLRelationshipManager> mapper = make_object<CMLRelationshipManager>();
  ASSERT_HR_OK(mapper->InitializeManagers(versions_.get(), entries.get(), library_.get()));
  pd_->current = v1.get();
  // Set after both managers are initialized, so the single refusal falls on the open that the
  // rebuild needs. The counter then reaches 0 and later opens go through.
  library_->refused_opens[u"ML_ENTRY"] = 1;
  Bstr name;
  EXPECT_HR(E_FAIL, mapper->GetName(key.get(), name.put()));
  // If v1 were remembered here, the next lookup would see an unchanged version and answer from an
  // incomplete cache.
  EXPECT_FALSE(mapper->cached_model_version());
  ASSERT_HR(S_OK, mapper->GetName(key.get(), name.put()));
  EXPECT_EQ(u"ONE", name.view());
  EXPECT_EQ(v1.get(), static_cast<ICKBModelVersion*>(mapper->cached_model_version()));
}

// A production database whose current version maps K1 to ROADS opens ROADS
// by K1; when another version becomes current, K1 opens what it maps.
TEST_P(MapperTest, TheCurrentVersionOfTheProductionDatabaseDecidesWhatAKeyOpens) {
  // The production database shares this workspace, so GetCDRTable finds the table here.
  create_table(workspace(), u"ROADS", {{u"ROAD_NAME", halvexFieldTypeString, 64}});
  ComPtr<FakeModelVersion> v1 = new_version(1), v2 = new_version(2);
  ComPtr<IUID> k1 = generated_uid();
  map(v1.get(), k1.get(), u"ROADS");
  map(v2.get(), k1.get(), u"CKB_SAMPLE");
  ASSERT_HR_OK(entries_->Store());
  ASSERT_HR_OK(relationships_->Store());
  pd_->current = v1.get();
  ComPtr<ITable> table;
  ASSERT_HR(S_OK, relationships_->GetCDRTable(k1.get(), table.put()));
  Bstr name;
  ASSERT_HR_OK(CDRAVUtils::Table_GetName(table.get(), name.put()));
  EXPECT_EQ(u"ROADS", name.view());
  pd_->current = v2.get();
  // The key and the call are the same as before, and only the current version differs. The second
  // version's name must replace the cached ROADS.
  ASSERT_HR(S_OK, relationships_->GetCDRTable(k1.get(), table.put()));
  ASSERT_HR_OK(CDRAVUtils::Table_GetName(table.get(), name.put()));
  EXPECT_EQ(u"CKB_SAMPLE", name.view());
}

TEST_P(MapperTest, ArgumentErrors) {
  ComPtr<IUID> key = generated_uid();
  ComPtr<ITable> table;
  Bstr name;
  LONG index = 0;
  ASSERT_HR_OK(CDRAVUtils::Workspace_OpenTable(workspace(), Bstr(u"CKB_SAMPLE"), table.put()));
  EXPECT_ERROR_INFO(E_POINTER, relationships_->GetName(key.get(), nullptr), u"Output Pointer is NULL");
  EXPECT_ERROR_INFO(E_POINTER, relationships_->GetName(nullptr, name.put()), u"Key is NULL");
  // No version is current, so a lookup with valid arguments would give S_FALSE. E_POINTER shows
  // that the arguments are checked before any mapping.
  EXPECT_ERROR_INFO(E_POINTER, relationships_->GetTable(key.get(), nullptr, nullptr, table.put()),
                    u"Workspace is NULL");
  EXPECT_ERROR_INFO(E_POINTER, relationships_->GetFieldIndex(key.get(), nullptr, &index), u"Table Pointer is NULL");
  // The key is null as well, and the missing output is reported first.
  EXPECT_ERROR_INFO(E_POINTER, relationships_->GetCDRFeatureClass(nullptr, nullptr), u"Output Pointer is NULL");
  ComPtr<IMLRelationshipCollection> links;
  // The error names IMLRelationshipManager, while a failing GetCDRTable names IMLMapper: one
  // object reports the interface whose method failed.
  EXPECT_ERROR_INFO(E_POINTER, relationships_->GetMLRelationshipsByModelVersion(nullptr, links.put()),
                    u"Input ICKBModelVersion is NULL", u"OndrelCOM.MLRelationshipManager",
                    IMLRelationshipManager::iid);
  EXPECT_ERROR_INFO(E_POINTER, relationships_->GetMLRelationshipsByMLEntry(nullptr, links.put()),
                    u"Input IMLEntry is NULL");
  EXPECT_ERROR_INFO(E_POINTER, relationships_->DeleteMLRelationship(nullptr), u"Input ICDBRelationship is NULL");
  // A separate manager takes the failing calls, so relationships_ keeps its working setup.
  ComPtr<CMLRelationshipManager> loose = make_object<CMLRelationshipManager>();
  EXPECT_ERROR_INFO(E_POINTER, loose->InitializeManagers(versions_.get(), entries_.get(), nullptr),
                    u"Output IProductEnvironment is NULL");
  EXPECT_ERROR_INFO(E_POINTER, loose->InitializeManagers(nullptr, entries_.get(), library_.get()),
                    u"Input ICDBManager is NULL");
}

}  // namespace
}  // namespace drav::mapping::testing
