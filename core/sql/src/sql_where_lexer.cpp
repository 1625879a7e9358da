// The where-clause parser's side of the shared lexer
// (orvane/geodatabase/where_lexer.h) and its string pool.
//
// Tokens are read one at a time on the parser's request, from the
// statement's UTF-16 text as it stands. Texts of names, string literals and
// date literals are views of the input, or, when they hold doubled quotes,
// copied once folded into the driver's pool, fixed blocks of 8192 code
// units freed together with the driver, so a run allocates nothing per
// token. The first block is made when a text first needs it (most clauses
// have no doubled quote), and no block is zeroed: every unit is written
// before it is read.
#include <cstring>
#include <iterator>

#include "drav/core/sql_where_parser.h"
#include "orvane/geodatabase/where_lexer.h"

namespace drav::core {

SQLWhereParserDriver::SQLWhereParserDriver() = default;

SQLWhereParserDriver::~SQLWhereParserDriver() = default;

void SQLWhereParserDriver::set_input(std::u16string_view text) {
  input_.assign(text);
  reset_settings();
}

void SQLWhereParserDriver::take_input(std::u16string&& text) {
  input_ = std::move(text);
  reset_settings();
}

void SQLWhereParserDriver::reset_settings() {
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
  if (pool_.empty() || pool_used_ + need > pool_block) {
    pool_.push_back(std::make_unique_for_overwrite<char16_t[]>(pool_block));
    pool_used_ = 0;
  }
  char16_t* at = pool_.back().get() + pool_used_;
  if (!text.empty()) std::memcpy(at, text.data(), text.size() * sizeof(char16_t));
  at[text.size()] = 0;
  pool_used_ += need;
  return at;
}

// The shared where-clause lexer's token in this parser's terms. Names,
// strings and dates without doubled quotes stay views of the input (which
// lives as long as the run); those with doubled quotes are folded into the
// pool. Texts longer than max_text_length fail with "String too long".
SQLWhereParserDriver::Token SQLWhereParserDriver::next_token() {
  namespace lx = orvane::gdb::where::lexer;
  using K = lx::Kind;
  // The token kinds that carry nothing but their kind, by lexer kind.
  static constexpr TokenKind plain[] = {
      TokenKind::End,    TokenKind::Error,  TokenKind::Unknown, TokenKind::Identifier, TokenKind::Identifier,
      TokenKind::String, TokenKind::DateLiteral, TokenKind::Integer, TokenKind::Real, TokenKind::Comma,
      TokenKind::Dot,    TokenKind::LParen, TokenKind::RParen,  TokenKind::Star,  TokenKind::Plus,
      TokenKind::Minus,  TokenKind::Slash,  TokenKind::Comparison, TokenKind::And, TokenKind::Or,
      TokenKind::Not,    TokenKind::In,     TokenKind::Is,      TokenKind::Null,  TokenKind::Like,
      TokenKind::Between, TokenKind::Exists, TokenKind::Select, TokenKind::From,  TokenKind::Where,
      TokenKind::Date,
  };
  static_assert(std::size(plain) == static_cast<std::size_t>(K::DateWord) + 1);
  lx::Options<char16_t> options;
  options.date_delimiter = date_read_;
  // Brackets are written back undoubled, so "]]" cannot be read as one.
  options.bracket_doubles = false;
  // A statement is one line: a line feed inside quotes means the closing
  // quote is missing.
  options.line_feed_ends_literal = true;
  lx::Token<char16_t> in;
  lx::next<char16_t>(input_, position_, options, in);
  Token t;
  t.position = in.pos;
  t.kind = plain[static_cast<std::size_t>(in.kind)];
  switch (in.kind) {
    case K::Error:
      switch (in.error) {
        case lx::Error::MalformedNumber: fail("Invalid number", in.pos); break;
        case lx::Error::EmptyName: fail("Invalid name", in.pos); break;
        case lx::Error::UnterminatedDate: fail("Missing #", in.pos); break;
        default: fail("Missing quote", in.pos); break;
      }
      return t;
    case K::Name:
    case K::QuotedName:
    case K::String:
    case K::Date: {
      std::u16string_view value = in.text;
      if (in.escaped) {
        lx::unescape(in, token_text_);
        std::size_t length = 0;
        const char16_t* stored = pool_store(token_text_, length);
        if (!stored) {
          fail("String too long", in.pos);
          t.kind = TokenKind::Error;
          return t;
        }
        value = std::u16string_view(stored, length);
      } else if (value.size() > max_text_length) {
        fail("String too long", in.pos);
        t.kind = TokenKind::Error;
        return t;
      }
      t.quoted = in.kind == K::QuotedName;
      t.text = value;
      return t;
    }
    case K::Integer: t.text = in.text; return t;
    case K::Real:
      if (!lx::read_real(in.text, t.real)) {
        fail("Invalid number", in.pos);
        t.kind = TokenKind::Error;
      }
      return t;
    case K::Compare: {
      // "!=" is the translator's; this grammar refuses it where it stands.
      if (in.bang) {
        t.kind = TokenKind::Unknown;
        return t;
      }
      static constexpr std::uint8_t ops[] = {4, 5, 2, 3, 0, 1};  // Eq Ne Lt Le Gt Ge
      t.op = ops[static_cast<int>(in.op)];
      return t;
    }
    default: return t;
  }
}

}  // namespace drav::core
