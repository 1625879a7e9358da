// VARIANT conversion, copying and comparison, and OLE automation dates.
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "orvane/com/com.h"
#include "orvane/com/testing.h"
#include "test_objects.h"

using namespace orvane::com;

namespace {

// Renders a VARIANT as its type tag and value, so that one string comparison checks both: "I4:5"
// and "I2:5" differ. An unlisted type gives "vt" and its number instead of failing.
std::string describe(const VARIANT& v) {
  char buf[64];
  switch (v.vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
    case VT_I2: return "I2:" + std::to_string(v.iVal);
    case VT_I4: return "I4:" + std::to_string(v.lVal);
    case VT_UI1: return "UI1:" + std::to_string(v.bVal);
    case VT_UI4: return "UI4:" + std::to_string(v.ulVal);
    case VT_I8: return "I8:" + std::to_string(v.llVal);
    case VT_UI8: return "UI8:" + std::to_string(v.ullVal);
    // Nine significant digits tell any two floats apart and seventeen any two doubles. That is why
    // 0.1 as a double reads 0.10000000000000001 in the expected strings.
    case VT_R4: std::snprintf(buf, sizeof buf, "R4:%.9g", v.fltVal); return buf;
    case VT_R8: std::snprintf(buf, sizeof buf, "R8:%.17g", v.dblVal); return buf;
    case VT_DATE: std::snprintf(buf, sizeof buf, "DATE:%.15g", v.date); return buf;
    // VARIANT_TRUE is -1, so a boolean holding 1, for example, shows as "odd" rather than passing
    // for true.
    case VT_BOOL: return v.boolVal == VARIANT_TRUE ? "BOOL:true" : v.boolVal == 0 ? "BOOL:false" : "BOOL:odd";
    // A null BSTR gets its own text because most code treats it like an empty one, and the tests
    // need to see which of the two came back.
    case VT_BSTR: return v.bstrVal ? "BSTR:" + to_utf8(bstr_view(v.bstrVal)) : "BSTR:(null)";
    case VT_UNKNOWN: return v.punkVal ? "UNKNOWN" : "UNKNOWN:null";
    case VT_DISPATCH: return v.pdispVal ? "DISPATCH" : "DISPATCH:null";
    // Prints the elements as hexadecimal pairs, "61 00" for two bytes. It reads one dimension
    // directly from pvData, which fits the vectors used here.
    case VT_ARRAY | VT_UI1: {
      std::string s = "UI1[]:";
      auto* p = static_cast<const BYTE*>(v.parray->pvData);
      for (ULONG i = 0; i < v.parray->rgsabound[0].cElements; ++i) {
        std::snprintf(buf, sizeof buf, "%s%02X", i ? " " : "", p[i]);
        s += buf;
      }
      return s;
    }
    default: std::snprintf(buf, sizeof buf, "vt%u", v.vt); return buf;
  }
}

// Builds a Variant of a type chosen by the caller. The fill function sets the matching union
// member after vt is set, and attach then wraps the raw VARIANT. Whatever fill stores must be
// something the Variant may release, so callers that store an interface pointer call AddRef on it
// first.
template <typename F>
Variant make(VARTYPE vt, F fill) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  fill(v);
  return Variant::attach(v);
}
Variant ui4(ULONG x) { return make(VT_UI4, [&](VARIANT& v) { v.ulVal = x; }); }
Variant ui8(ULONGLONG x) { return make(VT_UI8, [&](VARIANT& v) { v.ullVal = x; }); }
Variant bytes(std::vector<BYTE> b) {
  return make(VT_ARRAY | VT_UI1, [&](VARIANT& v) {
    v.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(b.size()));
    // An empty vector may return a null data pointer, which must not be passed to memcpy even with
    // a length of zero.
    if (!b.empty()) std::memcpy(v.parray->pvData, b.data(), b.size());
  });
}
// An array whose elements are not bytes, for the case where conversion to text must be refused.
Variant i4_array() {
  return make(VT_ARRAY | VT_I4, [](VARIANT& v) { v.parray = SafeArrayCreateVector(VT_I4, 0, 2); });
}

