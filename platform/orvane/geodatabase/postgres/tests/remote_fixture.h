// The fixture of the remote workspace tests: the throw-away server's
// database, connection files written by the factory, and small helpers to
// make tables, insert rows and read a column back; RemoteUsers adds login
// roles with their own connection files.
#pragma once

#include "fixture.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geometry/interfaces.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "pg_fixture.h"

namespace pgtest {

using gdbtest::Bstr;
using gdbtest::ComPtr;
using gdbtest::FieldSpec;
using gdbtest::make_fields;
using gdbtest::make_filter;
using gdbtest::Variant;
namespace gdb = orvane::geodatabase;

// The base fixture supplies the server, the database and the directory for files; this class adds
// COM and ws_, a workspace opened as the user drav. Derived fixtures must call this SetUp first
// and this TearDown last, as their own objects depend on both.
class RemoteWorkspace : public pgtest::PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function alone, so it has to
    // be asked for here before anything uses the server.
    if (IsSkipped() || HasFatalFailure()) return;
    CoInitialize(nullptr);
    // TearDown also runs after a SetUp that stopped early, so the flag makes sure that
    // CoUninitialize is called just when CoInitialize was.
    com_ = true;
    ws_ = open(connection_file("drav"));
  }
  void TearDown() override {
    // The workspace is released while COM is still up and the database still there.
    ws_.reset();
    if (com_) CoUninitialize();
    PgTest::TearDown();
  }

  ComPtr<IWorkspaceFactory> factory() {
    ComPtr<IWorkspaceFactory> f;
    EXPECT_HR_OK(gdb::create_remote_workspace_factory(f.put()));
    return f;
  }

  ComPtr<IPropertySet> properties(const std::string& user, const std::string* password = nullptr) {
    ComPtr<IPropertySet> p;
    EXPECT_HR_OK(orvane::system::create_property_set(p.put()));
    auto set = [&](const char16_t* k, const std::string& v) { p->SetProperty(Bstr(k), *Variant(Bstr(v)).get()); };
    set(u"SERVER", host_);
    set(u"DATABASE", db_);
    set(u"USER", user);
    // A null password leaves the property out altogether, which is different from passing an empty
    // one.
    if (password) set(u"PASSWORD", *password);
    return p;
  }

  // A connection file for the user, written by the factory.
  std::string connection_file(const std::string& user, const std::string* password = nullptr) {
    ComPtr<IWorkspaceName> name;
    // The file is named after the user, so a second call for the same user aims at the same path.
    // If creating it fails, the path returned is empty.
    EXPECT_HR_OK(factory()->Create(Bstr(dir_.string()), Bstr(user + ".conn"), properties(user, password).get(), 0,
                                   name.put()));
    Bstr path;
    if (name) name->get_PathName(path.put());
    return path.utf8();
  }

  // Returns null when opening fails. The ASSERT macros need a function returning void, so the
  // helpers here use EXPECT, and a test that cannot go on without the result has to assert it
  // itself.
  ComPtr<IWorkspace> open(const std::string& file) {
    ComPtr<IWorkspace> ws;
    EXPECT_HR_OK(factory()->OpenFromFile(Bstr(file), 0, ws.put())) << gdbtest::error_text();
    return ws;
  }

  ComPtr<IWorkspace> separate(const std::string& file) {
    ComPtr<IWorkspace> ws;
    EXPECT_HR_OK(gdb::open_separate_remote_connection(orvane::com::to_u16(file), ws.put()));
    return ws;
  }

  static ComPtr<ITable> create_table(IWorkspace* ws, const char* name, const std::vector<FieldSpec>& specs) {
    ComPtr<ITable> t;
    EXPECT_HR_OK(ComPtr<IWorkspace>(ws).as<IFeatureWorkspace>()->CreateTable(
        Bstr(name), make_fields(specs).get(), nullptr, nullptr, Bstr(""), t.put()));
    return t;
  }

  static ComPtr<ITable> open_table(IWorkspace* ws, const char* name) {
    ComPtr<ITable> t;
    EXPECT_HR_OK(ComPtr<IWorkspace>(ws).as<IFeatureWorkspace>()->OpenTable(Bstr(name), t.put()));
    return t;
  }

  // Gives -1 for a name the table does not have, as the index is left untouched then.
  static LONG field(ITable* t, const char* name) {
    LONG i = -1;
    t->FindField(Bstr(name), &i);
    return i;
  }

  // Hands the error back instead of failing the test, so that callers can also expect a refusal.
  // It stops at the first step that fails, and oid is written just when InsertRow was reached.
  static HRESULT insert(ITable* t, const std::vector<std::pair<const char*, Variant>>& values, LONG* oid = nullptr) {
    ComPtr<IRowBuffer> buffer;
    if (HRESULT hr = t->CreateRowBuffer(buffer.put()); FAILED(hr)) return hr;
    for (auto& [name, v] : values)
      if (HRESULT hr = buffer->put_Value(field(t, name), *v.get()); FAILED(hr)) return hr;
    ComPtr<ICursor> cursor;
    if (HRESULT hr = t->Insert(VARIANT_TRUE, cursor.put()); FAILED(hr)) return hr;
    Variant id;
    HRESULT hr = cursor->InsertRow(buffer.get(), id.put());
    // The id counts if it came back as a 32-bit integer. Otherwise, for instance after a failed
    // insert, the caller sees -1.
    if (oid) *oid = id.vt() == VT_I4 ? id->lVal : -1;
    return hr;
  }

  static LONG count(ITable* t, const char* where = "") {
    LONG n = -1;
    EXPECT_HR_OK(t->RowCount(make_filter(where).get(), &n));
    return n;
  }

  // The values of one field over the rows a filter finds, as text.
  static std::vector<std::string> column(ITable* t, const char* name, const char* where = "",
                                         const char* postfix = "") {
    std::vector<std::string> out;
    ComPtr<ICursor> c;
    // Rows come in the order of the cursor and are not sorted here. A test that compares a list in
    // order can pass an ordering clause as the postfix.
    EXPECT_HR_OK(t->Search(make_filter(where, "*", postfix).get(), VARIANT_FALSE, c.put()));
    if (!c) return out;
    ComPtr<IRow> row;
    while (c->NextRow(row.put()) == S_OK) {
      Variant v;
      row->get_Value(field(t, name), v.put());
      // Nulls get a marker of their own, which keeps them apart from empty text. Other values are
      // converted to text in place.
      if (v.vt() == VT_NULL) {
        out.push_back("<null>");
      } else {
        v.change_type(VT_BSTR);
        out.push_back(orvane::com::to_utf8(orvane::com::bstr_view(v->bstrVal)));
      }
    }
    return out;
  }

  // Whether a session of this test's database waits for a lock.
  bool a_session_waits() {
    // The database is taken from pg_stat_activity because a wait for another transaction, the
    // usual form of a row lock wait, has no database in pg_locks. The answer holds for the moment
    // of the query, so a test waiting for a block has to ask repeatedly.
    return conn_
               ->exec(
                   "SELECT count(*) FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                   "WHERE NOT l.granted AND a.datname = current_database()")
               .text(0, 0) != "0";
  }

  bool com_ = false;
  ComPtr<IWorkspace> ws_;
};

