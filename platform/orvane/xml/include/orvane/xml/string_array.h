// The platform's string array: an ordered list of texts that serialises to
// XML, so that settings and documents can carry lists of names.
//
// Indices are zero-based; one out of range gives E_INVALIDARG (Insert takes
// Count as well, which appends). Texts are copied in and out; a null text
// is stored as an empty one.
//
// XML form (IXMLSerialize): the type "ArrayOfString" in the namespace
// kStringArrayNamespaceURI, one text value named "String" per element, in
// order. The serializer maps this type to the class without any entry in
// the type-mapping file (an entry there for the same type takes precedence),
// so an array read back from a document is a string array again. Reading
// replaces the whole list, or on failure leaves it as it was.
#pragma once

#include "orvane/xml/interfaces.h"

// The interfaces of this header, generated from platform/orvane/xml/idl/string_array.idl.
#include "orvane/xml/idl/string_array.h"
#include "orvane/xml/idl/coclasses.h"

// The XML type of the string array.
inline constexpr char16_t kStringArrayNamespaceURI[] = u"urn:halvex:orvane:system";
inline constexpr char16_t kStringArrayTypeName[] = u"ArrayOfString";
