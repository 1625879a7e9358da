// A script-style client: it creates the unit conversion and rounding
// classes of the registered components library by ProgID and reaches them
// only through IDispatch, by member name (GetIDsOfNames, Invoke), as a
// late-bound script does; what it gets must be what the vtable gives.
#include <gtest/gtest.h>

#include <drav/testing/private_folder.h>

#include <string>
#include <vector>

#include <Ondrel/measure.h>
#include <orvane/com/activation.h>
#include <orvane/com/ptr.h>
#include <orvane/com/testing.h>

namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;

// One late-bound object: members by name, arguments left to right.
class Script {
 public:
  explicit Script(IUnknown* object) {
    if (object) object->QueryInterface(IID_IDispatch, dispatch_.put_void());
    EXPECT_TRUE(dispatch_);
  }
  // By ProgID, as CreateObject does.
  explicit Script(const char16_t* progid) {
    CLSID clsid{};
    EXPECT_HR(S_OK, CLSIDFromProgID(progid, &clsid));
    EXPECT_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, dispatch_.put_void()));
  }

  HRESULT invoke(const char16_t* name, WORD flags, std::vector<Variant> args, Variant* result = nullptr) {
    DISPID id = 0;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    HRESULT hr = dispatch_->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    std::vector<VARIANT> rg;
    for (auto it = args.rbegin(); it != args.rend(); ++it) rg.push_back(*it->get());
    DISPID named = DISPID_PROPERTYPUT;
    const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    DISPPARAMS params{rg.data(), put ? &named : nullptr, static_cast<UINT>(rg.size()), put ? 1u : 0u};
    EXCEPINFO info{};
    UINT arg_error = 0;
    Variant ignored;
    hr = dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result ? result->put() : ignored.put(),
                           &info, &arg_error);
    exception_ = Bstr::attach(info.bstrDescription).utf8();
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrHelpFile);
    return hr;
  }

  Variant call(const char16_t* name, std::vector<Variant> args = {}) {
    Variant r;
    EXPECT_HR(S_OK, invoke(name, DISPATCH_METHOD, std::move(args), &r)) << orvane::com::to_utf8(name);
    return r;
  }
  Variant get(const char16_t* name, std::vector<Variant> args = {}) {
    Variant r;
    EXPECT_HR(S_OK, invoke(name, DISPATCH_PROPERTYGET, std::move(args), &r)) << orvane::com::to_utf8(name);
    return r;
  }
  void put(const char16_t* name, Variant value) {
    EXPECT_HR(S_OK, invoke(name, DISPATCH_PROPERTYPUT, {std::move(value)})) << orvane::com::to_utf8(name);
  }
  void putref(const char16_t* name, IDispatch* value) {
    EXPECT_HR(S_OK, invoke(name, DISPATCH_PROPERTYPUTREF, {object(value)})) << orvane::com::to_utf8(name);
  }

  IDispatch* get() const { return dispatch_.get(); }
  const std::string& exception() const { return exception_; }

  static Variant object(IDispatch* d) {
    Variant v;
    v.put()->vt = VT_DISPATCH;
    v.get()->pdispVal = d;
    if (d) d->AddRef();
    return v;
  }

 private:
  ComPtr<IDispatch> dispatch_;
  std::string exception_;
};

Variant boolean(bool b) { return Variant(b); }

class ScriptClient : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    // The components, and the type library their IDispatch is served from.
    ASSERT_HR_OK(orvane::com::register_server(ONDREL_OLB_PATH));
    ASSERT_HR_OK(orvane::com::register_server(ONDREL_COM_PATH));
  }
  void TearDown() override { CoUninitialize(); }
  drav::testing::PrivateFolder folder_{"drav-units-dispatch"};
};

TEST_F(ScriptClient, ConvertsThroughNamedMembers) {
  Script collection(u"OndrelCOM.UnitConversionsCollection");
  for (auto [id, factor] : {std::pair{1, 12.0}, std::pair{2, 0.3048}}) {
    Script conversion(u"OndrelCOM.UnitConversion");
    conversion.put(u"ID", Variant(LONG{id}));
    conversion.put(u"from", Variant(LONG{1}));  // names are found without regard to case
    conversion.put(u"To", Variant(LONG{2}));
    conversion.put(u"Factor", Variant(factor));
    conversion.put(u"Name", Variant("feet"));
    collection.call(u"AddUnitConversion", {Script::object(conversion.get())});
  }
  EXPECT_EQ(2, collection.get(u"UnitConversionCount")->lVal);
  Variant second = collection.get(u"UnitConversion", {Variant(LONG{1})});
  ASSERT_EQ(VT_DISPATCH, second.vt());
  EXPECT_EQ(0.3048, Script(second->pdispVal).get(u"Factor")->dblVal);

  Script converter(u"OndrelCOM.UnitsConverter");
  converter.call(u"Initialize", {Script::object(collection.get()), Variant(LONG{1})});
  Variant by_name = converter.call(u"Convert", {Variant(5.5)});
  Variant special = converter.call(u"ConvertSpecial", {Variant(LONG{2}), Variant("10")});  // "10" converts
  // The same through the vtable.
  ComPtr<IUnitsConverter> vtable = ComPtr<IUnknown>(converter.get()).as<IUnitsConverter>();
  DOUBLE direct = 0, direct_special = 0;
  vtable->Convert(5.5, &direct);
  vtable->ConvertSpecial(2, 10.0, &direct_special);
  EXPECT_EQ(VT_R8, by_name.vt());
  EXPECT_EQ(direct, by_name->dblVal);
  EXPECT_EQ(66.0, by_name->dblVal);
  EXPECT_EQ(direct_special, special->dblVal);

  // A failing member comes back as an exception with its description.
  EXPECT_HR(DISP_E_EXCEPTION, converter.invoke(u"Default", DISPATCH_PROPERTYPUT, {Variant(LONG{9})}));
  EXPECT_EQ("Invalid conversion ID", converter.exception());
  EXPECT_HR(DISP_E_UNKNOWNNAME, converter.invoke(u"Reset", DISPATCH_METHOD, {}));
}

