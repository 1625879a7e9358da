// The PostgreSQL connection layer against the tests' throw-away server:
// bound values, quoted and qualified names, the server's clock, editing as
// transactions with savepoints, and connection files that keep passwords
// out of themselves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "pg_fixture.h"
#include "postgres/connection.h"
#include "postgres/connection_file.h"
#include "orvane/com/com.h"
#include "orvane/geodatabase/errors.h"

namespace {

namespace pg = orvane::geodatabase::detail::pg;
using pg::Param;
namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

unsigned file_mode(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

using pgtest::PgTest;

TEST_F(PgTest, ValuesAreBoundNeverPasted) {
  conn_->exec("CREATE TABLE t (id integer, s text)");
  const std::vector<std::string> texts = {"plain", "it's", "'; DROP TABLE t; --", "back\\slash", "$1", "ünïcödé"};
  for (size_t i = 0; i < texts.size(); ++i)
    conn_->exec("INSERT INTO t (id, s) VALUES ($1, $2)", {std::to_string(i), texts[i]});
  conn_->exec("INSERT INTO t (id, s) VALUES ($1, $2)", {"99", std::nullopt});
  auto r = conn_->exec("SELECT s FROM t ORDER BY id");
  ASSERT_EQ(r.rows(), static_cast<int>(texts.size()) + 1);
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(r.text(static_cast<int>(i), 0), texts[i]);
  EXPECT_FALSE(r.value(static_cast<int>(texts.size()), 0).has_value());
  EXPECT_EQ(conn_->exec("DELETE FROM t WHERE s = $1", {"it's"}).affected(), 1);
}

TEST_F(PgTest, RefusedStatementReportsTheServersReason) {
  try {
    conn_->exec("SELECT * FROM no_such_table");
    FAIL() << "a statement on a missing table succeeded";
  } catch (const orvane::com::ComError& e) {
    EXPECT_NE(std::string(e.what()).find("no_such_table"), std::string::npos) << e.what();
  }
  // The connection stays usable after a refused statement.
  EXPECT_EQ(conn_->exec("SELECT 1").text(0, 0), "1");
}

TEST_F(PgTest, OwnersAreSchemasWithQuotedQualifiedNames) {
  const std::string owner = "Team \"A\"";
  const std::string table = "Parcels; x";
  conn_->exec("CREATE SCHEMA " + conn_->quote_name(owner));
  std::string q = conn_->qualified_name(owner, table);
  EXPECT_EQ(q, "\"Team \"\"A\"\"\".\"Parcels; x\"");
  conn_->exec("CREATE TABLE " + q + " (id integer)");
  auto r = conn_->exec("SELECT table_schema, table_name FROM information_schema.tables WHERE table_schema = $1",
                       {owner});
  ASSERT_EQ(r.rows(), 1);
  EXPECT_EQ(r.text(0, 1), table);
  EXPECT_EQ(conn_->qualified_name("", "t"), "\"t\"");
  EXPECT_THROW(conn_->quote_name(""), orvane::com::ComError);
}

TEST_F(PgTest, ServerClockComesFromTheServerAndMovesInsideATransaction) {
  auto now = std::chrono::system_clock::now();
  std::string t = conn_->server_time();
  ASSERT_EQ(t.size(), 26u) << t;  // YYYY-MM-DDTHH:MM:SS.ffffff
  std::tm tm{};
  ASSERT_NE(strptime(t.c_str(), "%Y-%m-%dT%H:%M:%S", &tm), nullptr) << t;
  auto server = std::chrono::system_clock::from_time_t(timegm(&tm));
  EXPECT_LT(std::chrono::abs(server - now), std::chrono::minutes(1));
  conn_->begin();
  std::string a = conn_->server_time();
  usleep(20000);
  std::string b = conn_->server_time();
  conn_->rollback();
  EXPECT_LT(a, b) << "the clock stood still inside a transaction";
}

TEST_F(PgTest, EditingIsATransactionWithSavepoints) {
  conn_->exec("CREATE TABLE t (id integer)");
  auto ids = [&] {
    std::string out;
    auto r = conn_->exec("SELECT id FROM t ORDER BY id");
    for (int i = 0; i < r.rows(); ++i) out += r.text(i, 0) + " ";
    return out;
  };
  conn_->begin();
  EXPECT_TRUE(conn_->in_transaction());
  EXPECT_THROW(conn_->begin(), orvane::com::ComError);
  conn_->exec("INSERT INTO t VALUES (1)");
  conn_->savepoint("op 1");
  conn_->exec("INSERT INTO t VALUES (2)");
  conn_->rollback_to("op 1");
  conn_->savepoint("op 2");
  conn_->exec("INSERT INTO t VALUES (3)");
  conn_->release("op 2");
  // Another session sees nothing before the commit.
  auto other = open_as("drav");
  EXPECT_EQ(other->exec("SELECT count(*) FROM t").text(0, 0), "0");
  conn_->commit();
  EXPECT_FALSE(conn_->in_transaction());
  EXPECT_EQ(ids(), "1 3 ");
  EXPECT_EQ(other->exec("SELECT count(*) FROM t").text(0, 0), "2");

  conn_->begin();
  conn_->exec("INSERT INTO t VALUES (4)");
  conn_->rollback();
  EXPECT_EQ(ids(), "1 3 ");
}

// A savepoint released later is gone before the next statement runs (a
// savepoint of the same name made next is not nested inside it), and a
// COMMIT or ROLLBACK that comes first ends it without the release; a
// COMMIT the server would turn into a rollback fails.
TEST_F(PgTest, ASavepointReleasedLaterIsGoneBeforeTheNextStatement) {
  conn_->exec("CREATE TABLE t (id integer)");
  const struct {
    const char* next;
    std::function<void()> step;
    const char* ids;  // stored once the transaction is over
  } cases[] = {
      {"a statement", [&] { EXPECT_THROW(conn_->exec("ROLLBACK TO SAVEPOINT \"op\""), orvane::com::ComError); }, ""},
      {"a savepoint of the same name",
       [&] {
         conn_->savepoint("op");
         conn_->exec("INSERT INTO t VALUES (2)");
         conn_->rollback_to("op");
         conn_->release("op");
         EXPECT_THROW(conn_->exec("ROLLBACK TO SAVEPOINT \"op\""), orvane::com::ComError);
       },
       ""},
      {"the commit", [&] { conn_->commit(); }, "1 "},
      // The commit of a transaction a refused statement aborted saves nothing.
      {"a refused statement, then the commit",
       [&] {
         EXPECT_THROW(conn_->exec("SELECT 1 / 0"), orvane::com::ComError);
         EXPECT_THROW(conn_->commit(), orvane::com::ComError);
         EXPECT_FALSE(conn_->in_transaction());
       },
       ""},
      {"the rollback", [&] { conn_->rollback(); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.next);
    conn_->exec("DELETE FROM t");
    conn_->begin();
    conn_->savepoint("op");
    conn_->exec("INSERT INTO t VALUES (1)");
    conn_->release_later("op");
    c.step();
    if (conn_->in_transaction()) conn_->rollback();
    std::string ids;
    auto r = conn_->exec("SELECT id FROM t ORDER BY id");
    for (int i = 0; i < r.rows(); ++i) ids += r.text(i, 0) + " ";
    EXPECT_EQ(ids, c.ids);
  }
}

// A write sent without waiting for its answer goes with the next
// statement: both run, in order. Where it fails (here: writing no row, or
// a value the column refuses), the statement it went with fails with its
// reason, the transaction stays aborted and the COMMIT saves nothing; a
// rollback, to a savepoint made before it or whole, undoes it.
TEST_F(PgTest, AWriteSentWithTheNextStatementFailsThatOneAndTheCommit) {
  conn_->exec("CREATE TABLE t (id integer PRIMARY KEY, s text NOT NULL)");
  const std::string write =
      "WITH written AS (UPDATE t SET s = $1 WHERE id = $2 RETURNING 1) SELECT 1 / count(*) FROM written";
  const struct {
    const char* what;
    Param value;
    const char* id;
    std::function<void()> next;
    HRESULT refused;     // what the statement after the write fails with; S_OK where it passes
    const char* stored;  // the texts stored once the transaction is over
  } cases[] = {
      {"then a statement that reads it", "new", "1",
       [&] { EXPECT_EQ(conn_->exec("SELECT s FROM t WHERE id = 1").text(0, 0), "new"); }, S_OK, "new two "},
      {"then a prepared statement", "new", "1",
       [&] { EXPECT_EQ(conn_->exec_prepared("SELECT s FROM t WHERE id = $1", {"1"}).text(0, 0), "new"); }, S_OK,
       "new two "},
      {"then the commit", "new", "1", [] {}, S_OK, "new two "},
      {"a missing row, then a statement", "new", "9", [&] { conn_->exec("SELECT 1"); }, ORV_E_ROW_NOT_FOUND, "old "},
      {"a missing row, then the commit", "new", "9", [] {}, ORV_E_ROW_NOT_FOUND, "old "},
      {"a refused value, then a statement", std::nullopt, "1", [&] { conn_->exec("SELECT 1"); }, ORV_E_VALUE_NULL,
       "old "},
      {"a refused value, then the commit", std::nullopt, "1", [] {}, ORV_E_VALUE_NULL, "old "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    conn_->exec("DELETE FROM t");
    conn_->exec("INSERT INTO t VALUES (1, 'old')");
    conn_->begin();
    conn_->exec("INSERT INTO t VALUES (2, 'two')");
    conn_->exec_prepared_later(write, {c.value, std::string(c.id)}, "no row to store");
    HRESULT hr = S_OK;
    std::string message;
    try {
      c.next();
      conn_->commit();
    } catch (const orvane::com::ComError& e) {
      hr = e.hr();
      message = e.what();
    }
    EXPECT_EQ(hr, c.refused) << message;
    if (hr != S_OK && conn_->in_transaction()) {
      // The statement after the write failed: so does the commit.
      try {
        conn_->commit();
        ADD_FAILURE() << "the commit after a refused write passed";
      } catch (const orvane::com::ComError& e) {
        message = e.what();
      }
    }
    if (hr != S_OK) {
      EXPECT_NE(message.find("nothing"), std::string::npos) << message;
    }
    EXPECT_FALSE(conn_->in_transaction());
    std::string stored;
    auto r = conn_->exec("SELECT s FROM t ORDER BY id");
    for (int i = 0; i < r.rows(); ++i) stored += r.text(i, 0) + " ";
    EXPECT_EQ(stored, c.stored);
  }
  // The rollbacks: whole, and to a savepoint made before the write, which
  // leaves the transaction usable.
  for (bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "a rollback" : "a rollback to a savepoint");
    conn_->exec("DELETE FROM t");
    conn_->exec("INSERT INTO t VALUES (1, 'old')");
    conn_->begin();
    conn_->exec("INSERT INTO t VALUES (2, 'two')");
    conn_->savepoint("op");
    conn_->exec_prepared_later(write, {std::nullopt, std::string("1")}, "no row to store");
    if (whole) {
      conn_->rollback();
    } else {
      conn_->rollback_to("op");
      conn_->release("op");
      conn_->commit();
    }
    std::string stored;
    auto r = conn_->exec("SELECT s FROM t ORDER BY id");
    for (int i = 0; i < r.rows(); ++i) stored += r.text(i, 0) + " ";
    EXPECT_EQ(stored, whole ? "old " : "old two ");
  }
}

TEST_F(PgTest, SchemaLocksAreAdvisoryLocksBetweenSessions) {
  auto other = open_as("drav");
  const std::string table = "\"team\".\"Roads\"";
  // Shared locks side by side; an exclusive one waits for none of them.
  EXPECT_TRUE(conn_->try_lock(table, false));
  EXPECT_TRUE(other->try_lock(table, false));
  EXPECT_FALSE(other->try_lock(table, true));
  other->unlock(table, false);
  EXPECT_FALSE(other->try_lock(table, true));  // conn_ still holds its shared lock
  conn_->unlock(table, false);
  EXPECT_TRUE(other->try_lock(table, true));
  EXPECT_FALSE(conn_->try_lock(table, false));
  EXPECT_TRUE(conn_->try_lock("\"team\".\"Rivers\"", true));  // another name is free
  // Unlocking what is not held is an error, and a session that ends drops its locks.
  EXPECT_THROW(conn_->unlock(table, true), orvane::com::ComError);
  other.reset();
  // The server drops the ended session's locks when its backend has gone,
  // which can be a moment after the client has closed the connection.
  bool taken = false;
  for (int i = 0; i < 100 && !(taken = conn_->try_lock(table, true)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(taken);
}

TEST_F(PgTest, ConnectionFileNeverHoldsThePassword) {
  struct Case {
    const char* what;
    std::string password;
  };
  // Passwords with the password file's separator and escape characters.
  const std::vector<Case> cases = {{"plain", "s3cret-Pass"}, {"separators", "a:b\\c:*"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string role = make_role(c.password);
    admin_->exec("GRANT CONNECT ON DATABASE " + admin_->quote_name(db_) + " TO " + admin_->quote_name(role));
    fs::path file = dir_ / (std::string(c.what) + ".conn");
    pg::write_connection_file(file, {host_, "", db_, role}, c.password);

    std::string text = read_file(file);
    EXPECT_EQ(text.find(c.password), std::string::npos) << text;
    EXPECT_EQ(text.find("password"), std::string::npos) << text;
    EXPECT_EQ(file_mode(file), 0600u);
    fs::path passfile = file.string() + ".pgpass";
    EXPECT_EQ(file_mode(passfile), 0600u);

    auto props = pg::read_connection_file(file);
    EXPECT_EQ(props.server, host_);
    EXPECT_EQ(props.database, db_);
    EXPECT_EQ(props.user, role);
    auto user = pg::Connection::open(pg::connection_keywords(file));
    EXPECT_EQ(user->current_user(), role);

    // Without the password file the server refuses the login, and the
    // message does not carry the password.
    fs::remove(passfile);
    try {
      pg::Connection::open(pg::connection_keywords(file));
      ADD_FAILURE() << "a login without its password succeeded";
    } catch (const orvane::com::ComError& e) {
      EXPECT_EQ(std::string(e.what()).find(c.password), std::string::npos);
    }
  }
}

TEST_F(PgTest, ConnectionFileRefusesWhatWouldChangeItsMeaning) {
  fs::path file = dir_ / "bad.conn";
  const std::vector<pg::ConnectionProperties> bad = {
      {host_, "", "db\nuser=drav", "someone"},  // a line break would add a key
      {host_, "", "", "someone"},               // no database
      {host_, "abc", db_, "someone"},           // ports: no number, out of range, trailing text
      {host_, "0", db_, "someone"},
      {host_, "65536", db_, "someone"},
      {host_, "5432x", db_, "someone"},
      {host_, "-1", db_, "someone"},
  };
  for (const auto& p : bad) EXPECT_THROW(pg::write_connection_file(file, p, std::nullopt), orvane::com::ComError);
  EXPECT_THROW(pg::write_connection_file(file, {host_, "", db_, "u"}, std::string("pw\nx")), orvane::com::ComError);
  EXPECT_FALSE(fs::exists(file));
  // A port in range is kept.
  pg::write_connection_file(dir_ / "port.conn", {host_, "65535", db_, "u"}, std::nullopt);
  EXPECT_EQ(pg::read_connection_file((dir_ / "port.conn").string()).instance, "65535");

  // A password typed into a connection file by hand is not used, and a
  // password is never taken as a connection keyword.
  {
    std::ofstream out(file);
    out << "[drav]\nhost=" << host_ << "\ndbname=" << db_ << "\nuser=drav\npassword=x\n";
  }
  for (auto& [k, v] : pg::connection_keywords(file)) EXPECT_NE(k, "password");
  EXPECT_THROW(pg::Connection::open({{"host", host_}, {"dbname", db_}, {"password", "x"}}), orvane::com::ComError);
  EXPECT_THROW(pg::read_connection_file((dir_ / "missing.conn").string()), orvane::com::ComError);
}

}  // namespace
