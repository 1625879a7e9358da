// The table and field name cache (see table_field_cache.h).
#include "drav/core/table_field_cache.h"

#include "drav/core/StorableObject.h"
#include "drav/core/workspace_access.h"

namespace utils {

void tokenize(const wide_string& text, char16_t separator, std::vector<wide_string>& out) {
  out.clear();
  int start = 0;
  for (;;) {
    const int end = text.find(separator, start);
    wide_string piece = text.part(start, end < 0 ? -1 : end - start);
    piece.trim();
    if (!piece.empty()) out.push_back(std::move(piece));
    if (end < 0) return;
    start = end + 1;
  }
}

void TableFieldCache::build(ITable* target, const wide_string& select_clause, const wide_string& from_clause,
                            bool include_target) {
  fields_by_table_.clear();
  tables_.clear();
  alias_by_table_.clear();
  table_by_alias_.clear();
  target_ = get_table_short_name(target);
  if (include_target) {
    add_table(target_);
    add_field(target_, get_table_oid_field_name(target));
  }
  std::vector<wide_string> pieces;
  tokenize(from_clause, u',', pieces);
  for (const auto& piece : pieces) add_table(piece);
  tokenize(select_clause, u',', pieces);
  for (const auto& piece : pieces) {
    const int dot = piece.find_last(u'.');
    if (dot < 0) {
      add_field(target_, piece);
    } else {
      wide_string table = piece.left(dot), field = piece.part(dot + 1);
      add_field(table.trim(), field.trim());
    }
  }
}

void TableFieldCache::add_table(const wide_string& entry) {
  wide_string name = entry, alias;
  const int blank = entry.find(u' ');
  if (blank >= 0) {
    name = entry.left(blank);
    alias = entry.part(blank + 1);
    alias.trim();
  }
  alias_by_table_[name] = alias;
  if (!alias.empty()) table_by_alias_[alias] = name;
  tables_.push_back(name);
}

void TableFieldCache::add_field(const wide_string& table_or_alias, const wide_string& field) {
  if (table_or_alias.empty() || field.empty()) return;
  auto alias = table_by_alias_.find(table_or_alias);
  std::vector<wide_string>& list = fields_by_table_[alias == table_by_alias_.end() ? table_or_alias : alias->second];
  if (index_of_string(list, field, false) < 0) list.push_back(field);
}

bool TableFieldCache::has_field(const wide_string& table, const wide_string& field) const {
  auto list = fields_by_table_.find(table);
  return list != fields_by_table_.end() && index_of_string(list->second, field, false) >= 0;
}

wide_string TableFieldCache::alias_of(const wide_string& table) const {
  auto it = alias_by_table_.find(table);
  return it == alias_by_table_.end() ? wide_string() : it->second;
}

const std::vector<wide_string>& TableFieldCache::fields_of(const wide_string& table) { return fields_by_table_[table]; }

}  // namespace utils
