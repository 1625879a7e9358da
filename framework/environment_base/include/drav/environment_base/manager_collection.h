// The creator of ProductManagerCollection, the list every domain
// environment keeps its managers in (CCDBEnvironmentImpl makes it through
// its CLSID). The framework group's class list serves it; tests that make
// environments without the components library register it in place.
// Also the component lookup every domain environment answers from its list.
#pragma once

#include <Ondrel/shared.h>

struct IProductManagerCollection;

namespace drav::environments {

HRESULT CreateProductManagerCollection(IUnknown* outer, REFIID riid, void** ppv);

// The manager of `managers` that `key` names (its component ID with
// `by_id`, else its name) as the component a lookup finds: null with S_OK
// when none does or there is no list, so that a miss stays a miss that a
// client probing for an optional component can tell apart. A find clears
// the thread's error information.
HRESULT find_manager_component(IProductManagerCollection* managers, BSTR key, bool by_id, IComponent** component);

}  // namespace drav::environments
