// The implementer macros of the generated header: a class declares an
// interface with ONDREL_DECLARE_<I> and defines its members out of the class;
// ONDREL_FORWARD_<I>(to) hands every member on to another object and
// ONDREL_FORWARD_STATIC_<I>(Cls) to the static members of a class, each with
// its arguments in order and its result unchanged. ONDREL_STUB_<I> answers
// E_NOTIMPL for every member that a class derived from it leaves alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Ondrel.h>
#include <orvane/com/object.h>
#include <orvane/com/testing.h>

using orvane::com::Bstr;
using orvane::com::ComObject;
using orvane::com::ComPtr;

namespace {

// Keeps real strings so that the forwarding test can look past the forwarder at what arrived. The
// macro only declares the members; their definitions below must match its signatures.
class CStrings final : public ComObject<CStrings, IBSTRArray> {
 public:
  ONDREL_DECLARE_IBSTRArray

  std::vector<std::u16string> items;
};

HRESULT CStrings::AddString(BSTR text) {
  // A null BSTR is stored as an empty string, since a std::u16string cannot be built from a null
  // pointer.
  items.emplace_back(text ? text : u"");
  return S_OK;
}
// The comma stores the count first and then yields S_FALSE, a success code other than S_OK, so a
// forwarder that flattened results to S_OK would be noticed.
HRESULT CStrings::get_Count(LONG* count) { return *count = static_cast<LONG>(items.size()), S_FALSE; }
HRESULT CStrings::GetString(LONG index, BSTR* text) {
  if (index < 0 || index >= static_cast<LONG>(items.size())) return E_INVALIDARG;
  *text = Bstr(items[static_cast<std::size_t>(index)]).detach();
  return S_OK;
}

class CForwarder final : public ComObject<CForwarder, IBSTRArray> {
 public:
  explicit CForwarder(IBSTRArray* to) : to_(to) {}
  // The macro argument is an expression evaluated inside the member bodies, which is why it can
  // name to_ although that is declared further down.
  ONDREL_FORWARD_IBSTRArray(to_.get())

 private:
  ComPtr<IBSTRArray> to_;
};

// Derives from no interface: forwarding needs only static members with fitting names and
// signatures.
struct StaticStrings {
  static inline std::u16string added;
  static HRESULT AddString(BSTR text) { return added = text, S_OK; }
  static HRESULT get_Count(LONG* count) { return *count = 7, S_FALSE; }
  // Text is written before the index is judged, so index 3 yields both "3" and E_INVALIDARG. That
  // shows whether out arguments survive a failing call.
  static HRESULT GetString(LONG index, BSTR* text) {
    *text = Bstr(std::to_string(index)).detach();
    return index == 2 ? S_OK : E_INVALIDARG;
  }
};

class CStaticForwarder final : public ComObject<CStaticForwarder, IBSTRArray> {
 public:
  ONDREL_FORWARD_STATIC_IBSTRArray(StaticStrings)
};

template <typename T>
class StubStrings : public ComObject<T, IBSTRArray> {
 public:
  ONDREL_STUB_IBSTRArray_ALL
};

class CCountOnly final : public StubStrings<CCountOnly> {
 public:
  // Overrides one stub; the other two members keep the answer they inherit.
  HRESULT get_Count(LONG* count) override { return *count = 3, S_OK; }
};

TEST(ImplementerMacros, StubsAnswerNotImplementedForWhatIsNotOverridden) {
  // Calls go through the interface pointer, so they reach the override by virtual dispatch.
  ComPtr<IBSTRArray> strings(orvane::com::make_object<CCountOnly>().get());
  LONG count = 0;
  EXPECT_HR(S_OK, strings->get_Count(&count));
  EXPECT_EQ(3, count);
  Bstr text;
  EXPECT_HR(E_NOTIMPL, strings->AddString(Bstr(u"a")));
  EXPECT_HR(E_NOTIMPL, strings->GetString(0, text.put()));
}

TEST(ImplementerMacros, ForwardingHandsOnArgumentsAndResults) {
  ComPtr<CStrings> target = orvane::com::make_object<CStrings>();
  ComPtr<CForwarder> forwarder = orvane::com::make_object<CForwarder>(target.get());
  ASSERT_HR_OK(forwarder->AddString(Bstr(u"a")));
  ASSERT_HR_OK(forwarder->AddString(Bstr(u"b")));
  LONG count = 0;
  EXPECT_HR(S_FALSE, forwarder->get_Count(&count));
  EXPECT_EQ(2, count);
  Bstr text;
  EXPECT_HR(S_OK, forwarder->GetString(1, text.put()));
  EXPECT_EQ(u"b", text.view());
  // Two strings are stored, so index 2 is the first one out of range.
  EXPECT_HR(E_INVALIDARG, forwarder->GetString(2, text.put()));
  EXPECT_EQ((std::vector<std::u16string>{u"a", u"b"}), target->items);

  ComPtr<CStaticForwarder> statics = orvane::com::make_object<CStaticForwarder>();
  ASSERT_HR_OK(statics->AddString(Bstr(u"c")));
  EXPECT_EQ(u"c", StaticStrings::added);
  EXPECT_HR(S_FALSE, statics->get_Count(&count));
  EXPECT_EQ(7, count);
  EXPECT_HR(S_OK, statics->GetString(2, text.put()));
  EXPECT_EQ(u"2", text.view());
  EXPECT_HR(E_INVALIDARG, statics->GetString(3, text.put()));
  EXPECT_EQ(u"3", text.view());
}

}  // namespace
