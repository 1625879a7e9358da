// Remote workspaces through the geodatabase interfaces, against the
// throw-away server: the factory and its connection files, tables and
// feature classes with every field type, cursors and filters, editing as a
// transaction, schema locks between connections, privileges as GRANTs and
// two users working on one library, and a process killed in a commit.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>
#include <set>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "remote_fixture.h"
#include "orvane/geodatabase/testing.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/spatial_filter.h"

// For calls that must fail but whose exact error code the test does not fix, such as a write
// refused by the server.
#define EXPECT_FAILED(x) EXPECT_TRUE(FAILED(x))

namespace {

using namespace pgtest;

// One field of each storable type, given as name, type, length, whether nulls are allowed, and
// default. NAME alone forbids nulls, holds 12 characters and has a default; the tests below depend
// on all three.
const std::vector<FieldSpec> kPeople = {
    {"NAME", halvexFieldTypeString, 12, false, Variant("nobody")},
    {"AGE", halvexFieldTypeSmallInteger},
    {"SCORE", halvexFieldTypeInteger},
    {"RATIO", halvexFieldTypeSingle},
    {"WEIGHT", halvexFieldTypeDouble},
    {"BORN", halvexFieldTypeDate},
    {"DATA", halvexFieldTypeBlob},
    {"TAG", halvexFieldTypeGUID},
};

// Reads back what the workspace says about its connection, its clock, its session and its file.
// The password must not come back with the connection properties.
TEST_F(RemoteWorkspace, DescribesItselfAsARemoteDatabaseWithoutAPassword) {
  halvexWorkspaceType type{};
  EXPECT_HR_OK(ws_->get_Type(&type));
  EXPECT_EQ(type, halvexWorkspaceTypeRemoteDatabase);
  auto info = ws_.as<IDatabaseConnectionInfo2>();
  halvexConnectionDBMS dbms{};
  EXPECT_HR_OK(info->get_ConnectionDBMS(&dbms));
  EXPECT_EQ(dbms, halvexDBMSPostgreSQL);
  Bstr user, database;
  EXPECT_HR_OK(info->get_ConnectedUser(user.put()));
  EXPECT_HR_OK(info->get_ConnectedDatabase(database.put()));
  EXPECT_EQ(user.utf8(), "drav");
  EXPECT_EQ(database.utf8(), db_);

  // The server's clock, in local time as the system clock gives it.
  Variant now;
  EXPECT_HR_OK(info->get_ConnectionCurrentDateTime(now.put()));
  ASSERT_EQ(now.vt(), VT_DATE);
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  // tm counts years from 1900 and months from 0, hence the two corrections.
  DATE local = gdbtest::make_date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  // A DATE counts days, so 60.0 / 86400 is one minute. That leaves room for the time between the
  // two readings, but an hour's error from a wrong time zone would fail.
  EXPECT_NEAR(now->date, local, 60.0 / 86400);
  {
    // The tests' frozen clock holds here as for the local kinds.
    orvane::geodatabase::testing::FrozenServerClock frozen(gdbtest::make_date(2026, 12, 27, 10, 30, 0));
    Variant at;
    EXPECT_HR_OK(info->get_ConnectionCurrentDateTime(at.put()));
    // The frozen value is handed back unchanged, so it can be compared exactly, without the
    // tolerance used for the running clock.
    EXPECT_EQ(at->date, gdbtest::make_date(2026, 12, 27, 10, 30, 0));
  }
  Variant after;
  EXPECT_HR_OK(info->get_ConnectionCurrentDateTime(after.put()));
  EXPECT_NEAR(after->date, local, 60.0 / 86400) << "the server's clock again once the frozen one is gone";

  ComPtr<IPropertySet> props;
  EXPECT_HR_OK(ws_->get_ConnectionProperties(props.put()));
  Variant v;
  props->GetProperty(Bstr(u"DATABASE"), v.put());
  EXPECT_EQ(text_of(v), db_);
  v = Variant();
  props->GetProperty(Bstr(u"PASSWORD"), v.put());
  // Either form of "no value" will do; a string, even an empty one, would not.
  EXPECT_TRUE(v.vt() == VT_EMPTY || v.vt() == VT_NULL);

  // The same file opened twice on this thread shares the session.
  ComPtr<IWorkspace> again = open((dir_ / "drav.conn").string());
  // The edit session is started through one pointer and seen through the other, which shows that
  // both stand on one session.
  ASSERT_HR_OK(ws_.as<IWorkspaceEdit>()->StartEditing(VARIANT_FALSE));
  VARIANT_BOOL editing = VARIANT_FALSE;
  again.as<IWorkspaceEdit>()->IsBeingEdited(&editing);
  EXPECT_EQ(editing, VARIANT_TRUE);
  // Ends the session without saving, since it was opened only to be seen.
  EXPECT_HR_OK(ws_.as<IWorkspaceEdit>()->StopEditing(VARIANT_FALSE));

  struct stat s {};
  ASSERT_EQ(::stat((dir_ / "drav.conn").c_str(), &s), 0);
  // The mask drops the file type bits. What remains must be read and write for the file's owner
  // and nothing for group or others.
  EXPECT_EQ(s.st_mode & 0777, 0600u);
  // drav.conn exists already, so this call has two reasons to fail; the missing result pointer is
  // reported ahead of the existing file.
  EXPECT_HR(E_POINTER, factory()->Create(Bstr(dir_.string()), Bstr("drav.conn"), properties("drav").get(), 0, nullptr));
  ComPtr<IWorkspaceName> dup;
  EXPECT_HR(ORV_E_WORKSPACE_EXISTS,
            factory()->Create(Bstr(dir_.string()), Bstr("drav.conn"), properties("drav").get(), 0, dup.put()));
}

// Stores one row with a value in each field and reads it back by type and content, then changes,
// refuses and deletes through the same row object. A second row with only AGE shows what the
// fields left out receive.
TEST_F(RemoteWorkspace, ValuesOfEveryFieldTypeComeBackAsStored) {
  auto t = create_table(ws_.get(), "People", kPeople);
  ASSERT_TRUE(t);
  ComPtr<IMemoryBlobStream> blob;
  ASSERT_HR_OK(orvane::system::create_memory_blob_stream(blob.put()));
  // The bytes are ones that go wrong when binary data is handled as text: a zero, two that are not
  // valid in UTF-8, and a backslash, the escape sign of PostgreSQL's text form of bytea.
  const BYTE bytes[] = {0, 1, 2, 0xfe, 0xff, '\\', 'x'};
  blob->ImportFromMemory(bytes, sizeof bytes);
  DATE born = gdbtest::make_date(1970, 2, 28, 13, 14, 15);
  LONG oid = -1;
  ASSERT_HR_OK(insert(t.get(),
                      {{"NAME", Variant("O'Brien; --")},
                       {"AGE", Variant(static_cast<SHORT>(-7))},
                       {"SCORE", Variant(static_cast<LONG>(2147483647))},
                       {"RATIO", Variant(0.1f)},
                       {"WEIGHT", Variant(1.0 / 3.0)},
                       {"BORN", Variant::date(born)},
                       {"DATA", Variant(static_cast<IUnknown*>(blob.get()))},
                       {"TAG", Variant("{12345678-1234-1234-1234-123456789ABC}")}},
                      &oid));
  // insert reports the new row's object ID through its last argument; the rest of the test finds
  // the row by it.
  ASSERT_GT(oid, 0);
  // Only AGE is given, so NAME must take its default and the other fields stay null.
  ASSERT_HR_OK(insert(t.get(), {{"AGE", Variant(static_cast<SHORT>(40))}}));

  ComPtr<IRow> row;
  ASSERT_HR_OK(t->GetRow(oid, row.put()));
  // Reads from the row object by field name, so the checks do not depend on the order of the
  // columns.
  auto value = [&](const char* name) {
    Variant v;
    EXPECT_HR_OK(row->get_Value(field(t.get(), name), v.put()));
    return v;
  };
  // The text has 11 characters and so fits the 12 of NAME; its quote and dashes must come back as
  // plain characters.
  EXPECT_EQ(text_of(value("NAME")), "O'Brien; --");
  EXPECT_EQ(value("AGE").vt(), VT_I2);
  EXPECT_EQ(value("AGE")->iVal, -7);
  EXPECT_EQ(value("SCORE")->lVal, 2147483647);
  EXPECT_EQ(value("RATIO").vt(), VT_R4);
  // Compared exactly on purpose: 0.1f has no exact binary form, and a transfer with too few digits
  // would return a neighbouring number. The same holds for 1.0 / 3.0 below.
  EXPECT_EQ(value("RATIO")->fltVal, 0.1f);
  EXPECT_EQ(value("WEIGHT")->dblVal, 1.0 / 3.0);
  EXPECT_EQ(value("BORN").vt(), VT_DATE);
  // Half a second is allowed, because a time of day such as 13:14:15 is not an exact fraction of a
  // day in a double.
  EXPECT_NEAR(value("BORN")->date, born, 0.5 / 86400);
  EXPECT_EQ(text_of(value("TAG")), "{12345678-1234-1234-1234-123456789ABC}");
  ComPtr<IMemoryBlobStream> back;
  Variant data = value("DATA");
  ASSERT_EQ(data.vt(), VT_UNKNOWN);
  data->punkVal->QueryInterface(back.put());
  BYTE* got = nullptr;
  ULONG size = 0;
  back->ExportToMemory(&got, &size);
  // The exported buffer belongs to the caller. Holding it here frees it even when the size check
  // below ends the test early.
  std::unique_ptr<BYTE, void (*)(void*)> held(got, CoTaskMemFree);
  // The sizes must agree before the memcmp, which reads that many bytes from both buffers.
  ASSERT_EQ(size, sizeof bytes);
  EXPECT_EQ(std::memcmp(got, bytes, size), 0);

  // The second row got the default of NAME and NULL elsewhere.
  EXPECT_EQ(column(t.get(), "NAME", "AGE = 40"), std::vector<std::string>{"nobody"});
  EXPECT_EQ(column(t.get(), "SCORE", "AGE = 40"), std::vector<std::string>{"<null>"});

  // Store writes the changed values and tracks what changed.
  ASSERT_HR_OK(row->put_Value(field(t.get(), "SCORE"), *Variant(static_cast<LONG>(5)).get()));
  VARIANT_BOOL changed = VARIANT_FALSE;
  auto changes = row.as<IRowChanges>();
  // Asked before Store, while the new value exists only in the row object.
  changes->get_ValueChanged(field(t.get(), "SCORE"), &changed);
  EXPECT_EQ(changed, VARIANT_TRUE);
  Variant original;
  changes->get_OriginalValue(field(t.get(), "SCORE"), original.put());
  // The original is the value last stored, 2147483647, and not the 5 just put.
  EXPECT_EQ(original->lVal, 2147483647);
  ASSERT_HR_OK(row->Store());
  // Inside an SQL literal the quote is doubled, so this finds the row whose NAME has a single one.
  EXPECT_EQ(column(t.get(), "SCORE", "NAME = 'O''Brien; --'"), std::vector<std::string>{"5"});

  // Refused values leave the row as it was.
  EXPECT_HR(ORV_E_VALUE_TOO_LONG, row->put_Value(field(t.get(), "NAME"), *Variant("far longer than twelve").get()));
  // A default does not make null acceptable: it fills in a value that was left out, while an
  // explicit null is refused.
  EXPECT_HR(ORV_E_VALUE_NULL, row->put_Value(field(t.get(), "NAME"), *Variant::null().get()));
  EXPECT_HR(ORV_E_FIELD_NOT_EDITABLE, row->put_Value(field(t.get(), "OBJECTID"), *Variant(static_cast<LONG>(9)).get()));

  EXPECT_HR_OK(row->Delete());
  EXPECT_HR(ORV_E_ROW_NOT_FOUND, t->GetRow(oid, row.put()));
  // Only the row with AGE 40 is left.
  EXPECT_EQ(count(t.get()), 1);
}

// New rows get global IDs and report the ones stored, also in a column made
// before the server filled them (it has no default).
TEST_F(RemoteWorkspace, NewRowsReportTheGlobalIdsStored) {
  // The first round uses the column as it is created, with the server filling in the IDs. The
  // second takes the default away, so the ID has to come from the client side.
  for (bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "column without a default" : "column with a default");
    const char* name = earlier ? "LINKED_OLD" : "LINKED";
    auto t = create_table(ws_.get(), name, {{"GID", halvexFieldTypeGlobalID, 38}, {"N", halvexFieldTypeInteger}});
    ASSERT_TRUE(t);
    if (earlier) {
      // The ALTER below quotes the table name, which makes its letter case count; the spelling is
      // therefore read from the catalog rather than assumed.
      std::string stored =
          conn_->exec("SELECT name FROM drav_catalog.datasets WHERE upper(name) = $1", {std::string(name)}).text(0, 0);
      conn_->exec("ALTER TABLE " + conn_->qualified_name("drav", stored) + " ALTER COLUMN \"GID\" DROP DEFAULT");
    }
    LONG gid = field(t.get(), "GID");
    ComPtr<IRow> row;
    // CreateRow already stores the row: its ID is found in the table below although Store is not
    // called.
    ASSERT_HR_OK(t->CreateRow(row.put()));
    Variant reported, original;
    row->get_Value(gid, reported.put());
    ASSERT_EQ(reported.vt(), VT_BSTR);
    EXPECT_EQ(SysStringLen(reported->bstrVal), 38u);
    row.as<IRowChanges>()->get_OriginalValue(gid, original.put());
    // The original value must be the reported one as well; otherwise the new row would look
    // changed before anyone had touched it.
    EXPECT_EQ(text_of(original), text_of(reported));
    EXPECT_EQ(column(t.get(), "GID"), std::vector<std::string>{text_of(reported)});

    ASSERT_HR_OK(insert(t.get(), {{"N", Variant(LONG(1))}}));
    auto all = column(t.get(), "GID");
    ASSERT_EQ(all.size(), 2u);
    // The second row leaves GID out, and in the round without a default the server would store
    // null for it. No null may be found.
    EXPECT_EQ(std::count(all.begin(), all.end(), "<null>"), 0);
    EXPECT_NE(all[0], all[1]);
  }
}

