// The where-clause parser of SQL statements: reads the condition of a where
// clause (without the keyword WHERE) and writes it again in one normal form
// for one target table and one SQL dialect.
//
//   SQLWhereParserDriver driver;
//   driver.set_input(u"NAME = 'Main' AND WIDTH > 3");
//   driver.set_target_table_name(u"ROADS");
//   driver.set_many_wildcard(u'*', u'%');
//   driver.set_one_wildcard(u'?', u'_');
//   if (driver.run()) use(driver.output());   // ROADS.NAME='Main' AND ROADS.WIDTH>3
//
// What the normal form does:
//   - column names without a qualifier get the target table's name in front
//     (outside sub-selects; inside one they stay as written);
//   - keywords are written in upper case with fixed spacing, operators
//     without blanks around comparisons;
//   - LIKE patterns get the dialect's wildcards (find unit -> write unit),
//     only in the string literals of the pattern;
//   - date literals get the dialect's delimiters;
//   - numbers are written so that they read back as the same value: integers
//     as their digits, reals in the shortest "%g"-style text that reads back
//     exactly (123.4567 stays 123.4567, 1e5 becomes 100000);
//   - string literals keep apostrophes as doubled quotes ('O''Brien');
//   - a name the input quoted ("MY FIELD", [MY FIELD]) stays quoted, with
//     the dialect's identifier quotes (set_identifier_quotes).
// Anything the grammar does not know fails the run; the output is then not
// to be used. Nothing of the input is ever copied to the output except
// through a token the grammar accepted.
//
// Accepted language (keywords in any letter case):
//   clause     := condition
//   condition  := condition OR condition | condition AND condition
//               | NOT condition | '(' condition ')' | predicate
//   predicate  := expr COMPARISON expr              (= <> < <= > >=)
//               | expr [NOT] BETWEEN expr AND expr | expr [NOT] LIKE expr
//               | expr [NOT] IN '(' list ')'        | expr IS [NOT] NULL
//               | EXISTS '(' SELECT list FROM tables WHERE clause ')'
//               | expr
//   list       := expr {',' expr}
//   expr       := expr ('+'|'-'|'*'|'/') expr | ('+'|'-') expr
//               | '(' expr ')' | literal | column | function '(' [list] ')'
//   literal    := 'text' | #date# | DATE 'text' | DATE #text# | 12 | 1.5
//               | 1.5e3 | .5 | NULL
//   column     := '*' | name {'.' name} (at most four parts)
//   function   := name {'.' name}       (at most three parts)
//   tables     := table {',' table}     table := name ['.' name]
//   name       := word | "quoted" | [bracketed]
// Precedence: OR < AND < NOT; '+' '-' < '*' '/' < unary '+' '-'; binary
// operators group from the left; comparisons do not chain. A '(' where a
// condition may begin always opens a parenthesised condition, so
// "(A + B) = C" is refused while "C = (A + B)" and "(A = 1) OR B = 2" are
// accepted. Nesting deeper than max_nesting levels is refused.
//
// What this parser shares with the geodatabase's where-clause translator
// (orvane/geodatabase/where.h), which parses the same kind of condition,
// and why the rest is its own:
//   - the lexer is one (orvane/geodatabase/where_lexer.h): names plain,
//     quoted and bracketed, strings with doubled quotes, numbers, date
//     literals, operators and keywords are read by the same code, this
//     parser on its UTF-16 text as it stands, the translator on UTF-8. The
//     lexer's two options are the two places where the readings differ
//     ("]]" in brackets, a line feed in quotes; reasons in that header);
//   - the grammars differ where their callers differ: the translator also
//     reads "!=", LIKE ... ESCAPE, IN with a sub-select, "IN ()" and
//     "(A + B) = C", and knows the functions it can translate; this parser
//     accepts any function name and column names of up to four parts,
//     since it only rewrites them, and refuses what the statement's
//     dialects cannot all read back;
//   - there is no tree here to share: this parser writes its output while
//     it reads, in one pass that allocates nothing per token or per node,
//     because statements rewrite every clause they are given; the
//     translator builds a tree first, because its writer resolves every
//     name against the stored schema and checks every value's type before
//     a byte of SQL is final, and it reports its errors by name and
//     position with what it found;
//   - the two write different things: this parser writes the clause again
//     as text for another workspace's dialect (names as written, qualified;
//     literals as text; the dialect's wildcards, date delimiters and
//     identifier quotes), the translator writes SQLite or PostgreSQL SQL in
//     which every literal becomes a bound parameter.
//
// Threading: a driver belongs to one thread; drivers share nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace drav::core {

