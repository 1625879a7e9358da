// Internals shared by the COM classes of the settings store: folder objects
// for a folder ID, the typed value texts and the event of a write.
#pragma once

#include <string>
#include <string_view>

#include <Ondrel/core.h>
#include <orvane/com/com.h>
#include <orvane/com/boundary.h>

#include "settings_text.h"

namespace drav::core::settings_detail {

inline constexpr std::u16string_view kStringType = u"System.String";
inline constexpr std::u16string_view kLongType = u"System.Long";
inline constexpr std::u16string_view kDoubleType = u"System.Double";
inline constexpr std::u16string_view kBooleanType = u"System.Boolean";

// A new folder object bound to `id` (as IPropertyFolderAdmin::SetID binds it).
HRESULT make_folder(ULONG id, IPropertyFolder** out);

// Raises AfterPropertyChanged with a VT_BSTR of the written text.
void fire_text_changed(std::u16string_view folder_path, BSTR name, std::u16string_view text);
// Raises AfterPropertyChanged with a VT_UNKNOWN of the object (null allowed).
void fire_object_changed(std::u16string_view folder_path, BSTR name, IPersist* object);

// A typed property getter: the output test, then the property's text read
// by `read` (into a Bstr) and handed out by `convert`, which answers the
// call; what either throws ends as quiet_boundary ends it.
template <typename T, typename Read, typename Convert>
HRESULT read_property(T* out, const Read& read, const Convert& convert) {
  if (!out) return E_POINTER;
  return orvane::com::quiet_boundary([&] {
    orvane::com::Bstr value;
    HRESULT hr = read(value);
    if (FAILED(hr)) return hr;
    return convert(value, *out);
  });
}

inline HRESULT as_text(orvane::com::Bstr& value, BSTR& out) {
  out = value.detach();
  return S_OK;
}
inline HRESULT as_long(orvane::com::Bstr& value, LONG& out) {
  out = settings_text::parse_long(value.view());
  return S_OK;
}
inline HRESULT as_double(orvane::com::Bstr& value, double& out) {
  out = settings_text::parse_double(value.view());
  return S_OK;
}

}  // namespace drav::core::settings_detail
