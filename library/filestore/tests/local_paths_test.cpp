// Names that become paths: only plain file names inside the folder.
#include <gtest/gtest.h>

#include "drav/filestore/local_paths.h"

namespace drav::filestore {
namespace {

// Runs names through is_plain_file_name and build_local_path together, so the check and the path
// builder can't drift apart: a name the first rejects must make the second return E_INVALIDARG.
TEST(LocalPaths, NamesThatWouldLeaveTheFolderAreRefused) {
  struct Case {
    std::u16string name;
    bool plain;
  };
  // Backslashes and drive prefixes count as leaving the folder too. The name with an embedded null
  // passes its length, 3, because the literal alone would end at "a".
  const Case cases[] = {
      {u"plan.mdb", true},       {u"a b..c", true},     {u".hidden", true},      {u"", false},
      {u".", false},             {u"..", false},        {u"../up", false},       {u"sub/inner", false},
      {u"/etc/passwd", false},   {u"a\\b", false},      {u"..\\up", false},      {u"C:plan", false},
      {std::u16string(u"a\0b", 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    EXPECT_EQ(is_plain_file_name(c.name), c.plain);
    std::string path;
    EXPECT_EQ(build_local_path(u"/tmp/out", c.name, path), c.plain ? S_OK : E_INVALIDARG);
  }
}

TEST(LocalPaths, OneSeparatorBetweenFolderAndName) {
  std::string path;
  ASSERT_EQ(build_local_path(u"/tmp/out", u"f.txt", path), S_OK);
  EXPECT_EQ(path, "/tmp/out/f.txt");
  ASSERT_EQ(build_local_path(u"/tmp/out/", u"f.txt", path), S_OK);
  EXPECT_EQ(path, "/tmp/out/f.txt");
  // Library folders are written with backslashes.
  ASSERT_EQ(build_local_path(u"/tmp/store\\{1}\\", u"f.txt", path), S_OK);
  // The trailing backslash already serves as the separator, so no second slash appears before the
  // name.
  EXPECT_EQ(path, "/tmp/store/{1}/f.txt");
  EXPECT_EQ(build_local_path(u"", u"f.txt", path), E_INVALIDARG);
}

}  // namespace
}  // namespace drav::filestore
