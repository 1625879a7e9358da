// The memory stream of CreateStreamOnHGlobal, and `stream_bytes`.
//
// The bytes live in one shared buffer; a stream and its clones each keep
// their own seek position over it, and the buffer goes with the last of
// them. Sizes and positions are 32-bit, as for the global-memory streams of
// Windows: a size or position past 4 GiB is refused.
#include "orvane/com/stream.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "orvane/com/object.h"

namespace orvane::com {
namespace {

// 4294967295, the highest allowed size and also the highest seek position.
constexpr ULONGLONG kMaxSize = 0xFFFFFFFFull;

// The mutex guards the bytes for all streams that share them, as clones may be used on different
// threads.
struct SharedBuffer {
  std::mutex mutex;
  std::vector<BYTE> bytes;
};

// An IStream over a SharedBuffer. Read, Write and Seek take the buffer's lock and leave the
// arithmetic to the free functions below, which do no locking of their own.
class MemoryStream final : public ComObject<MemoryStream, IStream> {
 public:
  explicit MemoryStream(std::shared_ptr<SharedBuffer> buffer, ULONGLONG position = 0)
      : buffer_(std::move(buffer)), position_(position) {}

  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    // Zeroed before the checks, so that a failed call reports 0 bytes.
    if (pcbRead) *pcbRead = 0;
    if (!pv) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(buffer_->mutex);
    return buffer_read(buffer_->bytes, position_, pv, cb, pcbRead);
  }

  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    // Comes before the null check, so a null pointer with 0 bytes is accepted. It also keeps
    // buffer_write from padding the buffer when the position lies past the end.
    if (cb == 0) return S_OK;
    if (!pv) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(buffer_->mutex);
    const HRESULT hr = buffer_write(buffer_->bytes, position_, pv, cb, pcbWritten, kMaxSize);
    return hr == STG_E_INSUFFICIENTMEMORY ? STG_E_MEDIUMFULL : hr;
  }

  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newpos) override {
    std::lock_guard lock(buffer_->mutex);
    ULONGLONG target = 0;
    HRESULT hr = seek_position(position_, buffer_->bytes.size(), move, origin, kMaxSize, target);
    if (FAILED(hr)) return hr;
    // Set only on success; a refused seek leaves the position and `newpos` alone. A position past
    // the end is allowed and doesn't grow the buffer.
    position_ = target;
    if (newpos) newpos->QuadPart = position_;
    return S_OK;
  }

  HRESULT SetSize(ULARGE_INTEGER size) override {
    if (size.QuadPart > kMaxSize) return STG_E_INVALIDFUNCTION;
    std::lock_guard lock(buffer_->mutex);
    try {
      // Added bytes are zero. Seek positions stay as they are, even beyond a smaller size: at
      // position 10, after a cut to 4 bytes, a read gives 0 bytes and a write of 2 bytes makes the
      // size 12 with zeros in 4 to 9.
      buffer_->bytes.resize(size.QuadPart);
    } catch (const std::bad_alloc&) {
      return STG_E_MEDIUMFULL;
    }
    return S_OK;
  }

  HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override {
    // Called without the lock: copy_stream comes back through Read and, for a clone as target,
    // Write on the same buffer, and the mutex isn't recursive.
    return copy_stream(this, target, cb, pcbRead, pcbWritten);
  }

  // Writes go straight to the shared buffer, so there is nothing to commit and nothing that could
  // be undone.
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

  HRESULT Stat(STATSTG* stat, DWORD) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    // Leaves the name null whatever the flags ask for, so the caller has no string to free.
    std::memset(stat, 0, sizeof *stat);
    stat->type = STGTY_STREAM;
    std::lock_guard lock(buffer_->mutex);
    stat->cbSize.QuadPart = buffer_->bytes.size();
    return S_OK;
  }

  HRESULT Clone(IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    // The clone shares the bytes and starts at the current position; from then on the two
    // positions move independently.
    return create_object<MemoryStream>(IID_IStream, reinterpret_cast<void**>(out), buffer_, position_);
  }

 private:
  ~MemoryStream() override = default;

  std::shared_ptr<SharedBuffer> buffer_;
  ULONGLONG position_;  // this stream's own; guarded by the apartment
};

}  // namespace

HRESULT buffer_read(const std::vector<BYTE>& bytes, ULONGLONG& position, void* pv, ULONG cb, ULONG* read) {
  ULONG n = 0;
  // Compared first because the unsigned difference would wrap for a position past the end. With 10
  // bytes, position 8 and cb 5, n is 2. Reaching the end is S_OK with fewer bytes or none, so
  // callers must look at the count.
  if (position < bytes.size()) n = static_cast<ULONG>(std::min<ULONGLONG>(cb, bytes.size() - position));
  if (n) std::memcpy(pv, bytes.data() + position, n);
  position += n;
  if (read) *read = n;
  return S_OK;
}

