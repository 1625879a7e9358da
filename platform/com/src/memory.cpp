// Task memory and BSTR allocation.
//
// A BSTR is one malloc'ed block: a 32-bit byte count followed by the UTF-16
// units and a terminating U+0000; the BSTR points at the first unit.
//
// Callers allocate and free BSTRs at a high rate (every text read out of a
// row is a new BSTR that the caller frees soon after), so each thread keeps
// a small cache of freed blocks by size class, as OLE automation does: a
// block of up to 512 bytes is rounded up to its class (16-byte steps) when
// allocated, and when freed it goes back to its class's list (at most 8 per
// class) instead of to malloc. The cache belongs to the thread that frees;
// a block may be allocated on one thread and freed on another. When the
// thread exits, its cache is given back to malloc, and blocks freed after
// that (by later thread-exit destructors) go straight to free().
//
// Setting the environment variable ORVANE_BSTR_CACHE to 0 (or "off", "no",
// "false") turns the cache off for the whole process, so that every BSTR is
// its own malloc and free, as memory checkers (valgrind, leak sanitizers)
// want it. The variable is read once, at the process's first BSTR.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "orvane/com/api.h"
#include "orvane/com/bstr_fill.h"
#include "variant_internal.h"

void* CoTaskMemAlloc(std::size_t cb) { return std::malloc(cb ? cb : 1); }
void* CoTaskMemRealloc(void* pv, std::size_t cb) { return std::realloc(pv, cb ? cb : 1); }
void CoTaskMemFree(void* pv) { std::free(pv); }

namespace {
constexpr UINT kMaxBstrUnits = (std::numeric_limits<UINT>::max() - 8) / 2 - 2;

// The block of a BSTR of `bytes` bytes: the count, the bytes, two zero bytes
// and one more, so that an odd byte length still ends with a full U+0000.
constexpr std::size_t block_size(std::size_t bytes) { return sizeof(std::uint32_t) + bytes + 3; }

// ---------------------------------------------------------------- the cache

using orvane::com::detail::BstrCache;
using orvane::com::detail::t_bstr_cache;
constexpr std::size_t kGranule = orvane::com::detail::kBstrGranule;
constexpr std::size_t kClasses = orvane::com::detail::kBstrClasses;  // blocks of 16, 32, ..., 512 bytes
constexpr std::size_t kPerClass = orvane::com::detail::kBstrPerClass;
constexpr std::size_t kNoClass = kClasses;

bool cache_switched_on() {
  const char* v = std::getenv("ORVANE_BSTR_CACHE");
  if (!v) return true;
  std::string_view s(v);
  return !(s == "0" || s == "off" || s == "OFF" || s == "no" || s == "NO" || s == "false" || s == "FALSE");
}

// Whether the cache is on: 0 until the process's first BSTR has read the
// variable, then 1 (on) or 2 (off). Threads that read it at the same time
// find the same answer.
std::atomic<int> cache_state{0};

[[gnu::noinline]] bool read_cache_switch() {
  bool on = cache_switched_on();
  cache_state.store(on ? 1 : 2, std::memory_order_relaxed);
  return on;
}

inline bool cache_on() {
  int state = cache_state.load(std::memory_order_relaxed);
  return state ? state == 1 : read_cache_switch();
}

// The class of a block for `bytes` (kNoClass when too large to cache).
constexpr std::size_t class_of(std::size_t bytes) {
  std::size_t c = (block_size(bytes) - 1) / kGranule;
  return c < kClasses ? c : kNoClass;
}
// The header's reckoning of a class (for the inline paths) is this one.
constexpr bool same_classes() {
  for (std::size_t bytes = 0; block_size(bytes) <= kClasses * kGranule; ++bytes)
    if (class_of(bytes) != orvane::com::detail::bstr_class(bytes)) return false;
  return true;
}
static_assert(same_classes());

// Set once the thread's exit handlers gave its cache back, so that blocks
// freed by later exit handlers go straight to free() rather than into a
// new cache nobody would give back.
[[gnu::tls_model("initial-exec")]] thread_local bool t_drained = false;

// Gives the thread's cache back to malloc when the thread exits.
struct Drainer {
  ~Drainer() {
    BstrCache* c = t_bstr_cache;
    t_bstr_cache = nullptr;
    t_drained = true;
    if (!c) return;
    for (std::size_t k = 0; k < kClasses; ++k) {
      while (c->count[k]) std::free(c->blocks[k][--c->count[k]]);
    }
    std::free(c);
  }
};

[[gnu::noinline]] BstrCache* start_cache() {
  if (t_drained) return nullptr;
  auto* c = static_cast<BstrCache*>(std::calloc(1, sizeof(BstrCache)));
  if (!c) return nullptr;  // this block goes to free(); the next one tries again
  static thread_local Drainer drainer;
  (void)drainer;
  t_bstr_cache = c;
  return c;
}

}  // namespace

