// The components library as a COM server: its exports, what registration
// writes into the hive and what unregistration leaves.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <Ondrel/core.h>
#include <Ondrel/cdb.h>
#include <Ondrel/framework.h>
#include <Ondrel/catalog.h>
#include <Ondrel/utils.h>
#include <Ondrel/measure.h>
#include <OndrelClasses.h>
#include <drav/testing/private_folder.h>
#include <orvane/xml/interfaces.h>
#include <orvane/com/activation.h>
#include <orvane/com/guid.h>
#include <orvane/com/testing.h>
#include <orvane/os/registry.h>

namespace reg = orvane::os::registry;

namespace {

class ModuleTest : public ::testing::Test {
 protected:
  std::string value(std::string_view key, std::string_view name = "") {
    std::string v;
    return SUCCEEDED(reg::get_string(HKEY_CLASSES_ROOT, key, name, v)) ? v : "<missing>";
  }

  drav::testing::PrivateFolder folder_{"drav-module"};
  const std::filesystem::path dir_ = folder_.dir();
};

TEST_F(ModuleTest, RegistersClassesByTheNamingRules) {
  ASSERT_HR(orvane::com::register_server(ONDREL_COM_PATH), S_OK);
  const std::string pm = "CLSID\\" + orvane::com::guid_to_string(CLSID_PropertyManager);
  EXPECT_EQ(value(pm), "PropertyManager2 Class");
  EXPECT_EQ(value(pm + "\\InprocServer32", "ThreadingModel"), "Both");
  EXPECT_EQ(value(pm + "\\ProgID"), "OndrelCOM.PropertyManager2.1");
  EXPECT_EQ(value(pm + "\\TypeLib"), "{711A5FCF-892B-4835-9B34-57CFCB472A0F}");
  EXPECT_EQ(value(pm, "AppID"), "{73023D3B-437A-4B8D-9551-57ECBCE1C79D}");
  EXPECT_EQ(value("OndrelCOM.ComponentCategoryEnume\\CurVer"), "OndrelCOM.ComponentCategoryEnu.1");
  EXPECT_EQ(value("OndrelCOM.BSTRArray.1\\CLSID"), orvane::com::guid_to_string(CLSID_BSTRArray));
  // Shared ProgIDs belong to the class registered last.
  EXPECT_EQ(value("OndrelCOM.UnitConversion.1\\CLSID"), orvane::com::guid_to_string(CLSID_UnitConversionsCollection));
  const std::string sql = "CLSID\\" + orvane::com::guid_to_string(CLSID_DRAVSQLStatement);
  EXPECT_EQ(value(sql + "\\InprocServer32", "ThreadingModel"), "<missing>");
  const std::string utils = "CLSID\\" + orvane::com::guid_to_string(CLSID_DRAVUtils);
  EXPECT_EQ(value(utils, "AppID"), "<missing>");
  EXPECT_EQ(value(utils + "\\ProgID"), "DRAVLibrary.DRAVUtils.1");
  EXPECT_TRUE(
      reg::key_exists(HKEY_CLASSES_ROOT, "CLSID\\" + orvane::com::guid_to_string(CLSID_Interval) + "\\Programmable"));
  EXPECT_EQ(value("AppID\\OndrelCOM.DLL", "AppID"), "{73023D3B-437A-4B8D-9551-57ECBCE1C79D}");
  EXPECT_TRUE(
      reg::key_exists(HKEY_CLASSES_ROOT, "CLSID\\" + orvane::com::guid_to_string(CLSID_PLEnvironment) +
                                             "\\Implemented Categories\\{0E087117-EB9A-4EE7-95E9-07BFB1F13FC9}"));
  // The two category descriptions.
  EXPECT_EQ(value("Component Categories\\{0E087117-EB9A-4EE7-95E9-07BFB1F13FC9}", "409"),
            "DRAV Product Library Components");
}

TEST_F(ModuleTest, UnregisterRemovesClassesAndAppIdButKeepsParents) {
  ASSERT_HR(orvane::com::register_server(ONDREL_COM_PATH), S_OK);
  ASSERT_HR(orvane::com::register_server(ONDREL_COM_PATH, /*unregister=*/true), S_OK);
  EXPECT_FALSE(reg::key_exists(HKEY_CLASSES_ROOT, "CLSID\\" + orvane::com::guid_to_string(CLSID_PropertyManager)));
  EXPECT_FALSE(reg::key_exists(HKEY_CLASSES_ROOT, "OndrelCOM.BSTRArray"));
  EXPECT_FALSE(reg::key_exists(HKEY_CLASSES_ROOT, "AppID\\OndrelCOM.DLL"));
  EXPECT_TRUE(reg::key_exists(HKEY_CLASSES_ROOT, "AppID"));
  EXPECT_TRUE(reg::key_exists(HKEY_CLASSES_ROOT, "CLSID"));
}

TEST_F(ModuleTest, TypeMappingsArePatchedOnce) {
  const auto bin = dir_ / "orvane" / "Bin";
  std::filesystem::create_directories(bin);
  {
    std::ofstream f(bin / "Ketterly.dat");
    f << "<TypeMapping>\n<Type>\n<Name>XMLFile</Name>\n</Type>\n</TypeMapping>\ntrailing\n";
  }
  ASSERT_HR(
      reg::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\HALVEX\\Orvane", "InstallDir", (dir_ / "orvane").string() + "/"),
      S_OK);
  ASSERT_HR(orvane::com::register_server(ONDREL_COM_PATH), S_OK);
  std::ifstream f(bin / "Ketterly.dat");
  std::string text((std::istreambuf_iterator<char>(f)), {});
  EXPECT_EQ(text.find("<Name>XMLFile</Name>"), text.rfind("<Name>XMLFile</Name>"));  // not added twice
  EXPECT_NE(text.find("<CLSID>{8B132B7E-5A8C-42B8-8146-7938A84C6F09}</CLSID>"), std::string::npos);
  // What follows the tag is kept, and a second registration changes nothing.
  EXPECT_TRUE(text.ends_with("</TypeMapping>\ntrailing\n")) << text;
  ASSERT_HR(orvane::com::register_server(ONDREL_COM_PATH), S_OK);
  std::ifstream again(bin / "Ketterly.dat");
  EXPECT_EQ(text, std::string((std::istreambuf_iterator<char>(again)), {}));
  // The file is replaced whole: no side file stays behind.
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(bin), std::filesystem::directory_iterator()));
}

