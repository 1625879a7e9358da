// The component kit: the error boundary, the traced check, the creator,
// query and the list enumerator.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "orvane/com/component.h"
#include "orvane/com/testing.h"
#include "orvane/os/ui.h"
#include "test_objects.h"

namespace {

using namespace orvane::com;
using drav_test::Counted;

constexpr IID kIidThing = make_guid("6E1F0C2B-0D3A-4F57-9C1E-6A0B3D2C4E51");

std::u16string error_text() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.put()) != S_OK || !info) return u"<none>";
  Bstr text;
  info->GetDescription(text.put());
  return std::u16string(text.view());
}

TEST(ComponentBoundary, EachKindOfFailureEndsAsItsCodeAndErrorInformation) {
  const ErrorOrigin origin{kIidThing, "Thing", "Thing failed", E_FAIL};
  // The run member is a plain function pointer, so the lambdas in the table cannot capture
  // anything. That is why the origin reaches them as a parameter.
  struct Case {
    const char* what;
    HRESULT (*run)(const ErrorOrigin&);
    HRESULT hr;
    std::u16string text;
  };
  const Case cases[] = {
      {"result", [](const ErrorOrigin& o) { return boundary(o, [] { return S_FALSE; }); }, S_FALSE, u"<none>"},
      {"nothing", [](const ErrorOrigin& o) { return boundary(o, [] {}); }, S_OK, u"<none>"},
      {"ComError with text",
       [](const ErrorOrigin& o) { return boundary(o, []() -> HRESULT { throw ComError(E_INVALIDARG, "bad name"); }); },
       E_INVALIDARG, u"bad name"},
      {"ComError without text keeps the thrower's information",
       [](const ErrorOrigin& o) {
         // The information is set before the throw, and the exception carries no text of its own.
         // The boundary must then leave what is there: the row expects "the callee's", not "bad
         // name" or the origin's "Thing failed".
         return boundary(o, []() -> HRESULT {
           report_error(E_ACCESSDENIED, std::string_view("the callee's"));
           throw ComError(E_ACCESSDENIED);
         });
       },
       E_ACCESSDENIED, u"the callee's"},
      {"memory", [](const ErrorOrigin& o) { return boundary(o, []() -> HRESULT { throw std::bad_alloc(); }); },
       E_OUTOFMEMORY, u"Out of memory"},
      {"standard exception",
       [](const ErrorOrigin& o) { return boundary(o, []() -> HRESULT { throw std::runtime_error("broken"); }); },
       E_FAIL, u"broken"},
      {"anything else", [](const ErrorOrigin& o) { return boundary(o, []() -> HRESULT { throw 7; }); }, E_FAIL,
       u"Thing failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetErrorInfo(0, nullptr);
    EXPECT_HR(c.hr, c.run(origin));
    EXPECT_EQ(error_text(), c.text);
  }
}

TEST(ComponentCheck, TracesTheLineOfTheCallAndRaises) {
  // The captured output is shared by the whole program. Clearing it first lets the size of 1 below
  // count this test's failure alone.
  orvane::os::clear_debug_output();
  EXPECT_HR(S_FALSE, check(S_FALSE, u".\\sources\\x", u"f"));
  EXPECT_TRUE(orvane::os::debug_output_lines().empty());
  // This must stay directly above the call to check: the expected trace is built from this number,
  // and a line put between the two would make it wrong.
  const unsigned line = __LINE__ + 1;
  EXPECT_THROW(check(E_INVALIDARG, u".\\sources\\x", u"utils::f"), ComError);
  ASSERT_EQ(orvane::os::debug_output_lines().size(), 1u);
  EXPECT_EQ(orvane::os::debug_output_lines()[0],
            ">>> Function .\\sources\\x::utils::f failed in line " + std::to_string(line));
  // A failure code is thrown, while a success code such as S_FALSE comes back unchanged. Only
  // check leaves a trace, so the number of lines stays at 1.
  EXPECT_THROW(raise_failed(E_FAIL), ComError);
  EXPECT_HR(S_FALSE, raise_failed(S_FALSE));
  EXPECT_EQ(orvane::os::debug_output_lines().size(), 1u);  // raise_failed writes nothing
}

// The creator makes the object itself, so a test cannot prepare an instance. The answer of
// FinalConstruct is therefore a static member set beforehand, and live balances constructor and
// destructor runs. With a private destructor, objects end through their reference count, not on
// the stack.
class Constructed final : public ComObject<Constructed, IPersist> {
 public:
  static inline HRESULT result = S_OK;
  static inline int live = 0;
  Constructed() { ++live; }
  HRESULT FinalConstruct() { return result; }
  HRESULT GetClassID(CLSID* p) override { return *p = GUID_NULL, S_OK; }

 private:
  ~Constructed() override { --live; }
};

TEST(ComponentCreator, CallsFinalConstructAndRefusesAggregation) {
  ComPtr<IPersist> made;
  // The static answer outlives each test, so it is set here and not assumed.
  Constructed::result = S_OK;
  ASSERT_HR(S_OK, creator<Constructed>(nullptr, IPersist::iid, made.put_void()));
  EXPECT_TRUE(made);
  made.reset();
  EXPECT_EQ(Constructed::live, 0);

  Constructed::result = E_ACCESSDENIED;
  // The pointer starts as a non-null value that is never used as an object. Only then does the
  // null check below show that a failed creation clears the caller's pointer.
  void* out = &made;
  EXPECT_HR(E_ACCESSDENIED, creator<Constructed>(nullptr, IPersist::iid, &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Constructed::live, 0);  // the failed object is gone

  // Constructed takes no outer object, so a non-null outer is refused even though the request is
  // for IUnknown, the interface an aggregating caller has to ask for.
  ComPtr<Counted> outer = make_object<Counted>();
  EXPECT_HR(CLASS_E_NOAGGREGATION, creator<Constructed>(outer.get(), IID_IUnknown, &out));
  EXPECT_HR(E_POINTER, creator<Constructed>(nullptr, IPersist::iid, nullptr));
}

TEST(ComponentCreator, InPlaceHandsOutAReadyObjectOnly) {
  // The count is compared with its starting value, so Counted objects that live elsewhere do not
  // disturb the result.
  const int live_before = Counted::live;
  ComPtr<IPersist> made;
  ASSERT_HR(S_OK, create_in_place<Counted>(made.put()));
  EXPECT_TRUE(made);
  made.reset();

  // Filled with an address that is no IPersist and is never called through, to show that the
  // failing call overwrites it with null.
  IPersist* out = reinterpret_cast<IPersist*>(&made);
  // The callback sees the new object before the caller does. When it answers false, the object is
  // destroyed and the caller gets E_OUTOFMEMORY and a null pointer.
  EXPECT_HR(E_OUTOFMEMORY, create_in_place<Counted>(&out, [](Counted&) { return false; }));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Counted::live, live_before);  // the object that was not ready is gone
  ASSERT_HR(S_OK, create_in_place<Counted>(&out, [](Counted&) { return true; }));
  ASSERT_NE(out, nullptr);
  // The raw pointer came with a reference that belongs to the caller, so it has to be released by
  // hand.
  out->Release();
  EXPECT_HR(E_POINTER, create_in_place<Counted>(static_cast<IPersist**>(nullptr)));
}

// A null object and an unsupported interface both end as an empty pointer, so a caller needs one
// test for the two cases.
TEST(ComponentQuery, NullForNullAndForMissingInterfaces) {
  ComPtr<Counted> object = make_object<Counted>();
  EXPECT_TRUE(query<IPersist>(object.get()));
  EXPECT_FALSE(query<IStream>(object.get()));
  EXPECT_FALSE(query<IPersist>(nullptr));
}

// An enumerator that hands out one item per call, without the count and fetched arguments of the
// standard COM enumerators. The list enumerator supplies the bodies of both methods.
struct IEnumPersist : IUnknown {
  using base_type = IUnknown;
  static constexpr IID iid = make_guid("6E1F0C2B-0D3A-4F57-9C1E-6A0B3D2C4E52");
  virtual HRESULT Next(IPersist** item) = 0;
  virtual HRESULT Reset() = 0;
};

TEST(ComponentListEnum, HandsOutEachItemThenSFalseAndStartsAgain) {
  {
    // Each temporary from make_object drops its reference at the end of this statement. The
    // ComPtr<IPersist> built from the raw pointer must therefore take a reference of its own, or
    // the list would hold dead objects.
    std::vector<ComPtr<IPersist>> items{ComPtr<IPersist>(make_object<Counted>().get()),
                                        ComPtr<IPersist>(make_object<Counted>().get())};
    ComPtr<IEnumPersist> e = make_list_enum<IEnumPersist>(std::move(items));
    ASSERT_TRUE(e);
    // The second round gets the same answers only because the first one ends with Reset. Without
    // it, the first Next of round two would return S_FALSE.
    for (int round = 0; round < 2; ++round) {
      ComPtr<IPersist> a, b, c;
      EXPECT_HR(S_OK, e->Next(a.put()));
      EXPECT_HR(S_OK, e->Next(b.put()));
      EXPECT_HR(S_FALSE, e->Next(c.put()));
      EXPECT_TRUE(a && b && a.get() != b.get());
      EXPECT_FALSE(c);
      EXPECT_HR(S_OK, e->Reset());
    }
    EXPECT_HR(E_POINTER, e->Next(nullptr));
  }
  // The inner scope has ended the enumerator by now. A count of zero shows that it released the
  // items moved into it.
  EXPECT_EQ(Counted::live, 0);
}

TEST(ComponentItemList, IndexOutOfRangeIsInvalidArgWithText) {
  // Indexes start at 0, so with the items 4 and 5 the index 1 gives 5.
  ItemList<LONG> list({4, 5});
  LONG n = 0, v = 0;
  EXPECT_HR(S_OK, list.count(&n));
  EXPECT_EQ(n, 2);
  EXPECT_HR(S_OK, list.at(1, &v, {}));
  EXPECT_EQ(v, 5);
  // The two values sit just outside the valid range 0 to 1: -1 is below the first index and 2
  // equals the count.
  for (LONG bad : {-1L, 2L}) {
    SetErrorInfo(0, nullptr);
    EXPECT_HR(E_INVALIDARG, list.at(bad, &v, {kIidThing, "Thing"}));
    EXPECT_EQ(error_text(), u"The index " + std::u16string(bad < 0 ? u"-1" : u"2") +
                                u" is out of range (the array holds 2 elements).");
  }
}

}  // namespace

