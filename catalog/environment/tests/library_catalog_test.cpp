// The catalog of a real product library as clients reach it, on both
// backends: the registered components library, a library made by the
// library environment's own upgrade on a new GeoPackage file or a fresh
// PostgreSQL database, and its catalog down to areas of interest. Each
// open() is a library environment of its own on a connection of its own:
// what another process sees. On PostgreSQL the library belongs to a role
// of its own, and other roles open it too: members of "CKB_USERS", who are
// no catalog administrators; on a GeoPackage file the reader opens the file
// for reading only, which makes it none either.
//
// Roads covered: look-ups by path without regard to letter case whatever
// was read before, reads that write nothing and the Store that makes the
// default map documents, areas of interest re-filed under a taken name and
// twins stored before moves checked it, areas of interest added by another
// role than the owner, what a grant shows, and parents found by their ID
// or gone.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <orvane/com/activation.h>
#include <orvane/com/com.h>
#include <orvane/com/testing.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/factory.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/geodatabase/pg_scratch.h>
#include <orvane/geometry/factory.h>
#include <orvane/os/registry.h>
#include <orvane/os/system.h>
#include <orvane/system/interfaces.h>

#include <Ondrel/catalog.h>
#include <Ondrel/framework.h>
#include <Ondrel/library.h>
#include <drav/testing/private_folder.h>
#include <drav/testing/required_tool.h>

namespace {

namespace fs = std::filesystem;
namespace gdbt = orvane::geodatabase::testing;
using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;

enum class Backend { local, remote };

// The roles a test opens the library as: its owner (who made it), and two
// members of the team role, who may write the catalog's entries but not
// its grants, so administer nothing (on a GeoPackage file: another
// connection, and the reader one that opens the file for reading only).
enum class Role { owner, member, reader };

template <typename T>
ComPtr<T> as(IUnknown* from) {
  ComPtr<T> out;
  if (from) from->QueryInterface(T::iid, out.put_void());
  return out;
}

std::string name_of(IUnknown* entry) {
  Bstr name;
  if (ComPtr<ICDBNamedObject> named = as<ICDBNamedObject>(entry)) named->get_Name(name.put());
  return name.utf8();
}

std::string path_of(IUnknown* entry) {
  ComPtr<IPCatID> id;
  Bstr path;
  if (ComPtr<IPCatEntry> e = as<IPCatEntry>(entry); e && SUCCEEDED(e->get_PCatID(id.put())) && id)
    id->get_Path(path.put());
  return path.utf8();
}

std::string id_of(IUnknown* object) {
  ComPtr<IUID> id;
  Variant value;
  if (ComPtr<ICDBObject> o = as<ICDBObject>(object); o && SUCCEEDED(o->get_ID(id.put())) && id)
    id->get_Value(value.put());
  return value.vt() == VT_BSTR ? Bstr(value->bstrVal).utf8() : std::string();
}

// The items of a collection (Item, or Entry for an entry collection).
template <typename Item, typename List>
std::vector<ComPtr<Item>> items_of(List* list, HRESULT (List::*get)(LONG, Item**)) {
  std::vector<ComPtr<Item>> out;
  LONG n = 0;
  if (list) {
    EXPECT_HR_OK(list->get_Count(&n));
  }
  for (LONG i = 0; i < n; ++i) {
    ComPtr<Item> item;
    EXPECT_HR_OK((list->*get)(i, item.put()));
    out.push_back(std::move(item));
  }
  return out;
}

// A library environment on a connection of its own, with its catalog.
struct Library {
  ComPtr<IProductEnvironment> env;
  ComPtr<IPCatEnvironment> catalog;
  ComPtr<IPLEnvironment> pl;

