// Writer of where-clause trees as SQLite or PostgreSQL SQL (see writer.h).
//
// Text is appended in reading order and parameters are pushed at the moment
// their `?` (or `$n`) is appended, so the two always correspond. Parentheses are
// written where SQLite's precedence would otherwise group differently from
// the tree; the precedence of everything the grammar accepts matches SQLite's
// once comparisons do not chain.
#include "writer.h"

#include "orvane/geodatabase/where_postgres.h"

#include <cstdio>
#include <deque>

#include "dates.h"
#include "text.h"

namespace orvane::gdb::where::detail {
namespace {

// Walks the parsed tree and appends the SQL of the chosen dialect while collecting the bound
// values. any() writes conditions and value() writes values; they share the output text, the
// parameter list and the chain of Scopes in which resolve() looks up columns. Before a comparison
// is written, kind() tells whether one side is a date, so that a quoted text on the other side is
// checked and bound as one. select() opens a new Scope for each sub-select and gives its tables
// aliases. Literals reach the SQL only as parameters.
enum class Kind { Unknown, Number, Text, Date, Null, Spatial, Condition };

// Types not listed count as text, so a further number or date type needs a case here.
Kind kind_of_field(FieldType t) {
  switch (t) {
    case FieldType::SmallInteger:
    case FieldType::Integer:
    case FieldType::Single:
    case FieldType::Double:
    case FieldType::OID: return Kind::Number;
    case FieldType::Date: return Kind::Date;
    case FieldType::Geometry:
    case FieldType::Blob:
    case FieldType::Raster: return Kind::Spatial;
    default: return Kind::Text;
  }
}

const char* type_name(FieldType t) {
  switch (t) {
    case FieldType::Geometry: return "geometry";
    case FieldType::Blob: return "blob";
    case FieldType::Raster: return "raster";
    default: return "this";
  }
}

// Writes a quoted identifier with inner quotes doubled: a"b becomes "a""b".
void quote(std::string& out, std::string_view name) {
  out.push_back('"');
  for (char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

// One table whose columns can be named: the names a qualifier may use, the prefix written before
// its columns (empty for none) and a borrowed pointer to the field lookup, which belongs to the
// Options or to kept_.
struct ScopeTable {
  std::vector<std::string> names;
  std::string sql_name;
  const FieldResolver* fields;
};

// The tables of one SELECT level, linked to the level around it. Scopes of sub-selects live on the
// stack of select(), so the parent outlives the child.
struct Scope {
  std::vector<ScopeTable> tables;
  const Scope* parent = nullptr;
};

struct Resolved {
  std::string column;
  const ScopeTable* table;
  FieldType type;
};

struct Ctx {
  bool date = false;           // a quoted text here is a date
  bool allow_spatial = false;  // geometry, blob and raster fields may stand here
};

std::string joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string s;
  for (std::size_t k = 0; k < count; ++k) {
    if (k) s.push_back('.');
    s += parts[k];
  }
  return s;
}

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

// An item of a PostgreSQL array literal: texts in double quotes with '"'
// and '\\' escaped, NULL unquoted.
void append_array_item(std::string& out, const Value& v) {
  if (std::holds_alternative<std::monostate>(v)) {
    out += "NULL";
  } else if (const auto* s = std::get_if<std::string>(&v)) {
    // The quotes are written even for simple texts, so that the text NULL, an empty text or one
    // with a comma stays a single text item.
    out.push_back('"');
    for (char c : *s) {
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    out.push_back('"');
  } else {
    out += *parameter_text(v);
  }
}

void append_json(std::string& out, const Value& v) {
  if (std::holds_alternative<std::monostate>(v)) {
    out += "null";
  } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
    out += std::to_string(*i);
  } else if (const auto* d = std::get_if<double>(&v)) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", *d);
    std::string s = buf;
    // Keep it a real when it reads back: 1.0 must not come back as integer 1.
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    out += s;
  } else {
    append_json_string(out, std::get<std::string>(v));
  }
}

class Writer {
 public:
  Writer(const Options& options, std::string& sql, std::vector<Value>& params)
      : o_(options), out_(sql), params_(params) {
    for (const auto& s : options.sources)
      outer_.tables.push_back({s.names, s.sql_name, &s.fields});
  }

