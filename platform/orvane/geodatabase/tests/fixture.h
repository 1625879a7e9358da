// Shared test fixture of the geodatabase tests: a temporary folder per test,
// workspaces in it, field lists built through the Field and Fields classes,
// and the thread's error text.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "orvane/com/com.h"
#include "orvane/com/testing.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/factory.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/geometry/factory.h"
#include "orvane/system/factory.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace gdbtest {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;
namespace gdb = orvane::geodatabase;

// The description of the thread's error information, which is cleared.
inline std::string error_text() {
  IErrorInfo* info = nullptr;
  // GetErrorInfo answers S_FALSE, a success code, when the thread has no error object, so only
  // S_OK counts. It also takes the object off the thread: a second call straight after the first
  // gives an empty string.
  if (GetErrorInfo(0, &info) != S_OK || !info) return {};
  BSTR d = nullptr;
  info->GetDescription(&d);
  info->Release();
  return Bstr::attach(d).utf8();
}

// An aggregate filled by position, as in {"Name", halvexFieldTypeString, 40}, so a new member
// belongs at the end. The domain is a raw pointer and must stay alive until make_field has run.
struct FieldSpec {
  const char* name;
  halvexFieldType type;
  LONG length = 0;
  bool nullable = true;
  Variant default_value = {};
  IDomain* domain = nullptr;
  const char* alias = nullptr;
};

inline ComPtr<IField> make_field(const FieldSpec& s) {
  ComPtr<IFieldEdit> f;
  // Helpers that return a value check with EXPECT, since gtest's fatal assertions can only be used
  // in functions returning void.
  EXPECT_HR_OK(gdb::create_geodatabase_object(CLSID_Field, IFieldEdit::iid, f.put_void()));
  f->put_Name(Bstr(s.name));
  f->put_Type(s.type);
  if (s.length) f->put_Length(s.length);
  f->put_IsNullable(s.nullable ? VARIANT_TRUE : VARIANT_FALSE);
  // VT_EMPTY stands for "no default given". A VT_NULL default is a different value and is passed
  // on to the field.
  if (s.default_value.vt() != VT_EMPTY) f->put_DefaultValue(*s.default_value.get());
  if (s.domain) f->putref_Domain(s.domain);
  if (s.alias) f->put_AliasName(Bstr(s.alias));
  return ComPtr<IField>(static_cast<IField*>(f.get()));
}

inline ComPtr<IField> make_shape_field(const char* name, halvexGeometryType type, LONG epsg = 4326) {
  ComPtr<IGeometryDefEdit> def;
  EXPECT_HR_OK(gdb::create_geodatabase_object(CLSID_GeometryDef, IGeometryDefEdit::iid, def.put_void()));
  def->put_GeometryType(type);
  ComPtr<ISpatialReference> sr;
  // With epsg 0 the reference stays null, and the geometry definition is handed that null.
  if (epsg) {
    EXPECT_HR_OK(orvane::geometry::create_spatial_reference(epsg, sr.put()));
  }
  def->putref_SpatialReference(sr.get());
  ComPtr<IFieldEdit> f;
  EXPECT_HR_OK(gdb::create_geodatabase_object(CLSID_Field, IFieldEdit::iid, f.put_void()));
  f->put_Name(Bstr(name));
  f->put_Type(halvexFieldTypeGeometry);
  f->putref_GeometryDef(def.get());
  return ComPtr<IField>(static_cast<IField*>(f.get()));
}

inline ComPtr<IFields> make_fields(const std::vector<ComPtr<IField>>& list) {
  ComPtr<IFieldsEdit> fields;
  EXPECT_HR_OK(gdb::create_geodatabase_object(CLSID_Fields, IFieldsEdit::iid, fields.put_void()));
  for (auto& f : list) EXPECT_HR_OK(fields->AddField(f.get()));
  return ComPtr<IFields>(static_cast<IFields*>(fields.get()));
}