// Where clauses are parsed and rebuilt for the server, so quotes, qualified names and whole
// statements inside them cannot change what is run. The second half changes and deletes rows
// through an update cursor.
TEST_F(RemoteWorkspace, FiltersAreTranslatedNotPasted) {
  auto t = create_table(ws_.get(), "Words", {{"W", halvexFieldTypeString, 40}, {"N", halvexFieldTypeInteger}});
  // The last word would end the statement and start another if it were pasted into SQL. It has to
  // be stored and found like the others.
  const char* words[] = {"alpha", "beta", "it's", "gamma", "'); DROP TABLE \"Words\"; --"};
  for (int i = 0; i < 5; ++i)
    ASSERT_HR_OK(insert(t.get(), {{"W", Variant(words[i])}, {"N", Variant(static_cast<LONG>(i))}}));
  // A where clause, a postfix clause, and the words expected in that order; cases without ORDER BY
  // expect a single row.
  struct Case {
    const char* where;
    const char* postfix;
    std::vector<std::string> words;
  } cases[] = {
      {"W = 'it''s'", "", {"it's"}},
      {"W LIKE '%a'", "ORDER BY W", {"alpha", "beta", "gamma"}},
      {"N IN (1, 3) OR W = '''); DROP TABLE \"Words\"; --'", "ORDER BY N DESC",
       {"'); DROP TABLE \"Words\"; --", "gamma", "beta"}},
      {"N BETWEEN 1 AND 2 AND NOT W IS NULL", "ORDER BY N", {"beta", "it's"}},
      {"words.N = 0", "", {"alpha"}},
  };
  // In the third case N IN (1, 3) gives beta and gamma and the literal gives the word with N = 4,
  // so descending N lists 4, 3, 1. In the fourth, the first AND belongs to BETWEEN, leaving N = 1
  // and 2.
  for (const auto& c : cases) EXPECT_EQ(column(t.get(), "W", c.where, c.postfix), c.words) << c.where;

  ComPtr<ICursor> cursor;
  EXPECT_HR(ORV_E_WHERE_CLAUSE, t->Search(make_filter("N = 1; DELETE FROM x").get(), VARIANT_FALSE, cursor.put()));
  EXPECT_HR(ORV_E_SUBFIELDS, t->Search(make_filter("", "NOPE").get(), VARIANT_FALSE, cursor.put()));
  // ORDER BY is accepted as a postfix in the cases above, while GROUP BY is refused.
  EXPECT_HR(ORV_E_POSTFIX_CLAUSE, t->Search(make_filter("", "*", "GROUP BY N").get(), VARIANT_FALSE, cursor.put()));
  // All five rows are still there, so nothing of the refused clauses was run.
  EXPECT_EQ(count(t.get()), 5);

  // Update cursors change and delete the rows they reach.
  ASSERT_HR_OK(t->Update(make_filter("N >= 3").get(), VARIANT_TRUE, cursor.put()));
  ComPtr<IRow> row;
  // The filter has no order, so this may be the row with N = 3 or with N = 4. The checks hold
  // either way: one is changed, the other deleted, and one "changed" remains.
  ASSERT_EQ(cursor->NextRow(row.put()), S_OK);
  ASSERT_HR_OK(row->put_Value(field(t.get(), "W"), *Variant("changed").get()));
  ASSERT_HR_OK(cursor->UpdateRow(row.get()));
  ASSERT_EQ(cursor->NextRow(row.put()), S_OK);
  // DeleteRow takes no row; it deletes the one the cursor returned last.
  ASSERT_HR_OK(cursor->DeleteRow());
  EXPECT_EQ(cursor->NextRow(row.put()), S_FALSE);
  EXPECT_EQ(column(t.get(), "W", "N >= 3"), std::vector<std::string>{"changed"});
  ASSERT_HR_OK(t->DeleteSearchedRows(make_filter("W = 'alpha'").get()));
  // Five rows, less one deleted by the cursor and one by the filter, leave three.
  EXPECT_EQ(count(t.get()), 3);
}

