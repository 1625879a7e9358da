// Registration and unregistration of a type library in the registry.
#include "typelib_internal.h"

using namespace orvane::com::typelib_impl;

// Writes the library's own keys first, then one Interface entry for each type that automation can
// marshal. Errors are gathered in hr, where the first one wins, and reported once at the end.
HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) {
  if (!ptlib || !szFullPath || !*szFullPath) return E_INVALIDARG;
  namespace reg = orvane::os::registry;
  TLIBATTR* attr = nullptr;
  HRESULT hr = ptlib->GetLibAttr(&attr);
  if (FAILED(hr)) return hr;
  // The values are copied out because attr is no longer valid after ReleaseTLibAttr.
  const GUID libid = attr->guid;
  const std::string version = version_text(attr->wMajorVerNum, attr->wMinorVerNum);
  const std::string version_dotted = std::to_string(attr->wMajorVerNum) + "." + std::to_string(attr->wMinorVerNum);
  const WORD libflags = attr->wLibFlags;
  ptlib->ReleaseTLibAttr(attr);

  Bstr name, doc;
  ptlib->GetDocumentation(-1, name.put(), doc.put(), nullptr, nullptr);
  const std::string path = utf8_of(szFullPath);
  std::string helpdir = szHelpDir ? utf8_of(szHelpDir) : std::string();
  // Only a null argument selects the library's own directory: "/opt/app/libx.so" gives "/opt/app".
  // An empty string is kept as given, and a path without a slash gives an empty directory.
  if (!szHelpDir) {
    size_t slash = path.find_last_of('/');
    helpdir = slash == std::string::npos ? std::string() : path.substr(0, slash);
  }
  const std::string libtext = orvane::com::guid_to_string(libid);
  const std::string vkey = key_of(libid) + "\\" + version;

  orvane::os::RegistryBatch batch;
  // Keeps the first failure and ignores later ones. The call passed as its argument runs
  // regardless of earlier errors.
  auto step = [&hr](HRESULT r) {
    if (SUCCEEDED(hr) && FAILED(r)) hr = r;
  };
  step(reg::set_string(HKEY_CLASSES_ROOT, vkey, "", doc.is_null() ? name.utf8() : doc.utf8()));
  // The path ends up in a key such as TypeLib\{libid}\1.0\0\win32. The 0 is fixed, whatever lcid
  // the library reports.
  step(reg::set_string(HKEY_CLASSES_ROOT, vkey + "\\0\\" + kPlatformKey, "", path));
  step(reg::set_string(HKEY_CLASSES_ROOT, vkey + "\\FLAGS", "", std::to_string(libflags)));
  step(reg::set_string(HKEY_CLASSES_ROOT, vkey + "\\HELPDIR", "", helpdir));

  const UINT count = ptlib->GetTypeInfoCount();
  for (UINT i = 0; i < count && SUCCEEDED(hr); ++i) {
    ComPtr<ITypeInfo> info;
    // A type that cannot be read is passed over without failing the registration.
    if (FAILED(ptlib->GetTypeInfo(i, info.put()))) continue;
    TYPEATTR* ta = nullptr;
    if (FAILED(info->GetTypeAttr(&ta))) continue;
    const bool dispatch = ta->typekind == TKIND_DISPATCH;
    // Dispatch interfaces always qualify; a plain interface does so only when flagged as
    // automation-compatible or dual. Other kinds, such as coclasses and enums, get no Interface
    // entry.
    const bool marshalable =
        dispatch || (ta->typekind == TKIND_INTERFACE && (ta->wTypeFlags & (TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDUAL)));
    const GUID iid = ta->guid;
    const bool dual = (ta->wTypeFlags & TYPEFLAG_FDUAL) != 0;
    info->ReleaseTypeAttr(ta);
    if (!marshalable) continue;
    Bstr iname;
    info->GetDocumentation(MEMBERID_NIL, iname.put(), nullptr, nullptr, nullptr);
    const std::string ikey = "Interface\\" + orvane::com::guid_to_string(iid);
    // A pure dispatch interface uses the IDispatch marshaller. A dual one also has vtable methods
    // to carry, so it takes the type-library-driven marshaller, like any other qualifying
    // interface.
    const char* ps = dispatch && !dual ? kPSDispatch : kPSOAInterface;
    reg::delete_tree(HKEY_CLASSES_ROOT, ikey);  // nothing of an older entry stays
    step(reg::set_string(HKEY_CLASSES_ROOT, ikey, "", iname.utf8()));
    step(reg::set_string(HKEY_CLASSES_ROOT, ikey + "\\ProxyStubClsid", "", ps));
    step(reg::set_string(HKEY_CLASSES_ROOT, ikey + "\\ProxyStubClsid32", "", ps));
    step(reg::set_string(HKEY_CLASSES_ROOT, ikey + "\\TypeLib", "", libtext));
    step(reg::set_string(HKEY_CLASSES_ROOT, ikey + "\\TypeLib", "Version", version_dotted));
  }
  step(batch.commit());
  if (FAILED(hr))
    orvane::com::report_error(hr, "Cannot register the type library " + libtext + ": " +
                                      orvane::os::registry::last_error());
  return hr;
}

