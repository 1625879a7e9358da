// The field lists and names of table indexes (see table_indexes.h).
#include "table_indexes.h"

#include <cstdint>
#include <cstdio>

#include "failure.h"
#include "orvane/geodatabase/errors.h"

namespace orvane::geodatabase::detail {
namespace {

// Line breaks do not count as blank, so one left in an item becomes part of the name looked up.
bool blank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view trimmed(std::u16string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// "UPPER(" name ")" in any letter case, blanks allowed inside.
bool upper_call(std::u16string_view item, std::u16string_view& inner) {
  // Six is "UPPER" plus at least one more character. A field called UPPERCASE gets past this test
  // but fails the parenthesis test below, so it is read as a plain name.
  if (item.size() < 6 || !same_name(item.substr(0, 5), u"UPPER")) return false;
  std::u16string_view rest = trimmed(item.substr(5));
  // "UPPER()" passes with an empty inner name, which index_spec then refuses.
  if (rest.size() < 2 || rest.front() != u'(' || rest.back() != u')') return false;
  inner = trimmed(rest.substr(1, rest.size() - 2));
  return true;
}

// Cut at a character boundary of UTF-8 text, at most `bytes` long.
std::string utf8_prefix(const std::string& s, std::size_t bytes) {
  // A byte of the form 10xxxxxx continues a character, so the cut steps back to that character's
  // first byte. Cutting "aé" (61 C3 A9) at 2 bytes leaves "a".
  std::size_t n = std::min(bytes, s.size());
  while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

// 32-bit FNV-1a, relying on unsigned wrap-around. Any change here gives long index names a
// different ending from the one already in use. The unsigned char keeps bytes above 7F from being
// sign-extended.
std::uint32_t fnv1a(const std::string& s) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

}  // namespace

IndexSpec index_spec(const TableSchema& s, std::u16string_view table, std::u16string_view fields) {
  IndexSpec spec;
  std::string name = com::to_utf8(table) + "_IX";
  std::u16string_view rest = fields;
  for (;;) {
    const std::size_t comma = rest.find(u',');
    // Without a comma the count is npos, which takes the whole remainder. An empty list or a
    // trailing comma yields an empty item, which is refused below.
    std::u16string_view item = trimmed(rest.substr(0, comma));
    IndexPart part;
    std::u16string_view field = item;
    if (std::u16string_view inner; upper_call(item, inner)) {
      part.upper = true;
      field = inner;
    }
    if (field.empty() || field.find_first_of(u"() \t") != std::u16string_view::npos)
      fail(E_INVALIDARG, "The index field list \"" + com::to_utf8(fields) + "\" has an item that names no field");
    const int k = s.find(field);
    if (k < 0)
      fail(ORV_E_FIELD_NOT_FOUND,
           "\"" + com::to_utf8(s.name) + "\" has no field named \"" + com::to_utf8(field) + "\" to index");
    // The schema's spelling replaces the caller's, so letter case in the list does not alter the
    // index name.
    part.column = s.fields[static_cast<std::size_t>(k)].name;
    // The upper flag is not compared, so "Name,UPPER(Name)" is refused too.
    for (const IndexPart& p : spec.parts)
      if (same_name(p.column, part.column))
        fail(E_INVALIDARG, "The index field list \"" + com::to_utf8(fields) + "\" names a field twice");
    // Table Roads with "Name, upper(Code)" gives Roads_IX_Name_UPPER_Code.
    name += (part.upper ? "_UPPER_" : "_") + com::to_utf8(part.column);
    spec.parts.push_back(std::move(part));
    if (comma == std::u16string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  // 54 bytes of the name, an underscore and 8 hex digits make exactly 63. The hash covers the
  // uncut name, so long names that differ only in the part cut off still get different endings,
  // barring a hash collision.
  if (name.size() > kMaxIndexName) {
    char hash[10];
    std::snprintf(hash, sizeof hash, "_%08X", static_cast<unsigned>(fnv1a(name)));
    name = utf8_prefix(name, kMaxIndexName - 9) + hash;
  }
  spec.name = std::move(name);
  return spec;
}

}  // namespace orvane::geodatabase::detail