  void clause(const Node& n) { any(n, outer_, 0); }

 private:
  // The marker of the parameter just added.
  void placeholder() {
    if (o_.dialect == Dialect::sqlite) {
      out_ += '?';
      return;
    }
    // The value must already be pushed: with first_parameter 3, the first value gives $3 and the
    // next one $4.
    out_ += '$';
    out_ += std::to_string(o_.first_parameter - 1 + params_.size());
  }

  // --- names --------------------------------------------------------------

  Resolved resolve(const Node& n, const Scope& scope, int level) const {
    const std::string& name = n.parts.back();
    if (n.parts.size() == 1) {
      // Counts down with each step outwards; at != level then means that the column was found in
      // an enclosing SELECT.
      int at = level;
      // The innermost scope that knows the field wins. Two tables of the same scope that both know
      // it are ambiguous, but an outer one is simply hidden.
      for (const Scope* s = &scope; s; s = s->parent, --at) {
        const ScopeTable* hit = nullptr;
        Field found;
        for (const auto& t : s->tables) {
          if (!t.fields || !*t.fields) continue;
          Field f = (*t.fields)(name);
          if (!f.exists) continue;
          if (hit) throw Failure{n.pos, "ambiguous field '" + name + "'"};
          hit = &t;
          found = std::move(f);
        }
        if (hit) return finish(n, hit, std::move(found), at != level);
      }
      throw Failure{n.pos, "unknown field '" + name + "'"};
    }
    const std::string qualifier = joined(n.parts, n.parts.size() - 1);
    int at = level;
    for (const Scope* s = &scope; s; s = s->parent, --at) {
      for (const auto& t : s->tables) {
        bool match = false;
        for (const auto& nm : t.names) match = match || equals_ignore_case(nm, qualifier);
        if (!match) continue;
        Field f = t.fields && *t.fields ? (*t.fields)(name) : Field{};
        // Once a table matches the qualifier, the search does not go on outwards, even if the
        // field is missing.
        if (!f.exists) throw Failure{n.pos, "unknown field '" + qualifier + "." + name + "'"};
        return finish(n, &t, std::move(f), at != level);
      }
    }
    throw Failure{n.pos, "unknown table '" + qualifier + "'"};
  }

  Resolved finish(const Node& n, const ScopeTable* t, Field f, bool from_outside) const {
    // Without a prefix the column could be taken for one of the inner tables. Sub-select tables
    // have an alias, so this concerns the tables of Options::sources.
    if (from_outside && t->sql_name.empty())
      throw Failure{n.pos, "field '" + joined(n.parts, n.parts.size()) +
                               "' of the outer table cannot be used inside a sub-select"};
    // When the lookup gives no column name, the field name as written in the clause is used.
    if (f.column.empty()) f.column = n.parts.back();
    return {std::move(f.column), t, f.type};
  }

  // Writes nothing, but resolves columns and so throws for an unknown or ambiguous field.
  Kind kind(const Node& n, const Scope& scope, int level) const {
    switch (n.kind) {
      case NodeKind::Column: return kind_of_field(resolve(n, scope, level).type);
      case NodeKind::String:
      case NodeKind::Call: return Kind::Text;
      case NodeKind::Integer:
      case NodeKind::Real:
      case NodeKind::Arith:
      case NodeKind::Negate: return Kind::Number;
      case NodeKind::Null: return Kind::Null;
      case NodeKind::HashDate:
      case NodeKind::DateWord:
      case NodeKind::ToDate: return Kind::Date;
      default: return is_condition(n) ? Kind::Condition : Kind::Unknown;
    }
  }

  // --- values -------------------------------------------------------------

