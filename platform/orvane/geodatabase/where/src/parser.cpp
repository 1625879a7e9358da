// Recursive-descent parser of where clauses (see parser.h).
//
// Precedence, loosest first: OR, AND, NOT, predicates (comparison, BETWEEN,
// IN, LIKE, IS NULL, EXISTS), + and -, * and /, unary - and +. Comparisons do
// not chain. A parenthesis may hold a condition or a value; where a value is
// needed a condition is refused, so "(A + B) = C" and "(A = 1) OR B = 2" both
// read as meant while "(A = 1) + 2" does not.
#include "parser.h"

#include <limits>

#include "text.h"

namespace orvane::gdb::where::detail {

// Turns the token list into a tree of Nodes, with one method for each level of precedence calling
// the next tighter one. parse() builds a Parser and runs clause(), which goes down through
// condition(), conjunction(), negation(), predicate(), additive(), multiplicative() and unary() to
// primary(), where a parenthesis leads back to condition(). The methods share the token list, the
// cursor i_ and the nesting count depth_. Since conditions and values come back as the same Node
// type, is_condition() tells them apart, and require_value() uses it where an operand must be a
// value.
bool is_condition(const Node& n) {
  switch (n.kind) {
    case NodeKind::Or:
    case NodeKind::And:
    case NodeKind::Not:
    case NodeKind::Compare:
    case NodeKind::Between:
    case NodeKind::InList:
    case NodeKind::InSelect:
    case NodeKind::Like:
    case NodeKind::IsNull:
    case NodeKind::Exists: return true;
    default: return false;
  }
}

// Nodes of these kinds are bound as parameters by the writer, whose literal() must handle each
// kind listed here. A signed number counts too, since unary() folds -5 into one Integer node.
bool is_literal(const Node& n) {
  switch (n.kind) {
    case NodeKind::String:
    case NodeKind::Integer:
    case NodeKind::Real:
    case NodeKind::Null:
    case NodeKind::HashDate:
    case NodeKind::DateWord:
    case NodeKind::ToDate: return true;
    default: return false;
  }
}

namespace {

// Bounds the recursion of the parser, and with it the depth of the tree the writer walks: 200
// nested parentheses pass, the 201st throws. Long AND or OR chains are loops and do not count.
constexpr int max_depth = 200;

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

  NodePtr clause() {
    NodePtr n = condition();
    // Anything left over is an error, so A = 1 B = 2 fails at B.
    if (peek().kind != Tok::End)
      throw Failure{peek().pos, "unexpected " + describe(peek()) + " after the end of the condition"};
    return n;
  }

 private:
  const Token& peek(std::size_t ahead = 0) const {
    const std::size_t k = i_ + ahead;
    // Past the end this stays on the End token, so looking ahead needs no bounds check by the
    // caller.
    return k < t_.size() ? t_[k] : t_.back();
  }
  bool at(Tok k) const { return peek().kind == k; }
  const Token& take() {
    const Token& t = t_[i_];
    // The cursor stops at the End token. The returned reference stays valid during the parse
    // because t_ does not change after construction; callers keep it across further takes.
    if (i_ + 1 < t_.size()) ++i_;
    return t;
  }
  const Token& expect(Tok k, const char* what) {
    if (!at(k)) throw Failure{peek().pos, std::string("expected ") + what + ", found " + describe(peek())};
    return take();
  }

  struct Deeper {
    explicit Deeper(Parser& p, std::size_t pos) : p_(p) {
      if (++p_.depth_ > max_depth) throw Failure{pos, "the clause is nested too deeply"};
    }
    ~Deeper() { --p_.depth_; }
    Parser& p_;
  };

  static void require_value(const Node& n) {
    if (is_condition(n)) throw Failure{n.pos, "a condition cannot be used as a value"};
  }

  NodePtr condition() { return chain(Tok::Or, NodeKind::Or, &Parser::conjunction); }
  NodePtr conjunction() { return chain(Tok::And, NodeKind::And, &Parser::negation); }

  // Builds one flat node for a run of the same operator: A OR B OR C gives an Or with three kids.
  // A lone operand is returned as it is, so Or and And nodes have at least two kids.
  NodePtr chain(Tok op, NodeKind kind, NodePtr (Parser::*operand)()) {
    NodePtr first = (this->*operand)();
    if (!at(op)) return first;
    auto n = std::make_unique<Node>(kind, first->pos);
    n->kids.push_back(std::move(first));
    while (at(op)) {
      take();
      n->kids.push_back((this->*operand)());
    }
    return n;
  }

