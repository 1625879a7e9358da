// The open file of a compound file: its descriptor, the sharing locks held
// on it, and the commit that replaces it through a side file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orvane/storage/storage.h"

namespace orvane::storage {

// What one opener holds: its access and what it denies others, as the
// STGM_ bits give them.
struct ShareMode {
  bool read = false;
  bool write = false;
  bool deny_read = false;
  bool deny_write = false;
};

class LockedFile {
 public:
  LockedFile() = default;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  ~LockedFile();

  // Opens an existing file at `path` (absolute or relative, already native)
  // and takes the sharing locks. On success `resolved` is the canonical path
  // that commits replace.
  HRESULT open(const std::string& path, const ShareMode& mode);
  // Prepares for a file that does not exist yet: resolves the folder (a
  // missing one is STG_E_PATHNOTFOUND). The first commit makes the file.
  HRESULT prepare_new(const std::string& path, const ShareMode& mode);

  // All bytes of the open file.
  HRESULT read_all(std::vector<std::uint8_t>& bytes) const;

  // Writes `bytes` to a side file in the same folder, syncs it, takes this
  // opener's locks on it and renames it over the path; then the side file is
  // the open file and the old one is let go. On any failure the file at the
  // path is as it was and this object still holds it.
  HRESULT replace(const std::vector<std::uint8_t>& bytes);

  bool exists() const { return fd_ >= 0; }
  const std::string& path() const { return resolved_; }

 private:
  int fd_ = -1;
  ShareMode mode_;
  std::string resolved_;
};

}  // namespace orvane::storage
