// Property sets: names without regard to case, insertion order, arrays in
// and out, and persistence that round-trips every kind of value, writes the
// same bytes every time and refuses corrupt streams without losing data.
#include <cmath>

#include "test_util.h"

namespace orvane::system {
namespace {

using namespace testing;
using com::Bstr;
using com::ComPtr;
using com::Variant;

// Tests property sets through their COM interfaces, from simple lookups to saved streams. Small
// helpers read values and counts, rich_set builds a sample with many value kinds, and saved and
// loaded carry a set to bytes and back through a memory blob. The persistence tests combine these
// to check round trips, stable output and the refusal of damaged input. Some streams are built by
// hand, so those tests also fix the byte layout: a version, an entry count, then for each entry a
// name, a type tag and the value.
std::string text_of(IPropertySet* set, const char* name) {
  Variant v;
  EXPECT_HR(S_OK, set->GetProperty(Bstr(name), v.put()));
  if (v.vt() != VT_BSTR) return "<vt " + std::to_string(v.vt()) + ">";
  return com::to_utf8(com::bstr_view(v->bstrVal));
}

LONG count_of(IPropertySet* set) {
  // Starts at -1 so that a getter that fails to write its result cannot pass for an empty set.
  LONG n = -1;
  EXPECT_HR(S_OK, set->get_Count(&n));
  return n;
}

TEST(PropertySet, NamesMatchWithoutRegardToCase) {
  auto set = create<IPropertySet>(CLSID_PropertySet);
  ASSERT_HR(S_OK, set->SetProperty(Bstr("Database"), *text("one").get()));
  // The second call differs only in case, so it must replace the value and not add an entry.
  ASSERT_HR(S_OK, set->SetProperty(Bstr("DATABASE"), *text("two").get()));
  EXPECT_EQ(1, count_of(set.get()));
  EXPECT_EQ("two", text_of(set.get(), "database"));

  // The first spelling stays.
  Variant names, values;
  ASSERT_HR(S_OK, set->GetAllProperties(names.put(), values.put()));
  ASSERT_EQ(VT_ARRAY | VT_BSTR, names.vt());
  BSTR* ns = nullptr;
  ASSERT_HR(S_OK, SafeArrayAccessData(names->parray, reinterpret_cast<void**>(&ns)));
  EXPECT_EQ(u"Database", com::bstr_view(ns[0]));
  // Releases the lock taken by SafeArrayAccessData; an array that is still locked cannot be
  // destroyed.
  SafeArrayUnaccessData(names->parray);

  EXPECT_HR(S_OK, set->RemoveProperty(Bstr("dataBASE")));
  EXPECT_EQ(0, count_of(set.get()));
}

TEST(PropertySet, MissingNameGivesEmptyValue) {
  auto set = create<IPropertySet>(CLSID_PropertySet);
  // Starts with a number so the test shows that the call overwrites the old value with VT_EMPTY.
  Variant v(LONG{5});
  EXPECT_HR(S_OK, set->GetProperty(Bstr("VERSION"), v.put()));
  EXPECT_EQ(VT_EMPTY, v.vt());
  // Removing a name that is not there counts as success.
  EXPECT_HR(S_OK, set->RemoveProperty(Bstr("VERSION")));
  EXPECT_HR(E_POINTER, set->GetProperty(Bstr("VERSION"), nullptr));
}

SAFEARRAY* bstr_array(std::initializer_list<const char*> items) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(items.size()));
  LONG i = 0;
  for (const char* s : items) {
    Bstr b(s);
    // SafeArrayPutElement stores its own copy of the text, so b may free its text at the end of
    // each pass.
    EXPECT_HR(S_OK, SafeArrayPutElement(psa, &i, b.get()));
    ++i;
  }
  return psa;
}

