// Compound files: the storage, stream and enumerator objects over the
// in-memory tree, and StgOpenStorage / StgCreateDocfile.
//
// NOTES ON THE DESIGN
//
// One `Document` per opened file holds the tree, the locked file, the mode
// and one mutex; every storage, stream and enumerator of that file keeps the
// document alive, so the file stays locked while any of them lives.
//
// (1) The tree is the file's content as this opener sees it. Streams write
//     into their node's bytes; storages add, remove and rename nodes.
// (2) A transacted document also keeps `committed`, a copy of the tree as it
//     is in the file. Root Revert replaces the tree by a copy of it; every
//     object on the old tree answers STG_E_REVERTED from then on (their
//     nodes are no longer alive).
// (3) A root Commit writes the tree through the side file (file_lock.cpp);
//     only when that succeeded is `committed` updated and the document clean.
// (4) A direct document has no `committed`: its Revert undoes nothing, the
//     Commit of any of its storages and streams writes a dirty tree, and
//     when its last object goes a tree still dirty is written as by a Commit
//     (a failure there is logged: nobody is left to hear of it).
// (5) An element has at most one open object (open_count), as the format's
//     own implementation demands STGM_SHARE_EXCLUSIVE below the root; clones
//     of a stream share its node and count too.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

#include "file_lock.h"
#include "orvane/com/api.h"
#include "orvane/com/object.h"
#include "orvane/com/stream.h"
#include "orvane/os/paths.h"
#include "orvane/os/text.h"
#include "orvane/os/ui.h"
#include "tree.h"

namespace orvane::storage {
namespace {

using com::ComObject;
using com::ComPtr;

constexpr DWORD kAccessMask = 0x3;
constexpr DWORD kShareMask = 0x70;
constexpr ULONGLONG kMaxStreamSize = 0xFFFFFFFFull;

struct Document {
  std::recursive_mutex mutex;
  LockedFile file;
  std::u16string display_path;  // as the caller gave it, for Stat of the root
  DWORD mode = 0;
  bool writable = false;
  bool transacted = false;
  NodePtr root;
  NodePtr committed;  // transacted documents only
  bool dirty = false;

  HRESULT commit() {
    std::vector<std::uint8_t> bytes;
    HRESULT hr = write_tree(*root, bytes);
    if (FAILED(hr)) return hr;
    hr = file.replace(bytes);
    if (FAILED(hr)) return hr;
    if (transacted) committed = clone_tree(*root);
    dirty = false;
    return S_OK;
  }

  // Direct mode: every Commit writes what changed, and reports a failure.
  HRESULT commit_direct() {
    if (transacted || !dirty) return S_OK;
    if (!writable) return STG_E_ACCESSDENIED;
    return commit();
  }

