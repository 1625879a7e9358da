// GUID text and platform UID objects.
//
// The one text form of every GUID of the system (GFID keys, component IDs,
// CLSIDs, tool and category IDs): "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}",
// 38 characters, upper-case digits, zero-padded. A platform UID object
// (IUID) holds that text as its Value (a VT_BSTR).
//
// Two groups of functions:
//   - the COM utility functions (drav::core): GUIDToBSTR, GuidToNewString,
//     StringToGuid, CreateNewGuid and CreateUIDFromGUID, which raise on
//     failure (orvane::com::ComError for a failing platform call,
//     std::bad_alloc for memory) and are caught by the calling COM method;
//   - the GUID functions of the utils library (utils::), which never raise:
//     the reading functions give the null GUID, the UID functions an empty
//     pointer. When setting a UID's value fails they write the trace line
//     ">>> Function .\sources\guid_utils::utils::uid_from_guid failed in
//     line N" (or ...::utils::uid_from_string) to the debugger output.
#pragma once

#include <orvane/com/ptr.h>
#include <orvane/system/interfaces.h>

#include "drav/core/wide_string.h"

namespace drav::core {

// A new BSTR with the GUID text; the caller frees it.
BSTR GUIDToBSTR(const GUID& guid);
// A new 39-unit buffer with the terminated GUID text; the caller frees it
// with delete[].
OLECHAR* GuidToNewString(const GUID& guid);
// CLSIDFromString of the text (a braced GUID or a registered ProgID); the
// null GUID when it does not parse.
GUID StringToGuid(const OLECHAR* text);
// A new GUID from CoCreateGuid.
GUID CreateNewGuid();
// A new platform UID object whose Value is the GUID text, stored in *uid
// (which the caller passes empty and then owns). Always S_OK when it
// returns: creating the object raises its failure (E_POINTER when the
// object gives no IUID). A null `uid` raises E_POINTER.
HRESULT CreateUIDFromGUID(const GUID& guid, IUID** uid);

}  // namespace drav::core

namespace utils {

// The GUID text.
orvane::com::Bstr guid_to_string(GUID guid);
// Reads "{" (optional) and then the 36 characters of the GUID text, digits
// of either case, as the C library's swscanf reads the fields of
// "%8x-%4hx-%4hx-%2x%2x-%2x%2x%2x%2x%2x%2x"; accepted only when every field
// converts and ends at its place. Nothing behind those 36 characters is
// examined. Anything else (null included) gives the null GUID.
GUID guid_from_string(const char16_t* text);
// The GUID of a UID's Value; the null GUID for an empty pointer, a failing
// read or a value that is no GUID text.
GUID guid_from_uid(const orvane::com::ComPtr<IUID>& uid);
// A new UID object holding the GUID text; empty on failure.
orvane::com::ComPtr<IUID> uid_from_guid(GUID guid);
// A new UID object holding the text; empty for an empty text (no object is
// made) and on failure.
orvane::com::ComPtr<IUID> uid_from_string(const wide_string& text);

}  // namespace utils
