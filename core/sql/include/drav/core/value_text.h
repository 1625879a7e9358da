// Texts of values for the utils library: BSTRs, numbers, dates, GUIDs,
// VARIANTs and COM errors written as utils::wide_string.
//
//   utils::to_wide_string(Variant(LONG(-5)))   // "-5"
//   utils::to_wide_string(VARIANT VT_EMPTY)    // "<Nothing>"
//   utils::to_wide_string(utils::com_error{0x80040201, nullptr})  // "Error Code: 1\n"
//
// Numbers are "%d" ("%u" for unsigned values), reals "%g"; dates are the
// short date and long time of the user-default (en-US) locale; GUIDs the
// 38-character braced form with upper-case digits.
#pragma once

#include "drav/core/wide_string.h"
#include "orvane/com/ptr.h"

namespace utils {

// A failing HRESULT and the error information that came with it (may be null).
struct com_error {
  HRESULT hr = S_OK;
  IErrorInfo* info = nullptr;
};

wide_string to_wide_string(const orvane::com::Bstr& text);
wide_string to_wide_string(BSTR text);
wide_string to_wide_string(SHORT value);
wide_string to_wide_string(LONG value);
wide_string to_wide_string(USHORT value);
wide_string to_wide_string(ULONG value);
wide_string to_wide_string(double value);
// The date, and unless `date_only` a blank and the time.
wide_string to_wide_string(DATE date, bool date_only);
wide_string to_wide_string(const GUID& guid);
wide_string to_wide_string(const VARIANT& value);
wide_string to_wide_string(const com_error& error);

}  // namespace utils