TEST_F(RemoteWorkspace, FeatureClassesKeepShapesInPostgisColumns) {
  ComPtr<IFeatureClass> fc;
  ASSERT_HR_OK(ws_.as<IFeatureWorkspace>()->CreateFeatureClass(
      Bstr("Parcels"),
      make_fields(std::vector<ComPtr<IField>>{gdbtest::make_field({"LABEL", halvexFieldTypeString, 20}),
                                              gdbtest::make_shape_field("SHAPE", halvexGeometryPolygon)})
          .get(),
      nullptr, nullptr, halvexFeatureTypeSimple, Bstr("SHAPE"), Bstr(""), fc.put()))
      << gdbtest::error_text();
  // Three squares of side 5, starting at x = 0, 10 and 20, with gaps of 5 between them. Each is
  // labelled with its number.
  for (int i = 0; i < 3; ++i) {
    ComPtr<IFeature> f;
    ASSERT_HR_OK(fc->CreateFeature(f.put()));
    ASSERT_HR_OK(f->putref_Shape(square(i * 10, 0, 5).get()));
    // Index 1 is LABEL, since the object ID field stands first.
    ASSERT_HR_OK(f->put_Value(1, *Variant(std::to_string(i).c_str()).get()));
    ASSERT_HR_OK(f->Store());
  }
  ComPtr<IEnvelope> extent;
  ASSERT_HR_OK(fc.as<IGeoDataset>()->get_Extent(extent.put()));
  double xmin, ymin, xmax, ymax;
  extent->QueryCoords(&xmin, &ymin, &xmax, &ymax);
  EXPECT_EQ(xmin, 0);
  // The extent covers all three squares: the last one starts at 20 and is 5 wide, which gives 25.
  EXPECT_EQ(xmax, 25);
  EXPECT_EQ(ymax, 5);

  ComPtr<ISpatialFilter> sf;
  ASSERT_HR_OK(gdb::create_geodatabase_object(CLSID_SpatialFilter, ISpatialFilter::iid, sf.put_void()));
  // This square covers x from 8 to 12. The first square ends at 5 and the third begins at 20, so
  // only the one from 10 to 15 is met.
  ASSERT_HR_OK(sf->putref_Geometry(square(8, 1, 4).get()));  // overlaps the second square only
  ComPtr<IFeatureCursor> cursor;
  ASSERT_HR_OK(fc->Search(sf.get(), VARIANT_FALSE, cursor.put()));
  ComPtr<IFeature> found;
  ASSERT_EQ(cursor->NextFeature(found.put()), S_OK);
  Variant label;
  found->get_Value(1, label.put());
  EXPECT_EQ(text_of(label), "1");
  ComPtr<IGeometry> shape;
  ASSERT_HR_OK(found->get_Shape(shape.put()));
  ComPtr<IEnvelope> env;
  shape->get_Envelope(env.put());
  env->QueryCoords(&xmin, &ymin, &xmax, &ymax);
  // The whole stored shape comes back, 10 to 15, and not just the part inside the filter's square.
  EXPECT_EQ(xmin, 10);
  EXPECT_EQ(xmax, 15);
  EXPECT_EQ(cursor->NextFeature(found.put()), S_FALSE);

  // PostGIS knows the column's kind and spatial reference.
  auto r =
      conn_->exec("SELECT type, srid FROM geometry_columns WHERE f_table_schema = 'drav' AND f_table_name = 'Parcels'");
  ASSERT_EQ(r.rows(), 1);
  // The column for a polygon field is declared with the multi-part type, even though each shape
  // stored here has a single part.
  EXPECT_EQ(r.text(0, 0), "MULTIPOLYGON");
  EXPECT_EQ(r.text(0, 1), "4326");
}

