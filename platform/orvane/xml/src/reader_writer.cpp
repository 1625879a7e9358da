// The XML reader, the XML writer, and the attribute and namespace lists
// they take and give.
#include <vector>

#include "classes.h"

namespace orvane::xml::detail {
namespace {

using com::ComObject;
using com::ComPtr;
using com::report_error;

// The caller owns the BSTR and must free it. An empty text gives an empty BSTR, not a null one, so
// a null result means that memory ran out.
HRESULT copy_text(const std::u16string& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT copy_text(std::string_view text, BSTR* out) { return copy_text(utf16(text), out); }

// Steps over texts, comments and processing instructions. Without an element the result is a null
// handle, which callers test as false.
pugi::xml_node first_element(pugi::xml_node parent) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element) return n;
  return {};
}

pugi::xml_node next_element(pugi::xml_node node) {
  for (pugi::xml_node n = node.next_sibling(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element) return n;
  return {};
}

// ---------------------------------------------------------------- attributes

class CXMLAttributes final : public ComObject<CXMLAttributes, IXMLAttributes, com::SupportErrorInfo<IXMLAttributes>> {
 public:
  // Takes the names as they come, without the checks of AddAttribute; get_Attributes fills the
  // list this way from a parsed tree. The default argument gives create_attributes_class an empty
  // list.
  explicit CXMLAttributes(std::vector<Attribute> items = {}) {
    for (Attribute& a : items) items_.push_back({utf16(a.local_name), utf16(a.uri), utf16(a.value)});
  }

  HRESULT AddAttribute(BSTR localName, BSTR namespaceURI, BSTR value) override {
    const std::u16string_view name = com::bstr_view(localName);
    // The checks come before the push, so a refused attribute leaves the list unchanged. The same
    // name given twice is accepted here and refused later by WriteStartTag.
    if (!is_ncname(name)) return bad("The attribute name is not an XML name");
    if (!xml_text_ok(com::bstr_view(value)) || !xml_text_ok(com::bstr_view(namespaceURI)))
      return bad("The attribute value holds a character that XML cannot carry");
    items_.push_back({std::u16string(name), std::u16string(com::bstr_view(namespaceURI)),
                      std::u16string(com::bstr_view(value))});
    return S_OK;
  }
  HRESULT get_AttributeCount(LONG* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(items_.size());
    return S_OK;
  }
  // The getters differ in the field alone, which they name to get by a pointer to member.
  HRESULT GetLocalName(LONG index, BSTR* out) override { return get(index, out, &Item::name); }
  HRESULT GetNamespaceURI(LONG index, BSTR* out) override { return get(index, out, &Item::uri); }
  HRESULT GetValue(LONG index, BSTR* out) override { return get(index, out, &Item::value); }

 private:
  struct Item {
    std::u16string name, uri, value;
  };
  ~CXMLAttributes() override = default;

  static HRESULT bad(const char* text) {
    return report_error(E_INVALIDARG, text, "XMLAttributes", IXMLAttributes::iid);
  }
  HRESULT get(LONG index, BSTR* out, std::u16string Item::*field) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The sign is tested before the cast, since -1 as a size_t would be a huge position.
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size())
      return bad("The attribute position is out of range");
    return copy_text(items_[static_cast<std::size_t>(index)].*field, out);
  }

  std::vector<Item> items_;
};

// ---------------------------------------------------------------- namespaces

class CXMLNamespaces final : public ComObject<CXMLNamespaces, IXMLNamespaces, com::SupportErrorInfo<IXMLNamespaces>> {
 public:
  HRESULT AddNamespace(BSTR prefix, BSTR namespaceURI) override {
    const std::u16string_view p = com::bstr_view(prefix);
    // An empty prefix declares the default namespace. The prefix xmlns is reserved by the XML
    // namespaces standard and cannot be declared.
    if (!p.empty() && (!is_ncname(p) || p == u"xmlns"))
      return report_error(E_INVALIDARG, "The namespace prefix is not an XML name", "XMLNamespaces",
                          IXMLNamespaces::iid);
    if (!xml_text_ok(com::bstr_view(namespaceURI)))
      return report_error(E_INVALIDARG, "The namespace holds a character that XML cannot carry", "XMLNamespaces",
                          IXMLNamespaces::iid);
    // A prefix with an empty namespace is stored as given; WriteStartTag refuses it when the list
    // is used.
    items_.push_back({std::u16string(p), std::u16string(com::bstr_view(namespaceURI))});
    return S_OK;
  }
  HRESULT get_NamespaceCount(LONG* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(items_.size());
    return S_OK;
  }
  HRESULT GetPrefix(LONG index, BSTR* out) override { return get(index, out, true); }
  HRESULT GetNamespaceURI(LONG index, BSTR* out) override { return get(index, out, false); }

 private:
  ~CXMLNamespaces() override = default;
  HRESULT get(LONG index, BSTR* out, bool prefix) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size())
      return report_error(E_INVALIDARG, "The namespace position is out of range", "XMLNamespaces",
                          IXMLNamespaces::iid);
    const auto& item = items_[static_cast<std::size_t>(index)];
    return copy_text(prefix ? item.first : item.second, out);
  }
  std::vector<std::pair<std::u16string, std::u16string>> items_;
};