// An automation object whose value property (DISPID_VALUE) is 42.
class Valued final : public ComObject<Valued, IDispatch> {
 public:
  // The comma operator stores the count and then yields S_OK. A count of 0 tells callers that the
  // object offers no type information.
  HRESULT GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    // Only a property read of DISPID_VALUE with a place for the result succeeds. The flags are
    // tested as a bit mask, so a caller may combine DISPATCH_PROPERTYGET with others.
    if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_I4, result->lVal = 42;
    return S_OK;
  }
};

// One conversion: the source, the VariantChangeType flags, the target type and the outcome. The
// name goes into the failure trace, as the loop would not otherwise tell which row failed.
struct ChangeCase {
  const char* name;
  Variant from;
  USHORT flags;
  VARTYPE to;
  HRESULT hr;
  std::string expected;  // describe() of the result; unused on failure
};

}  // namespace

// Runs a table of conversions, each into a fresh destination, and compares the HRESULT and the
// rendered result.
TEST(VariantChangeType, Table) {
  // Counted does not answer IDispatch, so converting this object to VT_DISPATCH must end in
  // E_NOINTERFACE, while turning it into a number is a type mismatch.
  ComPtr<IUnknown> object = make_object<drav_test::Counted>()->unknown();
  // Converting this object to a plain type reads its value property first: 42 is fetched as VT_I4
  // and then becomes the text "42". With VARIANT_NOVALUEPROP that read is not allowed, and the
  // same kind of conversion is a type mismatch.
  ComPtr<Valued> valued = make_object<Valued>();
  // Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, while the date 39813.75
  // gives 39814. A value outside the target's range is an overflow, but text that is no number is
  // a type mismatch. VARIANT_TRUE is -1, which is why true becomes -1 as I4 and overflows the
  // unsigned UI1. Text and byte arrays exchange raw UTF-16 units, low byte first: "ab" becomes 61
  // 00 62 00.
  const ChangeCase cases[] = {
      // text to numbers
      {"digits", Variant("123"), 0, VT_I4, S_OK, "I4:123"},
      {"blanks, sign, thousands", Variant(" -1,234 "), 0, VT_I4, S_OK, "I4:-1234"},
      {"parentheses are negative", Variant("(12)"), 0, VT_I4, S_OK, "I4:-12"},
      {"trailing minus", Variant("12-"), 0, VT_I4, S_OK, "I4:-12"},
      {"currency and exponent", Variant("$1.5e3"), 0, VT_I4, S_OK, "I4:1500"},
      {"hexadecimal", Variant("&HFF"), 0, VT_I4, S_OK, "I4:255"},
      {"half rounds to even (down)", Variant("2.5"), 0, VT_I4, S_OK, "I4:2"},
      {"half rounds to even (up)", Variant("3.5"), 0, VT_I4, S_OK, "I4:4"},
      {"I4 minimum", Variant("-2147483648"), 0, VT_I4, S_OK, "I4:-2147483648"},
      {"I4 maximum plus one", Variant("2147483648"), 0, VT_I4, DISP_E_OVERFLOW, ""},
      {"I2 overflow", Variant("32768"), 0, VT_I2, DISP_E_OVERFLOW, ""},
      {"I8 from 19 digits", Variant("9223372036854775807"), 0, VT_I8, S_OK, "I8:9223372036854775807"},
      {"UI4 refuses negative", Variant("-1"), 0, VT_UI4, DISP_E_OVERFLOW, ""},
      {"letters", Variant("abc"), 0, VT_I4, DISP_E_TYPEMISMATCH, ""},
      {"digits then letters", Variant("12abc"), 0, VT_I4, DISP_E_TYPEMISMATCH, ""},
      {"empty text", Variant(""), 0, VT_I4, DISP_E_TYPEMISMATCH, ""},
      {"null BSTR", Variant(Bstr()), 0, VT_I4, DISP_E_TYPEMISMATCH, ""},
      {"text to double", Variant("0.1"), 0, VT_R8, S_OK, "R8:0.10000000000000001"},
      {"double overflow", Variant("1e999"), 0, VT_R8, DISP_E_OVERFLOW, ""},
      // numbers to numbers
      {"double to I4 half to even", Variant(2.5), 0, VT_I4, S_OK, "I4:2"},
      {"minus a half to I4", Variant(-0.5), 0, VT_I4, S_OK, "I4:0"},
      {"double too big for I4", Variant(1e10), 0, VT_I4, DISP_E_OVERFLOW, ""},
      {"NaN to I4", Variant(std::nan("")), 0, VT_I4, DISP_E_OVERFLOW, ""},
      {"I4 too big for I2", Variant(LONG{70000}), 0, VT_I2, DISP_E_OVERFLOW, ""},
      {"negative I4 to UI4", Variant(LONG{-1}), 0, VT_UI4, DISP_E_OVERFLOW, ""},
      {"I8 too big for I4", Variant(LONGLONG{1} << 40), 0, VT_I4, DISP_E_OVERFLOW, ""},
      {"UI8 maximum to I8", ui8(~0ull), 0, VT_I8, DISP_E_OVERFLOW, ""},
      {"UI4 maximum to I8", ui4(0xFFFFFFFFu), 0, VT_I8, S_OK, "I8:4294967295"},
      {"double too big for R4", Variant(1e300), 0, VT_R4, DISP_E_OVERFLOW, ""},
      // numbers to text
      {"I4 to text", Variant(LONG{-5}), 0, VT_BSTR, S_OK, "BSTR:-5"},
      {"0.1 to text", Variant(0.1), 0, VT_BSTR, S_OK, "BSTR:0.1"},
      {"123.4567 to text", Variant(123.4567), 0, VT_BSTR, S_OK, "BSTR:123.4567"},
      {"1E+20 to text", Variant(1e20), 0, VT_BSTR, S_OK, "BSTR:1E+20"},
      {"small to text", Variant(0.00001), 0, VT_BSTR, S_OK, "BSTR:1E-05"},
      {"fifteen digits", Variant(1.0 / 3.0), 0, VT_BSTR, S_OK, "BSTR:0.333333333333333"},
      {"R4 seven digits", Variant(0.1f), 0, VT_BSTR, S_OK, "BSTR:0.1"},
      {"negative zero", Variant(-0.0), 0, VT_BSTR, S_OK, "BSTR:0"},
      // booleans
      {"true to text", Variant(true), 0, VT_BSTR, S_OK, "BSTR:-1"},
      {"false to text", Variant(false), 0, VT_BSTR, S_OK, "BSTR:0"},
      {"true to alpha text", Variant(true), VARIANT_ALPHABOOL, VT_BSTR, S_OK, "BSTR:True"},
      {"false to alpha text", Variant(false), VARIANT_ALPHABOOL, VT_BSTR, S_OK, "BSTR:False"},
      {"True from text", Variant(" TRUE "), 0, VT_BOOL, S_OK, "BOOL:true"},
      {"false from text", Variant("false"), 0, VT_BOOL, S_OK, "BOOL:false"},
      {"number text to bool", Variant("7"), 0, VT_BOOL, S_OK, "BOOL:true"},
      {"yes is no bool", Variant("yes"), 0, VT_BOOL, DISP_E_TYPEMISMATCH, ""},
      {"true to I4", Variant(true), 0, VT_I4, S_OK, "I4:-1"},
      {"true to UI1", Variant(true), 0, VT_UI1, DISP_E_OVERFLOW, ""},
      {"nonzero to bool", Variant(LONG{5}), 0, VT_BOOL, S_OK, "BOOL:true"},
      // empty and null
      {"empty to I4", Variant(), 0, VT_I4, S_OK, "I4:0"},
      {"empty to text", Variant(), 0, VT_BSTR, S_OK, "BSTR:"},
      {"empty to null", Variant(), 0, VT_NULL, S_OK, "NULL"},
      {"null to I4", Variant::null(), 0, VT_I4, DISP_E_TYPEMISMATCH, ""},
      {"null to text", Variant::null(), 0, VT_BSTR, DISP_E_TYPEMISMATCH, ""},
      {"I4 to null", Variant(LONG{1}), 0, VT_NULL, DISP_E_TYPEMISMATCH, ""},
      // dates
      {"date and time to text", Variant::date(39813.0 + 86399.0 / 86400.0), 0, VT_BSTR, S_OK,
       "BSTR:12/31/2008 11:59:59 PM"},
      {"date only to text", Variant::date(39813.0), 0, VT_BSTR, S_OK, "BSTR:12/31/2008"},
      {"time only to text", Variant::date(0.5), 0, VT_BSTR, S_OK, "BSTR:12:00:00 PM"},
      {"date zero to text", Variant::date(0.0), 0, VT_BSTR, S_OK, "BSTR:12:00:00 AM"},
      {"negative date to text", Variant::date(-1.25), 0, VT_BSTR, S_OK, "BSTR:12/29/1899 6:00:00 AM"},
      {"ISO text to date", Variant("2008-12-31"), 0, VT_DATE, S_OK, "DATE:39813"},
      {"time text to date", Variant("12:00:00 PM"), 0, VT_DATE, S_OK, "DATE:0.5"},
      {"no date", Variant("2/30/2008"), 0, VT_DATE, DISP_E_TYPEMISMATCH, ""},
      {"number to date", Variant(LONG{39813}), 0, VT_DATE, S_OK, "DATE:39813"},
      {"date past 9999", Variant(1e7), 0, VT_DATE, DISP_E_OVERFLOW, ""},
      {"date to I4 rounds", Variant::date(39813.75), 0, VT_I4, S_OK, "I4:39814"},
      // byte arrays and text share bytes
      {"text to bytes", Variant("ab"), 0, VT_ARRAY | VT_UI1, S_OK, "UI1[]:61 00 62 00"},
      {"bytes to text", bytes({0x41, 0, 0x42, 0}), 0, VT_BSTR, S_OK, "BSTR:AB"},
      {"odd bytes keep their length", bytes({0x41, 0, 0x42}), 0, VT_ARRAY | VT_UI1, S_OK, "UI1[]:41 00 42"},
      {"I4 array to text", i4_array(), 0, VT_BSTR, DISP_E_TYPEMISMATCH, ""},
      {"I4 to bytes", Variant(LONG{1}), 0, VT_ARRAY | VT_UI1, DISP_E_TYPEMISMATCH, ""},
      // objects
      {"unknown to I4", Variant(object.get()), 0, VT_I4, DISP_E_TYPEMISMATCH, ""},
      {"I4 to unknown", Variant(LONG{1}), 0, VT_UNKNOWN, DISP_E_TYPEMISMATCH, ""},
      {"unknown lacking IDispatch", Variant(object.get()), 0, VT_DISPATCH, E_NOINTERFACE, ""},
      {"value property", make(VT_DISPATCH, [&](VARIANT& v) { v.pdispVal = valued.get(), valued->AddRef(); }), 0,
       VT_BSTR, S_OK, "BSTR:42"},
      {"value property refused", make(VT_DISPATCH, [&](VARIANT& v) { v.pdispVal = valued.get(), valued->AddRef(); }),
       VARIANT_NOVALUEPROP, VT_I4, DISP_E_TYPEMISMATCH, ""},
      {"dispatch to unknown", make(VT_DISPATCH, [&](VARIANT& v) { v.pdispVal = valued.get(), valued->AddRef(); }), 0,
       VT_UNKNOWN, S_OK, "UNKNOWN"},
      // bad types
      {"target by reference", Variant(LONG{1}), 0, VT_I4 | VT_BYREF, DISP_E_BADVARTYPE, ""},
      {"unknown target type", Variant(LONG{1}), 0, 0x0FFF, DISP_E_BADVARTYPE, ""},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop so that each row starts from VT_EMPTY and no result can leak into
    // the next row.
    Variant out;
    EXPECT_HR(c.hr, VariantChangeType(out.put(), c.from.get(), c.flags, c.to));
    if (c.hr == S_OK) {
      EXPECT_EQ(describe(*out.get()), c.expected);
    } else {
      // The destination was empty before the call, so a failed conversion must leave it empty,
      // with no half-written type or value.
      EXPECT_EQ(out.vt(), VT_EMPTY);
    }
  }
}

