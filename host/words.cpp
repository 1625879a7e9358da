// The forms of dravhost's words and their check (see words.h).
#include "words.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <regex>

#include <orvane/com/guid.h>
#include <orvane/display/device_context.h>

#include "host_support.h"

namespace dravhost {

// Checks the words of a command line and turns them into values or messages. word_problem picks a
// test by placeholder name, and for a few placeholders by command as well, and hands the word to a
// reader, a path check or a pattern. The readers return nullopt or an empty list for text they
// refuse, and the helpers turn that into a sentence that quotes the word. An empty string means
// that there is no complaint, so a placeholder without a test passes. Nothing is kept between
// calls except constant tables and one prebuilt text.
std::optional<long long> read_whole(const std::string& text, long long min, long long max) {
  long long v = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, v);
  // from_chars stops quietly at the first character it can't use, so "12a" parses as 12 with `at`
  // short of the end; comparing `at` with `end` is what refuses it. A value too large for long
  // long comes back as an error in ec, not as a wrapped number.
  if (ec != std::errc() || at != end || text.empty() || v < min || v > max) return std::nullopt;
  return v;
}

std::optional<double> read_number(const std::string& text) {
  double v = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, v, std::chars_format::general);
  // from_chars itself accepts "inf" and "nan", hence the isfinite test. "1e999" is refused
  // earlier, through ec, as out of range.
  if (ec != std::errc() || at != end || text.empty() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Splits from left to right, so "A:::B" gives "A" and ":B". One empty name discards the names
// already found, so callers need only test for an empty list.
std::vector<std::string> catalog_path_names(const std::string& path) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = path.find("::", at);
    out.push_back(path.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (out.back().empty()) return {};
    if (end == std::string::npos) return out;
    // Steps over the two colons. After a trailing "::" this equals the text's length, where substr
    // still works and yields the empty name that refuses the path.
    at = end + 2;
  }
}

namespace {

std::string quoted(const std::string& word) { return "'" + word + "'"; }

// "'<word>' is no <what> (<form>)".
std::string no(const std::string& word, const char* what, const char* form) {
  return quoted(word) + " is no " + what + " (" + form + ")";
}

// A catalog path of `least` to `most` names; `what` names it in the
// message, `form` shows it.
std::string path_problem(const std::string& word, std::size_t least, std::size_t most, const char* what,
                         const char* form) {
  const std::vector<std::string> names = catalog_path_names(word);
  if (names.empty()) return no(word, what, "names joined by ::, none of them empty");
  // Tested before the caller's own bounds, so seven names get the depth message whichever
  // placeholder they were meant for.
  if (names.size() > kCatalogPathDepth)
    return quoted(word) +
           " is too deep: a catalog path has at most 6 names (solution::class::series::product::" + "instance::aoi)";
  if (names.size() < least || names.size() > most) return no(word, what, form);
  return {};
}

// The limits themselves pass: 180 is a valid longitude, while 180.5 gives "longitude 180.5 is
// outside -180 to 180".
std::string coordinate_problem(const std::string& word, const char* what, double limit) {
  const std::optional<double> v = read_number(word);
  if (!v) return quoted(word) + " is no number";
  if (std::fabs(*v) > limit) {
    // snprintf cuts the message to this size, so a very long word shortens the text and can't
    // overrun it.
    char text[96];
    std::snprintf(text, sizeof text, "%s %s is outside -%g to %g", what, word.c_str(), limit, limit);
    return text;
  }
  return {};
}

// regex_match needs the pattern to cover the whole word, so the patterns carry no anchors.
bool matches(const std::string& word, const char* pattern) {
  return std::regex_match(word, std::regex(pattern, std::regex::ECMAScript));
}

}  // namespace

