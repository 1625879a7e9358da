// Strings, paths, numbers and streams: the path examples, number lists and
// their bound, SQL cleaning, log file names, streams, units and
// case-insensitive list search.
#include <sys/stat.h>

#include <orvane/os/system.h>

#include "../src/utility_support.h"
#include "drav/testing/fake_workspace.h"
#include "test_env.h"

namespace {

using namespace h13test;

// Fixture for tests that replace the local clock or the app data folder. Both are set through free
// functions and so outlast the test object; TearDown puts them back even when an ASSERT ended the
// test early. The temp folder override is not handled here, so the test that sets it also resets
// it.
class StringsTest : public UtilsTest {
 protected:
  void TearDown() override {
    drav::core::dravutils::set_local_clock_for_testing(std::nullopt);
    orvane::os::set_app_data_folder_override(std::nullopt);
    UtilsTest::TearDown();
  }
  // Adds the numbers one by one in the order given, repeats included, so a test can pass in an
  // unsorted set or one with duplicates.
  static ComPtr<IIntegerSet> set_of(std::initializer_list<LONG> numbers) {
    ComPtr<IIntegerSet> set;
    EXPECT_HR(S_OK, CoCreateInstance(CLSID_IntegerSet, nullptr, CLSCTX_ALL, IID_IIntegerSet, set.put_void()));
    for (LONG n : numbers) set->Add(n);
    return set;
  }
  // Copies the set out by index, so comparing the result with a vector checks the order and the
  // repeats as well as the members.
  static std::vector<LONG> numbers(IIntegerSet* set) {
    std::vector<LONG> out;
    LONG count = 0;
    set->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
      LONG n = 0;
      set->GetAt(i, &n);
      out.push_back(n);
    }
    return out;
  }
};

using Op2 = HRESULT (*)(BSTR, BSTR*);
using Op3 = HRESULT (*)(BSTR, BSTR, BSTR*);

// Runs an operation that must succeed. EXPECT_HR does not stop the test, so after a failure the
// comparison at the caller still runs on whatever out holds.
std::u16string call(Op2 op, const char16_t* a) {
  Bstr out;
  EXPECT_HR(S_OK, op(Bstr(a), out.put()));
  return out.str();
}
// The two strings go to the operation in its own order: anchor before target for relative paths,
// but file name before folder for String_CombineFileNameAndPath.
std::u16string call(Op3 op, const char16_t* a, const char16_t* b) {
  Bstr out;
  EXPECT_HR(S_OK, op(Bstr(a), Bstr(b), out.put()));
  return out.str();
}

TEST_F(StringsTest, PathParts) {
  struct Case {
    Op2 op;
    const char16_t *in, *expected;
  };
  // String_GetPath keeps the closing separator, and a bare file name gives a lone backslash. For
  // the name without extension only the last dot counts, so file.tar.gz gives file.tar. When the
  // only dot lies in a folder name, as in C:\data.old\file, the expected result is empty, while a
  // path with no dot at all gives the whole name.
  const Case cases[] = {
      {CDRAVUtils::String_GetPath, u"C:\\data\\file.txt", u"C:\\data\\"},
      {CDRAVUtils::String_GetPath, u"file.txt", u"\\"},
      {CDRAVUtils::String_GetPath, u"/home/gis/file.txt", u"/home/gis/"},
      {CDRAVUtils::String_GetFileNameWithoutExtension, u"C:\\data\\file.tar.gz", u"file.tar"},
      {CDRAVUtils::String_GetFileNameWithoutExtension, u"C:\\data.old\\file", u""},
      {CDRAVUtils::String_GetFileNameWithoutExtension, u"file", u"file"},
      {CDRAVUtils::String_GetFileNameWithoutExtension, u"/srv/lib/x.zip", u"x"},
  };
  for (const Case& c : cases) EXPECT_EQ(call(c.op, c.in), c.expected) << Bstr(c.in).utf8();
  EXPECT_HR(E_POINTER, CDRAVUtils::String_GetPath(Bstr(u"a"), nullptr));
  EXPECT_HR(E_POINTER, CDRAVUtils::String_GetFileNameWithoutExtension(Bstr(u"a"), nullptr));
}

