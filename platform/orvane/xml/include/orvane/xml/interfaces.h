// The interfaces of the platform's XML library: the XML stream (a document
// loaded from and saved to a file), the reader and the writer that walk and
// build it element by element, attribute and namespace lists, and the XML
// serialisation of objects (IXMLSerialize, IXMLSerializeData, IXMLSerializer).
//
// Interfaces are abstract structs in slot order, as the COM runtime declares
// its own (orvane/com/interfaces.h): `T::iid`, `T::base_type`, members that
// return HRESULT, properties as get_X/put_X. Each declaration is preceded by
// `ORVANE_DECLARED_<Interface>`, which the type library's generated header
// tests before it forward-declares a platform interface.
//
// Documents are parsed by pugixml: no document type declaration is
// processed, no entity is expanded beyond the five predefined ones and the
// character references, nothing is fetched from a network.
//
// Texts are BSTRs; a null BSTR and an empty one are the same to every
// method here except where a method says otherwise.
#pragma once

#include "orvane/com/interfaces.h"
#include "orvane/system/interfaces.h"

// The interfaces of this header, generated from platform/orvane/xml/idl/interfaces.idl.
#include "orvane/xml/idl/interfaces.h"
#include "orvane/xml/idl/coclasses.h"

// ---------------------------------------------------------------- classes

// The W3C namespaces of XML Schema that serialised objects use.
inline constexpr char16_t kXsiNamespaceURI[] = u"http://www.w3.org/2001/XMLSchema-instance";
inline constexpr char16_t kXsNamespaceURI[] = u"http://www.w3.org/2001/XMLSchema";

// Creates one of the library's classes by CLSID, for a C++ caller that links it.
namespace orvane::xml {
HRESULT create_xml_object(REFCLSID clsid, REFIID riid, void** ppv);
}
