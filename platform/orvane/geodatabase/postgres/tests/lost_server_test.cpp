// A server that goes away under open sessions: whichever way libpq learns
// of it (the server ending one session, a statement on a closed socket, a
// pipelined write, a commit), the caller gets ORV_E_CONNECTION_LOST with
// one text; a connection file opened again gets a new session.
#include "fixture.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "private_server.h"

namespace {

using gdbtest::Bstr;
using gdbtest::ComPtr;
using gdbtest::Variant;
namespace gdb = orvane::geodatabase;

class LostServer : public pgtest::PrivateServer {
 protected:
  void SetUp() override {
    PrivateServer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    admin_->exec("CREATE DATABASE lost");
    CoInitialize(nullptr);
    com_ = true;
    ASSERT_HR_OK(gdb::create_remote_workspace_factory(factory_.put()));
  }
  void TearDown() override {
    factory_.reset();
    if (com_) CoUninitialize();
    PrivateServer::TearDown();
  }

  ComPtr<IPropertySet> properties() {
    ComPtr<IPropertySet> p;
    EXPECT_HR_OK(orvane::system::create_property_set(p.put()));
    for (auto [k, v] :
         {std::pair{u"SERVER", socket_}, {u"DATABASE", std::string("lost")}, {u"USER", std::string("drav")}})
      p->SetProperty(Bstr(k), *Variant(Bstr(v)).get());
    return p;
  }
  ComPtr<IFeatureWorkspace> open() {
    ComPtr<IWorkspace> ws;
    EXPECT_HR_OK(factory_->Open(properties().get(), 0, ws.put())) << gdbtest::error_text();
    return ws ? ws.as<IFeatureWorkspace>() : nullptr;
  }
  // Ends the sessions of the database as an administrator does, the
  // newest `count` of them.
  void terminate_newest(int count) {
    admin_->exec("SELECT pg_terminate_backend(pid) FROM (SELECT pid FROM pg_stat_activity WHERE datname = 'lost' "
                 "ORDER BY backend_start DESC LIMIT " + std::to_string(count) + ") s");
  }
  static HRESULT insert(ITable* t, LONG n) {
    ComPtr<IRowBuffer> buffer;
    if (HRESULT hr = t->CreateRowBuffer(buffer.put()); FAILED(hr)) return hr;
    LONG i = -1;
    t->FindField(Bstr("N"), &i);
    buffer->put_Value(i, *Variant(n).get());
    ComPtr<ICursor> cursor;
    if (HRESULT hr = t->Insert(VARIANT_TRUE, cursor.put()); FAILED(hr)) return hr;
    Variant oid;
    return cursor->InsertRow(buffer.get(), oid.put());
  }

  bool com_ = false;
  ComPtr<IWorkspaceFactory> factory_;
};

TEST_F(LostServer, EveryWayOfLearningItGivesOneCodeAndOneText) {
  auto first = open(), second = open(), third = open();
  ASSERT_TRUE(first && second && third);
  ComPtr<ITable> t, t2, t3;
  ASSERT_HR_OK(first->CreateTable(Bstr("SHEETS"), gdbtest::make_fields({{"N", halvexFieldTypeInteger}}).get(), nullptr,
                                  nullptr, Bstr(""), t.put()));
  ASSERT_HR_OK(insert(t.get(), 1));
  ASSERT_HR_OK(second->OpenTable(Bstr("SHEETS"), t2.put()));
  ASSERT_HR_OK(third->OpenTable(Bstr("SHEETS"), t3.put()));
  ASSERT_HR_OK(ComPtr<IFeatureWorkspace>(second).as<IWorkspaceEdit>()->StartEditing(VARIANT_FALSE));
  auto third_edit = ComPtr<IFeatureWorkspace>(third).as<IWorkspaceEdit>();
  ASSERT_HR_OK(third_edit->StartEditing(VARIANT_FALSE));
  ASSERT_HR_OK(insert(t2.get(), 2));
  ASSERT_HR_OK(insert(t3.get(), 3));

  std::vector<std::pair<std::string, const char*>> texts;
  auto lost = [&](HRESULT hr, const char* what) {
    EXPECT_HR(ORV_E_CONNECTION_LOST, hr) << what;
    texts.emplace_back(gdbtest::error_text(), what);
  };
  // The server ends the newest session (a FATAL message, then the close).
  terminate_newest(1);
  LONG n = 0;
  lost(t3->RowCount(nullptr, &n), "a session the server ended");
  // The server stops at once: the others find a closed socket.
  stop();
  lost(t->RowCount(nullptr, &n), "a plain statement");
  lost(insert(t2.get(), 4), "a write pipelined with its savepoint");
  lost(third_edit->StopEditing(VARIANT_TRUE), "a commit");
  lost(t->RowCount(nullptr, &n), "the same session again");
  ComPtr<ICursor> cursor;
  lost(t->Search(nullptr, VARIANT_FALSE, cursor.put()), "a search");
  ASSERT_FALSE(texts.empty());
  for (const auto& [text, what] : texts) {
    EXPECT_EQ(text, texts.front().first) << what;
    EXPECT_NE(text.find("connection to the PostgreSQL server was lost"), std::string::npos) << what;
  }
}

TEST_F(LostServer, AConnectionFileOpenedAgainGetsANewSession) {
  ComPtr<IWorkspaceName> name;
  ASSERT_HR_OK(factory_->Create(Bstr(dir_), Bstr("lost.conn"), properties().get(), 0, name.put()));
  Bstr file;
  name->get_PathName(file.put());
  ComPtr<IWorkspace> held;
  ASSERT_HR_OK(factory_->OpenFromFile(file.get(), 0, held.put()));
  terminate_newest(1);
  VARIANT_BOOL exists = VARIANT_FALSE;
  EXPECT_HR(ORV_E_CONNECTION_LOST, held.as<IWorkspace2>()->get_NameExists(halvexDatasetTypeAny, Bstr("X"), &exists));
  // The dead session is still held, but the server is back for a new one.
  ComPtr<IWorkspace> again;
  ASSERT_HR_OK(factory_->OpenFromFile(file.get(), 0, again.put())) << gdbtest::error_text();
  EXPECT_HR_OK(again.as<IWorkspace2>()->get_NameExists(halvexDatasetTypeAny, Bstr("X"), &exists));
}

}  // namespace
