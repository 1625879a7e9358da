// Helpers shared by the system library's tests: creating classes by CLSID
// as clients do, reading a stream's bytes, and the thread's error text.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvane/com/com.h"
#include "orvane/com/guid.h"
#include "orvane/com/testing.h"
#include "orvane/system/system.h"
#include "orvane/system/stream_io.h"

namespace orvane::system::testing {

template <typename T>
com::ComPtr<T> create(REFCLSID clsid) {
  com::ComPtr<T> p;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, T::iid, p.put_void());
  EXPECT_HR(S_OK, hr);
  return p;
}

inline std::vector<std::uint8_t> bytes_of(IMemoryBlobStream* blob) {
  std::vector<std::uint8_t> out;
  EXPECT_HR(S_OK, io::blob_bytes(blob, out));
  return out;
}

inline void rewind(IUnknown* stream) {
  com::ComPtr<IStream> s;
  ASSERT_HR(S_OK, stream->QueryInterface(IID_IStream, s.put_void()));
  LARGE_INTEGER zero{};
  ASSERT_HR(S_OK, s->Seek(zero, STREAM_SEEK_SET, nullptr));
}

inline std::string error_text() { return com::to_utf8(com::current_error_description()); }

inline com::Variant text(const char* s) { return com::Variant(com::Bstr(s)); }

}  // namespace orvane::system::testing
