// The hive's file format: the key tree as text and back (the format is
// described in registry_text.cpp).
#pragma once

#include <string>
#include <string_view>

#include "registry_tree.h"

namespace orvane::os::hive_text {

std::string serialize(const hive_tree::Tree& t);
// Appends the key at `path` (its stored path; the names of its subkeys are
// appended to it while they are written and removed again) and everything
// below it, in the file's notation.
void append_key(std::string& out, std::string& path, const hive_tree::Node& n);
// Fills `t` from the text of a hive file; on failure `why` tells where and
// why, and `t` is to be thrown away.
bool parse(std::string_view text, hive_tree::Tree& t, std::string& why);

}  // namespace orvane::os::hive_text
