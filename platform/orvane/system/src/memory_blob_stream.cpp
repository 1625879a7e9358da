// The memory blob stream: a byte buffer that is also an IStream, used as
// the value of BLOB columns and as scratch space for persistence. Clones
// share the bytes and keep their own position, as IStream clones do.
// SaveToFile writes a temporary file beside the target and renames it, so a
// failed save never leaves a half-written file behind.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <filesystem>

#include "classes.h"
#include "orvane/com/object.h"
#include "orvane/os/shared_file.h"

namespace orvane::system::detail {
namespace {

using com::ComObject;
using com::report_error;
using Buffer = std::vector<BYTE>;

// Keeps a growable byte buffer behind a shared pointer and serves it through two interfaces:
// whole-content calls that replace or copy out all the bytes, and IStream calls that work at a
// position. Every object has its own position, while a clone holds the same buffer, so a write,
// resize or load through one shows in the others at once. Positions and sizes stay within
// kMaxSize, which is what keeps the casts to ULONG exact. A position may lie beyond the end of the
// data: reads there give nothing and a write fills the gap.
constexpr const char* kSource = "MemoryBlobStream";
constexpr ULONGLONG kMaxSize = 0xFFFFFFFFull;  // sizes travel as ULONG

class CMemoryBlobStream final
    : public ComObject<CMemoryBlobStream, IMemoryBlobStream, IStream, com::SupportErrorInfo<IMemoryBlobStream>> {
 public:
  CMemoryBlobStream() : data_(std::make_shared<Buffer>()) {}
  // Used by Clone: the new object joins an existing buffer instead of allocating one.
  CMemoryBlobStream(std::shared_ptr<Buffer> data, ULONGLONG pos) : data_(std::move(data)), pos_(pos) {}

  // ------------------------------------------------------------ IMemoryBlobStream

  HRESULT SaveToFile(BSTR path) override {
    if (!path || !SysStringLen(path))
      return report_error(E_INVALIDARG, "The file name is empty", kSource, IMemoryBlobStream::iid);
    std::filesystem::path target(com::to_utf8(com::bstr_view(path)));
    // Asked before the temporary file is created, so a refusal leaves nothing to remove.
    if (os::held_by_database_connection(target.string()))
      return report_error(
          STG_E_ACCESSDENIED,
          "The file " + target.string() + " is a database that a connection has open; it is not replaced", kSource,
          IMemoryBlobStream::iid);
    std::filesystem::path temp = target;
    // Appends to the whole name, so "a.bin" becomes "a.bin.tmp-blob" in the same directory; the
    // rename below therefore stays within one directory.
    temp += ".tmp-blob";
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      if (out) out.write(reinterpret_cast<const char*>(data_->data()), static_cast<std::streamsize>(data_->size()));
      // The flush pushes out bytes still held by the ofstream, so a full disk shows up here and
      // not after the rename. The enclosing block then closes the file before it is renamed.
      if (!out || !out.flush()) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        return report_error(STG_E_WRITEFAULT, "Cannot write the file " + target.string(), kSource,
                            IMemoryBlobStream::iid);
      }
    }
    std::error_code ec;
    std::filesystem::rename(temp, target, ec);
    if (ec) {
      // The result of this removal is ignored; the caller is told about the failed write either
      // way.
      std::filesystem::remove(temp, ec);
      return report_error(STG_E_WRITEFAULT, "Cannot write the file " + target.string(), kSource,
                          IMemoryBlobStream::iid);
    }
    return S_OK;
  }

  HRESULT LoadFromFile(BSTR path) override {
    if (!path || !SysStringLen(path))
      return report_error(E_INVALIDARG, "The file name is empty", kSource, IMemoryBlobStream::iid);
    std::filesystem::path source(com::to_utf8(com::bstr_view(path)));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(source, ec))
      return report_error(STG_E_FILENOTFOUND, "The file " + source.string() + " does not exist", kSource,
                          IMemoryBlobStream::iid);
    // The size is checked before the buffer is allocated, since get_Size could not report more
    // than kMaxSize.
    auto size = std::filesystem::file_size(source, ec);
    if (ec || size > kMaxSize)
      return report_error(STG_E_READFAULT, "Cannot read the file " + source.string(), kSource, IMemoryBlobStream::iid);
    // Read through SQLite's file layer: the file may be a database that a
    // connection of this process holds (os/shared_file.h).
    int error = 0;
    std::unique_ptr<os::SharedFile> in = os::SharedFile::open(source.string(), error);
    Buffer bytes(static_cast<std::size_t>(size));
    std::size_t got = 0;
    // A read may return fewer bytes than asked: for a 10-byte file, 6 and then 4 end the loop with
    // got at 10. A file that shrank meanwhile leaves got short, and the call fails below with the
    // old content still in place.
    while (in && got < bytes.size()) {
      const std::int64_t n = in->read(got, bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (!in || got != bytes.size())
      return report_error(STG_E_READFAULT, "Cannot read the file " + source.string(), kSource, IMemoryBlobStream::iid);
    *data_ = std::move(bytes);
    // Only this object's position is rewound; clones see the new bytes but stay where they were.
    pos_ = 0;
    return S_OK;
  }

  HRESULT get_size(ULONG* size) {
    if (!size) return E_POINTER;
    *size = static_cast<ULONG>(data_->size());
    return S_OK;
  }
  HRESULT get_Size(ULONG* size) override { return get_size(size); }

  // Replaces the whole content, also for clones. Null data with size 0 is accepted and empties the
  // buffer.
  HRESULT ImportFromMemory(const BYTE* data, ULONG size) override {
    if (!data && size) return E_POINTER;
    data_->assign(data, data + size);
    pos_ = 0;
    return S_OK;
  }

  // The caller owns the copy and frees it with CoTaskMemFree. An empty buffer succeeds with a null
  // pointer and size 0.
  HRESULT ExportToMemory(BYTE** data, ULONG* size) override {
    if (!data || !size) return E_POINTER;
    *data = nullptr;
    *size = 0;
    if (data_->empty()) return S_OK;
    auto* copy = static_cast<BYTE*>(CoTaskMemAlloc(data_->size()));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, data_->data(), data_->size());
    *data = copy;
    *size = static_cast<ULONG>(data_->size());
    return S_OK;
  }

