// Stored objects, named objects, versions, tool versions, links and
// collections, on rows of the fixture's tables; their managers are sample
// managers or a fake that refuses changes.
#include "drav/cdb/testing/manager_fixture.h"
#include "orvane/com/boundary.h"
#include "orvane/com/factory.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/rows.h"

// Takes the expression once and accepts a failure code of any kind, for cases where only the fact
// of failure is fixed. S_FALSE is a success code, so it does not satisfy this check.
#define EXPECT_FAILED(x) EXPECT_TRUE(FAILED(x))

namespace drav::cdb::testing {
namespace {

using orvane::com::make_object;

// A manager that accepts loads and creations and refuses every change with
// error information of its own.
class RefusingManager final : public orvane::com::ComObject<RefusingManager, ICDBManager, ICDBManagerAdmin> {
 public:
  ONDREL_STUB_ICDBManager_ALL
  HRESULT ObjectChanged(ICDBObject*) override {
    // The text matters as much as the code: a setter that hides this refusal from its caller must
    // also clear "refused" from the thread's error information, which the alias test looks for.
    return orvane::com::report_error(E_ACCESSDENIED, std::string_view("refused"));
  }
  // Loads and creations succeed so that InitNewNamed and InitNewVersion can complete with this
  // manager; an object must be fully initialised before a refused change can be observed on it.
  HRESULT ObjectLoaded(ICDBObject*) override { return S_OK; }
  HRESULT ObjectCreated(ICDBObject*) override { return S_OK; }
  HRESULT Commit() override { return E_NOTIMPL; }

