// GoogleTest helpers for HRESULTs: failures print symbolic names.
//
//   EXPECT_HR(E_INVALIDARG, obj->Method(nullptr));
//   ASSERT_HR_OK(hr);
//
// Header-only; include it from tests only (it includes gtest).
#pragma once

#include <gtest/gtest.h>

#include "orvane/com/hresult.h"

namespace orvane::com::testing {

// GoogleTest passes the source text of both macro arguments next to their values, so a failure can
// quote the call itself. The match is exact: S_FALSE does not pass where S_OK is expected.
inline ::testing::AssertionResult hr_equal(const char* expected_expr, const char* actual_expr, HRESULT expected,
                                           HRESULT actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual_expr << " is " << hresult_name(actual) << ", expected "
                                       << expected_expr << " (" << hresult_name(expected) << ")";
}

// Accepts every success code, unlike hr_equal: S_FALSE (1) passes here, and a negative HRESULT
// such as E_FAIL does not.
inline ::testing::AssertionResult hr_succeeded(const char* expr, HRESULT hr) {
  if (SUCCEEDED(hr)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << expr << " failed with " << hresult_name(hr);
}

}  // namespace orvane::com::testing

#define EXPECT_HR(expected, actual) EXPECT_PRED_FORMAT2(::orvane::com::testing::hr_equal, expected, actual)
// Returns from the enclosing function on failure, so it can be used only where that function
// returns void.
#define ASSERT_HR(expected, actual) ASSERT_PRED_FORMAT2(::orvane::com::testing::hr_equal, expected, actual)
#define EXPECT_HR_OK(actual) EXPECT_PRED_FORMAT1(::orvane::com::testing::hr_succeeded, actual)
#define ASSERT_HR_OK(actual) ASSERT_PRED_FORMAT1(::orvane::com::testing::hr_succeeded, actual)
