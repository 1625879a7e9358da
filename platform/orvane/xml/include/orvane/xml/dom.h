// The XML document object model of the platform: a document loaded from a
// file, its nodes, node lists and attribute maps, with XPath selection.
//
// Only the members that the system's callers use are declared; the
// interfaces are not the full document object model. Documents are parsed by
// pugixml with the same safety as the rest of the XML library: no document
// type declaration is processed, no entity beyond the five predefined ones
// and character references is expanded, nothing is fetched from a network.
// Text nodes that hold only white space are dropped, comments and
// processing instructions are not kept.
//
// Node names: an element's or attribute's qualified name as written,
// "#text", "#cdata-section", "#document". Node values: an attribute's and a
// text node's text as VT_BSTR, VT_NULL for elements and the document.
#pragma once

#include "orvane/xml/interfaces.h"

struct IXMLDOMNodeList;
struct IXMLDOMNamedNodeMap;

#define ORVANE_DECLARED_IXMLDOMNode
struct IXMLDOMNode : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("2933BF80-7B36-11D2-B20E-00C04F983E60");
  virtual HRESULT get_nodeName(BSTR* name) = 0;
  virtual HRESULT get_nodeValue(VARIANT* value) = 0;
  // The children in document order (attributes are not children).
  virtual HRESULT get_childNodes(IXMLDOMNodeList** childList) = 0;
  // The attributes of an element; S_FALSE and null for any other node.
  virtual HRESULT get_attributes(IXMLDOMNamedNodeMap** attributeMap) = 0;
  // The nodes an XPath expression selects from this node, in document
  // order. An expression that does not parse gives E_FAIL with the parser's
  // message as error information.
  virtual HRESULT selectNodes(BSTR queryString, IXMLDOMNodeList** resultList) = 0;

 protected:
  ~IXMLDOMNode() = default;
};

// A fixed list of nodes with a cursor. nextNode hands out the node at the
// cursor and advances; past the end it gives null and S_FALSE.
#define ORVANE_DECLARED_IXMLDOMNodeList
struct IXMLDOMNodeList : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("2933BF82-7B36-11D2-B20E-00C04F983E60");
  virtual HRESULT get_item(LONG index, IXMLDOMNode** listItem) = 0;
  virtual HRESULT get_length(LONG* listLength) = 0;
  virtual HRESULT nextNode(IXMLDOMNode** nextItem) = 0;
  virtual HRESULT reset() = 0;

 protected:
  ~IXMLDOMNodeList() = default;
};

// The attributes of one element. getNamedItem of a name the element does
// not carry gives null and S_FALSE (names are compared exactly).
#define ORVANE_DECLARED_IXMLDOMNamedNodeMap
struct IXMLDOMNamedNodeMap : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("2933BF83-7B36-11D2-B20E-00C04F983E60");
  virtual HRESULT getNamedItem(BSTR name, IXMLDOMNode** namedItem) = 0;
  virtual HRESULT get_length(LONG* listLength) = 0;

 protected:
  ~IXMLDOMNamedNodeMap() = default;
};

// A document. load reads a file synchronously (async is accepted for
// compatibility and changes nothing): a document that was read gives
// VARIANT_TRUE and S_OK; a file that is missing, cannot be read or is not
// well-formed gives VARIANT_FALSE and S_FALSE, leaves the document empty,
// and sets error information that says why. A path that is not a text
// (VT_BSTR) gives E_INVALIDARG.
#define ORVANE_DECLARED_IXMLDOMDocument
struct IXMLDOMDocument : IXMLDOMNode {
  using base_type = IXMLDOMNode;
  DRAV_INTERFACE_IID("2933BF81-7B36-11D2-B20E-00C04F983E60");
  virtual HRESULT put_async(VARIANT_BOOL isAsync) = 0;
  virtual HRESULT get_async(VARIANT_BOOL* isAsync) = 0;
  virtual HRESULT load(VARIANT xmlSource, VARIANT_BOOL* isSuccessful) = 0;
  // The root element; S_FALSE and null when the document is empty.
  virtual HRESULT get_documentElement(IXMLDOMNode** root) = 0;

 protected:
  ~IXMLDOMDocument() = default;
};

inline constexpr IID IID_IXMLDOMNode = IXMLDOMNode::iid;
inline constexpr IID IID_IXMLDOMNodeList = IXMLDOMNodeList::iid;
inline constexpr IID IID_IXMLDOMNamedNodeMap = IXMLDOMNamedNodeMap::iid;
inline constexpr IID IID_IXMLDOMDocument = IXMLDOMDocument::iid;

// The document class, as callers create it by CLSID.
inline constexpr CLSID CLSID_DOMDocument = make_guid("2933BF90-7B36-11D2-B20E-00C04F983E60");
