// Tests of rounding: the rounded value's parts and texts, the units rounder
// with one unit (quarters) and two units (feet and inches), its domain
// errors and initialisation failures, the array operations, and the
// rounders collection.
#include <cstdint>

#include "units_test_support.h"

namespace drav::measure {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using testing::make;
using testing::take_error;

// ---------------------------------------------------------------- rounded value

struct Parts {
  INT integer;
  INT fractional;
  std::string integer_text, fractional_text, value_text;
  double value;
};

Parts parts_of(IRoundedValue* v) {
  Parts p{};
  Bstr i, f, s;
  v->get_Integer(&p.integer);
  v->get_Fractional(&p.fractional);
  v->get_IntegerString(i.put());
  v->get_FractionalString(f.put());
  v->get_ValueString(s.put());
  v->get_Value(&p.value);
  EXPECT_FALSE(i.is_null());
  EXPECT_FALSE(f.is_null());
  p.integer_text = i.utf8(), p.fractional_text = f.utf8(), p.value_text = s.utf8();
  return p;
}

struct ValueCase {
  double value;
  INT digits;
  bool leading_zero, trailing_zeros;
  Parts expected;
};

TEST(RoundedValue, SplitsAndWritesValues) {
  const ValueCase cases[] = {
      {3.25, 2, false, false, {3, 25, "3", "25", "3.25", 3.25}},
      {3.5, 2, false, false, {3, 50, "3", "5", "3.5", 3.5}},
      {3.5, 2, false, true, {3, 50, "3", "50", "3.50", 3.5}},
      // No carry: the fraction rounds up to 100 hundredths.
      {2.999, 2, false, false, {2, 100, "2", "1", "2.1", 3.0}},
      {0.001, 2, false, false, {0, 0, "", "", "", 0.0}},
      {0.001, 2, true, false, {0, 0, "0", "", "0", 0.0}},
      {0.001, 2, true, true, {0, 0, "0", "00", "0.00", 0.0}},
      {-0.5, 2, false, false, {0, -50, "-", "5", "-.5", -0.5}},
      {-0.5, 2, true, false, {0, -50, "-0", "5", "-0.5", -0.5}},
      {-12.25, 2, false, false, {-12, -25, "-12", "25", "-12.25", -12.25}},
      {5.0, 3, false, true, {5, 0, "5", "000", "5.000", 5.0}},
      {0.05, 2, false, false, {0, 5, "", "05", ".05", 0.05}},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.value << " digits " << c.digits << " lz " << c.leading_zero << " tz "
                                    << c.trailing_zeros);
    auto v = make<IRoundedValue>(CLSID_RoundedValue);
    v->put_DigitsOfPrecision(c.digits);
    v->put_PreserveLeadingZero(c.leading_zero ? VARIANT_TRUE : VARIANT_FALSE);
    v->put_PreserveTrailingZeros(c.trailing_zeros ? VARIANT_TRUE : VARIANT_FALSE);
    ASSERT_HR(S_OK, v->SetValue(c.value, 7));
    const Parts p = parts_of(v.get());
    EXPECT_EQ(c.expected.integer, p.integer);
    EXPECT_EQ(c.expected.fractional, p.fractional);
    EXPECT_EQ(c.expected.integer_text, p.integer_text);
    EXPECT_EQ(c.expected.fractional_text, p.fractional_text);
    EXPECT_EQ(c.expected.value_text, p.value_text);
    EXPECT_DOUBLE_EQ(c.expected.value, p.value);
    LONG iu = 0, fu = 0;
    v->get_IntegerUnits(&iu), v->get_FractionalUnits(&fu);
    EXPECT_EQ(7, iu);
    EXPECT_EQ(7, fu);
  }
}