TEST(VariantChangeType, InPlaceByReferenceAndFailureKeepsDestination) {
  Variant v("41");
  // Source and destination are the same VARIANT, so the number must be worked out before the old
  // text is released and overwritten.
  ASSERT_HR(S_OK, VariantChangeType(v.get(), v.get(), 0, VT_I4));
  EXPECT_EQ(describe(*v.get()), "I4:41");

  LONG target = 7;
  // Needs neither VariantInit nor VariantClear: vt and the pointer are both set by hand, and the
  // VARIANT does not own the LONG it points to.
  VARIANT ref;
  ref.vt = VT_I4 | VT_BYREF, ref.plVal = &target;
  Variant text;
  // The conversion follows the reference to the LONG, so the result is the text of 7 and holds no
  // pointer to target.
  ASSERT_HR(S_OK, VariantChangeType(text.put(), &ref, 0, VT_BSTR));
  EXPECT_EQ(describe(*text.get()), "BSTR:7");

  Variant keep("keep");
  Variant bad("abc");
  // The destination already owns a text here. It must not be cleared until the conversion is known
  // to succeed, or the failure would destroy "keep".
  EXPECT_HR(DISP_E_TYPEMISMATCH, VariantChangeType(keep.get(), bad.get(), 0, VT_I4));
  EXPECT_EQ(describe(*keep.get()), "BSTR:keep");

  EXPECT_HR(E_INVALIDARG, VariantChangeType(nullptr, bad.get(), 0, VT_I4));
}

