// Direct C++ creation of the XML library's classes, for code that links
// liborvanexml.so. COM clients create the same classes by CLSID with
// CoCreateInstance; the library registers them with the runtime's built-in
// class table when it is loaded.
#pragma once

#include "orvane/xml/interfaces.h"

namespace orvane::xml {

// Any class of this library (the CLSID_* of orvane/xml/interfaces.h),
// asked for `riid`. CLASS_E_CLASSNOTAVAILABLE for a CLSID that is not ours.
HRESULT create_xml_object(REFCLSID clsid, REFIID riid, void** ppv);

}  // namespace orvane::xml
