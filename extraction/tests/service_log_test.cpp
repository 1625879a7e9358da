// The service log check: the logged message of the log's first item, and
// whether it says an error; the log read from the per-user path the
// settings give, never written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <Ondrel/core.h>
#include <drav/core/XMLFile.h>
#include <drav/testing/private_folder.h>
#include <orvane/com/com.h>
#include <orvane/com/testing.h>
#include <orvane/os/system.h>
#include <orvane/xml/string_array.h>

#include "drav/extraction/service_log.h"

namespace {

using drav::extraction::check_service_log;
using orvane::com::Bstr;
using orvane::com::ComPtr;
namespace fs = std::filesystem;

// Runs each test between CoInitialize and CoUninitialize with a private folder for its files.
// write_log builds a log through the XMLFile and string-array classes, and the tests hand its path
// to check_service_log, then compare the message, the error flag and the result code. A failing
// check has to leave both outputs as the caller set them.
class ServiceLog : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override { CoUninitialize(); }

  // A log of the XMLFile format whose items are string arrays of the texts.
  std::u16string write_log(const char* name, std::initializer_list<std::u16string_view> messages) {
    ComPtr<IXMLFile> file;
    EXPECT_HR_OK(drav::core::CreateXMLFile(nullptr, IXMLFile::iid, file.put_void()));
    for (std::u16string_view m : messages) {
      ComPtr<IStringArray> strings;
      EXPECT_HR_OK(CoCreateInstance(CLSID_StrArray, nullptr, CLSCTX_ALL, IStringArray::iid, strings.put_void()));
      // Each item holds one string, so the message expected from a log is the single string of its
      // first item.
      EXPECT_HR_OK(strings->Add(Bstr(m)));
      ComPtr<IXMLSerialize> item;
      strings->QueryInterface(IXMLSerialize::iid, item.put_void());
      EXPECT_HR_OK(file->Add(item.get()));
    }
    const std::u16string path = orvane::com::to_u16((fs::path(folder_.dir()) / name).string());
    EXPECT_HR_OK(file->SaveToFile(Bstr(path)));
    return path;
  }

  drav::testing::PrivateFolder folder_{"servicelog", true};
};

TEST_F(ServiceLog, TheFirstMessageSaysWhetherTheServiceReportedAnError) {
  // Just the exact text, with capital N and closing full stop, counts as no error: "No errors"
  // without the stop already gives VARIANT_TRUE.
  const struct {
    const char16_t* message;
    VARIANT_BOOL error;
  } cases[] = {{u"No errors.", VARIANT_FALSE},
               {u"no errors.", VARIANT_TRUE},  // case counts
               {u"No errors", VARIANT_TRUE},
               {u"The request's instance has no database.", VARIANT_TRUE}};
  for (const auto& c : cases) {
    // The same file name is used in each round, so saving has to replace the log of the case
    // before.
    const std::u16string log = write_log("log.xml", {c.message, u"a second item is not read"});
    // Taken after the log is saved and before the check, so a write by the check would show as a
    // later time.
    const auto before = fs::last_write_time(orvane::com::to_utf8(log));
    Bstr message;
    VARIANT_BOOL error = VARIANT_FALSE;
    ASSERT_HR_OK(check_service_log(log, message.put(), &error));
    EXPECT_EQ(message.view(), std::u16string_view(c.message));
    EXPECT_EQ(error, c.error) << orvane::com::to_utf8(c.message);
    EXPECT_EQ(fs::last_write_time(orvane::com::to_utf8(log)), before) << "the log is only read";
  }
}

TEST_F(ServiceLog, AMissingOrEmptyLogFailsAndWritesNoOutput) {
  // A real string marks the output, so comparing the pointer shows whether the check replaced it.
  BSTR untouched = SysAllocString(u"untouched");
  BSTR message = untouched;
  VARIANT_BOOL error = VARIANT_TRUE;
  EXPECT_TRUE(FAILED(check_service_log(orvane::com::to_u16(folder_.dir() + "/none.xml"), &message, &error)));
  EXPECT_EQ(message, untouched);
  // A log that exists but has no items gives E_FAIL exactly, while for the missing file any
  // failure code will do.
  EXPECT_HR(E_FAIL, check_service_log(write_log("empty.xml", {}), &message, &error));
  EXPECT_EQ(message, untouched);
  EXPECT_EQ(error, VARIANT_TRUE);
  // The check never took the string over, so the test still owns it and frees it once.
  SysFreeString(untouched);
}

TEST_F(ServiceLog, WithoutASettingTheLogIsReadFromTheUsersOwnFolder) {
  // No setting is made here, so the path falls back to the application data folder.
  EXPECT_EQ(drav::extraction::service_log_path(),
            orvane::com::to_u16(orvane::os::app_data_folder() + "/HALVEX/DRAV/KesmontLog.xml"));
}

}  // namespace