class RemoteUsers : public RemoteWorkspace {
 protected:
  void SetUp() override {
    RemoteWorkspace::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The shared role is the server's (roles are not per database); the
    // first test to need it makes it.
    admin_->exec(
        "DO $$ BEGIN CREATE ROLE \"CKB_USERS\" NOLOGIN; EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; "
        "END $$");
    // Made here over the fixture's own connection, since the login roles below are given no more
    // than CREATE on the database.
    conn_->exec("CREATE EXTENSION IF NOT EXISTS postgis");
  }
  // A login role with its own connection file (password in the password file).
  std::string user(bool in_ckb_users, std::string* file) {
    // The colon, backslash and asterisk all have a meaning in a PostgreSQL password file, so each
    // login also tests their escaping. With no roles made yet the password is pw:0\*.
    std::string password = "pw:" + std::to_string(roles_.size()) + "\\*";
    std::string role = make_role(password);
    // CREATE on a database is the right to make schemas in it, which a user needs to have tables
    // under its own name.
    admin_->exec("GRANT CREATE ON DATABASE " + admin_->quote_name(db_) + " TO " + admin_->quote_name(role));
    if (in_ckb_users) admin_->exec("GRANT \"CKB_USERS\" TO " + admin_->quote_name(role));
    *file = connection_file(role, &password);
    return role;
  }
};

// A square polygon with its lower left corner at (x, y).
inline ComPtr<IGeometry> square(double x, double y, double size) {
  ComPtr<IGeometry> poly, ring;
  orvane::geometry::create_geometry(halvexGeometryPolygon, poly.put());
  orvane::geometry::create_geometry(halvexGeometryRing, ring.put());
  auto pc = ring.as<IPointCollection>();
  // The first corner is repeated to close the ring. square(2, 2, 1) gives (2, 2), (2, 3), (3, 3),
  // (3, 2), (2, 2), which runs clockwise.
  for (auto [px, py] : {std::pair{x, y}, {x, y + size}, {x + size, y + size}, {x + size, y}, {x, y}}) {
    ComPtr<IPoint> p;
    orvane::geometry::create_point(px, py, p.put());
    pc->AddPoint(p.get(), nullptr, nullptr);
  }
  poly.as<IGeometryCollection>()->AddGeometry(ring.get(), nullptr, nullptr);
  return poly;
}

// A variant of another type yields a marker instead of having its bytes read as a string pointer,
// so a wrong type shows up as a readable mismatch.
inline std::string text_of(const Variant& v) {
  return v.vt() == VT_BSTR ? orvane::com::to_utf8(orvane::com::bstr_view(v->bstrVal)) : std::string("<not a text>");
}

}  // namespace pgtest