  Value literal(const Node& n, Ctx ctx) const {
    switch (n.kind) {
      case NodeKind::Integer: return n.integer;
      case NodeKind::Real: return n.real;
      case NodeKind::Null: return std::monostate{};
      case NodeKind::String:
        // The same text is a date or plain text depending on what it is compared with; 'abc' next
        // to a date column is refused here.
        if (ctx.date) {
          if (auto iso = parse_iso_date(n.text)) return *iso;
          throw Failure{n.pos, "'" + n.text + "' is not a date (expected 'YYYY-MM-DD HH:MM:SS')"};
        }
        return n.text;
      case NodeKind::HashDate:
        if (auto iso = parse_hash_date(n.text)) return *iso;
        throw Failure{n.pos, "invalid date literal #" + n.text + "#"};
      case NodeKind::DateWord:
        if (auto iso = n.format == "#" ? parse_hash_date(n.text) : parse_iso_date(n.text))
          return *iso;
        throw Failure{n.pos, "invalid date literal '" + n.text + "'"};
      case NodeKind::ToDate: {
        std::string why;
        if (auto iso = parse_to_date(n.text, n.format, why)) return *iso;
        throw Failure{n.pos, "invalid TO_DATE: " + why};
      }
      default: throw Failure{n.pos, "a literal was expected"};
    }
  }

  void value(const Node& n, const Scope& scope, int level, Ctx ctx) {
    if (is_literal(n)) {
      // Pushed before placeholder(), which numbers the marker by the size of the list.
      params_.push_back(literal(n, ctx));
      placeholder();
      if (o_.dialect == Dialect::postgres) {
        // A cast fixes the type where PostgreSQL would otherwise infer it from the context; texts
        // and nulls are left to that inference.
        if (std::holds_alternative<std::int64_t>(params_.back())) out_ += "::bigint";
        if (std::holds_alternative<double>(params_.back())) out_ += "::double precision";
      }
      return;
    }
    switch (n.kind) {
      case NodeKind::Column: {
        const Resolved r = resolve(n, scope, level);
        if (kind_of_field(r.type) == Kind::Spatial && !ctx.allow_spatial)
          throw Failure{n.pos, "field '" + joined(n.parts, n.parts.size()) + "' of type " +
                                   type_name(r.type) + " can only be tested with IS NULL"};
        const bool either_form =
            o_.dates_in_either_form && o_.dialect == Dialect::sqlite && kind_of_field(r.type) == Kind::Date;
        // Brings both stored forms to one: 2020-01-02T03:04:05.000 is cut to 19 characters and the
        // T replaced, giving 2020-01-02 03:04:05, so that both compare alike as text.
        if (either_form) out_ += "replace(substr(";
        if (!r.table->sql_name.empty()) {
          quote(out_, r.table->sql_name);
          out_ += '.';
        }
        quote(out_, r.column);
        if (either_form) out_ += ", 1, 19), 'T', ' ')";
        return;
      }
      case NodeKind::Call:
        out_ += n.text;
        out_ += '(';
        value(*n.kids[0], scope, level, {});
        out_ += ')';
        return;
      case NodeKind::Negate: {
        // Two minus signs in a row would start an SQL comment, so a nested Negate is written
        // -(-"A").
        const bool wrap = n.kids[0]->kind == NodeKind::Arith || n.kids[0]->kind == NodeKind::Negate;
        out_ += wrap ? "-(" : "-";
        value(*n.kids[0], scope, level, {});
        if (wrap) out_ += ')';
        return;
      }
      case NodeKind::Arith: {
        const bool additive = n.ops[0] == '+' || n.ops[0] == '-';
        for (std::size_t k = 0; k < n.kids.size(); ++k) {
          if (k) {
            // The blanks matter: A - -B would turn into a comment without them.
            out_ += ' ';
            out_ += n.ops[k - 1];
            out_ += ' ';
          }
          const Node& kid = *n.kids[k];
          bool wrap = false;
          if (kid.kind == NodeKind::Arith) {
            const bool kid_additive = kid.ops[0] == '+' || kid.ops[0] == '-';
            // (A + B) * C needs parentheses because the kid binds looser, A - (B - C) because
            // operators of one level group from the left. A first kid of the same level, as in (A
            // - B) - C, does without.
            wrap = (kid_additive && !additive) || (k > 0 && kid_additive == additive);
          }
          if (wrap) out_ += '(';
          value(kid, scope, level, {});
          if (wrap) out_ += ')';
        }
        return;
      }
      default: any(n, scope, level); return;
    }
  }

  // --- conditions ---------------------------------------------------------

