// The shared helpers and the date literals: the cases as tables.
#include <cmath>
#include <fstream>
#include <random>

#include <zip.h>

#include "drav/cdb/helpers.h"
#include "drav/cdb/testing/manager_fixture.h"
#include "drav/core/CDRAVUtils.h"
#include "drav/utils/UtilityHelpers.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/rows.h"

// Runs the library's free functions and small value types on fixed inputs and checks both the
// HRESULT and what lands in the output argument. Key, order and date conversions are also run over
// seeded random inputs against a simple model, the standard string order or the slower reader, so
// a fast path has to agree with an obvious one. Tests on the workspace fixtures first create real
// tables, fill them through SQL, call the helper and read the rows back. Date literals are checked
// per database kind on a stub workspace, then executed as where clauses. EXPECT_FAILED accepts any
// failing HRESULT, for places where the exact code is not part of the contract; S_FALSE does not
// satisfy it.
#define EXPECT_FAILED(x) EXPECT_TRUE(FAILED(x))

namespace drav::cdb::testing {
namespace {

// Copies the array into UTF-8 strings so that a whole list can be compared, and printed on a
// mismatch, in one EXPECT_EQ. If get_Count fails without writing, n stays 0 and the result is
// empty.
std::vector<std::string> strings_of(IBSTRArray* array) {
  std::vector<std::string> out;
  LONG n = 0;
  array->get_Count(&n);
  for (LONG i = 0; i < n; ++i) {
    Bstr s;
    array->GetString(i, s.put());
    out.push_back(s.utf8());
  }
  return out;
}

// The extension is what follows the last dot, in the letter case given: "b.tar.gz" gives "gz" and
// "plan.ZIP" gives "ZIP", which still counts as a zip. A missing extension is an empty text with
// S_OK, while an empty or null path is an invalid argument.
TEST(Helpers, FileExtensions) {
  struct Case {
    const char16_t* path;
    HRESULT hr;
    const char* extension;
    VARIANT_BOOL zip;
  } cases[] = {
      {u"C:\\a\\b.tar.gz", S_OK, "gz", VARIANT_FALSE},  {u"/lib/plan.ZIP", S_OK, "ZIP", VARIANT_TRUE},
      {u"ends.with.", S_OK, "", VARIANT_FALSE},         {u"noextension", S_OK, "", VARIANT_FALSE},
      {u"", E_INVALIDARG, "", VARIANT_FALSE},           {nullptr, E_INVALIDARG, "", VARIANT_FALSE},
  };
  for (const Case& c : cases) {
    // The null path is one of the cases, so it is named here without being converted.
    SCOPED_TRACE(c.path ? orvane::com::to_utf8(c.path) : "null");
    Bstr ext;
    EXPECT_HR(c.hr, GetFileExtension(c.path, ext.put()));
    EXPECT_EQ(ext.utf8(), c.extension);
    // Starts as TRUE so that the FALSE expected for a refused path shows that IsZipFile writes its
    // output even when it fails.
    VARIANT_BOOL zip = VARIANT_TRUE;
    EXPECT_HR(c.hr, IsZipFile(c.path, &zip));
    EXPECT_EQ(zip, c.zip);
  }
}

// Every comma separates two pieces, so n commas give n + 1 pieces: "a," gives "a" and "", and ","
// gives two empty ones. The empty text is one empty piece, not an empty array, and spaces around a
// comma stay in the pieces.
TEST(Helpers, SplitToBSTRArray) {
  struct Case {
    const char16_t* text;
    std::vector<std::string> pieces;
  } cases[] = {
      {u"a", {"a"}},
      {u"a,b,c", {"a", "b", "c"}},
      {u"a,", {"a", ""}},
      {u",", {"", ""}},
      {u"", {""}},
      {u" a , b", {" a ", " b"}},
  };
  for (const Case& c : cases) {
    ComPtr<IBSTRArray> pieces;
    ASSERT_HR_OK(SplitToBSTRArray(c.text, pieces.put()));
    EXPECT_EQ(strings_of(pieces.get()), c.pieces) << orvane::com::to_utf8(c.text);
  }
  // A null text is refused where an empty one is split, and a null output pointer has an error
  // code of its own.
  ComPtr<IBSTRArray> pieces;
  EXPECT_HR(E_INVALIDARG, SplitToBSTRArray(nullptr, pieces.put()));
  EXPECT_HR(E_POINTER, SplitToBSTRArray(u"a", nullptr));
}

// Three functions must agree on what a GUID text is: 38 units with braces, dashes at fixed places
// and hex digits of either case. The bad cases sit next to the good ones: '/' is 0x2F, just below
// '0', and U+0130 has the low byte 0x30, which is '0', so a check that narrows units to bytes
// would let it through.
TEST(Helpers, GuidTextsAndTheirKeys) {
  const struct {
    const char16_t* text;
    bool guid;
    const char16_t* key;
  } cases[] = {
      {u"{0123ABCD-4567-89EF-abcd-0123456789ef}", true, u"{0123ABCD-4567-89EF-ABCD-0123456789EF}"},
      {u"{00000000-0000-0000-0000-000000000000}", true, u"{00000000-0000-0000-0000-000000000000}"},
      {u"0123ABCD-4567-89EF-ABCD-0123456789EF", false, u"0123ABCD-4567-89EF-ABCD-0123456789EF"},   // no braces
      {u"{0123ABCD-4567-89EF-ABCD-0123456789E}", false, u"{0123ABCD-4567-89EF-ABCD-0123456789E}"},  // short
      {u"{0123ABCD-4567-89EF-ABCD-0123456789EG}", false, u"{0123ABCD-4567-89EF-ABCD-0123456789EG}"},
      {u"{0123ABCD+4567-89EF-ABCD-0123456789EF}", false, u"{0123ABCD+4567-89EF-ABCD-0123456789EF}"},
      {u"{0123ABCD-4567-89EF-ABCD-0123456789EF]", false, u"{0123ABCD-4567-89EF-ABCD-0123456789EF]"},
      {u"{0123ABCD-4567-89EF-ABCD-01234-6789EF}", false, u"{0123ABCD-4567-89EF-ABCD-01234-6789EF}"},
      {u"{0123ABCD-4567-89EF-ABCD-0123456789\u0130F}", false, u"{0123ABCD-4567-89EF-ABCD-0123456789\u0130F}"},
      {u"{0123ABCD-4567-89EF-ABCD-0123456789/F}", false, u"{0123ABCD-4567-89EF-ABCD-0123456789/F}"},
      {u"", false, u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_guid_text(c.text), c.guid) << orvane::com::to_utf8(c.text);
    EXPECT_EQ(gfid_key(c.text), c.key);  // upper case for a GUID, else the text as it is
    GuidKeyBuffer key{};
    EXPECT_EQ(guid_key(c.text, key), c.guid);
    // The buffer is compared for accepted texts only; what guid_key leaves in it after a refusal
    // is not laid down here.
    if (c.guid) {
      EXPECT_EQ(std::u16string(key.data(), key.size()), c.key);
    }
  }
}

// guid_key against a plain model of a GUID text over random near-GUIDs:
// either case, one or two units changed (among them units above 127 whose
// low bits are a digit), a unit more or less.
TEST(Helpers, GuidKeysFollowTheirModel) {
  // Returns whether t is a GUID text and builds its upper-case form in key. After a refusal inside
  // the loop, key can hold a half-converted copy, so the caller reads it only when the result is
  // true.
  auto model = [](std::u16string_view t, std::u16string& key) {
    // The length is tested first because front() and back() need a text that is not empty.
    if (t.size() != 38 || t.front() != u'{' || t.back() != u'}') return false;
    key.assign(t);
    for (std::size_t i = 1; i < 37; ++i) {
      const char16_t c = t[i];
      // The groups have 8, 4, 4, 4 and 12 digits after the brace at 0, which puts the dashes at 9,
      // 14, 19 and 24.
      if (i == 9 || i == 14 || i == 19 || i == 24) {
        if (c != u'-') return false;
      } else if (c >= u'a' && c <= u'f') {
        // Lower and upper case letters lie 32 apart: 'a' is 97 and 'A' is 65.
        key[i] = static_cast<char16_t>(c - 32);
      } else if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) {
        return false;
      }
    }
    return true;
  };
  // Units that a careless digit check would accept. '/', ':', '@', '`', 'G' and 'g' border the
  // digit ranges; 0x0130, 0x0141, 0x0166 and 0x8061 have the low bytes of '0', 'A', 'f' and 'a';
  // 0x00B0 and 0x00C1 become '0' and 'A' when cut to seven bits.
  const char16_t odd[] = {u'g', u'G', u'-', u'{', u'}', u' ', 0, u'/', u':', u'@', u'`',
                          0x0130, 0x00C1, 0x00B0, 0x0141, 0x0166, 0xFF10, 0x8061};
  // The seed is fixed, so a failing text comes up again on the next run.
  std::mt19937_64 random(3);
  const char16_t* digits = u"0123456789abcdefABCDEF";
  int guids = 0;
  for (int i = 0; i < 5000; ++i) {
    std::u16string t = u"{00000000-0000-0000-0000-000000000000}";
    // The template's zeros mark the digit places. The 22 choices are ten decimal digits and six
    // letters in both cases, so mixed case is common.
    for (char16_t& c : t)
      if (c == u'0') c = digits[random() % 22];
    // Makes up to two changes. A change need not spoil the text: a '-' can land on a dash or a '{'
    // on the first brace, which is why the model decides and not the number of changes.
    for (unsigned k = random() % 3; k > 0; --k) t[random() % 38] = odd[random() % std::size(odd)];
    // About one text in 16 gets a wrong length. Adding a second '}' leaves both ends looking right
    // at 39 units, so only the length gives it away.
    if (random() % 16 == 0) random() % 2 ? t.pop_back() : t.push_back(u'}');
    std::u16string expected;
    const bool guid = model(t, expected);
    guids += guid;
    GuidKeyBuffer key{};
    ASSERT_EQ(guid_key(t, key), guid) << orvane::com::to_utf8(t);
    if (guid) {
      ASSERT_EQ(std::u16string(key.data(), key.size()), expected);
    }
  }
  // Guards against a run that tests little but refusals. A third of the texts get no changed unit
  // and 15 in 16 of those keep their length, so about 1560 of the 5000 should be GUIDs.
  EXPECT_GT(guids, 500) << "both kinds are drawn";
}

// key_less orders as std::u16string does: texts alike up to any unit, of
// any lengths around the eight units compared at once, units above 0x7FFF.
TEST(Helpers, KeysOrderAsTheirTexts) {
  const std::u16string guid = u"{0123ABCD-4567-89EF-ABCD-0123456789EF}";
  // The prefixes of 8 and 16 units put the first difference just past a block of eight. U+8000
  // against U+7FFF would come out reversed if units were compared as signed numbers.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"", u""},           {u"", u"a"},          {u"a", u""},         {guid, guid},
      {guid, guid + u"X"},  {guid.substr(0, 8), guid.substr(0, 9)}, {u"\u8000", u"\u7FFF"},
      {u"\uFFFF", u"a"},    {guid.substr(0, 16) + u"\uFFFF", guid.substr(0, 16) + u"0"},
  };
  for (const auto& [a, b] : cases) {
    EXPECT_EQ(key_less(a, b), a < b) << orvane::com::to_utf8(a) << " " << orvane::com::to_utf8(b);
    // Asking both ways also covers equal texts, for which neither may be less than the other.
    EXPECT_EQ(key_less(b, a), b < a) << orvane::com::to_utf8(a) << " " << orvane::com::to_utf8(b);
  }
  std::mt19937_64 random(5);
  const char16_t units[] = {u'0', u'1', u'A', u'-', 0x7FFF, 0x8000, 0xFFFF};
  for (int i = 0; i < 5000; ++i) {
    std::u16string a(random() % 40, u'0');
    for (char16_t& c : a) c = units[random() % std::size(units)];
    // b starts as a prefix of a, so the first difference falls at any position. The + 1 lets the
    // prefix be the whole of a, which can make both texts equal, and keeps the divisor above zero
    // when a is empty.
    std::u16string b = a.substr(0, random() % (a.size() + 1));
    for (std::size_t k = random() % 3; k > 0; --k) b.push_back(units[random() % std::size(units)]);
    ASSERT_EQ(key_less(a, b), a < b) << i;
    ASSERT_EQ(key_less(b, a), b < a) << i;
  }
}