#include "drav/testing/error_info.h"

namespace {

// Runs the same boundary against the check macro, which is also given the source "Thing" and the
// interface ID. kIidThing is visible here because all unnamed namespace blocks of one source file
// are the same namespace.
TEST(ComponentBoundary, ReportsThroughTheTestKitsErrorCheck) {
  using orvane::com::boundary;
  const orvane::com::ErrorOrigin origin{kIidThing, "Thing"};
  EXPECT_ERROR_INFO(E_INVALIDARG,
                    boundary(origin, []() -> HRESULT { throw orvane::com::ComError(E_INVALIDARG, "bad name"); }),
                    u"bad name", u"Thing", kIidThing);
  EXPECT_ERROR_INFO(S_OK, boundary(origin, [] {}), u"");
}

}  // namespace

#include "drav/testing/aggregation.h"

namespace {

using namespace orvane::com;

// A class that can be aggregated, with a FinalConstruct whose answer the
// test sets and which notes the controlling unknown it saw.
class Part final : public AggregatableObject<Part, IPersist, SupportErrorInfo<IPersist>> {
 public:
  // Static for the same reason as in Constructed. A test that sets a failure must put S_OK back,
  // or later tests could not create a Part.
  static inline HRESULT result = S_OK;
  static inline int live = 0;
  static inline IUnknown* controlling = nullptr;
  Part() { ++live; }
  HRESULT FinalConstruct() {
    // Stored without taking a reference, so it may be compared as an address but not called
    // through once the object is gone.
    controlling = unknown();
    return result;
  }
  HRESULT GetClassID(CLSID* p) override { return *p = GUID_NULL, S_OK; }