TEST(RoundedValue, NewAndPartWiseValues) {
  auto v = make<IRoundedValue>(CLSID_RoundedValue);
  const Parts fresh = parts_of(v.get());
  EXPECT_EQ(0.0, fresh.value);
  EXPECT_EQ("", fresh.integer_text);
  EXPECT_EQ("", fresh.fractional_text);
  LONG units = 0;
  v->get_IntegerUnits(&units);
  EXPECT_EQ(-1, units);

  // Parts of two units, and the delimiter written also before an empty
  // fractional text.
  v->put_DigitsOfPrecision(2);
  v->SetInteger(5, 1);
  v->SetFractional(0, 2);
  Bstr text;
  ASSERT_HR(S_OK, v->GetDelimitedValueString(Bstr(u" ft "), text.put()));
  EXPECT_EQ("5 ft ", text.utf8());
  v->put_PreserveTrailingZeros(VARIANT_TRUE);
  v->GetDelimitedValueString(Bstr(u" ft "), text.put());
  EXPECT_EQ("5 ft 00", text.utf8());
  LONG iu = 0, fu = 0;
  v->get_IntegerUnits(&iu), v->get_FractionalUnits(&fu);
  EXPECT_EQ(1, iu);
  EXPECT_EQ(2, fu);
  EXPECT_HR(E_POINTER, v->GetDelimitedValueString(Bstr(u"x"), nullptr));
  EXPECT_HR(E_POINTER, v->get_ValueString(nullptr));

  // Values whose parts do not fit 32 bits saturate rather than wrap.
  v->put_DigitsOfPrecision(2);
  v->SetValue(1e12, 1);
  INT whole = 0;
  v->get_Integer(&whole);
  EXPECT_EQ(INT32_MAX, whole);
}

// ---------------------------------------------------------------- rule building

struct Bound {
  double min, max;
  bool min_in, max_in;
  double map_to;
};

ComPtr<IIntervalMappings> mappings(double precision, std::initializer_list<Bound> bounds) {
  auto list = make<IIntervalMappings>(CLSID_IntervalMappings);
  list->put_Precision(precision);
  for (const Bound& b : bounds) {
    auto m = make<IMapping>(CLSID_Mapping);
    m->Set(b.min, b.min_in ? VARIANT_TRUE : VARIANT_FALSE, b.max, b.max_in ? VARIANT_TRUE : VARIANT_FALSE);
    m->put_MapTo(b.map_to);
    list->AddMapping(m.get());
  }
  return list;
}

ComPtr<IInterval> interval(double min, double max, bool max_in = true, bool min_in = true) {
  auto i = make<IInterval>(CLSID_Interval);
  i->Set(min, min_in ? VARIANT_TRUE : VARIANT_FALSE, max, max_in ? VARIANT_TRUE : VARIANT_FALSE);
  return i;
}

ComPtr<IUnitConversionsCollection> feet_to_inches() {
  auto coll = make<IUnitConversionsCollection>(CLSID_UnitConversionsCollection);
  auto c = make<IUnitConversion>(CLSID_UnitConversion);
  c->put_ID(10), c->put_From(1), c->put_To(2), c->put_Factor(12.0);
  coll->AddUnitConversion(c.get());
  return coll;
}

ComPtr<IRoundingRule> rule(LONG units, bool with_conversions = true) {
  auto r = make<IRoundingRule>(CLSID_RoundingRule);
  r->put_Units(units);
  if (with_conversions) r->putref_ConversionCollectionRef(feet_to_inches().get());
  return r;
}

// Quarters of a unit over [0, 100].
ComPtr<IIntervalMappings> quarters() {
  return mappings(0.25, {{0, 0.125, true, false, 0},
                         {0.125, 0.375, true, false, 0.25},
                         {0.375, 0.625, true, false, 0.5},
                         {0.625, 0.875, true, false, 0.75},
                         {0.875, 1, true, false, 1}});
}

// Feet (1) and whole inches (2), the last half inch carried into the next foot.
ComPtr<IRoundingRule> feet_and_inches() {
  auto r = rule(1);
  r->AddInterval(interval(-1000, 1000).get(),
                 mappings(1, {{0, 11.5 / 12, true, false, 0}, {11.5 / 12, 1, true, true, 1}}).get(),
                 mappings(1, {{0, 0.5, true, false, 0}, {0.5, 1, true, false, 1}}).get(), 10);
  return r;
}

ComPtr<IUnitsRounder> rounder_for(IRoundingRule* r) {
  auto rounder = make<IUnitsRounder>(CLSID_UnitsRounder);
  EXPECT_HR(S_OK, rounder->Initialize(r));
  return rounder;
}

std::string round_text(IUnitsRounder* rounder, double x) {
  ComPtr<IRoundedValue> v;
  HRESULT hr = rounder->Round(x, v.put());
  if (FAILED(hr)) return orvane::com::hresult_name(hr) + ": " + take_error().description;
  Bstr text;
  v->get_ValueString(text.put());
  return text.utf8();
}

// ---------------------------------------------------------------- rounder