// GUID keys as the layer writes them give their 128 bits, first digit
// highest, and order as their texts do; every other text gives none.
TEST(Helpers, GuidKeyValuesOrderAsTheirTexts) {
  // The first three groups make up the high half and the last two the low half, as the first case
  // spells out. Unlike guid_key, this function refuses lower case, because it takes keys in their
  // finished form; ':' is 0x3A, the unit just after '9'.
  const struct {
    const char16_t* text;
    bool valued;
    std::uint64_t high, low;
  } cases[] = {
      {u"{0123ABCD-4567-89EF-FEDC-BA9876543210}", true, 0x0123ABCD456789EFull, 0xFEDCBA9876543210ull},
      {u"{00000000-0000-0000-0000-000000000000}", true, 0, 0},
      {u"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}", true, ~0ull, ~0ull},
      {u"{0123abcd-4567-89EF-FEDC-BA9876543210}", false, 0, 0},  // lower case: not a key as written
      {u"{0123ABCD-4567-89EF-FEDC-BA987654321G}", false, 0, 0},
      {u"{0123ABCD-4567-89EF-FEDC-BA987654321}", false, 0, 0},
      {u"{0123ABCD+4567-89EF-FEDC-BA9876543210}", false, 0, 0},
      {u"(0123ABCD-4567-89EF-FEDC-BA9876543210)", false, 0, 0},
      {u"{0123ABCD-4567-89EF-FEDC-BA987654321\u0130}", false, 0, 0},
      {u"{0123ABCD-4567-89EF-FEDC-BA98765432:0}", false, 0, 0},
      {u"", false, 0, 0},
  };
  for (const auto& c : cases) {
    // Both start at 1 so that the all-zero GUID passes only if the zeros are really written.
    std::uint64_t high = 1, low = 1;
    ASSERT_EQ(guid_key_value(c.text, high, low), c.valued) << orvane::com::to_utf8(c.text);
    if (c.valued) {
      EXPECT_EQ(high, c.high) << orvane::com::to_utf8(c.text);
      EXPECT_EQ(low, c.low) << orvane::com::to_utf8(c.text);
    }
  }
  // Random keys, many alike in their first digits, against text order.
  std::mt19937_64 random(7);
  // Makes a well-formed upper-case key. Leading zeros are kept and a third of the digits are drawn
  // from 0 and 1 only, so that pairs often share a long beginning and some are equal.
  auto random_key = [&] {
    const char16_t* digits = u"0123456789ABCDEF";
    std::u16string key = u"{00000000-0000-0000-0000-000000000000}";
    // Ranges from 0 to 35. At 35 the loop below starts at index 36 and varies the last digit
    // alone.
    const std::size_t fixed = random() % 36;  // digits before this stay 0
    for (std::size_t i = 1 + fixed; i < 37; ++i)
      if (key[i] != u'-') key[i] = digits[random() % (random() % 3 ? 16 : 2)];
    return key;
  };
  for (int i = 0; i < 5000; ++i) {
    const std::u16string a = random_key(), b = random_key();
    std::uint64_t ah = 0, al = 0, bh = 0, bl = 0;
    ASSERT_TRUE(guid_key_value(a, ah, al) && guid_key_value(b, bh, bl));
    // Pairs compare high first and low second, which is the order of the 128-bit number. It
    // matches text order because the dashes are at the same places in both keys and '0' to '9'
    // come before 'A' to 'F'.
    EXPECT_EQ(std::make_pair(ah, al) < std::make_pair(bh, bl), a < b) << orvane::com::to_utf8(a) << " "
                                                                         << orvane::com::to_utf8(b);
    EXPECT_EQ(std::make_pair(ah, al) == std::make_pair(bh, bl), a == b);
  }
}

