// How values go in: a row buffer's put_Value of texts, dates and numbers
// (taken in place of the value set before) gives exactly what the general
// conversion gives and refuses what it refuses; an insert cursor's writer
// of dates writes what the direct formatting writes; a buffer's values stay
// its own and each row inserted keeps the values it was given.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dates.h"
#include "field_values.h"
#include "values.h"
#include "fixture.h"
#include "orvane/com/com.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace {

using namespace orvane::geodatabase::detail;
namespace com = orvane::com;

// ---------------------------------------------------------------- dates

void expect_written_alike(StoredDateWriter& writer, DATE d) {
  char direct[kStoredDateSize + 1] = {}, written[kStoredDateSize + 1] = {};
  const bool ok = format_stored_date(d, direct);
  ASSERT_EQ(writer.format(d, written), ok) << d;
  if (ok) {
    ASSERT_STREQ(written, direct) << d;
  }
}

TEST(StoredDateWriting, AWriterOfManyWritesWhatTheDirectFormattingWrites) {
  auto writer = std::make_unique<StoredDateWriter>();
  const double second = 1.0 / 86400;
  // Three years of days (more than the writer keeps) twice, at times that
  // round into the next day and on either side of the epoch.
  for (int round = 0; round < 2; ++round)
    for (int day = -600; day < 500; ++day)
      for (double time : {0.0, 0.25, 0.5 * second, 1.49 * second, 1 - 0.5 * second, 1 - 0.6 * second}) {
        expect_written_alike(*writer, day + time);
        expect_written_alike(*writer, day - time);
        if (HasFatalFailure()) return;
      }
  // The ends of the range, and what is no date.
  for (DATE d : {-657434.0, -657434.5, -657435.0 + 0.6 * second, -657435.0 + 0.4 * second, -657435.0, -657436.0,
                 2958465.0 + 86399 * second, 2958465.0 + 86399.4 * second, 2958465.0 + 86399.6 * second, 2958466.0,
                 std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                 -std::numeric_limits<double>::infinity()}) {
    expect_written_alike(*writer, d);
    expect_written_alike(*writer, d);  // a second time, once the day may be known
  }
  // Random dates: mostly on a few days, else anywhere in the range and a
  // little beyond.
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> anywhere(-657440.0, 2958470.0), time(0.0, 1.0);
  std::vector<double> days;
  for (int i = 0; i < 30; ++i) days.push_back(std::floor(anywhere(rng)));
  for (int i = 0; i < 20000; ++i) {
    const double d = rng() % 4 ? days[rng() % days.size()] + (rng() % 2 ? time(rng) : -time(rng)) : anywhere(rng);
    expect_written_alike(*writer, d);
    if (HasFatalFailure()) return;
  }
}

TEST(StoredDateWriting, LeapDaysAndTheirNeighboursAreWrittenAsTheirDays) {
  // Days from the epoch around 29 February (in years that have one and in
  // years divisible by 100 that do not), on either side of the epoch, with
  // times that round into the next day; a negative date's fraction counts
  // forward from its day.
  const double second = 1.0 / 86400;
  const struct {
    DATE date;
    const char* text;
  } cases[] = {
      {60.0, "1900-02-28T00:00:00.000Z"},
      {60.999999, "1900-03-01T00:00:00.000Z"},
      {36585.5, "2000-02-29T12:00:00.000Z"},
      {73109.0 + 86399 * second, "2100-02-28T23:59:59.000Z"},
      {73110.0, "2100-03-01T00:00:00.000Z"},
      {45351.999999, "2024-03-01T00:00:00.000Z"},
      {45351.99998, "2024-02-29T23:59:58.000Z"},
      {-655915.25, "0104-02-29T06:00:00.000Z"},
      {-655915.999999, "0104-03-01T00:00:00.000Z"},
      {2957064.75, "9996-02-29T18:00:00.000Z"},
      {-109512.5, "1600-02-29T12:00:00.000Z"},
      {-72987.0 - 3661 * second, "1700-03-01T01:01:01.000Z"},
      {-0.5, "1899-12-30T12:00:00.000Z"},
      {-1.75, "1899-12-29T18:00:00.000Z"},
      {-1.0 - 0.4 * second, "1899-12-29T00:00:00.000Z"},
  };
  StoredDateWriter writer;
  for (int round = 0; round < 2; ++round)  // the second time with the days known
    for (const auto& c : cases) {
      SCOPED_TRACE(c.text);
      char written[kStoredDateSize + 1] = {}, direct[kStoredDateSize + 1] = {};
      ASSERT_TRUE(writer.format(c.date, written));
      ASSERT_TRUE(format_stored_date(c.date, direct));
      EXPECT_STREQ(written, c.text);
      EXPECT_STREQ(direct, c.text);
    }
}

