// The where-clause normaliser (see sql_where_normalizer.h).
#include "drav/core/sql_where_normalizer.h"

#include <cstdint>
#include <cstdio>

#include "drav/core/workspace_access.h"
#include "drav/core/sql_where_parser.h"
#include "orvane/com/com.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/geodatabase/where_lexer.h"

namespace drav::core {
namespace {

using orvane::com::ComPtr;

bool is_blank(std::u16string_view text) {
  for (char16_t c : text)
    if (!(c == u' ' || (c >= u'\t' && c <= u'\r'))) return false;
  return true;
}

bool ends_with_ignore_case(std::u16string_view text, std::u16string_view suffix) {
  if (text.size() < suffix.size()) return false;
  text = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char16_t a = text[i], b = suffix[i];
    if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
    if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
    if (a != b) return false;
  }
  return true;
}

// A date written "YYYY-MM-DD", optionally followed by one blank and
// "HH:MM" or "HH:MM:SS", all digits, every field in range. The general
// conversion reads such a text the same way in every locale, but it costs
// far more than the rest of a clause's rewrite; other texts (and these when
// out of range) go to it.
bool iso_date(std::u16string_view t, SYSTEMTIME& st) {
  auto digits = [&](std::size_t at, std::size_t n, int& value) {
    if (at + n > t.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (t[i] < u'0' || t[i] > u'9') return false;
      value = value * 10 + (t[i] - u'0');
    }
    return true;
  };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (t.size() != 10 && t.size() != 16 && t.size() != 19) return false;
  if (!digits(0, 4, year) || t[4] != u'-' || !digits(5, 2, month) || t[7] != u'-' || !digits(8, 2, day)) return false;
  if (t.size() > 10) {
    if (t[10] != u' ' || !digits(11, 2, hour) || t[13] != u':' || !digits(14, 2, minute)) return false;
    if (t.size() == 19 && (t[16] != u':' || !digits(17, 2, second))) return false;
  }
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (year < 100 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1] + (month == 2 && leap)) return false;
  if (hour > 23 || minute > 59 || second > 59) return false;
  st = SYSTEMTIME{static_cast<WORD>(year), static_cast<WORD>(month), 0, static_cast<WORD>(day),
                  static_cast<WORD>(hour), static_cast<WORD>(minute), static_cast<WORD>(second), 0};
  return true;
}

// Writes the date `text` reads as into `out` (19 units), in the dialect's
// form; false when it reads as no date.
bool format_date(std::u16string_view text, SqlDialect dialect, char16_t (&out)[19]) {
  SYSTEMTIME st{};
  if (!iso_date(text, st)) {
    const std::u16string terminated(text);
    DATE date = 0;
    if (FAILED(VarDateFromStr(terminated.c_str(), LOCALE_USER_DEFAULT, 0, &date))) return false;
    if (!VariantTimeToSystemTime(date, &st)) return false;
  }
  // "%m-%d-%Y %H:%M:%S" or "%Y-%m-%d %H:%M:%S", two digits at a time.
  char16_t* buffer = out;
  auto put2 = [buffer](int at, unsigned value) {  // value < 100
    buffer[at] = static_cast<char16_t>(u'0' + value / 10);
    buffer[at + 1] = static_cast<char16_t>(u'0' + value % 10);
  };
  auto put4 = [&](int at, unsigned value) { put2(at, value / 100 % 100), put2(at + 2, value % 100); };
  if (dialect == SqlDialect::personal) {
    put2(0, st.wMonth), put2(3, st.wDay), put4(6, st.wYear);
    buffer[2] = buffer[5] = u'-';
  } else {
    put4(0, st.wYear), put2(5, st.wMonth), put2(8, st.wDay);
    buffer[4] = buffer[7] = u'-';
  }
  buffer[10] = u' ';
  put2(11, st.wHour), put2(14, st.wMinute), put2(17, st.wSecond);
  buffer[13] = buffer[16] = u':';
  return true;
}

namespace units = orvane::gdb::where::lexer::units;

// Index behind the literal or quoted name that opens at `start` with
// `close` as its closing unit (doubled closing units stand for one when
// `doubled`); npos when it is not closed.
std::size_t skip_quoted(std::u16string_view text, std::size_t start, char16_t close, bool doubled) {
  std::size_t i = start + 1;
  for (;;) {
    i = units::find_either(text, i, close, close);
    if (i == text.size()) return std::u16string_view::npos;
    if (doubled && i + 1 < text.size() && text[i + 1] == close) {
      i += 2;
      continue;
    }
    return i + 1;
  }
}