// An object's key text held in place or on the heap by its length: each
// assignment reads back as given, whichever way the one before was held.
TEST(Helpers, KeyTextsOfEveryLength) {
  const std::u16string guid = u"{0123ABCD-4567-89EF-ABCD-0123456789EF}";
  // The lengths 37, 38 and 39 surround that of a GUID key, and the order moves between short, long
  // and empty texts in both directions, so that something left over from the previous text would
  // show.
  const std::u16string texts[] = {u"", u"a", guid.substr(0, 37), guid, guid + u"X", guid + guid, u"", guid, u"b",
                                  guid + u"Y", guid};
  KeyText key;
  EXPECT_TRUE(key.empty());
  EXPECT_EQ(key.view(), u"");
  for (const std::u16string& text : texts) {
    key.assign(text);
    EXPECT_EQ(key.view(), text) << text.size() << " units";
    EXPECT_EQ(key.empty(), text.empty()) << text.size() << " units";
  }
  key.clear();
  EXPECT_TRUE(key.empty());
  EXPECT_EQ(key.view(), u"");
  // Copies an empty key first, so that the assignment below has to replace an existing value with
  // a longer text.
  KeyText copy = key;
  key.assign(guid + u"Z");
  copy = key;
  key.assign(u"c");
  EXPECT_EQ(copy.view(), guid + u"Z") << "a copy holds its own text";
}

