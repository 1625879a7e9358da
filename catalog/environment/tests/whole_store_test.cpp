// A catalog Store is whole or absent: through the real managers of a real
// product library (the registered components library, as a client reaches
// it), on both backends, for three kinds of Store: a whole tree made before
// any Store (solution, class, series, product, instance, area of interest),
// a product with instances, and a class deleted with everything below it
// (series, products, instances, areas of interest, a file link, grants,
// extraction queries).
//
//   - killed: another process runs the Store and kills itself (SIGKILL) at
//     its n-th write step, n = 1, 2, ... (the fault wrapper of the
//     geodatabase counts them), until one runs to the end; after each kill
//     every table equals what it held before; the next Store completes;
//   - failing: here, the n-th call of each kind of write fails in turn;
//     afterwards every table equals what it held before, every manager that
//     had work pending still has it, and the next Store writes it, counts
//     and extraction queries once.
//
// The library, its data model and the parts every case shares are made with
// dravhost, as an administrator would have made them.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <Ondrel/catalog.h>
#include <Ondrel/cdb.h>
#include <Ondrel/core.h>
#include <Ondrel/extraction.h>
#include <Ondrel/framework.h>
#include <Ondrel/library.h>
#include <drav/cdb/admin.h>
#include <drav/extraction/PNExtractionQueryManagerEdit.h>
#include <orvane/com/activation.h>
#include <orvane/com/com.h>
#include <orvane/com/object.h>
#include <orvane/com/testing.h>
#include <orvane/geodatabase/interfaces.h>
#include <orvane/geodatabase/pg_scratch.h>
#include <orvane/geodatabase/testing.h>
#include <orvane/geometry/factory.h>
#include <orvane/geometry/interfaces.h>
#include <orvane/os/registry.h>
#include <drav/testing/private_folder.h>
#include <drav/testing/required_tool.h>

#include "drav/catalog/admin.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace gdbt = orvane::geodatabase::testing;
using gdbt::Call;
using gdbt::FaultPlan;
using orvane::com::Bstr;
using orvane::com::ComPtr;

constexpr const char* kChild = "DRAV_WHOLE_STORE_CHILD";

// The kinds of call that write (the steps a kill or a failure may hit).
const Call kWrites[] = {Call::start_editing, Call::stop_editing, Call::start_operation, Call::stop_operation,
                        Call::insert,        Call::flush,        Call::store,           Call::delete_row,
                        Call::delete_rows,   Call::update_row,   Call::create_row};

// ---------------------------------------------------------------- the library as a client opens it

class Library {
 public:
  Library(const std::string& location, bool remote, std::shared_ptr<FaultPlan> plan = nullptr) {
    ComPtr<IWorkspaceFactory> factory;
    ok_ = SUCCEEDED(
        CoCreateInstance(remote ? CLSID_RemoteDatabaseWorkspaceFactory : CLSID_PersonalGeodatabaseWorkspaceFactory,
                         nullptr, CLSCTX_INPROC_SERVER, IWorkspaceFactory::iid, factory.put_void()));
    ComPtr<IWorkspace> workspace;
    ok_ = ok_ && SUCCEEDED(factory->OpenFromFile(Bstr(location), 0, workspace.put()));
    if (ok_ && plan) {
      ComPtr<IWorkspace> wrapped;
      ok_ = SUCCEEDED(gdbt::wrap_workspace(workspace.get(), plan, wrapped.put()));
      workspace = wrapped;
    }
    ComPtr<IFrameworkExtension> extension;
    ok_ = ok_ && SUCCEEDED(CoCreateInstance(CLSID_DRAVFrameworkEngineExtension, nullptr, CLSCTX_INPROC_SERVER,
                                            IFrameworkExtension::iid, extension.put_void()));
    ComPtr<IProductLibrary> library;
    ok_ = ok_ && SUCCEEDED(extension->get_ProductLibrary(library.put()));
    if (ok_) library_ = library.get();
    ok_ = ok_ && SUCCEEDED(library_->Initialize(nullptr, workspace.get()));
    ok_ = ok_ && component(u"PCatEnvironment", catalog) && component(u"PLEnvironment", pl) &&
          component(u"PNEnvironment", pn);
  }
  ~Library() {
    catalog = nullptr;
    pl = nullptr;
    pn = nullptr;
    if (library_) library_->Shutdown();
  }
  bool ok() const { return ok_; }

  HRESULT store() { return ComPtr<IComponent>(catalog)->Store(); }
  template <typename I>
  ComPtr<I> entry(const std::string& path) {
    ComPtr<IPCatEntry> found;
    if (FAILED(catalog->GetPCatEntryByPath(Bstr(path), found.put())) || !found) return nullptr;
    return ComPtr<I>(found);
  }
  ComPtr<ICKBSpatialRef> wgs84() {
    ComPtr<ICKBSpatialRefManager> refs;
    ComPtr<ICKBSpatialRefCollection> all;
    LONG n = 0;
    if (FAILED(pl->get_CKBSpatialRefManager(refs.put())) || FAILED(refs->GetAll(all.put())) ||
        FAILED(all->get_Count(&n)))
      return nullptr;
    for (LONG i = 0; i < n; ++i) {
      ComPtr<ICKBSpatialRef> r;
      Bstr name;
      if (SUCCEEDED(all->Item(i, r.put())) && r && SUCCEEDED(r->get_Name(name.put())) && name.utf8() == "WGS 1984")
        return r;
    }
    return nullptr;
  }
  // The catalog managers that have work pending, by name and place in the
  // environment's collection.
  std::set<std::string> pending_managers() {
    std::set<std::string> out;
    ComPtr<IProductManagerCollection> all;
    LONG n = 0;
    if (FAILED(ComPtr<IEnvironment>(catalog)->get_Managers(all.put())) || FAILED(all->get_Count(&n))) return out;
    for (LONG i = 0; i < n; ++i) {
      ComPtr<ICDBManager> m;
      if (FAILED(all->Item(i, m.put())) || !m) continue;
      ComPtr<ICDBPendingWork> work(m);
      VARIANT_BOOL pending = VARIANT_FALSE;
      if (!work || FAILED(work->get_HasPendingWork(&pending)) || pending == VARIANT_FALSE) continue;
      Bstr name;
      m->get_Name(name.put());
      out.insert(name.utf8() + " #" + std::to_string(i));
    }
    return out;
  }

 private:
  template <typename I>
  bool component(const char16_t* name, ComPtr<I>& out) {
    ComPtr<IComponent> found;
    if (FAILED(library_->FindComponentByName(Bstr(name), found.put())) || !found) return false;
    out = ComPtr<I>(found);
    return static_cast<bool>(out);
  }
  ComPtr<IProductEnvironment> library_;
  bool ok_ = false;

