// The words of dravhost's command lines that have a form of their own
// (versions, IDs, numbers, catalog paths, coordinates): the readers the
// commands use, and the check the command table runs on every such word
// before a command starts, so that a word that does not read is a usage
// error naming the word and the form it needs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dravhost {

// A whole decimal number from `min` to `max`, the whole text and nothing
// else: no sign other than a leading '-', no blanks, no hexadecimal, no
// fraction.
std::optional<long long> read_whole(const std::string& text, long long min, long long max);

// A finite decimal number, the whole text ("2.5", "-1e3"): no hexadecimal,
// no "inf" or "nan", nothing after it.
std::optional<double> read_number(const std::string& text);

// The names of a "::" catalog path; empty when the text is none (a name is
// empty).
std::vector<std::string> catalog_path_names(const std::string& path);

// The most names a catalog path has: solution, class, series, product,
// instance and area of interest.
inline constexpr std::size_t kCatalogPathDepth = 6;

// What is wrong with `word` as the placeholder `placeholder` of the usage
// line of `command` ("'2.0' is no version (four numbers such as 1.0.0.0)"),
// or "" when it reads, or when the placeholder has no form of its own.
std::string word_problem(const std::string& command, const std::string& placeholder, const std::string& word);

// The form a location text of the placeholder DMS, UTM or MGRS has, with an
// example; "" for another placeholder.
std::string form_of(const std::string& placeholder);

// The name a usage error gives a choice of words such as "none|read|write"
// ("permission"), or "" when it has none.
std::string choice_name(const std::string& choices);

}  // namespace dravhost