// A row of one value for the column readers.
class OneValueRow final : public orvane::com::ComObject<OneValueRow, IRowBuffer> {
 public:
  Variant value;
  HRESULT get_Value(LONG index, VARIANT* out) override {
    if (index != 0) return E_INVALIDARG;
    return value.copy_to(out);
  }
  HRESULT put_Value(LONG, VARIANT) override { return E_NOTIMPL; }
  HRESULT get_Fields(IFields**) override { return E_NOTIMPL; }

 private:
  // Being private, the destructor keeps the row from being declared as a local variable or deleted
  // directly by a test.
  ~OneValueRow() override = default;
};

// A date column held as a date gives the text read_text makes of it, and
// leaves the member as read_text leaves a text, for every kind of value and
// whatever the member held before.
TEST(Helpers, DateTextsReadAsReadText) {
  // Runs both readers side by side: slow goes through read_text, fast through read_date_text, and
  // after each read they must show the same text and the same null state. Every kind of value is
  // read over each of three earlier contents, because a null or empty value leaves the earlier
  // content in place.
  ComPtr<OneValueRow> row = orvane::com::make_object<OneValueRow>();
  // The third field is the weekday and the fourth the day, so this is 27 December 2026,
  // 10:30:15.250.
  SYSTEMTIME st{2026, 12, 0, 27, 10, 30, 15, 250};
  DATE stamp = 0;
  SystemTimeToVariantTime(&st, &stamp);
  // In a negative DATE the fraction still counts forward from midnight: -1.25 is 29 December 1899
  // at 06:00. Date 0 is midnight of 30 December 1899, a real date and not a missing one.
  const Variant values[] = {Variant::date(stamp), Variant::date(-1.25), Variant::date(0), Variant(Bstr(u"a text")),
                            Variant(Bstr(u"")),     Variant(42),          Variant()};
  const char* shown[] = {"a stamp", "a date before 1900", "date 0", "a text", "an empty text", "a number",
                         "empty"};
  auto null_value = [] {
    Variant v;
    v.get()->vt = VT_NULL;
    return v;
  };
  // Null is compared apart from the text, so that a null and an empty text cannot pass for each
  // other.
  auto same = [](const Bstr& slow, const DateText& fast) {
    Bstr text;
    EXPECT_HR(S_OK, fast.text(text));
    return fast.is_null() == slow.is_null() && text == slow;
  };
  // Each start: null, a text, a date held (the stamp).
  for (int start = 0; start < 3; ++start) {
    // Runs one step past the array on purpose; that last step reads the VT_NULL value, so both
    // uses of i below test it before indexing.
    for (std::size_t i = 0; i <= std::size(values); ++i) {
      Bstr slow;
      DateText fast;
      if (start == 1) {
        slow = Bstr(u"before");
        fast.assign(Bstr(u"before"));
      } else if (start == 2) {
        row->value = Variant::date(stamp);
        ASSERT_HR(S_OK, read_text(row.get(), 0, slow));
        ASSERT_HR(S_OK, read_date_text(row.get(), 0, fast));
        // Without a held date, the third start would only repeat the one that begins with a text.
        ASSERT_TRUE(fast.holds_date());
      }
      row->value = i < std::size(values) ? values[i] : null_value();
      const std::string what = (i < std::size(values) ? shown[i] : "null") + std::string(" after start ") +
                               std::to_string(start);
      ASSERT_HR(S_OK, read_text(row.get(), 0, slow)) << what;
      ASSERT_HR(S_OK, read_date_text(row.get(), 0, fast)) << what;
      // A date is held after reading one, or when an empty or null value left the stamp of start 2
      // alone. Reading the number 42 over that stamp must drop it.
      const bool kept = row->value.vt() == VT_EMPTY || row->value.vt() == VT_NULL;
      EXPECT_EQ(fast.holds_date(), row->value.vt() == VT_DATE || (kept && start == 2)) << what;
      EXPECT_TRUE(same(slow, fast)) << what << ": " << slow.utf8();
      Bstr copied;
      EXPECT_HR(S_OK, fast.copy_to(copied.put())) << what;
      EXPECT_EQ(copied, slow) << what;
    }
  }
  // A failing read fails both and changes nothing.
  Bstr slow(u"kept");
  DateText fast;
  fast.assign(Bstr(u"kept"));
  EXPECT_HR(E_INVALIDARG, read_text(row.get(), 1, slow));
  EXPECT_HR(E_INVALIDARG, read_date_text(row.get(), 1, fast));
  EXPECT_TRUE(same(slow, fast));
  EXPECT_HR(E_POINTER, fast.copy_to(nullptr));
  // Random dates, most of them not among the recently converted ones.
  std::mt19937_64 random(11);
  // Stays inside the range of a DATE, from year 100 to 9999, also after the 1.5 days added below.
  std::uniform_real_distribution<double> day(-600000.0, 2900000.0);
  for (int i = 0; i < 3000; ++i) {
    // Two of three dates have an arbitrary fraction of a day. The third is a whole second on a day
    // between about 1883 and 1979.
    const DATE d = i % 3 ? day(random) : std::floor(day(random) / 100) + (random() % 86400) / 86400.0;
    row->value = Variant::date(d);
    Bstr one;
    DateText other;
    ASSERT_HR(S_OK, read_text(row.get(), 0, one));
    ASSERT_HR(S_OK, read_date_text(row.get(), 0, other));
    // A date between that leaves the recent ones.
    row->value = Variant::date(d + 1.5);
    DateText between;
    ASSERT_HR(S_OK, read_date_text(row.get(), 0, between));
    ASSERT_TRUE(same(one, other)) << d << ": " << one.utf8();
  }
}