 public:
  ComPtr<IPCatEnvironment> catalog;
  ComPtr<IPLEnvironment> pl;
  ComPtr<IPNEnvironment> pn;
};

// A rectangle in WGS 1984.
ComPtr<IGeometry> rectangle(double x, double y) {
  ComPtr<IGeometry> made, part;
  if (FAILED(orvane::geometry::create_geometry(halvexGeometryPolygon, made.put())) ||
      FAILED(orvane::geometry::create_geometry(halvexGeometryRing, part.put())))
    return nullptr;
  ComPtr<IPointCollection> points(part);
  for (auto [dx, dy] : {std::pair{0.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}, {1.0, 0.0}, {0.0, 0.0}}) {
    ComPtr<IPoint> p;
    orvane::geometry::create_point(x + dx, y + dy, p.put());
    points->AddPoint(p.get(), nullptr, nullptr);
  }
  ComPtr<IGeometryCollection>(made)->AddGeometry(part.get(), nullptr, nullptr);
  ComPtr<ISpatialReference> sr;
  orvane::geometry::create_spatial_reference(4326, sr.put());
  made->putref_SpatialReference(sr.get());
  return made;
}

#define TRY(call)                            \
  do {                                       \
    if (HRESULT hr_ = (call); FAILED(hr_)) { \
      return hr_;                            \
    }                                        \
  } while (0)

// ---------------------------------------------------------------- the three Stores

// Solution T<tag> with its AOI spatial reference, class C<tag>, series R,
// product P, instance I (in the library's WGS 1984) and area of interest A,
// no Store between them.
HRESULT make_tree(Library& lib, const std::string& tag) {
  ComPtr<ICKBSpatialRef> sr = lib.wgs84();
  if (!sr) return E_FAIL;
  ComPtr<IPCatSolution> solution;
  TRY(lib.catalog->CreateSolution(Bstr("T" + tag), Bstr(u""), VARIANT_TRUE, sr.get(), solution.put()));
  ComPtr<IPCatClass> klass;
  TRY(solution->CreateClass(Bstr("C" + tag), Bstr(u""), VARIANT_TRUE, VARIANT_FALSE, nullptr, nullptr, klass.put()));
  ComPtr<IPCatSeries> series;
  TRY(klass->CreateSeries(Bstr(u"R"), Bstr(u""), VARIANT_TRUE, nullptr, nullptr, series.put()));
  ComPtr<IPCatProduct> product;
  TRY(series->CreateProduct(Bstr(u"P"), Bstr(u""), VARIANT_TRUE, Bstr(u""), Bstr(u""), Bstr(u""), nullptr, nullptr,
                            product.put()));
  // The class's, the series' and the product's map documents are asked
  // for: the Store makes them.
  ComPtr<ICKBFile> document;
  TRY(klass->get_TemplateMXD(document.put()));
  TRY(series->get_TemplateMXD(document.put()));
  TRY(product->get_MXD(document.put()));
  ComPtr<IPCatInstance> instance;
  TRY(product->CreatePCatInstance(Bstr(u"I"), Bstr(u""), VARIANT_TRUE, 0.0, nullptr, sr.get(), nullptr,
                                  instance.put()));
  ComPtr<IPCatAOI> aoi;
  return instance->CreateAOI(Bstr(u"A"), Bstr(u""), VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, rectangle(10, 50).get(),
                             50000, 50000, 25000, aoi.put());
}

// Product P<tag> with three instances under the series S::C::R.
HRESULT make_product(Library& lib, const std::string& tag) {
  ComPtr<IPCatSeries> series = lib.entry<IPCatSeries>("S::C::R");
  if (!series) return E_FAIL;
  ComPtr<IPCatProduct> product;
  TRY(series->CreateProduct(Bstr("P" + tag), Bstr(u""), VARIANT_TRUE, Bstr(u""), Bstr(u""), Bstr(u""), nullptr, nullptr,
                            product.put()));
  for (const char16_t* name : {u"I1", u"I2", u"I3"}) {
    ComPtr<IPCatInstance> instance;
    TRY(product->CreatePCatInstance(Bstr(name), Bstr(u""), VARIANT_TRUE, 0.0, nullptr, nullptr, nullptr,
                                    instance.put()));
  }
  return S_OK;
}

// Class S::D<tag> deleted with its descendants.
HRESULT delete_class(Library& lib, const std::string& tag) {
  ComPtr<IPCatSolution> solution = lib.entry<IPCatSolution>("S");
  ComPtr<IPCatClass> klass = lib.entry<IPCatClass>("S::D" + tag);
  if (!solution || !klass) return E_FAIL;
  return solution->DeleteClass(VARIANT_TRUE, klass.get(), nullptr);
}

enum class Kind { tree, product, deletion };
const char* kind_name(Kind k) { return k == Kind::tree ? "tree" : k == Kind::product ? "product" : "deletion"; }

// The pending work of a kind, not stored.
HRESULT prepare(Kind kind, Library& lib, const std::string& tag) {
  switch (kind) {
    case Kind::tree: return make_tree(lib, tag);
    case Kind::product: return make_product(lib, tag);
    case Kind::deletion: return delete_class(lib, tag);
  }
  return E_UNEXPECTED;
}

// ---------------------------------------------------------------- another process

// This program again (see play_child), with the arguments in the
// environment: what to do, the write step to die at (0: none), the
// backend, the library and the tag.
pid_t spawn(const std::string& role, int kill_at, bool remote, const std::string& location, const std::string& tag) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  char* argv[] = {const_cast<char*>(self.c_str()), nullptr};
  const std::string value =
      role + "\n" + std::to_string(kill_at) + "\n" + (remote ? "remote" : "local") + "\n" + location + "\n" + tag;
  ::setenv(kChild, value.c_str(), 1);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ);
  ::unsetenv(kChild);
  return failed ? -1 : pid;
}