// ---------------------------------------------------------------- put_Value

FieldDef field(halvexFieldType type, bool nullable = true, LONG length = 0) {
  FieldDef f;
  f.name.push_back(u'F');  // (GCC 12 warns wrongly of an overlap for an assignment)
  f.type = type;
  f.nullable = nullable;
  f.length = length;
  return f;
}

com::Variant text(std::u16string_view s) { return com::Variant(com::Bstr(s)); }

com::Variant null_bstr() {
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = nullptr;
  return com::Variant::attach(v);
}

template <typename T>
com::Variant number(VARTYPE vt, T value) {
  VARIANT v;
  std::memset(&v, 0, sizeof v);
  v.vt = vt;
  std::memcpy(&v.llVal, &value, sizeof value);
  return com::Variant::attach(v);
}

// A value set before, and what it was, for a put that may decline.
struct Held {
  explicit Held(const com::Variant& prior)
      : value(prior),
        before(*value.get()),
        before_text(before.vt == VT_BSTR ? std::u16string(com::bstr_view(before.bstrVal)) : u"") {}
  // Declined: the value is the one set before, as it was.
  void expect_as_before() const {
    EXPECT_EQ(value.vt(), before.vt);
    EXPECT_EQ(std::memcmp(value.get(), &before, sizeof before), 0);
    if (before.vt == VT_BSTR) {
      EXPECT_EQ(com::bstr_view(value->bstrVal), before_text);
    }
  }
  com::Variant value;
  const VARIANT before;
  const std::u16string before_text;
};

// put_usual_value against put_plain_value, from the value `prior`: taken,
// it gives what put_plain_value gives (which must take it too), a text in
// the memory of the one before; declined, it leaves the value set before
// as it was. Returns whether it was taken.
bool usual_alike(const FieldDef& f, const VARIANT& in, const com::Variant& prior) {
  com::Variant plain(prior);
  const bool plain_taken = put_plain_value(f, in, *plain.get());
  Held usual(prior);
  const bool taken = put_usual_value(f, in, *usual.value.get());
  if (taken) {
    EXPECT_TRUE(plain_taken);
    EXPECT_EQ(usual.value.vt(), plain.vt());
    EXPECT_TRUE(same_value(*usual.value.get(), *plain.get()));
    if (usual.value.vt() == VT_BSTR) {
      EXPECT_EQ(usual.value->bstrVal, usual.before.bstrVal);
    }
  } else {
    usual.expect_as_before();
  }
  return taken;
}

// put_plain_value against normalise_value, from the value `prior`: taken,
// it gives what the general way gives (which must take it too); declined,
// it leaves the value set before as it was. Returns whether it was taken.
bool put_alike(const FieldDef& f, const VARIANT& in, const com::Variant& prior) {
  com::Variant general;
  bool general_ok = true;
  try {
    normalise_value(f, in, general);
  } catch (const com::ComError&) {
    general_ok = false;
  }
  usual_alike(f, in, prior);
  Held held(prior);
  const bool taken = put_plain_value(f, in, *held.value.get());
  if (taken) {
    EXPECT_TRUE(general_ok);
    EXPECT_EQ(held.value.vt(), general.vt());
    EXPECT_TRUE(same_value(*held.value.get(), *general.get()));
    if (held.value.vt() == VT_BSTR) {
      EXPECT_NE(held.value->bstrVal, nullptr);
    }
  } else {
    held.expect_as_before();
  }
  return taken;
}