  void store() const {
    ASSERT_HR_OK(ComPtr<IComponent>(as<IComponent>(catalog.get()))->Store());
    ASSERT_HR_OK(pl->Store());
  }
  // The entry of a path (null when there is none).
  ComPtr<IPCatEntry> entry(const std::string& path) const {
    ComPtr<IPCatEntry> found;
    EXPECT_HR_OK(catalog->GetPCatEntryByPath(Bstr(path), found.put())) << path;
    return found;
  }
  template <typename T>
  ComPtr<T> at(const std::string& path) const {
    ComPtr<T> typed = as<T>(entry(path).get());
    EXPECT_TRUE(typed) << "no " << path;
    return typed;
  }
};

class LibraryCatalog : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (remote() && !gdbt::pg_server_available()) DRAV_MISSING_TOOL(gdbt::pg_unavailable_reason());
    folder_.emplace("drav-library-catalog", true);
    dir_ = folder_->dir();
    ASSERT_HR(S_OK, orvane::os::registry::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir",
                                                     std::string(DRAV_INSTALL_TREE_DIR) + "/"));
    ASSERT_HR(S_OK, orvane::os::registry::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "UserDomain", "CORP"));
    ASSERT_HR(S_OK, orvane::com::register_server(ONDREL_COM_PATH));
    if (remote()) {
      server_.emplace("drav_catalog");
      static int made = 0;
      const std::string tag = std::to_string(::getpid()) + "_" + std::to_string(++made);
      roles_ = {{Role::owner, "drav_cat_owner_" + tag},
                {Role::member, "drav_cat_member_" + tag},
                {Role::reader, "drav_cat_reader_" + tag}};
      // The team role is the server's, made once for all its databases.
      server_->exec("DO $$ BEGIN CREATE ROLE \"CKB_USERS\"; EXCEPTION WHEN duplicate_object THEN NULL; END $$");
      // Roles other than the server's superuser log in with a password,
      // which libpq finds in a password file (never in a connection file).
      std::ofstream passwords(dir_ / "pgpass");
      for (const auto& [role, name] : roles_) {
        server_->exec("CREATE ROLE " + name + " LOGIN PASSWORD 'pw-" + name + "'");
        passwords << "*:*:*:" << name << ":pw-" << name << "\n";
      }
      passwords.close();
      fs::permissions(dir_ / "pgpass", fs::perms::owner_read | fs::perms::owner_write);
      password_file_.emplace("PGPASSFILE", (dir_ / "pgpass").string());
      server_->exec("GRANT CREATE ON DATABASE " + server_->name() + " TO " + roles_[Role::owner]);
      server_->exec("GRANT \"CKB_USERS\" TO " + roles_[Role::member] + ", " + roles_[Role::reader]);
    } else {
      path_ = (dir_ / "Library.mdb").string();
      ComPtr<IWorkspaceFactory> factory;
      ASSERT_HR_OK(
          orvane::geodatabase::create_workspace_factory(orvane::geodatabase::LocalKind::personal, factory.put()));
      ComPtr<IWorkspaceName> created;
      ASSERT_HR_OK(factory->Create(Bstr(dir_.string()), Bstr(u"Library.mdb"), nullptr, 0, created.put()));
    }
    ComPtr<IProductEnvironment> library = new_library();
    ComPtr<IWorkspace> workspace = open_workspace(Role::owner);
    ASSERT_TRUE(workspace);
    cdbUpgradeError error = cdbUEUnknown;
    ASSERT_HR_OK(as<ICDBUpgrade>(library.get())->Upgrade(workspace.get(), nullptr, VARIANT_TRUE, nullptr, &error));
    ASSERT_EQ(error, cdbUENone);
    ASSERT_HR_OK(library->Shutdown());
  }

  void TearDown() override {
    for (Library* l : open_) close(*l);
    open_.clear();
    orvane::os::set_user_name_override(std::nullopt);
    if (server_) {
      std::string names;
      for (const auto& [role, name] : roles_) names += (names.empty() ? "" : ", ") + name;
      try {
        // Their privileges on the database go too, so that the roles can.
        server_->exec("DROP OWNED BY " + names + " CASCADE");
        server_->exec("DROP ROLE IF EXISTS " + names);
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    }
    server_.reset();
    password_file_.reset();
    folder_.reset();
  }

  bool remote() const { return GetParam() == Backend::remote; }

  // A product library of its own: that of a new framework extension, as an
  // application starting up gets it.
  static ComPtr<IProductEnvironment> new_library() {
    ComPtr<IFrameworkExtension> framework;
    EXPECT_HR_OK(CoCreateInstance(CLSID_DRAVFrameworkEngineExtension, nullptr, CLSCTX_INPROC_SERVER,
                                  IFrameworkExtension::iid, framework.put_void()));
    ComPtr<IProductLibrary> library;
    if (framework) {
      EXPECT_HR_OK(framework->get_ProductLibrary(library.put()));
    }
    return as<IProductEnvironment>(library.get());
  }

  // The library's workspace on a connection of its own, as a role (the
  // reader on a GeoPackage file: opened for reading only).
  ComPtr<IWorkspace> open_workspace(Role role) {
    ComPtr<IWorkspace> workspace;
    if (remote()) {
      std::u16string& file = connection_files_[role];
      if (file.empty())
        file = server_->write_connection_file(orvane::com::to_u16(dir_.string()),
                                              orvane::com::to_u16(roles_[role] + ".conn"), roles_[role]);
      ComPtr<IWorkspaceFactory> factory;
      EXPECT_HR_OK(CoCreateInstance(CLSID_RemoteDatabaseWorkspaceFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IWorkspaceFactory::iid, factory.put_void()));
      EXPECT_HR_OK(factory->OpenFromFile(Bstr(file), 0, workspace.put()))
          << roles_[role] << ": " << orvane::com::to_utf8(orvane::com::current_error_description());
    } else if (role == Role::reader) {
      EXPECT_HR_OK(orvane::geodatabase::open_read_only_connection(orvane::geodatabase::LocalKind::personal,
                                                                  orvane::com::to_u16(path_), u"", workspace.put()));
    } else {
      EXPECT_HR_OK(orvane::geodatabase::open_separate_connection(orvane::geodatabase::LocalKind::personal,
                                                                 orvane::com::to_u16(path_), workspace.put()));
    }
    return workspace;
  }

  // A new library environment on the library, as another process would
  // open it: its owner found by the environment's Compare.
  Library& open(Role role = Role::owner) {
    auto l = std::make_unique<Library>();
    l->env = new_library();
    ComPtr<IWorkspace> workspace = open_workspace(role);
    UINT count = 0;
    cdbVOCompare answer = cdbVOCEqual;
    EXPECT_HR_OK(as<ICDBUpgrade>(l->env.get())->Compare(workspace.get(), nullptr, VARIANT_TRUE, &count, &answer));
    EXPECT_EQ(answer, cdbVOCEqual);
    Bstr owner;
    l->env->get_Owner(owner.put());
    EXPECT_HR_OK(l->env->Initialize(owner.get(), workspace.get()));
    ComPtr<IComponent> component;
    EXPECT_HR_OK(l->env->FindComponentByName(Bstr(u"PCatEnvironment"), component.put()));
    l->catalog = as<IPCatEnvironment>(component.get());
    component = nullptr;
    EXPECT_HR_OK(l->env->FindComponentByName(Bstr(u"PLEnvironment"), component.put()));
    l->pl = as<IPLEnvironment>(component.get());
    EXPECT_TRUE(l->catalog && l->pl);
    libraries_.push_back(std::move(l));
    open_.push_back(libraries_.back().get());
    return *libraries_.back();
  }

  // What a process ends with when it stores nothing: its pending work
  // cancelled, the library shut down.
  void close(Library& l) {
    if (auto at = std::find(open_.begin(), open_.end(), &l); at != open_.end()) open_.erase(at);
    if (!l.env) return;
    if (l.catalog) {
      EXPECT_HR_OK(as<IComponent>(l.catalog.get())->Cancel());
    }
    if (l.pl) {
      EXPECT_HR_OK(as<IComponent>(l.pl.get())->Cancel());
    }
    EXPECT_HR_OK(l.env->Shutdown());
    l.catalog = nullptr;
    l.pl = nullptr;
    l.env = nullptr;
  }

  // The library's spatial reference for areas of interest (WGS 84).
  static ComPtr<ICKBSpatialRef> wgs84(Library& l) {
    ComPtr<ICKBSpatialRefManager> refs;
    EXPECT_HR_OK(l.pl->get_CKBSpatialRefManager(refs.put()));
    ComPtr<ISpatialReference> reference;
    EXPECT_HR_OK(orvane::geometry::create_spatial_reference(4326, reference.put()));
    ComPtr<ICKBSpatialRef> made;
    EXPECT_HR_OK(refs->CreateSpatialRef(Bstr(u"WGS 1984"), Bstr(u""), reference.get(), made.put()));
    return made;
  }

  // Makes the entries of a path that are missing, down to an instance.
  static ComPtr<IPCatEntry> make(Library& l, const std::string& path) {
    std::vector<std::string> names;
    for (std::size_t at = 0;;) {
      const std::size_t end = path.find("::", at);
      names.push_back(path.substr(at, end == std::string::npos ? std::string::npos : end - at));
      if (end == std::string::npos) break;
      at = end + 2;
    }
    ComPtr<IPCatEntry> parent;
    std::string so_far;
    for (std::size_t i = 0; i < names.size(); ++i) {
      so_far += (i ? "::" : "") + names[i];
      ComPtr<IPCatEntry> found;
      EXPECT_HR_OK(l.catalog->GetPCatEntryByPath(Bstr(so_far), found.put()));
      if (!found) {
        const Bstr name(names[i]), none(u"");
        HRESULT hr = E_FAIL;
        if (i == 0) {
          ComPtr<IPCatSolution> s;
          hr = l.catalog->CreateSolution(name, none, VARIANT_TRUE, wgs84(l).get(), s.put());
          found = as<IPCatEntry>(s.get());
        } else if (i == 1) {
          ComPtr<IPCatClass> c;
          hr = as<IPCatSolution>(parent.get())
                   ->CreateClass(name, none, VARIANT_TRUE, VARIANT_FALSE, nullptr, nullptr, c.put());
          found = as<IPCatEntry>(c.get());
        } else if (i == 2) {
          ComPtr<IPCatSeries> s;
          hr = as<IPCatClass>(parent.get())->CreateSeries(name, none, VARIANT_TRUE, nullptr, nullptr, s.put());
          found = as<IPCatEntry>(s.get());
        } else if (i == 3) {
          ComPtr<IPCatProduct> p;
          hr = as<IPCatSeries>(parent.get())
                   ->CreateProduct(name, none, VARIANT_TRUE, none, none, none, nullptr, nullptr, p.put());
          found = as<IPCatEntry>(p.get());
        } else {
          ComPtr<IPCatInstance> x;
          hr = as<IPCatProduct>(parent.get())
                   ->CreatePCatInstance(name, none, VARIANT_TRUE, 0.0, nullptr, nullptr, nullptr, x.put());
          found = as<IPCatEntry>(x.get());
        }
        EXPECT_HR_OK(hr) << so_far;
        // Entries made later in the same walk find their parents' rows.
        l.store();
      }
      parent = found;
    }
    return parent;
  }

  // Grants pcatPLCreate on an entry to the library user of a login (made
  // when the library has none), in place of the user's other grants.
  static void grant(Library& l, const std::string& login, const std::string& path) {
    ComPtr<ICKBUserManager> users;
    ASSERT_HR_OK(l.pl->get_CKBUserManager(users.put()));
    ComPtr<ICKBUserCollection> all;
    ASSERT_HR_OK(users->GetAll(all.put()));
    ComPtr<ICKBUser> user;
    for (const auto& candidate : items_of(all.get(), &ICKBUserCollection::Item)) {
      Bstr name;
      candidate->get_UserName(name.put());
      if (name.utf8() == login) user = candidate;
    }
    if (!user) {
      ASSERT_HR_OK(users->CreateUser(Bstr(login), nullptr, Bstr(login), Bstr(u""), Bstr(u""), user.put()));
      ASSERT_HR_OK(users->Store());
    }
    ComPtr<IPCatPermissionManager> permissions;
    ASSERT_HR_OK(l.catalog->get_PCatPermissionManager(permissions.put()));
    ASSERT_HR_OK(permissions->DeletePermissionsByUser(user.get()));
    if (!path.empty()) {
      ComPtr<IPCatPermission> made;
      ASSERT_HR_OK(permissions->CreatePermission(pcatPLCreate, l.entry(path).get(), user.get(), made.put()));
    }
    ASSERT_HR_OK(as<IComponent>(permissions.get())->Store());
  }

  // A square area of interest in WGS 84 under an instance.
  static HRESULT add_aoi(IPCatInstance* instance, const char16_t* name, ComPtr<IPCatAOI>* made = nullptr) {
    ComPtr<IGeometry> shape, ring;
    orvane::geometry::create_geometry(halvexGeometryPolygon, shape.put());
    orvane::geometry::create_geometry(halvexGeometryRing, ring.put());
    for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}) {
      ComPtr<IPoint> p;
      orvane::geometry::create_point(x, y, p.put());
      as<IPointCollection>(ring.get())->AddPoint(p.get(), nullptr, nullptr);
    }
    as<IGeometryCollection>(shape.get())->AddGeometry(ring.get(), nullptr, nullptr);
    ComPtr<ISpatialReference> reference;
    orvane::geometry::create_spatial_reference(4326, reference.put());
    shape->putref_SpatialReference(reference.get());
    ComPtr<IPCatAOI> aoi;
    const HRESULT hr = instance->CreateAOI(Bstr(name), Bstr(u""), VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE,
                                           shape.get(), 50000, 25000, 10000, aoi.put());
    if (made) *made = aoi;
    return hr;
  }

  static std::vector<std::string> aoi_names(IPCatInstance* instance) {
    ComPtr<IPCatAOICollection> aois;
    EXPECT_HR_OK(instance->get_RelatedAOIs(aois.put()));
    std::vector<std::string> names;
    for (const auto& aoi : items_of(aois.get(), &IPCatAOICollection::Item)) names.push_back(name_of(aoi.get()));
    std::sort(names.begin(), names.end());
    return names;
  }

  // Every row of a library table as text (its columns, or the ones named),
  // sorted: what the table holds, read with plain SQL.
  std::vector<std::string> table_rows(const std::string& table, const std::vector<std::string>& columns = {}) const {
    std::string select;
    for (const std::string& c : columns) select += (select.empty() ? "\"" : ", \"") + c + "\"";
    if (select.empty()) select = "*";
    std::vector<std::string> rows;
    if (remote()) {
      for (const auto& row : server_->query("SELECT " + select + " FROM " + owner_table(table))) {
        std::string text;
        for (const auto& v : row) text += (v ? *v : "<null>") + "|";
        rows.push_back(text);
      }
    } else {
      sqlite3* db = nullptr;
      if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path_;
      } else {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, ("SELECT " + select + " FROM " + owner_table(table)).c_str(), -1, &st, nullptr) !=
            SQLITE_OK)
          ADD_FAILURE() << table << ": " << sqlite3_errmsg(db);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
          std::string text;
          for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const unsigned char* v = sqlite3_column_text(st, i);
            text += (v ? reinterpret_cast<const char*>(v) : "<null>") + std::string("|");
          }
          rows.push_back(text);
        }
        sqlite3_finalize(st);
      }
      sqlite3_close(db);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // Plain SQL on the library (SQLite's form, the owner's tables quoted).
  void sql(const std::string& local, const std::string& on_server) const {
    if (remote()) {
      server_->exec(on_server);
      return;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, local.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }
  std::string owner_table(const std::string& table) const {
    return remote() ? "\"" + roles_.at(Role::owner) + "\".\"" + table + "\"" : "\"" + table + "\"";
  }

  std::optional<drav::testing::PrivateFolder> folder_;
  fs::path dir_;
  std::string path_;
  std::optional<gdbt::ScratchDatabase> server_;
  std::optional<drav::testing::ScopedEnv> password_file_;
  std::map<Role, std::string> roles_;
  std::map<Role, std::u16string> connection_files_;
  std::vector<std::unique_ptr<Library>> libraries_;
  std::vector<Library*> open_;
};

