// Lexer of where clauses (see lexer.h).
#include "lexer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "text.h"

namespace orvane::gdb::where::detail {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool is_word(char c) { return is_word_start(c) || is_digit(c); }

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

class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  std::vector<Token> run() {
    std::vector<Token> out;
    for (;;) {
      while (i_ < s_.size() && is_space(s_[i_])) ++i_;
      Token t;
      t.pos = i_;
      if (i_ == s_.size()) {
        out.push_back(std::move(t));
        return out;
      }
      read(t);
      out.push_back(std::move(t));
    }
  }

 private:
  void read(Token& t) {
    const char c = s_[i_];
    const char next = i_ + 1 < s_.size() ? s_[i_ + 1] : '\0';
    if (is_digit(c) || (c == '.' && is_digit(next))) return number(t);
    if (is_word_start(c)) return word(t);
    switch (c) {
      case '\'':
        t.kind = Tok::String;
        t.text = delimited('\'', "unterminated string literal");
        return;
      case '"':
        t.kind = Tok::QuotedName;
        t.text = delimited('"', "unterminated quoted name");
        if (t.text.empty()) throw Failure{t.pos, "empty quoted name"};
        return;
      case '[':
        t.kind = Tok::QuotedName;
        t.text = delimited(']', "unterminated quoted name");
        if (t.text.empty()) throw Failure{t.pos, "empty quoted name"};
        return;
      case '#': {
        const auto close = s_.find('#', i_ + 1);
        if (close == std::string_view::npos) throw Failure{t.pos, "unterminated date literal"};
        t.kind = Tok::HashDate;
        t.text = std::string(s_.substr(i_ + 1, close - i_ - 1));
        i_ = close + 1;
        return;
      }
      case ',': return single(t, Tok::Comma);
      case '.': return single(t, Tok::Dot);
      case '(': return single(t, Tok::LParen);
      case ')': return single(t, Tok::RParen);
      case '*': return single(t, Tok::Star);
      case '+': return single(t, Tok::Plus);
      case '-':
        if (next == '-') throw Failure{t.pos, "comments are not allowed in a where clause"};
        return single(t, Tok::Minus);
      case '/':
        if (next == '*') throw Failure{t.pos, "comments are not allowed in a where clause"};
        return single(t, Tok::Slash);
      case ';':
        throw Failure{t.pos, "';' is not allowed: a where clause is one condition"};
      case '=': return compare(t, CompareOp::Eq, 1);
      case '<':
        if (next == '=') return compare(t, CompareOp::Le, 2);
        if (next == '>') return compare(t, CompareOp::Ne, 2);
        return compare(t, CompareOp::Lt, 1);
      case '>':
        if (next == '=') return compare(t, CompareOp::Ge, 2);
        return compare(t, CompareOp::Gt, 1);
      case '!':
        if (next == '=') return compare(t, CompareOp::Ne, 2);
        break;
      default: break;
    }
    std::size_t j = i_;
    std::string ch;
    append_utf8(ch, next_code_point(s_, j));
    throw Failure{t.pos, "unexpected character '" + ch + "'"};
  }

  void single(Token& t, Tok kind) {
    t.kind = kind;
    ++i_;
  }

  void compare(Token& t, CompareOp op, std::size_t len) {
    t.kind = Tok::Compare;
    t.op = op;
    i_ += len;
  }

  // Text between `close` delimiters; a doubled delimiter stands for itself.
  std::string delimited(char close, const char* unterminated) {
    const std::size_t start = i_;
    std::string text;
    ++i_;
    for (;;) {
      const auto end = s_.find(close, i_);
      if (end == std::string_view::npos) throw Failure{start, unterminated};
      text.append(s_.substr(i_, end - i_));
      i_ = end + 1;
      if (i_ < s_.size() && s_[i_] == close) {
        text.push_back(close);
        ++i_;
        continue;
      }
      return text;
    }
  }

  void word(Token& t) {
    const std::size_t start = i_;
    while (i_ < s_.size() && is_word(s_[i_])) ++i_;
    t.text = std::string(s_.substr(start, i_ - start));
    t.kind = Tok::Name;
    for (const auto& r : reserved)
      if (equals_ignore_case(t.text, r.word)) t.kind = r.kind;
  }

  void number(Token& t) {
    const std::size_t start = i_;
    bool real = false;
    while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
    if (i_ < s_.size() && s_[i_] == '.') {
      real = true;
      ++i_;
      while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      std::size_t j = i_ + 1;
      if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) ++j;
      if (j < s_.size() && is_digit(s_[j])) {
        real = true;
        i_ = j;
        while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
      }
    }
    const std::string_view text = s_.substr(start, i_ - start);
    if (i_ < s_.size() && (is_word(s_[i_]) || s_[i_] == '.')) {
      std::size_t end = i_;
      while (end < s_.size() && (is_word(s_[end]) || s_[end] == '.')) ++end;
      throw Failure{start, "malformed number '" + std::string(s_.substr(start, end - start)) + "'"};
    }
    if (!real) {
      std::int64_t v = 0;
      const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
      if (r.ec == std::errc() && r.ptr == text.data() + text.size()) {
        t.kind = Tok::Integer;
        t.integer = v;
        return;
      }
      // Too large for 64 bits: read it as a real, as SQLite does.
    }
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v))
      throw Failure{start, "number out of range '" + std::string(text) + "'"};
    t.kind = Tok::Real;
    t.real = v;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

std::vector<Token> tokenize(std::string_view clause) { return Lexer(clause).run(); }

std::string describe(const Token& t) {
  switch (t.kind) {
    case Tok::End: return "the end of the clause";
    case Tok::Name: return "'" + t.text + "'";
    case Tok::QuotedName: return "name \"" + t.text + "\"";
    case Tok::String: return "string '" + t.text + "'";
    case Tok::Integer: return "number " + std::to_string(t.integer);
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
      static constexpr const char* ops[] = {"=", "<>", "<", "<=", ">", ">="};
      return std::string("'") + ops[static_cast<int>(t.op)] + "'";
    }
    default: break;
  }
  for (const auto& r : reserved)
    if (r.kind == t.kind) return std::string(r.word);
  return "a token";
}

}  // namespace orvane::gdb::where::detail
