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
// ignoring ASCII letter case and keeps the order of first mention.
//
// A cache lives for one rendering; it keeps no platform objects.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct ITable;

namespace utils {

// Cuts `text` at every `separator`, trims each piece of white space and
// appends the pieces that are not empty to `out` (which is emptied first).
void tokenize(std::u16string_view text, char16_t separator, std::vector<std::u16string>& out);

// The text without white space at both ends.
std::u16string_view trim(std::u16string_view text);

class TableFieldCache {
 public:
  TableFieldCache() = default;

  // Starts empty; with `include_target`, the target's unqualified name is the
  // first table and its object-ID field its first field. Then every entry of
  // the from clause and every item of the select clause is added.
  void build(ITable* target, std::u16string_view select_clause, std::u16string_view from_clause,
             bool include_target);
  void add_table(std::u16string_view entry);
  // Nothing happens when either text is empty; an alias names its table.
  void add_field(std::u16string_view table_or_alias, std::u16string_view field);

  bool has_field(std::u16string_view table, std::u16string_view field) const;
  std::u16string alias_of(std::u16string_view table) const;
  std::vector<std::u16string> tables() const { return tables_; }
  // An empty list is made for a table not yet known.
  const std::vector<std::u16string>& fields_of(std::u16string_view table);

 private:
  std::map<std::u16string, std::vector<std::u16string>, std::less<>> fields_by_table_;
  std::vector<std::u16string> tables_;
  std::map<std::u16string, std::u16string, std::less<>> alias_by_table_;
  std::map<std::u16string, std::u16string, std::less<>> table_by_alias_;
  std::u16string target_;  // the unqualified name of the target, for items without a table
};

}  // namespace utils