// The child's status: its exit code, or 128 + the signal that ended it.
int wait_status(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int play_child(const std::string& spec) {
  std::vector<std::string> parts;
  for (std::size_t at = 0;;) {
    const std::size_t end = spec.find('\n', at);
    parts.push_back(spec.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  if (parts.size() != 5 || FAILED(CoInitialize(nullptr))) return 2;
  const std::string& role = parts[0];
  const int kill_at = std::atoi(parts[1].c_str());
  const bool remote = parts[2] == "remote";
  int status = 1;
  {
    auto plan = std::make_shared<FaultPlan>();
    Library lib(parts[3], remote, plan);
    if (!lib.ok()) return 3;
    if (role == "find") {
      // The instance of the tree, by its path, in a process of its own.
      status = lib.entry<IPCatInstance>("T" + parts[4] + "::C" + parts[4] + "::R::P::I") ? 0 : 1;
    } else {
      int writes = 0;
      for (Call call : kWrites)
        plan->after(call, [&writes, kill_at] {
          if (kill_at > 0 && ++writes == kill_at) ::raise(SIGKILL);
        });
      const Kind kind = role == "tree" ? Kind::tree : role == "product" ? Kind::product : Kind::deletion;
      if (FAILED(prepare(kind, lib, parts[4]))) return 1;
      // A negative step: the moment the Store begins is told by a file
      // beside the library ("<tag>.storing"), for a parent that kills then.
      if (kill_at < 0) std::ofstream(fs::path(parts[3]).parent_path() / (parts[4] + ".storing")).put('\n');
      status = SUCCEEDED(lib.store()) ? 0 : 1;
    }
  }
  CoUninitialize();
  return status;
}

[[maybe_unused]] const bool kPlayedChild = [] {
  if (const char* spec = std::getenv(kChild)) std::_Exit(play_child(spec));
  return false;
}();

// ---------------------------------------------------------------- the fixture

using Tables = std::map<std::string, std::vector<std::string>>;

class WholeStore : public ::testing::TestWithParam<bool> {
 protected:
  bool remote() const { return GetParam(); }

  void SetUp() override {
    if (remote() && !gdbt::pg_server_available()) DRAV_MISSING_TOOL(gdbt::pg_unavailable_reason());
    folder_.emplace("drav-whole-store", true);
    dir_ = folder_->dir();
    ASSERT_HR(S_OK, orvane::os::registry::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir",
                                                     std::string(DRAV_INSTALL_TREE) + "/"));
    ASSERT_HR(S_OK, orvane::com::register_server(ONDREL_OLB_PATH));
    ASSERT_HR(S_OK, orvane::com::register_server(ONDREL_COM_PATH));
    ASSERT_HR_OK(CoInitialize(nullptr));
    if (remote()) {
      try {
        db_.emplace("drav_whole");
        db_->exec(
            "DO $$ BEGIN CREATE ROLE \"CKB_USERS\" NOLOGIN; "
            "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$");
        location_ = orvane::com::to_utf8(db_->write_connection_file(orvane::com::to_u16(dir_)));
      } catch (const std::exception& e) {
        FAIL() << e.what();
      }
    } else {
      location_ = dir_ + "/Library.mdb";
    }
    host("library create " + quoted(location_));
    host("model create " + quoted(location_) + " Topography 1.0.0.0 " + quoted(DRAV_MODEL_DOCUMENT));
    for (const char* path : {"S", "S::C", "S::C::R"}) host("catalog add " + quoted(location_) + " " + path);
    const std::string local = dir_ + "/legend.txt";
    std::ofstream(local) << "a file the catalog links\n";
    const std::string added = host("file add " + quoted(location_) + " " + quoted(local));
    const std::size_t brace = added.find('{');
    ASSERT_NE(brace, std::string::npos) << added;
    file_id_ = added.substr(brace, 38);
  }
  void TearDown() override {
    if (folder_) CoUninitialize();
    db_.reset();
    folder_.reset();
  }

  static std::string quoted(const std::string& s) { return "'" + s + "'"; }
  // Runs dravhost; its output. A failing command fails the test.
  std::string host(const std::string& args) {
    std::string out;
    FILE* pipe = ::popen((std::string(DRAVHOST) + " " + args + " 2>&1").c_str(), "r");
    if (!pipe) {
      ADD_FAILURE() << "dravhost " << args << " cannot run";
      return out;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "dravhost " << args << ":\n" << out;
    return out;
  }

  std::unique_ptr<Library> open(std::shared_ptr<FaultPlan> plan = nullptr) {
    auto lib = std::make_unique<Library>(location_, remote(), std::move(plan));
    EXPECT_TRUE(lib->ok());
    return lib;
  }

  // Class S::D<tag> with a class version linked to the model's ROADS, a
  // series, a product, an instance with the library's WGS 1984, the file
  // linked and an area of interest, and a second instance; read grants on
  // the class and on the instance; extraction queries of the product, the
  // instance and the area of interest. Stored.
  void make_doomed_class(Library& lib, const std::string& tag) {
    ComPtr<IPCatSolution> solution = lib.entry<IPCatSolution>("S");
    ASSERT_TRUE(solution);
    ComPtr<IPCatClass> klass;
    ASSERT_HR_OK(
        solution->CreateClass(Bstr("D" + tag), Bstr(u""), VARIANT_TRUE, VARIANT_FALSE, nullptr, nullptr, klass.put()));
    ComPtr<IPCatClassVersion> version;
    ASSERT_HR_OK(
        klass->CreateClassVersion(tagCDBVersionData{1, 0, 0, 0}, Bstr(u"2026-12-29"), Bstr(u""), version.put()));
    ComPtr<IPCatSeries> series;
    ASSERT_HR_OK(klass->CreateSeries(Bstr(u"R"), Bstr(u""), VARIANT_TRUE, nullptr, nullptr, series.put()));
    ComPtr<IPCatProduct> product;
    ASSERT_HR_OK(series->CreateProduct(Bstr(u"P"), Bstr(u""), VARIANT_TRUE, Bstr(u""), Bstr(u""), Bstr(u""), nullptr,
                                       nullptr, product.put()));
    ComPtr<ICKBSpatialRef> sr = lib.wgs84();
    ASSERT_TRUE(sr);
    ComPtr<IPCatInstance> instance, other;
    ASSERT_HR_OK(product->CreatePCatInstance(Bstr(u"I"), Bstr(u""), VARIANT_TRUE, 0.0, nullptr, sr.get(), nullptr,
                                             instance.put()));
    ASSERT_HR_OK(
        product->CreatePCatInstance(Bstr(u"J"), Bstr(u""), VARIANT_TRUE, 0.0, nullptr, nullptr, nullptr, other.put()));
    ComPtr<IPCatAOI> aoi;
    ASSERT_HR_OK(instance->CreateAOI(Bstr(u"A"), Bstr(u""), VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE,
                                     rectangle(10, 50).get(), 50000, 50000, 25000, aoi.put()));
    ASSERT_HR_OK(lib.store());

    // The class version's links to the model.
    ComPtr<ICKBModelManager> models;
    ASSERT_HR_OK(lib.pl->get_CKBModelManager(models.put()));
    ComPtr<ICKBModelCollection> all;
    ASSERT_HR_OK(models->GetAll(all.put()));
    ComPtr<ICKBModel> model;
    ASSERT_HR_OK(all->Item(0, model.put()));
    ComPtr<ICKBModelVersion> model_version;
    ASSERT_HR_OK(model->GetModelVersionByVersion(tagCDBVersionData{1, 0, 0, 0}, model_version.put()));
    ASSERT_TRUE(model_version);
    ComPtr<IPCatRelationshipManager> relationships;
    ASSERT_HR_OK(lib.catalog->get_PCatRelationshipManager(relationships.put()));
    ComPtr<IPCatRelationship> relationship;
    ASSERT_HR_OK(relationships->CreatePCatRelationship(model_version.get(), version.get(), relationship.put()));
    ComPtr<ICKBDatasetManager> datasets;
    ASSERT_HR_OK(lib.pl->get_CKBDatasetManager(datasets.put()));
    ComPtr<ICKBDataset> roads;
    ASSERT_HR_OK(datasets->GetDatasetsByModelVersionAndName(model_version.get(), Bstr(u"ROADS"), roads.put()));
    ASSERT_TRUE(roads);
    ComPtr<IPCatClassVersionDatasetRelationshipManager> dataset_links;
    ASSERT_HR_OK(lib.catalog->get_PCatClassVersionDatasetRelationshipManager(dataset_links.put()));
    ComPtr<IPCatClassVersionDatasetRelationship> roads_link;
    ASSERT_HR_OK(dataset_links->CreateClassVersionDatasetRelationship(version.get(), roads.get(), roads_link.put()));

    // The file link and the grants.
    ComPtr<ICKBFileManager> files;
    ASSERT_HR_OK(lib.pl->get_CKBFileManager(files.put()));
    ComPtr<IUID> id;
    ASSERT_HR_OK(CoCreateInstance(CLSID_UID, nullptr, CLSCTX_INPROC_SERVER, IUID::iid, id.put_void()));
    ASSERT_HR_OK(id->put_Value(orvane::com::Variant(Bstr(file_id_))));
    ComPtr<ICKBFile> file;
    ASSERT_HR(S_OK, files->GetFile(id.get(), file.put()));
    ComPtr<IPCatEntryFileRelationshipManager> file_links;
    ASSERT_HR_OK(lib.catalog->get_PCatEntryFileRelationshipManager(file_links.put()));
    ComPtr<IPCatEntryFileRelationship> file_link;
    ASSERT_HR_OK(
        file_links->CreateEntryFileRelationship(ComPtr<IPCatEntry>(instance).get(), file.get(), file_link.put()));
    ComPtr<ICKBUserManager> users;
    ASSERT_HR_OK(lib.pl->get_CKBUserManager(users.put()));
    ComPtr<ICKBUser> reader;
    ASSERT_HR_OK(
        users->CreateUser(Bstr("reader" + tag), Bstr(u""), Bstr("reader" + tag), Bstr(u""), Bstr(u""), reader.put()));
    ASSERT_HR_OK(lib.pl->Store());
    ComPtr<IPCatPermissionManager> permissions;
    ASSERT_HR_OK(lib.catalog->get_PCatPermissionManager(permissions.put()));
    for (const ComPtr<IPCatEntry>& on : {ComPtr<IPCatEntry>(klass), ComPtr<IPCatEntry>(instance)}) {
      ComPtr<IPCatPermission> grant;
      ASSERT_HR_OK(permissions->CreatePermission(pcatPLRead, on.get(), reader.get(), grant.put()));
    }
    ASSERT_HR_OK(lib.store());

    // The extraction queries.
    ComPtr<IPNExtractionQueryManager> queries;
    ASSERT_HR_OK(lib.pn->get_PNExtractionQueryManager(queries.put()));
    ComPtr<IPNExtractionQueryManagerEdit> edit(queries);
    ASSERT_TRUE(edit);
    for (const ComPtr<IPCatEntry>& on :
         {ComPtr<IPCatEntry>(product), ComPtr<IPCatEntry>(instance), ComPtr<IPCatEntry>(aoi)}) {
      ComPtr<IDRAVSQLStatement> statement;
      ASSERT_HR_OK(CoCreateInstance(CLSID_DRAVSQLStatement, nullptr, CLSCTX_INPROC_SERVER, IDRAVSQLStatement::iid,
                                    statement.put_void()));
      ASSERT_HR_OK(statement->put_WhereClause(Bstr(u"CLASS = 1")));
      ComPtr<IPNExtractionQuery> query;
      ASSERT_HR_OK(
          edit->CreateExtractionQuery(statement.get(), roads_link.get(), on.get(), VARIANT_FALSE, query.put()));
    }
    ASSERT_HR_OK(lib.pn->Store());
  }

  // Every table of the library, each row as text, rows sorted; and the
  // list of datasets (with their definitions on the local kind).
  Tables tables() const {
    Tables out;
    if (remote()) {
      auto names = db_->query(
          "SELECT table_schema || '.' || table_name FROM information_schema.tables WHERE table_type = 'BASE TABLE' "
          "AND table_schema NOT IN ('pg_catalog', 'information_schema', 'public', 'tiger', 'topology')");
      for (auto& row : names) {
        const std::string name = *row[0];
        const std::size_t dot = name.find('.');
        auto& rows = out[name];
        rows.push_back("<table>");
        for (auto& r :
             db_->query("SELECT t::text FROM \"" + name.substr(0, dot) + "\".\"" + name.substr(dot + 1) + "\" t"))
          rows.push_back(r[0] ? *r[0] : "<null>");
        std::sort(rows.begin(), rows.end());
      }
      return out;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(location_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << location_;
      sqlite3_close(db);
      return out;
    }
    sqlite3_busy_timeout(db, 5000);
    auto each = [&](const std::string& sql, const std::function<void(sqlite3_stmt*)>& row) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
        return;
      }
      while (sqlite3_step(st) == SQLITE_ROW) row(st);
      sqlite3_finalize(st);
    };
    std::vector<std::string> names;
    each("SELECT type, name, coalesce(sql, '') FROM sqlite_master", [&](sqlite3_stmt* st) {
      const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
      out["sqlite_master"].push_back(type + " " + name + " " +
                                     reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
      if (type == "table" && name.rfind("sqlite_", 0) != 0) names.push_back(name);
    });
    for (const std::string& name : names) {
      auto& rows = out[name];
      rows.push_back("<table>");
      each("SELECT * FROM \"" + name + "\"", [&](sqlite3_stmt* st) {
        std::string text;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
          const auto* value = static_cast<const char*>(sqlite3_column_blob(st, i));
          text += value ? std::string(value, static_cast<std::size_t>(sqlite3_column_bytes(st, i))) : "<null>";
          text += '|';
        }
        rows.push_back(std::move(text));
      });
      std::sort(rows.begin(), rows.end());
    }
    std::sort(out["sqlite_master"].begin(), out["sqlite_master"].end());
    sqlite3_close(db);
    return out;
  }
  // The tables that differ, by name.
  static std::vector<std::string> differing(const Tables& a, const Tables& b) {
    std::vector<std::string> out;
    std::set<std::string> names;
    for (auto& [n, r] : a) names.insert(n);
    for (auto& [n, r] : b) names.insert(n);
    for (const std::string& n : names) {
      auto x = a.find(n), y = b.find(n);
      if (x == a.end() || y == b.end() || x->second != y->second) out.push_back(n);
    }
    return out;
  }
  // One column's values of the rows a where clause picks, in plain SQL of
  // the backend (names quoted as the library has them).
  std::vector<std::string> column(const std::string& table, const std::string& name, const std::string& where) const {
    std::vector<std::string> out;
    if (remote()) {
      for (auto& r :
           db_->query("SELECT \"" + name + "\"::text FROM " + ScratchSchema() + ".\"" + table + "\" WHERE " + where))
        out.push_back(r[0] ? *r[0] : "<null>");
    } else {
      sqlite3* db = nullptr;
      sqlite3_open_v2(location_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
      sqlite3_stmt* st = nullptr;
      const std::string sql = "SELECT \"" + name + "\" FROM \"" + table + "\" WHERE " + where;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
          const unsigned char* t = sqlite3_column_text(st, 0);
          out.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
        }
      } else {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
      }
      sqlite3_finalize(st);
      sqlite3_close(db);
    }
    return out;
  }
  std::string ScratchSchema() const { return std::string("\"") + gdbt::ScratchDatabase::kUser + "\""; }
  // Whether the library holds a dataset of that name (any letter case).
  bool has_dataset(const std::string& name) const {
    for (auto& [table, rows] : tables()) {
      std::string bare = table.substr(table.find('.') == std::string::npos ? 0 : table.find('.') + 1);
      std::string a = bare, b = name;
      std::transform(a.begin(), a.end(), a.begin(), ::toupper);
      std::transform(b.begin(), b.end(), b.begin(), ::toupper);
      if (a == b) return true;
    }
    return false;
  }

  // The counts and rows a Store moves: the linked file's and WGS 1984's
  // reference counts, the extraction queries.
  struct Counts {
    std::string file_refs, wgs84_refs;
    std::size_t queries = 0, file_links = 0, class_versions = 0, files = 0;
  };
  Counts counts() const {
    Counts c;
    const auto file = column("CKB_FILE", "REFCOUNT", "\"GFID\" = '" + file_id_ + "'");
    const auto wgs84 = column("CKB_SPATIALREFERENCE", "REFCOUNT", "\"NAME\" = 'WGS 1984'");
    c.file_refs = file.empty() ? "<none>" : file[0];
    c.wgs84_refs = wgs84.empty() ? "<none>" : wgs84[0];
    c.queries = column("PN_EXTRACTIONQUERY", "GFID", "1 = 1").size();
    c.file_links = column("CKB_RELMANAGER", "GFID", "\"DESTINATIONID\" = '" + file_id_ + "'").size();
    c.class_versions = column("PCAT_CLASSVERSION", "GFID", "1 = 1").size();
    c.files = column("CKB_FILE", "GFID", "1 = 1").size();
    return c;
  }
  static int number(const std::string& text) { return std::atoi(text.c_str()); }

  // What the Store of a kind and tag left, when it went through, against
  // the counts before its work was made: what does not hold.
  std::vector<std::string> not_stored(Kind kind, const std::string& tag, const Counts& before) {
    std::vector<std::string> out;
    auto check = [&out](bool holds, const std::string& what) {
      if (!holds) out.push_back(what);
    };
    const Counts after = counts();
    if (kind == Kind::tree) {
      check(column("PCAT_SOLUTION", "NAME", "\"NAME\" = 'T" + tag + "'").size() == 1, "the solution's row");
      check(column("PCAT_C" + tag + "_INSTANCE", "NAME", "1 = 1") == std::vector<std::string>{"I"},
            "the instance's row");
      check(column("PCAT_C" + tag + "_AOI", "NAME", "1 = 1") == std::vector<std::string>{"A"}, "the AOI's row");
      check(number(after.wgs84_refs) == number(before.wgs84_refs) + 2,
            "WGS 1984 counted by the solution and the instance, once");
      // Each map document: a library file counted once, with its contents,
      // and no other file.
      check(after.files == before.files + 3, "three library files: the map documents");
      struct Document {
        std::string table, where, field;
      };
      const Document documents[] = {{"PCAT_PRODUCTCLASS", "\"NAME\" = 'C" + tag + "'", "TEMPLATEMXDID"},
                                    {"PCAT_C" + tag + "_SERIES", "1 = 1", "TEMPLATEMXDID"},
                                    {"PCAT_C" + tag + "_PRODUCT", "1 = 1", "MXDID"}};
      for (const auto& [table, where, field] : documents) {
        const auto id = column(table, field, where);
        const bool named = id.size() == 1 && id[0] != "<null>";
        check(named, table + " names its map document");
        if (!named) continue;
        check(column("CKB_FILE", "REFCOUNT", "\"GFID\" = '" + id[0] + "'") == std::vector<std::string>{"1"},
              table + "'s map document counted once");
        const auto versions = column("CKB_FILEVERSION", "GFID", "\"FILEID\" = '" + id[0] + "'");
        check(versions.size() == 1 &&
                  !column("CKB_FILEDATA", "GFID", "\"FILEVERSIONID\" = '" + versions[0] + "'").empty(),
              table + "'s map document has its contents");
      }
      // Another process finds the instance by its path.
      check(wait_status(spawn("find", 0, remote(), location_, tag)) == 0, "the instance found by its path");
    } else if (kind == Kind::product) {
      const auto product = column("PCAT_C_PRODUCT", "GFID", "\"NAME\" = 'P" + tag + "'");
      check(product.size() == 1, "the product's row");
      check(!product.empty() && column("PCAT_C_INSTANCE", "NAME", "\"PARENTID\" = '" + product[0] + "'").size() == 3,
            "the instances' rows");
    } else {
      check(column("PCAT_PRODUCTCLASS", "NAME", "\"NAME\" = 'D" + tag + "'").empty(), "the class's row gone");
      for (const char* suffix : {"_SERIES", "_PRODUCT", "_INSTANCE", "_AOI"})
        check(!has_dataset("PCAT_D" + tag + suffix), std::string("the dataset ") + suffix + " dropped");
      check(column("PCAT_PERMISSION", "ENTRYPATH", "\"ENTRYPATH\" LIKE 'S::D" + tag + "%'").empty(), "the grants gone");
      check(after.file_links == before.file_links, "the instance's file link gone");
      check(after.file_refs == before.file_refs, "the file link's count given back, once");
      check(after.wgs84_refs == before.wgs84_refs, "the instance's count given back, once");
      check(after.queries == before.queries, "the extraction queries of the product, instance and AOI gone");
      check(after.class_versions == before.class_versions, "the class's version gone");
    }
    return out;
  }
  // GUID texts are compared in upper case, as the databases compare them.
  static std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), ::toupper);
    return text;
  }
  // A column of a table by its rows' GFIDs (unique in each table), the
  // table read once; the values in upper case too when they are GUIDs.
  std::map<std::string, std::string> by_gfid(const std::string& table, const std::string& name,
                                             bool guids = false) const {
    const std::string order = "1 = 1 ORDER BY \"GFID\"";
    const std::vector<std::string> ids = column(table, "GFID", order), values = column(table, name, order);
    EXPECT_EQ(ids.size(), values.size()) << table << " changed while it was read";
    std::map<std::string, std::string> out;
    for (std::size_t i = 0; i < ids.size() && i < values.size(); ++i)
      out.emplace(upper(ids[i]), guids ? upper(values[i]) : values[i]);
    return out;
  }
  // What does not hold of the library's files and their versions: every
  // version row belongs to a file and has its contents (chunks, or none
  // for an empty file) and counts as referenced; every file the catalog
  // names (map documents, file links) counts exactly what names it.
  std::vector<std::string> file_faults() const {
    std::vector<std::string> out;
    const auto file_refs = by_gfid("CKB_FILE", "REFCOUNT");
    const auto version_files = by_gfid("CKB_FILEVERSION", "FILEID", true);
    const auto sizes = by_gfid("CKB_FILEVERSION", "FILESIZE");
    const auto version_refs = by_gfid("CKB_FILEVERSION", "REFCOUNT");
    std::set<std::string> with_contents;
    for (const std::string& version : column("CKB_FILEDATA", "FILEVERSIONID", "1 = 1"))
      with_contents.insert(upper(version));
    auto value = [](const std::map<std::string, std::string>& of, const std::string& id) {
      auto it = of.find(id);
      return it == of.end() ? std::string("nothing") : it->second;
    };
    for (const auto& [v, file] : version_files) {
      if (!file_refs.count(file)) out.push_back("the version " + v + " has no file");
      if (value(sizes, v) != "0" && !with_contents.count(v)) out.push_back("the version " + v + " has no contents");
      const std::string refs = value(version_refs, v);
      if (refs != "1") out.push_back("the version " + v + " counts " + refs + ", not 1");
    }
    std::map<std::string, int> named;
    auto count = [&](const std::string& table, const std::string& field) {
      for (const std::string& id : column(table, field, "\"" + field + "\" IS NOT NULL")) ++named[upper(id)];
    };
    count("PCAT_PRODUCTCLASS", "TEMPLATEMXDID");
    count("CKB_RELMANAGER", "DESTINATIONID");
    for (const std::string& klass : column("PCAT_PRODUCTCLASS", "NAME", "1 = 1")) {
      count("PCAT_" + klass + "_SERIES", "TEMPLATEMXDID");
      count("PCAT_" + klass + "_PRODUCT", "MXDID");
    }
    for (const auto& [id, n] : named) {
      auto file = file_refs.find(id);
      if (file == file_refs.end()) continue;  // another kind of link's end
      if (file->second != std::to_string(n))
        out.push_back("the file " + id + " counts " + file->second + ", named " + std::to_string(n) + " times");
    }
    return out;
  }
  void expect_files_whole() {
    std::string faults;
    for (const std::string& f : file_faults()) faults += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << "the library's files:" << faults;
  }

  void expect_stored(Kind kind, const std::string& tag, const Counts& before) {
    std::string missing;
    for (const std::string& m : not_stored(kind, tag, before)) missing += "\n  " + m;
    EXPECT_TRUE(missing.empty()) << kind_name(kind) << " " << tag << " lacks:" << missing;
  }

  // The work of a kind under a new tag: for a deletion, the class to delete
  // is made and stored first. The counts before any of it.
  Counts make_ready(Kind kind, const std::string& tag) {
    const Counts before = counts();
    if (kind == Kind::deletion) {
      auto lib = open();
      make_doomed_class(*lib, tag);
    }
    return before;
  }

  // The Store of a kind, in another process killed at its first, second,
  // ... write step until one runs to the end. A kill leaves every table as
  // it was, or (after the save) the whole Store; the Store of one a kill
  // undid completes when run again.
  void kill_at_every_step(Kind kind) {
    int step = 1, undone = 0;
    std::optional<std::pair<std::string, Counts>> last_undone;
    Counts ready;
    for (;; ++step) {
      ASSERT_LT(step, 500) << "the Store never ends";
      const std::string tag = std::to_string(step);
      ready = make_ready(kind, tag);
      if (HasFatalFailure()) return;
      const Tables before = tables();
      const int status = wait_status(spawn(kind_name(kind), step, remote(), location_, tag));
      if (status == 0) break;  // the Store ran to the end before its step-th write
      ASSERT_EQ(status, 128 + SIGKILL) << "the process ended otherwise at step " << step;
      if (differing(before, tables()).empty()) {
        ++undone;
        last_undone.emplace(tag, ready);
        continue;
      }
      SCOPED_TRACE("killed after its save, at write step " + tag);
      expect_stored(kind, tag, ready);
    }
    expect_stored(kind, std::to_string(step), ready);
    RecordProperty("write_steps", step - 1);
    ASSERT_GT(undone, 0) << "no Store was killed before its save";
    // (A deletion's counts go back to what they were before its class was
    // made; the others' move from what they are now.)
    const Counts again = kind == Kind::deletion ? last_undone->second : counts();
    EXPECT_EQ(wait_status(spawn(kind_name(kind), 0, remote(), location_, last_undone->first)), 0);
    expect_stored(kind, last_undone->first, again);
    expect_files_whole();
  }

  // The Store of a kind failing at the n-th call of each kind of write in
  // turn, here; after each failure the next Store writes everything.
  void fail_at_every_step(Kind kind) {
    auto plan = std::make_shared<FaultPlan>();
    auto lib = open(plan);
    int run = 0, failures = 0;
    for (Call call : kWrites) {
      for (int n = 1;; ++n) {
        ASSERT_LT(n, 500) << "the Store never ends";
        const std::string tag = "f" + std::to_string(++run);
        const Counts ready = counts();
        if (kind == Kind::deletion) make_doomed_class(*lib, tag);
        if (HasFatalFailure()) return;
        ASSERT_HR_OK(prepare(kind, *lib, tag));
        const std::set<std::string> pending = lib->pending_managers();
        const Tables before = tables();
        const int seen = plan->seen(call);
        plan->fail(call, E_FAIL, n);
        const HRESULT hr = lib->store();
        const bool reached = plan->seen(call) - seen >= n;
        plan->clear(call);
        SCOPED_TRACE(std::string(gdbt::call_name(call)) + " " + std::to_string(n));
        if (!reached) {
          ASSERT_HR_OK(hr);
          expect_stored(kind, tag, ready);
          expect_files_whole();
          break;
        }
        ++failures;
        EXPECT_FALSE(SUCCEEDED(hr));
        const std::vector<std::string> changed = differing(before, tables());
        std::string names;
        for (const std::string& c : changed) names += " " + c;
        EXPECT_TRUE(changed.empty()) << "the failed Store left changes in" << names;
        const std::set<std::string> still = lib->pending_managers();
        for (const std::string& m : pending) EXPECT_TRUE(still.count(m)) << m << " lost its pending work";
        const HRESULT again = lib->store();
        ASSERT_HR_OK(again) << orvane::com::to_utf8(orvane::com::current_error_description());
        expect_stored(kind, tag, ready);
        expect_files_whole();
      }
    }
    EXPECT_GT(failures, 10) << "the Store has that few write steps?";
  }

  std::optional<drav::testing::PrivateFolder> folder_;
  std::optional<gdbt::ScratchDatabase> db_;
  std::string dir_, location_, file_id_;
};

