// The creator of ProductManagerCollection, the list every domain
// environment keeps its managers in (CCDBEnvironmentImpl makes it through
// its CLSID). The framework group's class list serves it; tests that make
// environments without the components library register it in place.
#pragma once

#include <Ondrel/shared.h>

namespace drav::environments {

HRESULT CreateProductManagerCollection(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace drav::environments
