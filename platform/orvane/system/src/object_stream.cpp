// The object stream and the variant stream.
//
// An object is written as its CLSID (16 bytes), the byte length of its own
// data (UInt32) and that data, which the object's IPersistStream Save (or,
// for objects that persist only through IPersistVariant, its variant Save)
// produces. The object saves into a buffer first, so the bytes are the same
// however often it is saved, and a failing save leaves the target stream
// untouched. On loading, the object is created by CLSID and reads only its
// own bytes: an object that misreads its data cannot disturb what follows.
//
// The object stream is an IStream over the stream it is attached to, and
// also a variant stream over it. The variant stream writes tagged VARIANT
// values (orvane/system/stream_io.h); objects inside them go through an
// object stream on the same stream.
#include <vector>

#include "classes.h"
#include "nesting.h"
#include "orvane/com/guid.h"
#include "orvane/com/object.h"
#include "orvane/system/factory.h"
#include "orvane/system/stream_io.h"

namespace orvane::system::detail {
namespace {

using com::ComObject;
using com::ComPtr;
using com::report_error;

constexpr const char* kSource = "ObjectStream";

HRESULT no_stream() {
  return report_error(E_UNEXPECTED, "The object stream is not attached to a stream", kSource, IObjectStream::iid);
}

// Creates a class by CLSID: the system library's own classes directly, any
// other through the runtime (built-in classes and registered servers).
HRESULT create_by_clsid(REFCLSID clsid, IUnknown* outer, IUnknown** out) {
  *out = nullptr;
  if (!outer && SUCCEEDED(create_system_object(clsid, IID_IUnknown, reinterpret_cast<void**>(out)))) return S_OK;
  return CoCreateInstance(clsid, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(out));
}

class CObjectStream final
    : public ComObject<CObjectStream, IObjectStream, IVariantStream, IVariantStreamIO,
                       com::SupportErrorInfo<IObjectStream, IVariantStream>> {
 public:
  // ------------------------------------------------------------ IObjectStream

  HRESULT get_Stream(IStream** ppStream) override { return stream_.copy_to(ppStream); }
  HRESULT putref_Stream(IStream* pStream) override {
    stream_ = pStream;
    return S_OK;
  }

  HRESULT SaveObject(IUnknown* pObject) override {
    if (!stream_) return no_stream();
    NestingGuard nesting;
    if (!nesting.ok())
      return report_error(E_INVALIDARG, "Objects nest too deeply to be saved (does an object hold itself?)", kSource,
                          IObjectStream::iid);
    if (!pObject) {
      HRESULT hr = io::write_guid(stream_.get(), GUID_NULL);
      return FAILED(hr) ? hr : io::write_u32(stream_.get(), 0);
    }
    CLSID clsid = CLSID_NULL;
    std::vector<std::uint8_t> bytes;
    HRESULT hr = object_bytes(pObject, clsid, bytes);
    if (FAILED(hr)) return hr;
    if (bytes.size() > 0xFFFFFFFFu) return STG_E_MEDIUMFULL;
    // One write for the whole record: the target gets all of it or nothing
    // we could have avoided.
    std::vector<std::uint8_t> record(20 + bytes.size());
    std::memcpy(record.data(), &clsid, 16);
    auto n = static_cast<std::uint32_t>(bytes.size());
    std::memcpy(record.data() + 16, &n, 4);
    if (!bytes.empty()) std::memcpy(record.data() + 20, bytes.data(), bytes.size());
    return io::write_bytes(stream_.get(), record.data(), static_cast<ULONG>(record.size()));
  }

  HRESULT LoadObject(const IID* riid, IUnknown* pUnkOuter, IUnknown** ppObject) override {
    if (!ppObject) return E_POINTER;
    *ppObject = nullptr;
    if (!stream_) return no_stream();
    NestingGuard nesting;
    if (!nesting.ok())
      return report_error(ERROR_INVALID_DATA_HR, "The stream holds objects nested too deeply", kSource,
                          IObjectStream::iid);
    CLSID clsid;
    std::uint32_t length = 0;
    HRESULT hr = io::read_guid(stream_.get(), clsid);
    if (SUCCEEDED(hr)) hr = io::read_u32(stream_.get(), length);
    if (FAILED(hr)) return hr;
    std::vector<std::uint8_t> bytes;
    if (FAILED(hr = io::read_vector(stream_.get(), length, bytes))) return hr;
    if (clsid == CLSID_NULL) return S_OK;  // a null object was saved

    ComPtr<IUnknown> object;
    if (FAILED(hr = create_by_clsid(clsid, pUnkOuter, object.put())))
      return report_error(hr, "The object stream holds an object of a class that cannot be created: " +
                                  com::guid_to_string(clsid),
                          kSource, IObjectStream::iid);
    // An object of a class that does not answer what the caller expects is
    // refused before it reads anything: a stream is outside input.
    ComPtr<IUnknown> expected;
    if (riid && FAILED(object->QueryInterface(*riid, expected.put_void())))
      return report_error(E_NOINTERFACE,
                          "The object stream holds an object of class " + com::guid_to_string(clsid) +
                              ", which is not of the kind expected here",
                          kSource, IObjectStream::iid);
    ComPtr<IMemoryBlobStream> blob;
    if (FAILED(hr = io::make_blob(bytes.data(), bytes.size(), blob.put()))) return hr;
    ComPtr<IObjectStream> inner;
    if (FAILED(hr = create_object_stream(inner.put()))) return hr;
    inner->putref_Stream(blob.as<IStream>().get());

    if (auto ps = object.as<IPersistStream>()) {
      hr = ps->Load(inner.get());
    } else if (auto pv = object.as<IPersistVariant>()) {
      hr = pv->Load(inner.as<IVariantStream>().get());
    } else {
      hr = report_error(E_NOINTERFACE, "The object of class " + com::guid_to_string(clsid) + " cannot be loaded",
                        kSource, IObjectStream::iid);
    }
    if (FAILED(hr)) return hr;
    return object->QueryInterface(riid ? *riid : IID_IUnknown, reinterpret_cast<void**>(ppObject));
  }

  // ------------------------------------------------------------ IStream (passed through)

  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    return stream_ ? stream_->Read(pv, cb, pcbRead) : no_stream();
  }
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    return stream_ ? stream_->Write(pv, cb, pcbWritten) : no_stream();
  }
  HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override {
    return stream_ ? stream_->Seek(dlibMove, dwOrigin, plibNewPosition) : no_stream();
  }
  HRESULT SetSize(ULARGE_INTEGER libNewSize) override { return stream_ ? stream_->SetSize(libNewSize) : no_stream(); }
  HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override {
    return stream_ ? stream_->CopyTo(pstm, cb, pcbRead, pcbWritten) : no_stream();
  }
  HRESULT Commit(DWORD grfCommitFlags) override { return stream_ ? stream_->Commit(grfCommitFlags) : no_stream(); }
  HRESULT Revert() override { return stream_ ? stream_->Revert() : no_stream(); }
  HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override {
    return stream_ ? stream_->LockRegion(libOffset, cb, dwLockType) : no_stream();
  }
  HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override {
    return stream_ ? stream_->UnlockRegion(libOffset, cb, dwLockType) : no_stream();
  }
  HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override {
    return stream_ ? stream_->Stat(pstatstg, grfStatFlag) : no_stream();
  }
  HRESULT Clone(IStream** ppstm) override { return stream_ ? stream_->Clone(ppstm) : no_stream(); }

