// Reading and writing the tree of a compound file with libgsf.
#include "tree.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "orvane/os/text.h"

namespace orvane::storage {
namespace {

// Turns the bytes of a compound file into a tree of Nodes and back. read_tree checks the
// signature, takes names, class ids and stream bytes from libgsf through read_storage, then uses
// Directory to find the raw entries and fill in state bits and times. write_tree has libgsf build
// the whole file in memory through write_storage and patches those same fields into the finished
// bytes last, since the entries can be located only then. walk pairs entries with nodes by name,
// so the node tree must be complete before it runs.
constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Both read_tree and write_tree call this before touching libgsf; call_once lets them do so from
// several threads.
void init_gsf() {
  static std::once_flag once;
  std::call_once(once, [] {
    gsf_init();
    // libgsf logs what it finds wrong in a damaged file; the caller hears of
    // it as STG_E_DOCFILECORRUPT instead.
    for (const char* domain : {"libgsf", "libgsf:msole"})
      g_log_set_handler(domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
  });
}

// Owns one GObject reference.
template <typename T>
struct GRef {
  T* p = nullptr;
  // Takes over the reference that a libgsf constructor or child call returns and adds none, so the
  // destructor's one unref balances it.
  explicit GRef(T* q = nullptr) : p(q) {}
  GRef(const GRef&) = delete;
  GRef& operator=(const GRef&) = delete;
  ~GRef() {
    if (p) g_object_unref(p);
  }
};

// Class ids are stored as the GUID's little-endian wire form.
void clsid_from_bytes(const guint8* b, CLSID& out) {
  // Put together by shifts, so the host's byte order does not matter: 8E E6 E5 2F gives Data1
  // 0x2FE5E68E. Data4 is a plain byte array and is copied as it lies.
  out.Data1 = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
              static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  out.Data2 = static_cast<std::uint16_t>(b[4] | b[5] << 8);
  out.Data3 = static_cast<std::uint16_t>(b[6] | b[7] << 8);
  std::memcpy(out.Data4, b + 8, 8);
}

void clsid_to_bytes(const CLSID& c, guint8* b) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<guint8>(c.Data1 >> (8 * i));
  b[4] = static_cast<guint8>(c.Data2), b[5] = static_cast<guint8>(c.Data2 >> 8);
  b[6] = static_cast<guint8>(c.Data3), b[7] = static_cast<guint8>(c.Data3 >> 8);
  std::memcpy(b + 8, c.Data4, 8);
}

HRESULT read_storage(GsfInfile* in, Node& into, int depth) {
  // The format nests storages in a tree of directory entries; a corrupt
  // file could make libgsf's view of it deep, so the walk is bounded.
  if (depth > 256) return STG_E_DOCFILECORRUPT;
  guint8 id[16];
  if (GSF_IS_INFILE_MSOLE(in) && gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(in), id))
    clsid_from_bytes(id, into.clsid);
  const int count = gsf_infile_num_children(in);
  for (int i = 0; i < count; ++i) {
    const char* name = gsf_infile_name_by_index(in, i);
    GRef<GsfInput> child(gsf_infile_child_by_index(in, i));
    if (!name || !child.p) return STG_E_DOCFILECORRUPT;
    auto node = std::make_shared<Node>();
    node->name = os::to_u16(name);
    // A stream's child object can be a GsfInfile too; its child count of -1 tells it apart, while
    // an empty storage gives 0 and stays a storage.
    const bool is_dir = GSF_IS_INFILE(child.p) && gsf_infile_num_children(GSF_INFILE(child.p)) >= 0;
    if (is_dir) {
      node->is_storage = true;
      HRESULT hr = read_storage(GSF_INFILE(child.p), *node, depth + 1);
      if (FAILED(hr)) return hr;
    } else {
      const gsf_off_t size = gsf_input_size(child.p);
      // Tested before the cast and the resize, so a negative size cannot turn into a huge
      // allocation.
      if (size < 0 || static_cast<std::uint64_t>(size) > 0xFFFFFFFFull) return STG_E_DOCFILECORRUPT;
      node->data.resize(static_cast<std::size_t>(size));
      if (size > 0 && !gsf_input_read(child.p, static_cast<size_t>(size), node->data.data()))
        return STG_E_DOCFILECORRUPT;
    }
    into.children.push_back(std::move(node));
  }
  return S_OK;
}

// Writes what lies below node but not node's own class id: the caller sets that first, as
// write_tree does for the root and the recursion for each storage.
bool write_storage(GsfOutfile* out, const Node& node) {
  for (const NodePtr& child : node.children) {
    const std::string name = os::to_utf8(child->name);
    GRef<GsfOutput> c(gsf_outfile_new_child(out, name.c_str(), child->is_storage));
    if (!c.p) return false;
    bool ok = true;
    if (child->is_storage) {
      guint8 id[16];
      clsid_to_bytes(child->clsid, id);
      ok = gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(c.p), id) && write_storage(GSF_OUTFILE(c.p), *child);
    } else if (!child->data.empty()) {
      ok = gsf_output_write(c.p, child->data.size(), child->data.data());
    }
    // The close stands first in the expression so that it runs even after a failed write. A
    // storage is closed only after the recursion has closed its children.
    ok = gsf_output_close(c.p) && ok;
    if (!ok) return false;
  }
  return true;
}

