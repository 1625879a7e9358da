// The document object model on pugixml: the document, its nodes (elements,
// texts, attributes), node lists and attribute maps.
//
// Every node object holds the document it belongs to, so a node outlives
// the document object that handed it out. A document that loads another file
// gets a new tree; nodes of the old one keep theirs.
#include <filesystem>
#include <system_error>
#include <vector>

#include "classes.h"
#include "orvane/xml/dom.h"

namespace orvane::xml::detail {
namespace {

using com::ComObject;
using com::ComPtr;
using com::report_error;

constexpr const char* kSource = "DOMDocument";

HRESULT fail(HRESULT hr, const std::string& text, REFIID iid = IXMLDOMDocument::iid) {
  return report_error(hr, text, kSource, iid);
}

// The caller owns the BSTR and must free it. out is not tested here, so the getters check it
// before they call.
HRESULT out_text(std::string_view text, BSTR* out) {
  const std::u16string wide = utf16(text);
  *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// One node of a tree: an element, a text or the document itself, or an
// attribute of an element.
struct NodeRef {
  // Keeps the tree alive: the two pugixml members are bare handles into it and own nothing.
  Document doc;
  pugi::xml_node node;
  // Set for an attribute only; node is then the element that carries it, so attribute has to be
  // tested before node's type means anything.
  pugi::xml_attribute attribute;
};

HRESULT make_node(NodeRef ref, IXMLDOMNode** out);

class CNodeList final : public ComObject<CNodeList, IXMLDOMNodeList> {
 public:
  // The list is a snapshot: it holds the nodes found when it was made and does not follow later
  // changes of the tree.
  explicit CNodeList(std::vector<NodeRef> nodes) : nodes_(std::move(nodes)) {}

  HRESULT get_item(LONG index, IXMLDOMNode** listItem) override {
    if (!listItem) return E_POINTER;
    *listItem = nullptr;
    // A position outside the list gives S_FALSE and a null item, not an error.
    if (index < 0 || static_cast<std::size_t>(index) >= nodes_.size()) return S_FALSE;
    return make_node(nodes_[static_cast<std::size_t>(index)], listItem);
  }
  HRESULT get_length(LONG* listLength) override {
    if (!listLength) return E_POINTER;
    *listLength = static_cast<LONG>(nodes_.size());
    return S_OK;
  }
  HRESULT nextNode(IXMLDOMNode** nextItem) override {
    if (!nextItem) return E_POINTER;
    *nextItem = nullptr;
    if (cursor_ >= nodes_.size()) return S_FALSE;
    // The cursor moves before the node object is made, so a failed creation is not tried again by
    // the next call.
    return make_node(nodes_[cursor_++], nextItem);
  }
  HRESULT reset() override {
    cursor_ = 0;
    return S_OK;
  }

 private:
  std::vector<NodeRef> nodes_;
  std::size_t cursor_ = 0;
};

HRESULT make_list(std::vector<NodeRef> nodes, IXMLDOMNodeList** out) {
  try {
    // A failed allocation is turned into an HRESULT here, so that it does not leave the COM method
    // as a C++ exception.
    return com::create_object<CNodeList>(IXMLDOMNodeList::iid, reinterpret_cast<void**>(out), std::move(nodes));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

class CAttributeMap final : public ComObject<CAttributeMap, IXMLDOMNamedNodeMap> {
 public:
  CAttributeMap(Document doc, pugi::xml_node element) : doc_(std::move(doc)), element_(element) {}

  HRESULT getNamedItem(BSTR name, IXMLDOMNode** namedItem) override {
    if (!namedItem) return E_POINTER;
    *namedItem = nullptr;
    // Compares the whole qualified name as the file spells it: an attribute halvex:id is not found
    // under id.
    const pugi::xml_attribute a = element_.attribute(utf8(name).c_str());
    if (!a) return S_FALSE;
    return make_node({doc_, element_, a}, namedItem);
  }
  HRESULT get_length(LONG* listLength) override {
    if (!listLength) return E_POINTER;
    LONG n = 0;
    // Counted afresh on each call. Namespace declarations are ordinary attributes to pugixml and
    // count too.
    for ([[maybe_unused]] pugi::xml_attribute a : element_.attributes()) ++n;
    *listLength = n;
    return S_OK;
  }

 private:
  Document doc_;
  pugi::xml_node element_;
};

// The members every node shares, over the node a derived class names.
template <typename Derived, typename Interface>
class NodeImpl : public ComObject<Derived, Interface, com::SupportErrorInfo<Interface>> {
 public:
  HRESULT get_nodeName(BSTR* name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    const NodeRef r = ref();
    // The attribute is asked first, since r.node is then its owner and would answer with the
    // element's name.
    if (r.attribute) return out_text(r.attribute.name(), name);
    switch (r.node.type()) {
      case pugi::node_element: return out_text(r.node.name(), name);
      case pugi::node_pcdata: return out_text("#text", name);
      case pugi::node_cdata: return out_text("#cdata-section", name);
      default: return out_text("#document", name);
    }
  }
  HRESULT get_nodeValue(VARIANT* value) override {
    if (!value) return E_POINTER;
    VariantInit(value);
    const NodeRef r = ref();
    const char* text = nullptr;
    if (r.attribute)
      text = r.attribute.value();
    else if (r.node.type() == pugi::node_pcdata || r.node.type() == pugi::node_cdata)
      text = r.node.value();
    // An element or the document has no value of its own and gives VT_NULL. An empty attribute
    // gives an empty BSTR instead, because text is then "" and not a null pointer.
    if (!text) {
      value->vt = VT_NULL;
      return S_OK;
    }
    BSTR b = nullptr;
    if (HRESULT hr = out_text(text, &b); FAILED(hr)) return hr;
    // The type is set once the string exists, so a failed allocation leaves the VARIANT as
    // VariantInit made it, with no pointer to free.
    value->vt = VT_BSTR;
    value->bstrVal = b;
    return S_OK;
  }
  HRESULT get_childNodes(IXMLDOMNodeList** childList) override {
    if (!childList) return E_POINTER;
    *childList = nullptr;
    const NodeRef r = ref();
    std::vector<NodeRef> children;
    // Comments and processing instructions are left out, so positions in the list count elements
    // and texts. An attribute has an empty list.
    if (!r.attribute && r.node)
      for (pugi::xml_node c : r.node.children())
        if (c.type() == pugi::node_element || c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
          children.push_back({r.doc, c, {}});
    return make_list(std::move(children), childList);
  }
  HRESULT get_attributes(IXMLDOMNamedNodeMap** attributeMap) override {
    if (!attributeMap) return E_POINTER;
    *attributeMap = nullptr;
    const NodeRef r = ref();
    if (r.attribute || r.node.type() != pugi::node_element) return S_FALSE;
    return com::create_object<CAttributeMap>(IXMLDOMNamedNodeMap::iid, reinterpret_cast<void**>(attributeMap),
                                             r.doc, r.node);
  }
  HRESULT selectNodes(BSTR queryString, IXMLDOMNodeList** resultList) override {
    if (!resultList) return E_POINTER;
    *resultList = nullptr;
    const NodeRef r = ref();
    std::vector<NodeRef> found;
    if (r.node && !r.attribute) {
      try {
        // The constructor throws on bad syntax, and evaluate_node_set on an expression such as
        // count(*) that gives a number instead of nodes; both end in the catch below.
        const pugi::xpath_query query(utf8(queryString).c_str());
        for (const pugi::xpath_node& x : query.evaluate_node_set(r.node))
          found.push_back({r.doc, x.attribute() ? x.parent() : x.node(), x.attribute()});
      } catch (const pugi::xpath_exception& e) {
        return fail(E_FAIL, std::string("The XPath expression is not valid: ") + e.what(), Interface::iid);
      }
    }
    return make_list(std::move(found), resultList);
  }

 private:
  // Finds the node through the static type, without a virtual call, so Derived must offer a public
  // const node_ref(). The copy holds a share of the document while the method runs.
  NodeRef ref() const { return static_cast<const Derived*>(this)->node_ref(); }
};

class CNode final : public NodeImpl<CNode, IXMLDOMNode> {
 public:
  explicit CNode(NodeRef r) : ref_(std::move(r)) {}
  NodeRef node_ref() const { return ref_; }

 private:
  NodeRef ref_;
};

HRESULT make_node(NodeRef ref, IXMLDOMNode** out) {
  return com::create_object<CNode>(IXMLDOMNode::iid, reinterpret_cast<void**>(out), std::move(ref));
}

class CDOMDocument final : public NodeImpl<CDOMDocument, IXMLDOMDocument> {
 public:
  CDOMDocument() : doc_(std::make_shared<pugi::xml_document>()) {}
  // Built anew on each call, because load puts another tree into doc_. The document is itself a
  // node, and its handle is what the shared members work on.
  NodeRef node_ref() const { return {doc_, *doc_, {}}; }

  HRESULT put_async(VARIANT_BOOL isAsync) override {
    async_ = isAsync;
    return S_OK;
  }
  HRESULT get_async(VARIANT_BOOL* isAsync) override {
    if (!isAsync) return E_POINTER;
    *isAsync = async_;
    return S_OK;
  }

  HRESULT load(VARIANT xmlSource, VARIANT_BOOL* isSuccessful) override {
    if (isSuccessful) *isSuccessful = VARIANT_FALSE;
    // A wrong argument type is refused before the old tree is dropped, so this one error leaves
    // the document as it was.
    if (xmlSource.vt != VT_BSTR) return fail(E_INVALIDARG, "The document source must be a file path");
    // Whatever happens, the old tree is gone: a failed load leaves an empty
    // document, as a reader expects.
    doc_ = std::make_shared<pugi::xml_document>();
    const std::filesystem::path file(utf8(xmlSource.bstrVal));
    std::error_code ec;
    // The error_code overload does not throw. A path that does not exist counts as no folder, and
    // load_file then reports it as not found.
    if (std::filesystem::is_directory(file, ec))
      return not_loaded("The path " + file.string() + " is a folder, not an XML file");
    // Parsed into a second tree that replaces the empty doc_ on status_ok alone, so the part of a
    // malformed file read before the error does not show.
    auto doc = std::make_shared<pugi::xml_document>();
    const pugi::xml_parse_result result = doc->load_file(file.c_str(), kParseOptions, pugi::encoding_auto);
    switch (result.status) {
      case pugi::status_ok: break;
      case pugi::status_file_not_found: return not_loaded("The XML file " + file.string() + " does not exist");
      case pugi::status_io_error: return not_loaded("Cannot read the XML file " + file.string());
      case pugi::status_out_of_memory: return E_OUTOFMEMORY;
      default:
        return not_loaded("The file " + file.string() + " is not well-formed XML (" + result.description() +
                          " at byte " + std::to_string(result.offset) + ")");
    }
    doc_ = std::move(doc);
    if (isSuccessful) *isSuccessful = VARIANT_TRUE;
    return S_OK;
  }

  HRESULT get_documentElement(IXMLDOMNode** root) override {
    if (!root) return E_POINTER;
    *root = nullptr;
    // An empty document, as a failed load leaves it, has no root element and gives S_FALSE with a
    // null node.
    const pugi::xml_node element = doc_->document_element();
    if (!element) return S_FALSE;
    return make_node({doc_, element, {}}, root);
  }

 private:
  // A document that could not be read is not a failure of the call: the
  // caller learns it from the flag and S_FALSE; the reason stays in the
  // error information.
  static HRESULT not_loaded(const std::string& why) {
    fail(S_FALSE, why);
    return S_FALSE;
  }

  Document doc_;
  VARIANT_BOOL async_ = VARIANT_TRUE;
};

}  // namespace

HRESULT create_dom_document_class(IUnknown* outer, REFIID riid, void** ppv) {
  // Aggregation is not supported, so a request with an outer object is refused before anything is
  // created.
  if (outer) return CLASS_E_NOAGGREGATION;
  return com::create_object<CDOMDocument>(riid, ppv);
}

}  // namespace orvane::xml::detail
