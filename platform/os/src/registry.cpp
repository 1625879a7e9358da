// The registry hive: the in-memory key tree, its text file, and the locking
// and atomic replacement that let several processes share one file.
//
// File format (UTF-8 text, one item per line; blank lines and lines starting
// with '#' are ignored):
//
//   line 1               "ORVANE-REGISTRY-HIVE 1"   format name and version
//   [ROOT\a\b]           starts a key; every key is listed, empty ones too,
//                        parents before children
//   @ = <data>           the default value of the key above
//   "name" = <data>      a named value of the key above
//   END                  the last line; a file without it was cut short
//
//   <data>:  "text"            REG_SZ
//            expand:"text"     REG_EXPAND_SZ
//            dword:0000002a    REG_DWORD (eight hexadecimal digits)
//            hex:00,1f,ff      REG_BINARY
//   Quoted text escapes \\ \" \n \r \t and other control bytes as \xHH.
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
//      writes once. One process-wide recursive mutex guards the cache and
//      the batch; a batch keeps it locked for its lifetime.
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "registry_internal.h"
#include "utf.h"

namespace orvane::os {
namespace {

using detail::fold;
using detail::iequals;

constexpr std::string_view kHeader = "ORVANE-REGISTRY-HIVE 1";
constexpr std::string_view kTrailer = "END";
constexpr std::array<std::string_view, 3> kRootNames = {"HKEY_CLASSES_ROOT", "HKEY_LOCAL_MACHINE",
                                                        "HKEY_CURRENT_USER"};

thread_local std::string t_last_error;

HRESULT fail(HRESULT hr, std::string text) {
  t_last_error = std::move(text);
  return hr;
}
HRESULT win32(LONG code) { return HRESULT_FROM_WIN32(static_cast<unsigned long>(code)); }
std::string errno_text(int e) { return std::strerror(e); }

// ---------------------------------------------------------------- tree

struct CaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return detail::iless(a, b); }
};

struct Node {
  std::vector<RegistryValue> values;
  std::map<std::string, std::unique_ptr<Node>, CaseLess> children;

  RegistryValue* find_value(std::string_view name) {
    for (auto& v : values)
      if (iequals(v.name, name)) return &v;
    return nullptr;
  }
};

struct Tree {
  std::array<Node, 3> roots;
  void clear() {
    for (auto& r : roots) r = Node{};
  }
};

int root_index(HKEY root) {
  if (root == HKEY_CLASSES_ROOT) return 0;
  if (root == HKEY_LOCAL_MACHINE) return 1;
  if (root == HKEY_CURRENT_USER) return 2;
  return -1;
}

// A resolved request: root index and the key names below it.
struct KeyPath {
  int root = -1;
  std::vector<std::string> parts;
  std::string text() const {
    std::string s(kRootNames[root]);
    for (auto& p : parts) s.append("\\").append(p);
    return s;
  }
};

HRESULT split_path(std::string_view path, std::vector<std::string>& parts) {
  std::size_t start = 0;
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

// The key's path as stored (each name in the case it was created with).
std::string stored_path(Tree& t, const KeyPath& p) {
  std::string s(kRootNames[p.root]);
  Node* n = &t.roots[p.root];
  for (auto& part : p.parts) {
    auto it = n->children.find(std::string_view(part));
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
      created = true;
    }
    n = it->second.get();
  }
  return n;
}

// ---------------------------------------------------------------- text format

void append_quoted(std::string& out, std::string_view s) {
  out.push_back('"');
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20 || u == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", u);
          out += buf;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

void append_value(std::string& out, const RegistryValue& v) {
  if (v.name.empty())
    out.push_back('@');
  else
    append_quoted(out, v.name);
  out += " = ";
  char buf[16];
  switch (v.type) {
    case REG_SZ: append_quoted(out, v.text); break;
    case REG_EXPAND_SZ:
      out += "expand:";
      append_quoted(out, v.text);
      break;
    case REG_DWORD:
      std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(v.dword));
      out += buf;
      break;
    default:
      out += "hex:";
      for (std::size_t i = 0; i < v.bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", v.bytes[i]);
        out += buf;
      }
  }
  out.push_back('\n');
}

