// The UTF-8 codec and the UTF-16 conversions built on it: every length of
// encoding, surrogate pairs, unpaired surrogates, and malformed UTF-8, each of
// which becomes U+FFFD.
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

TEST(Utf8, DecodesEachLengthAndReplacesWhatIsMalformed) {
  const struct {
    const char* bytes;
    std::u16string text;
  } cases[] = {
      {"", u""},
      {"A\x7F", u"A\x7F"},
      {"\xC2\x80\xDF\xBF", u"\u0080\u07FF"},
      {"\xE0\xA0\x80\xEF\xBF\xBF", u"\u0800\uFFFF"},
      {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", u"\U00010000\U0010FFFF"},  // surrogate pairs
      {"\xC0\xAF|\xE0\x80\xAF|\xF0\x80\x80\xAF", u"\uFFFD|\uFFFD|\uFFFD"},  // overlong: one each
      {"\xED\xA0\x80", u"\uFFFD"},                                                 // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},                                            // beyond U+10FFFF
      {"\x80x", u"\uFFFDx"},                                                         // a stray continuation
      {"\xE2\x82x", u"\uFFFD\uFFFDx"},            // a cut sequence: each byte on its own
      {"\xF0\x9F\x98", u"\uFFFD\uFFFD\uFFFD"},  // cut at the end
      {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},  // no five-byte form
  };
  for (const auto& c : cases) {
    const std::string bytes = c.bytes;
    std::u16string out;
    orvane::utf8::decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                         [&](char16_t u) { out.push_back(u); });
    EXPECT_EQ(out, c.text) << bytes;
    EXPECT_EQ(orvane::os::to_u16(bytes), c.text) << bytes;
  }
}

// Where text stops being UTF-8: the first byte that starts no well-formed
// sequence; a U+FFFD written out is text like any other.
TEST(Utf8, FirstMalformedByte) {
  const struct {
    const char* bytes;
    std::size_t at;  // the size when all of it is UTF-8
  } cases[] = {
      {"", 0},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", 10},
      {"\xEF\xBF\xBD", 3},
      {"caf\xE9", 3},
      {"ok\xC0\xAF", 2},
      {"\x80", 0},
      {"ab\xED\xA0\x80", 2},
      {"abc\xF0\x9F\x98", 3},
  };
  for (const auto& c : cases) {
    const std::string bytes = c.bytes;
    EXPECT_EQ(orvane::utf8::malformed_at(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), c.at)
        << bytes;
  }
}

TEST(Utf8, EveryCodePointComesBackFromItsEncoding) {
  for (char32_t cp = 0; cp <= 0x10FFFF; cp += cp < 0x800 ? 1 : 97) {
    if (orvane::utf8::is_high_surrogate(cp) || orvane::utf8::is_low_surrogate(cp)) continue;
    std::string bytes;
    orvane::utf8::append(bytes, cp);
    std::size_t i = 0;
    EXPECT_EQ(orvane::utf8::next(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), i), cp);
    EXPECT_EQ(i, bytes.size());
  }
}

}  // namespace
