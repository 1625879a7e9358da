// Test helpers of the OS services: a private temporary folder and registry
// hive per test, and scoped environment variables.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "drav/testing/private_folder.h"

namespace orvane::os::testing {

using drav::testing::ScopedEnv;

// A fresh folder for the test and a hive file inside it.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace("drav-os");
    dir_ = folder_->dir();
    hive_ = folder_->hive();
  }
  void TearDown() override { folder_.reset(); }

  static std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }

  std::string dir_, hive_;
  std::optional<drav::testing::PrivateFolder> folder_;
};

}  // namespace orvane::os::testing
