// The platform libraries serve their classes through the registry hive: a
// library registered with dravregsvr (in a process of its own) has each class
// of its IDL written under its path, and a program that never linked it
// creates them by ProgID and CLSID, the runtime loading the library from the
// path the hive names. This program links none of the libraries; each case
// creates in a child process of its own, so that no case finds a library that
// an earlier one loaded.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "drav/testing/private_folder.h"
#include "orvane/carto/idl/registration.h"
#include "orvane/com/api.h"
#include "orvane/com/guid.h"
#include "orvane/com/ptr.h"
#include "orvane/datasources/idl/registration.h"
#include "orvane/datasourcesraster/idl/registration.h"
#include "orvane/display/idl/registration.h"
#include "orvane/geodatabase/idl/registration.h"
#include "orvane/geodatabase/shapefile/idl/registration.h"
#include "orvane/geometry/idl/registration.h"
#include "orvane/geoprocessing/idl/registration.h"
#include "orvane/os/registry.h"
#include "orvane/system/idl/registration.h"
#include "orvane/systemutility/idl/registration.h"
#include "orvane/xml/idl/registration.h"
#include "orvane/zip/idl/registration.h"

namespace {

namespace reg = orvane::os::registry;
using orvane::com::ClassRegistration;
using orvane::com::ComPtr;
using orvane::com::guid_to_string;

struct ServedLibrary {
  const char* name;
  const char* path;
  std::span<const ClassRegistration> classes;
};

const ServedLibrary kLibraries[] = {
    {"system", ORVANE_SYSTEM_PATH, orvaneSystemClasses},
    {"geometry", ORVANE_GEOMETRY_PATH, orvaneGeometryClasses},
    {"display", ORVANE_DISPLAY_PATH, orvaneDisplayClasses},
    {"geodatabase", ORVANE_GEODATABASE_PATH, orvaneGeoDatabaseClasses},
    {"xml", ORVANE_XML_PATH, orvaneXMLClasses},
    {"carto", ORVANE_CARTO_PATH, orvaneCartoClasses},
    {"systemutility", ORVANE_SYSTEMUTILITY_PATH, orvaneSystemUtilityClasses},
    {"datasources", ORVANE_DATASOURCES_PATH, orvaneDataSourcesClasses},
    {"zip", ORVANE_ZIP_PATH, orvaneZipClasses},
    {"datasourcesraster", ORVANE_DATASOURCESRASTER_PATH, orvaneDataSourcesRasterClasses},
    {"shapefile", ORVANE_SHAPEFILE_PATH, orvaneDataSourcesFileClasses},
    {"geoprocessing", ORVANE_GEOPROCESSING_PATH, orvaneGeoprocessingClasses},
};

std::string canonical(const char* path) {
  char resolved[PATH_MAX];
  return ::realpath(path, resolved) ? resolved : path;
}

int regsvr(const std::string& args) {
  std::string command = std::string("\"") + DRAVREGSVR_PATH + "\" " + args + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool loaded(const char* path) {
  void* handle = ::dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
  if (handle) ::dlclose(handle);
  return handle != nullptr;
}

[[noreturn]] void fail_child(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// In the child: the first class by its ProgID (when it has one) and CLSID
// through the hive, then every class through the library's class objects.
[[noreturn]] void create_through_the_hive(const ServedLibrary& lib) {
  if (loaded(lib.path)) fail_child(std::string(lib.path) + " is loaded before the first creation");
  if (FAILED(CoInitialize(nullptr))) fail_child("CoInitialize failed");
  const ClassRegistration& first = lib.classes.front();
  if (!first.progid.empty()) {
    CLSID found = CLSID_NULL;
    std::u16string progid = orvane::com::to_u16(first.progid);
    HRESULT hr = CLSIDFromProgID(progid.c_str(), &found);
    if (hr != S_OK || found != first.clsid)
      fail_child("CLSIDFromProgID(" + std::string(first.progid) + ") gave " + guid_to_string(found));
  }
  {
    ComPtr<IUnknown> object;
    HRESULT hr = CoCreateInstance(first.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put_void());
    if (hr != S_OK || !object) fail_child("CoCreateInstance of " + std::string(first.description) + " failed");
  }
  if (!loaded(lib.path)) fail_child(std::string(lib.path) + " is not loaded after the creation");
  void* handle = ::dlopen(lib.path, RTLD_LAZY | RTLD_NOLOAD);
  auto get = reinterpret_cast<PFN_DllGetClassObject>(::dlsym(handle, "DllGetClassObject"));
  if (!get) fail_child("no DllGetClassObject");
  for (const ClassRegistration& c : lib.classes) {
    ComPtr<IClassFactory> factory;
    ComPtr<IUnknown> object;
    if (get(c.clsid, IID_IClassFactory, factory.put_void()) != S_OK || !factory)
      fail_child("no class object for " + std::string(c.description));
    if (factory->CreateInstance(nullptr, IID_IUnknown, object.put_void()) != S_OK || !object)
      fail_child("the class object of " + std::string(c.description) + " made nothing");
  }
  ComPtr<IClassFactory> none;
  if (get(IID_IUnknown, IID_IClassFactory, none.put_void()) != CLASS_E_CLASSNOTAVAILABLE || none)
    fail_child("a class object for a CLSID the library does not serve");
  CoUninitialize();
  std::fflush(stderr);
  std::_Exit(0);
}

class ClassServer : public ::testing::TestWithParam<ServedLibrary> {
 protected:
  drav::testing::PrivateFolder folder_{"drav-class-server"};
};

TEST_P(ClassServer, RegisteredLibraryServesEachClassThroughTheHive) {
  const ServedLibrary& lib = GetParam();
  ASSERT_FALSE(lib.classes.empty());
  ASSERT_EQ(regsvr(std::string("/s \"") + lib.path + "\""), 0);
  const std::string path = canonical(lib.path);
  for (const ClassRegistration& c : lib.classes) {
    const std::string key = "CLSID\\" + guid_to_string(c.clsid);
    std::string server, model, named;
    EXPECT_EQ(reg::get_string(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "", server), S_OK) << c.description;
    EXPECT_EQ(server, path) << c.description;
    EXPECT_EQ(reg::get_string(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel", model), S_OK);
    EXPECT_EQ(model, c.threading_model) << c.description;
    if (c.progid.empty()) continue;
    EXPECT_EQ(reg::get_string(HKEY_CLASSES_ROOT, std::string(c.progid) + "\\CLSID", "", named), S_OK);
    EXPECT_EQ(named, guid_to_string(c.clsid)) << c.progid;
  }
  EXPECT_EXIT(create_through_the_hive(lib), ::testing::ExitedWithCode(0), "");

  ASSERT_EQ(regsvr(std::string("/u /s \"") + lib.path + "\""), 0);
  for (const ClassRegistration& c : lib.classes) {
    EXPECT_FALSE(reg::key_exists(HKEY_CLASSES_ROOT, "CLSID\\" + guid_to_string(c.clsid))) << c.description;
    if (!c.progid.empty()) {
      EXPECT_FALSE(reg::key_exists(HKEY_CLASSES_ROOT, c.progid)) << c.progid;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EachLibrary, ClassServer, ::testing::ValuesIn(kLibraries),
                         [](const auto& param) { return std::string(param.param.name); });

// Unregistered, a platform class is not found: no library is loaded behind
// the hive's back.
TEST(ClassServerHive, UnregisteredClassIsNotFound) {
  drav::testing::PrivateFolder folder("drav-class-server");
  EXPECT_EXIT(
      {
        CoInitialize(nullptr);
        ComPtr<IUnknown> object;
        HRESULT hr = CoCreateInstance(orvaneGeometryClasses.front().clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                      object.put_void());
        CLSID found = CLSID_NULL;
        std::u16string progid = orvane::com::to_u16(orvaneGeometryClasses.front().progid);
        HRESULT by_name = CLSIDFromProgID(progid.c_str(), &found);
        std::_Exit(hr == REGDB_E_CLASSNOTREG && by_name == REGDB_E_CLASSNOTREG && !loaded(ORVANE_GEOMETRY_PATH) ? 0
                                                                                                                : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A library that serves no classes of its own is refused, though it depends
// on one that does: dlsym would otherwise find that one's exports and
// register its classes in this library's name.
TEST(ClassServerHive, LibraryWithoutOwnExportsIsRefused) {
  drav::testing::PrivateFolder folder("drav-class-server");
  EXPECT_EQ(regsvr(std::string("/s \"") + ORVANE_DEPENDENT_PATH + "\""), 4);
  std::vector<std::string> classes;
  reg::list_subkeys(HKEY_CLASSES_ROOT, "CLSID", classes);
  EXPECT_TRUE(classes.empty()) << classes.size() << " classes registered";
}

}  // namespace
