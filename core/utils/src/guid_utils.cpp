// GUID text and platform UID objects: the COM utility functions and the
// GUID functions of the utils library (module ".\sources\guid_utils").
#include "drav/core/guid_utils.h"

#include <cwchar>
#include <new>

#include "drav/core/platform_objects.h"
#include "orvane/com/boundary.h"

namespace drav::core {

using orvane::com::ComError;
using orvane::com::ComPtr;

// Writes the registry form of the GUID, 38 characters in braces, so 39 leaves room for the
// terminator. The caller owns the BSTR and must free it with SysFreeString.
BSTR GUIDToBSTR(const GUID& guid) {
  OLECHAR text[39];
  StringFromGUID2(guid, text, 39);
  BSTR b = SysAllocString(text);
  if (!b) throw std::bad_alloc();
  return b;
}

// The same 39-character form as GUIDToBSTR, but in an array from new[]: the caller must release it
// with delete[].
OLECHAR* GuidToNewString(const GUID& guid) {
  auto* text = new OLECHAR[39];
  StringFromGUID2(guid, text, 39);
  return text;
}

GUID StringToGuid(const OLECHAR* text) {
  GUID guid = GUID_NULL;
  // A failed conversion may have written to guid, so it is set to GUID_NULL again; a text that
  // cannot be read and the text of the null GUID give the same result.
  if (FAILED(CLSIDFromString(text, &guid))) guid = GUID_NULL;
  return guid;
}

GUID CreateNewGuid() {
  GUID guid = GUID_NULL;
  CoCreateGuid(&guid);
  return guid;
}

// Failures are raised as ComError or bad_alloc; S_OK is the one value returned.
HRESULT CreateUIDFromGUID(const GUID& guid, IUID** uid) {
  orvane::com::Bstr text = orvane::com::Bstr::attach(GUIDToBSTR(guid));
  orvane::com::Variant value(text);
  ComPtr<IUnknown> unknown;
  HRESULT hr = create_platform_object(CLSID_UID, unknown);
  // E_NOINTERFACE is let through here, and the test of id below then decides.
  if (FAILED(hr) && hr != E_NOINTERFACE) throw ComError(hr, "Cannot create the UID object");
  ComPtr<IUID> id = unknown.as<IUID>();
  unknown.reset();
  if (!id) throw ComError(E_POINTER, "The UID object gives no IUID");
  id->put_Value(*value.get());
  // Tested after the object is made, so a creation failure is reported before a null uid. detach
  // hands the reference to the caller, who must release it.
  if (!uid) throw ComError(E_POINTER, "No place for the UID object");
  *uid = id.detach();
  return S_OK;
}

}  // namespace drav::core

namespace utils {

using orvane::com::ComPtr;

namespace {

constexpr char16_t kSource[] = u".\\sources\\guid_utils";

// Creates a UID object and gives it the text as its Value; raises on any
// failure (only a failing setter is traced).
ComPtr<IUID> make_uid(BSTR text, const char16_t* function,
                      orvane::com::SourceLocation where = orvane::com::SourceLocation::current()) {
  ComPtr<IUnknown> unknown;
  HRESULT hr = drav::core::create_platform_object(CLSID_UID, unknown);
  if (FAILED(hr)) throw orvane::com::ComError(hr);
  ComPtr<IUID> id = unknown.as<IUID>();
  if (!id) throw orvane::com::ComError(E_POINTER);
  // A plain VARIANT that nothing clears on the way out: clearing it would free the BSTR, which
  // still belongs to the caller.
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = text;  // borrowed: put_Value copies it
  // where is a default argument, so it names the line that called make_uid and not this one.
  orvane::com::check(id->put_Value(value), kSource, function, where);
  return id;
}

}  // namespace

// Every field is padded with zeros to its full width, so a Data1 of 0x1A starts the text with
// {0000001A-. guid_from_string relies on these fixed columns when it reads such a text back.
orvane::com::Bstr guid_to_string(GUID guid) {
  wide_string text;
  text.format(u"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2, guid.Data3,
              guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
              guid.Data4[6], guid.Data4[7]);
  orvane::com::Bstr b(text.view());
  if (b.is_null()) throw std::bad_alloc();
  return b;
}

GUID guid_from_string(const char16_t* text) {
  if (!text) return GUID_NULL;
  // The opening brace is optional. A closing one would be character 37, past what is copied below,
  // so it is not looked at.
  if (*text == u'{') ++text;
  // Only the first 36 characters are examined: the C library's reader gets
  // a copy of at most those (as the platform's 32-bit wide characters).
  wchar_t buffer[37];
  std::size_t n = 0;
  while (n < 36 && text[n]) {
    buffer[n] = static_cast<wchar_t>(text[n]);
    ++n;
  }
  buffer[n] = 0;
  unsigned int data1 = 0, b[8] = {};
  unsigned short data2 = 0, data3 = 0;
  int at[11] = {};
  // %n stores the column reached but is not counted in the result, so a full match gives 11: three
  // numbers and eight bytes.
  const int fields = std::swscanf(buffer, L"%8x%n-%4hx%n-%4hx%n-%2x%n%2x%n-%2x%n%2x%n%2x%n%2x%n%2x%n%2x%n", &data1,
                                  &at[0], &data2, &at[1], &data3, &at[2], &b[0], &at[3], &b[1], &at[4], &b[2],
                                  &at[5], &b[3], &at[6], &b[4], &at[7], &b[5], &at[8], &b[6], &at[9], &b[7], &at[10]);
  // The column at which each field must end. swscanf accepts fields with fewer digits than the
  // width, so the count alone is not enough: 1234567-... ends Data1 at column 7 instead of 8 and
  // is refused.
  static constexpr int kEnds[11] = {8, 13, 18, 21, 23, 26, 28, 30, 32, 34, 36};
  if (fields != 11) return GUID_NULL;
  for (int i = 0; i < 11; ++i)
    if (at[i] != kEnds[i]) return GUID_NULL;
  GUID guid{data1, data2, data3, {}};
  for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<std::uint8_t>(b[i] & 0xFF);
  return guid;
}

// An empty pointer, a failing getter, a value that is not a BSTR and an unreadable text all give
// GUID_NULL, so the caller cannot tell them apart.
GUID guid_from_uid(const ComPtr<IUID>& uid) {
  if (!uid) return GUID_NULL;
  orvane::com::Variant value;
  if (FAILED(uid->get_Value(value.put()))) return GUID_NULL;
  if (value.vt() != VT_BSTR) return GUID_NULL;
  return guid_from_string(value->bstrVal);
}

ComPtr<IUID> uid_from_guid(GUID guid) {
  try {
    orvane::com::Bstr text = guid_to_string(guid);
    // text keeps ownership of the BSTR and outlives the call, as make_uid just borrows it.
    return make_uid(text.get(), u"utils::uid_from_guid");
  } catch (...) {
    return {};
  }
}

ComPtr<IUID> uid_from_string(const wide_string& text) {
  // An empty text gives an empty pointer without creating an object; any other text goes to the
  // setter without being checked here.
  if (text.empty()) return {};
  try {
    orvane::com::Bstr value(text.view());
    return make_uid(value.get(), u"utils::uid_from_string");
  } catch (...) {
    return {};
  }
}

}  // namespace utils
