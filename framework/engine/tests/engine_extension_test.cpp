// The engine extension as the host drives it: start-up and shut-down with
// their four messages, the three environments it hands out, and the
// components of the product library's category that it loads.
#include "engine_test_support.h"
#include "orvane/com/boundary.h"
#include "orvane/com/factory.h"

namespace drav::engine::testing {
namespace {

using EngineExtension = EngineTest;

const CATID kProductLibraryComponents = make_guid("0E087117-EB9A-4EE7-95E9-07BFB1F13FC9");
const CLSID kForeignComponent = make_guid("C0FFEE00-1234-4321-8888-000000000001");

// A component of another library, registered in the product library's
// category; it counts the calls it gets.
struct Calls {
  int initialize = 0;
  int shutdown = 0;
  int store = 0;
};
Calls g_calls;

class ForeignComponent final : public ComObject<ForeignComponent, IComponent> {
 public:
  HRESULT get_ID(BSTR* out) override { return Bstr(orvane::com::guid_to_u16(kForeignComponent)).copy_to(out); }
  HRESULT get_Name(BSTR* out) override { return Bstr(u"ForeignEnvironment").copy_to(out); }
  HRESULT Store() override {
    ++g_calls.store;
    return S_OK;
  }
  HRESULT Cancel() override { return S_OK; }
  HRESULT Initialize(IProductEnvironment* environment) override {
    ++g_calls.initialize;
    return environment ? S_OK : E_POINTER;
  }
  HRESULT Shutdown() override {
    ++g_calls.shutdown;
    return S_OK;
  }
  HRESULT Refresh(VARIANT_BOOL) override { return S_OK; }
};

void register_foreign_component() {
  g_calls = {};
  orvane::com::register_builtin_class(kForeignComponent, u"Elsewhere.ForeignEnvironment.1",
                                      orvane::com::creator<ForeignComponent>);
  ComPtr<ICatRegister> categories;
  ASSERT_HR(S_OK, CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, ICatRegister::iid,
                                   categories.put_void()));
  CATID c = kProductLibraryComponents;
  ASSERT_HR(S_OK, categories->RegisterClassImplCategories(kForeignComponent, 1, &c));
}

TEST_F(EngineExtension, StartupAndShutdownWriteFourMessagesInOrder) {
  auto extension = create<IExtension>(CLSID_DRAVFrameworkEngineExtension);
  ASSERT_TRUE(extension);
  Bstr name;
  ASSERT_HR(S_OK, extension->get_Name(name.put()));
  EXPECT_EQ(u"DRAV Framework", name.view());
  ASSERT_HR(S_OK, extension->Startup(nullptr));
  ASSERT_HR(S_OK, extension->Shutdown());
  EXPECT_EQ(messages(), (std::vector<std::string>{"DRAV Framework|Begin startup DRAVFrameworkEngineExtension",
                                                  "DRAV Framework|End startup DRAVFrameworkEngineExtension",
                                                  "DRAV Framework|Begin shutdown DRAVFrameworkEngineExtension",
                                                  "DRAV Framework|End shutdown DRAVFrameworkEngineExtension"}));
}

TEST_F(EngineExtension, ShutdownBeforeStartupFailsAfterItsBeginMessage) {
  auto extension = create<IExtension>(CLSID_DRAVFrameworkEngineExtension);
  EXPECT_HR(E_POINTER, extension->Shutdown());
  EXPECT_EQ(messages(), (std::vector<std::string>{"DRAV Framework|Begin shutdown DRAVFrameworkEngineExtension"}));
}

TEST_F(EngineExtension, GettersMakeTheEnvironmentsOnceAndShutdownKeepsTheDataRepository) {
  auto framework = create<IFrameworkExtension>(CLSID_DRAVFrameworkEngineExtension);
  ComPtr<IProductLibrary> library;
  ASSERT_HR(S_OK, framework->get_ProductLibrary(library.put()));
  ASSERT_TRUE(library);
  ComPtr<IProductionDatabase> database, repository, again;
  ASSERT_HR(S_OK, framework->get_ProductionDatabase(database.put()));
  ASSERT_HR(S_OK, framework->get_DataRepository(repository.put()));
  ASSERT_TRUE(database && repository);
  EXPECT_NE(database.get(), repository.get());
  ASSERT_HR(S_OK, framework->get_DataRepository(again.put()));
  EXPECT_EQ(repository.get(), again.get());  // made with the others, not anew

  // Each environment knows its extension.
  ComPtr<IFrameworkExtension> back;
  ASSERT_HR(S_OK, library->get_Extension(back.put()));
  EXPECT_EQ(framework.get(), back.get());
  tagCDBVersionData version{};
  ASSERT_HR(S_OK, library->get_EnvironmentVersion(&version));
  EXPECT_EQ((std::vector<ULONG>{9, 3, 0, 1398}),
            (std::vector<ULONG>{version.Major, version.Minor, version.Edition, version.Revision}));
  ASSERT_HR(S_OK, database->get_EnvironmentVersion(&version));
  EXPECT_EQ(1254u, version.Revision);

  ComPtr<IExtension> host = orvane::com::query<IExtension>(framework.get());
  ASSERT_HR(S_OK, host->Shutdown());
  library = nullptr;
  database = nullptr;
  again = nullptr;
  EXPECT_HR(S_OK, framework->get_ProductLibrary(library.put()));
  EXPECT_FALSE(library);
  EXPECT_HR(S_OK, framework->get_ProductionDatabase(database.put()));
  EXPECT_FALSE(database);
  ASSERT_HR(S_OK, framework->get_DataRepository(again.put()));
  EXPECT_EQ(repository.get(), again.get());
}

TEST_F(EngineExtension, ComponentsOfTheCategoryAreLoadedFoundAndShutDown) {
  register_foreign_component();
  auto framework = create<IFrameworkExtension>(CLSID_DRAVFrameworkEngineExtension);
  ComPtr<IExtension> host = orvane::com::query<IExtension>(framework.get());
  ASSERT_HR(S_OK, host->Startup(nullptr));
  ComPtr<IProductLibrary> library;
  ASSERT_HR(S_OK, framework->get_ProductLibrary(library.put()));

  ComPtr<IComponent> found;
  ASSERT_HR(S_OK, library->FindComponentByName(Bstr(u"foreignenvironment"), found.put()));
  ASSERT_TRUE(found);
  EXPECT_EQ(1, g_calls.initialize);  // the first lookup initialises every component once
  ComPtr<IComponent> by_id;
  ASSERT_HR(S_OK, library->FindComponentByCLSID(Bstr(orvane::com::guid_to_u16(kForeignComponent)), by_id.put()));
  EXPECT_EQ(found.get(), by_id.get());
  // Case matters for IDs. A miss is looked for among the library
  // environment's managers too, which cannot be made while the product
  // library has no workspace: still a miss, S_OK and no component.
  by_id = nullptr;
  EXPECT_HR(S_OK, library->FindComponentByCLSID(Bstr(u"{c0ffee00-1234-4321-8888-000000000001}"), by_id.put()));
  EXPECT_FALSE(by_id);
  EXPECT_HR(S_OK, library->FindComponentByName(Bstr(u"Nobody"), by_id.put()));
  EXPECT_FALSE(by_id);
  EXPECT_EQ(1, g_calls.initialize);

  // A second start-up shuts down what the first one started.
  ASSERT_HR(S_OK, host->Startup(nullptr));
  EXPECT_EQ(1, g_calls.shutdown);
  ComPtr<IProductLibrary> second;
  ASSERT_HR(S_OK, framework->get_ProductLibrary(second.put()));
  EXPECT_NE(library.get(), second.get());

  ASSERT_HR(S_OK, host->Shutdown());
  EXPECT_EQ(1, g_calls.shutdown);  // the new library never loaded its components
}

}  // namespace
}  // namespace drav::engine::testing
