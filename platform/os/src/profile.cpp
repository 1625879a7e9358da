// Profile (INI) file reading with the Windows rules.
#include "orvane/os/profile.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "orvane/os/paths.h"
#include "utf.h"

namespace orvane::os {
namespace {

using detail::iequals;

struct Entry {
  std::string key, value;
};
// Entries keep the order of the file, and repeated sections or keys stay separate; the lookups
// below take the first match.
struct Section {
  std::string name;
  std::vector<Entry> entries;
};

std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

std::string unquote(std::string v) {
  // The size test keeps a lone quote, which is both front and back, from being taken as a pair.
  // Only one matching pair is removed.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

std::string file_text(std::string_view file) {
  std::ifstream in(native_path(file), std::ios::binary);
  // An unreadable file counts as empty, so callers see missing values and not an error.
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string raw = ss.str();
  // The bytes FF FE mark UTF-16 little-endian text, which is converted so that parse sees UTF-8
  // alone.
  if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF && static_cast<unsigned char>(raw[1]) == 0xFE) {
    // The division drops an odd last byte: 7 bytes, less the 2 of the mark, give 2 units.
    std::u16string w((raw.size() - 2) / 2, u'\0');
    std::memcpy(w.data(), raw.data() + 2, w.size() * 2);
    return detail::to_utf8(w);
  }
  // Left in place, the UTF-8 mark would hide the '[' of a section on the first line.
  if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
  return raw;
}

std::vector<Section> parse(std::string_view file) {
  std::vector<Section> out;
  std::istringstream in(file_text(file));
  std::string line;
  while (std::getline(in, line)) {
    std::string t = trim(line);
    // A semicolon starts a comment only at the front of a line; "a=1 ; b" has the value "1 ; b".
    if (t.empty() || t[0] == ';') continue;
    if (t[0] == '[') {
      // Without a closing bracket the rest of the line is the name. Text after the bracket is
      // ignored.
      std::size_t close = t.find(']');
      out.push_back(
          Section{trim(std::string_view(t).substr(1, close == std::string::npos ? std::string::npos : close - 1)), {}});
      continue;
    }
    if (out.empty()) continue;  // text before the first section is not read
    // Only the first '=' splits, so "a=b=c" is key "a" with value "b=c". Trimming before unquoting
    // keeps blanks inside quotes.
    std::size_t eq = t.find('=');
    if (eq == std::string::npos)
      out.back().entries.push_back(Entry{t, {}});
    else
      out.back().entries.push_back(
          Entry{trim(std::string_view(t).substr(0, eq)), unquote(trim(std::string_view(t).substr(eq + 1)))});
  }
  return out;
}

// The pointer goes into the caller's vector, which must outlive it; that is why callers hold the
// parse result in a variable.
const Section* find_section(const std::vector<Section>& all, std::string_view name) {
  for (auto& s : all)
    if (iequals(s.name, name)) return &s;
  return nullptr;
}

}  // namespace

std::optional<std::string> read_profile_string(std::string_view file, std::string_view section, std::string_view key) {
  auto all = parse(file);
  const Section* s = find_section(all, section);
  if (!s) return std::nullopt;
  for (auto& e : s->entries)
    if (iequals(e.key, key)) return e.value;
  return std::nullopt;
}

std::vector<std::string> profile_sections(std::string_view file) {
  std::vector<std::string> names;
  for (auto& s : parse(file)) {
    bool seen = false;
    // Names differing only in case count as one, and the first spelling is kept.
    for (auto& n : names) seen = seen || iequals(n, s.name);
    if (!seen) names.push_back(s.name);
  }
  return names;
}

std::vector<std::string> profile_keys(std::string_view file, std::string_view section) {
  std::vector<std::string> names;
  auto all = parse(file);
  if (const Section* s = find_section(all, section))
    for (auto& e : s->entries) {
      bool seen = false;
      for (auto& n : names) seen = seen || iequals(n, e.key);
      if (!seen) names.push_back(e.key);
    }
  return names;
}

}  // namespace orvane::os

using orvane::os::detail::to_u16;
using orvane::os::detail::to_utf8;

namespace {

// Writes names each followed by a null, then one more null to end the list. The count returned
// leaves out that last null.
DWORD copy_list(const std::vector<std::string>& names, LPWSTR buf, DWORD size) {
  if (size == 0) return 0;
  if (size == 1) {
    buf[0] = u'\0';
    return 0;
  }
  DWORD pos = 0;
  for (auto& n : names) {
    std::u16string w = to_u16(n);
    if (pos + w.size() + 1 > size - 1) {  // the list's own terminator must fit too
      // With size 8 and the names "ab" and "cdef", the first takes 3 units, leaving room for
      // "cde"; two nulls fill the end and 6 is returned.
      DWORD room = pos < size - 2 ? size - 2 - pos : 0;
      std::memcpy(buf + pos, w.data(), room * sizeof(char16_t));
      buf[size - 2] = u'\0';
      buf[size - 1] = u'\0';
      return size - 2;
    }
    std::memcpy(buf + pos, w.data(), w.size() * sizeof(char16_t));
    pos += static_cast<DWORD>(w.size());
    buf[pos++] = u'\0';
  }
  buf[pos] = u'\0';
  return pos;
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                               DWORD nSize, LPCWSTR lpFileName) {
  if (!lpReturnedString || nSize == 0) return 0;
  std::string file = to_utf8(lpFileName);
  // A null section asks for the section names and a null key for that section's keys, so the
  // section has to be tested first.
  if (!lpAppName) return copy_list(orvane::os::profile_sections(file), lpReturnedString, nSize);
  if (!lpKeyName) return copy_list(orvane::os::profile_keys(file, to_utf8(lpAppName)), lpReturnedString, nSize);
  std::u16string value;
  // A key that is present but empty wins over the default.
  if (auto v = orvane::os::read_profile_string(file, to_utf8(lpAppName), to_utf8(lpKeyName))) {
    value = to_u16(*v);
  } else if (lpDefault) {
    value = lpDefault;
    while (!value.empty() && value.back() == u' ') value.pop_back();
  }
  // Longer values are cut to nSize - 1 units so that the terminator fits.
  DWORD n = value.size() < nSize ? static_cast<DWORD>(value.size()) : nSize - 1;
  std::memcpy(lpReturnedString, value.data(), n * sizeof(char16_t));
  lpReturnedString[n] = u'\0';
  return n;
}

UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName) {
  // The default stands in for a missing key only; a value without leading digits, such as "abc",
  // gives 0.
  if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
  auto v = orvane::os::read_profile_string(to_utf8(lpFileName), to_utf8(lpAppName), to_utf8(lpKeyName));
  if (!v) return static_cast<UINT>(nDefault);
  std::size_t i = 0;
  while (i < v->size() && ((*v)[i] == ' ' || (*v)[i] == '\t')) ++i;
  bool negative = false;
  if (i < v->size() && ((*v)[i] == '-' || (*v)[i] == '+')) negative = (*v)[i++] == '-';
  unsigned long long x = 0;
  for (; i < v->size() && (*v)[i] >= '0' && (*v)[i] <= '9'; ++i) {
    x = x * 10 + static_cast<unsigned>((*v)[i] - '0');
    // Clamping at each step keeps long digit strings from overflowing the 64-bit total.
    if (x > 0xFFFFFFFFull) x = 0xFFFFFFFFull;
  }
  // A minus sign gives 0 whatever digits follow, while a plus sign is skipped.
  if (negative) return 0;
  return static_cast<UINT>(x);
}
