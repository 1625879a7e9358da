// Test support for managers of the table layer (library drav_cdb_testing,
// linked only into tests; later subsystems reuse it for their managers):
//
//   - LibraryFixture: a test with a private folder and hive and a library
//     workspace (a personal geodatabase, a GeoPackage file) holding the
//     layer's tables: CKB_TOOLVERSION, CKB_RELMANAGER and the sample tables
//     CKB_SAMPLE (a table) and CKB_SAMPLEFC (a point feature class);
//   - TestEnvironment: a product environment over one workspace that owns
//     its tool-version registry and answers components by name;
//   - second_connection(): the same file on a connection of its own (what
//     another process sees), and fork-based helpers for a real one;
//   - faulty(): the workspace behind the platform's fault-injection wrapper,
//     optionally versioned (IVersion/IVersionEdit with a recorded reconcile);
//   - store_while_held(): two writers on one new name, the first held
//     between its check of other writers' names and its commit;
//   - the sample classes CSampleItem, CSampleItemManager and
//     CSampleLinkManager: a named object, its manager and a relationship
//     manager written the way every domain class is, to copy from.
//
// Every test gets its own folder, hive and workspace; a frozen server clock
// makes stamps repeatable (clock()).
//
// Both backends: a fixture derived through OnBothBackends runs each of its
// tests twice, on a library workspace on a local file (SQLite, GeoPackage)
// and on a remote one (a fresh database on the tests' PostgreSQL server,
// skipped with the reason when there is none). One line makes a suite of
// both out of any fixture derived from LibraryFixture:
//
//   DRAV_ON_BOTH_BACKENDS(ModelTest, ModelsFixture);
//   TEST_P(ModelTest, ...) { ... }
//
// (a suite with helpers of its own derives from OnBothBackends<Fixture>
// and says DRAV_INSTANTIATE_ON_BOTH_BACKENDS(Suite)). A fixture whose SetUp
// goes on after LibraryFixture::SetUp returns when IsSkipped() or
// HasFatalFailure() (a missing server under DRAV_REQUIRE_TOOLS).
//
// Everything the fixture offers works on both: second_connection(),
// open_separate_workspace() (for another process), faulty(), and the
// plain-SQL readers sql_rows() and sql_exec(), which take the SQLite forms
// the tests write and run them on PostgreSQL with the names quoted as the
// remote kind stores them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <orvane/com/testing.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/geodatabase/pg_scratch.h>
#include <orvane/geodatabase/testing.h>

#include "drav/cdb/CDBCollections.h"
#include "drav/cdb/CDBNamedObjectImpl.h"
#include "drav/cdb/CDBRelManagerImpl.h"
#include "drav/cdb/CDBToolVersionManager.h"
#include "drav/cdb/testing/stub_environments.h"
#include "drav/testing/private_folder.h"

namespace drav::cdb::testing {

namespace gdbt = orvane::geodatabase::testing;

// ---------------------------------------------------------------- sample classes

inline constexpr CLSID CLSID_SampleItem = make_guid("2C1E0D7A-6B4F-5E11-9A0B-3D5C7E9F1A01");
inline constexpr CLSID CLSID_SampleItemManager = make_guid("2C1E0D7A-6B4F-5E11-9A0B-3D5C7E9F1A02");
inline constexpr CLSID CLSID_SampleLinkManager = make_guid("2C1E0D7A-6B4F-5E11-9A0B-3D5C7E9F1A03");

// A named object of the table CKB_SAMPLE (or any table with its columns).
class CSampleItem final : public CCDBNamedObjectImpl<CSampleItem, ICDBNamedObject, CLSID_SampleItem> {
 public:
  static constexpr std::u16string_view kProgID = u"OndrelCOM.SampleItem";

 private:
  ~CSampleItem() override = default;
};

// The manager of one sample table: lookups by ID, creation, listing.
class CSampleItemManager final : public CCDBManagerImpl<CSampleItemManager, ICDBManager, CLSID_SampleItemManager> {
 public:
  static constexpr std::u16string_view kProgID = u"OndrelCOM.SampleItemManager";

  explicit CSampleItemManager(std::u16string_view table = u"CKB_SAMPLE", bool complete_cache = false)
      : table_(table) {
    set_identity(u"SampleItemManager", complete_cache);
  }

  HRESULT Initialize(IProductEnvironment* environment) override;