// Only the last part of the path is judged, so the colon and backslashes of "C:\dir\report.mxd" do
// no harm. A name with nothing before its extension is invalid, one without an extension is valid,
// and an empty path is an error instead of an invalid name.
TEST(Helpers, FileNames) {
  CKBHelper helper;
  struct Case {
    const char16_t* path;
    VARIANT_BOOL valid;
  } cases[] = {
      {u"C:\\dir\\report.mxd", VARIANT_TRUE}, {u"/lib/what?.mxd", VARIANT_FALSE}, {u"a|b.txt", VARIANT_FALSE},
      {u"x\"y.txt", VARIANT_FALSE},           {u"dir\\.txt", VARIANT_FALSE},       {u"plain", VARIANT_TRUE},
  };
  for (const Case& c : cases) {
    VARIANT_BOOL valid = VARIANT_FALSE;
    ASSERT_HR_OK(helper.IsValidFileName(c.path, &valid));
    EXPECT_EQ(valid, c.valid) << orvane::com::to_utf8(c.path);
  }
  VARIANT_BOOL valid = VARIANT_TRUE;
  EXPECT_HR(E_INVALIDARG, helper.IsValidFileName(u"", &valid));
}

// ---------------------------------------------------------------- with a workspace

class HelpersTest : public LibraryFixture {
 protected:
  // Creates a table whose given columns are all texts of 38 units, the length of a GUID with
  // braces. With no columns given it serves tests that look at table names only.
  void table(const char16_t* name, std::vector<const char16_t*> columns = {}) {
    std::vector<ComPtr<IField>> list;
    for (const char16_t* c : columns) {
      ComPtr<IFieldEdit> f;
      orvane::geodatabase::create_geodatabase_object(CLSID_Field, IFieldEdit::iid, f.put_void());
      f->put_Name(Bstr(c));
      f->put_Type(halvexFieldTypeString);
      f->put_Length(38);
      list.emplace_back(static_cast<IField*>(f.get()));
    }
    ComPtr<IFieldsEdit> fields;
    orvane::geodatabase::create_geodatabase_object(CLSID_Fields, IFieldsEdit::iid, fields.put_void());
    for (auto& f : list) fields->AddField(f.get());
    ComPtr<IFeatureWorkspace> fw{ComPtr<IWorkspace>(workspace())};
    ComPtr<ITable> t;
    // A failed ASSERT leaves this function only; the calling test goes on and fails later for lack
    // of the table.
    ASSERT_HR_OK(fw->CreateTable(Bstr(name), fields.get(), nullptr, nullptr, Bstr(u""), t.put()));
  }
};

// The helpers that read and write tables, on both backends.
DRAV_ON_BOTH_BACKENDS(StoredHelpersTest, HelpersTest);

// A match needs the prefix PCAT_, a class name and the suffix, with letter case ignored.
// PCAT_INSTANCE is left out because its prefix and suffix would have to share the one underscore,
// with no class name between them.
TEST_P(StoredHelpersTest, FindPCatTablesBySuffix) {
  for (const char16_t* name : {u"PCAT_TOPO50_INSTANCE", u"pcat_x_instance", u"PCAT_INSTANCE", u"PCAT_MY_CLASS_INSTANCE",
                               u"PCAT_TOPO50_SERIES", u"OTHER_TOPO50_INSTANCE", u"_PCAT_INSTANCE"})
    table(name);
  struct Case {
    const char16_t* suffix;
    std::vector<std::string> found;
  } cases[] = {
      // class names with underscores of their own count too
      {u"_INSTANCE", {"pcat_x_instance", "PCAT_TOPO50_INSTANCE", "PCAT_MY_CLASS_INSTANCE"}},
      {u"Series", {"PCAT_TOPO50_SERIES"}},
      {u"PRODUCT", {}},
  };
  for (const Case& c : cases) {
    ComPtr<IBSTRArray> names;
    ASSERT_HR_OK(FindPCatTables(workspace(), c.suffix, VARIANT_FALSE, names.put()));
    auto got = strings_of(names.get());
    // Both lists are sorted because the order of the names found is not promised.
    std::sort(got.begin(), got.end());
    auto want = c.found;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << orvane::com::to_utf8(c.suffix);
  }
  ComPtr<IBSTRArray> names;
  EXPECT_HR(E_INVALIDARG, FindPCatTables(nullptr, u"_INSTANCE", VARIANT_FALSE, names.put()));
  ASSERT_HR_OK(FindPCatTables(workspace(), u"_INSTANCE", VARIANT_TRUE, names.put()));
  EXPECT_TRUE(strings_of(names.get()).empty()) << "no feature class matches";
}