 private:
  ~Part() override { --live; }
};

TEST(ComponentAggregation, APartStandsAloneWithOneIdentity) {
  ComPtr<IPersist> alone;
  ASSERT_HR(S_OK, creator<Part>(nullptr, IPersist::iid, alone.put_void()));
  ComPtr<ISupportErrorInfo> errors = query<ISupportErrorInfo>(alone.get());
  ASSERT_TRUE(errors);
  // Both interface pointers must lead to the same IUnknown; COM defines the identity of an object
  // by that pointer.
  EXPECT_TRUE(same_object(alone.get(), errors.get()));
  EXPECT_EQ(query<IUnknown>(alone.get()).get(), Part::controlling);  // its own inner unknown
  EXPECT_FALSE(query<IStream>(alone.get()));
  // Either pointer alone keeps the part alive, so both have to go before the count can be zero.
  alone.reset();
  errors.reset();
  EXPECT_EQ(Part::live, 0);
}

TEST(ComponentAggregation, APartInsideAnOuterObjectDelegatesToIt) {
  EXPECT_TRUE(drav::testing::aggregates(creator<Part>, ISupportErrorInfo::iid));
  EXPECT_EQ(Part::live, 0);
  {
    ComPtr<IUnknown> outer = drav::testing::make_aggregated(creator<Part>);
    ASSERT_TRUE(outer);
    EXPECT_EQ(Part::controlling, outer.get());  // FinalConstruct ran knowing its outer object
    // The outer object is asked, yet the interface is the part's. Part lists IPersist in
    // SupportErrorInfo, hence the S_OK below.
    ComPtr<ISupportErrorInfo> errors = outer.as<ISupportErrorInfo>();
    ASSERT_TRUE(errors);
    EXPECT_HR(S_OK, errors->InterfaceSupportsErrorInfo(IPersist::iid));
  }
  EXPECT_EQ(Part::live, 0);
}

TEST(ComponentAggregation, AFailedFinalConstructEndsThePartAndLeavesTheOuterObjectAlone) {
  ComPtr<Counted> outer = make_object<Counted>();
  // If the part took a reference on its outer object, the two would hold each other and neither
  // would end. Comparing the count before and after shows that the failed creation left none
  // behind.
  const LONG before = outer->ref_count();
  Part::result = E_ACCESSDENIED;
  void* out = &out;
  EXPECT_HR(E_ACCESSDENIED, creator<Part>(outer->unknown(), IID_IUnknown, &out));
  // Restored at once, since the static value would make each later creation of a Part fail.
  Part::result = S_OK;
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Part::live, 0);
  EXPECT_EQ(outer->ref_count(), before);  // an outer object is never held by its part
}

