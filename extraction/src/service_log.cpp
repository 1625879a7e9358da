// The service log and its check (see service_log.h).
#include "drav/extraction/service_log.h"

#include <Ondrel/core.h>
#include <orvane/com/api.h>
#include <orvane/com/ptr.h>
#include <orvane/os/paths.h>
#include <orvane/os/system.h>
#include <orvane/xml/string_array.h>

#include <drav/core/SettingsClasses.h>
#include <drav/core/XMLFile.h>

namespace drav::extraction {

using orvane::com::Bstr;
using orvane::com::ComPtr;

namespace {
constexpr char16_t kFolder[] = u"PN PROPERTIES";
constexpr char16_t kPathProperty[] = u"SERVICE LOG PATH";
}  // namespace

// Takes the path from the settings and falls back to a file under the application data folder. A
// missing manager, a missing property, a failed read and an empty path lead to the same fallback,
// so the caller gets no error from here.
std::u16string service_log_path() {
  ComPtr<IPropertyManager> settings;
  if (SUCCEEDED(drav::core::CreatePropertyManager(nullptr, IPropertyManager::iid, settings.put_void())) && settings) {
    VARIANT_BOOL exists = VARIANT_FALSE;
    Bstr path;
    if (SUCCEEDED(settings->DoesPropertyExist(Bstr(kFolder), Bstr(kPathProperty), &exists)) &&
        exists != VARIANT_FALSE &&
        SUCCEEDED(settings->GetStringProperty(Bstr(kFolder), Bstr(kPathProperty), path.put())) && !path.empty())
      return std::u16string(path.view());
  }
  return orvane::com::to_u16(orvane::os::combine(orvane::os::app_data_folder(), "HALVEX/DRAV/KesmontLog.xml"));
}

// Reads the first element of the string array that is the file's first item. Both outputs are
// written at the very end, so they have to be valid pointers and stay unchanged on failure.
HRESULT check_service_log(const std::u16string& path, BSTR* message, VARIANT_BOOL* is_error) {
  ComPtr<IXMLFile> file;
  if (HRESULT hr = drav::core::CreateXMLFile(nullptr, IXMLFile::iid, file.put_void()); FAILED(hr)) return hr;
  if (HRESULT hr = file->ReadFromFile(Bstr(path)); FAILED(hr)) return hr;
  ComPtr<IXMLSerialize> item;
  if (HRESULT hr = file->Item(0, item.put()); FAILED(hr)) return hr;
  if (!item) return E_FAIL;
  ComPtr<IStringArray> strings;
  if (FAILED(item->QueryInterface(IStringArray::iid, strings.put_void())) || !strings) return E_POINTER;
  Bstr text;
  if (HRESULT hr = strings->get_Element(0, text.put()); FAILED(hr)) return hr;
  // VarBstrCmp treats a null string like an empty one, which would pass for an error with no
  // message, so null is refused beforehand.
  if (text.is_null()) return E_FAIL;
  // The whole text must match, case included: "No errors." clears the flag, while "2 errors." sets
  // it. In both cases the text goes to the caller, who then owns the string.
  const bool none = VarBstrCmp(text.get(), Bstr(u"No errors."), LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
  *is_error = none ? VARIANT_FALSE : VARIANT_TRUE;
  *message = text.detach();
  return S_OK;
}

}  // namespace drav::extraction