INSTANTIATE_TEST_SUITE_P(, WholeStore, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "remote" : "local"; });

// What an entry holds goes with the entry. Its grants go in its own
// transaction, exactly them: a grant of another entry that is pending
// stays pending, and a failed transaction keeps them. Its file links and
// the file's count go in the same Store. An area of interest's
// extraction queries go in the transaction of its own row: when that
// fails, they stay.
TEST_P(WholeStore, WhatAnEntryHoldsGoesWithItInItsTransaction) {
  auto plan = std::make_shared<FaultPlan>();
  auto lib = open(plan);
  const Counts start = counts();
  make_doomed_class(*lib, "x");
  if (HasFatalFailure()) return;
  ComPtr<IPCatEnvironmentAdmin> admin(lib->catalog);
  ASSERT_TRUE(admin);
  ComPtr<IPCatInstanceManager> instances;
  ComPtr<IPCatAOIManager> aois;
  ASSERT_HR_OK(admin->GetInstanceManager(Bstr(u"Dx"), instances.put()));
  ASSERT_HR_OK(admin->GetAOIManager(Bstr(u"Dx"), aois.put()));
  ComPtr<IPCatProduct> product = lib->entry<IPCatProduct>("S::Dx::R::P");
  ComPtr<IPCatInstance> instance = lib->entry<IPCatInstance>("S::Dx::R::P::I");
  ComPtr<IPCatAOI> aoi = lib->entry<IPCatAOI>("S::Dx::R::P::I::A");
  ASSERT_TRUE(product && instance && aoi);
  auto grants_on = [&](const std::string& path) {
    return column("PCAT_PERMISSION", "GFID", "\"ENTRYPATH\" = '" + path + "'").size();
  };

  // The AOI's row cannot be deleted (the second searched deletion of its
  // commit; its queries' is the first): its queries stay too.
  ASSERT_HR_OK(instance->DeleteAOI(VARIANT_FALSE, aoi.get(), nullptr));
  plan->fail(Call::delete_rows, E_FAIL, 2);
  EXPECT_FALSE(SUCCEEDED(ComPtr<IComponent>(aois)->Store()));
  plan->clear();
  EXPECT_EQ(counts().queries, start.queries + 3);
  EXPECT_EQ(column("PCAT_Dx_AOI", "NAME", "1 = 1").size(), 1u);
  ASSERT_HR_OK(ComPtr<IComponent>(aois)->Store());
  EXPECT_EQ(counts().queries, start.queries + 2) << "the AOI's query goes with its row";
  EXPECT_TRUE(column("PCAT_Dx_AOI", "NAME", "1 = 1").empty());

  // A grant of another entry, pending in the permission manager.
  ComPtr<IPCatPermissionManager> permissions;
  ASSERT_HR_OK(lib->catalog->get_PCatPermissionManager(permissions.put()));
  ComPtr<ICKBUserManager> users;
  ASSERT_HR_OK(lib->pl->get_CKBUserManager(users.put()));
  ComPtr<ICKBUserCollection> all;
  ASSERT_HR_OK(users->GetAll(all.put()));
  ComPtr<ICKBUser> reader;
  ASSERT_HR_OK(all->Item(0, reader.put()));
  ComPtr<IPCatPermission> other;
  ASSERT_HR_OK(
      permissions->CreatePermission(pcatPLEdit, lib->entry<IPCatEntry>("S::C").get(), reader.get(), other.put()));
  ASSERT_EQ(grants_on("S::Dx::R::P::I"), 1u);
  ASSERT_HR_OK(product->DeleteInstance(VARIANT_TRUE, instance.get(), nullptr));
  // The save of the instance's own Store fails: its row and its grant stay.
  plan->fail(Call::stop_editing, E_FAIL, 1);
  EXPECT_FALSE(SUCCEEDED(ComPtr<IComponent>(instances)->Store()));
  plan->clear();
  EXPECT_EQ(grants_on("S::Dx::R::P::I"), 1u);
  EXPECT_EQ(column("PCAT_Dx_INSTANCE", "NAME", "\"NAME\" = 'I'").size(), 1u);
  ASSERT_HR_OK(ComPtr<IComponent>(instances)->Store());
  EXPECT_EQ(grants_on("S::Dx::R::P::I"), 0u) << "its grant went with it";
  EXPECT_EQ(grants_on("S::C"), 0u) << "the other grant is still pending, not written";
  EXPECT_EQ(grants_on("S::Dx"), 1u);
  EXPECT_TRUE(column("PCAT_Dx_INSTANCE", "NAME", "\"NAME\" = 'I'").empty());

  // The catalog's Store writes the rest: the instance's file link goes and
  // the file's count comes back; the other grant is written.
  ASSERT_HR_OK(lib->store());
  const Counts end = counts();
  EXPECT_EQ(end.file_links, start.file_links) << "the instance's file link went with it";
  EXPECT_EQ(end.file_refs, start.file_refs) << "and the count it held came back";
  EXPECT_EQ(end.wgs84_refs, start.wgs84_refs);
  EXPECT_EQ(end.queries, start.queries + 1) << "the product's query stays";
  EXPECT_EQ(grants_on("S::C"), 1u);
}

