// The in-memory tree of a compound file, and its reading from and writing
// to the document-file format through libgsf.
//
// libgsf reads a compound file at random but writes one only front to back
// in a single pass, so the library holds the whole tree in memory: reading
// it loads every stream's bytes (which also proves the file whole), and
// writing it produces the complete new file. libgsf neither reads nor writes
// the directory entries' state bits and times, so those are read from the
// file's directory here and written into the new file's directory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/storage/storage.h"

namespace orvane::storage {

struct Node {
  std::u16string name;
  bool is_storage = false;
  CLSID clsid = CLSID_NULL;                      // storages only
  std::vector<std::uint8_t> data;                // streams only
  std::vector<std::shared_ptr<Node>> children;   // storages only, in file order
  std::uint32_t state_bits = 0;                  // the directory entry's, as read or set
  std::uint64_t created = 0, modified = 0;       // FILETIME values of the directory entry
  int open_count = 0;                            // objects open on this element
  bool alive = true;                             // false once destroyed, replaced or reverted
};

using NodePtr = std::shared_ptr<Node>;

// A deep copy, with no open objects and alive.
NodePtr clone_tree(const Node& node);
// Marks the node and everything below it as no longer part of the tree.
void kill_tree(Node& node);

// The child of that name without regard to case, or null.
NodePtr find_child(const Node& storage, std::u16string_view name);

// S_OK, or STG_E_INVALIDNAME for a name the format cannot hold: empty,
// longer than STG_MAX_NAME_LENGTH units, with '/', '\', ':' or '!', or with
// an unpaired surrogate.
HRESULT check_element_name(std::u16string_view name);

// True when the bytes start with the document-file signature.
bool has_signature(const std::uint8_t* bytes, std::size_t size);

// Reads a whole compound file from its bytes into a new root. A file
// without the signature is STG_E_FILEALREADYEXISTS; one libgsf cannot read,
// or whose streams cannot be read to their end, STG_E_DOCFILECORRUPT.
HRESULT read_tree(const std::vector<std::uint8_t>& bytes, NodePtr& root);

// The complete compound file of the tree; STG_E_INSUFFICIENTMEMORY or
// STG_E_CANTSAVE when libgsf fails.
HRESULT write_tree(const Node& root, std::vector<std::uint8_t>& bytes);

}  // namespace orvane::storage