 private:
  // Private, so that an instance cannot be put on the stack or deleted directly; it lives by its
  // reference count, starting from make_object.
  ~RefusingManager() override = default;
};

// Tests declared with TEST_F on this class run once, while those on StoredObjectsTest, derived
// from it below, run for both backends. A test whose result depends on what a backend stores
// belongs to the latter.
class ObjectsTest : public LibraryFixture {
 protected:
  // Gives a fresh row buffer of the table without inserting a row, for objects initialised by hand
  // rather than through a manager's CreateItem. Problems are reported with EXPECT because gtest's
  // fatal assertions need a function that returns void.
  ComPtr<IRowBuffer> buffer(const char16_t* table = u"CKB_SAMPLE") {
    ComPtr<ITable> t;
    EXPECT_HR_OK(environment()->OpenTable(Bstr(table), t.put()));
    ComPtr<IRowBuffer> b;
    EXPECT_HR_OK(t->CreateRowBuffer(b.put()));
    return b;
  }
  // A null description is passed on as a null BSTR and u"" as an empty one. The two must stay
  // apart here, since a new object keeps the difference: its description reads back as null in the
  // first case.
  ComPtr<ICDBNamedObject> create(CSampleItemManager* m, const char* name, const char16_t* description = u"") {
    ComPtr<ICDBNamedObject> item;
    EXPECT_HR_OK(m->CreateItem(Bstr(name), description ? Bstr(description) : Bstr(), item.put()));
    return item;
  }
  // Takes the getter as a member pointer, so that one helper serves name, alias and description.
  // The placeholder "<null>" keeps a null BSTR distinct from an empty one, which the usual BSTR
  // conventions treat as the same; the getter's HRESULT is not looked at.
  static std::string text(HRESULT (ICDBNamedObject::*get)(BSTR*), ICDBNamedObject* o) {
    Bstr b;
    (o->*get)(b.put());
    return b.is_null() ? "<null>" : b.utf8();
  }
};

// What objects write to and read from their rows, on both backends.
DRAV_ON_BOTH_BACKENDS(StoredObjectsTest, ObjectsTest);

// Follows the texts through three stages: in a new object, in the row it stores, and in an object
// loaded from a row with nulls. The alias falls back to the name when none is set, and a null
// description reads back differently before and after a load.
TEST_P(StoredObjectsTest, NamedObjectTexts) {
  auto m = sample_manager();
  ComPtr<ICDBNamedObject> item = create(m.get(), "plan", nullptr);
  EXPECT_EQ(text(&ICDBNamedObject::get_Alias, item.get()), "plan");
  EXPECT_EQ(text(&ICDBNamedObject::get_Description, item.get()), "<null>");
  // Sets an alias and then takes it away. With "shown" the getter returns that text; with null it
  // returns the name "plan" again. The first BSTR is detached from its wrapper, so the loop owns
  // it and frees it below; SysFreeString accepts the null of the second round.
  for (BSTR alias : {static_cast<BSTR>(Bstr(u"shown").detach()), static_cast<BSTR>(nullptr)}) {
    ASSERT_HR_OK(item->put_Alias(alias));
    EXPECT_EQ(text(&ICDBNamedObject::get_Alias, item.get()), alias ? "shown" : "plan");
    SysFreeString(alias);
  }
  ASSERT_HR_OK(m->Store());
  // The fallback to the name belongs to the getter: the ALIAS column does not receive "plan",
  // although get_Alias has just returned it.
  EXPECT_EQ(sql_rows("CKB_SAMPLE", "NAME, ALIAS, DESCRIPTION")[0], (std::vector<std::string>{"plan", "", ""}));
  // A row whose alias is null loads with the name as alias; a null
  // description loads as the text every object starts with, "".
  sql_exec("UPDATE CKB_SAMPLE SET ALIAS = NULL, DESCRIPTION = NULL");
  // The first manager still holds its object in its cache, so the changed row is read through
  // another environment and a manager that has loaded nothing yet.
  ComPtr<TestEnvironment> env = second_connection();
  auto other = sample_manager(env.get());
  ASSERT_HR_OK(other->LoadAll());
  std::vector<ComPtr<ICDBNamedObject>> items;
  ASSERT_HR_OK(other->GetAll(items));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(text(&ICDBNamedObject::get_Alias, items[0].get()), "plan");
  EXPECT_EQ(text(&ICDBNamedObject::get_Description, items[0].get()), "");
  ComPtr<CSampleItem> bare = make_object<CSampleItem>();
  // Manager, environment and row buffer are all given. The description is null as well, but the
  // error text shows that it is the missing name that is refused.
  EXPECT_HR(E_POINTER, bare->InitNewNamed(nullptr, nullptr, m.get(), environment(), buffer().get()));
  EXPECT_EQ(error_text(), "Input Name string is NULL");
}

// A load that fails part way leaves its object cached (the manager learns
// of it first); the texts it did not read are still "", not null.
TEST_F(ObjectsTest, AnObjectLeftByAFailedLoadHasEmptyTexts) {
  // The table has NAME and DESCRIPTION but no ALIAS column. The load gets as far as the name,
  // fails, and never reaches the description, which is why the object found below has "plan" for
  // one and "" for the other.
  create_stored_table(workspace(), u"CKB_NOALIAS",
                      {{u"NAME", halvexFieldTypeString}, {u"DESCRIPTION", halvexFieldTypeString}});
  sql_exec("INSERT INTO CKB_NOALIAS (GFID, NAME) VALUES ('{ABCDEF01-2345-6789-ABCD-EF0123456789}', 'plan')");
  auto m = sample_manager(nullptr, u"CKB_NOALIAS");
  EXPECT_FAILED(m->LoadAll());
  ComPtr<IUID> id;
  ASSERT_HR_OK(new_uid(u"{ABCDEF01-2345-6789-ABCD-EF0123456789}", id));
  ComPtr<ICDBNamedObject> item;
  ASSERT_HR(S_OK, m->GetItem(id.get(), item.put()));
  EXPECT_EQ(text(&ICDBNamedObject::get_Name, item.get()), "plan");
  EXPECT_EQ(text(&ICDBNamedObject::get_Description, item.get()), "");
}

TEST_F(ObjectsTest, AliasSetterNeverFailsAndLeavesNoErrorBehind) {
  ComPtr<RefusingManager> refusing = make_object<RefusingManager>();
  ComPtr<CSampleItem> item = make_object<CSampleItem>();
  ASSERT_HR_OK(item->InitNewNamed(Bstr(u"n"), Bstr(u"d"), refusing.get(), environment(), buffer().get()));
  // Drops any error object left on this thread by earlier calls, so that a text found after
  // put_Alias could only have come from put_Alias.
  SetErrorInfo(0, nullptr);
  EXPECT_HR(S_OK, item->put_Alias(Bstr(u"a")));
  EXPECT_EQ(error_text(), "");
  // The description setter passes the manager's refusal on to its caller, which also shows that
  // the manager is really in a refusing state for this object.
  EXPECT_HR(E_ACCESSDENIED, item->put_Description(Bstr(u"x")));
}

TEST_P(StoredObjectsTest, AuditColumnsAreOptionalAndNullsKeepValues) {
  auto m = sample_manager();
  ComPtr<ICDBNamedObject> item = create(m.get(), "n");
  Bstr creator, created, last;
  item->get_Creator(creator.put());
  item->get_CreationDate(created.put());
  item->get_LastMod(last.put());
  EXPECT_FALSE(creator.is_null());
  EXPECT_EQ(created.utf8(), "12/27/2026 10:30:00 AM") << "the frozen server clock";
  EXPECT_EQ(last.utf8(), created.utf8());
  ASSERT_HR_OK(m->Store());
  // Null audit columns in the row leave the object's texts as they were on
  // a row-to-object copy.
  sql_exec("UPDATE CKB_SAMPLE SET CREATOR = NULL, EDITOR = NULL");
  ComPtr<ICDBSyncObjectAdmin> sync(item);
  // VARIANT_FALSE copies from the row to the object; VARIANT_TRUE, used further down, copies from
  // the object to the row. Mixing them up would overwrite the side under test.
  ASSERT_HR_OK(sync->Sync(VARIANT_FALSE));
  Bstr again;
  item->get_Creator(again.put());
  EXPECT_EQ(again.utf8(), creator.utf8());
  // A row loaded with a null creator gives a null text, and "" once written.
  ComPtr<TestEnvironment> env = second_connection();
  auto other = sample_manager(env.get());
  ASSERT_HR_OK(other->LoadAll());
  std::vector<ComPtr<ICDBNamedObject>> items;
  other->GetAll(items);
  ASSERT_EQ(items.size(), 1u);
  Bstr none;
  items[0]->get_Creator(none.put());
  EXPECT_TRUE(none.is_null());
  // An object that was only loaded has no change to store. Touching the description gives Store a
  // reason to write the row, and the creator goes out with it.
  ASSERT_HR_OK(items[0]->put_Description(Bstr(u"touch")));
  ASSERT_HR_OK(other->Store());
  EXPECT_EQ(sql_rows("CKB_SAMPLE", "CREATOR")[0][0], "");
}

TEST_F(ObjectsTest, IdentityAndRowBuffers) {
  auto m = sample_manager();
  ComPtr<ICDBNamedObject> a = create(m.get(), "a");
  // Starts as true, so an IsEqual that returned S_OK without setting its output would be noticed.
  VARIANT_BOOL equal = VARIANT_TRUE;
  ASSERT_HR(S_OK, a->IsEqual(nullptr, &equal));
  EXPECT_EQ(equal, VARIANT_FALSE);
  // An object of another class with the same GFID is equal.
  ComPtr<CCDBRelationship> link = make_object<CCDBRelationship>();
  ComPtr<IUID> id;
  a->get_ID(id.put());
  // The link is never initialised; it serves only as a carrier for the ID. Equality therefore
  // rests on the GFID and not on the class, the manager or the other contents.
  ASSERT_HR_OK(link->put_ID(id.get()));
  ASSERT_HR(S_OK, a->IsEqual(link.get(), &equal));
  EXPECT_EQ(equal, VARIANT_TRUE);
  ComPtr<ICDBObjectAdmin> admin(a);
  EXPECT_HR(E_INVALIDARG, admin->put_RowBuffer(nullptr));
  EXPECT_EQ(error_text(), "Input IRowBuffer is NULL");
  EXPECT_HR(E_POINTER, a->get_ID(nullptr));
  EXPECT_EQ(error_text(), "Output BSTR is NULL");
  ComPtr<CSampleItem> bare = make_object<CSampleItem>();
  // Of the three calls to InitFromRow, each leaves out exactly one argument, so the message can be
  // tied to that argument whatever the order of the checks.
  EXPECT_HR(E_POINTER, bare->InitFromRow(m.get(), environment(), nullptr));
  EXPECT_EQ(error_text(), "Input IRowBuffer is NULL");
  EXPECT_HR(E_POINTER, bare->InitFromRow(m.get(), nullptr, buffer().get()));
  EXPECT_EQ(error_text(), "Input IProductEnvironment is NULL");
  EXPECT_HR(E_POINTER, bare->InitFromRow(nullptr, environment(), buffer().get()));
  EXPECT_EQ(error_text(), "Input ICDBManager is NULL");
  ComPtr<ISupportErrorInfo> support(a);
  ASSERT_TRUE(support);
  EXPECT_HR(S_OK, support->InterfaceSupportsErrorInfo(ICDBObject::iid));
  // Error information is announced for ICDBObject but not for the derived ICDBNamedObject, though
  // both are interfaces of this one object.
  EXPECT_HR(S_FALSE, support->InterfaceSupportsErrorInfo(ICDBNamedObject::iid));
}

// ---------------------------------------------------------------- bad input

TEST_P(StoredObjectsTest, TextsThatAreNoGuidsNeverReachAWhereClause) {
  auto m = sample_manager();
  create(m.get(), "x");
  ASSERT_HR_OK(m->Store());
  // The texts differ in how far they resemble a GUID. The second begins with a complete one, so
  // checking a prefix is not enough; the third has the right length and punctuation, but G is no
  // hexadecimal digit, so checking the shape is not enough either.
  const char16_t* hostile[] = {u"x' OR '1'='1", u"{00000000-0000-0000-0000-000000000000}' OR ''='",
                               u"{GGGGGGGG-0000-0000-0000-000000000000}", u"1; DROP TABLE CKB_SAMPLE"};
  // Opened beforehand, so that a failure of GetRowByID below is due to the ID and not to a table
  // that is not open yet.
  ASSERT_HR_OK(m->OpenTable());
  for (const char16_t* text : hostile) {
    SCOPED_TRACE(orvane::com::to_utf8(text));
    ComPtr<IUID> id = fake_uid(text);
    ComPtr<IRowBuffer> row;
    EXPECT_HR(E_INVALIDARG, m->GetRowByID(id.get(), row.put()));
    EXPECT_FALSE(row);
    ComPtr<ICDBNamedObject> item;
    EXPECT_HR(E_INVALIDARG, m->GetItem(id.get(), item.put()));
    ComPtr<ICDBToolVersionCollection> records;
    EXPECT_HR(E_INVALIDARG, environment()->registry()->GetRelatedToolVersions(id.get(), records.put()));
  }
  // The one stored row is still there, so none of the texts took effect as SQL.
  EXPECT_EQ(sql_rows("CKB_SAMPLE", "NAME").size(), 1u);
}

// A manager's load hands each new object what it knows of the row and of
// itself; the objects it makes are those InitFromRow makes of the same rows
// on its own: the same key, texts and dates, and the same values written
// back to their rows.
TEST_P(StoredObjectsTest, LoadedObjectsEqualObjectsInitialisedOneByOne) {
  auto m = sample_manager();
  // Every fourth object, starting with number 0, gets a null description: 15 of the 60.
  for (int i = 0; i < 60; ++i)
    create(m.get(), ("object " + std::to_string(i)).c_str(), i % 4 ? u"some description" : nullptr);
  ASSERT_HR_OK(m->Store());
  // The updates sort the rows by the remainder of OBJECTID by 5; remainder 4 is left as stored.
  // The last update cuts across these groups and must stay last: row 11 has remainder 1 by 5 and 4
  // by 7, so its LAST_MOD first becomes null and then 2030, and it also gets a lower-case GFID.
  sql_exec("UPDATE CKB_SAMPLE SET ALIAS = NULL, CREATOR = NULL WHERE OBJECTID % 5 = 0");
  sql_exec("UPDATE CKB_SAMPLE SET ALIAS = 'other', LAST_MOD = NULL WHERE OBJECTID % 5 = 1");
  sql_exec("UPDATE CKB_SAMPLE SET CREATION_DATE = '1999-01-02 03:04:05', EDITOR = '' WHERE OBJECTID % 5 = 2");
  sql_exec("UPDATE CKB_SAMPLE SET CREATION_DATE = NULL, DESCRIPTION = NULL WHERE OBJECTID % 5 = 3");
  sql_exec("UPDATE CKB_SAMPLE SET GFID = LOWER(GFID), LAST_MOD = '2030-06-30 23:59:59' WHERE OBJECTID % 7 = 4");
  ComPtr<TestEnvironment> env = second_connection();
  auto loaded = sample_manager(env.get());
  ASSERT_HR_OK(loaded->LoadAll());
  ASSERT_EQ(loaded->core().inspect().cache.size(), 60u);
  // The same rows, each made into an object alone for a manager of its own.
  auto alone = sample_manager(env.get());
  ComPtr<ITable> table;
  ASSERT_HR_OK(env->OpenTable(Bstr(u"CKB_SAMPLE"), table.put()));
  ComPtr<ICursor> cursor;
  ASSERT_HR_OK(table->Search(nullptr, VARIANT_FALSE, cursor.put()));
  using Texts = std::vector<std::string>;
  // Collects what the getters return, in a fixed order: ID, creator, creation date, editor, last
  // modification, name, alias, description. The name is thus at index 5, which the failure message
  // further down relies on.
  auto texts_of = [](ICDBObject* object) {
    Texts out;
    ComPtr<ICDBNamedObject> named = orvane::com::query<ICDBNamedObject>(object);
    ComPtr<IUID> id;
    object->get_ID(id.put());
    Variant v;
    if (id) id->get_Value(v.put());
    out.push_back(v.vt() == VT_BSTR ? orvane::com::to_utf8(orvane::com::bstr_view(v->bstrVal)) : "<no ID>");
    for (auto get : {&ICDBObject::get_Creator, &ICDBObject::get_CreationDate, &ICDBObject::get_Editor,
                     &ICDBObject::get_LastMod}) {
      Bstr b;
      (object->*get)(b.put());
      out.push_back(b.is_null() ? "<null>" : b.utf8());
    }
    for (auto get : {&ICDBNamedObject::get_Name, &ICDBNamedObject::get_Alias, &ICDBNamedObject::get_Description})
      out.push_back(text(get, named.get()));
    return out;
  };
  // The values an object writes into its row, every field.
  auto written = [](ICDBObject* object) {
    // Copies the object into its row first and then reads every field back, so the result is what
    // the object would write and not what the row held before. This changes the row.
    Texts out;
    EXPECT_HR_OK(orvane::com::query<ICDBSyncObjectAdmin>(object)->Sync(VARIANT_TRUE));
    ComPtr<IRowBuffer> row;
    EXPECT_HR_OK(orvane::com::query<ICDBObjectAdmin>(object)->get_RowBuffer(row.put()));
    ComPtr<IFields> fields;
    row->get_Fields(fields.put());
    LONG count = 0;
    fields->get_FieldCount(&count);
    for (LONG i = 0; i < count; ++i) {
      Variant v;
      row->get_Value(i, v.put());
      // Numbers and dates become text so that fields of any type can be compared as strings. A
      // null has no text form to convert to, so it is left alone and shown by the placeholder.
      if (v.vt() != VT_NULL) v.change_type(VT_BSTR);
      out.push_back(v.vt() == VT_BSTR ? orvane::com::to_utf8(orvane::com::bstr_view(v->bstrVal)) : "<null>");
    }
    return out;
  };
  std::size_t compared = 0;
  for (;;) {
    ComPtr<IRow> row;
    // Ends on a failure as well as on the last row; the count checked after the loop shows whether
    // the cursor stopped early.
    if (cursor->NextRow(row.put()) != S_OK) break;
    ComPtr<CSampleItem> own = make_object<CSampleItem>();
    ASSERT_HR_OK(own->InitFromRow(alone.get(), env.get(), ComPtr<IRowBuffer>(row).get()));
    std::u16string key;
    ASSERT_HR_OK(own->get_Key(&key));
    // Finding the entry by the key that the single object computes proves that both routes derive
    // the same key, including for the rows whose GFID was put in lower case.
    auto it = loaded->core().inspect().cache.find(key);
    ASSERT_NE(it, loaded->core().inspect().cache.end()) << orvane::com::to_utf8(key);
    // The getters of both objects are read before written() runs on either, because that call
    // copies the objects over their rows.
    const Texts expected = texts_of(own->AsObject());
    EXPECT_EQ(texts_of(it->second.get()), expected);
    EXPECT_EQ(written(it->second.get()), written(own->AsObject())) << expected[5];
    ++compared;
  }
  EXPECT_EQ(compared, 60u);
}

TEST_P(StoredObjectsTest, MalformedGfidLoadsAsAFailure) {
  sql_exec("INSERT INTO CKB_SAMPLE (GFID, NAME) VALUES ('{not-a-guid}', 'bad')");
  auto m = sample_manager();
  // Here the failure comes from the identity itself, so nothing is cached. When the load fails
  // later, at a missing ALIAS column, the object has its identity by then and stays in the cache.
  EXPECT_FAILED(m->LoadAll());
  EXPECT_TRUE(m->core().inspect().cache.empty()) << "no object under a wrong identity";
}

// Rows meet the cache in any key order: rising (as a commit inserts them),
// falling, and a GFID twice (once in lower case). Each key is cached once,
// with the first row's object, and the cache stays in key order.
TEST_F(ObjectsTest, RowsInAnyKeyOrderLoadEachKeyOnce) {
  // The sequence of keys is 2, 3, 1, A, a, 3: one rise, one fall, a repeat in another letter case,
  // and a repeat that is not next to its first occurrence. Six rows give four keys.
  const char* const rows[][2] = {{"{00000000-0000-0000-0000-000000000002}", "b"},
                                 {"{00000000-0000-0000-0000-000000000003}", "c"},
                                 {"{00000000-0000-0000-0000-000000000001}", "a"},
                                 {"{00000000-0000-0000-0000-00000000000A}", "first"},
                                 {"{00000000-0000-0000-0000-00000000000a}", "second"},
                                 {"{00000000-0000-0000-0000-000000000003}", "again"}};
  for (const auto& r : rows)
    sql_exec(std::string("INSERT INTO CKB_SAMPLE (GFID, NAME) VALUES ('") + r[0] + "', '" + r[1] + "')");
  auto m = sample_manager();
  ASSERT_HR_OK(m->LoadAll());
  std::vector<std::string> keys, names;
  for (const auto& [key, object] : m->core().inspect().cache) {
    keys.push_back(orvane::com::to_utf8(key));
    Bstr name;
    orvane::com::query<ICDBNamedObject>(object.get())->get_Name(name.put());
    names.push_back(name.utf8());
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"{00000000-0000-0000-0000-000000000001}",
                                            "{00000000-0000-0000-0000-000000000002}",
                                            "{00000000-0000-0000-0000-000000000003}",
                                            "{00000000-0000-0000-0000-00000000000A}"}));
  // Names are in key order, parallel to the keys above. Key A holds "first" and not "second", and
  // key 3 holds "c" and not "again", so a later duplicate replaces nothing.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "first"}));
}

