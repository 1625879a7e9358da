// The registry hive's key tree: path resolution and key lookup.
#include "registry_tree.h"

#include <cstring>

#include "registry_internal.h"
#include "utf.h"

namespace orvane::os::hive_tree {

using detail::iequals;

// Finds, creates and names keys in a tree with three roots. A request is a handle plus a subkey;
// resolve turns it into a root index and a list of names, which find_node, stored_path and
// ensure_node then follow down from the root. Failures go through fail, which keeps their text per
// thread, so threads do not overwrite each other's message.
std::string& last_error_text() {
  thread_local std::string text;
  return text;
}

// Hands hr back so that a caller can set the text and return in one statement. Success does not
// come through here, so an older text stays until the next failure.
HRESULT fail(HRESULT hr, std::string text) {
  last_error_text() = std::move(text);
  return hr;
}

std::string errno_text(int e) { return std::strerror(e); }

bool CaseLess::operator()(std::string_view a, std::string_view b) const { return detail::iless(a, b); }

// A linear search; the pointer holds only until values is next changed in size.
RegistryValue* Node::find_value(std::string_view name) {
  for (auto& v : values)
    if (iequals(v.name, name)) return &v;
  return nullptr;
}

// The numbers index both kRootNames and Tree::roots, so the three must keep the same order.
int root_index(HKEY root) {
  if (root == HKEY_CLASSES_ROOT) return 0;
  if (root == HKEY_LOCAL_MACHINE) return 1;
  if (root == HKEY_CURRENT_USER) return 2;
  return -1;
}

std::string KeyPath::text() const {
  std::string s(kRootNames[root]);
  for (auto& p : parts) s.append("\\").append(p);
  return s;
}

HRESULT split_path(std::string_view path, std::vector<std::string>& parts) {
  std::size_t start = 0;
  // The bound is <= so that an empty path makes one harmless pass. "a\\b\" with a doubled and a
  // trailing backslash yields just a and b.
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    for (char c : part)
      if (static_cast<unsigned char>(c) < 0x20)
        return fail(E_INVALIDARG, "Registry key names may not hold control characters");
    if (!part.empty()) parts.emplace_back(part);
    start = end + 1;
  }
  return S_OK;
}

HRESULT resolve(HKEY key, std::string_view subkey, KeyPath& out) {
  HKEY root;
  std::string base;
  if (!detail::resolve_handle(key, root, base)) return fail(E_HANDLE, "Invalid registry key handle");
  out.root = root_index(root);
  out.parts.clear();
  HRESULT hr = split_path(base, out.parts);
  // Both halves append to the same list: a handle on Software with subkey X\Y gives Software, X,
  // Y.
  if (SUCCEEDED(hr)) hr = split_path(subkey, out.parts);
  return hr;
}

Node* find_node(Tree& t, const KeyPath& p) {
  Node* n = &t.roots[p.root];
  for (auto& part : p.parts) {
    auto it = n->children.find(std::string_view(part));
    if (it == n->children.end()) return nullptr;
    n = it->second.get();
  }
  return n;
}

std::string stored_path(Tree& t, const KeyPath& p) {
  std::string s(kRootNames[p.root]);
  Node* n = &t.roots[p.root];
  for (auto& part : p.parts) {
    auto it = n->children.find(std::string_view(part));
    // If any name is missing, the whole path is returned as requested, not a mix of stored and
    // requested names.
    if (it == n->children.end()) return p.text();
    s.append("\\").append(it->first);
    n = it->second.get();
  }
  return s;
}

Node* ensure_node(Tree& t, const KeyPath& p, bool& created) {
  Node* n = &t.roots[p.root];
  for (auto& part : p.parts) {
    auto it = n->children.find(std::string_view(part));
    if (it == n->children.end()) {
      it = n->children.emplace(part, std::make_unique<Node>()).first;
      // Only ever set to true, so the caller must start it at false.
      created = true;
    }
    n = it->second.get();
  }
  return n;
}

}  // namespace orvane::os::hive_tree
