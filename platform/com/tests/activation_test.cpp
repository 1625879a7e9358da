// Activation through the registry hive: a server library registered with its
// DllRegisterServer and created by CLSID and ProgID, class strings, the
// failures of missing and broken servers, built-in classes, registration
// tables, apartment initialisation and library unloading.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "drav/testing/private_folder.h"
#include "orvane/com/activation.h"
#include "orvane/com/com.h"
#include "orvane/com/guid.h"
#include "orvane/com/testing.h"
#include "orvane/os/registry.h"
#include "test_widget.h"

using namespace orvane::com;
namespace reg = orvane::os::registry;

namespace {

// Every test gets its own hive in its own folder.
class Activation : public ::testing::Test {
 protected:
  // Runs after the fixture's members are constructed, so the private folder exists before COM is
  // initialised. TearDown in turn runs before the folder is destroyed.
  void SetUp() override { CoInitialize(nullptr); }
  void TearDown() override { CoUninitialize(); }

  // The tests read this right after the failing call they check, before a further call can set
  // another description.
  static std::string error_text() { return to_utf8(current_error_description()); }

  static std::string clsid_key(REFCLSID c) { return "CLSID\\" + guid_to_string(c); }

  drav::testing::PrivateFolder folder_{"drav-activation"};
  // Initialised from folder_, so it has to stay declared after it: members are constructed in
  // declaration order.
  const std::string dir_ = folder_.dir();
};

TEST_F(Activation, RegisteredServerIsCreatedByClsidAndProgId) {
  ASSERT_HR(S_OK, register_server(DRAV_TEST_SERVER));
  std::string path;
  ASSERT_HR(S_OK, reg::get_string(HKEY_CLASSES_ROOT, clsid_key(CLSID_TestWidget) + "\\InprocServer32", "", path));
  // Compares the files, not the spelling of their paths, so a path that reaches the same library
  // through a symbolic link passes too.
  EXPECT_TRUE(std::filesystem::equivalent(path, DRAV_TEST_SERVER));
  std::string model;
  EXPECT_HR(S_OK, reg::get_string(HKEY_CLASSES_ROOT, clsid_key(CLSID_TestWidget) + "\\InprocServer32",
                                  "ThreadingModel", model));
  EXPECT_EQ(model, "Apartment");

  // The first widget stays in a until the test ends, which the live count further down depends on.
  ComPtr<ITestWidget> a, b;
  ASSERT_HR(S_OK, CoCreateInstance(CLSID_TestWidget, nullptr, CLSCTX_INPROC_SERVER, ITestWidget::iid, a.put_void()));
  LONG sum = 0;
  EXPECT_HR(S_OK, a->Add(40, 2, &sum));
  EXPECT_EQ(sum, 42);

  CLSID clsid;
  // The last spelling differs from the registered one only in case, so the lookup has to ignore
  // case.
  for (const char16_t* id : {kTestWidgetProgId, kTestWidgetVersionIndependentProgId, u"dravtest.WIDGET"}) {
    ASSERT_HR(S_OK, CLSIDFromProgID(id, &clsid)) << to_utf8(id);
    EXPECT_EQ(clsid, CLSID_TestWidget);
  }
  // CLSIDFromString takes a ProgID as well as a braced GUID. This call covers the ProgID route.
  ASSERT_HR(S_OK, CLSIDFromString(kTestWidgetVersionIndependentProgId, &clsid));
  ASSERT_HR(S_OK, create_instance(clsid, b));
  // Both come from the one loaded copy of the library.
  LONG live = 0;
  EXPECT_HR(S_OK, b->LiveCount(&live));
  // a and b are both alive, so one shared counter reads 2. Had the second creation loaded another
  // copy of the library, that copy would report 1.
  EXPECT_EQ(live, 2);

  LPOLESTR progid = nullptr;
  ASSERT_HR(S_OK, ProgIDFromCLSID(CLSID_TestWidget, &progid));
  EXPECT_EQ(std::u16string(progid), kTestWidgetProgId);
  // The callee allocates the string and the caller owns it, so it goes back through the COM task
  // allocator.
  CoTaskMemFree(progid);

  ComPtr<IClassFactory> factory;
  ASSERT_HR(S_OK, CoGetClassObject(CLSID_TestWidget, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                   factory.put_void()));
  // Only an in-process server is registered. A request limited to local servers has to fail and
  // not fall back to it.
  EXPECT_HR(REGDB_E_CLASSNOTREG,
            CoGetClassObject(CLSID_TestWidget, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory, factory.put_void()));
}

TEST_F(Activation, UnregisteredServerIsGone) {
  ASSERT_HR(S_OK, register_server(DRAV_TEST_SERVER));
  // With true as the second argument the same function unregisters the server, undoing the line
  // above.
  ASSERT_HR(S_OK, register_server(DRAV_TEST_SERVER, true));
  EXPECT_FALSE(reg::key_exists(HKEY_CLASSES_ROOT, clsid_key(CLSID_TestWidget)));
  EXPECT_FALSE(reg::key_exists(HKEY_CLASSES_ROOT, "DravTest.Widget.1"));
  EXPECT_FALSE(reg::key_exists(HKEY_CLASSES_ROOT, "DravTest.Widget"));
  ComPtr<ITestWidget> w;
  EXPECT_HR(REGDB_E_CLASSNOTREG, create_instance(CLSID_TestWidget, w));
  EXPECT_NE(error_text().find(guid_to_string(CLSID_TestWidget)), std::string::npos) << error_text();
  EXPECT_FALSE(w);
  CLSID clsid;
  EXPECT_HR(REGDB_E_CLASSNOTREG, CLSIDFromProgID(kTestWidgetProgId, &clsid));
}

TEST_F(Activation, ClassStrings) {
  // Text that opens with a brace, is empty or has the shape of a GUID without braces is a
  // malformed class string. Other text is looked up as a ProgID and fails as unregistered. The row
  // starting with ABCDEF01 begins with a letter, as a ProgID may, and still has to count as
  // malformed.
  struct Case {
    const char16_t* text;
    HRESULT expected;
  } cases[] = {
      {u"{", CO_E_CLASSSTRING},
      {u"", CO_E_CLASSSTRING},
      {u"0E087117-EB9A-4EE7-95E9-07BFB1F13FC9", CO_E_CLASSSTRING},    // no braces
      {u"{0E087117-EB9A-4EE7-95E9-07BFB1F13FCZ}", CO_E_CLASSSTRING},  // not hexadecimal
      {u"ABCDEF01-EB9A-4EE7-95E9-07BFB1F13FC9", CO_E_CLASSSTRING},
      {u"No.Such.ProgId", REGDB_E_CLASSNOTREG},
      {u"{0e087117-eb9a-4ee7-95e9-07bfb1f13fc9}", S_OK},
  };
  for (auto& c : cases) {
    CLSID clsid = CLSID_NULL;
    EXPECT_HR(c.expected, CLSIDFromString(c.text, &clsid)) << to_utf8(c.text);
  }
  CLSID clsid;
  EXPECT_HR(E_INVALIDARG, CLSIDFromString(nullptr, &clsid));
  // Starts as a non-null dummy, so the null check below proves that the failing call clears its
  // out parameter.
  LPOLESTR progid = reinterpret_cast<LPOLESTR>(1);
  EXPECT_HR(REGDB_E_CLASSNOTREG, ProgIDFromCLSID(CLSID_TestWidget, &progid));
  EXPECT_EQ(progid, nullptr);
}

TEST_F(Activation, BrokenServersFailClearly) {
  std::string garbage = dir_ + "/libgarbage.so";
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // anything tries to load the file.
  std::ofstream(garbage) << "this is not a shared object";
  struct Case {
    std::string path;
    HRESULT expected;
    const char* text;
  } cases[] = {
      {dir_ + "/libmissing.so", CO_E_DLLNOTFOUND, "does not exist"},
      {"librelative.so", CO_E_DLLNOTFOUND, "not an absolute path"},
      {DRAV_TEST_NOEXPORT, CO_E_ERRORINDLL, "does not export DllGetClassObject"},
      {garbage, CO_E_ERRORINDLL, "cannot be loaded"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Writes the server path straight into the hive, since register_server would refuse these
    // files. Each round replaces the path of the round before, so the cases need no cleanup
    // between them.
    ASSERT_HR(S_OK, reg::set_string(HKEY_CLASSES_ROOT, clsid_key(CLSID_TestWidget) + "\\InprocServer32", "", c.path));
    ComPtr<ITestWidget> w;
    EXPECT_HR(c.expected, create_instance(CLSID_TestWidget, w));
    EXPECT_FALSE(w);
    // The error text has to name both the path in question and the reason, since two of the cases
    // share CO_E_DLLNOTFOUND and two share CO_E_ERRORINDLL.
    EXPECT_NE(error_text().find(c.path), std::string::npos) << error_text();
    EXPECT_NE(error_text().find(c.text), std::string::npos) << error_text();
  }
  EXPECT_HR(CO_E_DLLNOTFOUND, register_server(dir_ + "/libmissing.so"));
  // The library loads but lacks the registration entry. This gives a different code from the
  // CO_E_ERRORINDLL that creation reports for the same library, and the text names the entry that
  // was looked for.
  EXPECT_HR(ERROR_PROC_NOT_FOUND_HR, register_server(DRAV_TEST_NOEXPORT));
  EXPECT_NE(error_text().find("DllRegisterServer"), std::string::npos) << error_text();
}

TEST_F(Activation, DamagedHiveIsReportedNotCrashed) {
  // The key line lacks its closing bracket. Creation, ProgID lookup and registration all have to
  // report the same ERROR_BADDB, and none may treat the hive as merely empty, which would look
  // like an unregistered class.
  std::ofstream(dir_ + "/registry.hive") << "ORVANE-REGISTRY-HIVE 1\n[HKEY_CLASSES_ROOT\n";
  ComPtr<ITestWidget> w;
  EXPECT_HR(HRESULT_FROM_WIN32(ERROR_BADDB), create_instance(CLSID_TestWidget, w));
  EXPECT_NE(error_text().find("damaged"), std::string::npos) << error_text();
  CLSID clsid;
  EXPECT_HR(HRESULT_FROM_WIN32(ERROR_BADDB), CLSIDFromProgID(kTestWidgetProgId, &clsid));
  EXPECT_HR(HRESULT_FROM_WIN32(ERROR_BADDB), register_server(DRAV_TEST_SERVER));
}

class CBuiltinThing final : public ComObject<CBuiltinThing, IPersist> {
 public:
  HRESULT GetClassID(CLSID* c) override {
    *c = make_guid("5B0F3A64-9C3E-4E0B-8C61-2F7A0D9E4A11");
    return S_OK;
  }
};

// The creator passed to register_builtin_class. It turns down an outer object before anything is
// constructed, so a refused call leaves no object behind.
HRESULT create_builtin_thing(IUnknown* outer, REFIID riid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  return create_object<CBuiltinThing>(riid, ppv);
}

TEST_F(Activation, BuiltinClassesNeedNoRegistry) {
  constexpr CLSID clsid = make_guid("5B0F3A64-9C3E-4E0B-8C61-2F7A0D9E4A11");
  register_builtin_class(clsid, u"DravTest.Builtin", &create_builtin_thing);
  ComPtr<IPersist> p;
  ASSERT_HR(S_OK, create_instance(clsid, p));
  CLSID back;
  // Registered as DravTest.Builtin and found in lower case. The reverse lookup below has to return
  // the spelling used at registration.
  ASSERT_HR(S_OK, CLSIDFromProgID(u"dravtest.builtin", &back));
  EXPECT_EQ(back, clsid);
  LPOLESTR progid = nullptr;
  ASSERT_HR(S_OK, ProgIDFromCLSID(clsid, &progid));
  EXPECT_EQ(std::u16string(progid), u"DravTest.Builtin");
  CoTaskMemFree(progid);
  // No hive file may have appeared by now: creation and both ProgID lookups were answered without
  // writing to the registry.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/registry.hive"));
  // Aggregation is refused unless IUnknown is asked for, and by the class here.
  ComPtr<IUnknown> inner;
  EXPECT_HR(CLASS_E_NOAGGREGATION,
            CoCreateInstance(clsid, p.get(), CLSCTX_INPROC_SERVER, IID_IUnknown, inner.put_void()));
}

TEST_F(Activation, RegistrationTableWritesEveryEntry) {
  constexpr CLSID clsid = make_guid("5B0F3A65-9C3E-4E0B-8C61-2F7A0D9E4A11");
  constexpr GUID appid = make_guid("73023D3B-437A-4B8D-9551-57ECBCE1C79D");
  constexpr GUID libid = make_guid("711A5FCF-892B-4835-9B34-57CFCB472A0F");
  const CATID cats[] = {CATID_TestWidgets};
  // The entry is given the addresses of appid and libid, so these locals have to live as long as
  // the entry is used.
  ClassRegistration entry{.clsid = clsid,
                          .description = "SelectionData Class",
                          .progid = "DravTest.SelectionData.1",
                          .version_independent_progid = "DravTest.SelectionData",
                          .threading_model = "Both",
                          .appid = &appid,
                          .typelib = &libid,
                          .programmable = true,
                          .implemented_categories = cats,
                          .version_independent_description = "TestingUtils Class"};
  std::string key = clsid_key(clsid);
  // Plants a subkey that no registration writes. Its absence afterwards shows that register_class
  // replaces the whole class key and does not merge into it.
  ASSERT_HR(S_OK, reg::create_key(HKEY_CLASSES_ROOT, key + "\\Stale"));
  ASSERT_HR(S_OK, register_class(entry, "/opt/drav/lib/libX.so"));
  EXPECT_FALSE(reg::key_exists(HKEY_CLASSES_ROOT, key + "\\Stale"));  // written anew

  // The result of get_string is ignored on purpose: v starts empty, and a missing value then shows
  // up as a mismatch with the expected text.
  auto text = [](const std::string& k, const char* name = "") {
    std::string v;
    reg::get_string(HKEY_CLASSES_ROOT, k, name, v);
    return v;
  };
  EXPECT_EQ(text(key), "SelectionData Class");
  EXPECT_EQ(text(key, "AppID"), "{73023D3B-437A-4B8D-9551-57ECBCE1C79D}");
  EXPECT_EQ(text(key + "\\ProgID"), "DravTest.SelectionData.1");
  EXPECT_EQ(text(key + "\\VersionIndependentProgID"), "DravTest.SelectionData");
  EXPECT_EQ(text(key + "\\InprocServer32"), "/opt/drav/lib/libX.so");
  EXPECT_EQ(text(key + "\\InprocServer32", "ThreadingModel"), "Both");
  EXPECT_EQ(text(key + "\\TypeLib"), "{711A5FCF-892B-4835-9B34-57CFCB472A0F}");
  EXPECT_TRUE(reg::key_exists(HKEY_CLASSES_ROOT, key + "\\Programmable"));
  EXPECT_TRUE(
      reg::key_exists(HKEY_CLASSES_ROOT, key + "\\Implemented Categories\\" + guid_to_string(CATID_TestWidgets)));
  EXPECT_EQ(text("DravTest.SelectionData.1"), "SelectionData Class");
  EXPECT_EQ(text("DravTest.SelectionData.1\\CLSID"), guid_to_string(clsid));
  // The version-independent ProgID carries its own description when the entry gives one, while the
  // versioned ProgID above uses that of the class.
  EXPECT_EQ(text("DravTest.SelectionData"), "TestingUtils Class");
  EXPECT_EQ(text("DravTest.SelectionData\\CurVer"), "DravTest.SelectionData.1");
  EXPECT_HR(E_INVALIDARG, register_class(entry, "relative/libX.so"));

  // A class without these entries writes none of them.
  ClassRegistration bare{.clsid = clsid, .description = "Bare Class"};
  ASSERT_HR(S_OK, register_class(bare, "/opt/drav/lib/libX.so"));
  std::vector<std::string> sub;
  ASSERT_HR(S_OK, reg::list_subkeys(HKEY_CLASSES_ROOT, key, sub));
  // The full entry was registered under this CLSID just before, so an exact list of one subkey
  // also shows that ProgID, TypeLib and the others were removed.
  EXPECT_EQ(sub, std::vector<std::string>{"InprocServer32"});
  EXPECT_FALSE(reg::value_exists(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel"));

  // Unregistering keeps a ProgID that another class took over meanwhile.
  ASSERT_HR(S_OK, register_class(entry, "/opt/drav/lib/libX.so"));
  // Hands the version-independent ProgID to another class, while the versioned one still points at
  // clsid. Unregistering must therefore remove DravTest.SelectionData.1 and leave
  // DravTest.SelectionData alone.
  ASSERT_HR(S_OK,
            reg::set_string(HKEY_CLASSES_ROOT, "DravTest.SelectionData\\CLSID", "", guid_to_string(CLSID_TestWidget)));
  ASSERT_HR(S_OK, unregister_class(entry));
  EXPECT_FALSE(reg::key_exists(HKEY_CLASSES_ROOT, key));
  EXPECT_FALSE(reg::key_exists(HKEY_CLASSES_ROOT, "DravTest.SelectionData.1"));
  EXPECT_TRUE(reg::key_exists(HKEY_CLASSES_ROOT, "DravTest.SelectionData"));
  EXPECT_HR(S_OK, unregister_class(entry));  // nothing left to remove is fine
}

TEST_F(Activation, InitialisationIsCountedPerThread) {
  // The fixture initialised once already.
  EXPECT_HR(S_FALSE, CoInitialize(nullptr));
  // A thread's mode is fixed by its first initialisation. This failed call adds nothing to the
  // count, so the single CoUninitialize below balances only the S_FALSE call above, and the
  // fixture's own is left for TearDown.
  EXPECT_HR(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  CoUninitialize();
  // Starts as a failure, so S_OK can come only from the new thread, which has no mode yet and may
  // choose the multithreaded one. The join comes before the read, so there is no race.
  HRESULT other = E_FAIL;
  std::thread([&] {
    other = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CoUninitialize();
  }).join();
  EXPECT_HR(S_OK, other);
}

TEST_F(Activation, UnusedLibrariesAreUnloaded) {
  ASSERT_HR(S_OK, register_server(DRAV_TEST_SERVER));
  auto loaded = [] {
    // RTLD_NOLOAD returns a handle only if the library is already loaded, but that handle adds a
    // reference. Without the dlclose the probe itself would keep the library in memory and the
    // later check would fail.
    void* h = ::dlopen(DRAV_TEST_SERVER, RTLD_NOW | RTLD_NOLOAD);
    if (h) ::dlclose(h);
    return h != nullptr;
  };
  ComPtr<ITestWidget> w;
  ASSERT_HR(S_OK, create_instance(CLSID_TestWidget, w));
  CoFreeUnusedLibraries();
  EXPECT_TRUE(loaded());  // an object is alive
  // Releases the only widget, so nothing in the library is alive when the next sweep asks whether
  // it can go.
  w = nullptr;
  CoFreeUnusedLibraries();
  EXPECT_FALSE(loaded());
  // It comes back when asked for again.
  ASSERT_HR(S_OK, create_instance(CLSID_TestWidget, w));
  LONG live = 0;
  EXPECT_HR(S_OK, w->LiveCount(&live));
  // The first widget is gone, so the count covers just the new one.
  EXPECT_EQ(live, 1);
}

}  // namespace
