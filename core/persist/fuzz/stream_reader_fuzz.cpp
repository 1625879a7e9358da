// libFuzzer target of the stream reader: PersistStreamHelper's Read methods
// and the tagged VARIANT reader over arbitrary bytes.
//
// The first byte chooses the order of the reads, the rest is the stream.
// The reads go on until one fails or the stream is used up. Whatever the
// bytes, every read must either fail or succeed with a value that matches
// what it consumed:
//   - a failing fixed-width read leaves its out-parameter as it was;
//   - a string read consumes 1 byte (absent) or 5 + 2n bytes and gives
//     n <= 1,000,000 units, and a failing one gives no string;
//   - a failing tagged value leaves the VARIANT empty.
// Objects found in the stream are created by CLSID and loaded (only the
// platform's built-in classes exist here; the registry is a missing file).
// AddressSanitizer's leak checker runs at the end of every input.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <orvane/com/ptr.h>
#include <orvane/system/interfaces.h>

#include "drav/core/PersistStreamHelper.h"
#include "drav/core/StorableObjectImpl.h"

// The XML library is not part of this build; the core's direct call into it
// (platform_objects.cpp) needs a definition.
namespace orvane::xml {
HRESULT create_xml_object(REFCLSID, REFIID, void** ppv) {
  if (ppv) *ppv = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}
}  // namespace orvane::xml

namespace {

using orvane::com::ComPtr;

ULONGLONG position(IStream* s) {
  LARGE_INTEGER zero{};
  ULARGE_INTEGER at{};
  s->Seek(zero, STREAM_SEEK_CUR, &at);
  return at.QuadPart;
}

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "stream reader contract broken: %s\n", what);
  std::abort();
}

// `width`: the bytes the value takes in the stream (a Boolean is one byte
// read into a 16-bit VARIANT_BOOL).
template <typename T, typename Read>
bool fixed(IStream* s, Read read, ULONGLONG width = sizeof(T)) {
  T value;
  std::memset(&value, 0x5A, sizeof value);
  T before = value;
  const ULONGLONG at = position(s);
  const HRESULT hr = read(&value);
  if (FAILED(hr)) {
    if (std::memcmp(&value, &before, sizeof value) != 0) broken("a failing read changed its value");
    return false;
  }
  if (position(s) != at + width) broken("a fixed-width read consumed another width");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Never the user's registry hive.
  setenv("ORVANE_REGISTRY", "/nonexistent/drav-fuzz/registry.hive", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned order = data[0];
  ComPtr<IStream> s;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, s.put()))) return 0;
  ULONG written = 0;
  if (size > 1) s->Write(data + 1, static_cast<ULONG>(size - 1), &written);
  LARGE_INTEGER zero{};
  s->Seek(zero, STREAM_SEEK_SET, nullptr);

  ComPtr<IPersistStreamHelper> h;
  if (FAILED(drav::core::CreatePersistStreamHelper(nullptr, IPersistStreamHelper::iid, h.put_void()))) return 0;

  for (unsigned step = 0; step < 64 && position(s.get()) < written; ++step) {
    bool ok = true;
    switch ((order + step * 7) % 13) {
      case 0: ok = fixed<VARIANT_BOOL>(s.get(), [&](auto* v) { return h->ReadBoolean(s.get(), v); }, 1); break;
      case 1: ok = fixed<BYTE>(s.get(), [&](auto* v) { return h->ReadByte(s.get(), v); }); break;
      case 2: ok = fixed<USHORT>(s.get(), [&](auto* v) { return h->ReadChar(s.get(), v); }); break;
      case 3: ok = fixed<SHORT>(s.get(), [&](auto* v) { return h->ReadInt16(s.get(), v); }); break;
      case 4: ok = fixed<LONG>(s.get(), [&](auto* v) { return h->ReadInt32(s.get(), v); }); break;
      case 5: ok = fixed<LONGLONG>(s.get(), [&](auto* v) { return h->ReadInt64(s.get(), v); }); break;
      case 6: ok = fixed<DOUBLE>(s.get(), [&](auto* v) { return h->ReadDouble(s.get(), v); }); break;
      case 7: ok = fixed<GUID>(s.get(), [&](auto* v) { return h->ReadGuid(s.get(), v); }); break;
      case 8:
      case 9: {
        const ULONGLONG at = position(s.get());
        BSTR text = reinterpret_cast<BSTR>(1);
        const HRESULT hr = h->ReadString(s.get(), &text);
        if (FAILED(hr)) {
          if (text) broken("a failing string read gave a string");
          ok = false;
          break;
        }
        const ULONGLONG used = position(s.get()) - at;
        if (!text) {
          if (used != 1) broken("an absent string consumed more than its presence byte");
        } else {
          const UINT n = SysStringLen(text);
          if (n > 1000000) broken("a string longer than 1,000,000 units");
          if (used != 5 + 2ull * n) broken("a string consumed another number of bytes");
          SysFreeString(text);
        }
        break;
      }
      case 10: {
        VARIANT v;
        const HRESULT hr = drav::core::load_variant_value(h.get(), s.get(), &v);
        if (FAILED(hr)) {
          if (v.vt != VT_EMPTY) broken("a failing tagged value was not left empty");
          ok = false;
        } else {
          VariantClear(&v);
        }
        break;
      }
      case 11: {
        ComPtr<IPersist> object;
        ok = SUCCEEDED(h->ReadObjectSafely(s.get(), object.put()));
        if (!ok && object) broken("a failing object read gave an object");
        break;
      }
      default: {
        ComPtr<IPersist> object;
        ok = SUCCEEDED(h->ReadObject(s.get(), object.put()));
        if (!ok && object) broken("a failing object read gave an object");
        break;
      }
    }
    if (!ok) break;
  }
  // Error information is per thread; do not let it pile up between inputs.
  ComPtr<IErrorInfo> info;
  GetErrorInfo(0, info.put());
  return 0;
}
