// Creation of the XML library's classes: by CLSID for the runtime's built-in
// class table (registered when the library is loaded, so CoCreateInstance
// finds them), and directly for C++ callers.
#include "orvane/xml/factory.h"

#include "classes.h"
#include "orvane/com/activation.h"
#include "orvane/xml/dom.h"
#include "orvane/xml/string_array.h"

namespace orvane::xml {
namespace {

using ClassEntry = com::BuiltinClass;

constexpr ClassEntry kClasses[] = {
    {&CLSID_XMLStream, u"orvaneSystem.XMLStream", detail::create_stream_class},
    {&CLSID_XMLReader, u"orvaneSystem.XMLReader", detail::create_reader_class},
    {&CLSID_XMLWriter, u"orvaneSystem.XMLWriter", detail::create_writer_class},
    {&CLSID_XMLNamespaces, u"orvaneSystem.XMLNamespaces", detail::create_namespaces_class},
    {&CLSID_XMLAttributes, u"orvaneSystem.XMLAttributes", detail::create_attributes_class},
    {&CLSID_XMLSerializer, u"orvaneSystem.XMLSerializer", detail::create_serializer_class},
    {&CLSID_DOMDocument, u"orvaneSystem.DOMDocument", detail::create_dom_document_class},
    {&CLSID_StrArray, u"orvaneSystem.StrArray", detail::create_string_array_class},
};

// Runs when liborvanexml.so is loaded.
[[maybe_unused]] const bool registered = com::register_builtin_classes(kClasses);

}  // namespace

HRESULT create_xml_object(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const ClassEntry& c : kClasses)
    if (*c.clsid == clsid) return c.create(nullptr, riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace orvane::xml