TEST_F(StringsTest, CombineFileNameAndPath) {
  struct Case {
    const char16_t *file, *folder, *expected;
  };
  // The separator follows the folder's style: /srv/data is joined with a slash, while C:\data and
  // an empty folder get a backslash. A folder that already ends in its separator gets no second
  // one, and an empty file name still leaves the folder with a closing separator.
  const Case cases[] = {
      {u"a.txt", u"C:\\data", u"C:\\data\\a.txt"},
      {u"a.txt", u"C:\\data\\", u"C:\\data\\a.txt"},
      {u"a.txt", u"", u"\\a.txt"},
      {u"a.txt", u"/srv/data", u"/srv/data/a.txt"},
      {u"", u"C:\\data", u"C:\\data\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(call(CDRAVUtils::String_CombineFileNameAndPath, c.file, c.folder), c.expected);
  // A null output is accepted here with S_OK, unlike the operations in PathParts, which answer
  // E_POINTER.
  EXPECT_HR(S_OK, CDRAVUtils::String_CombineFileNameAndPath(Bstr(u"a"), nullptr, nullptr));
}

TEST_F(StringsTest, ReplacePathRoot) {
  struct Case {
    const char16_t *path, *old_root, *new_root;
    const char16_t* expected;  // null: not written
  };
  // Despite the name, the old text may stand anywhere and each occurrence is replaced: removing
  // lib from /a/lib/lib.zip leaves /a//.zip. Letter case counts for the replacement but not for
  // deciding whether to write a result, so X.ZIP searched for .zip comes back as an unchanged
  // copy, while a path without the text in any case leaves the output unwritten.
  const Case cases[] = {
      {u"D:\\lib\\x.zip", u".zip", u".gdb", u"D:\\lib\\x.gdb"},
      {u"D:\\LIB\\X.ZIP", u".zip", u".gdb", u"D:\\LIB\\X.ZIP"},
      {u"D:\\lib\\x.gdb", u"E:\\", u"F:\\", nullptr},
      {u"/a/lib/lib.zip", u"lib", u"", u"/a//.zip"},
  };
  for (const Case& c : cases) {
    // A raw BSTR that starts as null lets the test tell an unwritten output from an empty string,
    // which text() or str() would not make plain.
    BSTR out = nullptr;
    EXPECT_HR(S_OK, CDRAVUtils::String_ReplacePathRoot(Bstr(c.path), Bstr(c.old_root), Bstr(c.new_root), &out));
    if (c.expected)
      EXPECT_EQ(orvane::com::bstr_view(out), c.expected);
    else
      EXPECT_EQ(out, nullptr);
    // SysFreeString accepts null, so the row whose output was not written needs no branch of its
    // own.
    SysFreeString(out);
  }
  BSTR out = nullptr;
  EXPECT_HR(E_INVALIDARG, CDRAVUtils::String_ReplacePathRoot(Bstr(u""), Bstr(u"a"), Bstr(u"b"), &out));
  EXPECT_HR(E_INVALIDARG, CDRAVUtils::String_ReplacePathRoot(Bstr(u"x"), nullptr, Bstr(u"b"), &out));
  EXPECT_HR(E_INVALIDARG, CDRAVUtils::String_ReplacePathRoot(Bstr(u"x"), Bstr(u"a"), nullptr, &out));
  EXPECT_HR(E_POINTER, CDRAVUtils::String_ReplacePathRoot(Bstr(u"x"), Bstr(u"a"), Bstr(u"b"), nullptr));
}

TEST_F(StringsTest, RelativeAndLocalPaths) {
  struct Case {
    Op3 op;
    const char16_t *anchor, *other, *expected;
  };
  const Case cases[] = {
      {CDRAVUtils::String_CalculateRelativePath, u"C:\\a\\b", u"C:\\a\\c\\d", u".\\..\\c\\d\\"},
      {CDRAVUtils::String_CalculateRelativePath, u"C:\\a", u"C:\\a", u".\\"},
      {CDRAVUtils::String_CalculateRelativePath, u"C:\\a", u"D:\\a", u"D:\\a"},
      {CDRAVUtils::String_CalculateRelativePath, u"c:\\a", u"C:\\a", u"C:\\a"},
      {CDRAVUtils::String_CalculateRelativePath, u"\\\\srv\\x", u"\\\\srv\\y", u"\\\\srv\\y"},
      {CDRAVUtils::String_CalculateRelativePath, u"C:\\a\\b\\", u"C:\\x\\", u".\\..\\..\\x\\"},
      {CDRAVUtils::String_CalculateRelativePath, u"/srv/lib/a", u"/srv/local/b", u"./../../local/b/"},
      {CDRAVUtils::String_CalculateLocalPath, u"C:\\a\\b", u".\\..\\c\\d\\", u"C:\\a\\c\\d\\"},
      {CDRAVUtils::String_CalculateLocalPath, u"\\\\srv\\share\\x", u".\\y", u"\\\\srv\\share\\x\\y\\"},
      {CDRAVUtils::String_CalculateLocalPath, u"C:\\a", u"D:\\b", u"D:\\b"},
      {CDRAVUtils::String_CalculateLocalPath, u"C:", u".\\b", u""},
      {CDRAVUtils::String_CalculateLocalPath, u"C:\\a", u".\\..\\..\\..\\b", u"C:\\b\\"},
      {CDRAVUtils::String_CalculateLocalPath, u"Cx\\a", u".\\b", u""},
      {CDRAVUtils::String_CalculateLocalPath, u"/srv/lib/a", u"./../../local/b/", u"/srv/local/b/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(call(c.op, c.anchor, c.other), c.expected) << Bstr(c.anchor).utf8() << " + " << Bstr(c.other).utf8();
}

// The messages tell the checks apart: a null argument is reported as invalid, while a string under
// three characters, such as C: or an empty one, is reported as too small.
TEST_F(StringsTest, RelativePathArguments) {
  Bstr out;
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"Invalid Anchor Directory",
                       CDRAVUtils::String_CalculateRelativePath(nullptr, Bstr(u"C:\\a"), out.put()));
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"Invalid Target Directory",
                       CDRAVUtils::String_CalculateRelativePath(Bstr(u"C:\\a"), nullptr, out.put()));
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"Invalid Anchor Directory: Too Small < 3 characters",
                       CDRAVUtils::String_CalculateRelativePath(Bstr(u"C:"), Bstr(u"C:\\a"), out.put()));
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"Invalid Target Directory: Too Small < 3 characters",
                       CDRAVUtils::String_CalculateRelativePath(Bstr(u"C:\\a"), Bstr(u""), out.put()));
  EXPECT_HR(E_POINTER, CDRAVUtils::String_CalculateRelativePath(Bstr(u"C:\\a"), Bstr(u"C:\\b"), nullptr));
  EXPECT_HR(E_POINTER, CDRAVUtils::String_CalculateLocalPath(Bstr(u"C:\\a"), Bstr(u".\\b"), nullptr));
}