TEST(PropertySet, SetsAndGetsSeveralValuesThroughArrays) {
  auto set = create<IPropertySet>(CLSID_PropertySet);
  Variant names;
  // The tag and the array pointer are set together by hand; from then on the Variant owns the
  // array.
  names.get()->vt = VT_ARRAY | VT_BSTR;
  names.get()->parray = bstr_array({"SERVER", "INSTANCE", "USER"});
  Variant values;
  values.get()->vt = VT_ARRAY | VT_VARIANT;
  values.get()->parray = SafeArrayCreateVector(VT_VARIANT, 0, 3);
  const char* texts[] = {"host", "sde:sqlite", "me"};
  for (LONG i = 0; i < 3; ++i) ASSERT_HR(S_OK, SafeArrayPutElement(values->parray, &i, text(texts[i]).get()));
  ASSERT_HR(S_OK, set->SetProperties(*names.get(), *values.get()));
  EXPECT_EQ(3, count_of(set.get()));
  EXPECT_EQ("sde:sqlite", text_of(set.get(), "instance"));

  Variant asked;
  asked.get()->vt = VT_ARRAY | VT_BSTR;
  // One name in a different case and one unknown name: the result keeps the order asked for, with
  // VT_EMPTY in the place of the unknown one.
  asked.get()->parray = bstr_array({"user", "missing"});
  Variant got;
  ASSERT_HR(S_OK, set->GetProperties(*asked.get(), got.put()));
  ASSERT_EQ(VT_ARRAY | VT_VARIANT, got.vt());
  VARIANT* gs = nullptr;
  ASSERT_HR(S_OK, SafeArrayAccessData(got->parray, reinterpret_cast<void**>(&gs)));
  EXPECT_EQ(VT_BSTR, gs[0].vt);
  EXPECT_EQ(u"me", com::bstr_view(gs[0].bstrVal));
  EXPECT_EQ(VT_EMPTY, gs[1].vt);
  SafeArrayUnaccessData(got->parray);

  // Wrong shapes are refused and change nothing.
  EXPECT_HR(E_INVALIDARG, set->GetProperties(*text("SERVER").get(), got.put()));
  // The names are valid and only the values have the wrong shape, so an unchanged count shows that
  // nothing was applied halfway.
  EXPECT_HR(E_INVALIDARG, set->SetProperties(*names.get(), *text("x").get()));
  EXPECT_EQ(3, count_of(set.get()));
}

// A set holding one value of every kind the format carries.
ComPtr<IPropertySet> rich_set() {
  auto set = create<IPropertySet>(CLSID_PropertySet);
  set->SetProperty(Bstr("Text"), *text("Grüße \u00e9").get());
  // Empty and null texts are both included because the stream stores them differently, as length 0
  // and length -1.
  set->SetProperty(Bstr("EmptyText"), *text("").get());
  set->SetProperty(Bstr("NullText"), *Variant(Bstr()).get());
  set->SetProperty(Bstr("Long"), *Variant(LONG{-42}).get());
  set->SetProperty(Bstr("Short"), *Variant(SHORT{7}).get());
  // 2 to the power 40 does not fit in 32 bits, so cutting the value to a LONG would show.
  set->SetProperty(Bstr("Big"), *Variant(LONGLONG{1} << 40).get());
  // 0.1 has no exact binary form, so a detour through rounded text could change its bits.
  set->SetProperty(Bstr("Double"), *Variant(0.1).get());
  set->SetProperty(Bstr("Flag"), *Variant(true).get());
  // The fraction .25 is six hours, so losing the time of day would be noticed.
  set->SetProperty(Bstr("When"), *Variant::date(45000.25).get());
  set->SetProperty(Bstr("Nothing"), *Variant::null().get());
  set->SetProperty(Bstr("Empty"), *Variant().get());
  Variant blob;
  blob.get()->vt = VT_ARRAY | VT_UI1;
  blob.get()->parray = SafeArrayCreateVector(VT_UI1, 0, 3);
  BYTE* b = nullptr;
  SafeArrayAccessData(blob->parray, reinterpret_cast<void**>(&b));
  // Includes a zero byte and 0xFF, which catches code that treats the bytes as text or as signed
  // values.
  b[0] = 0, b[1] = 0xFF, b[2] = 7;
  SafeArrayUnaccessData(blob->parray);
  set->SetProperty(Bstr("Bytes"), *blob.get());
  // A set inside the set makes saving and loading go through the object path as well.
  auto inner = create<IPropertySet>(CLSID_PropertySet);
  inner->SetProperty(Bstr("Nested"), *text("yes").get());
  set->SetProperty(Bstr("Child"), *Variant(static_cast<IUnknown*>(inner.get())).get());
  return set;
}

std::vector<std::uint8_t> saved(IPropertySet* set) {
  auto blob = create<IMemoryBlobStream>(CLSID_MemoryBlobStream);
  ComPtr<IPersistStream> ps;
  // Persistence is reached through a separate interface of the same object.
  EXPECT_HR(S_OK, set->QueryInterface(IID_IPersistStream, ps.put_void()));
  EXPECT_HR(S_OK, ps->Save(blob.as<IStream>().get(), TRUE));
  return bytes_of(blob.get());
}