// One connection edits while another looks on. The session becomes a transaction and each
// operation a savepoint in it, so an operation can be undone without losing what the session did
// before.
TEST_F(RemoteWorkspace, EditSessionsAreTransactionsAndOperationsSavepoints) {
  // N allows no nulls, which is what makes the server refuse the empty row inserted further down.
  auto t = create_table(ws_.get(), "Log", {{"N", halvexFieldTypeInteger, 0, false}});
  auto other = separate((dir_ / "drav.conn").string());
  auto seen = open_table(other.get(), "Log");
  auto edit = ws_.as<IWorkspaceEdit>();

  ASSERT_HR_OK(edit->StartEditing(VARIANT_TRUE));
  EXPECT_HR(ORV_E_ALREADY_EDITING, edit->StartEditing(VARIANT_TRUE));
  ASSERT_HR_OK(insert(t.get(), {{"N", Variant(static_cast<LONG>(1))}}));
  ASSERT_HR_OK(edit->StartEditOperation());
  ASSERT_HR_OK(insert(t.get(), {{"N", Variant(static_cast<LONG>(2))}}));
  // Goes back to the savepoint: the row with 2 is gone, while the 1 written before the operation
  // stays.
  ASSERT_HR_OK(edit->AbortEditOperation());
  ASSERT_HR_OK(edit->StartEditOperation());
  ASSERT_HR_OK(insert(t.get(), {{"N", Variant(static_cast<LONG>(3))}}));
  // A session cannot be saved with an operation still open. The refusal leaves both open, so the
  // operation can be ended next.
  EXPECT_HR(ORV_E_IN_OPERATION, edit->StopEditing(VARIANT_TRUE));
  ASSERT_HR_OK(edit->StopEditOperation());
  // A write the server refuses fails alone; the session goes on.
  EXPECT_FAILED(insert(t.get(), {}));
  // PostgreSQL refuses further statements in a transaction after an error. That the session still
  // has its edits and is saved below shows that the failed insert was undone by itself.
  VARIANT_BOOL has = VARIANT_FALSE;
  edit->HasEdits(&has);
  EXPECT_EQ(has, VARIANT_TRUE);
  EXPECT_EQ(count(seen.get()), 0);  // nothing is visible before the commit
  ASSERT_HR_OK(edit->StopEditing(VARIANT_TRUE));
  // Only 1 and 3 are left of the values written: 2 went with its operation and the empty row was
  // refused.
  EXPECT_EQ(column(seen.get(), "N", "", "ORDER BY N"), (std::vector<std::string>{"1", "3"}));

  ASSERT_HR_OK(edit->StartEditing(VARIANT_FALSE));
  // A null filter selects every row. The session is then left without saving, so both rows are
  // there again.
  ASSERT_HR_OK(t->DeleteSearchedRows(nullptr));
  ASSERT_HR_OK(edit->StopEditing(VARIANT_FALSE));
  EXPECT_EQ(count(seen.get()), 2);
  EXPECT_HR(ORV_E_NOT_EDITING, edit->StopEditing(VARIANT_TRUE));
  EXPECT_HR(ORV_E_NOT_EDITING, edit->StartEditOperation());
}

