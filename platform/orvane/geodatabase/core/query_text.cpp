/*
 * Reads the texts of a query filter and resolves the names in them against one table's schema.
 * Sub-fields become field indexes, the where clause gets a lookup for its translator, and the
 * postfix clause is rebuilt as an ORDER BY. Names lose their quotes in unquote_name before the
 * schema is searched, and the ORDER BY takes its columns from the schema or a callback, not from
 * the caller's text.
 */
#include "query_text.h"

#include "objects.h"
#include "orvane/geodatabase/errors.h"

namespace orvane::geodatabase::detail {

FilterTexts filter_texts(IQueryFilter* filter) {
  FilterTexts t;
  // A null filter is allowed and leaves the texts as they were constructed.
  if (filter) {
    check_call(filter->get_SubFields(t.sub_fields.put()));
    check_call(filter->get_WhereClause(t.where.put()));
    check_call(filter->get_PostfixClause(t.postfix.put()));
  }
  return t;
}

gdb::where::FieldResolver where_fields(const TableSchema& s) {
  // Captures the schema's address, so the schema has to outlive the resolver.
  return [schema = &s](std::string_view name) {
    gdb::where::Field f;
    int i = schema->find(com::to_u16(name));
    // An unknown name is reported by leaving exists unset, not by throwing.
    if (i < 0) return f;
    const FieldDef& d = schema->fields[static_cast<std::size_t>(i)];
    f.exists = true;
    f.column = com::to_utf8(d.name);
    // The cast relies on both enumerations giving a field type the same number.
    f.type = static_cast<gdb::where::FieldType>(d.type);
    return f;
  };
}

std::u16string unquote_name(std::u16string_view s) {
  // The size test keeps a lone quote from counting as both ends. One matching pair is removed: [My
  // Field] gives My Field, while "a] stays as it is.
  if (s.size() >= 2 && ((s.front() == u'"' && s.back() == u'"') || (s.front() == u'[' && s.back() == u']')))
    return std::u16string(s.substr(1, s.size() - 2));
  return std::u16string(s);
}

std::vector<int> sub_field_list(const TableSchema& s, std::u16string_view text) {
  std::vector<int> out;
  auto add = [&](int i) {
    for (int j : out)
      if (j == i) return;
    out.push_back(i);
  };
  // The object ID field goes in first even when the text does not name it, and add drops repeats.
  // With the ID at 0, NAME at 1 and TYPE at 2, "TYPE, NAME, TYPE" gives 0, 2, 1, so the result
  // need not follow the order of the text.
  if (s.oid >= 0) add(s.oid);
  text = trim_blanks(text);
  if (text.empty() || text == u"*") {
    for (std::size_t i = 0; i < s.fields.size(); ++i) add(static_cast<int>(i));
    return out;
  }
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(u',', start);
    auto item =
        trim_blanks(text.substr(start, comma == std::u16string_view::npos ? std::u16string_view::npos : comma - start));
    if (item == u"*") {
      for (std::size_t i = 0; i < s.fields.size(); ++i) add(static_cast<int>(i));
    } else {
      int i = s.find(unquote_name(item));
      if (i < 0)
        fail(ORV_E_SUBFIELDS, "The sub-fields name \"" + com::to_utf8(item) + "\", which is no field of \"" +
                                  com::to_utf8(s.name) + "\"");
      add(i);
    }
    if (comma == std::u16string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

namespace {
bool word_is(std::u16string_view w, std::u16string_view upper) { return same_name(w, upper); }
}  // namespace

std::string order_by_sql(const TableSchema& s, std::u16string_view text, const OrderColumn& column) {
  text = trim_blanks(text);
  if (text.empty()) return {};
  auto refuse = [&](const std::string& why) -> std::string {
    fail(ORV_E_POSTFIX_CLAUSE, "The postfix clause \"" + com::to_utf8(text) + "\" cannot be used: " + why);
  };
  // Tokens: words and "quoted" names, commas.
  std::vector<std::u16string> tokens;
  // The header has no increment; each branch moves i past what it read.
  for (std::size_t i = 0; i < text.size();) {
    char16_t c = text[i];
    if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
      ++i;
    } else if (c == u',') {
      tokens.emplace_back(u",");
      ++i;
    } else if (c == u'"' || c == u'[') {
      char16_t close = c == u'"' ? u'"' : u']';
      std::size_t end = text.find(close, i + 1);
      if (end == std::u16string_view::npos) return refuse("an unterminated name");
      // The quotes stay on the token, so a field named "DESC" in quotes is not taken for the
      // direction word below.
      tokens.emplace_back(text.substr(i, end - i + 1));
      i = end + 1;
    } else {
      std::size_t j = i;
      while (j < text.size() && text[j] != u' ' && text[j] != u'\t' && text[j] != u',' && text[j] != u'\r' &&
             text[j] != u'\n')
        ++j;
      tokens.emplace_back(text.substr(i, j - i));
      i = j;
    }
  }
  if (tokens.size() < 3 || !word_is(tokens[0], u"ORDER") || !word_is(tokens[1], u"BY"))
    return refuse("only ORDER BY and a list of fields is understood");
  std::string sql = "ORDER BY ";
  std::size_t k = 2;
  // Each pass reads a field, an optional direction and then a comma or the end. NAME DESC, TYPE
  // takes two passes; a trailing comma starts another pass, which finds no field and is refused.
  for (bool first = true;; first = false) {
    if (k >= tokens.size()) return refuse("a field is missing");
    int i = s.find(unquote_name(tokens[k]));
    if (i < 0) return refuse("\"" + com::to_utf8(tokens[k]) + "\" is no field of \"" + com::to_utf8(s.name) + "\"");
    // An empty callback means the schema's own quoted column is used.
    sql += (first ? "" : ", ") + (column ? column(i) : s.quoted_columns[static_cast<std::size_t>(i)]);
    ++k;
    if (k < tokens.size() && (word_is(tokens[k], u"ASC") || word_is(tokens[k], u"DESC"))) {
      sql += word_is(tokens[k], u"ASC") ? " ASC" : " DESC";
      ++k;
    }
    if (k == tokens.size()) break;
    if (tokens[k] != u",") return refuse("\"" + com::to_utf8(tokens[k]) + "\" was not expected");
    ++k;
  }
  return sql;
}

}  // namespace orvane::geodatabase::detail