TEST(RowBufferValues, ArePutAsTheGeneralConversionPutsThem) {
  const FieldDef fields[] = {
      field(halvexFieldTypeString, true, 5),
      field(halvexFieldTypeString, false, 0),
      field(halvexFieldTypeGUID),
      field(halvexFieldTypeGlobalID, false),
      field(halvexFieldTypeDate),
      field(halvexFieldTypeDate, false),
      field(halvexFieldTypeSmallInteger),
      field(halvexFieldTypeInteger, false),
      field(halvexFieldTypeDouble),
      field(halvexFieldTypeSingle),
      field(halvexFieldTypeBlob),
      field(halvexFieldTypeGeometry),
  };
  BSTR by_ref_text = SysAllocString(u"abc");
  VARIANT by_ref;
  by_ref.vt = VT_BSTR | VT_BYREF;
  by_ref.pbstrVal = &by_ref_text;
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const com::Variant values[] = {
      com::Variant(),
      com::Variant::null(),
      text(u""),
      null_bstr(),
      text(u"abc"),
      text(u"abcde"),
      text(u"abcdef"),
      text(std::u16string(u"a\0b", 3)),
      text(u"{12345678-1234-1234-1234-123456789ABC}"),
      text(u"{12345678-1234-1234-1234-123456789abc}"),
      text(u"12345678-1234-1234-1234-123456789ABC"),
      text(u"{12345678-1234-1234-1234-123456789ABG}"),
      text(u"2026-12-27 10:30:00"),
      text(u"12/27/2026 10:30:00 AM"),
      text(u"12/27/2026 10:30:01 AM"),
      text(u"12/27/2026 10:30:00 AM"),
      text(u"10:30:00 AM 12/27/2026"),
      text(u"2026-12-27T10:30:00.000Z                              "),
      text(u"2/30/2026"),
      text(u"not a date"),
      text(u"12/27/2026 13:30:00 PM"),
      com::Variant::date(0.0),
      com::Variant::date(46000.75),
      com::Variant::date(-657435.0),
      com::Variant::date(2958466.0),
      com::Variant::date(nan),
      number<SHORT>(VT_I2, -5),
      number<SHORT>(VT_I2, 32767),
      number<LONG>(VT_I4, -32768),
      number<LONG>(VT_I4, -32769),
      number<LONG>(VT_I4, 40000),
      number<LONG>(VT_I4, std::numeric_limits<LONG>::min()),
      number<double>(VT_R8, 1.5),
      number<double>(VT_R8, 7.0),
      number<double>(VT_R8, inf),
      number<double>(VT_R8, nan),
      number<double>(VT_R8, 1e300),
      number<double>(VT_R8, -3.4e38),
      number<float>(VT_R4, 2.5f),
      number<float>(VT_R4, static_cast<float>(inf)),
      number<long long>(VT_I8, 12),
      number<short>(VT_BOOL, VARIANT_TRUE),
      number<unsigned>(VT_UI4, 7u),
      com::Variant(by_ref),
  };
  const com::Variant priors[] = {
      com::Variant::null(),    text(u"xyz"),          text(u"abc"), text(u"0123456789012345678901234567890123456789"),
      com::Variant::date(1.5), number<LONG>(VT_I4, 3)};
  int taken = 0;
  for (const FieldDef& f : fields)
    for (const com::Variant& v : values)
      for (const com::Variant& prior : priors) {
        SCOPED_TRACE(testing::Message() << "field type " << f.type << (f.nullable ? "" : " not null")
                                        << ", VARIANT type " << v.vt() << ", before " << prior.vt());
        taken += put_alike(f, *v.get(), prior);
      }
  SysFreeString(by_ref_text);
  // The usual values do take the short way.
  const com::Variant prior = text(u"xyz");
  EXPECT_TRUE(put_plain_value(fields[0], *text(u"abc").get(), *com::Variant(prior).get()));
  EXPECT_TRUE(put_plain_value(fields[3], *values[8].get(), *com::Variant(prior).get()));
  EXPECT_TRUE(put_plain_value(fields[4], *values[13].get(), *com::Variant(prior).get()));
  EXPECT_TRUE(put_plain_value(fields[4], *values[22].get(), *com::Variant(prior).get()));
  EXPECT_TRUE(put_plain_value(fields[7], *values[30].get(), *com::Variant(prior).get()));
  EXPECT_GT(taken, 100);
}

