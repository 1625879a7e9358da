// The grammar of the where-clause parser and the driver's run.
//
// A hand-written recursive-descent parser with one token of lookahead; its
// functions follow the precedence levels of the grammar in
// sql_where_parser.h (condition: OR, AND, NOT, parenthesis or predicate;
// expression: '+' '-', '*' '/', unary sign, primary). The output is written
// while the parse proceeds, so it follows the order of the input; a failed
// run leaves a partial output that nobody reads.
//
// The one place where the grammar is not the obvious one: a '(' where a
// condition may begin always opens a parenthesised condition (cond_primary),
// never a parenthesised expression, which rejects "(A + B) = C".
#include <charconv>
#include <cstdio>
#include <string>

#include "drav/core/sql_where_parser.h"
#include "orvane/base/scan.h"
#include "orvane/geodatabase/where_lexer.h"

namespace drav::core::SQLWhere {

class SQLWhere_parser {
 public:
  explicit SQLWhere_parser(SQLWhereParserDriver& driver) : d_(driver), out_(driver.output_) {}

  // 0 when the whole input was accepted, 1 otherwise.
  int parse() {
    try {
      advance();
      condition();
      if (tok_.kind != K::End) syntax_error();
      return 0;
    } catch (const Abort&) {
      return 1;
    }
  }

 private:
  using K = SQLWhereParserDriver::TokenKind;
  using Token = SQLWhereParserDriver::Token;
  struct Abort {};

  [[noreturn]] void syntax_error() {
    d_.fail("syntax error", tok_.position);
    throw Abort{};
  }
  [[noreturn]] void error(const char* message) {
    d_.fail(message, tok_.position);
    throw Abort{};
  }

  void advance() {
    tok_ = d_.next_token();
    if (tok_.kind == K::Error) throw Abort{};
  }
  void expect(K kind) {
    if (tok_.kind != kind) syntax_error();
  }
  void emit(std::u16string_view text) { out_.append(text); }

  // Guards every recursive production.
  struct Nest {
    explicit Nest(SQLWhere_parser& p) : p_(p) {
      if (++p_.depth_ > SQLWhereParserDriver::max_nesting) p_.error("Nesting too deep");
    }
    ~Nest() { --p_.depth_; }
    SQLWhere_parser& p_;
  };

  // ------------------------------------------------------------ conditions

  void condition() {
    and_condition();
    while (tok_.kind == K::Or) {
      emit(u" OR ");
      advance();
      and_condition();
    }
  }

  void and_condition() {
    not_condition();
    while (tok_.kind == K::And) {
      emit(u" AND ");
      advance();
      not_condition();
    }
  }

  void not_condition() {
    if (tok_.kind == K::Not) {
      Nest nest(*this);
      emit(u" NOT ");
      advance();
      not_condition();
      return;
    }
    if (tok_.kind == K::LParen) {
      Nest nest(*this);
      emit(u" ( ");
      advance();
      condition();
      expect(K::RParen);
      emit(u" ) ");
      advance();
      return;
    }
    predicate();
  }

  void predicate() {
    if (tok_.kind == K::Exists) {
      emit(u" EXISTS ( ");
      advance();
      sub_select();
      emit(u" ) ");
      return;
    }
    expression();
    switch (tok_.kind) {
      case K::Comparison: {
        static constexpr std::u16string_view ops[] = {u">", u">=", u"<", u"<=", u"=", u"<>"};
        emit(ops[tok_.op]);
        advance();
        expression();
        return;
      }
      case K::Between:
        emit(u" BETWEEN ");
        advance();
        between_rest();
        return;
      case K::Like:
        emit(u" LIKE ");
        advance();
        like_pattern();
        return;
      case K::In:
        emit(u" IN ( ");
        advance();
        in_list();
        return;
      case K::Is:
        advance();
        if (tok_.kind == K::Null) {
          emit(u" IS NULL ");
        } else {
          expect(K::Not);
          advance();
          expect(K::Null);
          emit(u" IS NOT NULL ");
        }
        advance();
        return;
      case K::Not:
        advance();
        if (tok_.kind == K::Between) {
          emit(u" NOT BETWEEN ");
          advance();
          between_rest();
        } else if (tok_.kind == K::Like) {
          emit(u" NOT LIKE ");
          advance();
          like_pattern();
        } else if (tok_.kind == K::In) {
          emit(u" NOT IN ( ");
          advance();
          in_list();
        } else {
          syntax_error();
        }
        return;
      default:
        return;  // a bare expression, such as a flag column
    }
  }

