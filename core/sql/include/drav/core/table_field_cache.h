// The table and field name cache of SQL statements: which tables a from
// clause names (in order, with their aliases) and which fields a select
// clause names for each of them.
//
//   utils::TableFieldCache cache;
//   cache.build(roads, u"R.NAME, WIDTH, LAKES.*", u"RIVERS R, LAKES", true);
//   cache.tables();            // ROADS, RIVERS, LAKES
//   cache.fields_of(u"ROADS"); // OBJECTID, WIDTH
//   cache.fields_of(u"RIVERS");// NAME
//   cache.alias_of(u"RIVERS"); // R
//
// Clauses are split at commas; each piece is trimmed. A from-clause entry
// with a blank is a table name and an alias (the text behind the first
// blank, trimmed); a select item "T.F" names field F of table or alias T
// (split at the last dot), any other item a field of the target. Table
// keys compare exactly; a table's field list holds no two names equal
// ignoring (ASCII) letter case and keeps the order of first mention.
//
// A cache lives for one rendering; it keeps no platform objects.
#pragma once

#include <map>
#include <vector>

#include "drav/core/wide_string.h"

struct ITable;

namespace utils {

// Cuts `text` at every `separator`, trims each piece of white space and
// appends the pieces that are not empty to `out` (which is emptied first).
void tokenize(const wide_string& text, char16_t separator, std::vector<wide_string>& out);

class TableFieldCache {
 public:
  TableFieldCache() = default;

  // Starts empty; with `include_target`, the target's unqualified name is the
  // first table and its object-ID field its first field. Then every entry of
  // the from clause and every item of the select clause is added.
  void build(ITable* target, const wide_string& select_clause, const wide_string& from_clause,
             bool include_target);
  void add_table(const wide_string& entry);
  // Nothing happens when either text is empty; an alias names its table.
  void add_field(const wide_string& table_or_alias, const wide_string& field);

  bool has_field(const wide_string& table, const wide_string& field) const;
  wide_string alias_of(const wide_string& table) const;
  std::vector<wide_string> tables() const { return tables_; }
  // An empty list is made for a table not yet known.
  const std::vector<wide_string>& fields_of(const wide_string& table);

 private:
  std::map<wide_string, std::vector<wide_string>> fields_by_table_;
  std::vector<wide_string> tables_;
  std::map<wide_string, wide_string> alias_by_table_;
  std::map<wide_string, wide_string> table_by_alias_;
  wide_string target_;  // the unqualified name of the target, for items without a table
};

}  // namespace utils
