// The function factory as the components library serves it: registered in
// the host's function-factory category, made with both magnetic tools, and
// found by the geoprocessor.
#include <gtest/gtest.h>

#include <Ondrel/framework.h>
#include <orvane/com/activation.h>
#include <orvane/com/ptr.h>
#include <orvane/geoprocessing/geoprocessing.h>

#include "drav/testing/private_folder.h"

namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;

TEST(GPFactoryRegistration, ListedInTheCategoryAndServesBothTools) {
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

  // Both tools are built: the factory is made with them, in its order, and
  // names each through the tool's own full name.
  ComPtr<IGPFunctionFactory> factory;
  ASSERT_EQ(CoCreateInstance(CLSID_DRAVGPFunctionFactory, nullptr, CLSCTX_INPROC_SERVER, IGPFunctionFactory::iid,
                             factory.put_void()),
            S_OK)
      << orvane::com::to_utf8(orvane::com::current_error_description());
  ComPtr<IEnumGPName> names;
  ASSERT_EQ(factory->GetFunctionNames(names.put()), S_OK);
  std::vector<std::string> tools;
  for (ComPtr<IGPName> name; names->Next(name.put()) == S_OK && name;) {
    Bstr text;
    name->get_Name(text.put());
    tools.push_back(text.utf8());
  }
  EXPECT_EQ(tools, (std::vector<std::string>{"MagneticCalculator", "MagneticIsolines"}));
  ComPtr<IGPName> isolines;
  ASSERT_EQ(factory->GetFunctionName(Bstr(u"MagneticIsolines"), isolines.put()), S_OK);
  Bstr category, display;
  isolines->get_Category(category.put());
  isolines->get_DisplayName(display.put());
  EXPECT_EQ(category.utf8(), "Magnetic Tools");
  EXPECT_EQ(display.utf8(), "Magnetic Isolines");
  ComPtr<IUnknown> maker;
  isolines->get_Factory(maker.put());
  EXPECT_TRUE(maker);

  // The geoprocessor lists them after its own tools and finds them by name.
  ComPtr<IGeoProcessor> gp;
  ASSERT_EQ(CoCreateInstance(CLSID_GeoProcessor, nullptr, CLSCTX_INPROC_SERVER, IGeoProcessor::iid, gp.put_void()),
            S_OK);
  ComPtr<IVariantArray> listed_tools;
  EXPECT_EQ(gp->ListTools(listed_tools.put()), S_OK);
  LONG count = 0;
  listed_tools->get_Count(&count);
  EXPECT_EQ(count, 9);  // the platform's seven and the two magnetic tools
  Bstr usage;
  ASSERT_EQ(gp->Usage(Bstr(u"MagneticIsolines"), usage.put()), S_OK);
  EXPECT_EQ(usage.utf8(),
            "MagneticIsolines(in_extent, {where_clause}, altitude, altitude_unit, date, out_features, magnetic_field, "
            "cell_size, {base_value}, {isoline_interval}, {isoline_values})");
  CoUninitialize();
}

}  // namespace
