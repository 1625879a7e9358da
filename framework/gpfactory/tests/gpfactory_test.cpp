// The function factory over two stand-in tools that answer to the CLSIDs of
// the magnetic calculator and the magnetic isoline tool.
#include <gtest/gtest.h>

#include <orvane/com/activation.h>
#include <orvane/com/object.h>
#include <orvane/com/ptr.h>

#include <string>
#include <vector>

#include <Ondrel/framework.h>
#include <Ondrel/measure.h>

#include "drav/gpfactory/DRAVGPFunctionFactory.h"
#include "drav/testing/private_folder.h"

namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;

// Runs the real factory against fake tools, so that its lookup and listing rules can be checked
// without any magnetic computation. The suite first registers a creator for each of the two tool
// CLSIDs; each test then makes a fresh factory, whose construction picks up the fakes through
// CoCreateInstance. The fakes carry only a name and a matching function name object, which is all
// the factory asks of a tool.
template <typename T>
class ToolStubs : public orvane::com::ComObject<T, IGPFunction> {
 public:
  // Supplies the IGPFunction methods that StandInTool does not override, so that it can be
  // instantiated.
  ONDREL_STUB_IGPFunction_ALL
};

// A tool that knows its name and names itself with a function name object.
class StandInTool final : public ToolStubs<StandInTool> {
 public:
  explicit StandInTool(const char16_t* name) : name_(name) {}
  HRESULT get_Name(BSTR* Name) override { return name_.copy_to(Name); }
  HRESULT get_DisplayName(BSTR* Name) override { return name_.copy_to(Name); }
  // Has to return a name object that also offers IGPFunctionName, because GetFunctionName queries
  // for that interface. QueryInterface adds the caller's reference before fn releases its own.
  HRESULT get_FullName(IName** Name) override {
    ComPtr<IGPFunctionName> fn;
    if (HRESULT hr = CoCreateInstance(CLSID_GPFunctionName, nullptr, CLSCTX_INPROC_SERVER, IGPFunctionName::iid,
                                      fn.put_void());
        FAILED(hr))
      return hr;
    fn->put_Name(name_);
    fn->put_Category(Bstr(u"Magnetic Tools"));
    return fn->QueryInterface(IName::iid, reinterpret_cast<void**>(Name));
  }

 private:
  Bstr name_;
};

// A creator's signature has no room for a tool name, so the name is a template argument and each
// name yields a separate function to register. The argument must be an array with static storage,
// not a string literal.
template <const char16_t* Name>
HRESULT create_stand_in(IUnknown* outer, REFIID riid, void** ppv) {
  return outer ? CLASS_E_NOAGGREGATION : orvane::com::create_object<StandInTool>(riid, ppv, Name);
}
// These differ from the class names the factory puts in its error text, such as "WMMCalculator";
// lookups see only what get_Name returns.
constexpr char16_t kCalculator[] = u"MagneticCalculator";
constexpr char16_t kIsolines[] = u"MagneticIsolines";

class GPFactory : public ::testing::Test {
 protected:
  // Runs once, before the first SetUp, because the factory asks for both CLSIDs while it is being
  // made and fails if either is missing.
  static void SetUpTestSuite() {
    orvane::com::register_builtin_class(CLSID_WMMCalculator, u"", create_stand_in<kCalculator>);
    orvane::com::register_builtin_class(CLSID_WMMIsolineGPFunction, u"", create_stand_in<kIsolines>);
  }
  void SetUp() override {
    CoInitialize(nullptr);
    ASSERT_EQ(drav::gpfactory::CreateDRAVGPFunctionFactory(nullptr, IGPFunctionFactory::iid, factory.put_void()), S_OK);
  }
  // The member would otherwise be released by the fixture's destructor, which runs after
  // CoUninitialize.
  void TearDown() override {
    factory = nullptr;
    CoUninitialize();
  }
  // Declared before factory, so it is made first and destroyed last.
  drav::testing::PrivateFolder folder{"gpfactory"};
  ComPtr<IGPFunctionFactory> factory;
};