  void between_rest() {
    expression();
    expect(K::And);
    emit(u" AND ");
    advance();
    expression();
  }

  void like_pattern() {
    d_.in_like_pattern_ = true;
    expression();
    d_.in_like_pattern_ = false;
  }

  void in_list() {
    expect(K::LParen);
    advance();
    list();
    expect(K::RParen);
    emit(u" ) ");
    advance();
  }

  // '(' SELECT list FROM tables WHERE clause ')'; the caller wrote " EXISTS ( ".
  // Plain column names inside are written as they stand.
  void sub_select() {
    Nest nest(*this);
    expect(K::LParen);
    advance();
    expect(K::Select);
    ++d_.sub_select_depth_;
    emit(u" SELECT ");
    advance();
    list();
    expect(K::From);
    emit(u" FROM ");
    advance();
    table_name();
    while (tok_.kind == K::Comma) {
      emit(u",");
      advance();
      table_name();
    }
    expect(K::Where);
    emit(u" WHERE ");
    advance();
    condition();
    expect(K::RParen);
    --d_.sub_select_depth_;
    advance();
  }

  void table_name() {
    expect(K::Identifier);
    write_name(tok_);
    advance();
    if (tok_.kind == K::Dot) {
      emit(u".");
      advance();
      expect(K::Identifier);
      write_name(tok_);
      advance();
    }
  }

  void list() {
    expression();
    while (tok_.kind == K::Comma) {
      emit(u",");
      advance();
      expression();
    }
  }

  // ------------------------------------------------------------ expressions

  void expression() {
    term();
    while (tok_.kind == K::Plus || tok_.kind == K::Minus) {
      emit(tok_.kind == K::Plus ? u" + " : u" - ");
      advance();
      term();
    }
  }

  void term() {
    unary();
    while (tok_.kind == K::Star || tok_.kind == K::Slash) {
      emit(tok_.kind == K::Star ? u" * " : u" / ");
      advance();
      unary();
    }
  }

  void unary() {
    if (tok_.kind == K::Plus || tok_.kind == K::Minus) {
      Nest nest(*this);
      emit(tok_.kind == K::Plus ? u" +" : u" -");
      advance();
      unary();
      return;
    }
    primary();
  }

  void primary() {
    switch (tok_.kind) {
      case K::LParen: {
        Nest nest(*this);
        emit(u" ( ");
        advance();
        expression();
        expect(K::RParen);
        emit(u" ) ");
        advance();
        return;
      }
      case K::String:
        write_string(tok_.text);
        advance();
        return;
      case K::DateLiteral:
        write_date(tok_.text);
        advance();
        return;
      case K::Date:
        advance();
        if (tok_.kind != K::String && tok_.kind != K::DateLiteral) syntax_error();
        emit(u" date ");
        write_date(tok_.text);
        advance();
        return;
      case K::Integer:
        write_integer(tok_.text);
        advance();
        return;
      case K::Real:
        write_real(tok_.real);
        advance();
        return;
      case K::Null:
        emit(u" NULL ");
        advance();
        return;
      case K::Star:
        emit(u"*");
        advance();
        return;
      case K::Identifier:
        name_path();
        return;
      default:
        syntax_error();
    }
  }

  // A column (one to four names) or a function call (one to three names
  // and a parenthesised, possibly empty list).
  void name_path() {
    Token parts[4];
    int count = 0;
    parts[count++] = tok_;
    advance();
    while (tok_.kind == K::Dot) {
      if (count == 4) syntax_error();
      advance();
      expect(K::Identifier);
      parts[count++] = tok_;
      advance();
    }
    if (tok_.kind == K::LParen) {
      if (count > 3) syntax_error();
      Nest nest(*this);
      write_parts(parts, count);
      emit(u" ( ");
      advance();
      if (tok_.kind != K::RParen) list();
      expect(K::RParen);
      emit(u" ) ");
      advance();
      return;
    }
    if (count == 1 && d_.sub_select_depth_ == 0 && !d_.target_table_.empty()) {
      write_table_name(d_.target_table_);
      emit(u".");
    }
    write_parts(parts, count);
  }

