// The one lexer of where clauses, shared by the geodatabase's translator
// (orvane/geodatabase/where.h, UTF-8) and the SQL statement's where-clause
// parser (drav/core/sql_where_parser.h, UTF-16).
//
// It reads one token at a time from a text of either code unit and never
// decodes: words, numbers and operators are ASCII, and every unit from 0x80
// up counts as a letter, which reads names in other scripts the same way in
// UTF-8 and in UTF-16. The encoding is the callers' matter: the translator
// checks UTF-8 (or converts UTF-16) before it lexes, the statement's parser
// lexes its UTF-16 text as it stands so that a run allocates nothing per
// token.
//
// Tokens:
//   names       word | "quoted" | [bracketed]   (a doubled '"' stands for one)
//   strings     'text'                          (a doubled quote stands for one)
//   dates       <d>text<d>, <d> the caller's date delimiter (none when it
//               is the single quote: every quoted text is then a string)
//   numbers     digits ['.' digits] [e|E [+|-] digits] | '.' digits [exponent]
//   operators   , . ( ) * + - / = <> < <= > >= !=
//   keywords    AND OR NOT IN IS NULL LIKE BETWEEN EXISTS SELECT FROM WHERE DATE
//               (any letter case)
// A token's text is a view of the input: for names, strings and dates the
// text between the delimiters with doubled delimiters still doubled
// (`escaped` says whether there are any; unescape() folds them).
//
// What the callers differ in is an option, each with the reason:
//   - `bracket_doubles`: whether "]]" inside [...] stands for one ']'. The
//     translator reads names written by any workspace kind, some of which
//     double the bracket; the statement's parser writes brackets back
//     undoubled and must read its own output again.
//   - `line_feed_ends_literal`: the statement's parser takes a line feed in
//     a quoted text as a missing closing quote (statement texts are one
//     line); the translator keeps it as part of the text.
// The rest (what a front end refuses, its messages, its limits) is the
// front ends' own: "--", "/*" and ";" come out as '-', '/' and Unknown
// tokens, so that the translator can refuse them as comments and separators
// while the statement's parser reads "A --1" as A - (-1).
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "orvane/base/scan.h"