// The first unit at or after `i` that the date pre-pass looks at: a quote,
// a bracket or a 'd' (as in "date "); text.size() when there is none.
// Eight units are compared at a time: most of a clause is none of these.
std::size_t next_to_look_at(std::u16string_view text, std::size_t i) {
  const std::size_t n = text.size();
  for (; i + 8 <= n; i += 8) {
    const auto v = units::load(text, i);
    // Lane-typed constants: a vector compared with a char16_t is not what every compiler takes.
    constexpr std::int16_t quote = u'\'', double_quote = u'"', bracket = u'[', d = u'd';
    if (const std::size_t at = units::first_hit<char16_t>((v == quote) | (v == double_quote) | (v == bracket) | (v == d));
        at < 8)
      return i + at;
  }
  for (; i < n; ++i) {
    const char16_t c = text[i];
    if (c == u'\'' || c == u'"' || c == u'[' || c == u'd') return i;
  }
  return n;
}

}  // namespace

SqlDialect sql_dialect_from_category(std::u16string_view category) {
  if (category.starts_with(u"Personal ")) return SqlDialect::personal;
  if (category.starts_with(u"KDX ")) return SqlDialect::kdx;
  return SqlDialect::plain;
}

std::u16string dataset_category(IDataset* dataset) {
  if (!dataset) return {};
  ComPtr<IWorkspace> workspace;
  if (FAILED(dataset->get_Workspace(workspace.put())) || !workspace) return {};
  std::u16string kind;
  ComPtr<IWorkspaceFactory> factory;
  if (SUCCEEDED(workspace->get_WorkspaceFactory(factory.put())) && factory) {
    if (auto persist = factory.as<IPersist>()) {
      CLSID clsid{};
      if (SUCCEEDED(persist->GetClassID(&clsid))) {
        if (clsid == CLSID_PersonalGeodatabaseWorkspaceFactory) kind = u"Personal Geodatabase";
        if (clsid == CLSID_FileGeodatabaseWorkspaceFactory) kind = u"File Geodatabase";
      }
    }
  }
  if (kind.empty()) {
    orvane::com::Bstr path;
    if (SUCCEEDED(workspace->get_PathName(path.put()))) {
      std::u16string_view p = path.view();
      while (!p.empty() && (p.back() == u'/' || p.back() == u'\\')) p.remove_suffix(1);
      if (ends_with_ignore_case(p, u".mdb")) kind = u"Personal Geodatabase";
      if (ends_with_ignore_case(p, u".gdb")) kind = u"File Geodatabase";
    }
  }
  if (kind.empty()) return {};
  halvexDatasetType type = halvexDatasetTypeTable;
  if (FAILED(dataset->get_Type(&type))) return {};
  return kind + (type == halvexDatasetTypeFeatureClass ? u" Feature Class" : u" Table");
}

