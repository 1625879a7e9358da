// A client of the installed SDK on the product catalog, one request's road:
// the product library from the framework's engine extension, its component
// "PCatEnvironment", a product found by its "::" path, a new instance made
// under it and stored. A second process that had the catalog open finds the
// instance after Refresh; two processes that make an instance of one name
// under one product at once: one succeeds, the other is told the name is
// taken, and the table holds one row. A process killed while it stores
// leaves every store whole or absent, and a new process reads what the
// table holds.
//
// The library and its catalog down to the product are made with the SDK's
// dravhost, as an administrator would have made them.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <Ondrel.h>
#include <orvane/com/com.h>
#include <orvane/geodatabase/interfaces.h>
#include <orvane/geometry/factory.h>
#include <orvane/geometry/geometry_text.h>
#include <orvane/geometry/interfaces.h>
#include <orvane/os/registry.h>

#include "sdk_registration.h"

extern char** environ;

using namespace orvane::com;
namespace fs = std::filesystem;

namespace {

constexpr const char* kFolder = "DRAV_CATALOG_CLIENT_FOLDER";
constexpr const char* kProduct = "Maps::Topo::T50::2531";

int run(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string tool(const char* name) { return std::string("\"") + ONDREL_TOOLS_DIR + "/" + name + "\""; }

bool wait_for(const fs::path& file) {
  for (int i = 0; i < 6000; ++i) {
    if (fs::exists(file)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A polygon of one ring in the spatial reference of an EPSG code.
ComPtr<IGeometry> polygon(const std::vector<std::pair<double, double>>& ring, LONG epsg) {
  ComPtr<IGeometry> made, part;
  if (FAILED(orvane::geometry::create_geometry(halvexGeometryPolygon, made.put())) ||
      FAILED(orvane::geometry::create_geometry(halvexGeometryRing, part.put())))
    return nullptr;
  ComPtr<IPointCollection> points;
  part->QueryInterface(IPointCollection::iid, points.put_void());
  for (const auto& [x, y] : ring) {
    ComPtr<IPoint> p;
    orvane::geometry::create_point(x, y, p.put());
    points->AddPoint(p.get(), nullptr, nullptr);
  }
  ComPtr<IGeometryCollection> parts;
  made->QueryInterface(IGeometryCollection::iid, parts.put_void());
  parts->AddGeometry(part.get(), nullptr, nullptr);
  ComPtr<ISpatialReference> sr;
  orvane::geometry::create_spatial_reference(epsg, sr.put());
  made->putref_SpatialReference(sr.get());
  return made;
}

// The catalog of the library file, opened as a client opens it; closed with
// the object.
class OpenCatalog {
 public:
  explicit OpenCatalog(const fs::path& library) {
    ComPtr<IWorkspaceFactory> factory;
    ok_ = SUCCEEDED(CoCreateInstance(CLSID_PersonalGeodatabaseWorkspaceFactory, nullptr, CLSCTX_INPROC_SERVER,
                                     IWorkspaceFactory::iid, factory.put_void()));
    ComPtr<IWorkspace> workspace;
    ok_ = ok_ && SUCCEEDED(factory->OpenFromFile(Bstr(library.string()), 0, workspace.put()));
    ComPtr<IFrameworkExtension> extension;
    ok_ = ok_ && SUCCEEDED(CoCreateInstance(CLSID_DRAVFrameworkEngineExtension, nullptr, CLSCTX_INPROC_SERVER,
                                            IFrameworkExtension::iid, extension.put_void()));
    ComPtr<IProductLibrary> product_library;
    ok_ = ok_ && SUCCEEDED(extension->get_ProductLibrary(product_library.put()));
    if (ok_) library_ = product_library.get();
    ok_ = ok_ && SUCCEEDED(library_->Initialize(nullptr, workspace.get()));
    ComPtr<IComponent> component;
    ok_ = ok_ && SUCCEEDED(library_->FindComponentByName(Bstr(u"PCatEnvironment"), component.put())) && component;
    ok_ = ok_ && SUCCEEDED(component->QueryInterface(IPCatEnvironment::iid, catalog.put_void())) && catalog;
  }
  ~OpenCatalog() {
    catalog = nullptr;
    if (library_) (void)library_->Shutdown();
  }
  bool ok() const { return ok_; }

  ComPtr<IPCatEntry> entry(const std::string& path) {
    ComPtr<IPCatEntry> found;
    return SUCCEEDED(catalog->GetPCatEntryByPath(Bstr(path), found.put())) ? found : nullptr;
  }
  // Makes the instance under the product and stores the catalog.
  HRESULT add_instance(const char16_t* name) {
    ComPtr<IPCatEntry> e = entry(kProduct);
    ComPtr<IPCatProduct> product;
    if (!e || FAILED(e->QueryInterface(IPCatProduct::iid, product.put_void()))) return E_FAIL;
    ComPtr<IPCatInstance> instance;
    HRESULT hr = product->CreatePCatInstance(Bstr(name), Bstr(u""), VARIANT_TRUE, 0.0, nullptr, nullptr, nullptr,
                                             instance.put());
    if (SUCCEEDED(hr)) hr = ComPtr<IComponent>(catalog)->Store();
    return hr;
  }

  ComPtr<IPCatEnvironment> catalog;

 private:
  ComPtr<IProductEnvironment> library_;
  bool ok_ = false;
};

class CatalogClient : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "drav-catalog-client-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ::setenv("ORVANE_REGISTRY", (dir_ / "registry.hive").c_str(), 1);
    ::setenv("APPDATA", (dir_ / "appdata").c_str(), 1);
    ::setenv(kFolder, dir_.c_str(), 1);
    ASSERT_EQ(register_platform_libraries(), "");
    for (const char* library : {"libOndrelOLB.so", "libOndrelCOM.so"})
      ASSERT_EQ(run(tool("dravregsvr") + " /s \"" + ONDREL_LIBRARY_DIR + "/" + library + "\""), 0) << library;
    library_ = dir_ / "Library.mdb";
    ASSERT_EQ(run(tool("dravhost") + " library create \"" + library_.string() + "\""), 0);
    for (const char* path : {"Maps", "Maps::Topo", "Maps::Topo::T50", kProduct})
      ASSERT_EQ(run(tool("dravhost") + " catalog add \"" + library_.string() + "\" " + path), 0) << path;
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  }
  void TearDown() override {
    CoUninitialize();
    ::unsetenv("ORVANE_REGISTRY");
    ::unsetenv("APPDATA");
    ::unsetenv(kFolder);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // This program again, playing `role` (see play_child).
  static pid_t spawn(const char* role) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    char* argv[] = {const_cast<char*>(self.c_str()), nullptr};
    ::setenv("DRAV_CATALOG_CLIENT_CHILD", role, 1);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ);
    ::unsetenv("DRAV_CATALOG_CLIENT_CHILD");
    return failed ? -1 : pid;
  }
  static int wait_exit(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The number a query gives, read by SQLite's own shell (-1 when its
  // answer is no number).
  int count_of(const std::string& sql) {
    const std::string out = (dir_ / "count.txt").string();
    const int status =
        std::system(("sqlite3 \"" + library_.string() + "\" \"" + sql + "\" > \"" + out + "\" 2>/dev/null").c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    std::ifstream in(out);
    int n = -1;
    in >> n;
    return in ? n : -1;
  }
  int rows_named(const std::string& name) {
    return count_of("SELECT count(*) FROM PCAT_Topo_INSTANCE WHERE NAME = '" + name + "'");
  }
  int rows_named_like(const std::string& pattern) {
    return count_of("SELECT count(*) FROM PCAT_Topo_INSTANCE WHERE NAME LIKE '" + pattern + "'");
  }

  fs::path dir_, library_;
};

TEST_F(CatalogClient, ANewInstanceIsSeenByAnotherProcessAfterRefresh) {
  const pid_t reader = spawn("reader");
  ASSERT_GT(reader, 0);
  ASSERT_TRUE(wait_for(dir_ / "reader-open"));
  {
    OpenCatalog c(library_);
    ASSERT_TRUE(c.ok());
    ASSERT_EQ(c.add_instance(u"Ed1"), S_OK);
    EXPECT_TRUE(c.entry(std::string(kProduct) + "::Ed1"));
  }
  std::ofstream(dir_ / "stored").put('\n');
  EXPECT_EQ(wait_exit(reader), 0) << "the other process did not find the instance after Refresh";
  EXPECT_EQ(rows_named("Ed1"), 1);
}

TEST_F(CatalogClient, TwoProcessesMakingOneNameLeaveOneRow) {
  const pid_t a = spawn("twin");
  const pid_t b = spawn("twin");
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  int ready = 0;
  for (int i = 0; i < 6000 && ready < 2; ++i) {
    ready = 0;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().rfind("twin-open-", 0) == 0) ++ready;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(ready, 2);
  std::ofstream(dir_ / "go").put('\n');
  const int first = wait_exit(a), second = wait_exit(b);
  // 0: stored; 3: refused because the name is taken; anything else a fault.
  EXPECT_TRUE((first == 0 && second == 3) || (first == 3 && second == 0)) << first << " " << second;
  EXPECT_EQ(rows_named("Twin"), 1);
}

TEST_F(CatalogClient, AProcessKilledInTheMiddleOfAStoreLeavesWholeEntries) {
  const pid_t writer = spawn("bulk");
  ASSERT_GT(writer, 0);
  ASSERT_TRUE(wait_for(dir_ / "bulk-open"));
  // Let a few stores land, then kill the writer wherever it is.
  for (int i = 0; i < 3000 && rows_named_like("B%") < 600; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(37));
  ASSERT_EQ(::kill(writer, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself";

  // Every store is whole or absent: whole batches of 200, each row complete.
  const int rows = rows_named_like("B%");
  EXPECT_GT(rows, 0);
  EXPECT_EQ(rows % 200, 0) << rows << " rows: a store was cut";
  EXPECT_EQ(count_of("SELECT count(*) FROM PCAT_Topo_INSTANCE WHERE NAME IS NULL OR PARENTID IS NULL OR GFID IS NULL"),
            0);
  // A new process's catalog holds what the table holds.
  OpenCatalog c(library_);
  ASSERT_TRUE(c.ok());
  ComPtr<IPCatEntry> e = c.entry(kProduct);
  ASSERT_TRUE(e);
  ComPtr<IPCatEntryCollection> instances;
  ASSERT_EQ(c.catalog->GetDescendants(pcatELInstance, e.get(), instances.put()), S_OK);
  LONG n = 0;
  ASSERT_EQ(instances->get_Count(&n), S_OK);
  EXPECT_EQ(n, rows);
  EXPECT_EQ(count_of("PRAGMA integrity_check"), -1);  // "ok", not a number
}

TEST_F(CatalogClient, AreasOfInterestWrittenHereAreReadInAnotherProcess) {
  {
    OpenCatalog c(library_);
    ASSERT_TRUE(c.ok());
    ASSERT_EQ(c.add_instance(u"Ed1"), S_OK);
    ComPtr<IPCatEntry> e = c.entry(std::string(kProduct) + "::Ed1");
    ComPtr<IPCatInstance> instance;
    ASSERT_TRUE(e && SUCCEEDED(e->QueryInterface(IPCatInstance::iid, instance.put_void())));
    // In the class's own WGS 1984, in web Mercator (projected on the way
    // in), and a ring whose last edge crosses its first (mended by
    // simplifying).
    const std::pair<const char16_t*, ComPtr<IGeometry>> shapes[] = {
        {u"Plain", polygon({{10, 50}, {10, 51}, {11, 51}, {11, 50}, {10, 50}}, 4326)},
        {u"Mercator",
         polygon({{1113195, 6446276}, {1113195, 6621294}, {1224514, 6621294}, {1224514, 6446276}, {1113195, 6446276}},
                 3857)},
        {u"Crossed", polygon({{12, 50}, {12, 51}, {13, 51}, {13, 50}, {11.9, 50.5}, {12, 50}}, 4326)}};
    for (const auto& [name, shape] : shapes) {
      ASSERT_TRUE(shape);
      ComPtr<IPCatAOI> aoi;
      ASSERT_EQ(instance->CreateAOI(Bstr(name), Bstr(u""), VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, shape.get(),
                                    50000, 50000, 25000, aoi.put()),
                S_OK)
          << to_utf8(std::u16string(name)) << ": " << to_utf8(current_error_description());
    }
    ASSERT_EQ(ComPtr<IComponent>(c.catalog)->Store(), S_OK);
  }
  const pid_t reader = spawn("aois");
  ASSERT_GT(reader, 0);
  EXPECT_EQ(wait_exit(reader), 0) << "the other process did not read the three areas of interest";
  EXPECT_EQ(count_of("SELECT count(*) FROM PCAT_Topo_AOI"), 3);
}

// Names that are no text a terminal shows or a row keeps, and no name at
// all, are refused by the catalog itself, whichever client asks, and
// nothing is stored; a shape read from text is one geometry and nothing
// after it.
TEST_F(CatalogClient, NamesThatAreNoTextAndEmptyNamesAreRefused) {
  OpenCatalog c(library_);
  ASSERT_TRUE(c.ok());
  const struct {
    std::u16string name;
    std::u16string text;
  } cases[] = {
      {u"", u"Input string is NULL"},
      {u"Ed\n1", u"Input name holds a control character (U+000A) at position 3. Please remove it and try again."},
      {u"\x1b[2J", u"Input name holds a control character (U+001B) at position 1. Please remove it and try again."},
      {std::u16string(u"Ed") + char16_t(0xD800),
       u"Input name holds half of a UTF-16 surrogate pair (U+D800) at position 3. Please remove it and try again."},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(c.add_instance(k.name.c_str()), E_INVALIDARG) << to_utf8(k.name);
    EXPECT_EQ(to_utf8(current_error_description()), to_utf8(k.text));
  }
  ASSERT_EQ(c.add_instance(u"Ed1"), S_OK);
  EXPECT_EQ(count_of("SELECT count(*) FROM PCAT_Topo_INSTANCE"), 1);
  ComPtr<IGeometry> shape;
  EXPECT_EQ(orvane::geometry::geometry_from_wkt("POLYGON((10 50,11 50,11 51,10 50)); DROP TABLE T", shape.put()),
            E_INVALIDARG);
  EXPECT_FALSE(shape);
}

// The other processes: this program started again with DRAV_CATALOG_CLIENT_CHILD
// naming the part to play; it plays it before any test runs and exits with
// its result (0 done, 1 a step failed, 3 the name was taken, 4 another error).
int play_child(const std::string& role, const fs::path& dir) {
  if (FAILED(CoInitialize(nullptr))) return 1;
  int status = 1;
  {
    OpenCatalog c(dir / "Library.mdb");
    const std::string path = std::string(kProduct) + "::Ed1";
    if (!c.ok()) {
      status = 1;
    } else if (role == "reader") {
      const bool absent = !c.entry(path);
      std::ofstream(dir / "reader-open").put('\n');
      if (absent && wait_for(dir / "stored") && ComPtr<IComponent>(c.catalog)->Refresh(VARIANT_FALSE) == S_OK)
        status = c.entry(path) ? 0 : 1;
    } else if (role == "aois") {
      // The instance's areas of interest, each with a polygon.
      ComPtr<IPCatEntry> instance = c.entry(path);
      ComPtr<IPCatEntryCollection> aois;
      LONG n = 0;
      if (instance && SUCCEEDED(c.catalog->GetDescendants(pcatELAOI, instance.get(), aois.put())) && aois &&
          SUCCEEDED(aois->get_Count(&n)) && n == 3) {
        status = 0;
        for (LONG i = 0; i < n; ++i) {
          ComPtr<IPCatEntry> e;
          ComPtr<IPCatAOI> aoi;
          ComPtr<IGeometry> shape;
          VARIANT_BOOL empty = VARIANT_TRUE;
          if (FAILED(aois->Entry(i, e.put())) || !e || FAILED(e->QueryInterface(IPCatAOI::iid, aoi.put_void())) ||
              FAILED(aoi->get_Shape(shape.put())) || !shape || FAILED(shape->get_IsEmpty(&empty)) ||
              empty != VARIANT_FALSE)
            status = 1;
        }
      }
    } else if (role == "bulk") {
      // Stores of 200 new instances each, one after another, until killed.
      ComPtr<IPCatEntry> e = c.entry(kProduct);
      ComPtr<IPCatProduct> product;
      if (e && SUCCEEDED(e->QueryInterface(IPCatProduct::iid, product.put_void()))) {
        std::ofstream(dir / "bulk-open").put('\n');
        for (int batch = 0;; ++batch) {
          for (int i = 0; i < 200; ++i) {
            ComPtr<IPCatInstance> instance;
            const std::string name = "B" + std::to_string(batch) + "_" + std::to_string(i);
            if (FAILED(product->CreatePCatInstance(Bstr(name), Bstr(u""), VARIANT_TRUE, 0.0, nullptr, nullptr, nullptr,
                                                   instance.put())))
              return 4;
          }
          if (FAILED(ComPtr<IComponent>(c.catalog)->Store())) return 4;
        }
      }
    } else if (role == "twin") {
      std::ofstream(dir / ("twin-open-" + std::to_string(::getpid()))).put('\n');
      if (wait_for(dir / "go")) {
        const HRESULT hr = c.add_instance(u"Twin");
        status = SUCCEEDED(hr)                                                                 ? 0
                 : current_error_description().find(u"already exists") != std::u16string::npos ? 3
                                                                                               : 4;
      }
    }
  }
  CoUninitialize();
  return status;
}

[[maybe_unused]] const bool kPlayedChild = [] {
  const char* role = std::getenv("DRAV_CATALOG_CLIENT_CHILD");
  const char* folder = std::getenv(kFolder);
  if (role && folder) std::_Exit(play_child(role, folder));
  return false;
}();

}  // namespace