// A fault run, not part of the suite (--gtest_also_run_disabled_tests
// --gtest_filter='*FaultRun*'): fifty Stores of the three kinds in another
// process, each killed at a random moment after it began; each must leave
// the tables as they were or the whole Store.
// A Store reads each manager's record once: its second pass commits what
// became pending during the first and reads nothing again, so a record
// lock that a commit of the first pass took is held no longer than the
// writes after it. With nothing pending, a Store then reads no more than
// a Refresh (which reads the library's users too).
TEST_P(WholeStore, AStoreReadsEachRecordOnce) {
  auto plan = std::make_shared<FaultPlan>();
  auto lib = open(plan);
  make_doomed_class(*lib, "r");
  if (HasFatalFailure()) return;
  ASSERT_HR_OK(lib->store());
  int before = plan->seen(Call::fetch);
  ASSERT_HR_OK(ComPtr<IComponent>(lib->catalog)->Refresh(VARIANT_FALSE));
  const int refresh = plan->seen(Call::fetch) - before;
  before = plan->seen(Call::fetch);
  ASSERT_HR_OK(lib->store());
  const int store = plan->seen(Call::fetch) - before;
  EXPECT_GT(refresh, 0);
  EXPECT_LE(store, refresh) << "a Store read more than a Refresh";
}

