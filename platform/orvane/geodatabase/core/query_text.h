// The parts of a query filter that every backend reads the same way: the
// sub-field list (field indexes, the OID field first) and the postfix
// clause (ORDER BY and a list of fields, written with the schema's quoted
// column names). Both throw ORV_E_SUBFIELDS or ORV_E_POSTFIX_CLAUSE.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/geodatabase/where.h"
#include "schema.h"

namespace orvane::geodatabase::detail {

// The three texts of a query filter: sub-fields ("*" without a filter),
// where clause and postfix clause.
struct FilterTexts {
  com::Bstr sub_fields{u"*"}, where, postfix;
};
FilterTexts filter_texts(IQueryFilter* filter);

// The where-clause translator's view of a table's fields: found without
// regard to case, answered with the stored name and the type. The schema
// must outlive the resolver.
gdb::where::FieldResolver where_fields(const TableSchema& s);

// A name as written in a list: bare, "quoted" or [bracketed].
std::u16string unquote_name(std::u16string_view s);

std::vector<int> sub_field_list(const TableSchema& s, std::u16string_view text);
// "ORDER BY ..." or empty. `column` writes the expression a field is ordered
// by (a backend whose stored form does not sort as its values do); by default
// the schema's quoted column name.
using OrderColumn = std::function<std::string(int field)>;
std::string order_by_sql(const TableSchema& s, std::u16string_view text, const OrderColumn& column = {});

}  // namespace orvane::geodatabase::detail