// Follows one object's reference count through copy and clear, then checks that text is duplicated
// rather than shared.
TEST(Variant, ClearAndCopyManageReferences) {
  // The counter is shared by the whole test program, so the checks below hold only if no earlier
  // test left an instance alive.
  ASSERT_EQ(drav_test::Counted::live, 0);
  {
    // The pointer returned by make_object is a temporary that ends with this statement. From here
    // on the holder's reference alone keeps the object alive.
    Variant holder(make_object<drav_test::Counted>()->unknown());
    EXPECT_EQ(drav_test::Counted::live, 1);
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_HR(S_OK, VariantCopy(&copy, holder.get()));
    // Copying an interface VARIANT copies the pointer and adds a reference; the object itself is
    // not duplicated.
    EXPECT_EQ(copy.punkVal, holder->punkVal);
    EXPECT_EQ(copy.punkVal->AddRef(), 3u);  // holder, copy and this call
    // Gives back the reference taken just above to read the count. Without it the object would
    // outlive the block and the final check for 0 would fail.
    copy.punkVal->Release();
    // Clearing the copy drops one reference of two, so the object must still be alive afterwards.
    ASSERT_HR(S_OK, VariantClear(&copy));
    EXPECT_EQ(copy.vt, VT_EMPTY);
    EXPECT_EQ(drav_test::Counted::live, 1);
  }
  // The holder's destructor at the end of the block released the last reference.
  EXPECT_EQ(drav_test::Counted::live, 0);

  // Deep copy of text: a new BSTR with the same units, embedded U+0000 kept.
  const char16_t units[] = {u'a', 0, u'b'};
  // The length of 3 is passed explicitly, since a view built from the pointer alone would end at
  // the embedded zero after one unit.
  Variant text(Bstr(std::u16string_view(units, 3)));
  Variant copy(text);
  // Each VARIANT frees its own BSTR, so a shared pointer would be freed twice.
  EXPECT_NE(copy->bstrVal, text->bstrVal);
  EXPECT_EQ(bstr_view(copy->bstrVal), bstr_view(text->bstrVal));

  // Only vt is set, to a value that is no valid type. Both calls have to refuse on vt alone,
  // because the rest of the VARIANT is uninitialized.
  VARIANT bad;
  bad.vt = 0x0FFF;
  EXPECT_HR(DISP_E_BADVARTYPE, VariantClear(&bad));
  VARIANT dst;
  VariantInit(&dst);
  EXPECT_HR(DISP_E_BADVARTYPE, VariantCopy(&dst, &bad));
}