// ---------------------------------------------------------------- look-ups by path

// Names compare without regard to case in every look-up, as the duplicate
// check compares them: by the simple Unicode case mappings (so "MÜLLER" is
// "Müller"), in a process that read nothing before and in one that listed
// the whole tree first; and the names a look-up finds are the names that
// creation refuses.
TEST_P(LibraryCatalog, LookupsByPathIgnoreLetterCaseWhateverWasRead) {
  {
    Library& l = open();
    make(l, "Topo::Roads::Series:A::Sheet 12::Ed 1");
    make(l, "Topo::Roads::Series:A::Müller");
    ASSERT_HR_OK(add_aoi(l.at<IPCatInstance>("Topo::Roads::Series:A::Sheet 12::Ed 1").get(), u"Area Nord"));
    l.store();
    close(l);
  }
  const struct {
    const char* typed;
    const char* found;  // "" for none
  } cases[] = {
      {"Topo::Roads::Series:A::sheet 12", "Topo::Roads::Series:A::Sheet 12"},
      {"TOPO::ROADS::SERIES:A::SHEET 12::ED 1", "Topo::Roads::Series:A::Sheet 12::Ed 1"},
      {"topo::roads::series:a::sheet 12::ed 1::AREA NORD", "Topo::Roads::Series:A::Sheet 12::Ed 1::Area Nord"},
      {"Topo::Roads::Series:A::MÜLLER", "Topo::Roads::Series:A::Müller"},
      {"Topo::Roads::Series:A::müller", "Topo::Roads::Series:A::Müller"},
      {"Topo::Roads::Series:A::Sheet 13", ""},
      {"Topo::Roads::Series:A::Mueller", ""},
  };
  for (bool listed_first : {false, true}) {
    for (const auto& c : cases) {
      Library& l = open();
      if (listed_first) {
        ComPtr<IPCatEntryCollection> all;
        ASSERT_HR_OK(l.catalog->GetDescendants(pcatELAOI, l.entry("Topo").get(), all.put()));
      }
      SCOPED_TRACE(std::string(c.typed) + (listed_first ? " after a listing" : " in a new process"));
      ComPtr<IPCatEntry> found;
      ASSERT_HR_OK(l.catalog->GetPCatEntryByPath(Bstr(c.typed), found.put()));
      EXPECT_EQ(path_of(found.get()), c.found);
      close(l);
    }
  }
  // What a look-up finds, creation refuses, in a process that read nothing.
  Library& l = open();
  ComPtr<IPCatSeries> series = l.at<IPCatSeries>("Topo::Roads::Series:A");
  const Bstr none(u"");
  for (const char16_t* taken : {u"SHEET 12", u"MÜLLER", u"müller"}) {
    ComPtr<IPCatProduct> p;
    EXPECT_HR(E_INVALIDARG,
              series->CreateProduct(Bstr(taken), none, VARIANT_TRUE, none, none, none, nullptr, nullptr, p.put()))
        << orvane::com::to_utf8(taken);
  }
  ComPtr<IPCatInstance> x;
  EXPECT_HR(E_INVALIDARG,
            l.at<IPCatProduct>("Topo::Roads::Series:A::sheet 12")
                ->CreatePCatInstance(Bstr(u"ED 1"), none, VARIANT_TRUE, 0.0, nullptr, nullptr, nullptr, x.put()));
  EXPECT_HR(E_INVALIDARG, add_aoi(l.at<IPCatInstance>("Topo::Roads::Series:A::Sheet 12::Ed 1").get(), u"area nord"));
  ComPtr<IPCatProduct> other;
  EXPECT_HR_OK(
      series->CreateProduct(Bstr(u"Mueller"), none, VARIANT_TRUE, none, none, none, nullptr, nullptr, other.put()));
}

