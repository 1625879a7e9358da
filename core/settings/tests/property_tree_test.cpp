// The settings tree below the COM classes (path splitting, folder walks,
// deletion of subtrees, names and paths of properties) and its text
// conversions (dates, Base64).
#include "settings_test_support.h"
#include "settings_text.h"

namespace drav::core::testing {
namespace {

// Gives each case a tree attached to the information database. The base setup runs first and its
// teardown last, so the tree exists only while the folders do.
class PropertyTreeTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    tree_.emplace();
    ASSERT_HR(S_OK, tree_->AttachInfoDatabase());
  }
  void TearDown() override {
    tree_.reset();  // detached before the folders go
    SettingsTest::TearDown();
  }
  // Optional so that TearDown can destroy the tree at a chosen moment; as a plain member it would
  // outlive the base teardown.
  std::optional<PropertyTree> tree_;
};

// The path is cut at its first backslash, which belongs to neither part. A lone backslash is
// accepted and gives two empty parts, while an empty path or a leading backslash before a name is
// refused.
TEST(PropertyTreePaths, SplitFolderPath) {
  struct Case {
    std::u16string path;
    HRESULT hr;
    std::u16string first, rest;
  };
  const Case cases[] = {
      {u"A\\B\\C", S_OK, u"A", u"B\\C"}, {u"A\\", S_OK, u"A", u""},  {u"\\", S_OK, u"", u""},
      {u"A", S_OK, u"A", u""},           {u"", E_INVALIDARG, u"", u""}, {u"\\A", E_INVALIDARG, u"", u""},
  };
  for (const Case& c : cases) {
    // Preset to "x" so that an output left unwritten cannot pass for an empty one.
    std::u16string first = u"x", rest = u"x";
    EXPECT_HR(c.hr, PropertyTree::SplitFolderPath(c.path, &first, &rest)) << orvane::com::to_utf8(c.path);
    if (SUCCEEDED(c.hr)) {
      EXPECT_EQ(first, c.first);
      EXPECT_EQ(rest, c.rest);
    }
  }
}

TEST_F(PropertyTreeTest, FoldersAndTheRoot) {
  ULONG id = 0;
  // The root is there as soon as the database is attached, with ID 1 and no parent.
  EXPECT_HR(S_OK, tree_->FindFolder(u"_ROOT_", 0, &id));
  EXPECT_EQ(id, 1u);
  Bstr name;
  EXPECT_TRUE(tree_->GetFolderName(1, name.put()));
  EXPECT_EQ(name.utf8(), "_ROOT_");
  EXPECT_EQ(tree_->GetParentFolderID(1), kNoID);

  ULONG b = 0;
  // Creates the missing parent "A" along with "B". Adding the same path again gives S_FALSE and
  // still returns the existing ID.
  EXPECT_HR(S_OK, tree_->AddFolder(u"_ROOT_\\A\\B", &b));
  EXPECT_HR(S_FALSE, tree_->AddFolder(u"_ROOT_\\A\\B", &id));
  EXPECT_EQ(id, b);
  EXPECT_HR(S_OK, tree_->FindFolder(u"_ROOT_\\a\\b", 0, &id));  // lookups ignore case
  EXPECT_EQ(id, b);
  // Once "A" is taken off, the remainder starts with a backslash, the form that SplitFolderPath
  // refuses. The ID is reset on failure, so no earlier result lingers.
  EXPECT_HR(E_INVALIDARG, tree_->FindFolder(u"_ROOT_\\A\\\\B", 0, &id));
  EXPECT_EQ(error_description(), "The Input Folder path does not start with a slash \\");
  EXPECT_EQ(id, kNoID);
  EXPECT_HR(E_INVALIDARG, tree_->FindFolder(u"_ROOT_\\A\\C", 0, &id));
  EXPECT_EQ(id, kNoID);

  // Names and paths of properties.
  EXPECT_HR(S_OK, tree_->SetPropertyAtPath(u"p", u"_ROOT_\\A\\B", Bstr("1"), u"System.Long"));
  EXPECT_HR(S_OK, tree_->SetPropertyAtPath(u"R", u"_ROOT_", Bstr("1"), u"System.Long"));
  ULONG p = 0, r = 0;
  EXPECT_HR(S_OK, tree_->GetPropertyID(u"P", b, &p));
  EXPECT_HR(S_OK, tree_->GetPropertyID(u"r", 1, &r));
  Bstr path;
  // The name given as "p" reads back as "P". The path leaves out "_ROOT_", so a property directly
  // in the root has an empty path.
  EXPECT_HR(S_OK, tree_->GetPropertyNameAndPath(p, name.put(), path.put()));
  EXPECT_EQ(name.utf8(), "P");
  EXPECT_EQ(path.utf8(), "\\A\\B");
  EXPECT_HR(S_OK, tree_->GetPropertyNameAndPath(r, nullptr, path.put()));
  EXPECT_EQ(path.utf8(), "");
  EXPECT_HR(E_INVALIDARG, tree_->GetPropertyNameAndPath(kNoID, name.put(), path.put()));

  // Setting an existing property keeps its type.
  EXPECT_HR(S_OK, tree_->SetProperty(u"P", b, Bstr("text"), u"System.String"));
  Bstr type, value;
  EXPECT_HR(S_OK, tree_->GetPropertyRecord(p, b, nullptr, value.put(), nullptr, type.put()));
  EXPECT_EQ(type.utf8(), "System.Long");
  EXPECT_EQ(value.utf8(), "text");
  EXPECT_HR(E_INVALIDARG, tree_->SetPropertyAtPath(u"P", u"_ROOT_\\A", nullptr, u"System.String"));

  // Deleting a folder takes its subtree and its properties.
  ULONG a = 0;
  EXPECT_HR(S_OK, tree_->FindFolder(u"_ROOT_\\A", 0, &a));
  EXPECT_HR(S_OK, tree_->DeleteFolder(a));
  // Reads the tables directly, so rows orphaned by the deletion would show up. "P" sat one level
  // down, in "B", and must go too.
  EXPECT_EQ(query(u"SELECT PROPERTYNAME FROM PROPERTIES"), std::vector<std::string>{"R"});
  EXPECT_EQ(query(u"SELECT FOLDERNAME FROM PROPERTYFOLDERS"), std::vector<std::string>{"_ROOT_"});
}