// Covers attribute fields only. A list with a shape field goes through the other overload, because
// FieldSpec has no place for a geometry definition.
inline ComPtr<IFields> make_fields(const std::vector<FieldSpec>& specs) {
  std::vector<ComPtr<IField>> list;
  for (auto& s : specs) list.push_back(make_field(s));
  return make_fields(list);
}

inline ComPtr<IQueryFilter> make_filter(const char* where, const char* sub_fields = "*", const char* postfix = "") {
  ComPtr<IQueryFilter> f;
  EXPECT_HR_OK(gdb::create_geodatabase_object(CLSID_QueryFilter, IQueryFilter::iid, f.put_void()));
  f->put_WhereClause(Bstr(where));
  f->put_SubFields(Bstr(sub_fields));
  f->put_PostfixClause(Bstr(postfix));
  return f;
}

inline DATE make_date(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
  // The third member is the day of the week, which the conversion ignores. The result counts days
  // from 30 December 1899 with the time as a fraction: make_date(1900, 1, 1, 12) gives 2.5.
  SYSTEMTIME st{static_cast<WORD>(y), static_cast<WORD>(m), 0, static_cast<WORD>(d),
                static_cast<WORD>(hh), static_cast<WORD>(mm), static_cast<WORD>(ss), 0};
  DATE out = 0;
  SystemTimeToVariantTime(&st, &out);
  return out;
}

