// The product library's file store on a personal geodatabase, each against a
// baseline in the same run:
//   - check-in of a 1 GiB file as 10 MiB chunks against the same bytes
//     inserted as 10 MiB BLOBs with a plain prepared INSERT in one SQLite
//     transaction (goal: at least 0.7 times its throughput, a time ratio of
//     at most 1.43);
//   - the same check-in until the workspace has also copied its write-ahead
//     log into the database file (which a large write leaves to a thread of
//     its own, after the check-in has returned), against the same baseline;
//   - check-out of that file against cp of it (the same goal);
//   - the peak memory of each above the process's level before it (goal:
//     under 64 MiB), as counters;
//   - the clean-up of 10,000 files with 10 versions each, a tenth of them
//     given up: the time, and the number of versions it removed;
//   - the check-in until the library is closed again against the INSERT
//     until its connection is closed, and the check-out against cp, each
//     timed in pairs (paired.h), which the machine's changes of speed
//     cannot come between.
// Each runs five times, all repetitions in random order, and the ratios are
// those of the medians. The baseline uses SQLite's defaults (a rollback
// journal, synced at the commit); the workspace writes a synced write-ahead
// log. The load of the machine is printed before and after. The 1 GiB file
// and the libraries live in a temporary folder that is removed at the end.
#include <benchmark/benchmark.h>
#include <chrono>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <Ondrel/shared.h>

#include "drav/cdb/testing/manager_fixture.h"
#include "drav/files/makers.h"
#include "drav/filestore/CKBFileVersionManager.h"
#include "fake_library.h"
#include "filestore_fixture.h"
#include "brief.h"
#include "interleaved.h"
#include "machine_load.h"
#include "paired.h"
#include "ratio_reporter.h"
#include "version_table.h"

namespace {

using namespace drav::cdb::testing;
using namespace drav::filestore::testing;
using orvane::com::Bstr;
using orvane::com::ComPtr;
using drav::filestore::CCKBFileDataManager;
namespace fs = std::filesystem;
namespace gdb = orvane::geodatabase;

// 1 GiB; 32 MiB in a brief run (brief.h).
const long long kFileSize = drav::bench::sized(1LL << 30, 32LL << 20);
constexpr int kChunk = 10485760;

std::string& folder() {
  static std::string dir = [] {
    // Under TMPDIR when it is set: the files take some gigabytes.
    std::string tmpl = (fs::temp_directory_path() / "filestorebench-XXXXXX").string();
    return std::string(mkdtemp(tmpl.data()));
  }();
  return dir;
}

const std::string& big_file() {
  static std::string path = [] {
    fs::create_directories(folder() + "/in");
    return pattern_file(folder() + "/in", "big.bin", kFileSize);
  }();
  return path;
}

// Resident memory: the peak since the last reset, and now (KiB).
long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  return 0;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A database file and what SQLite and the workspace keep beside it; each
// repetition removes what it made, so that the disk holds one copy at most.
void remove_database(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal", ".locks"}) fs::remove(path + suffix);
}

struct Library {
  std::string path;
  ComPtr<IWorkspace> workspace;
  ComPtr<TestEnvironment> environment;
};

Library open_library(const std::string& name) {
  Library lib;
  lib.path = folder() + "/" + name;
  ComPtr<IWorkspaceFactory> factory;
  gdb::create_workspace_factory(gdb::LocalKind::personal, factory.put());
  factory->OpenFromFile(Bstr(lib.path), 0, lib.workspace.put());
  lib.environment = make_environment(lib.workspace.get());
  return lib;
}

Library make_library(const std::string& name) {
  fs::remove(folder() + "/" + name);
  ComPtr<IWorkspaceFactory> factory;
  gdb::create_workspace_factory(gdb::LocalKind::personal, factory.put());
  ComPtr<IWorkspaceName> wsname;
  factory->Create(Bstr(folder()), Bstr(name), nullptr, 0, wsname.put());
  {
    ComPtr<IWorkspace> workspace;
    Bstr p;
    wsname->get_PathName(p.put());
    factory->OpenFromFile(p, 0, workspace.put());
    create_layer_tables(workspace.get());
    create_file_data_table(workspace.get());
  }
  return open_library(name);
}

// The check-in; with `with_log_copy`, the time until the library is closed
// again, which waits for the copy of the write-ahead log.
void check_in(benchmark::State& state, bool with_log_copy) {
  big_file();
  long peak = 0;
  for (auto _ : state) {
    Library lib = make_library("checkin.mdb");
    auto store = orvane::com::make_object<CCKBFileDataManager>();
    store->Initialize(lib.environment.get());
    auto version = new_version(static_cast<LONG>(kFileSize - 1));
    const long before = status_kib("VmRSS:");
    reset_peak();
    const auto start = std::chrono::steady_clock::now();
    if (FAILED(store->WriteChunks(Bstr(u"big.bin"), Bstr(folder() + "/in"), version.get(), nullptr)))
      state.SkipWithError("WriteChunks failed");
    auto end = std::chrono::steady_clock::now();
    peak = std::max(peak, status_kib("VmHWM:") - before);
    store = nullptr;
    lib.environment->Shutdown();
    const std::string made = lib.path;
    lib = Library{};
    if (with_log_copy) end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    remove_database(made);
  }
  state.counters["peak_MiB_above_before"] = static_cast<double>(peak) / 1024.0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}
void BM_CheckIn(benchmark::State& state) { check_in(state, false); }
void BM_CheckInWithLogCopy(benchmark::State& state) { check_in(state, true); }

// The plain INSERT of the file's bytes as 10 MiB BLOBs into a new database
// at `path`, in one transaction, until the connection is closed; false
// where a step failed.
bool plain_insert(const std::string& path, std::vector<unsigned char>& chunk) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  std::FILE* in = std::fopen(big_file().c_str(), "rb");
  bool ok = in != nullptr;
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO DATA (GFID, SEQNUM, VERSIONID, FILEDATA) VALUES (?, ?, ?, ?)", -1, &st, nullptr);
  for (int seq = 1; in; ++seq) {
    const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), in);
    if (n == 0) break;
    sqlite3_bind_text(st, 1, "{00000000-0000-0000-0000-000000000000}", -1, SQLITE_STATIC);
    sqlite3_bind_int(st, 2, seq);
    sqlite3_bind_text(st, 3, "{00000000-0000-0000-0000-000000000001}", -1, SQLITE_STATIC);
    sqlite3_bind_blob(st, 4, chunk.data(), static_cast<int>(n), SQLITE_STATIC);
    ok = sqlite3_step(st) == SQLITE_DONE && ok;
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
  if (in) std::fclose(in);
  sqlite3_close(db);
  return ok;
}