// The expected result is a parameter so that refused streams can use the same path; the set is
// returned in either case.
ComPtr<IPropertySet> loaded(const std::vector<std::uint8_t>& bytes, HRESULT expected = S_OK) {
  auto set = create<IPropertySet>(CLSID_PropertySet);
  ComPtr<IMemoryBlobStream> blob;
  EXPECT_HR(S_OK, io::make_blob(bytes.data(), bytes.size(), blob.put()));
  EXPECT_HR(expected, set.as<IPersistStream>()->Load(blob.as<IStream>().get()));
  return set;
}

TEST(PropertySet, PersistenceRoundTripsEveryValueKind) {
  auto original = rich_set();
  auto copy = loaded(saved(original.get()));
  // Equal counts are needed because the loop below walks only the original's names and would miss
  // extra entries in the copy.
  EXPECT_EQ(count_of(original.get()), count_of(copy.get()));
  VARIANT_BOOL eq = VARIANT_FALSE;
  // Objects compare by identity, so compare the rest value by value.
  Variant names, values;
  ASSERT_HR(S_OK, original->GetAllProperties(names.put(), values.put()));
  BSTR* ns = nullptr;
  SafeArrayAccessData(names->parray, reinterpret_cast<void**>(&ns));
  LONG n = count_of(original.get());
  for (LONG i = 0; i < n; ++i) {
    SCOPED_TRACE(com::to_utf8(com::bstr_view(ns[i])));
    Variant a, b;
    ASSERT_HR(S_OK, original->GetProperty(ns[i], a.put()));
    ASSERT_HR(S_OK, copy->GetProperty(ns[i], b.put()));
    ASSERT_EQ(a.vt(), b.vt());
    // Loading creates a new child object, so identity cannot match; its content is checked
    // instead.
    if (a.vt() == VT_UNKNOWN) {
      auto child = ComPtr<IUnknown>(b->punkVal).as<IPropertySet>();
      ASSERT_TRUE(child);
      EXPECT_EQ("yes", text_of(child.get(), "nested"));
      continue;
    }
    // Wraps each pair of values in two sets with one entry each, so IsEqual judges that pair alone
    // and the trace names the property that failed.
    auto one = create<IPropertySet>(CLSID_PropertySet);
    auto two = create<IPropertySet>(CLSID_PropertySet);
    one->SetProperty(ns[i], *a.get());
    two->SetProperty(ns[i], *b.get());
    ASSERT_HR(S_OK, one->IsEqual(two.get(), &eq));
    EXPECT_EQ(VARIANT_TRUE, eq);
  }
  SafeArrayUnaccessData(names->parray);
  Variant null_text;
  copy->GetProperty(Bstr("NullText"), null_text.put());
  // The pointers are checked directly, so the result does not depend on how IsEqual treats null
  // and empty texts.
  EXPECT_EQ(nullptr, null_text->bstrVal) << "a null text stays null";
  Variant empty_text;
  copy->GetProperty(Bstr("EmptyText"), empty_text.put());
  ASSERT_NE(nullptr, empty_text->bstrVal) << "an empty text stays non-null";
}

TEST(PropertySet, SavingTwiceWritesTheSameBytes) {
  auto set = rich_set();
  auto first = saved(set.get());
  EXPECT_EQ(first, saved(set.get()));
  // Also shows that loading keeps the order and spelling of names, since a change in either would
  // change the bytes.
  EXPECT_EQ(first, saved(loaded(first).get())) << "a loaded copy saves identically";
}

TEST(PropertySet, CorruptStreamsAreRefusedAndLeaveTheSetUnchanged) {
  auto bytes = saved(rich_set().get());
  // The cuts fall before any data, inside the 4-byte version, right after version and entry count,
  // in the middle, and one byte before the end.
  for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{8}, bytes.size() / 2, bytes.size() - 1}) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    auto set = create<IPropertySet>(CLSID_PropertySet);
    // This entry must survive the failed load, which shows that loading does not empty the set
    // before the whole stream has been read.
    set->SetProperty(Bstr("Keep"), *text("me").get());
    ComPtr<IMemoryBlobStream> blob;
    ASSERT_HR(S_OK, io::make_blob(part.data(), part.size(), blob.put()));
    EXPECT_TRUE(FAILED(set.as<IPersistStream>()->Load(blob.as<IStream>().get())));
    EXPECT_EQ(1, count_of(set.get()));
    EXPECT_EQ("me", text_of(set.get(), "KEEP"));
  }
  // A huge text length must fail at the end of the data, not allocate it.
  std::vector<std::uint8_t> huge = {1, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F};
  loaded(huge, ERROR_INVALID_DATA_HR);
  // Version 9 with no entries: everything else is well formed, so only the version can cause the
  // refusal.
  std::vector<std::uint8_t> bad_version = {9, 0, 0, 0, 0, 0, 0, 0};
  loaded(bad_version, ERROR_INVALID_DATA_HR);
}