// The thread's cache: only a pointer is thread-local, in the initial-exec
// model, small enough for the static TLS a dlopen'ed library may use.
__thread BstrCache* orvane::com::detail::t_bstr_cache = nullptr;

void orvane::com::detail::give_bstr_block(void* block, std::size_t bytes) noexcept {
  if (cache_on()) {
    std::size_t k = class_of(bytes);
    if (k != kNoClass) {
      BstrCache* c = t_bstr_cache;
      if (!c) c = start_cache();
      if (c && c->count[k] < kPerClass) {
        c->blocks[k][c->count[k]++] = block;
        return;
      }
    }
  }
  std::free(block);
}

namespace {

// ---------------------------------------------------------------- BSTRs

// A block for a BSTR of `bytes` bytes, its count set: of the class's size,
// from the thread's cache when it has one, else from malloc. `k` is the
// block's class (kNoClass: its own size).
inline char* take_block(std::size_t bytes, std::size_t& k) {
  k = cache_on() ? class_of(bytes) : kNoClass;
  char* block;
  if (k == kNoClass) {
    block = static_cast<char*>(std::malloc(block_size(bytes)));
  } else if (BstrCache* c = t_bstr_cache; c && c->count[k]) {
    block = static_cast<char*>(c->blocks[k][--c->count[k]]);
  } else {
    block = static_cast<char*>(std::malloc((k + 1) * kGranule));
  }
  if (!block) return nullptr;
  const auto n = static_cast<std::uint32_t>(bytes);
  std::memcpy(block, &n, sizeof n);
  return block;
}

BSTR alloc_bytes(const void* src, UINT bytes) {
  std::size_t k;
  char* block = take_block(bytes, k);
  if (!block) return nullptr;
  char* data = block + sizeof(std::uint32_t);
  if (!src && k < 4) {
    // Zeroed whole after the count (16 to 64 bytes, terminator included)
    // in 16-byte stores rather than a call.
    switch (k) {
      case 3: std::memset(block + 48, 0, 16); [[fallthrough]];
      case 2: std::memset(block + 32, 0, 16); [[fallthrough]];
      case 1: std::memset(block + 16, 0, 16); [[fallthrough]];
      default: std::memset(data, 0, 12);
    }
  } else {
    if (src)
      std::memcpy(data, src, bytes);
    else
      std::memset(data, 0, bytes);
    data[bytes] = data[bytes + 1] = data[bytes + 2] = 0;
  }
  return reinterpret_cast<BSTR>(data);
}

char* block_of(BSTR b) { return reinterpret_cast<char*>(b) - sizeof(std::uint32_t); }

std::uint32_t byte_count(BSTR b) {
  std::uint32_t n;
  std::memcpy(&n, block_of(b), sizeof n);
  return n;
}

UINT length_of(const OLECHAR* s) {
  UINT n = 0;
  while (s[n]) ++n;
  return n;
}
}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  return SysAllocStringLen(psz, length_of(psz));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  if (ui > kMaxBstrUnits) return nullptr;
  return alloc_bytes(strIn, ui * 2);
}

BSTR SysAllocStringByteLen(const char* psz, UINT len) {
  if (len > kMaxBstrUnits * 2) return nullptr;
  return alloc_bytes(psz, len);
}

BOOL SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (!pbstr) return FALSE;
  return SysReAllocStringLen(pbstr, psz, psz ? length_of(psz) : 0);
}

BOOL SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
  if (!pbstr) return FALSE;
  // A new block first: `psz` may point into the old string.
  BSTR fresh = SysAllocStringLen(psz, len);
  if (!fresh) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

void SysFreeString(BSTR bstrString) { orvane::com::detail::free_bstr(bstrString); }

namespace {

// The units of the longest string whose block has a class.
constexpr UINT kMaxClassUnits = (kClasses * kGranule - block_size(0)) / 2;
static_assert(kMaxClassUnits == orvane::com::detail::kBstrMaxClassUnits);
static_assert(class_of(2 * kMaxClassUnits) < kClasses && class_of(2 * kMaxClassUnits + 2) == kNoClass);

}  // namespace

// Past alloc_unfilled_bstr's look at the thread's cache (in its header).
BSTR orvane::com::detail::alloc_unfilled_bstr_slowly(UINT units) noexcept {
  if (units > kMaxBstrUnits) return nullptr;
  const std::size_t bytes = std::size_t{units} * 2;
  std::size_t k;
  char* block = take_block(bytes, k);
  if (!block) return nullptr;
  char* data = block + sizeof(std::uint32_t);
  data[bytes] = data[bytes + 1] = data[bytes + 2] = 0;
  return reinterpret_cast<BSTR>(data);
}

UINT SysStringLen(BSTR pbstr) { return orvane::com::bstr_length(pbstr); }
UINT SysStringByteLen(BSTR bstr) { return bstr ? byte_count(bstr) : 0; }
