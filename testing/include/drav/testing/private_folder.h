// What a test needs to run against a registry and a per-user folder of its
// own: an environment variable set for a scope, and a fresh temporary folder
// that holds the test's registry hive (ORVANE_REGISTRY) and, when asked,
// its application-data folder (APPDATA). Everything is undone at scope end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace drav::testing {

// Sets (or, for nullopt, removes) an environment variable and restores the
// value it had at scope end.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A new folder "<temp>/<prefix>-XXXXXX" with ORVANE_REGISTRY pointing at
// "<dir>/registry.hive" and, with `private_appdata`, APPDATA at
// "<dir>/appdata" (not created). At scope end the variables are restored
// first, then the folder is removed with all it holds. Throws
// std::runtime_error when the folder cannot be made.
class PrivateFolder {
 public:
  explicit PrivateFolder(const std::string& prefix, bool private_appdata = false)
      : dir_(make_folder(prefix)), hive_(dir_ + "/registry.hive"), hive_env_(std::in_place, "ORVANE_REGISTRY", hive_) {
    if (private_appdata) appdata_env_.emplace("APPDATA", dir_ + "/appdata");
  }
  ~PrivateFolder() {
    appdata_env_.reset();
    hive_env_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  // The folder, without a trailing separator.
  const std::string& dir() const { return dir_; }
  const std::string& hive() const { return hive_; }

 private:
  static std::string make_folder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder for " + prefix);
    return pattern;
  }

  std::string dir_, hive_;
  std::optional<ScopedEnv> hive_env_;
  std::optional<ScopedEnv> appdata_env_;
};

}  // namespace drav::testing
