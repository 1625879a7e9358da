// The settings import over fixture install folders: install order, the
// null-import list, files removed from Bin, changed files, blobs, and files
// that are broken in various ways. Each case runs one or more "process
// starts" (fixtures/import/<case>/run<N>/ is the Bin folder of start N) on
// one information database, and checks the settings and the import records
// after the last start.
#include "settings_test_support.h"

namespace drav::core::testing {
namespace {

struct Setting {
  const char* path;
  const char* name;
  std::optional<std::string> value;  // nothing: the setting must not exist
};

struct ImportCase {
  const char* name;
  int runs;
  // The files recorded in IMPORTEDPROPERTIES after the last start, in the
  // order in which they were first recorded (the import order).
  std::vector<std::string> recorded;
  std::vector<Setting> settings;
  std::vector<std::string> log_has;
};

void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.name; }

class SettingsImport : public SettingsTest, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(SettingsImport, Case) {
  const ImportCase& c = GetParam();
  const fs::path fixture = fs::path(DRAV_SETTINGS_FIXTURES) / "import" / c.name;
  for (int run = 1; run <= c.runs; ++run) {
    new_process();
    use_bin(fixture / ("run" + std::to_string(run)));
    ASSERT_TRUE(manager()) << "start " << run;
  }
  std::vector<std::string> recorded;
  for (const std::string& file : query(u"SELECT IMPORT_FILE FROM IMPORTEDPROPERTIES ORDER BY rowid"))
    if (std::find(recorded.begin(), recorded.end(), file) == recorded.end()) recorded.push_back(file);
  EXPECT_EQ(recorded, c.recorded);
  for (const Setting& s : c.settings) EXPECT_EQ(setting(s.path, s.name), s.value) << s.path << " / " << s.name;
  const std::string log = log_text();
  for (const std::string& entry : c.log_has) EXPECT_NE(log.find(entry), std::string::npos) << entry << "\n" << log;
}

const ImportCase kCases[] = {
    {"install_order",
     1,
     {"C.XML", "PROD10.XML", "PROD2.XML", "A.XML", "B.XML"},
     {{"ORDER", "LAST", "B"}, {"ORDER", "PROD10 SEEN", "1"}, {"order", "c seen", "1"}},
     {}},
    {"null_import", 1, {"M.XML", "N.XML"}, {{"NULL", "X", "normal"}, {"NULL", "Y", "fromnull"}}, {}},
    // The property that both files recorded stays when the normal file goes.
    {"null_import", 2, {"N.XML"}, {{"NULL", "X", "normal"}, {"NULL", "Y", "fromnull"}}, {}},
    {"removed_file", 2, {"B.XML"}, {{"R", "P", std::nullopt}, {"R", "Q", "2"}, {"R", "TWICE", "y"}}, {}},
    {"changed_file", 2, {"A.XML", "B.XML"}, {{"C", "S", "old"}, {"C", "P", "fromB"}}, {}},
    {"blob", 1, {"OBJ.XML"}, {{"", "ROOT VALUE", "r"}, {"\\", "ROOT VALUE", "r"}}, {}},
    {"bad_files",
     2,
     // A file that fails half-way is applied not at all and not recorded.
     {"GOOD.XML", "FEWATTRS.XML"},
     {{"BAD", "G", "1"},
      {"BAD", "H", std::nullopt},
      {"BAD", "S", std::nullopt},
      {"BAD", "B", std::nullopt},
      {"BAD", "T", std::nullopt},
      {"BAD", "F", "1"},
      {"BAD", "U", std::nullopt},
      {"BAD", "V", std::nullopt},
      {"", "W", std::nullopt}},
     {"\"Error creating XML Input Stream\"", "\"Wrong XML file\"", "\"Base64Decode failed\"", "\"Unexpected XML Node\"",
      "\"GetAttribute Value Failed\"", "\"Not able to retrieve GUID/Install Date from XML\""}},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, SettingsImport, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ImportCase>& import) {
                           return std::string(import.param.name) + "_" + std::to_string(import.param.runs);
                         });

// What the import takes from a file besides the value: the GUID and both
// dates of a normal import; a null import takes neither, and a second start
// with unchanged files records nothing new.
TEST_F(SettingsImport, GuidsDatesAndSecondStart) {
  const fs::path fixture = fs::path(DRAV_SETTINGS_FIXTURES) / "import" / "null_import" / "run1";
  use_bin(fixture);
  {
    ComPtr<IPropertyManager> m = manager();
    ASSERT_TRUE(m);
    ComPtr<IPropertyManagerAdmin> admin = m.as<IPropertyManagerAdmin>();
    ASSERT_TRUE(admin);
    Bstr guid;
    EXPECT_HR(S_OK, admin->GetGuid(Bstr("_ROOT_\\NULL"), Bstr("X"), guid.put()));
    EXPECT_EQ(guid.utf8(), "{00000010-0000-4000-8000-000000000000}");
    Bstr installed, modified;
    EXPECT_HR(S_OK, admin->GetInstallDate(guid, installed.put()));
    EXPECT_HR(S_OK, admin->GetModifiedDate(guid, modified.put()));
    EXPECT_EQ(installed.utf8(), "2026/03/07 09:05:07");
    EXPECT_EQ(modified.utf8(), "2026/03/08 10:11:12");
    // Y came only from the null-imported file: a GUID of its own.
    EXPECT_HR(S_OK, admin->GetGuid(Bstr("_ROOT_\\NULL"), Bstr("Y"), guid.put()));
    EXPECT_NE(guid.utf8(), "{00000021-0000-4000-8000-000000000000}");
    EXPECT_EQ(guid.length(), 38u);
  }
  const std::size_t rows = query(u"SELECT IMPORT_FILE FROM IMPORTEDPROPERTIES").size();
  EXPECT_EQ(rows, 3u);
  new_process();
  ASSERT_TRUE(manager());
  EXPECT_EQ(query(u"SELECT IMPORT_FILE FROM IMPORTEDPROPERTIES").size(), rows);
}

