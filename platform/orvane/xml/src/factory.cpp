// Creation of the XML library's classes: by CLSID for the runtime's built-in
// class table (registered when the library is loaded, so CoCreateInstance
// finds them), and directly for C++ callers.
#include "orvane/xml/factory.h"

#include "classes.h"
#include "orvane/com/activation.h"
#include "orvane/xml/dom.h"
#include "orvane/xml/string_array.h"
#include "orvane/com/class_server.h"
#include "orvane/xml/idl/registration.h"

namespace orvane::xml {
namespace {

using ClassEntry = com::BuiltinClass;

constexpr ClassEntry kClasses[] = {
    {&CLSID_XMLStream, PROGID_XMLStream, detail::create_stream_class},
    {&CLSID_XMLReader, PROGID_XMLReader, detail::create_reader_class},
    {&CLSID_XMLWriter, PROGID_XMLWriter, detail::create_writer_class},
    {&CLSID_XMLNamespaces, PROGID_XMLNamespaces, detail::create_namespaces_class},
    {&CLSID_XMLAttributes, PROGID_XMLAttributes, detail::create_attributes_class},
    {&CLSID_XMLSerializer, PROGID_XMLSerializer, detail::create_serializer_class},
    {&CLSID_DOMDocument, PROGID_DOMDocument, detail::create_dom_document_class},
    {&CLSID_StrArray, PROGID_StrArray, detail::create_string_array_class},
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

// The library's exports: its classes registered in the hive and served from there.
ORVANE_CLASS_SERVER(orvaneXMLClasses)
