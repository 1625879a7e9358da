// The fixture of the tests that need the throw-away PostgreSQL server: a
// fresh database per test, dropped afterwards, a superuser connection to
// it, login roles with passwords, and a temporary folder. Without a running
// server the test ends saying why (drav/testing/required_tool.h).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "drav/testing/required_tool.h"
#include "postgres/connection.h"

namespace pgtest {

namespace pg = orvane::geodatabase::detail::pg;
namespace fs = std::filesystem;

// The socket folder of the test server: DRAV_PG_HOST, else the build's
// fixture folder.
inline std::string socket_dir() {
  if (const char* h = std::getenv("DRAV_PG_HOST"); h && *h) return h;
  return DRAV_PG_TEST_SOCKET;
}

// A fresh database per test on the shared server, dropped afterwards, and a
// temporary folder for connection files.
class PgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = socket_dir();
    if (!fs::exists(fs::path(host_) / ".s.PGSQL.5432"))
      DRAV_MISSING_TOOL("PostgreSQL is not available: no server socket in " << host_
                        << " (scripts/pg-server starts one; install postgresql-15 if it reports no server binaries)");
    std::random_device rd;
    db_ = "drav_t_" + std::to_string(::getpid()) + "_" + std::to_string(rd() % 1000000);
    admin_ = pg::Connection::open({{"host", host_}, {"dbname", "postgres"}, {"user", "drav"}});
    admin_->exec("CREATE DATABASE " + admin_->quote_name(db_));
    db_made_ = true;
    conn_ = open_as("drav");
    dir_ = fs::temp_directory_path() / ("drav-pgtest-" + db_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    conn_.reset();
    if (db_made_) admin_->exec("DROP DATABASE IF EXISTS " + admin_->quote_name(db_) + " WITH (FORCE)");
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  std::unique_ptr<pg::Connection> open_as(const std::string& user) {
    return pg::Connection::open({{"host", host_}, {"dbname", db_}, {"user", user}});
  }
  // A login role with a password, dropped with the test's database.
  std::string make_role(const std::string& password) {
    std::string role = db_ + "_user" + std::to_string(roles_.size());
    // The statement takes no parameters; the password goes in as a literal
    // quoted by the server library.
    char* lit = PQescapeLiteral(admin_->raw(), password.c_str(), password.size());
    std::string sql = "CREATE ROLE " + admin_->quote_name(role) + " LOGIN PASSWORD " + lit;
    PQfreemem(lit);
    admin_->exec(sql);
    roles_.push_back(role);
    return role;
  }

  std::string host_, db_;
  bool db_made_ = false;
  std::unique_ptr<pg::Connection> admin_, conn_;
  fs::path dir_;
  std::vector<std::string> roles_;

 public:
  ~PgTest() override {
    if (admin_)
      for (auto& r : roles_) {
        try {
          admin_->exec("DROP ROLE IF EXISTS " + admin_->quote_name(r));
        } catch (...) {
        }
      }
  }
};

}  // namespace pgtest