  // The object of a GFID: S_OK, or S_FALSE and null when there is none.
  HRESULT GetItem(IUID* id, ICDBNamedObject** item);
  // A new object, pending until the next commit.
  HRESULT CreateItem(BSTR name, BSTR description, ICDBNamedObject** item);
  // Every row of the table into the cache (objects already cached stay).
  HRESULT LoadAll();
  // The same, each row's object made only when asked for (LoadRowsUnmade).
  HRESULT LoadAllUnmade();
  // The cached objects that are not marked deleted, in key order.
  HRESULT GetAll(std::vector<ComPtr<ICDBNamedObject>>& items);
  HRESULT Delete(ICDBNamedObject* item) { return DeleteObject(item); }

  ManagerCore& state() { return core_; }

 private:
  ~CSampleItemManager() override = default;
  std::u16string table_;
};

// Links from sample items to sample items of another (or the same) manager.
class CSampleLinkManager final
    : public CCDBRelManagerImpl<CSampleLinkManager, ICDBRelationshipManager, CLSID_SampleLinkManager,
                                CCDBRelationship> {
 public:
  static constexpr std::u16string_view kProgID = u"OndrelCOM.SampleLinkManager";

  CSampleLinkManager() { set_identity(u"SampleLinkManager", true); }

  HRESULT InitializeWithManagers(ICDBManager* origin, ICDBManager* destination, IProductEnvironment* environment);
  HRESULT Create(ICDBObject* origin, ICDBObject* destination, ICDBRelationship** link);
  HRESULT ByOrigin(ICDBObject* origin, ICDBRelationshipCollection** links);
  HRESULT ByDestination(ICDBObject* destination, ICDBRelationshipCollection** links);
  HRESULT All(ICDBRelationshipCollection** links);
  HRESULT Between(ICDBObject* origin, ICDBObject* destination, ICDBRelationship** link);
  HRESULT Delete(ICDBRelationship* link) { return DeleteRelationship(link); }

  ManagerCore& state() { return core_; }

 private:
  ~CSampleLinkManager() override = default;
  HRESULT collect(const Index& index, ICDBObject* key_object, ICDBRelationshipCollection** links);
};

// What tests do to a manager's cache and sets that its own operations
// never do.
struct ManagerCoreTestPeer {
  // Moves a new object to another key, still new: one the layer never makes
  // itself (a GUID text in lower case, say).
  static void recache_created(ManagerCore& core, const std::u16string& from, std::u16string to) {
    ComPtr<ICDBObject> object(core.cache_.at(from).get());
    core.cache_.erase(from);
    core.created_.insert(*core.cache_.emplace(std::move(to), object).first);
  }
  // Puts a key into the cache and the sets as told, whether or not the
  // operations could reach that state: for the check of the state. A new
  // key is cached; a cached key holds an object (an uninitialised sample
  // item), or nothing at all when `empty`.
  struct Placed {
    bool cached = false, created = false, changed = false, deleted = false, empty = false;
  };
  static void place(ManagerCore& core, const std::u16string& key, Placed where) {
    if (where.cached || where.created) {
      CacheNode& node = *core.cache_.try_emplace(key).first;
      if (!where.empty) {
        ComPtr<CSampleItem> item = orvane::com::make_object<CSampleItem>();
        node.second = ComPtr<ICDBObject>(static_cast<ICDBNamedObject*>(item.get()));
      }
      if (where.created) core.created_.insert(node);
    }
    if (where.changed) core.changed_.insert(key);
    if (where.deleted) core.deleted_.insert(key);
  }
};

// ---------------------------------------------------------------- environment

// A product environment over one workspace. It creates and initialises its
// tool-version registry on Initialize, opens tables by name through the
// workspace (S_FALSE and none for a table that is not there, as a product
// environment answers), and finds the components added with add_component
// by name.
// Everything else is E_NOTIMPL.
class TestEnvironment;
ComPtr<TestEnvironment> make_environment(IWorkspace* workspace);

class TestEnvironment final : public StubProductEnvironment<TestEnvironment> {
 public:
  HRESULT Initialize(BSTR, IWorkspace* workspace) override;
  HRESULT get_Workspace(IWorkspace** out) override { return workspace_.copy_to(out); }
  HRESULT get_ToolVersionManager(ICDBToolVersionManager** out) override;
  HRESULT TableExists(BSTR name, VARIANT_BOOL* exists) override;
  HRESULT OpenTable(BSTR name, ITable** table) override;
  HRESULT FindComponentByName(BSTR name, IComponent** component) override;
  HRESULT Shutdown() override;

