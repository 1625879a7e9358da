// The lexer of the where-clause parser and its string pool.
//
// Tokens are read one at a time on the parser's request. Texts of names,
// string literals and date literals are copied once into the driver's pool,
// fixed blocks of 8192 code units freed together with the driver, so a run
// allocates nothing per token.
//
// Words and numbers are ASCII; every code unit from U+0080 up counts as a
// letter, so names in other scripts need no quotes (the geodatabase's own
// translator reads them the same way).
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "drav/core/sql_where_parser.h"

namespace drav::core {
namespace {

bool is_space(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool is_word_start(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x80;
}
bool is_word(char16_t c) { return is_word_start(c) || is_digit(c); }

char16_t ascii_upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

bool keyword_equals(std::u16string_view word, std::string_view keyword) {
  if (word.size() != keyword.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (ascii_upper(word[i]) != static_cast<char16_t>(keyword[i])) return false;
  return true;
}

}  // namespace

SQLWhereParserDriver::SQLWhereParserDriver() {
  pool_.push_back(std::make_unique<char16_t[]>(pool_block));
  token_text_.reserve(64);
}

SQLWhereParserDriver::~SQLWhereParserDriver() = default;

void SQLWhereParserDriver::set_input(std::u16string_view text) {
  input_.assign(text);
  position_ = 0;
  many_find_ = many_write_ = u'%';
  one_find_ = one_write_ = u'_';
  date_read_ = date_write_ = u'\'';
  quote_open_ = quote_close_ = u'"';
}

void SQLWhereParserDriver::set_target_table_name(std::u16string_view name) { target_table_.assign(name); }

void SQLWhereParserDriver::set_many_wildcard(char16_t find, char16_t write) {
  many_find_ = find;
  many_write_ = write;
}

void SQLWhereParserDriver::set_one_wildcard(char16_t find, char16_t write) {
  one_find_ = find;
  one_write_ = write;
}

void SQLWhereParserDriver::set_date_delimiters(char16_t read, char16_t write) {
  date_read_ = read;
  date_write_ = write;
}

void SQLWhereParserDriver::set_identifier_quotes(char16_t open, char16_t close) {
  quote_open_ = open;
  quote_close_ = close;
}

void SQLWhereParserDriver::fail(std::string message, std::size_t position) {
  if (error_.empty()) {
    error_ = std::move(message);
    error_position_ = position;
  }
}

const char16_t* SQLWhereParserDriver::pool_store(std::u16string_view text, std::size_t& length) {
  length = text.size();
  if (text.size() > max_text_length) return nullptr;
  const std::size_t need = text.size() + 2;  // the text, its terminator, one spare unit
  if (pool_used_ + need > pool_block) {
    pool_.push_back(std::make_unique<char16_t[]>(pool_block));
    pool_used_ = 0;
  }
  char16_t* at = pool_.back().get() + pool_used_;
  if (!text.empty()) std::memcpy(at, text.data(), text.size() * sizeof(char16_t));
  at[text.size()] = 0;
  pool_used_ += need;
  return at;
}

SQLWhereParserDriver::Token SQLWhereParserDriver::next_token() {
  const std::size_t n = input_.size();
  while (position_ < n && is_space(input_[position_])) ++position_;
  Token t;
  t.position = position_;
  if (position_ == n) {
    t.kind = TokenKind::End;
    return t;
  }
  const char16_t c = input_[position_];
  const char16_t next = position_ + 1 < n ? input_[position_ + 1] : 0;

  if (is_digit(c) || (c == u'.' && is_digit(next))) return lex_number(position_);

  if (is_word_start(c)) {
    const std::size_t start = position_;
    while (position_ < n && is_word(input_[position_])) ++position_;
    const std::u16string_view word(input_.data() + start, position_ - start);
    static constexpr std::pair<std::string_view, TokenKind> keywords[] = {
        {"LIKE", TokenKind::Like},     {"AND", TokenKind::And},       {"OR", TokenKind::Or},
        {"NULL", TokenKind::Null},     {"IS", TokenKind::Is},         {"IN", TokenKind::In},
        {"NOT", TokenKind::Not},       {"BETWEEN", TokenKind::Between}, {"SELECT", TokenKind::Select},
        {"EXISTS", TokenKind::Exists}, {"FROM", TokenKind::From},     {"WHERE", TokenKind::Where},
        {"DATE", TokenKind::Date},
    };
    if (word.size() <= 7) {
      for (const auto& [text, kind] : keywords) {
        if (keyword_equals(word, text)) {
          t.kind = kind;
          return t;
        }
      }
    }
    std::size_t length = 0;
    const char16_t* stored = pool_store(word, length);
    if (!stored) {
      fail("String too long", start);
      t.kind = TokenKind::Error;
      return t;
    }
    t.kind = TokenKind::Identifier;
    t.text = std::u16string_view(stored, length);
    return t;
  }

  // Quoted names first, then string literals, then date literals: a date
  // delimiter that is also a quote reads as that quote.
  if (c == u'"') return lex_delimited(position_, TokenKind::Identifier, u'"', true, "Missing quote");
  if (c == u'[') return lex_delimited(position_, TokenKind::Identifier, u']', false, "Missing quote");
  if (c == u'\'') return lex_delimited(position_, TokenKind::String, u'\'', true, "Missing quote");
  if (c == date_read_) return lex_delimited(position_, TokenKind::DateLiteral, date_read_, false, "Missing #");

  ++position_;
  switch (c) {
    case u'<':
      t.kind = TokenKind::Comparison;
      if (next == u'=') {
        t.op = 3;
        ++position_;
      } else if (next == u'>') {
        t.op = 5;
        ++position_;
      } else {
        t.op = 2;
      }
      return t;
    case u'=':
      t.kind = TokenKind::Comparison;
      t.op = 4;
      return t;
    case u'>':
      t.kind = TokenKind::Comparison;
      if (next == u'=') {
        t.op = 1;
        ++position_;
      } else {
        t.op = 0;
      }
      return t;
    case u'.': t.kind = TokenKind::Dot; return t;
    case u'(': t.kind = TokenKind::LParen; return t;
    case u')': t.kind = TokenKind::RParen; return t;
    case u'*': t.kind = TokenKind::Star; return t;
    case u'+': t.kind = TokenKind::Plus; return t;
    case u'-': t.kind = TokenKind::Minus; return t;
    case u'/': t.kind = TokenKind::Slash; return t;
    case u',': t.kind = TokenKind::Comma; return t;
    default: t.kind = TokenKind::Unknown; return t;
  }
}

// digits ['.' digits] [('e'|'E') ['+'|'-'] digits], or '.' digits [exponent].
// A number is INTEGER when it is digits only, else REAL. Letters, digits or
// dots right behind it make it no number at all ("12abc", "0x1F", "1.2.3"):
// such text is refused rather than read as a part of itself.
SQLWhereParserDriver::Token SQLWhereParserDriver::lex_number(std::size_t start) {
  const std::size_t n = input_.size();
  std::size_t i = start;
  bool real = false;
  while (i < n && is_digit(input_[i])) ++i;
  if (i < n && input_[i] == u'.') {
    real = true;
    ++i;
    while (i < n && is_digit(input_[i])) ++i;
  }
  if (i < n && (input_[i] == u'e' || input_[i] == u'E')) {
    std::size_t j = i + 1;
    if (j < n && (input_[j] == u'+' || input_[j] == u'-')) ++j;
    if (j < n && is_digit(input_[j])) {
      real = true;
      i = j;
      while (i < n && is_digit(input_[i])) ++i;
    }
  }
  Token t;
  t.position = start;
  if (i < n && (is_word(input_[i]) || input_[i] == u'.')) {
    while (i < n && (is_word(input_[i]) || input_[i] == u'.')) ++i;
    position_ = i;
    fail("Invalid number", start);
    t.kind = TokenKind::Error;
    return t;
  }
  position_ = i;
  const std::u16string_view text(input_.data() + start, i - start);
  if (!real) {
    t.kind = TokenKind::Integer;
    t.text = text;
    return t;
  }
  // The text is ASCII by construction.
  char buffer[128];
  std::string wide_copy;
  char* first = buffer;
  if (text.size() >= sizeof(buffer)) {
    wide_copy.resize(text.size());
    first = wide_copy.data();
  }
  for (std::size_t k = 0; k < text.size(); ++k) first[k] = static_cast<char>(text[k]);
  double value = 0;
  const auto result = std::from_chars(first, first + text.size(), value);
  if (result.ec != std::errc() || result.ptr != first + text.size() || !std::isfinite(value)) {
    fail("Invalid number", start);
    t.kind = TokenKind::Error;
    return t;
  }
  t.kind = TokenKind::Real;
  t.real = value;
  return t;
}

// Text between `start` and the next `close`. With `doubled_escape`, two
// closing units in a row stand for one and the text goes on. A line feed or
// the end of the input before the closing unit ends the run with
// `unterminated`.
SQLWhereParserDriver::Token SQLWhereParserDriver::lex_delimited(std::size_t start, TokenKind kind, char16_t close,
                                                                bool doubled_escape, const char* unterminated) {
  const std::size_t n = input_.size();
  Token t;
  t.position = start;
  std::size_t i = start + 1;
  std::size_t piece = i;
  bool escaped = false;
  for (;;) {
    while (i < n && input_[i] != close && input_[i] != u'\n') ++i;
    if (i >= n || input_[i] == u'\n') {
      position_ = i;
      fail(unterminated, start);
      t.kind = TokenKind::Error;
      return t;
    }
    if (doubled_escape && i + 1 < n && input_[i + 1] == close) {
      if (!escaped) {
        token_text_.clear();
        escaped = true;
      }
      token_text_.append(input_, piece, i + 1 - piece);  // the text and one closing unit
      i += 2;
      piece = i;
      continue;
    }
    break;
  }
  std::u16string_view text(input_.data() + piece, i - piece);
  if (escaped) {
    token_text_.append(text);
    text = token_text_;
  }
  position_ = i + 1;
  if (kind == TokenKind::Identifier && text.empty()) {
    fail("Invalid name", start);
    t.kind = TokenKind::Error;
    return t;
  }
  std::size_t length = 0;
  const char16_t* stored = pool_store(text, length);
  if (!stored) {
    fail("String too long", start);
    t.kind = TokenKind::Error;
    return t;
  }
  t.kind = kind;
  t.quoted = kind == TokenKind::Identifier;
  t.text = std::u16string_view(stored, length);
  return t;
}

}  // namespace drav::core