  ~Document() {
    // Direct mode: what changed since the last Commit is written when the
    // last object goes, as where writes reach the file at once. Nobody hears
    // of a failure here, so it is logged; a caller that must know commits.
    if (!transacted && writable && dirty) {
      const HRESULT hr = commit();
      if (FAILED(hr)) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        os::output_debug_string(u"Compound file " + display_path + u": the changes since the last commit could not "
                                u"be written when the file was released (" + os::to_u16(code) + u")\n");
      }
    }
  }
};

using DocumentPtr = std::shared_ptr<Document>;

bool can_read(DWORD mode) { return (mode & kAccessMask) != STGM_WRITE; }
bool can_write(DWORD mode) { return (mode & kAccessMask) != STGM_READ; }

// Checks the bits that every mode shares.
HRESULT check_mode_bits(DWORD mode) {
  if ((mode & kAccessMask) == kAccessMask) return STG_E_INVALIDFLAG;
  const DWORD share = mode & kShareMask;
  if (share != 0 && share != STGM_SHARE_EXCLUSIVE && share != STGM_SHARE_DENY_WRITE &&
      share != STGM_SHARE_DENY_READ && share != STGM_SHARE_DENY_NONE)
    return STG_E_INVALIDFLAG;
  // Conversion of other files, temporary files and the simple and priority
  // modes are not offered by this runtime.
  if (mode & (STGM_CONVERT | STGM_DELETEONRELEASE | STGM_SIMPLE | STGM_PRIORITY)) return STG_E_INVALIDFLAG;
  return S_OK;
}

// Elements below the root are opened exclusively.
HRESULT check_element_mode(DWORD mode) {
  HRESULT hr = check_mode_bits(mode);
  if (FAILED(hr)) return hr;
  if ((mode & kShareMask) != STGM_SHARE_EXCLUSIVE) return STG_E_INVALIDFLAG;
  return S_OK;
}

HRESULT copy_name(std::u16string_view name, LPOLESTR* out) {
  *out = nullptr;
  auto* p = static_cast<OLECHAR*>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
  if (!p) return STG_E_INSUFFICIENTMEMORY;
  std::memcpy(p, name.data(), name.size() * sizeof(OLECHAR));
  p[name.size()] = 0;
  *out = p;
  return S_OK;
}

FILETIME to_filetime(std::uint64_t v) {
  FILETIME t{};
  t.dwLowDateTime = static_cast<DWORD>(v);
  t.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return t;
}
std::uint64_t from_filetime(const FILETIME& t) {
  return static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

HRESULT fill_stat(const Node& node, std::u16string_view name, DWORD mode, DWORD flag, STATSTG* stat) {
  std::memset(stat, 0, sizeof *stat);
  stat->type = node.is_storage ? STGTY_STORAGE : STGTY_STREAM;
  stat->cbSize.QuadPart = node.is_storage ? 0 : node.data.size();
  stat->grfMode = mode;
  stat->clsid = node.is_storage ? node.clsid : CLSID_NULL;
  stat->grfStateBits = node.state_bits;
  stat->ctime = to_filetime(node.created);
  stat->mtime = to_filetime(node.modified);
  if (flag & STATFLAG_NONAME) return S_OK;
  return copy_name(name, &stat->pwcsName);
}

std::u16string_view name_view(const OLECHAR* name) { return std::u16string_view(name); }

// ---------------------------------------------------------------- stream

class Stream final : public ComObject<Stream, IStream> {
 public:
  Stream(DocumentPtr doc, NodePtr node, DWORD mode, ULONGLONG position = 0)
      : doc_(std::move(doc)), node_(std::move(node)), mode_(mode), position_(position) {
    ++node_->open_count;
  }

  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    if (!pv) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(doc_->mutex);
    if (!node_->alive) return STG_E_REVERTED;
    if (!can_read(mode_)) return STG_E_ACCESSDENIED;
    return com::buffer_read(node_->data, position_, pv, cb, pcbRead);
  }

  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    std::lock_guard lock(doc_->mutex);
    if (!node_->alive) return STG_E_REVERTED;
    if (!can_write(mode_)) return STG_E_ACCESSDENIED;
    if (cb == 0) return S_OK;
    if (!pv) return STG_E_INVALIDPOINTER;
    const HRESULT hr = com::buffer_write(node_->data, position_, pv, cb, pcbWritten, kMaxStreamSize);
    if (SUCCEEDED(hr)) doc_->dirty = true;
    return hr;
  }

  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newpos) override {
    std::lock_guard lock(doc_->mutex);
    if (!node_->alive) return STG_E_REVERTED;
    ULONGLONG target = 0;
    const HRESULT hr = com::seek_position(position_, node_->data.size(), move, origin, kMaxStreamSize, target);
    if (FAILED(hr)) return hr;
    position_ = target;
    if (newpos) newpos->QuadPart = position_;
    return S_OK;
  }

  HRESULT SetSize(ULARGE_INTEGER size) override {
    std::lock_guard lock(doc_->mutex);
    if (!node_->alive) return STG_E_REVERTED;
    if (!can_write(mode_)) return STG_E_ACCESSDENIED;
    if (size.QuadPart > kMaxStreamSize) return STG_E_MEDIUMFULL;
    if (size.QuadPart == node_->data.size()) return S_OK;
    try {
      node_->data.resize(size.QuadPart);
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
    doc_->dirty = true;
    return S_OK;
  }

  // No lock is held while the target writes: it may be a stream of the
  // same file.
  HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override {
    return com::copy_stream(this, target, cb, pcbRead, pcbWritten);
  }

  // A stream writes straight into its storage's tree; the root of a
  // transacted file commits it, while in direct mode this commit writes it.
  HRESULT Commit(DWORD) override {
    std::lock_guard lock(doc_->mutex);
    if (!node_->alive) return STG_E_REVERTED;
    return can_write(mode_) ? doc_->commit_direct() : S_OK;
  }
  HRESULT Revert() override {
    std::lock_guard lock(doc_->mutex);
    return node_->alive ? S_OK : STG_E_REVERTED;
  }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

  HRESULT Stat(STATSTG* stat, DWORD flag) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(doc_->mutex);
    if (!node_->alive) return STG_E_REVERTED;
    return fill_stat(*node_, node_->name, mode_, flag, stat);
  }

  HRESULT Clone(IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    std::lock_guard lock(doc_->mutex);
    if (!node_->alive) return STG_E_REVERTED;
    return com::create_object<Stream>(IID_IStream, reinterpret_cast<void**>(out), doc_, node_, mode_, position_);
  }

 private:
  ~Stream() override {
    std::lock_guard lock(doc_->mutex);
    --node_->open_count;
  }

  DocumentPtr doc_;
  NodePtr node_;
  DWORD mode_;
  ULONGLONG position_;
};

