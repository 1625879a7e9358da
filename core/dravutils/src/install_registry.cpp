// CDRAVUtils: install folders from the registry, component categories,
// uniquely named temporary folders, and the read-only test of a file.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "drav/core/CDRAVUtils.h"
#include "utility_support.h"
#include "orvane/com/object.h"
#include "orvane/os/paths.h"
#include "orvane/os/registry.h"
#include "orvane/os/system.h"
#include "orvane/system/interfaces.h"

namespace {

using orvane::com::Bstr;
using orvane::com::bstr_view;
using orvane::com::ComPtr;

using drav::core::dravutils::facade_boundary;
using drav::core::dravutils::report;

constexpr char16_t kNullBstrPointer[] = u"The pointer to a BSTR is NULL, does not point to a BSTR";
// CreateTempDir gives this one text for all of its failures after the argument check, and
// RemoveTempDir uses it for an exception.
constexpr char16_t kTempFolderFailure[] =
    u"An unexpected error has occurred. Ensure that you have enough disk space and you have write permissions to "
    u"your $TEMP dir.";
constexpr char16_t kCantCreateManager[] = u"Can't create StdComponentCategoriesMgr";
// 0x409 is the locale identifier of US English; the category's description is registered under
// that language.
constexpr LCID kCategoryLocale = 0x409;
// CATEGORYINFO holds 128 characters of description, and one of them is needed for the terminating
// null.
constexpr std::size_t kMaxDescription = 127;

// The messages of a GUID text that does not parse: badly formed, or a name
// that the registry does not know.
struct GuidMessages {
  // Used for CO_E_CLASSSTRING, when the text does not have the form of a GUID.
  const char16_t* malformed;
  // Used for REGDB_E_CLASSNOTREG, when CLSIDFromString took the text for a program name and the
  // registry has no entry for it.
  const char16_t* unregistered;
};
constexpr GuidMessages kCategoryText{u"The class string was improperly formatted.",
                                     u"The CLSID corresponding to the class string was not found in the registry"};
constexpr GuidMessages kCoClassText{u"The CoClass GUID string was improperly formatted.",
                                    u"The CLSID corresponding to the CoClass string was not found in the registry"};
constexpr GuidMessages kComponentCategoryText{
    u"The Component Category GUID string was improperly formatted.",
    u"The CLSID corresponding to the Component Category string was not found in the registry"};

HRESULT parse_guid_text(BSTR text, GUID& out, const GuidMessages& messages) {
  // A null text is the empty text, which is no GUID.
  HRESULT hr = CLSIDFromString(text ? text : u"", &out);
  // Only these two codes get a text, chosen by the caller so that the message says which argument
  // was wrong. The code itself is returned unchanged in either case.
  if (hr == CO_E_CLASSSTRING) return report(hr, messages.malformed);
  if (hr == REGDB_E_CLASSNOTREG) return report(hr, messages.unregistered);
  return hr;  // another failure keeps the runtime's own error information
}

// The categories manager as ICatInformation, then its ICatRegister.
HRESULT category_register_via_information(ComPtr<ICatRegister>& out) {
  ComPtr<ICatInformation> information;
  HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL, IID_ICatInformation,
                                information.put_void());
  if (FAILED(hr)) return report(hr, kCantCreateManager);
  // The two failures differ for the caller: a manager that cannot be created returns its own code,
  // while one without ICatRegister returns E_INVALIDARG.
  if (FAILED(information.query(out)) || !out)
    return report(E_INVALIDARG,
                u"An unexpected error has occurred. Ensure that input parameters have been initialized and are valid.");
  return S_OK;
}

// The manager's answer: E_INVALIDARG with the operation's message; another
// failure with the manager's own error information; any success is S_OK.
HRESULT manager_result(HRESULT hr, std::u16string_view invalid_argument_message) {
  // Both the registering and the unregistering operations end here. Because other success codes
  // such as S_FALSE become S_OK, callers cannot learn from the result whether the entry was there
  // before.
  if (hr == E_INVALIDARG) return report(E_INVALIDARG, invalid_argument_message);
  return FAILED(hr) ? hr : S_OK;
}

