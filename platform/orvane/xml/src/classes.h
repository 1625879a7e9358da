// Internals of the XML library: the document shared by a stream, its reader
// and its writer, the private interfaces through which the classes reach
// each other's state, namespace resolution on pugixml nodes, and the create
// functions of the classes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "orvane/com/object.h"
#include "orvane/xml/interfaces.h"

namespace orvane::xml::detail {

// The document of a stream. The reader and the writer hold it too, so it
// lives as long as any of them.
using Document = std::shared_ptr<pugi::xml_document>;

// The stream's document (null while it has none).
struct IXMLStreamAccess : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("3B0B5C3E-7C55-5B1D-9A51-0A7C2E6F1D01");
  virtual Document& document() = 0;

 protected:
  ~IXMLStreamAccess() = default;
};

// Where the writer adds its next element (null before WriteTo).
struct IXMLWriterAccess : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("3B0B5C3E-7C55-5B1D-9A51-0A7C2E6F1D02");
  virtual pugi::xml_node open_element() = 0;
  // False when the open element is the document and it has a root already.
  virtual bool may_add_element() = 0;

 protected:
  ~IXMLWriterAccess() = default;
};

// The reader's current element (null before ReadFrom).
struct IXMLReaderAccess : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("3B0B5C3E-7C55-5B1D-9A51-0A7C2E6F1D03");
  virtual pugi::xml_node current_element() = 0;

 protected:
  ~IXMLReaderAccess() = default;
};

// ---------------------------------------------------------------- texts

std::string utf8(BSTR text);
std::string utf8(std::u16string_view text);
std::u16string utf16(std::string_view text);
// True when the text can stand in an XML document (no U+0000, no lone
// surrogate).
bool xml_text_ok(std::u16string_view text);
// True for an XML name without a colon (NCName).
bool is_ncname(std::u16string_view name);

// ---------------------------------------------------------------- namespaces

// The prefix bound to `uri` at `node` ("" for the default namespace), or
// nothing. Closer declarations hide farther ones.
std::optional<std::string> prefix_of(pugi::xml_node node, std::string_view uri, bool allow_default);
// The URI that `prefix` ("" for the default namespace) stands for at `node`;
// "" when unbound (the default namespace) or nothing (a prefix).
std::optional<std::string> uri_of(pugi::xml_node node, std::string_view prefix);
// A prefix bound to `uri` at `node`, declaring one on `node` when none is
// (`preferred` when it is free there, else "ns1", "ns2", ...).
std::string ensure_prefix(pugi::xml_node node, std::string_view uri, std::string_view preferred);

struct Declaration {
  std::string prefix;  // "" for the default namespace
  std::string uri;
};
struct Attribute {
  std::string local_name;
  std::string uri;
  std::string value;
};

// Adds an element under `parent`: its namespace declarations, its
// qualified name (see IXMLWriter) and its attributes.
pugi::xml_node add_element(pugi::xml_node parent, std::string_view local_name, std::string_view uri,
                           const std::vector<Declaration>& declarations, const std::vector<Attribute>& attributes);

// The local name and namespace URI of an element.
std::string_view local_name_of(pugi::xml_node node);
std::string namespace_of(pugi::xml_node node);
// The attributes of an element in document order, declarations left out.
std::vector<Attribute> attributes_of(pugi::xml_node node);
// The value of the attribute `local_name` in `uri` on `node`.
std::optional<std::string> attribute_value(pugi::xml_node node, std::string_view uri, std::string_view local_name);

// Parse and save options shared by the stream and the serializer's string
// forms: whitespace-only text is kept when it is an element's only content,
// and line ends are not normalised, so texts read back as they were written.
inline constexpr unsigned kParseOptions =
    (pugi::parse_default | pugi::parse_ws_pcdata_single) & ~pugi::parse_eol;
inline constexpr unsigned kSaveOptions = pugi::format_default;

// ---------------------------------------------------------------- classes

HRESULT create_stream_class(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_dom_document_class(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_reader_class(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_writer_class(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_attributes_class(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_namespaces_class(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_serializer_class(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_string_array_class(IUnknown* outer, REFIID riid, void** ppv);

// An attribute list holding `attributes` (for the reader).
HRESULT make_attributes(const std::vector<Attribute>& attributes, IXMLAttributes** out);

}  // namespace orvane::xml::detail