// Conflicts are checked between two connections, first for locks on a table and then for the
// upgrade mode of the whole workspace.
TEST_F(RemoteWorkspace, SchemaLocksHoldAcrossConnections) {
  auto t = create_table(ws_.get(), "Locked", {{"N", halvexFieldTypeInteger}});
  auto other = separate((dir_ / "drav.conn").string());
  {
    // Keeps a shared lock until the end of the block, against which both the exclusive lock and
    // the deletion must fail.
    auto theirs = open_table(other.get(), "Locked");
    EXPECT_HR(ORV_E_SCHEMA_LOCK_CONFLICT, t.as<ISchemaLock>()->ChangeSchemaLock(halvexSchemaLockExclusive));
    EXPECT_HR(ORV_E_SCHEMA_LOCK_CONFLICT, t.as<IDataset>()->Delete());
  }
  ASSERT_HR_OK(t.as<ISchemaLock>()->ChangeSchemaLock(halvexSchemaLockExclusive));
  ComPtr<ITable> refused;
  EXPECT_HR(ORV_E_SCHEMA_LOCK_CONFLICT, other.as<IFeatureWorkspace>()->OpenTable(Bstr("Locked"), refused.put()));
  ASSERT_HR_OK(t.as<ISchemaLock>()->ChangeSchemaLock(halvexSchemaLockShared));
  EXPECT_HR_OK(other.as<IFeatureWorkspace>()->OpenTable(Bstr("Locked"), refused.put()));
  // This open succeeded, so the pointer now holds the other connection's shared lock. It has to be
  // released before the table can be deleted.
  refused.reset();
  ASSERT_HR_OK(t.as<IDataset>()->Delete());

  // The upgrade mode is one connection's at a time.
  auto mine = ws_.as<IWorkspaceUpgradeMode>(), theirs = other.as<IWorkspaceUpgradeMode>();
  ASSERT_TRUE(mine && theirs);
  ASSERT_HR_OK(mine->BeginUpgrade(VARIANT_TRUE));
  VARIANT_BOOL on = VARIANT_FALSE;
  mine->get_IsInUpgradeMode(&on);
  EXPECT_EQ(on, VARIANT_TRUE);
  // The conflict is between the two connections; the mode is free again as soon as the first one
  // ends it.
  EXPECT_HR(ORV_E_SCHEMA_LOCK_CONFLICT, theirs->BeginUpgrade(VARIANT_TRUE));
  ASSERT_HR_OK(mine->EndUpgrade(VARIANT_TRUE));
  EXPECT_HR_OK(theirs->BeginUpgrade(VARIANT_TRUE));
  EXPECT_HR_OK(theirs->EndUpgrade(VARIANT_TRUE));
  // Starts as true, so the false expected below has to come from the call.
  VARIANT_BOOL exists = VARIANT_TRUE;
  ws_.as<IWorkspace2>()->get_NameExists(halvexDatasetTypeAny, Bstr("Locked"), &exists);
  EXPECT_EQ(exists, VARIANT_FALSE);
}

// Names are split into database, owner and table and put together again, then used to open a real
// table in several spellings.
TEST_F(RemoteWorkspace, QualifiedNamesGoThroughTheSqlSyntax) {
  auto syntax = ws_.as<ISQLSyntax>();
  Bstr db, owner, table, full;
  ASSERT_HR_OK(syntax->ParseTableName(Bstr("lib.team.Roads"), db.put(), owner.put(), table.put()));
  EXPECT_EQ(db.utf8() + "|" + owner.utf8() + "|" + table.utf8(), "lib|team|Roads");
  ASSERT_HR_OK(syntax->ParseTableName(Bstr("Roads"), db.put(), owner.put(), table.put()));
  // The same strings are used again, so the parts a bare name lacks must come back empty and not
  // keep lib and team from the call before.
  EXPECT_EQ(db.utf8() + "|" + owner.utf8() + "|" + table.utf8(), "||Roads");
  ASSERT_HR_OK(syntax->QualifyTableName(Bstr(""), Bstr("team"), Bstr("Roads"), full.put()));
  // An empty database is left out together with its dot.
  EXPECT_EQ(full.utf8(), "team.Roads");

  auto t = create_table(ws_.get(), "Roads", {{"N", halvexFieldTypeInteger}});
  Bstr name;
  t.as<IDataset>()->get_Name(name.put());
  EXPECT_EQ(name.utf8(), "drav.Roads");
  for (const char* n : {"Roads", "drav.Roads", "DRAV.roads", "lib.drav.Roads"})
    EXPECT_TRUE(open_table(ws_.get(), n)) << n;
  ComPtr<ITable> none;
  // An owner who has no such table gives "not found"; the lookup does not fall back to the user's
  // own Roads.
  EXPECT_HR(ORV_E_DATASET_NOT_FOUND, ws_.as<IFeatureWorkspace>()->OpenTable(Bstr("other.Roads"), none.put()));
  EXPECT_HR(ORV_E_DATASET_NOT_FOUND, ws_.as<IFeatureWorkspace>()->OpenTable(Bstr("x\"; DROP TABLE y; --"), none.put()));
}

