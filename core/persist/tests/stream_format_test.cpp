// The stream format byte for byte: every value kind of PersistStreamHelper
// and every tag of the tagged VARIANT value, as tables of hex strings; and
// the refusals of bad values and of corrupt, truncated and oversized
// streams.
#include <gtest/gtest.h>

#include <functional>

#include "drav/core/PersistStreamHelper.h"
#include "drav/core/StorableObjectImpl.h"
#include "persist_test_support.h"

namespace {

using namespace drav::core::testing;
using drav::core::check_variant_value;
using drav::core::load_variant_value;
using drav::core::save_variant_value;
using orvane::com::Variant;

// Holds one persist stream helper per test. The test classes are registered because some tests
// read objects back, which creates them by CLSID.
class StreamFormatTest : public ::testing::Test {
 protected:
  void SetUp() override { register_test_classes(); }
  ComPtr<IPersistStreamHelper> h_ = stream_helper();
};

// The first three GUID fields lie in memory in little-endian order, so 03020100-0504-0706 becomes
// 00 01 02 03 04 05 06 07. The stored bytes simply count from 00 to 0F, and a swapped field would
// show at once.
constexpr GUID kCountingGuid = make_guid("03020100-0504-0706-0809-0A0B0C0D0E0F");

TEST_F(StreamFormatTest, EveryValueKindWritesItsBytes) {
  const std::u16string abc = u"abc";
  struct Case {
    const char* label;
    // The generic lambdas in the table take the helper, the stream and the count, which gives
    // calls with different value types one common signature.
    std::function<HRESULT(IPersistStreamHelper*, IStream*, ULONG*)> save;
    const char* bytes;
  };
  // Numbers are stored little-endian, so 0x20AC becomes AC 20. A string is a presence byte, a
  // 32-bit count of UTF-16 units and the units without a terminator: "abc" takes 1 + 4 + 6 = 11
  // bytes. A null string is the single byte 00, which keeps it distinct from an empty one.
  const Case cases[] = {
      {"Boolean true", [](auto h, auto s, auto n) { return h->SaveBoolean(s, VARIANT_TRUE, n); }, "01"},
      {"Boolean false", [](auto h, auto s, auto n) { return h->SaveBoolean(s, VARIANT_FALSE, n); }, "00"},
      {"Byte", [](auto h, auto s, auto n) { return h->SaveByte(s, 0xAB, n); }, "AB"},
      {"Char", [](auto h, auto s, auto n) { return h->SaveChar(s, 0x20AC, n); }, "AC 20"},
      {"Int16", [](auto h, auto s, auto n) { return h->SaveInt16(s, -2, n); }, "FE FF"},
      {"Int32", [](auto h, auto s, auto n) { return h->SaveInt32(s, 0x12345678, n); }, "78 56 34 12"},
      {"Int32 -1", [](auto h, auto s, auto n) { return h->SaveInt32(s, -1, n); }, "FF FF FF FF"},
      {"Int64", [](auto h, auto s, auto n) { return h->SaveInt64(s, 0x0102030405060708LL, n); },
       "08 07 06 05 04 03 02 01"},
      {"Double", [](auto h, auto s, auto n) { return h->SaveDouble(s, 1.5, n); }, "00 00 00 00 00 00 F8 3F"},
      {"Guid", [](auto h, auto s, auto n) { return h->SaveGuid(s, kCountingGuid, n); },
       "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"},
      {"String abc", [&](auto h, auto s, auto n) { return h->SaveString(s, Bstr(abc), n); },
       "01 03 00 00 00 61 00 62 00 63 00"},
      {"String null", [](auto h, auto s, auto n) { return h->SaveString(s, nullptr, n); }, "00"},
      {"String empty", [](auto h, auto s, auto n) { return h->SaveString(s, Bstr(u""), n); }, "01 00 00 00 00"},
      {"Object, safely, null", [](auto h, auto s, auto n) { return h->SaveObjectSafely(s, nullptr, n); }, "00"},
  };
  for (const Case& c : cases) {
    auto stream = memory_stream();
    // Starts at a value that no case expects, so a save that leaves the count unset fails the
    // comparison below.
    ULONG count = 99;
    ASSERT_HR(S_OK, c.save(h_.get(), stream.get(), &count)) << c.label;
    EXPECT_EQ(c.bytes, hex_of(stream.get())) << c.label;
    // The count covers the whole record, including the presence byte and the length, not just the
    // payload.
    EXPECT_EQ(unhex(c.bytes).size(), count) << c.label;
  }
}

TEST_F(StreamFormatTest, ReadsConsumeExactlyWhatWasWritten) {
  auto s = memory_stream();
  ULONG n = 0;
  ASSERT_HR(S_OK, h_->SaveInt16(s.get(), -300, &n));
  // The second character lies outside ASCII but is a single UTF-16 unit, so this string takes 1 +
  // 4 + 4 = 9 bytes.
  ASSERT_HR(S_OK, h_->SaveString(s.get(), Bstr(u"x\u00e9"), &n));
  ASSERT_HR(S_OK, h_->SaveGuid(s.get(), kCountingGuid, &n));
  ASSERT_HR(S_OK, h_->SaveDouble(s.get(), -0.25, &n));
  ASSERT_HR(S_OK, h_->SaveInt64(s.get(), INT64_MIN, &n));
  ASSERT_HR(S_OK, h_->SaveChar(s.get(), 0xFFFF, &n));
  ASSERT_HR(S_OK, h_->SaveString(s.get(), nullptr, &n));
  ASSERT_HR(S_OK, h_->SaveBoolean(s.get(), VARIANT_TRUE, &n));
  LARGE_INTEGER zero{};
  // Back to the start for reading. The values carry no type marks, so the reads below must follow
  // the order of the saves.
  s->Seek(zero, STREAM_SEEK_SET, nullptr);
  SHORT i16 = 0;
  // null_text starts with text so that the null found at the end cannot be its initial state.
  Bstr text, null_text(u"not null");
  GUID g{};
  double d = 0;
  LONGLONG i64 = 0;
  USHORT ch = 0;
  VARIANT_BOOL b = VARIANT_FALSE;
  EXPECT_HR(S_OK, h_->ReadInt16(s.get(), &i16));
  EXPECT_HR(S_OK, h_->ReadString(s.get(), text.put()));
  EXPECT_HR(S_OK, h_->ReadGuid(s.get(), &g));
  EXPECT_HR(S_OK, h_->ReadDouble(s.get(), &d));
  EXPECT_HR(S_OK, h_->ReadInt64(s.get(), &i64));
  EXPECT_HR(S_OK, h_->ReadChar(s.get(), &ch));
  EXPECT_HR(S_OK, h_->ReadString(s.get(), null_text.put()));
  EXPECT_HR(S_OK, h_->ReadBoolean(s.get(), &b));
  EXPECT_EQ(-300, i16);
  EXPECT_EQ(u"x\u00e9", text.str());
  EXPECT_EQ(kCountingGuid, g);
  EXPECT_EQ(-0.25, d);
  EXPECT_EQ(INT64_MIN, i64);
  EXPECT_EQ(0xFFFF, ch);
  EXPECT_TRUE(null_text.is_null());
  EXPECT_EQ(VARIANT_TRUE, b);
  // The saves wrote 2 + 9 + 16 + 8 + 8 + 2 + 1 + 1 = 47 bytes. Ending exactly there shows that no
  // read took too much or too little.
  EXPECT_EQ(orvane::com::stream_bytes(s.get()).size(), position(s.get()));
}

TEST_F(StreamFormatTest, BooleansAreStrictOnSavingAndLenientOnReading) {
  auto s = memory_stream();
  ULONG n = 7;
  // VARIANT_TRUE is -1, so 1 is neither of the two valid values. It is refused before a byte is
  // written, and the count is reset from 7 to 0.
  EXPECT_HR(E_INVALIDARG, h_->SaveBoolean(s.get(), 1, &n));
  EXPECT_EQ(0u, n);
  EXPECT_EQ("", hex_of(s.get()));
  struct Case {
    const char* byte;
    VARIANT_BOOL value;
  };
  // On reading, 01 alone means true. Other bytes, such as 02 and FF, give false instead of an
  // error.
  for (const Case& c : {Case{"01", VARIANT_TRUE}, Case{"00", VARIANT_FALSE}, Case{"02", VARIANT_FALSE},
                        Case{"FF", VARIANT_FALSE}}) {
    // Neither VARIANT_TRUE nor VARIANT_FALSE, so the result must come from ReadBoolean.
    VARIANT_BOOL v = 5;
    EXPECT_HR(S_OK, h_->ReadBoolean(memory_stream(c.byte).get(), &v));
    EXPECT_EQ(c.value, v) << c.byte;
  }
}

TEST_F(StreamFormatTest, StringsAreLimitedToOneMillionUnits) {
  // The longest string allowed. The limit counts UTF-16 units, not bytes.
  const std::u16string million(1000000, u'z');
  auto s = memory_stream();
  ULONG n = 0;
  ASSERT_HR(S_OK, h_->SaveString(s.get(), Bstr(million), &n));
  // 1 presence byte + 4 count bytes + 2 * 1,000,000 bytes of text.
  EXPECT_EQ(2000005u, n);
  LARGE_INTEGER zero{};
  s->Seek(zero, STREAM_SEEK_SET, nullptr);
  Bstr back;
  ASSERT_HR(S_OK, h_->ReadString(s.get(), back.put()));
  EXPECT_EQ(million, back.str());

  auto too_long = memory_stream();
  n = 9;
  // One unit over the limit. The length is checked after the presence byte has gone out, so a
  // refused save still moves the stream.
  EXPECT_HR(E_INVALIDARG, h_->SaveString(too_long.get(), Bstr(million + u"z"), &n));
  EXPECT_EQ(u"Cannot save a string larger than 1 million characters", orvane::com::current_error_description());
  EXPECT_EQ("01", hex_of(too_long.get()));  // the presence byte is already written
  // The count says 0 although one byte was written, so after a failure it does not tell how far
  // the stream has moved.
  EXPECT_EQ(0u, n);
}

TEST_F(StreamFormatTest, CorruptAndTruncatedStreamsAreRefused) {
  struct Case {
    const char* label;
    const char* bytes;
    HRESULT expected;
    const char16_t* text;  // the string read when it succeeds (null: a null string)
  };
  // Counts are little-endian: 41 42 0F 00 is 1,000,001 and 40 42 0F 00 is 1,000,000. A count above
  // the limit gives E_FAIL even where the units are missing too, so the limit is tested before the
  // text is read. A permitted count with too few units gives the invalid-data error. The count -1
  // reads as an empty string.
  const Case strings[] = {
      {"count 1,000,001", "01 41 42 0F 00 61 00", E_FAIL, nullptr},
      {"count 2^31-1", "01 FF FF FF 7F", E_FAIL, nullptr},
      {"negative count", "01 FF FF FF FF", S_OK, u""},
      {"count 1,000,000 with 3 units", "01 40 42 0F 00 61 00 62 00 63 00", ERROR_INVALID_DATA_HR, nullptr},
      {"units cut short", "01 03 00 00 00 61 00 62", ERROR_INVALID_DATA_HR, nullptr},
      {"count cut short", "01 03 00", ERROR_INVALID_DATA_HR, nullptr},
      {"no presence byte", "", ERROR_INVALID_DATA_HR, nullptr},
      {"empty", "01 00 00 00 00", S_OK, u""},
      {"null", "00", S_OK, nullptr},
      {"any presence but 01 is null", "02 03 00 00 00", S_OK, nullptr},
  };
  for (const Case& c : strings) {
    // Starts non-null so that a null result can be told from an untouched one.
    Bstr text(u"sentinel");
    EXPECT_HR(c.expected, h_->ReadString(memory_stream(c.bytes).get(), text.put())) << c.label;
    // The rows that fail expect a null string as well, so the old text does not survive a failed
    // read.
    EXPECT_EQ(c.text == nullptr, text.is_null()) << c.label;
    if (c.text) {
      EXPECT_EQ(std::u16string(c.text), text.str()) << c.label;
    }
  }
  // Called just for the error text it sets, so neither the result nor the string is kept. The
  // count is again 1,000,001.
  h_->ReadString(memory_stream("01 41 42 0F 00").get(), Bstr().put());
  EXPECT_EQ(u"Invalid String was read, probably this stream is corrupt", orvane::com::current_error_description());

  // Fixed-width values: a short stream fails and leaves the value alone.
  LONG i32 = 42;
  // Three of the four bytes are there. The value must stay 42 and not take on the part that was
  // read.
  EXPECT_HR(ERROR_INVALID_DATA_HR, h_->ReadInt32(memory_stream("01 02 03").get(), &i32));
  EXPECT_EQ(42, i32);
  SHORT i16 = 42;
  EXPECT_HR(ERROR_INVALID_DATA_HR, h_->ReadInt16(memory_stream("01").get(), &i16));
  EXPECT_EQ(42, i16);
  LONGLONG i64 = 42;
  EXPECT_HR(ERROR_INVALID_DATA_HR, h_->ReadInt64(memory_stream("01 02 03 04 05 06 07").get(), &i64));
  EXPECT_EQ(42, i64);
  double d = 42;
  EXPECT_HR(ERROR_INVALID_DATA_HR, h_->ReadDouble(memory_stream("00 00").get(), &d));
  EXPECT_EQ(42, d);
  GUID g = kCountingGuid;
  // 15 of the 16 bytes are there, and a partly overwritten GUID would differ from the counting
  // one.
  EXPECT_HR(ERROR_INVALID_DATA_HR,
            h_->ReadGuid(memory_stream("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E").get(), &g));
  EXPECT_EQ(kCountingGuid, g);
  USHORT ch = 42;
  EXPECT_HR(ERROR_INVALID_DATA_HR, h_->ReadChar(memory_stream("41").get(), &ch));
  EXPECT_EQ(42, ch);
  BYTE byte = 42;
  EXPECT_HR(ERROR_INVALID_DATA_HR, h_->ReadByte(memory_stream().get(), &byte));
  EXPECT_EQ(42, byte);
  // 42 is not a valid VARIANT_BOOL, so finding it again proves that the failed read stored neither
  // true nor false.
  VARIANT_BOOL b = 42;
  EXPECT_HR(ERROR_INVALID_DATA_HR, h_->ReadBoolean(memory_stream().get(), &b));
  EXPECT_EQ(42, b);
  ComPtr<IPersist> object;
  // The presence byte 01 announces an object, but just three of the 16 CLSID bytes follow.
  EXPECT_HR(ERROR_INVALID_DATA_HR, h_->ReadObjectSafely(memory_stream("01 00 01 02").get(), object.put()));
  EXPECT_FALSE(object);
}

TEST_F(StreamFormatTest, NullPointersAreRefused) {
  auto s = memory_stream();
  ULONG n = 0;
  LONG v = 0;
  BSTR text = nullptr;
  ComPtr<IPersist> object;
  EXPECT_HR(E_POINTER, h_->SaveInt32(nullptr, 1, &n));
  EXPECT_HR(E_POINTER, h_->SaveInt32(s.get(), 1, nullptr));
  EXPECT_HR(E_POINTER, h_->ReadInt32(s.get(), nullptr));
  EXPECT_HR(E_POINTER, h_->ReadInt32(nullptr, &v));
  // The null string is a valid value and is stored as 00. What is refused here is the null count
  // pointer.
  EXPECT_HR(E_POINTER, h_->SaveString(s.get(), nullptr, nullptr));
  EXPECT_HR(E_POINTER, h_->ReadString(nullptr, &text));
  // A plain SaveObject has no way to store a null object. SaveObjectSafely has one, its presence
  // byte 00, so the call further down is refused for its null stream.
  EXPECT_HR(E_POINTER, h_->SaveObject(s.get(), nullptr, &n));
  EXPECT_HR(E_POINTER, h_->ReadObject(s.get(), nullptr));
  EXPECT_HR(E_POINTER, h_->SaveObjectSafely(nullptr, nullptr, &n));
  // The refused saves on this stream left no byte behind, not even a presence byte.
  EXPECT_EQ("", hex_of(s.get()));
}

TEST_F(StreamFormatTest, ObjectsGoThroughTheObjectStream) {
  auto empty = make_storable<CTestEmptyStorable>();
  // The object stream starts with the CLSID as it lies in memory, so the expected text is built
  // from the constant's own 16 bytes.
  const std::string clsid = hex(std::vector<BYTE>(reinterpret_cast<const BYTE*>(&CLSID_TestEmptyStorable),
                                                  reinterpret_cast<const BYTE*>(&CLSID_TestEmptyStorable) + 16));
  // A class that adds nothing persists as the base's version 00 00 00 00.
  auto alone = memory_stream();
  ASSERT_HR(S_OK, empty->Save(alone.get(), TRUE));
  EXPECT_EQ("00 00 00 00", hex_of(alone.get()));

  auto s = memory_stream();
  ULONG n = 0;
  // persist_of returns a borrowed pointer, so empty has to stay alive during the call.
  ASSERT_HR(S_OK, h_->SaveObject(s.get(), persist_of(empty->unknown()), &n));
  EXPECT_EQ(clsid + " 04 00 00 00 00 00 00 00", hex_of(s.get()));
  // 16 bytes of CLSID, 4 bytes holding the length of the body (04 00 00 00) and the 4-byte body
  // itself.
  EXPECT_EQ(24u, n);
  ASSERT_HR(S_OK, h_->SaveObjectSafely(s.get(), persist_of(empty->unknown()), &n));
  // The count is set anew by each call: 25 is the presence byte plus 24, not the running total of
  // 49.
  EXPECT_EQ(25u, n);
  EXPECT_EQ(clsid + " 04 00 00 00 00 00 00 00 01 " + clsid + " 04 00 00 00 00 00 00 00", hex_of(s.get()));

  LARGE_INTEGER zero{};
  s->Seek(zero, STREAM_SEEK_SET, nullptr);
  ComPtr<IPersist> first, second;
  ASSERT_HR(S_OK, h_->ReadObject(s.get(), first.put()));
  ASSERT_HR(S_OK, h_->ReadObjectSafely(s.get(), second.put()));
  ASSERT_TRUE(first && second);
  CLSID c{};
  ASSERT_HR(S_OK, second->GetClassID(&c));
  EXPECT_EQ(CLSID_TestEmptyStorable, c);
  // 24 bytes for the first object and 25 for the second, so both reads stopped exactly at the end
  // of their record.
  EXPECT_EQ(49u, position(s.get()));
}

// ---------------------------------------------------------------- tagged VARIANT values

VARIANT make(VARTYPE vt) {
  // The zero fill matters: a pointer type made here without further assignment holds a null
  // pointer, which the refusal test uses.
  VARIANT v{};
  v.vt = vt;
  return v;
}

TEST_F(StreamFormatTest, TaggedValuesWriteTheirBytesAndReadBack) {
  // Lives outside the table because the VT_VARIANT case keeps a pointer to it until the loop has
  // run.
  VARIANT inner = make(VT_I4);
  inner.lVal = 7;
  struct Case {
    const char* label;
    VARIANT value;
    const char* bytes;
    // False for a kind that can be saved but is refused on loading.
    bool reads_back;
  };
  std::vector<Case> cases;
  auto add = [&](const char* label, VARIANT v, const char* bytes, bool reads_back = true) {
    cases.push_back({label, v, bytes, reads_back});
  };
  VARIANT v = make(VT_BSTR);
  // The table entry takes over this string, and the loop frees it after its checks.
  v.bstrVal = SysAllocString(u"abc");
  add("VT_BSTR", v, "08 00 00 00 01 03 00 00 00 61 00 62 00 63 00");
  add("VT_EMPTY", make(VT_EMPTY), "00 00 00 00");
  add("VT_NULL", make(VT_NULL), "01 00 00 00");
  v = make(VT_BOOL), v.boolVal = VARIANT_TRUE, add("VT_BOOL", v, "0B 00 00 00 01");
  v = make(VT_BOOL), v.boolVal = VARIANT_FALSE, add("VT_BOOL false", v, "0B 00 00 00 00");
  v = make(VT_I2), v.iVal = -2, add("VT_I2", v, "02 00 00 00 FE FF");
  v = make(VT_UI2), v.uiVal = 0xFFFF, add("VT_UI2", v, "12 00 00 00 FF FF");
  v = make(VT_I4), v.lVal = 5, add("VT_I4", v, "03 00 00 00 05 00 00 00");
  v = make(VT_UI4), v.ulVal = 0x80000000u, add("VT_UI4", v, "13 00 00 00 00 00 00 80");
  // A float is widened and stored as an 8-byte double, so 1.5f has the same payload as the double
  // 1.5.
  v = make(VT_R4), v.fltVal = 1.5f, add("VT_R4", v, "04 00 00 00 00 00 00 00 00 00 F8 3F");
  v = make(VT_R8), v.dblVal = -2.0, add("VT_R8", v, "05 00 00 00 00 00 00 00 00 00 00 C0");
  v = make(VT_DATE), v.date = 45000.5, add("VT_DATE", v, "07 00 00 00 00 00 00 00 10 F9 E5 40");
  // The signed byte takes two bytes and is not sign-extended: -1 becomes FF 00, not FF FF.
  v = make(VT_I1), v.cVal = -1, add("VT_I1", v, "10 00 00 00 FF 00");
  v = make(VT_UI1), v.bVal = 0x7F, add("VT_UI1", v, "11 00 00 00 7F");
  v = make(VT_I8), v.llVal = 0x100000000LL, add("VT_I8", v, "14 00 00 00 00 00 00 00 01 00 00 00");
  // VT_INT is stored in 64 bits with its sign extended, so -3 takes eight bytes where VT_I4 would
  // take four.
  v = make(VT_INT), v.intVal = -3, add("VT_INT", v, "16 00 00 00 FD FF FF FF FF FF FF FF");
  // The unsigned value goes through the same signed widening, so its set top bit fills the upper
  // four bytes with FF. The lower four still hold 0x80000001.
  v = make(VT_UINT), v.uintVal = 0x80000001u, add("VT_UINT", v, "17 00 00 00 01 00 00 80 FF FF FF FF");
  // The outer tag 0C is followed by the complete inner value with its own tag 03. Loading refuses
  // the outer tag.
  v = make(VT_VARIANT), v.pvarVal = &inner, add("VT_VARIANT", v, "0C 00 00 00 03 00 00 00 07 00 00 00", false);

  for (Case& c : cases) {
    auto s = memory_stream();
    ULONG count = 0;
    ASSERT_HR(S_OK, save_variant_value(h_.get(), s.get(), &c.value, &count)) << c.label;
    EXPECT_EQ(c.bytes, hex_of(s.get())) << c.label;
    EXPECT_EQ(unhex(c.bytes).size(), count) << c.label;
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    Variant back;
    const HRESULT hr = load_variant_value(h_.get(), s.get(), back.put());
    if (!c.reads_back) {
      EXPECT_HR(E_INVALIDARG, hr) << c.label;
      EXPECT_EQ(VT_EMPTY, back.vt());
      continue;
    }
    ASSERT_HR(S_OK, hr) << c.label;
    EXPECT_EQ(unhex(c.bytes).size(), position(s.get())) << c.label;
    ASSERT_EQ(c.value.vt, back.vt()) << c.label;
    switch (c.value.vt) {
      case VT_BSTR: EXPECT_EQ(u"abc", orvane::com::bstr_view(back->bstrVal)); break;
      case VT_R4: EXPECT_EQ(1.5f, back->fltVal); break;
      case VT_R8: EXPECT_EQ(-2.0, back->dblVal); break;
      case VT_DATE: EXPECT_EQ(45000.5, back->date); break;
      case VT_I8: EXPECT_EQ(0x100000000LL, back->llVal); break;
      // These kinds share the same 32 bits of the union, so comparing lVal checks the exact bit
      // pattern, including that of 0x80000001.
      case VT_INT: case VT_UINT: case VT_I4: case VT_UI4: EXPECT_EQ(c.value.lVal, back->lVal) << c.label; break;
      // VT_BOOL also occupies two bytes of the union, so iVal covers it together with the 16-bit
      // integers.
      case VT_I2: case VT_UI2: case VT_BOOL: EXPECT_EQ(c.value.iVal, back->iVal) << c.label; break;
      case VT_I1: case VT_UI1: EXPECT_EQ(c.value.bVal, back->bVal) << c.label; break;
      // VT_EMPTY and VT_NULL have no payload, and the tag was compared above.
      default: break;
    }
    // The string is the one value in the table that owns memory. The VT_VARIANT case merely points
    // to the local inner value.
    if (c.value.vt == VT_BSTR) VariantClear(&c.value);
  }
}

TEST_F(StreamFormatTest, RefusedValuesWriteNothing) {
  VARIANT bool_one = make(VT_BOOL);
  bool_one.boolVal = 1;
  VARIANT nested_cy = make(VT_VARIANT);
  VARIANT cy = make(VT_CY);
  // The outer kind is allowed but the inner one is not. The inner value must be checked before the
  // outer tag is written, or the stream would keep the bytes 0C 00 00 00.
  nested_cy.pvarVal = &cy;
  // An object without IPersist cannot be stored. It has to outlive the loop because unknown merely
  // borrows its pointer.
  auto plain = orvane::com::make_object<CTestPlain>();
  VARIANT unknown = make(VT_UNKNOWN);
  unknown.punkVal = plain->unknown();
  VARIANT null_unknown = make(VT_UNKNOWN);
  VARIANT null_dispatch = make(VT_DISPATCH);
  // Its pvarVal is null, from the zero fill in make.
  VARIANT dangling = make(VT_VARIANT);
  VARIANT self = make(VT_VARIANT);
  // A value that contains itself would be followed without end if the check did not stop it.
  self.pvarVal = &self;
  // Kinds with no stored form. VT_UI8 is among them although VT_I8 can be saved, and the array is
  // refused although its element type is supported.
  VARIANT cy_value = make(VT_CY), error = make(VT_ERROR), decimal = make(VT_DECIMAL), ui8 = make(VT_UI8),
          record = make(VT_RECORD), array = make(VT_ARRAY | VT_I4);
  for (const VARIANT* value : {&cy_value, &error, &decimal, &ui8, &record, &array, &bool_one, &nested_cy, &unknown,
                               &null_unknown, &null_dispatch, &dangling, &self}) {
    auto s = memory_stream();
    // Starts at 5 so that the 0 below shows that a refused save resets the count.
    ULONG count = 5;
    EXPECT_HR(E_INVALIDARG, save_variant_value(h_.get(), s.get(), value, &count)) << value->vt;
    EXPECT_EQ("", hex_of(s.get())) << value->vt;
    EXPECT_EQ(0u, count) << value->vt;
    // The check alone gives the same answer as the save, without needing a stream.
    EXPECT_HR(E_INVALIDARG, check_variant_value(*value)) << value->vt;
  }

  // The loader reads the tag as 32 bits and refuses what it does not know. 0C is refused although
  // saving can write it, 03 20 00 00 is VT_ARRAY combined with VT_I4, and 06 is refused even with
  // eight payload bytes behind it.
  for (const char* tag : {"18 00 00 00", "0C 00 00 00 03 00 00 00 07 00 00 00", "03 20 00 00",
                          "FF FF FF FF", "06 00 00 00 00 00 00 00 00 00 00 00"}) {
    Variant back;
    EXPECT_HR(E_INVALIDARG, load_variant_value(h_.get(), memory_stream(tag).get(), back.put())) << tag;
    EXPECT_EQ(VT_EMPTY, back.vt()) << tag;
  }
  // A truncated payload fails and leaves the value empty.
  for (const char* cut :
       {"08 00 00 00 01 03 00 00 00 61", "03 00 00 00 01", "0D 00 00 00 01 00", "07 00 00 00 00 00"}) {
    Variant back;
    // The cuts fall in a string, an integer, an object's CLSID and a date. The test asks just for
    // a failure and does not fix the code.
    EXPECT_TRUE(FAILED(load_variant_value(h_.get(), memory_stream(cut).get(), back.put()))) << cut;
    EXPECT_EQ(VT_EMPTY, back.vt()) << cut;
  }
}

TEST_F(StreamFormatTest, TaggedObjectsPersistThroughIPersist) {
  auto thing = make_storable<CTestStorable>();
  thing->name = Bstr("inside");
  // The object's own field is a tagged value too, so one tagged value is stored inside another
  // here.
  thing->value = Variant(static_cast<LONG>(12));
  for (VARTYPE vt : {VT_UNKNOWN, VT_DISPATCH}) {
    VARIANT v = make(vt);
    // punkVal and pdispVal share the same storage in the union, so this assignment serves both
    // kinds.
    v.punkVal = thing->unknown();
    auto s = memory_stream();
    ULONG count = 0;
    ASSERT_HR(S_OK, save_variant_value(h_.get(), s.get(), &v, &count));
    const auto bytes = orvane::com::stream_bytes(s.get());
    EXPECT_EQ(count, bytes.size());
    // The tag takes bytes 0 to 3 in little-endian order, and both kinds fit in the first of them.
    EXPECT_EQ(vt, bytes[0]);
    EXPECT_EQ(0x01, bytes[4]);  // the presence byte of "Object, safely"
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    Variant back;
    ASSERT_HR(S_OK, load_variant_value(h_.get(), s.get(), back.put()));
    EXPECT_EQ(vt, back.vt());
    // The test class answers no IDispatch: the value holds null.
    if (vt == VT_DISPATCH) {
      // The tag survives as VT_DISPATCH, so a reader has to test the pointer and not just the
      // kind.
      EXPECT_EQ(nullptr, back->pdispVal);
      continue;
    }
    ASSERT_NE(nullptr, back->punkVal);
    auto copy = ComPtr<IUnknown>(back->punkVal).as<IPersistStream>();
    ASSERT_TRUE(copy);
    // The cast relies on the class saved above. Reading the name back shows that the object's own
    // Load has run.
    EXPECT_EQ(u"inside", static_cast<CTestStorable*>(copy.get())->name.str());
  }
}

}  // namespace
