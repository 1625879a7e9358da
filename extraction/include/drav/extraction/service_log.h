// The log the product's service writes when it completes a request, and
// the check of IPNUtils::CheckForKesmontErrors: the log is an XML file of
// the XMLFile format whose first item is a string array, the first string
// the logged message ("No errors." when the service reported none).
//
// The log is read from a per-user path: the settings store's property
// "SERVICE LOG PATH" of folder "PN PROPERTIES" when it is set, else
// "KesmontLog.xml" in the per-user folder "HALVEX/DRAV" of the application
// data (never a folder every user may write, where another user could put
// a log of his own). The log is only read.
#pragma once

#include <string>

#include <orvane/com/types.h>

namespace drav::extraction {

std::u16string service_log_path();

// The logged message and whether it says an error; S_OK, or the failing
// step's HRESULT with neither output written (E_FAIL for a log without
// items or a null message, E_POINTER for a first item that is no string
// array).
HRESULT check_service_log(const std::u16string& path, BSTR* message, VARIANT_BOOL* is_error);

}  // namespace drav::extraction
