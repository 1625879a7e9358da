// The shared where-clause lexer read the same way from UTF-8 and UTF-16
// text, with the options that tell the translator's reading from the
// statement parser's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvane/geodatabase/where_lexer.h"

namespace {

namespace lx = orvane::gdb::where::lexer;
using lx::Kind;

struct Seen {
  Kind kind;
  std::string text;  // unescaped text of names and literals, the word or number otherwise
  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) { *os << static_cast<int>(s.kind) << " '" << s.text << "'"; }

std::u16string widen(std::string_view utf8) {
  // The cases hold ASCII and two-byte letters only.
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F)));
    }
  }
  return out;
}

std::string narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

template <typename C>
std::vector<Seen> lex(std::basic_string_view<C> text, const lx::Options<C>& options) {
  std::vector<Seen> out;
  std::size_t position = 0;
  for (;;) {
    const lx::Token<C> t = lx::next<C>(text, position, options);
    std::basic_string<C> folded;
    lx::unescape(t, folded);
    std::string shown;
    if constexpr (std::is_same_v<C, char>)
      shown = folded;
    else
      shown = narrow(folded);
    if (t.kind == Kind::Error) shown = std::to_string(static_cast<int>(t.error)) + "@" + std::to_string(t.end);
    out.push_back({t.kind, shown});
    if (t.kind == Kind::End || t.kind == Kind::Error) return out;
  }
}

struct Case {
  const char* text;
  std::vector<Seen> tokens;
  bool statement = false;  // the statement parser's options: no "]]", line feeds end quotes, ' dates
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.text; }

class SharedLexer : public testing::TestWithParam<Case> {};

TEST_P(SharedLexer, ReadsBothEncodingsAlike) {
  const Case& c = GetParam();
  lx::Options<char> narrow_options;
  lx::Options<char16_t> wide_options;
  if (c.statement) {
    narrow_options = {'\'', false, true};
    wide_options = {u'\'', false, true};
  }
  std::vector<Seen> expected = c.tokens;
  expected.push_back({Kind::End, ""});
  if (!expected.empty() && expected[expected.size() - 2].kind == Kind::Error) expected.pop_back();
  const std::u16string wide = widen(c.text);
  EXPECT_EQ(lex<char>(c.text, narrow_options), expected);
  // Positions count code units: only the ASCII cases have the same ones.
  std::vector<Seen> wide_seen = lex<char16_t>(wide, wide_options);
  if (wide.size() == std::string_view(c.text).size()) EXPECT_EQ(wide_seen, expected);
  else EXPECT_EQ(wide_seen.size(), expected.size());
}

const std::string e_string = std::to_string(static_cast<int>(lx::Error::UnterminatedString));
const std::string e_name = std::to_string(static_cast<int>(lx::Error::UnterminatedName));
const std::string e_empty = std::to_string(static_cast<int>(lx::Error::EmptyName));
const std::string e_number = std::to_string(static_cast<int>(lx::Error::MalformedNumber));

INSTANTIATE_TEST_SUITE_P(Tokens, SharedLexer, testing::Values(
    Case{"NAME = 'O''Brien'", {{Kind::Name, "NAME"}, {Kind::Compare, ""}, {Kind::String, "O'Brien"}}},
    Case{"\"MY \"\"F\"\"\" [a]]b]", {{Kind::QuotedName, "MY \"F\""}, {Kind::QuotedName, "a]b"}}},
    // brackets are not doubled in the statement's reading
    Case{"[a]]b]", {{Kind::QuotedName, "a"}, {Kind::Unknown, ""}, {Kind::Name, "b"}, {Kind::Unknown, ""}}, true},
    Case{"'a\nb'", {{Kind::String, "a\nb"}}},
    Case{"'a\nb'", {{Kind::Error, e_string + "@2"}}, true},
    Case{"[x", {{Kind::Error, e_name + "@2"}}},
    Case{"\"\"", {{Kind::Error, e_empty + "@2"}}},
    // numbers: integer digits, reals, and what is no number at all
    Case{"12 1.5 .5 1e5 1.5E-3 7.", {{Kind::Integer, "12"}, {Kind::Real, "1.5"}, {Kind::Real, ".5"},
                                     {Kind::Real, "1e5"}, {Kind::Real, "1.5E-3"}, {Kind::Real, "7."}}},
    Case{"12abc + 1", {{Kind::Error, e_number + "@5"}}},
    Case{"1.2.3", {{Kind::Error, e_number + "@5"}}},
    // dates: between the caller's delimiter; the single quote makes them strings
    Case{"#2001-01-01# DATE '2001-01-01'", {{Kind::Date, "2001-01-01"}, {Kind::DateWord, "DATE"},
                                            {Kind::String, "2001-01-01"}}},
    Case{"#2001#", {{Kind::Unknown, ""}, {Kind::Integer, "2001"}, {Kind::Unknown, ""}}, true},
    // operators, keywords in any case, letters of other scripts
    Case{"a<>b != c <= >= < > = - / * + , . ( )",
         {{Kind::Name, "a"}, {Kind::Compare, ""}, {Kind::Name, "b"}, {Kind::Compare, ""}, {Kind::Name, "c"},
          {Kind::Compare, ""}, {Kind::Compare, ""}, {Kind::Compare, ""}, {Kind::Compare, ""}, {Kind::Compare, ""},
          {Kind::Minus, ""}, {Kind::Slash, ""}, {Kind::Star, ""}, {Kind::Plus, ""}, {Kind::Comma, ""},
          {Kind::Dot, ""}, {Kind::LParen, ""}, {Kind::RParen, ""}}},
    Case{"not Between eXists selectx", {{Kind::Not, "not"}, {Kind::Between, "Between"}, {Kind::Exists, "eXists"},
                                        {Kind::Name, "selectx"}}},
    Case{"STRAßE_2 ; --", {{Kind::Name, "STRAßE_2"}, {Kind::Unknown, ""}, {Kind::Minus, ""}, {Kind::Minus, ""}}}));