TEST(RowBufferValues, TextsOfTheLengthSetBeforeAreCopiedOverIt) {
  // Lengths around the widths copied at once, into a text field without
  // and with a length, over a text of as many units or of one more or less
  // (declined: put_plain_value makes a new one).
  const FieldDef free = field(halvexFieldTypeString), bounded = field(halvexFieldTypeString, true, 17);
  for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 18u, 24u, 31u, 32u, 33u, 64u})
    for (std::size_t before : {n, n + 1, n ? n - 1 : 2})
      for (const FieldDef* f : {&free, &bounded}) {
        SCOPED_TRACE(testing::Message() << n << " units over " << before << ", field length " << f->length);
        std::u16string s(n, u'a'), old(before, u'#');
        for (std::size_t k = 0; k < n; ++k) s[k] = static_cast<char16_t>(k % 3 ? u'a' + k % 26 : 0x4E00 + k);
        com::Variant held = text(old);
        const BSTR memory = held->bstrVal;
        const bool taken = put_usual_value(*f, *text(s).get(), *held.get());
        EXPECT_EQ(taken, before == n && (f->length == 0 || n <= 17u));
        EXPECT_EQ(usual_alike(*f, *text(s).get(), text(old)), taken);
        if (taken) {
          EXPECT_EQ(held->bstrVal, memory);
          EXPECT_EQ(com::bstr_view(held->bstrVal), s);
          EXPECT_EQ(held->bstrVal[n], 0);
        }
      }
}

TEST(RowBufferValues, RandomValuesArePutAsTheGeneralConversionPutsThem) {
  std::mt19937 rng(17);
  const FieldDef fields[] = {
      field(halvexFieldTypeString, true, 5), field(halvexFieldTypeString, true, 0), field(halvexFieldTypeDate),
      field(halvexFieldTypeSmallInteger),    field(halvexFieldTypeInteger),         field(halvexFieldTypeDouble),
      field(halvexFieldTypeSingle)};
  const char16_t units[] = {u'a', u'Z', u'0', u' ', u'/', u':', u'-', 0, 0xE9, 0xD800, 0xDC00, 0xFFFF};
  auto random_text = [&] {
    std::u16string s(rng() % 9, u'a');
    for (auto& c : s) c = units[rng() % std::size(units)];
    return s;
  };
  auto random_value = [&]() -> com::Variant {
    switch (rng() % 7) {
      case 0: return text(random_text());
      case 1: return number<SHORT>(VT_I2, static_cast<SHORT>(rng()));
      case 2: return number<LONG>(VT_I4, static_cast<LONG>(rng()) >> (rng() % 32));
      case 3:
        return number<double>(
            VT_R8, std::ldexp(static_cast<double>(rng()) - 2147483648.0, static_cast<int>(rng() % 300) - 150));
      case 4:
        return number<float>(
            VT_R4, std::ldexp(static_cast<float>(rng()) - 2147483648.0f, static_cast<int>(rng() % 200) - 100));
      case 5: return com::Variant::date(std::ldexp(static_cast<double>(rng()), -10) - 1000000.0);
      default: {
        char buf[40];
        auto below = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
        std::snprintf(buf, sizeof buf, "%u/%u/%u %u:%02u:%02u %s", below(14), below(33), 1990 + below(60), below(14),
                      below(61), below(61), below(2) ? "AM" : "PM");
        return text(com::to_u16(buf));
      }
    }
  };
  com::Variant prior = text(u"abc");
  for (int i = 0; i < 5000; ++i) {
    const FieldDef& f = fields[rng() % std::size(fields)];
    com::Variant v = random_value();
    SCOPED_TRACE(testing::Message() << "case " << i << ", field type " << f.type << ", VARIANT type " << v.vt());
    put_alike(f, *v.get(), prior);
    if (HasFailure()) return;
    if (rng() % 3 == 0) prior = v;
  }
}

