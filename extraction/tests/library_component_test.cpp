// The PN environment as a client of the components library reaches it: made
// by the product library from the category of its components and found by
// name, with its extraction-query manager and its stream writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include <Ondrel/catalog.h>
#include <Ondrel/cdb.h>
#include <Ondrel/extraction.h>
#include <Ondrel/framework.h>
#include <orvane/com/activation.h>
#include <orvane/com/com.h>
#include <orvane/com/boundary.h>
#include <orvane/com/testing.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/os/registry.h>

#include "drav/testing/private_folder.h"

namespace {

namespace fs = std::filesystem;
using orvane::com::Bstr;
using orvane::com::ComPtr;

// Builds a small installation in a private folder, registers the COM server against it, and turns
// a new personal geodatabase into a library that the product library opens. The PN component is
// then looked up by name and asked for its other interfaces. Each step needs the one before it:
// install files and registry value, registration, framework, database upgrade, Initialize, lookup.
// The COM pointers live in an inner block that closes before the folder is dropped.
template <typename I>
ComPtr<I> create(REFCLSID clsid) {
  ComPtr<I> object;
  EXPECT_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, I::iid, object.put_void()));
  return object;
}

TEST(PNEnvironmentInTheLibrary, FoundByNameOnTheProductLibrary) {
  // Held in an optional so that the test can end the folder's life itself, at the reset below, and
  // not at the end of the scope.
  std::optional<drav::testing::PrivateFolder> folder;
  folder.emplace("drav-pn", true);
  const fs::path dir = folder->dir(), install = dir / "install";
  fs::create_directories(install / "Bin");
  std::ofstream(install / "Bin" / "PropertyManagerInstall.txt") << "[DRAV]\r\nRELEASEVERSION=9.2\r\n";
  ASSERT_HR(S_OK, orvane::os::registry::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir",
                                                   install.string() + "/"));
  ASSERT_HR(S_OK, orvane::com::register_server(ONDREL_COM_PATH));
  fs::create_directories(install / "Framework" / "Schema" / "Workspace");
  for (const char* doc : {"CKB_Base_GX.xml", "CDR_Base_GX.xml", "CDR_BaseToolVersion_GX.xml"})
    fs::copy_file(fs::path(DRAV_SCHEMA_DIR) / doc, install / "Framework" / "Schema" / "Workspace" / doc);
  {
    auto framework = create<IFrameworkExtension>(CLSID_DRAVFrameworkEngineExtension);
    ASSERT_TRUE(framework);
    ComPtr<IProductLibrary> library;
    ASSERT_HR(S_OK, framework->get_ProductLibrary(library.put()));
    auto factory = create<IWorkspaceFactory>(CLSID_PersonalGeodatabaseWorkspaceFactory);
    ComPtr<IWorkspaceName> created;
    ASSERT_HR(S_OK, factory->Create(Bstr(dir.string()), Bstr(u"Library.mdb"), nullptr, 0, created.put()));
    ComPtr<IWorkspace> workspace;
    ASSERT_HR(S_OK, factory->OpenFromFile(Bstr((dir / "Library.mdb").string()), 0, workspace.put()));
    ComPtr<ICDBUpgrade> upgrade = orvane::com::query<ICDBUpgrade>(library.get());
    cdbUpgradeError error = cdbUEUnknown;
    // The database has just been created, so the upgrade runs before Initialize is given the same
    // workspace.
    ASSERT_HR(S_OK, upgrade->Upgrade(workspace.get(), nullptr, VARIANT_TRUE, nullptr, &error));
    ASSERT_HR(S_OK, library->Initialize(Bstr(u""), workspace.get()));

    ComPtr<IComponent> component;
    // The name is asked for all in lower case, and the lookup must still succeed.
    ASSERT_HR(S_OK, library->FindComponentByName(Bstr(u"pnenvironment"), component.put()));
    ComPtr<IPNEnvironment> pn = orvane::com::query<IPNEnvironment>(component.get());
    ASSERT_TRUE(pn);
    ComPtr<IPNExtractionQueryManager> queries;
    ASSERT_HR(S_OK, pn->get_PNExtractionQueryManager(queries.put()));
    ASSERT_TRUE(queries);
    ComPtr<IPNUtils> utils = orvane::com::query<IPNUtils>(component.get());
    ASSERT_TRUE(utils);
    // Nothing made none.mxd, so the file-not-found answer shows that the call reached the stream
    // writer through the component the library handed out.
    EXPECT_HR(STG_E_FILENOTFOUND,
              utils->WriteStream(Bstr((dir / "none.mxd").string()), Bstr(u"PNSERIES"), Bstr(u"a::b")));
    EXPECT_HR(S_OK, library->Save());
    EXPECT_HR(S_OK, library->Shutdown());
  }
  // The block above has ended, so its pointers to the workspace and the library are released
  // before the folder goes.
  folder.reset();
}

}  // namespace
