// A client of the installed SDK: registers a server library with the SDK's
// dravregsvr, activates it by ProgID through the registry, creates a
// platform object by CLSID, and uses BSTRs, VARIANT conversions and error
// information as a client does.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <orvane/com/com.h>
#include <orvane/com/guid.h>
#include <orvane/os/registry.h>

#include "widget.h"

using namespace orvane::com;

namespace {

// Gives each test a registry file of its own in a new temporary directory. The tool run by regsvr
// and the lookups made in this process meet in that file, because a child process inherits
// ORVANE_REGISTRY.
class ActivationClient : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the six X characters in place, so the pattern must be a
    // mutable string and dir_ is set only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "drav-client-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ::setenv("ORVANE_REGISTRY", (dir_ + "/registry.hive").c_str(), 1);
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  }
  void TearDown() override {
    CoUninitialize();
    ::unsetenv("ORVANE_REGISTRY");
    std::filesystem::remove_all(dir_);
  }

  // Runs the SDK's registration tool; its exit status.
  static int regsvr(const std::string& args) {
    std::string command = std::string("\"") + ONDREL_TOOLS_DIR + "/dravregsvr\" " + args + " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    // The exit code exists only after a normal exit. A tool ended by a signal gives -1, which no
    // real exit status (0 to 255) can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // GetErrorInfo hands the thread's error object over and clears it, so a second call without a
  // new failure in between gives an empty string.
  static std::string error_description() {
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return {};
    Bstr text;
    info->GetDescription(text.put());
    return text.utf8();
  }

  std::string dir_;
};

TEST_F(ActivationClient, RegisteredServerIsActivatedByProgId) {
  ASSERT_EQ(regsvr(std::string("\"") + DRAV_CLIENT_SERVER + "\""), 0);

  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(u"DravClient.Widget", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_ClientWidget);
  ComPtr<IClientWidget> widget;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IClientWidget::iid, widget.put_void()), S_OK);
  Bstr greeting;
  ASSERT_EQ(widget->Greet(Bstr(u"client"), greeting.put()), S_OK);
  EXPECT_EQ(greeting.str(), u"Hello, client");

  // A failing call leaves its error information for the caller.
  EXPECT_EQ(widget->Greet(nullptr, greeting.put()), E_POINTER);
  EXPECT_EQ(error_description(), "Input name is NULL");
  EXPECT_EQ(error_description(), "");  // handed over once
  // The widget goes before its server is unregistered, and the pointer is empty when the
  // activation below reuses it.
  widget = nullptr;

  ASSERT_EQ(regsvr(std::string("/u \"") + DRAV_CLIENT_SERVER + "\""), 0);
  EXPECT_EQ(CLSIDFromProgID(u"DravClient.Widget", &clsid), REGDB_E_CLASSNOTREG);
  // Lookup by CLSID must fail as well as lookup by ProgID: unregistering has to remove both
  // entries.
  EXPECT_EQ(CoCreateInstance(CLSID_ClientWidget, nullptr, CLSCTX_INPROC_SERVER, IClientWidget::iid, widget.put_void()),
            REGDB_E_CLASSNOTREG);
  EXPECT_NE(error_description().find(guid_to_string(CLSID_ClientWidget)), std::string::npos);

  EXPECT_EQ(regsvr("\"" + dir_ + "/libnothing.so\""), 3);
  EXPECT_EQ(regsvr(""), 1);
}

TEST_F(ActivationClient, PlatformObjectByClsid) {
  ComPtr<ICatRegister> categories;
  ASSERT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL, IID_ICatRegister,
                             categories.put_void()),
            S_OK);
  // The zeroed structure supplies the terminating NUL, since the copy below writes just the 31
  // characters of the text.
  CATEGORYINFO info{};
  info.catid = make_guid("0E087117-EB9A-4EE7-95E9-07BFB1F13FC9");
  info.lcid = 0x409;
  const std::u16string text = u"DRAV Product Library Components";
  std::copy(text.begin(), text.end(), info.szDescription);
  ASSERT_EQ(categories->RegisterCategories(1, &info), S_OK);

  ComPtr<ICatInformation> read = categories.as<ICatInformation>();
  ASSERT_TRUE(read);
  LPOLESTR desc = nullptr;
  ASSERT_EQ(read->GetCategoryDesc(info.catid, 0x409, &desc), S_OK);
  EXPECT_EQ(std::u16string(desc), text);
  // The callee allocated this string and the caller frees it, after the comparison above has read
  // it.
  CoTaskMemFree(desc);

  CLSID clsid;
  // A leading brace makes the text a malformed CLSID; without one it is looked up as a ProgID,
  // hence the two different errors.
  EXPECT_EQ(CLSIDFromString(u"{", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromString(u"Not.Registered", &clsid), REGDB_E_CLASSNOTREG);
}

TEST(RuntimeTypes, BstrsKeepNullEmptyAndEmbeddedNul) {
  Bstr null_text(nullptr), empty(u""), embedded(std::u16string_view(u"a\0b", 3));
  EXPECT_TRUE(null_text.is_null());
  EXPECT_FALSE(empty.is_null());
  EXPECT_EQ(SysStringLen(empty), 0u);
  EXPECT_EQ(SysStringLen(embedded), 3u);
  Bstr copy = embedded;
  EXPECT_EQ(copy.view(), std::u16string_view(u"a\0b", 3));
  EXPECT_FALSE(copy == Bstr(u"a"));
  // Both have length 0, yet null and empty must stay distinct.
  EXPECT_FALSE(null_text == empty);
}

TEST(RuntimeTypes, VariantConversions) {
  Variant date_text("12/31/2008 11:59:59 PM");
  Variant as_date;
  ASSERT_EQ(VariantChangeType(as_date.put(), date_text.get(), 0, VT_DATE), S_OK);
  EXPECT_EQ(as_date.vt(), VT_DATE);
  SYSTEMTIME st{};
  // A DATE counts days in a double, so 23:59:59 is the fraction 86399/86400. A conversion that
  // truncated would show second 58, and one that rounded too far would land in the next year.
  ASSERT_TRUE(VariantTimeToSystemTime(as_date->date, &st));
  EXPECT_EQ(st.wYear, 2008);
  EXPECT_EQ(st.wMonth, 12);
  EXPECT_EQ(st.wDay, 31);
  EXPECT_EQ(st.wHour, 23);
  EXPECT_EQ(st.wSecond, 59);
  Variant back;
  ASSERT_EQ(VariantChangeType(back.put(), as_date.get(), 0, VT_BSTR), S_OK);
  EXPECT_EQ(to_utf8(bstr_view(back->bstrVal)), "12/31/2008 11:59:59 PM");

  Variant number(static_cast<LONG>(123)), text;
  ASSERT_EQ(VariantChangeType(text.put(), number.get(), 0, VT_BSTR), S_OK);
  EXPECT_EQ(to_utf8(bstr_view(text->bstrVal)), "123");

  Variant letters("abc"), out;
  EXPECT_TRUE(FAILED(VariantChangeType(out.put(), letters.get(), 0, VT_I4)));
  // A failed conversion leaves the destination empty, with no half-made value.
  EXPECT_EQ(out.vt(), VT_EMPTY);
}

}  // namespace