// Contrasts VariantCopyInd, which follows a reference and copies the value behind it, with
// VariantCopy, which copies the reference.
TEST(Variant, CopyIndDereferences) {
  BSTR shared = SysAllocString(u"by ref");
  VARIANT ref;
  ref.vt = VT_BSTR | VT_BYREF, ref.pbstrVal = &shared;
  Variant out;
  ASSERT_HR(S_OK, VariantCopyInd(out.put(), &ref));
  EXPECT_EQ(out.vt(), VT_BSTR);
  // A different pointer proves that the text was duplicated, so out and the local BSTR are
  // released independently.
  EXPECT_NE(out->bstrVal, shared);
  EXPECT_EQ(bstr_view(out->bstrVal), u"by ref");
  // A plain copy keeps the reference itself.
  VARIANT plain;
  VariantInit(&plain);
  ASSERT_HR(S_OK, VariantCopy(&plain, &ref));
  EXPECT_EQ(plain.pbstrVal, &shared);
  VariantClear(&plain);  // releases nothing: the BSTR is still ours
  // The test has owned this BSTR since SysAllocString. It is freed only here because both ref and
  // plain point at the variable that holds it.
  SysFreeString(shared);

  VARIANT inner;
  inner.vt = VT_I4 | VT_BYREF, inner.plVal = nullptr;
  VARIANT outer;
  outer.vt = VT_VARIANT | VT_BYREF, outer.pvarVal = &inner;
  EXPECT_HR(E_INVALIDARG, VariantCopyInd(out.put(), &outer));  // a reference to a reference
}