// ---------------------------------------------------------------- indexes

// A class's level tables carry the indexes of the columns the catalog looks
// rows up by from the start; in a library of an earlier release, whose
// tables lack them and whose records say 9.3.0.1398, the catalog compares
// older, and its upgrade makes them and records the level managers' new
// version, after which it compares equal.
TEST_P(LibraryCatalog, ClassTablesAreIndexedWhenMadeAndByTheUpgrade) {
  {
    Library& l = open();
    make(l, "Topo::Roads::S1::P1::I1");
    close(l);
  }
  const std::vector<std::string> tables = {"PCAT_ROADS_SERIES", "PCAT_ROADS_PRODUCT", "PCAT_ROADS_INSTANCE",
                                           "PCAT_ROADS_AOI"};
  const char16_t* const kIndexes[] = {u"GFID", u"PARENTID, UPPER(NAME)"};
  // Each table's indexes found ("-" for a missing one), dropped first when asked.
  auto indexes = [&](bool drop) {
    std::vector<std::string> found;
    ComPtr<IWorkspace> ws = open_workspace(Role::owner);
    for (const std::string& name : tables) {
      ComPtr<ITable> table;
      EXPECT_HR_OK(as<IFeatureWorkspace>(ws.get())->OpenTable(Bstr(name), table.put())) << name;
      ComPtr<ITableIndexes> own = as<ITableIndexes>(table.get());
      if (!own) {
        ADD_FAILURE() << name << " answers no ITableIndexes";
        continue;
      }
      std::string line = name + ":";
      for (const char16_t* fields : kIndexes) {
        if (drop) {
          EXPECT_HR(S_OK, own->DeleteIndex(Bstr(fields))) << name;
        }
        VARIANT_BOOL exists = VARIANT_FALSE;
        EXPECT_HR_OK(own->FindIndex(Bstr(fields), &exists));
        line += exists == VARIANT_TRUE ? " +" : " -";
      }
      found.push_back(line);
    }
    return found;
  };
  const std::vector<std::string> all = {"PCAT_ROADS_SERIES: + +", "PCAT_ROADS_PRODUCT: + +", "PCAT_ROADS_INSTANCE: + +",
                                        "PCAT_ROADS_AOI: + +"};
  EXPECT_EQ(indexes(false), all) << "made with the class";

  std::string clsids;
  for (const CLSID* tool :
       {&CLSID_PCatSeriesManager, &CLSID_PCatProductManager, &CLSID_PCatInstanceManager, &CLSID_PCatAOIManager}) {
    OLECHAR text[40];
    ASSERT_GT(StringFromGUID2(*tool, text, 40), 0);
    clsids += (clsids.empty() ? "'" : ", '") + orvane::com::to_utf8(std::u16string_view(text)) + "'";
  }
  auto levels = [&] { return table_rows("CKB_TOOLVERSION", {"CLSID", "REVISION"}); };
  std::vector<std::string> before = levels();
  EXPECT_EQ(std::count_if(before.begin(), before.end(), [](const std::string& r) { return r.ends_with("|1400|"); }), 4);
  EXPECT_EQ(indexes(true), (std::vector<std::string>{"PCAT_ROADS_SERIES: - -", "PCAT_ROADS_PRODUCT: - -",
                                                     "PCAT_ROADS_INSTANCE: - -", "PCAT_ROADS_AOI: - -"}));
  const std::string older = " SET \"REVISION\" = 1398 WHERE \"CLSID\" IN (" + clsids + ")";
  sql("UPDATE CKB_TOOLVERSION" + older, "UPDATE " + owner_table("CKB_TOOLVERSION") + older);

  ComPtr<IProductEnvironment> library = new_library();
  ComPtr<IWorkspace> workspace = open_workspace(Role::owner);
  UINT count = 0;
  cdbVOCompare answer = cdbVOCEqual;
  ASSERT_HR_OK(as<ICDBUpgrade>(library.get())->Compare(workspace.get(), nullptr, VARIANT_TRUE, &count, &answer));
  EXPECT_EQ(answer, cdbVOCOlder);
  cdbUpgradeError error = cdbUEUnknown;
  ASSERT_HR_OK(as<ICDBUpgrade>(library.get())->Upgrade(workspace.get(), nullptr, VARIANT_TRUE, nullptr, &error));
  EXPECT_EQ(error, cdbUENone);
  ASSERT_HR_OK(library->Shutdown());
  library = nullptr;
  workspace = nullptr;
  EXPECT_EQ(indexes(false), all) << "made by the upgrade";
  EXPECT_EQ(levels(), before) << "the new version recorded";
  Library& l = open();  // compares equal
  EXPECT_TRUE(l.entry("Topo::Roads::S1::P1::I1"));
}

