// The registry-script interpreter of libOndrelOLB.so (see registrar.h).
#include "registrar.h"

#include <cctype>
#include <memory>
#include <optional>
#include <vector>

#include <orvane/os/registry.h>

namespace ondrel::olb {
namespace {

namespace reg = orvane::os::registry;

struct Value {
  std::string name;  // empty: the key's default value
  bool is_dword = false;
  std::string text;
  DWORD dword = 0;
};

// Subkeys are held by value, so one Key owns its whole subtree. The three flags can be combined,
// since modifiers are read until some other word comes.
struct Key {
  std::string name;
  bool no_remove = false, force_remove = false, remove = false;
  std::optional<Value> default_value;
  std::vector<Value> values;
  std::vector<Key> children;
};

struct Root {
  HKEY hkey;
  std::vector<Key> keys;
};

class ScriptParser {
 public:
  ScriptParser(std::string_view text, const std::map<std::string, std::string>& repl) : s_(text), repl_(repl) {}

  // Reads roots until only white space is left. False means a syntax error; `out` may then already
  // hold the roots read before it, so the caller must drop the whole result.
  bool parse(std::vector<Root>& out) {
    while (skip(), i_ < s_.size()) {
      std::string word;
      if (!token(word, false)) return false;
      Root r{root_of(word), {}};
      if (!r.hkey || !expect('{') || !keys(r.keys)) return false;
      out.push_back(std::move(r));
    }
    return true;
  }