// The first argument of user says whether the new user joins the team role: the owner and the
// outsider do not, the member does. A grant to the role must therefore reach the member alone, and
// a revoke must end it.
TEST_F(RemoteUsers, GrantsToTheTeamRoleDecideWhoMayStore) {
  std::string owner_file, member_file, outsider_file;
  std::string owner = user(false, &owner_file);
  user(true, &member_file);
  user(false, &outsider_file);

  auto mine = open(owner_file);
  auto t = create_table(mine.get(), "CKB_ITEMS", {{"NAME", halvexFieldTypeString, 20}});
  ASSERT_TRUE(t);
  ComPtr<IName> full;
  ASSERT_HR_OK(t.as<IDataset>()->get_FullName(full.put()));
  auto privilege = full.as<ISQLPrivilege>();
  ASSERT_TRUE(privilege);
  LONG p = 0;
  EXPECT_HR_OK(privilege->get_SQLPrivileges(&p));
  // An owner has all privileges without any grant, and 15 is that full set.
  EXPECT_EQ(p, 15);
  EXPECT_HR_OK(privilege->Grant(Bstr("CKB_USERS"), 15, VARIANT_FALSE));
  EXPECT_FAILED(privilege->Grant(Bstr("CKB_USERS\"; DROP TABLE x; --"), 15, VARIANT_FALSE));
  // 16 is the first value beyond the full set of 15, and is refused as an argument.
  EXPECT_HR(E_INVALIDARG, privilege->Grant(Bstr("CKB_USERS"), 16, VARIANT_FALSE));
  // A grantee the server lacks is named as such, not refused as any failure.
  EXPECT_HR(ORV_E_GRANTEE_NOT_FOUND, privilege->Grant(Bstr(db_ + "_nobody"), 15, VARIANT_FALSE));
  EXPECT_NE(gdbtest::error_text().find("no user or role \"" + db_ + "_nobody\""), std::string::npos);
  ASSERT_HR_OK(insert(t.get(), {{"NAME", Variant("from the owner")}}));

  // A member sees the owner's rows and stores his own, which the owner sees.
  auto member = open(member_file);
  std::string qualified = owner + ".CKB_ITEMS";
  auto theirs = open_table(member.get(), qualified.c_str());
  ASSERT_TRUE(theirs);
  ComPtr<IName> their_name;
  theirs.as<IDataset>()->get_FullName(their_name.put());
  EXPECT_HR_OK(their_name.as<ISQLPrivilege>()->get_SQLPrivileges(&p));
  // The member was granted nothing by name; he has these privileges through the role.
  EXPECT_EQ(p, 15);
  EXPECT_EQ(column(theirs.get(), "NAME"), std::vector<std::string>{"from the owner"});
  ASSERT_HR_OK(insert(theirs.get(), {{"NAME", Variant("from a member")}}));
  EXPECT_EQ(count(t.get()), 2);

  // Someone outside the role reads nothing and stores nothing.
  auto outsider = open(outsider_file);
  // The table can be opened without any privilege on it. What is refused is the reading and
  // storing of rows, so the object exists and reports 0 privileges.
  auto closed = open_table(outsider.get(), qualified.c_str());
  ASSERT_TRUE(closed);
  ComPtr<IName> closed_name;
  closed.as<IDataset>()->get_FullName(closed_name.put());
  EXPECT_HR_OK(closed_name.as<ISQLPrivilege>()->get_SQLPrivileges(&p));
  EXPECT_EQ(p, 0);
  VARIANT_BOOL editable = VARIANT_TRUE;
  closed.as<IDatasetEdit>()->IsEditable(&editable);
  EXPECT_EQ(editable, VARIANT_FALSE);
  EXPECT_HR(E_ACCESSDENIED, insert(closed.get(), {{"NAME", Variant("intruder")}}));
  EXPECT_EQ(count(t.get()), 2);

  // Revoked, the member is an outsider too.
  EXPECT_HR_OK(privilege->Revoke(Bstr("CKB_USERS"), 15));
  // theirs was opened while the grant still held. The insert fails all the same, so the privilege
  // is judged when the row is stored and not remembered from the opening.
  EXPECT_HR(E_ACCESSDENIED, insert(theirs.get(), {{"NAME", Variant("late")}}));
  EXPECT_EQ(count(t.get()), 2);
}

// Two sessions grant tables of one schema to one role at once (the classes
// of two writers): the USAGE on the schema that both grants need rewrites
// the schema's one catalog row. The second waits for the first one's
// transaction, rather than failing with "tuple concurrently updated", and
// finds the schema granted.
TEST_F(RemoteUsers, GrantsOnOneSchemaAtOnceBothSucceed) {
  std::string file;
  const std::string grantee = user(false, &file);
  const std::string owner_file = (dir_ / "drav.conn").string();  // made by SetUp
  auto first = separate(owner_file), second = separate(owner_file);
  ASSERT_TRUE(first && second);
  // Gives back the result instead of asserting, because it also runs on the second thread. The
  // privilege 1 is enough for SELECT, which the end of the test asks the server about.
  auto grant = [&](ITable* t) {
    ComPtr<IName> full;
    if (HRESULT hr = ComPtr<ITable>(t).as<IDataset>()->get_FullName(full.put()); FAILED(hr)) return hr;
    return full.as<ISQLPrivilege>()->Grant(Bstr(grantee), 1, VARIANT_FALSE);
  };
  // Both tables are made and committed before the edit session starts, so the grants are all that
  // the two sessions can wait for.
  auto mine = create_table(first.get(), "FIRST", {{"NAME", halvexFieldTypeString, 20}});
  auto theirs = create_table(second.get(), "SECOND", {{"NAME", halvexFieldTypeString, 20}});
  auto edit = first.as<IWorkspaceEdit>();
  // The edit session keeps the first grant in an open transaction; without it the grant would be
  // committed at once and nobody would have to wait.
  ASSERT_HR_OK(edit->StartEditing(VARIANT_FALSE));
  ASSERT_HR_OK(grant(mine.get()));
  std::atomic<bool> done{false};
  HRESULT second_grant = E_UNEXPECTED;
  std::string second_error;
  std::thread other([&] {
    // COM is set up for each thread separately.
    CoInitialize(nullptr);
    second_grant = grant(theirs.get());
    // Read on this thread right after the call, because COM keeps error information for each
    // thread.
    second_error = gdbtest::error_text();
    CoUninitialize();
    done = true;
  });
  // The loop ends when the server shows a waiting session, or when the second grant returns
  // without having waited. The test then fails on waited and does not hang.
  bool waited = false;
  while (!done && !waited) waited = a_session_waits();
  // The commit releases the second session, so it has to come before the join; the other way
  // round, both would wait for ever.
  ASSERT_HR_OK(edit->StopEditing(VARIANT_TRUE));
  other.join();
  EXPECT_TRUE(waited) << "the second grant did not wait for the first one's transaction";
  EXPECT_HR_OK(second_grant) << second_error;
  // has_table_privilege reads its argument as an SQL name, and without the quotes FIRST would be
  // folded to lower case and not be found.
  for (const char* table : {"FIRST", "SECOND"})
    EXPECT_EQ(
        conn_->exec("SELECT has_table_privilege($1, $2, 'SELECT')", {grantee, std::string("drav.\"") + table + "\""})
            .text(0, 0),
        "t")
        << table;
  EXPECT_EQ(conn_->exec("SELECT has_schema_privilege($1, 'drav', 'USAGE')", {grantee}).text(0, 0), "t");
}

