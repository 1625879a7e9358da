// Registration and unregistration of the components library.
//
// Order of registration: type mappings in the platform's Ketterly.dat, the
// application ID, every class in table order (keys, then categories), then
// the two category descriptions. Unregistration runs the other way round and
// leaves Ketterly.dat alone. Both run the registry work under the system
// default thread locale and restore the caller's afterwards.
//
// The platform's install folder is the one the registry names; where it
// names none, the platform is the one installed with this library (the SDK
// carries it): the install this library lies in, when that holds the
// platform's Bin/Ketterly.dat. Registration then records that folder as the
// platform's, so that its XML serializer finds the mappings.
#include "registration.h"

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sstream>
#include <string_view>

#include <orvane/com/activation.h>
#include <orvane/com/com.h>
#include <orvane/com/guid.h>
#include <orvane/com/threadlocale.h>
#include <orvane/os/registry.h>

#include "drav/core/SchemaNamespace.h"

#include "object_map.h"

namespace drav::framework {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// The maker's schema namespace, the one the classes serialise under.
constexpr std::string_view kSchemaNamespace = drav::core::kDravSchemaNamespace;

// The namespace of the platform's own schema, under which the class-version
// dataset link serialises.
constexpr std::string_view kPlatformNamespace = "http://www.halvex.com/schemas/orvane";

// Every XML type the system's classes write, with the class that reads it.
struct TypeMapping {
  std::string_view name;
  std::string_view namespace_uri;
  const CLSID* clsid;
};
constexpr TypeMapping kTypeMappings[] = {
    {"XMLFile", kSchemaNamespace, &CLSID_XMLFile},
    {"LogEntry", kSchemaNamespace, &CLSID_DRAVError},
    {"DRAVSQLStatement", kSchemaNamespace, &CLSID_DRAVSQLStatement},
    {"PNSQLStatement", kSchemaNamespace, &CLSID_PNSQLStatement},
    {"PNSQLStatementCollection", kSchemaNamespace, &CLSID_PNSQLStatementCollection},
    {"PCatClassVersionDatasetRelationship", kPlatformNamespace, &CLSID_PCatClassVersionDatasetRelationship},
};

struct ThreadLocaleScope {
  LCID saved = GetThreadLocale();
  ThreadLocaleScope() { SetThreadLocale(LOCALE_SYSTEM_DEFAULT); }
  ~ThreadLocaleScope() { SetThreadLocale(saved); }
};

std::string module_path() { return orvane::com::module_path_of(reinterpret_cast<const void*>(&register_server)); }

constexpr char kOrvaneKey[] = "SOFTWARE\\HALVEX\\Orvane";

// "InstallDir" under HKLM\SOFTWARE\HALVEX\Orvane, or empty.
std::string orvane_install_dir() {
  std::string value;
  if (FAILED(orvane::os::registry::get_string(HKEY_LOCAL_MACHINE, kOrvaneKey, "InstallDir", value))) return {};
  return value;
}

// The install this library lies in (<install>/lib/libOndrelCOM.so) when it
// carries the platform, else empty.
std::string own_platform_install() {
  std::error_code ec;
  const std::filesystem::path install = std::filesystem::path(module_path()).parent_path().parent_path();
  if (install.empty() || !std::filesystem::is_regular_file(install / "Bin" / "Ketterly.dat", ec)) return {};
  return install.string() + "/";
}

// Replaces a file's contents as one step: the new text goes to a side file
// in the same folder, is flushed to disk and renamed over the file, so a
// failure part way leaves the old file whole.
bool write_atomically(const std::string& path, const std::string& text) {
  std::string side = path + ".XXXXXX";
  int fd = ::mkstemp(side.data());
  if (fd < 0) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) (void)::fchmod(fd, st.st_mode & 07777);
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool written = done == text.size() && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !written || ::rename(side.c_str(), path.c_str()) != 0) {
    ::unlink(side.c_str());
    return false;
  }
  return true;
}

// Step 1 of registration. E_UNEXPECTED ends registration; a platform without
// an install folder, or a file without "</TypeMapping>", is no failure. A
// file that holds every mapping already is left as it is (and may be one
// its user cannot write).
HRESULT update_type_mappings() {
  std::string folder = orvane_install_dir();
  if (folder.empty()) {
    folder = own_platform_install();
    if (folder.empty()) return S_OK;
    if (FAILED(orvane::os::registry::set_string(HKEY_LOCAL_MACHINE, kOrvaneKey, "InstallDir", folder)))
      return E_UNEXPECTED;
  }
  for (char& c : folder)
    if (c == '\\') c = '/';
  if (folder.back() != '/') folder.push_back('/');
  const std::string path = folder + "Bin/Ketterly.dat";
  std::ifstream in(path);
  if (!in) return E_UNEXPECTED;
  std::string text, line;
  while (std::getline(in, line)) text += line + "\n";
  in.close();
  if (text.find("</TypeMapping>") == std::string::npos) return S_OK;
  const std::string patched = patch_type_mappings(text);
  if (patched == text) return S_OK;  // every mapping is there
  return write_atomically(path, patched) ? S_OK : E_UNEXPECTED;
}