TEST_F(StringsTest, CleanSQLString) {
  Bstr out;
  // Single and double quotes each become one backtick, so the text keeps its length: "a" in double
  // quotes turns into a between two pairs of backticks only if each quote were doubled, which the
  // expected text shows for double quotes.
  ASSERT_HR(S_OK, CDRAVUtils::String_CleanSQLString(Bstr(u"it's \"a\" 'b'"), out.put()));
  EXPECT_EQ(text(out), u"it`s ``a`` `b`");
  ASSERT_HR(S_OK, CDRAVUtils::String_CleanSQLString(nullptr, out.put()));
  EXPECT_EQ(text(out), u"");
}

TEST_F(StringsTest, NumberArrayTexts) {
  struct Case {
    std::initializer_list<LONG> numbers;
    const char16_t* expected;
  };
  // After sorting, a run grows only while the next number is exactly one higher. In 2, 2, 3 the
  // first 2 is therefore written alone and the second starts the run 2-3. The last row ends at the
  // largest LONG, where adding one to look for a successor would overflow.
  const Case cases[] = {
      {{7, 1, 2, 3, 5}, u"1-3, 5, 7"}, {{4, 5}, u"4-5"},
      {{2, 2, 3}, u"2, 2-3"},          {{}, u""},
      {{-2, -1, 0, 9}, u"-2-0, 9"},    {{2147483647, 2147483646}, u"2147483646-2147483647"},
  };
  for (const Case& c : cases) {
    auto set = set_of(c.numbers);
    Bstr out;
    ASSERT_HR(S_OK, CDRAVUtils::String_ParseNumberArray(set.get(), out.put()));
    EXPECT_EQ(text(out), c.expected);
  }
  auto set = set_of({3, 1});
  Bstr out;
  ASSERT_HR(S_OK, CDRAVUtils::String_ParseNumberArray(set.get(), out.put()));
  EXPECT_EQ(numbers(set.get()), (std::vector<LONG>{1, 3}));  // the caller's set is sorted in place
  EXPECT_HR(E_POINTER, CDRAVUtils::String_ParseNumberArray(nullptr, out.put()));
}

