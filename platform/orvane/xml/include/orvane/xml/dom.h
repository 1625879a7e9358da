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

// The interfaces of this header, generated from platform/orvane/xml/idl/dom.idl.
#include "orvane/xml/idl/dom.h"
#include "orvane/xml/idl/coclasses.h"

// The document class, as callers create it by CLSID.