// ---------------------------------------------------------------- directory entries

// The directory of a compound file as its bytes hold it: where each entry
// lies, and the entries' tree (children as red-black trees of siblings).
class Directory {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  static constexpr std::size_t kEntry = 128;

  // Each early return leaves ok_ false, which tells callers not to use the directory. The size
  // test covers the header reads below, the last of which, 0x4C + 4 * 108, ends at byte 512.
  explicit Directory(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {
    if (bytes.size() < 512) return;
    const unsigned shift = u16(0x1E);
    if (shift != 9 && shift != 12) return;
    sector_ = std::size_t{1} << shift;
    // The FAT's sectors: 109 in the header, then the DIFAT chain.
    std::vector<std::uint32_t> fat_sectors;
    for (std::size_t i = 0; i < 109; ++i) fat_sectors.push_back(u32(0x4C + 4 * i));
    std::uint32_t difat = u32(0x44);
    // Values from 0xFFFFFFFA up are markers, not sector numbers. A chain cannot have more links
    // than the file has sectors, so the guard ends one that loops.
    for (std::size_t guard = 0; difat < 0xFFFFFFFA && guard < bytes.size() / sector_; ++guard) {
      const std::size_t at = offset(difat);
      if (at + sector_ > bytes.size()) return;
      // The last four bytes hold the next DIFAT sector's number, so a 512-byte sector yields 127
      // entries.
      for (std::size_t i = 0; i + 4 < sector_; i += 4) fat_sectors.push_back(u32(at + i));
      difat = u32(at + sector_ - 4);
    }
    for (std::uint32_t s : fat_sectors) {
      if (s >= 0xFFFFFFFA) continue;
      const std::size_t at = offset(s);
      if (at + sector_ > bytes.size()) return;
      for (std::size_t i = 0; i < sector_; i += 4) fat_.push_back(u32(at + i));
    }
    std::uint32_t next = u32(0x30);
    // Follows the directory's chain, where fat_[n] is the sector after n. The guard stops a loop,
    // and a sector beyond the FAT ends the chain.
    for (std::size_t guard = 0; next < 0xFFFFFFFA && guard <= fat_.size(); ++guard) {
      if (offset(next) + sector_ > bytes.size()) return;
      chain_.push_back(next);
      next = next < fat_.size() ? fat_[next] : kNone;
    }
    ok_ = !chain_.empty();
  }

  bool ok() const { return ok_; }
  std::size_t count() const { return chain_.size() * (sector_ / kEntry); }
  // The byte offset of entry i.
  std::size_t at(std::uint32_t i) const {
    // i must be below count(). A 512-byte sector holds four entries, so entry 5 lies 128 bytes
    // into sector chain_[1].
    const std::size_t per = sector_ / kEntry;
    return offset(chain_[i / per]) + (i % per) * kEntry;
  }
  std::uint32_t child(std::uint32_t i) const { return u32(at(i) + 0x4C); }
  std::u16string name(std::uint32_t i) const {
    const std::size_t e = at(i);
    // The stored length is in bytes and counts the terminating zero: PNCLASS has 16, so 8 units,
    // of which the loop keeps 7. The cap of 32 keeps a bad length inside the name field.
    const std::size_t units = std::min<std::size_t>(u16(e + 0x40) / 2, 32);
    std::u16string out;
    for (std::size_t k = 0; k + 1 < units; ++k) out.push_back(static_cast<char16_t>(u16(e + 2 * k)));
    return out;
  }
  // The children of entry i, each once, whatever the sibling links say.
  std::vector<std::uint32_t> children(std::uint32_t i) const {
    std::vector<std::uint32_t> out, pending{child(i)};
    std::vector<bool> seen(count());
    while (!pending.empty()) {
      const std::uint32_t k = pending.back();
      pending.pop_back();
      // Drops kNone and links past the directory, and ends cycles in the sibling links.
      if (k >= count() || seen[k]) continue;
      seen[k] = true;
      out.push_back(k);
      pending.push_back(u32(at(k) + 0x44));
      pending.push_back(u32(at(k) + 0x48));
    }
    return out;
  }
  std::uint32_t u32(std::size_t at) const {
    return static_cast<std::uint32_t>(bytes_[at]) | static_cast<std::uint32_t>(bytes_[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes_[at + 2]) << 16 | static_cast<std::uint32_t>(bytes_[at + 3]) << 24;
  }
  std::uint64_t u64(std::size_t at) const { return u32(at) | static_cast<std::uint64_t>(u32(at + 4)) << 32; }

 private:
  unsigned u16(std::size_t at) const { return bytes_[at] | bytes_[at + 1] << 8; }
  // The header takes up one whole sector, so sector 0 starts at sector_, not at 0.
  std::size_t offset(std::uint32_t sector) const { return (static_cast<std::size_t>(sector) + 1) * sector_; }

  // A reference, not a copy: the vector must outlive the Directory and keep its size, though
  // write_entry_fields changes bytes in place behind it.
  const std::vector<std::uint8_t>& bytes_;
  std::size_t sector_ = 512;
  std::vector<std::uint32_t> fat_, chain_;
  bool ok_ = false;
};

// Walks the directory's entries beside the tree's nodes of the same names.
template <typename N, typename Visit>
void walk(const Directory& dir, std::uint32_t entry, N& node, Visit& visit, int depth) {
  // Visited before the checks, so streams get their fields too. N is Node when reading and const
  // Node when writing.
  visit(entry, node);
  if (depth > 256 || !node.is_storage) return;
  for (std::uint32_t k : dir.children(entry))
    if (NodePtr child = find_child(node, dir.name(k))) walk(dir, k, *child, visit, depth + 1);
}

void read_entry_fields(const std::vector<std::uint8_t>& bytes, Node& root) {
  const Directory dir(bytes);
  // An unreadable directory is no error here: the nodes keep zero state bits and times.
  if (!dir.ok()) return;
  auto visit = [&](std::uint32_t entry, Node& node) {
    const std::size_t e = dir.at(entry);
    node.state_bits = dir.u32(e + 0x60);
    node.created = dir.u64(e + 0x64);
    node.modified = dir.u64(e + 0x6C);
  };
  walk(dir, 0, root, visit, 0);
}

void write_entry_fields(std::vector<std::uint8_t>& bytes, const Node& root) {
  const Directory dir(bytes);
  if (!dir.ok()) return;
  // Writes the low n bytes of v, lowest first: 0x30 over four bytes becomes 30 00 00 00.
  auto put = [&](std::size_t at, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  auto visit = [&](std::uint32_t entry, const Node& node) {
    const std::size_t e = dir.at(entry);
    put(e + 0x60, node.state_bits, 4);
    put(e + 0x64, node.created, 8);
    put(e + 0x6C, node.modified, 8);
  };
  walk(dir, 0, root, visit, 0);
}

}  // namespace

// Makes new nodes all the way down, so a change to the copy does not reach the original;
// open_count and alive keep their defaults.
NodePtr clone_tree(const Node& node) {
  auto copy = std::make_shared<Node>();
  copy->name = node.name;
  copy->is_storage = node.is_storage;
  copy->clsid = node.clsid;
  copy->data = node.data;
  copy->state_bits = node.state_bits;
  copy->created = node.created;
  copy->modified = node.modified;
  copy->children.reserve(node.children.size());
  for (const NodePtr& c : node.children) copy->children.push_back(clone_tree(*c));
  return copy;
}

// Flags the nodes without freeing or unlinking them: whoever still holds a NodePtr has a valid
// node and can see from alive that it was dropped.
void kill_tree(Node& node) {
  node.alive = false;
  for (const NodePtr& c : node.children) kill_tree(*c);
}

namespace {
// The format compares names by their upper-case form.
char16_t fold(char16_t c) {
  // Covers a-z and Latin-1 letters, so 0xE9 folds to 0xC9; 0xF7 is the division sign and has no
  // upper case. Other units compare as they are.
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  return c;
}
bool same_name(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}
}  // namespace

NodePtr find_child(const Node& storage, std::u16string_view name) {
  for (const NodePtr& c : storage.children)
    if (same_name(c->name, name)) return c;
  return nullptr;
}

HRESULT check_element_name(std::u16string_view name) {
  if (name.empty() || name.size() > STG_MAX_NAME_LENGTH) return STG_E_INVALIDNAME;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (c == u'/' || c == u'\\' || c == u':' || c == u'!') return STG_E_INVALIDNAME;
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A high surrogate needs a low one right after it. The ++i then steps over that low half,
      // which the next branch would otherwise refuse as unpaired.
      if (i + 1 == name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF) return STG_E_INVALIDNAME;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return STG_E_INVALIDNAME;
    }
  }
  return S_OK;
}

