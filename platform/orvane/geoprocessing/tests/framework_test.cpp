// The framework objects: values made from their texts, domains, messages,
// basic validation, and the geoprocessor running a registered function
// tool the way a host does.
#include <orvane/com/activation.h>
#include <orvane/com/object.h>

#include "test_support.h"

namespace {

using namespace gptest;

// A failed creation is recorded but doesn't stop the test, since gtest's fatal assertions can't be
// used in a function that returns a value. The caller then goes on with whatever `put_void`
// received.
template <typename T>
ComPtr<T> make(REFCLSID clsid) {
  ComPtr<T> out;
  EXPECT_EQ(orvane::geoprocessing::create_geoprocessing_object(clsid, T::iid, out.put_void()), S_OK);
  return out;
}

// Makes a value of the given type from UTF-8 text and checks the result code against `expected`,
// so the same helper serves both accepted and refused texts. The text is printed on a mismatch,
// because many cases share this line.
ComPtr<IGPValue> value_of(REFCLSID type, const char* text, HRESULT expected = S_OK) {
  ComPtr<IGPValue> v;
  EXPECT_EQ(orvane::geoprocessing::make_value(type, orvane::com::to_u16(text), v.put()), expected) << text;
  return v;
}

// A null pointer is tolerated, so a value that could not be made shows up as a failed comparison
// rather than a crash.
std::string text_of(IGPValue* v) {
  Bstr t;
  if (v) v->GetAsText(t.put());
  return t.utf8();
}

TEST(GpValues, TextsReadAndWrittenByEachType) {
  struct Case {
    const CLSID* type;
    const char* text;
    const char* written;  // null: refused
  };
  // The table pins down both reading and rewriting. Blanks around a number go, an empty double is
  // accepted and stays empty, and a unit is written under its own name, so "3 nautical miles"
  // becomes "3 NauticalMiles". Dates are month first, which makes 13/1/2008 invalid. An envelope
  // needs four numbers with the first not above the third, so "10 0 0 5" and "0 0 10" are refused.
  const Case cases[] = {
      {&CLSID_GPDoubleType, " 2.5 ", "2.5"},
      {&CLSID_GPDoubleType, "2.5m", nullptr},
      {&CLSID_GPDoubleType, "", ""},
      {&CLSID_GPLinearUnitType, "10 Feet", "10 Feet"},
      {&CLSID_GPLinearUnitType, "3 nautical miles", "3 NauticalMiles"},
      {&CLSID_GPLinearUnitType, "3 furlongs", nullptr},
      {&CLSID_GPDateType, "7/4/2008", "7/4/2008"},
      {&CLSID_GPDateType, "13/1/2008", nullptr},
      {&CLSID_GPEnvelopeType, "0 -1 10 5.5", "0 -1 10 5.5"},
      {&CLSID_GPEnvelopeType, "10 0 0 5", nullptr},
      {&CLSID_GPEnvelopeType, "0 0 10", nullptr},
      {&CLSID_GPStringType, "Meters", "Meters"},
      {&CLSID_GPSQLExpressionType, "\"WMM\" > 1", "\"WMM\" > 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ComPtr<IGPValue> v = value_of(*c.type, c.text, c.written ? S_OK : E_INVALIDARG);
    // A refused text has no written form to compare; its check was the E_INVALIDARG inside
    // `value_of`.
    if (c.written) {
      EXPECT_EQ(text_of(v.get()), c.written);
    }
  }
}

TEST(GpValues, KindsAreToldApartByTheirInterfaces) {
  ComPtr<IGPValue> number = value_of(CLSID_GPDoubleType, "4");
  ComPtr<IGPValue> unit = value_of(CLSID_GPLinearUnitType, "10 Feet");
  // `as` asks the object for another interface and gives an empty pointer when it has none, so a
  // caller can tell a number from a length with a unit by asking, without comparing type ids.
  EXPECT_TRUE(number.as<IGPDouble>());
  EXPECT_FALSE(number.as<IGPLinearUnit>());
  EXPECT_FALSE(unit.as<IGPDouble>());
  double metres = 0;
  // One foot is 0.3048 metres, so 10 Feet must come out as 3.048.
  ASSERT_EQ(unit.as<IGPLinearUnit>()->ConvertValue(halvexMeters, &metres), S_OK);
  EXPECT_DOUBLE_EQ(metres, 3.048);
  // An unknown unit has no size: it converts to nothing.
  ComPtr<IGPValue> bare = value_of(CLSID_GPLinearUnitType, "10");
  EXPECT_EQ(bare.as<IGPLinearUnit>()->ConvertValue(halvexMeters, &metres), E_FAIL);

  // A multi-value of numbers, and its text.
  auto type = make<IGPDataType>(CLSID_GPMultiValueType);
  // The multi-value type has to know its member type before `CreateValue`, because the pieces of
  // the text are read as values of that type.
  type.as<IGPMultiValueType>()->putref_MemberDataType(make<IGPDataType>(CLSID_GPDoubleType).get());
  ComPtr<IGPValue> list;
  ASSERT_EQ(type->CreateValue(Bstr(u"1; 2.5;;3"), list.put()), S_OK);
  LONG n = 0;
  list.as<IGPMultiValue>()->get_Count(&n);
  // "1; 2.5;;3" splits into four pieces, of which the empty one is skipped, leaving three values.
  // The rewritten text has neither the empty piece nor the blank after the first separator.
  EXPECT_EQ(n, 3);
  EXPECT_EQ(text_of(list.get()), "1;2.5;3");
  ComPtr<IGPValue> bad;
  // One unreadable member refuses the whole list, even though "1" before it is a good number.
  EXPECT_EQ(type->CreateValue(Bstr(u"1;x"), bad.put()), E_INVALIDARG);

  // A composite of feature class and raster gives a path to the member of
  // its kind.
  auto composite = make<IGPDataType>(CLSID_GPCompositeDataType);
  composite.as<IGPCompositeDataType>()->AddDataType(make<IGPDataType>(CLSID_DEFeatureClassType).get());
  composite.as<IGPCompositeDataType>()->AddDataType(make<IGPDataType>(CLSID_DERasterDatasetType).get());
  // The test creates neither of these paths, so the member type has to be picked from the path
  // text: ".tif" leads to the raster type and ".shp" to the feature class type.
  for (auto [path, kind] : {std::pair{u"/data/in.tif", halvexGPDatasetRasterDataset},
                            std::pair{u"/data/points.shp", halvexGPDatasetFeatureClass}}) {
    ComPtr<IGPValue> v;
    ASSERT_EQ(composite->CreateValue(Bstr(path), v.put()), S_OK);
    // Starts at a kind that neither case expects, so a call that leaves it untouched fails the
    // check.
    halvexGPDatasetKind got = halvexGPDatasetField;
    v.as<IGPDatasetValue>()->get_Kind(&got);
    EXPECT_EQ(got, kind);
    VARIANT_BOOL valid = VARIANT_FALSE;
    composite->ValidateValue(v.get(), &valid);
    EXPECT_EQ(valid, VARIANT_TRUE);
  }
  // Starts as true, so the call has to write the refusal. The value is a double, which is neither
  // of the composite's two member types.
  VARIANT_BOOL valid = VARIANT_TRUE;
  composite->ValidateValue(number.get(), &valid);
  EXPECT_EQ(valid, VARIANT_FALSE);
}

TEST(GpDomains, MembersAndBounds) {
  auto numeric = make<IGPDomain>(CLSID_GPNumericDomain);
  // Both bounds belong to the range: the cases below accept exactly 0 and exactly 1000000, and
  // refuse -0.5 and 1000000.5.
  numeric.as<IGPNumericDomain>()->SetLowerBound(0);
  numeric.as<IGPNumericDomain>()->SetUpperBound(1000000, VARIANT_TRUE);
  auto coded = make<IGPDomain>(CLSID_GPCodedValueDomain);
  // The two lists are split at commas and matched up as codes and names. Blanks after a comma are
  // dropped but the one inside "Nautical miles" is kept, which gives three codes. The later lookup
  // is case sensitive, so "nautical miles" is no member.
  ASSERT_EQ(coded.as<IGPCodedValueDomain>()->AddStringCodes(Bstr(u"Unknown, Points, Nautical miles"),
                                                            Bstr(u"Unknown, Points, Nautical miles"), 0),
            S_OK);
  LONG codes = 0;
  coded.as<IGPCodedValueDomain>()->get_CodeCount(&codes);
  EXPECT_EQ(codes, 3);
  struct Case {
    IGPDomain* domain;
    const CLSID* type;
    const char* text;
    HRESULT member;
  };
  const Case cases[] = {
      {numeric.get(), &CLSID_GPDoubleType, "0", S_OK},
      {numeric.get(), &CLSID_GPDoubleType, "1000000", S_OK},
      {numeric.get(), &CLSID_GPDoubleType, "-0.5", S_FALSE},
      {numeric.get(), &CLSID_GPDoubleType, "1000000.5", S_FALSE},
      {coded.get(), &CLSID_GPStringType, "Nautical miles", S_OK},
      {coded.get(), &CLSID_GPStringType, "nautical miles", S_FALSE},
      {coded.get(), &CLSID_GPStringType, "Choose One", S_FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ComPtr<IGPMessage> why;
    // S_FALSE counts as success for SUCCEEDED, so the exact code is compared. A value outside the
    // domain is an answer, not an error of the call.
    EXPECT_EQ(c.domain->MemberOf(value_of(*c.type, c.text).get(), why.put()), c.member);
    // A message comes back exactly when the value is not a member, so callers can test the pointer
    // as well as the code.
    EXPECT_EQ(!why, c.member == S_OK);
  }
  // A composite domain with an empty member admits what that member's type
  // gives.
  auto composite = make<IGPDomain>(CLSID_GPCompositeDomain);
  // A null member is allowed and stands for a member without a restriction.
  composite.as<IGPCompositeDomain>()->AddDomain(nullptr);
  composite.as<IGPCompositeDomain>()->AddDomain(numeric.get());
  ComPtr<IGPMessage> why;
  // -3 lies below the numeric member's lower bound of 0 and is still admitted, because one
  // accepting member is enough for the composite.
  EXPECT_EQ(composite->MemberOf(value_of(CLSID_GPLinearUnitType, "-3 Feet").get(), why.put()), S_OK);
}

TEST(GpMessages, SeveritiesAndReplacement) {
  auto messages = make<IGPMessages>(CLSID_GPMessages);
  // Starts at a severity that an empty list must not report, so the call has to overwrite it with
  // informative, the lowest answer checked here.
  halvexGPMessageSeverity s = halvexGPMessageSeverityAbort;
  messages->get_MaxSeverity(&s);
  EXPECT_EQ(s, halvexGPMessageSeverityInformative);
  messages->AddMessage(Bstr(u"one"));
  messages->AddWarning(Bstr(u"two"));
  messages->get_MaxSeverity(&s);
  // The maximum follows the worst message held, so one warning outweighs the plain message before
  // it.
  EXPECT_EQ(s, halvexGPMessageSeverityWarning);
  ComPtr<IGPMessage> error;
  ASSERT_EQ(CoCreateInstance(CLSID_GPMessage, nullptr, CLSCTX_INPROC_SERVER, IGPMessage::iid, error.put_void()), S_OK);
  error->put_Type(halvexGPMessageTypeError);
  error->put_ErrorCode(-5171966);
  error->put_Description(Bstr(u"bad"));
  // Indexes start at 0. With two messages held, 2 is one past the end, and Replace refuses it
  // instead of appending.
  EXPECT_EQ(messages->Replace(2, error.get()), E_INVALIDARG);
  ASSERT_EQ(messages->Replace(0, error.get()), S_OK);
  messages->get_MaxSeverity(&s);
  // The error took the place of "one" at index 0, and the maximum is now its severity rather than
  // that of the warning still at index 1.
  EXPECT_EQ(s, halvexGPMessageSeverityError);
  LONG count = 0;
  messages->get_Count(&count);
  // Replacing keeps the count at 2, so the indexes of the other messages hold.
  EXPECT_EQ(count, 2);
}

// A parameter list of one required input feature class and one output.
ComPtr<IArray> feature_parameters() {
  auto list = make<IArray>(CLSID_Array);
  // The order matters: the input lands at index 0 and the output at index 1, and validation
  // reports are looked up by these same indexes.
  for (auto dir : {halvexGPParameterDirectionInput, halvexGPParameterDirectionOutput}) {
    auto p = make<IGPParameterEdit>(CLSID_GPParameter);
    p->put_Name(Bstr(dir == halvexGPParameterDirectionInput ? u"in_features" : u"out_features"));
    p->put_Direction(dir);
    p->putref_DataType(make<IGPDataType>(CLSID_DEFeatureClassType).get());
    // `p` lets go of its parameter at the end of the pass; from there on the list keeps it alive.
    list->Add(p.get());
  }
  return list;
}

TEST(GpUtilities, BasicValidationReportsAtTheParametersIndex) {
  drav::testing::PrivateFolder folder("gp-validate");
  write_points(folder.dir() + "/in.shp", {{0, 0, 1}});
  write_points(folder.dir() + "/taken.shp", {{0, 0, 1}});
  auto utilities = make<IGPUtilities>(CLSID_GPUtilities);
  auto env = make<IGPEnvironmentManager>(CLSID_GPEnvironmentManager);
  struct Case {
    const char* in;
    const char* out;
    bool overwrite;
    const char* message0;
    const char* message1;
  };
  // The messages are fragments to search for, and "" means that nothing is to be reported for that
  // parameter. The last two rows differ only in the overwrite switch, which alone turns an
  // existing output from an error into an accepted one.
  const Case cases[] = {
      {"in.shp", "new.shp", false, "", ""},
      {"", "new.shp", false, "in_features: Value is required", ""},
      {"none.shp", "new.shp", false, "does not exist", ""},
      {"in.shp", "taken.shp", false, "", "already exists"},
      {"in.shp", "taken.shp", true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in) + " -> " + c.out);
    // Validation reads the switch from the environment manager it is given, so no geoprocessor is
    // needed here.
    env.as<IGeoProcessorSettings>()->put_OverwriteOutput(c.overwrite ? VARIANT_TRUE : VARIANT_FALSE);
    // Built anew for each case, because validation is asked to update the parameters, and what one
    // case leaves in them must not reach the next.
    auto params = feature_parameters();
    auto values = make<IArray>(CLSID_Array);
    for (const char* t : {c.in, c.out}) {
      // An empty name must stay an empty text. With the folder put in front it would name the
      // folder, and the check for a missing required value would not be reached.
      const std::string path = *t ? folder.dir() + "/" + t : "";
      values->Add(value_of(CLSID_DEFeatureClassType, path.c_str()).get());
    }
    ComPtr<IGPMessages> messages;
    // The call succeeds even when parameters are bad: S_OK says that validation ran, and its
    // findings are in the messages.
    ASSERT_EQ(
        utilities->InternalValidate(params.get(), values.get(), VARIANT_TRUE, VARIANT_TRUE, env.get(), messages.put()),
        S_OK);
    LONG n = 0;
    messages->get_Count(&n);
    // There is one message per parameter, also where nothing is wrong, so the message at i speaks
    // of parameter i. This has to stop the test on failure, as the loop below reads both indexes.
    ASSERT_EQ(n, 2);
    const char* expected[] = {c.message0, c.message1};
    for (LONG i = 0; i < 2; ++i) {
      ComPtr<IGPMessage> m;
      messages->GetMessage(i, m.put());
      Bstr text;
      halvexGPMessageType type = halvexGPMessageTypeEmpty;
      m->get_Description(text.put());
      m->get_Type(&type);
      // A parameter without a finding holds a placeholder of type empty, not a message with
      // informative text.
      EXPECT_EQ(type, *expected[i] ? halvexGPMessageTypeError : halvexGPMessageTypeEmpty) << text.utf8();
      // Searching for "" succeeds in any text, so in the rows without a finding the type check
      // above is what decides.
      EXPECT_NE(text.utf8().find(expected[i]), std::string::npos) << text.utf8();
    }
  }
}

// ---------------------------------------------------------------- function tools

// A tool of one double parameter "value" that may fail in the ways a tool
// fails, and changes the environment's switches while it runs.
struct ToolLog {
  int executed = 0;
};
// Global because the tool object is created through the factory while the geoprocessor runs, and
// the test never holds a pointer to it.
ToolLog g_log;

// The argument picks the behaviour: 1 reports an error yet returns S_OK, 2 returns a failing code
// without a message, and other accepted numbers succeed. `Validate` builds its parameters from
// `get_ParameterInfo`, so the bound set there is what keeps negative numbers away from `Execute`.
class ProbeTool final : public orvane::com::ComObject<ProbeTool, IGPFunction> {
 public:
  HRESULT get_Name(BSTR* Name) override { return Bstr(u"Probe").copy_to(Name); }
  HRESULT get_DisplayName(BSTR* Name) override { return Bstr(u"Probe").copy_to(Name); }
  // Builds a new list on each call, so a value put into one caller's parameters can't show up in
  // another's.
  HRESULT get_ParameterInfo(IArray** out) override {
    auto list = make<IArray>(CLSID_Array);
    auto p = make<IGPParameterEdit>(CLSID_GPParameter);
    p->put_Name(Bstr(u"value"));
    p->putref_DataType(make<IGPDataType>(CLSID_GPDoubleType).get());
    auto domain = make<IGPDomain>(CLSID_GPNumericDomain);
    // Only a lower bound is set. It makes "-4" a readable number that is still refused.
    domain.as<IGPNumericDomain>()->SetLowerBound(0);
    p->putref_Domain(domain.get());
    list->Add(p.get());
    return list.copy_to(out);
  }
  // The comma expression clears the out pointer before returning the code, so a caller never sees
  // an unset pointer. The failing getters below do the same.
  HRESULT get_DialogCLSID(IUID** u) override { return *u = nullptr, S_OK; }
  HRESULT get_FullName(IName** n) override { return *n = nullptr, E_NOTIMPL; }
  HRESULT get_HelpFile(BSTR* f) override { return Bstr(u"").copy_to(f); }
  HRESULT get_HelpContext(LONG* c) override { return *c = 0, S_OK; }
  HRESULT get_MetadataFile(BSTR* f) override { return Bstr(u"").copy_to(f); }
  HRESULT GetRenderer(IGPParameter*, IUnknown**) override { return E_NOTIMPL; }
  HRESULT Validate(IArray* values, VARIANT_BOOL update, IGPEnvironmentManager* env, IGPMessages** out) override {
    ComPtr<IArray> params;
    get_ParameterInfo(params.put());
    return make<IGPUtilities>(CLSID_GPUtilities)
        ->InternalValidate(params.get(), values, update, VARIANT_TRUE, env, out);
  }
  HRESULT Execute(IArray* values, ITrackCancel*, IGPEnvironmentManager* env, IGPMessages* messages) override {
    ++g_log.executed;
    auto settings = ComPtr<IGPEnvironmentManager>(env).as<IGeoProcessorSettings>();
    // Both switches are set to the opposite of what the test expects afterwards, so a host that
    // forgets to restore either one is caught.
    settings->put_OverwriteOutput(VARIANT_TRUE);
    settings->put_AddOutputsToMap(VARIANT_FALSE);
    ComPtr<IUnknown> u;
    // The elements handed to `Execute` are parameters, not bare values, so the value takes one
    // more step through `get_Value`.
    values->get_Element(0, u.put());
    ComPtr<IGPValue> v;
    u.as<IGPParameter>()->get_Value(v.put());
    double x = 0;
    v.as<IGPDouble>()->get_Value(&x);
    // The return code alone says success here. The host has to look at the messages to see that
    // the run failed.
    if (x == 1) return messages->AddError(7, Bstr(u"the tool reports an error")), S_OK;
    // No message is added, so the host must word one itself from the tool's name and the code.
    if (x == 2) return E_UNEXPECTED;
    messages->AddMessage(Bstr(u"probed"));
    return S_OK;
  }
};

// The same id is used to register the class and to put it in the category; with different ids the
// category would list a class that can't be created.
constexpr CLSID kProbeFactory = make_guid("0B4D43C6-8F3A-4B36-9E2F-6B1D2C3A4E51");

class ProbeFactory final : public orvane::com::ComObject<ProbeFactory, IGPFunctionFactory> {
 public:
  HRESULT get_CLSID(IUID** u) override { return *u = nullptr, E_NOTIMPL; }
  HRESULT get_Name(BSTR* n) override { return Bstr(u"Probe Tools").copy_to(n); }
  HRESULT get_Alias(BSTR* n) override { return Bstr(u"probe").copy_to(n); }
  HRESULT GetFunction(BSTR name, IGPFunction** f) override {
    *f = nullptr;
    // The name must match exactly. `f` has already been cleared, so a refused name leaves the
    // caller a null pointer.
    if (orvane::com::bstr_view(name) != u"Probe") return E_FAIL;
    // A new tool is made on each call, which is why the execution count can't be a member of it.
    return orvane::com::create_object<ProbeTool>(IGPFunction::iid, reinterpret_cast<void**>(f));
  }
  HRESULT GetFunctionName(BSTR, IGPName** n) override { return *n = nullptr, E_NOTIMPL; }
  HRESULT GetFunctionNames(IEnumGPName** e) override { return *e = nullptr, E_NOTIMPL; }
  HRESULT GetFunctionEnvironments(IUnknown** e) override { return *e = nullptr, E_NOTIMPL; }
};

// COM aggregation is refused, since the created object has no support for an outer owner.
HRESULT create_probe_factory(IUnknown* outer, REFIID riid, void** ppv) {
  return outer ? CLASS_E_NOAGGREGATION : orvane::com::create_object<ProbeFactory>(riid, ppv);
}

TEST(GpGeoProcessor, RunsARegisteredToolAsAHostDoesAndRestoresTheSwitches) {
  drav::testing::PrivateFolder folder("gp-function");
  CoInitialize(nullptr);
  // Registration has two steps: this one lets the class be created by its id, and the category
  // entry below lets a host find it among the function factories.
  orvane::com::register_builtin_class(kProbeFactory, u"", create_probe_factory);
  ComPtr<ICatRegister> cats;
  ASSERT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, ICatRegister::iid,
                             cats.put_void()),
            S_OK);
  CATID cat = CATID_GPFunctionFactories;
  ASSERT_EQ(cats->RegisterClassImplCategories(kProbeFactory, 1, &cat), S_OK);
  // Made after both registrations, so the factory is already listed whenever the geoprocessor
  // looks the category up.
  ComPtr<IGeoProcessor> gp = geoprocessor();
  struct Case {
    const char* arg;
    bool succeeds;
    int executions;
    const char* message;
  };
  // The first three reach the tool and run it once. "-4" is a number below the domain's bound and
  // "four" is no number at all, so both are stopped with no execution. 0x8000FFFF is E_UNEXPECTED,
  // the code the tool returns for 2.
  const Case cases[] = {
      {"3", true, 1, "probed"},
      {"1", false, 1, "the tool reports an error"},
      {"2", false, 1, "Probe failed (0x8000FFFF)"},
      {"-4", false, 0, "out of range"},
      {"four", false, 0, "\"four\" is not a valid value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    g_log = {};
    // Set again before each run, to the opposite of what the tool sets, so the check below can't
    // pass on a leftover.
    gp->put_OverwriteOutput(VARIANT_FALSE);
    // The argument goes in as text even for numbers, so the host has to convert it to the
    // parameter's double type.
    RunResult r = run(gp.get(), "Probe", {Variant(c.arg)});
    EXPECT_EQ(SUCCEEDED(r.hr), c.succeeds) << r.all();
    EXPECT_EQ(r.status, c.succeeds ? halvexJobSucceeded : halvexJobFailed);
    EXPECT_EQ(g_log.executed, c.executions);
    EXPECT_TRUE(r.says(c.message)) << r.all();
    // The tool turned overwriting on and adding to the map off: both are
    // as the caller had them again.
    VARIANT_BOOL overwrite = VARIANT_TRUE, add = VARIANT_FALSE;
    gp->get_OverwriteOutput(&overwrite);
    ComPtr<IGPEnvironmentManager> env;
    gp->get_EnvironmentManager(env.put());
    env.as<IGeoProcessorSettings>()->get_AddOutputsToMap(&add);
    EXPECT_EQ(overwrite, VARIANT_FALSE);
    EXPECT_EQ(add, VARIANT_TRUE);
  }
  // The registered tool box's tools are listed after the platform's.
  ComPtr<IVariantArray> names;
  // Listing must succeed although the probe factory answers its name enumeration with E_NOTIMPL.
  EXPECT_EQ(gp->ListTools(names.put()), S_OK);
  Bstr usage;
  ASSERT_EQ(gp->Usage(Bstr(u"Probe"), usage.put()), S_OK);
  // The usage text is put together from the tool's name and the parameter names that
  // `get_ParameterInfo` gives.
  EXPECT_EQ(usage.utf8(), "Probe(value)");
  // The last reference must go before CoUninitialize, since COM objects may not be used or
  // released after it.
  gp = nullptr;
  CoUninitialize();
}

}  // namespace
