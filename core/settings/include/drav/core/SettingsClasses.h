// The creatable classes of the settings store and of the property set and
// value: creators for the components library's class table.
//
// Each creator has the class-table signature: [out] semantics for *ppv,
// aggregation refused with CLASS_E_NOAGGREGATION. `PropertyManager` and
// `PropertyFolder` attach to the information database as they are made (the
// first attach of a process imports the install folder's settings files)
// and fail with E_FAIL when no database can be had.
#pragma once

#include <Ondrel/core.h>

namespace drav::core {

HRESULT CreatePropertyManager(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreatePropertyFolder(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateDRAVPropertySet(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateDRAVPropertyValue(IUnknown* outer, REFIID riid, void** ppv);

// Registration data of the classes, as the registry holds it.
inline constexpr const char* kPropertyManagerProgID = PROGID_PropertyManager_UTF8;
inline constexpr const char* kPropertyManagerVersionIndependentProgID = VIPROGID_PropertyManager_UTF8;
inline constexpr const char* kPropertyFolderProgID = PROGID_PropertyFolder_UTF8;
inline constexpr const char* kDRAVPropertySetProgID = PROGID_DRAVPropertySet_UTF8;
inline constexpr const char* kDRAVPropertyValueProgID = PROGID_DRAVPropertyValue_UTF8;

}  // namespace drav::core
