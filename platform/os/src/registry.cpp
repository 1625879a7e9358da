// The registry hive: the in-memory key tree, its text file, and the locking
// and atomic replacement that let several processes share one file.
//
// The text format is in registry_text.cpp, the key tree in registry_tree.cpp,
// the file handling in registry_file.cpp; this file holds the public
// functions, handles and batches.
//
// Design notes:
//  (1) Writers serialise on an flock of "<hive>.lock" (a side file, so the
//      lock survives the rename of the hive). Under the lock a writer re-reads
//      the hive, changes it and renames a fully written, fsync'ed temporary
//      file over it: concurrent writers never lose each other's changes, and
//      readers, who take no lock, open either the old or the new file.
//  (2) The parsed tree is cached per process with the file's device, inode,
//      size and time stamps; every call compares them with a fresh stat of
//      the open file, so another process's write is seen by the next call.
//  (3) A file that does not parse is reported and never replaced; the cache
//      is dropped so the next call reads it again.
//  (4) A batch keeps the lock and the tree from its start to its end and
//      writes once; only the outermost of nested batches writes, so a batch
//      is one atomic replacement of the file. One process-wide recursive mutex guards the cache and
//      the batch; a batch keeps it locked for its lifetime.
#include <cstdlib>
#include <mutex>
#include <unordered_set>

#include "registry_file.h"
#include "registry_internal.h"
#include "registry_text.h"
#include "registry_tree.h"
#include "utf.h"