// ---------------------------------------------------------------- comparison

TEST(VarBstrCmp, LocaleOrder) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    ULONG flags;
    HRESULT expected;
  } cases[] = {
      {nullptr, u"", 0, VARCMP_EQ},
      {nullptr, u"a", 0, VARCMP_LT},
      {u"abc", u"abc", 0, VARCMP_EQ},
      {u"abc", u"abd", 0, VARCMP_LT},
      {u"ab", u"abc", 0, VARCMP_LT},
      {u"a", u"A", 0, VARCMP_LT},                  // case counts, lower case first
      {u"ABC", u"abc", NORM_IGNORECASE, VARCMP_EQ},
      {u"apple", u"Banana", 0, VARCMP_LT},         // letters before case
      {u"resume", u"r\u00E9sum\u00E9", 0, VARCMP_LT},  // accents after the letters
      {u"r\u00E9sum\u00E9", u"rf", 0, VARCMP_LT},
      {u"\u00C9T\u00C9", u"\u00E9t\u00E9", NORM_IGNORECASE, VARCMP_EQ},
      {u"stra\u00DFe", u"strasse", 0, VARCMP_GT},  // ß sorts as ss, then differs
      {u"-", u"0", 0, VARCMP_LT},                  // punctuation, digits, letters
      {u"9", u"a", 0, VARCMP_LT},
      {u"{0A}", u"{1A}", 0, VARCMP_LT},            // GUID texts in character order
      {u"{9F}", u"{A0}", 0, VARCMP_LT},
  };
  for (const Case& c : cases) {
    // Only the left text may be null in this table, so only that side needs a substitute for the
    // trace.
    SCOPED_TRACE(to_utf8(c.a ? c.a : u"(null)") + " vs " + to_utf8(c.b));
    Bstr a(c.a), b(c.b);
    EXPECT_HR(c.expected, VarBstrCmp(a, b, LOCALE_USER_DEFAULT, c.flags));
    // Swapping the operands must turn less into greater and leave equal as it is. Checking this
    // for every row catches a comparison that treats its two sides differently.
    const HRESULT mirrored = c.expected == VARCMP_LT ? VARCMP_GT : c.expected == VARCMP_GT ? VARCMP_LT : VARCMP_EQ;
    EXPECT_HR(mirrored, VarBstrCmp(b, a, LOCALE_USER_DEFAULT, c.flags));
  }
}

