// Throw-away databases on the tests' PostgreSQL server (see pg_scratch.h).
#include "orvane/geodatabase/pg_scratch.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "orvane/com/com.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/factory.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/system/factory.h"

namespace orvane::geodatabase::testing {
namespace {

// Bump when what the template must hold changes: a server started by an
// older build then makes the new one beside it.
constexpr const char* kTemplate = "drav_template_postgis_1";

}  // namespace

// Owns one libpq connection from construction to destruction and turns failures into
// std::runtime_error. ScratchDatabase holds two: admin_, on the "postgres" database, creates and
// drops the scratch database, and db_ runs the tests' SQL inside it.
struct ScratchDatabase::Conn {
  PGconn* c = nullptr;
  explicit Conn(const std::string& dbname) {
    const std::string host = pg_socket_dir();
    const char* keys[] = {"host", "dbname", "user", "client_encoding", nullptr};
    // Pairs with keys by position, and both arrays must end in nullptr. The entries are borrowed
    // pointers, so host has to be a named variable that outlives the connect call.
    const char* values[] = {host.c_str(), dbname.c_str(), kUser, "UTF8", nullptr};
    c = PQconnectdbParams(keys, values, 0);
    if (PQstatus(c) != CONNECTION_OK) {
      // PQfinish frees the message buffer, so the text is copied first. The destructor does not
      // run when a constructor throws, hence the explicit PQfinish.
      std::string message = PQerrorMessage(c);
      PQfinish(c);
      throw std::runtime_error("cannot connect to the test server: " + message);
    }
    settle();
  }
  // The setting belongs to the session, so it has to be sent again after each reset.
  void settle() const { PQclear(PQexec(c, "SET client_min_messages = warning")); }
  // Keeps the same PGconn but opens a new server session: temporary tables, settings and advisory
  // locks of the old one are gone.
  void reset() const {
    PQreset(c);
    if (PQstatus(c) != CONNECTION_OK)
      throw std::runtime_error("cannot connect again: " + std::string(PQerrorMessage(c)));
    settle();
  }
  ~Conn() { PQfinish(c); }
  // Returns values as text, so an integer 7 arrives as "7"; a command without a result set gives
  // no rows. If types is given, it receives the column type OIDs, and only on success.
  Rows run(const std::string& sql, std::vector<unsigned>* types = nullptr) const {
    PGresult* r = PQexec(c, sql.c_str());
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      std::string message = PQresultErrorMessage(r);
      PQclear(r);
      throw std::runtime_error(sql + ": " + message);
    }
    Rows out;
    if (types) {
      types->clear();
      for (int j = 0; j < PQnfields(r); ++j) types->push_back(PQftype(r, j));
    }
    for (int i = 0; i < PQntuples(r); ++i) {
      std::vector<std::optional<std::string>> row;
      for (int j = 0; j < PQnfields(r); ++j) {
        // PQgetvalue gives an empty string for NULL too, so this test is what keeps NULL (an empty
        // optional) apart from ''.
        if (PQgetisnull(r, i, j)) {
          row.emplace_back();
        } else {
          row.emplace_back(PQgetvalue(r, i, j));
        }
      }
      out.push_back(std::move(row));
    }
    PQclear(r);
    return out;
  }
  // Adds the double quotes and doubles inner ones: a"b becomes "a""b". Case is kept as well.
  std::string quoted(const std::string& name) const {
    char* q = PQescapeIdentifier(c, name.c_str(), name.size());
    std::string out(q);
    PQfreemem(q);
    return out;
  }
};

std::string pg_socket_dir() {
  // A variable that is set but empty counts as unset.
  if (const char* h = std::getenv("DRAV_PG_HOST"); h && *h) return h;
#ifdef DRAV_PG_TEST_SOCKET
  return DRAV_PG_TEST_SOCKET;
#else
  return {};
#endif
}