// Every class of the library that writes itself as XML is read back from
// what it wrote once the library is registered: registration maps each
// XML type the classes write (name and namespace) to its class.
TEST_F(ModuleTest, EveryXmlTypeTheClassesWriteReadsBackAfterRegistration) {
  const auto bin = dir_ / "orvane" / "Bin";
  std::filesystem::create_directories(bin);
  std::ofstream(bin / "Ketterly.dat") << "<TypeMapping>\n</TypeMapping>\n";
  ASSERT_HR(
      reg::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\HALVEX\\Orvane", "InstallDir", (dir_ / "orvane").string() + "/"),
      S_OK);
  ASSERT_HR(orvane::com::register_server(ONDREL_COM_PATH), S_OK);
  orvane::com::ComPtr<IXMLSerializer> serializer;
  ASSERT_HR(CoCreateInstance(CLSID_XMLSerializer, nullptr, CLSCTX_ALL, IID_IXMLSerializer, serializer.put_void()),
            S_OK);
  std::set<std::string> written;
  for (const OndrelClass& c : kOndrelClasses) {
    if (!c.factory) continue;
    orvane::com::ComPtr<IXMLSerialize> object;
    if (FAILED(CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLSerialize, object.put_void())))
      continue;
    SCOPED_TRACE(std::string(c.name));
    orvane::com::Bstr text;
    ASSERT_HR(serializer->SaveToString(object.get(), nullptr, nullptr, text.put()), S_OK);
    written.insert(std::string(c.name));
    orvane::com::ComPtr<IUnknown> back;
    EXPECT_HR(serializer->LoadFromString(text.get(), nullptr, nullptr, back.put()), S_OK) << text.utf8();
    orvane::com::ComPtr<IXMLSerialize> same_kind;
    if (back) back->QueryInterface(IID_IXMLSerialize, same_kind.put_void());
    EXPECT_TRUE(same_kind);
  }
  EXPECT_EQ(written, (std::set<std::string>{"DRAVError", "DRAVSQLStatement", "PCatClassVersionDatasetRelationship",
                                            "PNSQLStatement", "PNSQLStatementCollection", "XMLFile"}));
}

