// The thread's error information in tests:
//
//   EXPECT_ERROR_INFO(E_INVALIDARG, thing->Do(nullptr), u"The name is null.");
//   EXPECT_ERROR_INFO(E_FAIL, thing->Do(x), u"No such table.", u"OndrelCOM.Thing", IThing::iid);
//   EXPECT_ERROR_INFO(S_OK, thing->Do(y), u"");   // and no error information at all
//
// clears the error information, runs the call, expects its HRESULT and then
// the description (and, when given, the source and interface) of the error
// information the call left; an empty description expects none.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include <orvane/com/com.h>

namespace drav::testing {

struct ErrorInfoRecord {
  bool set = false;
  std::u16string description, source;
  GUID iid = GUID_NULL;
};

// The thread's error information, which is taken (cleared).
ErrorInfoRecord take_error_info();

struct ExpectedErrorInfo {
  std::u16string_view description;
  std::optional<std::u16string_view> source = std::nullopt;
  std::optional<GUID> iid = std::nullopt;
};

::testing::AssertionResult error_info_is(const char* call, HRESULT expected_hr, HRESULT actual_hr,
                                         const ExpectedErrorInfo& expected);

}  // namespace drav::testing

#define EXPECT_ERROR_INFO(expected_hr, call, ...)                                                          \
  do {                                                                                                      \
    SetErrorInfo(0, nullptr);                                                                               \
    const HRESULT drav_error_info_hr_ = (call);                                                             \
    EXPECT_TRUE(::drav::testing::error_info_is(#call, (expected_hr), drav_error_info_hr_,                   \
                                               ::drav::testing::ExpectedErrorInfo{__VA_ARGS__}));           \
  } while (0)
