// Message boxes and debugger output as recorded hooks.
#include "orvane/os/ui.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "utf.h"

namespace orvane::os {
namespace {

// Records message boxes and debugger output in memory and passes them to handlers that a caller
// may install. The two Windows-style entry points at the end turn null pointers into empty text or
// no call and forward to the functions above them. One mutex guards the records and handlers; a
// handler is copied under it and called after its release, so a handler may itself call these
// functions without deadlock.
constexpr std::size_t kMaxBoxes = 1000;
constexpr std::size_t kMaxLines = 10000;

std::mutex g_mutex;
std::deque<MessageBoxCall> g_boxes;
std::function<int(const MessageBoxCall&)> g_box_handler;
std::deque<std::string> g_lines;
// Text after the last newline, kept until a later call ends the line: "ab" and then "c\nd" record
// "abc" and leave "d" here.
std::string g_partial;
std::function<void(std::string_view)> g_debug_handler;

// Only the exact value "1" turns the echo on, and it is read anew for each call.
bool echo_to_stderr() {
  const char* v = std::getenv("DRAV_DEBUG_OUTPUT");
  return v && v[0] == '1' && v[1] == '\0';
}

}  // namespace

int message_box(std::u16string_view text, std::u16string_view caption, UINT flags) {
  MessageBoxCall call{std::u16string(text), std::u16string(caption), flags};
  std::function<int(const MessageBoxCall&)> handler;
  {
    std::lock_guard lock(g_mutex);
    g_boxes.push_back(call);
    // The oldest call is dropped, so the record holds the latest kMaxBoxes.
    if (g_boxes.size() > kMaxBoxes) g_boxes.pop_front();
    handler = g_box_handler;
  }
  // Without a handler the box is answered as if the user had pressed OK.
  return handler ? handler(call) : IDOK;
}

std::vector<MessageBoxCall> message_box_calls() {
  std::lock_guard lock(g_mutex);
  return {g_boxes.begin(), g_boxes.end()};
}

void clear_message_box_calls() {
  std::lock_guard lock(g_mutex);
  g_boxes.clear();
}

void set_message_box_handler(std::function<int(const MessageBoxCall&)> handler) {
  std::lock_guard lock(g_mutex);
  g_box_handler = std::move(handler);
}

void output_debug_string(std::u16string_view text) {
  std::string utf8 = detail::to_utf8(text);
  std::function<void(std::string_view)> handler;
  {
    std::lock_guard lock(g_mutex);
    g_partial += utf8;
    std::size_t start = 0, nl;
    while ((nl = g_partial.find('\n', start)) != std::string::npos) {
      g_lines.push_back(g_partial.substr(start, nl - start));
      if (g_lines.size() > kMaxLines) g_lines.pop_front();
      start = nl + 1;
    }
    // Erasing once after the loop keeps the offsets in start valid while lines are being cut out.
    g_partial.erase(0, start);
    handler = g_debug_handler;
  }
  if (echo_to_stderr()) std::fputs(utf8.c_str(), stderr);
  if (handler) handler(utf8);
}

std::vector<std::string> debug_output_lines() {
  std::lock_guard lock(g_mutex);
  return {g_lines.begin(), g_lines.end()};
}

void clear_debug_output() {
  std::lock_guard lock(g_mutex);
  g_lines.clear();
  // The unfinished line goes too, or it would become the head of the next recorded one.
  g_partial.clear();
}

void set_debug_output_handler(std::function<void(std::string_view)> handler) {
  std::lock_guard lock(g_mutex);
  g_debug_handler = std::move(handler);
}

}  // namespace orvane::os

int MessageBoxW(HWND, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  return orvane::os::message_box(lpText ? std::u16string_view(lpText) : std::u16string_view(),
                                 lpCaption ? std::u16string_view(lpCaption) : std::u16string_view(), uType);
}

void OutputDebugStringW(LPCWSTR lpOutputString) {
  if (lpOutputString) orvane::os::output_debug_string(lpOutputString);
}