// A GFID stored in lower case: the object is cached and found under the
// upper-case key its UID gives, and deleting it removes the row as stored.
TEST_P(StoredObjectsTest, LowerCaseGfidIsFoundAndDeleted) {
  sql_exec("INSERT INTO CKB_SAMPLE (GFID, NAME) VALUES ('{abcdef01-2345-6789-abcd-ef0123456789}', 'lower')");
  auto m = sample_manager();
  ASSERT_HR_OK(m->LoadAll());
  ASSERT_EQ(1u, m->core().inspect().cache.count(u"{ABCDEF01-2345-6789-ABCD-EF0123456789}"));
  ComPtr<IUID> id;
  ASSERT_HR_OK(new_uid(u"{ABCDEF01-2345-6789-ABCD-EF0123456789}", id));
  ComPtr<ICDBNamedObject> item;
  ASSERT_HR_OK(m->GetItem(id.get(), item.put()));
  ASSERT_TRUE(item);
  ComPtr<IUID> own;
  ASSERT_HR_OK(item->get_ID(own.put()));
  VARIANT_BOOL same = VARIANT_FALSE;
  ASSERT_HR_OK(own->Compare(id.get(), &same));
  EXPECT_EQ(VARIANT_TRUE, same);
  // A second load passes over the cached object and its pending change.
  ASSERT_HR_OK(item->put_Description(Bstr(u"pending")));
  ASSERT_HR_OK(m->LoadAll());
  ComPtr<ICDBNamedObject> again;
  ASSERT_HR_OK(m->GetItem(id.get(), again.put()));
  // The same pointer, not merely an equal object: clients that hold an item across a second load
  // keep working on the one the manager will store.
  EXPECT_EQ(item.get(), again.get());
  Bstr description;
  again->get_Description(description.put());
  EXPECT_EQ(u"pending", description.view());
  // Delete alone leaves the row in the table until Store carries it out, so the row is looked for
  // only after both.
  ASSERT_HR_OK(m->Delete(item.get()));
  ASSERT_HR_OK(m->Store());
  EXPECT_TRUE(sql_rows("CKB_SAMPLE", "NAME").empty());
}

