// The unfit-text check shared by names, logins and where clauses: what it
// refuses, what a caller's white space lets pass, and the position its
// refusal names (in characters, a surrogate pair counting once).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "drav/core/unfit_text.h"

namespace {

using namespace std::string_literals;
using drav::core::unfit_character_at;
using drav::core::unfit_text_refusal;

constexpr std::u16string_view kClauseSpace = u"\t\n\r";

TEST(UnfitText, ControlCharactersAndBrokenPairsAreNamedWhereTheyAre) {
  struct Case {
    std::u16string text;
    std::u16string_view allowed;
    std::size_t at;       // npos for a fit text
    const char* refusal;  // after "Input where clause holds "
  } cases[] = {
      {u"A = 1", {}, std::u16string::npos, nullptr},
      {u"NAME = 'Stra\u00dfe\u00a0'", {}, std::u16string::npos, nullptr},
      {u"A = 1\tAND\nB = 2\r\n", kClauseSpace, std::u16string::npos, nullptr},
      {u"A = 1\tAND B = 2", {}, 5, "a control character (U+0009) at position 6."},
      {u"A = 1\vAND B = 2", kClauseSpace, 5, "a control character (U+000B) at position 6."},
      {u"A = 1\fAND B = 2", kClauseSpace, 5, "a control character (U+000C) at position 6."},
      {u"N = 'a\u0001b'", kClauseSpace, 6, "a control character (U+0001) at position 7."},
      {u"\"\u001b[2J\" = 1", kClauseSpace, 1, "a control character (U+001B) at position 2."},
      {u"N = '\u007f'", kClauseSpace, 5, "a control character (U+007F) at position 6."},
      {u"N = '\u009f'", kClauseSpace, 5, "a control character (U+009F) at position 6."},
      {u"\U0001F5FA\U0001F5FA\u0000"s, kClauseSpace, 4, "a control character (U+0000) at position 3."},
      {u"N = '\xD800'", kClauseSpace, 5, "half of a UTF-16 surrogate pair (U+D800) at position 6."},
      {u"N = '\xDC00\xD800'", kClauseSpace, 5, "half of a UTF-16 surrogate pair (U+DC00) at position 6."},
      {u"\U0001F5FA\xD83D", {}, 2, "half of a UTF-16 surrogate pair (U+D83D) at position 2."},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    EXPECT_EQ(unfit_character_at(c.text, c.allowed), c.at);
    const std::optional<std::string> refusal = unfit_text_refusal(c.text, "where clause", c.allowed);
    if (!c.refusal) {
      EXPECT_FALSE(refusal);
      continue;
    }
    ASSERT_TRUE(refusal);
    EXPECT_EQ(*refusal, "Input where clause holds "s + c.refusal + " Please remove it and try again.");
  }
  // What is refused is named as the caller names the text.
  EXPECT_EQ(unfit_text_refusal(u"DOM\\\u001bx", "user name"),
            "Input user name holds a control character (U+001B) at position 5. Please remove it and try again.");
}

}  // namespace
