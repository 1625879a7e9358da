// The table and field name cache (see table_field_cache.h).
#include "drav/core/table_field_cache.h"

#include "drav/core/ao_utils.h"

namespace utils {
namespace {

bool is_space(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

char16_t fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool equals_ignore_case(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

}  // namespace

std::u16string_view trim(std::u16string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

void tokenize(std::u16string_view text, char16_t separator, std::vector<std::u16string>& out) {
  out.clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    const std::u16string_view piece =
        trim(text.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start));
    if (!piece.empty()) out.emplace_back(piece);
    if (end == std::u16string_view::npos) return;
    start = end + 1;
  }
}

void TableFieldCache::build(ITable* target, std::u16string_view select_clause, std::u16string_view from_clause,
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
  std::vector<std::u16string> pieces;
  tokenize(from_clause, u',', pieces);
  for (const auto& piece : pieces) add_table(piece);
  tokenize(select_clause, u',', pieces);
  for (const auto& piece : pieces) {
    const std::size_t dot = piece.rfind(u'.');
    if (dot == std::u16string::npos)
      add_field(target_, piece);
    else
      add_field(trim(std::u16string_view(piece).substr(0, dot)), trim(std::u16string_view(piece).substr(dot + 1)));
  }
}

void TableFieldCache::add_table(std::u16string_view entry) {
  std::u16string_view name = entry;
  std::u16string_view alias;
  if (const std::size_t blank = entry.find(u' '); blank != std::u16string_view::npos) {
    name = entry.substr(0, blank);
    alias = trim(entry.substr(blank + 1));
  }
  alias_by_table_.insert_or_assign(std::u16string(name), std::u16string(alias));
  if (!alias.empty()) table_by_alias_.insert_or_assign(std::u16string(alias), std::u16string(name));
  tables_.emplace_back(name);
}

void TableFieldCache::add_field(std::u16string_view table_or_alias, std::u16string_view field) {
  if (table_or_alias.empty() || field.empty()) return;
  std::u16string_view table = table_or_alias;
  if (auto it = table_by_alias_.find(table_or_alias); it != table_by_alias_.end()) table = it->second;
  auto list = fields_by_table_.find(table);
  if (list == fields_by_table_.end()) list = fields_by_table_.emplace(std::u16string(table), std::vector<std::u16string>()).first;
  for (const auto& known : list->second)
    if (equals_ignore_case(known, field)) return;
  list->second.emplace_back(field);
}

bool TableFieldCache::has_field(std::u16string_view table, std::u16string_view field) const {
  auto list = fields_by_table_.find(table);
  if (list == fields_by_table_.end()) return false;
  for (const auto& known : list->second)
    if (equals_ignore_case(known, field)) return true;
  return false;
}

std::u16string TableFieldCache::alias_of(std::u16string_view table) const {
  auto it = alias_by_table_.find(table);
  return it == alias_by_table_.end() ? std::u16string() : it->second;
}

const std::vector<std::u16string>& TableFieldCache::fields_of(std::u16string_view table) {
  auto list = fields_by_table_.find(table);
  if (list == fields_by_table_.end()) list = fields_by_table_.emplace(std::u16string(table), std::vector<std::u16string>()).first;
  return list->second;
}

}  // namespace utils