// ---------------------------------------------------------------- enumerator

class Enumerator final : public ComObject<Enumerator, IEnumSTATSTG> {
 public:
  struct Entry {
    std::u16string name;
    STATSTG stat;  // without the name
  };
  Enumerator(std::shared_ptr<const std::vector<Entry>> entries, std::size_t next = 0)
      : entries_(std::move(entries)), next_(next) {}

  HRESULT Next(ULONG celt, STATSTG* rgelt, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    if (!rgelt) return STG_E_INVALIDPOINTER;
    if (celt > 1 && !fetched) return STG_E_INVALIDPARAMETER;
    ULONG n = 0;
    for (; n < celt && next_ < entries_->size(); ++n, ++next_) {
      const Entry& e = (*entries_)[next_];
      rgelt[n] = e.stat;
      if (FAILED(copy_name(e.name, &rgelt[n].pwcsName))) {
        for (ULONG i = 0; i < n; ++i) CoTaskMemFree(rgelt[i].pwcsName);
        next_ -= n;
        return STG_E_INSUFFICIENTMEMORY;
      }
    }
    if (fetched) *fetched = n;
    return n == celt ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG celt) override {
    const std::size_t left = entries_->size() - next_;
    next_ += std::min<std::size_t>(celt, left);
    return celt <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    next_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumSTATSTG** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    return com::create_object<Enumerator>(IID_IEnumSTATSTG, reinterpret_cast<void**>(out), entries_, next_);
  }

 private:
  ~Enumerator() override = default;
  std::shared_ptr<const std::vector<Entry>> entries_;
  std::size_t next_;
};

// ---------------------------------------------------------------- storage

class Storage final : public ComObject<Storage, IStorage> {
 public:
  Storage(DocumentPtr doc, NodePtr node, DWORD mode, bool is_root)
      : doc_(std::move(doc)), node_(std::move(node)), mode_(mode), is_root_(is_root) {
    ++node_->open_count;
  }

  HRESULT CreateStream(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (!name) return STG_E_INVALIDPOINTER;
    HRESULT hr = check_element_mode(mode);
    if (FAILED(hr)) return hr;
    if (mode & STGM_TRANSACTED) return STG_E_INVALIDFUNCTION;  // streams are never transacted
    std::lock_guard lock(doc_->mutex);
    NodePtr node;
    hr = make_element(name_view(name), mode, /*storage=*/false, node);
    if (FAILED(hr)) return hr;
    return com::create_object<Stream>(IID_IStream, reinterpret_cast<void**>(out), doc_, node, mode);
  }