// A file whose entries share a line with its closing tag keeps them whole;
// the new blocks go on lines of their own.
TEST_F(ModuleTest, TypeMappingsOnTheClosingTagsLineStayWhole) {
  const auto bin = dir_ / "orvane" / "Bin";
  std::filesystem::create_directories(bin);
  std::ofstream(bin / "Ketterly.dat")
      << "<TypeMapping><Type><Name>Other</Name><Namespace>urn:x</Namespace><CLSID>{00000000-0000-0000-0000-"
         "000000000001}</CLSID></Type></TypeMapping>\n";
  ASSERT_HR(
      reg::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\HALVEX\\Orvane", "InstallDir", (dir_ / "orvane").string() + "/"),
      S_OK);
  ASSERT_HR(orvane::com::register_server(ONDREL_COM_PATH), S_OK);
  std::ifstream f(bin / "Ketterly.dat");
  const std::string text((std::istreambuf_iterator<char>(f)), {});
  EXPECT_NE(text.find("<CLSID>{00000000-0000-0000-0000-000000000001}</CLSID></Type>\n<Type>\n<Name>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<Name>LogEntry</Name>\n<Namespace>urn:halvex:drav:schema</Namespace>\n<CLSID>" +
                      orvane::com::guid_to_string(CLSID_DRAVError) + "</CLSID>"),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with("</Type>\n</TypeMapping>\n")) << text;
}

TEST_F(ModuleTest, ClassObjectsOnlyForBuiltCreatableClasses) {
  ASSERT_HR(orvane::com::register_server(ONDREL_COM_PATH), S_OK);
  orvane::com::ComPtr<IUnknown> unk;
  // A class without a class object.
  EXPECT_HR(CoCreateInstance(CLSID_PCatInstance, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, unk.put_void()),
            CLASS_E_CLASSNOTAVAILABLE);
}

// The exports called directly, as the runtime calls them.
class ExportsTest : public ModuleTest {
 protected:
  using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
  using CanUnloadFn = HRESULT (*)();
  void SetUp() override {
    ModuleTest::SetUp();
    ASSERT_HR(orvane::com::register_server(ONDREL_COM_PATH), S_OK);
    handle_ = ::dlopen(ONDREL_COM_PATH, RTLD_NOW);
    ASSERT_NE(handle_, nullptr);
    get_class_object_ = reinterpret_cast<GetClassObjectFn>(::dlsym(handle_, "DllGetClassObject"));
    can_unload_ = reinterpret_cast<CanUnloadFn>(::dlsym(handle_, "DllCanUnloadNow"));
    ASSERT_TRUE(get_class_object_ && can_unload_);
  }
  void TearDown() override {
    if (handle_) ::dlclose(handle_);
    ModuleTest::TearDown();
  }
  void* handle_ = nullptr;
  GetClassObjectFn get_class_object_ = nullptr;
  CanUnloadFn can_unload_ = nullptr;
};