  void add_component(std::u16string name, IComponent* component) { components_[std::move(name)] = component; }
  // How often FindComponentByName was asked for a name.
  int lookups(const std::u16string& name) const {
    auto it = lookups_.find(name);
    return it == lookups_.end() ? 0 : it->second;
  }
  // Called when a table is opened: lets a test hand out a decorated table.
  std::function<ComPtr<ITable>(ComPtr<ITable>)> table_hook;
  CCDBToolVersionManager* registry() { return registry_.get(); }

 private:
  ~TestEnvironment() override = default;
  ComPtr<IWorkspace> workspace_;
  ComPtr<CCDBToolVersionManager> registry_;
  std::map<std::u16string, ComPtr<IComponent>> components_;
  std::map<std::u16string, int> lookups_;
};

// ---------------------------------------------------------------- decorators

// A workspace that answers IVersion and IVersionEdit on top of a local one
// (which is not versioned), forwarding everything else. Reconcile calls are
// counted; reconcile_result is what Reconcile gives.
struct VersionLog {
  int reconciles = 0;
  std::u16string last_version;
  HRESULT reconcile_result = S_OK;
};
HRESULT make_versioned_workspace(IWorkspace* inner, std::shared_ptr<VersionLog> log, IWorkspace** out);

// A table whose insert cursors answer InsertRow with no object ID (VT_EMPTY),
// forwarding everything else to the real table.
ComPtr<ITable> table_without_insert_ids(ComPtr<ITable> real);

// A tool-version table (CKB_TOOLVERSION, CDR_TOOLVERSION) with or without
// its stamp column and its change-ID column, as tables made before either
// existed are.
void create_tool_version_table(IWorkspace* workspace, const char16_t* name, bool with_stamp_column,
                               bool with_change_column = true);

// A column of a test table; a text without a length holds 255 characters.
struct TestColumn {
  const char16_t* name;
  halvexFieldType type;
  LONG length = 0;
};
// Creates the table `name` with the columns every stored row has (GFID and,
// unless `audit` is false, CREATOR, CREATION_DATE, EDITOR and LAST_MOD)
// followed by `columns`; every column is nullable.
void create_stored_table(IWorkspace* workspace, const char16_t* name, const std::vector<TestColumn>& columns,
                         bool audit = true);

// The layer's tables of a library workspace: CKB_TOOLVERSION,
// CKB_RELMANAGER, CKB_SAMPLE and CKB_SAMPLEFC.
void create_layer_tables(IWorkspace* workspace);

// ---------------------------------------------------------------- fixture

// Where the library workspace of a test lives.
enum class Backend { local, remote };
std::string backend_name(const ::testing::TestParamInfo<Backend>& info);

class LibraryFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The backend of this test (OnBothBackends gives its parameter).
  virtual Backend backend() const { return Backend::local; }
  bool remote() const { return backend() == Backend::remote; }

  // The workspace file (the connection file of a remote workspace), its
  // workspace and a product environment over it.
  const std::string& path() const { return path_; }
  IWorkspace* workspace() const { return workspace_.get(); }
  TestEnvironment* environment() const { return environment_.get(); }

  // The same library on a connection of its own, with an environment of
  // its own; the bare workspace of such a connection (for a child process).
  ComPtr<TestEnvironment> second_connection();
  HRESULT open_separate_workspace(IWorkspace** workspace) const;
  // The workspace behind the fault wrapper (optionally versioned), and an
  // environment over it.
  ComPtr<TestEnvironment> faulty(std::shared_ptr<gdbt::FaultPlan> plan, std::shared_ptr<VersionLog> versions = {});

