// libOndrelOLB.so as an in-process server: its four exports, registration
// through the registration tool and in-process, removal, and the caller's
// thread locale on every path. Each test works on its own registry hive.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include <Ondrel.h>
#include <drav/testing/private_folder.h>
#include <orvane/com/guid.h>
#include <orvane/com/threadlocale.h>
#include <orvane/com/typeinfo.h>
#include <orvane/os/registry.h>

namespace fs = std::filesystem;
namespace reg = orvane::os::registry;
using orvane::com::ComPtr;

namespace {

const char* const kAppIdKey = "AppID\\{693EE330-999B-430C-8F1B-D1FD974753FE}";
// The application identifier has two entries: one under its GUID, and this one under the module's
// file name, whose AppID value leads back to the GUID.
const char* const kAppIdDll = "AppID\\OndrelOLB.DLL";
const char* const kTypeLibKey = "TypeLib\\{711A5FCF-892B-4835-9B34-57CFCB472A0F}";
const char* const kVersionKey = "TypeLib\\{711A5FCF-892B-4835-9B34-57CFCB472A0F}\\1.0";
const char* const kIComponentKey = "Interface\\{B7B26E20-855A-4306-891B-F6B0B7D9544B}";

std::string text(const std::string& key, const char* name = "") {
  std::string s;
  return SUCCEEDED(reg::get_string(HKEY_CLASSES_ROOT, key, name, s)) ? s : "<missing>";
}

class Registration : public ::testing::Test {
 protected:
  // Seeds the hive before the library is loaded. If an assertion here fails, the test body is
  // skipped but TearDown still runs, hence its check of module_ for null.
  void SetUp() override {
    // Entries of others that registration and removal must leave alone.
    ASSERT_EQ(reg::set_string(HKEY_CLASSES_ROOT, "AppID\\{00000000-0000-0000-0000-00000000AA01}", "", "Other"), S_OK);
    ASSERT_EQ(reg::set_string(HKEY_CLASSES_ROOT, "TypeLib\\{00000000-0000-0000-0000-00000000AA02}\\1.0", "", "Other"),
              S_OK);
    // An interface that belongs to the foreign library above; removal must not take it along with
    // this library's interfaces.
    ASSERT_EQ(reg::set_string(HKEY_CLASSES_ROOT, "Interface\\{00000000-0000-0000-0000-00000000AA03}\\TypeLib", "",
                              "{00000000-0000-0000-0000-00000000AA02}"),
              S_OK);
    module_ = dlopen(ONDREL_OLB_PATH, RTLD_NOW);
    ASSERT_TRUE(module_) << dlerror();
    reg_ = reinterpret_cast<PFN_DllRegisterServer>(dlsym(module_, "DllRegisterServer"));
    unreg_ = reinterpret_cast<PFN_DllUnregisterServer>(dlsym(module_, "DllUnregisterServer"));
    ASSERT_TRUE(reg_ && unreg_);
  }
  void TearDown() override {
    if (module_) dlclose(module_);
  }

  // Runs the registration tool in a process of its own and returns its exit code, or -1 if it did
  // not exit normally. The paths are quoted for the shell, and the output is dropped because
  // callers look at the code and the hive.
  int tool(const std::string& args) {
    const std::string cmd =
        std::string("'") + DRAVREGSVR_PATH + "' /s " + args + " '" + ONDREL_OLB_PATH + "' >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void expect_others_untouched() {
    EXPECT_EQ(text("AppID\\{00000000-0000-0000-0000-00000000AA01}"), "Other");
    EXPECT_EQ(text("TypeLib\\{00000000-0000-0000-0000-00000000AA02}\\1.0"), "Other");
    EXPECT_EQ(text("Interface\\{00000000-0000-0000-0000-00000000AA03}\\TypeLib"),
              "{00000000-0000-0000-0000-00000000AA02}");
  }