class Workspaces : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the six X's, so this has to be a writable array and not
    // a pointer to a literal.
    char tmpl[] = "/tmp/gdbtest-XXXXXX";
    dir_ = mkdtemp(tmpl);
    CoInitialize(nullptr);
    gdb::set_busy_timeout_ms(200);
  }
  void TearDown() override {
    // Replaces a clock set by the test, which would otherwise carry over to the next test in the
    // process.
    gdb::set_server_clock({});
    std::error_code ec;
    // The error_code overload does not throw, so a folder that can't be removed does not fail the
    // test.
    std::filesystem::remove_all(dir_, ec);
    // Pairs with CoInitialize in SetUp. Locals of the test body are released by now, but interface
    // pointers kept as fixture members are not; release those before this call.
    CoUninitialize();
  }

  // An absolute name replaces the folder instead of being joined to it.
  std::string path(const std::string& name) const { return (std::filesystem::path(dir_) / name).string(); }

  ComPtr<IWorkspaceFactory> factory(gdb::LocalKind kind = gdb::LocalKind::personal) {
    ComPtr<IWorkspaceFactory> f;
    EXPECT_HR_OK(gdb::create_workspace_factory(kind, f.put()));
    return f;
  }

  // A new workspace `name` (.mdb or .gdb added), opened.
  ComPtr<IWorkspace> create(const std::string& name = "test", gdb::LocalKind kind = gdb::LocalKind::personal) {
    ComPtr<IWorkspaceName> wsname;
    EXPECT_HR_OK(factory(kind)->Create(Bstr(dir_), Bstr(name), nullptr, 0, wsname.put()));
    if (!wsname) return nullptr;
    // The path comes from the name object because the file name carries an extension that `name`
    // lacks.
    Bstr p;
    wsname->get_PathName(p.put());
    ComPtr<IWorkspace> ws;
    EXPECT_HR_OK(factory(kind)->OpenFromFile(p.get(), 0, ws.put()));
    return ws;
  }

  ComPtr<ITable> create_table(IWorkspace* ws, const char* name, const std::vector<FieldSpec>& specs) {
    ComPtr<IFeatureWorkspace> fws(ComPtr<IWorkspace>(ws).as<IFeatureWorkspace>());
    ComPtr<ITable> t;
    EXPECT_HR_OK(fws->CreateTable(Bstr(name), make_fields(specs).get(), nullptr, nullptr, Bstr(""), t.put()));
    return t;
  }

  static LONG field_index(ITable* t, const char* name) {
    // Starts at -1, so a lookup that writes nothing yields no valid position.
    LONG i = -1;
    t->FindField(Bstr(name), &i);
    return i;
  }

  static LONG insert(ITable* t, const std::vector<std::pair<const char*, Variant>>& values) {
    ComPtr<IRowBuffer> buffer;
    EXPECT_HR_OK(t->CreateRowBuffer(buffer.put()));
    for (auto& [name, v] : values) EXPECT_HR_OK(buffer->put_Value(field_index(t, name), *v.get()));
    ComPtr<ICursor> cursor;
    EXPECT_HR_OK(t->Insert(VARIANT_TRUE, cursor.put()));
    Variant oid;
    EXPECT_HR_OK(cursor->InsertRow(buffer.get(), oid.put()));
    // The cursor was asked for with buffering on; flushing here lets a count or search that
    // follows see the row.
    EXPECT_HR_OK(cursor->Flush());
    return oid.vt() == VT_I4 ? oid->lVal : -1;
  }

  static LONG count(ITable* t, const char* where = "") {
    // Starts at -1 so that a failed count can't pass for an empty table.
    LONG n = -1;
    EXPECT_HR_OK(t->RowCount(make_filter(where).get(), &n));
    return n;
  }

  // Values of one field over a search, as UTF-8 texts (numbers and dates
  // through the standard conversion).
  static std::vector<std::string> column(ITable* t, const char* field, const char* where = "",
                                         const char* postfix = "") {
    std::vector<std::string> out;
    ComPtr<ICursor> cursor;
    EXPECT_HR_OK(t->Search(make_filter(where, "*", postfix).get(), VARIANT_FALSE, cursor.put()));
    if (!cursor) return out;
    LONG i = field_index(t, field);
    ComPtr<IRow> row;
    while (cursor->NextRow(row.put()) == S_OK) {
      Variant v;
      row->get_Value(i, v.put());
      // Handled before the conversion, since VariantChangeType can't turn VT_NULL into a string;
      // the marker also keeps null apart from an empty text.
      if (v.vt() == VT_NULL) {
        out.push_back("<null>");
        continue;
      }
      Variant text;
      VariantChangeType(text.put(), v.get(), 0, VT_BSTR);
      out.push_back(Bstr(text->bstrVal).utf8());
    }
    return out;
  }

  // Runs SQL on a workspace's database file with plain SQLite, as other
  // software would; true on success.
  static bool sql_exec(const std::string& file, const std::string& statements) {
    // Opened without the create flag, so a wrong path is an error and not a new empty database.
    sqlite3* db = nullptr;
    // Waits for the write lock as another program would: a save's copy of
    // the log into the file holds it for a moment after the save returns.
    bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              sqlite3_busy_timeout(db, 5000) == SQLITE_OK &&
              sqlite3_exec(db, statements.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // The message belongs to the connection and must be read before the close.
    if (!ok) ADD_FAILURE() << statements << ": " << sqlite3_errmsg(db);
    sqlite3_close(db);
    return ok;
  }

  // Opens the workspace's database file with plain SQLite and runs a query
  // returning one text (or "<null>" / "<none>").
  std::string sql_text(const std::string& file, const std::string& query) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    std::string out = "<error>";
    if (sqlite3_prepare_v2(db, query.c_str(), -1, &s, nullptr) == SQLITE_OK) {
      int rc = sqlite3_step(s);
      // SQLite converts other types to text, so a count of 3 comes back as "3". The text is copied
      // into `out` before the finalize below frees it.
      if (rc == SQLITE_ROW)
        out = sqlite3_column_type(s, 0) == SQLITE_NULL ? "<null>"
                                                       : reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      else
        out = "<none>";
    }
    // Must come before the close, which SQLite refuses while a statement is open. Finalizing a
    // null statement does nothing.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
  }

  // Set in SetUp, so path and create can't be used from a derived fixture's constructor.
  std::string dir_;
};

}  // namespace gdbtest