// ---------------------------------------------------------------- default map documents

// Reading a class's or a series' template or a product's map document that
// was never made writes nothing to the library, however often; the Store
// of a process that asked for them makes the three, each once, counted
// once, and later processes read the same ones.
TEST_P(LibraryCatalog, AReadWritesNothingAndTheStoreMakesTheDocuments) {
  {
    Library& l = open();
    make(l, "Topo::Roads::S1::P1");
    close(l);
  }
  const std::vector<std::string> tables = {"CKB_FILE",          "CKB_FILEVERSION",   "CKB_FILEDATA",
                                           "PCAT_PRODUCTCLASS", "PCAT_Roads_SERIES", "PCAT_Roads_PRODUCT"};
  auto contents = [&] {
    std::vector<std::vector<std::string>> all;
    for (const std::string& t : tables) all.push_back(table_rows(t));
    return all;
  };
  auto documents = [](Library& l) {
    ComPtr<ICKBFile> klass, series, product;
    EXPECT_HR_OK(l.at<IPCatClass>("Topo::Roads")->get_TemplateMXD(klass.put()));
    EXPECT_HR_OK(l.at<IPCatSeries>("Topo::Roads::S1")->get_TemplateMXD(series.put()));
    EXPECT_HR_OK(l.at<IPCatProduct>("Topo::Roads::S1::P1")->get_MXD(product.put()));
    return std::vector<std::string>{klass ? name_of(klass.get()) + " " + id_of(klass.get()) : "",
                                    series ? name_of(series.get()) + " " + id_of(series.get()) : "",
                                    product ? name_of(product.get()) + " " + id_of(product.get()) : ""};
  };
  const auto before = contents();
  for (int round = 0; round < 3; ++round) {
    Library& l = open();
    EXPECT_EQ(documents(l), (std::vector<std::string>{"", "", ""})) << "none made yet";
    close(l);
  }
  EXPECT_EQ(contents(), before) << "reads wrote to the library";

  std::vector<std::string> made;
  {
    Library& l = open();
    ComPtr<ICKBFile> none;
    ASSERT_HR_OK(l.at<IPCatProduct>("Topo::Roads::S1::P1")->get_MXD(none.put()));
    EXPECT_FALSE(none);
    l.store();
    made = documents(l);
    close(l);
  }
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made[0].substr(0, 10), "Roads.mxd ");
  EXPECT_EQ(made[1].substr(0, 7), "S1.mxd ");
  EXPECT_EQ(made[2].substr(0, 7), "P1.mxd ");
  for (int round = 0; round < 2; ++round) {
    Library& l = open();
    EXPECT_EQ(documents(l), made);
    l.store();
    close(l);
  }
  EXPECT_EQ(table_rows("CKB_FILE", {"NAME", "REFCOUNT"}),
            (std::vector<std::string>{"P1.mxd|1|", "Roads.mxd|1|", "S1.mxd|1|"}))
      << "one library file each, counted once";
}

