// Clock, user and machine: the local and server time texts that stamp every
// stored row, the user and computer names, environment variables, new GUID
// texts and decimal years.
#include <cstdio>
#include <string>

#include <orvane/os/locale.h>
#include <orvane/os/system.h>
#include <orvane/system/interfaces.h>

#include "drav/core/CDRAVUtils.h"
#include "orvane/base/calendar.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "utility_support.h"

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;
using namespace drav::core::dravutils;

namespace {

// Each part of the local time text must fit a buffer of 15 characters
// (14 and the terminator).
constexpr std::size_t kTimePartBuffer = 15;
// User and computer names must fit a buffer of 255 characters.
constexpr std::size_t kNameBuffer = 255;

// The local time text: time in the user's time format, one blank, the date in
// the user's short date format.
HRESULT local_time_text(BSTR* out) {
  const SYSTEMTIME now = local_now();
  std::u16string date = orvane::os::format_date(now);
  std::u16string time = orvane::os::format_time(now);
  if (date.empty() || time.empty() || date.size() >= kTimePartBuffer || time.size() >= kTimePartBuffer) return E_FAIL;
  return write_bstr(time + u" " + date, out);
}

// The server's clock as the platform offers it: S_OK with the value (which
// may be empty or null), S_FALSE when the workspace has no server clock, or
// the failure of the interface query.
HRESULT server_clock_value(IWorkspace* workspace, Variant& value) {
  if (!workspace) return S_FALSE;
  ComPtr<IDatabaseConnectionInfo2> info;
  HRESULT hr = workspace->QueryInterface(IID_IDatabaseConnectionInfo2, info.put_void());
  if (hr == E_NOINTERFACE) return S_FALSE;
  if (FAILED(hr)) return hr;
  if (!info) return S_FALSE;
  // A failed request leaves the value empty, which the callers treat as "no
  // value"; its status is not looked at.
  info->get_ConnectionCurrentDateTime(value.put());
  return S_OK;
}

bool has_value(const Variant& v) { return v.vt() != VT_EMPTY && v.vt() != VT_NULL; }

HRESULT name_text(const std::string& utf8, BSTR* out) {
  if (!out) return E_POINTER;
  if (utf8.empty()) return E_FAIL;
  std::u16string name = orvane::com::to_u16(utf8);
  if (name.size() >= kNameBuffer) return E_FAIL;
  return write_bstr(name, out);
}

bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

// A decimal integer as the C library reads it: leading blanks, one sign,
// digits up to the first other character; no digit reads 0. Saturates instead
// of overflowing.
long long read_integer(std::u16string_view s) {
  std::size_t i = 0;
  while (i < s.size() && is_blank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  long long value = 0;
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
    value = value * 10 + (s[i] - u'0');
    if (value > 0x7FFFFFFFLL) value = 0x80000000LL;  // saturate; never read further
  }
  return negative ? -value : value;
}

}  // namespace

HRESULT CDRAVUtils::System_GetTime(BSTR* bsSystemTime) {
  if (!bsSystemTime) return E_POINTER;
  return local_time_text(bsSystemTime);
}

HRESULT CDRAVUtils::Workspace_GetGeodatabaseTime(IWorkspace* pWorkspace, BSTR* pbstrGeodatabaseTime) {
  if (!pbstrGeodatabaseTime) return E_POINTER;
  Variant value;
  HRESULT hr = server_clock_value(pWorkspace, value);
  if (hr != S_OK) return SUCCEEDED(hr) ? S_OK : hr;
  if (!has_value(value)) return S_OK;
  if (value.vt() != VT_DATE) {
    hr = value.change_type(VT_DATE);
    if (FAILED(hr)) return hr;
  }
  SYSTEMTIME st{};
  if (!VariantTimeToSystemTime(value->date, &st)) return E_INVALIDARG;
  // The platform's en-US forms, whose 12-hour clock reads 12 in the hour
  // after midnight and after noon.
  const std::u16string date = orvane::os::format_date(st), time = orvane::os::format_time(st);
  if (date.empty() || time.empty()) return E_INVALIDARG;
  return write_bstr(date + u" " + time, pbstrGeodatabaseTime);
}

