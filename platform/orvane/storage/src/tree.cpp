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

#include <cstring>
#include <mutex>
#include <new>

#include "orvane/os/text.h"

namespace orvane::storage {
namespace {

constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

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
  explicit GRef(T* q = nullptr) : p(q) {}
  GRef(const GRef&) = delete;
  GRef& operator=(const GRef&) = delete;
  ~GRef() {
    if (p) g_object_unref(p);
  }
};

// Class ids are stored as the GUID's little-endian wire form.
void clsid_from_bytes(const guint8* b, CLSID& out) {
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
    const bool is_dir = GSF_IS_INFILE(child.p) && gsf_infile_num_children(GSF_INFILE(child.p)) >= 0;
    if (is_dir) {
      node->is_storage = true;
      HRESULT hr = read_storage(GSF_INFILE(child.p), *node, depth + 1);
      if (FAILED(hr)) return hr;
    } else {
      const gsf_off_t size = gsf_input_size(child.p);
      if (size < 0 || static_cast<std::uint64_t>(size) > 0xFFFFFFFFull) return STG_E_DOCFILECORRUPT;
      node->data.resize(static_cast<std::size_t>(size));
      if (size > 0 && !gsf_input_read(child.p, static_cast<size_t>(size), node->data.data()))
        return STG_E_DOCFILECORRUPT;
    }
    into.children.push_back(std::move(node));
  }
  return S_OK;
}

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
    ok = gsf_output_close(c.p) && ok;
    if (!ok) return false;
  }
  return true;
}

}  // namespace

NodePtr clone_tree(const Node& node) {
  auto copy = std::make_shared<Node>();
  copy->name = node.name;
  copy->is_storage = node.is_storage;
  copy->clsid = node.clsid;
  copy->data = node.data;
  copy->children.reserve(node.children.size());
  for (const NodePtr& c : node.children) copy->children.push_back(clone_tree(*c));
  return copy;
}

void kill_tree(Node& node) {
  node.alive = false;
  for (const NodePtr& c : node.children) kill_tree(*c);
}

namespace {
// The format compares names by their upper-case form.
char16_t fold(char16_t c) {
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
  if (!has_signature(bytes.data(), bytes.size())) return STG_E_FILEALREADYEXISTS;
  init_gsf();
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
  root = std::move(result);
  return S_OK;
}

HRESULT write_tree(const Node& root, std::vector<std::uint8_t>& bytes) {
  init_gsf();
  GRef<GsfOutput> sink(gsf_output_memory_new());
  if (!sink.p) return STG_E_INSUFFICIENTMEMORY;
  {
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
  return S_OK;
}

}  // namespace orvane::storage