void append_node(std::string& out, std::string& path, const Node& n) {
  out.push_back('[');
  out += path;
  out += "]\n";
  for (auto& v : n.values) append_value(out, v);
  for (auto& [name, child] : n.children) {
    std::size_t keep = path.size();
    path.append("\\").append(name);
    append_node(out, path, *child);
    path.resize(keep);
  }
}

std::string serialize(const Tree& t) {
  std::string out(kHeader);
  out += "\n# DRAV registry hive. Written by the registry functions; edit only while no program uses it.\n";
  for (std::size_t i = 0; i < t.roots.size(); ++i) {
    std::string path(kRootNames[i]);
    append_node(out, path, t.roots[i]);
  }
  out += kTrailer;
  out.push_back('\n');
  return out;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // Fills `t`; on failure `error` tells where and why.
  bool parse(Tree& t, std::string& error) {
    std::string_view line;
    if (!next_line(line) || line != kHeader) {
      error = line_no_ == 0 ? "the file is empty" : "line 1 is not \"" + std::string(kHeader) + "\"";
      return false;
    }
    Node* current = nullptr;
    bool ended = false;
    while (next_line(line)) {
      if (ended) {
        if (!line.empty()) return bad(error, "text after END");
        continue;
      }
      if (line.empty() || line[0] == '#') continue;
      if (line == kTrailer) {
        ended = true;
      } else if (line.front() == '[') {
        if (line.back() != ']') return bad(error, "a key line must end with ']'");
        current = parse_key(t, line.substr(1, line.size() - 2));
        if (!current) return bad(error, "unknown root key or bad key name");
      } else {
        if (!current) return bad(error, "a value before the first key");
        RegistryValue v;
        std::string why;
        if (!parse_value(line, v, why)) return bad(error, why);
        if (RegistryValue* old = current->find_value(v.name))
          *old = std::move(v);
        else
          current->values.push_back(std::move(v));
      }
    }
    if (!ended) {
      error = "END is missing (the file was cut short)";
      return false;
    }
    return true;
  }

 private:
  bool next_line(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = end + 1;
    ++line_no_;
    return true;
  }

  bool bad(std::string& error, const std::string& why) {
    error = "line " + std::to_string(line_no_) + ": " + why;
    return false;
  }

  static Node* parse_key(Tree& t, std::string_view path) {
    std::vector<std::string> parts;
    if (FAILED(split_path(path, parts)) || parts.empty()) return nullptr;
    KeyPath kp;
    for (std::size_t i = 0; i < kRootNames.size(); ++i)
      if (iequals(parts[0], kRootNames[i])) kp.root = static_cast<int>(i);
    if (kp.root < 0) return nullptr;
    kp.parts.assign(parts.begin() + 1, parts.end());
    bool created = false;
    return ensure_node(t, kp, created);
  }

  static bool parse_quoted(std::string_view s, std::size_t& i, std::string& out) {
    if (i >= s.size() || s[i] != '"') return false;
    ++i;
    while (i < s.size()) {
      char c = s[i++];
      if (c == '"') return true;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (i >= s.size()) return false;
      char e = s[i++];
      switch (e) {
        case '\\': out.push_back('\\'); break;
        case '"': out.push_back('"'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'x': {
          if (i + 2 > s.size()) return false;
          int hi = com::detail::hexval(s[i]), lo = com::detail::hexval(s[i + 1]);
          if (hi < 0 || lo < 0) return false;
          out.push_back(static_cast<char>(hi * 16 + lo));
          i += 2;
          break;
        }
        default: return false;
      }
    }
    return false;
  }

  static bool parse_value(std::string_view s, RegistryValue& v, std::string& why) {
    std::size_t i = 0;
    if (!s.empty() && s[0] == '@') {
      i = 1;
    } else if (!parse_quoted(s, i, v.name) || v.name.empty()) {
      why = "a value line must start with @ or a quoted name";
      return false;
    }
    while (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size() || s[i] != '=') {
      why = "'=' expected after the value name";
      return false;
    }
    ++i;
    while (i < s.size() && s[i] == ' ') ++i;
    std::string_view data = s.substr(i);
    auto take_rest = [&](std::size_t j) {
      return j == data.size();
    };
    if (!data.empty() && data[0] == '"') {
      v.type = REG_SZ;
      std::size_t j = 0;
      if (parse_quoted(data, j, v.text) && take_rest(j)) return true;
    } else if (data.starts_with("expand:")) {
      v.type = REG_EXPAND_SZ;
      std::size_t j = 7;
      if (parse_quoted(data, j, v.text) && take_rest(j)) return true;
    } else if (data.starts_with("dword:") && data.size() == 14) {
      v.type = REG_DWORD;
      DWORD x = 0;
      bool ok = true;
      for (std::size_t j = 6; j < 14; ++j) {
        int h = com::detail::hexval(data[j]);
        if (h < 0) ok = false;
        x = (x << 4) | static_cast<DWORD>(h < 0 ? 0 : h);
      }
      v.dword = x;
      if (ok) return true;
    } else if (data.starts_with("hex:")) {
      v.type = REG_BINARY;
      std::string_view hex = data.substr(4);
      bool ok = true;
      for (std::size_t j = 0; j < hex.size() && ok;) {
        if (j + 2 > hex.size()) {
          ok = false;
          break;
        }
        int hi = com::detail::hexval(hex[j]), lo = com::detail::hexval(hex[j + 1]);
        if (hi < 0 || lo < 0) ok = false;
        v.bytes.push_back(static_cast<BYTE>(hi * 16 + lo));
        j += 2;
        if (j < hex.size()) {
          if (hex[j] != ',' || j + 1 == hex.size()) ok = false;
          ++j;
        }
      }
      if (ok) return true;
    }
    why = "unreadable value data";
    return false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_no_ = 0;
};

// ---------------------------------------------------------------- the file

struct FileSig {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime {};
  struct timespec ctime {};

  static FileSig of(const struct stat& st) {
    FileSig s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    s.ctime = st.st_ctim;
    return s;
  }
  bool operator==(const FileSig& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

std::string parent_of(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int make_dirs(const std::string& dir) {
  if (dir.empty() || dir == "/" || dir == ".") return 0;
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  int e = make_dirs(parent_of(dir));
  if (e) return e;
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return errno;
  return 0;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The exclusive writer lock of one hive file.
class FileLock {
 public:
  HRESULT acquire(const std::string& hive_path) {
    std::string dir = parent_of(hive_path);
    if (int e = make_dirs(dir))
      return fail(win32(ERROR_CANTWRITE), "Cannot create the registry folder " + dir + ": " + errno_text(e));
    std::string lock_path = hive_path + ".lock";
    fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
      return fail(win32(ERROR_CANTWRITE), "Cannot open the registry lock file " + lock_path + ": " + errno_text(errno));
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      int e = errno;
      release();
      return fail(win32(ERROR_CANTWRITE), "Cannot lock the registry file " + lock_path + ": " + errno_text(e));
    }
    return S_OK;
  }
  void release() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the flock
    fd_ = -1;
  }
  ~FileLock() { release(); }

 private:
  int fd_ = -1;
};

struct Hive {
  std::recursive_mutex mutex;
  // The cached tree and the file it came from.
  std::string path;
  bool valid = false;
  FileSig sig;
  Tree tree;
  // The batch in progress, if any.
  int batch_depth = 0;
  std::string batch_path;
  HRESULT batch_error = S_OK;
  bool dirty = false;
  FileLock batch_lock;
};

Hive& hive() {
  static Hive* h = new Hive;  // never destroyed: calls may come from static destructors
  return *h;
}

std::string home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (struct passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

// REQUIRES: h.mutex held. Makes h.tree the current content of the file.
HRESULT refresh(Hive& h, const std::string& path) {
  if (h.batch_depth > 0) {
    if (path != h.batch_path)
      return fail(E_UNEXPECTED, "The registry location changed while a registry batch was open");
    return h.batch_error;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      if (!(h.valid && h.path == path && !h.sig.exists)) {
        h.tree.clear();
        h.path = path;
        h.sig = FileSig{};
        h.valid = true;
      }
      return S_OK;
    }
    h.valid = false;
    return fail(win32(ERROR_CANTREAD), "Cannot open the registry file " + path + ": " + errno_text(errno));
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    h.valid = false;
    return fail(win32(ERROR_CANTREAD), "Cannot read the registry file " + path + ": " + errno_text(e));
  }
  FileSig sig = FileSig::of(st);
  if (h.valid && h.path == path && h.sig == sig) {
    ::close(fd);
    return S_OK;
  }
  std::string text;
  text.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < text.size()) {
    ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  h.valid = false;
  Tree fresh;
  std::string why;
  if (!Parser(text).parse(fresh, why))
    return fail(win32(ERROR_BADDB), "The registry file " + path + " is damaged (" + why +
                                        "); it is left as it is and nothing is written to it");
  h.tree = std::move(fresh);
  h.path = path;
  h.sig = sig;
  h.valid = true;
  return S_OK;
}

// REQUIRES: h.mutex held, the writer lock of `path` held, h.tree current.
HRESULT save(Hive& h, const std::string& path) {
  std::string text = serialize(h.tree);
  std::string tmp = path + ".tmp." + std::to_string(::getpid());
  auto failed = [&](const char* what, int e) {
    ::unlink(tmp.c_str());
    h.valid = false;  // the next call reads the file again
    return fail(win32(ERROR_CANTWRITE), std::string("Cannot write the registry file ") + path + " (" + what +
                                            "): " + errno_text(e));
  };
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return failed("create", errno);
  if (!write_all(fd, text)) {
    int e = errno;
    ::close(fd);
    return failed("write", e);
  }
  if (::fsync(fd) != 0) {
    int e = errno;
    ::close(fd);
    return failed("fsync", e);
  }
  if (::close(fd) != 0) return failed("close", errno);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return failed("rename", errno);
  if (int dfd = ::open(parent_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    h.sig = FileSig::of(st);
    h.path = path;
    h.valid = true;
  } else {
    h.valid = false;
  }
  return S_OK;
}

template <typename F>
HRESULT read_op(F&& f) {
  t_last_error.clear();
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
  t_last_error.clear();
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
  return fail(win32(ERROR_FILE_NOT_FOUND), "Registry value " +
                                               (name.empty() ? std::string("(default)") : "\"" + std::string(name) + "\"") +
                                               " of key " + p.text() + " does not exist");
}

HRESULT check_value(const RegistryValue& v) {
  for (char c : v.name)
    if (static_cast<unsigned char>(c) < 0x20) return fail(E_INVALIDARG, "Registry value names may not hold control characters");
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

std::string last_error() { return t_last_error; }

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
        append_node(out, path, t.roots[i]);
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
    append_node(out, path, *n);
    return S_OK;
  });
}

}  // namespace registry

// ---------------------------------------------------------------- batches

RegistryBatch::RegistryBatch() {
  Hive& h = hive();
  h.mutex.lock();
  t_last_error.clear();
  if (h.batch_depth++ > 0) return;
  outermost_ = true;
  h.batch_path = registry_path();
  h.dirty = false;
  h.batch_error = h.batch_lock.acquire(h.batch_path);
  if (SUCCEEDED(h.batch_error)) {
    h.batch_depth = 0;  // read the file as an ordinary call would
    h.batch_error = refresh(h, h.batch_path);
    h.batch_depth = 1;
  }
}

HRESULT RegistryBatch::commit() {
  Hive& h = hive();
  std::lock_guard lock(h.mutex);
  if (FAILED(h.batch_error)) return h.batch_error;
  if (!h.dirty) return S_OK;
  h.dirty = false;
  HRESULT hr = save(h, h.batch_path);
  if (FAILED(hr)) h.batch_error = hr;
  return hr;
}

RegistryBatch::~RegistryBatch() {
  Hive& h = hive();
  if (outermost_) {
    commit();
    h.batch_lock.release();
    h.batch_depth = 0;
  } else {
    --h.batch_depth;
  }
  h.mutex.unlock();
}

}  // namespace orvane::os
