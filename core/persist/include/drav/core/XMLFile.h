// XMLFile: the container format of the system's XML files. An object keeps
// a header, an ordered list of items (null entries allowed) and a footer,
// all XML-serialisable objects (IXMLSerialize), and writes them to or reads
// them from one XML document:
//
//   <halvex:DRAV_XML_File xmlns:halvex="<schema namespace>"
//       xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
//       xmlns:xs="http://www.w3.org/2001/XMLSchema">
//     <header xsi:type="halvex:...">...</header>    when a header is set
//     <item xsi:type="halvex:LogEntry">...</item>   one per item, in order
//     <footer xsi:type="halvex:...">...</footer>    when a footer is set
//   </halvex:DRAV_XML_File>
//
// each object in the element form of the platform's XML serializer. Reading
// accepts only files that have both a header and a footer (else S_FALSE and
// nothing changes); a root without children gives E_FAIL.
//
// The class answers IXMLFile, IXMLSerialize (type "XMLFile" in the schema
// namespace: the header as "header", each item as "item", the footer as
// "footer", header and footer even when null) and ISupportErrorInfo (for
// IXMLFile; source "HALVEXDRAVOndrelCOM.XMLFile.1"). It can be aggregated.
#pragma once

#include <Ondrel/shared.h>

namespace drav::core {

// Creates an XMLFile; `outer` may be a controlling unknown (then `riid`
// must be IID_IUnknown).
HRESULT CreateXMLFile(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace drav::core
