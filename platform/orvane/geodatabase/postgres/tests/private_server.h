// A PostgreSQL server of one test's own (scripts/pg-server in a temporary
// folder), for what the shared test server must not see: a server stopped
// under open sessions, or a cluster without a role the others have. Skips
// the test, saying why, only where the shared fixture skips too (no server
// binaries installed).
#pragma once

#include <drav/testing/required_tool.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "postgres/connection.h"

namespace pgtest {

class PrivateServer : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/drav-pgp-XXXXXX";  // short: socket paths are limited to about a hundred bytes
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    socket_ = dir_ + "/socket";
    if (script("start") != 0 || !std::filesystem::exists(socket_ + "/.s.PGSQL.5432"))
      DRAV_MISSING_TOOL("PostgreSQL is not available: scripts/pg-server could not start a server in " << dir_);
    admin_ = orvane::geodatabase::detail::pg::Connection::open(
        {{"host", socket_}, {"dbname", "postgres"}, {"user", "drav"}});
  }
  void TearDown() override {
    admin_.reset();
    if (!dir_.empty()) stop();
  }
  // Stops the server at once (as a crash would) and removes its folder.
  void stop() {
    EXPECT_EQ(script("stop"), 0);
    dir_.clear();
  }
  int script(const char* verb) {
    std::string command = std::string("'") + DRAV_PG_SERVER_SCRIPT + "' " + verb + " '" + dir_ + "' >/dev/null";
    return std::system(command.c_str());
  }

  std::string dir_, socket_;
  std::unique_ptr<orvane::geodatabase::detail::pg::Connection> admin_;
};

}  // namespace pgtest