  // ------------------------------------------------------------ IVariantStream

  HRESULT Write(VARIANT Value) override {
    if (!stream_) return no_stream();
    return io::write_variant(static_cast<IObjectStream*>(this), Value);
  }
  HRESULT Read(VARIANT* Value) override {
    if (!Value) return E_POINTER;
    if (!stream_) return no_stream();
    return io::read_variant(static_cast<IObjectStream*>(this), Value);
  }

 private:
  ~CObjectStream() override = default;

  // The object's class and its own bytes, saved into a buffer that is
  // itself reached through an object stream (so nested objects go through
  // the same format).
  static HRESULT object_bytes(IUnknown* object, CLSID& clsid, std::vector<std::uint8_t>& bytes) {
    ComPtr<IUnknown> unk(object);
    ComPtr<IMemoryBlobStream> blob;
    HRESULT hr = create_memory_blob_stream(blob.put());
    if (FAILED(hr)) return hr;
    ComPtr<IObjectStream> inner;
    if (FAILED(hr = create_object_stream(inner.put()))) return hr;
    inner->putref_Stream(blob.as<IStream>().get());

    if (auto ps = unk.as<IPersistStream>()) {
      if (FAILED(hr = ps->GetClassID(&clsid))) return hr;
      hr = ps->Save(inner.get(), TRUE);
    } else if (auto pv = unk.as<IPersistVariant>()) {
      ComPtr<IUID> id;
      if (FAILED(hr = pv->get_ID(id.put()))) return hr;
      com::Variant value;
      if (!id || FAILED(id->get_Value(value.put())) || value.vt() != VT_BSTR ||
          FAILED(CLSIDFromString(value->bstrVal, &clsid)))
        return report_error(E_INVALIDARG, "The object names no class that could load it again", kSource,
                            IObjectStream::iid);
      hr = pv->Save(inner.as<IVariantStream>().get());
    } else {
      return report_error(E_NOINTERFACE, "The object does not persist (no IPersistStream)", kSource,
                          IObjectStream::iid);
    }
    if (FAILED(hr)) return hr;
    if (clsid == CLSID_NULL)
      return report_error(E_INVALIDARG, "The object has no class identifier", kSource, IObjectStream::iid);
    return io::blob_bytes(blob.get(), bytes);
  }

  ComPtr<IStream> stream_;
};

// The variant stream on its own: IVariantStream over an IStream set through
// IVariantStreamIO. Objects inside values go through an object stream on
// the same stream.
class CVariantStream final
    : public ComObject<CVariantStream, IVariantStream, IVariantStreamIO, com::SupportErrorInfo<IVariantStream>> {
 public:
  HRESULT Write(VARIANT Value) override {
    if (!stream_) return no_variant_stream();
    return io::write_variant(stream_.get(), Value);
  }
  HRESULT Read(VARIANT* Value) override {
    if (!Value) return E_POINTER;
    if (!stream_) return no_variant_stream();
    return io::read_variant(stream_.get(), Value);
  }
  HRESULT get_Stream(IStream** ppStream) override { return stream_.copy_to(ppStream); }
  HRESULT putref_Stream(IStream* pStream) override {
    stream_ = pStream;
    return S_OK;
  }

 private:
  ~CVariantStream() override = default;
  static HRESULT no_variant_stream() {
    return report_error(E_UNEXPECTED, "The variant stream is not attached to a stream", "VariantStreamIO",
                        IVariantStream::iid);
  }
  ComPtr<IStream> stream_;
};

}  // namespace

HRESULT create_object_stream_class(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return com::create_object<CObjectStream>(riid, ppv);
}

HRESULT create_variant_stream_class(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return com::create_object<CVariantStream>(riid, ppv);
}

}  // namespace orvane::system::detail
