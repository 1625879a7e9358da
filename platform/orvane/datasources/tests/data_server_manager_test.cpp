// The data-server manager stand-in: created by CLSID, keeps its server
// name, answers Connect from the script and records every attempt.
#include <gtest/gtest.h>

#include "orvane/com/com.h"
#include "orvane/com/testing.h"
#include "orvane/datasources/datasources.h"

namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;
namespace ds = orvane::datasources;

// Sets a server name on a new manager, calls Connect and compares both the result and the recorded
// attempts. The connect handler and the record are shared by the whole process, so the fixture
// clears the record before each test and resets both after it.
class DataServerManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    ds::clear_connect_attempts();
  }
  void TearDown() override {
    // Without this reset, a later test that expects the default answer would still get the
    // scripted one.
    ds::set_connect_handler({});
    ds::clear_connect_attempts();
  }
};

TEST_F(DataServerManagerTest, CreatedByClassIdentifier) {
  ComPtr<IDataServerManager> dsm;
  ASSERT_HR(S_OK,
            CoCreateInstance(CLSID_DataServerManager, nullptr, CLSCTX_ALL, IID_IDataServerManager, dsm.put_void()));
  Bstr name;
  ASSERT_HR(S_OK, dsm->get_ServerName(name.put()));
  // A new manager's name is an empty string, not a null one.
  EXPECT_FALSE(name.is_null());
  EXPECT_TRUE(name.empty());
}

TEST_F(DataServerManagerTest, ConnectWithoutServerNameFails) {
  ComPtr<IDataServerManager> dsm;
  ASSERT_HR(S_OK, ds::create_data_server_manager(dsm.put()));
  EXPECT_HR(ORV_E_NO_SERVER_NAME, dsm->Connect());
  // The missing name is refused before an attempt is recorded.
  EXPECT_TRUE(ds::connect_attempts().empty());
}

TEST_F(DataServerManagerTest, WithoutScriptThereIsNoServer) {
  ComPtr<IDataServerManager> dsm;
  ASSERT_HR(S_OK, ds::create_data_server_manager(dsm.put()));
  ASSERT_HR(S_OK, dsm->put_ServerName(Bstr(u"WS01\\sqlexpress")));
  // The default compares the host part with this computer's name, so the result rests on the
  // machine not being called WS01.
  EXPECT_HR(ORV_E_NO_DATA_SERVER, dsm->Connect());
  EXPECT_EQ(ds::connect_attempts(), std::vector<std::u16string>{u"WS01\\sqlexpress"});
}

TEST_F(DataServerManagerTest, ScriptAnswersPerServerNameAndAttemptsAreRecorded) {
  ds::set_connect_handler([](std::u16string_view server) {
    // The handler sees the full text with the port, so the same instance can fail without one and
    // succeed with it.
    return server == u"WS01\\sqlexpress,2301" ? S_OK : ORV_E_DATA_SERVER_NOT_REACHED;
  });
  ComPtr<IDataServerManager> dsm;
  ASSERT_HR(S_OK, ds::create_data_server_manager(dsm.put()));
  ASSERT_HR(S_OK, dsm->put_ServerName(Bstr(u"WS01\\sqlexpress")));
  EXPECT_HR(ORV_E_DATA_SERVER_NOT_REACHED, dsm->Connect());
  ASSERT_HR(S_OK, dsm->put_ServerName(Bstr(u"WS01\\sqlexpress,2301")));
  EXPECT_HR(S_OK, dsm->Connect());
  Bstr name;
  ASSERT_HR(S_OK, dsm->get_ServerName(name.put()));
  EXPECT_EQ(name.view(), u"WS01\\sqlexpress,2301");
  // The refused attempt is listed too, ahead of the one that succeeded.
  EXPECT_EQ(ds::connect_attempts(), (std::vector<std::u16string>{u"WS01\\sqlexpress", u"WS01\\sqlexpress,2301"}));
}

}  // namespace