TEST(VarCmp, NumbersTextDatesAndNull) {
  // Numbers compare by value across types: the largest UI8 and the I8 value -1 have the same bits,
  // yet the first is greater. Text is not converted when it meets a number but ranks above it, so
  // "1" is greater than 5. Empty adapts to the other side and equals both 0 and "". Null on either
  // side gives VARCMP_NULL rather than an order.
  struct Case {
    const char* name;
    Variant a, b;
    ULONG flags;
    HRESULT expected;
  } cases[] = {
      {"I4 and R8 equal", Variant(LONG{1}), Variant(1.0), 0, VARCMP_EQ},
      {"I4 above R8", Variant(LONG{2}), Variant(1.5), 0, VARCMP_GT},
      {"R4 widened", Variant(0.5f), Variant(0.5), 0, VARCMP_EQ},
      {"UI8 above I8", ui8(~0ull), Variant(LONGLONG{-1}), 0, VARCMP_GT},
      {"true is -1", Variant(true), Variant(LONG{-1}), 0, VARCMP_EQ},
      {"empty is zero", Variant(), Variant(LONG{0}), 0, VARCMP_EQ},
      {"empty is empty text", Variant(), Variant(""), 0, VARCMP_EQ},
      {"dates", Variant::date(39813.5), Variant::date(39813.0), 0, VARCMP_GT},
      {"texts", Variant("a"), Variant("b"), 0, VARCMP_LT},
      {"texts ignoring case", Variant("A"), Variant("a"), NORM_IGNORECASE, VARCMP_EQ},
      {"text above number", Variant("1"), Variant(LONG{5}), 0, VARCMP_GT},
      {"number below text", Variant(LONG{5}), Variant("10"), 0, VARCMP_LT},
      {"null left", Variant::null(), Variant(LONG{1}), 0, VARCMP_NULL},
      {"null right", Variant("x"), Variant::null(), 0, VARCMP_NULL},
      {"object", Variant(static_cast<IUnknown*>(make_object<drav_test::Counted>()->unknown())), Variant(LONG{1}), 0,
       DISP_E_TYPEMISMATCH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected value may be an order or an error, as both come back through the same HRESULT.
    // The row with an object expects DISP_E_TYPEMISMATCH.
    EXPECT_HR(c.expected, VarCmp(c.a.get(), c.b.get(), LOCALE_USER_DEFAULT, c.flags));
  }
}

// ---------------------------------------------------------------- dates

TEST(VarDate, TextRoundTrips) {
  // Each text is already in the form the formatter writes, so it must come back unchanged. The
  // rows cover a date or time on its own, both ends of the supported range, and a moment in 1776,
  // where the day number is negative and a time of day is present.
  const char16_t* texts[] = {u"12/31/2008 11:59:59 PM", u"12/31/2008", u"11:59:59 PM", u"1/1/0100",
                             u"12/31/9999 11:59:59 PM", u"7/4/1776 12:00:01 AM"};
  for (const char16_t* t : texts) {
    SCOPED_TRACE(to_utf8(t));
    // Start value for the parse. The fatal assertion on the next call stops the test before an
    // unparsed date could be formatted.
    DATE d = 0;
    ASSERT_HR(S_OK, VarDateFromStr(t, LOCALE_USER_DEFAULT, 0, &d));
    Bstr back;
    ASSERT_HR(S_OK, VarBstrFromDate(d, LOCALE_USER_DEFAULT, 0, back.put()));
    EXPECT_EQ(back.view(), t);
  }
}

TEST(VarDate, AcceptedFormsAndValues) {
  // One second before midnight: a day has 86400 seconds, so 23:59:59 is the fraction 86399/86400
  // after day 39813.
  const DATE last_second = 39813.0 + 86399.0 / 86400.0;
  // Day 0 is 12/30/1899, and slashed dates put the month first, so "1/2/08" is January 2, 2008,
  // day 39449. February 29 is accepted for 2008 but not for 2009. "13:00:00 PM" is refused
  // although 23:59:59 without a suffix is accepted, and trailing characters such as the x make the
  // whole text invalid.
  struct Case {
    const char16_t* text;
    HRESULT hr;
    DATE value;
  } cases[] = {
      {u"12/31/2008", S_OK, 39813.0},
      {u"2008-12-31", S_OK, 39813.0},
      {u"12/31/2008 11:59:59 PM", S_OK, last_second},
      {u"2008-12-31 23:59:59", S_OK, last_second},
      {u"12/31/2008 23:59:59", S_OK, last_second},
      {u"  12/31/2008  11:59:59 pm ", S_OK, last_second},
      {u"1/2/08", S_OK, 39449.0},
      {u"12/30/1899", S_OK, 0.0},
      {u"6:00:00 AM", S_OK, 0.25},
      {u"12/29/1899 6:00:00 AM", S_OK, -1.25},
      {u"2/29/2008", S_OK, 39507.0},
      {u"2/29/2009", DISP_E_TYPEMISMATCH, 0},
      {u"13/1/2008", DISP_E_TYPEMISMATCH, 0},
      {u"12/31/2008 13:00:00 PM", DISP_E_TYPEMISMATCH, 0},
      {u"12/31/2008 24:00:00", DISP_E_TYPEMISMATCH, 0},
      {u"12/31/2008x", DISP_E_TYPEMISMATCH, 0},
      {u"", DISP_E_TYPEMISMATCH, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.text));
    // The value -99 matches no expected date, so it shows whether a failed parse wrote to its
    // output.
    DATE d = -99;
    EXPECT_HR(c.hr, VarDateFromStr(c.text, LOCALE_USER_DEFAULT, 0, &d));
    if (c.hr == S_OK) {
      // Compares with a tolerance of a few units in the last place, since a parser may add up the
      // day fraction in another order than the expression above.
      EXPECT_DOUBLE_EQ(d, c.value);
    } else {
      EXPECT_EQ(d, -99);
    }
  }
  DATE d;
  EXPECT_HR(E_INVALIDARG, VarDateFromStr(nullptr, LOCALE_USER_DEFAULT, 0, &d));
}

