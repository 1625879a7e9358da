// Test support of the information database and its users: every test gets
// its own application-data folder, registry hive and install tree, and
// helpers to look at the database with the sqlite3 command-line tool and
// at the fallback log.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "drav/core/StaticDRAVInfoDatabase.h"
#include "drav/testing/private_folder.h"
#include "orvane/com/ptr.h"
#include "orvane/os/registry.h"

namespace drav::core::testing {

using drav::testing::ScopedEnv;

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// UTF-16LE bytes (no byte-order mark) as UTF-8.
inline std::string utf16le_to_utf8(const std::string& bytes) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  return orvane::com::to_utf8(units);
}

// Runs `body` in a child process (a second process of the same user) and
// returns its exit status; the child ends with 0 when the body returns true.
inline int in_child_process(const std::function<bool()>& body) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    bool ok = false;
    try {
      ok = body();
    } catch (...) {
    }
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// A private APPDATA, hive and install tree; the database and every
// reference to it are gone when the test ends.
class InfoDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace("drav-core", true);
    dir_ = folder_->dir();
    install_ = dir_ + "/install/";
    std::filesystem::create_directories(install_ + "Bin");
    ASSERT_EQ(S_OK, orvane::os::registry::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir", install_));
    set_install_file("9.2", std::nullopt);
  }

  void TearDown() override {
    while (held_ > 0) release();
    folder_.reset();
  }

  // Writes Bin/PropertyManagerInstall.txt; nullopt leaves a key out.
  void set_install_file(std::optional<std::string> release, std::optional<std::string> schema) {
    std::string text = "[DRAV]\r\n";
    if (release) text += "RELEASEVERSION=" + *release + "\r\n";
    if (schema) text += "SchemaVersion=" + *schema + "\r\n";
    write_file(install_ + "Bin/PropertyManagerInstall.txt", text);
  }

  StaticDRAVInfoDatabase* attach(bool* created = nullptr) {
    ++held_;
    return StaticDRAVInfoDatabase::GetInstance(created);
  }
  bool release() {
    --held_;
    return StaticDRAVInfoDatabase::ReleaseInstance();
  }

  std::string db_path() const { return dir_ + "/appdata/HALVEX/DRAV/DRAVInfo.mdb"; }
  std::string log_path() const { return dir_ + "/appdata/HALVEX/DRAV/DRAVInfo.log"; }
  std::string log_text() const { return utf16le_to_utf8(read_file(log_path())); }

  // The output of the sqlite3 tool for one command or query on the database.
  std::string sqlite_cli(const std::string& command) const {
    std::string script = dir_ + "/cli.sql";
    write_file(script, command + "\n");
    std::string cmd = "sqlite3 -batch '" + db_path() + "' < '" + script + "' 2>&1";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
      char buf[4096];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }

  std::string dir_, install_;
  int held_ = 0;
  std::optional<drav::testing::PrivateFolder> folder_;
};

}  // namespace drav::core::testing
