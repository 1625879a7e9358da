// How stored values come back: the storage form of dates read without the
// general parser gives exactly the OLE date of the general conversions,
// UTF-8 texts become the same BSTR as the runtime's UTF-8 conversion, for
// well-formed and malformed text alike, and a search reads back every value
// of a wide table (more fields than a row is read with on the stack).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "dates.h"
#include "values.h"
#include "fixture.h"
#include "orvane/com/com.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace {

using namespace orvane::geodatabase::detail;
namespace com = orvane::com;

std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string stored_text(int y, int mo, int d, int h, int mi, int s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  return buf;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int month_length(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// The storage form read directly (the earlier one as well) agrees bit for
// bit with the geodatabase's general ISO parser, with the runtime's
// VarDateFromStr and with SystemTimeToVariantTime, and formats back to the
// storage form.
void expect_agrees(int y, int mo, int d, int h, int mi, int s) {
  const std::string text = stored_text(y, mo, d, h, mi, s);
  SCOPED_TRACE(text);
  DATE fast = -1, general = -2, runtime = -3, system = -4;
  ASSERT_TRUE(parse_stored_date(text, fast));
  ASSERT_TRUE(parse_date_text(widen(text), general));
  ASSERT_EQ(VarDateFromStr(widen(text).c_str(), 0, 0, &runtime), S_OK);
  SYSTEMTIME st{static_cast<WORD>(y),  static_cast<WORD>(mo), 0, static_cast<WORD>(d), static_cast<WORD>(h),
                static_cast<WORD>(mi), static_cast<WORD>(s),  0};
  ASSERT_TRUE(SystemTimeToVariantTime(&st, &system));
  EXPECT_EQ(fast, general);
  EXPECT_EQ(fast, runtime);
  EXPECT_EQ(fast, system);
  // The storage form (GeoPackage's DATETIME) reads the same and is what a
  // date is written as.
  std::string stored = text;
  stored[10] = 'T';
  stored += ".000Z";
  DATE fast_stored = -5;
  ASSERT_TRUE(parse_stored_date(stored, fast_stored));
  EXPECT_EQ(fast_stored, fast);
  char back[kStoredDateSize + 1];
  ASSERT_TRUE(format_stored_date(fast, back));
  EXPECT_EQ(std::string(back), stored);
}

TEST(StoredDates, AgreeWithTheGeneralConversionsAtTheEdges) {
  // Every day of the years around the epoch, of leap and non-leap
  // centuries and of the first and last years, at midnight, noon and the
  // last second.
  for (int y : {100, 1600, 1899, 1900, 1901, 2000, 2023, 2024, 2100, 9999})
    for (int mo = 1; mo <= 12; ++mo)
      for (int d = 1; d <= month_length(y, mo); ++d)
        for (auto [h, mi, s] : {std::tuple{0, 0, 0}, std::tuple{12, 0, 0}, std::tuple{23, 59, 59}}) {
          expect_agrees(y, mo, d, h, mi, s);
          if (HasFatalFailure()) return;
        }
  // The epoch itself is zero, and the days before it count down.
  DATE epoch = -1, before = 0;
  ASSERT_TRUE(parse_stored_date("1899-12-30 00:00:00", epoch));
  EXPECT_EQ(epoch, 0.0);
  ASSERT_TRUE(parse_stored_date("1899-12-29 06:00:00", before));
  EXPECT_EQ(before, -1.25);
}

TEST(StoredDates, AgreeWithTheGeneralConversionsOnRandomValues) {
  std::mt19937 rng(20240229);
  for (int i = 0; i < 20000; ++i) {
    int y = 100 + static_cast<int>(rng() % 9900), mo = 1 + static_cast<int>(rng() % 12);
    int d = 1 + static_cast<int>(rng() % static_cast<unsigned>(month_length(y, mo)));
    expect_agrees(y, mo, d, static_cast<int>(rng() % 24), static_cast<int>(rng() % 60), static_cast<int>(rng() % 60));
    if (HasFatalFailure()) return;
  }
}

// A search's reader looks the day of each date up among those it read
// before: the same answers as the direct reading, for days read again with
// other times, for texts that differ from a known day only after it, and
// for more days than it keeps.
TEST(StoredDates, AReaderOfManyAnswersAsTheDirectReading) {
  auto reader = std::make_unique<StoredDateReader>();
  std::mt19937 rng(11);
  std::vector<std::string> days;
  for (int i = 0; i < 40; ++i) {
    int y = 100 + static_cast<int>(rng() % 9900), mo = 1 + static_cast<int>(rng() % 12);
    days.push_back(stored_text(y, mo, 1 + static_cast<int>(rng() % static_cast<unsigned>(month_length(y, mo))), 0, 0, 0)
                       .substr(0, 10));
  }
  days.push_back("2024-02-29");
  days.push_back("2023-02-29");  // no day: never known
  const char* const times[] = {"T10:20:30.000Z", " 10:20:30",      "T23:59:59.000Z", "T24:00:00.000Z",
                               "T10:60:00.000Z", "T10:20:30.001Z", " 10:20:3x",      "T10:20:30.000"};
  // Every day of a few years, twice: days of one month share their first
  // eight bytes.
  for (int round = 0; round < 2; ++round)
    for (int y : {1900, 2024, 2025})
      for (int mo = 1; mo <= 12; ++mo)
        for (int d = 1; d <= month_length(y, mo); ++d) {
          const std::string text = stored_text(y, mo, d, round, 0, 0);
          DATE direct = -1, read = -2;
          ASSERT_TRUE(parse_stored_date(text, direct)) << text;
          ASSERT_TRUE(reader->parse(text, read)) << text;
          ASSERT_EQ(read, direct) << text;
        }
  for (int i = 0; i < 20000; ++i) {
    // Mostly the few days above, else any of many (more than the reader keeps).
    std::string text;
    if (rng() % 4) {
      text = days[rng() % days.size()];
    } else {
      int y = 100 + static_cast<int>(rng() % 9900), mo = 1 + static_cast<int>(rng() % 12);
      text = stored_text(y, mo, 1 + static_cast<int>(rng() % 31), 0, 0, 0).substr(0, 10);
    }
    text += times[rng() % std::size(times)];
    SCOPED_TRACE(text);
    DATE direct = -1, read = -2;
    const bool ok = parse_stored_date(text, direct);
    ASSERT_EQ(reader->parse(text, read), ok);
    if (ok) {
      ASSERT_EQ(read, direct);
    }
  }
}

// The reader checks a date's bytes a word at a time: every text that
// differs from a stored date in one byte (a digit out of its range, a
// separator misplaced, a byte with its high bit, a character next to a
// digit's range) and every text cut short or made longer answers as the
// direct reading does.
TEST(StoredDates, AReaderDeclinesWhatTheDirectReadingDeclines) {
  const std::string bases[] = {
      "0100-01-01T00:00:00.000Z", "9999-12-31T23:59:59.000Z", "2024-02-29T12:30:45.000Z", "1900-02-28T09:09:09.000Z",
      "2000-02-29T19:59:29.000Z", "1899-12-30T00:00:00.000Z", "2024-02-29 12:30:45",      "9999-12-31 23:59:59",
  };
  const char replacements[] = {'0', '1', '2', '3', '5', '6', '9',  '/',    ':',    ';',    '-',    '.',
                               'T', 't', ' ', 'Z', 'z', 'A', '\0', '\x7f', '\x80', '\x89', '\xb9', '\xff'};
  auto reader = std::make_unique<StoredDateReader>();
  auto expect_same = [&](const std::string& text) {
    DATE direct = -1, read = -2;
    const bool ok = parse_stored_date(text, direct);
    ASSERT_EQ(reader->parse(text, read), ok) << '"' << text << '"';
    if (ok) {
      ASSERT_EQ(read, direct) << text;
    }
  };
  for (const std::string& base : bases) {
    expect_same(base);
    for (std::size_t at = 0; at < base.size(); ++at)
      for (char c : replacements) {
        std::string text = base;
        text[at] = c;
        expect_same(text);
        if (HasFatalFailure()) return;
      }
    for (std::size_t n = 0; n < base.size(); ++n) expect_same(base.substr(0, n));
    expect_same(base + "0");
    expect_same(base + "Z");
  }
  // Times with milliseconds, as other programs write them, are declined
  // here and read by the general parser.
  for (const char* text : {"2024-01-10T10:00:00.123Z", "2024-01-10T10:00:00.999Z", "2024-01-10T10:00:00.5Z"}) {
    DATE read = -1, general = -2;
    EXPECT_FALSE(reader->parse(text, read)) << text;
    EXPECT_TRUE(parse_iso_date(text, general)) << text;
  }
}

TEST(StoredDates, AreWrittenRoundedToTheSecondWithinTheYears100To9999) {
  // OLE dates near the ends of the range and on the half second: the text
  // written, or none (out of range), and date_in_range agrees.
  const double second = 1.0 / 86400;
  const struct {
    DATE date;
    const char* text;  // null: out of range
  } cases[] = {
      {0.0, "1899-12-30T00:00:00.000Z"},
      {-1.25, "1899-12-29T06:00:00.000Z"},
      {1.5 * second, "1899-12-30T00:00:02.000Z"},
      {1.49 * second, "1899-12-30T00:00:01.000Z"},
      {1.0 - 0.5 * second, "1899-12-31T00:00:00.000Z"},
      {-657434.0, "0100-01-01T00:00:00.000Z"},
      {-657434.0 - 0.5, "0100-01-01T12:00:00.000Z"},
      {-657435.0 + 0.6 * second, "0100-01-01T23:59:59.000Z"},
      {-657435.0 + 0.4 * second, "0100-01-02T00:00:00.000Z"},  // the next day's midnight
      {-657435.0, nullptr},
      {2958465.0 + 86399 * second, "9999-12-31T23:59:59.000Z"},
      {2958465.0 + 86399.4 * second, "9999-12-31T23:59:59.000Z"},
      {2958465.0 + 86399.6 * second, nullptr},  // rounds to the year 10000
      {2958466.0, nullptr},
      {std::numeric_limits<double>::quiet_NaN(), nullptr},
      {std::numeric_limits<double>::infinity(), nullptr},
      {-std::numeric_limits<double>::infinity(), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    char buf[kStoredDateSize + 1] = {};
    EXPECT_EQ(format_stored_date(c.date, buf), c.text != nullptr);
    EXPECT_EQ(date_in_range(c.date), c.text != nullptr);
    if (c.text) {
      EXPECT_STREQ(buf, c.text);
    }
  }
}

TEST(StoredDates, AnythingElseIsLeftToTheGeneralParser) {
  // Not the storage form, or no date: the direct reading declines, and
  // parse_iso_date answers as the general parser does.
  const char* const cases[] = {
      "2023-02-29 00:00:00",
      "1900-02-29 00:00:00",
      "2024-04-31 10:00:00",
      "2024-00-10 10:00:00",
      "2024-13-10 10:00:00",
      "2024-01-00 10:00:00",
      "2024-01-32 10:00:00",
      "2024-01-10 24:00:00",
      "2024-01-10 10:60:00",
      "2024-01-10 10:00:60",
      "0099-12-31 23:59:59",
      "0000-01-01 00:00:00",
      "2024-01-10T10:00:00",
      "2024-01-10 10:00:0",
      "2024-01-10 10:00:000",
      "2024/01/10 10:00:00",
      "2024-01-10 10-00-00",
      "+024-01-10 10:00:00",
      "2024-01-1a 10:00:00",
      "2024-01-10 1:00:00 ",
      " 2024-1-10 10:00:00",
      "2024-01-10",
      "2024-1-5 7:05",
      "2024-01-10 10:00:00Z",
      "2024-01-10 10:00",
      "",
      "2024-01-10 10:00:00.5",
      "2024-01-10 \xff\xfe:00:00",
      "2024-01-10T10:00:00.001Z",
      "2024-01-10 10:00:00.000Z",
      "2024-01-10T10:00:00.000+",
      "2024-01-10T10:00:00.000Zx",
      "2023-02-29T00:00:00.000Z",
      "2024-01-10T24:00:00.000Z",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    DATE fast = 0, iso = -7, general = -8;
    EXPECT_FALSE(parse_stored_date(text, fast));
    bool iso_ok = parse_iso_date(text, iso);
    bool general_ok = parse_date_text(widen(text), general);
    EXPECT_EQ(iso_ok, general_ok);
    if (iso_ok && general_ok) {
      EXPECT_EQ(iso, general);
    }
  }
}

// The two clock texts that callers write into date fields: the server time
// ("M/D/YYYY H:MM:SS AM", the hour after midnight as 0) and the local clock
// (time first, that hour as 12).
TEST(DateTexts, BothClockFormsReadTheHourAfterMidnight) {
  struct Case {
    const char16_t* text;
    int hour, minute;
  };
  for (Case c : {Case{u"12/28/2026 0:31:34 AM", 0, 31}, Case{u"12/28/2026 12:31:34 AM", 0, 31},
                 Case{u"12:31:34 AM 12/28/2026", 0, 31}, Case{u"12/28/2026 12:05:09 PM", 12, 5},
                 Case{u"12/28/2026 11:05:09 PM", 23, 5}}) {
    SCOPED_TRACE(com::to_utf8(c.text));
    DATE d = 0, want = 0;
    ASSERT_TRUE(parse_date_text(c.text, d));
    ASSERT_TRUE(civil_to_ole(CivilTime{2026, 12, 28, c.hour, c.minute, c.hour == 0 ? 34 : 9}, want));
    EXPECT_EQ(d, want);
  }
  DATE d = 0;
  for (const char16_t* bad : {u"12/28/2026 13:05:09 PM", u"12/28/2026 13:05:09 AM", u"12/28/2026 0:05:09 PM"})
    EXPECT_FALSE(parse_date_text(bad, d)) << com::to_utf8(bad);
}

// ---------------------------------------------------------------- texts

void expect_same_text(const std::string& utf8) {
  BSTR b = utf8_to_bstr(utf8.data(), utf8.size());
  ASSERT_NE(b, nullptr);
  std::u16string want = com::to_u16(utf8);
  EXPECT_EQ(std::u16string(b, SysStringLen(b)), want);
  EXPECT_EQ(b[SysStringLen(b)], 0);
  SysFreeString(b);
}

TEST(StoredTexts, BecomeTheSameUtf16AsTheRuntimeMakes) {
  const std::string cases[] = {
      "",
      "plain ASCII",
      "eight by",  // two overlapping halves of eight
      "fifteen bytes!!",
      "\xc3\xa9ight by",                    // non-ASCII in the first eight
      "thirteen b\xc3\xa9",                 // and in the last
      "sixteen bytes!!!",                   // exactly one block of ASCII
      "a text of thirty-three ASCII byte",  // blocks and a tail
      std::string("embedded\0NUL", 12),
      "gr\xc3\xbc\xc3\x9f"
      "e",                                  // two-byte sequences
      "\xe2\x82\xac and \xf0\x9f\x98\x80",  // three and four bytes (a surrogate pair)
      "0123456789abcdef\xc3\xa9",           // non-ASCII right after a full block
      "0123456789abcde\xc3\xa9 tail",       // a sequence across the block boundary
      "\x80 stray continuation",
      "\xc3 cut two-byte",
      "\xe2\x82 cut three-byte",
      "\xf0\x9f\x98 cut four-byte",
      "\xc0\xaf overlong",
      "\xe0\x80\xaf overlong",
      "\xed\xa0\x80 surrogate",
      "\xf4\x90\x80\x80 beyond U+10FFFF",
      "\xf8\x88\x80\x80\x80 five-byte",
      "\xff\xfe",
      "end cut \xe2",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(testing::PrintToString(text));
    expect_same_text(text);
  }
  // Random bytes, biased towards the lead and continuation bytes that make
  // sequences, at lengths around the 16-byte blocks.
  std::mt19937 rng(99);
  const unsigned char alphabet[] = {'a',  'Z',  ' ',  0x00, 0x7f, 0x80, 0xbf, 0xc2, 0xc3,
                                    0xdf, 0xe0, 0xe2, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff};
  for (int i = 0; i < 5000; ++i) {
    std::string s(rng() % 40, '\0');
    bool ascii_prefix = rng() % 2;
    for (std::size_t k = 0; k < s.size(); ++k)
      s[k] = static_cast<char>(ascii_prefix && k < 17 ? 'a' + k % 26 : alphabet[rng() % sizeof alphabet]);
    SCOPED_TRACE(testing::PrintToString(s));
    expect_same_text(s);
    if (HasFailure()) return;
  }
}

// And back: the UTF-8 written for a text is the runtime's, ASCII taken
// eight units at a time.
TEST(StoredTexts, AreWrittenAsTheSameUtf8AsTheRuntimeMakes) {
  std::mt19937 rng(7);
  const char16_t alphabet[] = {u'a',   u'Z',   u' ',   0x0000, 0x007f, 0x0080, 0x00ff, 0x0100,
                               0x07ff, 0x0800, 0xd800, 0xdbff, 0xdc00, 0xdfff, 0xfffd, 0xffff};
  std::string out = "left from before, longer than most";
  for (int i = 0; i < 5000; ++i) {
    std::u16string s(rng() % 40, u'\0');
    const std::size_t ascii = rng() % (s.size() + 1);  // an ASCII prefix of any length
    for (std::size_t k = 0; k < s.size(); ++k)
      s[k] = k < ascii ? static_cast<char16_t>(u'a' + k % 26) : alphabet[rng() % std::size(alphabet)];
    SCOPED_TRACE(testing::PrintToString(com::to_utf8(s)));
    utf16_to_utf8(s.data(), s.size(), out);
    EXPECT_EQ(out, com::to_utf8(s));
    if (HasFailure()) return;
  }
}

// ---------------------------------------------------------------- rows

class WideRows : public gdbtest::Workspaces {};

TEST_F(WideRows, ASearchReadsBackEveryValueOfEveryField) {
  using gdbtest::FieldSpec;
  using orvane::com::Bstr;
  using orvane::com::ComPtr;
  using orvane::com::Variant;
  // 40 fields: texts of 0 to 39 characters, dates, integers and doubles in
  // turn, and NULL in some.
  constexpr int kFields = 40;
  std::vector<std::string> names;
  for (int i = 0; i < kFields; ++i) names.push_back("F" + std::to_string(i));
  auto type_of = [](int i) {
    static const halvexFieldType kTypes[] = {halvexFieldTypeString, halvexFieldTypeDate, halvexFieldTypeInteger,
                                             halvexFieldTypeString, halvexFieldTypeDouble};
    return kTypes[i % 5];
  };
  std::vector<FieldSpec> specs;
  for (int i = 0; i < kFields; ++i) specs.push_back({names[static_cast<std::size_t>(i)].c_str(), type_of(i), 64});
  ComPtr<IWorkspace> ws = create("wide", orvane::geodatabase::LocalKind::file);
  ComPtr<ITable> t = create_table(ws.get(), "WIDE", specs);
  ASSERT_TRUE(t);
  auto value_of = [&](int row, int i) -> Variant {
    if ((row + i) % 7 == 0) return Variant::null();
    switch (type_of(i)) {
      case halvexFieldTypeString:
        return Variant(std::string(static_cast<std::size_t>(i), static_cast<char>('a' + row)).c_str());
      case halvexFieldTypeDate:
        return Variant::date(gdbtest::make_date(1900 + i * 50, 1 + i % 12, 1 + i % 28, i % 24, i, 59 - i));
      case halvexFieldTypeInteger: return Variant(LONG(row * 1000 + i));
      default: return Variant(row + i / 4.0);
    }
  };
  for (int row = 0; row < 3; ++row) {
    std::vector<std::pair<const char*, Variant>> values;
    for (int i = 0; i < kFields; ++i) values.emplace_back(names[static_cast<std::size_t>(i)].c_str(), value_of(row, i));
    insert(t.get(), values);
  }
  ComPtr<ICursor> cursor;
  ASSERT_HR_OK(t->Search(nullptr, VARIANT_FALSE, cursor.put()));
  std::vector<ComPtr<IRow>> rows;  // held, so that each row is read after the cursor moved on
  ComPtr<IRow> row;
  while (cursor->NextRow(row.put()) == S_OK) rows.push_back(row);
  ASSERT_EQ(rows.size(), 3u);
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; i < kFields; ++i) {
      SCOPED_TRACE("row " + std::to_string(r) + ", field " + names[static_cast<std::size_t>(i)]);
      Variant got, want = value_of(r, i);
      ASSERT_HR_OK(rows[static_cast<std::size_t>(r)]->get_Value(
          field_index(t.get(), names[static_cast<std::size_t>(i)].c_str()), got.put()));
      ASSERT_EQ(got.vt(), want.vt());
      switch (want.vt()) {
        case VT_BSTR: EXPECT_EQ(Bstr(got->bstrVal).utf8(), Bstr(want->bstrVal).utf8()); break;
        case VT_DATE: EXPECT_EQ(got->date, want->date); break;
        case VT_I4: EXPECT_EQ(got->lVal, want->lVal); break;
        case VT_R8: EXPECT_EQ(got->dblVal, want->dblVal); break;
        default: break;
      }
    }
  }
}

// A search's newest row reads its values straight from the statement, by
// a read worked out per column; a row read by its ID decodes its copy by
// the field's type. Both give the same for whatever a file holds: every
// storage class in every field type, dates in all their text forms and
// none, texts of every shape, with the same failures.
class LiveRows : public gdbtest::Workspaces {
 protected:
  // What reading one field of a row gave: its value, or its failure and message.
  struct Read {
    HRESULT hr;
    orvane::com::Variant value;
    std::string error;
  };
  // The VARIANT is filled with other bytes first, as a client's may be:
  // none of them may show in what get_Value sets.
  static Read read(IRow* row, LONG field) {
    Read r;
    VARIANT got;
    std::memset(&got, 0xA5, sizeof got);
    r.hr = row->get_Value(field, &got);
    std::size_t own = 0;  // the bytes of the value that its type uses
    switch (got.vt) {
      case VT_I2:
      case VT_BOOL: own = 2; break;
      case VT_I4:
      case VT_R4: own = 4; break;
      case VT_R8:
      case VT_DATE:
      case VT_BSTR:
      case VT_UNKNOWN:
      case VT_DISPATCH: own = 8; break;
      default: break;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(&got);
    for (std::size_t i = sizeof got.vt; i < sizeof got; ++i) {
      if (i >= 8 && i < 8 + own) continue;
      EXPECT_EQ(bytes[i], 0) << "byte " << i << " of a VARIANT of type " << got.vt;
    }
    *r.value.put() = got;
    if (FAILED(r.hr)) r.error = gdbtest::error_text();
    return r;
  }
  // An INSERT of one row of `table` holding `literal` in every one of `fields`.
  static std::string insert_sql(const char* table, std::span<const char* const> fields, const std::string& literal) {
    std::string sql = std::string("INSERT INTO ") + table + " (";
    for (std::size_t f = 0; f < fields.size(); ++f) sql += std::string(f ? ", \"" : "\"") + fields[f] + "\"";
    sql += ") VALUES (";
    for (std::size_t f = 0; f < fields.size(); ++f) sql += std::string(f ? ", " : "") + literal;
    return sql + ");";
  }
};

TEST_F(LiveRows, ASearchsNewestRowReadsEveryStoredValueAsARowReadByItsId) {
  using orvane::com::Bstr;
  using orvane::com::ComPtr;
  using orvane::com::Variant;
  const char* const fields[] = {"NAME", "GID", "WHEN", "COUNT", "SMALL", "REAL", "SINGLE"};
  {
    ComPtr<IWorkspace> ws = create("live");
    ComPtr<ITable> t = create_table(ws.get(), "VALUES_READ",
                                    {{"NAME", halvexFieldTypeString, 50},
                                     {"GID", halvexFieldTypeGUID},
                                     {"WHEN", halvexFieldTypeDate},
                                     {"COUNT", halvexFieldTypeInteger},
                                     {"SMALL", halvexFieldTypeSmallInteger},
                                     {"REAL", halvexFieldTypeDouble},
                                     {"SINGLE", halvexFieldTypeSingle}});
    ASSERT_TRUE(t);
  }
  // Each literal goes into every field of one row (the column's affinity
  // decides what SQLite keeps of it).
  const char* const literals[] = {"NULL",
                                  "''",
                                  "'plain'",
                                  "'sixteen bytes!!!'",
                                  "'a text of thirty-three ASCII byte'",
                                  "CAST(X'677275C39F65' AS TEXT)",              // non-ASCII
                                  "CAST(X'80FF2061' AS TEXT)",                  // malformed UTF-8
                                  "CAST(X'656D626564646564006E756C' AS TEXT)",  // an embedded NUL
                                  "'{3F2504E0-4F89-11D3-9A0C-0305E82C3301}'",
                                  "12",
                                  "-7",
                                  "2.5",
                                  "7.0",
                                  "40000",
                                  "3000000000",
                                  "1e300",
                                  "X''",
                                  "X'00C3'",
                                  "'2024-05-06T07:08:09.000Z'",
                                  "'2024-02-29T23:59:59.000Z'",
                                  "'2023-02-29T00:00:00.000Z'",
                                  "'2024-05-06 07:08:09'",
                                  "'2024-05-06'",
                                  "'2024-05-06T07:08'",
                                  "'2024-05-06T07:08:09.5'",
                                  "'2024-05-06T24:00:00.000Z'",
                                  "'2024-05-3xT00:00:00.000Z'",
                                  "'soon'",
                                  "'0099-12-31T00:00:00.000Z'",
                                  "'9999-12-31T23:59:59.000Z'"};
  std::string sql;
  for (const char* literal : literals) sql += insert_sql("VALUES_READ", fields, literal);
  ASSERT_TRUE(sql_exec(path("live.mdb"), sql));
  ComPtr<IWorkspace> ws;
  ASSERT_HR_OK(factory()->OpenFromFile(Bstr(path("live.mdb")), 0, ws.put()));
  ComPtr<ITable> t;
  ASSERT_HR_OK(ws.as<IFeatureWorkspace>()->OpenTable(Bstr("VALUES_READ"), t.put()));
  auto same = [](const Variant& a, const Variant& b) {
    if (a.vt() != b.vt()) return false;
    switch (a.vt()) {
      case VT_BSTR: return orvane::com::bstr_view(a->bstrVal) == orvane::com::bstr_view(b->bstrVal);
      case VT_DATE: return a->date == b->date;
      case VT_I2: return a->iVal == b->iVal;
      case VT_I4: return a->lVal == b->lVal;
      case VT_R4: return a->fltVal == b->fltVal;
      case VT_R8: return a->dblVal == b->dblVal;
      default: return true;
    }
  };
  ComPtr<ICursor> cursor;
  ASSERT_HR_OK(t->Search(nullptr, VARIANT_FALSE, cursor.put()));
  ComPtr<IRow> row;
  std::size_t rows = 0, failures = 0;
  while (cursor->NextRow(row.put()) == S_OK) {
    LONG oid = -1;
    ASSERT_HR_OK(row->get_OID(&oid));
    ComPtr<IRow> by_id;
    ASSERT_HR_OK(t->GetRow(oid, by_id.put()));
    for (const char* name : fields) {
      SCOPED_TRACE(std::string(name) + " = " + literals[static_cast<std::size_t>(oid - 1)]);
      const LONG field = field_index(t.get(), name);
      const Read live = read(row.get(), field), copied = read(by_id.get(), field);
      EXPECT_EQ(live.hr, copied.hr);
      EXPECT_TRUE(same(live.value, copied.value)) << live.value.vt() << " / " << copied.value.vt();
      EXPECT_EQ(live.error, copied.error);
      failures += FAILED(live.hr) ? 1 : 0;
    }
    ++rows;
    by_id.reset();
  }
  EXPECT_EQ(rows, std::size(literals));
  EXPECT_GT(failures, 0u);  // the cases include values that cannot be read
}

// The rows a client keeps past the next NextRow are copied out of the
// statement (once one was kept, each as it is read); the copies give what
// the newest row and a row read by its ID give: the same HRESULT, VARIANT
// and error text for the table of stored literals above and for a few
// thousand random values of every storage class in every field type, also
// for a search of some fields only (the others read VT_EMPTY).
TEST_F(LiveRows, RowsKeptPastTheNextRowReadAsTheNewestRowAndARowReadByItsId) {
  using orvane::com::Bstr;
  using orvane::com::ComPtr;
  using orvane::com::Variant;
  const char* const fields[] = {"NAME", "GID", "WHEN", "COUNT", "SMALL", "REAL", "SINGLE", "DATA"};
  {
    ComPtr<IWorkspace> ws = create("kept");
    ComPtr<ITable> t = create_table(ws.get(), "VALUES_KEPT",
                                    {{"NAME", halvexFieldTypeString, 50},
                                     {"GID", halvexFieldTypeGUID},
                                     {"WHEN", halvexFieldTypeDate},
                                     {"COUNT", halvexFieldTypeInteger},
                                     {"SMALL", halvexFieldTypeSmallInteger},
                                     {"REAL", halvexFieldTypeDouble},
                                     {"SINGLE", halvexFieldTypeSingle},
                                     {"DATA", halvexFieldTypeBlob}});
    ASSERT_TRUE(t);
  }
  std::vector<std::string> literals = {"NULL",
                                       "''",
                                       "'plain'",
                                       "'sixteen bytes!!!'",
                                       "'a text of thirty-three ASCII byte'",
                                       "CAST(X'677275C39F65' AS TEXT)",
                                       "CAST(X'80FF2061' AS TEXT)",
                                       "CAST(X'656D626564646564006E756C' AS TEXT)",
                                       "'{3F2504E0-4F89-11D3-9A0C-0305E82C3301}'",
                                       "12",
                                       "-7",
                                       "2.5",
                                       "7.0",
                                       "40000",
                                       "3000000000",
                                       "1e300",
                                       "-9223372036854775808",
                                       "X''",
                                       "X'00C3'",
                                       "'2024-05-06T07:08:09.000Z'",
                                       "'2023-02-29T00:00:00.000Z'",
                                       "'2024-05-06 07:08:09'",
                                       "'2024-05-06'",
                                       "'2024-05-06T24:00:00.000Z'",
                                       "'soon'",
                                       "'9999-12-31T23:59:59.000Z'"};
  // Random values: integers and reals of every size, texts and blobs of
  // any bytes and lengths around the copy's steps (8, 16, 32), dates in
  // the stored form with digits now and then out of range.
  std::mt19937_64 random(20261228);
  auto pick = [&](std::uint64_t n) { return random() % n; };
  auto hex = [&](std::size_t size, bool ascii) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
      const auto b = static_cast<unsigned>(ascii ? 0x20 + pick(0x5F) : pick(256));
      out += kDigits[b >> 4];
      out += kDigits[b & 15];
    }
    return out;
  };
  auto random_literal = [&]() -> std::string {
    char buf[64];
    switch (pick(7)) {
      case 0: return "NULL";
      case 1: return std::to_string(static_cast<std::int64_t>(random()) >> pick(64));
      case 2: {
        const double d = pick(2) ? std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(pick(200)) - 100)
                                 : static_cast<double>(static_cast<std::int64_t>(pick(200000)) - 100000);
        std::snprintf(buf, sizeof buf, "%.17g", pick(2) ? d : -d);
        return std::string(buf).find_first_of(".en") == std::string::npos ? std::string(buf) + ".0" : buf;
      }
      case 3: return "CAST(X'" + hex(pick(40), pick(4) != 0) + "' AS TEXT)";
      case 4: return "X'" + hex(pick(40), false) + "'";
      default: {
        std::snprintf(buf, sizeof buf, "'%04d-%02d-%02dT%02d:%02d:%02d.000Z'", static_cast<int>(50 + pick(9950)),
                      static_cast<int>(pick(14)), static_cast<int>(pick(33)), static_cast<int>(pick(25)),
                      static_cast<int>(pick(61)), static_cast<int>(pick(61)));
        return buf;
      }
    }
  };
  std::string sql = "BEGIN;";
  auto insert_row = [&](auto&& literal) { sql += insert_sql("VALUES_KEPT", fields, literal()); };
  for (const std::string& l : literals) insert_row([&] { return l; });
  constexpr std::size_t kRandomRows = 2000;
  for (std::size_t r = 0; r < kRandomRows; ++r) insert_row(random_literal);
  sql += "COMMIT;";
  ASSERT_TRUE(sql_exec(path("kept.mdb"), sql));
  ComPtr<IWorkspace> ws;
  ASSERT_HR_OK(factory()->OpenFromFile(Bstr(path("kept.mdb")), 0, ws.put()));
  ComPtr<ITable> t;
  ASSERT_HR_OK(ws.as<IFeatureWorkspace>()->OpenTable(Bstr("VALUES_KEPT"), t.put()));
  auto bytes_of = [](const Variant& v) {
    std::string out;
    ComPtr<IMemoryBlobStream> blob;
    if (!v->punkVal || FAILED(v->punkVal->QueryInterface(blob.put()))) return std::string("<no blob>");
    BYTE* data = nullptr;
    ULONG n = 0;
    if (FAILED(blob->ExportToMemory(&data, &n))) return std::string("<unreadable>");
    out.assign(reinterpret_cast<const char*>(data), n);
    CoTaskMemFree(data);
    return out;
  };
  auto same = [&](const Variant& a, const Variant& b) {
    if (a.vt() != b.vt()) return false;
    switch (a.vt()) {
      case VT_BSTR: return orvane::com::bstr_view(a->bstrVal) == orvane::com::bstr_view(b->bstrVal);
      case VT_DATE: return a->date == b->date;
      case VT_I2: return a->iVal == b->iVal;
      case VT_I4: return a->lVal == b->lVal;
      case VT_R4: return a->fltVal == b->fltVal;
      case VT_R8: return a->dblVal == b->dblVal;
      case VT_UNKNOWN: return bytes_of(a) == bytes_of(b);
      default: return true;
    }
  };
  const std::size_t rows = literals.size() + kRandomRows;
  for (const char* sub_fields : {"*", "WHEN, NAME, DATA"}) {
    SCOPED_TRACE(std::string("fields ") + sub_fields);
    auto reference = [&](LONG oid, const char* name) {
      ComPtr<IRow> by_id;
      EXPECT_HR_OK(t->GetRow(oid, by_id.put()));
      const bool fetched = std::string(sub_fields) == "*" || std::string(sub_fields).find(name) != std::string::npos;
      return fetched ? read(by_id.get(), field_index(t.get(), name)) : Read{S_OK, Variant(), {}};
    };
    auto compare = [&](const Read& got, const Read& want) {
      EXPECT_EQ(got.hr, want.hr);
      EXPECT_TRUE(same(got.value, want.value)) << got.value.vt() << " / " << want.value.vt();
      EXPECT_EQ(got.error, want.error);
    };
    // Kept: every row held until the search has ended.
    std::vector<ComPtr<IRow>> kept;
    {
      ComPtr<ICursor> cursor;
      ASSERT_HR_OK(t->Search(gdbtest::make_filter("", sub_fields).get(), VARIANT_FALSE, cursor.put()));
      ComPtr<IRow> row;
      while (cursor->NextRow(row.put()) == S_OK) kept.push_back(row);
    }
    ASSERT_EQ(kept.size(), rows);
    std::size_t failures = 0;
    for (std::size_t r = 0; r < rows; ++r) {
      LONG oid = -1;
      ASSERT_HR_OK(kept[r]->get_OID(&oid));
      ASSERT_EQ(oid, static_cast<LONG>(r + 1));
      for (const char* name : fields) {
        SCOPED_TRACE("kept row " + std::to_string(oid) + ", " + name);
        const Read got = read(kept[r].get(), field_index(t.get(), name));
        compare(got, reference(oid, name));
        failures += FAILED(got.hr) ? 1 : 0;
      }
    }
    EXPECT_GT(failures, 0u);
    kept.clear();
    // The newest row, read before the next one is asked for.
    ComPtr<ICursor> cursor;
    ASSERT_HR_OK(t->Search(gdbtest::make_filter("", sub_fields).get(), VARIANT_FALSE, cursor.put()));
    ComPtr<IRow> row;
    std::size_t seen = 0;
    while (cursor->NextRow(row.put()) == S_OK) {
      LONG oid = -1;
      ASSERT_HR_OK(row->get_OID(&oid));
      for (const char* name : fields) {
        SCOPED_TRACE("newest row " + std::to_string(oid) + ", " + name);
        compare(read(row.get(), field_index(t.get(), name)), reference(oid, name));
      }
      ++seen;
    }
    EXPECT_EQ(seen, rows);
  }
}

