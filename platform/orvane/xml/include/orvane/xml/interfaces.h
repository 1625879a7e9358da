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

// ---------------------------------------------------------------- XML stream

// One XML document in memory. LoadFromFile reads and parses a file (any of
// the encodings XML allows, detected from its start); SaveToFile writes the
// document as UTF-8 with an XML declaration, into a temporary file beside
// the target that then replaces it, so a failed save leaves no half-written
// file. A new stream holds no document; the writer gives it one.
//
// Failures: a missing file ERROR_FILE_NOT_FOUND_HR, a missing folder
// ERROR_PATH_NOT_FOUND_HR, a text that is not well-formed XML
// ERROR_INVALID_DATA_HR, a failing write STG_E_WRITEFAULT, saving a stream
// without a document E_UNEXPECTED; each with error information.
#define ORVANE_DECLARED_IXMLStream
struct IXMLStream : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("92CB628C-256E-527C-98BB-1E40B7C7E315");
  virtual HRESULT LoadFromFile(BSTR path) = 0;
  virtual HRESULT SaveToFile(BSTR path) = 0;

 protected:
  ~IXMLStream() = default;
};

// ---------------------------------------------------------------- attributes and namespaces

// An ordered list of attributes (local name, namespace URI, value). The
// reader hands out the attributes of its current element in document
// order, namespace declarations (xmlns, xmlns:p) left out. Positions are
// zero-based; a position out of range gives E_INVALIDARG.
#define ORVANE_DECLARED_IXMLAttributes
struct IXMLAttributes : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("0422E995-12B8-5987-B1CD-32470348D745");
  // An empty local name gives E_INVALIDARG.
  virtual HRESULT AddAttribute(BSTR localName, BSTR namespaceURI, BSTR value) = 0;
  virtual HRESULT get_AttributeCount(LONG* count) = 0;
  virtual HRESULT GetLocalName(LONG index, BSTR* localName) = 0;
  virtual HRESULT GetNamespaceURI(LONG index, BSTR* namespaceURI) = 0;
  virtual HRESULT GetValue(LONG index, BSTR* value) = 0;

 protected:
  ~IXMLAttributes() = default;
};

// Namespace declarations (prefix, URI) that the writer puts on a start tag.
// An empty prefix declares the default namespace.
#define ORVANE_DECLARED_IXMLNamespaces
struct IXMLNamespaces : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("D63B9F80-9608-5D9B-86A5-20AF439171FA");
  // A prefix that is not an XML name, or "xmlns", gives E_INVALIDARG.
  virtual HRESULT AddNamespace(BSTR prefix, BSTR namespaceURI) = 0;
  virtual HRESULT get_NamespaceCount(LONG* count) = 0;
  virtual HRESULT GetPrefix(LONG index, BSTR* prefix) = 0;
  virtual HRESULT GetNamespaceURI(LONG index, BSTR* namespaceURI) = 0;

 protected:
  ~IXMLNamespaces() = default;
};

// ---------------------------------------------------------------- reader and writer

// Walks the elements of a stream's document. ReadFrom makes the root
// element current; OpenElement moves to the current element's first child
// element, NextElement to its next sibling element, CloseElement back to its
// parent. A move that has nowhere to go gives E_FAIL (with error
// information) and leaves the position unchanged. Text and comments between
// elements are not visited. Names are the local names and namespace URIs
// of the document.
#define ORVANE_DECLARED_IXMLReader
struct IXMLReader : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("FD2D7250-8420-5E9B-8F48-B9F15F9644DC");
  // The stream must hold a document (else E_FAIL); the reader keeps it.
  virtual HRESULT ReadFrom(IXMLStream* stream) = 0;
  virtual HRESULT get_LocalName(BSTR* localName) = 0;
  virtual HRESULT get_NamespaceURI(BSTR* namespaceURI) = 0;
  virtual HRESULT get_Attributes(IXMLAttributes** attributes) = 0;
  // Whether the current element has child elements.
  virtual HRESULT get_HasChildren(VARIANT_BOOL* hasChildren) = 0;
  // Whether the current element is the last child element of its parent
  // (the root is).
  virtual HRESULT get_IsLastChild(VARIANT_BOOL* isLastChild) = 0;
  virtual HRESULT OpenElement() = 0;
  virtual HRESULT NextElement() = 0;
  virtual HRESULT CloseElement() = 0;

 protected:
  ~IXMLReader() = default;
};