  HRESULT OpenStream(const OLECHAR* name, void* reserved1, DWORD mode, DWORD, IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (!name) return STG_E_INVALIDPOINTER;
    if (reserved1) return STG_E_INVALIDPARAMETER;
    HRESULT hr = check_element_mode(mode);
    if (FAILED(hr)) return hr;
    if (mode & (STGM_TRANSACTED | STGM_CREATE)) return STG_E_INVALIDFUNCTION;
    std::lock_guard lock(doc_->mutex);
    NodePtr node;
    hr = find_element(name_view(name), mode, /*storage=*/false, node);
    if (FAILED(hr)) return hr;
    return com::create_object<Stream>(IID_IStream, reinterpret_cast<void**>(out), doc_, node, mode);
  }

  HRESULT CreateStorage(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStorage** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (!name) return STG_E_INVALIDPOINTER;
    HRESULT hr = check_element_mode(mode);
    if (FAILED(hr)) return hr;
    std::lock_guard lock(doc_->mutex);
    NodePtr node;
    hr = make_element(name_view(name), mode, /*storage=*/true, node);
    if (FAILED(hr)) return hr;
    return com::create_object<Storage>(IID_IStorage, reinterpret_cast<void**>(out), doc_, node, mode, false);
  }

  HRESULT OpenStorage(const OLECHAR* name, IStorage* priority, DWORD mode, SNB exclude, DWORD,
                      IStorage** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (!name) return STG_E_INVALIDPOINTER;
    if (priority || exclude) return STG_E_INVALIDFUNCTION;
    HRESULT hr = check_element_mode(mode);
    if (FAILED(hr)) return hr;
    if (mode & STGM_CREATE) return STG_E_INVALIDFLAG;
    std::lock_guard lock(doc_->mutex);
    NodePtr node;
    hr = find_element(name_view(name), mode, /*storage=*/true, node);
    if (FAILED(hr)) return hr;
    return com::create_object<Storage>(IID_IStorage, reinterpret_cast<void**>(out), doc_, node, mode, false);
  }

  HRESULT CopyTo(DWORD ciid_exclude, const IID* iid_exclude, SNB name_exclude, IStorage* dest) override {
    if (!dest) return STG_E_INVALIDPOINTER;
    if (ciid_exclude && !iid_exclude) return STG_E_INVALIDPOINTER;
    bool skip_streams = false, skip_storages = false;
    for (DWORD i = 0; i < ciid_exclude; ++i) {
      skip_streams = skip_streams || iid_exclude[i] == IID_IStream;
      skip_storages = skip_storages || iid_exclude[i] == IID_IStorage;
    }
    // A copy of this storage's subtree, so no lock of ours is held while the
    // destination (which may belong to the same file) is written.
    NodePtr copy;
    {
      std::lock_guard lock(doc_->mutex);
      if (!node_->alive) return STG_E_REVERTED;
      if (!can_read(mode_)) return STG_E_ACCESSDENIED;
      copy = clone_tree(*node_);
    }
    if (name_exclude) {
      auto& kids = copy->children;
      for (OLECHAR** n = name_exclude; *n; ++n)
        std::erase_if(kids, [&](const NodePtr& c) { return c == find_child(*copy, name_view(*n)); });
    }
    return copy_into(*copy, dest, skip_streams, skip_storages);
  }

  HRESULT MoveElementTo(const OLECHAR*, IStorage*, const OLECHAR*, DWORD) override {
    return STG_E_UNIMPLEMENTEDFUNCTION;
  }

  HRESULT Commit(DWORD) override {
    std::lock_guard lock(doc_->mutex);
    if (!node_->alive) return STG_E_REVERTED;
    // In direct mode any storage's commit writes the file; storages below
    // the root of a transacted file work in the root's tree.
    if (!doc_->transacted) return can_write(mode_) ? doc_->commit_direct() : S_OK;
    if (!is_root_ || !doc_->dirty) return S_OK;
    if (!doc_->writable) return STG_E_ACCESSDENIED;
    return doc_->commit();
  }

