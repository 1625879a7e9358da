// Tests of CDRAVUtils' install-folder, component-category, temporary-folder
// and read-only operations: each case with its HRESULT and message.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "drav/core/CDRAVUtils.h"
#include "drav/testing/error_info.h"
#include "drav/testing/private_folder.h"
#include "orvane/com/testing.h"
#include "orvane/os/registry.h"

namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;
namespace reg = orvane::os::registry;

using drav::testing::ScopedEnv;

// The error information that the last failing call left.
struct Reported {
  std::string description, source;
  GUID iid = GUID_NULL;
};
// Converts the wide texts to UTF-8, so the tests can compare messages with plain std::string
// values.
Reported reported() {
  const drav::testing::ErrorInfoRecord r = drav::testing::take_error_info();
  return {orvane::com::to_utf8(r.description), orvane::com::to_utf8(r.source), r.iid};
}

// Each test works in a folder of its own. dir_ keeps the path as text, because the tests build
// file names and environment values from it.
class DravUtilsTest : public ::testing::Test {
 protected:
  // The folder comes first, before COM is initialised, so it exists for everything a test does
  // with COM.
  void SetUp() override {
    folder_.emplace("drav-utils");
    dir_ = folder_->dir();
    CoInitialize(nullptr);
  }
  // Undoes SetUp in reverse: COM is closed while the folder still exists, and only then is the
  // folder given up.
  void TearDown() override {
    CoUninitialize();
    folder_.reset();
  }

  // The call failed with `hr` and the message, from DRAVUtils for IDRAVUtils.
  static void expect_failure(HRESULT expected, HRESULT actual, const std::string& message) {
    // The call under test is an argument, so it has finished before this body starts. The record
    // read below is therefore the one that call left, as long as no other failing call is put
    // between.
    EXPECT_HR(expected, actual);
    Reported r = reported();
    EXPECT_EQ(message, r.description);
    EXPECT_EQ("DRAVLibrary.DRAVUtils.1", r.source);
    EXPECT_TRUE(r.iid == IID_IDRAVUtils);
  }

  std::string dir_;
  std::optional<drav::testing::PrivateFolder> folder_;
};

// ---------------------------------------------------------------- read-only files

TEST_F(DravUtilsTest, FileIsReadOnly) {
  std::string writable = dir_ + "/w.txt", locked = dir_ + "/r.txt";
  std::ofstream(writable) << "x";
  // The content is written first, while the file can still be opened for writing. The chmod to
  // 0444 then takes all write bits away.
  std::ofstream(locked) << "x";
  ::chmod(locked.c_str(), 0444);
  // A path with no file behind it counts as read-only: the call succeeds and answers VARIANT_TRUE,
  // so a caller cannot tell a locked file from a missing one by this answer.
  struct Case {
    std::string path;
    VARIANT_BOOL expected;
  } cases[] = {{writable, VARIANT_FALSE}, {locked, VARIANT_TRUE}, {dir_ + "/missing.txt", VARIANT_TRUE}};
  for (const Case& c : cases) {
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that returned S_OK without
    // writing the answer would fail the comparison.
    VARIANT_BOOL answer = 7;
    EXPECT_HR(S_OK, CDRAVUtils::File_IsReadOnly(Bstr(c.path), &answer)) << c.path;
    EXPECT_EQ(c.expected, answer) << c.path;
  }
  // Left unset on purpose: only its address is needed, since the null path has to be refused
  // before any answer matters.
  VARIANT_BOOL answer;
  expect_failure(E_POINTER, CDRAVUtils::File_IsReadOnly(nullptr, &answer), "Input file path is NULL");
  expect_failure(E_POINTER, CDRAVUtils::File_IsReadOnly(Bstr(writable), nullptr), "Output bool is NULL");
}

// ---------------------------------------------------------------- component categories

constexpr char kCatid[] = "{0CBEF46B-6416-4082-86E1-1F363A985F84}";
constexpr char kClsid[] = "{5AA9026B-5DE7-4593-BEFA-6FE294062B83}";

