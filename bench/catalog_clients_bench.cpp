// Clients of one product library on PostgreSQL, as client programs reach it
// (product_library.h): each client a process of its own with the library
// open, storing one new product per Store under the same series. Timed in
// pairs (paired.h): 8 clients storing 10 products each, all at once,
// against 1 client storing the same 80 one after the other; the time runs
// from the moment every client is ready (library open, series found) until
// the last has committed its last Store. The goal is at least 4 times the
// products per second with 8 clients, a time ratio of at most 0.25. The
// processor-time ratio is this process's only (the clients' and the
// server's work is in the wall time).
//
// Before the benchmarks, the statements one Store of one product sends are
// counted from the server's log (every statement logged for the database;
// one client alone on it), where the log is scripts/pg-server's.
//
// The server is the tests' throw-away one: DRAV_PG_HOST names its socket
// folder, else this program starts one (scripts/pg-server) in a temporary
// folder and stops it at the end.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "brief.h"
#include "interleaved.h"
#include "machine_load.h"
#include "paired.h"
#include "product_library.h"
#include "ratio_reporter.h"

extern char** environ;

namespace {

using namespace drav::bench;
namespace fs = std::filesystem;

constexpr int kClients = 8;
constexpr const char* kSeries = "S::TOPO::Se";

int per_client() { return sized(10, 2); }

// ---------------------------------------------------------------- one client

// The client's part, run in a process of its own: open the library, say
// "ready" (r, or f where it cannot), wait for "go", store `count` products
// one per Store, say "done" (d, or f where a Store failed).
int client_main(const std::string& conn, const std::string& tag, int count, int ready, int go, int done) {
  CoInitialize(nullptr);
  char said = 'f';
  {
    OpenLibrary lib(conn);
    ComPtr<IPCatSeries> series = lib.ok() ? lib.entry_as<IPCatSeries>(kSeries) : nullptr;
    said = series ? 'r' : 'f';
    (void)!::write(ready, &said, 1);
    char word = 0;
    if (said == 'r' && ::read(go, &word, 1) == 1) {
      const Bstr empty(u"");
      said = 'd';
      for (int i = 0; i < count && said == 'd'; ++i) {
        ComPtr<IPCatProduct> product;
        if (FAILED(series->CreateProduct(Bstr(tag + "-" + std::to_string(i)), empty, VARIANT_TRUE, empty, empty, empty,
                                         nullptr, nullptr, product.put())) ||
            FAILED(lib.store()))
          said = 'f';
      }
      (void)!::write(done, &said, 1);
    }
    series = nullptr;
  }
  CoUninitialize();
  return said == 'd' ? 0 : 1;
}

// ---------------------------------------------------------------- the server

struct Server {
  std::string host, dir, log;
  bool started = false;
  std::string database = "drav_bench_clients_" + std::to_string(::getpid());
  std::string conn;  // the library's connection file
};

Server& server() {
  static Server s;
  return s;
}

PGconn* connect_to(const std::string& db) {
  PGconn* c = PQconnectdb(("host=" + server().host + " dbname=" + db + " user=drav").c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    std::fprintf(stderr, "catalog_clients_bench: cannot connect: %s", PQerrorMessage(c));
    PQfinish(c);
    return nullptr;
  }
  return c;
}

bool run_sql(const std::string& db, const std::string& sql) {
  PGconn* c = connect_to(db);
  if (!c) return false;
  PGresult* r = PQexec(c, sql.c_str());
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
  if (!ok) std::fprintf(stderr, "catalog_clients_bench: %s: %s", sql.c_str(), PQerrorMessage(c));
  PQclear(r);
  PQfinish(c);
  return ok;
}

// The database, its PostGIS, the library made on it by dravhost, and the
// catalog path down to the series.
bool make_library() {
  Server& s = server();
  if (!run_sql("postgres", "CREATE DATABASE " + s.database) || !run_sql(s.database, "CREATE EXTENSION postgis") ||
      !run_sql("postgres", "DO $$ BEGIN CREATE ROLE \"CKB_USERS\"; EXCEPTION WHEN duplicate_object THEN NULL; END $$"))
    return false;
  s.conn = Components::get().folder() + "/library.conn";
  if (dravhost({"connection", "create", s.conn, "--server", s.host, "--database", s.database, "--user", "drav"}) != 0 ||
      dravhost({"library", "create", s.conn}) != 0) {
    std::fprintf(stderr, "catalog_clients_bench: the library cannot be made (see %s/dravhost.log)\n",
                 Components::get().folder().c_str());
    return false;
  }
  return add_catalog_path(s.conn, {"S", "TOPO", "Se"});
}

// ---------------------------------------------------------------- clients

// `n` client processes, each ready to store `count` products when told.
class Clients {
 public:
  Clients(int n, int count, const std::string& tag) : n_(n) {
    int ready[2], go[2], done[2];
    if (::pipe(ready) || ::pipe(go) || ::pipe(done)) return;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (int i = 0; i < n; ++i) {
      std::vector<std::string> args{self,
                                    "--client",
                                    server().conn,
                                    tag + "-" + std::to_string(i),
                                    std::to_string(count),
                                    std::to_string(ready[1]),
                                    std::to_string(go[0]),
                                    std::to_string(done[1])};
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      pid_t pid = -1;
      if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) == 0) pids_.push_back(pid);
    }
    // Only the clients hold the write ends: a client that dies ends the
    // parent's reads.
    ::close(ready[1]);
    ::close(go[0]);
    ::close(done[1]);
    ready_ = ready[0];
    go_ = go[1];
    done_ = done[0];
    ok_ = static_cast<int>(pids_.size()) == n && all_say(ready_, 'r');
  }
  ~Clients() {
    for (int fd : {ready_, go_, done_})
      if (fd >= 0) ::close(fd);
    for (pid_t pid : pids_) {
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
  }
  bool ok() const { return ok_; }

  // Tells every client to go and waits until each has done; false where one
  // failed.
  bool run() {
    const std::string go(static_cast<std::size_t>(n_), 'g');
    if (::write(go_, go.data(), go.size()) != static_cast<ssize_t>(go.size())) return false;
    return all_say(done_, 'd');
  }

 private:
  bool all_say(int fd, char word) {
    for (int i = 0; i < n_; ++i) {
      char c = 0;
      if (::read(fd, &c, 1) != 1 || c != word) return false;
    }
    return true;
  }

  int n_;
  std::vector<pid_t> pids_;
  int ready_ = -1, go_ = -1, done_ = -1;
  bool ok_ = false;
};

