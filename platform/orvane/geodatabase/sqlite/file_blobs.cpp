// File blobs: a range of an open file served as a BLOB value
// (IMemoryBlobStream) and as the source of a value an insert cursor writes
// into its row in pieces (IBlobSource), read with pread on a descriptor of
// its own.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "blob_streams.h"
#include "failure.h"
#include "orvane/geodatabase/errors.h"
#include "workspace_objects.h"

namespace orvane::geodatabase::detail {
namespace {

using com::ComObject;
using com::SupportErrorInfo;

// Holds a descriptor it owns and a fixed range of the file, not the bytes: every read goes to the
// file at that moment, so later changes to the file show through.
class FileBlob final
    : public ComObject<FileBlob, IMemoryBlobStream, IBlobSource, SupportErrorInfo<IMemoryBlobStream, IBlobSource>> {
 public:
  FileBlob(int fd, std::int64_t offset, ULONG size) : fd_(fd), offset_(offset), size_(size) {}

  // IMemoryBlobStream and IBlobSource
  HRESULT get_Size(ULONG* size) override {
    if (!size) return E_POINTER;
    *size = size_;
    return S_OK;
  }

  // IBlobSource
  HRESULT ReadAt(ULONG offset, BYTE* buffer, ULONG count) override {
    return guarded(IBlobSource::iid, [&] {
      if (!buffer && count) fail(E_POINTER, "Input buffer is NULL");
      // Written as a subtraction because offset + count could wrap in a ULONG. With size 100 and
      // offset 90, a count of 20 exceeds the remaining 10 and fails; offset 100 with count 0
      // passes.
      if (offset > size_ || count > size_ - offset)
        fail(E_INVALIDARG, "The range lies beyond the end of the file blob");
      read_range(offset, buffer, count);
      return S_OK;
    });
  }

  // IMemoryBlobStream
  HRESULT ExportToMemory(BYTE** data, ULONG* size) override {
    return guarded(IMemoryBlobStream::iid, [&] {
      if (!data || !size) fail(E_POINTER, "Output pointer is NULL");
      *data = nullptr;
      *size = 0;
      // An empty blob succeeds with a null pointer and size 0, so callers must not take null for a
      // failure.
      if (size_ == 0) return S_OK;
      // The guard frees the block if read_range throws. On success it is released to the caller,
      // who frees it with CoTaskMemFree.
      std::unique_ptr<BYTE, decltype(&CoTaskMemFree)> copy(static_cast<BYTE*>(CoTaskMemAlloc(size_)), &CoTaskMemFree);
      if (!copy) fail(E_OUTOFMEMORY, "No memory for the bytes of a file blob");
      read_range(0, copy.get(), size_);
      *data = copy.release();
      *size = size_;
      return S_OK;
    });
  }
  HRESULT SaveToFile(BSTR path) override {
    return guarded(IMemoryBlobStream::iid, [&] {
      if (!path || !SysStringLen(path)) fail(E_INVALIDARG, "The file name is empty");
      const std::string target = com::to_utf8(com::bstr_view(path));
      std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(target.c_str(), "wb"), &std::fclose);
      if (!out) fail(STG_E_WRITEFAULT, "Cannot write the file " + target);
      // The buffer is at most kBlobPiece bytes, so a large blob is never held whole in memory. An
      // empty blob skips the loop and leaves an empty file.
      std::vector<BYTE> piece(std::min(size_, kBlobPiece));
      for (ULONG at = 0; at < size_;) {
        const ULONG n = std::min(kBlobPiece, size_ - at);
        read_range(at, piece.data(), n);
        if (std::fwrite(piece.data(), 1, n, out.get()) != n) fail(STG_E_WRITEFAULT, "Cannot write the file " + target);
        at += n;
      }
      // Buffered bytes may be written only at close, so its result counts as a write error.
      // release() comes first to keep the guard from closing the file again.
      if (std::fclose(out.release()) != 0) fail(STG_E_WRITEFAULT, "Cannot write the file " + target);
      return S_OK;
    });
  }
  HRESULT LoadFromFile(BSTR) override { return read_only(); }
  HRESULT ImportFromMemory(const BYTE*, ULONG) override { return read_only(); }

 private:
  ~FileBlob() override { ::close(fd_); }

  HRESULT read_only() {
    return com::report_error(STG_E_ACCESSDENIED, "A file blob cannot be changed", kErrorSource, IMemoryBlobStream::iid);
  }

  // pread may return fewer bytes than asked, so the loop goes on from done. It leaves the file
  // position alone, which a duplicated descriptor shares with the original.
  void read_range(ULONG offset, BYTE* buffer, ULONG count) {
    ULONG done = 0;
    while (done < count) {
      // The sum is 64-bit because offset_ comes first: 4000000000 + 1000000000 gives 5000000000
      // instead of wrapping at 32 bits.
      const ssize_t n = ::pread(fd_, buffer + done, count - done, static_cast<off_t>(offset_ + offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail(STG_E_READFAULT, std::string("Cannot read the file of a file blob: ") + std::strerror(errno));
      // The file is shorter than when the blob was made.
      if (n == 0) fail(E_FAIL, "The file of a file blob ended before its range");
      done += static_cast<ULONG>(n);
    }
  }

  int fd_;
  std::int64_t offset_;
  ULONG size_;
};

}  // namespace
}  // namespace orvane::geodatabase::detail

namespace orvane::geodatabase {

// The caller keeps fd and may close it, as the blob works on a duplicate. The range is not
// compared with the file's length here; a file that is too short fails on reading.
HRESULT create_file_blob(int fd, std::int64_t offset, ULONG size, IMemoryBlobStream** blob) {
  if (!blob) return E_POINTER;
  *blob = nullptr;
  if (offset < 0) return E_INVALIDARG;
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return STG_E_READFAULT;
  try {
    *blob = static_cast<IMemoryBlobStream*>(com::make_object<detail::FileBlob>(own, offset, size).detach());
  } catch (const std::bad_alloc&) {
    ::close(own);
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT write_next_session_once(IWorkspace* workspace, bool on) {
  auto* ours = dynamic_cast<detail::WorkspaceObj*>(workspace);
  // A null workspace or one of another class ends here with S_FALSE, which still passes SUCCEEDED.
  if (!ours) return S_FALSE;
  ours->connection().write_next_session_once(on);
  return S_OK;
}

}  // namespace orvane::geodatabase
