// A client of the installed SDK using the utility facade: registers
// libOndrelCOM.so, creates DRAVUtils by its ProgID and its CLSID, and calls
// operations of several areas through IDRAVUtils, failures included (their
// error information names the class and the interface).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <Ondrel.h>
#include <orvane/com/com.h>

using namespace orvane::com;
namespace fs = std::filesystem;

namespace {

class DravUtilsClient : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "drav-utils-client-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ::setenv("ORVANE_REGISTRY", (dir_ / "registry.hive").c_str(), 1);
    ::setenv("APPDATA", (dir_ / "appdata").c_str(), 1);
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    const std::string command = std::string("\"") + ONDREL_TOOLS_DIR + "/dravregsvr\" /s \"" + ONDREL_LIBRARY_DIR +
                                "/libOndrelCOM.so\" >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"DRAVLibrary.DRAVUtils", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_DRAVUtils);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IDRAVUtils::iid, utils_.put_void()), S_OK);
  }
  void TearDown() override {
    utils_ = nullptr;
    CoUninitialize();
    ::unsetenv("ORVANE_REGISTRY");
    ::unsetenv("APPDATA");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The thread's error information: description, source and interface.
  static std::string reported(std::string* source = nullptr, GUID* iid = nullptr) {
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return {};
    Bstr d, s;
    info->GetDescription(d.put());
    info->GetSource(s.put());
    if (source) *source = s.utf8();
    if (iid) info->GetGUID(iid);
    return d.utf8();
  }

  fs::path dir_;
  ComPtr<IDRAVUtils> utils_;
};

TEST_F(DravUtilsClient, OperationsOfSeveralAreas) {
  Bstr path, guid, user;
  EXPECT_EQ(utils_->String_GetPath(Bstr(u"/home/gis/file.txt"), path.put()), S_OK);
  EXPECT_EQ(path.utf8(), "/home/gis/");
  EXPECT_EQ(utils_->System_CreateGUID(VARIANT_TRUE, guid.put()), S_OK);
  EXPECT_EQ(guid.length(), 38u);
  EXPECT_EQ(utils_->System_GetUser(user.put()), S_OK);
  EXPECT_FALSE(user.view().empty());

  // Error lists: every entry of the source is added to the destination.
  ComPtr<IErrorInformation> from, to;
  ASSERT_EQ(CoCreateInstance(CLSID_ErrorInformation, nullptr, CLSCTX_ALL, IErrorInformation::iid, from.put_void()),
            S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_ErrorInformation, nullptr, CLSCTX_ALL, IErrorInformation::iid, to.put_void()),
            S_OK);
  ASSERT_EQ(from->AddError(Bstr(u"first"), dravEnumErrorType_Warning, nullptr), S_OK);
  ASSERT_EQ(from->AddError(Bstr(u"second"), dravEnumErrorType_Error, nullptr), S_OK);
  EXPECT_EQ(utils_->CopyErrors(to.get(), from.get()), S_OK);
  LONG count = 0;
  EXPECT_EQ(to->get_ErrorCount(&count), S_OK);
  EXPECT_EQ(count, 2);
}

TEST_F(DravUtilsClient, FailuresNameTheClassAndTheInterface) {
  ComPtr<IErrorInformation> to;
  ASSERT_EQ(CoCreateInstance(CLSID_ErrorInformation, nullptr, CLSCTX_ALL, IErrorInformation::iid, to.put_void()),
            S_OK);
  EXPECT_EQ(utils_->CopyErrors(to.get(), nullptr), E_POINTER);
  std::string source;
  GUID iid{};
  EXPECT_EQ(reported(&source, &iid), "The source error list is NULL");
  EXPECT_EQ(source, "DRAVLibrary.DRAVUtils.1");
  EXPECT_EQ(iid, IDRAVUtils::iid);
  ComPtr<ISupportErrorInfo> support = utils_.as<ISupportErrorInfo>();
  ASSERT_TRUE(support);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IDRAVUtils::iid), S_OK);

  // An operation a later release brings says so rather than failing silently.
  double pi = 0;
  EXPECT_EQ(utils_->GetPI(&pi), E_NOTIMPL);
  EXPECT_EQ(reported(), "GetPI is not available in this release");
}

}  // namespace
