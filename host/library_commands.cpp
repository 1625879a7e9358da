// `dravhost start`, `dravhost library ...` and `dravhost database ...`.
//
// As the host application does, dravhost creates every extension that the
// hive registers in the host's application-extension category, starts each
// one, and shuts them down when it is done; the system's engine extension
// is among them and owns the product environments.
//
//   dravhost start                      start and stop the extensions
//   dravhost library create PATH        a new product library on a GeoPackage file
//                                       (a personal geodatabase: PATH, with ".mdb" added
//                                       when it has another ending)
//   dravhost library upgrade PATH       bring an existing one up to date
//   dravhost library info PATH          its schema state and tables
//   dravhost database create|upgrade|info PATH   the same for a production database
//
// create and upgrade run the environment's Compare, its Upgrade when the
// tables are older, and Compare again. The install folder (for the schema
// documents) is the hive's InstallDir; when none is registered, the prefix
// this dravhost is installed in is written there, with the user domain
// setting, as an installer would. An extension that fails to start is
// reported and the host goes on; the exit status is 0 only when every step
// succeeded.
#include "library_commands.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <Ondrel.h>
#include <orvane/com/com.h>
#include <orvane/com/component.h>
#include <orvane/com/guid.h>
#include <orvane/extensions/interfaces.h>
#include <orvane/geodatabase/interfaces.h>
#include <orvane/os/paths.h>
#include <orvane/os/registry.h>
#include <orvane/os/system.h>

#include "units_commands.h"

namespace dravhost {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;

std::string hr_text(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  std::string text = code;
  std::u16string description = orvane::com::current_error_description();
  if (!description.empty()) text += " " + orvane::com::to_utf8(description);
  return text;
}

const char* compare_text(cdbVOCompare c) {
  switch (c) {
    case cdbVOCOlder: return "older";
    case cdbVOCEqual: return "equal";
    case cdbVOCNewer: return "newer";
    default: return "different";
  }
}

// The install folder of this dravhost: the folder above its bin/.
std::string own_prefix() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().parent_path().string() + "/";
}

bool ensure_install_settings() {
  namespace reg = orvane::os::registry;
  std::string folder;
  if (FAILED(reg::get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir", folder)) || folder.empty()) {
    folder = own_prefix();
    if (folder.empty() || FAILED(reg::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir", folder))) {
      std::fprintf(stderr, "dravhost: the install folder is not registered and cannot be registered\n");
      return false;
    }
    std::printf("install folder registered: %s\n", folder.c_str());
  }
  std::string domain;
  if (FAILED(reg::get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "UserDomain", domain)) || domain.empty())
    (void)reg::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "UserDomain", orvane::os::computer_name());
  return true;
}