TEST(UnitsRounder, RoundsToQuarters) {
  auto r = rule(1);
  r->AddInterval(interval(0, 100).get(), quarters().get(), nullptr, -1);
  auto rounder = rounder_for(r.get());
  const std::pair<double, const char*> cases[] = {
      {3.37, "3.25"}, {3.125, "3.25"}, {3.9, "4"}, {3.124, "3"}, {0.0, ""}, {99.99, "100"}, {100.0, "100"},
  };
  for (auto [x, text] : cases) EXPECT_EQ(text, round_text(rounder.get(), x)) << x;

  ComPtr<IRoundedValue> v;
  ASSERT_HR(S_OK, rounder->Round(3.37, v.put()));
  INT whole = 0, fraction = 0;
  LONG units = 0;
  v->get_Integer(&whole), v->get_Fractional(&fraction), v->get_FractionalUnits(&units);
  EXPECT_EQ(3, whole);
  EXPECT_EQ(25, fraction);
  EXPECT_EQ(1, units);

  // Outside the rule's interval.
  EXPECT_EQ("E_UNEXPECTED: ERROR: Value fell outside of rounding rule domain.", round_text(rounder.get(), 100.5));
  EXPECT_EQ("E_UNEXPECTED: ERROR: Value fell outside of rounding rule domain.", round_text(rounder.get(), -0.1));
}

TEST(UnitsRounder, MaximumExclusiveAndFirstIntervalWins) {
  auto r = rule(1);
  r->AddInterval(interval(0, 100, false).get(), quarters().get(), nullptr, -1);
  // Overlaps the first; integers only.
  r->AddInterval(interval(50, 200).get(), mappings(1, {{0, 0.5, true, false, 0}, {0.5, 1, true, false, 1}}).get(),
                 nullptr, -1);
  auto rounder = rounder_for(r.get());
  EXPECT_EQ("60.25", round_text(rounder.get(), 60.3));
  EXPECT_EQ("100", round_text(rounder.get(), 100.0));  // from the second interval
  EXPECT_EQ("150", round_text(rounder.get(), 150.3));

  auto only = rule(1);
  only->AddInterval(interval(0, 100, false).get(), quarters().get(), nullptr, -1);
  EXPECT_EQ("E_UNEXPECTED: ERROR: Value fell outside of rounding rule domain.",
            round_text(rounder_for(only.get()).get(), 100.0));
}

