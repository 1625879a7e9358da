// Tests of the data classes of unit conversion and rounding: what every
// class answers (interfaces, error information, aggregation), conversions,
// their collection and the converter, the error text of a failing object,
// intervals and interval mappings, rounding rules and their collection, and
// field-to-conversion mappings.
#include <functional>
#include <limits>

#include "units_test_support.h"

namespace drav::measure {
namespace {

using orvane::com::Bstr;
using orvane::com::ComObject;
using orvane::com::ComPtr;
using testing::make;
using testing::take_error;

// Results of the setters are dropped, so a failing put would show up later as a wrong value. The
// defaults let a test that cares about the ID alone write conversion(7).
ComPtr<IUnitConversion> conversion(LONG id, LONG from = 1, LONG to = 2, double factor = 1.0) {
  auto c = make<IUnitConversion>(CLSID_UnitConversion);
  c->put_ID(id);
  c->put_From(from);
  c->put_To(to);
  c->put_Factor(factor);
  return c;
}

// A failed read gives 0, which differs both from the IDs these tests use and from the -1 of a
// conversion whose ID was not set.
LONG id_of(IUnitConversion* c) {
  LONG id = 0;
  c->get_ID(&id);
  return id;
}

// ---------------------------------------------------------------- every class

struct ClassCase {
  // Goes into SCOPED_TRACE, so that a failure inside a loop over the table names the class it
  // concerns.
  const char* name;
  // Held by address and read when a test creates the object, whereas the IID is copied into the
  // row when the table is initialised.
  const CLSID* clsid;
  IID iid;
};

// Both class-wide tests walk this table, so a row added here gets the interface, error-information
// and aggregation checks at once. Each row pairs a class with the one interface of its own that it
// must answer.
const ClassCase kClasses[] = {
    {"UnitConversion", &CLSID_UnitConversion, IID_IUnitConversion},
    {"UnitConversionsCollection", &CLSID_UnitConversionsCollection, IID_IUnitConversionsCollection},
    {"UnitsConverter", &CLSID_UnitsConverter, IID_IUnitsConverter},
    {"Interval", &CLSID_Interval, IID_IInterval},
    {"Mapping", &CLSID_Mapping, IID_IMapping},
    {"IntervalMappings", &CLSID_IntervalMappings, IID_IIntervalMappings},
    {"RoundingRule", &CLSID_RoundingRule, IID_IRoundingRule},
    {"RoundingRulesCollection", &CLSID_RoundingRulesCollection, IID_IRoundingRulesCollection},
    {"RoundedValue", &CLSID_RoundedValue, IID_IRoundedValue},
    {"UnitsRounder", &CLSID_UnitsRounder, IID_IUnitsRounder},
    {"UnitsRounderCollection", &CLSID_UnitsRounderCollection, IID_IUnitsRounderCollection},
    {"FieldToConversionMapping", &CLSID_FieldToConversionMapping, IID_IFieldToConversionMapping},
    {"FieldToConversionMappingCollection", &CLSID_FieldToConversionMappingCollection,
     IID_IFieldToConversionMappingCollection},
};

// Exercises what UnitsObject gives its derived classes: the listed interfaces are answered and
// others are refused, and error information is claimed for the class's own interface alone.
TEST(UnitsClasses, AnswerTheirInterfaceIDispatchAndErrorInfoOnly) {
  for (const ClassCase& c : kClasses) {
    SCOPED_TRACE(c.name);
    auto unknown = make<IUnknown>(*c.clsid);
    ASSERT_TRUE(unknown);
    ComPtr<IUnknown> own, dispatch, support, other;
    EXPECT_HR(S_OK, unknown->QueryInterface(c.iid, own.put_void()));
    EXPECT_HR(S_OK, unknown->QueryInterface(IID_IDispatch, dispatch.put_void()));
    EXPECT_HR(S_OK, unknown->QueryInterface(IID_ISupportErrorInfo, support.put_void()));
    EXPECT_HR(E_NOINTERFACE, unknown->QueryInterface(IID_IPersistStream, other.put_void()));
    // By the COM identity rule an object gives one IUnknown whichever interface is asked, so the
    // interface pointer and the first pointer must lead to the same object.
    EXPECT_TRUE(orvane::com::same_object(own.get(), unknown.get()));
    ComPtr<ISupportErrorInfo> s = unknown.as<ISupportErrorInfo>();
    EXPECT_HR(S_OK, s->InterfaceSupportsErrorInfo(c.iid));
    // IDispatch is answered by QueryInterface but still gives S_FALSE here, because
    // InterfaceSupportsErrorInfo compares the IID with Itf::iid and nothing else.
    EXPECT_HR(S_FALSE, s->InterfaceSupportsErrorInfo(IID_IDispatch));
    // Probes with a foreign interface: IMapping for the Interval row, IInterval for the others. In
    // the Mapping row this also shows that the base interface is not claimed.
    EXPECT_HR(S_FALSE, s->InterfaceSupportsErrorInfo(IID_IInterval == c.iid ? IID_IMapping : IID_IInterval));
  }
  // The mapping is an IInterval by derivation but does not answer it alone.
  auto mapping = make<IUnknown>(CLSID_Mapping);
  ComPtr<IInterval> interval;
  EXPECT_HR(E_NOINTERFACE, mapping->QueryInterface(IID_IInterval, interval.put_void()));
  // Starts at 1.0 so that the 0.0 expected below proves the getter wrote it. The members inherited
  // from IInterval are still reachable through an IMapping pointer.
  DOUBLE min = 1.0;
  EXPECT_HR(S_OK, mapping.as<IMapping>()->get_Min(&min));
  EXPECT_EQ(0.0, min);
}

// An outer object that aggregates one of the classes and hands out its
// interface as its own.
class COuter final : public ComObject<COuter, IPersist> {
 public:
  // The comma expression stores the CLSID first and then yields S_OK as the return value.
  HRESULT GetClassID(CLSID* p) override { return *p = CLSID_NULL, S_OK; }
  // Passes a request on to the aggregated object, which is how the outer object comes to hand out
  // c.iid. While inner is empty the answer is E_NOINTERFACE; DescribeComError's test relies on
  // that to get an object without ISupportErrorInfo.
  HRESULT query_extra(REFIID riid, void** ppv) { return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE; }
  // The inner object's own IUnknown, as returned when the aggregate is created. By the COM rules
  // this one pointer counts on the inner object itself and does not delegate, so holding it here
  // makes no reference cycle with the outer object.
  ComPtr<IUnknown> inner;
};

// Creates each class inside a COuter and checks the COM aggregation rules: what may be asked for
// at creation, where references are counted and whose identity is seen.
TEST(UnitsClasses, CanBeAggregated) {
  testing::serve_units_classes();
  for (const ClassCase& c : kClasses) {
    SCOPED_TRACE(c.name);
    auto outer = orvane::com::make_object<COuter>();
    ComPtr<IUnknown> refused;
    // With an outer object, creation must ask for IID_IUnknown, since the outer needs the
    // non-delegating pointer. Asking for c.iid directly is therefore refused.
    EXPECT_HR(CLASS_E_NOAGGREGATION,
              CoCreateInstance(*c.clsid, outer->unknown(), CLSCTX_INPROC_SERVER, c.iid, refused.put_void()));
    // An ASSERT, because the steps below query through inner and mean nothing without it.
    ASSERT_HR(S_OK, CoCreateInstance(*c.clsid, outer->unknown(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     outer->inner.put_void()));
    // Taken once the inner object exists, so the comparisons below measure just the references
    // handed out in the block.
    const LONG before = outer->ref_count();
    {
      // Declared inside the block so that itf and identity are released before the count is
      // compared with its starting value.
      ComPtr<IUnknown> itf;
      ASSERT_HR(S_OK, outer->unknown()->QueryInterface(c.iid, itf.put_void()));
      EXPECT_EQ(before + 1, outer->ref_count());  // counts on the outer object
      ComPtr<IUnknown> identity;
      // The inner object's interface delegates QueryInterface to the outer one, so asking it for
      // IUnknown yields the outer identity and hides the inner object.
      ASSERT_HR(S_OK, itf->QueryInterface(IID_IUnknown, identity.put_void()));
      EXPECT_EQ(outer->unknown(), identity.get());
    }
    EXPECT_EQ(before, outer->ref_count());
    // Lets go of the inner object while the outer one is still whole, instead of leaving it to the
    // outer object's destruction.
    outer->inner.reset();
  }
}

// ---------------------------------------------------------------- conversions

TEST(UnitConversion, StartsUnsetAndStoresWhatItIsGiven) {
  auto c = make<IUnitConversion>(CLSID_UnitConversion);
  // These start values, and the 1.0 for the factor, differ from the expected -1 and 0.0, so a
  // getter that succeeds without writing is caught.
  LONG from = 0, to = 0, id = 0;
  DOUBLE factor = 1.0;
  Bstr name;
  ASSERT_HR(S_OK, c->get_From(&from));
  c->get_To(&to);
  c->get_ID(&id);
  c->get_Factor(&factor);
  c->get_Name(name.put());
  EXPECT_EQ(-1, from);
  EXPECT_EQ(-1, to);
  EXPECT_EQ(-1, id);
  EXPECT_EQ(0.0, factor);
  // An unset conversion name is an empty string and not a null one. The field names of a
  // FieldToConversionMapping start out null instead.
  EXPECT_FALSE(name.is_null());
  EXPECT_EQ(0u, name.length());
  EXPECT_HR(E_POINTER, c->get_From(nullptr));
  EXPECT_HR(E_POINTER, c->get_Name(nullptr));
  // A null name stays null; a name keeps every character.
  ASSERT_HR(S_OK, c->put_Name(nullptr));
  c->get_Name(name.put());
  EXPECT_TRUE(name.is_null());
  c->put_Name(Bstr(u"ft\u00B2"));
  c->get_Name(name.put());
  EXPECT_EQ(u"ft\u00B2", name.str());
}

// Covers what the collection gets from an ordered ID table: adding 7, 3, 5 reads back as 3, 5, 7,
// and a second 7 is turned away without disturbing the first.
TEST(UnitConversionsCollection, KeepsConversionsInIdOrderAndRefusesATakenId) {
  auto coll = make<IUnitConversionsCollection>(CLSID_UnitConversionsCollection);
  // Kept in a variable so that later checks can compare pointers and tell this object from another
  // one with the same ID.
  auto first7 = conversion(7);
  for (const auto& c : {first7, conversion(3), conversion(5)}) ASSERT_HR(S_OK, coll->AddUnitConversion(c.get()));
  INT count = 0;
  coll->get_UnitConversionCount(&count);
  EXPECT_EQ(3, count);
  const LONG expected[] = {3, 5, 7};
  for (INT i = 0; i < 3; ++i) {
    ComPtr<IUnitConversion> c;
    ASSERT_HR(S_OK, coll->get_UnitConversion(i, c.put()));
    EXPECT_EQ(expected[i], id_of(c.get()));
  }

  // A different object with an ID already present. The count of 3 and the pointer comparison below
  // show that the refused call neither added it nor replaced the first.
  auto again = conversion(7);
  EXPECT_HR(E_INVALIDARG, coll->AddUnitConversion(again.get()));
  auto e = take_error();
  EXPECT_EQ(
      "ERROR: IUnitConversion with matching id already added.\n"
      "Error occurred in CUnitConversionsCollection::AddUnitConversion(IUnitConversion *)",
      e.description);
  EXPECT_EQ("OndrelCOM.UnitConversion.1", e.source);
  EXPECT_EQ(IID_IUnitConversionsCollection, e.iid);
  coll->get_UnitConversionCount(&count);
  EXPECT_EQ(3, count);
  ComPtr<IUnitConversion> found;
  ASSERT_HR(S_OK, coll->FindUnitConversion(7, found.put()));
  EXPECT_EQ(first7.get(), found.get());

  // The key is the ID at the time of adding.
  first7->put_ID(1);
  // The object now says 1 but is still filed under 7. Looking up 1 succeeds with a null result, so
  // callers must test the pointer and not just the HRESULT.
  ASSERT_HR(S_OK, coll->FindUnitConversion(7, found.put()));
  EXPECT_EQ(first7.get(), found.get());
  ASSERT_HR(S_OK, coll->FindUnitConversion(1, found.put()));
  EXPECT_FALSE(found);

  // The two indexes just outside the valid range 0 to 2.
  for (INT bad : {-1, 3}) {
    // Starts out holding an object, so the null check below shows that a failing call leaves no
    // old pointer behind.
    ComPtr<IUnitConversion> c = conversion(99);
    EXPECT_HR(E_INVALIDARG, coll->get_UnitConversion(bad, c.put()));
    EXPECT_FALSE(c);
    EXPECT_EQ(
        "ERROR: Invalid index!\n"
        "Error occurred in CUnitConversionsCollection::get_UnitConversion(int, IUnitConversion *)",
        take_error().description);
  }
  EXPECT_HR(E_POINTER, coll->AddUnitConversion(nullptr));
  EXPECT_HR(E_POINTER, coll->FindUnitConversion(1, nullptr));
}

template <typename T>
class ConversionStubs : public ComObject<T, IUnitConversion, ISupportErrorInfo> {
 public:
  // Supplies stub bodies for the IUnitConversion methods, so a derived test class writes out just
  // those whose behaviour matters to it.
  ONDREL_STUB_IUnitConversion
};

// A conversion whose ID cannot be read; it reports why through error
// information, when `with_info`.
class CBrokenConversion final : public ConversionStubs<CBrokenConversion> {
 public:
  explicit CBrokenConversion(bool with_info) : with_info_(with_info) {}
  // Fails with E_ACCESSDENIED in both modes. The tests expect E_FAIL from the collection, which
  // shows that it does not pass this code through.
  HRESULT get_ID(LONG*) override {
    if (with_info_) return orvane::com::report_error(E_ACCESSDENIED, "the ID is locked", "Test", IID_IUnitConversion);
    return E_ACCESSDENIED;
  }
  // Without info the object disclaims error information, so whoever asks must not take text left
  // on the thread as this object's own.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return with_info_ && riid == IID_IUnitConversion ? S_OK : S_FALSE;
  }
  // The four IDispatch methods are pure virtual in the interface and need bodies before the class
  // can be instantiated.
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

 private:
  bool with_info_;
};

TEST(UnitConversionsCollection, ReportsTheConversionsOwnErrorText) {
  auto coll = make<IUnitConversionsCollection>(CLSID_UnitConversionsCollection);
  auto talking = orvane::com::make_object<CBrokenConversion>(true);
  // AddUnitConversion needs the ID as its key, so a failed get_ID fails the whole call. The
  // conversion's description is kept, while the code becomes E_FAIL and the reported interface
  // becomes the collection's.
  EXPECT_HR(E_FAIL, coll->AddUnitConversion(talking.get()));
  auto e = take_error();
  EXPECT_EQ("the ID is locked", e.description);
  EXPECT_EQ(IID_IUnitConversionsCollection, e.iid);
  // With no error information to draw on, the text falls back to the generic sentence ending in
  // the IID of the interface that failed.
  auto silent = orvane::com::make_object<CBrokenConversion>(false);
  EXPECT_HR(E_FAIL, coll->AddUnitConversion(silent.get()));
  EXPECT_EQ("ERROR: Unknown error from object implementing interface IID {3767AA06-E16F-4DC7-AA00-6C3FFE8F751A}",
            take_error().description);
  // Starts at -1 so that the 0 below proves the getter ran and that neither failed call left an
  // entry.
  INT count = -1;
  coll->get_UnitConversionCount(&count);
  EXPECT_EQ(0, count);
}

TEST(DescribeComError, WritesTheIdentifierInFullWidthUpperCase) {
  // Each part is padded to its full width: 0x12 gives 0012 and 0xab0 gives 0AB0. Of the eight
  // trailing bytes the first two form their own group, and single digits such as 3 are written as
  // 03.
  EXPECT_EQ("{00000001-0012-0AB0-0102-0305FFA0000B}",
            GuidToText(GUID{1, 0x12, 0xab0, {1, 2, 3, 5, 0xff, 0xa0, 0, 0x0b}}));
  // An object without ISupportErrorInfo, even with error information set.
  orvane::com::report_error(E_FAIL, "stale", "Test", IID_IUnitConversion);
  // A COuter whose inner is empty, so it has no ISupportErrorInfo and the text set above must not
  // be credited to it.
  auto plain = orvane::com::make_object<COuter>();
  EXPECT_EQ("ERROR: Unknown error from object implementing interface IID {3767AA06-E16F-4DC7-AA00-6C3FFE8F751A}",
            DescribeComError(plain->unknown(), IID_IUnitConversion));
  // A null object is accepted and gets the same fallback text.
  EXPECT_EQ("ERROR: Unknown error from object implementing interface IID {3767AA06-E16F-4DC7-AA00-6C3FFE8F751A}",
            DescribeComError(nullptr, IID_IUnitConversion));
  // Supported, but nothing was reported.
  testing::clear_error();
  // This object does claim error information for IUnitConversion, so here it is the emptied error
  // state alone that leads to the fallback.
  auto c = conversion(1);
  EXPECT_EQ("ERROR: Unknown error from object implementing interface IID {3767AA06-E16F-4DC7-AA00-6C3FFE8F751A}",
            DescribeComError(c.get(), IID_IUnitConversion));
  // Supported and reported: the description, which is consumed.
  orvane::com::report_error(E_FAIL, u"caf\u00E9", u"Test", IID_IUnitConversion);
  // The description comes back as UTF-8: U+00E9 becomes the two bytes C3 A9.
  EXPECT_EQ("caf\xC3\xA9", DescribeComError(c.get(), IID_IUnitConversion));
  EXPECT_EQ("", take_error().description);
}

// ---------------------------------------------------------------- converter

ComPtr<IUnitConversionsCollection> conversions(std::initializer_list<std::pair<LONG, double>> factors) {
  auto coll = make<IUnitConversionsCollection>(CLSID_UnitConversionsCollection);
  // The temporary conversion lives until the end of the statement, after which the collection's
  // own reference keeps it alive. The result is ignored, so a repeated ID in the list would be
  // dropped silently.
  for (auto [id, factor] : factors) coll->AddUnitConversion(conversion(id, 1, 2, factor).get());
  return coll;
}

TEST(UnitsConverter, BeforeInitializeConvertsToZero) {
  auto conv = make<IUnitsConverter>(CLSID_UnitsConverter);
  DOUBLE out = 9.0;
  ASSERT_HR(S_OK, conv->Convert(12.0, &out));
  EXPECT_EQ(0.0, out);
  out = 9.0;
  ASSERT_HR(S_OK, conv->ConvertSpecial(-1, 12.0, &out));
  EXPECT_EQ(0.0, out);
  out = 9.0;
  // A failing ConvertSpecial still clears the output. An unknown ID is E_FAIL here, but
  // E_INVALIDARG from put_Default and Initialize.
  EXPECT_HR(E_FAIL, conv->ConvertSpecial(5, 12.0, &out));
  EXPECT_EQ(0.0, out);
  auto e = take_error();
  EXPECT_EQ("Invalid conversion ID", e.description);
  EXPECT_EQ("Tollary.UnitsConverter.1", e.source);
  EXPECT_EQ(IID_IUnitsConverter, e.iid);
  EXPECT_HR(E_POINTER, conv->Convert(1.0, nullptr));
  EXPECT_HR(E_POINTER, conv->ConvertSpecial(1, 1.0, nullptr));
  EXPECT_HR(E_POINTER, conv->Initialize(nullptr, 1));
}

TEST(UnitsConverter, ConvertsByTheDefaultAndByIdFromCopiedFactors) {
  auto coll = conversions({{1, 12.0}, {2, 0.3048}});
  auto conv = make<IUnitsConverter>(CLSID_UnitsConverter);
  ASSERT_HR(S_OK, conv->Initialize(coll.get(), 1));
  DOUBLE out = 0;
  conv->Convert(5.5, &out);
  // 5.5 times 12.0 is exactly 66.0 in a double, so plain equality is enough; 10.0 times 0.3048 is
  // rounded and needs the tolerant comparison.
  EXPECT_EQ(66.0, out);
  conv->ConvertSpecial(2, 10.0, &out);
  EXPECT_DOUBLE_EQ(3.048, out);

  // The factors were copied: changing a conversion changes nothing.
  ComPtr<IUnitConversion> first;
  coll->FindUnitConversion(1, first.put());
  // Changes the object that the collection still holds. The converter goes on using 12.0, and the
  // new factor is picked up by the second load of this collection below.
  first->put_Factor(100.0);
  conv->Convert(1.0, &out);
  EXPECT_EQ(12.0, out);

  // An unknown default is refused and the old one stays.
  EXPECT_HR(E_INVALIDARG, conv->put_Default(9));
  EXPECT_EQ("Invalid conversion ID", take_error().description);
  conv->Convert(1.0, &out);
  EXPECT_EQ(12.0, out);
  ASSERT_HR(S_OK, conv->put_Default(2));
  conv->Convert(1.0, &out);
  EXPECT_EQ(0.3048, out);

  // Later calls add to and overwrite what the first loaded.
  ASSERT_HR(S_OK, conv->Initialize(conversions({{3, 2.0}}).get(), 3));
  conv->Convert(4.0, &out);
  EXPECT_EQ(8.0, out);
  // Loads IDs 1 and 2 again and makes 2 the default. ID 1 now converts by 100.0, and ID 3 from the
  // previous load keeps its factor 2.0.
  ASSERT_HR(S_OK, conv->Initialize(coll.get(), 2));
  conv->ConvertSpecial(1, 1.0, &out);
  EXPECT_EQ(100.0, out);
  conv->ConvertSpecial(3, 1.0, &out);
  EXPECT_EQ(2.0, out);
}

// A finite value whose conversion leaves the range of a double is an
// overflow with a message, by the default and by ID; infinity in gives
// infinity out.
TEST(UnitsConverter, AResultOutOfRangeIsAnOverflow) {
  auto conv = make<IUnitsConverter>(CLSID_UnitsConverter);
  ASSERT_HR(S_OK, conv->Initialize(conversions({{1, 1e300}, {2, 0.5}}).get(), 1));
  DOUBLE out = 7;
  // -1e10 times 1e300 is -1e310, beyond the largest double of about 1.8e308 in magnitude, so the
  // range check must cover negative results too. The output is cleared to 0.0.
  EXPECT_HR(DISP_E_OVERFLOW, conv->Convert(-1e10, &out));
  EXPECT_EQ(0.0, out);
  EXPECT_EQ("The converted value is out of range of a double", take_error().description);
  EXPECT_HR(DISP_E_OVERFLOW, conv->ConvertSpecial(1, 1e10, &out));
  EXPECT_EQ("The converted value is out of range of a double", take_error().description);
  // 1e8 times 1e300 is 1e308, which still fits: a large factor is no error in itself.
  ASSERT_HR(S_OK, conv->ConvertSpecial(1, 1e8, &out));
  EXPECT_EQ(1e308, out);
  // The infinite result comes from an infinite input and not from the multiplication, so it counts
  // as a success.
  ASSERT_HR(S_OK, conv->ConvertSpecial(2, std::numeric_limits<double>::infinity(), &out));
  EXPECT_EQ(std::numeric_limits<double>::infinity(), out);
}

// The call fails after the factors have been stored, so a caller cannot take failure to mean that
// nothing changed.
TEST(UnitsConverter, InitializeWithAMissingDefaultLoadsEverythingAndFails) {
  auto conv = make<IUnitsConverter>(CLSID_UnitsConverter);
  EXPECT_HR(E_INVALIDARG, conv->Initialize(conversions({{1, 12.0}, {2, 3.0}}).get(), 9));
  EXPECT_EQ("Invalid conversion ID", take_error().description);
  DOUBLE out = 0;
  ASSERT_HR(S_OK, conv->ConvertSpecial(2, 2.0, &out));
  EXPECT_EQ(6.0, out);
  // The default is still the initial one, so the value becomes 0.0 although ID 2 is loaded and
  // works.
  conv->Convert(2.0, &out);
  EXPECT_EQ(0.0, out);
}

// A collection of another make that counts one conversion but hands out
// nothing for it.
class CHollowCollection final : public ComObject<CHollowCollection, IUnitConversionsCollection> {
 public:
  HRESULT AddUnitConversion(IUnitConversion*) override { return E_NOTIMPL; }
  HRESULT get_UnitConversionCount(INT* p) override { return *p = 1, S_OK; }
  // Success with a null pointer is what the test is about: code that checks the HRESULT alone
  // would go on to use a null conversion.
  HRESULT get_UnitConversion(INT, IUnitConversion** p) override { return *p = nullptr, S_OK; }
  HRESULT FindUnitConversion(LONG, IUnitConversion** p) override { return *p = nullptr, S_OK; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
};

TEST(UnitsConverter, RefusesACollectionThatHandsOutNothing) {
  auto conv = make<IUnitsConverter>(CLSID_UnitsConverter);
  auto hollow = orvane::com::make_object<CHollowCollection>();
  // The count of 1 makes Initialize ask for a conversion, and the null it gets is reported as
  // E_POINTER.
  EXPECT_HR(E_POINTER, conv->Initialize(hollow.get(), 1));
}

// ---------------------------------------------------------------- intervals

TEST(Interval, StoresWhatItIsGivenWithoutChecks) {
  auto i = make<IInterval>(CLSID_Interval);
  // The start values of 1 differ from the expected zeros, so each getter must have written its
  // output.
  DOUBLE min = 1, max = 1;
  VARIANT_BOOL min_in = 1, max_in = 1;
  i->get_Min(&min), i->get_Max(&max), i->get_MinInclusive(&min_in), i->get_MaxInclusive(&max_in);
  EXPECT_EQ(0.0, min);
  EXPECT_EQ(0.0, max);
  EXPECT_EQ(0, min_in);
  EXPECT_EQ(0, max_in);
  // The minimum 5.0 lies above the maximum 1.0 and is accepted as given. Code that uses an
  // interval cannot assume that its bounds are in order.
  ASSERT_HR(S_OK, i->Set(5.0, VARIANT_TRUE, 1.0, VARIANT_FALSE));
  i->get_Min(&min), i->get_Max(&max), i->get_MinInclusive(&min_in), i->get_MaxInclusive(&max_in);
  EXPECT_EQ(5.0, min);
  EXPECT_EQ(1.0, max);
  EXPECT_EQ(VARIANT_TRUE, min_in);
  EXPECT_EQ(VARIANT_FALSE, max_in);
  EXPECT_HR(E_POINTER, i->get_Max(nullptr));
}

// Unlike the collections keyed by ID, this list has no uniqueness rule: the same mapping added
// twice takes positions 0 and 1.
TEST(IntervalMappings, ListsMappingsInOrderAddedAndKeepsFlagsAsPut) {
  auto list = make<IIntervalMappings>(CLSID_IntervalMappings);
  auto m = make<IMapping>(CLSID_Mapping);
  ASSERT_HR(S_OK, list->AddMapping(m.get()));
  ASSERT_HR(S_OK, list->AddMapping(m.get()));
  INT count = 0;
  list->get_MappingCount(&count);
  EXPECT_EQ(2, count);
  for (INT i : {0, 1}) {
    ComPtr<IMapping> got;
    ASSERT_HR(S_OK, list->get_Mapping(i, got.put()));
    EXPECT_EQ(m.get(), got.get());
  }
  for (INT bad : {-1, 2}) {
    ComPtr<IMapping> got = m;
    // A bad index is E_FAIL in this list, while the ID collections answer E_INVALIDARG. The check
    // below looks just for the closing line that names the method.
    EXPECT_HR(E_FAIL, list->get_Mapping(bad, got.put()));
    EXPECT_FALSE(got);
    auto e = take_error();
    EXPECT_NE(std::string::npos,
              e.description.find("\nError occurred in CIntervalMappings::get_Mapping(int, IMapping *)"));
    EXPECT_EQ(IID_IIntervalMappings, e.iid);
  }
  EXPECT_HR(E_POINTER, list->AddMapping(nullptr));

  VARIANT_BOOL flag = 0;
  // Puts 1 and not VARIANT_TRUE, which is -1. Reading 1 back shows that the flag is stored as
  // given and not normalised.
  list->put_PreserveLeadingZero(1);
  list->get_PreserveLeadingZero(&flag);
  EXPECT_EQ(1, flag);
  DOUBLE precision = 1;
  list->get_Precision(&precision);
  EXPECT_EQ(0.0, precision);
}

// ---------------------------------------------------------------- rounding rules

TEST(RoundingRule, StartsEmptyAndKeepsTheConversionOnlyWithSecondaryMappings) {
  auto rule = make<IRoundingRule>(CLSID_RoundingRule);
  LONG id = 0, units = 0;
  // Starts at 9 so that the expected 0 must come from the getter.
  INT count = 9;
  Bstr name;
  ComPtr<IUnitConversionsCollection> coll;
  rule->get_ID(&id), rule->get_Units(&units), rule->get_IntervalCount(&count), rule->get_Name(name.put());
  ASSERT_HR(S_OK, rule->get_ConversionCollectionRef(coll.put()));
  EXPECT_EQ(-1, id);
  EXPECT_EQ(-1, units);
  EXPECT_EQ(0, count);
  EXPECT_FALSE(name.is_null());
  EXPECT_EQ(0u, name.length());
  EXPECT_FALSE(coll);

  auto interval = make<IInterval>(CLSID_Interval);
  auto primary = make<IIntervalMappings>(CLSID_IntervalMappings);
  // The interval and its primary mappings are required and the secondary ones may be null. A
  // refused call leaves the interval count at 0.
  EXPECT_HR(E_POINTER, rule->AddInterval(interval.get(), nullptr, nullptr, 12));
  EXPECT_HR(E_POINTER, rule->AddInterval(nullptr, primary.get(), nullptr, 12));
  rule->get_IntervalCount(&count);
  EXPECT_EQ(0, count);

  // Without a conversion collection the conversion cannot be asked for, at
  // any index.
  ASSERT_HR(S_OK, rule->AddInterval(interval.get(), primary.get(), nullptr, 12));
  // Index 5 does not exist, yet it gives the same message as index 0, so the missing collection is
  // detected before the index is looked at.
  for (INT index : {0, 5}) {
    ComPtr<IUnitConversion> c;
    EXPECT_HR(E_FAIL, rule->get_Primary2SecondaryConversion(index, c.put()));
    EXPECT_EQ(
        "ERROR: Bad pointer refference to IUnitConversionsCollection!\n"
        "Error occurred in CRoundingRule::get_Primary2SecondaryConversion(IUnitConversion **)",
        take_error().description);
  }
  // The collection holds a conversion 12, but the entry without secondary
  // mappings kept -1.
  auto convs = conversions({{12, 12.0}});
  EXPECT_HR(E_POINTER, rule->putref_ConversionCollectionRef(nullptr));
  ASSERT_HR(S_OK, rule->putref_ConversionCollectionRef(convs.get()));
  // Starts non-null so that the null below is the rule's answer: success with no conversion.
  ComPtr<IUnitConversion> c = conversion(1);
  ASSERT_HR(S_OK, rule->get_Primary2SecondaryConversion(0, c.put()));
  EXPECT_FALSE(c);

  auto secondary = make<IIntervalMappings>(CLSID_IntervalMappings);
  // The same arguments as for entry 0 plus secondary mappings, and this time the conversion ID 12
  // is kept and found in the collection.
  ASSERT_HR(S_OK, rule->AddInterval(interval.get(), primary.get(), secondary.get(), 12));
  ASSERT_HR(S_OK, rule->get_Primary2SecondaryConversion(1, c.put()));
  EXPECT_EQ(12, id_of(c.get()));
  // Adding an interval succeeds even when the collection has no conversion 40; the gap shows as a
  // null conversion when it is asked for.
  ASSERT_HR(S_OK, rule->AddInterval(interval.get(), primary.get(), secondary.get(), 40));
  ASSERT_HR(S_OK, rule->get_Primary2SecondaryConversion(2, c.put()));
  EXPECT_FALSE(c);  // not in the collection

  ComPtr<IIntervalMappings> got;
  // Entry 0 was added without secondary mappings, which reads back as success with null. An index
  // outside the list, such as 3 with three entries, is a failure instead.
  ASSERT_HR(S_OK, rule->get_SecondaryIntervalMappings(0, got.put()));
  EXPECT_FALSE(got);
  ASSERT_HR(S_OK, rule->get_PrimaryIntervalMappings(1, got.put()));
  EXPECT_EQ(primary.get(), got.get());
  EXPECT_HR(E_FAIL, rule->get_SecondaryIntervalMappings(3, got.put()));
  EXPECT_FALSE(got);
  EXPECT_EQ(IID_IRoundingRule, take_error().iid);
  ComPtr<IInterval> got_interval;
  EXPECT_HR(E_FAIL, rule->get_Interval(-1, got_interval.put()));
  EXPECT_NE(std::string::npos, take_error().description.find("\nError occurred in CRoundingRule::get_Interval("));
}

TEST(RoundingRulesCollection, KeepsRulesInIdOrder) {
  auto coll = make<IRoundingRulesCollection>(CLSID_RoundingRulesCollection);
  // Added in descending order, so reading back ID 1 at position 0 and ID 2 at position 1 proves
  // the sorting.
  for (LONG id : {2, 1}) {
    auto rule = make<IRoundingRule>(CLSID_RoundingRule);
    rule->put_ID(id);
    ASSERT_HR(S_OK, coll->AddRoundingRule(rule.get()));
  }
  auto dup = make<IRoundingRule>(CLSID_RoundingRule);
  dup->put_ID(2);
  EXPECT_HR(E_INVALIDARG, coll->AddRoundingRule(dup.get()));
  auto e = take_error();
  EXPECT_EQ("ERROR: IRoundingRule with matching id already added.", e.description);
  EXPECT_EQ("OndrelCOM.RoundingRulesCollect.1", e.source);
  LONG count = 0;
  coll->get_Count(&count);
  EXPECT_EQ(2, count);
  for (LONG i : {0, 1}) {
    ComPtr<IRoundingRule> rule;
    ASSERT_HR(S_OK, coll->get_RoundingRule(i, rule.put()));
    LONG id = 0;
    rule->get_ID(&id);
    EXPECT_EQ(i + 1, id);
  }
  for (LONG bad : {-1, 2}) {
    ComPtr<IRoundingRule> rule;
    EXPECT_HR(E_INVALIDARG, coll->get_RoundingRule(bad, rule.put()));
    EXPECT_EQ("ERROR: Invalid index!", take_error().description);
  }
  // Starts out holding dup, so the null below shows that an unknown ID clears the output while
  // still returning S_OK.
  ComPtr<IRoundingRule> none = dup;
  ASSERT_HR(S_OK, coll->FindRoundingRule(7, none.put()));
  EXPECT_FALSE(none);
}

// ---------------------------------------------------------------- field mappings

ComPtr<IFieldToConversionMapping> field_mapping(const char16_t* source, const char16_t* destination = u"") {
  auto m = make<IFieldToConversionMapping>(CLSID_FieldToConversionMapping);
  // A null source skips the setter and leaves the name as it was created, which is null and not
  // empty. The collection test uses this for its unnamed entry.
  if (source) m->put_SourceFieldName(Bstr(source));
  m->put_DestinationFieldName(Bstr(destination));
  return m;
}

std::string destination_of(IFieldToConversionMappingCollection* coll, LONG index) {
  ComPtr<IFieldToConversionMapping> m;
  EXPECT_HR(S_OK, coll->Item(index, m.put()));
  Bstr d;
  // EXPECT_HR does not stop the function on failure, so the pointer has to be tested before it is
  // used.
  if (m) m->get_DestinationFieldName(d.put());
  return d.utf8();
}

TEST(FieldToConversionMapping, StartsWithNullNamesAndReferences) {
  auto m = make<IFieldToConversionMapping>(CLSID_FieldToConversionMapping);
  // All but the rule start out non-null, so the null results below must come from the getters.
  Bstr source = Bstr(u"x"), destination = Bstr(u"x");
  ComPtr<IUnitConversion> c = conversion(1);
  ComPtr<IRoundingRule> r;
  ASSERT_HR(S_OK, m->get_SourceFieldName(source.put()));
  m->get_DestinationFieldName(destination.put());
  m->get_UnitConversion(c.put());
  m->get_RoundingRule(r.put());
  EXPECT_TRUE(source.is_null());
  EXPECT_TRUE(destination.is_null());
  EXPECT_FALSE(c);
  EXPECT_FALSE(r);
  auto conv = conversion(4);
  m->putref_UnitConversion(conv.get());
  m->get_UnitConversion(c.put());
  EXPECT_EQ(conv.get(), c.get());
  // Null is accepted here and clears the reference, whereas putref_ConversionCollectionRef of a
  // rounding rule refuses it with E_POINTER.
  ASSERT_HR(S_OK, m->putref_UnitConversion(nullptr));
  m->get_UnitConversion(c.put());
  EXPECT_FALSE(c);
}

// Entries are sorted by source name, names may repeat, and equal names keep the order in which
// they were added. The destination names serve to tell the entries apart.
TEST(FieldToConversionMappingCollection, FiledByNameInOrderAdded) {
  auto coll = make<IFieldToConversionMappingCollection>(CLSID_FieldToConversionMappingCollection);
  ASSERT_HR(S_OK, coll->Add(field_mapping(u"Width", u"w1").get()));
  ASSERT_HR(S_OK, coll->Add(field_mapping(u"Depth", u"d").get()));
  ASSERT_HR(S_OK, coll->Add(field_mapping(u"Width", u"w2").get()));
  ASSERT_HR(S_OK, coll->Add(field_mapping(u"width", u"lower").get()));
  ASSERT_HR(S_OK, coll->Add(field_mapping(nullptr, u"unnamed").get()));
  LONG count = 0;
  coll->get_Count(&count);
  ASSERT_EQ(5, count);
  // The unnamed one is filed under the empty name, first; lower case sorts
  // before upper case.
  const char* expected[] = {"unnamed", "d", "lower", "w1", "w2"};
  // The order is not that of the raw character codes, which would put both "Width" entries before
  // "width". Depth comes ahead of both spellings, and case decides between them.
  for (LONG i = 0; i < 5; ++i) EXPECT_EQ(expected[i], destination_of(coll.get(), i));

  ComPtr<IFieldToConversionMappingCollection> found;
  // The matches come back as a collection of their own, numbered from 0, and the searched one
  // keeps its five entries.
  ASSERT_HR(S_OK, coll->FindBySourceFieldName(Bstr(u"Width"), found.put()));
  ASSERT_TRUE(found);
  found->get_Count(&count);
  ASSERT_EQ(2, count);
  EXPECT_EQ("w1", destination_of(found.get(), 0));
  EXPECT_EQ("w2", destination_of(found.get(), 1));
  coll->get_Count(&count);
  EXPECT_EQ(5, count);
  // A null name searches for the empty name and so finds the entry that was added without one.
  ASSERT_HR(S_OK, coll->FindBySourceFieldName(nullptr, found.put()));
  found->get_Count(&count);
  EXPECT_EQ(1, count);

  // The match is case-sensitive. S_FALSE is a success code, so a caller that tests with SUCCEEDED
  // must also check for the null collection.
  EXPECT_HR(S_FALSE, coll->FindBySourceFieldName(Bstr(u"WIDTH"), found.put()));
  EXPECT_FALSE(found);
  for (LONG bad : {-1, 5}) {
    ComPtr<IFieldToConversionMapping> m;
    EXPECT_HR(E_INVALIDARG, coll->Item(bad, m.put()));
    EXPECT_FALSE(m);
    auto e = take_error();
    EXPECT_EQ("ERROR: Invalid index!", e.description);
    EXPECT_EQ(IID_IFieldToConversionMappingCollection, e.iid);
  }
  EXPECT_HR(E_POINTER, coll->Add(nullptr));
}

}  // namespace
}  // namespace drav::measure