TEST_F(ScriptClient, RoundsThroughNamedMembers) {
  // Quarters of a unit over [0, 100], built by name.
  Script primary(u"OndrelCOM.IntervalMappings");
  primary.put(u"Precision", Variant(0.25));
  const double bounds[][3] = {{0, 0.125, 0}, {0.125, 0.375, 0.25}, {0.375, 0.625, 0.5}, {0.625, 0.875, 0.75},
                              {0.875, 1, 1}};
  for (const auto& b : bounds) {
    Script mapping(u"OndrelCOM.Mapping");
    mapping.call(u"Set", {Variant(b[0]), boolean(true), Variant(b[1]), boolean(false)});
    mapping.put(u"MapTo", Variant(b[2]));
    primary.call(u"AddMapping", {Script::object(mapping.get())});
  }
  EXPECT_EQ(5, primary.get(u"MappingCount")->intVal);
  Script interval(u"OndrelCOM.Interval");
  interval.call(u"Set", {Variant(0.0), boolean(true), Variant(100.0), boolean(true)});
  Script rule(u"OndrelCOM.RoundingRule");
  rule.put(u"Units", Variant(LONG{1}));
  rule.putref(u"ConversionCollectionRef", Script(u"OndrelCOM.UnitConversionsCollection").get());
  Variant nothing;
  nothing.put()->vt = VT_DISPATCH;  // Nothing
  rule.call(u"AddInterval",
            {Script::object(interval.get()), Script::object(primary.get()), nothing, Variant(LONG{-1})});
  Script rounder(u"OndrelCOM.UnitsRounder");
  rounder.call(u"Initialize", {Script::object(rule.get())});

  ComPtr<IUnitsRounder> vtable = ComPtr<IUnknown>(rounder.get()).as<IUnitsRounder>();
  for (double x : {3.37, 3.125, 3.9}) {
    SCOPED_TRACE(x);
    Variant rounded = rounder.call(u"Round", {Variant(x)});
    ASSERT_EQ(VT_DISPATCH, rounded.vt());
    Script value(rounded->pdispVal);
    ComPtr<IRoundedValue> direct;
    ASSERT_HR(S_OK, vtable->Round(x, direct.put()));
    Bstr text;
    INT whole = 0;
    direct->get_ValueString(text.put());
    direct->get_Integer(&whole);
    EXPECT_EQ(text.utf8(), Bstr(value.get(u"ValueString")->bstrVal).utf8());
    EXPECT_EQ(whole, value.get(u"Integer")->intVal);
    Variant delimited = value.call(u"GetDelimitedValueString", {Variant(" ")});
    Bstr direct_delimited;
    direct->GetDelimitedValueString(Bstr(u" "), direct_delimited.put());
    EXPECT_EQ(direct_delimited.utf8(), Bstr(delimited->bstrVal).utf8());
  }
  EXPECT_EQ("3.25",
            Bstr(Script(rounder.call(u"Round", {Variant(3.37)})->pdispVal).get(u"ValueString")->bstrVal).utf8());

  EXPECT_HR(DISP_E_EXCEPTION, rounder.invoke(u"Round", DISPATCH_METHOD, {Variant(150.0)}));
  EXPECT_EQ("ERROR: Value fell outside of rounding rule domain.", rounder.exception());

  // The rounders collection's finder by name.
  Script rounders(u"OndrelCOM.UnitsRounderCollection");
  rounders.call(u"Add", {Variant(LONG{4}), Script::object(rounder.get())});
  EXPECT_EQ(1, rounders.get(u"Count")->lVal);
  Variant found = rounders.call(u"FindRounder", {Variant(LONG{4})});
  EXPECT_TRUE(orvane::com::same_object(found->pdispVal, rounder.get()));
}

}  // namespace
