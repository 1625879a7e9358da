// PostgreSQL parameters of translated where-clause values (see where_postgres.h).
#include <cstdio>

#include "orvane/geodatabase/where_postgres.h"

namespace orvane::gdb::where {

// Turns bound values into the text form of PostgreSQL parameters, one for one and in order; a null
// value becomes nullopt, not an empty text.
std::optional<std::string> parameter_text(const Value& value) {
  if (std::holds_alternative<std::monostate>(value)) return std::nullopt;
  if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&value)) {
    char buf[40];
    // Seventeen significant digits read back as the same double: 0.1 is written
    // 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", *d);
    return std::string(buf);
  }
  return std::get<std::string>(value);
}

std::vector<std::optional<std::string>> parameter_texts(const std::vector<Value>& values) {
  std::vector<std::optional<std::string>> out;
  out.reserve(values.size());
  for (const auto& v : values) out.push_back(parameter_text(v));
  return out;
}

}  // namespace orvane::gdb::where