int serial = 0;

void BM_ProductsByClientsInPairs(benchmark::State& state) {
  const int count = per_client();
  PairedTimer timer;
  for (auto _ : state) {
    const std::string tag = "P" + std::to_string(serial++);
    Clients many(kClients, count, tag + "m"), one(1, kClients * count, tag + "o");
    if (!many.ok() || !one.ok()) return state.SkipWithError("a client cannot open the library");
    bool many_ok = false, one_ok = false;
    timer.run([&] { many_ok = many.run(); }, [&] { one_ok = one.run(); });
    if (!many_ok || !one_ok) return state.SkipWithError("a client's Store failed");
  }
  timer.report(state);
  state.SetItemsProcessed(state.iterations() * kClients * count);
}

// The statements that `stores` Stores of one product each send from a new
// client process, from the server's log: the database logs every statement
// while the client, alone on it, stores. -1 where the log cannot be read.
long statements_of(int stores) {
  Server& s = server();
  if (s.log.empty() || !fs::exists(s.log)) return -1;
  if (!run_sql("postgres", "ALTER DATABASE " + s.database + " SET log_statement = 'all'")) return -1;
  long n = -1;
  {
    Clients counted(1, stores, "count" + std::to_string(serial++));
    const auto before = fs::file_size(s.log);
    if (counted.ok() && counted.run()) {
      std::ifstream in(s.log);
      in.seekg(static_cast<std::streamoff>(before));
      n = 0;
      for (std::string line; std::getline(in, line);)
        if (line.find("LOG:  statement: ") != std::string::npos || line.find("LOG:  execute ") != std::string::npos)
          ++n;
    }
  }
  run_sql("postgres", "ALTER DATABASE " + s.database + " RESET log_statement");
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 8 && std::string(argv[1]) == "--client")
    return client_main(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]),
                       std::atoi(argv[7]));
  Server& s = server();
  if (const char* h = std::getenv("DRAV_PG_HOST"); h && *h) {
    s.host = h;
    s.log = (fs::path(h).parent_path() / "server.log").string();  // where scripts/pg-server keeps it
  } else {
    s.dir = (fs::temp_directory_path() / ("drav-pg-clients-" + std::to_string(::getpid()))).string();
    const std::string start = std::string("'") + DRAV_PG_SERVER_SCRIPT + "' start " + s.dir + " >/dev/null";
    if (std::system(start.c_str()) != 0 || !fs::exists(s.dir + "/socket/.s.PGSQL.5432")) {
      std::fprintf(stderr,
                   "catalog_clients_bench: no PostgreSQL server could be started (scripts/bootstrap installs one)\n");
      return 1;
    }
    s.host = s.dir + "/socket";
    s.log = s.dir + "/server.log";
    s.started = true;
  }
  CoInitialize(nullptr);
  int status = 1;
  if (Components::get().ok() && make_library()) {
    initialize_interleaved(argc, argv);
    const int reps = repetitions(), n = pairs(2);
    benchmark::RegisterBenchmark("BM_ProductsByClientsInPairs", BM_ProductsByClientsInPairs)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(n)
        ->Repetitions(reps)
        ->ReportAggregatesOnly(true)
        ->UseRealTime();
    const std::string name = median_name("BM_ProductsByClientsInPairs", n, reps);
    const std::string label = std::to_string(kClients * per_client()) + " products stored by " +
                              std::to_string(kClients) + " clients / by 1 client, time (medians):";
    // A client's first Store reads what a process reads once; the later
    // ones are what a busy client sends.
    if (const long first = statements_of(1), two = statements_of(2); first >= 0 && two >= 0)
      std::printf("statements sent by one Store of one product: %ld (a client's first), %ld (each later)\n", first,
                  two - first);
    RatioReporter reporter({{name.c_str(), nullptr, label.c_str(), 0.25}});
    print_load("before");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_load("after");
    benchmark::Shutdown();
    status = reporter.status();
  }
  CoUninitialize();
  run_sql("postgres", "DROP DATABASE IF EXISTS " + s.database + " WITH (FORCE)");
  if (s.started) {
    const std::string stop = std::string("'") + DRAV_PG_SERVER_SCRIPT + "' stop " + s.dir;
    (void)!std::system(stop.c_str());
  }
  return status;
}
