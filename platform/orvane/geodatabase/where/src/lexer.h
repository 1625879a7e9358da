// Tokens of where clauses as the translator's parser reads them. tokenize()
// runs the shared lexer (orvane/geodatabase/where_lexer.h) over the whole
// clause at once and refuses, at their position, the things that never
// belong in a condition: statement separators, comments, parameter markers,
// unterminated literals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"
#include "orvane/geodatabase/where_lexer.h"

namespace orvane::gdb::where::detail {

enum class Tok {
  End,
  Name,        // unquoted word (not a reserved word)
  QuotedName,  // "..." or [...]
  String,      // '...'
  Integer,
  Real,
  HashDate,    // #...#
  Comma,
  Dot,
  LParen,
  RParen,
  Star,
  Plus,
  Minus,
  Slash,
  Compare,
  And,
  Or,
  Not,
  In,
  Is,
  Null,
  Like,
  Between,
  Exists,
  Select,
  From,
  Where,
};

using CompareOp = lexer::CompareOp;

struct Token {
  Tok kind = Tok::End;
  std::size_t pos = 0;  // byte offset of the first character
  std::string text;     // names and literals: the text without delimiters
  std::int64_t integer = 0;
  double real = 0;
  CompareOp op = CompareOp::Eq;
};

// Throws Failure on the first lexical error.
std::vector<Token> tokenize(std::string_view clause);

// How a token reads in a message ("'AND'", "string 'x'", "the end of the clause").
std::string describe(const Token& token);

}  // namespace orvane::gdb::where::detail
