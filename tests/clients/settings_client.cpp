// A client of the installed SDK using the settings store: registers
// libOndrelCOM.so with the SDK's dravregsvr, points the registry's install
// folder at the installed tree, creates PropertyManager by its ProgID,
// writes and reads every data type, and sees the values from a second
// process.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <Ondrel.h>
#include <orvane/com/com.h>
#include <orvane/os/registry.h>
#include <orvane/system/interfaces.h>

using namespace orvane::com;
namespace fs = std::filesystem;

namespace {

constexpr const char* kChildVariable = "DRAV_SETTINGS_CLIENT_CHILD";

class SettingsClient : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "drav-settings-client-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ::setenv("ORVANE_REGISTRY", (dir_ / "registry.hive").c_str(), 1);
    ::setenv("APPDATA", (dir_ / "appdata").c_str(), 1);
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_EQ(regsvr("\"" + std::string(ONDREL_LIBRARY_DIR) + "/libOndrelCOM.so\""), 0);
    // The installed tree: <prefix>/Bin holds the settings files.
    const std::string prefix = fs::weakly_canonical(fs::path(ONDREL_TOOLS_DIR) / "..").string();
    ASSERT_EQ(orvane::os::registry::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir", prefix + "/"), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    ::unsetenv("ORVANE_REGISTRY");
    ::unsetenv("APPDATA");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  static int regsvr(const std::string& args) {
    std::string command = std::string("\"") + ONDREL_TOOLS_DIR + "/dravregsvr\" " + args + " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Runs this program again, only the child test; its exit status. The
  // child leaves a marker in the test folder when its checks passed.
  static int second_process() {
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string command = std::string(kChildVariable) + "=1 \"" + self +
                          "\" --gtest_filter=SettingsClientSecondProcess.* >/dev/null 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
};

ComPtr<IPropertyManager> create_manager() {
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"OndrelCOM.PropertyManager2", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_PropertyManager);
  ComPtr<IPropertyManager> manager;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IPropertyManager::iid, manager.put_void()), S_OK);
  return manager;
}

// What a second process must see (written by SettingsClient.EveryTypeRoundTrips).
void expect_stored(IPropertyManager* m) {
  const Bstr folder("CLIENT\\TYPES");
  Bstr s;
  LONG l = 0;
  double d = 0;
  VARIANT_BOOL b = VARIANT_FALSE;
  EXPECT_EQ(m->GetStringProperty(folder, Bstr("STRING"), s.put()), S_OK);
  EXPECT_EQ(s.str(), u"gr\u00fc\u00dfe");
  EXPECT_EQ(m->GetLongProperty(folder, Bstr("LONG"), &l), S_OK);
  EXPECT_EQ(l, -2147483647 - 1);
  EXPECT_EQ(m->GetDoubleProperty(folder, Bstr("DOUBLE"), &d), S_OK);
  EXPECT_EQ(d, 6.02214076e23);
  EXPECT_EQ(m->GetBooleanProperty(folder, Bstr("BOOLEAN"), &b), S_OK);
  EXPECT_EQ(b, VARIANT_TRUE);
  ComPtr<IPersist> object;
  ASSERT_EQ(m->GetBlobProperty(folder, Bstr("BLOB"), object.put()), S_OK);
  ComPtr<IDRAVPropertySet> set = object.as<IDRAVPropertySet>();
  ASSERT_TRUE(set);
  Variant v;
  EXPECT_EQ(set->GetPropertyByName(Bstr("WHEN"), v.put()), S_OK);
  ASSERT_EQ(v.vt(), VT_DATE);
  EXPECT_EQ(v->date, 46088.75);
}

TEST_F(SettingsClient, EveryTypeRoundTrips) {
  ComPtr<IPropertyManager> m = create_manager();
  ASSERT_TRUE(m);
  const Bstr folder("client\\types");
  ASSERT_EQ(m->SetStringProperty(folder, Bstr("String"), Bstr(u"gr\u00fc\u00dfe")), S_OK);
  ASSERT_EQ(m->SetLongProperty(folder, Bstr("Long"), -2147483647 - 1), S_OK);
  ASSERT_EQ(m->SetDoubleProperty(folder, Bstr("Double"), 6.02214076e23), S_OK);
  ASSERT_EQ(m->SetBooleanProperty(folder, Bstr("Boolean"), VARIANT_TRUE), S_OK);

  CLSID set_clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"OndrelCOM.DRAVPropertySet", &set_clsid), S_OK);
  ComPtr<IDRAVPropertySet> set;
  ASSERT_EQ(CoCreateInstance(set_clsid, nullptr, CLSCTX_INPROC_SERVER, IDRAVPropertySet::iid, set.put_void()), S_OK);
  ASSERT_EQ(set->Add(Bstr("WHEN"), Variant::date(46088.75)), S_OK);
  ASSERT_EQ(m->SetBlobProperty(folder, Bstr("Blob"), set.as<IPersist>().get()), S_OK);

  expect_stored(m.get());

  // The folder view of the same settings.
  ComPtr<IPropertyFolder> types;
  ASSERT_EQ(m->GetFolder(Bstr("\\CLIENT\\TYPES"), types.put()), S_OK);
  ULONG count = 0;
  EXPECT_EQ(types->get_PropertyCount(&count), S_OK);
  EXPECT_EQ(count, 5u);
  Bstr path;
  EXPECT_EQ(types->get_FullPath(path.put()), S_OK);
  EXPECT_EQ(path.utf8(), "\\CLIENT\\TYPES");

  // A missing setting is an error with its text.
  Bstr missing;
  EXPECT_EQ(m->GetStringProperty(folder, Bstr("NONE"), missing.put()), E_INVALIDARG);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
  Bstr description;
  info->GetDescription(description.put());
  EXPECT_EQ(description.utf8(), "Property does not exist");

  // The shipped settings were imported.
  VARIANT_BOOL exists = VARIANT_FALSE;
  EXPECT_EQ(m->DoesPropertyExist(Bstr("\\DRAV FRAMEWORK"), Bstr("SHOW EXCEPTIONS"), &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_TRUE);

  m = nullptr;
  types = nullptr;
  set = nullptr;
  EXPECT_EQ(second_process(), 0);
  EXPECT_TRUE(fs::exists(dir_ / "second-process-saw-the-values"));
}

// Run by EveryTypeRoundTrips as a second process on the same hive and
// application-data folder.
TEST(SettingsClientSecondProcess, SeesTheStoredValues) {
  if (!::getenv(kChildVariable)) GTEST_SKIP() << "run by SettingsClient.EveryTypeRoundTrips";
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  {
    ComPtr<IPropertyManager> m = create_manager();
    ASSERT_TRUE(m);
    expect_stored(m.get());
  }
  CoUninitialize();
  if (!::testing::Test::HasFailure()) {
    const fs::path marker = fs::path(::getenv("APPDATA")).parent_path() / "second-process-saw-the-values";
    std::FILE* f = std::fopen(marker.c_str(), "w");
    if (f) std::fclose(f);
  }
}

}  // namespace