// Removes the Interface entries first, then the version key, and finally the library key if it has
// become empty. The interfaces come first because the library is located through the very
// registration that is being removed.
HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind) {
  namespace reg = orvane::os::registry;
  const std::string libkey = key_of(libID);
  const std::string vkey = libkey + "\\" + version_text(wVerMajor, wVerMinor);
  orvane::os::RegistryBatch batch;
  if (!reg::key_exists(HKEY_CLASSES_ROOT, vkey)) {
    // Read before any other registry call, which might replace the message.
    const std::string why = reg::last_error();  // set when the hive itself failed
    return orvane::com::report_error(TYPE_E_REGISTRYACCESS,
                                     why.empty() ? "The type library " + orvane::com::guid_to_string(libID) +
                                                       " version " + version_text(wVerMajor, wVerMinor) +
                                                       " is not registered"
                                                 : why);
  }

  // The interfaces' entries, found through the registered library itself.
  HRESULT hr = S_OK;
  BSTR path = nullptr;
  ComPtr<ITypeLib> lib;
  // If the library can no longer be found or loaded, its Interface entries are left in place, but
  // the version key is still removed below and hr is not affected.
  if (SUCCEEDED(QueryPathOfRegTypeLib(libID, wVerMajor, wVerMinor, lcid, &path)) &&
      SUCCEEDED(LoadTypeLib(path, lib.put()))) {
    const std::string libtext = orvane::com::guid_to_string(libID);
    for (UINT i = 0, n = lib->GetTypeInfoCount(); i < n; ++i) {
      ComPtr<ITypeInfo> info;
      if (FAILED(lib->GetTypeInfo(i, info.put()))) continue;
      TYPEATTR* ta = nullptr;
      if (FAILED(info->GetTypeAttr(&ta))) continue;
      const bool itf = ta->typekind == TKIND_INTERFACE || ta->typekind == TKIND_DISPATCH;
      const GUID iid = ta->guid;
      info->ReleaseTypeAttr(ta);
      if (!itf) continue;
      const std::string ikey = "Interface\\" + orvane::com::guid_to_string(iid);
      std::string owner;
      // An entry is deleted only while its TypeLib value still names this library, so an interface
      // since registered by another library survives. GUID text is compared without regard to
      // case.
      if (SUCCEEDED(reg::get_string(HKEY_CLASSES_ROOT, ikey + "\\TypeLib", "", owner)) &&
          strcasecmp(owner.c_str(), libtext.c_str()) == 0) {
        HRESULT r = reg::delete_tree(HKEY_CLASSES_ROOT, ikey);
        if (SUCCEEDED(hr) && FAILED(r)) hr = r;
      }
    }
  }
  // The path may still be null here, which SysFreeString accepts.
  SysFreeString(path);
  HRESULT r = reg::delete_tree(HKEY_CLASSES_ROOT, vkey);
  if (SUCCEEDED(hr) && FAILED(r)) hr = r;
  // The key above the versions is shared: with 1.0 and 1.1 registered, removing 1.0 leaves it, and
  // removing 1.1 as well deletes it.
  std::vector<std::string> left;
  if (SUCCEEDED(reg::list_subkeys(HKEY_CLASSES_ROOT, libkey, left)) && left.empty()) {
    r = reg::delete_key(HKEY_CLASSES_ROOT, libkey);
    if (SUCCEEDED(hr) && FAILED(r)) hr = r;
  }
  r = batch.commit();
  if (SUCCEEDED(hr) && FAILED(r)) hr = r;
  (void)syskind;
  return hr;
}
