// Test support for the remote workspaces (library orvane_geodatabase_testing):
// a throw-away database on the tests' PostgreSQL server (scripts/pg-server,
// started by the CTest fixture "postgres"), read and written with plain SQL
// through libpq, so that tests can judge what the remote kind stored
// without going through it.
//
//   if (!pg_server_available()) DRAV_MISSING_TOOL(pg_unavailable_reason());
//   ScratchDatabase db("drav_t");
//   std::u16string file = db.write_connection_file(folder);   // user "drav"
//   ... open `file` with the remote workspace factory ...
//   auto rows = db.query("SELECT count(*) FROM drav.\"CKB_SAMPLE\"");
//
// Every database is made from a template that already holds PostGIS (made
// once per server, under an advisory lock, since test processes run side by
// side), which keeps a fresh database to a fraction of a second. The
// database is dropped, its sessions ended, when the object goes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvane::geodatabase::testing {

// The socket folder of the tests' server: $DRAV_PG_HOST, else the build's.
std::string pg_socket_dir();
// Whether a server listens there, and what a skipped test says otherwise.
bool pg_server_available();
std::string pg_unavailable_reason();

class ScratchDatabase {
 public:
  using Rows = std::vector<std::vector<std::optional<std::string>>>;

  // A fresh database named `prefix` plus the process ID and a counter.
  // Throws std::runtime_error with the server's message on failure.
  explicit ScratchDatabase(const std::string& prefix);
  ~ScratchDatabase();
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;

  const std::string& name() const { return name_; }
  // The superuser of the test server, who owns what the tests create.
  static constexpr const char* kUser = "drav";

  // Writes "<folder>/<file>" through the remote workspace factory (user
  // "drav" unless another role is named, no password: the server trusts
  // its socket) and gives its path.
  std::u16string write_connection_file(const std::u16string& folder, const std::u16string& file = u"library",
                                       const std::string& user = kUser) const;

  // Plain SQL in this database as the superuser; values as the server's
  // text, NULL as nothing, and (when asked for) each column's type OID.
  // Throw std::runtime_error on failure.
  Rows query(const std::string& sql, std::vector<unsigned>* column_types = nullptr) const;
  void exec(const std::string& sql) const;
  // New sessions for a server that was stopped and started again.
  void reconnect();

 private:
  struct Conn;
  std::string name_;
  Conn* admin_ = nullptr;  // to the "postgres" database: creates and drops
  Conn* db_ = nullptr;     // to this database
};

}  // namespace orvane::geodatabase::testing
