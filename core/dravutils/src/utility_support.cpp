// Error reporting, BSTR helpers and the local clock of the utility operations.
#include "utility_support.h"

#include <ctime>
#include <sys/time.h>

namespace drav::core::dravutils {
namespace {
std::optional<SYSTEMTIME> frozen_clock;
}  // namespace

HRESULT report(HRESULT hr, std::u16string_view message) {
  return orvane::com::report_error(hr, message, kSource, IID_IDRAVUtils);
}

BSTR alloc_bstr(std::u16string_view text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

HRESULT write_bstr(std::u16string_view text, BSTR* out) {
  if (!out) return E_POINTER;
  BSTR b = alloc_bstr(text);
  if (!b) return E_OUTOFMEMORY;
  *out = b;
  return S_OK;
}

SYSTEMTIME local_now() {
  if (frozen_clock) return *frozen_clock;
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::tm tm{};
  time_t t = tv.tv_sec;
  localtime_r(&t, &tm);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(tm.tm_year + 1900);
  st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
  st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  st.wDay = static_cast<WORD>(tm.tm_mday);
  st.wHour = static_cast<WORD>(tm.tm_hour);
  st.wMinute = static_cast<WORD>(tm.tm_min);
  st.wSecond = static_cast<WORD>(tm.tm_sec);
  st.wMilliseconds = static_cast<WORD>(tv.tv_usec / 1000);
  return st;
}

void set_local_clock_for_testing(std::optional<SYSTEMTIME> frozen) { frozen_clock = frozen; }

}  // namespace drav::core::dravutils
