// The memory stream: reads and writes, seeking, size, clones and copying.
#include <string>

#include "orvane/com/com.h"
#include "orvane/com/stream.h"
#include "orvane/com/testing.h"

using namespace orvane::com;

namespace {

// Gives each test its own empty memory stream. The helpers take the stream as an argument instead
// of using the member, so the same checks run on clones and copy targets.
class MemoryStreamTest : public ::testing::Test {
 protected:
  // A null handle asks for newly allocated memory, and TRUE ties its release to the stream. If
  // creation fails, the fatal assertion in SetUp keeps the test body from running on a null
  // pointer.
  void SetUp() override { ASSERT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, stream.put())); }

  // A failed ASSERT here leaves only this helper. The calling test is marked as failed but runs
  // on.
  void write(IStream* s, std::string_view text) {
    ULONG n = 0;
    ASSERT_HR(S_OK, s->Write(text.data(), static_cast<ULONG>(text.size()), &n));
    ASSERT_EQ(n, text.size());
  }
  // Returns just the bytes delivered: the buffer starts at cb bytes and is cut to the count Read
  // reports, so a short read shows as a shorter string. EXPECT is used because the fatal ASSERT
  // macros need a function returning void.
  std::string read(IStream* s, ULONG cb) {
    std::string buf(cb, '\0');
    ULONG n = 0;
    EXPECT_HR(S_OK, s->Read(buf.data(), cb, &n));
    buf.resize(n);
    return buf;
  }
  // Returns the position reported by Seek. The 12345 put in beforehand comes back when Seek leaves
  // its output alone, which lets callers check failed seeks too.
  ULONGLONG seek(IStream* s, LONGLONG move, DWORD origin, HRESULT expected = S_OK) {
    LARGE_INTEGER m;
    m.QuadPart = move;
    ULARGE_INTEGER pos{};
    pos.QuadPart = 12345;
    EXPECT_HR(expected, s->Seek(m, origin, &pos));
    return pos.QuadPart;
  }
  ULONGLONG size(IStream* s) {
    STATSTG st;
    // STATFLAG_NONAME asks for no name, so there is no string for the caller to free.
    EXPECT_HR(S_OK, s->Stat(&st, STATFLAG_NONAME));
    EXPECT_EQ(st.type, static_cast<DWORD>(STGTY_STREAM));
    EXPECT_EQ(st.pwcsName, nullptr);
    return st.cbSize.QuadPart;
  }
  std::string bytes(IStream* s) {
    auto b = stream_bytes(s);
    return std::string(b.begin(), b.end());
  }

  ComPtr<IStream> stream;
};

}  // namespace

TEST_F(MemoryStreamTest, ReadWriteAndSeek) {
  write(stream.get(), "hello world");
  EXPECT_EQ(size(stream.get()), 11u);
  EXPECT_EQ(read(stream.get(), 4), "");  // at the end
  EXPECT_EQ(seek(stream.get(), 0, STREAM_SEEK_SET), 0u);
  EXPECT_EQ(read(stream.get(), 5), "hello");
  EXPECT_EQ(read(stream.get(), 100), " world");  // short read is still S_OK
  // The size is 11, so -5 from the end gives 6 and -2 from there gives 4. Reading three bytes then
  // leaves the position at 7, on which the failing seeks below depend.
  EXPECT_EQ(seek(stream.get(), -5, STREAM_SEEK_END), 6u);
  EXPECT_EQ(seek(stream.get(), -2, STREAM_SEEK_CUR), 4u);
  EXPECT_EQ(read(stream.get(), 3), "o w");

  // The first three moves each land on -1: 0 - 1, 7 - 8 and 11 - 12. The last has a valid move but
  // an origin that is none of the three STREAM_SEEK values.
  struct Bad {
    LONGLONG move;
    DWORD origin;
  } bad[] = {{-1, STREAM_SEEK_SET}, {-8, STREAM_SEEK_CUR}, {-12, STREAM_SEEK_END}, {0, 3}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.move);
    EXPECT_EQ(seek(stream.get(), b.move, b.origin, STG_E_INVALIDFUNCTION), 12345u);  // out untouched
    EXPECT_EQ(seek(stream.get(), 0, STREAM_SEEK_CUR), 7u);                           // position kept
  }

  // Writing past the end fills the gap with zeros.
  seek(stream.get(), 13, STREAM_SEEK_SET);
  write(stream.get(), "!");
  // The explicit length of 14 is needed because the literal holds zero bytes, at which the plain
  // constructor would stop.
  EXPECT_EQ(bytes(stream.get()), std::string("hello world\0\0!", 14));
  EXPECT_EQ(seek(stream.get(), 0, STREAM_SEEK_CUR), 14u);  // stream_bytes keeps the position

  // Starting at 9 makes it visible that the empty write stores a count of 0. A null buffer is
  // accepted only with a length of zero.
  ULONG n = 9;
  EXPECT_HR(STG_E_INVALIDPOINTER, stream->Read(nullptr, 1, &n));
  EXPECT_HR(STG_E_INVALIDPOINTER, stream->Write(nullptr, 1, &n));
  EXPECT_HR(S_OK, stream->Write(nullptr, 0, &n));
  EXPECT_EQ(n, 0u);
}