// Runs each bad input through creation and, where it applies, through destruction, which must fail
// with the same HRESULT and message.
TEST_F(DravUtilsTest, ComponentCategoryFailures) {
  struct Case {
    const char* name;
    // std::nullopt becomes a null string, which the table keeps apart from an empty one. Both
    // count as a missing name.
    std::optional<std::string> guid;
    std::optional<std::string> category_name;
    HRESULT hr;
    const char* message;
  } cases[] = {
      {"null name", kCatid, std::nullopt, E_INVALIDARG, "Category Name is NULL or of length 0."},
      {"empty name", kCatid, "", E_INVALIDARG, "Category Name is NULL or of length 0."},
      {"no braces", "0CBEF46B-6416-4082-86E1-1F363A985F84", "Cat", CO_E_CLASSSTRING,
       "The class string was improperly formatted."},
      {"not hexadecimal", "{0CBEF46B-6416-4082-86E1-1F363A985FZZ}", "Cat", CO_E_CLASSSTRING,
       "The class string was improperly formatted."},
      {"null guid", std::nullopt, "Cat", CO_E_CLASSSTRING, "The class string was improperly formatted."},
      {"unknown ProgID", "Nobody.Registered", "Cat", REGDB_E_CLASSNOTREG,
       "The CLSID corresponding to the class string was not found in the registry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bstr guid = c.guid ? Bstr(*c.guid) : Bstr(), name = c.category_name ? Bstr(*c.category_name) : Bstr();
    expect_failure(c.hr, CDRAVUtils::Registry_CreateComponentCategory(guid, name), c.message);
    // Destruction takes no name, so the two rows whose only fault is the name would not fail
    // there. Their GUID is well formed, and they are skipped.
    if (c.category_name && !c.category_name->empty())
      expect_failure(c.hr, CDRAVUtils::Registry_DestroyComponentCategory(guid), c.message);
  }
  // A refused call must leave nothing behind, not even the parent key that a first category would
  // need.
  EXPECT_FALSE(reg::key_exists(HKEY_CLASSES_ROOT, "Component Categories"));
}

TEST_F(DravUtilsTest, ComponentCategoryIsDescribedAndRemoved) {
  const std::string key = std::string("Component Categories\\") + kCatid;
  ASSERT_HR(S_OK,
            CDRAVUtils::Registry_CreateComponentCategory(Bstr(kCatid), Bstr(u"DRAV Production Database Components")));
  std::string text;
  ASSERT_HR(S_OK, reg::get_string(HKEY_CLASSES_ROOT, key, "409", text));
  EXPECT_EQ("DRAV Production Database Components", text);

  // A long name keeps its first 127 characters.
  std::string long_name(200, 'n');
  // Index 126 is the 127th character, the last one kept. With an E there, a cut one character
  // early would lose it, and a cut one late would add an n after it.
  long_name[126] = 'E';
  // The category still exists from the step above, so this also shows that creating it again
  // succeeds and replaces the description.
  ASSERT_HR(S_OK, CDRAVUtils::Registry_CreateComponentCategory(Bstr(kCatid), Bstr(long_name)));
  ASSERT_HR(S_OK, reg::get_string(HKEY_CLASSES_ROOT, key, "409", text));
  EXPECT_EQ(long_name.substr(0, 127), text);

  ASSERT_HR(S_OK, CDRAVUtils::Registry_DestroyComponentCategory(Bstr(kCatid)));
  EXPECT_FALSE(reg::key_exists(HKEY_CLASSES_ROOT, key));
  EXPECT_HR(S_OK, CDRAVUtils::Registry_DestroyComponentCategory(Bstr(kCatid)));  // already gone
}

TEST_F(DravUtilsTest, ClassIsMarkedAsImplementingTheCategory) {
  const std::string key = std::string("CLSID\\") + kClsid + "\\Implemented Categories\\" + kCatid;
  // The class itself is never registered in this test: a CLSID in braces is taken as it stands. A
  // ProgID has to be looked up, which is why the unregistered name in the table below fails.
  ASSERT_HR(S_OK, CDRAVUtils::Registry_RegisterCLSIDInComponentCategory(Bstr(kClsid), Bstr(kCatid)));
  EXPECT_TRUE(reg::key_exists(HKEY_CLASSES_ROOT, key));
  ASSERT_HR(S_OK, CDRAVUtils::Registry_UnRegisterCLSIDInComponentCategory(Bstr(kClsid), Bstr(kCatid)));
  EXPECT_FALSE(reg::key_exists(HKEY_CLASSES_ROOT, key));

  // One argument is bad in each row, and the message says which one. Text that is no GUID, such as
  // "{nope}" or "5AA9026B", gives CO_E_CLASSSTRING, while "Nobody.Registered" gives
  // REGDB_E_CLASSNOTREG.
  struct Case {
    const char* coclass;
    const char* category;
    HRESULT hr;
    const char* message;
  } cases[] = {
      {"{nope}", kCatid, CO_E_CLASSSTRING, "The CoClass GUID string was improperly formatted."},
      {"Nobody.Registered", kCatid, REGDB_E_CLASSNOTREG,
       "The CLSID corresponding to the CoClass string was not found in the registry"},
      {kClsid, "5AA9026B", CO_E_CLASSSTRING, "The Component Category GUID string was improperly formatted."},
      {kClsid, "Nobody.Registered", REGDB_E_CLASSNOTREG,
       "The CLSID corresponding to the Component Category string was not found in the registry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.coclass) + " / " + c.category);
    // Registering and unregistering must refuse the same input in the same way, so one table
    // serves both calls.
    expect_failure(c.hr, CDRAVUtils::Registry_RegisterCLSIDInComponentCategory(Bstr(c.coclass), Bstr(c.category)),
                   c.message);
    expect_failure(c.hr, CDRAVUtils::Registry_UnRegisterCLSIDInComponentCategory(Bstr(c.coclass), Bstr(c.category)),
                   c.message);
  }
}

TEST_F(DravUtilsTest, ManagerFailureIsNotReportedAsSuccess) {
  // A damaged hive: the manager cannot write, and the caller hears of it.
  std::ofstream(dir_ + "/registry.hive") << "garbage, not a hive";
  // ERROR_BADDB is 1009, or 0x3F1, so the expected HRESULT is 0x800703F1. Only this code is
  // checked below, not the message.
  const HRESULT damaged = HRESULT_FROM_WIN32(ERROR_BADDB);
  EXPECT_HR(damaged, CDRAVUtils::Registry_CreateComponentCategory(Bstr(kCatid), Bstr(u"Cat")));
  EXPECT_HR(damaged, CDRAVUtils::Registry_DestroyComponentCategory(Bstr(kCatid)));
  EXPECT_HR(damaged, CDRAVUtils::Registry_RegisterCLSIDInComponentCategory(Bstr(kClsid), Bstr(kCatid)));
  EXPECT_HR(damaged, CDRAVUtils::Registry_UnRegisterCLSIDInComponentCategory(Bstr(kClsid), Bstr(kCatid)));
}

// ---------------------------------------------------------------- temporary folders

TEST_F(DravUtilsTest, CreateTempDirMakesNewFoldersInTheTemporaryFolder) {
  // TMP is removed so that the folder can only have come from TEMP.
  ScopedEnv temp("TEMP", dir_), tmp("TMP", std::nullopt);
  Bstr first, second;
  ASSERT_HR(S_OK, CDRAVUtils::CreateTempDir(first.put()));
  ASSERT_HR(S_OK, CDRAVUtils::CreateTempDir(second.put()));
  EXPECT_NE(first.utf8(), second.utf8());
  for (const Bstr& b : {first, second}) {
    std::string path = b.utf8();
    ASSERT_TRUE(path.starts_with(dir_ + "/{")) << path;
    // The name is one slash and 38 characters: a GUID's 36 characters of text and its two braces.
    EXPECT_EQ(dir_.size() + 1 + 38, path.size()) << path;
    EXPECT_EQ('}', path.back());
    EXPECT_TRUE(std::filesystem::is_directory(path)) << path;
  }

  // An empty TEMP falls through to the next variable.
  {
    // TMP ends in a slash here, yet the expected path has a single slash before the brace, so
    // joining the parts must not double it.
    ScopedEnv empty_temp("TEMP", ""), tmp_set("TMP", dir_ + "/");
    Bstr third;
    ASSERT_HR(S_OK, CDRAVUtils::CreateTempDir(third.put()));
    EXPECT_TRUE(third.utf8().starts_with(dir_ + "/{")) << third.utf8();
  }

  // A temporary folder that does not exist: no path is handed out.
  ScopedEnv missing("TEMP", dir_ + "/missing");
  // A non-null start value, never dereferenced here. The later check for nullptr then proves that
  // the failing call cleared the pointer instead of leaving it as it was.
  BSTR out = reinterpret_cast<BSTR>(1);
  expect_failure(E_INVALIDARG, CDRAVUtils::CreateTempDir(&out),
                 "An unexpected error has occurred. Ensure that you have enough disk space and you have write "
                 "permissions to your $TEMP dir.");
  EXPECT_EQ(nullptr, out);
  expect_failure(E_INVALIDARG, CDRAVUtils::CreateTempDir(nullptr),
                 "The pointer to a BSTR is NULL, does not point to a BSTR");
}

// S_OK does not mean that the folder is gone: a full folder and one that never existed give it
// too. A caller who needs to know must look at the folder.
TEST_F(DravUtilsTest, RemoveTempDirRemovesOnlyEmptyFolders) {
  std::filesystem::create_directories(dir_ + "/empty");
  std::filesystem::create_directories(dir_ + "/full");
  std::ofstream(dir_ + "/full/file.txt") << "x";
  EXPECT_HR(S_OK, CDRAVUtils::RemoveTempDir(Bstr(dir_ + "/empty")));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/empty"));
  EXPECT_HR(S_OK, CDRAVUtils::RemoveTempDir(Bstr(dir_ + "/full")));
  // Looks for the file and not just the folder, so emptying the folder without removing it would
  // also fail.
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/full/file.txt"));
  EXPECT_HR(S_OK, CDRAVUtils::RemoveTempDir(Bstr(dir_ + "/never-there")));
  expect_failure(E_INVALIDARG, CDRAVUtils::RemoveTempDir(nullptr), "strDestroyDir String is Empty");
  expect_failure(E_INVALIDARG, CDRAVUtils::RemoveTempDir(Bstr(u"")), "strDestroyDir String is Empty");
}

// ---------------------------------------------------------------- install folders

TEST_F(DravUtilsTest, InstallFoldersFromTheRegistry) {
  using Getter = HRESULT (*)(BSTR*);
  // The getters share one signature and differ only in the key they read, which also appears in
  // their messages. One table of function pointers therefore covers them.
  struct Case {
    Getter get;
    const char* key;
  } cases[] = {
      {CDRAVUtils::Registry_GetDRAVInstallPath, "SOFTWARE\\DRAV"},
      {CDRAVUtils::Registry_GetOrvaneInstallPath, "SOFTWARE\\HALVEX\\Orvane"},
      {CDRAVUtils::Registry_GetKelmar8InstallPath, "SOFTWARE\\HALVEX\\Kelmar\\Desktop\\8.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Bstr path;
    // The steps build on each other: no key gives E_FAIL, a key without the value gives
    // ERROR_FILE_NOT_FOUND, and only then is the value set. Creating the key any earlier would
    // hide the first failure.
    expect_failure(E_FAIL, c.get(path.put()), std::string("Cannot Open \"") + c.key + "\" key in Registry");
    EXPECT_TRUE(path.is_null());

    ASSERT_HR(S_OK, reg::create_key(HKEY_LOCAL_MACHINE, c.key));
    expect_failure(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), c.get(path.put()),
                   std::string("Cannot read \"InstallDir\" of \"") + c.key + "\" key in Registry");

    // The text has 5 + 150 + 1 = 156 characters. Its closing slash must come back as well.
    std::string folder = "/opt/" + std::string(150, 'x') + "/";  // longer than 127 characters: kept whole
    ASSERT_HR(S_OK, reg::set_string(HKEY_LOCAL_MACHINE, c.key, "InstallDir", folder));
    ASSERT_HR(S_OK, c.get(path.put()));
    EXPECT_EQ(folder, path.utf8());

    // The value is in place by now, so the null pointer is the only reason left to fail.
    expect_failure(E_INVALIDARG, c.get(nullptr), "The pointer to a BSTR is NULL, does not point to a BSTR");
  }
}

}  // namespace