  HRESULT Revert() override {
    std::lock_guard lock(doc_->mutex);
    if (!node_->alive) return STG_E_REVERTED;
    if (!is_root_ || !doc_->transacted) return S_OK;
    // Everything open below the root goes with the old tree; the root itself
    // stays usable.
    for (const NodePtr& c : node_->children) kill_tree(*c);
    NodePtr fresh = clone_tree(*doc_->committed);
    node_->children = std::move(fresh->children);
    node_->clsid = fresh->clsid;
    node_->state_bits = fresh->state_bits;
    node_->created = fresh->created;
    node_->modified = fresh->modified;
    doc_->dirty = false;
    return S_OK;
  }

  HRESULT EnumElements(DWORD, void* reserved2, DWORD, IEnumSTATSTG** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (reserved2) return STG_E_INVALIDPARAMETER;
    std::shared_ptr<std::vector<Enumerator::Entry>> entries;
    {
      std::lock_guard lock(doc_->mutex);
      if (!node_->alive) return STG_E_REVERTED;
      try {
        entries = std::make_shared<std::vector<Enumerator::Entry>>();
        for (const NodePtr& c : node_->children) {
          Enumerator::Entry e{c->name, {}};
          fill_stat(*c, {}, 0, STATFLAG_NONAME, &e.stat);
          entries->push_back(std::move(e));
        }
      } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
      }
    }
    return com::create_object<Enumerator>(IID_IEnumSTATSTG, reinterpret_cast<void**>(out),
                                          std::shared_ptr<const std::vector<Enumerator::Entry>>(entries));
  }

  HRESULT DestroyElement(const OLECHAR* name) override {
    if (!name) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(doc_->mutex);
    NodePtr node;
    HRESULT hr = find_for_change(name_view(name), node);
    if (FAILED(hr)) return hr;
    std::erase(node_->children, node);
    kill_tree(*node);
    doc_->dirty = true;
    return S_OK;
  }

  HRESULT RenameElement(const OLECHAR* old_name, const OLECHAR* new_name) override {
    if (!old_name || !new_name) return STG_E_INVALIDPOINTER;
    HRESULT hr = check_element_name(name_view(new_name));
    if (FAILED(hr)) return hr;
    std::lock_guard lock(doc_->mutex);
    NodePtr node;
    hr = find_for_change(name_view(old_name), node);
    if (FAILED(hr)) return hr;
    NodePtr other = find_child(*node_, name_view(new_name));
    if (other && other != node) return STG_E_FILEALREADYEXISTS;
    node->name = new_name;
    doc_->dirty = true;
    return S_OK;
  }

  // Times and state bits of the directory entries are kept as read and
  // written with the file; the format has no access time.
  HRESULT SetElementTimes(const OLECHAR* name, const FILETIME* created, const FILETIME*,
                          const FILETIME* modified) override {
    std::lock_guard lock(doc_->mutex);
    if (!node_->alive) return STG_E_REVERTED;
    if (!can_write(mode_)) return STG_E_ACCESSDENIED;
    NodePtr node = node_;
    if (name) {
      HRESULT hr = check_element_name(name_view(name));
      if (FAILED(hr)) return hr;
      node = find_child(*node_, name_view(name));
      if (!node) return STG_E_FILENOTFOUND;
    }
    if (created) node->created = from_filetime(*created);
    if (modified) node->modified = from_filetime(*modified);
    if (created || modified) doc_->dirty = true;
    return S_OK;
  }
  HRESULT SetStateBits(DWORD bits, DWORD mask) override {
    std::lock_guard lock(doc_->mutex);
    if (!node_->alive) return STG_E_REVERTED;
    if (!can_write(mode_)) return STG_E_ACCESSDENIED;
    const std::uint32_t next = (node_->state_bits & ~mask) | (bits & mask);
    if (next != node_->state_bits) node_->state_bits = next, doc_->dirty = true;
    return S_OK;
  }

  HRESULT SetClass(REFCLSID clsid) override {
    std::lock_guard lock(doc_->mutex);
    if (!node_->alive) return STG_E_REVERTED;
    if (!can_write(mode_)) return STG_E_ACCESSDENIED;
    if (node_->clsid != clsid) node_->clsid = clsid, doc_->dirty = true;
    return S_OK;
  }

  HRESULT Stat(STATSTG* stat, DWORD flag) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(doc_->mutex);
    if (!node_->alive) return STG_E_REVERTED;
    return fill_stat(*node_, is_root_ ? std::u16string_view(doc_->display_path) : node_->name, mode_, flag, stat);
  }

 private:
  ~Storage() override {
    std::lock_guard lock(doc_->mutex);
    --node_->open_count;
  }

  // REQUIRES: the document's mutex.
  HRESULT make_element(std::u16string_view name, DWORD mode, bool storage, NodePtr& out) {
    if (!node_->alive) return STG_E_REVERTED;
    HRESULT hr = check_element_name(name);
    if (FAILED(hr)) return hr;
    if (!can_write(mode_) || !can_write(mode)) return STG_E_ACCESSDENIED;
    NodePtr existing = find_child(*node_, name);
    if (existing) {
      if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
      if (existing->open_count > 0) return STG_E_ACCESSDENIED;
    }
    try {
      out = std::make_shared<Node>();
      out->name = name;
      out->is_storage = storage;
      if (existing) {
        *std::find(node_->children.begin(), node_->children.end(), existing) = out;
        kill_tree(*existing);
      } else {
        node_->children.push_back(out);
      }
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
    doc_->dirty = true;
    return S_OK;
  }

  // REQUIRES: the document's mutex.
  HRESULT find_element(std::u16string_view name, DWORD mode, bool storage, NodePtr& out) {
    if (!node_->alive) return STG_E_REVERTED;
    HRESULT hr = check_element_name(name);
    if (FAILED(hr)) return hr;
    if (can_write(mode) && !can_write(mode_)) return STG_E_ACCESSDENIED;
    NodePtr node = find_child(*node_, name);
    if (!node || node->is_storage != storage) return STG_E_FILENOTFOUND;
    if (node->open_count > 0) return STG_E_ACCESSDENIED;
    out = std::move(node);
    return S_OK;
  }

  // REQUIRES: the document's mutex.
  HRESULT find_for_change(std::u16string_view name, NodePtr& out) {
    if (!node_->alive) return STG_E_REVERTED;
    HRESULT hr = check_element_name(name);
    if (FAILED(hr)) return hr;
    if (!can_write(mode_)) return STG_E_ACCESSDENIED;
    NodePtr node = find_child(*node_, name);
    if (!node) return STG_E_FILENOTFOUND;
    if (node->open_count > 0) return STG_E_ACCESSDENIED;
    out = std::move(node);
    return S_OK;
  }

  static HRESULT copy_into(const Node& from, IStorage* dest, bool skip_streams, bool skip_storages) {
    HRESULT hr = dest->SetClass(from.clsid);
    if (FAILED(hr)) return hr;
    constexpr DWORD kMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    for (const NodePtr& c : from.children) {
      if (c->is_storage) {
        if (skip_storages) continue;
        // Storages of the same name are merged into, as the format's own
        // implementation does; streams are replaced.
        ComPtr<IStorage> sub;
        hr = dest->OpenStorage(c->name.c_str(), nullptr, kMode, nullptr, 0, sub.put());
        if (hr == STG_E_FILENOTFOUND) hr = dest->CreateStorage(c->name.c_str(), kMode, 0, 0, sub.put());
        if (SUCCEEDED(hr)) hr = copy_into(*c, sub.get(), skip_streams, skip_storages);
      } else {
        if (skip_streams) continue;
        ComPtr<IStream> s;
        hr = dest->CreateStream(c->name.c_str(), kMode | STGM_CREATE, 0, 0, s.put());
        std::size_t done = 0;
        while (SUCCEEDED(hr) && done < c->data.size()) {
          const ULONG n = static_cast<ULONG>(std::min<std::size_t>(c->data.size() - done, 1u << 20));
          hr = s->Write(c->data.data() + done, n, nullptr);
          done += n;
        }
      }
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  DocumentPtr doc_;
  NodePtr node_;
  DWORD mode_;
  bool is_root_;
};

// ---------------------------------------------------------------- opening

HRESULT check_root_mode(DWORD mode) {
  HRESULT hr = check_mode_bits(mode);
  if (FAILED(hr)) return hr;
  // Direct mode asks the same of sharing as the format's own implementation:
  // a writer excludes everyone, a reader at least other writers.
  if (!(mode & STGM_TRANSACTED)) {
    const DWORD share = mode & kShareMask;
    if (can_write(mode) && share != STGM_SHARE_EXCLUSIVE) return STG_E_INVALIDFLAG;
    if (!can_write(mode) && share != STGM_SHARE_EXCLUSIVE && share != STGM_SHARE_DENY_WRITE) return STG_E_INVALIDFLAG;
  }
  return S_OK;
}

ShareMode share_mode(DWORD mode) {
  ShareMode m;
  m.read = can_read(mode);
  m.write = can_write(mode);
  const DWORD share = mode & kShareMask;
  m.deny_read = share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_READ;
  m.deny_write = share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_WRITE;
  return m;
}

HRESULT new_document(const OLECHAR* name, DWORD mode, DocumentPtr& doc) {
  try {
    doc = std::make_shared<Document>();
    doc->display_path = name;
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  doc->mode = mode;
  doc->writable = can_write(mode);
  doc->transacted = (mode & STGM_TRANSACTED) != 0;
  return S_OK;
}

HRESULT hand_out(const DocumentPtr& doc, IStorage** out) {
  return com::create_object<Storage>(IID_IStorage, reinterpret_cast<void**>(out), doc, doc->root, doc->mode, true);
}

}  // namespace
}  // namespace orvane::storage

using namespace orvane::storage;

HRESULT StgOpenStorage(const OLECHAR* name, IStorage* priority, DWORD mode, SNB exclude, DWORD, IStorage** out) {
  if (!out) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  if (!name) return STG_E_INVALIDNAME;
  if (!*name) return STG_E_INVALIDNAME;
  if (priority || exclude) return STG_E_INVALIDFUNCTION;
  HRESULT hr = check_root_mode(mode);
  if (FAILED(hr)) return hr;
  if (mode & STGM_CREATE) return STG_E_INVALIDFLAG;
  DocumentPtr doc;
  hr = new_document(name, mode, doc);
  if (FAILED(hr)) return hr;
  hr = doc->file.open(orvane::os::native_path(orvane::os::to_utf8(name)), share_mode(mode));
  if (FAILED(hr)) return hr;
  std::vector<std::uint8_t> bytes;
  hr = doc->file.read_all(bytes);
  if (FAILED(hr)) return hr;
  hr = read_tree(bytes, doc->root);
  if (FAILED(hr)) return hr;
  if (doc->transacted) doc->committed = clone_tree(*doc->root);
  return hand_out(doc, out);
}

HRESULT StgCreateDocfile(const OLECHAR* name, DWORD mode, DWORD, IStorage** out) {
  if (!out) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  if (!name || !*name) return STG_E_INVALIDNAME;
  HRESULT hr = check_root_mode(mode);
  if (FAILED(hr)) return hr;
  if (!can_write(mode)) return STG_E_INVALIDFLAG;
  DocumentPtr doc;
  hr = new_document(name, mode, doc);
  if (FAILED(hr)) return hr;
  const std::string path = orvane::os::native_path(orvane::os::to_utf8(name));
  if (!(mode & STGM_CREATE)) {
    if (orvane::os::file_exists(path)) return STG_E_FILEALREADYEXISTS;
    hr = doc->file.prepare_new(path, share_mode(mode));
  } else {
    // An existing file is locked as any opener would lock it before it is
    // replaced, so a file another opener holds is left alone.
    hr = doc->file.open(path, share_mode(mode));
    if (hr == STG_E_FILENOTFOUND) hr = doc->file.prepare_new(path, share_mode(mode));
  }
  if (FAILED(hr)) return hr;
  try {
    doc->root = std::make_shared<Node>();
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  doc->root->is_storage = true;
  hr = doc->commit();
  if (FAILED(hr)) return hr;
  return hand_out(doc, out);
}
