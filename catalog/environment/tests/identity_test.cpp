// A person who is not a catalog administrator, end to end: the library and
// its catalog are made, and read granted, by the host's commands in
// processes of their own (as an administrator would); the person opens the
// library in this process under a second identity, given through the
// framework's identity source (the system account, as a test replaces it),
// and sees exactly the entries granted. On a local file a person whose copy
// of the library is read-only is no administrator; on PostgreSQL one whose
// role may only read the permission table. Both backends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <Ondrel.h>

#include <drav/testing/required_tool.h>
#include <orvane/com/activation.h>
#include <orvane/com/com.h>
#include <orvane/com/testing.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/geodatabase/pg_scratch.h>
#include <orvane/os/registry.h>
#include <orvane/os/system.h>
#include <orvane/system/interfaces.h>
#include <drav/testing/private_folder.h>

namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;
namespace fs = std::filesystem;
namespace gdbt = orvane::geodatabase::testing;

enum class Backend { local, remote };

constexpr const char* kReaderPassword = "reads:only";

class NonAdministrator : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (remote() && !gdbt::pg_server_available()) DRAV_MISSING_TOOL(gdbt::pg_unavailable_reason());
    folder_.emplace("drav-identity", true);
    dir_ = folder_->dir();
    namespace reg = orvane::os::registry;
    ASSERT_HR(S_OK, reg::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir", DRAV_INSTALL_TREE "/"));
    ASSERT_HR(S_OK, reg::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "UserDomain", "TESTDOMAIN"));
    ASSERT_HR(S_OK, orvane::com::register_server(ONDREL_OLB_PATH));
    ASSERT_HR(S_OK, orvane::com::register_server(ONDREL_COM_PATH));
    if (remote()) {
      server_.emplace("drav_identity");
      // The role new library datasets are granted to, as a server that
      // holds product libraries has it (roles are the server's).
      server_->exec(
          "DO $$ BEGIN CREATE ROLE \"CKB_USERS\" NOLOGIN; "
          "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$");
      library_ = orvane::com::to_utf8(server_->write_connection_file(orvane::com::to_u16(dir_.string())));
    } else {
      library_ = (dir_ / "Library.mdb").string();
    }
    ASSERT_EQ(host("library create"), 0) << log();
    for (const char* path :
         {"Maps", "Maps::Topo", "Maps::Topo::T50", "Maps::Topo::T50::2531", "Maps::Sea", "Maps::Sea::Charts"})
      ASSERT_EQ(host("catalog add", path), 0) << path << ": " << log();
    if (remote()) {
      // A role that reads the library and writes none of it (the library's
      // users' role, which the class datasets are granted to, stays away).
      server_->exec("CREATE ROLE " + reader_ + " LOGIN PASSWORD '" + kReaderPassword + "'");
      server_->exec("GRANT USAGE ON SCHEMA drav TO " + reader_ + "; GRANT SELECT ON ALL TABLES IN SCHEMA drav TO " +
                    reader_ + "; GRANT SELECT ON ALL TABLES IN SCHEMA drav_catalog TO " + reader_);
    }
  }
  void TearDown() override {
    orvane::os::set_user_name_override(std::nullopt);
    if (!library_.empty() && !remote()) ::chmod(library_.c_str(), 0644);
    if (server_) {
      server_.reset();
      try {
        gdbt::ScratchDatabase cleaner("drav_identity_roles");
        cleaner.exec("DROP ROLE IF EXISTS " + reader_);
      } catch (...) {
      }
    }
    folder_.reset();
  }
  bool remote() const { return GetParam() == Backend::remote; }

  // A host command on the library, in a process of its own; its status.
  int host(const std::string& command, const std::string& rest = "") const {
    const std::string line = std::string("'") + DRAVHOST_PATH + "' " + command + " '" + library_ + "'" +
                             (rest.empty() ? "" : " '" + rest + "'") + " >'" + (dir_ / "host.log").string() +
                             "' 2>&1";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // What the last host command printed.
  std::string log() const {
    std::ifstream in(dir_ / "host.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  int host_grant(const std::string& login, const std::string& path) const {
    const std::string line = std::string("'") + DRAVHOST_PATH + "' catalog permission grant '" + library_ + "' '" +
                             login + "' '" + path + "' read >'" + (dir_ / "host.log").string() + "' 2>&1";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The person's view: the library opened as `login` (read-only where that
  // is what makes a person no administrator).
  struct View {
    ComPtr<IFrameworkExtension> framework;
    ComPtr<IProductLibrary> library;
    ComPtr<IPCatEnvironment> catalog;
    ~View() {
      catalog = nullptr;
      if (library) library->Shutdown();
      library = nullptr;
      framework = nullptr;
    }
  };
  void open_as(const std::string& login, View& view) {
    orvane::os::set_user_name_override(login);
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_DRAVFrameworkEngineExtension, nullptr, CLSCTX_INPROC_SERVER,
                                     IFrameworkExtension::iid, view.framework.put_void()));
    ASSERT_HR(S_OK, view.framework->get_ProductLibrary(view.library.put()));
    ComPtr<IWorkspace> workspace;
    if (remote()) {
      ComPtr<IWorkspaceFactory> factory;
      ASSERT_HR(S_OK, CoCreateInstance(CLSID_RemoteDatabaseWorkspaceFactory, nullptr, CLSCTX_INPROC_SERVER,
                                       IWorkspaceFactory::iid, factory.put_void()));
      ComPtr<IPropertySet> properties;
      ASSERT_HR(S_OK, CoCreateInstance(CLSID_PropertySet, nullptr, CLSCTX_INPROC_SERVER, IPropertySet::iid,
                                       properties.put_void()));
      for (auto [key, value] : {std::pair{u"SERVER", gdbt::pg_socket_dir()}, std::pair{u"DATABASE", server_->name()},
                                std::pair{u"USER", reader_}, std::pair{u"PASSWORD", std::string(kReaderPassword)}})
        ASSERT_HR(S_OK, properties->SetProperty(Bstr(key), Variant(Bstr(std::string_view(value)))));
      const fs::path file = dir_ / "reader.conn";
      if (!fs::exists(file)) {
        ComPtr<IWorkspaceName> name;
        ASSERT_HR(S_OK, factory->Create(Bstr(dir_.string()), Bstr(u"reader.conn"), properties.get(), 0, name.put()));
      }
      ASSERT_HR(S_OK, factory->OpenFromFile(Bstr(file.string()), 0, workspace.put()))
          << orvane::com::to_utf8(orvane::com::current_error_description());
    } else {
      ComPtr<IWorkspaceFactory> factory;
      ASSERT_HR(S_OK, CoCreateInstance(CLSID_PersonalGeodatabaseWorkspaceFactory, nullptr, CLSCTX_INPROC_SERVER,
                                       IWorkspaceFactory::iid, factory.put_void()));
      ASSERT_HR(S_OK, factory->OpenFromFile(Bstr(library_), 0, workspace.put()));
    }
    Bstr owner;
    if (ComPtr<ICDBUpgrade> upgrade{view.library}) {
      UINT count = 0;
      cdbVOCompare answer = cdbVOCEqual;
      if (SUCCEEDED(upgrade->Compare(workspace.get(), nullptr, VARIANT_TRUE, &count, &answer)))
        view.library->get_Owner(owner.put());
    }
    ASSERT_HR(S_OK, view.library->Initialize(owner.get(), workspace.get()));
    ComPtr<IComponent> component;
    ASSERT_HR(S_OK, view.library->FindComponentByName(Bstr(u"PCatEnvironment"), component.put()));
    view.catalog = ComPtr<IPCatEnvironment>(component);
    ASSERT_TRUE(view.catalog);
    VARIANT_BOOL admin = VARIANT_TRUE;
    ASSERT_HR(S_OK, view.catalog->get_IsAdministrator(&admin));
    ASSERT_EQ(admin, VARIANT_FALSE) << "the person is an administrator";
  }

  // The paths of every entry the person's catalog shows, the whole tree.
  static std::set<std::string> shown(IPCatEnvironment* catalog) {
    std::set<std::string> out;
    ComPtr<IPCatSolutionCollection> solutions;
    EXPECT_HR(S_OK, catalog->get_Solutions(solutions.put()));
    std::vector<ComPtr<IPCatEntry>> level;
    LONG n = 0;
    if (solutions) solutions->get_Count(&n);
    for (LONG i = 0; i < n; ++i) {
      ComPtr<IPCatSolution> s;
      if (SUCCEEDED(solutions->Item(i, s.put())) && s) level.emplace_back(s.get());
    }
    for (int depth = pcatELSolution; !level.empty() && depth < pcatELInstance; ++depth) {
      std::vector<ComPtr<IPCatEntry>> below;
      for (const ComPtr<IPCatEntry>& e : level) {
        ComPtr<IPCatID> id;
        Bstr path;
        e->get_PCatID(id.put());
        if (id) id->get_Path(path.put());
        out.insert(path.utf8());
        ComPtr<IPCatEntryCollection> children;
        if (FAILED(catalog->GetDescendants(static_cast<pcatEntryLevel>(depth + 1), e.get(), children.put())) ||
            !children)
          continue;
        LONG count = 0;
        children->get_Count(&count);
        for (LONG k = 0; k < count; ++k) {
          ComPtr<IPCatEntry> child;
          if (SUCCEEDED(children->Entry(k, child.put())) && child) below.push_back(child);
        }
      }
      level = std::move(below);
    }
    return out;
  }

  // A read-only file makes a local person no administrator; the commands
  // of the administrator write it again.
  void read_only(bool on) const {
    if (!remote()) {
      ASSERT_EQ(::chmod(library_.c_str(), on ? 0444 : 0644), 0);
    }
  }

  std::optional<drav::testing::PrivateFolder> folder_;
  std::optional<gdbt::ScratchDatabase> server_;
  fs::path dir_;
  std::string library_;
  const std::string reader_ = "drav_identity_reader_" + std::to_string(::getpid());
};

