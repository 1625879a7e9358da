// Internals shared by the COM classes of the settings store: folder objects
// for a folder ID, the typed value texts and the event of a write.
#pragma once

#include <string>
#include <string_view>

#include <Ondrel.h>
#include <orvane/com/com.h>
#include <orvane/com/component.h>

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

}  // namespace drav::core::settings_detail