// ---------------------------------------------------------------- areas of interest re-filed

// Moving an area of interest to another instance claims its name there: a
// name taken there in any letter case refuses the move and leaves the AOI
// where it was; a free one moves it, frees the name under the old instance
// and holds it under the new one, also for other processes.
TEST_P(LibraryCatalog, AMoveOfAnAreaOfInterestClaimsItsNameUnderTheNewInstance) {
  const std::string p = "Topo::Roads::S1::P1::";
  {
    Library& l = open();
    for (const char* i : {"I1", "I2", "I3"}) make(l, p + i);
    ASSERT_HR_OK(add_aoi(l.at<IPCatInstance>(p + "I1").get(), u"X"));
    ASSERT_HR_OK(add_aoi(l.at<IPCatInstance>(p + "I2").get(), u"x"));
    l.store();
    close(l);
  }
  {
    Library& l = open();
    ComPtr<IPCatAOI> aoi = l.at<IPCatAOI>(p + "I1::X");
    ASSERT_TRUE(aoi);
    EXPECT_HR(E_INVALIDARG, aoi->put_ParentInstance(l.at<IPCatInstance>(p + "I2").get()));
    EXPECT_EQ(orvane::com::current_error_description(),
              u"Input Name already exists. Please try again with a different name.");
    ComPtr<IPCatInstance> parent;
    ASSERT_HR_OK(aoi->get_ParentInstance(parent.put()));
    EXPECT_EQ(name_of(parent.get()), "I1") << "the refused move left it where it was";
    l.store();
    EXPECT_EQ(aoi_names(l.at<IPCatInstance>(p + "I2").get()), (std::vector<std::string>{"x"}));
    ASSERT_HR_OK(aoi->put_ParentInstance(l.at<IPCatInstance>(p + "I3").get()));
    EXPECT_HR(E_INVALIDARG, add_aoi(l.at<IPCatInstance>(p + "I3").get(), u"X")) << "the name is held there now";
    l.store();
    close(l);
  }
  Library& l = open();
  EXPECT_EQ(aoi_names(l.at<IPCatInstance>(p + "I1").get()), std::vector<std::string>{});
  EXPECT_EQ(aoi_names(l.at<IPCatInstance>(p + "I2").get()), (std::vector<std::string>{"x"}));
  EXPECT_EQ(aoi_names(l.at<IPCatInstance>(p + "I3").get()), (std::vector<std::string>{"X"}));
  EXPECT_HR(E_INVALIDARG, add_aoi(l.at<IPCatInstance>(p + "I3").get(), u"X"));
  EXPECT_HR_OK(add_aoi(l.at<IPCatInstance>(p + "I1").get(), u"X")) << "the old instance's name is free";
}

