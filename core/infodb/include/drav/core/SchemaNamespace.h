// The namespace URI of the system's own XML documents and types: the
// "halvex" prefix of the XML file root "halvex:DRAV_XML_File" and of type
// names such as "halvex:LogEntry". One text for every XML-serialisable class.
#pragma once

namespace drav::core {

inline constexpr char kDravSchemaNamespace[] = "urn:halvex:drav:schema";
inline constexpr char kXmlSchemaInstanceNamespace[] = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr char kXmlSchemaNamespace[] = "http://www.w3.org/2001/XMLSchema";

}  // namespace drav::core