TEST_F(StringsTest, NumberStrings) {
  struct Case {
    const char16_t* text;
    std::vector<LONG> expected;
  };
  // Range ends may come in either order, so 5-2 gives 2 to 5. A missing end reads as 0, which
  // makes 5- the range 0 to 5, while a leading minus is a sign. Empty parts between commas are
  // skipped, but text that is not a number counts as 0. The result is sorted and keeps repeats.
  const Case cases[] = {
      {u"1-3, 7", {1, 2, 3, 7}},
      {u"5-2", {2, 3, 4, 5}},
      {u"5-", {0, 1, 2, 3, 4, 5}},
      {u",,4", {4}},
      {u"-5", {-5}},
      {u"7, 3, 3", {3, 3, 7}},
      {u"", {}},
      {u"x", {0}},
  };
  for (const Case& c : cases) {
    ComPtr<IIntegerSet> set;
    ASSERT_HR(S_OK, CDRAVUtils::String_ParseNumberString(Bstr(c.text), set.put())) << Bstr(c.text).utf8();
    EXPECT_EQ(numbers(set.get()), c.expected) << Bstr(c.text).utf8();
  }
  EXPECT_HR(E_POINTER, CDRAVUtils::String_ParseNumberString(Bstr(u"1"), nullptr));
}

// A refused text leaves the caller's pointer empty. The count includes repeats: 1-600000 given
// twice makes 1200000 and is refused, although it names only 600000 different numbers.
TEST_F(StringsTest, NumberStringsAreBounded) {
  ComPtr<IIntegerSet> set;
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"The number list '1-2000000000' holds more than 1000000 numbers.",
                       CDRAVUtils::String_ParseNumberString(Bstr(u"1-2000000000"), set.put()));
  EXPECT_FALSE(set);
  // The bound holds for the whole text, not per range.
  EXPECT_HR(E_INVALIDARG, CDRAVUtils::String_ParseNumberString(Bstr(u"1-600000, 1-600000"), set.put()));
  EXPECT_FALSE(set);
  // Ends clamp to the 32-bit range before the span is taken.
  EXPECT_HR(E_INVALIDARG, CDRAVUtils::String_ParseNumberString(Bstr(u"99999999999-1"), set.put()));
  // Both ends belong to the range, so this holds exactly 1000000 numbers, the largest count
  // accepted.
  ASSERT_HR(S_OK, CDRAVUtils::String_ParseNumberString(Bstr(u"1-1000000"), set.put()));
  LONG count = 0;
  set->get_Count(&count);
  EXPECT_EQ(count, 1000000);
}