  // ------------------------------------------------------------ output of tokens

  void write_parts(const Token* parts, int count) {
    for (int i = 0; i < count; ++i) {
      if (i) emit(u".");
      write_name(parts[i]);
    }
  }

  void write_name(const Token& name) {
    if (!name.quoted) {
      emit(name.text);
      return;
    }
    write_quoted(name.text);
  }

  void write_quoted(std::u16string_view text) {
    const char16_t close = d_.quote_close_;
    out_.push_back(d_.quote_open_);
    for (char16_t c : text) {
      if (c == close) {
        // Only a quote that is written doubled can stand inside the name.
        if (close != u'"' && close != u'\'' && close != u'`') error("Invalid name");
        out_.push_back(c);
      }
      out_.push_back(c);
    }
    out_.push_back(close);
  }

  // The target table's name: quoted when it is no plain word or is a keyword.
  void write_table_name(std::u16string_view name) {
    bool plain = !name.empty() && !(name[0] >= u'0' && name[0] <= u'9');
    for (char16_t c : name)
      if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
            c >= 0x80))
        plain = false;
    if (plain) {
      static constexpr std::u16string_view keywords[] = {u"LIKE", u"AND",    u"OR",     u"NULL", u"IS",
                                                         u"IN",   u"NOT",    u"BETWEEN", u"SELECT", u"EXISTS",
                                                         u"FROM", u"WHERE",  u"DATE"};
      for (auto k : keywords) {
        if (k.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < k.size() && same; ++i) {
          char16_t c = name[i];
          if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
          same = c == k[i];
        }
        if (same) plain = false;
      }
    }
    if (plain)
      emit(name);
    else
      write_quoted(name);
  }

  void write_string(std::u16string_view text) {
    out_.push_back(u'\'');
    const bool pattern = d_.in_like_pattern_;
    for (char16_t c : text) {
      if (pattern) {
        if (c == d_.many_find_)
          c = d_.many_write_;
        else if (c == d_.one_find_)
          c = d_.one_write_;
      }
      if (c == u'\'') out_.push_back(c);
      out_.push_back(c);
    }
    out_.push_back(u'\'');
  }

  // The text between delimiters; one inside is written doubled (only the
  // single quote can stand doubled).
  void write_date(std::u16string_view text) {
    const char16_t delimiter = d_.date_write_;
    out_.push_back(delimiter);
    std::size_t from = 0;  // the first unit not yet written
    for (std::size_t at = 0; (at = orvane::scan::find_any(text.data(), text.size(), at, delimiter)) < text.size();
         ++at) {
      if (delimiter != u'\'') error("Invalid date literal");
      out_.append(text.substr(from, at + 1 - from));
      from = at;  // the delimiter goes out a second time, with what follows it
    }
    out_.append(text.substr(from));
    out_.push_back(delimiter);
  }

  // The digits without leading zeros: exact for every length.
  void write_integer(std::u16string_view digits) {
    std::size_t first = 0;
    while (first + 1 < digits.size() && digits[first] == u'0') ++first;
    emit(digits.substr(first));
  }

  // "%g" when that reads back as the same double, else the fewest further
  // significant digits that do (at most 17 are ever needed).
  void write_real(double value) {
    char buffer[64];
    for (int precision = 6; precision <= 17; ++precision) {
      const auto r = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, precision);
      double back = 0;
      std::from_chars(buffer, r.ptr, back);
      if (back == value || precision == 17) {
        for (const char* p = buffer; p != r.ptr; ++p) out_.push_back(static_cast<char16_t>(*p));
        return;
      }
    }
  }

  SQLWhereParserDriver& d_;
  std::u16string& out_;
  Token tok_;
  int depth_ = 0;
};

}  // namespace drav::core::SQLWhere

namespace drav::core {

bool SQLWhereParserDriver::run() {
  output_.clear();
  in_like_pattern_ = false;
  sub_select_depth_ = 0;
  error_.clear();
  error_position_ = 0;
  position_ = 0;
  if (pool_.size() > 1) pool_.resize(1);  // the first block serves again
  pool_used_ = 0;
  SQLWhere::SQLWhere_parser parser(*this);
  return parser.parse() == 0;
}

}  // namespace drav::core
