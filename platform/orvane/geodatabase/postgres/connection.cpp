#include "connection.h"

#include <cstdlib>
#include <optional>

#include "failure.h"
#include "orvane/geodatabase/errors.h"

namespace orvane::geodatabase::detail::pg {
namespace {

// libpq's messages end in a newline; the error text should not.
std::string trimmed(const char* message) {
  std::string s = message ? message : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// However libpq or the server says it (a closed socket, "terminating
// connection due to administrator command", a send that fails), a session
// whose server has gone fails with one code and one text.
constexpr const char* kLostMessage =
    "The connection to the PostgreSQL server was lost; open the workspace again once the server is back";

// The server's codes for a session it ended: connection exceptions (class
// 08) and its shutdown or crash (57P01 to 57P03).
bool ends_session(const std::string& state) {
  return state.rfind("08", 0) == 0 || state == "57P01" || state == "57P02" || state == "57P03";
}

}  // namespace

long Result::affected() const {
  const char* n = PQcmdTuples(r_.get());
  return n && *n ? std::strtol(n, nullptr, 10) : 0;
}

std::unique_ptr<Connection> Connection::open(const std::vector<std::pair<std::string, std::string>>& keywords,
                                             const std::string* password) {
  std::vector<const char*> keys, values;
  for (const auto& [k, v] : keywords) {
    if (k == "password")
      fail(E_INVALIDARG, "A password is not taken as a connection property; it belongs in the password file");
    keys.push_back(k.c_str());
    values.push_back(v.c_str());
  }
  if (password) {
    keys.push_back("password");
    values.push_back(password->c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  PGconn* c = PQconnectdbParams(keys.data(), values.data(), 0);
  if (!c) throw std::bad_alloc();
  if (PQstatus(c) != CONNECTION_OK) {
    std::string why = trimmed(PQerrorMessage(c));
    PQfinish(c);
    fail(E_FAIL, "Cannot connect to the PostgreSQL server: " + why);
  }
  // The server's notices ("schema ... already exists, skipping") are no
  // business of the caller's terminal.
  PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
  auto out = std::unique_ptr<Connection>(new Connection(c));
  // Dates and times in one form whatever the server's settings.
  out->exec("SET TIME ZONE 'UTC'");
  out->exec("SET DateStyle = 'ISO, YMD'");
  return out;
}

Connection::~Connection() { PQfinish(conn_); }

bool Connection::lost() const { return PQstatus(conn_) != CONNECTION_OK; }

bool Connection::probe_lost() {
  // libpq learns of a closed socket on a write or a read, and reports the
  // failed statement before it marks the connection: reading what is there
  // settles it.
  return lost() || !PQconsumeInput(conn_) || lost();
}

void Connection::fail_lost() const { fail(ORV_E_CONNECTION_LOST, kLostMessage); }

void Connection::settle() {
  if (owed_write_) {
    with_owed_write(nullptr, {});  // the release goes with it
    return;
  }
  if (owed_release_.empty()) return;
  const std::string release = std::move(owed_release_);
  owed_release_.clear();
  checked(PQexec(conn_, release.c_str()));
}

void Connection::read_owed_write() {
  if (owed_write_) with_owed_write(nullptr, {});
}

std::optional<Result> Connection::with_owed_write(const char* sql, const std::vector<const char*>& values) {
  const std::string missing = std::move(*owed_write_);
  owed_write_.reset();
  const std::string release = std::move(owed_release_);
  owed_release_.clear();
  // The owed write opened the pipeline and is its first statement.
  int statements = 1;
  bool sent = true;
  if (!release.empty()) {
    sent = PQsendQueryParams(conn_, release.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    statements += sent ? 1 : 0;
  }
  if (sent && sql) {
    sent = PQsendQueryParams(conn_, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    statements += sent ? 1 : 0;
  }
  const bool synced = PQpipelineSync(conn_);
  // Each statement's results end in a null; after a refusal the server
  // skips the rest up to the sync.
  std::optional<Result> answer, refusal;
  int refused = -1;
  for (int statement = 0; synced && statement < statements; ++statement) {
    while (PGresult* r = PQgetResult(conn_)) {
      Result held(r);
      const ExecStatusType st = PQresultStatus(r);
      if (st == PGRES_FATAL_ERROR) {
        if (!refusal) {
          refusal.emplace(std::move(held));
          refused = statement;
        }
      } else if (sql && sent && statement == statements - 1 && st != PGRES_PIPELINE_ABORTED) {
        answer.emplace(std::move(held));
      }
    }
  }
  while (synced) {
    PGresult* r = PQgetResult(conn_);
    if (!r) break;
    const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
    PQclear(r);
    if (sync) break;
  }
  if (!PQexitPipelineMode(conn_) || !sent || !synced) {
    if (probe_lost()) fail_lost();
  }
  if (PQpipelineStatus(conn_) != PQ_PIPELINE_OFF)
    fail(ORV_E_DATABASE, "The PostgreSQL server left statements sent together unanswered");
  if (!sent || !synced)
    fail(ORV_E_DATABASE, "Cannot send a statement to the PostgreSQL server: " + trimmed(PQerrorMessage(conn_)));
  if (refusal) {
    // The owed write divides by zero where it wrote no row.
    const char* state = PQresultErrorField(refusal->get(), PG_DIAG_SQLSTATE);
    if (refused == 0 && state && std::string_view(state) == "22012" && !lost()) fail(ORV_E_ROW_NOT_FOUND, missing);
    raise(refusal->get());
  }
  if (!sql) return std::nullopt;
  if (!answer) fail(ORV_E_DATABASE, "The PostgreSQL server gave no answer to a statement");
  const ExecStatusType st = PQresultStatus(answer->get());
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) raise(answer->get());
  return answer;
}

namespace {

// The parameters as libpq takes them (a null for NULL); they point into
// `params`, which outlives the call they go with.
std::vector<const char*> bound_values(const std::vector<Param>& params) {
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
  return values;
}

}  // namespace

void Connection::enter_pipeline() {
  if (PQenterPipelineMode(conn_)) return;
  if (lost()) fail_lost();
  fail(ORV_E_DATABASE, "The connection cannot send statements together");
}

Result Connection::exec(std::string_view sql, const std::vector<Param>& params) {
  if (lost()) fail_lost();
  std::string text(sql);
  const std::vector<const char*> values = bound_values(params);
  // An owed write goes with this statement: one round trip for both.
  if (owed_write_) return std::move(*with_owed_write(text.c_str(), values));
  settle();
  return checked(
      PQexecParams(conn_, text.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
}

const std::string& Connection::prepared_name(const std::string& sql) {
  if (lost()) fail_lost();
  read_owed_write();
  auto it = prepared_.find(sql);
  if (it == prepared_.end()) {
    std::string name = "drav_s" + std::to_string(prepared_.size());
    checked(PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr));
    it = prepared_.emplace(sql, name).first;
  }
  return it->second;
}

Result Connection::exec_prepared(const std::string& sql, const std::vector<Param>& params) {
  if (lost()) fail_lost();
  read_owed_write();
  settle();
  const std::string& name = prepared_name(sql);
  const std::vector<const char*> values = bound_values(params);
  return checked(PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                nullptr, 0));
}

Result Connection::exec_prepared_alone(const std::string& sql, const std::vector<Param>& params) {
  if (lost()) fail_lost();
  read_owed_write();
  settle();
  const std::string& name = prepared_name(sql);
  const std::vector<const char*> values = bound_values(params);
  enter_pipeline();
  bool sent = PQsendQueryParams(conn_, "SAVEPOINT drav_write", 0, nullptr, nullptr, nullptr, nullptr, 0) &&
              PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                  nullptr, 0) &&
              PQsendQueryParams(conn_, "RELEASE SAVEPOINT drav_write", 0, nullptr, nullptr, nullptr, nullptr, 0) &&
              PQpipelineSync(conn_);
  // Each statement's results end in a null; the sync's result ends the lot.
  std::optional<Result> answer, refusal;
  for (int statement = 0; sent && statement < 3; ++statement) {
    while (PGresult* r = PQgetResult(conn_)) {
      Result held(r);
      ExecStatusType st = PQresultStatus(r);
      if (st == PGRES_FATAL_ERROR) {
        if (!refusal) refusal.emplace(std::move(held));
      } else if (statement == 1 && st != PGRES_PIPELINE_ABORTED) {
        answer.emplace(std::move(held));
      }
    }
  }
  while (PGresult* r = PQgetResult(conn_)) {
    bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
    PQclear(r);
    if (sync) break;
  }
  if (!PQexitPipelineMode(conn_) || !sent) {
    if (probe_lost()) fail_lost();
  }
  if (PQpipelineStatus(conn_) != PQ_PIPELINE_OFF)
    fail(ORV_E_DATABASE, "The PostgreSQL server left statements sent together unanswered");
  if (!sent)
    fail(ORV_E_DATABASE, "Cannot send a statement to the PostgreSQL server: " + trimmed(PQerrorMessage(conn_)));
  if (refusal) {
    // Everything after the refused statement was skipped: undo it alone.
    exec("ROLLBACK TO SAVEPOINT drav_write");
    exec("RELEASE SAVEPOINT drav_write");
    raise(refusal->get());
  }
  if (!answer) fail(ORV_E_DATABASE, "The PostgreSQL server gave no answer to a statement");
  return std::move(*answer);
}

void Connection::exec_prepared_later(const std::string& sql, const std::vector<Param>& params, std::string missing) {
  if (lost()) fail_lost();
  if (!in_transaction()) fail(E_FAIL, "A write sent with the next statement needs an open transaction");
  read_owed_write();
  settle();
  const std::string& name = prepared_name(sql);
  const std::vector<const char*> values = bound_values(params);
  enter_pipeline();
  if (!PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0)) {
    const std::string why = trimmed(PQerrorMessage(conn_));
    PQexitPipelineMode(conn_);
    if (probe_lost()) fail_lost();
    fail(ORV_E_DATABASE, "Cannot send a statement to the PostgreSQL server: " + why);
  }
  owed_write_ = std::move(missing);
  // Out now, so that the server works on it while the caller goes on.
  if (PQflush(conn_) != 0 && probe_lost()) fail_lost();
}

Result Connection::checked(PGresult* raw) {
  Result r(raw);
  ExecStatusType st = PQresultStatus(r.get());
  if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return r;
  raise(raw);
}

namespace {

// Whether a unique violation is the server's own index of relation or type
// names: another session created a table of that name and committed while
// this one's CREATE waited for it.
bool names_a_relation(PGresult* raw) {
  const char* constraint = raw ? PQresultErrorField(raw, PG_DIAG_CONSTRAINT_NAME) : nullptr;
  if (!constraint) return false;
  const std::string_view name(constraint);
  return name == "pg_type_typname_nsp_index" || name == "pg_class_relname_nsp_index";
}

}  // namespace

void Connection::raise(PGresult* raw) {
  std::string state;
  if (const char* s = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr) state = s;
  if (ends_session(state) || (state.empty() ? probe_lost() : lost())) fail_lost();
  // What the callers can act on: a lock or serialisation conflict with
  // another session, a missing right, a NULL refused.
  HRESULT hr = E_FAIL;
  if (state == "40001" || state == "40P01" || state == "55P03") hr = ORV_E_BUSY;
  else if (state == "42501") hr = E_ACCESSDENIED;
  else if (state == "23502") hr = ORV_E_VALUE_NULL;
  else if (state == "2200H") hr = ORV_E_OID_OVERFLOW;
  else if (state == "42P07" || (state == "23505" && names_a_relation(raw)))
    hr = ORV_E_DATASET_EXISTS;
  const char* message = raw ? PQresultErrorMessage(raw) : nullptr;
  fail(hr,
       "The PostgreSQL server refused a statement: " + trimmed(message && *message ? message : PQerrorMessage(conn_)));
}

std::string Connection::quote_name(std::string_view name) const {
  if (name.empty()) fail(E_INVALIDARG, "A table, owner or savepoint name is empty");
  char* q = PQescapeIdentifier(conn_, name.data(), name.size());
  if (!q)
    fail(E_INVALIDARG, "The name \"" + std::string(name) + "\" cannot be quoted: " + trimmed(PQerrorMessage(conn_)));
  std::string out = q;
  PQfreemem(q);
  return out;
}

std::string Connection::qualified_name(std::string_view owner, std::string_view name) const {
  if (owner.empty()) return quote_name(name);
  return quote_name(owner) + "." + quote_name(name);
}

std::string Connection::current_user() { return exec("SELECT current_user").text(0, 0); }

std::string Connection::server_time() {
  // The statement's own clock, not the transaction's start (now()).
  return exec("SELECT to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.US')").text(0, 0);
}

void Connection::begin() {
  if (in_transaction()) fail(E_FAIL, "An edit transaction is already open on this connection");
  row_locks_.clear();
  exec("BEGIN");
}
// Both end every savepoint of the transaction: an owed release is not sent.
// The server answers the COMMIT of a transaction that a refused statement
// aborted with a rollback: that is a failure here, never a save.
void Connection::commit() {
  owed_release_.clear();
  row_locks_.clear();
  if (!owed_write_ && PQtransactionStatus(conn_) == PQTRANS_INERROR) {
    exec("ROLLBACK");
    fail(E_FAIL, "The transaction was aborted by a refused statement; nothing of it was saved");
  }
  // An owed write goes with the COMMIT; its refusal skips the COMMIT and
  // leaves the transaction aborted, which is rolled back here.
  std::optional<Result> r;
  try {
    r.emplace(exec("COMMIT"));
  } catch (const com::ComError& e) {
    if (lost() || PQtransactionStatus(conn_) != PQTRANS_INERROR) throw;
    exec("ROLLBACK");
    fail(e.hr(), std::string(e.what()) + "; nothing of the transaction was saved");
  }
  if (std::string_view(PQcmdStatus(r->get())) == "ROLLBACK")
    fail(E_FAIL, "The PostgreSQL server rolled the transaction back; nothing of it was saved");
}
// Before a rollback: an owed write's answer is read, its refusal dropped.
// Whatever it wrote is undone by the rollback, since every savepoint of the
// transaction is older than the owed write (any statement after it reads
// its answer).
void Connection::drop_owed_write() {
  if (!owed_write_) return;
  try {
    with_owed_write(nullptr, {});
  } catch (const com::ComError&) {
    if (lost()) throw;
  }
}
void Connection::rollback() {
  owed_release_.clear();
  row_locks_.clear();
  drop_owed_write();
  exec("ROLLBACK");
}
void Connection::savepoint(std::string_view name) { exec("SAVEPOINT " + quote_name(name)); }
// Row locks taken after the savepoint end with the rollback to it.
void Connection::rollback_to(std::string_view name) {
  row_locks_.clear();
  drop_owed_write();
  exec("ROLLBACK TO SAVEPOINT " + quote_name(name));
}
void Connection::release(std::string_view name) { exec("RELEASE SAVEPOINT " + quote_name(name)); }
void Connection::release_later(std::string_view name) {
  settle();
  owed_release_ = "RELEASE SAVEPOINT " + quote_name(name);
}

bool Connection::try_lock(std::string_view name, bool exclusive) {
  const char* sql = exclusive ? "SELECT pg_try_advisory_lock(hashtextextended($1, 0))"
                              : "SELECT pg_try_advisory_lock_shared(hashtextextended($1, 0))";
  return exec(sql, {std::string(name)}).text(0, 0) == "t";
}

void Connection::unlock(std::string_view name, bool exclusive) {
  const char* sql = exclusive ? "SELECT pg_advisory_unlock(hashtextextended($1, 0))"
                              : "SELECT pg_advisory_unlock_shared(hashtextextended($1, 0))";
  if (exec(sql, {std::string(name)}).text(0, 0) != "t")
    fail(E_FAIL, "No schema lock on \"" + std::string(name) + "\" is held by this connection");
}

bool Connection::in_transaction() const { return PQtransactionStatus(conn_) != PQTRANS_IDLE; }

void Connection::note_row_lock(std::string key) { row_locks_.insert(std::move(key)); }
bool Connection::holds_row_lock(const std::string& key) const { return row_locks_.count(key) != 0; }

}  // namespace orvane::geodatabase::detail::pg