TEST_P(WholeStore, DISABLED_FaultRunRandomKills) {
  std::mt19937 random(std::random_device{}());
  int before_save = 0, after_save = 0, ended = 0, partial = 0;
  for (int run = 0; run < 50; ++run) {
    const Kind kind = static_cast<Kind>(run % 3);
    const std::string tag = "k" + std::to_string(run);
    const Counts ready = make_ready(kind, tag);
    if (HasFatalFailure()) return;
    const Tables before = tables();
    const fs::path marker = fs::path(location_).parent_path() / (tag + ".storing");
    const pid_t pid = spawn(kind_name(kind), -1, remote(), location_, tag);
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 3000 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 80000)(random)));
    ::kill(pid, SIGKILL);
    const int status = wait_status(pid);
    std::vector<std::string> missing;
    if (status == 0) {
      ++ended;
      missing = not_stored(kind, tag, ready);
    } else if (differing(before, tables()).empty()) {
      ++before_save;
    } else {
      ++after_save;
      missing = not_stored(kind, tag, ready);
    }
    if (!missing.empty()) {
      ++partial;
      ADD_FAILURE() << kind_name(kind) << " " << tag << " is partial: " << missing.front();
    }
  }
  std::printf(
      "50 Stores killed at random: %d before their save (nothing written), %d after it (whole), "
      "%d ended first, %d partial\n",
      before_save, after_save, ended, partial);
  EXPECT_EQ(partial, 0);
}