// ---------------------------------------------------------------- stored form

// An insert cursor writes a value's bytes into room made ahead: what it
// writes is what the arena's own encoding appends (the same type, bytes and
// refusals), never beyond the room it asked for, and a text's UTF-8 is the
// runtime's.
void expect_encoded_alike(const VARIANT& v, StoredDateWriter& dates) {
  std::string arena = "before";
  StoredValue appended;
  const bool appended_ok = encode_plain_value(v, appended, arena, &dates);
  const std::size_t room = plain_value_room(v);
  std::string into(6 + room + 16, '\x5A');  // past the room: untouched
  StoredValue written;
  const bool written_ok = encode_plain_value_into(v, room, written, 6, into.data() + 6, &dates);
  ASSERT_EQ(written_ok, appended_ok);
  EXPECT_EQ(written.type, appended.type);
  EXPECT_EQ(written.offset, appended.offset);
  ASSERT_EQ(written.size, appended.size);
  ASSERT_LE(written.size, room);
  EXPECT_EQ(into.substr(6, written.size), arena.substr(6));
  EXPECT_EQ(into.substr(6 + room), std::string(16, '\x5A'));
  if (!appended_ok) {
    EXPECT_EQ(arena, "before");
  }
  if (appended.type == SQLITE_INTEGER) {
    EXPECT_EQ(written.integer, appended.integer);
  }
  if (appended.type == SQLITE_FLOAT) {
    EXPECT_EQ(std::memcmp(&written.real, &appended.real, sizeof(double)), 0);
  }
  if (v.vt == VT_BSTR) {
    EXPECT_EQ(arena.substr(6), com::to_utf8(com::bstr_view(v.bstrVal)));
  }
}

TEST(StoredValues, AreWrittenIntoRoomAsTheArenaTakesThem) {
  StoredDateWriter dates;
  std::vector<com::Variant> values = {null_bstr(),
                                      text(u""),
                                      com::Variant::null(),
                                      com::Variant(),
                                      number<SHORT>(VT_I2, -32768),
                                      number<LONG>(VT_I4, std::numeric_limits<LONG>::min()),
                                      number<float>(VT_R4, -0.0f),
                                      number<double>(VT_R8, std::numeric_limits<double>::quiet_NaN()),
                                      com::Variant::date(46018.4305),
                                      com::Variant::date(-657435.0),
                                      com::Variant::date(2958466.0),
                                      com::Variant::date(std::nan("")),
                                      number<std::int64_t>(VT_I8, 5),
                                      com::Variant(true)};
  // Texts around the widths narrowed at once, with a unit that is not
  // ASCII at the start, inside, in the last eight and last; texts all of
  // three-byte units (their room exactly filled), lone and paired surrogates.
  for (std::size_t n : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 31u, 33u, 64u}) {
    std::u16string s(n, u'a');
    for (std::size_t k = 0; k < n; ++k) s[k] = static_cast<char16_t>(u'a' + k % 26);
    values.push_back(text(s));
    for (std::size_t at : {std::size_t{0}, n / 2, n > 8 ? n - 8 : 0, n - 1})
      for (char16_t odd : {char16_t(0x80), char16_t(0xE9), char16_t(0x4E2D), char16_t(0xD800), char16_t(0xDFFF)}) {
        std::u16string t = s;
        t[at] = odd;
        values.push_back(text(t));
      }
    values.push_back(text(std::u16string(n, char16_t(0x4E2D))));
    values.push_back(text(std::u16string(n, char16_t(0xDC00))));
  }
  values.push_back(text(u"\xD83D\xDE00 pair, then lone \xD83D"));
  for (const auto& v : values) {
    SCOPED_TRACE(testing::Message() << "VARIANT type " << v.vt()
                                    << (v.vt() == VT_BSTR ? ", text " + com::to_utf8(com::bstr_view(v->bstrVal)) : ""));
    expect_encoded_alike(*v.get(), dates);
  }
  std::mt19937 rng(29);
  const char16_t alphabet[] = {u'a', u'Z', u' ', 0x0000, 0x007f, 0x0080, 0x07ff, 0x0800, 0xd800, 0xdc00, 0xfffd};
  for (int i = 0; i < 3000; ++i) {
    std::u16string s(rng() % 50, u'\0');
    const std::size_t ascii = rng() % (s.size() + 1);
    for (std::size_t k = 0; k < s.size(); ++k)
      s[k] = k < ascii ? static_cast<char16_t>(u'a' + k % 26) : alphabet[rng() % std::size(alphabet)];
    com::Variant v = rng() % 4 ? text(s) : com::Variant::date(std::ldexp(static_cast<double>(rng()), -10) - 1000000.0);
    SCOPED_TRACE(testing::Message() << "case " << i);
    expect_encoded_alike(*v.get(), dates);
    if (HasFailure()) return;
  }
}

}  // namespace