TEST(UnitsRounder, RoundsFeetAndInches) {
  auto rounder = rounder_for(feet_and_inches().get());
  struct Case {
    double x;
    INT feet, inches;
    const char* text;
  };
  const Case cases[] = {
      {5.5, 5, 6, "5.6"},    // 6.0 inches
      {5.97, 6, 0, "6"},     // the carry entry: the next foot
      {5.04, 5, 0, "5"},     // 0.48 inches round down
      {5.0417, 5, 1, "5.1"}, // 0.5004 inches round up
      {0.9, 0, 11, ".11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    ComPtr<IRoundedValue> v;
    ASSERT_HR(S_OK, rounder->Round(c.x, v.put()));
    INT feet = -1, inches = -1;
    LONG feet_units = 0, inch_units = 0;
    Bstr text;
    v->get_Integer(&feet), v->get_Fractional(&inches), v->get_ValueString(text.put());
    v->get_IntegerUnits(&feet_units), v->get_FractionalUnits(&inch_units);
    EXPECT_EQ(c.feet, feet);
    EXPECT_EQ(c.inches, inches);
    EXPECT_EQ(c.text, text.utf8());
    EXPECT_EQ(1, feet_units);
    EXPECT_EQ(2, inch_units);
  }
  // The entries cover only non-negative remainders.
  EXPECT_EQ("E_UNEXPECTED: ERROR: Value to be rounded fell outside domain of mapping.",
            round_text(rounder.get(), -0.5));
}

TEST(UnitsRounder, NegativeValuesCarryAtTheLowestEntry) {
  auto r = rule(1);
  r->AddInterval(interval(-10, 0).get(),
                 mappings(1, {{-1, -11.5 / 12, true, true, -1}, {-11.5 / 12, 0, false, true, 0}}).get(),
                 mappings(1, {{-1, -0.5, false, true, -1}, {-0.5, 0, false, true, 0}}).get(), 10);
  auto rounder = rounder_for(r.get());
  ComPtr<IRoundedValue> v;
  ASSERT_HR(S_OK, rounder->Round(-5.5, v.put()));
  INT feet = 0, inches = 0;
  v->get_Integer(&feet), v->get_Fractional(&inches);
  EXPECT_EQ(-5, feet);
  EXPECT_EQ(-6, inches);
  ASSERT_HR(S_OK, rounder->Round(-5.97, v.put()));
  v->get_Integer(&feet), v->get_Fractional(&inches);
  EXPECT_EQ(-6, feet);
  EXPECT_EQ(0, inches);
}

// Catch-all bounds far beyond the table's decade: their millionths do not
// fit 32 bits and must still compare as the numbers they are.
TEST(UnitsRounder, LargeMappingBoundsCompareWithoutOverflow) {
  auto r = rule(1);
  r->AddInterval(interval(-1e6, 1e6).get(),
                 mappings(1, {{-5000, 0, true, false, 0}, {0, 0.5, true, false, 0}, {0.5, 5000, true, true, 1}})
                     .get(),
                 nullptr, -1);
  auto rounder = rounder_for(r.get());
  EXPECT_EQ("3", round_text(rounder.get(), 3.4));
  EXPECT_EQ("4", round_text(rounder.get(), 3.6));
  EXPECT_EQ("-3", round_text(rounder.get(), -3.4));
}

TEST(UnitsRounder, DigitsAndDecadeFollowThePrecision) {
  struct Case {
    double precision;
    double max;
    double x;
    const char* text;
  };
  // Each table has one entry [0, max) that maps the remainder away.
  const Case cases[] = {
      {0.125, 1, 2.3, "2"},        // digits 3, decade 1
      {0.05, 1, 2.34, "2.3"},      // digits 2, decade 10: the whole part is 2.3
      {0.001, 1, 2.3456, "2.345"},  // digits 3, decade 1000
      {5, 10, 23.0, "20"},         // digits 1, decade 0.1: the whole part is 20
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.precision);
    auto r = rule(1);
    r->AddInterval(interval(0, 100).get(), mappings(c.precision, {{0, c.max, true, false, 0}}).get(), nullptr, -1);
    EXPECT_EQ(c.text, round_text(rounder_for(r.get()).get(), c.x));
  }
}

TEST(UnitsRounder, InitializeFailures) {
  auto rounder = make<IUnitsRounder>(CLSID_UnitsRounder);
  EXPECT_HR(E_POINTER, rounder->Initialize(nullptr));
  EXPECT_EQ("E_UNEXPECTED: ERROR: Value fell outside of rounding rule domain.", round_text(rounder.get(), 1.0));

  // Without a conversion collection, also without secondary mappings: the
  // rule's own description.
  auto bare = rule(1, false);
  bare->AddInterval(interval(0, 1).get(), quarters().get(), nullptr, -1);
  EXPECT_HR(E_FAIL, rounder->Initialize(bare.get()));
  auto e = take_error();
  EXPECT_EQ(
      "ERROR: Bad pointer refference to IUnitConversionsCollection!\n"
      "Error occurred in CRoundingRule::get_Primary2SecondaryConversion(IUnitConversion **)",
      e.description);
  EXPECT_EQ("OndrelCOM.UnitsRounder.1", e.source);
  EXPECT_EQ(IID_IUnitsRounder, e.iid);

  // Secondary mappings whose conversion is not in the collection, and a rule
  // without units: no result units.
  auto missing = rule(1);
  missing->AddInterval(interval(0, 1).get(), quarters().get(), quarters().get(), 77);
  auto unitless = rule(-1);
  unitless->AddInterval(interval(0, 1).get(), quarters().get(), nullptr, -1);
  for (auto* r : {missing.get(), unitless.get()}) {
    EXPECT_HR(E_FAIL, make<IUnitsRounder>(CLSID_UnitsRounder)->Initialize(r));
    EXPECT_EQ("ERROR: Mismatching units detected from rounding rule.", take_error().description);
  }

  // A conversion to the rule's own units: rounded as one unit, the
  // secondary mappings ignored.
  auto same = rule(2);
  same->AddInterval(interval(0, 10).get(), quarters().get(), mappings(1, {}).get(), 10);
  EXPECT_EQ("3.25", round_text(rounder_for(same.get()).get(), 3.3));
}