  // ------------------------------------------------------------ two writers on one name
  // What store_while_held saw.
  struct HeldCommit {
    bool held = false;             // the first writer's commit reached the hold
    HRESULT first = E_UNEXPECTED;  // the first writer's store
    HRESULT rival = E_UNEXPECTED;  // the rival's store while the first was held
    std::string rival_error;       // the rival's error text
    bool rival_waited = false;     // the server showed the rival waiting for a lock (remote)
  };
  // The rival writer's connection, with an environment of its own, whose
  // waits for other connections' locks the fixture sees (on a local file
  // the connection tells them, on a remote one the server shows them).
  ComPtr<TestEnvironment> rival_connection();
  // Runs `first` (a Store through the manager whose core is `held`) and
  // holds its commit right after its check of other writers' names
  // (ManagerCore::check_before_insertions_, which runs under the lock every
  // commit of the table takes) while `rival` stores on rival_connection(),
  // on a thread of its own: the first goes on once the rival waits for a
  // lock or is done. Only the first successful check is held.
  HeldCommit store_while_held(const ManagerCore& held, const std::function<HRESULT()>& first,
                              const std::function<HRESULT()>& rival);
  // The same with a hold of the test's own: `arm` installs the function to
  // call at the point to hold (only its first call holds), and removes it
  // when given an empty one.
  HeldCommit race_while_held(const std::function<void(std::function<void()>)>& arm,
                             const std::function<HRESULT()>& first, const std::function<HRESULT()>& rival);
  // Races the two stores as store_while_held does and expects what such a
  // race must end with: the held writer stored, the rival did not come
  // between (it waited for the first one's lock), and once the first had
  // committed the rival's store was refused with `code` and `text`.
  void expect_one_of_two_writers_stored(const ManagerCore& held, const std::function<HRESULT()>& first,
                                        const std::function<HRESULT()>& rival, HRESULT code, std::u16string_view text);
  // The sessions of this test's database waiting for a lock (remote).
  int waiting_sessions() const;

  // A sample manager initialised on an environment (the fixture's by default).
  ComPtr<CSampleItemManager> sample_manager(TestEnvironment* env = nullptr, std::u16string_view table = u"CKB_SAMPLE",
                                            bool complete_cache = false);
  // Writes a tool-version record for a manager so that it records stamps.
  void register_tool(REFCLSID tool, TestEnvironment* env = nullptr);

  // Reads a table with plain SQL (no platform code involved): every row's
  // columns as text, in OBJECTID order; NULL as "<null>", on both backends
  // in SQLite's forms (dates as the local kinds store them,
  // "2026-12-27T10:30:00.000Z"; truth values as 1 and 0).
  std::vector<std::vector<std::string>> sql_rows(const std::string& table, const std::string& columns) const;
  // Any query (in SQLite's form, names bare), its rows read as sql_rows
  // reads them; and any statement.
  std::vector<std::vector<std::string>> sql_query(const std::string& select) const;
  void sql_exec(const std::string& statement) const;
  // The expression that reads a blob column as upper-case hex digits.
  std::string sql_hex(const std::string& column) const;

  // Runs `body` in a child process (on connections of its own) and returns
  // its exit status: a second process on the same library.
  int in_other_process(const std::function<int()>& body) const;

  // The frozen server clock; advance() moves it by seconds.
  void advance(int seconds);
  DATE now() const { return now_; }

  std::optional<drav::testing::PrivateFolder> folder_;
  std::optional<orvane::geodatabase::testing::ScratchDatabase> server_database_;  // remote only
  std::string path_;
  ComPtr<IWorkspace> workspace_;
  ComPtr<TestEnvironment> environment_;
  DATE now_ = 0;
  // How often the rival connections waited for a lock (local files).
  std::shared_ptr<std::atomic<int>> rival_waits_ = std::make_shared<std::atomic<int>>(0);
};

// A fixture's tests on both backends (see the top of this file).
template <typename Fixture>
class OnBothBackends : public Fixture, public ::testing::WithParamInterface<Backend> {
 protected:
  Backend backend() const override { return this->GetParam(); }
};

// A suite of OnBothBackends<...> (with helpers of its own) instantiated on
// both backends; DRAV_ON_BOTH_BACKENDS also declares the suite.
#define DRAV_INSTANTIATE_ON_BOTH_BACKENDS(Suite)                                         \
  INSTANTIATE_TEST_SUITE_P(, Suite,                                                      \
                           ::testing::Values(::drav::cdb::testing::Backend::local,      \
                                             ::drav::cdb::testing::Backend::remote),    \
                           ::drav::cdb::testing::backend_name)
#define DRAV_ON_BOTH_BACKENDS(Suite, Fixture)                             \
  class Suite : public ::drav::cdb::testing::OnBothBackends<Fixture> {}; \
  DRAV_INSTANTIATE_ON_BOTH_BACKENDS(Suite)

// Text of the thread's error information (cleared), for assertions.
std::string error_text();
// A UID holding a text (any text: the platform's UID takes GUID texts only,
// so a fake stands in for other values).
ComPtr<IUID> fake_uid(std::u16string_view value);
std::u16string key_of(ICDBObject* object);
std::u16string text_of(BSTR b);

}  // namespace drav::cdb::testing
