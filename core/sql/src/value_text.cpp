// Texts of values (see value_text.h).
#include "drav/core/value_text.h"

#include <cinttypes>
#include <cstdio>

#include "orvane/com/guid.h"
#include "orvane/os/locale.h"

namespace utils {
namespace {

std::u16string ascii(const char* text) {
  std::u16string out;
  for (const char* p = text; *p; ++p) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
  return out;
}

std::u16string format_int(long long value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld", value);
  return ascii(buffer);
}

std::u16string format_unsigned(unsigned long long value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%llu", value);
  return ascii(buffer);
}

// A currency value (units of 1/10000) as a decimal number without trailing
// zeros: 12.34, -0.5, 7.
std::u16string format_currency(LONGLONG units) {
  const bool negative = units < 0;
  const unsigned long long magnitude =
      negative ? 0ULL - static_cast<unsigned long long>(units) : static_cast<unsigned long long>(units);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%s%llu.%04llu", negative ? "-" : "", magnitude / 10000, magnitude % 10000);
  std::string text = buffer;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return ascii(text.c_str());
}

std::u16string format_double(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return ascii(buffer);
}

std::u16string format_date(DATE date, bool date_only) {
  SYSTEMTIME st{};
  if (!VariantTimeToSystemTime(date, &st)) return {};
  std::u16string text = orvane::os::format_date(st);
  if (!date_only) text += u" " + orvane::os::format_time(st);
  return text;
}

std::u16string variant_text(const VARIANT& value) {
  switch (value.vt) {
    case VT_EMPTY: return u"<Nothing>";
    case VT_NULL: return u"<Null>";
    case VT_I2: return format_int(value.iVal);
    case VT_I4: return format_int(value.lVal);
    case VT_UI1: return format_int(value.bVal);
    case VT_UI2: return format_int(value.uiVal);
    case VT_INT: return format_int(value.intVal);
    case VT_ERROR: return format_int(value.scode);
    case VT_UI4: return format_unsigned(value.ulVal);
    case VT_UINT: return format_unsigned(value.uintVal);
    case VT_R4: return format_double(static_cast<double>(value.fltVal));
    case VT_R8: return format_double(value.dblVal);
    case VT_CY: return format_currency(value.cyVal.int64);
    case VT_DATE: return format_date(value.date, false);
    case VT_BSTR: return std::u16string(orvane::com::bstr_view(value.bstrVal));
    case VT_DISPATCH: return u"<IDispatch>";
    case VT_BOOL: return value.boolVal ? u"1" : u"0";
    case VT_UNKNOWN: return u"<IUnknown>";
    case VT_I1: {
      // One character of the ANSI code page; the terminator writes nothing.
      const char c = value.cVal;
      return c ? orvane::os::from_ansi(std::string_view(&c, 1)) : std::u16string();
    }
    case 65:  // VT_BLOB
      return u"<Blob>";
    default: return u"<Type #" + format_int(value.vt) + u">";
  }
}

std::u16string error_text(const com_error& error) {
  std::u16string text;
  const auto code = static_cast<std::uint32_t>(error.hr);
  if (code > 0x80040200u && code <= 0x8004FFFFu) {
    text = u"Error Code: " + format_unsigned(code - 0x80040200u);
  } else {
    orvane::com::Bstr message = orvane::com::Bstr::attach(DravFormatMessage(error.hr));
    if (!message.is_null()) {
      text = message.str();
      while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
    } else {
      char buffer[40];
      std::snprintf(buffer, sizeof buffer, "Unknown error 0x%0" PRIX32, code);
      text = ascii(buffer);
    }
  }
  text += u"\n";
  if (error.info) {
    orvane::com::Bstr description, source;
    if (SUCCEEDED(error.info->GetDescription(description.put())) && !description.empty())
      text += u"Description: " + description.str() + u"\n";
    if (SUCCEEDED(error.info->GetSource(source.put())) && !source.empty())
      text += u"Source: " + source.str() + u"\n";
    GUID guid = GUID_NULL;
    if (SUCCEEDED(error.info->GetGUID(&guid)) && guid != GUID_NULL) text += u"GUID: " + orvane::com::guid_to_u16(guid);
  }
  return text;
}

}  // namespace

wide_string to_wide_string(const orvane::com::Bstr& text) { return wide_string(text.view()); }
wide_string to_wide_string(BSTR text) { return wide_string(orvane::com::bstr_view(text)); }
wide_string to_wide_string(SHORT value) { return wide_string(format_int(value)); }
wide_string to_wide_string(LONG value) { return wide_string(format_int(value)); }
wide_string to_wide_string(USHORT value) { return wide_string(format_unsigned(value)); }
wide_string to_wide_string(ULONG value) { return wide_string(format_unsigned(value)); }
wide_string to_wide_string(double value) { return wide_string(format_double(value)); }
wide_string to_wide_string(DATE date, bool date_only) { return wide_string(format_date(date, date_only)); }
wide_string to_wide_string(const GUID& guid) { return wide_string(orvane::com::guid_to_u16(guid)); }
wide_string to_wide_string(const VARIANT& value) { return wide_string(variant_text(value)); }
wide_string to_wide_string(const com_error& error) { return wide_string(error_text(error)); }

}  // namespace utils
