// The geoprocessing parameter helpers: parameters made with their
// properties, lookups by exact name, and what they refuse.
#include <gtest/gtest.h>

#include <orvane/com/object.h>
#include <orvane/com/ptr.h>
#include <orvane/com/testing.h>
#include <orvane/geoprocessing/geoprocessing.h>

#include "drav/core/DRAVUtils.h"
#include "drav/utils/GPParameterHelpers.h"

namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// Tests creating geoprocessing parameters and finding them and their values by name, through the
// free functions and through the facade object. create makes COM objects in process, make uses it
// to build string parameters, and the tests put these into an array and search it. Both use
// EXPECT_HR because a fatal assertion cannot stand in a function that returns a value; a failed
// creation is recorded and the test runs on. The classes must therefore be creatable by class ID
// where the tests run.
template <typename T>
ComPtr<T> create(REFCLSID clsid) {
  ComPtr<T> p;
  EXPECT_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, T::iid, p.put_void()));
  return p;
}

// A null name is passed on as a null BSTR, and an empty value_text leaves the value as
// GPParameter_Create made it.
ComPtr<IGPParameter> make(const char* name, const char* value_text = "") {
  auto type = create<IGPDataType>(CLSID_GPStringType);
  ComPtr<IGPParameter> p;
  EXPECT_HR(S_OK, drav::helpers::GPParameter_Create(name ? Bstr(name).detach() : nullptr, Bstr("Shown"),
                                                 halvexGPParameterDirectionInput, halvexGPParameterTypeOptional,
                                                 type.get(), VARIANT_TRUE, p.put()));
  if (*value_text) {
    ComPtr<IGPValue> v;
    p->get_Value(v.put());
    // The text is set on the object get_Value gave, with no put back into the parameter. The
    // lookups below find it again, so they rely on that being the parameter's own value.
    v->SetAsText(Bstr(value_text));
  }
  return p;
}

std::string name_of(IGPParameter* p) {
  Bstr n;
  p->get_Name(n.put());
  return n.utf8();
}

TEST(GPParameterHelpers, CreateSetsEveryPropertyAndTheTypesEmptyValue) {
  auto type = create<IGPDataType>(CLSID_GPStringType);
  ComPtr<IGPParameter> p;
  ASSERT_HR(S_OK, drav::helpers::GPParameter_Create(Bstr("Altitude"), Bstr("Altitude shown"),
                                                 halvexGPParameterDirectionOutput, halvexGPParameterTypeOptional,
                                                 type.get(), VARIANT_FALSE, p.put()));
  Bstr shown;
  p->get_DisplayName(shown.put());
  halvexGPParameterDirection direction{};
  halvexGPParameterType kind{};
  // Starts as the opposite of the expected result, so a getter that writes nothing fails the test.
  // The flag for IsEmpty below does the same.
  VARIANT_BOOL enabled = VARIANT_TRUE;
  p->get_Direction(&direction);
  p->get_ParameterType(&kind);
  p->get_Enabled(&enabled);
  EXPECT_EQ(name_of(p.get()), "Altitude");
  EXPECT_EQ(shown.utf8(), "Altitude shown");
  EXPECT_EQ(direction, halvexGPParameterDirectionOutput);
  EXPECT_EQ(kind, halvexGPParameterTypeOptional);
  EXPECT_EQ(enabled, VARIANT_FALSE);
  ComPtr<IGPValue> value;
  // The test puts no value itself, so whatever comes back was made by GPParameter_Create from the
  // data type.
  ASSERT_HR(S_OK, p->get_Value(value.put()));
  ASSERT_TRUE(value);
  VARIANT_BOOL empty = VARIANT_FALSE;
  value->IsEmpty(&empty);
  EXPECT_EQ(empty, VARIANT_TRUE);
}

