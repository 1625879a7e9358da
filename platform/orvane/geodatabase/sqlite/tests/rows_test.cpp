// Rows and cursors: values of every type through row buffers and rows,
// dates stored as sortable text, the insert cursor's object IDs up to
// 2147483647, the buffered insert cursor, rows that stay valid while the table is written, update
// cursors, deletion by filter, sub-fields, ordering, change tracking and
// selection sets.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "fixture.h"
#include "orvane/geodatabase/blob_streams.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "workspace_objects.h"

namespace gdbtest {
namespace {

class Rows : public Workspaces {
 protected:
  void SetUp() override {
    Workspaces::SetUp();
    ws_ = create("rows", gdb::LocalKind::file);
    t_ = create_table(ws_.get(), "ITEMS",
                      {{"NAME", halvexFieldTypeString, 30},
                       {"N", halvexFieldTypeInteger},
                       {"S", halvexFieldTypeSmallInteger},
                       {"X", halvexFieldTypeDouble},
                       {"F", halvexFieldTypeSingle},
                       {"WHEN", halvexFieldTypeDate},
                       {"GFID", halvexFieldTypeGUID},
                       {"DATA", halvexFieldTypeBlob}});
  }
  void TearDown() override {
    t_.reset();
    ws_.reset();
    Workspaces::TearDown();
  }
  std::string file() { return path("rows.gdb/workspace.gpkg"); }