// ---------------------------------------------------------------- versions

TEST_F(ObjectsTest, VersionComparisonsAndTexts) {
  CCDBToolVersionManager* registry = environment()->registry();
  ComPtr<IUID> tool;
  ASSERT_HR_OK(new_uid(u"{11111111-2222-3333-4444-555555555555}", tool));
  struct Case {
    tagCDBVersionData mine, theirs;
    cdbVOCompare result;
  } cases[] = {
      {{2, 0, 0, 0}, {1, 9, 9, 9}, cdbVOCNewer},
      {{1, 0, 0, 0}, {1, 0, 0, 1}, cdbVOCOlder},
      {{1, 2, 3, 4}, {1, 2, 3, 4}, cdbVOCEqual},
      {{2147483648u, 0, 0, 0}, {2147483647u, 0, 0, 0}, cdbVOCNewer},
  };
  for (const Case& c : cases) {
    ComPtr<ICDBToolVersion> v;
    ASSERT_HR_OK(registry->CreateToolVersion(c.mine, Bstr(u"d"), nullptr, tool.get(), v.put()));
    // Starts at a value that none of the cases expects, so an output left unset is noticed.
    cdbVOCompare r = cdbVOCDifferent;
    ASSERT_HR_OK(v->CompareToVersionData(c.theirs, &r));
    EXPECT_EQ(r, c.result);
  }
  ComPtr<ICDBToolVersion> big;
  ASSERT_HR_OK(registry->CreateToolVersion({4000000000u, 1, 2, 3}, Bstr(u"d"), nullptr, tool.get(), big.put()));
  Bstr text;
  ASSERT_HR_OK(big->GetVersionString(text.put()));
  EXPECT_EQ(text.utf8(), "4000000000.1.2.3");
  // Written and read back through a 32-bit column, the number stays unsigned.
  ASSERT_HR_OK(registry->Store());
  // A new environment on the same workspace has a registry of its own, so the version comes from
  // the stored record and not from the object still held by the first registry. In a signed 32-bit
  // column 4000000000 is held as -294967296 and must be turned back on reading.
  ComPtr<TestEnvironment> env = make_environment(workspace());
  ComPtr<IUID> key;
  big->get_ID(key.put());
  ComPtr<ICDBToolVersion> reread;
  ASSERT_HR(S_OK, env->registry()->GetToolVersion(key.get(), reread.put()));
  tagCDBVersionData data{};
  reread->get_Version(&data);
  EXPECT_EQ(data.Major, 4000000000u);
  env->Shutdown();

  // A record that was never initialised is still usable for its text: its version parts are zero,
  // not undefined.
  ComPtr<CCDBToolVersion> fresh = make_object<CCDBToolVersion>();
  ASSERT_HR_OK(fresh->GetVersionString(text.put()));
  EXPECT_EQ(text.utf8(), "0.0.0.0");
}

