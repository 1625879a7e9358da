// Schema locks on a lock file beside the database (see locks.h).
#include "locks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "failure.h"
#include "orvane/geodatabase/errors.h"
#include "schema.h"

namespace orvane::geodatabase::detail {
namespace {

// Maps a table to one byte of the lock file and takes, converts or gives up a lock on that byte,
// while tables_ counts this connection's users of the table. The first acquire() takes the read
// lock, set_exclusive() converts it and needs an acquire() before it, and the last release()
// unlocks the byte. Without a lock file, the locks exist only in tables_.
off_t lock_offset(std::u16string_view table) {
  // FNV-1a over the folded UTF-16 units.
  std::uint64_t h = 1469598103934665603ULL;
  for (char16_t c : fold_case(table)) {
    h ^= static_cast<std::uint8_t>(c & 0xFF);
    h *= 1099511628211ULL;
    h ^= static_cast<std::uint8_t>(c >> 8);
    h *= 1099511628211ULL;
  }
  // The mask leaves offsets 0 to 2^62 - 1, which are not negative as an off_t and stay below
  // kCheckpointLockByte at 2^62.
  return static_cast<off_t>(h & 0x3FFFFFFFFFFFFFFFULL);
}

[[noreturn]] void conflict(std::u16string_view table) {
  fail(ORV_E_SCHEMA_LOCK_CONFLICT, "Another connection holds a schema lock on \"" + com::to_utf8(table) +
                                       "\" that conflicts with this one");
}

}  // namespace

SchemaLocks::~SchemaLocks() {
  if (fd_ >= 0) close(fd_);  // gives up every lock of this connection
}

bool SchemaLocks::open_file() {
  if (!tried_) {
    // Set before the outcome is known, so a failed open is not tried again.
    tried_ = true;
    fd_ = ::open(lock_file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  }
  return fd_ >= 0;
}

bool SchemaLocks::lock_byte(std::u16string_view table, short type) {
  if (!open_file()) return true;  // this connection only: see locks.h
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = lock_offset(table);
  fl.l_len = 1;
  for (;;) {
    if (fcntl(fd_, F_OFD_SETLK, &fl) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return false;
    // Locks that the file system cannot take: behave as without a lock file.
    return true;
  }
}

void SchemaLocks::unlock_byte(std::u16string_view table) {
  if (fd_ < 0) return;
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = lock_offset(table);
  fl.l_len = 1;
  fcntl(fd_, F_OFD_SETLK, &fl);
}

void SchemaLocks::acquire(std::u16string_view table) {
  State& s = tables_[fold_case(table)];
  if (s.users == 0 && !lock_byte(table, F_RDLCK)) {
    // The lookup above made this entry; left behind without users, it would let set_exclusive() go
    // on as if a shared lock were held.
    tables_.erase(fold_case(table));
    conflict(table);
  }
  ++s.users;
}

void SchemaLocks::release(std::u16string_view table) {
  auto it = tables_.find(fold_case(table));
  if (it == tables_.end()) return;
  if (--it->second.users <= 0) {
    unlock_byte(table);
    tables_.erase(it);
  }
}

void SchemaLocks::release_exclusive_use(std::u16string_view table) {
  auto it = tables_.find(fold_case(table));
  // with_exclusive() counts as a user: beside one table object the count is 2, so the byte goes
  // back to shared and release() leaves 1. At a count of 1, release() unlocks it.
  if (it != tables_.end() && it->second.users > 1) {
    lock_byte(table, F_RDLCK);  // back to shared for the other users
    it->second.exclusive = false;
  }
  release(table);
}

void SchemaLocks::set_exclusive(std::u16string_view table, bool exclusive) {
  auto it = tables_.find(fold_case(table));
  if (it == tables_.end()) fail(E_UNEXPECTED, "No schema lock is held on \"" + com::to_utf8(table) + "\"");
  if (it->second.exclusive == exclusive) return;
  if (exclusive) {
    if (!lock_byte(table, F_WRLCK)) conflict(table);
  } else {
    lock_byte(table, F_RDLCK);  // a downgrade never conflicts
  }
  it->second.exclusive = exclusive;
}

bool SchemaLocks::exclusive(std::u16string_view table) const {
  auto it = tables_.find(fold_case(table));
  return it != tables_.end() && it->second.exclusive;
}

bool SchemaLocks::exclusive_elsewhere(std::u16string_view table) {
  if (!open_file()) return false;
  struct flock fl {};
  // A probe for a read lock is stopped only by another connection's write lock, so shared locks
  // elsewhere do not count. With nothing in the way, the kernel sets l_type to F_UNLCK.
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = lock_offset(table);
  fl.l_len = 1;
  if (fcntl(fd_, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

}  // namespace orvane::geodatabase::detail
