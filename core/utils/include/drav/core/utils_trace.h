// The trace-and-fail convention of the utils library and the persistence
// helpers: every failing platform call writes one line to the debugger
// output,
//
//   ">>> Function <source>::<function> failed in line <line>\n"
//
// (source: the module's source path such as ".\sources\guid_utils";
// function: the qualified name such as "utils::uid_from_guid"), and then the
// failure is raised as orvane::com::ComError, which the calling COM method
// catches at its boundary. The lines are a contract: tests read them from
// orvane::os::debug_output_lines().
#pragma once

#include <orvane/com/types.h>

namespace utils {

// Writes the ">>> Function %s::%s failed in line %d\n" line.
void trace_failure(const char16_t* source, const char16_t* function, int line);

// For a failing `hr`: trace_failure(source, function, line), then throws
// orvane::com::ComError(hr). Returns `hr` otherwise (S_FALSE stays visible).
HRESULT check_traced(HRESULT hr, const char16_t* source, const char16_t* function, int line);

}  // namespace utils

// check_traced with the line of the call.
#define UTILS_CHECK(hr, source, function) ::utils::check_traced((hr), (source), (function), __LINE__)