// ---------------------------------------------------------------- reader

class CXMLReader final
    : public ComObject<CXMLReader, IXMLReader, IXMLReaderAccess, com::SupportErrorInfo<IXMLReader>> {
 public:
  HRESULT ReadFrom(IXMLStream* stream) override {
    if (!stream) return E_POINTER;
    // The reader works on the stream's own tree, not on a copy, and needs IXMLStreamAccess to
    // reach it. Another implementation of IXMLStream is therefore refused.
    auto access = ComPtr<IXMLStream>(stream).as<IXMLStreamAccess>();
    if (!access) return fail(E_INVALIDARG, "The stream is not an XML stream of this platform");
    Document doc = access->document();
    if (!doc || !doc->document_element()) return fail(E_FAIL, "The XML stream holds no document");
    // Assigned after the checks, so a failed ReadFrom leaves the reader where it stood. The shared
    // document keeps the tree alive when the stream is released. Reading starts on the root
    // element, not before it.
    document_ = std::move(doc);
    current_ = document_->document_element();
    return S_OK;
  }

  HRESULT get_LocalName(BSTR* out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!current_) return not_started();
    return copy_text(local_name_of(current_), out);
  }

  HRESULT get_NamespaceURI(BSTR* out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!current_) return not_started();
    return copy_text(namespace_of(current_), out);
  }

  HRESULT get_Attributes(IXMLAttributes** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!current_) return not_started();
    // The attributes are copied out, so the list stays as it is when the reader moves on.
    // attributes_of leaves the namespace declarations out of it.
    return make_attributes(attributes_of(current_), out);
  }

  HRESULT get_HasChildren(VARIANT_BOOL* out) override {
    if (!out) return E_POINTER;
    // Child elements are what counts: an element that holds nothing but text answers false, and
    // OpenElement would fail on it.
    if (!current_) return not_started();
    *out = first_element(current_) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  HRESULT get_IsLastChild(VARIANT_BOOL* out) override {
    if (!out) return E_POINTER;
    // Tells whether NextElement would fail. A walk over children opens the first with OpenElement,
    // calls NextElement until this answers true, and leaves with CloseElement.
    if (!current_) return not_started();
    *out = next_element(current_) ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
  }

  HRESULT OpenElement() override {
    if (!current_) return not_started();
    pugi::xml_node child = first_element(current_);
    // The position changes when a child exists and not otherwise, so after a failure the reader is
    // still on the same element.
    if (!child) return fail(E_FAIL, "The element has no child elements");
    current_ = child;
    return S_OK;
  }

  HRESULT NextElement() override {
    if (!current_) return not_started();
    pugi::xml_node next = next_element(current_);
    if (!next) return fail(E_FAIL, "The element is the last child of its parent");
    current_ = next;
    return S_OK;
  }

  HRESULT CloseElement() override {
    if (!current_) return not_started();
    pugi::xml_node parent = current_.parent();
    // The parent of the root is the document node, which is no element, so the reader cannot climb
    // off the root. Below it the position returns to the parent itself, and NextElement then goes
    // to the parent's sibling.
    if (!parent || parent.type() != pugi::node_element) return fail(E_FAIL, "The root element has no parent");
    current_ = parent;
    return S_OK;
  }

  // Gives the serializer the reader's position. The handle does not keep the tree alive, so the
  // caller must hold the reader while it uses the element.
  pugi::xml_node current_element() override { return current_; }

 private:
  ~CXMLReader() override = default;
  static HRESULT fail(HRESULT hr, const char* text) { return report_error(hr, text, "XMLReader", IXMLReader::iid); }
  static HRESULT not_started() { return fail(E_UNEXPECTED, "The reader has no stream (ReadFrom)"); }

  Document document_;
  pugi::xml_node current_;
};

// ---------------------------------------------------------------- writer