// Builds a new document in a stream, element by element. WriteTo starts an
// empty document (replacing what the stream held). WriteStartTag adds an
// element in `namespaceURI` (empty: no namespace) under the open element,
// with the given attributes (may be null) and namespace declarations (may be
// null); unless `isEmpty` is VARIANT_TRUE the element stays open until the
// matching WriteEndTag. The element's prefix is the one its namespace is
// bound to where it stands; a namespace bound to no prefix there is
// declared as the element's default namespace. Calls before WriteTo, a
// second root element and WriteEndTag without an open element give
// E_UNEXPECTED; a local name that is not an XML name gives E_INVALIDARG.
#define ORVANE_DECLARED_IXMLWriter
struct IXMLWriter : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("0109E132-518F-5BE4-9212-F5723B8629D6");
  // The stream must be one of this library's XML streams (else E_INVALIDARG).
  virtual HRESULT WriteTo(IXMLStream* stream) = 0;
  virtual HRESULT WriteStartTag(BSTR localName, BSTR namespaceURI, IXMLAttributes* attributes,
                                IXMLNamespaces* namespaces, VARIANT_BOOL isEmpty) = 0;
  virtual HRESULT WriteEndTag() = 0;

 protected:
  ~IXMLWriter() = default;
};

// ---------------------------------------------------------------- serialisation

// What an object writes and reads when it is serialised: its type (a name
// in a namespace, which the type mappings turn into a class on reading) and
// an ordered list of named values. On writing (Serialize) the object sets
// the type and adds the values; on reading (Deserialize) it reads them back
// by position (zero-based; names are not looked at). A data object is
// either for writing or for reading: the other kind of call gives
// E_UNEXPECTED.
//
// Values: texts (a null text stays null), 32-bit and 16-bit integers, and
// objects (null, or objects that answer IXMLSerialize). Names must be XML
// names (E_INVALIDARG otherwise); a text holding U+0000 or a lone surrogate,
// which XML cannot carry, gives E_INVALIDARG. Reading a value as a kind it
// does not hold gives DISP_E_TYPEMISMATCH, a number out of the range of the
// kind DISP_E_OVERFLOW, a position out of range E_INVALIDARG.
#define ORVANE_DECLARED_IXMLSerializeData
struct IXMLSerializeData : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("D5DDF22E-7B61-51BB-B27A-3CAB6EABC113");
  virtual HRESULT get_TypeName(BSTR* typeName) = 0;
  virtual HRESULT put_TypeName(BSTR typeName) = 0;
  virtual HRESULT get_TypeNamespaceURI(BSTR* namespaceURI) = 0;
  virtual HRESULT put_TypeNamespaceURI(BSTR namespaceURI) = 0;
  // The number of values.
  virtual HRESULT get_FieldCount(LONG* count) = 0;
  virtual HRESULT AddString(BSTR name, BSTR value) = 0;
  virtual HRESULT AddInteger(BSTR name, LONG value) = 0;
  virtual HRESULT AddShort(BSTR name, SHORT value) = 0;
  virtual HRESULT AddObject(BSTR name, IUnknown* value) = 0;
  virtual HRESULT GetString(LONG index, BSTR* value) = 0;
  virtual HRESULT GetInteger(LONG index, LONG* value) = 0;
  virtual HRESULT GetShort(LONG index, SHORT* value) = 0;
  // The object stored at `index`, created from the type it was written
  // with; `namespaceURI` and `typeName` name the type to use when the
  // stored value names none (both may be empty). A stored null gives null
  // and S_OK.
  virtual HRESULT GetObject(LONG index, BSTR namespaceURI, BSTR typeName, IUnknown** value) = 0;

 protected:
  ~IXMLSerializeData() = default;
};

