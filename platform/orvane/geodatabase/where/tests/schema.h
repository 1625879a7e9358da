// Test schema of the where-clause translator: a ROADS table (the query's
// table) and RIVERS for sub-selects, with stored names that differ in letter
// case from the names the clauses write.
#pragma once

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "orvane/geodatabase/where.h"

namespace where_test {

using namespace orvane::gdb::where;

// Lookups by field or table name go through this comparison, which ignores letter case, and the
// resolvers built on it answer with the stored spelling: `WIDTH` in a clause comes back as
// `Width`. roads() gathers those resolvers into the options a test passes on.
inline bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The closure owns the list, so it outlives this call. The first match wins, and an unlisted name
// yields a default Field.
inline FieldResolver fields(std::vector<std::pair<std::string, FieldType>> list) {
  return [list = std::move(list)](std::string_view name) {
    for (const auto& [stored, type] : list)
      if (same_name(stored, name)) return Field{true, stored, type};
    return Field{};
  };
}

inline FieldResolver roads_fields() {
  return fields({{"OBJECTID", FieldType::OID},
                 {"NAME", FieldType::String},
                 {"Width", FieldType::Integer},
                 {"LEN", FieldType::Double},
                 {"D", FieldType::Date},
                 {"LAST_MOD", FieldType::Date},
                 {"GFID", FieldType::Guid},
                 {"FLAG", FieldType::SmallInteger},
                 {"MY FIELD", FieldType::String},
                 {"SHAPE", FieldType::Geometry}});
}

inline FieldResolver rivers_fields() {
  return fields({{"ID", FieldType::OID}, {"NAME", FieldType::String}, {"ROAD_ID", FieldType::Integer}});
}

inline TableResolver tables() {
  return [](std::string_view name) {
    if (same_name(name, "ROADS")) return Table{true, "ROADS", roads_fields()};
    // The stored `Rivers` differs from the clauses' `RIVERS`, so SQL repeating the clause's
    // spelling can be told apart.
    if (same_name(name, "RIVERS")) return Table{true, "Rivers", rivers_fields()};
    return Table{};
  };
}

inline Options roads(Wildcards w = Wildcards::standard()) {
  Options o;
  // ROADS is also in tables(), so a sub-select can name it again.
  o.sources.push_back(Source{{"ROADS"}, "ROADS", roads_fields()});
  o.tables = tables();
  o.wildcards = w;
  return o;
}

}  // namespace where_test