TEST(SharedLexerOperators, TellsTheSpellingOfNotEqualAndTheComparison) {
  const std::string_view text = "a != b <> c >= d";
  std::size_t position = 0;
  std::vector<lx::Token<char>> compares;
  for (;;) {
    const auto t = lx::next<char>(text, position, {});
    if (t.kind == Kind::End) break;
    if (t.kind == Kind::Compare) compares.push_back(t);
  }
  ASSERT_EQ(compares.size(), 3u);
  EXPECT_TRUE(compares[0].bang);
  EXPECT_EQ(compares[0].op, lx::CompareOp::Ne);
  EXPECT_FALSE(compares[1].bang);
  EXPECT_EQ(compares[1].op, lx::CompareOp::Ne);
  EXPECT_EQ(compares[2].op, lx::CompareOp::Ge);
  EXPECT_EQ(compares[2].pos, 12u);
  EXPECT_EQ(compares[2].end, 14u);
}

// A literal's closing quote is looked for a vector of units at a time: the
// quote, a doubled quote, a line feed and a unit from 0x80 (0x8000 in
// UTF-16) up at every place of literals up to three vectors long.
template <typename C>
void check_literals_of_every_length(C high) {
  const lx::Options<C> translator, statement{C('\''), false, true};
  for (std::size_t length = 0; length <= 40; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      SCOPED_TRACE("unit size " + std::to_string(sizeof(C)) + ", length " + std::to_string(length) + ", place " +
                   std::to_string(at));
      const std::basic_string<C> plain(length, C('a'));
      std::basic_string<C> text;  // what the token's text points into
      auto read = [&](const std::basic_string<C>& body, const lx::Options<C>& options) {
        text = C('\'') + body + C('\'') + C(' ') + C('x');
        std::size_t position = 0;
        return lx::next<C>(text, position, options);
      };
      std::basic_string<C> body = plain;
      if (at < length) body[at] = high;
      lx::Token<C> t = read(body, statement);
      EXPECT_EQ(t.kind, Kind::String);
      EXPECT_EQ(t.text, body);
      EXPECT_EQ(t.end, length + 2);
      if (at == length) continue;
      body = plain;
      body[at] = C('\n');
      EXPECT_EQ(read(body, statement).kind, Kind::Error);
      EXPECT_EQ(read(body, translator).text, body);
      if (at + 1 == length) continue;
      body = plain;
      body[at] = body[at + 1] = C('\'');
      t = read(body, statement);
      EXPECT_TRUE(t.escaped);
      EXPECT_EQ(t.text, body);
    }
  }
}

TEST(SharedLexerLiterals, FindTheClosingQuoteAtEveryPlace) {
  check_literals_of_every_length<char>(static_cast<char>(0xC3));
  check_literals_of_every_length<char16_t>(u'\u8000');
  check_literals_of_every_length<char16_t>(u'\uFFFF');
}

TEST(SharedLexerNumbers, ReadsRealsAndRefusesThoseOutOfRange) {
  double v = 0;
  EXPECT_TRUE(lx::read_real<char16_t>(u"1.5e3", v));
  EXPECT_EQ(v, 1500.0);
  EXPECT_FALSE(lx::read_real<char>("1e999", v));
  const std::string long_text = "0." + std::string(300, '1');
  EXPECT_TRUE(lx::read_real<char>(long_text, v));
}

}  // namespace