// Writes all of `cb` or nothing; on failure the position and the count stay unchanged. A gap
// before the position is filled with zeros: with 10 bytes, position 12 and cb 3, the size becomes
// 15 and bytes 10 and 11 are zero.
HRESULT buffer_write(std::vector<BYTE>& bytes, ULONGLONG& position, const void* pv, ULONG cb, ULONG* written,
                     ULONGLONG max_size) {
  const ULONGLONG end = position + cb;
  if (end > max_size) return STG_E_MEDIUMFULL;
  try {
    if (end > bytes.size()) bytes.resize(end);
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  if (cb) std::memcpy(bytes.data() + position, pv, cb);
  position = end;
  if (written) *written = cb;
  return S_OK;
}

HRESULT seek_position(ULONGLONG position, ULONGLONG size, LARGE_INTEGER move, DWORD origin, ULONGLONG max_size,
                      ULONGLONG& target) {
  LONGLONG base;
  switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(position); break;
    case STREAM_SEEK_END: base = static_cast<LONGLONG>(size); break;
    default: return STG_E_INVALIDFUNCTION;
  }
  // Both terms are far inside the 64-bit range (base <= max_size < 2^32),
  // except a huge move, which is refused before adding.
  const auto limit = static_cast<LONGLONG>(max_size);
  // At position 8 of 10, a move of -4 from the end gives 6, while -9 from the current position
  // gives -1 and is refused below.
  if (move.QuadPart > limit || move.QuadPart < -limit) return STG_E_INVALIDFUNCTION;
  const LONGLONG to = base + move.QuadPart;
  if (to < 0 || to > limit) return STG_E_INVALIDFUNCTION;
  target = static_cast<ULONGLONG>(to);
  return S_OK;
}

HRESULT copy_stream(IStream* source, IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                    ULARGE_INTEGER* pcbWritten) {
  if (pcbRead) pcbRead->QuadPart = 0;
  if (pcbWritten) pcbWritten->QuadPart = 0;
  if (!target) return STG_E_INVALIDPOINTER;
  // `cb` may exceed what the source holds; the loop then ends at the first empty read. 150000
  // bytes go in chunks of 65536, 65536 and 18928.
  ULONGLONG left = cb.QuadPart, read_total = 0, written_total = 0;
  // Chunked through a local buffer, so the target may share the source's.
  std::vector<BYTE> chunk(std::min<ULONGLONG>(left, 64 * 1024));
  HRESULT hr = S_OK;
  while (left > 0) {
    ULONG got = 0;
    hr = source->Read(chunk.data(), static_cast<ULONG>(std::min<ULONGLONG>(left, chunk.size())), &got);
    if (FAILED(hr) || got == 0) break;
    // Counted before the write, so after a failed write the read total may exceed the written one.
    read_total += got;
    left -= got;
    ULONG put = 0;
    hr = target->Write(chunk.data(), got, &put);
    written_total += put;
    if (FAILED(hr)) break;
  }
  if (pcbRead) pcbRead->QuadPart = read_total;
  if (pcbWritten) pcbWritten->QuadPart = written_total;
  // Success codes other than S_OK, such as S_FALSE from a Read at the end, become S_OK.
  return FAILED(hr) ? hr : S_OK;
}

// Returns the whole content, wherever the stream stands, and puts its position back afterwards.
// Errors are thrown, not returned.
std::vector<BYTE> stream_bytes(IStream* stream) {
  if (!stream) throw ComError(E_POINTER, "stream_bytes: null stream");
  ULARGE_INTEGER saved{};
  LARGE_INTEGER zero{};
  // A move of 0 from the current position changes nothing and just reports where the stream is.
  check(stream->Seek(zero, STREAM_SEEK_CUR, &saved), "stream_bytes: Seek");
  check(stream->Seek(zero, STREAM_SEEK_SET, nullptr), "stream_bytes: Seek");
  std::vector<BYTE> out;
  BYTE chunk[16 * 1024];
  HRESULT hr = S_OK;
  for (;;) {
    ULONG got = 0;
    hr = stream->Read(chunk, sizeof chunk, &got);
    // A short read isn't taken as the end; only an empty one is.
    if (FAILED(hr) || got == 0) break;
    out.insert(out.end(), chunk, chunk + got);
  }
  LARGE_INTEGER back;
  back.QuadPart = static_cast<LONGLONG>(saved.QuadPart);
  // Done before `hr` is checked, so that the position is also restored after a failed read.
  stream->Seek(back, STREAM_SEEK_SET, nullptr);
  check(hr, "stream_bytes: Read");
  return out;
}

}  // namespace orvane::com

// The unnamed BOOL has no effect, as the buffer's life depends on its streams alone.
HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL, IStream** ppstm) {
  if (!ppstm) return E_INVALIDARG;
  *ppstm = nullptr;
  // No handle of this runtime can be passed in: memory streams always start
  // empty and own their buffer, which goes with the last stream or clone.
  if (hGlobal) return E_INVALIDARG;
  std::shared_ptr<orvane::com::SharedBuffer> buffer;
  try {
    buffer = std::make_shared<orvane::com::SharedBuffer>();
  } catch (const std::bad_alloc&) {
    // Keeps the exception from leaving a function whose callers expect an HRESULT.
    return E_OUTOFMEMORY;
  }
  return orvane::com::create_object<orvane::com::MemoryStream>(IID_IStream, reinterpret_cast<void**>(ppstm),
                                                              std::move(buffer));
}
