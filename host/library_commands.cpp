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
//   dravhost connection create FILE --server S [--port P] --database D --user U
//                                       a connection file of a PostgreSQL database
//                                       (it never holds a password)
//
// A PATH ending in ".conn" is a connection file: the library or database is
// then the remote workspace it names. "--password PW" after the PATH logs in
// with that password for this run only: it is neither written anywhere nor
// printed, and it is blanked in the process's arguments once read. Without
// it the password file beside the connection file, if any, is used.
//
// create and upgrade run the environment's Compare, its Upgrade when the
// tables are older, and Compare again. The install folder (for the schema
// documents) is the hive's InstallDir; when none is registered, the prefix
// this dravhost is installed in is written there, with the user domain
// setting, as an installer would. An extension that fails to start is
// reported and the host goes on; the exit status is 0 only when every step
// succeeded. A create makes the whole library or leaves nothing, also when
// the process is killed part way (create_local, create_remote).
#include "library_commands.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <Ondrel.h>
#include <orvane/com/com.h>
#include <orvane/com/boundary.h>
#include <orvane/com/guid.h>
#include <orvane/extensions/interfaces.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/os/paths.h>
#include <orvane/os/registry.h>
#include <orvane/os/system.h>

#include "build_folder.h"
#include "commands.h"
#include "host_support.h"
#include "units_commands.h"

