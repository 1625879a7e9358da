// GUID text and generation.
#include "orvane/com/guid.h"

#include <mutex>
#include <random>

#include "orvane/com/api.h"

namespace orvane::com {
namespace {
// Converts GUIDs to and from their 38-character braced text and creates new ones. Both string
// widths share one parser and one formatter, and the API functions add argument checks and COM
// allocation on top. CoCreateGuid uses a replaceable process-wide generator, guarded by a mutex,
// and falls back to random GUIDs when none is set.
constexpr char kHex[] = "0123456789ABCDEF";

std::mutex g_generator_mutex;
std::function<GUID()> g_generator;

GUID random_guid() {
  // Each thread has its own engine, so drawing numbers needs no lock.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  GUID g;
  std::uint64_t a = rng(), b = rng();
  std::memcpy(&g, &a, 8);
  std::memcpy(reinterpret_cast<char*>(&g) + 8, &b, 8);
  // Replaces the top four bits and keeps the rest random: 0xABCD becomes 0x4BCD.
  g.Data3 = static_cast<std::uint16_t>((g.Data3 & 0x0FFF) | 0x4000);  // version 4
  g.Data4[0] = static_cast<std::uint8_t>((g.Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  return g;
}

template <typename Char>
std::optional<GUID> parse(std::basic_string_view<Char> t) {
  if (t.size() != 38 || t[0] != '{' || t[37] != '}') return std::nullopt;
  char buf[37];
  for (int i = 0; i < 36; ++i) {
    Char c = t[1 + i];
    bool dash = (i == 8 || i == 13 || i == 18 || i == 23);
    if (dash) {
      // A wide character is tested before it is narrowed. Otherwise U+0141 would lose its high
      // byte and pass as the hex digit A.
      if (c != '-') return std::nullopt;
    } else if (c > 127 || detail::hexval(static_cast<char>(c)) < 0) {
      return std::nullopt;
    }
    buf[i] = static_cast<char>(c);
  }
  buf[36] = 0;
  return make_guid(buf);
}
}  // namespace

namespace {
// The 38 characters of "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", in one pass
// and without growing the text.
template <typename Char>
void format_guid(const GUID& g, Char* s) {
  Char* at = s;
  auto put = [&](std::uint64_t v, int digits) {
    // Writes the highest digit first, with leading zeros: 0x2B in four digits gives 002B.
    for (int i = digits - 1; i >= 0; --i) *at++ = static_cast<Char>(kHex[(v >> (4 * i)) & 0xF]);
  };
  *at++ = '{';
  put(g.Data1, 8);
  *at++ = '-';
  put(g.Data2, 4);
  *at++ = '-';
  put(g.Data3, 4);
  *at++ = '-';
  // The first two bytes of Data4 form the fourth group and the other six the last one.
  put(g.Data4[0], 2);
  put(g.Data4[1], 2);
  *at++ = '-';
  for (int i = 2; i < 8; ++i) put(g.Data4[i], 2);
  *at = '}';
}
}  // namespace

std::string guid_to_string(const GUID& g) {
  std::string s(38, '\0');
  format_guid(g, s.data());
  return s;
}

std::u16string guid_to_u16(const GUID& g) {
  std::u16string s(38, u'\0');
  format_guid(g, s.data());
  return s;
}

std::optional<GUID> parse_guid(std::u16string_view text) { return parse(text); }
std::optional<GUID> parse_guid(std::string_view text) { return parse(text); }

void set_guid_generator(std::function<GUID()> generator) {
  std::lock_guard lock(g_generator_mutex);
  g_generator = std::move(generator);
}

}  // namespace orvane::com

using namespace orvane::com;

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  // The text needs 38 characters and a terminator. A smaller buffer is left untouched and 0 is
  // returned.
  if (!lpsz || cchMax < 39) return 0;
  std::u16string s = guid_to_u16(rguid);
  std::memcpy(lpsz, s.c_str(), 39 * sizeof(OLECHAR));
  return 39;
}

// The caller owns the text and frees it with CoTaskMemFree.
static HRESULT guid_text_alloc(REFGUID g, LPOLESTR* out) {
  if (!out) return E_INVALIDARG;
  *out = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
  if (!*out) return E_OUTOFMEMORY;
  StringFromGUID2(g, *out, 39);
  return S_OK;
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) { return guid_text_alloc(rclsid, lplpsz); }
HRESULT StringFromIID(REFIID riid, LPOLESTR* lplpsz) { return guid_text_alloc(riid, lplpsz); }

HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid) {
  if (!lpsz || !lpiid) return E_INVALIDARG;
  auto g = parse_guid(std::u16string_view(lpsz));
  if (!g) return CO_E_CLASSSTRING;
  *lpiid = *g;
  return S_OK;
}

HRESULT CoCreateGuid(GUID* pguid) {
  if (!pguid) return E_INVALIDARG;
  std::function<GUID()> gen;
  {
    std::lock_guard lock(g_generator_mutex);
    // The generator is copied under the lock and called outside it, so it may itself call
    // set_guid_generator without deadlock.
    gen = g_generator;
  }
  *pguid = gen ? gen() : random_guid();
  return S_OK;
}