  // Must stay declared before dir_ and hive_: members are initialized in order of declaration, and
  // both of those call folder_.
  drav::testing::PrivateFolder folder_{"ondrel-reg"};
  const fs::path dir_ = folder_.dir();
  const std::string hive_ = folder_.hive();
  void* module_ = nullptr;
  PFN_DllRegisterServer reg_ = nullptr;
  PFN_DllUnregisterServer unreg_ = nullptr;
};

TEST_F(Registration, TheToolWritesAndRemovesTheAppIdAndTypeLibKeys) {
  ASSERT_EQ(tool(""), 0);
  // The expected path has links resolved, since the registered path is compared as text.
  const std::string path = fs::canonical(ONDREL_OLB_PATH).string();
  EXPECT_EQ(text(kAppIdKey), "OndrelOLB");
  EXPECT_EQ(text(kAppIdDll, "AppID"), "{693EE330-999B-430C-8F1B-D1FD974753FE}");
  EXPECT_EQ(text(kVersionKey), "Halvex DRAV Framework COM Object Library");
  // The subkey 0 is the neutral locale, and win32 is the platform name under which the path is
  // entered.
  EXPECT_EQ(text(std::string(kVersionKey) + "\\0\\win32"), path);
  EXPECT_EQ(text(std::string(kVersionKey) + "\\FLAGS"), "0");
  EXPECT_EQ(text(std::string(kVersionKey) + "\\HELPDIR"), fs::path(path).parent_path().string());
  // Interfaces that automation marshals are entered; the others are not.
  EXPECT_EQ(text(kIComponentKey), "IComponent");
  EXPECT_EQ(text(std::string(kIComponentKey) + "\\TypeLib"), "{711A5FCF-892B-4835-9B34-57CFCB472A0F}");
  EXPECT_EQ(text(std::string(kIComponentKey) + "\\TypeLib", "Version"), "1.0");
  // This class is the general marshaler of OLE automation, which works from the type library named
  // beside it.
  EXPECT_EQ(text(std::string(kIComponentKey) + "\\ProxyStubClsid32"), "{00020424-0000-0000-C000-000000000046}");
  EXPECT_EQ(text("Interface\\" + orvane::com::guid_to_string(IID_IInterval)), "IInterval");
  EXPECT_FALSE(
      reg::key_exists(HKEY_CLASSES_ROOT, "Interface\\" + orvane::com::guid_to_string(IID_IPCatPermissionManager)));

  // Found by identifier and version, under the neutral locale and en-US.
  for (LCID lcid : {0x0u, 0x409u}) {
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(LoadRegTypeLib(LIBID_Ondrel, 1, 0, lcid, lib.put()), S_OK) << lcid;
    // Counting the types shows that the whole library was loaded through the registered path, not
    // merely that a key was found.
    EXPECT_EQ(lib->GetTypeInfoCount(), 422u);
  }
  ComPtr<ITypeLib> none;
  // Version 1.0 is registered. A request for another major version or for a higher minor one must
  // not be answered with it.
  EXPECT_EQ(LoadRegTypeLib(LIBID_Ondrel, 2, 0, 0, none.put()), TYPE_E_LIBNOTREGISTERED);
  EXPECT_EQ(LoadRegTypeLib(LIBID_Ondrel, 1, 1, 0, none.put()), TYPE_E_LIBNOTREGISTERED);

  ASSERT_EQ(tool("/u"), 0);
  // The parent key still holds the foreign entry, so only the library's own subkeys may go.
  EXPECT_TRUE(reg::key_exists(HKEY_CLASSES_ROOT, "AppID"));
  EXPECT_FALSE(reg::key_exists(HKEY_CLASSES_ROOT, kAppIdKey));
  EXPECT_FALSE(reg::key_exists(HKEY_CLASSES_ROOT, kAppIdDll));
  EXPECT_FALSE(reg::key_exists(HKEY_CLASSES_ROOT, kTypeLibKey));
  EXPECT_FALSE(reg::key_exists(HKEY_CLASSES_ROOT, kIComponentKey));
  EXPECT_EQ(LoadRegTypeLib(LIBID_Ondrel, 1, 0, 0, none.put()), TYPE_E_LIBNOTREGISTERED);
  expect_others_untouched();
}

// What the tool prints when the hive is damaged, unreadable or unwritable,
// or the library is not registered: the code's text and the hive's own
// words (which file, which line, why), never "unknown error".
TEST_F(Registration, TheToolSaysWhatWentWrong) {
  // One way to spoil the hive: prepare runs right before the tool, and each string in said must
  // occur somewhere in the output.
  struct Case {
    const char* name;
    std::function<void()> prepare;
    const char* args;
    bool unprivileged;  // as a user for whom file permissions hold
    std::vector<std::string> said;
  };
  const std::string folder = dir_.string();
  const Case cases[] = {
      {"damaged",
       [&] { std::ofstream(hive_) << "ORVANE-REGISTRY-HIVE 1\n[HKEY_CLASSES_ROOT]\n\"a\" = dword:xyz\nEND\n"; },
       "",
       false,
       {"The configuration registry database is corrupt.", hive_, "line 3"}},
      {"a folder",
       [&] {
         // The hive's path itself becomes a directory, so the file has to be removed first.
         fs::remove(hive_);
         fs::create_directories(hive_);
       },
       "",
       false,
       {"is a folder", hive_}},
      {"not registered", [] {}, "/u", false, {"Error accessing the OLE registry.", "is not registered"}},
      {"unreadable",
       [&] {
         // Creating a key first leaves a sound hive and its lock file. The lock is then opened to
         // all users and only the hive is closed, so the failure comes from reading the hive and
         // not from taking the lock.
         ASSERT_EQ(reg::create_key(HKEY_CLASSES_ROOT, "Other"), S_OK);
         ::chmod((hive_ + ".lock").c_str(), 0666);
         ::chmod(hive_.c_str(), 0);
       },
       "",
       true,
       {"could not be read", hive_, "Permission denied"}},
      {"unwritable",
       [&] { ::chmod(folder.c_str(), 0755); },
       "",
       true,
       {"could not be written", folder, "Permission denied"}},
  };
  // SetUp has already written entries; the cases begin without a hive.
  fs::remove(hive_);
  fs::remove(hive_ + ".lock");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    // Root is not held back by file permissions, so when the test runs as root these cases switch
    // to an unprivileged user without extra groups. Unlike tool(), this command omits /s and keeps
    // both output streams, because the messages are what is checked.
    std::string cmd = std::string(c.unprivileged && ::geteuid() == 0
                                      ? "setpriv --reuid=65534 --regid=65534 --clear-groups "
                                      : "") +
                      "'" + DRAVREGSVR_PATH + "' " + c.args + " '" + ONDREL_OLB_PATH + "' 2>&1";
    // The other user must be able to read and load the library.
    if (c.unprivileged) ::chmod(ONDREL_OLB_PATH, 0755);
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
      char buf[4096];
      // Reads until the tool closes its end of the pipe, so output longer than the buffer is
      // collected in pieces.
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
      ::pclose(p);
    }
    for (const std::string& part : c.said) EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
    EXPECT_EQ(out.find("unknown error"), std::string::npos) << out;
    // Back to a sound, empty hive for the next case.
    ::chmod(folder.c_str(), 0777);
    // remove_all, because one case leaves a directory at this path. The folder's mode is restored
    // first, since another case takes write permission away.
    fs::remove_all(hive_);
    fs::remove(hive_ + ".lock");
  }
}