namespace orvane::os {
namespace {

using namespace hive_tree;
using namespace hive_file;
using detail::iequals;

template <typename F>
HRESULT read_op(F&& f) {
  last_error_text().clear();
  Hive& h = hive();
  std::lock_guard lock(h.mutex);
  std::string path = registry_path();
  HRESULT hr = refresh(h, path);
  if (FAILED(hr)) return hr;
  return f(h.tree);
}

// `f(tree, changed)` validates first and changes the tree only when it
// succeeds; `changed` says whether the file needs writing.
template <typename F>
HRESULT write_op(F&& f) {
  last_error_text().clear();
  Hive& h = hive();
  std::lock_guard lock(h.mutex);
  std::string path = registry_path();
  if (h.batch_depth > 0) {
    HRESULT hr = refresh(h, path);
    if (FAILED(hr)) return hr;
    bool changed = false;
    hr = f(h.tree, changed);
    if (changed) h.dirty = true;
    return hr;
  }
  FileLock file_lock;
  HRESULT hr = file_lock.acquire(path);
  if (FAILED(hr)) return hr;
  hr = refresh(h, path);
  if (FAILED(hr)) return hr;
  bool changed = false;
  hr = f(h.tree, changed);
  if (FAILED(hr)) return hr;
  if (changed) {
    HRESULT saved = save(h, path);
    if (FAILED(saved)) return saved;
  }
  return hr;
}

HRESULT key_missing(const KeyPath& p) {
  return fail(win32(ERROR_FILE_NOT_FOUND), "Registry key " + p.text() + " does not exist");
}
HRESULT value_missing(const KeyPath& p, std::string_view name) {
  return fail(win32(ERROR_FILE_NOT_FOUND),
              "Registry value " + (name.empty() ? std::string("(default)") : "\"" + std::string(name) + "\"") +
                  " of key " + p.text() + " does not exist");
}

HRESULT check_value(const RegistryValue& v) {
  for (char c : v.name)
    if (static_cast<unsigned char>(c) < 0x20)
      return fail(E_INVALIDARG, "Registry value names may not hold control characters");
  if (v.type != REG_SZ && v.type != REG_EXPAND_SZ && v.type != REG_DWORD && v.type != REG_BINARY)
    return fail(win32(ERROR_UNSUPPORTED_TYPE), "Registry value type " + std::to_string(v.type) + " is not supported");
  return S_OK;
}

bool same_value(const RegistryValue& a, const RegistryValue& b) {
  return a.name == b.name && a.type == b.type && a.text == b.text && a.dword == b.dword && a.bytes == b.bytes;
}

}  // namespace

// ---------------------------------------------------------------- handles

namespace detail {
namespace {
std::mutex g_handle_mutex;
std::unordered_set<HKEY>& live_handles() {
  static auto* s = new std::unordered_set<HKEY>;
  return *s;
}
}  // namespace

HKEY open_handle(HKEY root, std::string path) {
  HKEY h = new (std::nothrow) HKEY__{root, std::move(path)};
  if (!h) return nullptr;
  std::lock_guard lock(g_handle_mutex);
  live_handles().insert(h);
  return h;
}

bool close_handle(HKEY key) {
  {
    std::lock_guard lock(g_handle_mutex);
    if (live_handles().erase(key) == 0) return false;
  }
  delete key;
  return true;
}

bool resolve_handle(HKEY key, HKEY& root, std::string& path) {
  if (root_index(key) >= 0) {
    root = key;
    path.clear();
    return true;
  }
  std::lock_guard lock(g_handle_mutex);
  if (!live_handles().count(key)) return false;
  root = key->root;
  path = key->path;
  return true;
}
}  // namespace detail

// ---------------------------------------------------------------- public functions

std::string registry_path() {
  if (const char* p = std::getenv("ORVANE_REGISTRY"); p && *p) return p;
  std::string base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
    base = x;
  else
    base = home_folder() + "/.config";
  return base + "/drav/registry.hive";
}

namespace registry {

std::string last_error() { return last_error_text(); }

std::string root_name(HKEY root) {
  int i = root_index(root);
  return i < 0 ? std::string() : std::string(kRootNames[i]);
}

HRESULT create_key(HKEY root, std::string_view subkey) {
  KeyPath p;
  if (HRESULT hr = resolve(root, subkey, p); FAILED(hr)) return hr;
  return write_op([&](Tree& t, bool& changed) {
    ensure_node(t, p, changed);
    return S_OK;
  });
}

bool key_exists(HKEY root, std::string_view subkey) {
  KeyPath p;
  if (FAILED(resolve(root, subkey, p))) return false;
  return read_op([&](Tree& t) { return find_node(t, p) ? S_OK : S_FALSE; }) == S_OK;
}

bool value_exists(HKEY root, std::string_view subkey, std::string_view name) {
  RegistryValue v;
  return SUCCEEDED(get_value(root, subkey, name, v));
}

HRESULT get_value(HKEY root, std::string_view subkey, std::string_view name, RegistryValue& out) {
  KeyPath p;
  if (HRESULT hr = resolve(root, subkey, p); FAILED(hr)) return hr;
  return read_op([&](Tree& t) {
    Node* n = find_node(t, p);
    if (!n) return key_missing(p);
    RegistryValue* v = n->find_value(name);
    if (!v) return value_missing(p, name);
    out = *v;
    return S_OK;
  });
}

HRESULT get_string(HKEY root, std::string_view subkey, std::string_view name, std::string& out) {
  RegistryValue v;
  HRESULT hr = get_value(root, subkey, name, v);
  if (FAILED(hr)) return hr;
  if (v.type != REG_SZ && v.type != REG_EXPAND_SZ)
    return fail(win32(ERROR_UNSUPPORTED_TYPE), "Registry value \"" + std::string(name) + "\" is not a string");
  out = std::move(v.text);
  return S_OK;
}

HRESULT get_dword(HKEY root, std::string_view subkey, std::string_view name, DWORD& out) {
  RegistryValue v;
  HRESULT hr = get_value(root, subkey, name, v);
  if (FAILED(hr)) return hr;
  if (v.type != REG_DWORD)
    return fail(win32(ERROR_UNSUPPORTED_TYPE), "Registry value \"" + std::string(name) + "\" is not a DWORD");
  out = v.dword;
  return S_OK;
}

HRESULT set_value(HKEY root, std::string_view subkey, const RegistryValue& value) {
  KeyPath p;
  if (HRESULT hr = resolve(root, subkey, p); FAILED(hr)) return hr;
  if (HRESULT hr = check_value(value); FAILED(hr)) return hr;
  return write_op([&](Tree& t, bool& changed) {
    Node* n = ensure_node(t, p, changed);
    RegistryValue* old = n->find_value(value.name);
    if (!old) {
      n->values.push_back(value);
      changed = true;
    } else {
      RegistryValue fresh = value;
      fresh.name = old->name;  // the name keeps the case it was created with
      if (!same_value(*old, fresh)) {
        *old = std::move(fresh);
        changed = true;
      }
    }
    return S_OK;
  });
}

HRESULT set_string(HKEY root, std::string_view subkey, std::string_view name, std::string_view text) {
  RegistryValue v;
  v.name = name;
  v.type = REG_SZ;
  v.text = text;
  return set_value(root, subkey, v);
}

HRESULT set_dword(HKEY root, std::string_view subkey, std::string_view name, DWORD value) {
  RegistryValue v;
  v.name = name;
  v.type = REG_DWORD;
  v.dword = value;
  return set_value(root, subkey, v);
}

HRESULT list_subkeys(HKEY root, std::string_view subkey, std::vector<std::string>& names) {
  KeyPath p;
  if (HRESULT hr = resolve(root, subkey, p); FAILED(hr)) return hr;
  return read_op([&](Tree& t) {
    Node* n = find_node(t, p);
    if (!n) return key_missing(p);
    names.clear();
    for (auto& [name, child] : n->children) names.push_back(name);
    return S_OK;
  });
}

HRESULT list_values(HKEY root, std::string_view subkey, std::vector<RegistryValue>& values) {
  KeyPath p;
  if (HRESULT hr = resolve(root, subkey, p); FAILED(hr)) return hr;
  return read_op([&](Tree& t) {
    Node* n = find_node(t, p);
    if (!n) return key_missing(p);
    values = n->values;
    return S_OK;
  });
}

HRESULT delete_value(HKEY root, std::string_view subkey, std::string_view name) {
  KeyPath p;
  if (HRESULT hr = resolve(root, subkey, p); FAILED(hr)) return hr;
  return write_op([&](Tree& t, bool& changed) {
    Node* n = find_node(t, p);
    if (!n) return key_missing(p);
    for (auto it = n->values.begin(); it != n->values.end(); ++it) {
      if (iequals(it->name, name)) {
        n->values.erase(it);
        changed = true;
        return S_OK;
      }
    }
    return value_missing(p, name);
  });
}

static HRESULT remove_key(HKEY root, std::string_view subkey, bool tree) {
  KeyPath p;
  if (HRESULT hr = resolve(root, subkey, p); FAILED(hr)) return hr;
  if (p.parts.empty()) return fail(win32(ERROR_ACCESS_DENIED), "A registry root key cannot be deleted");
  return write_op([&](Tree& t, bool& changed) {
    KeyPath parent = p;
    parent.parts.pop_back();
    Node* up = find_node(t, parent);
    auto it = up ? up->children.find(std::string_view(p.parts.back())) : decltype(up->children.end()){};
    if (!up || it == up->children.end()) return key_missing(p);
    if (!tree && !it->second->children.empty())
      return fail(win32(ERROR_ACCESS_DENIED), "Registry key " + p.text() + " has subkeys and cannot be deleted alone");
    up->children.erase(it);
    changed = true;
    return S_OK;
  });
}

HRESULT delete_key(HKEY root, std::string_view subkey) { return remove_key(root, subkey, false); }
HRESULT delete_tree(HKEY root, std::string_view subkey) { return remove_key(root, subkey, true); }

HRESULT dump(std::string& out, HKEY root, std::string_view subkey) {
  out.clear();
  if (!root) {
    return read_op([&](Tree& t) {
      for (std::size_t i = 0; i < t.roots.size(); ++i) {
        std::string path(kRootNames[i]);
        hive_text::append_key(out, path, t.roots[i]);
      }
      return S_OK;
    });
  }
  KeyPath p;
  if (HRESULT hr = resolve(root, subkey, p); FAILED(hr)) return hr;
  return read_op([&](Tree& t) {
    Node* n = find_node(t, p);
    if (!n) return key_missing(p);
    std::string path = stored_path(t, p);
    hive_text::append_key(out, path, *n);
    return S_OK;
  });
}

}  // namespace registry

// ---------------------------------------------------------------- batches

RegistryBatch::RegistryBatch() {
  Hive& h = hive();
  h.mutex.lock();
  last_error_text().clear();
  if (h.batch_depth++ > 0) return;
  outermost_ = true;
  h.batch_path = registry_path();
  h.dirty = false;
  h.abandoned = false;
  h.batch_error = h.batch_lock.acquire(h.batch_path);
  if (SUCCEEDED(h.batch_error)) {
    h.batch_depth = 0;  // read the file as an ordinary call would
    h.batch_error = refresh(h, h.batch_path);
    h.batch_depth = 1;
  }
  h.batch_error_text = FAILED(h.batch_error) ? last_error_text() : std::string();
}

HRESULT RegistryBatch::commit() {
  Hive& h = hive();
  std::lock_guard lock(h.mutex);
  if (FAILED(h.batch_error)) return fail(h.batch_error, h.batch_error_text);
  // A nested batch is part of the outer one: writing here would let other
  // processes see (and a kill leave) the outer batch's work half done.
  if (!outermost_) return S_OK;
  if (!h.dirty || h.abandoned) return S_OK;
  h.dirty = false;
  HRESULT hr = save(h, h.batch_path);
  if (FAILED(hr)) {
    h.batch_error = hr;
    h.batch_error_text = last_error_text();
  }
  return hr;
}

void RegistryBatch::abandon() {
  Hive& h = hive();
  std::lock_guard lock(h.mutex);
  h.abandoned = true;
  h.dirty = false;
}

RegistryBatch::~RegistryBatch() {
  Hive& h = hive();
  if (outermost_) {
    commit();
    if (h.abandoned) h.valid = false;  // the cached tree holds the dropped changes
    h.abandoned = false;
    h.batch_lock.release();
    h.batch_depth = 0;
  } else {
    --h.batch_depth;
  }
  h.mutex.unlock();
}

}  // namespace orvane::os
