// Path text with both separators, and the file-system helpers.
#include "orvane/os/paths.h"

#include <sys/stat.h>

#include "test_support.h"

using namespace orvane::os;

namespace {

// Path functions work on text alone and accept both slash and backslash, also mixed in one path;
// the first two tests check them without touching the disk. The fixture test then runs the disk
// helpers in a temporary folder, where each step builds on the files left by the one before.
TEST(Paths, TextOperations) {
  // The stem and the extension always join up to the name. Only the last dot counts, so
  // file.tar.gz splits into file.tar and .gz; a leading dot, as in .profile, starts no extension,
  // and neither does a dot in a folder name.
  struct Case {
    const char* path;
    const char* name;
    const char* ext;
    const char* stem;
    const char* parent;
    bool absolute;
  } cases[] = {
      {"/data/file.txt", "file.txt", ".txt", "file", "/data", true},
      {"C:\\data\\file.tar.gz", "file.tar.gz", ".gz", "file.tar", "C:\\data", true},
      {"data\\sub/mixed.xml", "mixed.xml", ".xml", "mixed", "data\\sub", false},
      {"file", "file", "", "file", "", false},
      {"/file", "file", "", "file", "/", true},
      {"dir.old/file", "file", "", "file", "dir.old", false},
      {"dir/.profile", ".profile", "", ".profile", "dir", false},
      {"dir/", "", "", "", "dir", false},
      {"\\\\server\\share", "share", "", "share", "\\\\server", true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(file_name(c.path), c.name);
    EXPECT_EQ(extension(c.path), c.ext);
    EXPECT_EQ(file_name_without_extension(c.path), c.stem);
    EXPECT_EQ(parent_folder(c.path), c.parent);
    EXPECT_EQ(is_absolute(c.path), c.absolute);
  }
  EXPECT_EQ(combine("/data", "a.txt"), "/data/a.txt");
  // A separator already at the end, of either kind, is not doubled.
  EXPECT_EQ(combine("/data/", "a.txt"), "/data/a.txt");
  EXPECT_EQ(combine("C:\\data\\", "a.txt"), "C:\\data\\a.txt");
  EXPECT_EQ(combine("", "a.txt"), "a.txt");
  // An absolute second part replaces the first.
  EXPECT_EQ(combine("/data", "/etc/x"), "/etc/x");
  EXPECT_EQ(native_path("Bin\\x\\y.txt"), "Bin/x/y.txt");
}

TEST(Paths, Wildcards) {
  EXPECT_TRUE(wildcard_match("*.xml", "A.XML"));
  EXPECT_TRUE(wildcard_match("PROD*.xml", "prod10.xml"));
  EXPECT_TRUE(wildcard_match("a?c", "abc"));
  // A question mark takes exactly one character, while a star may take none, as the last line
  // shows.
  EXPECT_FALSE(wildcard_match("a?c", "ac"));
  // The pattern has to cover the whole name, not just a part of it.
  EXPECT_FALSE(wildcard_match("*.xml", "a.xml.bak"));
  EXPECT_TRUE(wildcard_match("*", ""));
}

class FileSystem : public orvane::os::testing::TempFolderTest {};

TEST_F(FileSystem, MakeDirectoriesFindFilesReadOnly) {
  std::string deep = dir_ + "/a/b\\c";
  EXPECT_EQ(make_directories(deep), S_OK);
  EXPECT_TRUE(directory_exists(dir_ + "/a/b/c"));
  // S_FALSE is still a success code; it tells a folder that was already there from one just made.
  EXPECT_EQ(make_directories(deep), S_FALSE);
  write_file(dir_ + "/a/file", "x");
  // A plain file in the way is an error both in the middle of the path and at its end.
  EXPECT_TRUE(FAILED(make_directories(dir_ + "/a/file/sub")));
  EXPECT_TRUE(FAILED(make_directories(dir_ + "/a/file")));

  for (const char* n : {"B.XML", "a.xml", "c.txt", "d.xml.bak"}) write_file(dir_ + "/a/" + n, "x");
  // Matching ignores case but the order does not: B (0x42) sorts before a (0x61). The results are
  // bare names without the folder.
  EXPECT_EQ(find_files(dir_ + "\\a", "*.xml"), (std::vector<std::string>{"B.XML", "a.xml"}));
  EXPECT_TRUE(find_files(dir_ + "/missing", "*").empty());

  // A file that does not exist counts as read-only.
  EXPECT_TRUE(is_read_only(dir_ + "/missing.txt"));
  EXPECT_FALSE(is_read_only(dir_ + "/a/c.txt"));
  ::chmod((dir_ + "/a/c.txt").c_str(), 0444);
  EXPECT_TRUE(is_read_only(dir_ + "/a/c.txt"));
  EXPECT_TRUE(file_exists(dir_ + "/a/c.txt"));
  EXPECT_FALSE(file_exists(dir_ + "/a/none"));
}

}  // namespace