// The three install path operations share this reader and differ only in the key and in the text
// for a missing key. The output is cleared before the registry is touched, so it is null after a
// failed read. On success the caller owns the string and frees it with SysFreeString.
HRESULT install_path(const char* key, const char16_t* open_message, BSTR* out) {
  if (!out) return report(E_INVALIDARG, kNullBstrPointer);
  *out = nullptr;
  try {
    // The key is tested by itself first so that a product that is not installed, reported as
    // E_FAIL with the caller's text, can be told from a key that lacks a readable InstallDir,
    // which returns the registry's own code.
    if (!orvane::os::registry::key_exists(HKEY_LOCAL_MACHINE, key)) return report(E_FAIL, open_message);
    std::string folder;
    HRESULT hr = orvane::os::registry::get_string(HKEY_LOCAL_MACHINE, key, "InstallDir", folder);
    if (FAILED(hr))
      return report(hr, u"Cannot read \"InstallDir\" of \"" + orvane::com::to_u16(key) + u"\" key in Registry");
    *out = Bstr(std::string_view(folder)).detach();
    if (!*out)
      return report(E_OUTOFMEMORY,
                    u"An unexpected error has occurred. Check access Privileges to Registry and Arguments");
    return S_OK;
  } catch (...) {
    // A C++ exception must not leave a COM method, so anything thrown by the registry or string
    // helpers becomes an error code here.
    return report(E_INVALIDARG, u"An unexpected error has occurred. Check access Privileges to Registry and Arguments");
  }
}

// Declared ahead of its definition further down. Both unnamed namespace blocks in this source are
// the same namespace, so the two match.
HRESULT mark_class(BSTR coclass, BSTR category, bool add);

}  // namespace

HRESULT CDRAVUtils::File_IsReadOnly(BSTR bsFilePath, VARIANT_BOOL* bIsReadOnly) {
  // The output is cleared even before the path is checked, so a caller that passes a null path
  // still reads a defined VARIANT_FALSE beside the error.
  if (bIsReadOnly) *bIsReadOnly = VARIANT_FALSE;
  if (!bsFilePath) return report(E_POINTER, u"Input file path is NULL");
  if (!bIsReadOnly) return report(E_POINTER, u"Output bool is NULL");
  // A path that cannot be examined does not fail the call: the result is S_OK with VARIANT_TRUE.
  // Callers cannot tell this from a file that really is read-only.
  try {
    *bIsReadOnly = orvane::os::is_read_only(orvane::com::to_utf8(bstr_view(bsFilePath))) ? VARIANT_TRUE : VARIANT_FALSE;
  } catch (...) {
    *bIsReadOnly = VARIANT_TRUE;  // attributes that cannot be read count as read-only
  }
  return S_OK;
}

HRESULT CDRAVUtils::Registry_CreateComponentCategory(BSTR strCategoryGUID, BSTR strCategoryName) {
  // SysStringLen returns 0 for a null BSTR, so this one test refuses both null and empty names,
  // before a manager is created.
  if (SysStringLen(strCategoryName) == 0) return report(E_INVALIDARG, u"Category Name is NULL or of length 0.");
  return facade_boundary([&] {
    ComPtr<ICatRegister> manager;
    if (HRESULT hr = category_register_via_information(manager); FAILED(hr)) return hr;
    // The braces zero the whole structure, so the part of the description behind the copied name
    // holds no stray data.
    CATEGORYINFO info{};
    if (HRESULT hr = parse_guid_text(strCategoryGUID, info.catid, kCategoryText); FAILED(hr)) return hr;
    info.lcid = kCategoryLocale;
    std::u16string_view name = bstr_view(strCategoryName);
    // Longer names are cut, not refused. A name of 200 characters keeps its first 127, and the
    // null goes to index 127, the last place in the array. A name of 5 characters gets its null at
    // index 5.
    std::size_t n = std::min(name.size(), kMaxDescription);
    std::copy_n(name.data(), n, info.szDescription);
    info.szDescription[n] = 0;
    return manager_result(manager->RegisterCategories(1, &info),
                          u"There was a problem registering the CATID. Check your arguments");
  });
}

HRESULT CDRAVUtils::Registry_DestroyComponentCategory(BSTR strCategoryGUID) {
  return facade_boundary([&] {
    // The manager is obtained before the GUID is parsed, as in Registry_CreateComponentCategory.
    // If both would fail, the caller sees the failure of the manager.
    ComPtr<ICatRegister> manager;
    if (HRESULT hr = category_register_via_information(manager); FAILED(hr)) return hr;
    CATID catid{};
    if (HRESULT hr = parse_guid_text(strCategoryGUID, catid, kCategoryText); FAILED(hr)) return hr;
    return manager_result(manager->UnRegisterCategories(1, &catid),
                          u"There was a problem registering the CATID. Check your arguments");
  });
}