TEST_F(ObjectsTest, ToolVersionComparisonNeedsTheSameTool) {
  CCDBToolVersionManager* registry = environment()->registry();
  ComPtr<IUID> a, b;
  ASSERT_HR_OK(new_uid(u"{AAAAAAAA-0000-0000-0000-000000000000}", a));
  ASSERT_HR_OK(new_uid(u"{BBBBBBBB-0000-0000-0000-000000000000}", b));
  ComPtr<ICDBToolVersion> a1, a2, b1;
  ASSERT_HR_OK(registry->CreateToolVersion({1, 0, 0, 0}, Bstr(u"first"), nullptr, a.get(), a1.put()));
  ASSERT_HR_OK(registry->CreateToolVersion({2, 0, 0, 0}, Bstr(u"d"), nullptr, a.get(), a2.put()));
  ASSERT_HR_OK(registry->CreateToolVersion({1, 0, 0, 0}, Bstr(u"d"), nullptr, b.get(), b1.put()));
  ComPtr<CCDBToolVersion> none1 = make_object<CCDBToolVersion>(), none2 = make_object<CCDBToolVersion>();
  // Accepts the creation of a version record that belongs to no registry, so none2 can have a
  // version but no tool.
  ComPtr<RefusingManager> elsewhere = make_object<RefusingManager>();
  ASSERT_HR_OK(none2->InitNewVersion({5, 0, 0, 0}, nullptr, nullptr, elsewhere.get(), environment(),
                                     buffer(u"CKB_TOOLVERSION").get()));
  struct Case {
    ICDBToolVersion* left;
    ICDBToolVersion* right;
    cdbVOCompare result;
  } cases[] = {
      {a1.get(), b1.get(), cdbVOCDifferent}, {a1.get(), a2.get(), cdbVOCOlder}, {a2.get(), a1.get(), cdbVOCNewer},
      {none1.get(), none2.get(), cdbVOCEqual}, {a1.get(), none1.get(), cdbVOCDifferent},
      {a1.get(), nullptr, cdbVOCDifferent},
  };
  for (const Case& c : cases) {
    cdbVOCompare r = cdbVOCEqual;
    ASSERT_HR(S_OK, c.left->CompareTo(c.right, &r));
    EXPECT_EQ(r, c.result);
  }
  // A new record's stamp is its version date until it is committed.
  Bstr stamp;
  a1->get_ToolLastMod(stamp.put());
  EXPECT_EQ(stamp.utf8(), "first");
  ComPtr<ICDBToolVersionAdmin> admin(a1);
  EXPECT_HR(E_POINTER, admin->put_ToolLastMod(nullptr));
  EXPECT_EQ(error_text(), "Output ToolLastMod is NULL");
  ASSERT_HR_OK(registry->Store());
  a1->get_ToolLastMod(stamp.put());
  EXPECT_EQ(stamp.utf8(), "12/27/2026 10:30:00 AM") << "the commit stamps the record with the time of the write";
}