 private:
  static HKEY root_of(const std::string& w) {
    if (w == "HKCR" || w == "HKEY_CLASSES_ROOT") return HKEY_CLASSES_ROOT;
    if (w == "HKLM" || w == "HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
    if (w == "HKCU" || w == "HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
    return nullptr;
  }

  void skip() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  // Skips white space first, so after a false result i_ stands on the start of the next token or
  // at the end of the text. body relies on this when it saves i_ as the place to go back to.
  bool peek(char c) {
    skip();
    return i_ < s_.size() && s_[i_] == c;
  }
  bool expect(char c) {
    if (!peek(c)) return false;
    ++i_;
    return true;
  }

  // A quoted text (quotes doubled inside) or a bare word; %NAME% replaced.
  bool token(std::string& out, bool allow_quoted = true) {
    skip();
    out.clear();
    if (i_ >= s_.size()) return false;
    std::string raw;
    if (s_[i_] == '\'') {
      if (!allow_quoted) return false;
      ++i_;
      for (;;) {
        if (i_ >= s_.size()) return false;
        if (s_[i_] == '\'') {
          if (i_ + 1 < s_.size() && s_[i_ + 1] == '\'') {
            raw += '\'';
            i_ += 2;
            continue;
          }
          ++i_;
          break;
        }
        raw += s_[i_++];
      }
    } else {
      while (i_ < s_.size() && !std::isspace(static_cast<unsigned char>(s_[i_])) && s_[i_] != '{' &&
             s_[i_] != '}' && s_[i_] != '=' && s_[i_] != '\'')
        raw += s_[i_++];
      if (raw.empty()) return false;
    }
    // The end of the token is already fixed here, so braces, quotes or spaces inside a replacement
    // text are plain characters and cannot open a block or end a name.
    return replace(raw, out);
  }

  // Goes through raw once and jumps past each %NAME% pair, so a replacement text is not itself
  // searched for percent signs. With APPID mapped to X, `a%APPID%b%%` becomes `aXb%`. An unclosed
  // percent sign or a name that is not in the map fails the parse.
  bool replace(const std::string& raw, std::string& out) {
    for (size_t k = 0; k < raw.size(); ++k) {
      if (raw[k] != '%') {
        out += raw[k];
        continue;
      }
      size_t end = raw.find('%', k + 1);
      if (end == std::string::npos) return false;
      std::string name = raw.substr(k + 1, end - k - 1);
      if (name.empty()) {
        out += '%';
      } else {
        auto it = repl_.find(name);
        if (it == repl_.end()) return false;
        out += it->second;
      }
      k = end;
    }
    return true;
  }

  bool value(Value& v) {
    std::string kind, text;
    if (!token(kind, false) || !token(text)) return false;
    if (kind == "s") {
      v.text = text;
      return true;
    }
    if (kind == "d") {
      char* end = nullptr;
      // Base 0 lets the prefix choose: '16' and '0x10' both give 16, '010' gives 8. Text left over
      // after the number is an error, as is an empty text.
      unsigned long n = std::strtoul(text.c_str(), &end, 0);
      if (text.empty() || *end) return false;
      v.is_dword = true;
      v.dword = static_cast<DWORD>(n);
      return true;
    }
    return false;
  }

  // Keys up to the closing brace of the enclosing root.
  bool keys(std::vector<Key>& out) {
    while (!peek('}')) {
      // peek is also false at the end of the text, so this check turns a missing closing brace
      // into an error.
      if (i_ >= s_.size() || !one_key(out)) return false;
    }
    ++i_;
    return true;
  }

  // The inside of a key: subkeys and `val` lines, up to the closing brace.
  bool body(Key& k) {
    while (!peek('}')) {
      if (i_ >= s_.size()) return false;
      size_t at = i_;
      std::string word;
      if (!token(word)) return false;
      // Only a bare `val` starts a value; a key of that name has to be quoted. For any other word
      // the position goes back to `at`, and one_key reads the word again together with its
      // modifiers.
      if (s_[at] != '\'' && word == "val") {
        Value v;
        if (!token(v.name) || !expect('=') || !value(v)) return false;
        k.values.push_back(std::move(v));
        continue;
      }
      i_ = at;
      if (!one_key(k.children)) return false;
    }
    ++i_;
    return true;
  }

  // One key with its modifiers, default value and block.
  bool one_key(std::vector<Key>& out) {
    std::string word;
    size_t at = (skip(), i_);
    if (!token(word)) return false;
    bool quoted = s_[at] == '\'';
    if (!quoted && word == "val") return false;  // a value outside a key
    Key k;
    // A quoted 'Delete' is a name and ends the loop, so a key can bear the name of a modifier.
    while (!quoted && (word == "NoRemove" || word == "ForceRemove" || word == "Delete")) {
      if (word == "NoRemove") k.no_remove = true;
      if (word == "ForceRemove") k.force_remove = true;
      if (word == "Delete") k.remove = true;
      at = (skip(), i_);
      if (!token(word)) return false;
      quoted = s_[at] == '\'';
    }
    k.name = word;
    if (expect('=')) {
      Value v;
      if (!value(v)) return false;
      k.default_value = v;
    }
    if (expect('{') && !body(k)) return false;
    out.push_back(std::move(k));
    return true;
  }

  // Neither the text nor the map is copied, so both must outlive the parser.
  std::string_view s_;
  size_t i_ = 0;
  const std::map<std::string, std::string>& repl_;
};

HRESULT write_value(HKEY root, const std::string& path, const Value& v) {
  return v.is_dword ? reg::set_dword(root, path, v.name, v.dword) : reg::set_string(root, path, v.name, v.text);
}

HRESULT register_key(HKEY root, const std::string& parent, const Key& k) {
  const std::string path = parent.empty() ? k.name : parent + "\\" + k.name;
  // A Delete key ends here: its values and subkeys are not written, and a key that is already gone
  // counts as done.
  if (k.remove) {
    if (reg::key_exists(root, path)) return reg::delete_tree(root, path);
    return S_OK;
  }
  HRESULT hr = S_OK;
  if (k.force_remove && reg::key_exists(root, path)) hr = reg::delete_tree(root, path);
  if (SUCCEEDED(hr)) hr = reg::create_key(root, path);
  if (SUCCEEDED(hr) && k.default_value) hr = write_value(root, path, *k.default_value);
  for (const Value& v : k.values)
    if (SUCCEEDED(hr)) hr = write_value(root, path, v);
  for (const Key& c : k.children)
    if (SUCCEEDED(hr)) hr = register_key(root, path, c);
  return hr;
}

// Works depth first, so that a parent can be found empty once its subkeys are gone. In the script
// of olb.cpp AppID is NoRemove: the walk goes into it, removes its two listed subkeys if nothing
// else is below them, and leaves AppID.
HRESULT unregister_key(HKEY root, const std::string& parent, const Key& k) {
  const std::string path = parent.empty() ? k.name : parent + "\\" + k.name;
  if (!reg::key_exists(root, path)) return S_OK;
  if (k.force_remove && !k.no_remove) return reg::delete_tree(root, path);
  HRESULT hr = S_OK;
  for (const Key& c : k.children)
    if (SUCCEEDED(hr)) hr = unregister_key(root, path, c);
  // The subkeys of a NoRemove key have been handled by now; the key's own values stay with it.
  if (FAILED(hr) || k.no_remove) return hr;
  for (const Value& v : k.values)
    if (SUCCEEDED(hr) && reg::value_exists(root, path, v.name)) hr = reg::delete_value(root, path, v.name);
  std::vector<std::string> left;
  if (SUCCEEDED(hr)) hr = reg::list_subkeys(root, path, left);
  // One subkey that the script does not list is enough to keep the key.
  if (SUCCEEDED(hr) && left.empty()) hr = reg::delete_key(root, path);
  return hr;
}

}  // namespace

HRESULT run_registry_script(std::string_view script, bool registering,
                            const std::map<std::string, std::string>& replacements) {
  std::vector<Root> roots;
  if (!ScriptParser(script, replacements).parse(roots)) return E_INVALIDARG;
  orvane::os::RegistryBatch batch;
  HRESULT hr = S_OK;
  for (const Root& r : roots)
    for (const Key& k : r.keys)
      if (SUCCEEDED(hr)) hr = registering ? register_key(r.hkey, "", k) : unregister_key(r.hkey, "", k);
  // The commit also runs after a failed step, whose error then takes precedence over the commit's
  // result.
  HRESULT commit = batch.commit();
  return FAILED(hr) ? hr : commit;
}

}  // namespace ondrel::olb