TEST(GPParameterHelpers, LookupsFindTheFirstExactName) {
  auto list = create<IArray>(CLSID_Array);
  // Two parameters share a name but not a value, which shows whether the first or the last match
  // is returned.
  list->Add(make("Date", "first").get());
  list->Add(make("Date", "second").get());
  list->Add(make(nullptr).get());

  // The case "date" differs in letter case and "Dat" is a mere prefix, so both must miss. A null
  // and an empty name must both find the third parameter, whose name is null and whose value text
  // is empty.
  const struct {
    const char* name;  // nullptr: a null BSTR
    const char* value;  // expected value text, nullptr: no match
  } cases[] = {{"Date", "first"}, {"date", nullptr}, {"Dat", nullptr}, {nullptr, ""}, {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    Bstr name = c.name ? Bstr(c.name) : Bstr();
    ComPtr<IGPParameter> p;
    // A miss is S_OK with a null pointer, so the result code does not tell found from not found;
    // the pointer checks below do.
    ASSERT_HR(S_OK, drav::helpers::GPParameter_GetByName(list.get(), name.get(), p.put()));
    ComPtr<IGPValue> v;
    ASSERT_HR(S_OK, drav::helpers::GPValue_GetByName(list.get(), name.get(), v.put()));
    EXPECT_EQ(bool(p), c.value != nullptr);
    EXPECT_EQ(bool(v), c.value != nullptr);
    if (v) {
      Bstr text;
      v->GetAsText(text.put());
      EXPECT_EQ(text.utf8(), c.value);
    }
  }
}

TEST(GPParameterHelpers, ElementsThatAreNotParametersAndNullListsFail) {
  auto list = create<IArray>(CLSID_Array);
  // Stands before the matching parameter, so the search meets it first and must fail instead of
  // passing over it to "Date".
  list->Add(create<IGPMessages>(CLSID_GPMessages).get());  // not a parameter
  list->Add(make("Date").get());
  ComPtr<IGPParameter> p;
  EXPECT_HR(static_cast<HRESULT>(0x80040200), drav::helpers::GPParameter_GetByName(list.get(), Bstr("Date"), p.put()));
  // Read straight after the call it belongs to, because a later error would replace the
  // description.
  EXPECT_EQ(orvane::com::to_utf8(orvane::com::current_error_description()), "Unknown Error");
  ComPtr<IGPValue> v;
  EXPECT_HR(static_cast<HRESULT>(0x80040200), drav::helpers::GPValue_GetByName(list.get(), Bstr("Date"), v.put()));
  // A null list is refused with a different code and text than a foreign element in the list.
  EXPECT_HR(E_FAIL, drav::helpers::GPParameter_GetByName(nullptr, Bstr("Date"), p.put()));
  EXPECT_EQ(orvane::com::to_utf8(orvane::com::current_error_description()), "Unhandled Exception");
  EXPECT_HR(E_FAIL, drav::helpers::GPParameter_Create(Bstr("x"), Bstr("x"), halvexGPParameterDirectionInput,
                                                    halvexGPParameterTypeRequired, nullptr, VARIANT_TRUE, p.put()));
  auto empty = create<IArray>(CLSID_Array);
  // An empty list is no error, unlike a null one: the answer is S_OK and a null value.
  EXPECT_HR(S_OK, drav::helpers::GPValue_GetByName(empty.get(), Bstr("Date"), v.put()));
  EXPECT_FALSE(v);
}

TEST(GPParameterHelpers, TheFacadeObjectOffersThem) {
  ComPtr<IDRAVUtils> facade;
  // The facade comes straight from its creator function, without a lookup by class ID.
  ASSERT_HR(S_OK, drav::core::CreateDRAVUtils(nullptr, IID_IDRAVUtils, facade.put_void()));
  auto list = create<IArray>(CLSID_Array);
  list->Add(make("Date", "7/2/2007").get());
  ComPtr<IGPParameter> p;
  ASSERT_HR(S_OK, facade->GPParameter_GetByName(list.get(), Bstr("Date"), p.put()));
  EXPECT_EQ(name_of(p.get()), "Date");
  ComPtr<IGPValue> v;
  ASSERT_HR(S_OK, facade->GPValue_GetByName(list.get(), Bstr("Date"), v.put()));
  Bstr text;
  v->GetAsText(text.put());
  EXPECT_EQ(text.utf8(), "7/2/2007");
  auto type = create<IGPDataType>(CLSID_GPStringType);
  ComPtr<IGPParameter> made;
  EXPECT_HR(S_OK, facade->GPParameter_Create(Bstr("x"), Bstr("x"), halvexGPParameterDirectionInput,
                                            halvexGPParameterTypeRequired, type.get(), VARIANT_TRUE, made.put()));
  // Through the facade a null list gives E_FAIL too, as it does from the free function.
  EXPECT_HR(E_FAIL, facade->GPParameter_GetByName(nullptr, Bstr("x"), p.put()));
}

}  // namespace