TEST_F(ExportsTest, ClassObjectsAndTheUnloadTest) {
  orvane::com::ComPtr<IClassFactory> factory;
  // Registered but without a class object, and not a class of the library.
  EXPECT_HR(get_class_object_(CLSID_ProductLibrary, IClassFactory::iid, factory.put_void()), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_HR(get_class_object_(CLSID_CDBToolVersionManager, IClassFactory::iid, factory.put_void()),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_HR(get_class_object_(IID_IUnknown, IClassFactory::iid, factory.put_void()), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_FALSE(factory);

  ASSERT_HR(get_class_object_(CLSID_ProductManagerCollection, IClassFactory::iid, factory.put_void()), S_OK);
  const HRESULT idle = can_unload_();
  ASSERT_HR(factory->LockServer(TRUE), S_OK);
  EXPECT_HR(can_unload_(), S_FALSE);
  ASSERT_HR(factory->LockServer(FALSE), S_OK);
  EXPECT_HR(can_unload_(), idle);
  {
    orvane::com::ComPtr<IUnknown> object;
    ASSERT_HR(factory->CreateInstance(nullptr, IID_IUnknown, object.put_void()), S_OK);
    EXPECT_HR(can_unload_(), S_FALSE);  // a live object of the library
    // Every creation is a new object.
    orvane::com::ComPtr<IUnknown> other;
    ASSERT_HR(factory->CreateInstance(nullptr, IID_IUnknown, other.put_void()), S_OK);
    EXPECT_NE(object.get(), other.get());
  }
  EXPECT_HR(can_unload_(), idle);
}

// The ProgIDs that registration writes, the cut ones and those of the
// exceptions: versioned and version-independent, with the class each names.
TEST_F(ModuleTest, ProgIdsAsRegistered) {
  ASSERT_HR(orvane::com::register_server(ONDREL_COM_PATH), S_OK);
  struct Case {
    const char* progid;
    const CLSID* clsid;
  } cases[] = {
      {"OndrelCOM.ComponentCategoryEnu.1", &CLSID_ComponentCategoryEnumerator},
      {"OndrelCOM.ComponentCategoryEnume", &CLSID_ComponentCategoryEnumerator},
      {"OndrelCOM.DRAVFrameworkEngineE.1", &CLSID_DRAVFrameworkEngineExtension},
      {"OndrelCOM.DRAVFrameworkEngineExt", &CLSID_DRAVFrameworkEngineExtension},
      {"OndrelCOM.ProductManagerCollec.1", &CLSID_ProductManagerCollection},
      {"OndrelCOM.ProductManagerCollecti", &CLSID_ProductManagerCollection},
      {"Pendrake.ExtensionArray.1", &CLSID_ExtensionArray},
      {"Pendrake.ExtensionArray", &CLSID_ExtensionArray},
      {"DRAVLibrary.DRAVCatEnum.1", &CLSID_DRAVCatEnum},
      {"HALVEXDRAVOndrelCOM.DRAVGPFunctionFa.1", &CLSID_DRAVGPFunctionFactory},
      {"HALVEXDRAVOndrelCOM.DRAVGPFunctionFact", &CLSID_DRAVGPFunctionFactory},
      {"OndrelCOM.PLEnvironment.1", &CLSID_PLEnvironment},
      {"OndrelCOM.PDEnvironment", &CLSID_PDEnvironment},
      {"OndrelCOM.ProductLibrary.1", &CLSID_ProductLibrary},
      {"OndrelCOM.UninitializedDis.1", &CLSID_UninitializedDisplayHelper},
      {"OndrelCOM.FieldToConversionMappi", &CLSID_FieldToConversionMappingCollection},
      {"OndrelCOM.PCatPermissionCollection", &CLSID_PCatPermissionCollection},
      {"Quillon.PCatScaleBandManager.1", &CLSID_PCatScaleBandManager},
  };
  for (const Case& c : cases) {
    CLSID found{};
    EXPECT_HR(CLSIDFromProgID(orvane::com::Bstr(c.progid), &found), S_OK) << c.progid;
    EXPECT_EQ(orvane::com::guid_to_string(found), orvane::com::guid_to_string(*c.clsid)) << c.progid;
  }
  // The engine extension is in the host's two extension categories.
  const std::string engine = "CLSID\\" + orvane::com::guid_to_string(CLSID_DRAVFrameworkEngineExtension);
  for (const char* catid : {"{B56A7C45-83D4-11D2-A2E9-080009B6F22B}", "{4531C69D-DC07-11D2-9F2F-00C04F6BC69E}"})
    EXPECT_TRUE(reg::key_exists(HKEY_CLASSES_ROOT, engine + "\\Implemented Categories\\" + catid)) << catid;
}

// The resource library is read once, when a process loads the library, so
// each case runs in a child process of its own: it lays out the install
// tree, loads the library through activation and reads text 115 through
// the error information of XMLFile.
class ResourceLibraryTest : public ModuleTest {
 protected:
  // A child that forks would inherit a library already loaded by an
  // earlier test: start each one afresh.
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ModuleTest::SetUp();
  }
  // Ends the child with `code`. Its fixture made a folder of its own, which
  // no destructor removes after an exit: it goes first.
  [[noreturn]] void leave(int code) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    std::_Exit(code);
  }
  // Exits 0 when the text seen is `expected`.
  [[noreturn]] void check_text_in_child(const char* install_dir, const std::string* resource_file,
                                        std::u16string_view expected) {
    if (install_dir) {
      if (resource_file) {
        const auto bin = std::filesystem::path(install_dir) / "bin";
        std::filesystem::create_directories(bin);
        std::ofstream(bin / "resOndrelCOM.strings", std::ios::binary) << *resource_file;
      }
      if (FAILED(reg::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir", std::string(install_dir) + "/")))
        leave(3);
    }
    if (FAILED(orvane::com::register_server(ONDREL_COM_PATH))) leave(4);
    orvane::com::ComPtr<IXMLSerialize> file;
    if (FAILED(CoCreateInstance(CLSID_XMLFile, nullptr, CLSCTX_INPROC_SERVER, IXMLSerialize::iid, file.put_void())))
      leave(5);
    if (file->Serialize(nullptr) != E_INVALIDARG) leave(6);
    leave(orvane::com::current_error_description() == expected ? 0 : 1);
  }
  const std::u16string own_ = u"The IXMLSerializeData pointer has not been initialized.";
};

TEST_F(ResourceLibraryTest, ReplacesTheOwnTextsWhenItLoads) {
  const std::string install = (dir_ / "install").string();
  const std::string file = "DRAV-STRINGS 1\n115\tDer Zeiger ist nicht gesetzt.\nEND 1\n";
  EXPECT_EXIT(check_text_in_child(install.c_str(), &file, u"Der Zeiger ist nicht gesetzt."),
              ::testing::ExitedWithCode(0), "");
}

TEST_F(ResourceLibraryTest, OwnTableServesWhenTheResourceLibraryIsMissingOrDamaged) {
  const std::string install = (dir_ / "install").string();
  const std::string damaged = "DRAV-STRINGS 1\n115\tDer Zeiger ist nicht gesetzt.\n";  // cut short
  EXPECT_EXIT(check_text_in_child(install.c_str(), &damaged, own_), ::testing::ExitedWithCode(0), "") << "damaged";
  EXPECT_EXIT(check_text_in_child(install.c_str(), nullptr, own_), ::testing::ExitedWithCode(0), "") << "missing";
  // No install folder in the hive: nothing is looked for elsewhere.
  EXPECT_EXIT(check_text_in_child(nullptr, nullptr, own_), ::testing::ExitedWithCode(0), "") << "no folder";
  // An install folder that cannot be read as a folder (a plain file).
  const std::string not_a_folder = (dir_ / "not-a-folder").string();
  std::ofstream(not_a_folder) << "x";
  EXPECT_EXIT(check_text_in_child(not_a_folder.c_str(), nullptr, own_), ::testing::ExitedWithCode(0), "")
      << "unreadable";
}

}  // namespace