namespace dravhost {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;

const char* compare_text(cdbVOCompare c) {
  switch (c) {
    case cdbVOCOlder: return "older";
    case cdbVOCEqual: return "equal";
    case cdbVOCNewer: return "newer";
    default: return "different";
  }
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

enum class Steps { failed, current, not_current };

// Compare, Upgrade when older, Compare again.
Steps schema_steps(IProductEnvironment* environment, IWorkspace* workspace, bool library, const std::string& verb) {
  ComPtr<ICDBUpgrade> upgrade = orvane::com::value_or_empty<ComPtr<ICDBUpgrade>>(
      [&] { return orvane::com::query<ICDBUpgrade>(environment); });
  if (!upgrade) return Steps::failed;
  const VARIANT_BOOL is_ckb = library ? VARIANT_TRUE : VARIANT_FALSE;
  cdbVOCompare answer = cdbVOCEqual;
  if (!compare(upgrade.get(), workspace, is_ckb, answer)) return Steps::failed;
  if (verb != "info" && answer == cdbVOCOlder) {
    cdbUpgradeError error = cdbUEUnknown;
    // Long upgrade steps (the move of file contents) show their progress.
    ComPtr<ITrackCancel> tracker = terminal_tracker("upgrading");
    HRESULT hr = upgrade->Upgrade(workspace, nullptr, is_ckb, tracker.get(), &error);
    end_progress(tracker.get());
    if (hr != S_OK || error != cdbUENone) {
      std::fprintf(stderr, "dravhost: upgrade failed: %s (error %d)\n", hr_text(hr).c_str(), static_cast<int>(error));
      return Steps::failed;
    }
    std::printf("upgrade: done\n");
    if (!compare(upgrade.get(), workspace, is_ckb, answer)) return Steps::failed;
  }
  list_tables(workspace);
  return answer == cdbVOCEqual || verb == "info" ? Steps::current : Steps::not_current;
}

// The environment works on the library from now on and remembers it.
bool keep_workspace(IProductEnvironment* environment, IWorkspace* workspace) {
  HRESULT hr = environment->Initialize(nullptr, workspace);
  if (SUCCEEDED(hr)) hr = environment->Save();
  if (FAILED(hr)) {
    std::fprintf(stderr, "dravhost: the workspace cannot be kept as the environment's: %s\n", hr_text(hr).c_str());
    return false;
  }
  return true;
}

// The names of the workspace's datasets.
std::set<std::u16string> dataset_names(IWorkspace* workspace) {
  std::set<std::u16string> names;
  ComPtr<IEnumDatasetName> all;
  if (FAILED(workspace->get_DatasetNames(halvexDatasetTypeAny, all.put())) || !all) return names;
  for (ComPtr<IDatasetName> name; all->Next(name.put()) == S_OK && name;) {
    Bstr text;
    if (SUCCEEDED(name->get_Name(text.put()))) names.insert(std::u16string(text.view()));
  }
  return names;
}

// Takes away the datasets of a remote workspace that it did not hold
// before: what a create left that its transaction did not cover.
void drop_new_datasets(IWorkspace* workspace, const std::set<std::u16string>& before) {
  ComPtr<IFeatureWorkspaceManage> manage = orvane::com::query<IFeatureWorkspaceManage>(workspace);
  ComPtr<IEnumDatasetName> all;
  if (!manage || FAILED(workspace->get_DatasetNames(halvexDatasetTypeAny, all.put())) || !all) {
    std::fprintf(stderr, "dravhost: the tables this create made cannot be listed; they are left as they are\n");
    return;
  }
  std::vector<ComPtr<IDatasetName>> made;
  for (ComPtr<IDatasetName> name; all->Next(name.put()) == S_OK && name;) {
    Bstr text;
    if (SUCCEEDED(name->get_Name(text.put())) && !before.count(std::u16string(text.view()))) made.push_back(name);
  }
  for (auto& name : made) {
    Bstr text;
    name->get_Name(text.put());
    if (HRESULT hr = manage->DeleteByName(name.get()); FAILED(hr))
      std::fprintf(stderr, "dravhost: %s, which this create made, cannot be deleted: %s\n", text.utf8().c_str(),
                   hr_text(hr).c_str());
  }
}

// A create makes the whole library or leaves nothing, even when it is
// killed part way. A personal geodatabase is built in a hidden folder
// beside its path (build_folder.h) and moved to the path once it is whole
// and closed; only then does the environment take it, under its own name.
int create_local(IProductEnvironment* environment, bool library, const std::string& path,
                 const std::filesystem::path& file) {
  BuildFolder build(file);
  if (!build.make()) return 1;
  Steps steps = Steps::failed;
  {
    ComPtr<IWorkspace> workspace = open_workspace(path, true, nullptr, &build.file());
    if (workspace) steps = schema_steps(environment, workspace.get(), library, "create");
  }
  // Compare leaves the environment on the workspace: let go of it, so that
  // the last connection to the new file closes and its log is folded in.
  (void)environment->Initialize(nullptr, nullptr);
  if (steps != Steps::current) {
    build.remove();
    return 1;
  }
  if (FAILED(test_fault_point("library made")) || !build.move_into_place()) {
    build.remove();
    return 1;
  }
  ComPtr<IWorkspace> workspace;
  ComPtr<IWorkspaceFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_PersonalGeodatabaseWorkspaceFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IWorkspaceFactory::iid, factory.put_void());
  if (SUCCEEDED(hr)) hr = factory->OpenFromFile(Bstr(file.string()), 0, workspace.put());
  if (FAILED(hr)) {
    std::fprintf(stderr, "dravhost: %s cannot be opened: %s\n", file.c_str(), hr_text(hr).c_str());
    return 1;
  }
  return keep_workspace(environment, workspace.get()) ? 0 : 1;
}

// On a PostgreSQL database the create runs as one transaction (the
// server's DDL is transactional): a failure rolls it back, a killed
// process's session is rolled back by the server, and nothing it made stays
// behind: tables, their registrations, domains. The environment takes the
// library once it is committed.
int create_remote(IProductEnvironment* environment, bool library, const std::string& path,
                  const std::string* password) {
  ComPtr<IWorkspace> workspace = open_workspace(path, true, password);
  if (!workspace) return 1;
  const std::set<std::u16string> before = dataset_names(workspace.get());
  ComPtr<IWorkspaceEdit> edit = orvane::com::query<IWorkspaceEdit>(workspace.get());
  HRESULT hr = edit ? edit->StartEditing(VARIANT_FALSE) : E_NOINTERFACE;
  if (FAILED(hr)) {
    std::fprintf(stderr, "dravhost: the create cannot run as one transaction: %s\n", hr_text(hr).c_str());
    return 1;
  }
  Steps steps = schema_steps(environment, workspace.get(), library, "create");
  if (steps == Steps::current && FAILED(test_fault_point("library made"))) steps = Steps::failed;
  if (steps == Steps::current) {
    if (hr = edit->StopEditing(VARIANT_TRUE); FAILED(hr)) {
      std::fprintf(stderr, "dravhost: the new library cannot be committed: %s\n", hr_text(hr).c_str());
      steps = Steps::failed;
    }
  } else if (hr = edit->StopEditing(VARIANT_FALSE); FAILED(hr)) {
    std::fprintf(stderr, "dravhost: the create cannot be rolled back: %s\n", hr_text(hr).c_str());
  }
  if (steps != Steps::current) {
    (void)environment->Initialize(nullptr, nullptr);
    drop_new_datasets(workspace.get(), before);
    return 1;
  }
  return keep_workspace(environment, workspace.get()) ? 0 : 1;
}

int environment_command(Host& host, bool library, const std::string& verb, const std::string& path,
                        const std::string* password) {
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
  if (verb == "create") {
    const std::filesystem::path file = local_workspace_file(path);
    return file.empty() ? create_remote(environment.get(), library, path, password)
                        : create_local(environment.get(), library, path, file);
  }
  ComPtr<IWorkspace> workspace = open_workspace(path, false, password);
  if (!workspace) return 1;
  const Steps steps = schema_steps(environment.get(), workspace.get(), library, verb);
  if (steps == Steps::failed) return 1;
  if (verb != "info" && !keep_workspace(environment.get(), workspace.get())) return 1;
  return steps == Steps::current ? 0 : 1;
}

// `dravhost connection create FILE --server S [--port P] --database D --user U`.
int connection_command(int argc, char** argv) {
  if (argc % 2 != 0) return usage_error(argc, argv);
  std::filesystem::path file = std::filesystem::absolute(argv[3]);
  std::vector<std::pair<const char16_t*, std::string>> props;
  for (int i = 4; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    const char16_t* key = option == "--server" ? u"SERVER" : option == "--port" ? u"INSTANCE"
                        : option == "--database" ? u"DATABASE" : option == "--user" ? u"USER" : nullptr;
    if (!key) {
      std::fprintf(stderr, "dravhost: %s is no option of connection create (a password is never written)\n",
                   option.c_str());
      return 2;
    }
    props.emplace_back(key, argv[i + 1]);
  }
  CoInitialize(nullptr);
  int status = 1;
  {
    ComPtr<IWorkspaceFactory> factory;
    ComPtr<IPropertySet> set;
    HRESULT hr = CoCreateInstance(CLSID_RemoteDatabaseWorkspaceFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IWorkspaceFactory::iid, factory.put_void());
    if (SUCCEEDED(hr))
      hr = CoCreateInstance(CLSID_PropertySet, nullptr, CLSCTX_INPROC_SERVER, IPropertySet::iid, set.put_void());
    for (auto& [key, value] : props) {
      if (FAILED(hr)) break;
      VARIANT v;
      VariantInit(&v);
      v.vt = VT_BSTR;
      v.bstrVal = SysAllocString(orvane::com::to_u16(value).c_str());
      hr = set->SetProperty(Bstr(key), v);
      VariantClear(&v);
    }
    ComPtr<IWorkspaceName> name;
    if (SUCCEEDED(hr))
      hr = factory->Create(Bstr(file.parent_path().string()), Bstr(file.filename().string()), set.get(), 0, name.put());
    if (FAILED(hr)) {
      std::fprintf(stderr, "dravhost: %s cannot be written: %s\n", file.string().c_str(), hr_text(hr).c_str());
    } else {
      Bstr written;
      name->get_PathName(written.put());
      std::printf("connection file: %s\n", written.utf8().c_str());
      status = 0;
    }
  }
  CoUninitialize();
  return status;
}

}  // namespace

int library_command(int argc, char** argv) {
  const std::string what = argv[1];
  if (what == "connection") return connection_command(argc, argv);
  const bool start_only = what == "start";
  // "--password PW" after the path: read, then blanked in the arguments.
  std::optional<std::string> password;
  if (!start_only && argc == 6 && std::string(argv[4]) == "--password") {
    password = argv[5];
    std::memset(argv[5], '*', std::strlen(argv[5]));
    argc = 4;
  }
  if (start_only ? argc != 2 : argc != 4) return usage_error(argc, argv);
  std::string verb = start_only ? "" : argv[2];
  return with_host([&](Host& host) {
    return start_only ? 0
                      : environment_command(host, what == "library", verb, argv[3], password ? &*password : nullptr);
  });
}

}  // namespace dravhost
