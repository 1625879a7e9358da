// The creators of the framework engine's classes.
#pragma once

#include <Ondrel/shared.h>
#include <orvane/extensions/interfaces.h>
#include <orvane/system/interfaces.h>

namespace drav::engine {

HRESULT CreateExtensionArray(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateComponentCategoryEnumerator(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateDRAVCatEnum(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateDRAVFrameworkEngineExtension(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace drav::engine
