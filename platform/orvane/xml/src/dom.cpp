// Text conversion and namespace resolution on the pugixml nodes that the
// stream, the reader, the writer and the serializer share.
//
// pugixml keeps qualified names as they stand ("halvex:item") and the
// declarations as ordinary attributes ("xmlns:halvex"); the functions here
// resolve prefixes by walking from a node towards the root, the closest
// declaration of a prefix hiding the farther ones.
#include <algorithm>
#include <set>

#include "classes.h"
#include "orvane/com/ptr.h"

namespace orvane::xml::detail {
namespace {

constexpr std::string_view kXmlPrefixURI = "http://www.w3.org/XML/1998/namespace";

// Takes each UTF-16 unit from 0x80 up, surrogate halves included, so this test alone does not
// prove a name well formed; is_ncname runs xml_text_ok as well. The colon is missing here and in
// name_char, which keeps prefixes out of names.
bool name_start(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c >= 0x80;
}
bool name_char(char16_t c) { return name_start(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.'; }

// The prefix a declaration attribute declares ("" for xmlns), or nothing
// for an ordinary attribute.
std::optional<std::string_view> declared_prefix(std::string_view attribute_name) {
  if (attribute_name == "xmlns") return std::string_view();
  // The size test leaves a bare "xmlns:" an ordinary attribute. "xmlns:halvex" gives "halvex", a
  // view into the attribute's own name that must not outlive it.
  if (attribute_name.size() > 6 && attribute_name.substr(0, 6) == "xmlns:") return attribute_name.substr(6);
  return std::nullopt;
}

// "halvex:item" gives ("halvex", "item") and "item" gives ("", "item"); both halves are views into
// the argument.
std::pair<std::string_view, std::string_view> split_qname(std::string_view qname) {
  const std::size_t colon = qname.find(':');
  if (colon == std::string_view::npos) return {{}, qname};
  return {qname.substr(0, colon), qname.substr(colon + 1)};
}

bool declared_here(pugi::xml_node node, std::string_view prefix) {
  for (pugi::xml_attribute a : node.attributes()) {
    auto p = declared_prefix(a.name());
    if (p && *p == prefix) return true;
  }
  return false;
}

void add_declaration(pugi::xml_node node, std::string_view prefix, std::string_view uri) {
  const std::string name = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
  // After the element's other declarations, before its ordinary attributes.
  pugi::xml_attribute last;
  for (pugi::xml_attribute a : node.attributes())
    if (declared_prefix(a.name())) last = a;
  // With no declaration on the element yet, last is a null handle and the new one goes to the very
  // front.
  pugi::xml_attribute added =
      last ? node.insert_attribute_after(name.c_str(), last) : node.prepend_attribute(name.c_str());
  added.set_value(std::string(uri).c_str());
}

}  // namespace

// ---------------------------------------------------------------- texts

std::string utf8(BSTR text) { return com::to_utf8(com::bstr_view(text)); }
std::string utf8(std::u16string_view text) { return com::to_utf8(text); }
std::u16string utf16(std::string_view text) { return com::to_u16(text); }

// Looks for zero units and broken surrogate pairs: 0xD83D 0xDE00 passes, 0xD83D alone fails. A
// zero would cut the text short in pugixml's zero-terminated strings. Other control characters
// pass; the serializer's AddString turns those into base64.
bool xml_text_ok(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == 0) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

bool is_ncname(std::u16string_view name) {
  if (name.empty() || !name_start(name[0])) return false;
  return std::all_of(name.begin(), name.end(), name_char) && xml_text_ok(name);
}

// ---------------------------------------------------------------- namespaces

std::optional<std::string> prefix_of(pugi::xml_node node, std::string_view uri, bool allow_default) {
  if (uri == kXmlPrefixURI) return std::string("xml");
  // Prefixes already met on the way up. If the node binds p to B and its parent binds p to A, a
  // search for A must not answer p, because p means B at the node.
  std::set<std::string, std::less<>> seen;
  for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent()) {
    for (pugi::xml_attribute a : n.attributes()) {
      auto p = declared_prefix(a.name());
      if (!p || seen.count(*p)) continue;
      // Recorded before the match is tested, so a nearer declaration hides the farther ones even
      // when it is refused itself, as the default one is without allow_default.
      seen.emplace(*p);
      if (a.value() == uri && (!p->empty() || allow_default) && !uri.empty()) return std::string(*p);
    }
  }
  return std::nullopt;
}

std::optional<std::string> uri_of(pugi::xml_node node, std::string_view prefix) {
  if (prefix == "xml") return std::string(kXmlPrefixURI);
  for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent())
    for (pugi::xml_attribute a : n.attributes()) {
      auto p = declared_prefix(a.name());
      if (p && *p == prefix) return std::string(a.value());
    }
  // No default declaration means no namespace, which is an answer; add_element dereferences the
  // result for "" without a test and relies on this. Another prefix without a declaration gives
  // nullopt.
  if (prefix.empty()) return std::string();
  return std::nullopt;
}

std::string ensure_prefix(pugi::xml_node node, std::string_view uri, std::string_view preferred) {
  // The default namespace is not accepted here, because the result goes into attribute names and
  // type values, which need a real prefix.
  if (auto p = prefix_of(node, uri, false)) return *p;
  std::string prefix(preferred);
  if (prefix.empty() || uri_of(node, prefix) || declared_here(node, prefix)) {
    // Takes the first free name of ns1, ns2 and so on. With ns1 in scope from an ancestor the
    // result is ns2, since rebinding ns1 here would change what it means for names on this
    // element.
    for (int i = 1;; ++i) {
      prefix = "ns" + std::to_string(i);
      if (!uri_of(node, prefix) && !declared_here(node, prefix)) break;
    }
  }
  add_declaration(node, prefix, uri);
  return prefix;
}

pugi::xml_node add_element(pugi::xml_node parent, std::string_view local_name, std::string_view uri,
                           const std::vector<Declaration>& declarations, const std::vector<Attribute>& attributes) {
  pugi::xml_node node = parent.append_child(pugi::node_element);
  // The caller's declarations go on before the name is resolved, so that prefix_of below can find
  // a prefix among them. The element stays unnamed until its prefix is known.
  for (const Declaration& d : declarations) add_declaration(node, d.prefix, d.uri);
  std::string name(local_name);
  if (uri.empty()) {
    // No namespace: undeclare a default namespace that is in force here.
    if (!uri_of(node, "")->empty()) add_declaration(node, "", "");
  } else if (auto p = prefix_of(node, uri, true)) {
    // An empty prefix means that uri is the default namespace already, and the plain name will do.
    // With uri bound to halvex, item becomes halvex:item.
    if (!p->empty()) name = *p + ":" + name;
  } else {
    add_declaration(node, "", uri);
  }
  node.set_name(name.c_str());
  for (const Attribute& a : attributes) {
    std::string qname = a.local_name;
    if (!a.uri.empty()) {
      const std::string_view preferred = a.uri == utf8(std::u16string_view(kXsiNamespaceURI)) ? "xsi" : "";
      qname = ensure_prefix(node, a.uri, preferred) + ":" + qname;
    }
    node.append_attribute(qname.c_str()).set_value(a.value.c_str());
  }
  return node;
}

std::string_view local_name_of(pugi::xml_node node) { return split_qname(node.name()).second; }

std::string namespace_of(pugi::xml_node node) {
  return uri_of(node, split_qname(node.name()).first).value_or(std::string());
}

std::vector<Attribute> attributes_of(pugi::xml_node node) {
  std::vector<Attribute> out;
  for (pugi::xml_attribute a : node.attributes()) {
    if (declared_prefix(a.name())) continue;
    auto [prefix, local] = split_qname(a.name());
    // An attribute without a prefix is in no namespace (the default one
    // does not apply to attributes).
    std::string uri = prefix.empty() ? std::string() : uri_of(node, prefix).value_or(std::string());
    out.push_back({std::string(local), std::move(uri), a.value()});
  }
  return out;
}

std::optional<std::string> attribute_value(pugi::xml_node node, std::string_view uri, std::string_view local_name) {
  for (const Attribute& a : attributes_of(node))
    if (a.uri == uri && a.local_name == local_name) return a.value;
  return std::nullopt;
}

}  // namespace orvane::xml::detail
