// IDispatch over type information: GetIDsOfNames and Invoke on objects of
// dual interfaces, through DispatchImpl. The test library (dispatch_test.idl)
// has members of every kind of parameter; IInterval and IMapping come from
// Ondrel itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <DispTest.h>
#include <Ondrel.h>
#include <orvane/com/dispatch.h>

using orvane::com::Bstr;
using orvane::com::ComObject;
using orvane::com::ComPtr;
using orvane::com::DispatchImpl;
using orvane::com::TableTypeLib;
using orvane::com::Variant;

// Declared outside the unnamed namespace below: inside it, this would be a different function with
// internal linkage. Its address is a template argument of TableTypeLib, which ties the type
// library to the class at compile time.
const orvane::com::typelib::Library* disptest_table();
extern "C" const orvane::com::typelib::Library* DravTypeLibTable();

namespace {

using CalcDispatch = DispatchImpl<ICalc2, TableTypeLib<&disptest_table>>;

// The object under test. Its members return results computed from their arguments, so a test can
// tell from the result whether Invoke converted and ordered them properly. Only value_ and child_
// persist between calls.
class CCalc final : public ComObject<CCalc, CalcDispatch, ISupportErrorInfo> {
 public:
  HRESULT get_Value(LONG* p) override { return *p = value_, S_OK; }
  HRESULT put_Value(LONG v) override { return value_ = v, S_OK; }
  HRESULT Add(LONG a, LONG b, LONG* sum) override { return *sum = a + b, S_OK; }
  HRESULT Describe(BSTR label, DOUBLE x, VARIANT_BOOL flag, BSTR* text) override {
    // Multiplying by ten keeps one decimal visible in an integer: "x", 2.5 and true give "x:25:T".
    std::string s = Bstr(label).utf8() + ":" + std::to_string(static_cast<int>(x * 10)) + (flag ? ":T" : ":F");
    *text = Bstr(s).detach();
    return S_OK;
  }
  // The text takes the old value before the sign changes, so 7 gives "7" and leaves -7. That shows
  // both directions of an [in, out] parameter in one call.
  HRESULT Swap(LONG* a, BSTR* text) override {
    *text = Bstr(std::to_string(*a)).detach();
    *a = -*a;
    return S_OK;
  }
  // Fails on purpose, with the caller's message as the error description, so that a test can
  // recognise it in EXCEPINFO.
  HRESULT Fail(BSTR message) override {
    return orvane::com::report_error(E_INVALIDARG, Bstr(message).view(), u"DispTest.Calc", ICalc::iid);
  }
  HRESULT get_Child(ICalc** pp) override { return child_.copy_to(pp); }
  HRESULT putref_Child(ICalc* p) override { return child_ = p, S_OK; }
  // Returns a shape other than the one passed in, so an argument merely handed back would be
  // noticed.
  HRESULT Shape(tShape s, tShape* r) override { return *r = s == tsCircle ? tsSquare : tsCircle, S_OK; }
  HRESULT Echo(VARIANT v, VARIANT* r) override { return VariantCopy(r, &v); }
  HRESULT Key(GUID g, GUID* r) override {
    *r = g;
    // Changing the first field makes the result differ from the argument, which proves that the
    // GUID was parsed and formatted again.
    r->Data1 += 1;
    return S_OK;
  }
  HRESULT Count(SAFEARRAY** names, LONG* n) override {
    // These starting bounds describe an empty array and give 0 if neither call below sets them.
    // Bounds 0 and 2 give 3.
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(*names, 1, &lo);
    SafeArrayGetUBound(*names, 1, &hi);
    return *n = hi - lo + 1, S_OK;
  }
  HRESULT Twice(LONG a, LONG* r) override { return *r = 2 * a, S_OK; }
  // Names the same interface that Fail passes to report_error.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == ICalc::iid ? S_OK : S_FALSE; }

