// The settings store between processes and on a per-user folder that is not
// as it should be: racing first writes, a store that cannot be opened, a
// settings import that fails or is killed half-way, and the import's
// handling of attributes, data types and extra folders.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "child_processes.h"
#include "settings_test_support.h"
#include "settings_text.h"

namespace drav::core::testing {
namespace {

class SettingsStoreFaults : public SettingsTest {
 protected:
  static std::string property_xml(const std::string& name, const std::string& value, const std::string& extra = "") {
    return "<Property Name=\"" + name + "\" DataType=\"System.String\" Value=\"" + value + "\"" + extra + "/>";
  }
  void write_settings(const std::string& file, const std::string& body) {
    write_file(install_ / "Bin" / file, "<Tree><Folder Name=\"_ROOT_\">" + body + "</Folder></Tree>");
  }
};

// Four processes writing the first property of the same new folders at
// once: one folder row and one property row each, and a deletion removes it.
TEST_F(SettingsStoreFaults, RacingFirstWritesMakeNoTwins) {
  ASSERT_TRUE(manager());  // the database exists before the race
  constexpr int kProcesses = 4, kFolders = 25;
  EXPECT_TRUE(run_concurrently(kProcesses, [](int p) {
    ComPtr<IPropertyManager> m;
    bool ok = SUCCEEDED(CreatePropertyManager(nullptr, IPropertyManager::iid, m.put_void()));
    for (int f = 0; ok && f < kFolders; ++f)
      ok = SUCCEEDED(m->SetStringProperty(Bstr("RACE\\F" + std::to_string(f)), Bstr("P"), Bstr(std::to_string(p))));
    return ok;
  }));
  EXPECT_EQ(query(u"SELECT COUNT(*) FROM PROPERTYFOLDERS"), std::vector<std::string>{std::to_string(2 + kFolders)});
  EXPECT_EQ(query(u"SELECT COUNT(*) FROM PROPERTIES"), std::vector<std::string>{std::to_string(kFolders)});
  ComPtr<IPropertyManager> m = manager();
  for (int f = 0; f < kFolders; ++f) {
    const Bstr path("RACE\\F" + std::to_string(f));
    EXPECT_HR(S_OK, m->DeleteProperty(path, Bstr("P")));
    VARIANT_BOOL exists = VARIANT_TRUE;
    EXPECT_HR(S_OK, m->DoesPropertyExist(path, Bstr("P"), &exists));
    EXPECT_EQ(exists, VARIANT_FALSE) << f;
  }
}

// A store that cannot be opened fails the creation with error information
// that names the file or folder and says why.
TEST_F(SettingsStoreFaults, CreationSaysWhichFileAndWhy) {
  const std::string folder = StaticDRAVInfoDatabase::GetDatabaseFolder();
  const std::string file = StaticDRAVInfoDatabase::GetDatabasePath();
  struct Case {
    const char* name;
    std::function<void()> make, restrict;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"damaged", [&] { write_file(file, "The user's own notes, not a database.\n"); }, [] {},
       {file, "file is not a database"}},
      {"a folder", [&] { fs::create_directories(file); }, [] {}, {file, "is a folder"}},
      {"unreadable", [&] { ASSERT_TRUE(manager()); }, [&] { ::chmod(file.c_str(), 0); },
       {file, "Permission denied"}},
      {"folder not writable", [&] { fs::create_directories(folder); }, [&] { ::chmod(folder.c_str(), 0555); },
       {folder, "Permission denied"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    c.make();
    open_to_everyone(dir_.string());
    c.restrict();
    const int status = run_unprivileged([&] {
      ComPtr<IPropertyManager> m;
      const HRESULT hr = CreatePropertyManager(nullptr, IPropertyManager::iid, m.put_void());
      const std::string said = error_description();
      bool ok = FAILED(hr) && !m;
      for (const std::string& part : c.said) ok = ok && said.find(part) != std::string::npos;
      if (!ok) std::fprintf(stderr, "hr 0x%08X, said: %s\n", static_cast<unsigned>(hr), said.c_str());
      return ok;
    });
    EXPECT_EQ(status, 0);
    ::chmod(folder.c_str(), 0777);
  }
}

// A settings file that fails part-way is applied not at all and recorded
// not at all; once mended it is imported whole.
TEST_F(SettingsStoreFaults, FailedFileKeepsNothingAndIsTriedAgain) {
  write_settings("MID.xml", "<Folder Name=\"M\">" + property_xml("FIRST", "1") +
                                "<Property Name=\"BAD\" DataType=\"Blob\" Value=\"QUJDR\"/>" +
                                property_xml("LAST", "3") + "</Folder>");
  ASSERT_TRUE(manager());
  EXPECT_EQ(setting("M", "FIRST"), std::nullopt);
  EXPECT_TRUE(query(u"SELECT IMPORT_FILE FROM IMPORTEDPROPERTIES").empty());
  new_process();
  write_settings("MID.xml",
                 "<Folder Name=\"M\">" + property_xml("FIRST", "1") + property_xml("LAST", "3") + "</Folder>");
  ASSERT_TRUE(manager());
  EXPECT_EQ(setting("M", "FIRST"), "1");
  EXPECT_EQ(setting("M", "LAST"), "3");
}

// A process killed during its first import: the next start imports the
// whole file. A reader here holds the file's shared lock while the child
// imports, so the child writes its journal but cannot commit until its busy
// timeout: the kill lands inside the import, and the test says so when it
// did not.
TEST_F(SettingsStoreFaults, ImportKilledHalfWayIsRepeatedWhole) {
  constexpr int kCount = 3000;
  std::string body = "<Folder Name=\"K\">";
  for (int i = 0; i < kCount; ++i) body += property_xml("P" + std::to_string(i), std::to_string(i));
  write_settings("BIG.xml", body + "</Folder>");
  ASSERT_TRUE(query(u"SELECT 1").size() == 1);  // the empty database, made before the child starts
  const std::string journal = StaticDRAVInfoDatabase::GetDatabasePath() + "-journal";
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(go[1]);
    char c = 0;
    if (::read(go[0], &c, 1) != 1) ::_exit(1);
    ComPtr<IPropertyManager> m;
    CreatePropertyManager(nullptr, IPropertyManager::iid, m.put_void());
    ::pause();
    ::_exit(0);
  }
  ::close(go[0]);
  // Opened after the fork: the child has no connection of this process's.
  StaticDRAVInfoDatabase* reader = StaticDRAVInfoDatabase::GetInstance();
  const bool reading = reader && SUCCEEDED(reader->ExecuteSQL(u"BEGIN")) &&
                       SUCCEEDED(reader->ExecuteSQL(u"SELECT COUNT(*) FROM PROPERTIES"));
  (void)!::write(go[1], "g", 1);
  ::close(go[1]);
  bool started = false;
  for (int i = 0; i < 60000 && reading && !started; ++i) {
    started = fs::exists(journal);
    if (!started) ::usleep(1000);
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const bool interrupted = fs::exists(journal);  // a commit or a rollback deletes it
  if (reader) reader->ExecuteSQL(u"COMMIT");
  StaticDRAVInfoDatabase::ReleaseInstance();
  ASSERT_TRUE(reading) << "the reader could not hold the database";
  ASSERT_TRUE(started) << "the child's import never started";
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended before the kill";
  ASSERT_TRUE(interrupted) << "the import had ended before the kill";

  new_process();
  ASSERT_TRUE(manager());
  EXPECT_EQ(query(u"SELECT COUNT(*) FROM PROPERTIES"), std::vector<std::string>{std::to_string(kCount)});
  EXPECT_EQ(setting("K", ("P" + std::to_string(kCount - 1)).c_str()), std::to_string(kCount - 1));
}

// Only the first child of "Tree" is read: a second root folder is ignored.
TEST_F(SettingsStoreFaults, SecondFolderUnderTreeIsIgnored) {
  write_file(install_ / "Bin" / "TWO.xml",
             "<Tree><Folder Name=\"_ROOT_\">" + property_xml("ONE", "1") + "</Folder><Folder Name=\"_ROOT_\">" +
                 property_xml("TWO", "2") + "</Folder></Tree>");
  ASSERT_TRUE(manager());
  EXPECT_EQ(setting("", "ONE"), "1");
  EXPECT_EQ(setting("", "TWO"), std::nullopt);
}

// A new file that sets an existing property replaces its value and GUID but
// keeps its data type.
TEST_F(SettingsStoreFaults, NewFileKeepsTheStoredDataType) {
  ASSERT_HR(S_OK, manager()->SetLongProperty(Bstr("T"), Bstr("N"), 5));
  new_process();
  write_settings("TYPE.xml", "<Folder Name=\"T\">" +
                                 property_xml("N", "7",
                                              " Guid=\"{00000042-0000-4000-8000-000000000000}\" "
                                              "InstallDate=\"1/2/2026 3:4:5\" ModifiedDate=\"1/2/2026 3:4:5\"") +
                                 "</Folder>");
  ASSERT_TRUE(manager());
  EXPECT_EQ(setting("T", "N"), "7");
  EXPECT_EQ(query(u"SELECT PROPERTYDATATYPE FROM PROPERTIES WHERE PROPERTYNAME = 'N'"),
            std::vector<std::string>{"System.Long"});
  EXPECT_EQ(query(u"SELECT PROPERTYGUID FROM PROPERTIES WHERE PROPERTYNAME = 'N'"),
            std::vector<std::string>{"{00000042-0000-4000-8000-000000000000}"});
}

// A property with only name, type and value: stored and recorded, two log
// entries; a new one keeps the GUID and times it was made with, an existing
// one its GUID and install date, with the import's time as modified date.
TEST_F(SettingsStoreFaults, PropertyWithThreeAttributes) {
  SYSTEMTIME made{2026, 1, 4, 1, 8, 0, 0, 0};
  settings_text::set_clock_for_testing(made);
  ASSERT_HR(S_OK, manager()->SetStringProperty(Bstr("F"), Bstr("OLD"), Bstr("before")));
  const std::vector<std::string> old_guid = query(u"SELECT PROPERTYGUID FROM PROPERTIES WHERE PROPERTYNAME = 'OLD'");
  new_process();
  SYSTEMTIME imported{2026, 2, 1, 2, 9, 30, 0, 0};
  settings_text::set_clock_for_testing(imported);
  write_settings("FEW.xml",
                 "<Folder Name=\"F\">" + property_xml("OLD", "after") + property_xml("NEW", "n") + "</Folder>");
  ASSERT_TRUE(manager());
  settings_text::set_clock_for_testing(std::nullopt);
  EXPECT_EQ(setting("F", "OLD"), "after");
  EXPECT_EQ(setting("F", "NEW"), "n");
  EXPECT_EQ(query(u"SELECT PROPERTYGUID FROM PROPERTIES WHERE PROPERTYNAME = 'OLD'"), old_guid);
  EXPECT_EQ(
      query(u"SELECT INSTALLDATE || ' ' || MODIFIEDDATE FROM PROPERTIES ORDER BY PROPERTYNAME"),
      (std::vector<std::string>{"2026-02-02 09:30:00 2026-02-02 09:30:00", "2026-01-01 08:00:00 2026-02-02 09:30:00"}));
  EXPECT_EQ(query(u"SELECT LENGTH(PROPERTYGUID) FROM PROPERTIES WHERE PROPERTYNAME = 'NEW'"),
            std::vector<std::string>{"38"});
  EXPECT_EQ(query(u"SELECT COUNT(*) FROM IMPORTEDPROPERTIES WHERE IMPORT_FILE = 'FEW.XML'"),
            std::vector<std::string>{"2"});
  const std::string log = log_text();
  std::size_t entries = 0;
  for (std::size_t at = log.find("\"Not able to retrieve GUID/Install Date from XML\""); at != std::string::npos;
       at = log.find("\"Not able to retrieve GUID/Install Date from XML\"", at + 1))
    ++entries;
  EXPECT_EQ(entries, 2u);
  EXPECT_NE(log.find("\"GetAttribute Value Failed\""), std::string::npos);
}

// The administrative lookups by tree path take the empty path as the root.
TEST_F(SettingsStoreFaults, AdminLookupsOfTheRootByEmptyPath) {
  ComPtr<IPropertyManager> m = manager();
  ASSERT_HR(S_OK, m->SetStringProperty(Bstr(""), Bstr("R"), Bstr("1")));
  ComPtr<IPropertyManagerAdmin> admin = m.as<IPropertyManagerAdmin>();
  Bstr guid, by_name;
  ASSERT_HR(S_OK, admin->GetGuid(Bstr(""), Bstr("R"), guid.put()));
  ASSERT_HR(S_OK, admin->GetGuid(Bstr("_ROOT_"), Bstr("R"), by_name.put()));
  EXPECT_EQ(guid.utf8(), by_name.utf8());
  const Bstr other("{00000051-0000-4000-8000-000000000000}");
  EXPECT_HR(S_OK, admin->SetGuid(other, Bstr(""), Bstr("R")));
  ASSERT_HR(S_OK, admin->GetGuid(Bstr(""), Bstr("R"), guid.put()));
  EXPECT_EQ(guid.utf8(), other.utf8());
}

}  // namespace
}  // namespace drav::core::testing