TEST_F(Registration, RegisteringTwiceRewritesTheSameKeys) {
  ASSERT_EQ(reg_(), S_OK);
  std::string first, second;
  ASSERT_EQ(reg::dump(first), S_OK);
  ASSERT_EQ(reg_(), S_OK);
  ASSERT_EQ(reg::dump(second), S_OK);
  // Compares the dump of the whole hive, so an added duplicate would show as well as a changed
  // value.
  EXPECT_EQ(first, second);
  expect_others_untouched();
}

TEST_F(Registration, ThreadLocaleComesBackOnSuccessAndFailure) {
  // A locale other than en-US, so that one switched during a call and not put back would be
  // visible.
  ASSERT_TRUE(SetThreadLocale(0x0407));
  EXPECT_EQ(reg_(), S_OK);
  EXPECT_EQ(GetThreadLocale(), 0x0407u);
  EXPECT_EQ(unreg_(), S_OK);
  EXPECT_EQ(GetThreadLocale(), 0x0407u);
  // Nothing registered any more: removing the type library fails, and the
  // application identifier is not touched.
  ASSERT_EQ(reg::set_string(HKEY_CLASSES_ROOT, kAppIdKey, "", "OndrelOLB"), S_OK);
  // The type library's keys went with the first removal, so this second one fails at that step and
  // stops before the application identifier set just above.
  EXPECT_EQ(unreg_(), TYPE_E_REGISTRYACCESS);
  EXPECT_EQ(GetThreadLocale(), 0x0407u);
  EXPECT_EQ(text(kAppIdKey), "OndrelOLB");

  // A damaged hive: the script fails first, nothing else is tried.
  { std::ofstream(hive_, std::ios::trunc) << "garbage, not a hive\n"; }
  // The stream was closed at the end of its block, so the garbage is on disk before the call.
  const HRESULT hr = reg_();
  EXPECT_TRUE(FAILED(hr));
  // ERROR_BADDB is 1009, or 0x3F1, which makes the result 0x800703F1.
  EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_BADDB));
  EXPECT_EQ(GetThreadLocale(), 0x0407u);
  EXPECT_TRUE(FAILED(unreg_()));
  EXPECT_EQ(GetThreadLocale(), 0x0407u);
  // The locale belongs to the thread, which later tests in this process share.
  SetThreadLocale(LOCALE_EN_US);
}

TEST_F(Registration, FailedTypeLibRemovalLeavesTheAppId) {
  ASSERT_EQ(reg_(), S_OK);
  ASSERT_EQ(reg::delete_tree(HKEY_CLASSES_ROOT, kTypeLibKey), S_OK);
  // Removal takes the type library first and the application identifier second, so a failure in
  // the first step must leave both AppID entries in place.
  EXPECT_EQ(unreg_(), TYPE_E_REGISTRYACCESS);
  EXPECT_EQ(text(kAppIdKey), "OndrelOLB");
  EXPECT_EQ(text(kAppIdDll, "AppID"), "{693EE330-999B-430C-8F1B-D1FD974753FE}");
}

TEST_F(Registration, ServesNoClassAndCanUnload) {
  auto get = reinterpret_cast<PFN_DllGetClassObject>(dlsym(module_, "DllGetClassObject"));
  auto can = reinterpret_cast<PFN_DllCanUnloadNow>(dlsym(module_, "DllCanUnloadNow"));
  ASSERT_TRUE(get && can);
  for (const CLSID& c : {CLSID_TraceDebugger, CLSID_PCatEnvironment, CLSID_CKBFileDataManager, CLSID_NULL}) {
    // Starts as a non-null value to show that the call clears the out pointer even when it refuses
    // the class.
    void* p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(get(c, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(p, nullptr);
  }
  // S_OK means the library may be unloaded; S_FALSE would mean it is still in use.
  EXPECT_EQ(can(), S_OK);
}

}  // namespace