// A fault run on a server of its own, not part of the suite: DRAV_PG_HOST
// names the socket folder of a server scripts/pg-server started, which the
// run stops. Twenty deletion Stores in another process, the server stopped
// at once (as when its machine fails) at a random moment of each and
// started again; each must leave the tables as they were or the whole
// Store.
class WholeStoreOnServer : public WholeStore {};
INSTANTIATE_TEST_SUITE_P(, WholeStoreOnServer, ::testing::Values(true),
                         [](const ::testing::TestParamInfo<bool>&) { return "remote"; });

TEST_P(WholeStoreOnServer, DISABLED_FaultRunServerStops) {
  ASSERT_NE(std::getenv("DRAV_PG_HOST"), nullptr) << "the run stops its server: DRAV_PG_HOST names one of its own";
  const fs::path server = fs::path(gdbt::pg_socket_dir()).parent_path();
  auto stop = [&server] {
    pid_t postmaster = 0;
    std::ifstream(server / "data" / "postmaster.pid") >> postmaster;
    if (postmaster <= 0 || ::kill(postmaster, SIGQUIT) != 0) return false;
    for (int i = 0; i < 30000 && ::kill(postmaster, 0) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ::kill(postmaster, 0) != 0;
  };
  auto start = [&server] {
    return std::system(
               (std::string(DRAV_PG_SERVER_SCRIPT) + " start " + quoted(server.string()) + " >/dev/null").c_str()) == 0;
  };
  auto storing = [this](const std::string& tag) {
    const fs::path marker = fs::path(location_).parent_path() / (tag + ".storing");
    const pid_t pid = spawn(kind_name(Kind::deletion), -1, true, location_, tag);
    for (int i = 0; pid > 0 && i < 30000 && !fs::exists(marker); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return pid;
  };

  // How long a deletion Store takes here, uninterrupted.
  Counts ready = make_ready(Kind::deletion, "t");
  if (HasFatalFailure()) return;
  pid_t pid = storing("t");
  const auto began = std::chrono::steady_clock::now();
  ASSERT_EQ(wait_status(pid), 0);
  const auto took =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began).count();
  expect_stored(Kind::deletion, "t", ready);

  std::mt19937 random(std::random_device{}());
  int before_save = 0, after_save = 0, ended = 0, crashed = 0, partial = 0;
  for (int run = 0; run < 20; ++run) {
    const std::string tag = "s" + std::to_string(run);
    ready = make_ready(Kind::deletion, tag);
    if (HasFatalFailure()) return;
    const Tables before = tables();
    pid = storing(tag);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<long long>(0, static_cast<long long>(took))(random)));
    ASSERT_TRUE(stop()) << "the server did not stop";
    const int status = wait_status(pid);
    ASSERT_TRUE(start()) << "the server did not start again";
    ASSERT_NO_THROW(db_->reconnect());
    if (status != 0 && status != 1) ++crashed;
    std::vector<std::string> missing;
    if (status == 0) {
      ++ended;
      missing = not_stored(Kind::deletion, tag, ready);
    } else if (differing(before, tables()).empty()) {
      ++before_save;
    } else {
      ++after_save;
      missing = not_stored(Kind::deletion, tag, ready);
    }
    if (!missing.empty()) {
      ++partial;
      ADD_FAILURE() << tag << " is partial: " << missing.front();
    }
  }
  std::printf(
      "20 deletion Stores (%lld ms each) under a server stopped at once: %d undone, %d whole though the process "
      "failed, %d ended first, %d partial; %d processes crashed\n",
      static_cast<long long>(took / 1000), before_save, after_save, ended, partial, crashed);
  EXPECT_EQ(partial, 0);
  EXPECT_EQ(crashed, 0) << "a lost server makes the Store fail, not the process";
}

TEST_P(WholeStore, ATreeMadeBeforeAnyStoreKilledAtEveryStep) { kill_at_every_step(Kind::tree); }
TEST_P(WholeStore, AProductWithInstancesKilledAtEveryStep) { kill_at_every_step(Kind::product); }
TEST_P(WholeStore, AClassDeletedWithDescendantsKilledAtEveryStep) { kill_at_every_step(Kind::deletion); }
TEST_P(WholeStore, ATreeMadeBeforeAnyStoreFailingAtEveryStep) { fail_at_every_step(Kind::tree); }
TEST_P(WholeStore, AProductWithInstancesFailingAtEveryStep) { fail_at_every_step(Kind::product); }
TEST_P(WholeStore, AClassDeletedWithDescendantsFailingAtEveryStep) { fail_at_every_step(Kind::deletion); }

}  // namespace
