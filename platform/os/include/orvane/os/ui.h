// Message boxes and debugger output, as hooks. There is no desktop: a message
// box is recorded and answered (IDOK unless a handler says otherwise), so
// nothing ever blocks; debugger output goes to a sink that tests read, and to
// stderr as well when DRAV_DEBUG_OUTPUT=1.
//
// Threading: any thread; the records are guarded by a lock.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/base/types.h"

// Message box styles and answers (Win32 values).
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_RETRYCANCEL = 0x00000005;
inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONWARNING = 0x00000030;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

namespace orvane::os {

struct MessageBoxCall {
  std::u16string text;
  std::u16string caption;
  UINT flags = 0;
};

// Records the call and returns the handler's answer (IDOK without handler).
int message_box(std::u16string_view text, std::u16string_view caption, UINT flags);
// The calls so far, oldest first (at most the last 1,000 are kept).
std::vector<MessageBoxCall> message_box_calls();
void clear_message_box_calls();
// Answers later message boxes; an empty function restores IDOK.
void set_message_box_handler(std::function<int(const MessageBoxCall&)> handler);

// Appends text to the debugger output. Lines are split at '\n'; a text
// without a final '\n' is continued by the next call.
void output_debug_string(std::u16string_view text);
// The complete lines written so far, oldest first, as UTF-8 without '\n'
// (at most the last 10,000 are kept).
std::vector<std::string> debug_output_lines();
void clear_debug_output();
// Also receives every text (UTF-8) as written; an empty function removes it.
void set_debug_output_handler(std::function<void(std::string_view)> handler);

}  // namespace orvane::os

// The Win32 forms; the window handle is ignored.
int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);
void OutputDebugStringW(LPCWSTR lpOutputString);