// ---------------------------------------------------------------- rows

namespace gdbtest {
namespace {

class BufferValues : public Workspaces {
 protected:
  void SetUp() override {
    Workspaces::SetUp();
    ws_ = create("values", gdb::LocalKind::file);
    t_ = create_table(
        ws_.get(), "ITEMS",
        {{"NAME", halvexFieldTypeString, 5}, {"WHEN", halvexFieldTypeDate}, {"N", halvexFieldTypeInteger}});
  }
  void TearDown() override {
    t_.reset();
    ws_.reset();
    Workspaces::TearDown();
  }
  ComPtr<IWorkspace> ws_;
  ComPtr<ITable> t_;
};

// A buffer's texts are replaced in their own memory when the next is as
// long: a value read out before keeps its text, and every row inserted
// through the buffer keeps what it was given; a value refused leaves the one
// set before.
TEST_F(BufferValues, TextsPutAgainLeaveWhatWasReadAndInsertedBefore) {
  const LONG name = field_index(t_.get(), "NAME"), when = field_index(t_.get(), "WHEN");
  ComPtr<IRowBuffer> buffer;
  ASSERT_HR_OK(t_->CreateRowBuffer(buffer.put()));
  ComPtr<ICursor> cursor;
  ASSERT_HR_OK(t_->Insert(VARIANT_TRUE, cursor.put()));
  const char* const names[] = {"one", "two", "six", "seven", "ten"};
  std::vector<Variant> read;
  for (int i = 0; i < 5; ++i) {
    ASSERT_HR_OK(buffer->put_Value(name, *Variant(names[i]).get()));
    ASSERT_HR_OK(buffer->put_Value(when, *Variant(Bstr("12/27/2026 10:30:0" + std::to_string(i) + " AM")).get()));
    read.emplace_back();
    ASSERT_HR_OK(buffer->get_Value(name, read.back().put()));
    Variant oid;
    ASSERT_HR_OK(cursor->InsertRow(buffer.get(), oid.put()));
  }
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Bstr(read[static_cast<std::size_t>(i)]->bstrVal).utf8(), names[i]);
  EXPECT_EQ(buffer->put_Value(name, *Variant("too long").get()), ORV_E_VALUE_TOO_LONG);
  EXPECT_EQ(buffer->put_Value(when, *Variant("no date").get()), ORV_E_VALUE_TYPE);
  Variant kept, kept_date;
  ASSERT_HR_OK(buffer->get_Value(name, kept.put()));
  ASSERT_HR_OK(buffer->get_Value(when, kept_date.put()));
  EXPECT_EQ(Bstr(kept->bstrVal).utf8(), "ten");
  EXPECT_EQ(kept_date->date, make_date(2026, 12, 27, 10, 30, 4));
  ASSERT_HR_OK(cursor->Flush());
  ComPtr<ICursor> search;
  ASSERT_HR_OK(t_->Search(nullptr, VARIANT_FALSE, search.put()));
  ComPtr<IRow> row;
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(search->NextRow(row.put()), S_OK);
    Variant v, d;
    ASSERT_HR_OK(row->get_Value(name, v.put()));
    ASSERT_HR_OK(row->get_Value(when, d.put()));
    EXPECT_EQ(Bstr(v->bstrVal).utf8(), names[i]);
    EXPECT_EQ(d->date, make_date(2026, 12, 27, 10, 30, i));
  }
  EXPECT_EQ(search->NextRow(row.put()), S_FALSE);
}