// A library holding two areas of interest of one name under one instance
// (re-filed before moves checked the name) still lists them, finds one by
// its name and lets them be mended: one moved away, after which each
// instance lists one; while they are twins their name stays taken there,
// also once one of them is deleted.
TEST_P(LibraryCatalog, TwinsStoredBeforeStillListAndCanBeMended) {
  const std::string p = "Topo::Roads::S1::P1::";
  std::string twin_id;
  {
    Library& l = open();
    for (const char* i : {"I1", "I2"}) make(l, p + i);
    ASSERT_HR_OK(add_aoi(l.at<IPCatInstance>(p + "I1").get(), u"X"));
    ComPtr<IPCatAOI> twin;
    ASSERT_HR_OK(add_aoi(l.at<IPCatInstance>(p + "I2").get(), u"x", &twin));
    l.store();
    twin_id = id_of(twin.get());
    close(l);
  }
  // What the re-filing did before: the row of I2's "x" names I1.
  const std::string i1_id = [&] {
    Library& l = open();
    std::string id = id_of(l.entry(p + "I1").get());
    close(l);
    return id;
  }();
  sql("UPDATE " + owner_table("PCAT_Roads_AOI") + " SET PARENTID = '" + i1_id + "' WHERE GFID = '" + twin_id + "'",
      "UPDATE " + owner_table("PCAT_Roads_AOI") + " SET \"PARENTID\" = '" + i1_id + "' WHERE \"GFID\" = '" + twin_id +
          "'");
  {
    Library& l = open();
    ComPtr<IPCatInstance> i1 = l.at<IPCatInstance>(p + "I1");
    EXPECT_EQ(aoi_names(i1.get()), (std::vector<std::string>{"X", "x"}));
    EXPECT_TRUE(l.entry(p + "I1::X"));
    EXPECT_HR(E_INVALIDARG, add_aoi(i1.get(), u"X")) << "the twins' name is taken";
    close(l);
  }
  {
    // One twin deleted: the other still holds the name.
    Library& l = open();
    ComPtr<IPCatInstance> i1 = l.at<IPCatInstance>(p + "I1");
    ComPtr<IPCatAOI> first = l.at<IPCatAOI>(p + "I1::X");
    ASSERT_HR_OK(i1->DeleteAOI(VARIANT_FALSE, first.get(), nullptr));
    EXPECT_HR(E_INVALIDARG, add_aoi(i1.get(), u"X"));
    close(l);
  }
  {
    Library& l = open();
    ComPtr<IPCatInstance> i1 = l.at<IPCatInstance>(p + "I1");
    ComPtr<IPCatAOICollection> aois;
    ASSERT_HR_OK(i1->get_RelatedAOIs(aois.put()));
    ComPtr<IPCatAOI> twin;
    for (const auto& aoi : items_of(aois.get(), &IPCatAOICollection::Item))
      if (id_of(aoi.get()) == twin_id) twin = aoi;
    ASSERT_TRUE(twin);
    ASSERT_HR_OK(twin->put_ParentInstance(l.at<IPCatInstance>(p + "I2").get()));
    l.store();
    close(l);
  }
  Library& l = open();
  EXPECT_EQ(aoi_names(l.at<IPCatInstance>(p + "I1").get()), (std::vector<std::string>{"X"}));
  EXPECT_EQ(aoi_names(l.at<IPCatInstance>(p + "I2").get()), (std::vector<std::string>{"x"}));
}

// ---------------------------------------------------------------- other roles

// Another role than the library's owner (on a GeoPackage file: another
// connection) adds areas of interest to the owner's catalog and lists them.
TEST_P(LibraryCatalog, AnotherRoleAddsAreasOfInterest) {
  const std::string instance = "Topo::Roads::S1::P1::I1";
  {
    Library& l = open(Role::owner);
    make(l, instance);
    grant(l, "CORP\\member", "Topo::Roads::S1");
    close(l);
  }
  orvane::os::set_user_name_override("member");
  {
    Library& l = open(Role::member);
    ComPtr<IPCatInstance> i1 = l.at<IPCatInstance>(instance);
    ASSERT_TRUE(i1);
    ASSERT_HR_OK(add_aoi(i1.get(), u"Added"));
    l.store();
    close(l);
  }
  Library& l = open(Role::member);
  EXPECT_EQ(aoi_names(l.at<IPCatInstance>(instance).get()), (std::vector<std::string>{"Added"}));
  EXPECT_TRUE(l.entry(instance + "::Added"));
}