namespace {

// Registering and unregistering a class run through this one body, and add picks the final call. A
// new check or message here therefore affects both operations.
HRESULT mark_class(BSTR coclass, BSTR category, bool add) {
  return facade_boundary([&] {
    ComPtr<ICatRegister> manager;
    HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL, IID_ICatRegister,
                                  manager.put_void());
    if (FAILED(hr)) return report(hr, kCantCreateManager);
    CLSID clsid{};
    CATID catid{};
    // The class is parsed before the category, each with its own messages. When both texts are
    // bad, only the one for the class is reported.
    if (HRESULT h = parse_guid_text(coclass, clsid, kCoClassText); FAILED(h)) return h;
    if (HRESULT h = parse_guid_text(category, catid, kComponentCategoryText); FAILED(h)) return h;
    // The manager expects an array of categories with its length; the address of the single catid
    // serves as an array of one.
    hr = add ? manager->RegisterClassImplCategories(clsid, 1, &catid)
             : manager->UnRegisterClassImplCategories(clsid, 1, &catid);
    return manager_result(hr, u"There was a problem registering the CoClass in the CATID. Check your arguments");
  });
}

}  // namespace

HRESULT CDRAVUtils::Registry_RegisterCLSIDInComponentCategory(BSTR strCoClassGUID, BSTR strComponentCategoryGUID) {
  return mark_class(strCoClassGUID, strComponentCategoryGUID, true);
}

HRESULT CDRAVUtils::Registry_UnRegisterCLSIDInComponentCategory(BSTR strCoClassGUID,
                                                                BSTR strComponentCategoryGUID) {
  return mark_class(strCoClassGUID, strComponentCategoryGUID, false);
}

HRESULT CDRAVUtils::CreateTempDir(BSTR* strNewTempDir) {
  if (!strNewTempDir) return report(E_INVALIDARG, kNullBstrPointer);
  *strNewTempDir = nullptr;
  try {
    ComPtr<IUID> uid;
    orvane::com::Variant value;
    // Each step needs the one before, and the chain stops at the first that fails. The type test
    // must come last and before bstrVal is read, because that member of the union is valid only
    // when the variant holds a BSTR.
    if (FAILED(CoCreateInstance(CLSID_UID, nullptr, CLSCTX_ALL, IID_IUID, uid.put_void())) ||
        FAILED(uid->Generate()) || FAILED(uid->get_Value(value.put())) || value.vt() != VT_BSTR)
      return report(E_INVALIDARG, kTempFolderFailure);
    std::string name = orvane::com::to_utf8(bstr_view(value.get()->bstrVal));
    // The folder takes the text of a newly generated UID as its name, which keeps calls from
    // choosing the same one. mkdir also fails when the path already exists, so success means that
    // this call made the folder. Mode 0700 opens it to its owner alone.
    std::string path = orvane::os::combine(orvane::os::temp_folder(), name);
    // A folder that is not there is no temporary folder: say so.
    if (::mkdir(path.c_str(), 0700) != 0) return report(E_INVALIDARG, kTempFolderFailure);
    // The folder exists from here on. If the string for the caller cannot be allocated, the folder
    // is removed again, since nobody would know its path to pass it to RemoveTempDir.
    Bstr result{std::string_view(path)};
    if (result.is_null()) {
      ::rmdir(path.c_str());
      return report(E_INVALIDARG, kTempFolderFailure);
    }
    *strNewTempDir = result.detach();
    return S_OK;
  } catch (...) {
    return report(E_INVALIDARG, kTempFolderFailure);
  }
}

// Only an empty folder is removed, so the caller must delete its files first. The result of rmdir
// is not examined: S_OK also comes back when the folder was missing or had to stay.
HRESULT CDRAVUtils::RemoveTempDir(BSTR strDestroyDir) {
  if (SysStringLen(strDestroyDir) == 0) return report(E_INVALIDARG, u"strDestroyDir String is Empty");
  try {
    std::string path = orvane::os::native_path(orvane::com::to_utf8(bstr_view(strDestroyDir)));
    if (orvane::os::directory_exists(path)) ::rmdir(path.c_str());  // stays when it is not empty
    return S_OK;
  } catch (...) {
    return report(E_INVALIDARG, kTempFolderFailure);
  }
}

HRESULT CDRAVUtils::Registry_GetDRAVInstallPath(BSTR* strInstallPath) {
  return install_path("SOFTWARE\\DRAV", u"Cannot Open \"SOFTWARE\\DRAV\" key in Registry", strInstallPath);
}

HRESULT CDRAVUtils::Registry_GetOrvaneInstallPath(BSTR* strInstallPath) {
  return install_path("SOFTWARE\\HALVEX\\Orvane", u"Cannot Open \"SOFTWARE\\HALVEX\\Orvane\" key in Registry",
                      strInstallPath);
}

// This key names one release, 8.0. Another release installed on the machine is not looked for, and
// the call then fails with the message for a missing key.
HRESULT CDRAVUtils::Registry_GetKelmar8InstallPath(BSTR* strInstallPath) {
  return install_path("SOFTWARE\\HALVEX\\Kelmar\\Desktop\\8.0",
                      u"Cannot Open \"SOFTWARE\\HALVEX\\Kelmar\\Desktop\\8.0\" key in Registry", strInstallPath);
}