TEST_F(StringsTest, LogFileNames) {
  orvane::os::set_app_data_folder_override(dir_);
  // These two levels are made by hand because the operation creates folders only from the solution
  // folder, here Charts, downwards.
  mkdir(path("HALVEX").c_str(), 0777);
  mkdir(path("HALVEX/DRAV").c_str(), 0777);
  // SYSTEMTIME holds the day of the week between month and day, so the third value does not show
  // in the name. Hour 0, minute 9 and second 32 are padded to two digits and give T000932.
  drav::core::dravutils::set_local_clock_for_testing(SYSTEMTIME{2026, 12, 0, 18, 0, 9, 32, 0});
  Bstr out;
  ASSERT_HR(S_OK, CDRAVUtils::XMLFile_GetLogFileName(Bstr(u"Charts"), Bstr(u"Export"), Bstr(u"P1"), out.put()));
  EXPECT_EQ(out.utf8(), dir_ + "/HALVEX/DRAV/Charts/LogFiles/Export/Export_P1_20261218T000932.xml");
  EXPECT_TRUE(std::filesystem::is_directory(path("HALVEX/DRAV/Charts/LogFiles/Export")));
  // Again: the folders exist already, which is fine.
  ASSERT_HR(S_OK, CDRAVUtils::XMLFile_GetLogFileName(Bstr(u"Charts"), Bstr(u"Export"), Bstr(u"P1"), out.put()));

  // Names that would lead out of the log folder are refused.
  for (const char16_t* bad : {u"..", u"a/b", u"a\\b"})
    EXPECT_HR(E_INVALIDARG, CDRAVUtils::XMLFile_GetLogFileName(Bstr(bad), Bstr(u"T"), Bstr(u"P"), out.put()));

  // The folder above the solution folder must exist.
  std::filesystem::remove_all(path("HALVEX"));
  EXPECT_HR(E_FAIL, CDRAVUtils::XMLFile_GetLogFileName(Bstr(u"Charts"), Bstr(u"Export"), Bstr(u"P1"), out.put()));
  EXPECT_FALSE(std::filesystem::exists(path("HALVEX")));
}

TEST_F(StringsTest, TempPathEndsWithItsSeparator) {
  orvane::os::set_temp_folder_override(dir_);
  Bstr out;
  ASSERT_HR(S_OK, CDRAVUtils::System_GetTempPath(out.put()));
  // Reset before the comparisons, because the fixture's TearDown does not clear this override.
  orvane::os::set_temp_folder_override(std::nullopt);
  EXPECT_EQ(out.utf8(), dir_ + "/");
  EXPECT_HR(E_POINTER, CDRAVUtils::System_GetTempPath(nullptr));
}

TEST_F(StringsTest, Streams) {
  ComPtr<IStream> stream;
  ASSERT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, stream.put()));
  const char data[] = "0123456789";
  ULONG written = 0;
  stream->Write(data, 10, &written);
  LONG size = 0;
  ASSERT_HR(S_OK, CDRAVUtils::Stream_GetStreamSize(stream.get(), &size));
  EXPECT_EQ(size, 10);
  // Writing left the position after the tenth byte, so without this seek the read below would find
  // nothing.
  ASSERT_HR(S_OK, CDRAVUtils::Stream_SeekStreamToBeginning(stream.get()));
  char back[4] = {};
  ULONG read = 0;
  stream->Read(back, 3, &read);
  EXPECT_EQ(std::string(back, read), "012");
  EXPECT_HR(E_POINTER, CDRAVUtils::Stream_SeekStreamToBeginning(nullptr));
  EXPECT_HR(E_POINTER, CDRAVUtils::Stream_GetStreamSize(nullptr, &size));
  EXPECT_HR(E_POINTER, CDRAVUtils::Stream_GetStreamSize(stream.get(), nullptr));
}

