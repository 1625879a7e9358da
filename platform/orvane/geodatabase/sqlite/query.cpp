// The translation of a query filter into one SELECT of a SQLite table:
// sub-fields become the column list, the where clause goes through the
// where-clause translator (never into SQL as written), and the postfix
// clause is read as ORDER BY and a list of fields.
#include <unordered_map>
#include <vector>

#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/where.h"
#include "orvane/geodatabase/where_sqlite.h"
#include "orvane/os/locale.h"
#include "query_text.h"
#include "workspace_objects.h"

namespace orvane::geodatabase::detail {
namespace {

namespace where = orvane::gdb::where;

// A character as this library's upper() (sqlite.h) maps it inside a text:
// the mapping works one character at a time, so this is the same function.
char32_t upper_in_text(char32_t c) {
  char16_t units[2];
  std::size_t n = 1;
  if (c >= 0x10000) {
    units[0] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    units[1] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    n = 2;
  } else {
    units[0] = static_cast<char16_t>(c);
  }
  os::upper_in_place(units, n);
  return n == 2 ? 0x10000 + ((static_cast<char32_t>(units[0]) - 0xD800) << 10) + (units[1] - 0xDC00) : units[0];
}

// The characters that upper() maps to a given one, where that is not the
// character alone: every character p with upper_in_text(p) == t != p.
const std::unordered_map<char32_t, std::vector<char32_t>>& upper_sources() {
  static const std::unordered_map<char32_t, std::vector<char32_t>> sources = [] {
    std::unordered_map<char32_t, std::vector<char32_t>> out;
    for (char32_t p = 0; p <= 0x10FFFF; ++p) {
      if (p >= 0xD800 && p <= 0xDFFF) continue;
      if (const char32_t u = upper_in_text(p); u != p) out[u].push_back(p);
    }
    return out;
  }();
  return sources;
}

// What NOCASE tells apart: ASCII letters fold to lower case, nothing else.
char32_t nocase_key(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }

// Texts such that every text x with UPPER(x) = UPPER(text), or UPPER(x) =
// text, equals one of them under NOCASE (none beyond kMaxNarrowing). The
// mapping is one character to one, so such an x has as many characters as
// the text, each one that upper-cases as the text's (or to it): at each
// place one character of each NOCASE class among those, in every
// combination.
constexpr std::size_t kMaxNarrowing = 16;
std::vector<std::string> nocase_texts(std::string_view text) {
  std::vector<std::vector<char32_t>> places;
  std::size_t combinations = 1;
  const std::u16string units = com::to_u16(text);
  if (com::to_utf8(units) != text) return {};  // not valid UTF-8: what SQLite reads of it is its own
  for (std::size_t i = 0; i < units.size();) {
    char32_t c = units[i++];
    if (c >= 0xD800 && c <= 0xDBFF && i < units.size() && units[i] >= 0xDC00 && units[i] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i++] - 0xDC00);
    std::vector<char32_t> candidates;
    auto take = [&](char32_t target) {
      if (upper_in_text(target) == target) candidates.push_back(target);
      if (auto it = upper_sources().find(target); it != upper_sources().end())
        candidates.insert(candidates.end(), it->second.begin(), it->second.end());
    };
    take(c);
    if (const char32_t u = upper_in_text(c); u != c) take(u);
    std::vector<char32_t> classes;  // one of each NOCASE class
    for (char32_t p : candidates) {
      bool seen = false;
      for (char32_t q : classes) seen = seen || nocase_key(q) == nocase_key(p);
      if (!seen) classes.push_back(p);
    }
    if (classes.empty()) return {};  // no text upper-cases to this one
    combinations *= classes.size();
    if (combinations > kMaxNarrowing) return {};
    places.push_back(std::move(classes));
  }
  std::vector<std::u16string> made(1);
  for (const std::vector<char32_t>& place : places) {
    std::vector<std::u16string> next;
    for (const std::u16string& head : made)
      for (char32_t p : place) {
        std::u16string t = head;
        if (p >= 0x10000) {
          t += static_cast<char16_t>(0xD800 + ((p - 0x10000) >> 10));
          t += static_cast<char16_t>(0xDC00 + ((p - 0x10000) & 0x3FF));
        } else {
          t += static_cast<char16_t>(p);
        }
        next.push_back(std::move(t));
      }
    made = std::move(next);
  }
  std::vector<std::string> out;
  for (const std::u16string& t : made) out.push_back(com::to_utf8(t));
  return out;
}

// Dates in date order whichever of the two stored forms they hold (as the
// where clauses compare them).
std::string order_column(const TableSchema& s, int field) {
  const std::string& column = s.quoted_columns[static_cast<std::size_t>(field)];
  return s.fields[static_cast<std::size_t>(field)].type == halvexFieldTypeDate
             ? "replace(substr(" + column + ", 1, 19), 'T', ' ')"
             : column;
}

}  // namespace

std::string Query::select_sql(const TableSchema& schema) const {
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) sql += ", ";
    sql += schema.quoted_columns[static_cast<std::size_t>(fields[i])];
  }
  sql += " FROM " + schema.quoted_name;
  if (!condition.empty()) sql += " WHERE (" + condition + ")";
  if (!order_by.empty()) sql += " " + order_by;
  return sql;
}

Query build_query(const Connection& c, const TableSchema& s, IQueryFilter* filter) {
  Query q;
  auto [sub, clause, postfix] = filter_texts(filter);
  q.fields = sub_field_list(s, sub.view());
  if (!trim_blanks(clause.view()).empty()) {
    where::Options options;
    where::Source source;
    source.names.push_back(com::to_utf8(s.name));
    source.fields = where_fields(s);
    options.sources.push_back(std::move(source));
    options.wildcards = c.kind() == LocalKind::personal ? where::Wildcards::access() : where::Wildcards::standard();
    options.dates_in_either_form = true;
    // An index of the column under NOCASE (ITableIndexes) then finds the
    // rows of a name compared without regard to case.
    options.nocase_narrowing = [&s](std::string_view column, std::string_view text) {
      const int i = s.find(com::to_u16(column));
      if (i < 0 || !s.fields[static_cast<std::size_t>(i)].text_column) return std::vector<std::string>();
      return nocase_texts(text);
    };
    where::Result r = where::translate(clause.view(), options);
    if (!r.ok())
      fail(ORV_E_WHERE_CLAUSE, "The where clause \"" + clause.utf8() + "\" cannot be used: " + r.error->describe());
    q.condition = std::move(r.sql);
    q.parameters = std::move(r.parameters);
  }
  q.order_by = order_by_sql(s, postfix.view(), [&s](int field) { return order_column(s, field); });
  apply_spatial_filter(c, s, filter, q);
  return q;
}

void bind_query(sqlite3* db, sqlite3_stmt* s, const Query& q, int first) {
  int rc = where::bind(s, q.parameters, first);
  if (rc != SQLITE_OK) throw_sqlite(db, rc, "Cannot bind the where clause's values");
}

}  // namespace orvane::geodatabase::detail