TEST_P(StoredHelpersTest, RecountReferences) {
  // REFCOUNT_TEXT lies beside the real count column, whose name it begins with.
  table(u"REFERENCED", {u"GFID", u"REFCOUNT_TEXT"});
  // The count column is an integer.
  {
    ComPtr<IFieldEdit> f;
    orvane::geodatabase::create_geodatabase_object(CLSID_Field, IFieldEdit::iid, f.put_void());
    f->put_Name(Bstr(u"REFCOUNT"));
    f->put_Type(halvexFieldTypeInteger);
    ComPtr<ITable> t;
    ASSERT_HR_OK(CDRAVUtils::Workspace_OpenTable(workspace(), Bstr(u"REFERENCED"), t.put()));
    ASSERT_HR_OK(t->AddField(f.get()));
  }
  table(u"USERS_A", {u"FILEID", u"OTHERID"});
  table(u"USERS_B", {u"FILEID"});
  // The counts start at the wrong value 9, so the 0 expected for {C} shows that unreferenced rows
  // are written too.
  sql_exec("INSERT INTO REFERENCED (GFID, REFCOUNT) VALUES ('{A}', 9), ('{B}', 9), ('{b}', 9), ('{C}', 9);"
           "INSERT INTO USERS_A (FILEID, OTHERID) VALUES ('{A}', '{A}'), ('{B}', NULL);"
           "INSERT INTO USERS_B (FILEID) VALUES ('{A}'), ('{b}');");
  ComPtr<IBSTRArray> tables, columns;
  // The two arrays go together by index: entry i of columns lists, separated by commas, the
  // columns to search in entry i of tables. The missing table therefore needs its columns entry as
  // well.
  ASSERT_HR_OK(SplitToBSTRArray(u"USERS_A,USERS_B,MISSING_TABLE", tables.put()));
  drav::helpers::CreateBSTRArray(nullptr, IBSTRArray::iid, columns.put_void());
  columns->AddString(Bstr(u"FILEID,OTHERID"));
  columns->AddString(Bstr(u"FILEID"));
  columns->AddString(Bstr(u"FILEID"));
  CKBHelper helper;
  ASSERT_HR_OK(helper.RecountReferences(workspace(), u"REFERENCED", u"REFCOUNT", u"GFID", tables.get(), columns.get()));
  // Two columns of one row count twice; letter case makes another key; an
  // unreferenced row gets 0; a missing referencing table is skipped.
  EXPECT_EQ(sql_rows("REFERENCED", "GFID, REFCOUNT"),
            (std::vector<std::vector<std::string>>{{"{A}", "3"}, {"{B}", "1"}, {"{b}", "1"}, {"{C}", "0"}}));
  CKBHelper again;
  EXPECT_FAILED(again.RecountReferences(workspace(), u"NO_SUCH_TABLE", u"REFCOUNT", u"GFID", tables.get(),
                                        columns.get()));
}

TEST_F(HelpersTest, ExtractsOnlyOneEntryArchives) {
  auto make = [&](const std::string& name, std::vector<std::string> entries) {
    const std::string p = folder_->dir() + "/" + name;
    int error = 0;
    zip_t* z = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // The last 0 tells libzip not to free the buffer. The literal outlives the archive, which
    // matters because the data is read only when zip_close writes the file.
    for (auto& e : entries) zip_file_add(z, e.c_str(), zip_source_buffer(z, "data", 4, 0), 0);
    zip_close(z);
    return orvane::com::to_u16(p);
  };
  const std::u16string one = make("one.zip", {"inside.mxd"});
  const std::u16string two = make("two.zip", {"a.txt", "b.txt"});
  Bstr name;
  // The entry is unpacked into the folder of the archive itself, and its name comes back without a
  // path.
  ASSERT_HR_OK(ExtractZipArchive(one.c_str(), name.put()));
  EXPECT_EQ(name.utf8(), "inside.mxd");
  EXPECT_TRUE(std::ifstream(folder_->dir() + "/inside.mxd").good());
  // The name still holds "inside.mxd" here, so the empty text expected next shows that a refusal
  // clears the output. No entry may have been unpacked by then.
  EXPECT_HR(E_UNEXPECTED, ExtractZipArchive(two.c_str(), name.put()));
  EXPECT_EQ(name.utf8(), "");
  EXPECT_FALSE(std::ifstream(folder_->dir() + "/a.txt").good());
  ComPtr<IZipArchive> archive;
  ASSERT_HR_OK(OpenZipArchive(two.c_str(), archive.put()));
  LONG count = 0;
  ASSERT_HR_OK(CountArchiveEntries(archive.get(), &count));
  EXPECT_EQ(count, 2);
  EXPECT_HR(E_INVALIDARG, OpenZipArchive(u"", archive.put()));
}

// Moves a record stored under the legacy ID to the ID passed in. With no such record the call
// succeeds and changes nothing. The single row expected at the end shows that the record is moved,
// not copied, with its version, date and comment intact.
TEST_P(StoredHelpersTest, MigratesTheLegacyRecord) {
  CCDBToolVersionManager* registry = environment()->registry();
  const char16_t* mine = u"{0E087117-EB9A-4EE7-95E9-07BFB1F13FC9}";
  ASSERT_HR(S_OK, MigrateEnvironmentToolVersion(registry, mine)) << "nothing to move";
  ComPtr<IUID> legacy;
  ASSERT_HR_OK(new_uid(u"{CDE5B75B-D1C9-4A92-A96F-D3D6DDDF229D}", legacy));
  ComPtr<ICDBToolVersion> old;
  ASSERT_HR_OK(registry->CreateToolVersion({9, 2, 0, 7}, Bstr(u"then"), Bstr(u"legacy"), legacy.get(), old.put()));
  // The record has to be in the table before the move, since the result is checked there.
  ASSERT_HR_OK(registry->Store());
  ASSERT_HR_OK(MigrateEnvironmentToolVersion(registry, mine));
  EXPECT_EQ(sql_rows("CKB_TOOLVERSION", "CLSID, MAJOR, MINOR, EDITION, REVISION, VERSIONDATE, VERSIONCOMMENT"),
            (std::vector<std::vector<std::string>>{
                {orvane::com::to_utf8(mine), "9", "2", "0", "7", "then", "legacy"}}));
}

TEST_F(HelpersTest, MaxBlobSizeOfALocalWorkspace) {
  LONG size = 0;
  ASSERT_HR(S_OK, GetKDXMaxBlobSize(workspace(), &size));
  // 0xA00000 is 10 * 1024 * 1024, or 10,485,760.
  EXPECT_EQ(size, 0xA00000);
}