namespace SQLWhere {
class SQLWhere_parser;
}

class SQLWhereParserDriver {
 public:
  // Code units a token text may hold; longer texts fail with "String too long".
  static constexpr std::size_t max_text_length = 8190;
  // Parentheses, NOT, unary signs, function calls and sub-selects nested
  // deeper than this fail with "Nesting too deep".
  static constexpr int max_nesting = 256;

  SQLWhereParserDriver();
  virtual ~SQLWhereParserDriver();
  SQLWhereParserDriver(const SQLWhereParserDriver&) = delete;
  SQLWhereParserDriver& operator=(const SQLWhereParserDriver&) = delete;

  // Stores the text and puts the wildcard pairs, the date delimiters and
  // the identifier quotes back to their initial values.
  void set_input(std::u16string_view text);
  // The same, taking the text's own buffer.
  void take_input(std::u16string&& text);
  // Written in front of unqualified column names; when empty, such names
  // are written alone.
  void set_target_table_name(std::u16string_view name);
  // Wildcards of LIKE patterns: every `find` unit in a string literal of a
  // pattern is written as `write`. Initially '%' -> '%' and '_' -> '_'.
  void set_many_wildcard(char16_t find, char16_t write);
  void set_one_wildcard(char16_t find, char16_t write);
  // The unit that opens and closes a date literal in the input, and the one
  // written around every date text. Initially both the single quote (every
  // quoted text is then a string literal).
  void set_date_delimiters(char16_t read, char16_t write);
  // Quotes written around names that the input quoted. Initially '"' '"'.
  void set_identifier_quotes(char16_t open, char16_t close);

  // Parses the input once. True when the whole input was accepted; the
  // rewritten condition is then output(). False on the first error, whose
  // message is error_message(): "syntax error", "Missing quote",
  // "Missing #", "String too long", "Invalid number", "Nesting too deep".
  bool run();

  const std::u16string& output() const noexcept { return output_; }
  // Exchanges the output with `buffer`: given before run(), the run writes
  // into the caller's buffer (and its capacity); given after, hands the
  // output over without a copy.
  void swap_output(std::u16string& buffer) noexcept { output_.swap(buffer); }
  const std::string& error_message() const noexcept { return error_; }
  // Offset (code units) in the input where the failing token starts.
  std::size_t error_position() const noexcept { return error_position_; }

 private:
  friend class SQLWhere::SQLWhere_parser;

  enum class TokenKind : std::uint8_t {
    End, Error, Unknown,
    Dot, Comma, LParen, RParen, Star, Plus, Minus, Slash, Comparison,
    Integer, Real, String, DateLiteral, Identifier,
    Like, And, Or, Null, Is, In, Not, Between, Select, Exists, From, Where, Date,
  };
  struct Token {
    TokenKind kind = TokenKind::End;
    std::uint8_t op = 0;        // Comparison: 0 ">", 1 ">=", 2 "<", 3 "<=", 4 "=", 5 "<>"
    bool quoted = false;        // Identifier: the input quoted it
    std::u16string_view text;   // Identifier, String, DateLiteral (pool); Integer (digits)
    double real = 0;            // Real
    std::size_t position = 0;
  };

  // Next token of the input (the shared lexer). Errors give
  // TokenKind::Error with the message set.
  Token next_token();
  // Copies a text into the string pool; null when it does not fit.
  const char16_t* pool_store(std::u16string_view text, std::size_t& length);
  void fail(std::string message, std::size_t position);
  void reset_settings();

  // Input and lexer state.
  std::u16string input_;
  std::size_t position_ = 0;
  std::u16string token_text_;  // a text with doubled quotes, folded

  // String pool: blocks of pool_block units; a text of n units takes n + 2.
  static constexpr std::size_t pool_block = 8192;
  std::vector<std::unique_ptr<char16_t[]>> pool_;
  std::size_t pool_used_ = 0;

  // Settings.
  std::u16string target_table_;
  char16_t many_find_ = u'%', many_write_ = u'%';
  char16_t one_find_ = u'_', one_write_ = u'_';
  char16_t date_read_ = u'\'', date_write_ = u'\'';
  char16_t quote_open_ = u'"', quote_close_ = u'"';

  // Run state.
  std::u16string output_;
  bool in_like_pattern_ = false;
  int sub_select_depth_ = 0;
  std::string error_;
  std::size_t error_position_ = 0;
};

}  // namespace drav::core