// A blob value decodes into the object it was saved from.
TEST_F(SettingsImport, BlobValueLoadsTheObject) {
  use_bin(fs::path(DRAV_SETTINGS_FIXTURES) / "import" / "blob" / "run1");
  ComPtr<IPropertyManager> m = manager();
  ASSERT_TRUE(m);
  ComPtr<IPersist> object;
  ASSERT_HR(S_OK, m->GetBlobProperty(Bstr("BLOBS"), Bstr("OBJECT"), object.put()));
  ComPtr<IDRAVPropertyValue> value = object.as<IDRAVPropertyValue>();
  ASSERT_TRUE(value);
  Bstr name;
  Variant v;
  EXPECT_HR(S_OK, value->get_Name(name.put()));
  EXPECT_HR(S_OK, value->get_Value(v.put()));
  EXPECT_EQ(name.utf8(), "N");
  ASSERT_EQ(v.vt(), VT_I4);
  EXPECT_EQ(v->lVal, 7);
}

// A user's value survives a bad settings file that names the same setting.
TEST_F(SettingsImport, BadFilesLoseNothingElse) {
  use_bin(fs::path(DRAV_SETTINGS_FIXTURES) / "import" / "bad_files" / "run1");
  {
    ComPtr<IPropertyManager> m = manager();
    ASSERT_TRUE(m);
    EXPECT_HR(S_OK, m->SetStringProperty(Bstr("USER"), Bstr("KEEP"), Bstr("mine")));
  }
  new_process();
  use_bin(fs::path(DRAV_SETTINGS_FIXTURES) / "import" / "bad_files" / "run2");
  ASSERT_TRUE(manager());
  EXPECT_EQ(setting("USER", "KEEP"), "mine");
  EXPECT_EQ(setting("BAD", "G"), "1");
  // The broken file recorded nothing: it is tried again at the next start,
  // and once mended it is imported.
  new_process();
  write_file(install_ / "Bin" / "BROKEN.xml",
             "<Tree><Folder Name=\"_ROOT_\"><Folder Name=\"BAD\">"
             "<Property Name=\"H\" DataType=\"System.String\" Value=\"mended\" "
             "Guid=\"{00000099-0000-4000-8000-000000000000}\" "
             "InstallDate=\"1/2/2026 3:4:5\" ModifiedDate=\"1/2/2026 3:4:5\"/></Folder></Folder></Tree>");
  ASSERT_TRUE(manager());
  EXPECT_EQ(setting("BAD", "H"), "mended");
}

// The shipped install tree imports: its settings are the defaults that
// their readers assume.
TEST_F(SettingsImport, ShippedInstallTree) {
  use_bin(fs::path(DRAV_INSTALL_TREE_DIR) / "Bin");
  ComPtr<IPropertyManager> m = manager();
  ASSERT_TRUE(m);
  EXPECT_EQ(setting("\\DRAV FRAMEWORK", "SHOW EXCEPTIONS"), "FALSE");
  LONG port = 0;
  EXPECT_HR(S_OK, m->GetLongProperty(Bstr("DRAV FRAMEWORK"), Bstr("SQL EXPRESS SERVER PORT"), &port));
  EXPECT_EQ(port, 2301);
  VARIANT_BOOL auto_update = VARIANT_TRUE;
  EXPECT_HR(S_OK, m->GetBooleanProperty(Bstr("CDB PROPERTIES"), Bstr("AUTO UPDATE"), &auto_update));
  EXPECT_EQ(auto_update, VARIANT_FALSE);
  EXPECT_EQ(query(u"SELECT DISTINCT IMPORT_FILE FROM IMPORTEDPROPERTIES"),
            std::vector<std::string>{"DRAVFRAMEWORKSETTINGS.XML"});
  EXPECT_EQ(log_text(), "");
}

// Without an install folder, or with one that has no Bin folder, nothing is
// imported and nothing recorded is un-imported.
TEST_F(SettingsImport, NoInstallFolderImportsAndRemovesNothing) {
  use_bin(fs::path(DRAV_SETTINGS_FIXTURES) / "import" / "removed_file" / "run1");
  // No release in the install file: the database is kept when the install
  // file cannot be read later.
  write_file(install_ / "Bin" / "PropertyManagerInstall.txt", "[INSTALL_ORDER]\nCount=0\n");
  ASSERT_TRUE(manager());
  ASSERT_EQ(setting("R", "P"), "1");
  for (bool remove_value : {false, true}) {
    new_process();
    if (remove_value)
      ASSERT_EQ(orvane::os::registry::delete_value(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir"), S_OK);
    else
      ASSERT_EQ(orvane::os::registry::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir",
                                                 (dir_ / "elsewhere").string() + "/"),
                S_OK);
    ASSERT_TRUE(manager());
    EXPECT_EQ(setting("R", "P"), "1") << remove_value;
  }
}

}  // namespace
}  // namespace drav::core::testing