// The server's maximum BLOB size from its configuration table, among the
// connected user's tables; local workspaces always have the default.
class ServerConfigTest : public OnBothBackends<LibraryFixture> {
 protected:
  // Creates a configuration table of property names and integer values under the given name. The
  // 'OTHER' row comes first with the value 1, so a reader that takes the first row without
  // matching prop_name is caught.
  void config_table(const char16_t* name, LONG max_blob_size) {
    ComPtr<IFieldEdit> key, value;
    orvane::geodatabase::create_geodatabase_object(CLSID_Field, IFieldEdit::iid, key.put_void());
    key->put_Name(Bstr(u"prop_name"));
    key->put_Type(halvexFieldTypeString);
    key->put_Length(32);
    orvane::geodatabase::create_geodatabase_object(CLSID_Field, IFieldEdit::iid, value.put_void());
    value->put_Name(Bstr(u"num_prop_value"));
    value->put_Type(halvexFieldTypeInteger);
    ComPtr<IFieldsEdit> fields;
    orvane::geodatabase::create_geodatabase_object(CLSID_Fields, IFieldsEdit::iid, fields.put_void());
    fields->AddField(static_cast<IField*>(key.get()));
    fields->AddField(static_cast<IField*>(value.get()));
    ComPtr<IFeatureWorkspace> fw{ComPtr<IWorkspace>(workspace())};
    ComPtr<ITable> t;
    ASSERT_HR_OK(fw->CreateTable(Bstr(name), fields.get(), nullptr, nullptr, Bstr(u""), t.put()));
    const std::string table = orvane::com::to_utf8(name);
    sql_exec("INSERT INTO " + table + " (prop_name, num_prop_value) VALUES ('OTHER', 1), ('MAXBLOBSIZE', " +
             std::to_string(max_blob_size) + ")");
  }
};
DRAV_INSTANTIATE_ON_BOTH_BACKENDS(ServerConfigTest);

TEST_P(ServerConfigTest, MaxBlobSizeComesFromTheConfigurationTable) {
  const LONG kFiveMiB = 5 * 1024 * 1024;
  LONG size = 0;
  // No configuration table: the default, and S_FALSE on a server.
  ASSERT_HR(remote() ? S_FALSE : S_OK, GetKDXMaxBlobSize(workspace(), &size));
  EXPECT_EQ(size, kDefaultMaxBlobSize);
  Bstr qualified;
  // A name is qualified only for a table that exists; once the table is created below, the same
  // call gives the user's name, a dot and the table name.
  EXPECT_FAILED(QualifyKDXTable(workspace(), u"server_config", qualified.put()));

  // The older table name is found when the newer one is missing.
  config_table(u"server_config", kFiveMiB);
  ASSERT_HR(S_OK, GetKDXMaxBlobSize(workspace(), &size));
  EXPECT_EQ(size, remote() ? kFiveMiB : kDefaultMaxBlobSize);
  if (remote()) {
    ASSERT_HR_OK(QualifyKDXTable(workspace(), u"server_config", qualified.put()));
    EXPECT_EQ(qualified.utf8(), std::string(orvane::geodatabase::testing::ScratchDatabase::kUser) + ".server_config");
  }
  // The newer one wins when both are there.
  config_table(u"kdx_server_config", 3 * kFiveMiB);
  ASSERT_HR(S_OK, GetKDXMaxBlobSize(workspace(), &size));
  EXPECT_EQ(size, remote() ? 3 * kFiveMiB : kDefaultMaxBlobSize);
  EXPECT_HR(E_POINTER, GetKDXMaxBlobSize(nullptr, &size));
  EXPECT_HR(E_POINTER, QualifyKDXTable(workspace(), u"server_config", nullptr));
}

TEST_P(ServerConfigTest, AWorkspaceWithoutConnectionFileLooksForTheSystemOwnersTable) {
  if (!remote()) GTEST_SKIP() << "only a server has connection properties without a file";
  config_table(u"kdx_server_config", 1024);
  // Opened from its properties, the workspace has no connection file: the
  // table of the system owner "dbo" is asked for, which this server lacks.
  ComPtr<IPropertySet> props;
  ASSERT_HR_OK(workspace()->get_ConnectionProperties(props.put()));
  ComPtr<IWorkspaceFactory> factory;
  ASSERT_HR_OK(orvane::geodatabase::create_remote_workspace_factory(factory.put()));
  ComPtr<IWorkspace> by_properties;
  ASSERT_HR_OK(factory->Open(props.get(), 0, by_properties.put()));
  LONG size = 0;
  // The table with 1024 exists, yet this workspace gets the default. The fixture's own workspace
  // still reads 1024 below, so the difference lies in how the workspace was opened and not in the
  // table.
  EXPECT_HR(S_FALSE, GetKDXMaxBlobSize(by_properties.get(), &size));
  EXPECT_EQ(size, kDefaultMaxBlobSize);
  EXPECT_HR(S_OK, GetKDXMaxBlobSize(workspace(), &size));
  EXPECT_EQ(size, 1024);
}

// ---------------------------------------------------------------- date literals

template <typename T>
class KindWorkspaceStubs : public orvane::com::ComObject<T, IWorkspace, IDatabaseConnectionInfo2> {
 public:
  ONDREL_STUB_IWorkspace_ALL
  ONDREL_STUB_IDatabaseConnectionInfo2_ALL
};

// A workspace of any kind, for the literal only.
class KindWorkspace final : public KindWorkspaceStubs<KindWorkspace> {
 public:
  KindWorkspace(halvexWorkspaceType type, halvexConnectionDBMS dbms, std::u16string path)
      : type_(type), dbms_(dbms), path_(std::move(path)) {}
  HRESULT get_PathName(BSTR* p) override { return Bstr(path_).copy_to(p); }
  HRESULT get_Type(halvexWorkspaceType* t) override {
    *t = type_;
    return S_OK;
  }
  HRESULT get_ConnectionDBMS(halvexConnectionDBMS* d) override {
    *d = dbms_;
    return S_OK;
  }

 private:
  ~KindWorkspace() override = default;
  halvexWorkspaceType type_;
  halvexConnectionDBMS dbms_;
  std::u16string path_;
};