  void any(const Node& n, const Scope& scope, int level) {
    if (!is_condition(n)) {
      // A flag column standing alone: PostgreSQL wants a truth value, not a number.
      if (o_.dialect == Dialect::postgres) out_ += '(';
      value(n, scope, level, {});
      if (o_.dialect == Dialect::postgres) out_ += " <> 0)";
      return;
    }
    switch (n.kind) {
      case NodeKind::Or:
      case NodeKind::And: {
        const char* glue = n.kind == NodeKind::Or ? " OR " : " AND ";
        for (std::size_t k = 0; k < n.kids.size(); ++k) {
          if (k) out_ += glue;
          // Only OR inside AND needs parentheses: A AND (B OR C). An AND inside OR binds tighter
          // anyway.
          const bool wrap = n.kind == NodeKind::And && n.kids[k]->kind == NodeKind::Or;
          if (wrap) out_ += '(';
          any(*n.kids[k], scope, level);
          if (wrap) out_ += ')';
        }
        return;
      }
      case NodeKind::Not: {
        const Node& kid = *n.kids[0];
        // NOT binds looser than the predicates, so NOT "A" = ? needs no parentheses; over AND and
        // OR it does.
        const bool wrap = kid.kind == NodeKind::Or || kid.kind == NodeKind::And;
        out_ += wrap ? "NOT (" : "NOT ";
        any(kid, scope, level);
        if (wrap) out_ += ')';
        return;
      }
      case NodeKind::Compare: {
        static constexpr const char* ops[] = {" = ", " <> ", " < ", " <= ", " > ", " >= "};
        // Both kinds are found before anything is written, since the left side may be the text
        // that the right side makes a date, as in '2020-01-01' < D.
        const Kind left = kind(*n.kids[0], scope, level);
        const Kind right = kind(*n.kids[1], scope, level);
        std::vector<std::string> texts;
        const Node* narrowed = nocase_narrowing(n, scope, level, texts);
        // The added AND must stay together with the comparison, for instance under NOT. With one
        // text the result reads (UPPER("N") = ? AND "N" = ? COLLATE NOCASE), with two it ends in
        // "N" COLLATE NOCASE IN (?, ?)).
        if (narrowed) out_ += '(';
        value(*n.kids[0], scope, level, {right == Kind::Date, false});
        out_ += ops[static_cast<int>(n.op)];
        value(*n.kids[1], scope, level, {left == Kind::Date, false});
        if (narrowed) {
          out_ += " AND ";
          value(*narrowed, scope, level, {});
          out_ += texts.size() == 1 ? " = " : " COLLATE NOCASE IN (";
          for (std::size_t k = 0; k < texts.size(); ++k) {
            if (k) out_ += ", ";
            params_.push_back(std::move(texts[k]));
            placeholder();
          }
          out_ += texts.size() == 1 ? " COLLATE NOCASE)" : "))";
        }
        return;
      }
      case NodeKind::Between: {
        const bool subject_date = kind(*n.kids[0], scope, level) == Kind::Date;
        const bool bound_date = kind(*n.kids[1], scope, level) == Kind::Date ||
                                kind(*n.kids[2], scope, level) == Kind::Date;
        value(*n.kids[0], scope, level, {bound_date, false});
        out_ += n.negated ? " NOT BETWEEN " : " BETWEEN ";
        value(*n.kids[1], scope, level, {subject_date, false});
        out_ += " AND ";
        value(*n.kids[2], scope, level, {subject_date, false});
        return;
      }
      case NodeKind::InList: return in_list(n, scope, level);
      case NodeKind::InSelect:
        value(*n.kids[0], scope, level, {});
        out_ += n.negated ? " NOT IN (" : " IN (";
        // The last argument keeps geometry, blob and raster columns out, as the selected values
        // are compared.
        select(*n.select, scope, level, true);
        out_ += ')';
        return;
      case NodeKind::Like: return like(n, scope, level);
      case NodeKind::IsNull:
        value(*n.kids[0], scope, level, {false, true});
        out_ += n.negated ? " IS NOT NULL" : " IS NULL";
        return;
      case NodeKind::Exists:
        out_ += "EXISTS (";
        // Only the existence of a row counts, so geometry, blob and raster columns are let
        // through.
        select(*n.select, scope, level, false);
        out_ += ')';
        return;
      default: return;
    }
  }