 private:
  LONG value_ = 0;
  ComPtr<ICalc> child_;
};

// A failed lookup is recorded without ending the test, and whatever GetIDsOfNames left in id is
// returned.
DISPID id_of(IDispatch* d, const char16_t* name) {
  DISPID id = 0;
  LPOLESTR n = const_cast<LPOLESTR>(name);
  EXPECT_EQ(d->GetIDsOfNames(IID_NULL, &n, 1, 0, &id), S_OK) << orvane::com::to_utf8(name);
  return id;
}

// Calls with the arguments in left-to-right order (reversed into rgvarg).
HRESULT call(IDispatch* d, DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result = nullptr,
             EXCEPINFO* ei = nullptr, UINT* argerr = nullptr) {
  // DISPPARAMS holds the last argument first: {3, "5"} becomes rg[0] = "5", rg[1] = 3. An argument
  // index in argerr therefore counts from the right. The VARIANTs are copied shallowly, so strings
  // and arrays in them still belong to the caller.
  std::vector<VARIANT> rg(args.rbegin(), args.rend());
  // A property put must pass its new value as a named argument with this reserved id. Invoke reads
  // it through a pointer, so it has to live until the call returns.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS dp{rg.data(), (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) ? &put : nullptr,
                static_cast<UINT>(rg.size()),
                (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) ? 1u : 0u};
  return d->Invoke(id, IID_NULL, 0, flags, &dp, result, ei, argerr);
}

VARIANT i4(LONG v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4, x.lVal = v;
  return x;
}
// The caller owns the string in the result: pass it to own in a fixture test, or call
// VariantClear.
VARIANT text(const char* s) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_BSTR, x.bstrVal = Bstr(s).detach();
  return x;
}

// Gives every test a fresh object, held both as its class and as the IDispatch that the calls go
// through.
class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calc_ = orvane::com::make_object<CCalc>();
    ASSERT_EQ(calc_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(disp_.put())), S_OK);
  }
  void TearDown() override {
    for (VARIANT& v : owned_) VariantClear(&v);
  }
  // Keeps the VARIANT for TearDown to clear and returns a shallow copy sharing the same string or
  // array. The copy must not be cleared as well, or the contents would be freed twice.
  VARIANT own(VARIANT v) { return owned_.push_back(v), v; }

  ComPtr<CCalc> calc_;
  ComPtr<IDispatch> disp_;
  std::vector<VARIANT> owned_;
};