TEST_F(ObjectsTest, NullVersionCommentClearsOnCopyBack) {
  CCDBToolVersionManager* registry = environment()->registry();
  ComPtr<IUID> a;
  ASSERT_HR_OK(new_uid(u"{AAAAAAAA-0000-0000-0000-000000000000}", a));
  ComPtr<ICDBToolVersion> v;
  ASSERT_HR_OK(registry->CreateToolVersion({1, 0, 0, 0}, Bstr(u"d"), Bstr(u"comment"), a.get(), v.put()));
  ASSERT_HR_OK(registry->Store());
  ComPtr<ICDBObjectAdmin> admin(v);
  ComPtr<IRowBuffer> row;
  // The buffer obtained is the one the object itself works with, so the null put into it below is
  // what the copy back reads.
  admin->get_RowBuffer(row.put());
  ComPtr<IFields> fields;
  row->get_Fields(fields.put());
  LONG index = -1;
  fields->FindField(Bstr(u"VERSIONCOMMENT"), &index);
  ASSERT_HR_OK(row->put_Value(index, *Variant::null().get()));
  ComPtr<ICDBSyncObjectAdmin> sync(v);
  // A null is treated differently here than in the audit columns: those keep the object's earlier
  // text on a copy back, while the comment is replaced by null.
  ASSERT_HR_OK(sync->Sync(VARIANT_FALSE));
  Bstr comment;
  v->get_Comment(comment.put());
  EXPECT_TRUE(comment.is_null());
}