INSTANTIATE_TEST_SUITE_P(, NonAdministrator, ::testing::Values(Backend::local, Backend::remote),
                         [](const ::testing::TestParamInfo<Backend>& p) {
                           return p.param == Backend::remote ? "remote" : "local";
                         });

// A grant to a login as a person types it applies to that person: the
// catalog shows the entry granted, the entries above it on the way, and
// nothing else.
TEST_P(NonAdministrator, SeesExactlyTheEntriesGrantedToTheLogin) {
  ASSERT_EQ(host_grant("alice", "Maps::Topo::T50"), 0) << log();
  read_only(true);
  View alice;
  open_as("alice", alice);
  EXPECT_EQ(shown(alice.catalog.get()),
            (std::set<std::string>{"Maps", "Maps::Topo", "Maps::Topo::T50", "Maps::Topo::T50::2531"}));
  View bob;
  open_as("bob", bob);
  EXPECT_EQ(shown(bob.catalog.get()), std::set<std::string>{});
}

// A grant another process makes for a user it records reaches a person who
// had the library open once the catalog is refreshed.
TEST_P(NonAdministrator, SeesAGrantMadeMeanwhileForANewUserAfterRefresh) {
  read_only(true);
  View carol;
  open_as("carol", carol);
  EXPECT_EQ(shown(carol.catalog.get()), std::set<std::string>{});
  read_only(false);
  ASSERT_EQ(host_grant("carol", "Maps::Sea::Charts"), 0) << log();
  read_only(true);
  ASSERT_HR(S_OK, ComPtr<IComponent>(carol.catalog)->Refresh(VARIANT_FALSE));
  EXPECT_EQ(shown(carol.catalog.get()), (std::set<std::string>{"Maps", "Maps::Sea", "Maps::Sea::Charts"}));
}

}  // namespace