class CXMLWriter final
    : public ComObject<CXMLWriter, IXMLWriter, IXMLWriterAccess, com::SupportErrorInfo<IXMLWriter>> {
 public:
  HRESULT WriteTo(IXMLStream* stream) override {
    if (!stream) return E_POINTER;
    auto access = ComPtr<IXMLStream>(stream).as<IXMLStreamAccess>();
    if (!access) return fail(E_INVALIDARG, "The stream is not an XML stream of this platform");
    auto doc = std::make_shared<pugi::xml_document>();
    pugi::xml_node declaration = doc->append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    // Stream and writer share one tree from here on, so there is no step that hands the finished
    // document over. The stream's former tree is let go, not changed, and a reader that holds it
    // can go on reading.
    access->document() = doc;
    document_ = std::move(doc);
    // open_ is the parent of the next element. It starts as the document node, so the first start
    // tag makes the root.
    open_ = *document_;
    return S_OK;
  }

  HRESULT WriteStartTag(BSTR localName, BSTR namespaceURI, IXMLAttributes* attributes, IXMLNamespaces* namespaces,
                        VARIANT_BOOL isEmpty) override {
    if (!document_) return fail(E_UNEXPECTED, "The writer has no stream (WriteTo)");
    if (!may_add_element()) return fail(E_UNEXPECTED, "The document has its root element already");
    if (!is_ncname(com::bstr_view(localName))) return fail(E_INVALIDARG, "The element name is not an XML name");
    if (!xml_text_ok(com::bstr_view(namespaceURI)))
      return fail(E_INVALIDARG, "The namespace holds a character that XML cannot carry");

    // Both lists are read out and checked before add_element runs, so a refused call leaves the
    // tree untouched.
    std::vector<Declaration> declarations;
    if (namespaces) {
      LONG n = 0;
      HRESULT hr = namespaces->get_NamespaceCount(&n);
      if (FAILED(hr)) return hr;
      for (LONG i = 0; i < n; ++i) {
        com::Bstr prefix, uri;
        if (FAILED(hr = namespaces->GetPrefix(i, prefix.put())) ||
            FAILED(hr = namespaces->GetNamespaceURI(i, uri.put())))
          return hr;
        // Checked again although AddNamespace does the same, because the list may be another
        // implementation of the interface.
        if (!prefix.empty() && (!is_ncname(prefix.view()) || prefix.view() == u"xmlns"))
          return fail(E_INVALIDARG, "A namespace prefix is not an XML name");
        // An empty namespace is allowed for the default prefix, where xmlns="" cancels the
        // default. Namespaces in XML 1.0 has no such form for a named prefix.
        if (!prefix.empty() && uri.empty()) return fail(E_INVALIDARG, "A namespace prefix is bound to no namespace");
        declarations.push_back({prefix.utf8(), uri.utf8()});
      }
    }
    std::vector<Attribute> list;
    if (attributes) {
      LONG n = 0;
      HRESULT hr = attributes->get_AttributeCount(&n);
      if (FAILED(hr)) return hr;
      for (LONG i = 0; i < n; ++i) {
        com::Bstr name, uri, value;
        if (FAILED(hr = attributes->GetLocalName(i, name.put())) ||
            FAILED(hr = attributes->GetNamespaceURI(i, uri.put())) || FAILED(hr = attributes->GetValue(i, value.put())))
          return hr;
        if (!is_ncname(name.view())) return fail(E_INVALIDARG, "An attribute name is not an XML name");
        if (!xml_text_ok(value.view()))
          return fail(E_INVALIDARG, "An attribute value holds a character that XML cannot carry");
        // Two attributes are the same when local name and namespace agree; their prefixes do not
        // matter. So id in no namespace and id in another namespace may stand on one element.
        for (const Attribute& other : list)
          if (other.local_name == name.utf8() && other.uri == uri.utf8())
            return fail(E_INVALIDARG, "An attribute is given twice");
        list.push_back({name.utf8(), uri.utf8(), value.utf8()});
      }
    }
    pugi::xml_node node = add_element(open_, utf8(localName), utf8(namespaceURI), declarations, list);
    // An empty element is complete at once and open_ stays on its parent. Otherwise the next start
    // tag goes inside the new element, until WriteEndTag closes it.
    if (isEmpty != VARIANT_TRUE) open_ = node;
    return S_OK;
  }

  HRESULT WriteEndTag() override {
    if (!document_) return fail(E_UNEXPECTED, "The writer has no stream (WriteTo)");
    // Once the root is closed, open_ is the document node again, so one end tag too many fails
    // here.
    if (open_.type() != pugi::node_element) return fail(E_UNEXPECTED, "No element is open");
    open_ = open_.parent();
    return S_OK;
  }

  pugi::xml_node open_element() override { return open_; }
  bool may_add_element() override {
    // A document takes one root element. When the root is closed, or was written as empty, open_
    // is the document node and document_element() exists, so the answer is false. Inside the root
    // it is true at each depth.
    return document_ && !(open_.type() == pugi::node_document && document_->document_element());
  }

 private:
  ~CXMLWriter() override = default;
  static HRESULT fail(HRESULT hr, const char* text) { return report_error(hr, text, "XMLWriter", IXMLWriter::iid); }

  Document document_;
  pugi::xml_node open_;
};

}  // namespace

HRESULT make_attributes(const std::vector<Attribute>& attributes, IXMLAttributes** out) {
  return com::create_object<CXMLAttributes>(IXMLAttributes::iid, reinterpret_cast<void**>(out), attributes);
}

HRESULT create_reader_class(IUnknown* outer, REFIID riid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  return com::create_object<CXMLReader>(riid, ppv);
}

HRESULT create_writer_class(IUnknown* outer, REFIID riid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  return com::create_object<CXMLWriter>(riid, ppv);
}

HRESULT create_attributes_class(IUnknown* outer, REFIID riid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  // The list starts empty and is filled through AddAttribute.
  return com::create_object<CXMLAttributes>(riid, ppv);
}

HRESULT create_namespaces_class(IUnknown* outer, REFIID riid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  return com::create_object<CXMLNamespaces>(riid, ppv);
}

}  // namespace orvane::xml::detail
