// Folders from the environment, environment variables, user and computer
// names with their overrides.
#include "orvane/os/system.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>

#include "test_support.h"

using namespace orvane::os;
using orvane::os::testing::ScopedEnv;
using orvane::os::testing::TempFolderTest;

namespace {

// Each lookup follows an order of sources: an override set by the program comes first, then
// environment variables or the system's own answer, then a fixed fallback. Tests change the
// environment through ScopedEnv objects, whose braces limit each setting to one case. Overrides
// are shared by the whole process, so every test that sets one clears it with nullopt before it
// ends.
TEST(System, AppDataFolderRule) {
  ScopedEnv home("HOME", "/home/someone");
  {
    // APPDATA wins over XDG_CONFIG_HOME, and its trailing slash is dropped.
    ScopedEnv a("APPDATA", "/x/appdata/"), x("XDG_CONFIG_HOME", "/x/config");
    EXPECT_EQ(app_data_folder(), "/x/appdata");
  }
  {
    // A variable that is set but empty counts as not set.
    ScopedEnv a("APPDATA", ""), x("XDG_CONFIG_HOME", "/x/config");
    EXPECT_EQ(app_data_folder(), "/x/config");
  }
  {
    ScopedEnv a("APPDATA", std::nullopt), x("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(app_data_folder(), "/home/someone/.config");
    // The override outranks the environment, and clearing it brings the HOME rule back.
    set_app_data_folder_override("/forced");
    EXPECT_EQ(app_data_folder(), "/forced");
    set_app_data_folder_override(std::nullopt);
    EXPECT_EQ(app_data_folder(), "/home/someone/.config");
  }
}

TEST(System, TempFolderRule) {
  // The order is TEMP, TMP, TMPDIR and last /tmp. An empty value is skipped like a missing one,
  // and the trailing slash of /t3/ goes.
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
  // Starts the test without the variable and puts the earlier state back at the end, whatever the
  // calls below do to it.
  ScopedEnv keep("DRAV_TEST_VAR", std::nullopt);
  EXPECT_EQ(get_environment_variable("DRAV_TEST_VAR"), std::nullopt);
  // Long enough to show that the value is not cut to a small fixed buffer.
  EXPECT_EQ(set_environment_variable("DRAV_TEST_VAR", std::string(5000, 'x')), S_OK);
  EXPECT_EQ(get_environment_variable("DRAV_TEST_VAR")->size(), 5000u);
  // An empty value still exists and reads back as empty; only nullopt removes the variable.
  EXPECT_EQ(set_environment_variable("DRAV_TEST_VAR", ""), S_OK);
  EXPECT_EQ(get_environment_variable("DRAV_TEST_VAR"), "");
  EXPECT_EQ(set_environment_variable("DRAV_TEST_VAR", std::nullopt), S_OK);
  EXPECT_EQ(get_environment_variable("DRAV_TEST_VAR"), std::nullopt);
  // A name with an equals sign could not be told from its value in the environment, and an empty
  // name is refused too.
  EXPECT_EQ(set_environment_variable("A=B", "x"), E_INVALIDARG);
  EXPECT_EQ(set_environment_variable("", "x"), E_INVALIDARG);
}

TEST(System, UserNameComesFromTheAccountNotTheEnvironment) {
  // The effective user decides, so changing USER or LOGNAME cannot change the answer.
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
  // One byte less than the zeroed buffer is offered, so the name stays terminated even if it fills
  // the space.
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(computer_name(), host);
  set_computer_name_override("BUILDHOST");
  EXPECT_EQ(computer_name(), "BUILDHOST");
  set_computer_name_override(std::nullopt);
}

// A program is the first executable file of its name in the folders of
// PATH: empty entries and a file that may not be run are passed over.
TEST_F(TempFolderTest, FindProgramTakesTheFirstExecutableOnThePath) {
  namespace fs = std::filesystem;
  // Makes a folder with a small script called tool and gives it the permissions under test. The
  // folder has to exist before the file is written.
  auto program = [&](const std::string& folder, fs::perms perms) {
    fs::create_directories(dir_ + "/" + folder);
    write_file(dir_ + "/" + folder + "/tool", "#!/bin/sh\n");
    fs::permissions(dir_ + "/" + folder + "/tool", perms);
  };
  program("plain", fs::perms::owner_read | fs::perms::owner_write);
  program("first", fs::perms::owner_all);
  program("second", fs::perms::owner_all);
  {
    // The leading colons make two empty entries. After them come a tool without the execute bit
    // and a folder that does not exist, so the answer has to be the third folder named, and second
    // is never reached.
    ScopedEnv path("PATH", "::" + dir_ + "/plain:" + dir_ + "/missing:" + dir_ + "/first:" + dir_ + "/second");
    EXPECT_EQ(find_program("tool"), dir_ + "/first/tool");
    EXPECT_EQ(find_program("absent"), "");
  }
  {
    ScopedEnv path("PATH", std::nullopt);
    // Without PATH the search still finds sh, so it falls back on some default folders.
    EXPECT_NE(find_program("sh"), "");
  }
}

}  // namespace
