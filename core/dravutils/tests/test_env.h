// Shared set-up of the utility-operation tests: the COM runtime, the helper
// classes of the utility facade served by the runtime (as the components
// library serves them), a temporary folder and registry hive per test, and
// the thread's error information.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <drav/utils/UtilityHelpers.h>
#include <orvane/com/activation.h>
#include <orvane/com/com.h>
#include <orvane/com/testing.h>

#include "drav/core/CDRAVUtils.h"

namespace h13test {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;

struct ErrorInfoText {
  std::u16string description, source;
  GUID iid = GUID_NULL;
};

// The thread's error information, which is cleared.
inline ErrorInfoText take_error() {
  ErrorInfoText out;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return out;
  BSTR d = nullptr, s = nullptr;
  info->GetDescription(&d);
  info->GetSource(&s);
  info->GetGUID(&out.iid);
  info->Release();
  out.description = Bstr::attach(d).str();
  out.source = Bstr::attach(s).str();
  return out;
}

// Expects hr and, when message is given, that message from the utility class.
#define EXPECT_UTILS_FAILURE(expected_hr, message, call) \
  do {                                                   \
    SetErrorInfo(0, nullptr);                            \
    EXPECT_HR(expected_hr, call);                        \
    auto e_ = ::h13test::take_error();                   \
    EXPECT_EQ(e_.description, std::u16string(message));  \
    if (!std::u16string(message).empty()) {              \
      EXPECT_EQ(e_.source, u"DRAVLibrary.DRAVUtils.1");    \
      EXPECT_TRUE(e_.iid == IID_IDRAVUtils);             \
    }                                                    \
  } while (0)

class UtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    orvane::com::register_builtin_class(CLSID_EnumDatasetName, u"", drav::utils::CreateEnumDatasetName);
    orvane::com::register_builtin_class(CLSID_FeatureClassArray, u"", drav::utils::CreateFeatureClassArray);
    orvane::com::register_builtin_class(CLSID_FeatureClassNameArray, u"", drav::utils::CreateFeatureClassNameArray);
    orvane::com::register_builtin_class(CLSID_IntegerSet, u"", drav::utils::CreateIntegerSet);
    orvane::com::register_builtin_class(CLSID_BSTRArray, u"", drav::utils::CreateBSTRArray);
    char tmpl[] = "/tmp/h13utils-XXXXXX";
    dir_ = mkdtemp(tmpl);
    // A registry hive of this test's own.
    if (const char* hive = ::getenv("ORVANE_REGISTRY")) saved_hive_ = hive;
    ::setenv("ORVANE_REGISTRY", path("registry.hive").c_str(), 1);
  }
  void TearDown() override {
    if (saved_hive_.empty())
      ::unsetenv("ORVANE_REGISTRY");
    else
      ::setenv("ORVANE_REGISTRY", saved_hive_.c_str(), 1);
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const { return (std::filesystem::path(dir_) / name).string(); }

  std::string dir_;
  std::string saved_hive_;
};

inline std::u16string text(const Bstr& b) { return b.str(); }

}  // namespace h13test