  NodePtr negation() {
    if (!at(Tok::Not)) return predicate();
    const Token& t = take();
    Deeper d(*this, t.pos);
    auto n = std::make_unique<Node>(NodeKind::Not, t.pos);
    // Calls itself, so NOT NOT A nests, and reaches predicate() for the rest: NOT A = 1 is NOT (A
    // = 1).
    n->kids.push_back(negation());
    return n;
  }

  NodePtr predicate() {
    // EXISTS comes first because it has no left operand. NOT EXISTS is read by negation(), so an
    // Exists node is not marked as negated here.
    if (at(Tok::Exists)) {
      const Token& t = take();
      auto n = std::make_unique<Node>(NodeKind::Exists, t.pos);
      n->select = parenthesised_select();
      no_chain();
      return n;
    }
    NodePtr left = additive();
    NodePtr n;
    bool negated = false;
    if (at(Tok::Not)) {
      if (peek(1).kind != Tok::Between && peek(1).kind != Tok::In && peek(1).kind != Tok::Like)
        throw Failure{peek().pos, "expected BETWEEN, IN or LIKE after NOT"};
      take();
      negated = true;
    }
    switch (peek().kind) {
      case Tok::Compare: {
        const Token& t = take();
        n = std::make_unique<Node>(NodeKind::Compare, left->pos);
        n->op = t.op;
        require_value(*left);
        n->kids.push_back(std::move(left));
        n->kids.push_back(value());
        break;
      }
      case Tok::Between: {
        take();
        n = std::make_unique<Node>(NodeKind::Between, left->pos);
        require_value(*left);
        n->kids.push_back(std::move(left));
        n->kids.push_back(value());
        // value() reads arithmetic only and stops at AND, so this one belongs to BETWEEN; in A
        // BETWEEN 1 AND 2 AND B = 3 the second AND is left for conjunction().
        expect(Tok::And, "AND of BETWEEN");
        n->kids.push_back(value());
        break;
      }
      case Tok::In: n = in(std::move(left)); break;
      case Tok::Like: {
        take();
        n = std::make_unique<Node>(NodeKind::Like, left->pos);
        require_value(*left);
        n->kids.push_back(std::move(left));
        n->kids.push_back(value());
        if (at(Tok::Name) && equals_ignore_case(peek().text, "ESCAPE")) {
          take();
          const Token& e = expect(Tok::String, "the ESCAPE character in quotes");
          std::size_t k = 0;
          // Decodes one code point and checks that nothing follows: 'é' passes with its two bytes,
          // '!!' does not.
          if (e.text.empty() || (next_code_point(e.text, k), k != e.text.size()))
            throw Failure{e.pos, "ESCAPE needs exactly one character"};
          n->has_escape = true;
          n->escape_pos = e.pos;
          n->text = e.text;
        }
        break;
      }
      case Tok::Is: {
        take();
        n = std::make_unique<Node>(NodeKind::IsNull, left->pos);
        if (at(Tok::Not)) {
          take();
          negated = true;
        }
        expect(Tok::Null, "NULL after IS");
        require_value(*left);
        n->kids.push_back(std::move(left));
        break;
      }
      default:
        return left;  // a bare value (a flag column) or a parenthesised condition
    }
    // Covers the node from in() too. A NOT before the operator and the one of IS NOT cannot both
    // occur, as the first must be followed by BETWEEN, IN or LIKE.
    n->negated = negated;
    no_chain();
    return n;
  }

  // Called after a finished predicate: A < B < C fails at the second sign instead of comparing a
  // truth value with C.
  void no_chain() {
    switch (peek().kind) {
      case Tok::Compare:
      case Tok::Between:
      case Tok::In:
      case Tok::Like:
      case Tok::Is: throw Failure{peek().pos, "comparisons cannot be chained"};
      default: return;
    }
  }

