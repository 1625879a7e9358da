// Shared set-up of the utility-operation tests: the COM runtime, the helper
// classes of the utility facade served by the runtime (as the components
// library serves them), a temporary folder and registry hive per test, and
// the thread's error information.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <drav/testing/error_info.h>
#include <drav/testing/local_workspace.h>
#include <drav/testing/private_folder.h>
#include <orvane/com/activation.h>
#include <orvane/com/com.h>
#include <orvane/com/guid.h>
#include <orvane/com/testing.h>
#include <orvane/os/registry.h>

#include "drav/core/CDRAVUtils.h"

namespace h13test {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;

// The thread's error information, which is cleared.
inline drav::testing::ErrorInfoRecord take_error() { return drav::testing::take_error_info(); }

// Expects hr and, when message is given, that message from the utility
// class; with an empty message, no error information.
#define EXPECT_UTILS_FAILURE(expected_hr, message, call) \
  EXPECT_ERROR_INFO(expected_hr, call, message, u"DRAVLibrary.DRAVUtils.1", IID_IDRAVUtils)

class UtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    // The helper classes that the operations make by CLSID come from the
    // components library, as in an installation.
    for (const CLSID& clsid : {CLSID_EnumDatasetName, CLSID_FeatureClassArray, CLSID_FeatureClassNameArray,
                               CLSID_IntegerSet, CLSID_BSTRArray})
      ASSERT_HR(S_OK, orvane::os::registry::set_string(
                          HKEY_CLASSES_ROOT, "CLSID\\" + orvane::com::guid_to_string(clsid) + "\\InprocServer32", "",
                          ONDREL_COM_PATH));
  }
  void TearDown() override {
    // A test may have taken the folder's write permission away.
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  }
  std::string path(const std::string& name) const { return (std::filesystem::path(dir_) / name).string(); }

  // A registry hive of this test's own.
  drav::testing::PrivateFolder folder_{"h13utils"};
  std::string dir_ = folder_.dir();
};

inline std::u16string text(const Bstr& b) { return b.str(); }

}  // namespace h13test