// What a grant shows a user who administers nothing (a reader): the entry
// it names with everything below it, and the entries above it, the way
// there; nothing else, whatever the level of the grant.
TEST_P(LibraryCatalog, AGrantShowsWhatItCoversAndTheWayThere) {
  {
    Library& l = open(Role::owner);
    for (const char* deepest : {"S1::C1::Se1::P1::I1", "S1::C1::Se1::P2", "S1::C1::Se2", "S1::C2::Se3", "S2::C3::Se4"})
      make(l, deepest);
    ASSERT_HR_OK(add_aoi(l.at<IPCatInstance>("S1::C1::Se1::P1::I1").get(), u"A1"));
    l.store();
    close(l);
  }
  // Every entry the reader's catalog lists, walking down from the solutions.
  auto visible = [](Library& l) {
    std::vector<std::string> seen;
    ComPtr<IPCatSolutionCollection> solutions;
    EXPECT_HR_OK(l.catalog->get_Solutions(solutions.put()));
    for (const auto& s : items_of(solutions.get(), &IPCatSolutionCollection::Item)) {
      seen.push_back(path_of(s.get()));
      for (pcatEntryLevel level : {pcatELClass, pcatELSeries, pcatELProduct, pcatELInstance, pcatELAOI}) {
        ComPtr<IPCatEntryCollection> below;
        EXPECT_HR_OK(l.catalog->GetDescendants(level, as<IPCatEntry>(s.get()).get(), below.put()));
        for (const auto& e : items_of(below.get(), &IPCatEntryCollection::Entry)) seen.push_back(path_of(e.get()));
      }
    }
    std::sort(seen.begin(), seen.end());
    return seen;
  };
  const struct {
    const char* granted;  // "" for no grant
    std::vector<std::string> shown;
  } cases[] = {
      {"", {}},
      {"S1",
       {"S1", "S1::C1", "S1::C1::Se1", "S1::C1::Se1::P1", "S1::C1::Se1::P1::I1", "S1::C1::Se1::P1::I1::A1",
        "S1::C1::Se1::P2", "S1::C1::Se2", "S1::C2", "S1::C2::Se3"}},
      {"S1::C2", {"S1", "S1::C2", "S1::C2::Se3"}},
      {"S1::C1::Se1::P1",
       {"S1", "S1::C1", "S1::C1::Se1", "S1::C1::Se1::P1", "S1::C1::Se1::P1::I1", "S1::C1::Se1::P1::I1::A1"}},
      {"S1::C1::Se1::P1::I1::A1",
       {"S1", "S1::C1", "S1::C1::Se1", "S1::C1::Se1::P1", "S1::C1::Se1::P1::I1", "S1::C1::Se1::P1::I1::A1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("granted on ") + c.granted);
    {
      Library& l = open(Role::owner);
      grant(l, "CORP\\reader", c.granted);
      close(l);
    }
    orvane::os::set_user_name_override("reader");
    Library& l = open(Role::reader);
    VARIANT_BOOL administrator = VARIANT_TRUE;
    ASSERT_HR_OK(l.catalog->get_IsAdministrator(&administrator));
    EXPECT_EQ(administrator, VARIANT_FALSE);
    EXPECT_EQ(visible(l), c.shown);
    if (*c.granted) {
      EXPECT_EQ(path_of(l.entry(c.granted).get()), c.granted) << "found by its path";
    }
    close(l);
    orvane::os::set_user_name_override(std::nullopt);
  }
}

// ---------------------------------------------------------------- parents

// Every level below the solutions finds its parent by the parent's ID in a
// process that read nothing else, and answers a parent ID that names no
// entry (a row whose parent went) with none and S_OK, as it answers an
// entry it has not cached: the typed getter the same.
TEST_P(LibraryCatalog, AnEntryFindsItsParentByIdAndAnswersNoneWhenItIsGone) {
  const std::string instance = "Topo::Roads::S1::P1::I1";
  {
    Library& l = open();
    make(l, instance);
    ASSERT_HR_OK(add_aoi(l.at<IPCatInstance>(instance).get(), u"A1"));
    l.store();
    close(l);
  }
  const struct {
    const char* path;
    const char* table;
    HRESULT (*typed)(IPCatEntry*, IUnknown**);  // ParentClass, ParentSeries, ...
  } cases[] = {
      {"Topo::Roads", "PCAT_PRODUCTCLASS",
       [](IPCatEntry* e, IUnknown** out) {
         return as<IPCatClass>(e)->get_ParentSolution(reinterpret_cast<IPCatSolution**>(out));
       }},
      {"Topo::Roads::S1", "PCAT_Roads_SERIES",
       [](IPCatEntry* e, IUnknown** out) {
         return as<IPCatSeries>(e)->get_ParentClass(reinterpret_cast<IPCatClass**>(out));
       }},
      {"Topo::Roads::S1::P1", "PCAT_Roads_PRODUCT",
       [](IPCatEntry* e, IUnknown** out) {
         return as<IPCatProduct>(e)->get_ParentSeries(reinterpret_cast<IPCatSeries**>(out));
       }},
      {"Topo::Roads::S1::P1::I1", "PCAT_Roads_INSTANCE",
       [](IPCatEntry* e, IUnknown** out) {
         return as<IPCatInstance>(e)->get_ParentProduct(reinterpret_cast<IPCatProduct**>(out));
       }},
      {"Topo::Roads::S1::P1::I1::A1", "PCAT_Roads_AOI",
       [](IPCatEntry* e, IUnknown** out) {
         return as<IPCatAOI>(e)->get_ParentInstance(reinterpret_cast<IPCatInstance**>(out));
       }},
  };
  std::map<std::string, std::string> ids;
  {
    Library& l = open();
    ids["Topo"] = id_of(l.entry("Topo").get());
    for (const auto& c : cases) ids[c.path] = id_of(l.entry(c.path).get());
    close(l);
  }
  auto set_parent = [&](const std::string& table, const std::string& gfid, const std::string& parent) {
    sql("UPDATE " + owner_table(table) + " SET PARENTID = '" + parent + "' WHERE GFID = '" + gfid + "'",
        "UPDATE " + owner_table(table) + " SET \"PARENTID\" = '" + parent + "' WHERE \"GFID\" = '" + gfid + "'");
  };
  // The entry of an ID, read by a process that read nothing before.
  auto by_id = [](Library& l, const std::string& text) {
    ComPtr<IUID> id;
    EXPECT_HR_OK(CoCreateInstance(CLSID_UID, nullptr, CLSCTX_INPROC_SERVER, IUID::iid, id.put_void()));
    EXPECT_HR_OK(id->put_Value(Variant(Bstr(text))));
    ComPtr<IPCatEntry> found;
    EXPECT_HR_OK(l.catalog->GetPCatEntryById(id.get(), found.put()));
    return found;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string path = c.path;
    const std::string parent_path = path.substr(0, path.rfind("::"));
    {
      Library& l = open();
      ComPtr<IPCatEntry> entry = by_id(l, ids[path]);
      ASSERT_TRUE(entry);
      ComPtr<IPCatEntry> parent;
      EXPECT_HR(S_OK, entry->get_ParentEntry(parent.put()));
      EXPECT_EQ(path_of(parent.get()), parent_path);
      ComPtr<IUnknown> typed;
      EXPECT_HR(S_OK, c.typed(entry.get(), typed.put()));
      EXPECT_EQ(path_of(typed.get()), parent_path);
      close(l);
    }
    set_parent(c.table, ids[path], "{6F1C0E2A-95D3-4B7E-A0C4-1D2E3F405162}");
    {
      Library& l = open();
      ComPtr<IPCatEntry> entry = by_id(l, ids[path]);
      ASSERT_TRUE(entry);
      ComPtr<IPCatEntry> parent;
      EXPECT_HR(S_OK, entry->get_ParentEntry(parent.put()));
      EXPECT_FALSE(parent);
      ComPtr<IUnknown> typed;
      EXPECT_HR(S_OK, c.typed(entry.get(), typed.put()));
      EXPECT_FALSE(typed);
      close(l);
    }
    // The row names its parent again for the next level's case.
    set_parent(c.table, ids[path], ids[parent_path]);
  }
}

std::string backend_name(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::local ? "local" : "remote";
}
INSTANTIATE_TEST_SUITE_P(, LibraryCatalog, ::testing::Values(Backend::local, Backend::remote), backend_name);

}  // namespace