// The cursor keeps the slots of its rows' values from one flush to the
// next: rows of the next flush (and a row that failed) leave nothing of
// theirs in the rows written after them.
TEST_F(BufferValues, RowsOfTheNextFlushTakeNothingFromTheRowsBefore) {
  const LONG name = field_index(t_.get(), "NAME"), when = field_index(t_.get(), "WHEN"), n = field_index(t_.get(), "N");
  ComPtr<ICursor> cursor;
  ASSERT_HR_OK(t_->Insert(VARIANT_TRUE, cursor.put()));
  auto insert = [&](const Variant& a, const Variant& b, const Variant& c) {
    ComPtr<IRowBuffer> buffer;
    EXPECT_HR_OK(t_->CreateRowBuffer(buffer.put()));
    buffer->put_Value(name, *a.get());
    buffer->put_Value(when, *b.get());
    buffer->put_Value(n, *c.get());
    Variant oid;
    return cursor->InsertRow(buffer.get(), oid.put());
  };
  ASSERT_HR_OK(insert(Variant("full"), Variant::date(make_date(2026, 1, 2)), Variant(LONG(7))));
  ASSERT_HR_OK(cursor->Flush());
  ASSERT_HR_OK(insert(Variant::null(), Variant::null(), Variant::null()));
  ASSERT_HR_OK(insert(Variant(""), Variant::null(), Variant(LONG(8))));
  ASSERT_HR_OK(cursor->Flush());
  std::vector<std::string> got;
  ComPtr<ICursor> search;
  ASSERT_HR_OK(t_->Search(nullptr, VARIANT_FALSE, search.put()));
  ComPtr<IRow> row;
  while (search->NextRow(row.put()) == S_OK) {
    std::string line;
    for (LONG k : {name, when, n}) {
      Variant v;
      ASSERT_HR_OK(row->get_Value(k, v.put()));
      if (v.vt() == VT_NULL) line += "null";
      if (v.vt() == VT_BSTR) line += "'" + Bstr(v->bstrVal).utf8() + "'";
      if (v.vt() == VT_DATE) line += v->date == make_date(2026, 1, 2) ? "2026-01-02" : "another date";
      if (v.vt() == VT_I4) line += std::to_string(v->lVal);
      line += " ";
    }
    got.push_back(line);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"'full' 2026-01-02 7 ", "null null null ", "'' null 8 "}));
}

// Random rows through a buffered and an unbuffered cursor, one buffer for
// most of them: long texts (taken the general way) between short ones
// (written into room made ahead), texts that are not ASCII, NULLs, rows
// refused half-way for a NULL where none may be, flushes at random. Every
// row comes back as it was given; a refused row leaves no trace.
class InsertedRows : public Workspaces {};