// Two sessions create a table of one name at once: the second waits for the
// first one's transaction and is told that the dataset exists, as when the
// first had committed before it asked, not the server's unique violation of
// its own catalog.
TEST_F(RemoteWorkspace, ATableMadeMeanwhileByAnotherSessionExists) {
  const std::string file = (dir_ / "drav.conn").string();  // made by SetUp
  auto first = separate(file), second = separate(file);
  ASSERT_TRUE(first && second);
  auto edit = first.as<IWorkspaceEdit>();
  ASSERT_HR_OK(edit->StartEditing(VARIANT_FALSE));
  // Made inside the edit session, so the table and its catalog row are not yet committed when the
  // second session asks for the same name.
  ASSERT_TRUE(create_table(first.get(), "TWIN", {{"NAME", halvexFieldTypeString, 20}}));
  std::atomic<bool> done{false};
  HRESULT made = E_UNEXPECTED;
  std::thread other([&] {
    CoInitialize(nullptr);
    ComPtr<ITable> t;
    // Calls CreateTable itself, to keep the error code that the test is about.
    made = second.as<IFeatureWorkspace>()->CreateTable(
        Bstr("TWIN"), make_fields({{"NAME", halvexFieldTypeString, 20}}).get(), nullptr, nullptr, Bstr(""), t.put());
    CoUninitialize();
    done = true;
  });
  bool waited = false;
  while (!done && !waited) waited = a_session_waits();
  // Only this commit settles the matter: the second session goes on from its wait and finds a
  // committed TWIN. It must come before the join, or the thread would not end.
  ASSERT_HR_OK(edit->StopEditing(VARIANT_TRUE));
  other.join();
  EXPECT_TRUE(waited) << "the second create did not wait for the first one's transaction";
  EXPECT_HR(ORV_E_DATASET_EXISTS, made);
}

// Two owners have a table of the same name, and a third user has none. A bare name must mean the
// connected user's own table and nobody else's.
TEST_F(RemoteUsers, AnUnqualifiedNameIsTheConnectedUsersOwnTable) {
  std::string a_file, b_file, c_file;
  std::string a = user(true, &a_file);
  std::string b = user(true, &b_file);
  user(true, &c_file);
  for (auto [file, who] : {std::pair{&a_file, "a"}, {&b_file, "b"}}) {
    auto ws = open(*file);
    auto t = create_table(ws.get(), "CKB_SHEETS", {{"WHO", halvexFieldTypeString, 4}});
    // Each table holds its owner's letter, so reading WHO tells which of the two was opened.
    ASSERT_HR_OK(insert(t.get(), {{"WHO", Variant(who)}}));
    ComPtr<IName> full;
    t.as<IDataset>()->get_FullName(full.put());
    // The third user may read both tables through the role, so when the bare name is not found
    // below, that is not for lack of privileges.
    ASSERT_HR_OK(full.as<ISQLPrivilege>()->Grant(Bstr("CKB_USERS"), 15, VARIANT_FALSE));
  }
  // Each owner gets his own; another owner's only by its qualified name.
  auto of_b = open(b_file);
  EXPECT_EQ(column(open_table(of_b.get(), "CKB_SHEETS").get(), "WHO"), std::vector<std::string>{"b"});
  EXPECT_EQ(column(open_table(of_b.get(), (a + ".CKB_SHEETS").c_str()).get(), "WHO"), std::vector<std::string>{"a"});
  // Someone holding neither finds no table under the bare name, on every path.
  auto of_c = open(c_file);
  ComPtr<ITable> none;
  EXPECT_HR(ORV_E_DATASET_NOT_FOUND, of_c.as<IFeatureWorkspace>()->OpenTable(Bstr("CKB_SHEETS"), none.put()));
  VARIANT_BOOL exists = VARIANT_TRUE;
  of_c.as<IWorkspace2>()->get_NameExists(halvexDatasetTypeAny, Bstr("CKB_SHEETS"), &exists);
  EXPECT_EQ(exists, VARIANT_FALSE);
  EXPECT_EQ(column(open_table(of_c.get(), (b + ".CKB_SHEETS").c_str()).get(), "WHO"), std::vector<std::string>{"b"});
}

// Each user stores 200 rows into one table from a thread and a connection of his own. Any failed
// call is counted, and at the end both sets of rows must be complete.
TEST_F(RemoteUsers, TwoUsersStoringAtOnceLoseNothing) {
  std::string a_file, b_file;
  std::string a = user(true, &a_file);
  user(true, &b_file);
  {
    // The owner's connection and table are released at the end of this block, before the two
    // writers begin.
    auto mine = open(a_file);
    auto t = create_table(mine.get(), "SHARED", {{"WHO", halvexFieldTypeString, 4}, {"N", halvexFieldTypeInteger}});
    ComPtr<IName> full;
    t.as<IDataset>()->get_FullName(full.put());
    ASSERT_HR_OK(full.as<ISQLPrivilege>()->Grant(Bstr("CKB_USERS"), 15, VARIANT_FALSE));
  }
  constexpr int kRows = 200;
  std::atomic<int> failures{0};
  // Opens its own workspace on its own thread, and only counts failures, in an atomic because both
  // threads add to it.
  auto work = [&](std::string file, const char* who) {
    CoInitialize(nullptr);
    {
      // The inner block releases the COM pointers before CoUninitialize is called; releasing them
      // after it would be too late.
      ComPtr<IWorkspace> ws;
      if (FAILED(factory()->OpenFromFile(Bstr(file), 0, ws.put()))) {
        ++failures;
      } else {
        ComPtr<ITable> t;
        ws.as<IFeatureWorkspace>()->OpenTable(Bstr(a + ".SHARED"), t.put());
        auto edit = ws.as<IWorkspaceEdit>();
        for (int i = 0; i < kRows && t; ++i) {
          // Rows go in batches of 50: sessions start at i = 0, 50, 100 and 150 and are saved at
          // 49, 99, 149 and 199. kRows must stay a multiple of 50, or the last batch would be left
          // unsaved.
          if (i % 50 == 0) edit->StartEditing(VARIANT_FALSE);
          if (FAILED(insert(t.get(), {{"WHO", Variant(who)}, {"N", Variant(static_cast<LONG>(i))}}))) ++failures;
          if (i % 50 == 49 && FAILED(edit->StopEditing(VARIANT_TRUE))) ++failures;
        }
        // Without a table the loop above does nothing, which would otherwise pass for success
        // here.
        if (!t) ++failures;
      }
    }
    CoUninitialize();
  };
  std::thread ta(work, a_file, "a"), tb(work, b_file, "b");
  ta.join();
  tb.join();
  EXPECT_EQ(failures.load(), 0);
  auto check = open(a_file);
  auto t = open_table(check.get(), "SHARED");
  EXPECT_EQ(count(t.get(), "WHO = 'a'"), kRows);
  EXPECT_EQ(count(t.get(), "WHO = 'b'"), kRows);
}