// All local cases name the same database system, so there the path decides: .mdb in either letter
// case gives the # form, .gdb the date keyword form. For a remote database the system decides, and
// an unknown kind gives an empty literal with S_OK.
TEST(DateLiterals, OneFormPerKindOfDatabase) {
  CoInitialize(nullptr);
  struct Case {
    halvexWorkspaceType type;
    halvexConnectionDBMS dbms;
    const char16_t* path;
    const char* literal;
  } cases[] = {
      {halvexWorkspaceTypeLocalDatabase, halvexDBMSSQLite, u"C:\\data\\LIB.MDB", "#12-31-2008 23:59:59#"},
      {halvexWorkspaceTypeLocalDatabase, halvexDBMSSQLite, u"/data/lib.mdb", "#12-31-2008 23:59:59#"},
      {halvexWorkspaceTypeLocalDatabase, halvexDBMSSQLite, u"/data/lib.gdb", "date '2008-12-31 23:59:59'"},
      {halvexWorkspaceTypeRemoteDatabase, halvexDBMSOracle, u"x.kdx",
       "TO_DATE('2008-12-31 23:59:59', 'YYYY-MM-DD HH24:MI:SS')"},
      {halvexWorkspaceTypeRemoteDatabase, halvexDBMSSQLServer, u"x.kdx", "'2008-12-31 23:59:59'"},
      {halvexWorkspaceTypeRemoteDatabase, halvexDBMSUnknown, u"x.kdx", ""},
      {halvexWorkspaceTypeFileSystem, halvexDBMSUnknown, u"/data", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    ComPtr<KindWorkspace> ws = orvane::com::make_object<KindWorkspace>(c.type, c.dbms, c.path);
    Bstr literal;
    // The stamp in the server's form and in the local time form.
    for (const char16_t* stamp : {u"12/31/2008 11:59:59 PM", u"11:59:59 PM 12/31/2008"}) {
      ASSERT_HR(S_OK, FormatDateLiteral(static_cast<IWorkspace*>(ws.get()), Bstr(stamp), literal.put()));
      EXPECT_EQ(literal.utf8(), c.literal);
    }
    // The platform's where clauses read every form.
    if (*c.literal) {
      ComPtr<IQueryFilter> filter;
      ASSERT_HR_OK(new_query_filter(filter));
      EXPECT_HR_OK(filter->put_WhereClause(Bstr(u"LAST_MOD > " + literal.str())));
    }
  }
  ComPtr<KindWorkspace> ws =
      orvane::com::make_object<KindWorkspace>(halvexWorkspaceTypeLocalDatabase, halvexDBMSSQLite, u"a.mdb");
  Bstr literal;
  // A null stamp means no date and gives S_FALSE with an empty literal; an empty text, like any
  // other unreadable one, is a failure.
  EXPECT_HR(S_FALSE, FormatDateLiteral(static_cast<IWorkspace*>(ws.get()), nullptr, literal.put()));
  EXPECT_EQ(literal.utf8(), "");
  EXPECT_FAILED(FormatDateLiteral(static_cast<IWorkspace*>(ws.get()), Bstr(u"not a date"), literal.put()));
  EXPECT_FAILED(FormatDateLiteral(static_cast<IWorkspace*>(ws.get()), Bstr(u""), literal.put()));
  CoUninitialize();
}

// The two rows lie one second on either side of the stamp, 23:59:58 and 00:00:00 of the next day.
// A form whose time of day got lost would compare with midnight of 31 December and find both rows
// instead of one.
TEST_F(HelpersTest, EveryLiteralSelectsTheLaterRows) {
  // Each literal form, run through the platform's where clause against the
  // LAST_MOD date column: only the row after the stamp is found.
  sql_exec("INSERT INTO CKB_SAMPLE (GFID, NAME, LAST_MOD) VALUES "
           "('{00000000-0000-0000-0000-000000000001}', 'early', '2008-12-31 23:59:58'),"
           "('{00000000-0000-0000-0000-000000000002}', 'late', '2009-01-01 00:00:00')");
  Bstr literal;
  ASSERT_HR_OK(FormatDateLiteral(workspace(), Bstr(u"12/31/2008 11:59:59 PM"), literal.put()));
  EXPECT_EQ(literal.utf8(), "#12-31-2008 23:59:59#");
  ComPtr<ITable> t;
  ASSERT_HR_OK(environment()->OpenTable(Bstr(u"CKB_SAMPLE"), t.put()));
  ComPtr<IQueryFilter> filter;
  ASSERT_HR_OK(new_query_filter(filter));
  // The empty entry stands for the literal just formatted for this workspace; the others are the
  // forms of the remaining database kinds.
  for (const char16_t* form : {u"", u"date '2008-12-31 23:59:59'",
                               u"TO_DATE('2008-12-31 23:59:59', 'YYYY-MM-DD HH24:MI:SS')", u"'2008-12-31 23:59:59'"}) {
    SCOPED_TRACE(orvane::com::to_utf8(*form ? form : literal.view()));
    filter->put_WhereClause(Bstr(u"LAST_MOD > " + (*form ? std::u16string(form) : literal.str())));
    LONG n = 0;
    ASSERT_HR_OK(t->RowCount(filter.get(), &n));
    EXPECT_EQ(n, 1);
  }
}

// A null object means there is no reference to count, so the call succeeds without doing anything.
// A null environment is an error even when the object is null as well.
TEST_F(HelpersTest, ReferenceFunctionsWithoutObjects) {
  EXPECT_HR(S_OK, AddDatabaseReference(environment(), nullptr));
  EXPECT_HR(S_OK, RemoveFileReference(environment(), nullptr));
  EXPECT_HR(S_OK, AddSpatialRefReference(environment(), nullptr));
  EXPECT_HR(E_POINTER, AddFileReference(nullptr, nullptr));
}

}  // namespace
}  // namespace drav::cdb::testing
