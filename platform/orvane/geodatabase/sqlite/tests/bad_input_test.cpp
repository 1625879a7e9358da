// Bad input: missing datasets, field index -1, values of the wrong type,
// names and clauses that cannot be used. Each is refused with a failing
// HRESULT and error text, and the workspace stays as it was.
#include "fixture.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace gdbtest {
namespace {

// Drives the workspace, table, row and cursor interfaces with calls they must refuse. Each test
// starts from a new workspace whose table T holds one row, NAME "keep" with N left null. After the
// refused calls several tests compare snapshot(), which reads the database file with SQL of its
// own rather than through the table under test, so a change that reached the file shows even if
// the interfaces hide it. Out parameters often start with a value the call must overwrite, or
// empty where nothing may be returned.
class BadInput : public Workspaces {
 protected:
  void SetUp() override {
    Workspaces::SetUp();
    ws_ = create();
    // These eight fields and OBJECTID take indexes 0 to 8, so FieldIndexOutOfRangeFails uses 9 as
    // the first index past the end; a field added here moves that limit. MUST takes no null but
    // has a default of 0, which lets the row below be inserted with just a NAME.
    t_ = create_table(ws_.get(), "T",
                      {{"NAME", halvexFieldTypeString, 5},
                       {"N", halvexFieldTypeInteger},
                       {"S", halvexFieldTypeSmallInteger},
                       {"X", halvexFieldTypeDouble},
                       {"WHEN", halvexFieldTypeDate},
                       {"GFID", halvexFieldTypeGUID},
                       {"DATA", halvexFieldTypeBlob},
                       {"MUST", halvexFieldTypeInteger, 0, false, Variant(LONG(0))}});
    insert(t_.get(), {{"NAME", Variant("keep")}});
  }
  void TearDown() override {
    // The table is released before its workspace, and both before the base class tears down, so
    // the fixture holds neither open by then.
    t_.reset();
    ws_.reset();
    Workspaces::TearDown();
  }
  std::string file() { return path("test.mdb"); }
  // Gives "NAME/N" for each row, joined by ";", so the first row alone reads "keep/". Without
  // coalesce a null N would make the whole concatenation null, and group_concat would skip that
  // row.
  std::string snapshot() {
    return sql_text(file(), "SELECT group_concat(coalesce(NAME, '') || '/' || coalesce(N, ''), ';') FROM T");
  }