// A search's rows read their object IDs from the row when asked: the
// newest row in the statement, a kept row from its copy (made when the
// cursor moved on or went), and an update cursor deletes the row it is
// on. IDs at the ends of the range (negative, zero, the largest) read as
// stored.
TEST_F(LiveRows, ObjectIdsOfNewestKeptAndDeletedRowsAreTheStoredOnes) {
  using orvane::com::Bstr;
  using orvane::com::ComPtr;
  {
    ComPtr<IWorkspace> ws = create("ids");
    ASSERT_TRUE(create_table(ws.get(), "IDS", {{"NAME", halvexFieldTypeString, 20}}));
  }
  const std::vector<LONG> ids = {-5, 0, 7, 2147483647};
  std::string sql;
  for (LONG id : ids)
    sql += "INSERT INTO IDS (\"OBJECTID\", \"NAME\") VALUES (" + std::to_string(id) + ", 'row " + std::to_string(id) +
           "');";
  ASSERT_TRUE(sql_exec(path("ids.mdb"), sql));
  ComPtr<IWorkspace> ws;
  ASSERT_HR_OK(factory()->OpenFromFile(Bstr(path("ids.mdb")), 0, ws.put()));
  ComPtr<ITable> t;
  ASSERT_HR_OK(ws.as<IFeatureWorkspace>()->OpenTable(Bstr("IDS"), t.put()));
  auto oid_of = [](IRow* row) {
    LONG oid = -99;
    EXPECT_HR_OK(row->get_OID(&oid));
    return oid;
  };
  // Newest rows, and the same rows kept (the last one kept past the
  // cursor's release).
  std::vector<LONG> newest, kept_ids;
  std::vector<ComPtr<IRow>> kept;
  {
    ComPtr<ICursor> live, keeping;
    ASSERT_HR_OK(t->Search(nullptr, VARIANT_FALSE, live.put()));
    ASSERT_HR_OK(t->Search(nullptr, VARIANT_FALSE, keeping.put()));
    ComPtr<IRow> row;
    while (live->NextRow(row.put()) == S_OK) newest.push_back(oid_of(row.get()));
    for (std::size_t i = 0; i < ids.size(); ++i) {
      ComPtr<IRow> next;
      ASSERT_HR_OK(keeping->NextRow(next.put()));
      kept.push_back(next);
    }
  }
  for (const ComPtr<IRow>& row : kept) kept_ids.push_back(oid_of(row.get()));
  EXPECT_EQ(newest, ids);
  EXPECT_EQ(kept_ids, ids);
  // An update cursor deletes the row it is on.
  {
    ComPtr<ICursor> update;
    ASSERT_HR_OK(t->Update(gdbtest::make_filter("NAME = 'row 0' OR NAME = 'row 2147483647'").get(), VARIANT_FALSE,
                           update.put()));
    ComPtr<IRow> row;
    while (update->NextRow(row.put()) == S_OK) ASSERT_HR_OK(update->DeleteRow());
  }
  std::vector<LONG> left;
  ComPtr<ICursor> cursor;
  ASSERT_HR_OK(t->Search(nullptr, VARIANT_FALSE, cursor.put()));
  ComPtr<IRow> row;
  while (cursor->NextRow(row.put()) == S_OK) left.push_back(oid_of(row.get()));
  EXPECT_EQ(left, (std::vector<LONG>{-5, 7}));
}