// ---------------------------------------------------------------- links

TEST_F(ObjectsTest, LinkIdentifiersAreSharedAndReplacedOnCopyBack) {
  auto m = sample_manager();
  ComPtr<IUID> tool, origin, destination;
  ASSERT_HR_OK(uid_of_guid(CLSID_SampleLinkManager, tool));
  ASSERT_HR_OK(new_uid(u"{AAAAAAAA-0000-0000-0000-000000000000}", origin));
  ASSERT_HR_OK(new_uid(u"{BBBBBBBB-0000-0000-0000-000000000000}", destination));
  ComPtr<CCDBRelationship> link = make_object<CCDBRelationship>();
  ComPtr<IRowBuffer> row = buffer(u"CKB_RELMANAGER");
  // Each case supplies one argument more than the one before. The IDs are thus checked in the
  // order tool, origin, destination, and the first that is missing gives the message.
  struct Case {
    IUID *t, *o, *d;
    const char* message;
  } nulls[] = {{nullptr, nullptr, nullptr, "Input Tool ID is NULL"},
               {tool.get(), nullptr, nullptr, "Input Origin ID is NULL"},
               {tool.get(), origin.get(), nullptr, "Input Destination ID is NULL"}};
  for (const Case& c : nulls) {
    EXPECT_HR(E_POINTER, link->Init(c.t, c.o, c.d, m.get(), environment(), row.get()));
    EXPECT_EQ(error_text(), c.message);
  }
  // Uses the same link object as the refused calls above: a refused Init does not prevent a later
  // one from succeeding.
  ASSERT_HR_OK(link->Init(tool.get(), origin.get(), destination.get(), m.get(), environment(), row.get()));
  ComPtr<IUID> got;
  link->get_OriginID(got.put());
  EXPECT_EQ(got.get(), origin.get()) << "the caller's UID object itself";
  // The two copies must come in this order. The first puts the identifiers into the row, which was
  // empty until then; the second reads them back from there.
  ASSERT_HR_OK(link->Sync(VARIANT_TRUE));
  ASSERT_HR_OK(link->Sync(VARIANT_FALSE));
  ComPtr<IUID> after;
  link->get_OriginID(after.put());
  EXPECT_NE(after.get(), origin.get()) << "a copy back makes new UID objects";
  // The identifiers are compared by value here, since the pointers are known to differ after the
  // copy back.
  VARIANT_BOOL same = VARIANT_FALSE;
  after->Compare(origin.get(), &same);
  EXPECT_EQ(same, VARIANT_TRUE);

  // A link made by a client has no manager: setters keep the ID, then fail.
  ComPtr<ICDBRelationship> loose;
  // Goes through the creator function with no outer object, as a client's request for a new object
  // would, and so obtains a link on which Init was never called.
  ASSERT_HR_OK(orvane::com::creator<CCDBRelationship>(nullptr, ICDBRelationship::iid, loose.put_void()));
  // The failure code does not mean that nothing happened: the new destination is already in place
  // when the missing manager makes the call fail.
  EXPECT_HR(E_POINTER, loose->put_DestID(destination.get()));
  loose->get_DestID(got.put());
  EXPECT_EQ(got.get(), destination.get());
  ComPtr<ICDBSyncObjectAdmin> sync(loose);
  EXPECT_HR(E_FAIL, sync->Sync(VARIANT_TRUE));
}

