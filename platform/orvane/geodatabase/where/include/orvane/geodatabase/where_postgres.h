// The values of a translated where clause as PostgreSQL statement
// parameters: libpq takes every parameter as text (a null pointer is NULL),
// and the server reads it as the type the statement gives it. Kept apart
// from where.h so that the translator's interface does not carry libpq.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "orvane/geodatabase/where.h"

namespace orvane::gdb::where {

// The text of one value: integers in decimal, reals with enough digits to
// read back the same double, texts as they are; nullopt for NULL.
std::optional<std::string> parameter_text(const Value& value);
std::vector<std::optional<std::string>> parameter_texts(const std::vector<Value>& values);

}  // namespace orvane::gdb::where
