// Profile (INI) files read with the Windows rules: names without regard to
// case, defaults, buffer truncation, section and key lists, numbers.
#include "orvane/os/profile.h"

#include <cstring>

#include "test_support.h"

using namespace orvane::os;

namespace {

// Each test reads one install file, written afresh by SetUp, through the Win32-style calls or the
// UTF-8 helpers. The file mixes line endings, blanks, quotes and a repeated section, so that one
// text serves the tests for values, truncation, lists and numbers. The read helper hands back the
// raw buffer, terminators and untouched filler included, so that tests can check exactly what was
// written into it.
class Profile : public orvane::os::testing::TempFolderTest {
 protected:
  void SetUp() override {
    // The base part runs first because the lines below build on dir_.
    TempFolderTest::SetUp();
    ::mkdir((dir_ + "/Bin").c_str(), 0755);
    file_ = dir_ + "/Bin/PropertyManagerInstall.txt";
    write_file(file_,
               "; the install file\n"
               "[DRAV]\n"
               "  RELEASEVERSION = 10.0  \n"
               "SchemaVersion=5\n"
               "Quoted=\"  padded  \"\n"
               "Negative=-3\n"
               "Words=12 apples\n"
               "Text=abc\n"
               "[NullImportList]\r\n"
               "Count=2\r\n"
               "Item1=a.xml\r\n"
               "[drav]\n"
               "Hidden=1\n");
    // Each byte becomes one UTF-16 unit, which is right for an ASCII path.
    wfile_ = std::u16string(file_.begin(), file_.end());
  }

  // The buffer starts full of '#' so that units the call leaves alone stay visible. It has four
  // units more than the size passed on, and only the first size units are returned; n receives the
  // call's own count.
  std::u16string read(const char16_t* section, const char16_t* key, const char16_t* def, DWORD size, DWORD& n) {
    std::u16string buf(size + 4, u'#');
    n = GetPrivateProfileStringW(section, key, def, buf.data(), size, wfile_.c_str());
    return buf.substr(0, size);
  }

  std::string file_;
  std::u16string wfile_;
};

TEST_F(Profile, ValuesAndDefaults) {
  struct Case {
    const char16_t* section;
    const char16_t* key;
    const char16_t* def;
    std::u16string expected;
  } cases[] = {
      {u"DRAV", u"RELEASEVERSION", u"", u"10.0"},          // blanks around the value go
      {u"drav", u"releaseversion", u"", u"10.0"},          // names without regard to case
      {u"DRAV", u"Quoted", u"", u"  padded  "},            // one pair of quotes goes
      {u"DRAV", u"Missing", u"fallback  ", u"fallback"},   // the default loses trailing blanks
      {u"DRAV", u"Missing", nullptr, u""},
      {u"DRAV", u"Hidden", u"none", u"none"},              // only the first [DRAV] counts
      {u"Nowhere", u"Count", u"d", u"d"},
  };
  for (auto& c : cases) {
    DWORD n = 0;
    std::u16string got = read(c.section, c.key, c.def, 64, n);
    // Going through c_str() cuts the text at its first terminator and drops the filler. The count
    // n leaves the terminator out.
    EXPECT_EQ(std::u16string(got.c_str()), c.expected);
    EXPECT_EQ(n, c.expected.size());
  }
  // A missing file gives the default.
  char16_t buf[16];
  EXPECT_EQ(GetPrivateProfileStringW(u"DRAV", u"RELEASEVERSION", u"none", buf, 16, u"/nonexistent/x.ini"), 4u);
  EXPECT_EQ(std::u16string(buf), u"none");
  // Backslashes in the path work as separators.
  std::string windows_style = dir_ + "\\Bin\\PropertyManagerInstall.txt";
  EXPECT_EQ(read_profile_string(windows_style, "NullImportList", "Item1"), "a.xml");
  // A missing key gives no value at all, unlike an empty text.
  EXPECT_EQ(read_profile_string(file_, "NullImportList", "Item2"), std::nullopt);
}

TEST_F(Profile, TruncationFollowsWindows) {
  DWORD n = 0;
  std::u16string got = read(u"DRAV", u"RELEASEVERSION", u"", 4, n);
  EXPECT_EQ(n, 3u);  // nSize - 1 characters and the terminator
  // The length is given because the text contains a terminator, which would otherwise end it
  // early.
  EXPECT_EQ(got, std::u16string(u"10.\0", 4));
  // "10.0" needs four characters and a terminator, so five is the smallest size that holds it
  // whole.
  got = read(u"DRAV", u"RELEASEVERSION", u"", 5, n);
  EXPECT_EQ(n, 4u);
  // With room for one unit only the terminator is written.
  got = read(u"DRAV", u"RELEASEVERSION", u"", 1, n);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(got[0], u'\0');
}

TEST_F(Profile, SectionAndKeyLists) {
  DWORD n = 0;
  std::u16string got = read(nullptr, nullptr, nullptr, 64, n);
  std::u16string all(u"DRAV\0NullImportList\0\0", 21);
  // DRAV and its terminator take 5 units and NullImportList with its own takes 15, which makes 20;
  // the closing terminator is the 21st and is not counted. The second [drav] is not listed.
  EXPECT_EQ(n, 20u);
  EXPECT_EQ(got.substr(0, 21), all);
  // Cut short: the last name is truncated, two terminators, nSize - 2.
  got = read(nullptr, nullptr, nullptr, 10, n);
  // Four letters, a terminator and "Nul" make 8, and two terminators fill the buffer of 10.
  EXPECT_EQ(n, 8u);
  EXPECT_EQ(got, std::u16string(u"DRAV\0Nul\0\0", 10));
  got = read(u"nullimportlist", nullptr, nullptr, 64, n);
  EXPECT_EQ(got.substr(0, n + 1), std::u16string(u"Count\0Item1\0\0", 13));
  // Six keys stand under the first [DRAV]; Hidden, under the repeated one, is not among them.
  EXPECT_EQ(profile_keys(file_, "DRAV").size(), 6u);
}

TEST_F(Profile, Numbers) {
  // The default serves only for a missing key. Text that is no number gives 0, a negative number
  // gives 0, and "12 apples" gives the leading 12.
  struct Case {
    const char16_t* key;
    INT def;
    UINT expected;
  } cases[] = {{u"SchemaVersion", 4, 5}, {u"Missing", 4, 4}, {u"Text", 4, 0}, {u"Negative", 4, 0}, {u"Words", 4, 12}};
  for (auto& c : cases) EXPECT_EQ(GetPrivateProfileIntW(u"DRAV", c.key, c.def, wfile_.c_str()), c.expected);
}

TEST_F(Profile, Utf16FileWithBom) {
  std::u16string text = u"[S]\r\nName=\u00e9t\u00e9\r\n";
  // The byte order mark FF FE announces little-endian units; the text is appended in the machine's
  // own order, which has to match.
  std::string bytes("\xFF\xFE", 2);
  bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  write_file(dir_ + "/u16.ini", bytes);
  // The UTF-8 helper returns each U+00E9 as the two bytes C3 A9.
  EXPECT_EQ(read_profile_string(dir_ + "/u16.ini", "s", "name"), "\xC3\xA9t\xC3\xA9");
}

}  // namespace