// The newest row reads the next row where it is, without a new object;
// a step that fails under it (here: SQLite's memory runs out as the
// search reaches pages it has not read yet) is reported as a failure,
// not as the end, hands out no row, and leaves the workspace usable. The
// search stays failed: it never starts over with rows already read.
TEST_F(LiveRows, AStepThatFailsUnderTheNewestRowIsReportedAsAFailure) {
  using orvane::com::Bstr;
  using orvane::com::ComPtr;
  using orvane::com::Variant;
  {
    ComPtr<IWorkspace> ws = create("failing");
    ASSERT_TRUE(create_table(ws.get(), "PAGES", {{"NAME", halvexFieldTypeString, 250}}));
  }
  constexpr LONG kRows = 5000;  // about 250 pages: more than a new connection has read
  ASSERT_TRUE(sql_exec(path("failing.mdb"),
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                           std::to_string(kRows) + ") INSERT INTO PAGES (NAME) SELECT printf('%0200d', i) FROM n;"));
  // The usual loop, whose row reads the next row in place, and a client
  // that keeps each row it was given; each on a new connection.
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "rows kept" : "rows read in place");
    ComPtr<IWorkspace> ws;
    ASSERT_HR_OK(factory()->OpenFromFile(Bstr(path("failing.mdb")), 0, ws.put()));
    ComPtr<ITable> t;
    ASSERT_HR_OK(ws.as<IFeatureWorkspace>()->OpenTable(Bstr("PAGES"), t.put()));
    const LONG name = field_index(t.get(), "NAME");
    ComPtr<ICursor> cursor;
    ASSERT_HR_OK(t->Search(nullptr, VARIANT_FALSE, cursor.put()));
    ComPtr<IRow> row, kept;
    IRow* first = nullptr;
    for (int i = 0; i < 3; ++i) {
      ASSERT_HR(S_OK, cursor->NextRow(row.put()));
      if (!first) first = row.get();
      if (!keep) {
        EXPECT_EQ(row.get(), first);  // the same object, reading the next row
      }
      Variant v;
      ASSERT_HR_OK(row->get_Value(name, v.put()));
      EXPECT_EQ(Bstr(v->bstrVal).utf8(), std::string(199, '0') + std::to_string(i + 1));
      if (keep) kept = row;
    }
    HRESULT hr = S_OK;
    LONG read = 3;
    {
      // (Setting the hard limit lowers the soft one too: both are put back.)
      struct Limit {
        sqlite3_int64 soft = sqlite3_soft_heap_limit64(-1), hard = sqlite3_hard_heap_limit64(-1);
        Limit() { sqlite3_hard_heap_limit64(1); }
        ~Limit() {
          sqlite3_hard_heap_limit64(hard);
          sqlite3_soft_heap_limit64(soft);
        }
      } limit;
      while ((hr = cursor->NextRow(row.put())) == S_OK) {
        ++read;
        if (keep) kept = row;
      }
    }
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_LT(read, kRows);
    EXPECT_FALSE(row);
    EXPECT_FALSE(gdbtest::error_text().empty());
    // With memory back, the search does not start over: it stays failed.
    EXPECT_HR(E_OUTOFMEMORY, cursor->NextRow(row.put()));
    EXPECT_FALSE(row);
    EXPECT_FALSE(gdbtest::error_text().empty());
    cursor.reset();
    EXPECT_EQ(count(t.get()), kRows);
  }
}

}  // namespace