  ComPtr<IWorkspace> ws_;
  ComPtr<ITable> t_;
};

TEST_F(Rows, ValuesOfEveryTypeRoundTrip) {
  ComPtr<IMemoryBlobStream> blob;
  orvane::system::create_memory_blob_stream(blob.put());
  const BYTE bytes[] = {0, 1, 2, 255};
  blob->ImportFromMemory(bytes, sizeof bytes);
  DATE when = make_date(2026, 12, 18, 0, 9, 32);
  LONG oid = insert(t_.get(), {{"NAME", Variant("Grüße")},
                               {"N", Variant(LONG(-7))},
                               {"S", Variant(SHORT(12))},
                               {"X", Variant(2.5)},
                               {"F", Variant(1.5f)},
                               {"WHEN", Variant::date(when)},
                               {"GFID", Variant("{12345678-1234-1234-1234-123456789ABC}")},
                               {"DATA", Variant(static_cast<IUnknown*>(blob.get()))}});
  ASSERT_GT(oid, 0);
  ComPtr<IRow> row;
  ASSERT_HR_OK(t_->GetRow(oid, row.put()));
  auto value = [&](const char* name) {
    Variant v;
    EXPECT_HR_OK(row->get_Value(field_index(t_.get(), name), v.put()));
    return v;
  };
  EXPECT_EQ(Bstr(value("NAME")->bstrVal).utf8(), "Grüße");
  EXPECT_EQ(value("N").vt(), VT_I4);
  EXPECT_EQ(value("N")->lVal, -7);
  EXPECT_EQ(value("S").vt(), VT_I2);
  EXPECT_EQ(value("X")->dblVal, 2.5);
  EXPECT_EQ(value("F").vt(), VT_R4);
  EXPECT_EQ(value("WHEN").vt(), VT_DATE);
  EXPECT_EQ(value("WHEN")->date, when);
  Variant data = value("DATA");
  ComPtr<IMemoryBlobStream> back;
  ASSERT_EQ(data.vt(), VT_UNKNOWN);
  data->punkVal->QueryInterface(back.put());
  ULONG size = 0;
  back->get_Size(&size);
  EXPECT_EQ(size, 4u);
  LONG index = -1;
  row.as<IRow>()->get_OID(&index);
  EXPECT_EQ(index, oid);
  // Dates are stored as sortable ISO text, in GeoPackage's DATETIME form.
  EXPECT_EQ(sql_text(file(), "SELECT \"WHEN\" FROM ITEMS"), "2026-12-18T00:09:32.000Z");
}

TEST_F(Rows, DatesWrittenAsTextAreStoredAndComparedAsDates) {
  // The two text forms the system writes: the server stamp and the local clock text.
  insert(t_.get(), {{"NAME", Variant("stamp")}, {"WHEN", Variant("3/3/2027 9:07:05 AM")}});
  insert(t_.get(), {{"NAME", Variant("clock")}, {"WHEN", Variant("12:09:32 AM 12/18/2026")}});
  insert(t_.get(), {{"NAME", Variant("iso")}, {"WHEN", Variant("2026-06-01 12:00:00")}});
  EXPECT_EQ(column(t_.get(), "NAME", "", "ORDER BY WHEN"), (std::vector<std::string>{"iso", "clock", "stamp"}));
  EXPECT_EQ(column(t_.get(), "NAME", "WHEN > date '2026-12-01 00:00:00'", "ORDER BY WHEN DESC"),
            (std::vector<std::string>{"stamp", "clock"}));
  EXPECT_EQ(column(t_.get(), "NAME", "WHEN < #01-01-2027 00:00:00#"), (std::vector<std::string>{"clock", "iso"}));
  EXPECT_EQ(sql_text(file(), "SELECT group_concat(\"WHEN\", '|') FROM ITEMS"),
            "2027-03-03T09:07:05.000Z|2026-12-18T00:09:32.000Z|2026-06-01T12:00:00.000Z");

  // Rows of files written before hold "YYYY-MM-DD HH:MM:SS": they read,
  // compare and sort among the others as dates, also on the same day.
  ASSERT_TRUE(sql_exec(file(),
                       "INSERT INTO ITEMS (NAME, \"WHEN\") VALUES ('later', '2026-12-18 00:09:33'), "
                       "('earlier', '2026-12-18 00:09:31')"));
  EXPECT_EQ(column(t_.get(), "NAME", "", "ORDER BY WHEN"),
            (std::vector<std::string>{"iso", "earlier", "clock", "later", "stamp"}));
  EXPECT_EQ(column(t_.get(), "NAME", "WHEN > date '2026-12-18 00:09:32'", "ORDER BY WHEN"),
            (std::vector<std::string>{"later", "stamp"}));
  EXPECT_EQ(column(t_.get(), "NAME", "WHEN IN (#12-18-2026 00:09:31#, #12-18-2026 00:09:32#)", "ORDER BY WHEN"),
            (std::vector<std::string>{"earlier", "clock"}));
  EXPECT_EQ(column(t_.get(), "NAME", "WHEN BETWEEN '2026-12-18 00:09:32' AND '2026-12-18 00:09:33'", "ORDER BY WHEN"),
            (std::vector<std::string>{"clock", "later"}));
  EXPECT_EQ(column(t_.get(), "WHEN", "NAME = 'later'"), (std::vector<std::string>{"12/18/2026 12:09:33 AM"}));
}

TEST_F(Rows, TheServerStampOfTheHourAfterMidnightIsADate) {
  insert(t_.get(), {{"NAME", Variant("stamp")}, {"WHEN", Variant("12/28/2026 0:26:35 AM")}});
  EXPECT_EQ(sql_text(file(), "SELECT \"WHEN\" FROM ITEMS"), "2026-12-28T00:26:35.000Z");
}

TEST_F(Rows, InsertCursorGivesObjectIDsAndStopsAtTheLargestOne) {
  ComPtr<ICursor> cursor;
  ASSERT_HR_OK(t_->Insert(VARIANT_FALSE, cursor.put()));
  ComPtr<IRowBuffer> buffer;
  ASSERT_HR_OK(t_->CreateRowBuffer(buffer.put()));
  Variant oid;
  ASSERT_HR_OK(cursor->InsertRow(buffer.get(), oid.put()));
  ASSERT_EQ(oid.vt(), VT_I4);
  EXPECT_EQ(oid->lVal, 1);

  // The next object ID would be 2147483646: two more fit, the third fails.
  ASSERT_TRUE(sql_exec(file(), "UPDATE sqlite_sequence SET seq = 2147483645 WHERE name = 'ITEMS'"));
  ASSERT_HR_OK(cursor->InsertRow(buffer.get(), oid.put()));
  EXPECT_EQ(oid->lVal, 2147483646);
  ASSERT_HR_OK(cursor->InsertRow(buffer.get(), oid.put()));
  EXPECT_EQ(oid->lVal, 2147483647);
  EXPECT_HR(ORV_E_OID_OVERFLOW, cursor->InsertRow(buffer.get(), oid.put()));
  EXPECT_NE(error_text().find("2147483647"), std::string::npos);
  EXPECT_EQ(oid.vt(), VT_EMPTY);
  ASSERT_HR_OK(cursor->Flush());
  EXPECT_EQ(count(t_.get()), 3);
  EXPECT_EQ(sql_text(file(), "SELECT max(OBJECTID) FROM ITEMS"), "2147483647");
}

// A buffered insert cursor writes nothing before Flush; the object IDs it
// hands out at InsertRow are those the rows are stored under, never one used
// before; each row keeps the values its buffer had at InsertRow.
TEST_F(Rows, ABufferedInsertCursorWritesAtFlushUnderTheObjectIDsItGave) {
  insert(t_.get(), {{"NAME", Variant("old")}});
  insert(t_.get(), {{"NAME", Variant("deleted")}});
  ComPtr<IRow> last;
  ASSERT_HR_OK(t_->GetRow(2, last.put()));
  ASSERT_HR_OK(last->Delete());

  ComPtr<ICursor> cursor;
  ASSERT_HR_OK(t_->Insert(VARIANT_TRUE, cursor.put()));
  ComPtr<IRowBuffer> buffer;
  ASSERT_HR_OK(t_->CreateRowBuffer(buffer.put()));
  std::vector<LONG> oids;
  for (const char* name : {"a", "b", "c"}) {
    buffer->put_Value(field_index(t_.get(), "NAME"), *Variant(name).get());
    buffer->put_Value(field_index(t_.get(), "WHEN"),
                      *Variant::date(make_date(2025, 1, 2 + static_cast<int>(oids.size()))).get());
    Variant oid;
    ASSERT_HR_OK(cursor->InsertRow(buffer.get(), oid.put()));
    ASSERT_EQ(oid.vt(), VT_I4);
    oids.push_back(oid->lVal);
  }
  EXPECT_EQ(oids, (std::vector<LONG>{3, 4, 5}));  // 2 was used and is not given again
  EXPECT_EQ(count(t_.get()), 1);                  // nothing written yet
  ASSERT_HR_OK(cursor->Flush());
  EXPECT_EQ(column(t_.get(), "NAME", "", "ORDER BY OBJECTID"), (std::vector<std::string>{"old", "a", "b", "c"}));
  ComPtr<IRow> row;
  ASSERT_HR_OK(t_->GetRow(4, row.put()));
  Variant name, when;
  row->get_Value(field_index(t_.get(), "NAME"), name.put());
  row->get_Value(field_index(t_.get(), "WHEN"), when.put());
  EXPECT_EQ(Bstr(name->bstrVal).utf8(), "b");
  EXPECT_EQ(when->date, make_date(2025, 1, 3));
  ASSERT_HR_OK(cursor->Flush());  // nothing left
  EXPECT_EQ(count(t_.get()), 4);

  // Without buffering each row is written at once.
  ComPtr<ICursor> direct;
  ASSERT_HR_OK(t_->Insert(VARIANT_FALSE, direct.put()));
  ASSERT_HR_OK(direct->InsertRow(buffer.get(), nullptr));
  EXPECT_EQ(count(t_.get()), 5);

  // Released without Flush, the cursor writes what it holds.
  ASSERT_HR_OK(cursor->InsertRow(buffer.get(), nullptr));
  EXPECT_EQ(count(t_.get()), 5);
  cursor.reset();
  EXPECT_EQ(count(t_.get()), 6);
}

// Buffered rows are written without their IDs when SQLite would give them
// the same; where it would not (here a table without AUTOINCREMENT that
// has a sequence entry all the same), they are written under the IDs given.
TEST_F(Rows, BufferedRowsAreWrittenUnderTheirIDsWhereSQLiteWouldGiveOthers) {
  ASSERT_TRUE(sql_exec(file(), "CREATE TABLE PLAIN (fid INTEGER PRIMARY KEY NOT NULL, NAME TEXT)"));
  ASSERT_TRUE(sql_exec(
      file(), "INSERT INTO gpkg_contents (table_name, data_type, identifier) VALUES ('PLAIN', 'attributes', 'PLAIN')"));
  ASSERT_TRUE(sql_exec(file(), "INSERT INTO PLAIN (fid, NAME) VALUES (3, 'old')"));
  ASSERT_TRUE(sql_exec(file(), "INSERT INTO sqlite_sequence (name, seq) VALUES ('PLAIN', 10)"));
  ComPtr<ITable> plain;
  ASSERT_HR_OK(ws_.as<IFeatureWorkspace>()->OpenTable(Bstr("PLAIN"), plain.put()));
  ComPtr<ICursor> cursor;
  ASSERT_HR_OK(plain->Insert(VARIANT_TRUE, cursor.put()));
  ComPtr<IRowBuffer> buffer;
  ASSERT_HR_OK(plain->CreateRowBuffer(buffer.put()));
  // The object IDs given to rows of these names, flushed.
  auto insert = [&](std::initializer_list<const char*> names) {
    std::vector<LONG> oids;
    for (const char* name : names) {
      buffer->put_Value(field_index(plain.get(), "NAME"), *Variant(name).get());
      Variant oid;
      EXPECT_HR_OK(cursor->InsertRow(buffer.get(), oid.put()));
      oids.push_back(oid->lVal);
    }
    EXPECT_HR_OK(cursor->Flush());
    return oids;
  };
  EXPECT_EQ(insert({"a", "b"}), (std::vector<LONG>{11, 12}));
  EXPECT_EQ(column(plain.get(), "fid", "", "ORDER BY fid"), (std::vector<std::string>{"3", "11", "12"}));
  EXPECT_EQ(column(plain.get(), "NAME", "", "ORDER BY fid"), (std::vector<std::string>{"old", "a", "b"}));
  // The same in an edit session, where what was written without the IDs is
  // undone within the session's transaction.
  ASSERT_TRUE(sql_exec(file(), "UPDATE sqlite_sequence SET seq = 20 WHERE name = 'PLAIN'"));
  auto edit = ws_.as<IWorkspaceEdit>();
  ASSERT_HR_OK(edit->StartEditing(VARIANT_FALSE));
  ASSERT_HR_OK(edit->StartEditOperation());
  EXPECT_EQ(insert({"c", "d"}), (std::vector<LONG>{21, 22}));
  ASSERT_HR_OK(edit->StopEditOperation());
  ASSERT_HR_OK(edit->StopEditing(VARIANT_TRUE));
  EXPECT_EQ(column(plain.get(), "fid", "", "ORDER BY fid"), (std::vector<std::string>{"3", "11", "12", "21", "22"}));
  EXPECT_EQ(column(plain.get(), "NAME", "", "ORDER BY fid"), (std::vector<std::string>{"old", "a", "b", "c", "d"}));
}

// Buffered rows go in many to an INSERT; a row with a BLOB from a file goes
// alone (its bytes are written after it), and so do the rows after the
// last full INSERT. Where SQLite would give other IDs (a table without
// AUTOINCREMENT that has a sequence entry), every row goes in under the
// ID handed out.
TEST_F(Rows, ManyBufferedRowsGoInUnderTheIDsHandedOut) {
  std::ofstream(path("src.bin"), std::ios::binary) << "0123456789";
  ASSERT_TRUE(
      sql_exec(file(),
               "CREATE TABLE PLAIN (fid INTEGER PRIMARY KEY NOT NULL, NAME TEXT); "
               "INSERT INTO gpkg_contents (table_name, data_type, identifier) VALUES ('PLAIN', 'attributes', 'PLAIN'); "
               "INSERT INTO PLAIN (fid, NAME) VALUES (3, 'old')"));
  ComPtr<ITable> plain;
  ASSERT_HR_OK(ws_.as<IFeatureWorkspace>()->OpenTable(Bstr("PLAIN"), plain.put()));
  const struct {
    ITable* table;
    const char* oid;
    int rows;
    std::vector<int> with_blob;
    const char* sequence;  // set before the rows go in
    LONG first;            // the first ID handed out
  } cases[] = {
      {t_.get(), "OBJECTID", 40, {0, 16, 17, 39}, nullptr, 1},
      {plain.get(), "fid", 37, {}, nullptr, 4},
      {plain.get(), "fid", 37, {}, "100", 101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    if (c.sequence) {
      ASSERT_TRUE(sql_exec(file(), std::string("DELETE FROM sqlite_sequence WHERE name = 'PLAIN'; "
                                               "INSERT INTO sqlite_sequence (name, seq) VALUES ('PLAIN', ") +
                                       c.sequence + ")"));
    }
    const std::string order = std::string("ORDER BY ") + c.oid;
    const std::vector<std::string> before = column(c.table, c.oid, "", order.c_str());
    ComPtr<ICursor> cursor;
    ASSERT_HR_OK(c.table->Insert(VARIANT_TRUE, cursor.put()));
    ComPtr<IRowBuffer> buffer;
    ASSERT_HR_OK(c.table->CreateRowBuffer(buffer.put()));
    const LONG name = field_index(c.table, "NAME"), data = field_index(c.table, "DATA");
    std::vector<std::string> names;
    for (int i = 0; i < c.rows; ++i) {
      names.push_back("row " + std::to_string(c.first + i));
      ASSERT_HR_OK(buffer->put_Value(name, *Variant(names.back().c_str()).get()));
      const bool blob = std::find(c.with_blob.begin(), c.with_blob.end(), i) != c.with_blob.end();
      if (data >= 0) {
        ComPtr<IMemoryBlobStream> bytes;
        if (blob) {
          const int fd = ::open(path("src.bin").c_str(), O_RDONLY);
          ASSERT_HR_OK(gdb::create_file_blob(fd, i % 5, 5, bytes.put()));
          ::close(fd);
        }
        ASSERT_HR_OK(buffer->put_Value(data, blob ? Variant(static_cast<IUnknown*>(bytes.get())) : Variant::null()));
      }
      Variant oid;
      ASSERT_HR_OK(cursor->InsertRow(buffer.get(), oid.put()));
      EXPECT_EQ(oid->lVal, c.first + i);
    }
    ASSERT_HR_OK(cursor->Flush());
    const std::string where = std::string(c.oid) + " >= " + std::to_string(c.first);
    EXPECT_EQ(column(c.table, "NAME", where.c_str(), order.c_str()), names);
    std::vector<std::string> ids = before;
    for (int i = 0; i < c.rows; ++i) ids.push_back(std::to_string(c.first + i));
    EXPECT_EQ(column(c.table, c.oid, "", order.c_str()), ids);
    for (int i : c.with_blob)
      EXPECT_EQ(sql_text(file(), "SELECT DATA FROM ITEMS WHERE OBJECTID = " + std::to_string(c.first + i)),
                std::string("0123456789").substr(static_cast<std::size_t>(i % 5), 5));
    if (data >= 0) {
      EXPECT_EQ(sql_text(file(), "SELECT count(*) FROM ITEMS WHERE DATA IS NOT NULL"),
                std::to_string(c.with_blob.size()));
    }
  }
}

// The bound of a session's page cache (Connection::session_cache_room)
// while it lives.
struct SessionCacheBytes {
  explicit SessionCacheBytes(std::uint64_t bytes) { gdb::detail::set_session_cache_bytes(bytes); }
  ~SessionCacheBytes() { gdb::detail::set_session_cache_bytes(gdb::detail::Connection::kSessionCacheBytes); }
};

// A flush that fails at one of its rows writes none of them, wherever the
// row falls (the first or a later row of an INSERT of many, a row that goes
// alone, a row with a BLOB from a file, rows written under their IDs, rows
// of megabytes, for which the session's page cache makes room or, where it
// may not, whose session's pages are written out before them), and in an
// edit session keeps what the session wrote before; the session then
// saves.
TEST_F(Rows, AFlushThatFailsAtOneRowWritesNoneOfItsRows) {
  std::ofstream(path("src.bin"), std::ios::binary) << "0123456789";
  ASSERT_TRUE(sql_exec(file(),
                       "CREATE TABLE PLAIN (fid INTEGER PRIMARY KEY NOT NULL, NAME TEXT UNIQUE, DATA BLOB); "
                       "INSERT INTO gpkg_contents (table_name, data_type, identifier) VALUES ('PLAIN', 'attributes', "
                       "'PLAIN'); INSERT INTO PLAIN (fid, NAME) VALUES (1, 'taken')"));
  ComPtr<ITable> plain;
  ASSERT_HR_OK(ws_.as<IFeatureWorkspace>()->OpenTable(Bstr("PLAIN"), plain.put()));
  const LONG name = field_index(plain.get(), "NAME"), data = field_index(plain.get(), "DATA");
  auto edit = ws_.as<IWorkspaceEdit>();
  const struct {
    int taken;             // the row of the 40 given the name in use
    bool blob;             // that row has a BLOB from a file
    bool in_session;       // inside an edit session that wrote 20 rows before
    const char* sequence;  // set first: the rows then go under their IDs
    bool large = false;    // every name of 60,000 characters
    bool room = true;      // the session's page cache may make room for them
  } cases[] = {
      {0, false, false, nullptr},
      {7, false, false, nullptr},
      {20, false, true, nullptr},
      {35, false, true, nullptr},
      {17, true, false, nullptr},
      {17, true, true, nullptr},
      {20, false, true, "100"},
      {35, false, false, "200"},
      {20, false, true, nullptr, true},
      {35, false, true, nullptr, true},
      {20, false, true, nullptr, true, false},
      {35, false, true, nullptr, true, false},
  };
  int session = 0, blobs = 0;  // blobs: those saved, one per session
  for (const auto& c : cases) {
    SCOPED_TRACE(c.taken);
    SCOPED_TRACE(c.in_session);
    SCOPED_TRACE(c.room);
    const SessionCacheBytes bound(c.room ? gdb::detail::Connection::kSessionCacheBytes : 0);
    if (c.sequence) {
      ASSERT_TRUE(sql_exec(file(), std::string("DELETE FROM sqlite_sequence WHERE name = 'PLAIN'; "
                                               "INSERT INTO sqlite_sequence (name, seq) VALUES ('PLAIN', ") +
                                       c.sequence + ")"));
    }
    const std::vector<std::string> before = column(plain.get(), "NAME", "", "ORDER BY fid");
    std::vector<std::string> kept = before;
    ComPtr<ICursor> cursor;
    ASSERT_HR_OK(plain->Insert(VARIANT_TRUE, cursor.put()));
    ComPtr<IRowBuffer> buffer;
    ASSERT_HR_OK(plain->CreateRowBuffer(buffer.put()));
    auto put = [&](const std::string& text, bool blob) {
      const std::string padded = c.large && text != "taken" ? text + std::string(60000, '.') : text;
      ASSERT_HR_OK(buffer->put_Value(name, *Variant(padded.c_str()).get()));
      ComPtr<IMemoryBlobStream> bytes;
      if (blob) {
        const int fd = ::open(path("src.bin").c_str(), O_RDONLY);
        ASSERT_HR_OK(gdb::create_file_blob(fd, 0, 5, bytes.put()));
        ::close(fd);
      }
      ASSERT_HR_OK(buffer->put_Value(data, blob ? Variant(static_cast<IUnknown*>(bytes.get())) : Variant::null()));
      ASSERT_HR_OK(cursor->InsertRow(buffer.get(), nullptr));
    };
    if (c.in_session) {
      ASSERT_HR_OK(edit->StartEditing(VARIANT_FALSE));
      for (int i = 0; i < 20; ++i) {
        kept.push_back("session " + std::to_string(session) + " row " + std::to_string(i));
        put(kept.back(), i == 3);
        if (c.large) kept.back() += std::string(60000, '.');
      }
      ASSERT_HR_OK(cursor->Flush());
      ++blobs;
    }
    for (int i = 0; i < 40; ++i)
      put(i == c.taken ? std::string("taken") : "failed " + std::to_string(session) + " " + std::to_string(i),
          c.blob && i == c.taken);
    const HRESULT hr = cursor->Flush();
    EXPECT_TRUE(FAILED(hr));
    EXPECT_NE(error_text().find("UNIQUE"), std::string::npos) << error_text();
    cursor.reset();  // (its rows fail again as it goes)
    EXPECT_EQ(column(plain.get(), "NAME", "", "ORDER BY fid"), kept);
    if (c.in_session) {
      ASSERT_HR_OK(edit->StopEditing(VARIANT_TRUE));
      EXPECT_EQ(column(plain.get(), "NAME", "", "ORDER BY fid"), kept);
    }
    EXPECT_EQ(sql_text(file(), "SELECT count(*) FROM PLAIN WHERE DATA IS NOT NULL"), std::to_string(blobs));
    ++session;
  }
  EXPECT_EQ(sql_text(file(), "PRAGMA integrity_check"), "ok");
}

// Flushes of megabytes in an edit session write out no page of the
// session before it ends while its page cache has room for them (each
// page spilled would also be copied into the journal of the flush's
// savepoint), and write them out where it may make none; the cache spills
// as before once the session is saved or discarded.
TEST_F(Rows, LargeFlushesOfASessionSpillNoPageWhileItsCacheHasRoom) {
  ASSERT_TRUE(sql_exec(file(),
                       "CREATE TABLE PLAIN (fid INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, NAME TEXT); "
                       "INSERT INTO gpkg_contents (table_name, data_type, identifier) VALUES ('PLAIN', "
                       "'attributes', 'PLAIN')"));
  ComPtr<ITable> plain;
  ASSERT_HR_OK(ws_.as<IFeatureWorkspace>()->OpenTable(Bstr("PLAIN"), plain.put()));
  sqlite3* db = static_cast<gdb::detail::TableObj*>(plain.get())->connection().db();
  auto spill_threshold = [&] {
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "PRAGMA cache_spill", -1, &s, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(s), SQLITE_ROW);
    const sqlite3_int64 n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return n;
  };
  auto spilled = [&](bool reset) {
    int now = 0, highest = 0;
    EXPECT_EQ(sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_SPILL, &now, &highest, reset), SQLITE_OK);
    return now;
  };
  const sqlite3_int64 threshold = spill_threshold();
  const LONG name = field_index(plain.get(), "NAME");
  const std::string text(600, 'x');
  auto edit = ws_.as<IWorkspaceEdit>();
  const struct {
    bool room;  // the session's cache may make room
    bool save;
  } cases[] = {{true, true}, {true, false}, {false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    SCOPED_TRACE(c.save);
    const SessionCacheBytes bound(c.room ? gdb::detail::Connection::kSessionCacheBytes : 0);
    const LONG before = count(plain.get());
    ASSERT_HR_OK(edit->StartEditing(VARIANT_FALSE));
    spilled(true);
    ComPtr<ICursor> cursor;
    ASSERT_HR_OK(plain->Insert(VARIANT_TRUE, cursor.put()));
    ComPtr<IRowBuffer> buffer;
    ASSERT_HR_OK(plain->CreateRowBuffer(buffer.put()));
    // Three flushes of 1.2 MB each, more than the cache holds at its size.
    for (int flush = 0; flush < 3; ++flush) {
      for (int i = 0; i < 2000; ++i) {
        ASSERT_HR_OK(buffer->put_Value(name, *Variant((text + std::to_string(i)).c_str()).get()));
        ASSERT_HR_OK(cursor->InsertRow(buffer.get(), nullptr));
      }
      ASSERT_HR_OK(cursor->Flush());
    }
    if (c.room) {
      EXPECT_EQ(spilled(false), 0);
    } else {
      EXPECT_GT(spilled(false), 0);
    }
    cursor.reset();
    ASSERT_HR_OK(edit->StopEditing(c.save ? VARIANT_TRUE : VARIANT_FALSE));
    EXPECT_EQ(spill_threshold(), threshold);
    EXPECT_EQ(count(plain.get()), before + (c.save ? 6000 : 0));
  }
  EXPECT_EQ(sql_text(file(), "PRAGMA integrity_check"), "ok");
}

TEST_F(Rows, BufferedRowsOfAnEndedEditOperationAreNeverWrittenElsewhere) {
  auto edit = ws_.as<IWorkspaceEdit>();
  ComPtr<IRowBuffer> buffer;
  ASSERT_HR_OK(t_->CreateRowBuffer(buffer.put()));
  buffer->put_Value(field_index(t_.get(), "NAME"), *Variant("aborted").get());

  // Flushed after the operation was aborted: refused, nothing written.
  ASSERT_HR_OK(edit->StartEditing(VARIANT_FALSE));
  ASSERT_HR_OK(edit->StartEditOperation());
  ComPtr<ICursor> cursor;
  ASSERT_HR_OK(t_->Insert(VARIANT_TRUE, cursor.put()));
  ASSERT_HR_OK(cursor->InsertRow(buffer.get(), nullptr));
  ASSERT_HR_OK(edit->AbortEditOperation());
  EXPECT_HR(ORV_E_NOT_EDITING, cursor->Flush());
  EXPECT_NE(error_text().find("has ended"), std::string::npos);
  ASSERT_HR_OK(cursor->Flush());  // the rows are gone

  // Released after the session was discarded: nothing written either.
  ASSERT_HR_OK(edit->StartEditOperation());
  ASSERT_HR_OK(cursor->InsertRow(buffer.get(), nullptr));
  ASSERT_HR_OK(edit->StopEditOperation());
  ASSERT_HR_OK(edit->StopEditing(VARIANT_FALSE));
  cursor.reset();
  EXPECT_EQ(count(t_.get()), 0);
}

// The buffered cursors of one connection hand their memory on as they go:
// one after another or side by side, over tables of other shapes, each
// table gets the rows of its own cursors with their values, also after a
// cursor that dropped the rows it held and one that went with rows still
// buffered. (300 rows each: more than the slots made at once.)
TEST_F(Rows, BufferedCursorsOfOneConnectionKeepTheirRowsApart) {
  ComPtr<ITable> notes = create_table(ws_.get(), "NOTES", {{"TEXT", halvexFieldTypeString, 200}});
  auto edit = ws_.as<IWorkspaceEdit>();
  auto cursor_of = [](ITable* t) {
    ComPtr<ICursor> c;
    EXPECT_HR_OK(t->Insert(VARIANT_TRUE, c.put()));
    return c;
  };
  auto put = [](ITable* t, ICursor* c, const char* field, const std::string& text) {
    ComPtr<IRowBuffer> b;
    ASSERT_HR_OK(t->CreateRowBuffer(b.put()));
    ASSERT_HR_OK(b->put_Value(field_index(t, field), *Variant(text.c_str()).get()));
    ASSERT_HR_OK(c->InsertRow(b.get(), nullptr));
  };
  constexpr int kRows = 300;
  std::vector<std::string> items, texts;

  ASSERT_HR_OK(edit->StartEditing(VARIANT_FALSE));
  ASSERT_HR_OK(edit->StartEditOperation());
  {
    ComPtr<ICursor> dropped = cursor_of(t_.get());
    for (int i = 0; i < kRows; ++i) put(t_.get(), dropped.get(), "NAME", "dropped " + std::to_string(i));
    ASSERT_HR_OK(edit->AbortEditOperation());
  }
  ASSERT_HR_OK(edit->StartEditOperation());
  {
    ComPtr<ICursor> a = cursor_of(t_.get()), b = cursor_of(notes.get());
    for (int i = 0; i < kRows; ++i) {
      items.push_back("item " + std::to_string(i));
      put(t_.get(), a.get(), "NAME", items.back());
      texts.push_back(std::string(static_cast<std::size_t>(1 + i % 150), static_cast<char>('a' + i % 26)));
      put(notes.get(), b.get(), "TEXT", texts.back());
    }
    ASSERT_HR_OK(b->Flush());
    b.reset();
    a.reset();  // with its rows: written as it goes
  }
  for (ITable* t : {notes.get(), t_.get()}) {
    ComPtr<ICursor> later = cursor_of(t);
    for (int i = 0; i < kRows; ++i) {
      std::vector<std::string>& into = t == t_.get() ? items : texts;
      into.push_back("later " + std::to_string(i));
      put(t, later.get(), t == t_.get() ? "NAME" : "TEXT", into.back());
    }
    ASSERT_HR_OK(later->Flush());
  }
  ASSERT_HR_OK(edit->StopEditOperation());
  ASSERT_HR_OK(edit->StopEditing(VARIANT_TRUE));
  EXPECT_EQ(column(t_.get(), "NAME", "", "ORDER BY OBJECTID"), items);
  EXPECT_EQ(column(notes.get(), "TEXT", "", "ORDER BY OBJECTID"), texts);
}

TEST_F(Rows, ABufferedCursorOvertakenByAnotherWriterWritesNothing) {
  ComPtr<ICursor> cursor;
  ASSERT_HR_OK(t_->Insert(VARIANT_TRUE, cursor.put()));
  ComPtr<IRowBuffer> buffer;
  ASSERT_HR_OK(t_->CreateRowBuffer(buffer.put()));
  Variant oid;
  ASSERT_HR_OK(cursor->InsertRow(buffer.get(), oid.put()));
  EXPECT_EQ(oid->lVal, 1);
  // Another connection takes object ID 1 before the flush.
  ComPtr<IWorkspace> other;
  ASSERT_HR_OK(gdb::open_separate_connection(gdb::LocalKind::file, orvane::com::to_u16(path("rows.gdb")), other.put()));
  ComPtr<ITable> theirs;
  ASSERT_HR_OK(other.as<IFeatureWorkspace>()->OpenTable(Bstr("ITEMS"), theirs.put()));
  insert(theirs.get(), {{"NAME", Variant("theirs")}});
  EXPECT_HR(ORV_E_BUSY, cursor->Flush());
  EXPECT_NE(error_text().find("1 buffered rows were not written"), std::string::npos);
  EXPECT_EQ(column(t_.get(), "NAME"), (std::vector<std::string>{"theirs"}));

  // The object IDs run out at InsertRow.
  ASSERT_TRUE(sql_exec(file(), "UPDATE sqlite_sequence SET seq = 2147483646 WHERE name = 'ITEMS'"));
  ASSERT_HR_OK(cursor->InsertRow(buffer.get(), oid.put()));
  EXPECT_EQ(oid->lVal, 2147483647);
  EXPECT_HR(ORV_E_OID_OVERFLOW, cursor->InsertRow(buffer.get(), oid.put()));
  ASSERT_HR_OK(cursor->Flush());
  EXPECT_EQ(count(t_.get()), 2);
}

TEST_F(Rows, RowsOfANonRecyclingCursorStayValidWhileTheTableIsWritten) {
  for (int i = 0; i < 4; ++i)
    insert(t_.get(), {{"NAME", Variant(("r" + std::to_string(i)).c_str())}, {"N", Variant(LONG(i))}});
  ComPtr<ICursor> search;
  ASSERT_HR_OK(t_->Search(nullptr, VARIANT_FALSE, search.put()));
  ComPtr<IRow> first, second;
  ASSERT_HR_OK(search->NextRow(first.put()));
  // Write the table while the search is open: change every row, delete one, add one.
  ComPtr<ICursor> update;
  ASSERT_HR_OK(t_->Update(nullptr, VARIANT_FALSE, update.put()));
  ComPtr<IRow> row;
  LONG name = field_index(t_.get(), "NAME");
  while (update->NextRow(row.put()) == S_OK) {
    LONG oid;
    row->get_OID(&oid);
    if (oid == 2) {
      ASSERT_HR_OK(update->DeleteRow());
      continue;
    }
    ASSERT_HR_OK(row->put_Value(name, *Variant("changed").get()));
    ASSERT_HR_OK(update->UpdateRow(row.get()));
  }
  insert(t_.get(), {{"NAME", Variant("new")}});
  Variant v;
  ASSERT_HR_OK(first->get_Value(name, v.put()));
  EXPECT_EQ(Bstr(v->bstrVal).utf8(), "r0");
  ASSERT_HR_OK(search->NextRow(second.put()));
  EXPECT_FALSE(first.get() == second.get());
  EXPECT_EQ(column(t_.get(), "NAME"), (std::vector<std::string>{"changed", "changed", "changed", "new"}));

  // A recycling cursor hands out one row object.
  ComPtr<ICursor> recycling;
  ASSERT_HR_OK(t_->Search(nullptr, VARIANT_TRUE, recycling.put()));
  ComPtr<IRow> a, b;
  recycling->NextRow(a.put());
  recycling->NextRow(b.put());
  EXPECT_TRUE(a.get() == b.get());
}

// A search's newest row reads its values in the statement; these are the
// moments it must have taken them before the statement moved on or went.
TEST_F(Rows, ARowKeepsItsValuesWhenItsCursorMovesOnEndsOrGoes) {
  DATE when = make_date(2026, 3, 4, 5, 6, 7);
  for (int i = 0; i < 3; ++i)
    insert(t_.get(), {{"NAME", Variant(("r" + std::to_string(i)).c_str())},
                      {"N", Variant(LONG(i))},
                      {"X", Variant(0.5 + i)},
                      {"WHEN", Variant::date(when + i)}});
  const LONG name = field_index(t_.get(), "NAME"), n = field_index(t_.get(), "N"), x = field_index(t_.get(), "X"),
             date = field_index(t_.get(), "WHEN"), gfid = field_index(t_.get(), "GFID");
  auto expect_row = [&](IRow* row, int i) {
    ASSERT_TRUE(row);
    Variant v;
    EXPECT_HR_OK(row->get_Value(name, v.put()));
    EXPECT_EQ(Bstr(v->bstrVal).utf8(), "r" + std::to_string(i));
    EXPECT_HR_OK(row->get_Value(n, v.put()));
    EXPECT_EQ(v->lVal, i);
    EXPECT_HR_OK(row->get_Value(x, v.put()));
    EXPECT_EQ(v->dblVal, 0.5 + i);
    EXPECT_HR_OK(row->get_Value(date, v.put()));
    EXPECT_EQ(v->date, when + i);
    EXPECT_HR_OK(row->get_Value(gfid, v.put()));
    EXPECT_EQ(v.vt(), VT_NULL);
    EXPECT_HR_OK(ComPtr<IRow>(row).as<IRowChanges>()->get_OriginalValue(name, v.put()));
    EXPECT_EQ(Bstr(v->bstrVal).utf8(), "r" + std::to_string(i));
  };
  for (VARIANT_BOOL recycling : {VARIANT_FALSE, VARIANT_TRUE}) {
    SCOPED_TRACE(recycling ? "recycling" : "not recycling");
    // Kept across the next step and the step that ends the cursor.
    ComPtr<ICursor> cursor;
    ASSERT_HR_OK(t_->Search(make_filter("", "*", "ORDER BY N").get(), recycling, cursor.put()));
    std::vector<ComPtr<IRow>> rows(3);
    for (auto& row : rows) ASSERT_HR_OK(cursor->NextRow(row.put()));
    ComPtr<IRow> end;
    EXPECT_HR(S_FALSE, cursor->NextRow(end.put()));
    if (!recycling)
      for (int i = 0; i < 3; ++i) expect_row(rows[std::size_t(i)].get(), i);
    else
      expect_row(rows[0].get(), 2);  // one row object, with the last values
    // Kept when the cursor goes in the middle of the table.
    ComPtr<IRow> kept;
    ASSERT_HR_OK(t_->Search(make_filter("", "*", "ORDER BY N").get(), recycling, cursor.put()));
    ASSERT_HR_OK(cursor->NextRow(kept.put()));
    cursor.reset();
    expect_row(kept.get(), 0);
    // Kept across the step that ends the cursor.
    ASSERT_HR_OK(t_->Search(make_filter("N = 2").get(), recycling, cursor.put()));
    ASSERT_HR_OK(cursor->NextRow(kept.put()));
    EXPECT_HR(S_FALSE, cursor->NextRow(end.put()));
    expect_row(kept.get(), 2);
  }

  // A change to the newest row, then the next step: the change is kept and
  // the original is the stored value; inserting the row copies its values.
  ComPtr<ICursor> cursor, inserter;
  ASSERT_HR_OK(t_->Update(make_filter("", "*", "ORDER BY N").get(), VARIANT_FALSE, cursor.put()));
  ComPtr<IRow> row, next;
  ASSERT_HR_OK(cursor->NextRow(row.put()));
  ASSERT_HR_OK(row->put_Value(n, *Variant(LONG(40)).get()));
  ASSERT_HR_OK(cursor->NextRow(next.put()));
  Variant v;
  ASSERT_HR_OK(row->get_Value(n, v.put()));
  EXPECT_EQ(v->lVal, 40);
  ASSERT_HR_OK(row.as<IRowChanges>()->get_OriginalValue(n, v.put()));
  EXPECT_EQ(v->lVal, 0);
  ASSERT_HR_OK(t_->Insert(VARIANT_FALSE, inserter.put()));
  ASSERT_HR_OK(inserter->InsertRow(ComPtr<IRowBuffer>(next.as<IRowBuffer>()).get(), v.put()));
  ASSERT_HR_OK(cursor->UpdateRow(row.get()));
  cursor.reset();
  expect_row(next.get(), 1);
  EXPECT_EQ(column(t_.get(), "NAME", "", "ORDER BY NAME"), (std::vector<std::string>{"r0", "r1", "r1", "r2"}));
  EXPECT_EQ(column(t_.get(), "N", "NAME = 'r0'"), (std::vector<std::string>{"40"}));
}

// A cursor makes its next row in the object of the row before when the
// client has let go of it: nothing of that row may carry over, and a row
// still held through any of its interfaces is never taken. A search's row
// let go untouched reads the next row where it is.
TEST_F(Rows, TheNextRowTakesNothingFromARowLetGoAndNoRowStillHeld) {
  std::vector<LONG> oids;
  for (int i = 0; i < 5; ++i)
    oids.push_back(insert(t_.get(), {{"NAME", Variant(("r" + std::to_string(i)).c_str())}, {"N", Variant(LONG(i))}}));
  const LONG name = field_index(t_.get(), "NAME"), n = field_index(t_.get(), "N");
  auto text = [&](IRowBuffer* row) {
    Variant v;
    EXPECT_HR_OK(row->get_Value(name, v.put()));
    return v.vt() == VT_BSTR ? Bstr(v->bstrVal).utf8() : std::string("?");
  };
  auto oid = [](IRow* row) {
    LONG id = -2;
    EXPECT_HR_OK(row->get_OID(&id));
    return id;
  };
  for (bool update : {true, false}) {
    SCOPED_TRACE(update ? "update cursor" : "search cursor");
    ComPtr<ICursor> cursor;
    if (update)
      ASSERT_HR_OK(t_->Update(make_filter("", "*", "ORDER BY N").get(), VARIANT_FALSE, cursor.put()));
    else
      ASSERT_HR_OK(t_->Search(make_filter("", "*", "ORDER BY N").get(), VARIANT_FALSE, cursor.put()));
    ComPtr<IRow> row;
    // Changed, then let go without UpdateRow.
    ASSERT_HR_OK(cursor->NextRow(row.put()));
    ASSERT_HR_OK(row->put_Value(name, *Variant("changed").get()));
    ASSERT_HR_OK(row->put_Value(n, *Variant(LONG(40)).get()));
    ASSERT_HR_OK(cursor->NextRow(row.put()));
    EXPECT_EQ(text(row.get()), "r1");
    EXPECT_EQ(oid(row.get()), oids[1]);
    Variant v;
    ASSERT_HR_OK(row->get_Value(n, v.put()));
    EXPECT_EQ(v->lVal, 1);
    VARIANT_BOOL changed = VARIANT_TRUE;
    ASSERT_HR_OK(row.as<IRowChanges>()->get_ValueChanged(name, &changed));
    EXPECT_EQ(changed, VARIANT_FALSE);
    // Only read, then let go.
    ASSERT_HR_OK(cursor->NextRow(row.put()));
    EXPECT_EQ(text(row.get()), "r2");
    EXPECT_EQ(oid(row.get()), oids[2]);
    ASSERT_HR_OK(row.as<IRowChanges>()->get_ValueChanged(n, &changed));
    EXPECT_EQ(changed, VARIANT_FALSE);
    // Held through other interfaces only: kept, with its values.
    ComPtr<IRowChanges> held_changes = row.as<IRowChanges>();
    ASSERT_HR_OK(cursor->NextRow(row.put()));
    ComPtr<IRowBuffer> held_buffer = row.as<IRowBuffer>();
    ASSERT_HR_OK(cursor->NextRow(row.put()));
    EXPECT_EQ(text(row.get()), "r4");
    EXPECT_EQ(oid(row.get()), oids[4]);
    EXPECT_EQ(text(held_changes.as<IRowBuffer>().get()), "r2");
    ASSERT_HR_OK(held_changes->get_OriginalValue(name, v.put()));
    EXPECT_EQ(Bstr(v->bstrVal).utf8(), "r2");
    EXPECT_EQ(text(held_buffer.get()), "r3");
    EXPECT_FALSE(held_buffer.get() == row.as<IRowBuffer>().get());
    EXPECT_HR(S_FALSE, cursor->NextRow(row.put()));
    EXPECT_FALSE(row);
    EXPECT_EQ(text(held_buffer.get()), "r3");
  }
  EXPECT_EQ(column(t_.get(), "NAME", "", "ORDER BY N"), (std::vector<std::string>{"r0", "r1", "r2", "r3", "r4"}));
}

TEST_F(Rows, FiltersSelectSubFieldsOrderAndDeleteRows) {
  for (const char* n : {"b", "a", "c", "d'quote"}) insert(t_.get(), {{"NAME", Variant(n)}, {"N", Variant(LONG(n[0]))}});
  EXPECT_EQ(count(t_.get(), "NAME = 'd''quote'"), 1);
  EXPECT_EQ(count(t_.get(), "NAME IN ('a', 'b', 'zz')"), 2);
  EXPECT_EQ(column(t_.get(), "NAME", "N > 97", "ORDER BY NAME DESC"), (std::vector<std::string>{"d'quote", "c", "b"}));

  // Sub-fields: what was not fetched reads as VT_EMPTY and is not written back.
  ComPtr<ICursor> cursor;
  ASSERT_HR_OK(t_->Update(make_filter("NAME = 'a'", "N").get(), VARIANT_FALSE, cursor.put()));
  ComPtr<IRow> row;
  ASSERT_HR(S_OK, cursor->NextRow(row.put()));
  Variant v;
  row->get_Value(field_index(t_.get(), "NAME"), v.put());
  EXPECT_EQ(v.vt(), VT_EMPTY);
  row->put_Value(field_index(t_.get(), "N"), *Variant(LONG(1000)).get());
  ASSERT_HR_OK(row->Store());
  EXPECT_EQ(column(t_.get(), "NAME", "N = 1000"), (std::vector<std::string>{"a"}));
  EXPECT_HR(S_FALSE, cursor->NextRow(row.put()));
  EXPECT_FALSE(row);

  ASSERT_HR_OK(t_->DeleteSearchedRows(make_filter("N >= 99 AND N < 1000").get()));
  EXPECT_EQ(column(t_.get(), "NAME", "", "ORDER BY NAME"), (std::vector<std::string>{"a", "b"}));
  ASSERT_HR_OK(t_->DeleteSearchedRows(nullptr));
  EXPECT_EQ(count(t_.get()), 0);
}

TEST_F(Rows, ChangesAreTrackedUntilStored) {
  LONG oid = insert(t_.get(), {{"NAME", Variant("before")}, {"N", Variant(LONG(5))}});
  ComPtr<IRow> row;
  ASSERT_HR_OK(t_->GetRow(oid, row.put()));
  auto changes = row.as<IRowChanges>();
  LONG name = field_index(t_.get(), "NAME"), n = field_index(t_.get(), "N");
  VARIANT_BOOL changed = VARIANT_TRUE;
  row->put_Value(n, *Variant(LONG(5)).get());  // the same value: no change
  changes->get_ValueChanged(n, &changed);
  EXPECT_EQ(changed, VARIANT_FALSE);
  row->put_Value(name, *Variant("after").get());
  changes->get_ValueChanged(name, &changed);
  EXPECT_EQ(changed, VARIANT_TRUE);
  Variant original;
  changes->get_OriginalValue(name, original.put());
  EXPECT_EQ(Bstr(original->bstrVal).utf8(), "before");
  ASSERT_HR_OK(row->Store());
  changes->get_ValueChanged(name, &changed);
  EXPECT_EQ(changed, VARIANT_FALSE);
  changes->get_OriginalValue(name, original.put());
  EXPECT_EQ(Bstr(original->bstrVal).utf8(), "after");
  EXPECT_EQ(column(t_.get(), "NAME"), (std::vector<std::string>{"after"}));

  // A row that another writer deleted cannot be stored.
  ASSERT_HR_OK(t_->DeleteSearchedRows(nullptr));
  row->put_Value(name, *Variant("again").get());
  EXPECT_HR(ORV_E_ROW_NOT_FOUND, row->Store());
  ComPtr<IRow> missing;
  EXPECT_HR(ORV_E_ROW_NOT_FOUND, t_->GetRow(oid, missing.put()));
}

TEST_F(Rows, SelectionSetsHoldObjectIDsAndCombine) {
  for (int i = 1; i <= 6; ++i) insert(t_.get(), {{"N", Variant(LONG(i))}});
  ComPtr<ISelectionSet> even, small;
  ASSERT_HR_OK(t_->Select(make_filter("N IN (2, 4, 6)").get(), halvexSelectionTypeIDSet, halvexSelectionOptionNormal,
                          ws_.get(), even.put()));
  ASSERT_HR_OK(t_->Select(make_filter("N <= 4").get(), halvexSelectionTypeIDSet, halvexSelectionOptionNormal, nullptr,
                          small.put()));
  ComPtr<ISelectionSet> diff;
  ASSERT_HR_OK(small->Combine(even.get(), halvexSetOperationDifference, diff.put()));
  ComPtr<IEnumIDs> ids;
  diff->IDs(ids.put());
  std::vector<LONG> got;
  LONG id;
  while (ids->Next(&id) == S_OK) got.push_back(id);
  EXPECT_EQ(got, (std::vector<LONG>{1, 3}));
  EXPECT_EQ(id, -1);
  LONG remove = 3;
  diff->RemoveList(1, &remove);
  LONG n = 0;
  diff->get_Count(&n);
  EXPECT_EQ(n, 1);

  ComPtr<ICursor> cursor;
  ASSERT_HR_OK(even->Search(make_filter("N > 2").get(), VARIANT_FALSE, cursor.put()));
  int rows = 0;
  ComPtr<IRow> row;
  while (cursor->NextRow(row.put()) == S_OK) ++rows;
  EXPECT_EQ(rows, 2);

  ComPtr<ISelectionSet> empty;
  ASSERT_HR_OK(t_->Select(nullptr, halvexSelectionTypeIDSet, halvexSelectionOptionEmpty, nullptr, empty.put()));
  empty->get_Count(&n);
  EXPECT_EQ(n, 0);
}

}  // namespace
}  // namespace gdbtest
