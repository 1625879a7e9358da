// Message boxes are recorded and answered without blocking; debugger output
// is captured line by line.
#include "orvane/os/ui.h"

#include "test_support.h"

using namespace orvane::os;

namespace {

TEST(Ui, MessageBoxesAreRecordedAndAnswered) {
  clear_message_box_calls();
  EXPECT_EQ(MessageBoxW(nullptr, u"Project : P\r\n", u"Exception occured", MB_OK), IDOK);
  set_message_box_handler([](const MessageBoxCall& c) { return c.flags == MB_YESNO ? IDNO : IDOK; });
  EXPECT_EQ(message_box(u"Continue?", u"Question", MB_YESNO), IDNO);
  set_message_box_handler({});
  EXPECT_EQ(message_box(u"Continue?", u"Question", MB_YESNO), IDOK);
  auto calls = message_box_calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].text, u"Project : P\r\n");
  EXPECT_EQ(calls[0].caption, u"Exception occured");
  EXPECT_EQ(calls[1].flags, MB_YESNO);
}

TEST(Ui, DebugOutputIsCapturedByLine) {
  clear_debug_output();
  std::string seen;
  set_debug_output_handler([&](std::string_view t) { seen += t; });
  OutputDebugStringW(u">>> Function a::b failed in line 12\n");
  output_debug_string(u"part one, ");
  output_debug_string(u"part two\nthird\n");
  OutputDebugStringW(nullptr);
  set_debug_output_handler({});
  EXPECT_EQ(debug_output_lines(),
            (std::vector<std::string>{">>> Function a::b failed in line 12", "part one, part two", "third"}));
  EXPECT_EQ(seen, ">>> Function a::b failed in line 12\npart one, part two\nthird\n");

  orvane::os::testing::ScopedEnv echo("DRAV_DEBUG_OUTPUT", "1");
  ::testing::internal::CaptureStderr();
  output_debug_string(u"to stderr\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to stderr\n");
}

}  // namespace