TEST(SettingsText, DatesAndBase64) {
  struct DateCase {
    const char16_t* text;
    const char* stored;  // nullptr: refused
  };
  // Slash dates starting with a small number are month first, and 31/12 is refused instead of
  // being swapped. A missing time means midnight, and 9:05 PM becomes 21:05.
  const DateCase dates[] = {
      {u"3/7/2026 9:5:7", "2026-03-07 09:05:07"},  {u"12/31/2026", "2026-12-31 00:00:00"},
      {u"2026/03/07 09:05:07", "2026-03-07 09:05:07"}, {u"2026-03-07T21:05:00", "2026-03-07 21:05:00"},
      {u"3/7/2026 9:05 PM", "2026-03-07 21:05:00"}, {u"31/12/2026", nullptr},
      {u"2/30/2026", nullptr},                      {u"yesterday", nullptr},
      {u"3/7/2026 25:00:00", nullptr},
  };
  for (const DateCase& d : dates) {
    auto st = settings_text::parse_date(d.text);
    if (!d.stored) {
      EXPECT_FALSE(st) << orvane::com::to_utf8(d.text);
      continue;
    }
    ASSERT_TRUE(st) << orvane::com::to_utf8(d.text);
    EXPECT_EQ(orvane::com::to_utf8(settings_text::storage_date(*st)), d.stored);
  }
  EXPECT_EQ(settings_text::output_date(u"2026-03-07 09:05:07"), u"2026/03/07 09:05:07");

  // SYSTEMTIME puts the day of the week before the day: 6 is Saturday and 7 is the date.
  SYSTEMTIME frozen{2026, 3, 6, 7, 9, 5, 7, 0};
  settings_text::set_clock_for_testing(frozen);
  EXPECT_EQ(PropertyTree::GetLocalTimeText(), u"3/7/2026 9:5:7");
  // The set time outlasts the call, so it is cleared here to keep later tests off the frozen
  // clock.
  settings_text::set_clock_for_testing(std::nullopt);

  // "QUJD" gives "ABC", and the two characters left, "RA", carry 12 bits, enough for the one byte
  // "D".
  auto decoded = settings_text::base64_decode("QU\r\nJD RA");  // no padding, blanks and a line break
  ASSERT_TRUE(decoded);
  EXPECT_EQ(std::string(decoded->begin(), decoded->end()), "ABCD");
  // One character carries only six bits, less than a byte, so the input is refused.
  EXPECT_FALSE(settings_text::base64_decode("QUJDR"));  // a single character left over
  // Surplus padding is tolerated and adds no bytes.
  EXPECT_EQ(settings_text::base64_decode("QUJD====")->size(), 3u);
}

}  // namespace
}  // namespace drav::core::testing
