// Task memory and BSTR allocation.
//
// A BSTR is one malloc'ed block: a 32-bit byte count followed by the UTF-16
// units and a terminating U+0000; the BSTR points at the first unit.
#include <cstdlib>
#include <cstring>
#include <limits>

#include "orvane/com/api.h"

void* CoTaskMemAlloc(std::size_t cb) { return std::malloc(cb ? cb : 1); }
void* CoTaskMemRealloc(void* pv, std::size_t cb) { return std::realloc(pv, cb ? cb : 1); }
void CoTaskMemFree(void* pv) { std::free(pv); }

namespace {
constexpr UINT kMaxBstrUnits = (std::numeric_limits<UINT>::max() - 8) / 2 - 2;

BSTR alloc_bytes(const void* src, UINT bytes) {
  auto* block = static_cast<char*>(std::malloc(sizeof(std::uint32_t) + std::size_t(bytes) + 2 + 1));
  if (!block) return nullptr;
  std::uint32_t n = bytes;
  std::memcpy(block, &n, sizeof n);
  char* data = block + sizeof n;
  if (src)
    std::memcpy(data, src, bytes);
  else
    std::memset(data, 0, bytes);
  // Two terminating zero bytes, plus one more so an odd byte length still ends
  // with a full U+0000 unit.
  data[bytes] = data[bytes + 1] = data[bytes + 2] = 0;
  return reinterpret_cast<BSTR>(data);
}

std::uint32_t* header(BSTR b) { return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(b) - 4); }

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
  BSTR fresh = SysAllocStringLen(psz, len);
  if (!fresh) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

void SysFreeString(BSTR bstrString) {
  if (bstrString) std::free(header(bstrString));
}

UINT SysStringLen(BSTR pbstr) { return pbstr ? *header(pbstr) / 2 : 0; }
UINT SysStringByteLen(BSTR bstr) { return bstr ? *header(bstr) : 0; }