bool pg_server_available() {
  const std::string dir = pg_socket_dir();
  std::error_code ec;
  // Looks only for the socket file and does not connect. With the error_code overload, a file
  // system error reads as false instead of throwing.
  return !dir.empty() && std::filesystem::exists(std::filesystem::path(dir) / ".s.PGSQL.5432", ec);
}

std::string pg_unavailable_reason() {
  return "PostgreSQL is not available: no server socket in " + pg_socket_dir() +
         " (scripts/pg-server starts one; install postgresql-15 if it reports no server binaries)";
}

ScratchDatabase::ScratchDatabase(const std::string& prefix) {
  static std::atomic<int> counter{0};
  // The process id separates parallel test processes and the counter separates objects within one:
  // prefix "t" in process 812 gives t_812_0, then t_812_1. PostgreSQL cuts names at 63 bytes, so
  // the prefix must leave room for that suffix.
  name_ = prefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  admin_ = new Conn("postgres");
  try {
    // One template per server; test processes that start together wait for
    // the first one to make it. Nobody stays connected to it, or copying it
    // would fail.
    admin_->run("SELECT pg_advisory_lock(hashtext('" + std::string(kTemplate) + "'))");
    // Checked under the lock, so two processes cannot both find the template missing.
    if (admin_->run("SELECT 1 FROM pg_database WHERE datname = '" + std::string(kTemplate) + "'").empty()) {
      admin_->run("CREATE DATABASE " + admin_->quoted(kTemplate));
      {
        Conn t(kTemplate);
        t.run("CREATE EXTENSION IF NOT EXISTS postgis");
      }
    }
    // The copy brings the postgis extension along, so it is not installed per database.
    admin_->run("CREATE DATABASE " + admin_->quoted(name_) + " TEMPLATE " + admin_->quoted(kTemplate));
    admin_->run("SELECT pg_advisory_unlock(hashtext('" + std::string(kTemplate) + "'))");
    db_ = new Conn(name_);
  } catch (...) {
    delete admin_;
    admin_ = nullptr;
    throw;
  }
}

ScratchDatabase::~ScratchDatabase() {
  delete db_;
  if (admin_) {
    try {
      // A session cannot drop the database it is connected to, so admin_ does it after db_ is
      // closed; FORCE ends sessions others still hold there. An exception must not leave a
      // destructor.
      admin_->run("DROP DATABASE IF EXISTS " + admin_->quoted(name_) + " WITH (FORCE)");
    } catch (...) {
    }
    delete admin_;
  }
}

std::u16string ScratchDatabase::write_connection_file(const std::u16string& folder, const std::u16string& file,
                                                      const std::string& user) const {
  using com::Bstr;
  using com::ComPtr;
  ComPtr<IPropertySet> props;
  if (FAILED(system::create_property_set(props.put()))) throw std::runtime_error("no property set");
  auto set = [&](const char16_t* key, const std::string& value) {
    com::Variant v{Bstr(value)};
    props->SetProperty(Bstr(key), *v.get());
  };
  set(u"SERVER", pg_socket_dir());
  set(u"DATABASE", name_);
  set(u"USER", user);
  ComPtr<IWorkspaceFactory> factory;
  ComPtr<IWorkspaceName> written;
  if (FAILED(create_remote_workspace_factory(factory.put())) ||
      FAILED(factory->Create(Bstr(folder), Bstr(file), props.get(), 0, written.put())))
    throw std::runtime_error("cannot write a connection file in " + com::to_utf8(folder));
  Bstr path;
  written->get_PathName(path.put());
  return path.str();
}

ScratchDatabase::Rows ScratchDatabase::query(const std::string& sql, std::vector<unsigned>* column_types) const {
  return db_->run(sql, column_types);
}

void ScratchDatabase::exec(const std::string& sql) const { db_->run(sql); }

// Both objects stay in place, so later query and exec calls use the new sessions. If admin_ fails
// to reconnect, db_ is not tried.
void ScratchDatabase::reconnect() {
  admin_->reset();
  db_->reset();
}

}  // namespace orvane::geodatabase::testing