  ComPtr<IWorkspace> ws_;
  ComPtr<ITable> t_;
};

TEST_F(BadInput, MissingDatasetsAreNamedInTheError) {
  ComPtr<ITable> t;
  EXPECT_HR(ORV_E_DATASET_NOT_FOUND, ws_.as<IFeatureWorkspace>()->OpenTable(Bstr("NO_SUCH_TABLE"), t.put()));
  EXPECT_NE(error_text().find("NO_SUCH_TABLE"), std::string::npos);
  EXPECT_FALSE(t);
  ComPtr<IFeatureClass> fc;
  EXPECT_HR(ORV_E_DATASET_NOT_FOUND, ws_.as<IFeatureWorkspace>()->OpenFeatureClass(Bstr("NO_SUCH_FC"), fc.put()));
  EXPECT_FALSE(fc);
  // T exists, so the null out pointer is the one thing wrong with this call.
  EXPECT_HR(E_POINTER, ws_.as<IFeatureWorkspace>()->OpenTable(Bstr("T"), nullptr));
}

TEST_F(BadInput, FieldIndexOutOfRangeFails) {
  ComPtr<IRowBuffer> buffer;
  ASSERT_HR_OK(t_->CreateRowBuffer(buffer.put()));
  Variant v;
  for (LONG index : {-1L, 9L, 100L}) {
    EXPECT_HR(ORV_E_FIELD_NOT_FOUND, buffer->get_Value(index, v.put())) << index;
    EXPECT_NE(error_text().find(std::to_string(index)), std::string::npos);
    // The value is a plain integer, so the refusal comes from the index.
    EXPECT_HR(ORV_E_FIELD_NOT_FOUND, buffer->put_Value(index, *Variant(LONG(1)).get())) << index;
  }
  ComPtr<IRow> row;
  ASSERT_HR_OK(t_->GetRow(1, row.put()));
  VARIANT_BOOL changed;
  EXPECT_HR(ORV_E_FIELD_NOT_FOUND, row.as<IRowChanges>()->get_ValueChanged(-1, &changed));
  ComPtr<IFields> fields;
  t_->get_Fields(fields.put());
  ComPtr<IField> f;
  // The field collection answers a bad index with E_INVALIDARG, not with the code that buffers and
  // rows use.
  EXPECT_HR(E_INVALIDARG, fields->get_Field(-1, f.put()));
  // An unknown name is no failure for FindField: it succeeds and gives -1, the index the calls
  // above must refuse when a caller passes it on unchecked. Starting at 0 shows that -1 was really
  // written.
  LONG index = 0;
  ASSERT_HR_OK(fields->FindField(Bstr("NO_SUCH_FIELD"), &index));
  EXPECT_EQ(index, -1);
}

TEST_F(BadInput, ValuesOfTheWrongTypeAreRefusedAndChangeNothing) {
  ComPtr<IRowBuffer> buffer;
  ASSERT_HR_OK(t_->CreateRowBuffer(buffer.put()));
  ComPtr<IRow> row;
  ASSERT_HR_OK(t_->GetRow(1, row.put()));
  // COM's mark for an optional argument left out. As a field value it must be refused, not taken
  // for null.
  VARIANT missing{};
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  struct Case {
    const char* field;
    Variant value;
    HRESULT expected;
  };
  // The limits behind these cases: 3.0e10 is above 2147483647, 40000 fits a LONG but is above
  // 32767, "toolong" has 7 characters where NAME holds 5, and February has no 30th. The 5 for
  // OBJECTID has the right type, so there the field itself is what refuses it.
  const Case cases[] = {
      {"N", Variant("12"), ORV_E_VALUE_TYPE},         // text into a number
      {"N", Variant(1.5), ORV_E_VALUE_TYPE},          // not a whole number
      {"N", Variant(3.0e10), ORV_E_VALUE_TYPE},       // too large for 32 bits
      {"S", Variant(LONG(40000)), ORV_E_VALUE_TYPE},  // too large for 16 bits
      {"X", Variant("2.5"), ORV_E_VALUE_TYPE},
      {"NAME", Variant(LONG(5)), ORV_E_VALUE_TYPE},  // a number into text
      {"NAME", Variant("toolong"), ORV_E_VALUE_TOO_LONG},
      {"WHEN", Variant("not a date"), ORV_E_VALUE_TYPE},
      {"WHEN", Variant("2026-02-30 10:00:00"), ORV_E_VALUE_TYPE},
      {"GFID", Variant("{not-a-guid}"), ORV_E_VALUE_TYPE},
      {"DATA", Variant(LONG(1)), ORV_E_VALUE_TYPE},
      {"MUST", Variant::null(), ORV_E_VALUE_NULL},
      {"OBJECTID", Variant(LONG(5)), ORV_E_FIELD_NOT_EDITABLE},
      {"N", Variant(missing), ORV_E_VALUE_TYPE},
  };
  for (const Case& c : cases) {
    LONG i = field_index(t_.get(), c.field);
    // A new buffer and a stored row must refuse alike. The cast gives both list elements the same
    // pointer type.
    for (IRowBuffer* target : {buffer.get(), static_cast<IRowBuffer*>(row.get())}) {
      Variant before, after;
      target->get_Value(i, before.put());
      EXPECT_HR(c.expected, target->put_Value(i, *c.value.get())) << c.field << " vt " << c.value.vt();
      EXPECT_NE(error_text().find(c.field), std::string::npos) << c.field;
      // The variant types are compared here; the values of NAME and N are checked in the file at
      // the end.
      target->get_Value(i, after.put());
      EXPECT_EQ(before.vt(), after.vt()) << c.field;
    }
  }
  // Nothing was changed: the row stores nothing, the buffer inserts its defaults.
  VARIANT_BOOL changed = VARIANT_TRUE;
  // NAME was the target of two refused values. The flag starts true, so the call itself has to
  // clear it.
  row.as<IRowChanges>()->get_ValueChanged(field_index(t_.get(), "NAME"), &changed);
  EXPECT_EQ(changed, VARIANT_FALSE);
  ASSERT_HR_OK(row->Store());
  EXPECT_EQ(snapshot(), "keep/");
}

// A row that fails half-way through an insert cursor (its last field is
// required, and a buffer of another table has no value for it) leaves
// nothing of itself among the rows buffered before and after it.
TEST_F(BadInput, ARowThatFailsInAnInsertCursorLeavesTheOthersWhole) {
  // U has a NAME but no MUST, so its buffer can fill part of a row of T before the required field
  // is found missing.
  ComPtr<ITable> other = create_table(ws_.get(), "U", {{"NAME", halvexFieldTypeString, 5}});
  ComPtr<IRowBuffer> ours, theirs;
  ASSERT_HR_OK(t_->CreateRowBuffer(ours.put()));
  ASSERT_HR_OK(other->CreateRowBuffer(theirs.put()));
  ASSERT_HR_OK(theirs->put_Value(field_index(other.get(), "NAME"), *Variant("bad").get()));
  for (VARIANT_BOOL buffered : {VARIANT_TRUE, VARIANT_FALSE}) {
    SCOPED_TRACE(buffered ? "buffered" : "written at once");
    ComPtr<ICursor> cursor;
    ASSERT_HR_OK(t_->Insert(buffered, cursor.put()));
    // The null entry stands for the failing row between two good ones, so the cursor must stay
    // usable after the failure. The list type is spelled out because the compiler cannot deduce
    // one type from strings and nullptr.
    for (const char* name : std::initializer_list<const char*>{"a", nullptr, "b"}) {
      if (!name) {
        EXPECT_HR(ORV_E_VALUE_NULL, cursor->InsertRow(theirs.get(), nullptr));
        EXPECT_NE(error_text().find("MUST"), std::string::npos);
        continue;
      }
      ASSERT_HR_OK(ours->put_Value(field_index(t_.get(), "NAME"), *Variant(name).get()));
      // N takes the character code, 97 for "a" and 98 for "b", so a value that slipped into a
      // neighbouring row would show in the snapshot. The same buffer is refilled for each row, so
      // a buffered cursor must keep the values as they were at InsertRow.
      ASSERT_HR_OK(ours->put_Value(field_index(t_.get(), "N"), *Variant(LONG(name[0])).get()));
      ASSERT_HR_OK(cursor->InsertRow(ours.get(), nullptr));
    }
    ASSERT_HR_OK(cursor->Flush());
  }
  EXPECT_EQ(snapshot(), "keep/;a/97;b/98;a/97;b/98");
}

TEST_F(BadInput, NamesThatCannotBeUsedCreateNothing) {
  // Counts every object of the schema, indexes and triggers included, so leftovers other than a
  // table are noticed too.
  std::string before = sql_text(file(), "SELECT count(*) FROM sqlite_master");
  for (const char* name : {"", "1abc", "a b", "x;drop table T", "gpkg_mine", "SQLITE_X", "orvane_fields", "quo\"te"}) {
    ComPtr<ITable> t;
    EXPECT_HR(ORV_E_INVALID_NAME,
              ws_.as<IFeatureWorkspace>()->CreateTable(Bstr(name), make_fields({{"A", halvexFieldTypeInteger}}).get(),
                                                       nullptr, nullptr, Bstr(""), t.put()))
        << name;
    EXPECT_FALSE(error_text().empty());
    EXPECT_FALSE(t);
  }
  ComPtr<ITable> t;
  // The table name is usable from here on: first the field's name is at fault, then its geometry
  // type.
  EXPECT_HR(ORV_E_INVALID_NAME, ws_.as<IFeatureWorkspace>()->CreateTable(
                                    Bstr("GOOD"), make_fields({{"bad name", halvexFieldTypeInteger}}).get(), nullptr,
                                    nullptr, Bstr(""), t.put()));
  EXPECT_HR(ORV_E_FIELD_INVALID,
            ws_.as<IFeatureWorkspace>()->CreateTable(Bstr("GOOD"), make_fields({{"A", halvexFieldTypeGeometry}}).get(),
                                                     nullptr, nullptr, Bstr(""), t.put()));
  EXPECT_EQ(sql_text(file(), "SELECT count(*) FROM sqlite_master"), before);
}

// A table dropped by other software leaves its GeoPackage records: making
// it again is refused with its name, not with a constraint of the records.
TEST_F(BadInput, ATableDroppedOutsideIsNamedWhenMadeAgain) {
  // The second round shows that the recorded name is matched without regard to case, while the
  // error repeats the name as the caller wrote it.
  for (const char* dropped : {"T", "t"}) {
    // Both are released before the drop, so it happens outside any open workspace. The second
    // round finds T already gone, hence IF EXISTS.
    t_.reset();
    ws_.reset();
    ASSERT_TRUE(sql_exec(file(), "DROP TABLE IF EXISTS T"));
    ASSERT_HR_OK(factory()->OpenFromFile(Bstr(file()), 0, ws_.put()));
    ComPtr<ITable> t;
    EXPECT_HR(ORV_E_DATASET_EXISTS, ws_.as<IFeatureWorkspace>()->CreateTable(
                                        Bstr(dropped), make_fields({{"A", halvexFieldTypeInteger}}).get(), nullptr,
                                        nullptr, Bstr(""), t.put()));
    EXPECT_NE(error_text().find(std::string("records a dataset named \"") + dropped + "\""), std::string::npos)
        << error_text();
    EXPECT_FALSE(t);
  }
  EXPECT_EQ(sql_text(file(), "SELECT count(*) FROM sqlite_master WHERE name = 'T'"), "0");
}

TEST_F(BadInput, ClausesThatCannotBeTranslatedReachNoSql) {
  // "N = 1) OR (1 = 1" is aimed at code that puts the clause in parentheses: it would become (N =
  // 1) OR (1 = 1) and match every row.
  for (const char* where : {"NAME = 'a'; DROP TABLE T", "N = 1 -- comment", "NO_SUCH_FIELD = 1", "NAME = 'open",
                            "N = 1) OR (1 = 1", "DATA = 'x'"}) {
    ComPtr<ICursor> cursor;
    EXPECT_HR(ORV_E_WHERE_CLAUSE, t_->Search(make_filter(where).get(), VARIANT_FALSE, cursor.put())) << where;
    EXPECT_NE(error_text().find("cannot be used"), std::string::npos) << where;
    EXPECT_FALSE(cursor);
    // Search, delete and count each take the filter, so each must refuse it; a delete that let one
    // through would lose rows.
    EXPECT_HR(ORV_E_WHERE_CLAUSE, t_->DeleteSearchedRows(make_filter(where).get())) << where;
    LONG n = -1;
    EXPECT_HR(ORV_E_WHERE_CLAUSE, t_->RowCount(make_filter(where).get(), &n)) << where;
  }
  ComPtr<ICursor> cursor;
  EXPECT_HR(ORV_E_SUBFIELDS, t_->Search(make_filter("", "NAME, NO_SUCH_FIELD").get(), VARIANT_FALSE, cursor.put()));
  for (const char* postfix :
       {"ORDER BY NAME; DROP TABLE T", "GROUP BY NAME", "ORDER BY", "ORDER BY NAME DESC, ", "ORDER BY NO_SUCH_FIELD"}) {
    EXPECT_HR(ORV_E_POSTFIX_CLAUSE, t_->Search(make_filter("", "*", postfix).get(), VARIANT_FALSE, cursor.put()))
        << postfix;
  }
  EXPECT_EQ(snapshot(), "keep/");
}

// Past its last row an update cursor has no row: a delete there must not
// take the last row read.
TEST_F(BadInput, AnUpdateCursorPastItsLastRowHasNoRowToDelete) {
  insert(t_.get(), {{"NAME", Variant("two")}});
  ComPtr<ICursor> update;
  ASSERT_HR_OK(t_->Update(nullptr, VARIANT_FALSE, update.put()));
  ComPtr<IRow> row;
  while (update->NextRow(row.put()) == S_OK) {
  }
  // Tried twice, with another read between, since asking again past the end must not bring a
  // current row back.
  EXPECT_HR(ORV_E_CURSOR_NO_ROW, update->DeleteRow());
  EXPECT_HR(S_FALSE, update->NextRow(row.put()));
  EXPECT_HR(ORV_E_CURSOR_NO_ROW, update->DeleteRow());
  update.reset();
  EXPECT_EQ(count(t_.get()), 2);
}

TEST_F(BadInput, CursorsRefuseCallsOfAnotherKind) {
  ComPtr<ICursor> search, insert_cursor;
  ASSERT_HR_OK(t_->Search(nullptr, VARIANT_FALSE, search.put()));
  ASSERT_HR_OK(t_->Insert(VARIANT_TRUE, insert_cursor.put()));
  ComPtr<IRowBuffer> buffer;
  t_->CreateRowBuffer(buffer.put());
  ComPtr<IRow> row;
  // The buffer is a valid one of T, so the kind of cursor is the sole reason to refuse.
  EXPECT_HR(ORV_E_CURSOR_KIND, search->InsertRow(buffer.get(), nullptr));
  EXPECT_HR(ORV_E_CURSOR_KIND, search->DeleteRow());
  EXPECT_HR(ORV_E_CURSOR_KIND, insert_cursor->NextRow(row.put()));
  EXPECT_HR(E_POINTER, insert_cursor->InsertRow(nullptr, nullptr));
  // A row buffer is no row: it is inserted, not stored.
  EXPECT_HR(ORV_E_ROW_NOT_FOUND, buffer.as<IRow>()->Store());
  EXPECT_EQ(snapshot(), "keep/");
}

}  // namespace
}  // namespace gdbtest