HRESULT register_appid(bool unregister) {
  using namespace orvane::os::registry;
  const std::string appid = orvane::com::guid_to_string(APPID_OndrelCOM);
  if (unregister) {
    HRESULT hr = delete_tree(HKEY_CLASSES_ROOT, "AppID\\" + appid);
    if (FAILED(hr)) return hr;
    return delete_tree(HKEY_CLASSES_ROOT, "AppID\\OndrelCOM.DLL");
  }
  HRESULT hr = set_string(HKEY_CLASSES_ROOT, "AppID\\" + appid, "", "OndrelCOM");
  if (FAILED(hr)) return hr;
  return set_string(HKEY_CLASSES_ROOT, "AppID\\OndrelCOM.DLL", "AppID", appid);
}

// Registry entries of the whole table, as the IDL declares them.
std::vector<orvane::com::ClassRegistration> registrations() {
  std::vector<orvane::com::ClassRegistration> entries;
  for (const ObjectMapEntry& e : object_map()) {
    const OndrelClass& c = *e.decl;
    orvane::com::ClassRegistration reg;
    reg.clsid = *c.clsid;
    reg.description = c.description;
    reg.progid = c.progid;
    reg.version_independent_progid = c.version_independent_progid;
    reg.version_independent_description = c.version_independent_description;
    reg.threading_model = c.threading_model;
    reg.appid = c.appid;
    reg.typelib = &LIBID_Ondrel;
    reg.programmable = c.programmable;
    reg.implemented_categories = c.categories;
    entries.push_back(reg);
  }
  return entries;
}

// Describes (or removes) one of the system's categories; the manager's
// answer is not checked, as registration does not depend on it.
void describe_category(const CATID& catid, std::u16string_view description, bool remove) {
  ComPtr<ICatRegister> reg;
  if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL, ICatRegister::iid, reg.put_void())))
    return;
  if (remove) {
    CATID id = catid;
    reg->UnRegisterCategories(1, &id);
    return;
  }
  CATEGORYINFO info{};
  info.catid = catid;
  info.lcid = LOCALE_EN_US;
  description.copy(info.szDescription, 127);
  reg->RegisterCategories(1, &info);
}

}  // namespace

std::string patch_type_mappings(const std::string& old_text) {
  const std::size_t tag = old_text.find("</TypeMapping>");
  if (tag == std::string::npos) return old_text;
  std::string added;
  for (const TypeMapping& m : kTypeMappings) {
    const std::string name_line = "<Name>" + std::string(m.name) + "</Name>";
    if (old_text.find(name_line) != std::string::npos) continue;
    added += "<Type>\n" + name_line + "\n<Namespace>" + std::string(m.namespace_uri) + "</Namespace>\n<CLSID>" +
             orvane::com::guid_to_string(*m.clsid) + "</CLSID>\n</Type>\n";
  }
  if (added.empty()) return old_text;
  // The new blocks go on lines of their own before the tag; what followed
  // the tag is kept: the file may hold more than the mappings.
  const std::size_t line_end = tag > 0 && old_text[tag - 1] == '\n' ? tag - 1 : tag;
  return old_text.substr(0, line_end) + "\n" + added + old_text.substr(tag);
}

HRESULT register_server() {
  if (FAILED(update_type_mappings())) return E_UNEXPECTED;
  HRESULT hr;
  {
    ThreadLocaleScope locale;
    orvane::os::RegistryBatch batch;
    hr = register_appid(false);
    if (SUCCEEDED(hr)) {
      hr = orvane::com::register_classes(registrations(), module_path());
    }
    HRESULT commit = batch.commit();
    if (SUCCEEDED(hr)) hr = commit;
  }
  for (const OndrelCategory& category : kOndrelCategories)
    describe_category(*category.catid, category.description, false);
  return hr;
}

HRESULT unregister_server() {
  for (const OndrelCategory& category : kOndrelCategories) describe_category(*category.catid, {}, true);
  ThreadLocaleScope locale;
  orvane::os::RegistryBatch batch;
  HRESULT hr = orvane::com::unregister_classes(registrations());
  if (SUCCEEDED(hr)) hr = register_appid(true);
  HRESULT commit = batch.commit();
  return SUCCEEDED(hr) ? commit : hr;
}

}  // namespace drav::framework