TEST(PropertySet, SelfHoldingAndDeeplyNestedSetsFailInsteadOfOverflowing) {
  auto set = create<IPropertySet>(CLSID_PropertySet);
  // The set now holds a reference to itself. Saving it means saving its value, which is the same
  // set again, so without a depth limit the recursion would not end.
  set->SetProperty(Bstr("Self"), *Variant(static_cast<IUnknown*>(set.get())).get());
  auto blob = create<IMemoryBlobStream>(CLSID_MemoryBlobStream);
  EXPECT_HR(E_INVALIDARG, set.as<IPersistStream>()->Save(blob.as<IStream>().get(), TRUE));
  EXPECT_TRUE(bytes_of(blob.get()).empty()) << "a failed save writes nothing";
  // As long as the set refers to itself its reference count cannot reach zero, and it would
  // outlive the test.
  set->RemoveProperty(Bstr("Self"));  // break the cycle so the set can go

  // Streams of sets nested inside each other, each record well formed:
  // ten levels load, five hundred are refused.
  auto nested = [](int levels) {
    std::vector<std::uint8_t> payload = {1, 0, 0, 0, 0, 0, 0, 0};  // version 1, no entries
    for (int level = 0; level < levels; ++level) {
      // One entry named "a" holding an object: version 1, count 1, name length 1, the letter in
      // UTF-16, then type tag 13, which is VT_UNKNOWN. The class ID, the payload length and the
      // inner set follow.
      std::vector<std::uint8_t> outer = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 13, 0, 0, 0};
      const auto* clsid = reinterpret_cast<const std::uint8_t*>(&CLSID_PropertySet);
      outer.insert(outer.end(), clsid, clsid + 16);
      // The length covers the inner record only, without the header around it. The innermost is 8
      // bytes, and each level adds 18 + 16 + 4 = 38, so the next one is 46.
      auto n = static_cast<std::uint32_t>(payload.size());
      const auto* len = reinterpret_cast<const std::uint8_t*>(&n);
      outer.insert(outer.end(), len, len + 4);
      outer.insert(outer.end(), payload.begin(), payload.end());
      payload = std::move(outer);
    }
    return payload;
  };
  auto ten = loaded(nested(10));
  Variant child;
  ten->GetProperty(Bstr("a"), child.put());
  // Shows that the outermost set really holds an object, not just that the load reported success.
  EXPECT_EQ(VT_UNKNOWN, child.vt());
  // At 8 + 500 * 38 = 19008 bytes the stream is small and complete, so its depth is the only
  // reason to refuse it.
  loaded(nested(500), ERROR_INVALID_DATA_HR);
}

TEST(PropertySet, IsEqualComparesNamesAndValues) {
  auto a = create<IPropertySet>(CLSID_PropertySet);
  auto b = create<IPropertySet>(CLSID_PropertySet);
  a->SetProperty(Bstr("X"), *Variant(LONG{1}).get());
  a->SetProperty(Bstr("Y"), *text("t").get());
  // Added in the opposite order and in lower case, so equality must come from matching names, not
  // from position.
  b->SetProperty(Bstr("y"), *text("t").get());
  b->SetProperty(Bstr("x"), *Variant(LONG{1}).get());
  VARIANT_BOOL eq = VARIANT_FALSE;
  ASSERT_HR(S_OK, a->IsEqual(b.get(), &eq));
  EXPECT_EQ(VARIANT_TRUE, eq) << "order and name case do not matter";
  // The number is the same but the type differs: VT_R8 against VT_I4.
  b->SetProperty(Bstr("X"), *Variant(1.0).get());
  ASSERT_HR(S_OK, a->IsEqual(b.get(), &eq));
  EXPECT_EQ(VARIANT_FALSE, eq) << "a double is not a long";
  // Puts the long back first, so the text in Y is the only remaining difference in the next
  // comparison.
  b->SetProperty(Bstr("X"), *Variant(LONG{1}).get());
  b->SetProperty(Bstr("Y"), *text("T").get());
  ASSERT_HR(S_OK, a->IsEqual(b.get(), &eq));
  EXPECT_EQ(VARIANT_FALSE, eq) << "text values compare exactly";
  EXPECT_HR(E_POINTER, a->IsEqual(nullptr, &eq));
}

}  // namespace
}  // namespace orvane::system
