// The thread's error information in tests.
#include "drav/testing/error_info.h"

#include <orvane/com/guid.h>
#include <orvane/com/ptr.h>

namespace drav::testing {
namespace {

std::string utf8(std::u16string_view s) { return orvane::com::to_utf8(s); }

std::string hr_text(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  return buf;
}

}  // namespace

// GetErrorInfo hands over the thread's error object and clears it, so a second call in a row
// returns a record with `set` false. With no object it answers S_FALSE, which is a success code;
// hence the comparison with S_OK.
ErrorInfoRecord take_error_info() {
  ErrorInfoRecord out;
  orvane::com::ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.put()) != S_OK || !info) return out;
  out.set = true;
  orvane::com::Bstr description, source;
  info->GetDescription(description.put());
  info->GetSource(source.put());
  info->GetGUID(&out.iid);
  out.description = description.str();
  out.source = source.str();
  return out;
}

::testing::AssertionResult error_info_is(const char* call, HRESULT expected_hr, HRESULT actual_hr,
                                         const ExpectedErrorInfo& expected) {
  // Taken before any comparison, so what this call left on the thread is gone even when the
  // HRESULT check fails, and the next check cannot mistake it for its own.
  const ErrorInfoRecord got = take_error_info();
  auto failure = [&] { return ::testing::AssertionFailure() << call << ": "; };
  if (actual_hr != expected_hr)
    return failure() << "answers " << hr_text(actual_hr) << ", expected " << hr_text(expected_hr);
  // An empty expected description stands for no error object at all: an object that is set but has
  // an empty description still fails.
  if (expected.description.empty()) {
    if (got.set) return failure() << "leaves error information \"" << utf8(got.description) << "\", expected none";
    return ::testing::AssertionSuccess();
  }
  if (!got.set) return failure() << "leaves no error information, expected \"" << utf8(expected.description) << "\"";
  if (got.description != expected.description)
    return failure() << "describes the error as \"" << utf8(got.description) << "\", expected \""
                     << utf8(expected.description) << "\"";
  // The source, like the interface below, is compared only when the expectation gives one; the
  // description must match exactly.
  if (expected.source && got.source != *expected.source)
    return failure() << "names the source \"" << utf8(got.source) << "\", expected \"" << utf8(*expected.source)
                     << "\"";
  if (expected.iid && got.iid != *expected.iid)
    return failure() << "names the interface " << orvane::com::guid_to_string(got.iid) << ", expected "
                     << orvane::com::guid_to_string(*expected.iid);
  return ::testing::AssertionSuccess();
}

}  // namespace drav::testing