// Implemented by objects that serialise themselves to XML.
#define ORVANE_DECLARED_IXMLSerialize
struct IXMLSerialize : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("07912064-81A8-57BC-B831-11E806BE4D34");
  virtual HRESULT Serialize(IXMLSerializeData* data) = 0;
  virtual HRESULT Deserialize(IXMLSerializeData* data) = 0;

 protected:
  ~IXMLSerialize() = default;
};

// Writes objects as elements and reads them back.
//
// Element form of an object (the element name and namespace are the
// caller's; p is a prefix bound to the object's type namespace):
//
//   <name xsi:type="p:TypeName">          the object's type
//     <ValueName>text</ValueName>          a text or a number, in order
//     <ValueName xsi:nil="true"/>          a null text or a null object
//     <ValueName xsi:type="...">...</...>  an object, in the same form
//   </name>
//
// A null object is the element with xsi:nil="true". Prefixes for the type
// namespace and for xsi are declared on the element when none is bound
// where it stands. On reading, the type (or, when the element names none,
// the type the caller gives) is looked up in the type mappings: the file
// Bin/Ketterly.dat of the platform's install folder (registry value
// "InstallDir" under HKEY_LOCAL_MACHINE\SOFTWARE\HALVEX\Orvane), whose
// <Type> entries give a <Name>, a <Namespace> and a <CLSID>. The class is
// created by CLSID, asked for IXMLSerialize and given the element's values.
// A type without a mapping gives REGDB_E_CLASSNOTREG with error
// information. Objects nested deeper than 64 levels are refused (E_FAIL).
//
// The environment and properties arguments are accepted for callers that
// pass serialisation settings; this platform reads neither (both may be null).
#define ORVANE_DECLARED_IXMLSerializer
struct IXMLSerializer : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("DEA199D0-371C-4955-844C-B67705E1EDB2");
  // Writes the object as one element under the writer's open element.
  virtual HRESULT WriteObject(IXMLWriter* writer, IPropertySet* environment, IPropertySet* properties,
                              BSTR namespaceURI, BSTR elementName, IUnknown* object) = 0;
  // Reads the reader's current element as an object; the position stays.
  virtual HRESULT ReadObject(IXMLReader* reader, IPropertySet* environment, IPropertySet* properties,
                             IUnknown** object) = 0;
  // The object as an XML document of its own (its root element named by
  // the object's type name, "Object" when it names none), and an object
  // read back from such a text.
  virtual HRESULT SaveToString(IUnknown* object, IPropertySet* environment, IPropertySet* properties,
                               BSTR* xml) = 0;
  virtual HRESULT LoadFromString(BSTR xml, IPropertySet* environment, IPropertySet* properties,
                                 IUnknown** object) = 0;

 protected:
  ~IXMLSerializer() = default;
};

// ---------------------------------------------------------------- classes

inline constexpr CLSID CLSID_XMLStream = make_guid("DB2CDE6F-A264-4129-A4CE-99F9A47F1830");
inline constexpr CLSID CLSID_XMLWriter = make_guid("105A5345-85F8-4B27-A1D2-5D2262C6D27E");
inline constexpr CLSID CLSID_XMLReader = make_guid("B853965E-FD52-4ED2-80C2-F0E27A2C6E8A");
inline constexpr CLSID CLSID_XMLNamespaces = make_guid("95547DD2-8871-498B-918B-CF10EAF50F63");
inline constexpr CLSID CLSID_XMLSerializer = make_guid("4FE5C28E-35E6-403F-8431-E16B1F99AE4E");
inline constexpr CLSID CLSID_XMLAttributes = make_guid("D934B012-4BAE-5851-827B-4FC6B45EDBDC");

inline constexpr IID IID_IXMLStream = IXMLStream::iid;
inline constexpr IID IID_IXMLAttributes = IXMLAttributes::iid;
inline constexpr IID IID_IXMLNamespaces = IXMLNamespaces::iid;
inline constexpr IID IID_IXMLReader = IXMLReader::iid;
inline constexpr IID IID_IXMLWriter = IXMLWriter::iid;
inline constexpr IID IID_IXMLSerializeData = IXMLSerializeData::iid;
inline constexpr IID IID_IXMLSerialize = IXMLSerialize::iid;
inline constexpr IID IID_IXMLSerializer = IXMLSerializer::iid;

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