namespace orvane::gdb::where::lexer {

enum class Kind : std::uint8_t {
  End,
  Error,    // see Token::error
  Unknown,  // a character that starts no token
  Name,     // a word that is no keyword
  QuotedName,
  String,
  Date,     // a literal between date delimiters
  Integer,  // digits only
  Real,
  Comma, Dot, LParen, RParen, Star, Plus, Minus, Slash,
  Compare,
  // Keywords.
  And, Or, Not, In, Is, Null, Like, Between, Exists, Select, From, Where, DateWord,
};

enum class CompareOp : std::uint8_t { Eq, Ne, Lt, Le, Gt, Ge };

enum class Error : std::uint8_t {
  None,
  UnterminatedString,
  UnterminatedName,
  UnterminatedDate,
  EmptyName,
  MalformedNumber,  // letters, digits or dots right behind a number
};

template <typename C>
struct Token {
  Kind kind = Kind::End;
  CompareOp op = CompareOp::Eq;
  bool bang = false;     // Compare: written "!="
  bool escaped = false;  // QuotedName, String: holds doubled delimiters
  C delimiter = 0;       // QuotedName, String, Date: the closing delimiter
  Error error = Error::None;
  std::size_t pos = 0;   // first unit of the token
  std::size_t end = 0;   // one past its last unit (for a malformed number, of the whole run)
  std::basic_string_view<C> text;  // names and literals without delimiters; numbers; words
};

template <typename C>
struct Options {
  C date_delimiter = C('#');
  bool bracket_doubles = true;
  bool line_feed_ends_literal = false;
};

template <typename C>
constexpr bool is_space(C c) {
  return c == C(' ') || (c >= C('\t') && c <= C('\r'));
}
template <typename C>
constexpr bool is_digit(C c) {
  return c >= C('0') && c <= C('9');
}
template <typename C>
constexpr bool is_word_start(C c) {
  using U = std::make_unsigned_t<C>;
  return (c >= C('a') && c <= C('z')) || (c >= C('A') && c <= C('Z')) || c == C('_') || static_cast<U>(c) >= 0x80;
}
template <typename C>
constexpr bool is_word(C c) {
  return is_word_start(c) || is_digit(c);
}

// The keyword a word spells (ASCII letter case ignored), or Kind::Name.
template <typename C>
Kind keyword(std::basic_string_view<C> word) {
  struct Entry {
    std::string_view text;
    Kind kind;
  };
  // By length, so that a word is compared with the keywords of its length only.
  static constexpr Entry entries[] = {
      {"IN", Kind::In},     {"IS", Kind::Is},     {"OR", Kind::Or},         {"AND", Kind::And},
      {"NOT", Kind::Not},   {"DATE", Kind::DateWord}, {"FROM", Kind::From}, {"LIKE", Kind::Like},
      {"NULL", Kind::Null}, {"WHERE", Kind::Where}, {"EXISTS", Kind::Exists}, {"SELECT", Kind::Select},
      {"BETWEEN", Kind::Between},
  };
  static constexpr std::uint8_t first_of_length[] = {0, 0, 0, 3, 5, 9, 10, 12, 13};
  const std::size_t size = word.size();
  if (size < 2 || size > 7) return Kind::Name;
  for (std::size_t k = first_of_length[size]; k < first_of_length[size + 1]; ++k) {
    const std::string_view text = entries[k].text;
    std::size_t i = 0;
    for (; i < size; ++i) {
      C c = word[i];
      if (c >= C('a') && c <= C('z')) c = static_cast<C>(c - 32);
      if (c != static_cast<C>(text[i])) break;
    }
    if (i == size) return entries[k].kind;
  }
  return Kind::Name;
}

// The text of a name or literal with doubled delimiters folded.
template <typename C>
void unescape(const Token<C>& t, std::basic_string<C>& out) {
  out.clear();
  for (std::size_t i = 0; i < t.text.size(); ++i) {
    out.push_back(t.text[i]);
    if (t.escaped && t.text[i] == t.delimiter && i + 1 < t.text.size() && t.text[i + 1] == t.delimiter) ++i;
  }
}

// The value of a Real token (or of an Integer token too large for 64 bits);
// false when it is out of range.
template <typename C>
bool read_real(std::basic_string_view<C> text, double& value) {
  char buffer[128];
  std::string long_copy;
  char* first = buffer;
  if (text.size() >= sizeof(buffer)) {
    long_copy.resize(text.size());
    first = long_copy.data();
  }
  for (std::size_t k = 0; k < text.size(); ++k) first[k] = static_cast<char>(text[k]);  // ASCII by construction
  const auto r = std::from_chars(first, first + text.size(), value);
  return r.ec == std::errc() && r.ptr == first + text.size() && std::isfinite(value);
}

// Reads the token at `position` (blanks before it skipped) into `t` and
// moves `position` past it. Inlined into its caller's token loop: the
// statement's parser asks for one token at a time, and a call per token
// costs it a measurable share of a clause.
template <typename C>
[[gnu::always_inline]] inline void next(std::basic_string_view<C> s, std::size_t& position, const Options<C>& options,
                                        Token<C>& t) {
  const std::size_t n = s.size();
  std::size_t i = position;
  while (i < n && is_space(s[i])) ++i;
  t.pos = i;
  t.bang = false;
  t.escaped = false;
  t.error = Error::None;
  t.text = {};
  std::size_t j = i + 1;  // one past the token
  Kind kind = Kind::Unknown;
  if (i == n) {
    kind = Kind::End;
    j = n;
  } else {
    const C c = s[i];
    const C next_unit = i + 1 < n ? s[i + 1] : C(0);
    C close = 0;
    bool quoted = false;  // a name or literal between delimiters
    bool doubles = true;
    if (is_digit(c) || (c == C('.') && is_digit(next_unit))) {
      j = i;
      bool real = false;
      while (j < n && is_digit(s[j])) ++j;
      if (j < n && s[j] == C('.')) {
        real = true;
        ++j;
        while (j < n && is_digit(s[j])) ++j;
      }
      if (j < n && (s[j] == C('e') || s[j] == C('E'))) {
        std::size_t k = j + 1;
        if (k < n && (s[k] == C('+') || s[k] == C('-'))) ++k;
        if (k < n && is_digit(s[k])) {
          real = true;
          j = k;
          while (j < n && is_digit(s[j])) ++j;
        }
      }
      t.text = s.substr(i, j - i);
      kind = real ? Kind::Real : Kind::Integer;
      if (j < n && (is_word(s[j]) || s[j] == C('.'))) {
        // "12abc", "0x1F", "1.2.3": no number at all rather than a part of one.
        while (j < n && (is_word(s[j]) || s[j] == C('.'))) ++j;
        t.error = Error::MalformedNumber;
        kind = Kind::Error;
      }
    } else if (is_word_start(c)) {
      while (j < n && is_word(s[j])) ++j;
      t.text = s.substr(i, j - i);
      kind = keyword(t.text);
    } else if (c == C('"')) {
      // Quoted names first, then strings, then dates: a date delimiter that
      // is also a quote reads as that quote.
      kind = Kind::QuotedName;
      close = C('"');
      quoted = true;
    } else if (c == C('[')) {
      kind = Kind::QuotedName;
      close = C(']');
      quoted = true;
      doubles = options.bracket_doubles;
    } else if (c == C('\'')) {
      kind = Kind::String;
      close = C('\'');
      quoted = true;
    } else if (c == options.date_delimiter) {
      kind = Kind::Date;
      close = c;
      quoted = true;
      doubles = false;
    } else {
      switch (c) {
        case C(','): kind = Kind::Comma; break;
        case C('.'): kind = Kind::Dot; break;
        case C('('): kind = Kind::LParen; break;
        case C(')'): kind = Kind::RParen; break;
        case C('*'): kind = Kind::Star; break;
        case C('+'): kind = Kind::Plus; break;
        case C('-'): kind = Kind::Minus; break;
        case C('/'): kind = Kind::Slash; break;
        case C('='):
          kind = Kind::Compare;
          t.op = CompareOp::Eq;
          break;
        case C('<'):
          kind = Kind::Compare;
          t.op = next_unit == C('=') ? CompareOp::Le : next_unit == C('>') ? CompareOp::Ne : CompareOp::Lt;
          if (t.op != CompareOp::Lt) ++j;
          break;
        case C('>'):
          kind = Kind::Compare;
          t.op = next_unit == C('=') ? CompareOp::Ge : CompareOp::Gt;
          if (t.op == CompareOp::Ge) ++j;
          break;
        case C('!'):
          if (next_unit == C('=')) {
            kind = Kind::Compare;
            t.op = CompareOp::Ne;
            t.bang = true;
            ++j;
          }
          break;
        default: break;
      }
    }
    if (quoted) {
      const bool stop_at_line_feed = options.line_feed_ends_literal;
      for (;;) {
        // Most of a literal is neither unit: a vector of units at a time.
        j = orvane::scan::find_any(s.data(), n, j, close, stop_at_line_feed ? C('\n') : close);
        if (j >= n || s[j] != close) {
          t.error = kind == Kind::String ? Error::UnterminatedString
                    : kind == Kind::Date ? Error::UnterminatedDate
                                         : Error::UnterminatedName;
          kind = Kind::Error;
          break;
        }
        if (doubles && j + 1 < n && s[j + 1] == close) {
          t.escaped = true;
          j += 2;
          continue;
        }
        t.text = s.substr(i + 1, j - i - 1);
        t.delimiter = close;
        ++j;
        if (kind == Kind::QuotedName && t.text.empty()) {
          t.error = Error::EmptyName;
          kind = Kind::Error;
        }
        break;
      }
    }
  }
  t.kind = kind;
  t.end = j;
  position = j;
}

template <typename C>
Token<C> next(std::basic_string_view<C> s, std::size_t& position, const Options<C>& options) {
  Token<C> t;
  next(s, position, options, t);
  return t;
}

}  // namespace orvane::gdb::where::lexer