  // UPPER(column) = UPPER('text') or = 'text', either way round, of a text
  // column that Options::nocase_narrowing narrows: the column node, with the
  // texts in `texts`; null otherwise.
  const Node* nocase_narrowing(const Node& n, const Scope& scope, int level, std::vector<std::string>& texts) const {
    // Narrowing is for equality only. The comparison itself stays in the SQL, so the texts
    // returned must cover every value it accepts, or rows would be lost.
    if (o_.dialect != Dialect::sqlite || !o_.nocase_narrowing || n.op != CompareOp::Eq) return nullptr;
    auto upper_of = [](const Node& k) -> const Node* {
      return k.kind == NodeKind::Call && k.text == "UPPER" ? k.kids[0].get() : nullptr;
    };
    for (int side = 0; side < 2; ++side) {
      const Node* c = upper_of(*n.kids[side]);
      if (!c || c->kind != NodeKind::Column) continue;
      const Node& other = *n.kids[1 - side];
      const Node* literal = upper_of(other);
      if (!literal) literal = &other;
      if (literal->kind != NodeKind::String) continue;
      const Resolved r = resolve(*c, scope, level);
      if (kind_of_field(r.type) != Kind::Text) continue;
      texts = o_.nocase_narrowing(r.column, literal->text);
      if (!texts.empty()) return c;
    }
    return nullptr;
  }

  void in_list(const Node& n, const Scope& scope, int level) {
    const bool date = kind(*n.kids[0], scope, level) == Kind::Date;
    value(*n.kids[0], scope, level, {});
    const std::size_t count = n.kids.size() - 1;
    bool all_literal = true;
    for (std::size_t k = 1; k <= count && all_literal; ++k) all_literal = is_literal(*n.kids[k]);
    // The list's literals as one text: a JSON array for SQLite, an array
    // literal for PostgreSQL.
    auto packed = [&](char open, char close, void (*item)(std::string&, const Value&)) {
      // Converts each item through literal(), so a bad date is refused here as well. It pushes a
      // single value, and the caller writes the marker.
      std::string text(1, open);
      for (std::size_t k = 1; k <= count; ++k) {
        if (k > 1) text.push_back(',');
        item(text, literal(*n.kids[k], {date, false}));
      }
      text.push_back(close);
      params_.push_back(std::move(text));
    };
    // PostgreSQL has no empty IN list; an empty array matches no row.
    if (o_.dialect == Dialect::postgres && all_literal && (count > o_.max_list_parameters || count == 0)) {
      // One array in place of many parameters: with a limit of 2, IN (1, 2, 3) binds the one text
      // {1,2,3}. For the empty list, = ANY is false and <> ALL is true, as IN () and NOT IN () are
      // in SQLite.
      packed('{', '}', &append_array_item);
      out_ += n.negated ? " <> ALL (" : " = ANY (";
      placeholder();
      out_ += ')';
      return;
    }
    out_ += n.negated ? " NOT IN (" : " IN (";
    // PostgreSQL has already returned above with such a list. json_each() yields one row for each
    // array element, so the whole list costs one parameter.
    if (all_literal && count > o_.max_list_parameters) {
      packed('[', ']', &append_json);
      out_ += "SELECT value FROM json_each(?))";
      return;
    }
    // A list with a column or an expression lands here whatever its length; its literals are bound
    // one by one.
    for (std::size_t k = 1; k <= count; ++k) {
      if (k > 1) out_ += ", ";
      value(*n.kids[k], scope, level, {date, false});
    }
    out_ += ')';
  }

