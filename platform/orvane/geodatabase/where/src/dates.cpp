// Date literals of where clauses (see dates.h).
#include "dates.h"

#include <array>
#include <cstdio>

#include "orvane/base/calendar.h"

namespace orvane::gdb::where::detail {
namespace {

// The zero defaults carry meaning: a time left out of the text stays midnight, while a year, month
// or day left at 0 fails valid().
struct DateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The month is checked first, so days_in_month is only asked about months 1 to 12. Second 60 is
// refused.
bool valid(const DateTime& t) {
  if (t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12) return false;
  return t.day >= 1 && t.day <= orvane::calendar::days_in_month(t.year, t.month) && t.hour >= 0 && t.hour <= 23 &&
         t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

// Zero padding gives every result the same 19 characters, which is what makes text order date
// order; valid() keeps the year within four digits.
std::optional<std::string> format(const DateTime& t) {
  if (!valid(t)) return std::nullopt;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return std::string(buf);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// Reads between min and max digits at `i`.
bool number(std::string_view s, std::size_t& i, int min, int max, int& value) {
  // Stops after max digits and leaves the rest for the caller's next step: with max 2, "123" gives
  // 12 and the 3 then fails the expected separator. The index moves even when the result is false,
  // so callers give up rather than retry.
  int count = 0;
  value = 0;
  while (i < s.size() && count < max && digit(s[i])) {
    value = value * 10 + (s[i] - '0');
    ++i;
    ++count;
  }
  return count >= min;
}

// Moves the index only on a match, so it can also probe for an optional character.
bool expect(std::string_view s, std::size_t& i, char c) {
  if (i < s.size() && s[i] == c) {
    ++i;
    return true;
  }
  return false;
}

// Optional time part: blanks (or 'T' when allowed), then HH:MM[:SS].
bool time_part(std::string_view s, std::size_t& i, bool allow_t, DateTime& t) {
  if (i == s.size()) return true;
  if (allow_t && s[i] == 'T') {
    ++i;
  } else {
    if (s[i] != ' ') return false;
    while (i < s.size() && s[i] == ' ') ++i;
  }
  if (!number(s, i, 1, 2, t.hour) || !expect(s, i, ':') || !number(s, i, 2, 2, t.minute))
    return false;
  // Without a second colon the seconds stay 0; with one, two digits must follow, so "10:30:" is
  // refused.
  if (expect(s, i, ':') && !number(s, i, 2, 2, t.second)) return false;
  // Anything left over, such as a fraction or a zone, refuses the whole literal.
  return i == s.size();
}

}  // namespace

std::optional<std::string> parse_iso_date(std::string_view text) {
  const std::string_view s = trim(text);
  DateTime t;
  std::size_t i = 0;
  if (!number(s, i, 4, 4, t.year) || !expect(s, i, '-') || !number(s, i, 1, 2, t.month) ||
      !expect(s, i, '-') || !number(s, i, 1, 2, t.day) || !time_part(s, i, true, t))
    return std::nullopt;
  return format(t);
}

std::optional<std::string> parse_hash_date(std::string_view text) {
  const std::string_view s = trim(text);
  DateTime t;
  std::size_t i = 0;
  int first = 0;
  if (!number(s, i, 1, 4, first) || i >= s.size() || (s[i] != '-' && s[i] != '/'))
    return std::nullopt;
  const char sep = s[i++];
  // The index is now one past the separator, so it tells how many digits came first: "2024-" gives
  // 5, "03-" gives 3, and "123-" gives 4, which is refused below.
  if (i == 5) {  // four digits first: year, month, day
    t.year = first;
    if (!number(s, i, 1, 2, t.month) || !expect(s, i, sep) || !number(s, i, 1, 2, t.day))
      return std::nullopt;
  } else {
    if (i > 3) return std::nullopt;  // month of three digits
    t.month = first;
    if (!number(s, i, 1, 2, t.day) || !expect(s, i, sep) || !number(s, i, 4, 4, t.year))
      return std::nullopt;
  }
  if (!time_part(s, i, false, t)) return std::nullopt;
  return format(t);
}

// Walks format and text side by side, f in the format and i in the text. Unlike the other two
// parsers it does not trim, so outer blanks must appear in the format too.
std::optional<std::string> parse_to_date(std::string_view text, std::string_view fmt,
                                         std::string& why) {
  DateTime t;
  bool seen_year = false, seen_month = false, seen_day = false;
  std::size_t f = 0, i = 0;
  auto starts = [&](std::string_view element) {
    // f never exceeds the format's size, so the subtraction cannot wrap.
    if (fmt.size() - f < element.size()) return false;
    for (std::size_t k = 0; k < element.size(); ++k) {
      char c = fmt[f + k];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (c != element[k]) return false;
    }
    return true;
  };
  struct Element {
    std::string_view name;
    int digits;
    int DateTime::*field;
    bool* seen;
  };
  bool seen_hour = false, seen_minute = false, seen_second = false;
  const Element elements[] = {
      {"YYYY", 4, &DateTime::year, &seen_year},     {"HH24", 2, &DateTime::hour, &seen_hour},
      {"MM", 2, &DateTime::month, &seen_month},     {"DD", 2, &DateTime::day, &seen_day},
      {"MI", 2, &DateTime::minute, &seen_minute},   {"SS", 2, &DateTime::second, &seen_second},
  };
  while (f < fmt.size()) {
    const char c = fmt[f];
    if (c == '-' || c == '/' || c == ':' || c == '.' || c == ',' || c == ' ') {
      if (!expect(text, i, c)) {
        why = "the text does not match the format";
        return std::nullopt;
      }
      ++f;
      continue;
    }
    const Element* found = nullptr;
    for (const auto& e : elements)
      if (starts(e.name)) {
        found = &e;
        break;
      }
    if (!found) {
      why = "unsupported element in the TO_DATE format '" + std::string(fmt) + "'";
      return std::nullopt;
    }
    if (*found->seen) {
      why = "the TO_DATE format names " + std::string(found->name) + " twice";
      return std::nullopt;
    }
    *found->seen = true;
    f += found->name.size();
    // Two-digit elements accept one digit but take two when they can: under YYYYMMDD, "2024315"
    // reads month 31 and day 5, which format() then refuses.
    if (!number(text, i, found->digits == 4 ? 4 : 1, found->digits, t.*(found->field))) {
      why = "the text does not match the format";
      return std::nullopt;
    }
  }
  if (i != text.size()) {
    why = "the text does not match the format";
    return std::nullopt;
  }
  // Time elements may be missing and count as zero.
  if (!seen_year || !seen_month || !seen_day) {
    why = "the TO_DATE format needs YYYY, MM and DD";
    return std::nullopt;
  }
  auto iso = format(t);
  if (!iso) why = "'" + std::string(text) + "' is not a valid date";
  return iso;
}

}  // namespace orvane::gdb::where::detail