  // ------------------------------------------------------------ IStream

  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    // The position can be past the end after a Seek or a shrink, and the unsigned subtraction
    // would then wrap. With 10 bytes and position 8, a request for 5 yields 2 and moves to 10.
    ULONGLONG avail = pos_ < data_->size() ? data_->size() - pos_ : 0;
    ULONG n = static_cast<ULONG>(std::min<ULONGLONG>(cb, avail));
    if (n) std::memcpy(pv, data_->data() + pos_, n);
    pos_ += n;
    if (pcbRead) *pcbRead = n;
    // Reaching the end is no error: callers must look at the count, which may be below cb.
    return S_OK;
  }

  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    // The position never exceeds kMaxSize and cb is 32 bits wide, so this sum cannot wrap. A write
    // that does not fit stores nothing.
    if (pos_ + cb > kMaxSize) return STG_E_MEDIUMFULL;
    // Growing fills with zeros: with 4 bytes, position 10 and cb 3, the size becomes 13 and bytes
    // 4 to 9 are zero. The resize may move the buffer, so its address is taken only afterwards.
    if (pos_ + cb > data_->size()) data_->resize(static_cast<std::size_t>(pos_ + cb));
    if (cb) std::memcpy(data_->data() + pos_, pv, cb);
    pos_ += cb;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }

  HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override {
    LONGLONG base = 0;
    switch (dwOrigin) {
      case STREAM_SEEK_SET:
        base = 0;
        break;
      case STREAM_SEEK_CUR:
        base = static_cast<LONGLONG>(pos_);
        break;
      case STREAM_SEEK_END:
        base = static_cast<LONGLONG>(data_->size());
        break;
      default:
        return STG_E_INVALIDFUNCTION;
    }
    LONGLONG target = base + dlibMove.QuadPart;
    // Positions past the end are allowed up to kMaxSize and do not grow the buffer. From the end
    // of 10 bytes, a move of -4 gives 6; a move of -11 is refused and the position stays.
    if (target < 0 || static_cast<ULONGLONG>(target) > kMaxSize) return STG_E_INVALIDFUNCTION;
    pos_ = static_cast<ULONGLONG>(target);
    if (plibNewPosition) plibNewPosition->QuadPart = pos_;
    return S_OK;
  }

  HRESULT SetSize(ULARGE_INTEGER libNewSize) override {
    if (libNewSize.QuadPart > kMaxSize) return STG_E_MEDIUMFULL;
    // Positions are left alone, here and in clones, so a shrink can leave them beyond the end.
    data_->resize(static_cast<std::size_t>(libNewSize.QuadPart));
    return S_OK;
  }

  HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override {
    if (pcbRead) pcbRead->QuadPart = 0;
    if (pcbWritten) pcbWritten->QuadPart = 0;
    if (!pstm) return STG_E_INVALIDPOINTER;
    ULONGLONG avail = pos_ < data_->size() ? data_->size() - pos_ : 0;
    // cb is 64 bits wide, and a caller may pass a huge value to copy the rest; the minimum with
    // avail brings it into ULONG range.
    ULONG n = static_cast<ULONG>(std::min<ULONGLONG>(cb.QuadPart, avail));
    ULONG written = 0;
    HRESULT hr = n ? pstm->Write(data_->data() + pos_, n, &written) : S_OK;
    pos_ += n;
    if (pcbRead) pcbRead->QuadPart = n;
    if (pcbWritten) pcbWritten->QuadPart = written;
    return hr;
  }

  // Writes go straight into the shared buffer, so Commit has nothing pending and Revert undoes
  // nothing.
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

  HRESULT Stat(STATSTG* pstatstg, DWORD) override {
    if (!pstatstg) return STG_E_INVALIDPOINTER;
    // Zeroing leaves pwcsName null, so the caller has no name to free whatever flag was passed.
    std::memset(pstatstg, 0, sizeof(*pstatstg));
    pstatstg->type = STGTY_STREAM;
    pstatstg->cbSize.QuadPart = data_->size();
    return S_OK;
  }

  HRESULT Clone(IStream** ppstm) override {
    if (!ppstm) return STG_E_INVALIDPOINTER;
    *ppstm = nullptr;
    // The clone starts at the current position and moves independently from then on.
    auto copy = com::make_object<CMemoryBlobStream>(data_, pos_);
    if (!copy) return E_OUTOFMEMORY;
    *ppstm = static_cast<IStream*>(copy.detach());
    return S_OK;
  }

 private:
  ~CMemoryBlobStream() override = default;

  // Never null. Replace the vector's content, not this pointer, or clones would stop seeing the
  // changes.
  std::shared_ptr<Buffer> data_;
  ULONGLONG pos_ = 0;
};

}  // namespace

HRESULT create_memory_blob_stream_class(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return com::create_object<CMemoryBlobStream>(riid, ppv);
}

}  // namespace orvane::system::detail
