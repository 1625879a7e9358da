// Catalog permissions on a personal geodatabase of 10,000 permission
// records (100 users with 100 entries each), timed in pairs (paired.h):
//   - one user's permission on each of its 100 entries, looked up through a
//     loaded permission manager, against a plain SQLite query by user and
//     path on an index of both, prepared once (goal: at most its time);
//   - the first load: a new manager's first lookup, which reads the whole
//     table, against a prepared SELECT loop that reads every row's columns
//     into plain structs (goal: within 2 times).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "drav/catalog/permissions/PCatPermissionManager.h"
#include "drav/cdb/testing/manager_fixture.h"
#include "drav/databases/creators.h"
#include "brief.h"
#include "interleaved.h"
#include "machine_load.h"
#include "paired.h"
#include "permission_fixture.h"
#include "ratio_reporter.h"

namespace {

using namespace drav::cdb;
using namespace drav::cdb::testing;
using drav::catalog::CPCatPermissionManager;
using drav::catalog::testing::TestInstance;
using drav::catalog::testing::UserLibrary;
namespace gdb = orvane::geodatabase;

// Both constants also set the expected counts below: 100 * 100 = 10,000 rows in the table, 100 of
// them for a given user.
constexpr int kUsers = 100;
constexpr int kEntriesPerUser = 100;

// The directory is made on the first call and the same path is returned after that, so the library
// and the cleanup at the end of main agree on it.
std::string& folder() {
  static std::string dir = [] {
    // A writable array, because mkdtemp puts the generated name over the X's in place.
    char tmpl[] = "/tmp/permbench-XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  return dir;
}

// Entry 13 of user 42 gives "S0::C3::R13::P42". The R and P parts hold the whole entry and user
// numbers, so no two pairs share a path. The stored rows, the manager's entries and the baseline's
// query all take their text from here and have to match exactly.
std::string path_of(int user, int entry) {
  return "S" + std::to_string(user % 7) + "::C" + std::to_string(entry % 10) + "::R" + std::to_string(entry) + "::P" +
         std::to_string(user);
}

// A library with PCAT_PERMISSION and CKB_USER as the schema document makes
// them, the users stored through the user manager and the permissions
// written with plain SQL (the benchmark times the reading).
struct Library {
  std::string path;
  ComPtr<IWorkspace> workspace;
  ComPtr<TestEnvironment> environment;
  ComPtr<ICKBUserManager> users;
  // Parallel to user_ids: index u in both is the user created as "user" + u.
  std::vector<ComPtr<ICKBUser>> user_objects;
  std::vector<std::string> user_ids;
};

// Runs in dependency order: workspace, tables, environment, user manager, users, and last the
// permission rows, which need the user IDs that exist only once the users are created.
Library make_library() {
  Library lib;
  ComPtr<IWorkspaceFactory> factory;
  gdb::create_workspace_factory(gdb::LocalKind::personal, factory.put());
  ComPtr<IWorkspaceName> wsname;
  factory->Create(Bstr(folder()), Bstr(u"permissions.mdb"), nullptr, 0, wsname.put());
  Bstr p;
  wsname->get_PathName(p.put());
  lib.path = p.utf8();
  factory->OpenFromFile(p, 0, lib.workspace.put());
  create_layer_tables(lib.workspace.get());
  drav::catalog::testing::import_library_tables(lib.workspace.get());
  lib.environment = make_environment(lib.workspace.get());
  for (const CLSID* tool : {&CLSID_PCatPermissionManager, &CLSID_CKBUserManager}) {
    ComPtr<IUID> id;
    uid_of_guid(*tool, id);
    lib.environment->registry()->UpdateToolVersion(id.get(), tagCDBVersionData{9, 3, 0, 1398});
  }
  drav::databases::CreateUserManager(lib.users.put());
  lib.users->Initialize(lib.environment.get());
  ComPtr<UserLibrary> library = orvane::com::make_object<UserLibrary>();
  library->users = lib.users.get();
  lib.environment->add_component(u"PLEnvironment", library.get());
  for (int u = 0; u < kUsers; ++u) {
    const Bstr name("user" + std::to_string(u));
    ComPtr<ICKBUser> user;
    lib.users->CreateUser(name, Bstr(u""), name, Bstr(u""), Bstr(u""), user.put());
    ComPtr<IUID> id;
    // The ID is read back from the created user and kept as text, so the USERID written by the SQL
    // below is the one the user object itself reports.
    user->get_ID(id.put());
    orvane::com::Variant v;
    id->get_Value(v.put());
    lib.user_ids.push_back(Bstr(v.get()->bstrVal).utf8());
    lib.user_objects.push_back(user);
  }
  lib.users->Store();
  sqlite3* db = nullptr;
  sqlite3_open(lib.path.c_str(), &db);
  sqlite3_busy_timeout(db, 10000);  // the library's own connection may be finishing a write
  // Takes the write lock at once, so a wait for the other connection, up to the 10 seconds set
  // above, happens here and not at the first insert. The single transaction also spares a commit
  // for each of the 10,000 rows.
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO PCAT_PERMISSION (GFID, CREATOR, EDITOR, USERID, ENTRYPATH, PERMISSION) "
                     "VALUES (?, 'bench', 'bench', ?, ?, 2)",
                     -1, &insert, nullptr);
  for (int u = 0; u < kUsers; ++u)
    for (int e = 0; e < kEntriesPerUser; ++e) {
      // 38 characters and the terminating zero. User 42, entry 13 gives
      // {0000002A-0000-4000-8000-00000000000D}, so the ID is unique for each pair.
      char gfid[39];
      std::snprintf(gfid, sizeof gfid, "{%08X-0000-4000-8000-%012X}", u, e);
      const std::string path = path_of(u, e);
      // SQLITE_TRANSIENT makes SQLite copy the text; gfid and path end with this pass of the loop,
      // while the binding lasts until the next one.
      sqlite3_bind_text(insert, 1, gfid, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, lib.user_ids[static_cast<std::size_t>(u)].c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, path.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(insert) != SQLITE_DONE) std::fprintf(stderr, "permbench: %s\n", sqlite3_errmsg(db));
      sqlite3_reset(insert);
    }
  sqlite3_finalize(insert);
  // The baseline's index: by user and path.
  sqlite3_exec(db, "CREATE INDEX bench_permission_user_path ON PCAT_PERMISSION (USERID, ENTRYPATH)", nullptr, nullptr,
               nullptr);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return lib;
}

// Built on the first call, which a benchmark makes before its timed loop, and then shared by both
// benchmarks and by main's cleanup.
Library& library() {
  static Library lib = make_library();
  return lib;
}

ComPtr<CPCatPermissionManager> new_manager(Library& lib) {
  ComPtr<CPCatPermissionManager> m = orvane::com::make_object<CPCatPermissionManager>();
  m->Initialize(lib.environment.get());
  return m;
}

// The entries of one user, as the catalog hands them to the manager.
std::vector<ComPtr<IPCatEntry>> entries_of(int user) {
  std::vector<ComPtr<IPCatEntry>> out;
  // Same order and same paths as the baseline's list of strings, so both sides ask for the same
  // 100 permissions.
  for (int e = 0; e < kEntriesPerUser; ++e)
    out.emplace_back(
        static_cast<IPCatEntry*>(orvane::com::make_object<TestInstance>(orvane::com::to_u16(path_of(user, e))).get()));
  return out;
}

// ---------------------------------------------------------------- lookups

void BM_UserLookupsInPairs(benchmark::State& state) {
  Library& lib = library();
  const int user = 42;
  ComPtr<CPCatPermissionManager> loaded = new_manager(lib);
  ComPtr<IPCatPermissionCollection> warm;
  // This untimed lookup makes the manager read the table, so the pairs below measure lookups in a
  // loaded manager only.
  loaded->GetPermissionsByUser(lib.user_objects[user].get(), warm.put());
  const std::vector<ComPtr<IPCatEntry>> entries = entries_of(user);
  sqlite3* db = nullptr;
  sqlite3_open_v2(lib.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(db, "SELECT GFID, PERMISSION FROM PCAT_PERMISSION WHERE USERID = ? AND ENTRYPATH = ?", -1, &query,
                     nullptr);
  std::vector<std::string> paths;
  for (int e = 0; e < kEntriesPerUser; ++e) paths.push_back(path_of(user, e));
  const std::string& user_id = lib.user_ids[user];
  std::size_t found_ours = 0, found_base = 0;
  drav::bench::PairedTimer timer;
  for (auto _ : state) {
    timer.run(
        [&] {
          for (const ComPtr<IPCatEntry>& e : entries) {
            ComPtr<IPCatPermission> p;
            if (loaded->GetPermissionByUserAndEntry(lib.user_objects[user].get(), e.get(), p.put()) == S_OK && p)
              ++found_ours;
          }
        },
        [&] {
          for (const std::string& path : paths) {
            // SQLITE_STATIC skips the copy: user_id and paths both outlive the loop and aren't
            // changed in it.
            sqlite3_bind_text(query, 1, user_id.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(query, 2, path.c_str(), -1, SQLITE_STATIC);
            if (sqlite3_step(query) == SQLITE_ROW) {
              benchmark::DoNotOptimize(sqlite3_column_text(query, 0));
              benchmark::DoNotOptimize(sqlite3_column_int(query, 1));
              ++found_base;
            }
            // A statement that has returned a row must be reset before it can be bound again for
            // the next path.
            sqlite3_reset(query);
          }
        });
  }
  sqlite3_finalize(query);
  sqlite3_close(db);
  // Both totals run over all iterations, 100 lookups a side in each, so a permission found by one
  // side alone shows up as a difference.
  if (found_ours != found_base) state.SkipWithError("the two sides found different permissions");
  timer.report(state);
  state.SetItemsProcessed(state.iterations() * kEntriesPerUser);
}

// ---------------------------------------------------------------- first load

struct PlainPermission {
  // The members follow the column order of the SELECT below, because the rows are filled by
  // position.
  std::string gfid, creator, creation_date, editor, last_mod, user, path;
  int permission = 0;
};

void BM_FirstLoadInPairs(benchmark::State& state) {
  Library& lib = library();
  sqlite3* db = nullptr;
  sqlite3_open_v2(lib.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* all = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT GFID, CREATOR, CREATION_DATE, EDITOR, LAST_MOD, USERID, ENTRYPATH, PERMISSION "
                     "FROM PCAT_PERMISSION",
                     -1, &all, nullptr);
  // A NULL column comes back as a null pointer, which std::string must not be given. The inserts
  // above name neither CREATION_DATE nor LAST_MOD, so such columns are to be expected here.
  auto text = [&](int i) {
    const unsigned char* t = sqlite3_column_text(all, i);
    return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
  };
  LONG ours_count = 0;
  std::size_t base_count = 0;
  drav::bench::PairedTimer timer;
  for (auto _ : state) {
    // A new manager for each pair, since one that has answered a lookup has its table loaded
    // already. It is made outside the timer, as is the vector, whose 10,000 structs are also freed
    // outside it.
    ComPtr<CPCatPermissionManager> fresh = new_manager(lib);
    std::vector<PlainPermission> rows;
    timer.run(
        [&] {
          ComPtr<IPCatPermissionCollection> mine;
          if (SUCCEEDED(fresh->GetPermissionsByUser(lib.user_objects[7].get(), mine.put())) && mine)
            mine->get_Count(&ours_count);
        },
        [&] {
          while (sqlite3_step(all) == SQLITE_ROW)
            rows.push_back({text(0), text(1), text(2), text(3), text(4), text(5), text(6), sqlite3_column_int(all, 7)});
          // Rewinds the finished statement so that the next pair reads from the first row again.
          sqlite3_reset(all);
          base_count = rows.size();
        });
  }
  sqlite3_finalize(all);
  sqlite3_close(db);
  // The expected counts differ: the manager is asked for user 7 alone and reports 100, though it
  // reads the whole table to answer, while the loop collects all 10,000 rows.
  if (ours_count != kEntriesPerUser || base_count != static_cast<std::size_t>(kUsers * kEntriesPerUser))
    state.SkipWithError(
        ("a side read other than every permission: " + std::to_string(ours_count) + " " + std::to_string(base_count))
            .c_str());
  timer.report(state);
}

// Google Benchmark writes a fixed iteration count into the run's name, so main builds its names
// from these same constants. They stand before the registrations because globals in one source
// file are initialized from top to bottom.
const int kLookupPairs = drav::bench::pairs(200), kLoadPairs = drav::bench::pairs(10);
BENCHMARK(BM_UserLookupsInPairs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kLookupPairs)
    ->Repetitions(drav::bench::repetitions())
    ->UseRealTime();
BENCHMARK(BM_FirstLoadInPairs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kLoadPairs)
    ->Repetitions(drav::bench::repetitions())
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  CoInitialize(nullptr);
  drav::bench::initialize_interleaved(argc, argv);
  const int reps = drav::bench::repetitions();
  // Named strings, not temporaries, because the reporter is given their c_str() pointers.
  const std::string lookups = drav::bench::median_name("BM_UserLookupsInPairs", kLookupPairs, reps),
                    load = drav::bench::median_name("BM_FirstLoadInPairs", kLoadPairs, reps);
  // The second name is null because each of these benchmarks times both of its sides itself.
  drav::bench::RatioReporter reporter(
      {{lookups.c_str(), nullptr,
        "one user's permissions on 100 entries, loaded manager / indexed SQLite query (medians):", 1.0},
       {load.c_str(), nullptr, "first load of 10,000 permissions / a SELECT loop over them (medians):", 2.0}});
  drav::bench::print_load("before");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  drav::bench::print_load("after");
  benchmark::Shutdown();
  // The library let go of before its folder is removed.
  Library& lib = library();
  // Released from the dependents down: user objects, their manager, the environment, then the
  // workspace that has the database file open.
  lib.user_objects.clear();
  lib.users = nullptr;
  lib.environment = nullptr;
  lib.workspace = nullptr;
  // With an error_code, remove_all reports a failure without throwing, so a leftover folder
  // doesn't change the exit status.
  std::error_code ec;
  std::filesystem::remove_all(folder(), ec);
  return reporter.status();
}
