// A connection to a PostgreSQL server through libpq: every statement goes
// out with its values bound as parameters (never pasted into the text),
// names are quoted by the server library, and editing runs as a transaction
// with savepoints inside it. All calls throw com::ComError on failure, with
// the server's message (ORV_E_CONNECTION_LOST, one text, once it has gone).
#pragma once

#include <libpq-fe.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::geodatabase::detail::pg {

// A statement's result: rows of text values (null where the column is NULL).
class Result {
 public:
  explicit Result(PGresult* r) : r_(r, &PQclear) {}
  int rows() const { return PQntuples(r_.get()); }
  int columns() const { return PQnfields(r_.get()); }
  bool is_null(int row, int column) const { return PQgetisnull(r_.get(), row, column) != 0; }
  std::string text(int row, int column) const { return PQgetvalue(r_.get(), row, column); }
  std::optional<std::string> value(int row, int column) const {
    if (is_null(row, column)) return std::nullopt;
    return text(row, column);
  }
  // Rows a statement changed (INSERT, UPDATE, DELETE).
  long affected() const;
  PGresult* get() const { return r_.get(); }

 private:
  std::unique_ptr<PGresult, void (*)(PGresult*)> r_;
};

using Param = std::optional<std::string>;  // nullopt binds NULL

class Connection {
 public:
  // Opens a connection from libpq connection keywords and values (host,
  // port, dbname, user, service, passfile, ...). A password is not taken
  // among them: it comes from the password file libpq reads, or, for this
  // one connection, as `password` (held in memory only, never written or
  // put into a message).
  static std::unique_ptr<Connection> open(const std::vector<std::pair<std::string, std::string>>& keywords,
                                          const std::string* password = nullptr);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs one statement with its parameters bound (text format).
  Result exec(std::string_view sql, const std::vector<Param>& params = {});
  // The same through a statement prepared once per connection and text:
  // for the statements a table runs again and again.
  Result exec_prepared(const std::string& sql, const std::vector<Param>& params);
  // The same inside a savepoint of its own (in an open transaction), sent
  // with the savepoint and its release in one round trip: a refused
  // statement is rolled back alone and the transaction stays usable.
  Result exec_prepared_alone(const std::string& sql, const std::vector<Param>& params);
  // A write in an open transaction whose answer the caller does not wait
  // for: it goes to the server now, and its answer is read with that of
  // the next plain statement (exec, the COMMIT's among them), in one round
  // trip; any other call reads it first. The statement must fail by itself
  // where it cannot do its work: one that divides by zero fails as
  // ORV_E_ROW_NOT_FOUND with `missing`. It has no savepoint of its own: its
  // failure aborts the transaction, so the statement it went with fails
  // with its reason, and so does every later one and the COMMIT, which
  // then rolls back.
  void exec_prepared_later(const std::string& sql, const std::vector<Param>& params, std::string missing);

  // "name" and "owner"."name", quoted by libpq.
  std::string quote_name(std::string_view name) const;
  std::string qualified_name(std::string_view owner, std::string_view name) const;

  // The role the session runs as, and the server's clock (UTC, ISO text).
  std::string current_user();
  std::string server_time();

  // Editing: one transaction, with named savepoints nested inside it.
  void begin();
  void commit();
  void rollback();
  void savepoint(std::string_view name);
  void rollback_to(std::string_view name);
  void release(std::string_view name);
  // Releases a savepoint without a round trip of its own: the release goes
  // to the server just before the next statement, or not at all when that
  // is the transaction's COMMIT or ROLLBACK, which ends every savepoint.
  // Until then the savepoint's writes stand as released: a later savepoint
  // is not nested inside it.
  void release_later(std::string_view name);
  bool in_transaction() const;
  // Rows this transaction locked (a SELECT ... FOR UPDATE), by a key of the
  // caller's; forgotten when the transaction or a savepoint's rollback ends
  // (which may release them).
  void note_row_lock(std::string key);
  bool holds_row_lock(const std::string& key) const;

  // Schema locks as session advisory locks on a name (a table's qualified
  // name): shared ones side by side, an exclusive one alone. They hold
  // until unlocked or until the session ends, so a killed process leaves
  // none behind. try_lock answers false when another session holds a
  // conflicting lock.
  bool try_lock(std::string_view name, bool exclusive);
  void unlock(std::string_view name, bool exclusive);

  PGconn* raw() const { return conn_; }
  // Whether the server has gone (closed the connection or ended the
  // session); every call then fails with ORV_E_CONNECTION_LOST.
  bool lost() const;

 private:
  explicit Connection(PGconn* c) : conn_(c) {}
  Result checked(PGresult* r);
  [[noreturn]] void raise(PGresult* r);
  [[noreturn]] void fail_lost() const;
  // lost(), after reading what the server sent last.
  bool probe_lost();
  const std::string& prepared_name(const std::string& sql);
  // Sends the release owed by release_later, if any.
  void settle();
  // Puts the connection in pipeline mode, or fails as a lost connection or
  // one that cannot send statements together.
  void enter_pipeline();
  // Reads the answer of the write exec_prepared_later sent, after sending
  // in the same pipeline the owed release and `sql` where given (then its
  // answer is returned); raises the first refusal.
  std::optional<Result> with_owed_write(const char* sql, const std::vector<const char*>& values);
  // Reads the owed write's answer alone, if one is owed.
  void read_owed_write();
  void drop_owed_write();
  PGconn* conn_;
  std::string owed_release_;                     // a RELEASE SAVEPOINT statement not sent yet
  std::optional<std::string> owed_write_;        // sent, not read: the message for no row written
  std::set<std::string> row_locks_;              // see note_row_lock
  std::map<std::string, std::string> prepared_;  // statement text -> name
};

}  // namespace orvane::geodatabase::detail::pg