// An interval whose lower bound cannot be read; it says why.
class CLockedInterval final : public orvane::com::ComObject<CLockedInterval, IInterval, ISupportErrorInfo> {
 public:
  HRESULT get_Min(DOUBLE*) override {
    return orvane::com::report_error(E_ACCESSDENIED, "the bound is locked", "Test", IID_IInterval);
  }
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == IID_IInterval ? S_OK : S_FALSE; }
  HRESULT put_Min(DOUBLE) override { return S_OK; }
  HRESULT get_MinInclusive(VARIANT_BOOL* p) override { return *p = VARIANT_TRUE, S_OK; }
  HRESULT put_MinInclusive(VARIANT_BOOL) override { return S_OK; }
  HRESULT get_Max(DOUBLE* p) override { return *p = 1.0, S_OK; }
  HRESULT put_Max(DOUBLE) override { return S_OK; }
  HRESULT get_MaxInclusive(VARIANT_BOOL* p) override { return *p = VARIANT_TRUE, S_OK; }
  HRESULT put_MaxInclusive(VARIANT_BOOL) override { return S_OK; }
  HRESULT Set(DOUBLE, VARIANT_BOOL, DOUBLE, VARIANT_BOOL) override { return S_OK; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
};

TEST(UnitsRounder, InitializeReportsAnUnreadablePartWithItsOwnText) {
  auto r = rule(1);
  auto locked = orvane::com::make_object<CLockedInterval>();
  ASSERT_HR(S_OK, r->AddInterval(locked.get(), quarters().get(), nullptr, -1));
  EXPECT_HR(E_FAIL, make<IUnitsRounder>(CLSID_UnitsRounder)->Initialize(r.get()));
  auto e = take_error();
  EXPECT_EQ("ERROR: the bound is locked\nError occurred in CUnitsRounder::Initialize(IRoundingRule *)", e.description);
  EXPECT_EQ(IID_IUnitsRounder, e.iid);
}

TEST(UnitsRounder, InitializeAppendsAndKeepsItsOwnCopy) {
  auto first = rule(1);
  auto first_interval = interval(0, 10);
  first->AddInterval(first_interval.get(), quarters().get(), nullptr, -1);
  auto rounder = rounder_for(first.get());
  auto second = rule(1);
  second->AddInterval(interval(0, 100).get(), mappings(1, {{0, 1, true, false, 0}}).get(), nullptr, -1);
  ASSERT_HR(S_OK, rounder->Initialize(second.get()));
  EXPECT_EQ("3.25", round_text(rounder.get(), 3.3));  // the first rule's interval comes first
  EXPECT_EQ("50", round_text(rounder.get(), 50.7));
  // Changing the rule's objects does not change the rounder.
  first_interval->put_Max(1.0);
  EXPECT_EQ("3.25", round_text(rounder.get(), 3.3));
}

// ---------------------------------------------------------------- arrays

TEST(UnitsRounder, RoundsArrays) {
  auto rounder = rounder_for(feet_and_inches().get());
  SAFEARRAY* values = testing::doubles({5.5, 5.97});
  SAFEARRAY *whole = nullptr, *fraction = nullptr;
  ASSERT_HR(S_OK, rounder->RoundArrayForValuePairs(&values, &whole, &fraction));
  EXPECT_EQ((std::vector<LONG>{5, 6}), testing::integers_of(whole));
  EXPECT_EQ((std::vector<LONG>{6, 0}), testing::integers_of(fraction));
  ASSERT_HR(S_OK, rounder->RoundArrayForUnitPairs(&values, &whole, &fraction));
  EXPECT_EQ((std::vector<LONG>{1, 1}), testing::integers_of(whole));
  EXPECT_EQ((std::vector<LONG>{2, 2}), testing::integers_of(fraction));
  ASSERT_HR(S_OK, rounder->RoundArrayForStringPairs(&values, &whole, &fraction));
  EXPECT_EQ((std::vector<std::string>{"5", "6"}), testing::strings_of(whole));
  EXPECT_EQ((std::vector<std::string>{"6", ""}), testing::strings_of(fraction));
  SAFEARRAY* texts = nullptr;
  ASSERT_HR(S_OK, rounder->RoundArrayForValueStrings(&values, &texts));
  EXPECT_EQ((std::vector<std::string>{"5.6", "6"}), testing::strings_of(texts));
  ASSERT_HR(S_OK, rounder->RoundArrayForDelimitedValueStrings(&values, Bstr(u"'"), &texts));
  EXPECT_EQ((std::vector<std::string>{"5'6", "6'"}), testing::strings_of(texts));
  SafeArrayDestroy(values);
}