TEST_F(StringsTest, UnitsAndPageUnits) {
  double result = 0;
  ASSERT_HR(S_OK, CDRAVUtils::Units_ConvertUnits(2, halvexInches, halvexMillimeters, &result));
  EXPECT_DOUBLE_EQ(result, 50.8);
  EXPECT_HR(E_INVALIDARG, CDRAVUtils::Units_ConvertUnits(2, halvexUnknownUnits, halvexMillimeters, &result));
  for (int unit = 0; unit <= 12; ++unit) {
    // Starts at 7, which is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that writes
    // nothing fails the comparison.
    VARIANT_BOOL page = 7;
    ASSERT_HR(S_OK, CDRAVUtils::IsPageUnit(static_cast<halvexUnits>(unit), &page));
    const bool expected = unit == 1 || unit == 2 || unit == 7 || unit == 8;
    EXPECT_EQ(page, expected ? VARIANT_TRUE : VARIANT_FALSE) << unit;
  }
  EXPECT_HR(E_POINTER, CDRAVUtils::IsPageUnit(halvexMeters, nullptr));
  EXPECT_HR(S_OK, CDRAVUtils::DoEvents(0));
  EXPECT_HR(S_OK, CDRAVUtils::Win32_HardBreak());
}

TEST_F(StringsTest, ListSearchIgnoresCaseAndAnswersOne) {
  ComPtr<IBSTRArray> list;
  ASSERT_HR(S_OK, CoCreateInstance(CLSID_BSTRArray, nullptr, CLSCTX_ALL, IID_IBSTRArray, list.put_void()));
  list->AddString(Bstr(u"Roads"));
  list->AddString(Bstr(u"Rivers"));
  VARIANT_BOOL found = -7;
  ASSERT_HR(S_OK, CDRAVUtils::BSTRArray_ContainsNoCase(Bstr(u"RIVERS"), list.get(), &found));
  // A hit is 1, not VARIANT_TRUE, which is -1; callers have to test for non-zero rather than
  // compare with VARIANT_TRUE.
  EXPECT_EQ(found, 1);
  ASSERT_HR(S_OK, CDRAVUtils::BSTRArray_ContainsNoCase(Bstr(u"Rail"), list.get(), &found));
  EXPECT_EQ(found, 0);
  EXPECT_HR(E_POINTER, CDRAVUtils::BSTRArray_ContainsNoCase(Bstr(u"x"), nullptr, &found));
  EXPECT_HR(E_INVALIDARG, CDRAVUtils::BSTRArray_ContainsNoCase(nullptr, list.get(), &found));
}

TEST_F(StringsTest, ClassesOfACategory) {
  const CATID category = make_guid("3C8A6D54-7E6C-4E34-9E5A-7D8E0C2D1A11");
  const CLSID a = make_guid("3C8A6D54-7E6C-4E34-9E5A-7D8E0C2D1A12");
  const CLSID b = make_guid("3C8A6D54-7E6C-4E34-9E5A-7D8E0C2D1A13");
  ComPtr<ICatRegister> reg;
  ASSERT_HR(S_OK,
            CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL, IID_ICatRegister, reg.put_void()));
  CATID cats[] = {category};
  // Only the category entry is written for each class; no server is registered, so the lookup has
  // to work from the category alone.
  ASSERT_HR(S_OK, reg->RegisterClassImplCategories(a, 1, cats));
  ASSERT_HR(S_OK, reg->RegisterClassImplCategories(b, 1, cats));
  std::vector<CLSID> classes = CDRAVUtils::GetClassesOfCategory(category);
  ASSERT_EQ(classes.size(), 2u);
  // Either order is accepted, so callers get no promise about the order of the classes.
  EXPECT_TRUE((classes[0] == a && classes[1] == b) || (classes[0] == b && classes[1] == a));
  EXPECT_TRUE(CDRAVUtils::GetClassesOfCategory(make_guid("3C8A6D54-7E6C-4E34-9E5A-7D8E0C2D1A19")).empty());
}

}  // namespace