TEST_F(GPFactory, NameAliasAndClassIdentity) {
  Bstr name, alias;
  ASSERT_EQ(factory->get_Name(name.put()), S_OK);
  ASSERT_EQ(factory->get_Alias(alias.put()), S_OK);
  EXPECT_EQ(name.utf8(), "DRAV Plintor Tools");
  EXPECT_EQ(alias.utf8(), "DRAVPlintor");
  // get_Name has no null check of its own; E_POINTER comes from the copy_to call it forwards to.
  EXPECT_EQ(factory->get_Name(nullptr), E_POINTER);
  ComPtr<IUID> uid;
  ASSERT_EQ(factory->get_CLSID(uid.put()), S_OK);
  Variant v;
  uid->get_Value(v.put());
  ASSERT_EQ(v.vt(), VT_BSTR);
  EXPECT_EQ(orvane::com::to_utf8(v->bstrVal), "{87871AF5-9031-4F7B-90D9-E5F83AC1616A}");
  ComPtr<IUnknown> env;
  EXPECT_EQ(factory->GetFunctionEnvironments(env.put()), E_NOTIMPL);
  // Error information is offered for the system's own interface only.
  auto sei = factory.as<ISupportErrorInfo>();
  ASSERT_TRUE(sei);
  EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_IDRAVGPFunctionFactory), S_OK);
  EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IGPFunctionFactory::iid), S_FALSE);
}

TEST_F(GPFactory, FunctionsAreFoundByTheirExactName) {
  struct Case {
    const char16_t* name;
    HRESULT hr;
    const char* found;
  };
  // The two spellings in other case miss because the comparison heeds case. The empty and the null
  // name miss because both tools have a name that is not empty.
  const Case cases[] = {
      {u"MagneticIsolines", S_OK, "MagneticIsolines"},
      {u"MagneticCalculator", S_OK, "MagneticCalculator"},
      {u"magneticisolines", E_FAIL, nullptr},
      {u"MAGNETICISOLINES", E_FAIL, nullptr},
      {u"", E_FAIL, nullptr},
      {nullptr, E_FAIL, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? orvane::com::to_utf8(c.name) : "null");
    Bstr name = c.name ? Bstr(c.name) : Bstr();
    ComPtr<IGPFunction> fn;
    EXPECT_EQ(factory->GetFunction(name, fn.put()), c.hr);
    ComPtr<IGPName> gpname;
    EXPECT_EQ(factory->GetFunctionName(name, gpname.put()), c.hr);
    // A failed lookup must leave both outputs empty; the continue also keeps the checks below from
    // using a null tool.
    if (!c.found) {
      EXPECT_FALSE(fn);
      EXPECT_FALSE(gpname);
      continue;
    }
    ASSERT_TRUE(fn);
    Bstr got;
    fn->get_Name(got.put());
    EXPECT_EQ(got.utf8(), c.found);
    ASSERT_TRUE(gpname);
    EXPECT_TRUE(gpname.as<IGPFunctionName>());
    gpname->get_Name(got.put());
    EXPECT_EQ(got.utf8(), c.found);
  }
  // The same tool object serves every lookup of one factory.
  ComPtr<IGPFunction> a, b;
  factory->GetFunction(Bstr(u"MagneticIsolines"), a.put());
  factory->GetFunction(Bstr(u"MagneticIsolines"), b.put());
  // Equal pointers show that the factory hands out the instance held in its array and does not
  // make a tool per call.
  EXPECT_EQ(a.get(), b.get());
}

TEST_F(GPFactory, AllFunctionNamesListTheCalculatorFirst) {
  ComPtr<IEnumGPName> names;
  ASSERT_EQ(factory->GetFunctionNames(names.put()), S_OK);
  std::vector<std::string> listed;
  // Next returns something other than S_OK once the list is used up, which ends the loop.
  for (ComPtr<IGPName> n; names->Next(n.put()) == S_OK;) {
    Bstr text;
    n->get_Name(text.put());
    listed.push_back(text.utf8());
  }
  // Comparing the whole list matters because GetFunctionNames returns S_OK even when it leaves a
  // tool out.
  EXPECT_EQ(listed, (std::vector<std::string>{"MagneticCalculator", "MagneticIsolines"}));
}

}  // namespace