  NodePtr in(NodePtr left) {
    require_value(*left);
    take();  // IN
    const Token& open = expect(Tok::LParen, "'(' after IN");
    if (at(Tok::Select)) {
      auto n = std::make_unique<Node>(NodeKind::InSelect, left->pos);
      n->kids.push_back(std::move(left));
      Deeper d(*this, open.pos);
      n->select = select();
      // A star is refused outright, since the parser does not know how many columns it stands for.
      if (n->select->star || n->select->items.size() != 1)
        throw Failure{n->select->pos, "the sub-select of IN must select exactly one column"};
      expect(Tok::RParen, "')'");
      return n;
    }
    auto n = std::make_unique<Node>(NodeKind::InList, left->pos);
    n->kids.push_back(std::move(left));
    // IN () is accepted; the node then holds only the subject.
    if (at(Tok::RParen)) {
      take();
      return n;
    }
    for (;;) {
      n->kids.push_back(value());
      if (at(Tok::Comma)) {
        take();
        continue;
      }
      expect(Tok::RParen, "',' or ')' in the IN list");
      return n;
    }
  }

  std::unique_ptr<Select> parenthesised_select() {
    const Token& open = expect(Tok::LParen, "'(' after EXISTS");
    Deeper d(*this, open.pos);
    auto s = select();
    expect(Tok::RParen, "')'");
    return s;
  }

  std::unique_ptr<Select> select() {
    auto s = std::make_unique<Select>();
    s->pos = expect(Tok::Select, "SELECT").pos;
    if (at(Tok::Star)) {
      take();
      s->star = true;
    } else {
      for (;;) {
        s->items.push_back(value());
        if (!at(Tok::Comma)) break;
        take();
      }
    }
    expect(Tok::From, "FROM");
    for (;;) {
      TableName t;
      t.pos = peek().pos;
      t.name = name_part();
      if (at(Tok::Dot)) {
        take();
        // Quotes are gone by now: "S"."T" and S.T give the same name.
        t.name += "." + name_part();
      }
      s->from.push_back(std::move(t));
      if (!at(Tok::Comma)) break;
      take();
    }
    if (at(Tok::Where)) {
      take();
      s->where = condition();
    }
    return s;
  }

  std::string name_part() {
    if (!at(Tok::Name) && !at(Tok::QuotedName))
      throw Failure{peek().pos, "expected a name, found " + describe(peek())};
    return take().text;
  }

  NodePtr value() {
    NodePtr n = additive();
    require_value(*n);
    return n;
  }

  NodePtr additive() { return arith({'+', '-'}, &Parser::multiplicative); }
  NodePtr multiplicative() { return arith({'*', '/'}, &Parser::unary); }

  static char op_of(const Token& t) {
    switch (t.kind) {
      case Tok::Plus: return '+';
      case Tok::Minus: return '-';
      case Tok::Star: return '*';
      case Tok::Slash: return '/';
      default: return 0;
    }
  }

  // Keeps one level of precedence in one node, with one operator fewer than kids: A - B + C gives
  // kids A, B, C and ops - and +, read from left to right. The writer tells the level from ops[0].
  NodePtr arith(std::initializer_list<char> ops, NodePtr (Parser::*operand)()) {
    NodePtr first = (this->*operand)();
    auto matches = [&] {
      const char c = op_of(peek());
      for (char o : ops)
        if (c == o) return true;
      return false;
    };
    if (!matches()) return first;
    require_value(*first);
    auto n = std::make_unique<Node>(NodeKind::Arith, first->pos);
    n->kids.push_back(std::move(first));
    while (matches()) {
      n->ops.push_back(op_of(take()));
      NodePtr k = (this->*operand)();
      require_value(*k);
      n->kids.push_back(std::move(k));
    }
    return n;
  }

  NodePtr unary() {
    if (!at(Tok::Minus) && !at(Tok::Plus)) return primary();
    const Token& t = take();
    const bool minus = t.kind == Tok::Minus;
    Deeper d(*this, t.pos);
    NodePtr operand = unary();
    require_value(*operand);
    if (!minus) return operand;
    // Folding keeps -5 a literal, which the writer needs to bind it as one value and to pack it in
    // long IN lists. The smallest integer is left out because its negation does not fit 64 bits.
    if (operand->kind == NodeKind::Integer &&
        operand->integer != std::numeric_limits<std::int64_t>::min()) {
      operand->integer = -operand->integer;
      operand->pos = t.pos;
      return operand;
    }
    if (operand->kind == NodeKind::Real) {
      operand->real = -operand->real;
      operand->pos = t.pos;
      return operand;
    }
    auto n = std::make_unique<Node>(NodeKind::Negate, t.pos);
    n->kids.push_back(std::move(operand));
    return n;
  }