// The host's extensions: every class of the application-extension category.
class Host {
 public:
  // Creates and starts each extension; false when none could be had.
  bool start() {
    ComPtr<ICatInformation> categories;
    if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, ICatInformation::iid,
                                categories.put_void()))) {
      std::fprintf(stderr, "dravhost: no component categories manager\n");
      return false;
    }
    ComPtr<IEnumGUID> classes;
    CATID category = CATID_ApplicationExtensions;
    if (FAILED(categories->EnumClassesOfCategories(1, &category, 0, nullptr, classes.put())) || !classes) {
      std::fprintf(stderr, "dravhost: the extension category cannot be listed: %s\n", hr_text(E_FAIL).c_str());
      return false;
    }
    GUID clsid;
    ULONG got = 0;
    while (classes->Next(1, &clsid, &got) == S_OK && got == 1) {
      ComPtr<IExtension> extension;
      HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IExtension::iid, extension.put_void());
      const std::string id = orvane::com::guid_to_string(clsid);
      if (FAILED(hr)) {
        std::fprintf(stderr, "dravhost: extension %s cannot be created: %s\n", id.c_str(), hr_text(hr).c_str());
        ok_ = false;
        continue;
      }
      Bstr name;
      (void)extension->get_Name(name.put());
      hr = extension->Startup(nullptr);
      if (FAILED(hr)) {
        std::fprintf(stderr, "dravhost: extension %s did not start: %s\n", name.utf8().c_str(), hr_text(hr).c_str());
        ok_ = false;
      } else {
        std::printf("started extension %s\n", name.utf8().c_str());
      }
      extensions_.push_back(extension);
    }
    if (extensions_.empty()) {
      std::fprintf(stderr,
                   "dravhost: no extension is registered; register the components library first, for example with "
                   "dravregsvr <prefix>/lib/libOndrelCOM.so\n");
      return false;
    }
    return true;
  }

  ComPtr<IFrameworkExtension> framework() const {
    for (const auto& e : extensions_)
      if (auto f = orvane::com::value_or_empty<ComPtr<IFrameworkExtension>>(
              [&] { return orvane::com::query<IFrameworkExtension>(e.get()); }))
        return f;
    return nullptr;
  }

  // Shuts every extension down, last started first.
  void stop() {
    for (auto it = extensions_.rbegin(); it != extensions_.rend(); ++it) {
      Bstr name;
      (void)(*it)->get_Name(name.put());
      HRESULT hr = (*it)->Shutdown();
      if (FAILED(hr)) {
        std::fprintf(stderr, "dravhost: extension %s did not shut down: %s\n", name.utf8().c_str(), hr_text(hr).c_str());
        ok_ = false;
      } else {
        std::printf("shut down extension %s\n", name.utf8().c_str());
      }
    }
    extensions_.clear();
  }

  bool ok() const { return ok_; }

 private:
  std::vector<ComPtr<IExtension>> extensions_;
  bool ok_ = true;
};

ComPtr<IWorkspace> open_workspace(const std::string& path, bool create) {
  ComPtr<IWorkspaceFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_PersonalGeodatabaseWorkspaceFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IWorkspaceFactory::iid, factory.put_void());
  if (FAILED(hr)) {
    std::fprintf(stderr, "dravhost: no workspace factory: %s\n", hr_text(hr).c_str());
    return nullptr;
  }
  // A personal geodatabase is a GeoPackage file under a ".mdb" name.
  std::filesystem::path p = std::filesystem::absolute(path);
  if (p.extension() != ".mdb") p += ".mdb";
  std::printf("workspace: %s\n", p.string().c_str());
  if (create) {
    if (std::filesystem::exists(p)) {
      std::fprintf(stderr, "dravhost: %s exists already; use upgrade or info\n", p.string().c_str());
      return nullptr;
    }
    ComPtr<IWorkspaceName> name;
    hr = factory->Create(Bstr(p.parent_path().string()), Bstr(p.filename().string()), nullptr, 0, name.put());
    if (FAILED(hr)) {
      std::fprintf(stderr, "dravhost: %s cannot be created: %s\n", path.c_str(), hr_text(hr).c_str());
      return nullptr;
    }
  } else if (!std::filesystem::exists(p)) {
    std::fprintf(stderr, "dravhost: %s does not exist\n", p.string().c_str());
    return nullptr;
  }
  ComPtr<IWorkspace> workspace;
  hr = factory->OpenFromFile(Bstr(p.string()), 0, workspace.put());
  if (FAILED(hr)) {
    std::fprintf(stderr, "dravhost: %s cannot be opened: %s\n", path.c_str(), hr_text(hr).c_str());
    return nullptr;
  }
  return workspace;
}

bool compare(ICDBUpgrade* upgrade, IWorkspace* workspace, VARIANT_BOOL is_ckb, cdbVOCompare& answer) {
  UINT count = 0;
  HRESULT hr = upgrade->Compare(workspace, nullptr, is_ckb, &count, &answer);
  if (FAILED(hr)) {
    std::fprintf(stderr, "dravhost: compare failed: %s\n", hr_text(hr).c_str());
    return false;
  }
  std::printf("compare: %s (%u to upgrade)\n", compare_text(answer), count);
  return true;
}

