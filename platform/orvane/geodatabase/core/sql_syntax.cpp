// Qualified names as ISQLSyntax reads and writes them, alike for every
// workspace kind: "database.owner.table" and "database.owner.table.column",
// split at the points (the leading parts that are not there left empty).
#include "objects.h"

namespace orvane::geodatabase::detail {
namespace {

void set_out(BSTR* out, std::u16string_view text) {
  if (!out) return;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (!*out) throw std::bad_alloc();
}

// Parts before the last `tail` ones, joined by points again.
std::u16string leading(const std::vector<std::u16string>& parts, std::size_t tail) {
  std::u16string out;
  for (std::size_t i = 0; i + tail < parts.size(); ++i) out += (i ? u"." : u"") + parts[i];
  return out;
}

}  // namespace

std::vector<std::u16string> split_dots(std::u16string_view s) {
  std::vector<std::u16string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = s.find(u'.', start);
    parts.emplace_back(s.substr(start, dot == std::u16string_view::npos ? std::u16string_view::npos : dot - start));
    if (dot == std::u16string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

void parse_table_name(BSTR full_name, BSTR* db, BSTR* owner, BSTR* table) {
  for (BSTR* p : {db, owner, table})
    if (p) *p = nullptr;
  auto parts = split_dots(com::bstr_view(full_name));
  set_out(db, parts.size() >= 3 ? leading(parts, 2) : std::u16string());
  set_out(owner, parts.size() >= 2 ? parts[parts.size() - 2] : std::u16string());
  set_out(table, parts.back());
}

void parse_column_name(BSTR full_name, BSTR* db, BSTR* owner, BSTR* table, BSTR* column) {
  for (BSTR* p : {db, owner, table, column})
    if (p) *p = nullptr;
  auto parts = split_dots(com::bstr_view(full_name));
  set_out(db, parts.size() >= 4 ? leading(parts, 3) : std::u16string());
  set_out(owner, parts.size() >= 3 ? parts[parts.size() - 3] : std::u16string());
  set_out(table, parts.size() >= 2 ? parts[parts.size() - 2] : std::u16string());
  set_out(column, parts.back());
}

HRESULT qualify_column_name(BSTR table, BSTR column, BSTR* full_name) {
  out_null(full_name);
  std::u16string out(com::bstr_view(table));
  if (!out.empty()) out += u'.';
  out += com::bstr_view(column);
  return out_bstr(out, full_name);
}

}  // namespace orvane::geodatabase::detail
