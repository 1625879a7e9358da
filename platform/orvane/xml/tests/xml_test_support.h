// Test support for XML serialisation: a temporary platform install folder
// whose Bin/Ketterly.dat maps test types to classes, and a small
// XML-serialisable test class ("Thing" in "urn:drav-test") served by the
// runtime's built-in class table.
//
// Used by the XML library's own tests and by the tests of the components
// that serialise through it. Tests run with a private registry hive
// (ORVANE_REGISTRY), into which the install folder is written.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drav/testing/private_folder.h"
#include "orvane/com/activation.h"
#include "orvane/com/guid.h"
#include "orvane/com/object.h"
#include "orvane/os/registry.h"
#include "orvane/xml/interfaces.h"

namespace orvane::xml::testing {

inline constexpr CLSID CLSID_TestThing = make_guid("6C1B8E1E-2D9A-4E8B-9F21-7B1A5C3D2E10");
inline constexpr char16_t kTestNamespace[] = u"urn:drav-test";

// A serialisable object: a name (text, may be null), a number (LONG), a
// small number (SHORT) and a child object (may be null). Serialize writes
// type "Thing" in kTestNamespace and the four values in that order;
// Deserialize wants exactly four values.
class CTestThing final : public com::ComObject<CTestThing, IXMLSerialize> {
 public:
  com::Bstr name;
  LONG number = 0;
  SHORT small = 0;
  com::ComPtr<IUnknown> child;

  HRESULT Serialize(IXMLSerializeData* data) override {
    if (!data) return E_INVALIDARG;
    HRESULT hr;
    if (FAILED(hr = data->put_TypeName(com::Bstr("Thing"))) ||
        FAILED(hr = data->put_TypeNamespaceURI(com::Bstr(std::u16string_view(kTestNamespace)))) ||
        FAILED(hr = data->AddString(com::Bstr("Name"), name)) ||
        FAILED(hr = data->AddInteger(com::Bstr("Number"), number)) ||
        FAILED(hr = data->AddShort(com::Bstr("Small"), small)) ||
        FAILED(hr = data->AddObject(com::Bstr("Child"), child.get())))
      return hr;
    return S_OK;
  }

  HRESULT Deserialize(IXMLSerializeData* data) override {
    if (!data) return E_INVALIDARG;
    LONG count = 0;
    HRESULT hr = data->get_FieldCount(&count);
    if (FAILED(hr)) return hr;
    if (count != 4) return S_FALSE;
    if (FAILED(hr = data->GetString(0, name.put())) || FAILED(hr = data->GetInteger(1, &number)) ||
        FAILED(hr = data->GetShort(2, &small)) ||
        FAILED(hr = data->GetObject(3, com::Bstr(""), com::Bstr(""), child.put())))
      return hr;
    return S_OK;
  }

  static HRESULT create(IUnknown* outer, REFIID riid, void** ppv) {
    if (outer) return CLASS_E_NOAGGREGATION;
    return com::create_object<CTestThing>(riid, ppv);
  }

 private:
  ~CTestThing() override = default;
};

inline com::ComPtr<CTestThing> make_thing(const char* name, LONG number, SHORT small = 0,
                                          IUnknown* child = nullptr) {
  auto t = com::make_object<CTestThing>();
  if (name) t->name = com::Bstr(name);
  t->number = number;
  t->small = small;
  t->child = child;
  return t;
}

// One mapping line of Ketterly.dat.
struct TypeMapping {
  std::string name;
  std::string uri;
  CLSID clsid;
};

// A temporary platform install folder with Bin/Ketterly.dat holding the
// given mappings (the test type by default), registered as the platform's
// InstallDir for the life of the object; the folder is removed afterwards.
class PlatformInstall {
 public:
  explicit PlatformInstall(std::vector<TypeMapping> mappings = {{"Thing", "urn:drav-test", CLSID_TestThing}}) {
    com::register_builtin_class(CLSID_TestThing, u"DravTest.Thing", &CTestThing::create);
    std::filesystem::create_directories(root_ / "Bin");
    write_mappings(mappings);
    EXPECT_EQ(S_OK, os::registry::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\HALVEX\\Orvane", "InstallDir",
                                              root_.string() + "/"));
  }
  ~PlatformInstall() { os::registry::delete_value(HKEY_LOCAL_MACHINE, "SOFTWARE\\HALVEX\\Orvane", "InstallDir"); }
  PlatformInstall(const PlatformInstall&) = delete;
  PlatformInstall& operator=(const PlatformInstall&) = delete;

  void write_mappings(const std::vector<TypeMapping>& mappings) {
    std::ofstream out(root_ / "Bin" / "Ketterly.dat", std::ios::trunc);
    out << "<TypeMapping>\n";
    for (const TypeMapping& m : mappings)
      out << "<Type>\n<Name>" << m.name << "</Name>\n<Namespace>" << m.uri << "</Namespace>\n<CLSID>"
          << com::guid_to_string(m.clsid) << "</CLSID>\n</Type>\n";
    out << "</TypeMapping>\n";
  }

  // A path inside the temporary folder, for files the test writes.
  std::string file(const std::string& name) const { return (root_ / name).string(); }
  const std::filesystem::path& root() const { return root_; }

 private:
  // A hive of its own: CTest runs the cases of one program in parallel
  // processes, which would otherwise share the program's default hive.
  drav::testing::PrivateFolder folder_{"drav-xml"};
  std::filesystem::path root_ = folder_.dir();
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace orvane::xml::testing