TEST_F(InsertedRows, ComeBackAsTheyWereGiven) {
  ComPtr<IWorkspace> ws = create("inserted", gdb::LocalKind::file);
  std::mt19937 rng(41);
  const char16_t units[] = {u'a', u'q', u'Z', u'7', u' ', 0xE9, 0x4E2D, 0xD83D, 0xDE00};
  auto random_text = [&](std::size_t n) {
    std::u16string t(n, u'a');
    const bool ascii = rng() % 2;
    for (auto& c : t) c = ascii ? static_cast<char16_t>(u'a' + rng() % 26) : units[rng() % std::size(units)];
    return t;
  };
  for (bool buffered : {true, false}) {
    SCOPED_TRACE(buffered ? "buffered" : "not buffered");
    ComPtr<ITable> t = create_table(ws.get(), buffered ? "BUFFERED" : "DIRECT",
                                    {{"LONGTEXT", halvexFieldTypeString, 8000},
                                     {"WHEN", halvexFieldTypeDate},
                                     {"N", halvexFieldTypeInteger},
                                     {"X", halvexFieldTypeDouble},
                                     {"NAME", halvexFieldTypeString, 64, false}});
    const LONG fields[] = {field_index(t.get(), "LONGTEXT"), field_index(t.get(), "WHEN"), field_index(t.get(), "N"),
                           field_index(t.get(), "X"), field_index(t.get(), "NAME")};
    ComPtr<ICursor> cursor;
    ASSERT_HR_OK(t->Insert(buffered ? VARIANT_TRUE : VARIANT_FALSE, cursor.put()));
    ComPtr<IRowBuffer> buffer;
    ASSERT_HR_OK(t->CreateRowBuffer(buffer.put()));
    std::vector<std::vector<Variant>> expected;
    for (int r = 0; r < 1500; ++r) {
      if (rng() % 40 == 0) {
        ASSERT_HR_OK(t->CreateRowBuffer(buffer.put()));
      }
      std::vector<Variant> row;
      const int kind = static_cast<int>(rng() % 5);
      row.push_back(kind == 0   ? Variant(Bstr(random_text(1400 + rng() % 3000)))
                    : kind == 1 ? Variant::null()
                                : Variant(Bstr(random_text(rng() % 30))));
      row.push_back(
          rng() % 6 ? Variant::date(make_date(1900 + static_cast<int>(rng() % 300), 1 + static_cast<int>(rng() % 12),
                                              1 + static_cast<int>(rng() % 28), static_cast<int>(rng() % 24),
                                              static_cast<int>(rng() % 60), static_cast<int>(rng() % 60)))
                    : Variant::null());
      row.push_back(rng() % 6 ? Variant(static_cast<LONG>(rng())) : Variant::null());
      row.push_back(Variant(std::ldexp(static_cast<double>(rng()), static_cast<int>(rng() % 60) - 30)));
      row.push_back(Variant(Bstr(random_text(rng() % 65))));
      // A fresh buffer without a NAME: refused at its last value.
      const bool refused = rng() % 25 == 0;
      if (refused) {
        ASSERT_HR_OK(t->CreateRowBuffer(buffer.put()));
      }
      for (std::size_t k = 0; k < row.size() - (refused ? 1 : 0); ++k)
        ASSERT_HR_OK(buffer->put_Value(fields[k], *row[k].get()));
      Variant oid;
      const HRESULT hr = cursor->InsertRow(buffer.get(), oid.put());
      if (refused) {
        ASSERT_EQ(hr, ORV_E_VALUE_NULL);
      } else {
        ASSERT_HR_OK(hr);
        expected.push_back(std::move(row));
      }
      if (rng() % 300 == 0) {
        ASSERT_HR_OK(cursor->Flush());
      }
    }
    ASSERT_HR_OK(cursor->Flush());
    ComPtr<ICursor> search;
    ASSERT_HR_OK(t->Search(nullptr, VARIANT_FALSE, search.put()));
    ComPtr<IRow> row;
    std::size_t n = 0;
    for (; search->NextRow(row.put()) == S_OK; ++n) {
      ASSERT_LT(n, expected.size());
      for (std::size_t k = 0; k < std::size(fields); ++k) {
        SCOPED_TRACE(testing::Message() << "row " << n << ", field " << k);
        Variant got;
        ASSERT_HR_OK(row->get_Value(fields[k], got.put()));
        const Variant& want = expected[n][k];
        ASSERT_EQ(got.vt(), want.vt());
        if (want.vt() == VT_BSTR) {
          // (A lone surrogate is stored as U+FFFD.)
          EXPECT_EQ(com::to_utf8(com::bstr_view(got->bstrVal)), com::to_utf8(com::bstr_view(want->bstrVal)));
        }
        if (want.vt() == VT_DATE) {
          EXPECT_NEAR(got->date, want->date, 0.1 / 86400);
        }
        if (want.vt() == VT_I4) {
          EXPECT_EQ(got->lVal, want->lVal);
        }
        if (want.vt() == VT_R8) {
          EXPECT_EQ(got->dblVal, want->dblVal);
        }
      }
      if (HasFailure()) break;
    }
    EXPECT_EQ(n, expected.size());
  }
}

}  // namespace
}  // namespace gdbtest
