// The registry hive's text format, written and read back.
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
#include "registry_text.h"

#include <cstdio>

#include "utf.h"

namespace orvane::os::hive_text {
namespace {

using namespace hive_tree;
using detail::iequals;

// Turns the key tree into line-based text and back. serialize walks the three roots and append_key
// writes each key, then its values, then its subkeys, so a value line belongs to the key line last
// seen. Parser reads with the same rule: it keeps a current node, which a key line changes and
// value lines fill. The header must be the first line and the trailer must be present, so a file
// that lost its end is refused rather than loaded in part. Writer and reader must change together,
// since the reader accepts little beyond what the writer produces.
constexpr std::string_view kHeader = "ORVANE-REGISTRY-HIVE 1";
constexpr std::string_view kTrailer = "END";

void append_quoted(std::string& out, std::string_view s) {
  out.push_back('"');
  for (char c : s) {
    // Bytes of multi-byte UTF-8 characters are negative where char is signed and would pass the
    // test below 0x20. As unsigned values they are copied unchanged.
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
          // Two digits always, as the reader takes exactly two: byte 0x1B becomes \x1b.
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
  // The default value has an empty name and is written as a bare @. The reader refuses an empty
  // quoted name, so "" must not be written here.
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
      // The zero padding matters, because the reader accepts exactly eight digits: 42 becomes
      // dword:0000002a.
      std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(v.dword));
      out += buf;
      break;
    default:
      out += "hex:";
      for (std::size_t i = 0; i < v.bytes.size(); ++i) {
        // Each byte but the first is preceded by a comma, so 00 1f ff becomes hex:00,1f,ff with
        // none at the end. No bytes at all leave a plain "hex:", which reads back as empty data.
        std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", v.bytes[i]);
        out += buf;
      }
  }
  out.push_back('\n');
}


// Reads the text once from front to back; pos_ is the start of the next line and line_no_ the
// number of the line just read, for messages. It holds a view, so the text must outlive the
// parser.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // Fills `t`; on failure `error` tells where and why.
  bool parse(Tree& t, std::string& error) {
    std::string_view line;
    if (!next_line(line) || line != kHeader) {
      // line_no_ is still 0 only when next_line found no line at all, which tells an empty file
      // from one with a wrong first line.
      error = line_no_ == 0 ? "the file is empty" : "line 1 is not \"" + std::string(kHeader) + "\"";
      return false;
    }
    Node* current = nullptr;
    bool ended = false;
    while (next_line(line)) {
      if (ended) {
        // Blank lines may follow END, but nothing else, not even a # line.
        if (!line.empty()) return bad(error, "text after END");
        continue;
      }
      if (line.empty() || line[0] == '#') continue;
      if (line == kTrailer) {
        ended = true;
      } else if (line.front() == '[') {
        // A lone "[" fails this test as well, so the substr below always has both brackets to
        // remove.
        if (line.back() != ']') return bad(error, "a key line must end with ']'");
        current = parse_key(t, line.substr(1, line.size() - 2));
        if (!current) return bad(error, "unknown root key or bad key name");
      } else {
        if (!current) return bad(error, "a value before the first key");
        RegistryValue v;
        std::string why;
        if (!parse_value(line, v, why)) return bad(error, why);
        // When a name comes twice under one key, the later line wins and takes the earlier one's
        // position. A key listed twice is likewise one node that collects the values of both
        // places.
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
    // After a last line without a newline pos_ is one past the size, hence >= and not ==. Such a
    // line is still returned.
    if (pos_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(pos_, end - pos_);
    // Drops the carriage return, so a file saved with CRLF line ends reads the same.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = end + 1;
    ++line_no_;
    return true;
  }

  bool bad(std::string& error, const std::string& why) {
    error = "line " + std::to_string(line_no_) + ": " + why;
    return false;
  }

  // Splits off the root name and creates the rest: HKEY_CURRENT_USER\Software\X gives root 2 and
  // the parts Software and X. Returns null for an empty path, a name split_path refuses or an
  // unknown root.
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

  // On entry i is at the opening quote; on success it is just past the closing one, so the caller
  // can check what follows. On failure out may hold part of the text and must be dropped.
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
          // Both digits must be inside the line before they are read. For \x1b, hi is 1 and lo is
          // 11, which gives byte 27.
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
    // The data must end right at its closing quote; even a trailing space makes the line
    // unreadable.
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
        // Each digit shifts the earlier ones up by four bits: after the leading zeros, 2 gives 2
        // and a gives 2 * 16 + 10 = 42. A bad digit counts as 0 here, but ok then rejects the
        // line.
        x = (x << 4) | static_cast<DWORD>(h < 0 ? 0 : h);
      }
      v.dword = x;
      if (ok) return true;
    } else if (data.starts_with("hex:")) {
      v.type = REG_BINARY;
      std::string_view hex = data.substr(4);
      bool ok = true;
      // For 00,1f,ff j takes the pairs at 0, 3 and 6 and steps over the commas at 2 and 5.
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
          // Another separator than a comma is refused, and so is a comma with nothing after it, as
          // in "00,".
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

}  // namespace

// Names go out unescaped. That holds because split_path refuses control characters and splits at
// backslashes, so a name it produced can neither break the line nor look like two names.
void append_key(std::string& out, std::string& path, const Node& n) {
  out.push_back('[');
  out += path;
  out += "]\n";
  for (auto& v : n.values) append_value(out, v);
  for (auto& [name, child] : n.children) {
    std::size_t keep = path.size();
    path.append("\\").append(name);
    append_key(out, path, *child);
    // Cuts path back to this key before the next sibling, which would otherwise be written below
    // the child just finished.
    path.resize(keep);
  }
}

std::string serialize(const Tree& t) {
  std::string out(kHeader);
  out += "\n# DRAV registry hive. Written by the registry functions; edit only while no program uses it.\n";
  // The roots are written even when empty, and t.roots must stay in the order of kRootNames, since
  // the index picks the name.
  for (std::size_t i = 0; i < t.roots.size(); ++i) {
    std::string path(kRootNames[i]);
    append_key(out, path, t.roots[i]);
  }
  out += kTrailer;
  out.push_back('\n');
  return out;
}

bool parse(std::string_view text, Tree& t, std::string& why) { return Parser(text).parse(t, why); }

}  // namespace orvane::os::hive_text
