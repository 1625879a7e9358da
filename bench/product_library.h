// Product libraries as a client program reaches them: the components
// library registered in a private hive, the install folder of the build
// registered as an installer would, libraries made with dravhost as an
// administrator makes them, and opened through the framework's engine
// extension as the SDK's client guide does. The benchmarks of the catalog
// time what a client's calls cost on this road, closing included.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <Ondrel.h>
#include <orvane/com/activation.h>
#include <orvane/com/com.h>
#include <orvane/com/component.h>
#include <orvane/geodatabase/geodatabase.h>
#include <orvane/os/registry.h>

extern char** environ;

namespace drav::bench {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// A private folder (under TMPDIR) holding the hive, the application-data
// folder and the libraries; made and registered by the first call, removed
// at exit.
class Components {
 public:
  static Components& get() {
    static Components c;
    return c;
  }
  const std::string& folder() const { return folder_; }
  bool ok() const { return ok_; }
  ~Components() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

 private:
  Components() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "dravbench-XXXXXX").string();
    folder_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
    if (folder_.empty()) return;
    ::setenv("ORVANE_REGISTRY", (folder_ + "/registry.hive").c_str(), 1);
    ::setenv("APPDATA", (folder_ + "/appdata").c_str(), 1);
    std::filesystem::create_directories(folder_ + "/appdata");
    namespace reg = orvane::os::registry;
    ok_ = SUCCEEDED(reg::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir",
                                    std::string(DRAV_BENCH_INSTALL_TREE) + "/")) &&
          SUCCEEDED(reg::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "UserDomain", "bench")) &&
          SUCCEEDED(orvane::com::register_server(DRAV_BENCH_ONDREL_OLB)) &&
          SUCCEEDED(orvane::com::register_server(DRAV_BENCH_ONDREL_COM));
  }
  std::string folder_;
  bool ok_ = false;
};

// Runs the build's dravhost with `args`, its output appended to the
// folder's dravhost.log; its exit status, -1 where it did not exit.
inline int dravhost(const std::vector<std::string>& args) {
  std::vector<std::string> all{DRAV_BENCH_DRAVHOST};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string log = Components::get().folder() + "/dravhost.log";
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  int status = 0;
  if (failed || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The catalog path of names joined by "::", made level by level with
// dravhost catalog add (the solution gets the library's WGS 1984).
inline bool add_catalog_path(const std::string& library, const std::vector<std::string>& names) {
  std::string path;
  for (const std::string& n : names) {
    path += (path.empty() ? "" : "::") + n;
    if (dravhost({"catalog", "add", library, path}) != 0) {
      std::fprintf(stderr, "dravbench: dravhost catalog add %s %s failed (see %s/dravhost.log)\n", library.c_str(),
                   path.c_str(), Components::get().folder().c_str());
      return false;
    }
  }
  return true;
}

// A product library open in this process, with its catalog; close() shuts
// it down, which returns once its workspace is closed (a local one's log
// folded into the file).
class OpenLibrary {
 public:
  // `path` a library file or a connection file (".conn").
  explicit OpenLibrary(const std::string& path) {
    const bool remote = path.ends_with(".conn");
    // The platform's factories themselves: a program that calls nothing
    // else of the geodatabase library would not have it loaded for
    // CoCreateInstance to find them.
    ComPtr<IWorkspaceFactory> factory;
    namespace gdb = orvane::geodatabase;
    ok_ = SUCCEEDED(remote ? gdb::create_remote_workspace_factory(factory.put())
                           : gdb::create_workspace_factory(gdb::LocalKind::personal, factory.put()));
    ComPtr<IWorkspace> workspace;
    ok_ = ok_ && SUCCEEDED(factory->OpenFromFile(Bstr(path), 0, workspace.put())) && workspace;
    ok_ = ok_ && SUCCEEDED(CoCreateInstance(CLSID_DRAVFrameworkEngineExtension, nullptr, CLSCTX_INPROC_SERVER,
                                            IFrameworkExtension::iid, extension_.put_void()));
    ComPtr<IProductLibrary> library;
    ok_ = ok_ && SUCCEEDED(extension_->get_ProductLibrary(library.put())) && library;
    if (ok_) library_ = library.get();
    // On a shared database the tables are their owner's: Compare finds it,
    // as the host does before it opens a library.
    Bstr owner;
    if (ok_ && remote) {
      ComPtr<ICDBUpgrade> upgrade;
      UINT count = 0;
      cdbVOCompare answer = cdbVOCEqual;
      if (SUCCEEDED(library->QueryInterface(ICDBUpgrade::iid, upgrade.put_void())) && upgrade &&
          SUCCEEDED(upgrade->Compare(workspace.get(), nullptr, VARIANT_TRUE, &count, &answer)))
        library_->get_Owner(owner.put());
    }
    ok_ = ok_ && SUCCEEDED(library_->Initialize(owner.get(), workspace.get()));
    ComPtr<IComponent> component;
    ok_ = ok_ && SUCCEEDED(library_->FindComponentByName(Bstr(u"PCatEnvironment"), component.put())) && component;
    ok_ = ok_ && SUCCEEDED(component->QueryInterface(IPCatEnvironment::iid, catalog_.put_void())) && catalog_;
    if (!ok_) std::fprintf(stderr, "dravbench: the product library %s cannot be opened\n", path.c_str());
  }
  ~OpenLibrary() { close(); }
  OpenLibrary(const OpenLibrary&) = delete;
  OpenLibrary& operator=(const OpenLibrary&) = delete;

  bool ok() const { return ok_; }
  IPCatEnvironment* catalog() const { return catalog_.get(); }

  ComPtr<IPCatEntry> entry(const std::string& path) const {
    ComPtr<IPCatEntry> found;
    if (!catalog_ || FAILED(catalog_->GetPCatEntryByPath(Bstr(path), found.put()))) return nullptr;
    return found;
  }
  template <class I>
  ComPtr<I> entry_as(const std::string& path) const {
    ComPtr<IPCatEntry> e = entry(path);
    ComPtr<I> out;
    if (e) e->QueryInterface(I::iid, out.put_void());
    return out;
  }

  // Stores every catalog manager in one go, as a client's Store does.
  HRESULT store() const { return catalog_ ? ComPtr<IComponent>(catalog_)->Store() : E_POINTER; }

  // Shuts the library down and lets go of it; S_OK when already closed.
  HRESULT close() {
    catalog_ = nullptr;
    HRESULT hr = S_OK;
    if (library_) hr = library_->Shutdown();
    library_ = nullptr;
    extension_ = nullptr;
    return hr;
  }

 private:
  ComPtr<IFrameworkExtension> extension_;
  ComPtr<IProductEnvironment> library_;
  ComPtr<IPCatEnvironment> catalog_;
  bool ok_ = false;
};

// A new library file in the components' folder, made by dravhost library
// create; its path, or empty where the create failed.
inline std::string create_library(const std::string& name) {
  const std::string path = Components::get().folder() + "/" + name + ".mdb";
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix, ec);
  if (dravhost({"library", "create", path}) != 0) {
    std::fprintf(stderr, "dravbench: dravhost library create %s failed (see %s/dravhost.log)\n", path.c_str(),
                 Components::get().folder().c_str());
    return {};
  }
  return path;
}

// Whether a local library is closed: its log folded in and removed, which
// SQLite does as the last connection to the file closes.
inline bool closed(const std::string& library_file) { return !std::filesystem::exists(library_file + "-wal"); }

}  // namespace drav::bench
