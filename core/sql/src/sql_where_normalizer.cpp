// The where-clause normaliser (see sql_where_normalizer.h).
#include "drav/core/sql_where_normalizer.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "drav/core/ao_utils.h"
#include "drav/core/sql_where_parser.h"
#include "orvane/com/com.h"
#include "orvane/geodatabase/interfaces.h"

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

// The date text of the dialect, or nothing when `text` reads as no date.
// Writes the date `text` reads as into `out` (19 units); false when it
// reads as no date.
bool format_date(std::u16string_view text, SqlDialect dialect, char16_t (&out)[19]) {
  SYSTEMTIME st{};
  if (!iso_date(text, st)) {
    const std::u16string terminated(text);
    DATE date = 0;
    if (FAILED(VarDateFromStr(terminated.c_str(), LOCALE_USER_DEFAULT, 0, &date))) return false;
    if (!VariantTimeToSystemTime(date, &st)) return false;
  }
  // "%m-%d-%Y %H:%M:%S" or "%Y-%m-%d %H:%M:%S", written digit by digit.
  char16_t* buffer = out;
  auto put = [&](int at, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) buffer[at + i] = static_cast<char16_t>(u'0' + value % 10);
  };
  if (dialect == SqlDialect::personal) {
    put(0, st.wMonth, 2), put(3, st.wDay, 2), put(6, st.wYear, 4);
    buffer[2] = buffer[5] = u'-';
  } else {
    put(0, st.wYear, 4), put(5, st.wMonth, 2), put(8, st.wDay, 2);
    buffer[4] = buffer[7] = u'-';
  }
  buffer[10] = u' ';
  put(11, st.wHour, 2), put(14, st.wMinute, 2), put(17, st.wSecond, 2);
  buffer[13] = buffer[16] = u':';
  return true;
}

// Index behind the literal or quoted name that opens at `start` with
// `close` as its closing unit (doubled closing units stand for one when
// `doubled`); npos when it is not closed.
std::size_t skip_quoted(std::u16string_view text, std::size_t start, char16_t close, bool doubled) {
  std::size_t i = start + 1;
  for (;;) {
    i = text.find(close, i);
    if (i == std::u16string_view::npos) return i;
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
  using Units = std::int16_t __attribute__((vector_size(16)));
  const std::size_t n = text.size();
  for (; i + 8 <= n; i += 8) {
    Units units;
    std::memcpy(&units, text.data() + i, sizeof units);
    const Units hits = (units == u'\'') | (units == u'"') | (units == u'[') | (units == u'd');
    std::uint64_t half[2];
    std::memcpy(half, &hits, sizeof half);
    if (half[0]) return i + static_cast<std::size_t>(std::countr_zero(half[0])) / 16;
    if (half[1]) return i + 4 + static_cast<std::size_t>(std::countr_zero(half[1])) / 16;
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

std::u16string rewrite_date_literals(std::u16string_view text, SqlDialect dialect) {
  // One pass into a string of its own: the text between the literals
  // copied as it stands, each literal written anew.
  std::u16string out;
  out.reserve(text.size() + 32);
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
    if (c != u'd' || text.compare(i, 5, u"date ") != 0 || i + 5 >= text.size() ||
        (text[i + 5] != u'\'' && text[i + 5] != u'#')) {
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
  out.append(text.substr(copied));
  return out;
}

HRESULT rewrite_where_clause(std::u16string_view where_clause, std::u16string_view extra_condition,
                             SqlDialect dialect, std::u16string_view table_name, std::u16string& out,
                             std::string* error) {
  out.clear();
  std::u16string clause;
  const bool has_where = !is_blank(where_clause);
  const bool has_extra = !is_blank(extra_condition);
  if (has_where && has_extra) {
    clause.reserve(where_clause.size() + extra_condition.size() + 11);
    clause.append(u"(").append(where_clause).append(u") AND (").append(extra_condition).append(u")");
  } else if (has_extra) {
    clause.assign(extra_condition);
  } else if (has_where) {
    clause.assign(where_clause);
  } else {
    return S_OK;  // no token at all: no condition
  }

  // The pre-pass only acts where "date " stands; most clauses have none.
  const bool has_date = clause.find(u"date ") != std::u16string::npos;
  SQLWhereParserDriver driver;
  driver.set_input(has_date ? rewrite_date_literals(clause, dialect) : clause);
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
  if (!driver.run()) {
    if (error) *error = driver.error_message();
    return E_FAIL;
  }
  out = driver.output();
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
