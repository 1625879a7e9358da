// The function factory as the components library serves it: registered in
// the host's function-factory category, and, while the magnetic tools are
// not built, refusing creation with an error that says so.
#include <gtest/gtest.h>

#include <Ondrel.h>
#include <orvane/com/activation.h>
#include <orvane/com/ptr.h>
#include <orvane/geoprocessing/geoprocessing.h>

#include "drav/testing/private_folder.h"

namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;

TEST(GPFactoryRegistration, ListedInTheCategoryAndClearWhenItsToolsAreMissing) {
  drav::testing::PrivateFolder folder("gpfactory-reg");
  CoInitialize(nullptr);
  ASSERT_EQ(orvane::com::register_server(ONDREL_COM_PATH), S_OK);
  ComPtr<ICatInformation> cats;
  ASSERT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, ICatInformation::iid,
                             cats.put_void()),
            S_OK);
  ComPtr<IEnumGUID> e;
  ASSERT_EQ(cats->EnumClassesOfCategories(1, &CATID_GPFunctionFactories, 0, nullptr, e.put()), S_OK);
  std::vector<GUID> listed;
  GUID g;
  ULONG n = 0;
  while (e->Next(1, &g, &n) == S_OK && n == 1) listed.push_back(g);
  EXPECT_EQ(listed, std::vector<GUID>{CLSID_DRAVGPFunctionFactory});

  ComPtr<IGPFunctionFactory> factory;
  const HRESULT hr = CoCreateInstance(CLSID_DRAVGPFunctionFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IGPFunctionFactory::iid, factory.put_void());
  EXPECT_TRUE(FAILED(hr));
  EXPECT_FALSE(factory);
  const std::string why = orvane::com::to_utf8(orvane::com::current_error_description());
  // The message names the tool that is missing.
  EXPECT_NE(why.find("(WMMIsolineGPFunction) of the DRAV Plintor Tools is not available"),
            std::string::npos)
      << why;

  // The geoprocessor says the same when it lists its tools and when it is
  // asked for one of the tools.
  {
    ComPtr<IGeoProcessor> lister;
    ASSERT_EQ(CoCreateInstance(CLSID_GeoProcessor, nullptr, CLSCTX_INPROC_SERVER, IGeoProcessor::iid, lister.put_void()),
              S_OK);
    ComPtr<IVariantArray> names;
    EXPECT_EQ(lister->ListTools(names.put()), S_FALSE);
    const std::string trouble = orvane::com::to_utf8(orvane::com::current_error_description());
    EXPECT_NE(trouble.find("{87871AF5-9031-4F7B-90D9-E5F83AC1616A} cannot be loaded"), std::string::npos) << trouble;
    LONG tools = 0;
    names->get_Count(&tools);
    EXPECT_EQ(tools, 7);  // the platform's own tools
  }
  ComPtr<IGeoProcessor> gp;
  ASSERT_EQ(CoCreateInstance(CLSID_GeoProcessor, nullptr, CLSCTX_INPROC_SERVER, IGeoProcessor::iid, gp.put_void()), S_OK);
  ComPtr<IGeoProcessorResult> result;
  EXPECT_EQ(gp->Execute(Bstr(u"MagneticIsolines"), nullptr, nullptr, result.put()), E_INVALIDARG);
  ASSERT_TRUE(result);
  LONG count = 0;
  result->get_MessageCount(&count);
  std::string all;
  for (LONG i = 0; i < count; ++i) {
    Bstr t;
    result->GetMessage(i, t.put());
    all += t.utf8() + "\n";
  }
  EXPECT_NE(all.find("cannot be loaded"), std::string::npos) << all;
  EXPECT_NE(all.find("ERROR: Tool MagneticIsolines not found."), std::string::npos) << all;
  CoUninitialize();
}

}  // namespace