TEST_F(MemoryStreamTest, SetSizeKeepsPosition) {
  write(stream.get(), "abcdef");
  ULARGE_INTEGER sz;
  sz.QuadPart = 3;
  ASSERT_HR(S_OK, stream->SetSize(sz));
  EXPECT_EQ(size(stream.get()), 3u);
  // Shrinking to 3 leaves the position at 6, beyond the new end.
  EXPECT_EQ(seek(stream.get(), 0, STREAM_SEEK_CUR), 6u);
  sz.QuadPart = 5;
  ASSERT_HR(S_OK, stream->SetSize(sz));
  // Growing from 3 to 5 must give zeros and not bring back the old "de".
  EXPECT_EQ(bytes(stream.get()), std::string("abc\0\0", 5));
  // 2^32 is one more than 32 bits can hold. The refusal must leave the size at 5.
  sz.QuadPart = 1ull << 32;
  EXPECT_HR(STG_E_INVALIDFUNCTION, stream->SetSize(sz));
  EXPECT_EQ(size(stream.get()), 5u);
}

TEST_F(MemoryStreamTest, CloneSharesBytesNotPosition) {
  write(stream.get(), "shared");
  seek(stream.get(), 2, STREAM_SEEK_SET);
  ComPtr<IStream> clone;
  ASSERT_HR(S_OK, stream->Clone(clone.put()));
  EXPECT_EQ(seek(clone.get(), 0, STREAM_SEEK_CUR), 2u);  // starts where the original is
  EXPECT_EQ(read(clone.get(), 10), "ared");
  EXPECT_EQ(seek(stream.get(), 0, STREAM_SEEK_CUR), 2u);
  // The clone read four bytes from position 2 and so stands at 6, the end. The "!" is therefore
  // appended, and the original sees it through the shared buffer.
  write(clone.get(), "!");
  EXPECT_EQ(bytes(stream.get()), "shared!");
  stream = nullptr;  // the buffer lives on with the clone
  EXPECT_EQ(bytes(clone.get()), "shared!");
}

TEST_F(MemoryStreamTest, CopyToCountsAndStopsAtTheEnd) {
  write(stream.get(), "0123456789");
  seek(stream.get(), 4, STREAM_SEEK_SET);
  ComPtr<IStream> target;
  ASSERT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, target.put()));
  ULARGE_INTEGER cb, got, put;
  cb.QuadPart = 3;
  ASSERT_HR(S_OK, stream->CopyTo(target.get(), cb, &got, &put));
  EXPECT_EQ(got.QuadPart, 3u);
  EXPECT_EQ(put.QuadPart, 3u);
  cb.QuadPart = 1000;
  // The first copy took "456", so only "789" is left of the 1000 bytes asked for. The target's own
  // position also moved on, which puts the second part after the first.
  ASSERT_HR(S_OK, stream->CopyTo(target.get(), cb, &got, &put));
  EXPECT_EQ(got.QuadPart, 3u);
  EXPECT_EQ(bytes(target.get()), "456789");
  EXPECT_EQ(seek(stream.get(), 0, STREAM_SEEK_CUR), 10u);
  EXPECT_HR(STG_E_INVALIDPOINTER, stream->CopyTo(nullptr, cb, nullptr, nullptr));
}

TEST_F(MemoryStreamTest, UnsupportedAndBadArguments) {
  ULARGE_INTEGER a{}, b{};
  EXPECT_HR(STG_E_INVALIDFUNCTION, stream->LockRegion(a, b, 0));
  EXPECT_HR(STG_E_INVALIDFUNCTION, stream->UnlockRegion(a, b, 0));
  EXPECT_HR(S_OK, stream->Commit(0));
  EXPECT_HR(S_OK, stream->Revert());
  EXPECT_HR(STG_E_INVALIDPOINTER, stream->Stat(nullptr, 0));
  EXPECT_HR(E_INVALIDARG, CreateStreamOnHGlobal(nullptr, TRUE, nullptr));
  // A non-null start value shows that the failing call resets the output to null.
  IStream* out = reinterpret_cast<IStream*>(1);
  int not_a_handle = 0;
  EXPECT_HR(E_INVALIDARG, CreateStreamOnHGlobal(&not_a_handle, TRUE, &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_THROW(stream_bytes(nullptr), ComError);
}