// Converts dates to calendar fields and back, with attention to rounding, negative values and the
// limits of the range.
TEST(VarDate, SystemTimeConversions) {
  // In a negative date the whole part counts days backwards, but the fraction still counts forward
  // from midnight: -1.25 is day -1, 12/29/1899, at 6:00 AM, and -0.5 is noon on day 0. Rounding
  // can carry into the next day: 23:59:59.6 on 12/29/1899 becomes midnight on 12/30. The range
  // runs from -657434 (1/1/100) to 2958465 (12/31/9999), and one day beyond either end is refused.
  struct Case {
    DOUBLE value;
    bool ok;
    WORD y, mo, d, dow, h, mi, s;
  } cases[] = {
      {39813.5, true, 2008, 12, 31, 3, 12, 0, 0},
      {-1.25, true, 1899, 12, 29, 5, 6, 0, 0},
      {-0.5, true, 1899, 12, 30, 6, 12, 0, 0},
      {1.0 + 0.6 / 86400.0, true, 1899, 12, 31, 0, 0, 0, 1},     // rounds to the nearest second
      {1.0 - 0.4 / 86400.0, true, 1899, 12, 31, 0, 0, 0, 0},     // and carries into the next day
      {-1.0 - 86399.6 / 86400.0, true, 1899, 12, 30, 6, 0, 0, 0},  // the same for negative dates
      {-657434.0, true, 100, 1, 1, 5, 0, 0, 0},
      {2958465.0, true, 9999, 12, 31, 5, 0, 0, 0},
      {-657435.0, false, 0, 0, 0, 0, 0, 0, 0},
      {2958466.0, false, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SYSTEMTIME st{};
    ASSERT_EQ(VariantTimeToSystemTime(c.value, &st), c.ok ? TRUE : FALSE);
    // A refused value has no calendar fields to compare or convert back.
    if (!c.ok) continue;
    EXPECT_EQ(st.wYear, c.y);
    EXPECT_EQ(st.wMonth, c.mo);
    EXPECT_EQ(st.wDay, c.d);
    // Days of the week count from Sunday as 0, so the 3 expected for 12/31/2008 means Wednesday.
    EXPECT_EQ(st.wDayOfWeek, c.dow);
    EXPECT_EQ(st.wHour, c.h);
    EXPECT_EQ(st.wMinute, c.mi);
    EXPECT_EQ(st.wSecond, c.s);
    // And back, to the value rounded to the second.
    DOUBLE back = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&st, &back));
    SYSTEMTIME again{};
    // The round trip is compared as calendar fields and not as doubles, because two doubles can
    // name the same moment: -0.5 and 0.5 are both noon on 12/30/1899.
    ASSERT_TRUE(VariantTimeToSystemTime(back, &again));
    // SYSTEMTIME consists of eight WORDs without padding, so comparing the raw bytes also covers
    // the milliseconds.
    EXPECT_EQ(std::memcmp(&st, &again, sizeof st), 0);
  }
  // The initializer follows the member order year, month, day of week, day. This is therefore
  // February 30, a day that does not exist.
  SYSTEMTIME bad{2008, 2, 0, 30, 0, 0, 0, 0};
  DOUBLE out;
  EXPECT_FALSE(SystemTimeToVariantTime(&bad, &out));
  // The day of the week is given as 0 although the date is a Friday, and the conversion still has
  // to succeed.
  SYSTEMTIME six{1899, 12, 0, 29, 6, 0, 0, 0};
  ASSERT_TRUE(SystemTimeToVariantTime(&six, &out));
  // The time is subtracted for a negative day: -1 - 0.25 = -1.25. Adding it would give -0.75,
  // which reads back as 6:00 PM on 12/30/1899.
  EXPECT_DOUBLE_EQ(out, -1.25);
}
