// A client of the installed SDK with an error list: registers the
// components with the SDK's dravregsvr (nothing else set up), fills an
// ErrorInformation list, saves it with SaveToFile and reads the file back
// with an XMLFile: each record comes back as a DRAVError with its text and
// its type. The XML types the list writes are mapped by registration into
// the install the library comes with; no client writes a mapping itself.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <Ondrel.h>
#include <orvane/com/com.h>
#include <orvane/xml/interfaces.h>

using namespace orvane::com;
namespace fs = std::filesystem;

namespace {

class ErrorListClient : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "drav-error-list-client-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ::setenv("ORVANE_REGISTRY", (dir_ / "registry.hive").c_str(), 1);
    ::setenv("APPDATA", (dir_ / "appdata").c_str(), 1);
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    for (const char* library : {"libOndrelOLB.so", "libOndrelCOM.so"}) {
      const std::string command = std::string("\"") + ONDREL_TOOLS_DIR + "/dravregsvr\" /s \"" + ONDREL_LIBRARY_DIR +
                                  "/" + library + "\" >/dev/null 2>&1";
      const int status = std::system(command.c_str());
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    }
  }
  void TearDown() override {
    CoUninitialize();
    ::unsetenv("ORVANE_REGISTRY");
    ::unsetenv("APPDATA");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  template <typename I>
  static ComPtr<I> create(const char16_t* progid) {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(progid, &clsid), S_OK) << to_utf8(progid);
    ComPtr<I> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, I::iid, object.put_void()), S_OK)
        << to_utf8(progid);
    return object;
  }

  fs::path dir_;
};

TEST_F(ErrorListClient, ASavedErrorListReadsBackThroughAnXmlFile) {
  const std::vector<std::pair<std::u16string, dravEnumErrorType>> records = {
      {u"The table ROADS cannot be opened", dravEnumErrorType_Error},
      {u"Less than 5 <rows> & \"quotes\"", dravEnumErrorType_Warning},
      {u"Gr\u00fc\u00dfe aus Z\u00fcrich", dravEnumErrorType_Error},
  };
  ComPtr<IErrorInformation> list = create<IErrorInformation>(u"OndrelCOM.ErrorInformation");
  ASSERT_TRUE(list);
  for (const auto& [text, type] : records) ASSERT_EQ(list->AddError(Bstr(text), type, nullptr), S_OK);
  const std::string file = (dir_ / "errors.xml").string();
  ASSERT_EQ(list->SaveToFile(Bstr(file)), S_OK);

  ComPtr<IXMLFile> read = create<IXMLFile>(u"HALVEXDRAVOndrelCOM.XMLFile");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->ReadFromFile(Bstr(file)), S_OK) << std::ifstream(file).rdbuf();
  LONG count = 0;
  ASSERT_EQ(read->get_Count(&count), S_OK);
  ASSERT_EQ(count, static_cast<LONG>(records.size()));
  for (LONG i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    ComPtr<IXMLSerialize> item;
    ASSERT_EQ(read->Item(i, item.put()), S_OK);
    ComPtr<IDRAVError> record = item.as<IDRAVError>();
    ASSERT_TRUE(record);
    Bstr text;
    ASSERT_EQ(record->get_ErrorString(text.put()), S_OK);
    EXPECT_EQ(text.str(), records[static_cast<std::size_t>(i)].first);
    dravEnumErrorType type{};
    ASSERT_EQ(record->get_Type(&type), S_OK);
    EXPECT_EQ(type, records[static_cast<std::size_t>(i)].second);
  }
}

}  // namespace
