// An example client of the DRAV SDK: it opens a product library, lists the
// solutions of its catalog with their IDs and, when asked, gives a catalog
// entry a new description and stores it.
//
//   catalog_example LIBRARY.mdb [PATH DESCRIPTION]
//
// Before it runs, the libraries are registered into the registry hive (the
// platform's class libraries, then dravregsvr <prefix>/lib/libOndrelOLB.so
// and libOndrelCOM.so, as the client guide shows) and the
// product library exists (dravhost library create LIBRARY.mdb). PATH names
// a catalog entry by its names joined by "::" (Maps, Maps::Topo, ...).
#include <Ondrel.h>

#include <cstdio>
#include <string>

using orvane::com::Bstr;
using orvane::com::ComPtr;

namespace {

// Prints what failed, with the error information the call left, when `hr`
// is a failure; tells whether it was.
bool failed(HRESULT hr, const char* what) {
  if (SUCCEEDED(hr)) return false;
  Bstr description;
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.put()) == S_OK && info) info->GetDescription(description.put());
  std::fprintf(stderr, "catalog_example: %s: 0x%08X %s\n", what, static_cast<unsigned>(hr), description.utf8().c_str());
  return true;
}

// An object's ID as text: the IUID's Value is a VARIANT holding a BSTR
// ("{...}").
std::string id_of(ICDBObject* object) {
  ComPtr<IUID> id;
  VARIANT value;
  VariantInit(&value);
  std::string text;
  if (SUCCEEDED(object->get_ID(id.put())) && id && SUCCEEDED(id->get_Value(&value)) && value.vt == VT_BSTR)
    text = orvane::com::to_utf8(orvane::com::bstr_view(value.bstrVal));
  VariantClear(&value);
  return text;
}

// The work on the opened library; every component it takes is released
// when it returns, before the library is shut down.
int work(IProductLibrary* library, const char* path, const char* description) {
  // A component is found by its name, not its ProgID; a name that no
  // component has answers S_OK with a null pointer.
  ComPtr<IComponent> component;
  if (failed(library->FindComponentByName(Bstr(u"PCatEnvironment"), component.put()), "the catalog")) return 1;
  ComPtr<IPCatEnvironment> catalog;
  if (!component || FAILED(component->QueryInterface(IPCatEnvironment::iid, catalog.put_void())) || !catalog) {
    std::fprintf(stderr, "catalog_example: the library has no catalog environment\n");
    return 1;
  }

  ComPtr<IPCatSolutionCollection> solutions;
  LONG count = 0;
  if (failed(catalog->get_Solutions(solutions.put()), "the solutions") ||
      failed(solutions->get_Count(&count), "the solutions"))
    return 1;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IPCatSolution> solution;
    if (failed(solutions->Item(i, solution.put()), "a solution")) return 1;
    Bstr name;
    solution->get_Name(name.put());
    std::printf("solution %s %s\n", name.utf8().c_str(), id_of(solution.get()).c_str());
  }
  if (!path) return 0;

  ComPtr<IPCatEntry> entry;
  if (failed(catalog->GetPCatEntryByPath(Bstr(std::string(path)), entry.put()), "the entry")) return 1;
  if (!entry) {
    std::fprintf(stderr, "catalog_example: the catalog has no entry %s\n", path);
    return 1;
  }
  if (failed(entry->put_Description(Bstr(std::string(description))), "the description")) return 1;
  // Nothing reaches the tables before a Store; the catalog environment's
  // stores every catalog manager in one transaction. (Library objects such
  // as files and users are stored by the "PLEnvironment" component's.)
  if (failed(component->Store(), "storing the catalog")) {
    component->Cancel();
    return 1;
  }
  std::printf("described %s: %s\n", path, description);
  return 0;
}

int run(const char* file, const char* path, const char* description) {
  // The library's tables are in a GeoPackage file, opened as a personal
  // geodatabase (a connection file would take the remote factory,
  // CLSID_RemoteDatabaseWorkspaceFactory).
  ComPtr<IWorkspaceFactory> factory;
  ComPtr<IWorkspace> workspace;
  if (failed(CoCreateInstance(CLSID_PersonalGeodatabaseWorkspaceFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IWorkspaceFactory::iid, factory.put_void()),
             "the workspace factory") ||
      failed(factory->OpenFromFile(Bstr(std::string(file)), 0, workspace.put()), file))
    return 1;

  // The way in: the engine extension owns the product environments.
  ComPtr<IFrameworkExtension> extension;
  ComPtr<IProductLibrary> library;
  if (failed(CoCreateInstance(CLSID_DRAVFrameworkEngineExtension, nullptr, CLSCTX_INPROC_SERVER,
                              IFrameworkExtension::iid, extension.put_void()),
             "the engine extension (are the libraries registered?)") ||
      failed(extension->get_ProductLibrary(library.put()), "the product library"))
    return 1;
  // The owner is the database user whose tables these are: none for a
  // GeoPackage file.
  if (failed(library->Initialize(nullptr, workspace.get()), "opening the library")) return 1;
  const int status = work(library.get(), path, description);
  library->Shutdown();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: catalog_example LIBRARY.mdb [PATH DESCRIPTION]\n");
    return 2;
  }
  CoInitialize(nullptr);
  const int status = run(argv[1], argc == 4 ? argv[2] : nullptr, argc == 4 ? argv[3] : nullptr);
  CoUninitialize();
  return status;
}
