// The translator's side of the shared where-clause lexer
// (orvane/geodatabase/where_lexer.h; see lexer.h).
#include "lexer.h"

#include <charconv>

#include "orvane/geodatabase/where_lexer.h"
#include "text.h"

namespace orvane::gdb::where::detail {
namespace {

namespace lx = lexer;

// Runs the shared lexer over a clause and turns each of its tokens into the parser's Token, ending
// with one End token. tokenize() drives the loop and convert() does the work for one token: it
// copies or decodes literals, maps punctuation and words through kind_of(), and throws Failure for
// what a condition may not contain. The word table serves describe() only, which names a token in
// the parser's messages; recognising reserved words is left to the shared lexer. Nothing is kept
// between calls.
struct Reserved {
  std::string_view word;
  Tok kind;
};
constexpr Reserved reserved[] = {
    {"AND", Tok::And},       {"OR", Tok::Or},         {"NOT", Tok::Not},
    {"IN", Tok::In},         {"IS", Tok::Is},         {"NULL", Tok::Null},
    {"LIKE", Tok::Like},     {"BETWEEN", Tok::Between}, {"EXISTS", Tok::Exists},
    {"SELECT", Tok::Select}, {"FROM", Tok::From},     {"WHERE", Tok::Where},
};

// Words and plain punctuation only; literals and quoted names get their kind in convert(). A new
// reserved word needs a case here, or it reaches the parser as a Name.
Tok kind_of(lx::Kind k) {
  switch (k) {
    case lx::Kind::Comma: return Tok::Comma;
    case lx::Kind::Dot: return Tok::Dot;
    case lx::Kind::LParen: return Tok::LParen;
    case lx::Kind::RParen: return Tok::RParen;
    case lx::Kind::Star: return Tok::Star;
    case lx::Kind::Plus: return Tok::Plus;
    case lx::Kind::Minus: return Tok::Minus;
    case lx::Kind::Slash: return Tok::Slash;
    case lx::Kind::Compare: return Tok::Compare;
    case lx::Kind::And: return Tok::And;
    case lx::Kind::Or: return Tok::Or;
    case lx::Kind::Not: return Tok::Not;
    case lx::Kind::In: return Tok::In;
    case lx::Kind::Is: return Tok::Is;
    case lx::Kind::Null: return Tok::Null;
    case lx::Kind::Like: return Tok::Like;
    case lx::Kind::Between: return Tok::Between;
    case lx::Kind::Exists: return Tok::Exists;
    case lx::Kind::Select: return Tok::Select;
    case lx::Kind::From: return Tok::From;
    case lx::Kind::Where: return Tok::Where;
    // DATE is no reserved word here: a column may be called DATE, and
    // "DATE '...'" is told apart by the parser.
    default: return Tok::Name;
  }
}

// One token of the shared lexer in the translator's terms; the things that
// never belong in a condition are refused here, at their position.
void convert(std::string_view s, const lx::Token<char>& in, Token& t) {
  t.pos = in.pos;
  switch (in.kind) {
    case lx::Kind::End: t.kind = Tok::End; return;
    case lx::Kind::Error:
      switch (in.error) {
        case lx::Error::UnterminatedString: throw Failure{in.pos, "unterminated string literal"};
        case lx::Error::UnterminatedName: throw Failure{in.pos, "unterminated quoted name"};
        case lx::Error::UnterminatedDate: throw Failure{in.pos, "unterminated date literal"};
        case lx::Error::EmptyName: throw Failure{in.pos, "empty quoted name"};
        default:
          throw Failure{in.pos, "malformed number '" + std::string(s.substr(in.pos, in.end - in.pos)) + "'"};
      }
    case lx::Kind::Unknown: {
      if (s[in.pos] == ';') throw Failure{in.pos, "';' is not allowed: a where clause is one condition"};
      // Decodes the whole code point, so the message shows a character such as 'é' and not its
      // first byte alone. The clause must already be valid UTF-8.
      std::size_t j = in.pos;
      std::string ch;
      append_utf8(ch, next_code_point(s, j));
      throw Failure{in.pos, "unexpected character '" + ch + "'"};
    }
    case lx::Kind::QuotedName:
    case lx::Kind::String:
      t.kind = in.kind == lx::Kind::String ? Tok::String : Tok::QuotedName;
      lx::unescape(in, t.text);
      return;
    case lx::Kind::Date:
      // The text between the signs is kept as it is; the writer checks it as a date.
      t.kind = Tok::HashDate;
      t.text = std::string(in.text);
      return;
    case lx::Kind::Integer: {
      std::int64_t v = 0;
      // Succeeds only when the whole text fits 64 bits: 9223372036854775807 becomes an Integer,
      // 9223372036854775808 fails and goes on as a Real.
      const auto r = std::from_chars(in.text.data(), in.text.data() + in.text.size(), v);
      if (r.ec == std::errc() && r.ptr == in.text.data() + in.text.size()) {
        t.kind = Tok::Integer;
        t.integer = v;
        return;
      }
      // Too large for 64 bits: read it as a real, as SQLite does.
      [[fallthrough]];
    }
    case lx::Kind::Real:
      if (!lx::read_real(in.text, t.real))
        throw Failure{in.pos, "number out of range '" + std::string(in.text) + "'"};
      t.kind = Tok::Real;
      return;
    case lx::Kind::Minus:
    case lx::Kind::Slash:
      // Only an adjacent pair counts: 5--3 is refused, while 5 - -3 passes as two Minus tokens.
      if (in.end < s.size() && s[in.end] == (in.kind == lx::Kind::Minus ? '-' : '*'))
        throw Failure{in.pos, "comments are not allowed in a where clause"};
      t.kind = kind_of(in.kind);
      return;
    case lx::Kind::Compare:
      t.kind = Tok::Compare;
      t.op = in.op;
      return;
    default:
      t.kind = kind_of(in.kind);
      t.text = std::string(in.text);  // words: as written
      return;
  }
}

}  // namespace

// The whole clause at once, so that separators and comments anywhere are
// refused before anything is parsed.
std::vector<Token> tokenize(std::string_view clause) {
  const lx::Options<char> options;  // '#' dates, "]]" in brackets, line feeds kept
  std::vector<Token> out;
  std::size_t position = 0;
  for (;;) {
    const lx::Token<char> in = lx::next<char>(clause, position, options);
    Token t;
    convert(clause, in, t);
    // The End token is stored too, so the list is never empty and the parser can stand on its last
    // element. A blank clause gives a list of exactly one token.
    out.push_back(std::move(t));
    if (in.kind == lx::Kind::End) return out;
  }
}

std::string describe(const Token& t) {
  switch (t.kind) {
    case Tok::End: return "the end of the clause";
    case Tok::Name: return "'" + t.text + "'";
    case Tok::QuotedName: return "name \"" + t.text + "\"";
    case Tok::String: return "string '" + t.text + "'";
    case Tok::Integer: return "number " + std::to_string(t.integer);
    // The digits as typed are not kept in the token, so the message shows no value.
    case Tok::Real: return "a number";
    case Tok::HashDate: return "date #" + t.text + "#";
    case Tok::Comma: return "','";
    case Tok::Dot: return "'.'";
    case Tok::LParen: return "'('";
    case Tok::RParen: return "')'";
    case Tok::Star: return "'*'";
    case Tok::Plus: return "'+'";
    case Tok::Minus: return "'-'";
    case Tok::Slash: return "'/'";
    case Tok::Compare: {
      // Indexed by the number of the CompareOp, so the order here must follow that enumeration.
      static constexpr const char* ops[] = {"=", "<>", "<", "<=", ">", ">="};
      return std::string("'") + ops[static_cast<int>(t.op)] + "'";
    }
    default: break;
  }
  // What is left are the reserved words, looked up by kind.
  for (const auto& r : reserved)
    if (r.kind == t.kind) return std::string(r.word);
  return "a token";
}

}  // namespace orvane::gdb::where::detail