TEST(UnitsRounder, ArrayArgumentsAndFailures) {
  auto rounder = rounder_for(feet_and_inches().get());
  // Outputs hold whatever the caller's variables held: they are set, never
  // freed (freeing this one would crash).
  SAFEARRAY* const garbage = reinterpret_cast<SAFEARRAY*>(std::uintptr_t{0x10});
  SAFEARRAY *whole = garbage, *fraction = garbage;

  SAFEARRAY* from_one = testing::doubles({1.0}, 1);
  EXPECT_HR(E_INVALIDARG, rounder->RoundArrayForValuePairs(&from_one, &whole, &fraction));
  EXPECT_EQ(nullptr, whole);
  EXPECT_EQ(nullptr, fraction);
  SafeArrayDestroy(from_one);
  SAFEARRAY* strings = SafeArrayCreateVector(VT_BSTR, 0, 1);
  EXPECT_HR(E_INVALIDARG, rounder->RoundArrayForValueStrings(&strings, &whole));
  SafeArrayDestroy(strings);

  whole = garbage;
  EXPECT_HR(E_POINTER, rounder->RoundArrayForValueStrings(nullptr, &whole));
  EXPECT_EQ(nullptr, whole);
  SAFEARRAY* values = testing::doubles({1.0});
  fraction = garbage;
  EXPECT_HR(E_POINTER, rounder->RoundArrayForValuePairs(&values, nullptr, &fraction));
  EXPECT_EQ(nullptr, fraction);
  SafeArrayDestroy(values);

  SAFEARRAY* empty = testing::doubles({});
  ASSERT_HR(S_OK, rounder->RoundArrayForStringPairs(&empty, &whole, &fraction));
  EXPECT_TRUE(testing::strings_of(whole).empty());
  EXPECT_TRUE(testing::strings_of(fraction).empty());
  SafeArrayDestroy(empty);

  // A value outside the rule: the call fails with Round's result and hands
  // out nothing.
  SAFEARRAY* some_bad = testing::doubles({1.0, 2000.0});
  whole = garbage;
  EXPECT_HR(E_UNEXPECTED, rounder->RoundArrayForValueStrings(&some_bad, &whole));
  EXPECT_EQ(nullptr, whole);
  EXPECT_EQ("ERROR: Value fell outside of rounding rule domain.", take_error().description);
  SafeArrayDestroy(some_bad);
}

// ---------------------------------------------------------------- rounders collection

TEST(UnitsRounderCollection, KeepsRoundersUnderCallerIds) {
  auto coll = make<IUnitsRounderCollection>(CLSID_UnitsRounderCollection);
  auto a = make<IUnitsRounder>(CLSID_UnitsRounder), b = make<IUnitsRounder>(CLSID_UnitsRounder);
  ASSERT_HR(S_OK, coll->Add(4, a.get()));
  ASSERT_HR(S_OK, coll->Add(2, b.get()));
  EXPECT_HR(E_INVALIDARG, coll->Add(4, b.get()));
  auto e = take_error();
  EXPECT_EQ("A unit rounder with the specified ID has already been added.", e.description);
  EXPECT_EQ("OndrelCOM.UnitsRounderCollecti.1", e.source);
  EXPECT_HR(E_POINTER, coll->Add(5, nullptr));
  LONG count = 0;
  coll->get_Count(&count);
  EXPECT_EQ(2, count);

  LONG id = 0;
  ComPtr<IUnitsRounder> got;
  ASSERT_HR(S_OK, coll->GetRounder(0, &id, got.put()));
  EXPECT_EQ(2, id);
  EXPECT_EQ(b.get(), got.get());
  testing::clear_error();
  for (LONG bad : {-1, 2}) {
    EXPECT_HR(E_INVALIDARG, coll->GetRounder(bad, &id, got.put()));
    EXPECT_EQ(-1, id);
    EXPECT_FALSE(got);
  }
  EXPECT_EQ("", take_error().description);  // no error information of its own
  EXPECT_HR(E_POINTER, coll->GetRounder(0, nullptr, got.put()));
  EXPECT_HR(S_FALSE, coll->FindRounder(3, got.put()));
  EXPECT_FALSE(got);
  ASSERT_HR(S_OK, coll->FindRounder(4, got.put()));
  EXPECT_EQ(a.get(), got.get());
}

}  // namespace
}  // namespace drav::measure
