// The rows written since a change mark (ITableChanges): what another
// connection commits after the mark comes, a transaction that was open when
// the mark was taken comes once it commits, and rows left alone do not.
// A server of the tests' own: a transaction another test leaves open on a
// shared server would hold every mark back, and bring rows written after it
// as changed too (as it should).
#include <algorithm>

#include "fixture.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "private_server.h"

namespace {

using gdbtest::Bstr;
using gdbtest::ComPtr;
using gdbtest::make_filter;
using gdbtest::Variant;
namespace gdb = orvane::geodatabase;

class RemoteChanges : public pgtest::PrivateServer {
 protected:
  void SetUp() override {
    PrivateServer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    admin_->exec("CREATE DATABASE changes");
    CoInitialize(nullptr);
    com_ = true;
    ASSERT_HR_OK(gdb::create_remote_workspace_factory(factory_.put()));
    ws_ = open();
    other_ = open();
    ASSERT_TRUE(ws_ && other_);
    ASSERT_HR_OK(ws_.as<IFeatureWorkspace>()->CreateTable(
        Bstr("WRITTEN"),
        gdbtest::make_fields({{"NAME", halvexFieldTypeString, 20}, {"N", halvexFieldTypeInteger}}).get(), nullptr,
        nullptr, Bstr(""), table_.put()));
    for (const char* name : {"a", "b", "c", "d"}) ASSERT_HR_OK(insert(table_.get(), name));
    ASSERT_HR_OK(other_.as<IFeatureWorkspace>()->OpenTable(Bstr("WRITTEN"), theirs_.put()));
  }
  void TearDown() override {
    theirs_.reset();
    table_.reset();
    other_.reset();
    ws_.reset();
    factory_.reset();
    if (com_) CoUninitialize();
    PrivateServer::TearDown();
  }

  ComPtr<IWorkspace> open() {
    ComPtr<IPropertySet> p;
    EXPECT_HR_OK(orvane::system::create_property_set(p.put()));
    for (auto [k, v] :
         {std::pair{u"SERVER", socket_}, {u"DATABASE", std::string("changes")}, {u"USER", std::string("drav")}})
      p->SetProperty(Bstr(k), *Variant(Bstr(v)).get());
    ComPtr<IWorkspace> ws;
    EXPECT_HR_OK(factory_->Open(p.get(), 0, ws.put())) << gdbtest::error_text();
    return ws;
  }
  static LONG field(ITable* t, const char* name) {
    LONG i = -1;
    t->FindField(Bstr(name), &i);
    return i;
  }
  static HRESULT insert(ITable* t, const char* name) {
    ComPtr<IRowBuffer> buffer;
    if (HRESULT hr = t->CreateRowBuffer(buffer.put()); FAILED(hr)) return hr;
    buffer->put_Value(field(t, "NAME"), *Variant(Bstr(name)).get());
    buffer->put_Value(field(t, "N"), *Variant(LONG(0)).get());
    ComPtr<ICursor> cursor;
    if (HRESULT hr = t->Insert(VARIANT_TRUE, cursor.put()); FAILED(hr)) return hr;
    Variant oid;
    return cursor->InsertRow(buffer.get(), oid.put());
  }

  Bstr mark() {
    Bstr m;
    EXPECT_HR_OK(table_.as<ITableChanges>()->ChangeMark(m.put()));
    return m;
  }
  // The names of the rows written since the mark (of those the where clause
  // selects), sorted.
  std::vector<std::string> changed_since(const Bstr& since, const char* where = "") {
    std::vector<std::string> out;
    ComPtr<ICursor> c;
    EXPECT_HR_OK(
        table_.as<ITableChanges>()->SearchChanged(make_filter(where).get(), since.get(), VARIANT_FALSE, c.put()));
    if (!c) return out;
    for (ComPtr<IRow> row; c->NextRow(row.put()) == S_OK;) {
      Variant v;
      row->get_Value(field(table_.get(), "NAME"), v.put());
      out.push_back(v.vt() == VT_BSTR ? orvane::com::to_utf8(orvane::com::bstr_view(v->bstrVal)) : "<not a text>");
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // The other connection sets N of the named row.
  void set_theirs(const char* name, LONG n) {
    ComPtr<ICursor> c;
    ASSERT_HR_OK(
        theirs_->Search(make_filter(("NAME = '" + std::string(name) + "'").c_str()).get(), VARIANT_FALSE, c.put()));
    ComPtr<IRow> row;
    ASSERT_HR(S_OK, c->NextRow(row.put()));
    ASSERT_HR_OK(row->put_Value(field(theirs_.get(), "N"), *Variant(n).get()));
    ASSERT_HR_OK(row->Store());
  }

  bool com_ = false;
  ComPtr<IWorkspaceFactory> factory_;
  ComPtr<IWorkspace> ws_, other_;
  ComPtr<ITable> table_, theirs_;
};

TEST_F(RemoteChanges, RowsWrittenAfterTheMarkComeAndOthersDoNot) {
  const Bstr before = mark();
  set_theirs("b", 1);
  ASSERT_HR_OK(insert(theirs_.get(), "e"));
  EXPECT_EQ(changed_since(before), (std::vector<std::string>{"b", "e"}));
  // With a where clause of its own (its values bound before the mark's).
  EXPECT_EQ(changed_since(before, "NAME <> 'e' AND N >= 1"), (std::vector<std::string>{"b"}));
  // A mark taken after those writes leaves them out.
  EXPECT_EQ(changed_since(mark()), (std::vector<std::string>{}));
}

// The other connection's transaction wrote its row before the mark and
// commits after it: the mark must not count it as seen.
TEST_F(RemoteChanges, ATransactionOpenAtTheMarkComesOnceCommitted) {
  set_theirs("a", 1);
  auto edit = other_.as<IWorkspaceEdit>();
  ASSERT_HR_OK(edit->StartEditing(VARIANT_FALSE));
  set_theirs("c", 2);
  const Bstr during = mark();
  set_theirs("d", 3);
  EXPECT_EQ(changed_since(during), (std::vector<std::string>{})) << "nothing is committed yet";
  ASSERT_HR_OK(edit->StopEditing(VARIANT_TRUE));
  EXPECT_EQ(changed_since(during), (std::vector<std::string>{"c", "d"}));
}

TEST_F(RemoteChanges, ATextThatIsNoMarkIsRefused) {
  for (const char16_t* text : {u"", u"x12", u"12 ", u"-5", u"123456789012345678901"}) {
    ComPtr<ICursor> c;
    EXPECT_HR(E_INVALIDARG,
              table_.as<ITableChanges>()->SearchChanged(nullptr, Bstr(text).get(), VARIANT_FALSE, c.put()));
    EXPECT_FALSE(c);
  }
}

}  // namespace
