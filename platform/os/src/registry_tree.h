// The registry hive's key tree in memory: keys with their values, paths
// resolved against the three root keys, and the error state that every
// registry call leaves behind (registry::last_error()).
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/os/registry.h"

namespace orvane::os::hive_tree {

inline constexpr std::array<std::string_view, 3> kRootNames = {"HKEY_CLASSES_ROOT", "HKEY_LOCAL_MACHINE",
                                                               "HKEY_CURRENT_USER"};

// The text of this thread's last failure, which fail() sets.
std::string& last_error_text();
HRESULT fail(HRESULT hr, std::string text);
inline HRESULT win32(LONG code) { return HRESULT_FROM_WIN32(static_cast<unsigned long>(code)); }
std::string errno_text(int e);

struct CaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

struct Node {
  std::vector<RegistryValue> values;
  std::map<std::string, std::unique_ptr<Node>, CaseLess> children;

  RegistryValue* find_value(std::string_view name);
};

struct Tree {
  std::array<Node, 3> roots;
  void clear() {
    for (auto& r : roots) r = Node{};
  }
};

// 0, 1, 2 for the predefined root keys; -1 for any other handle.
int root_index(HKEY root);

// A resolved request: root index and the key names below it.
struct KeyPath {
  int root = -1;
  std::vector<std::string> parts;
  std::string text() const;
};

// Appends the names of a backslash-separated path (empty names skipped);
// E_INVALIDARG for a name with a control character.
HRESULT split_path(std::string_view path, std::vector<std::string>& parts);
// A handle (root or opened key) and a subkey below it.
HRESULT resolve(HKEY key, std::string_view subkey, KeyPath& out);
// The key, or null when it does not exist.
Node* find_node(Tree& t, const KeyPath& p);
// The key's path as stored (each name in the case it was created with).
std::string stored_path(Tree& t, const KeyPath& p);
// The key, made with every missing key above it (`created` set when any was).
Node* ensure_node(Tree& t, const KeyPath& p, bool& created);

}  // namespace orvane::os::hive_tree
