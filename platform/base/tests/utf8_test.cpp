// The UTF-8 encoder and the UTF-16 conversion built on it: every length of
// encoding, surrogate pairs, and unpaired surrogates, which become U+FFFD.
#include <gtest/gtest.h>

#include <string>

#include "orvane/base/utf8.h"
#include "orvane/os/text.h"

namespace {

TEST(Utf8, EachCodePointLength) {
  const struct {
    char32_t cp;
    const char* bytes;
  } cases[] = {{U'A', "A"},
               {0x7F, "\x7F"},
               {0x80, "\xC2\x80"},
               {0xE9, "\xC3\xA9"},
               {0x7FF, "\xDF\xBF"},
               {0x800, "\xE0\xA0\x80"},
               {0xFFFD, "\xEF\xBF\xBD"},
               {0x10000, "\xF0\x90\x80\x80"},
               {0x10FFFF, "\xF4\x8F\xBF\xBF"}};
  for (const auto& c : cases) {
    std::string out;
    orvane::utf8::append(out, c.cp);
    EXPECT_EQ(out, c.bytes) << std::hex << static_cast<unsigned>(c.cp);
  }
}

TEST(Utf8, Utf16TextWithPairsAndUnpairedSurrogates) {
  const struct {
    std::u16string text;
    const char* utf8;
  } cases[] = {
      {u"", ""},
      {u"Stra\u00DFe", "Stra\xC3\x9F" "e"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string{0xD83D}, "\xEF\xBF\xBD"},               // high surrogate at the end
      {std::u16string{0xDE00, u'x'}, "\xEF\xBF\xBDx"},         // low surrogate first
      {std::u16string{0xD83D, u'x'}, "\xEF\xBF\xBDx"},         // high surrogate before a plain unit
      {std::u16string{0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(orvane::os::to_utf8(c.text), c.utf8);
}

}  // namespace