// ---------------------------------------------------------------- collections

TEST_F(ObjectsTest, CollectionElements) {
  auto m = sample_manager();
  ComPtr<ICDBNamedObject> a = create(m.get(), "a"), b = create(m.get(), "b");
  ComPtr<CCDBToolVersionCollection> c = make_object<CCDBToolVersionCollection>();
  ComPtr<ICDBObject> item;
  EXPECT_HR(E_INVALIDARG, c->GetItem(0, item.put()));
  EXPECT_EQ(error_text(), "Input index out of bounds");
  EXPECT_HR(E_INVALIDARG, c->GetItem(-1, item.put()));
  ComPtr<ICDBToolVersion> typed;
  EXPECT_HR(E_INVALIDARG, c->Item(0, typed.put()));
  // Index 0 is out of bounds in this empty collection too, so E_POINTER shows that the output
  // pointer is checked before the index.
  EXPECT_HR(E_POINTER, c->Item(0, nullptr));
  EXPECT_EQ(error_text(), "Output ICDBToolVersion is NULL");

  // The same object may be added more than once. The contents are now a, b, a.
  ASSERT_HR_OK(c->Add(static_cast<ICDBObject*>(a.get())));
  ASSERT_HR_OK(c->Add(static_cast<ICDBObject*>(b.get())));
  ASSERT_HR_OK(c->Add(static_cast<ICDBObject*>(a.get())));
  // An element without the typed interface comes out as null, with S_OK.
  ASSERT_HR(S_OK, c->Item(0, typed.put()));
  EXPECT_FALSE(typed);
  ASSERT_HR_OK(c->Remove(a.get()));
  LONG n = 0;
  c->get_Count(&n);
  EXPECT_EQ(n, 2);
  // Removing a from a, b, a leaves b, a, so index 1 now holds the second occurrence.
  ASSERT_HR_OK(c->GetItem(1, item.put()));
  EXPECT_EQ(key_of(item.get()), key_of(a.get())) << "only the first occurrence went";
  // GFID texts that differ in letter case are different objects.
  ComPtr<ICDBObjectAdmin> admin(b);
  // Builds the same GFID in lower case; the digits, hyphens and braces stay as they are. A
  // manager's cache brings both spellings to one key, but a collection compares the texts as they
  // stand.
  const std::u16string upper = key_of(b.get());
  std::u16string lower = upper;
  for (auto& ch : lower) ch = static_cast<char16_t>(std::tolower(static_cast<int>(ch)));
  ComPtr<CCDBRelationship> other = make_object<CCDBRelationship>();
  other->put_ID(fake_uid(lower).get());
  // Removing an object that is not in the collection succeeds and changes nothing, so S_OK does
  // not tell whether an element went.
  ASSERT_HR_OK(c->Remove(other.get()));
  c->get_Count(&n);
  EXPECT_EQ(n, 2);
  // Appending a collection to itself doubles it and ends.
  ASSERT_HR_OK(c->Append(c.get()));
  c->get_Count(&n);
  EXPECT_EQ(n, 4);
  ComPtr<CCDBToolVersionCollection> empty = make_object<CCDBToolVersionCollection>();
  ASSERT_HR_OK(c->Append(empty.get()));
  c->get_Count(&n);
  EXPECT_EQ(n, 4);
}

}  // namespace
}  // namespace drav::cdb::testing
