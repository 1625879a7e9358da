// "PCatEnvironment" as clients reach it: the product library makes it from
// its component category and finds it by name; through the registered
// components library only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include <orvane/com/activation.h>
#include <orvane/com/com.h>
#include <orvane/com/testing.h>
#include <orvane/os/registry.h>

#include <Ondrel/catalog.h>
#include <Ondrel/framework.h>
#include <drav/testing/private_folder.h>

namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// Drives the registered component library from outside: SetUp lays out an install folder, points
// the registry at it and registers the server, and the test then walks from the framework
// extension to the product library and on to the catalog environment. The extension and the
// library are fields rather than locals, so TearDown can shut down and release them even when an
// assertion ends the test early.
class ThroughTheLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace("drav-pcat-env", true);
    const std::filesystem::path install = std::filesystem::path(folder_->dir()) / "install";
    std::filesystem::create_directories(install / "Bin");
    std::ofstream(install / "Bin" / "PropertyManagerInstall.txt") << "[DRAV]\r\nRELEASEVERSION=9.2\r\n";
    // The value is written with a trailing slash, and before the server is registered or an object
    // is created.
    ASSERT_HR(S_OK, orvane::os::registry::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir",
                                                     install.string() + "/"));
    ASSERT_HR(S_OK, orvane::com::register_server(ONDREL_COM_PATH));
  }
  void TearDown() override {
    // library_ is still null when the test stopped before get_ProductLibrary. Shutdown needs a
    // live reference, so it comes before the release, and both references go before the folder
    // object.
    if (library_) library_->Shutdown();
    library_ = nullptr;
    framework_ = nullptr;
    folder_.reset();
  }

  // Optional, so that SetUp decides when the folder is made and TearDown can drop it after the COM
  // references.
  std::optional<drav::testing::PrivateFolder> folder_;
  ComPtr<IFrameworkExtension> framework_;
  ComPtr<IProductLibrary> library_;
};

TEST_F(ThroughTheLibrary, TheProductLibraryMakesTheCatalogEnvironmentAndFindsItByName) {
  ASSERT_HR(S_OK, CoCreateInstance(CLSID_DRAVFrameworkEngineExtension, nullptr, CLSCTX_INPROC_SERVER,
                                   IFrameworkExtension::iid, framework_.put_void()));
  ASSERT_HR(S_OK, framework_->get_ProductLibrary(library_.put()));
  ComPtr<IComponent> component;
  // The name is given in lower case on purpose: the lookup has to find the component whatever the
  // letter case.
  ASSERT_HR(S_OK, library_->FindComponentByName(Bstr(u"pcatenvironment"), component.put()));
  ASSERT_TRUE(component);
  ComPtr<IPCatEnvironment> catalog;
  ASSERT_HR(S_OK, component->QueryInterface(IPCatEnvironment::iid, catalog.put_void()));
  Bstr id;
  ASSERT_HR(S_OK, catalog->get_ID(id.put()));
  EXPECT_EQ("{4077DC44-49C8-4FE8-A11A-80188AA9E806}", id.utf8());
  ComPtr<IComponent> by_id;
  ASSERT_HR(S_OK, library_->FindComponentByCLSID(id.get(), by_id.put()));
  // Both lookups must give the one object the library holds, not a second instance.
  EXPECT_EQ(component.get(), by_id.get());

  // The one the library holds works: its utilities and its events.
  ComPtr<IPCatUtils> utils;
  ASSERT_HR(S_OK, component->QueryInterface(IPCatUtils::iid, utils.put_void()));
  // Starts as true, so a call that leaves its output untouched fails the test.
  VARIANT_BOOL valid = VARIANT_TRUE;
  ASSERT_HR(S_OK, utils->IsNameValid(pcatELClass, Bstr(u"Maps 2"), &valid));
  EXPECT_EQ(VARIANT_FALSE, valid);
  ComPtr<IConnectionPointContainer> points;
  ASSERT_HR(S_OK, component->QueryInterface(IConnectionPointContainer::iid, points.put_void()));
  ComPtr<IConnectionPoint> point;
  EXPECT_HR(S_OK, points->FindConnectionPoint(IPCatEntryEvents::iid, point.put()));

  // Registered in the library's category, and made by clients too.
  ComPtr<ICatInformation> categories;
  ASSERT_HR(S_OK, CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, ICatInformation::iid,
                                   categories.put_void()));
  ComPtr<IEnumGUID> classes;
  CATID category = CATID_ProductLibraryComponents;
  ASSERT_HR(S_OK, categories->EnumClassesOfCategories(1, &category, 0, nullptr, classes.put()));
  bool listed = false;
  // Next returns something other than S_OK at the end of the enumeration, which ends the loop; a
  // match found earlier is kept by the or.
  for (CLSID clsid; classes->Next(1, &clsid, nullptr) == S_OK;) listed = listed || clsid == CLSID_PCatEnvironment;
  EXPECT_TRUE(listed);
  // Created directly by CLSID, without asking the library for it.
  ComPtr<IPCatEnvironment> own;
  EXPECT_HR(S_OK, CoCreateInstance(CLSID_PCatEnvironment, nullptr, CLSCTX_INPROC_SERVER, IPCatEnvironment::iid,
                                   own.put_void()));
}

}  // namespace
