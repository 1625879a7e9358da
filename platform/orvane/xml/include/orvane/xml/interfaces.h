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

// ---------------------------------------------------------------- classes

inline constexpr CLSID CLSID_XMLStream = make_guid("DB2CDE6F-A264-4129-A4CE-99F9A47F1830");
inline constexpr CLSID CLSID_XMLWriter = make_guid("105A5345-85F8-4B27-A1D2-5D2262C6D27E");
inline constexpr CLSID CLSID_XMLReader = make_guid("B853965E-FD52-4ED2-80C2-F0E27A2C6E8A");
inline constexpr CLSID CLSID_XMLNamespaces = make_guid("95547DD2-8871-498B-918B-CF10EAF50F63");
inline constexpr CLSID CLSID_XMLSerializer = make_guid("4FE5C28E-35E6-403F-8431-E16B1F99AE4E");
inline constexpr CLSID CLSID_XMLAttributes = make_guid("D934B012-4BAE-5851-827B-4FC6B45EDBDC");

// The W3C namespaces of XML Schema that serialised objects use.
inline constexpr char16_t kXsiNamespaceURI[] = u"http://www.w3.org/2001/XMLSchema-instance";
inline constexpr char16_t kXsNamespaceURI[] = u"http://www.w3.org/2001/XMLSchema";

// A program that sees these declarations also loads the library that serves
// their classes (the same anchor as in orvane/system/interfaces.h): the
// runtime knows the classes only once the library has registered them.
namespace orvane::xml {
HRESULT create_xml_object(REFCLSID clsid, REFIID riid, void** ppv);
}
[[gnu::used]] inline HRESULT (*const orvane_xml_library_anchor)(REFCLSID, REFIID, void**) =
    &orvane::xml::create_xml_object;