// A child process fills an edit session, says that it is about to commit, and is killed. The
// parent waits until the server has ended that session and then counts: the commit must be there
// whole or not at all.
TEST_F(RemoteWorkspace, AProcessKilledDuringACommitLeavesTheLibraryAsItWas) {
  std::string file = (dir_ / "drav.conn").string();
  {
    auto t = create_table(ws_.get(), "Batch", {{"N", halvexFieldTypeInteger}});
    // The row with -1 was committed before any kill and must outlive every round; the child's rows
    // run from 0 upwards, which keeps the two apart.
    ASSERT_HR_OK(insert(t.get(), {{"N", Variant(static_cast<LONG>(-1))}}));
  }
  // The server takes a moment over each commit (a deferred trigger), so that
  // the later rounds' kills land while it commits.
  conn_->exec("CREATE FUNCTION slow_commit() RETURNS trigger LANGUAGE plpgsql AS "
              "$$ BEGIN IF NEW.\"N\" = 0 THEN PERFORM pg_sleep(0.2); END IF; RETURN NULL; END $$");
  // A deferred constraint trigger runs at COMMIT and not at the insert. It sleeps only for the row
  // with N = 0, so a commit takes 0.2 seconds longer, not 0.2 seconds for each of the 2000 rows.
  conn_->exec("CREATE CONSTRAINT TRIGGER slow_commit AFTER INSERT ON \"Batch\" DEFERRABLE INITIALLY DEFERRED "
              "FOR EACH ROW EXECUTE FUNCTION slow_commit()");
  constexpr int kRows = 2000;
  // The server's other sessions on this database. A killed client's session
  // ends only when its server process finds the socket closed, and a COMMIT
  // it had received before may land until then: counting earlier saw one
  // row, and the commit's rows then turned up in the next round.
  auto sessions = [&] {
    // A set keeps the process IDs sorted, which std::includes needs below.
    std::set<std::string> pids;
    auto r = conn_->exec("SELECT pid::text FROM pg_stat_activity WHERE datname = current_database() AND "
                         "pid <> pg_backend_pid()");
    for (int i = 0; i < r.rows(); ++i) pids.insert(r.text(i, 0));
    return pids;
  };
  // The four rounds wait 0, 200, 400 and 600 microseconds between the child's signal and the kill,
  // so that it strikes at different points of the commit.
  for (int round = 0; round < 4; ++round) {
    // Taken before the fork, so the child's session is not among them and can be recognised later
    // as an extra one.
    const std::set<std::string> before = sessions();
    // Through this pipe the child tells that its rows are written and the commit comes next; the
    // kill is timed from there.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not return into the test, or the test program would go on running in two
    // processes. It stays in this block until it is killed.
    if (child == 0) {
      // A process of its own: its own COM and its own connection.
      ::close(ready[0]);
      CoInitialize(nullptr);
      ComPtr<IWorkspace> ws;
      // The connections inherited from the parent share their sockets with it, and using one here
      // would disturb the parent's session. So the child opens its own.
      gdb::open_separate_remote_connection(orvane::com::to_u16(file), ws.put());
      ComPtr<ITable> t;
      ws.as<IFeatureWorkspace>()->OpenTable(Bstr("Batch"), t.put());
      ws.as<IWorkspaceEdit>()->StartEditing(VARIANT_FALSE);
      // All rows belong to the one open edit session, so none of them counts until the commit.
      for (int i = 0; i < kRows; ++i) insert(t.get(), {{"N", Variant(static_cast<LONG>(i))}});
      char c = 'c';
      (void)!::write(ready[1], &c, 1);
      // Should the commit finish before the kill, the pause after it keeps the process alive, so
      // that it still ends by the signal.
      ws.as<IWorkspaceEdit>()->StopEditing(VARIANT_TRUE);
      ::pause();
      ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    // The parent has closed its own writing end, so if the child dies early the read returns 0 and
    // the test fails instead of waiting for ever.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    // Round 0 kills at once, the later ones a little later into the commit.
    if (round) std::this_thread::sleep_for(std::chrono::microseconds(200 * round));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    // Confirms that the child was ended by the signal and did not leave by itself.
    EXPECT_TRUE(WIFSIGNALED(status));
    bool ended = false;
    // Up to 6000 tries with 10 milliseconds between them, so about a minute before the test gives
    // up.
    for (int i = 0; i < 6000 && !ended; ++i) {
      const std::set<std::string> now = sessions();
      // Every session now present must have been there before the fork. The sets need not be
      // equal, as an older session may have ended meanwhile.
      ended = std::includes(before.begin(), before.end(), now.begin(), now.end());
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(ended) << "the killed process's session did not end on the server";
    // All of that commit or none of it, and the row from before stays.
    auto t = open_table(separate(file).get(), "Batch");
    LONG n = count(t.get());
    // Either only the old row is left, or it and all 2000 new ones, 2001 in all; any number
    // between would be part of a commit.
    EXPECT_TRUE(n == 1 || n == 1 + kRows) << n;
    EXPECT_EQ(count(t.get(), "N = -1"), 1);
    // Where the commit went through, its rows are removed, so that the next round starts again
    // from the single row with -1.
    if (n > 1) {
      ASSERT_HR_OK(t->DeleteSearchedRows(make_filter("N >= 0").get()));
    }
  }
}

}  // namespace