TEST_F(DispatchTest, NamesResolveWithoutRegardToCase) {
  EXPECT_EQ(id_of(disp_.get(), u"value"), 1);
  EXPECT_EQ(id_of(disp_.get(), u"ADD"), 2);
  EXPECT_EQ(id_of(disp_.get(), u"Count"), 10);
  EXPECT_EQ(id_of(disp_.get(), u"twice"), 11);  // the derived interface continues the numbering

  // The first name is the member; the names after it are its parameters, whose ids are their
  // positions from the left. So B gives 1 and a gives 0, whatever order they are asked in.
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"Add"), const_cast<LPOLESTR>(u"B"), const_cast<LPOLESTR>(u"a")};
  DISPID ids[3] = {};
  ASSERT_EQ(disp_->GetIDsOfNames(IID_NULL, names, 3, 0, ids), S_OK);
  EXPECT_EQ(ids[0], 2);
  EXPECT_EQ(ids[1], 1);
  EXPECT_EQ(ids[2], 0);

  LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"Nope")};
  // Starts at a value that is not an expected answer, so the check below proves that the failed
  // lookup wrote DISPID_UNKNOWN.
  DISPID id = 7;
  EXPECT_EQ(disp_->GetIDsOfNames(IID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
  // One bad parameter name fails the call, yet the ids that were found are still filled in.
  LPOLESTR bad_param[] = {const_cast<LPOLESTR>(u"Add"), const_cast<LPOLESTR>(u"zz")};
  ASSERT_EQ(disp_->GetIDsOfNames(IID_NULL, bad_param, 2, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 2);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
  // The interface id argument is reserved and must be IID_NULL.
  EXPECT_EQ(disp_->GetIDsOfNames(IID_IDispatch, unknown, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);

  UINT count = 0;
  EXPECT_EQ(disp_->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ComPtr<ITypeInfo> ti;
  // There is one type info, so 0 is the only valid index.
  EXPECT_EQ(disp_->GetTypeInfo(1, 0, ti.put()), DISP_E_BADINDEX);
  ASSERT_EQ(disp_->GetTypeInfo(0, 0, ti.put()), S_OK);
  TYPEATTR* ta = nullptr;
  ASSERT_EQ(ti->GetTypeAttr(&ta), S_OK);
  // The type info is that of the derived interface, not of ICalc.
  EXPECT_EQ(ta->guid, ICalc2::iid);
  ti->ReleaseTypeAttr(ta);
}

TEST_F(DispatchTest, PropertiesAndMethodsWithConvertedArguments) {
  // The setter takes text and gets a long.
  ASSERT_EQ(call(disp_.get(), 1, DISPATCH_PROPERTYPUT, {own(text("42"))}), S_OK);
  Variant r;
  ASSERT_EQ(call(disp_.get(), 1, DISPATCH_PROPERTYGET, {}, r.put()), S_OK);
  EXPECT_EQ(r.vt(), VT_I4);
  EXPECT_EQ(r->lVal, 42);
  // Visual Basic asks for method or property at once.
  ASSERT_EQ(call(disp_.get(), 1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, r.put()), S_OK);
  EXPECT_EQ(r->lVal, 42);

  // Arguments arrive reversed in rgvarg: a = 3 (short), b = "5".
  VARIANT a;
  VariantInit(&a);
  a.vt = VT_I2, a.iVal = 3;
  ASSERT_EQ(call(disp_.get(), 2, DISPATCH_METHOD, {a, own(text("5"))}, r.put()), S_OK);
  EXPECT_EQ(r->lVal, 8);
  // b has a default.
  ASSERT_EQ(call(disp_.get(), 2, DISPATCH_METHOD, {i4(3)}, r.put()), S_OK);
  // 3 plus the default of b, which is therefore 10.
  EXPECT_EQ(r->lVal, 13);
  // ... also when passed as missing.
  VARIANT missing;
  VariantInit(&missing);
  // This error code in a VT_ERROR VARIANT is the Automation convention for an argument left out.
  missing.vt = VT_ERROR, missing.scode = DISP_E_PARAMNOTFOUND;
  ASSERT_EQ(call(disp_.get(), 2, DISPATCH_METHOD, {i4(3), missing}, r.put()), S_OK);
  EXPECT_EQ(r->lVal, 13);

  // Three conversions in one call: the label stays text, "2.5" becomes a double and the long 1
  // becomes a true VARIANT_BOOL.
  ASSERT_EQ(call(disp_.get(), 3, DISPATCH_METHOD, {own(text("x")), own(text("2.5")), i4(1)}, r.put()), S_OK);
  EXPECT_EQ(Bstr(r->bstrVal).utf8(), "x:25:T");

  // A member of the base through the derived interface, and the derived one's own.
  ASSERT_EQ(call(disp_.get(), 11, DISPATCH_METHOD, {i4(21)}, r.put()), S_OK);
  EXPECT_EQ(r->lVal, 42);

  // Enumerations travel as VT_I4, VARIANTs as they are.
  ASSERT_EQ(call(disp_.get(), 7, DISPATCH_METHOD, {i4(tsCircle)}, r.put()), S_OK);
  EXPECT_EQ(r.vt(), VT_I4);
  EXPECT_EQ(r->lVal, tsSquare);
  ASSERT_EQ(call(disp_.get(), 8, DISPATCH_METHOD, {own(text("same"))}, r.put()), S_OK);
  // A VARIANT parameter accepts any type, so the text must come back as text.
  EXPECT_EQ(r.vt(), VT_BSTR);
  EXPECT_EQ(Bstr(r->bstrVal).utf8(), "same");
}

TEST_F(DispatchTest, NamedArguments) {
  // Add(b:=1, a:=5): named arguments come first in rgvarg.
  VARIANT rg[2] = {i4(1), i4(5)};
  // The ids are parameter positions and pair up with rg by index: rg[0] = 1 goes to b and rg[1] =
  // 5 to a, which gives 6.
  DISPID named[2] = {1, 0};
  DISPPARAMS dp{rg, named, 2, 2};
  Variant r;
  ASSERT_EQ(disp_->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &dp, r.put(), nullptr, nullptr), S_OK);
  EXPECT_EQ(r->lVal, 6);
  // Add has no parameter at position 7, so the call must fail instead of dropping the value.
  DISPID wrong[2] = {1, 7};
  dp.rgdispidNamedArgs = wrong;
  EXPECT_EQ(disp_->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &dp, r.put(), nullptr, nullptr), DISP_E_PARAMNOTFOUND);
}

TEST_F(DispatchTest, ByReferenceArgumentsComeBack) {
  LONG a = 7;
  BSTR t = nullptr;
  VARIANT va, vt;
  VariantInit(&va);
  VariantInit(&vt);
  va.vt = VT_BYREF | VT_I4, va.plVal = &a;
  vt.vt = VT_BYREF | VT_BSTR, vt.pbstrVal = &t;
  ASSERT_EQ(call(disp_.get(), 4, DISPATCH_METHOD, {va, vt}), S_OK);
  EXPECT_EQ(a, -7);
  // attach takes over the string that Swap allocated, so it is freed here without a SysFreeString.
  EXPECT_EQ(Bstr::attach(t).utf8(), "7");

  // Through VARIANTs by reference: converted in, and stored back with the parameter's type.
  VARIANT inner_a = text("9"), inner_t;
  // Must be a valid empty VARIANT before the call, as a result is going to be stored in it.
  VariantInit(&inner_t);
  va.vt = VT_BYREF | VT_VARIANT, va.pvarVal = &inner_a;
  vt.vt = VT_BYREF | VT_VARIANT, vt.pvarVal = &inner_t;
  ASSERT_EQ(call(disp_.get(), 4, DISPATCH_METHOD, {va, vt}), S_OK);
  // The text "9" went in as the long 9; what comes back is the long -9, so the VARIANT has changed
  // its type.
  EXPECT_EQ(inner_a.vt, VT_I4);
  EXPECT_EQ(inner_a.lVal, -9);
  EXPECT_EQ(inner_t.vt, VT_BSTR);
  EXPECT_EQ(Bstr(inner_t.bstrVal).utf8(), "9");
  VariantClear(&inner_t);
  VariantClear(&inner_a);

  // [in, out] and [out] parameters need a reference.
  UINT err = 99;
  // Both arguments are unsuitable here; the index reported is that of the leftmost one.
  EXPECT_EQ(call(disp_.get(), 4, DISPATCH_METHOD, {i4(1), i4(2)}, nullptr, nullptr, &err), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(err, 1u);  // the first argument, last in rgvarg
  // Now the first argument is valid and only the second is wrong. Had Swap run, a would be -3.
  a = 3;
  va.vt = VT_BYREF | VT_I4, va.plVal = &a;
  EXPECT_EQ(call(disp_.get(), 4, DISPATCH_METHOD, {va, i4(2)}, nullptr, nullptr, &err), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(err, 0u);
  EXPECT_EQ(a, 3);  // nothing was called
}

TEST_F(DispatchTest, ObjectsGuidsAndArrays) {
  ComPtr<CCalc> other = orvane::com::make_object<CCalc>();
  other->put_Value(5);
  VARIANT obj;
  VariantInit(&obj);
  // obj is not given to own, so TearDown does not release the pointer in it. The setter takes an
  // ICalc, yet a plain IUnknown has to be accepted.
  obj.vt = VT_UNKNOWN, obj.punkVal = other->unknown();
  ASSERT_EQ(call(disp_.get(), 6, DISPATCH_PROPERTYPUTREF, {obj}), S_OK);
  Variant r;
  ASSERT_EQ(call(disp_.get(), 6, DISPATCH_PROPERTYGET, {}, r.put()), S_OK);
  ASSERT_EQ(r.vt(), VT_DISPATCH);  // a dual interface comes back as IDispatch
  // Compares object identity, since pointers to different interfaces of one object may differ in
  // value.
  EXPECT_TRUE(orvane::com::same_object(r->pdispVal, other->unknown()));
  // An object without the interface does not convert.
  ComPtr<IStream> stream;
  // A stream serves as a convenient COM object that does not implement ICalc.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), S_OK);
  // Only the pointer is replaced; obj remains a VT_UNKNOWN.
  obj.punkVal = stream.get();
  UINT err = 99;
  EXPECT_EQ(call(disp_.get(), 6, DISPATCH_PROPERTYPUTREF, {obj}, nullptr, nullptr, &err), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(err, 0u);

  // A GUID travels as its text; text is no array.
  EXPECT_EQ(call(disp_.get(), id_of(disp_.get(), u"Count"), DISPATCH_METHOD, {own(text("abc"))}, r.put()),
            DISP_E_TYPEMISMATCH);
  // Key adds 1 to the first field, so 00000001 comes back as 00000002.
  ASSERT_EQ(call(disp_.get(), id_of(disp_.get(), u"Key"), DISPATCH_METHOD,
                 {own(text("{00000001-0000-0000-0000-000000000000}"))}, r.put()),
            S_OK);
  EXPECT_EQ(Bstr(r->bstrVal).utf8(), "{00000002-0000-0000-0000-000000000000}");

  // A vector of three elements from index 0, with bounds 0 and 2. Count looks only at the bounds,
  // so the strings can stay null.
  SAFEARRAY* sa = SafeArrayCreateVector(VT_BSTR, 0, 3);
  VARIANT arr;
  VariantInit(&arr);
  arr.vt = VT_ARRAY | VT_BSTR, arr.parray = sa;
  // Hands the array to TearDown, where VariantClear destroys it.
  own(arr);
  ASSERT_EQ(call(disp_.get(), id_of(disp_.get(), u"Count"), DISPATCH_METHOD, {arr}, r.put()), S_OK);
  EXPECT_EQ(r->lVal, 3);
}

TEST_F(DispatchTest, ErrorsOfInvoke) {
  Variant r;
  EXPECT_EQ(call(disp_.get(), 999, DISPATCH_METHOD, {}, r.put()), DISP_E_MEMBERNOTFOUND);
  // Add exists, but not as a property setter: a member is found by its id together with the kind
  // of call.
  EXPECT_EQ(call(disp_.get(), 2, DISPATCH_PROPERTYPUT, {i4(1)}), DISP_E_MEMBERNOTFOUND);
  // A property asked for as a method alone is refused, while the combined method and property get
  // flags are accepted for the same id.
  EXPECT_EQ(call(disp_.get(), 1, DISPATCH_METHOD, {}, r.put()), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(call(disp_.get(), 2, DISPATCH_METHOD, {i4(1), i4(2), i4(3)}, r.put()), DISP_E_BADPARAMCOUNT);
  // Only b has a default, so at least one argument is required.
  EXPECT_EQ(call(disp_.get(), 2, DISPATCH_METHOD, {}, r.put()), DISP_E_BADPARAMCOUNT);

  UINT err = 99;
  EXPECT_EQ(call(disp_.get(), 2, DISPATCH_METHOD, {own(text("abc")), i4(1)}, r.put(), nullptr, &err),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(err, 1u);  // the first argument is the last in rgvarg
  // The failed call must leave no value in the result.
  EXPECT_EQ(r.vt(), VT_EMPTY);

  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // The argument list is empty, which alone would give DISP_E_BADPARAMCOUNT as above. The
  // interface id must therefore be checked before the arguments.
  EXPECT_EQ(disp_->Invoke(2, IID_IDispatch, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);

  // A failing member: its error information in EXCEPINFO.
  EXCEPINFO ei{};
  ASSERT_EQ(call(disp_.get(), 5, DISPATCH_METHOD, {own(text("boom"))}, nullptr, &ei), DISP_E_EXCEPTION);
  // Invoke itself returns DISP_E_EXCEPTION, so the member's own HRESULT is found only in scode.
  EXPECT_EQ(ei.scode, E_INVALIDARG);
  // The caller of Invoke must free the strings in EXCEPINFO. attach does that for the two that are
  // compared.
  EXPECT_EQ(Bstr::attach(ei.bstrDescription).utf8(), "boom");
  EXPECT_EQ(Bstr::attach(ei.bstrSource).utf8(), "DispTest.Calc");
  // Not compared, so freed by hand; SysFreeString accepts null.
  SysFreeString(ei.bstrHelpFile);
  // Without EXCEPINFO the member's own HRESULT.
  EXPECT_EQ(call(disp_.get(), 5, DISPATCH_METHOD, {own(text("boom"))}), E_INVALIDARG);
}

// IInterval and IMapping of Ondrel: dual interfaces served from the
// library's own table.
class CMapping final
    : public ComObject<CMapping, DispatchImpl<IMapping, TableTypeLib<&DravTypeLibTable>>> {
 public:
  HRESULT get_Min(DOUBLE* p) override { return *p = min_, S_OK; }
  HRESULT put_Min(DOUBLE v) override { return min_ = v, S_OK; }
  HRESULT get_MinInclusive(VARIANT_BOOL* p) override { return *p = min_in_, S_OK; }
  HRESULT put_MinInclusive(VARIANT_BOOL v) override { return min_in_ = v, S_OK; }
  HRESULT get_Max(DOUBLE* p) override { return *p = max_, S_OK; }
  HRESULT put_Max(DOUBLE v) override { return max_ = v, S_OK; }
  HRESULT get_MaxInclusive(VARIANT_BOOL* p) override { return *p = max_in_, S_OK; }
  HRESULT put_MaxInclusive(VARIANT_BOOL v) override { return max_in_ = v, S_OK; }
  // Takes the lower bound and its inclusive flag, then the upper pair, and stores them without
  // comparing the bounds. The value behind MapTo is left alone.
  HRESULT Set(DOUBLE a, VARIANT_BOOL ai, DOUBLE b, VARIANT_BOOL bi) override {
    min_ = a, min_in_ = ai, max_ = b, max_in_ = bi;
    return S_OK;
  }
  HRESULT get_MapTo(DOUBLE* p) override { return *p = to_, S_OK; }
  HRESULT put_MapTo(DOUBLE v) override { return to_ = v, S_OK; }

 private:
  DOUBLE min_ = 0, max_ = 0, to_ = 0;
  VARIANT_BOOL min_in_ = VARIANT_FALSE, max_in_ = VARIANT_FALSE;
};

TEST(OndrelDispatch, MappingThroughItsDualInterfaces) {
  ComPtr<CMapping> m = orvane::com::make_object<CMapping>();
  ComPtr<IDispatch> d;
  ASSERT_EQ(m->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(d.put())), S_OK);
  ComPtr<IInterval> interval;
  // CMapping names only IMapping, yet it must answer for IInterval too.
  EXPECT_EQ(m->QueryInterface(IID_IInterval, reinterpret_cast<void**>(interval.put())), S_OK);
  EXPECT_EQ(id_of(d.get(), u"min"), 1);
  EXPECT_EQ(id_of(d.get(), u"SET"), 5);
  // MapTo continues the numbering after Set, which has id 5.
  EXPECT_EQ(id_of(d.get(), u"MapTo"), 6);

  VARIANT yes;
  VariantInit(&yes);
  yes.vt = VT_BOOL, yes.boolVal = VARIANT_TRUE;
  // This test has no fixture to own the string, so it is cleared by hand after the call.
  VARIANT five = text("5");
  // Set receives 1.0, true, 5.0 and false, converted from a long, a boolean, a text and a long.
  // The getters below read some of them back.
  ASSERT_EQ(call(d.get(), 5, DISPATCH_METHOD, {i4(1), yes, five, i4(0)}), S_OK);
  VariantClear(&five);
  Variant r;
  // Id 3 is Max, which must hold the number made from the text "5".
  ASSERT_EQ(call(d.get(), 3, DISPATCH_PROPERTYGET, {}, r.put()), S_OK);
  EXPECT_EQ(r.vt(), VT_R8);
  EXPECT_EQ(r->dblVal, 5.0);
  // Id 2 is MinInclusive, set by the second argument.
  ASSERT_EQ(call(d.get(), 2, DISPATCH_PROPERTYGET, {}, r.put()), S_OK);
  EXPECT_EQ(r.vt(), VT_BOOL);
  EXPECT_EQ(r->boolVal, VARIANT_TRUE);
  ASSERT_EQ(call(d.get(), 6, DISPATCH_PROPERTYPUT, {i4(12)}), S_OK);
  DOUBLE to = 0;
  // Read directly from the object, not through Invoke, so this checks the value that the setter
  // stored.
  m->get_MapTo(&to);
  EXPECT_EQ(to, 12.0);
  LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"Width")};
  DISPID id = 0;
  EXPECT_EQ(d->GetIDsOfNames(IID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
}

}  // namespace