bool has_signature(const std::uint8_t* bytes, std::size_t size) {
  return size >= sizeof kSignature && std::memcmp(bytes, kSignature, sizeof kSignature) == 0;
}

HRESULT read_tree(const std::vector<std::uint8_t>& bytes, NodePtr& root) {
  root = nullptr;
  // Checked before libgsf sees the data, so a file of another kind, an empty one included, gets a
  // different code from a damaged compound file.
  if (!has_signature(bytes.data(), bytes.size())) return STG_E_FILEALREADYEXISTS;
  init_gsf();
  // FALSE leaves the buffer with the caller: libgsf reads from it and does not free it, so bytes
  // must last until both GRefs are gone.
  GRef<GsfInput> input(gsf_input_memory_new(bytes.data(), static_cast<gsf_off_t>(bytes.size()), FALSE));
  if (!input.p) return STG_E_INSUFFICIENTMEMORY;
  GError* error = nullptr;
  GRef<GsfInfile> file(gsf_infile_msole_new(input.p, &error));
  if (error) g_error_free(error);
  if (!file.p) return STG_E_DOCFILECORRUPT;
  auto result = std::make_shared<Node>();
  result->is_storage = true;
  HRESULT hr;
  try {
    hr = read_storage(file.p, *result, 0);
  } catch (const std::bad_alloc&) {
    // A damaged size field can ask for far more than the file holds.
    hr = STG_E_DOCFILECORRUPT;
  }
  if (FAILED(hr)) return hr;
  read_entry_fields(bytes, *result);
  // Set only here, so each failure above leaves root null.
  root = std::move(result);
  return S_OK;
}

HRESULT write_tree(const Node& root, std::vector<std::uint8_t>& bytes) {
  init_gsf();
  GRef<GsfOutput> sink(gsf_output_memory_new());
  if (!sink.p) return STG_E_INSUFFICIENTMEMORY;
  {
    // The inner scope closes and releases the outfile before the sink's bytes are taken; the close
    // is what completes the file.
    GRef<GsfOutfile> file(gsf_outfile_msole_new(sink.p));
    if (!file.p) return STG_E_INSUFFICIENTMEMORY;
    guint8 id[16];
    clsid_to_bytes(root.clsid, id);
    bool ok = gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(file.p), id) && write_storage(file.p, root);
    ok = gsf_output_close(GSF_OUTPUT(file.p)) && ok;
    if (!ok) return STG_E_CANTSAVE;
  }
  const gsf_off_t size = gsf_output_size(sink.p);
  const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.p));
  if (size <= 0 || !data) return STG_E_CANTSAVE;
  try {
    bytes.assign(data, data + size);
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  write_entry_fields(bytes, root);
  return S_OK;
}

}  // namespace orvane::storage
