// The exception handler: the system's record of unexpected failures (table
// ERRORS of the information database) and of informational messages (table
// MESSAGES), and the reporting functions that turn a failure of some kind
// into one record.
//
// `ComExceptionHandler` (CLSID_ComExceptionHandler, IComExceptionHandler):
//   HandleException(project, source, description, stack trace)
//     shows a message box (recorded by the platform's hook, never blocking)
//     when the setting "SHOW EXCEPTIONS" of folder "\DRAV FRAMEWORK" is
//     "TRUE" in any letter case, then writes one ERRORS row. S_OK; S_FALSE
//     when the settings cannot be reached (nothing shown, nothing written)
//     or a step failed.
//   WriteMessage(project, message)
//     writes one MESSAGES row. S_OK; S_FALSE when a step failed.
// Neither method sets error information or fails with an error code. Every
// row of one process carries the same TIME_STAMP (when the first handler
// of the process was made) and its own DATE_TIME. Each table is cut back to
// its newest 10,000 rows once it reaches 20,000. Without an information
// database the handler still works, writing nothing.
//
// The reporting functions create a new handler by its CLSID through COM;
// when none can be had they throw orvane::com::ComError(E_POINTER) and
// write nothing. Otherwise they never fail.
#pragma once

#include <exception>
#include <string_view>

#include <Ondrel/shared.h>

#include "orvane/com/ptr.h"

namespace drav::core {

// Creator of the class for the components library's class table.
HRESULT CreateComExceptionHandler(IUnknown* outer, REFIID riid, void** ppv);

// WriteMessage(project, message).
void ReportMessage(std::u16string_view project, std::u16string_view message);
// ReportMessage(project, "Ref Count : <n>") with the object's reference
// count (not counting this call's own reference); a null object throws
// ComError(E_POINTER).
void ReportRefCount(std::u16string_view project, IUnknown* object);
// HandleException(project, source, "Unhandled Exception", "").
void ReportUnhandledException(std::u16string_view project, std::u16string_view source);
// HandleException(project, source, "HRESULT (<signed decimal>) - <system text>",
// "StackTrace not available").
void ReportHResult(std::u16string_view project, std::u16string_view source, HRESULT hr);
// HandleException(project, source of `info`, description of `info`, "").
// Without error information the source is empty and the description is
// the error's own text, else the ReportHResult form of its code.
void ReportComError(std::u16string_view project, const orvane::com::ComError& error, IErrorInfo* info = nullptr);
// HandleException(project, source, the exception's what(), "").
void ReportStdException(std::u16string_view project, std::u16string_view source, const std::exception& error);

}  // namespace drav::core
