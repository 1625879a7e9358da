// Checks that translated SQL is made only of what the translator may write:
// quoted identifiers, `?`, operators, punctuation and its own keywords. Any
// other word or a quote of another kind would mean input text reached SQL.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace where_test {

// Returns an empty text when the SQL is clean, else what is wrong.
inline std::string check_output(std::string_view sql) {
  static const std::set<std::string, std::less<>> words = {
      "AND",    "OR",   "NOT",   "IN", "IS",    "NULL",  "LIKE",  "ESCAPE",    "BETWEEN", "EXISTS",
      "SELECT", "FROM", "WHERE", "AS", "UPPER", "LOWER", "value", "json_each", "COLLATE", "NOCASE"};
  std::size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '"') {
      ++i;
      for (;;) {
        if (i >= sql.size()) return "unterminated identifier";
        if (sql[i] == '"') {
          if (i + 1 < sql.size() && sql[i + 1] == '"') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      continue;
    }
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') {
      std::size_t j = i;
      while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_')) ++j;
      if (!words.count(sql.substr(i, j - i))) return "word '" + std::string(sql.substr(i, j - i)) + "'";
      i = j;
      continue;
    }
    if (sql.substr(i, 2) == "--" || sql.substr(i, 2) == "/*") return "comment";
    if (std::string_view(" ?=<>()*+-/,.").find(c) == std::string_view::npos)
      return std::string("character '") + c + "'";
    ++i;
  }
  return {};
}

}  // namespace where_test
