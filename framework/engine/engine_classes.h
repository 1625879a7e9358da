// The creators of the framework engine's classes.
#pragma once

#include <Ondrel/shared.h>
#include <orvane/extensions/interfaces.h>
#include <orvane/system/interfaces.h>

#include <drav/environment_base/manager_collection.h>

namespace drav::engine {

// The manager collection is made below the engine, with the base of the
// domain environments; the framework group's list serves it with the
// engine's own classes.
using drav::environments::CreateProductManagerCollection;

HRESULT CreateExtensionArray(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateComponentCategoryEnumerator(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateDRAVCatEnum(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateDRAVFrameworkEngineExtension(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace drav::engine