HRESULT CDRAVUtils::Workspace_GetTime(IWorkspace* pWorkspzace, BSTR* bsTime) {
  if (!pWorkspzace) return report(E_INVALIDARG, u"Input feature is invalid");
  if (!bsTime) return E_POINTER;
  Variant value;
  HRESULT hr = server_clock_value(pWorkspzace, value);
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE) return local_time_text(bsTime);
  if (!has_value(value)) return S_OK;
  // A value that does not convert to text is not read as text.
  hr = value.change_type(VT_BSTR);
  if (FAILED(hr)) return hr;
  return write_bstr(text_of(value->bstrVal), bsTime);
}

HRESULT CDRAVUtils::System_GetUser(BSTR* bsSysUser) { return name_text(orvane::os::user_name(), bsSysUser); }

HRESULT CDRAVUtils::System_GetComputer(BSTR* bsCompuerName) {
  return name_text(orvane::os::computer_name(), bsCompuerName);
}

HRESULT CDRAVUtils::System_GetEnvironmentVariable(BSTR strVarName, BSTR* strVar) {
  if (!strVar) return E_POINTER;
  std::optional<std::string> value;
  if (SysStringLen(strVarName) > 0)
    value = orvane::os::get_environment_variable(orvane::com::to_utf8(text_of(strVarName)));
  if (!value || value->empty()) {
    HRESULT hr = write_bstr(u"", strVar);
    return FAILED(hr) ? hr : E_FAIL;
  }
  return write_bstr(orvane::com::to_u16(*value), strVar);
}

HRESULT CDRAVUtils::System_CreateGUID(VARIANT_BOOL bWithCurlyBrackets, BSTR* bsGUID) {
  ComPtr<IUID> uid;
  if (FAILED(CoCreateInstance(CLSID_UID, nullptr, CLSCTX_ALL, IID_IUID, uid.put_void())) || !uid) return E_POINTER;
  uid->Generate();
  Variant value;
  uid->get_Value(value.put());
  if (value.vt() != VT_BSTR) return E_POINTER;
  std::u16string_view text = text_of(value->bstrVal);
  if (bWithCurlyBrackets != VARIANT_TRUE && text.size() >= 2) text = text.substr(1, text.size() - 2);
  if (!bsGUID) return S_OK;
  return write_bstr(text, bsGUID);
}

HRESULT CDRAVUtils::GetDecimalDate(BSTR sDate, double* dpDecimalDate) {
  if (!dpDecimalDate) return E_POINTER;
  std::u16string_view text = text_of(sDate);
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);

  const std::size_t first = text.find(u'/');
  const std::size_t last = text.rfind(u'/');
  if (text.size() < 8 || text.size() > 10 || first == std::u16string_view::npos || first == 0 || first == last) {
    *dpDecimalDate = -1.0;
    return S_FALSE;
  }
  const long long year = read_integer(text.substr(text.size() - 4));
  const long long month = read_integer(text.substr(0, first));
  const long long day = read_integer(text.substr(first + 1, last - first - 1));
  // The month indexes the table of first days; any other month is a malformed text.
  if (month < 1 || month > 12) {
    *dpDecimalDate = -1.0;
    return S_FALSE;
  }
  const bool leap = orvane::calendar::is_leap_year(year);
  // 1 January is day 1; the day is not checked against the month's length.
  const long long day_of_year =
      orvane::calendar::day_of_year(year, static_cast<int>(month), 1) + 1 + (day - 1);
  *dpDecimalDate = static_cast<double>(year) + static_cast<double>(day_of_year) / (leap ? 366.0 : 365.0);
  return S_OK;
}
