// The indexes of ITableIndexes as every backend reads them: the field list
// resolved against the table's schema, and the index's name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "schema.h"

namespace orvane::geodatabase::detail {

struct IndexPart {
  std::u16string column;  // the field's name as stored
  bool upper = false;     // UPPER(field): for comparisons of the upper-cased text
};

struct IndexSpec {
  std::string name;  // "<table>_IX_<field>_..." (UTF-8), at most kMaxIndexName bytes
  std::vector<IndexPart> parts;
};

// PostgreSQL's limit on names (NAMEDATALEN - 1), taken by both backends so
// that one index has one name in either.
inline constexpr std::size_t kMaxIndexName = 63;

// The index that `fields` (see ITableIndexes) names on the table `s`, whose
// name without owner is `table`. Throws ORV_E_FIELD_NOT_FOUND for a field
// the table lacks, E_INVALIDARG for an empty list or item, a malformed
// UPPER(...) or a field named twice.
IndexSpec index_spec(const TableSchema& s, std::u16string_view table, std::u16string_view fields);

}  // namespace orvane::geodatabase::detail
