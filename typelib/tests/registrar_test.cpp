// The registry-script interpreter of libOndrelOLB.so: what a script writes
// and removes, and scripts that must not write anything.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <drav/testing/private_folder.h>
#include <orvane/os/registry.h>

#include "../olb/registrar.h"

namespace fs = std::filesystem;
namespace reg = orvane::os::registry;
using ondrel::olb::run_registry_script;

namespace {

// The test framework builds a new fixture for each test, and with it a new folder_, so keys
// written by one test are not there when the next one counts them.
class Registrar : public ::testing::Test {
 protected:
  // A failed read gives "<missing>", which keeps an absent value apart from an empty one. An empty
  // name reads the key's default value.
  std::string text(const std::string& key, const char* name = "") {
    std::string s;
    return SUCCEEDED(reg::get_string(HKEY_CLASSES_ROOT, key, name, s)) ? s : "<missing>";
  }
  drav::testing::PrivateFolder folder_{"ondrel-rgs"};
};

TEST_F(Registrar, WritesAndRemovesWithReplacements) {
  // A doubled apostrophe inside quotes stands for one, so the first key's value becomes "It's me".
  // Names in percent signs are replaced in key names as well as in values.
  const char* script = R"(HKCR
{
    NoRemove Root
    {
        '%ID%' = s 'It''s %NAME%'
        Plain.Key
        {
            val Count = d '42'
            val Path = s '%PATH%'
            Child = s 'c'
        }
        ForceRemove Whole = s 'w'
    }
})";
  const std::map<std::string, std::string> repl{
      {"ID", "{1}"}, {"NAME", "me"}, {"PATH", "/a/it's {x}/b.so"}};
  ASSERT_EQ(run_registry_script(script, true, repl), S_OK);
  EXPECT_EQ(text("Root\\{1}"), "It's me");
  DWORD n = 0;
  EXPECT_EQ(reg::get_dword(HKEY_CLASSES_ROOT, "Root\\Plain.Key", "Count", n), S_OK);
  EXPECT_EQ(n, 42u);
  EXPECT_EQ(text("Root\\Plain.Key", "Path"), "/a/it's {x}/b.so");  // replacements are not script text
  EXPECT_EQ(text("Root\\Plain.Key\\Child"), "c");
  ASSERT_EQ(reg::set_string(HKEY_CLASSES_ROOT, "Root\\Whole\\Below", "", "x"), S_OK);
  // Both extra keys are absent from the script. Below sits under a ForceRemove key and must go
  // with it; Foreign sits under an unmarked key and must stay.
  ASSERT_EQ(reg::set_string(HKEY_CLASSES_ROOT, "Root\\Plain.Key\\Foreign", "", "theirs"), S_OK);

  ASSERT_EQ(run_registry_script(script, false, repl), S_OK);
  EXPECT_TRUE(reg::key_exists(HKEY_CLASSES_ROOT, "Root"));                 // NoRemove
  EXPECT_FALSE(reg::key_exists(HKEY_CLASSES_ROOT, "Root\\{1}"));
  EXPECT_FALSE(reg::key_exists(HKEY_CLASSES_ROOT, "Root\\Whole"));         // with what is below it
  EXPECT_EQ(text("Root\\Plain.Key\\Foreign"), "theirs");                   // a key of others keeps its parent
  EXPECT_FALSE(reg::value_exists(HKEY_CLASSES_ROOT, "Root\\Plain.Key", "Count"));
  // Removing again finds nothing to remove, which is no failure.
  EXPECT_EQ(run_registry_script(script, false, repl), S_OK);
}

TEST_F(Registrar, MalformedScriptsWriteNothing) {
  // Several entries name a valid Key before the faulty part, so an interpreter that wrote while
  // still parsing would leave Key behind.
  const char* bad[] = {
      "HKCR { Key = s 'unterminated }",
      "HKXX { Key }",
      "HKCR { Key = q 'x' }",
      "HKCR { Key { val = s 'x' } }",
      "HKCR { '%UNKNOWN%' }",
      "HKCR { Key ",
      "HKCR { val X = s 'y' }",
      "HKCR { Key = d 'abc' }",
  };
  for (const char* script : bad) {
    // The replacement map is empty, which is what makes %UNKNOWN% an error.
    EXPECT_EQ(run_registry_script(script, true, {}), E_INVALIDARG) << script;
    std::vector<std::string> keys;
    reg::list_subkeys(HKEY_CLASSES_ROOT, "", keys);
    // Looking after each script, not once at the end, ties a stray key to the script that wrote
    // it.
    EXPECT_TRUE(keys.empty()) << script;
  }
}

}  // namespace
