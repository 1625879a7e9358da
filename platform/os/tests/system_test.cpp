// Folders from the environment, environment variables, user and computer
// names with their overrides.
#include "orvane/os/system.h"

#include <pwd.h>
#include <unistd.h>

#include "test_support.h"

using namespace orvane::os;
using orvane::os::testing::ScopedEnv;

namespace {

TEST(System, AppDataFolderRule) {
  ScopedEnv home("HOME", "/home/someone");
  {
    ScopedEnv a("APPDATA", "/x/appdata/"), x("XDG_CONFIG_HOME", "/x/config");
    EXPECT_EQ(app_data_folder(), "/x/appdata");
  }
  {
    ScopedEnv a("APPDATA", ""), x("XDG_CONFIG_HOME", "/x/config");
    EXPECT_EQ(app_data_folder(), "/x/config");
  }
  {
    ScopedEnv a("APPDATA", std::nullopt), x("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(app_data_folder(), "/home/someone/.config");
    set_app_data_folder_override("/forced");
    EXPECT_EQ(app_data_folder(), "/forced");
    set_app_data_folder_override(std::nullopt);
    EXPECT_EQ(app_data_folder(), "/home/someone/.config");
  }
}

TEST(System, TempFolderRule) {
  struct Case {
    std::optional<std::string> temp, tmp, tmpdir;
    std::string expected;
  } cases[] = {
      {"/t1", "/t2", "/t3", "/t1"},
      {"", "/t2", "/t3", "/t2"},
      {std::nullopt, std::nullopt, "/t3/", "/t3"},
      {std::nullopt, "", std::nullopt, "/tmp"},
  };
  for (auto& c : cases) {
    ScopedEnv a("TEMP", c.temp), b("TMP", c.tmp), d("TMPDIR", c.tmpdir);
    EXPECT_EQ(temp_folder(), c.expected);
  }
  set_temp_folder_override("/forced");
  EXPECT_EQ(temp_folder(), "/forced");
  set_temp_folder_override(std::nullopt);
}

TEST(System, EnvironmentVariables) {
  ScopedEnv keep("DRAV_TEST_VAR", std::nullopt);
  EXPECT_EQ(get_environment_variable("DRAV_TEST_VAR"), std::nullopt);
  EXPECT_EQ(set_environment_variable("DRAV_TEST_VAR", std::string(5000, 'x')), S_OK);
  EXPECT_EQ(get_environment_variable("DRAV_TEST_VAR")->size(), 5000u);
  EXPECT_EQ(set_environment_variable("DRAV_TEST_VAR", ""), S_OK);
  EXPECT_EQ(get_environment_variable("DRAV_TEST_VAR"), "");
  EXPECT_EQ(set_environment_variable("DRAV_TEST_VAR", std::nullopt), S_OK);
  EXPECT_EQ(get_environment_variable("DRAV_TEST_VAR"), std::nullopt);
  EXPECT_EQ(set_environment_variable("A=B", "x"), E_INVALIDARG);
  EXPECT_EQ(set_environment_variable("", "x"), E_INVALIDARG);
}

TEST(System, UserNameComesFromTheAccountNotTheEnvironment) {
  struct passwd* pw = ::getpwuid(::geteuid());
  ASSERT_NE(pw, nullptr);
  ScopedEnv user("USER", "mallory"), logname("LOGNAME", "mallory");
  EXPECT_EQ(user_name(), pw->pw_name);
  set_user_name_override("tester");
  EXPECT_EQ(user_name(), "tester");
  set_user_name_override(std::nullopt);
  EXPECT_EQ(user_name(), pw->pw_name);
}

TEST(System, ComputerName) {
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(computer_name(), host);
  set_computer_name_override("BUILDHOST");
  EXPECT_EQ(computer_name(), "BUILDHOST");
  set_computer_name_override(std::nullopt);
}

}  // namespace