// A new plain database at `path` with the table the INSERT fills.
void plain_create(const std::string& path) {
  remove_database(path);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE DATA (OBJECTID INTEGER PRIMARY KEY, GFID TEXT, SEQNUM INTEGER, VERSIONID TEXT, "
               "FILEDATA BLOB)",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

void BM_PlainInsert(benchmark::State& state) {
  big_file();
  std::vector<unsigned char> chunk(kChunk);
  const std::string path = folder() + "/plain.sqlite";
  for (auto _ : state) {
    plain_create(path);
    const auto start = std::chrono::steady_clock::now();
    if (!plain_insert(path, chunk)) state.SkipWithError("INSERT failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    remove_database(path);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

// The check-in until the library is closed again (its log copied into the
// database file, so that the bytes are in the file and the next operation
// waits for nothing) against the plain INSERT until its connection is
// closed, timed in pairs (paired.h); making and removing the databases
// happen outside the pair's times.
void BM_CheckInInPairs(benchmark::State& state) {
  big_file();
  std::vector<unsigned char> chunk(kChunk);
  const std::string plain = folder() + "/plain.sqlite";
  drav::bench::PairedTimer timer;
  for (auto _ : state) {
    Library lib = make_library("checkin.mdb");
    auto store = orvane::com::make_object<CCKBFileDataManager>();
    store->Initialize(lib.environment.get());
    auto version = new_version(static_cast<LONG>(kFileSize - 1));
    plain_create(plain);
    const std::string made = lib.path;
    bool ours_ok = false, plain_ok = false;
    timer.run(
        [&] {
          ours_ok = SUCCEEDED(store->WriteChunks(Bstr(u"big.bin"), Bstr(folder() + "/in"), version.get(), nullptr));
          store = nullptr;
          lib.environment->Shutdown();
          lib = Library{};
        },
        [&] { plain_ok = plain_insert(plain, chunk); });
    if (!ours_ok || !plain_ok) state.SkipWithError("a check-in or INSERT failed");
    remove_database(made);
    remove_database(plain);
  }
  timer.report(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

// One library holding the file, for the check-outs.
struct Stored {
  Library lib;
  ComPtr<CCKBFileDataManager> store;
  ComPtr<FakeVersion> version;
};
Stored& stored() {
  static Stored s = [] {
    auto version = new_version(static_cast<LONG>(kFileSize - 1));
    version->size = static_cast<LONG>(kFileSize);
    version->file->display = u"big.bin";
    {
      Library lib = make_library("checkout.mdb");
      auto store = orvane::com::make_object<CCKBFileDataManager>();
      store->Initialize(lib.environment.get());
      store->WriteChunks(Bstr(u"big.bin"), Bstr(folder() + "/in"), version.get(), nullptr);
      store = nullptr;
      lib.environment->Shutdown();
    }
    // Opened again once the log is in the database file, as a check-out
    // some time after the check-in finds it.
    Stored made{open_library("checkout.mdb"), orvane::com::make_object<CCKBFileDataManager>(), version};
    made.store->Initialize(made.lib.environment.get());
    return made;
  }();
  return s;
}

void BM_CheckOut(benchmark::State& state) {
  big_file();
  Stored& s = stored();
  const std::string out = folder() + "/out";
  fs::create_directories(out);
  long peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(out + "/big.bin");
    auto fresh = orvane::com::make_object<CCKBFileDataManager>();
    fresh->Initialize(s.lib.environment.get());
    const long before = status_kib("VmRSS:");
    reset_peak();
    state.ResumeTiming();
    if (FAILED(fresh->ReadChunks(Bstr(out), s.version.get(), nullptr))) state.SkipWithError("ReadChunks failed");
    state.PauseTiming();
    peak = std::max(peak, status_kib("VmHWM:") - before);
    fs::remove(out + "/big.bin");
    state.ResumeTiming();
  }
  state.counters["peak_MiB_above_before"] = static_cast<double>(peak) / 1024.0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

void BM_Cp(benchmark::State& state) {
  big_file();
  const std::string target = folder() + "/copy.bin";
  const std::string command = "cp '" + big_file() + "' '" + target + "'";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(target);
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
    state.PauseTiming();
    fs::remove(target);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

// The check-out against cp of the same file, timed in pairs (paired.h).
void BM_CheckOutInPairs(benchmark::State& state) {
  big_file();
  Stored& s = stored();
  const std::string out = folder() + "/out";
  fs::create_directories(out);
  const std::string target = folder() + "/copy.bin";
  const std::string command = "cp '" + big_file() + "' '" + target + "'";
  drav::bench::PairedTimer timer;
  for (auto _ : state) {
    fs::remove(out + "/big.bin");
    fs::remove(target);
    auto fresh = orvane::com::make_object<CCKBFileDataManager>();
    fresh->Initialize(s.lib.environment.get());
    bool ours_ok = false, cp_ok = false;
    timer.run([&] { ours_ok = SUCCEEDED(fresh->ReadChunks(Bstr(out), s.version.get(), nullptr)); },
              [&] { cp_ok = std::system(command.c_str()) == 0; });
    if (!ours_ok || !cp_ok) state.SkipWithError("a check-out or cp failed");
    fs::remove(out + "/big.bin");
    fs::remove(target);
  }
  timer.report(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

// 10,000 files of 10 empty versions each; the versions of every tenth file
// are given up (reference count 0).
void BM_Cleanup(benchmark::State& state) {
  const int kFiles = drav::bench::sized(10000, 200), kVersions = 10;
  double removed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Library lib = make_library("cleanup.mdb");
    create_file_table(lib.workspace.get());
    create_file_version_table(lib.workspace.get());
    sqlite3* db = nullptr;
    sqlite3_open(lib.path.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int f = 0; f < kFiles; ++f) {
      char file[64];
      std::snprintf(file, sizeof file, "{%08X-0000-0000-0000-000000000000}", f);
      const std::string row = std::string("INSERT INTO CKB_FILE (GFID, NAME, REFCOUNT) VALUES ('") + file +
                              "', 'f.bin', 1)";
      sqlite3_exec(db, row.c_str(), nullptr, nullptr, nullptr);
      for (int v = 0; v < kVersions; ++v) {
        char version[64];
        std::snprintf(version, sizeof version, "{%08X-%04X-0000-0000-000000000001}", f, v);
        const std::string vrow = std::string("INSERT INTO CKB_FILEVERSION (GFID, MAJOR, MINOR, EDITION, REVISION, ") +
                                 "FILEID, REFCOUNT, FILESIZE) VALUES ('" + version + "', 0, " + std::to_string(v) +
                                 ", 0, 0, '" + file + "', " + (f % 10 == 0 ? "0" : "1") + ", 0)";
        sqlite3_exec(db, vrow.c_str(), nullptr, nullptr, nullptr);
      }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    auto library = orvane::com::make_object<drav::library::testing::FakeLibrary>();
    ComPtr<ICKBFileManager> files;
    if (FAILED(drav::library::CreateFileManager(files.put()))) state.SkipWithError("No file manager");
    auto versions = orvane::com::make_object<drav::filestore::CCKBFileVersionManager>();
    library->files = files.get();
    library->versions = versions.get();
    lib.environment->add_component(u"PLEnvironment", library.get());
    files->Initialize(lib.environment.get());
    versions->Initialize(lib.environment.get());
    state.ResumeTiming();
    ComPtr<IBSTRArray> report;
    if (FAILED(versions->Cleanup(nullptr, report.put()))) state.SkipWithError("Cleanup failed");
    state.PauseTiming();
    Bstr line;
    if (report) report->GetString(0, line.put());
    removed = std::stod(line.utf8());
    report = nullptr;
    library = nullptr;
    files = nullptr;
    versions = nullptr;
    lib.environment->Shutdown();
    state.ResumeTiming();
  }
  state.counters["versions_removed"] = removed;
}

void repeated(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(drav::bench::repetitions())->ReportAggregatesOnly(true);
}
BENCHMARK(BM_CheckIn)->Apply(repeated)->UseManualTime();
BENCHMARK(BM_CheckInWithLogCopy)->Apply(repeated)->UseManualTime();
BENCHMARK(BM_PlainInsert)->Apply(repeated)->UseManualTime();
BENCHMARK(BM_CheckOut)->Apply(repeated);
BENCHMARK(BM_Cp)->Apply(repeated);
BENCHMARK(BM_Cleanup)->Unit(benchmark::kMillisecond)->Iterations(1);
// Two pairs a repetition, so that ours runs first in one and second in the
// other.
BENCHMARK(BM_CheckInInPairs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Repetitions(drav::bench::repetitions())
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CheckOutInPairs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Repetitions(drav::bench::repetitions())
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  CoInitialize(nullptr);
  drav::bench::initialize_interleaved(argc, argv);
  using drav::bench::median_name;
  const int reps = drav::bench::repetitions();
  const std::string check_in = median_name("BM_CheckIn", 1, reps, "manual_time"),
                    with_copy = median_name("BM_CheckInWithLogCopy", 1, reps, "manual_time"),
                    plain = median_name("BM_PlainInsert", 1, reps, "manual_time"),
                    check_out = median_name("BM_CheckOut", 1, reps, ""), cp = median_name("BM_Cp", 1, reps, ""),
                    in_pairs = median_name("BM_CheckInInPairs", 2, reps, ""),
                    out_pairs = median_name("BM_CheckOutInPairs", 2, reps, "");
  const std::string size = kFileSize == 1LL << 30 ? "1 GiB" : std::to_string(kFileSize >> 20) + " MiB";
  const std::string l1 = "check-in of " + size + " / prepared INSERT of 10 MiB BLOBs (medians)",
                    l3 = "check-out of " + size + " / cp (medians)";
  drav::bench::RatioReporter reporter({
      {check_in.c_str(), plain.c_str(), l1.c_str(), 1.43},
      {with_copy.c_str(), plain.c_str(), "check-in and copy of the log / the same INSERT (medians)", 1.43},
      {check_out.c_str(), cp.c_str(), l3.c_str(), 1.43},
      {in_pairs.c_str(), nullptr, "check-in until closed / INSERT until closed, in pairs (medians)", 1.43},
      {out_pairs.c_str(), nullptr, "check-out / cp, in pairs (medians)", 1.43},
  });
  drav::bench::print_load("before");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  drav::bench::print_load("after");
  benchmark::Shutdown();
  fs::remove_all(folder());
  return reporter.status();
}
