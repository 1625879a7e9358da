// Syntax tree of a where clause. AND, OR and chains of + - * / are n-ary so
// that a clause of thousands of terms joined by OR stays a flat node and
// neither the parser nor the writer recurses once per term.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lexer.h"

namespace orvane::gdb::where::detail {

enum class NodeKind {
  Or,        // kids
  And,       // kids
  Not,       // kids[0]
  Compare,   // kids[0] op kids[1]
  Between,   // kids[0] [NOT] BETWEEN kids[1] AND kids[2]
  InList,    // kids[0] [NOT] IN (kids[1..])
  InSelect,  // kids[0] [NOT] IN (select)
  Like,      // kids[0] [NOT] LIKE kids[1] [ESCAPE text]
  IsNull,    // kids[0] IS [NOT] NULL
  Exists,    // EXISTS (select)
  Arith,     // kids[0] ops[0] kids[1] ops[1] kids[2] ...
  Negate,    // -kids[0]
  Column,    // parts
  String,    // text
  Integer,   // integer
  Real,      // real
  Null,
  HashDate,  // text: #...#
  DateWord,  // text: DATE '...' or DATE #...#
  ToDate,    // text, format
  Call,      // text: UPPER or LOWER; kids[0]
};

struct Select;

struct Node {
  NodeKind kind;
  std::size_t pos = 0;
  bool negated = false;  // NOT BETWEEN, NOT IN, NOT LIKE, IS NOT NULL
  CompareOp op = CompareOp::Eq;
  std::string text;      // literal text, function name, ESCAPE character
  std::string format;    // TO_DATE format; for DateWord "#" when written with #
  bool has_escape = false;
  std::size_t escape_pos = 0;
  std::int64_t integer = 0;
  double real = 0;
  std::vector<std::string> parts;  // column name parts
  std::vector<char> ops;           // Arith: '+', '-', '*', '/'
  std::vector<std::unique_ptr<Node>> kids;
  std::unique_ptr<Select> select;

  Node(NodeKind k, std::size_t p) : kind(k), pos(p) {}
};
using NodePtr = std::unique_ptr<Node>;

struct TableName {
  std::string name;  // parts joined by '.'
  std::size_t pos = 0;
};

struct Select {
  std::size_t pos = 0;
  bool star = false;
  std::vector<NodePtr> items;
  std::vector<TableName> from;
  NodePtr where;  // may be null
};

bool is_condition(const Node& n);
bool is_literal(const Node& n);

}  // namespace orvane::gdb::where::detail