  NodePtr primary() {
    const Token& t = peek();
    switch (t.kind) {
      case Tok::LParen: {
        take();
        if (at(Tok::Select))
          throw Failure{peek().pos, "a sub-select may only follow EXISTS or IN"};
        Deeper d(*this, t.pos);
        NodePtr inner = condition();
        expect(Tok::RParen, "')'");
        // The parentheses leave no trace in the tree; the writer adds its own where the grouping
        // needs them.
        return inner;
      }
      case Tok::String: return literal(NodeKind::String);
      case Tok::HashDate: return literal(NodeKind::HashDate);
      case Tok::Null: return literal(NodeKind::Null);
      case Tok::Integer: {
        auto n = std::make_unique<Node>(NodeKind::Integer, t.pos);
        n->integer = take().integer;
        return n;
      }
      case Tok::Real: {
        auto n = std::make_unique<Node>(NodeKind::Real, t.pos);
        n->real = take().real;
        return n;
      }
      case Tok::Name:
        // DATE is a keyword only right before a literal, so DATE = 5 reads a column.
        if (equals_ignore_case(t.text, "DATE") &&
            (peek(1).kind == Tok::String || peek(1).kind == Tok::HashDate)) {
          take();
          auto n = std::make_unique<Node>(NodeKind::DateWord, t.pos);
          // Marks the # form for the writer, which picks the date reader by it.
          if (peek().kind == Tok::HashDate) n->format = "#";
          n->text = take().text;
          return n;
        }
        if (peek(1).kind == Tok::LParen) return call();
        return column();
      case Tok::QuotedName: return column();
      case Tok::Star:
        throw Failure{t.pos, "'*' may only stand for the columns of a sub-select"};
      default:
        throw Failure{t.pos, "expected a value, found " + describe(t)};
    }
  }

  NodePtr literal(NodeKind kind) {
    const Token& t = take();
    auto n = std::make_unique<Node>(kind, t.pos);
    n->text = t.text;
    return n;
  }

  NodePtr column() {
    auto n = std::make_unique<Node>(NodeKind::Column, peek().pos);
    n->parts.push_back(take().text);
    while (at(Tok::Dot)) {
      take();
      if (at(Tok::Star)) throw Failure{peek().pos, "'T.*' is not a column"};
      n->parts.push_back(name_part());
    }
    // Reached by a quoted or dotted name before a parenthesis, since primary() sends plain ones to
    // call().
    if (at(Tok::LParen)) {
      std::string name = n->parts.front();
      for (std::size_t k = 1; k < n->parts.size(); ++k) name += "." + n->parts[k];
      throw Failure{n->pos, "unknown function '" + name + "'"};
    }
    return n;
  }

  NodePtr call() {
    const Token& name = take();
    Deeper d(*this, name.pos);
    take();  // (
    if (equals_ignore_case(name.text, "TO_DATE")) {
      auto n = std::make_unique<Node>(NodeKind::ToDate, name.pos);
      // Both arguments must be quoted texts; whether they make a date is found out in the writer.
      n->text = expect(Tok::String, "the date text of TO_DATE in quotes").text;
      expect(Tok::Comma, "',' in TO_DATE");
      n->format = expect(Tok::String, "the format of TO_DATE in quotes").text;
      expect(Tok::RParen, "')' after TO_DATE");
      return n;
    }
    // The writer puts this text into the SQL as it is, so it must come from the fixed names here
    // and not from the clause.
    std::string canonical;
    if (equals_ignore_case(name.text, "UPPER")) canonical = "UPPER";
    else if (equals_ignore_case(name.text, "LOWER")) canonical = "LOWER";
    else throw Failure{name.pos, "unknown function '" + name.text + "'"};
    auto n = std::make_unique<Node>(NodeKind::Call, name.pos);
    n->text = canonical;
    if (at(Tok::RParen)) throw Failure{peek().pos, canonical + " takes one argument"};
    n->kids.push_back(value());
    if (!at(Tok::RParen)) throw Failure{peek().pos, canonical + " takes one argument"};
    take();
    return n;
  }

  std::vector<Token> t_;
  std::size_t i_ = 0;
  int depth_ = 0;
};

}  // namespace

NodePtr parse(std::vector<Token> tokens) { return Parser(std::move(tokens)).clause(); }

}  // namespace orvane::gdb::where::detail