std::string word_problem(const std::string& command, const std::string& placeholder, const std::string& word) {
  const std::string& p = placeholder;
  // PATH and CLASS mean catalog paths only under these two commands; elsewhere they fall through
  // to the end and pass unchecked.
  const bool catalog = command == "catalog" || command == "extract";
  if (p == "VERSION" || p == "MODELVERSION") {
    // Only parse_version's verdict counts here; the parsed numbers are dropped.
    tagCDBVersionData v{};
    return parse_version(word, v) ? "" : no(word, "version", "four numbers such as 1.0.0.0");
  }
  if (p == "ID" || p == "FILEID")
    return orvane::com::parse_guid(word)
               ? ""
               : no(word, "ID", "a GUID in braces such as {3F2504E0-4F89-11D3-9A0C-0305E82C3301}");
  if (p == "KEY")
    return orvane::com::parse_guid(word)
               ? ""
               : no(word, "key", "a GUID in braces such as {3F2504E0-4F89-11D3-9A0C-0305E82C3301}");
  if (p == "MODEL") return word.empty() ? "a model's name is empty: name the model" : "";
  if (p == "PORT") return read_whole(word, 1, 65535) ? "" : no(word, "port", "a whole number from 1 to 65535");
  if (catalog && p == "PATH")
    return path_problem(word, 1, kCatalogPathDepth, "catalog path", "names joined by ::, as S::C::R::P::I");
  if (catalog && p == "CLASS") return path_problem(word, 2, 2, "class path", "SOLUTION::CLASS, as Maps::Topo");
  if (p == "INSTANCE" || p == "INSTANCEPATH")
    return path_problem(word, 5, 5, "instance path", "SOLUTION::CLASS::SERIES::PRODUCT::INSTANCE");
  if (p == "AOI")
    return path_problem(word, 6, 6, "path of an area of interest",
                        "an instance's path and the area's name, as S::C::R::P::I::Area");
  if (p == "DEPTH") return read_whole(word, 1, 6) ? "" : no(word, "depth", "a whole number from 1 to 6");
  if (p == "MARGIN")
    return read_number(word) && *read_number(word) >= 0
               ? ""
               : no(word, "margin", "a distance in metres, 0 or more, such as 2.5");
  if (p == "EPSG") return read_whole(word, 1, 2147483647) ? "" : no(word, "EPSG code", "a whole number such as 4326");
  if (p == "LEVEL") {
    // Compared exactly, so "Class" is refused.
    static const char* const kLevels[] = {"solution", "class", "series", "product", "instance", "aoi"};
    for (const char* level : kLevels)
      if (word == level) return {};
    return no(word, "level", "solution, class, series, product, instance or aoi");
  }
  if (p == "FIELDTYPE") {
    static const char* const kTypes[] = {"string", "integer", "smallinteger", "double", "date"};
    for (const char* type : kTypes)
      if (word == type) return {};
    return no(word, "field type", "string, integer, smallinteger, double or date");
  }
  if (p == "LON") return coordinate_problem(word, "longitude", 180);
  if (p == "LAT") return coordinate_problem(word, "latitude", 90);
  // A word with any character other than a digit passes as a name and is not looked up here.
  // Digits alone must be an index: "210" passes, "211" does not, and neither does an empty word.
  if (p == "DATUM")
    return word.find_first_not_of("0123456789") != std::string::npos || read_whole(word, 0, 210)
               ? ""
               : no(word, "datum", "an index from 0 to 210 or a name as dravhost datums lists it");
  // Checks the shape only. Degrees, minutes and seconds are not held to their ranges, so
  // "0509900.00N/0103000.00E" passes.
  if (p == "DMS")
    return matches(word, "[0-9]{7}\\.[0-9]{2}[NS]/[0-9]{7}\\.[0-9]{2}[EW]") ? ""
                                                                            : no(word, "DMS text", form_of(p).c_str());
  if (p == "UTM")
    return matches(word, " *[0-9]+(\\.[0-9]*)?[ ,]+[0-9]+(\\.[0-9]*)?[ ,]+[0-9]{1,2}[ ,]+[C-HJ-NP-Xc-hj-np-x] *")
               ? ""
               : no(word, "UTM text", form_of(p).c_str());
  // Either two zone digits and a band, or one of A, B, Y and Z alone, then two square letters and
  // ten digits: 32, U, PA, 0694067504. Lower case is refused.
  if (p == "MGRS")
    return matches(word, "([0-9]{2}[C-HJ-NP-X]|[ABYZ])[A-HJ-NP-Z]{2}[0-9]{10}")
               ? ""
               : no(word, "MGRS text", form_of(p).c_str());
  if (p == "VALUE" || p == "FACTOR") return read_number(word) ? "" : quoted(word) + " is no number";
  // The bounds are those of a signed 32-bit integer, so negative IDs pass.
  if (p == "CONVERSION" || p == "RULE" || p == "UNITS")
    return read_whole(word, -2147483648LL, 2147483647) ? "" : no(word, "ID", "a whole number");
  if (command == "symbol" && (p == "W" || p == "H")) {
    // Built once, on first use, because the upper bound comes from the display library's constant.
    static const std::string form =
        "a whole number of pixels from 1 to " + std::to_string(orvane::display::kMaxBitmapSide);
    return read_whole(word, 1, orvane::display::kMaxBitmapSide) ? ""
                                                                : no(word, p == "W" ? "width" : "height", form.c_str());
  }
  if (command == "symbol" && p == "DPI")
    return read_whole(word, 1, 2400) ? "" : no(word, "resolution", "dots per inch, a whole number from 1 to 2400");
  return {};
}

// word_problem quotes these texts in its messages, so they have to change together with the
// patterns there.
std::string form_of(const std::string& placeholder) {
  if (placeholder == "DMS")
    return "DDDMMSS.SSH/DDDMMSS.SSH, latitude first, such as 0501500.00N/0103000.00E for 50 15 00 N 10 30 00 E";
  if (placeholder == "UTM") return "EASTING,NORTHING,ZONE,BAND in metres, such as 606940,5567504,32,U";
  if (placeholder == "MGRS")
    return "zone, band, square and five digits each of easting and northing, such as 32UPA0694067504";
  return {};
}

// Matches the whole list as written, order included: a usage line that reorders or extends its
// choices gets "" until the list here follows.
std::string choice_name(const std::string& choices) {
  if (choices == "none|read|write" || choices == "create|edit|read") return "permission";
  if (choices == "personal|file|kdx|workgroup|enterprise") return "kind";
  if (choices == "table|featureclass|field") return "kind";
  if (choices == "marker|line|fill|text") return "symbol kind";
  return {};
}

}  // namespace dravhost
