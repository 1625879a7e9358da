// Reads of the write-ahead log's index by offset (see wal_index.h).
#include "wal_index.h"

#include <atomic>
#include <cstring>

#include "below_api.h"

namespace orvane::geodatabase::detail {
namespace {

// Words of the first region (native byte order): the header's copies
// begin at 0 and 12, the frames of the last commit are the fifth word of a
// copy, the byte that says the header is set up the thirteenth byte; the
// checkpoint's record follows at word 24, the frames copied into the file
// first and the last frame the checkpoint under way goes to ninth.
constexpr int kHeaderWords = 12;
constexpr int kLastFrame = 4;
constexpr int kInitialisedByte = 12;
constexpr int kFramesCopied = 24;
constexpr int kCheckpointEnd = 24 + 8;

}  // namespace

bool log_in_database_file(sqlite3_file* file) {
  if (!below_api_allowed()) return false;
  const sqlite3_io_methods* m = file->pMethods;
  if (!m || m->iVersion < 2 || !m->xShmMap) return false;
  void volatile* region = nullptr;
  // The first region of the index, which the connection has mapped already.
  if (m->xShmMap(file, 0, 32768, 0, &region) != SQLITE_OK || !region) return false;
  std::uint32_t first[kHeaderWords], second[kHeaderWords];
  const auto* words = static_cast<const volatile std::uint32_t*>(region);
  for (int i = 0; i < kHeaderWords; ++i) first[i] = words[i];
  std::atomic_thread_fence(std::memory_order_seq_cst);
  for (int i = 0; i < kHeaderWords; ++i) second[i] = words[kHeaderWords + i];
  std::atomic_thread_fence(std::memory_order_seq_cst);
  const std::uint32_t copied = words[kFramesCopied];
  if (std::memcmp(first, second, sizeof first) != 0) return false;  // being written
  const unsigned char initialised = reinterpret_cast<const unsigned char*>(first)[kInitialisedByte];
  return initialised && first[kLastFrame] <= copied;
}

bool checkpoint_reaches_log_end(const volatile std::uint32_t* index) {
  return below_api_allowed() && index && index[kLastFrame] == index[kCheckpointEnd];
}

}  // namespace orvane::geodatabase::detail