void list_tables(IWorkspace* workspace) {
  ComPtr<IEnumDatasetName> names;
  if (FAILED(workspace->get_DatasetNames(halvexDatasetTypeAny, names.put())) || !names) return;
  std::string list;
  for (ComPtr<IDatasetName> name; names->Next(name.put()) == S_OK && name;) {
    Bstr text;
    name->get_Name(text.put());
    list += (list.empty() ? "" : ", ") + text.utf8();
  }
  std::printf("tables: %s\n", list.empty() ? "none" : list.c_str());
}

int environment_command(Host& host, bool library, const std::string& verb, const std::string& path) {
  ComPtr<IFrameworkExtension> framework = host.framework();
  if (!framework) {
    std::fprintf(stderr, "dravhost: the DRAV Framework extension is not among the host's extensions\n");
    return 1;
  }
  ComPtr<IProductEnvironment> environment;
  HRESULT hr;
  if (library) {
    ComPtr<IProductLibrary> l;
    hr = framework->get_ProductLibrary(l.put());
    environment = l.get();
  } else {
    ComPtr<IProductionDatabase> d;
    hr = framework->get_ProductionDatabase(d.put());
    environment = d.get();
  }
  if (FAILED(hr) || !environment) {
    std::fprintf(stderr, "dravhost: no environment: %s\n", hr_text(hr).c_str());
    return 1;
  }
  ComPtr<IWorkspace> workspace = open_workspace(path, verb == "create");
  if (!workspace) return 1;
  ComPtr<ICDBUpgrade> upgrade = orvane::com::value_or_empty<ComPtr<ICDBUpgrade>>(
      [&] { return orvane::com::query<ICDBUpgrade>(environment.get()); });
  if (!upgrade) return 1;
  const VARIANT_BOOL is_ckb = library ? VARIANT_TRUE : VARIANT_FALSE;
  cdbVOCompare answer = cdbVOCEqual;
  if (!compare(upgrade.get(), workspace.get(), is_ckb, answer)) return 1;
  if (verb != "info" && answer == cdbVOCOlder) {
    cdbUpgradeError error = cdbUEUnknown;
    hr = upgrade->Upgrade(workspace.get(), nullptr, is_ckb, nullptr, &error);
    if (hr != S_OK || error != cdbUENone) {
      std::fprintf(stderr, "dravhost: upgrade failed: %s (error %d)\n", hr_text(hr).c_str(), static_cast<int>(error));
      return 1;
    }
    std::printf("upgrade: done\n");
    if (!compare(upgrade.get(), workspace.get(), is_ckb, answer)) return 1;
  }
  list_tables(workspace.get());
  if (verb != "info") {
    // The environment works on the library from now on and remembers it.
    hr = environment->Initialize(nullptr, workspace.get());
    if (SUCCEEDED(hr)) hr = environment->Save();
    if (FAILED(hr)) {
      std::fprintf(stderr, "dravhost: the workspace cannot be kept as the environment's: %s\n", hr_text(hr).c_str());
      return 1;
    }
  }
  return answer == cdbVOCEqual || verb == "info" ? 0 : 1;
}

}  // namespace

int library_command(int argc, char** argv) {
  const std::string what = argv[1];
  const bool start_only = what == "start";
  if (start_only ? argc != 2 : argc != 4) {
    std::fprintf(stderr, "usage:\n%s", kLibraryUsage);
    return 2;
  }
  std::string verb = start_only ? "" : argv[2];
  if (!start_only && verb != "create" && verb != "upgrade" && verb != "info") {
    std::fprintf(stderr, "usage:\n%s", kLibraryUsage);
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  auto app_data = orvane::os::get_environment_variable("APPDATA");
  if (app_data && !app_data->empty()) orvane::os::make_directories(*app_data);
  if (!ensure_install_settings()) return 1;
  CoInitialize(nullptr);
  int status = 1;
  {
    Host host;
    if (host.start()) {
      status = start_only ? 0 : environment_command(host, what == "library", verb, argv[3]);
      host.stop();
      if (!host.ok()) status = 1;
    }
  }
  CoUninitialize();
  return status;
}

}  // namespace dravhost