  void like(const Node& n, const Scope& scope, int level) {
    value(*n.kids[0], scope, level, {});
    out_ += n.negated ? " NOT LIKE " : " LIKE ";
    const Node& pattern = *n.kids[1];
    const bool standard = o_.wildcards.many == U'%' && o_.wildcards.one == U'_';
    if (pattern.kind != NodeKind::String) {
      // Wildcards in a column or expression cannot be rewritten, so this works only where they
      // already are % and _.
      if (!standard)
        throw Failure{pattern.pos, "the pattern of LIKE must be a quoted text here"};
      value(pattern, scope, level, {});
      if (n.has_escape) {
        out_ += " ESCAPE ";
        params_.push_back(n.text);
        placeholder();
      }
      return;
    }
    char32_t escape = 0;
    if (n.has_escape) {
      std::size_t k = 0;
      escape = next_code_point(n.text, k);
    }
    std::string converted;
    bool escaped = false;
    const std::string_view p = pattern.text;
    for (std::size_t i = 0; i < p.size();) {
      char32_t c = next_code_point(p, i);
      // Tested before the wildcards, so an escape character that is itself a wildcard still
      // escapes. The character after it is taken literally.
      if (n.has_escape && c == escape) {
        if (i >= p.size())
          throw Failure{n.escape_pos, "the ESCAPE character ends the pattern"};
        c = next_code_point(p, i);
      } else if (c == o_.wildcards.many) {
        converted.push_back('%');
        continue;
      } else if (c == o_.wildcards.one) {
        converted.push_back('_');
        continue;
      }
      // A literal %, _ or backslash gets a backslash in front. With * and ? as wildcards, 'a*50%'
      // becomes a%50\%.
      if (c == U'%' || c == U'_' || c == U'\\') {
        converted.push_back('\\');
        escaped = true;
      }
      append_utf8(converted, c);
    }
    params_.push_back(std::move(converted));
    placeholder();
    // SQLite has no escape character unless one is named; ESCAPE is left out when nothing was
    // escaped.
    if (escaped) {
      out_ += " ESCAPE ";
      params_.push_back(std::string("\\"));
      placeholder();
    }
  }

  void select(const Select& s, const Scope& outer, int level, bool single_column) {
    if (!o_.tables) throw Failure{s.pos, "sub-selects are not supported here"};
    Scope inner;
    inner.parent = &outer;
    std::vector<std::pair<std::string, std::string>> from;  // stored name, alias
    // The tables come after the items in the text but are looked up first, as the items need the
    // new scope.
    for (const auto& t : s.from) {
      Table table = o_.tables(t.name);
      if (!table.exists) throw Failure{t.pos, "unknown table '" + t.name + "'"};
      const std::string alias = next_alias();
      // A deque keeps references to its elements valid when it grows at the end, so the pointers
      // to kept.fields in the scopes stay good while nested sub-selects add tables.
      kept_.push_back(std::move(table));
      Table& kept = kept_.back();
      inner.tables.push_back({{t.name, kept.stored_name}, alias, &kept.fields});
      from.emplace_back(kept.stored_name, alias);
    }
    out_ += "SELECT ";
    if (s.star) {
      out_ += '*';
    } else {
      for (std::size_t k = 0; k < s.items.size(); ++k) {
        if (k) out_ += ", ";
        value(*s.items[k], inner, level + 1, {false, !single_column});
      }
    }
    out_ += " FROM ";
    for (std::size_t k = 0; k < from.size(); ++k) {
      if (k) out_ += ", ";
      quote(out_, from[k].first);
      out_ += " AS ";
      quote(out_, from[k].second);
    }
    if (s.where) {
      out_ += " WHERE ";
      any(*s.where, inner, level + 1);
    }
  }

  std::string next_alias() {
    for (;;) {
      // The count runs through the whole clause, so nested sub-selects never share an alias. Being
      // quoted, "$1" cannot be read as a parameter.
      std::string alias = "$" + std::to_string(++aliases_);
      bool clash = false;
      for (const auto& t : outer_.tables) clash = clash || equals_ignore_case(t.sql_name, alias);
      if (!clash) return alias;
    }
  }

  const Options& o_;
  std::string& out_;
  std::vector<Value>& params_;
  Scope outer_;
  std::deque<Table> kept_;
  int aliases_ = 0;
};

}  // namespace

void write(const Node& clause, const Options& options, std::string& sql,
           std::vector<Value>& parameters) {
  // If this throws, sql and parameters are left half written; the caller must drop them.
  Writer(options, sql, parameters).clause(clause);
}

}  // namespace orvane::gdb::where::detail