struct IShape : IUnknown {
  using base_type = IUnknown;
  static constexpr IID iid = make_guid("6E1F0C2B-0D3A-4F57-9C1E-6A0B3D2C4E53");
  virtual HRESULT Area(double* area) = 0;
};
// base_type names the parent interface, which gives the chain ISquare, IShape, IUnknown that the
// interface test below walks with query.
struct ISquare : IShape {
  using base_type = IShape;
  static constexpr IID iid = make_guid("6E1F0C2B-0D3A-4F57-9C1E-6A0B3D2C4E54");
  virtual HRESULT Side(double* side) = 0;
};

// One template yields two classes that differ in the flag alone, so a different answer from query
// can come only from that flag.
template <bool ListedOnly>
class Square final : public ComObject<Square<ListedOnly>, ISquare> {
 public:
  static constexpr bool kListedInterfacesOnly = ListedOnly;
  HRESULT Area(double* area) override { return *area = 4.0, S_OK; }
  HRESULT Side(double* side) override { return *side = 2.0, S_OK; }
};

TEST(ComponentInterfaces, BasesOfAListedInterfaceAnswerUnlessTheClassListsItsInterfacesOnly) {
  ComPtr<ISquare> with_bases(make_object<Square<false>>().get());
  ComPtr<ISquare> listed_only(make_object<Square<true>>().get());
  EXPECT_TRUE(query<IShape>(with_bases.get()));
  // ISquare derives from IShape, but with the flag set only listed interfaces answer. ISquare
  // itself and IUnknown must still be found.
  EXPECT_FALSE(query<IShape>(listed_only.get()));
  EXPECT_TRUE(query<ISquare>(listed_only.get()));
  EXPECT_TRUE(query<IUnknown>(listed_only.get()));
}

}  // namespace
