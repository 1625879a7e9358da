// The library's own string table, the resource library that can replace it,
// and the lookup by id (see string_table.h for the file format).
#include "drav/core/string_table.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include <orvane/com/ptr.h>

namespace drav::strings {
namespace {

// One built-in text, terminated by a zero unit. load_string falls back to these entries when no
// resource library is loaded or the loaded one lacks the id.
struct OwnEntry {
  unsigned id;
  const char16_t* text;
};

// Sorted by id (the generator sorts).
constexpr OwnEntry kOwn[] = {
#include "string_table_data.inc"
};

using Table = std::map<unsigned, std::u16string>;

// Never destroyed: the components library frees the table from its unload
// handler, which runs after the statics of the library are gone.
struct Loaded {
  // Guards the pointer alone. A table is const once it is stored here, so readers copy the pointer
  // under the lock and search without it.
  std::mutex mutex;
  std::shared_ptr<const Table> table;  // guarded by mutex
};
Loaded& loaded() {
  static Loaded* const state = new Loaded;
  return *state;
}

// Returns a counted copy, so a table that is replaced or freed meanwhile lives on until its last
// reader lets go.
std::shared_ptr<const Table> resource() {
  std::lock_guard lock(loaded().mutex);
  return loaded().table;
}

bool set_reason(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

// UTF-8 to UTF-16, refusing what is not UTF-8. The platform's converter
// puts U+FFFD in place of every bad sequence (overlong forms, surrogates,
// cut sequences), so a text is good when each U+FFFD of the result was
// written as that character's own encoding.
bool decode_utf8(std::string_view in, std::u16string& out) {
  out = orvane::com::to_u16(in);
  // One written U+FFFD plus one bad byte give 2 here and 1 in written, so the text is refused.
  std::size_t replaced = static_cast<std::size_t>(std::count(out.begin(), out.end(), u'\uFFFD'));
  std::size_t written = 0;
  for (std::size_t at = in.find("\xEF\xBF\xBD"); at != std::string_view::npos; at = in.find("\xEF\xBF\xBD", at + 3))
    ++written;
  return replaced == written;
}

bool parse_number(std::string_view digits, unsigned long max, unsigned long& value) {
  // Six digits make at most 999999, so the sum below cannot overflow before it is compared with
  // max. Leading zeros count as digits: 000042 is 42, while 0000042 is refused.
  if (digits.empty() || digits.size() > 6) return false;
  value = 0;
  for (char d : digits) {
    if (d < '0' || d > '9') return false;
    value = value * 10 + static_cast<unsigned long>(d - '0');
  }
  return value <= max;
}

}  // namespace

std::optional<std::vector<Entry>> parse_resource_text(std::string_view bytes, std::string* why) {
  auto refuse = [&](std::size_t line, const std::string& what) -> std::optional<std::vector<Entry>> {
    set_reason(why, "line " + std::to_string(line) + ": " + what);
    return std::nullopt;
  };
  // With a line feed as the last byte, the search for eol in the loop always succeeds.
  if (bytes.empty() || bytes.back() != '\n') return refuse(0, "the file does not end with a line feed");
  std::vector<Entry> entries;
  // Indexed by id, which parse_number limits to 65535.
  std::vector<bool> seen(65536, false);
  std::size_t pos = 0, line_no = 0;
  bool ended = false;
  while (pos < bytes.size()) {
    std::size_t eol = bytes.find('\n', pos);
    std::string_view line = bytes.substr(pos, eol - pos);
    pos = eol + 1;
    ++line_no;
    // Even an empty line after END is refused.
    if (ended) return refuse(line_no, "text after the END line");
    if (line_no == 1) {
      if (line != "DRAV-STRINGS 1") return refuse(line_no, "the first line is not 'DRAV-STRINGS 1'");
      continue;
    }
    if (line.substr(0, 4) == "END ") {
      unsigned long count = 0;
      // The count exposes a file that has lost or gained entries: END 3 after two entries is
      // refused.
      if (!parse_number(line.substr(4), 65535, count) || count != entries.size())
        return refuse(line_no, "the END line does not give the number of entries");
      ended = true;
      continue;
    }
    std::size_t tab = line.find('\t');
    unsigned long id = 0;
    // The first tab ends the id; later tabs belong to the text. Id 0 is refused, and own_id_at
    // returns 0 for an index past the end.
    if (tab == std::string_view::npos || !parse_number(line.substr(0, tab), 65535, id) || id == 0)
      return refuse(line_no, "expected '<id><TAB><text>'");
    if (seen[id]) return refuse(line_no, "id " + std::to_string(id) + " is given twice");
    seen[id] = true;
    std::string raw;
    std::string_view text = line.substr(tab + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\\') {
        raw.push_back(text[i]);
        continue;
      }
      // A backslash at the end of the line yields a zero character, which falls to the default
      // case and is refused.
      char e = i + 1 < text.size() ? text[++i] : '\0';
      switch (e) {
        case '\\': raw.push_back('\\'); break;
        case 'n': raw.push_back('\n'); break;
        case 'r': raw.push_back('\r'); break;
        case 't': raw.push_back('\t'); break;
        default: return refuse(line_no, "unknown escape");
      }
    }
    Entry entry{static_cast<unsigned>(id), {}};
    if (!decode_utf8(raw, entry.text)) return refuse(line_no, "the text is not UTF-8");
    // A text that is too long is cut and not refused; the limit counts UTF-16 units after
    // decoding.
    if (entry.text.size() > kMaxTextLength) entry.text.resize(kMaxTextLength);
    entries.push_back(std::move(entry));
  }
  if (!ended) return refuse(line_no, "the END line is missing");
  return entries;
}

// A failure leaves the table loaded earlier in use, since the new one is stored as the last step.
HRESULT load_resource_library(const std::filesystem::path& file, std::string* why) {
  try {
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    if (ec) {
      set_reason(why, file.string() + ": " + ec.message());
      // A missing file gets its own code, so the caller can tell it from a damaged or unreadable
      // one.
      return ec.value() == ENOENT ? ERROR_FILE_NOT_FOUND_HR : E_FAIL;
    }
    if (size > kMaxResourceFileSize) {
      set_reason(why, file.string() + ": larger than a string table can be");
      return E_FAIL;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      set_reason(why, file.string() + ": cannot be read");
      return E_FAIL;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    std::string reason;
    auto entries = parse_resource_text(buffer.str(), &reason);
    if (!entries) {
      set_reason(why, file.string() + ": damaged string table, " + reason);
      return E_FAIL;
    }
    // Built before the lock is taken, so readers wait just for the exchange of the pointer.
    auto table = std::make_shared<Table>();
    for (auto& e : *entries) table->emplace(e.id, std::move(e.text));
    std::lock_guard lock(loaded().mutex);
    loaded().table = std::move(table);
    return S_OK;
  } catch (...) {
    set_reason(why, file.string() + ": cannot be read");
    return E_FAIL;
  }
}

void free_resource_library() {
  std::lock_guard lock(loaded().mutex);
  loaded().table.reset();
}

bool resource_library_loaded() { return resource() != nullptr; }

std::optional<std::u16string_view> own_text(unsigned id) {
  auto it = std::lower_bound(std::begin(kOwn), std::end(kOwn), id,
                             [](const OwnEntry& e, unsigned key) { return e.id < key; });
  // lower_bound gives the first id that is not smaller: with ids 3 and 7, a search for 5 stops at
  // 7, hence the second test.
  if (it == std::end(kOwn) || it->id != id) return std::nullopt;
  return std::u16string_view(it->text);
}

std::size_t own_count() { return std::size(kOwn); }

unsigned own_id_at(std::size_t index) { return index < std::size(kOwn) ? kOwn[index].id : 0; }

// The loaded table comes first, and an entry with an empty text there still hides the built-in
// one. An unknown id also gives the empty text.
std::u16string load_string(unsigned id) {
  if (auto table = resource()) {
    auto it = table->find(id);
    if (it != table->end()) return it->second;
  }
  auto own = own_text(id);
  return own ? std::u16string(own->substr(0, kMaxTextLength)) : std::u16string();
}

}  // namespace drav::strings