namespace {

// The date pre-pass into `out`, in one pass: the text between the literals
// copied as it stands, each literal written anew. False, with `out` as it
// was, when the text holds no date literal (most clauses): it then stands
// as it is.
bool rewrite_date_literals_into(std::u16string_view text, SqlDialect dialect, std::u16string& out) {
  bool any = false;
  std::u16string unquoted;  // a literal's text with its doubled quotes made single (rare)
  char16_t date_text[19];
  std::size_t copied = 0;  // where the text not yet in `out` begins
  std::size_t i = 0;
  while ((i = next_to_look_at(text, i)) < text.size()) {
    const char16_t c = text[i];
    // Literals and quoted names are data, not SQL: step over them whole.
    if (c == u'\'' || c == u'"' || c == u'[') {
      const std::size_t end = skip_quoted(text, i, c == u'[' ? u']' : c, c != u'[');
      if (end == std::u16string::npos) break;
      i = end;
      continue;
    }
    // "date " and a quote or '#' (unit by unit: a string compare of five
    // units costs more than the rest of the test).
    if (c != u'd' || i + 5 >= text.size() || text[i + 1] != u'a' || text[i + 2] != u't' || text[i + 3] != u'e' ||
        text[i + 4] != u' ' || (text[i + 5] != u'\'' && text[i + 5] != u'#')) {
      ++i;
      continue;
    }
    const char16_t quote = text[i + 5];
    const std::size_t end = skip_quoted(text, i + 5, quote, quote == u'\'');
    if (end == std::u16string::npos) break;  // unclosed: the parser reports it
    const std::u16string_view raw = text.substr(i + 6, end - 1 - (i + 6));
    std::u16string_view inner = raw;
    if (quote == u'\'' && raw.find(u'\'') != std::u16string_view::npos) {
      unquoted.clear();
      for (std::size_t k = 0; k < raw.size(); ++k) {
        unquoted.push_back(raw[k]);
        if (raw[k] == u'\'') ++k;  // a doubled quote stands for one
      }
      inner = unquoted;
    }
    // A text that reads as no date goes into the literal as it was written.
    const std::u16string_view written =
        format_date(inner, dialect, date_text) ? std::u16string_view(date_text, std::size(date_text)) : raw;
    if (!any) {
      any = true;
      out.clear();
      out.reserve(text.size() + 32);
    }
    out.append(text.substr(copied, i - copied));
    const char16_t delimiter = dialect == SqlDialect::personal ? u'#' : u'\'';
    // A literal that ran into a neighbouring quote would join with it into
    // one literal (a doubled quote): keep the tokens apart.
    if (dialect != SqlDialect::plain && !out.empty() && out.back() == delimiter) out.push_back(u' ');
    if (dialect == SqlDialect::plain) out.append(u"date ");
    out.push_back(delimiter);
    out.append(written);
    out.push_back(delimiter);
    if (end < text.size() && text[end] == delimiter) out.push_back(u' ');
    copied = i = end;
  }
  if (any) out.append(text.substr(copied));
  return any;
}

}  // namespace

std::u16string rewrite_date_literals(std::u16string_view text, SqlDialect dialect) {
  std::u16string out;
  if (!rewrite_date_literals_into(text, dialect, out)) out.assign(text);
  return out;
}

HRESULT rewrite_where_clause(std::u16string_view where_clause, std::u16string_view extra_condition,
                             SqlDialect dialect, std::u16string_view table_name, std::u16string& out,
                             std::string* error) {
  out.clear();
  const bool has_where = !is_blank(where_clause);
  const bool has_extra = !is_blank(extra_condition);
  std::u16string both;  // the two conditions joined, when both are given
  std::u16string_view clause;
  if (has_where && has_extra) {
    both.reserve(where_clause.size() + extra_condition.size() + 11);
    both.append(u"(").append(where_clause).append(u") AND (").append(extra_condition).append(u")");
    clause = both;
  } else if (has_extra) {
    clause = extra_condition;
  } else if (has_where) {
    clause = where_clause;
  } else {
    return S_OK;  // no token at all: no condition
  }

  // The parser reads a text of its own, copied once: through the date
  // pre-pass, or as it stands when that finds no date literal.
  SQLWhereParserDriver driver;
  if (std::u16string rewritten; rewrite_date_literals_into(clause, dialect, rewritten)) {
    driver.take_input(std::move(rewritten));
  } else if (!both.empty()) {
    driver.take_input(std::move(both));
  } else {
    driver.set_input(clause);
  }
  driver.set_target_table_name(table_name);
  if (dialect == SqlDialect::personal) {
    driver.set_many_wildcard(u'*', u'*');
    driver.set_one_wildcard(u'?', u'?');
    driver.set_date_delimiters(u'#', u'#');
    driver.set_identifier_quotes(u'[', u']');
  } else {
    driver.set_many_wildcard(u'*', u'%');
    driver.set_one_wildcard(u'?', u'_');
    driver.set_date_delimiters(u'\'', u'\'');
    driver.set_identifier_quotes(u'"', u'"');
  }
  driver.swap_output(out);  // written into the caller's buffer
  const bool accepted = driver.run();
  driver.swap_output(out);
  if (!accepted) {
    out.clear();
    if (error) *error = driver.error_message();
    return E_FAIL;
  }
  return S_OK;
}

HRESULT normalize_where_clause(std::u16string_view where_clause, ITable* target,
                               std::u16string_view extra_condition, std::u16string& out) {
  out.clear();
  if (!target) return E_POINTER;
  ComPtr<IDataset> dataset;
  if (FAILED(target->QueryInterface(IDataset::iid, dataset.put_void())) || !dataset) return E_POINTER;
  const SqlDialect dialect = sql_dialect_from_category(dataset_category(dataset.get()));
  const utils::wide_string name = utils::get_table_short_name(target);
  return rewrite_where_clause(where_clause, extra_condition, dialect, name.view(), out);
}

}  // namespace drav::core
