// CloneHelper: cloning, assignment and comparison through serialisation
// (see CloneHelper.h). The methods live in the base CloneHelperImpl.
#include "drav/core/CloneHelper.h"

#include <Ondrel/core.h>

#include <algorithm>
#include <vector>

#include <orvane/com/factory.h>
#include <orvane/com/object.h>

#include "drav/core/PersistStreamHelper.h"
#include "drav/core/platform_objects.h"

namespace drav::core {
namespace {

using orvane::com::ComPtr;
using orvane::com::report_error;

// Copies, assigns and compares COM objects by writing them to a stream in memory, so an object
// needs no copying code beyond its persistence. The IPersist methods write through the
// PersistStreamHelper in helper_ into a memory blob; the VB methods take an IUnknown and call
// SaveObject on an object stream from CreateObjectStream. Both keep the same order: write, seek
// back to the start, then load or compare, because the stream pointer stands at the end after
// writing. The streams live for one call, and the two identity tests need none.
constexpr const char* kProgId = PROGID_CloneHelper_UTF8;

HRESULT vb_error(HRESULT hr, const char* text) { return report_error(hr, text, kProgId, IVBCloneHelper::iid); }

// Needed between writing and reading on the same stream: without it the first read would begin
// behind the last byte written.
HRESULT seek_start(IStream* stream) {
  LARGE_INTEGER zero{};
  return stream->Seek(zero, STREAM_SEEK_SET, nullptr);
}

HRESULT size_of(IStream* stream, ULONGLONG& size) {
  STATSTG stat{};
  HRESULT hr = stream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  // STATFLAG_NONAME asks for no name; should a stream give one all the same, it belongs to the
  // caller and is freed here.
  if (stat.pwcsName) CoTaskMemFree(stat.pwcsName);
  size = stat.cbSize.QuadPart;
  return S_OK;
}

// Compares the rest of two streams of equal size, a piece at a time.
HRESULT same_bytes(IStream* a, IStream* b, ULONGLONG size, bool& equal) {
  // Both streams must stand at their start and hold `size` bytes. A size of 150000 is compared in
  // pieces of 65536, 65536 and 18928; a size of 0 reads nothing and counts as equal.
  std::vector<BYTE> x(65536), y(65536);
  equal = true;
  while (size > 0) {
    const ULONG piece = static_cast<ULONG>(std::min<ULONGLONG>(size, x.size()));
    ULONG got_a = 0, got_b = 0;
    HRESULT hr = a->Read(x.data(), piece, &got_a);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = b->Read(y.data(), piece, &got_b))) return hr;
    // A Read may succeed with fewer bytes than asked for. Comparing then would look at stale
    // buffer content, so a short piece is an error and not a difference.
    if (got_a != piece || got_b != piece) return ERROR_INVALID_DATA_HR;
    if (!std::equal(x.begin(), x.begin() + piece, y.begin())) {
      equal = false;
      return S_OK;
    }
    size -= piece;
  }
  return S_OK;
}

HRESULT new_blob(ComPtr<IStream>& out) {
  HRESULT hr = create_platform_object(CLSID_MemoryBlobStream, out);
  // Success without a pointer becomes a failure, so callers that test only the HRESULT can use the
  // stream.
  if (SUCCEEDED(hr) && !out) hr = E_NOINTERFACE;
  return hr;
}

HRESULT object_stream_over(IStream* stream, ComPtr<IObjectStream>& out) {
  HRESULT hr = create_platform_object(CLSID_ObjectStream, out);
  if (FAILED(hr)) return hr;
  if (!out) return E_NOINTERFACE;
  // The object stream has no storage of its own here: what is saved through it lands in `stream`,
  // which the caller can rewind and read directly.
  return out->putref_Stream(stream);
}

// Error information is declared for IVBCloneHelper alone, which matches vb_error; the ICloneHelper
// methods return plain HRESULTs.
template <typename Derived>
class CloneHelperImpl
    : public orvane::com::ComObject<Derived, ICloneHelper, IVBCloneHelper,
                                    orvane::com::SupportErrorInfo<IVBCloneHelper>> {
 public:
  // Construction step: the stream helper, or the failure that keeps the
  // object from being created.
  HRESULT FinalConstruct() {
    return CreatePersistStreamHelper(nullptr, IPersistStreamHelper::iid, helper_.put_void());
  }

  // ------------------------------------------------------------ ICloneHelper

  ONDREL_DECLARE_ICloneHelper

  // ------------------------------------------------------------ IVBCloneHelper

  ONDREL_DECLARE_IVBCloneHelper

  // ------------------------------------------------------------ not in the type library

  static HRESULT CreateObjectStream(IObjectStream** object_stream) {
    // Static, as it uses no field, so CloneHelper_CreateObjectStream can call it without an
    // object. The result is stored only after the last step succeeds.
    if (!object_stream)
      return vb_error(E_FAIL,
                      "Input Pointer to Object Stream Pointer points to NULL instead of an Object Stream Pointer");
    // The variable must hold null on entry. A pointer found there is refused, not overwritten,
    // since overwriting it would lose the reference it holds.
    if (*object_stream) return vb_error(E_FAIL, "IObjectStream * does not point to NULL as it should.");
    ComPtr<IStream> memory;
    // TRUE ties the memory block to the stream: it is freed with the stream's last release.
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, memory.put());
    if (FAILED(hr)) return vb_error(hr, "Failed to Create IStream *");
    if (!memory) return vb_error(E_FAIL, "Create Stream Returned a NULL Stream");
    ComPtr<IObjectStream> objects;
    hr = create_platform_object(CLSID_ObjectStream, objects);
    if (FAILED(hr)) return vb_error(hr, "Failed to CreateInstance of CLSID_ObjectStream");
    if (!objects) return vb_error(E_FAIL, "CreateInstance of CLSID_ObjectStream FAILED");
    if (FAILED(hr = objects->putref_Stream(memory.get())))
      return vb_error(hr, "Failed to put IStream into Object stream");
    *object_stream = objects.detach();
    return S_OK;
  }

 protected:
  ~CloneHelperImpl() override = default;
  ComPtr<IPersistStreamHelper> helper_;
};

template <typename Derived>
HRESULT CloneHelperImpl<Derived>::Clone(IPersist* cloner, IPersist** cloned) {
  // The copy is a new object made from the bytes of `cloner`. `*cloned` is null on failure,
  // otherwise it carries a reference that the caller releases.
  if (!cloner || !cloned) return E_POINTER;
  *cloned = nullptr;
  try {
    ComPtr<IStream> memory;
    HRESULT hr = new_blob(memory);
    if (FAILED(hr)) return hr;
    {
      // This object stream serves the writing only and is released at the end of the block, before
      // the rewind; reading starts with a fresh one that carries nothing over from the save.
      ComPtr<IObjectStream> objects;
      if (FAILED(hr = object_stream_over(memory.get(), objects))) return hr;
      ULONG count = 0;
      if (FAILED(hr = helper_->SaveObjectSafely(objects.get(), cloner, &count))) return hr;
    }
    if (FAILED(hr = seek_start(memory.get()))) return hr;
    ComPtr<IObjectStream> objects;
    if (FAILED(hr = object_stream_over(memory.get(), objects))) return hr;
    ComPtr<IPersist> copy;
    if (FAILED(hr = helper_->ReadObjectSafely(objects.get(), copy.put()))) return hr;
    // ReadObjectSafely answers success with a null pointer when the presence byte says that no
    // object follows, so the HRESULT alone does not prove a copy.
    if (!copy) return E_FAIL;
    *cloned = copy.detach();
    return S_OK;
  } catch (const orvane::com::ComError& e) {
    // Exceptions end here and become HRESULTs, because they must not cross a COM interface.
    return e.hr();
  } catch (...) {
    return E_FAIL;
  }
}

template <typename Derived>
HRESULT CloneHelperImpl<Derived>::Assign(IPersist* source, IPersist* target) {
  // Loads the bytes of `source` into the existing `target`, which keeps its identity and its
  // references.
  if (!source || !target) return E_POINTER;
  ComPtr<IPersist> t(target);
  auto stream_target = t.as<IPersistStream>();
  auto variant_target = t.as<IPersistVariant>();
  // A target that offers neither way of loading is left as it is, and the call still succeeds.
  if (!stream_target && !variant_target) return S_OK;
  ComPtr<IStream> memory;
  HRESULT hr = new_blob(memory);
  if (FAILED(hr)) return hr;
  ULONG count = 0;
  // The blob is no object stream, so SaveObject puts a temporary one over it. What lands in the
  // blob is one presence byte followed by the object.
  if (FAILED(hr = helper_->SaveObjectSafely(memory.get(), source, &count))) return hr;
  if (FAILED(hr = seek_start(memory.get()))) return hr;
  VARIANT_BOOL present = VARIANT_FALSE;
  // The target's Load expects the object's own data, so what stands before it is read off first: 1
  // byte for presence, 16 for the class and 4 for the field, 21 in all.
  if (FAILED(hr = helper_->ReadBoolean(memory.get(), &present))) return hr;
  if (present == VARIANT_TRUE) {
    // The object stream's prefix: the source's class (not compared with the
    // target's) and the 4-byte field.
    GUID clsid;
    LONG field = 0;
    if (FAILED(hr = helper_->ReadGuid(memory.get(), &clsid))) return hr;
    if (FAILED(hr = helper_->ReadInt32(memory.get(), &field))) return hr;
  }
  // IPersistStream wins when the target has both interfaces. Its Load gets an object stream, so
  // that nested objects can be read through that same stream.
  if (stream_target) {
    ComPtr<IObjectStream> objects;
    if (FAILED(hr = object_stream_over(memory.get(), objects))) return hr;
    return stream_target->Load(objects.get());
  }
  ComPtr<IVariantStream> variants;
  if (FAILED(hr = create_platform_object(CLSID_VariantStreamIO, variants))) return hr;
  // IVariantStreamIO is where the stream is attached, while Load below takes the IVariantStream
  // side of the same object.
  auto io = variants.as<IVariantStreamIO>();
  if (!io) return E_NOINTERFACE;
  if (FAILED(hr = io->putref_Stream(memory.get()))) return hr;
  return variant_target->Load(variants.get());
}

template <typename Derived>
HRESULT CloneHelperImpl<Derived>::IsEqual(IPersist* source, IPersist* target, VARIANT_BOOL* equal) {
  // Equal means the same bytes, and these include the class, so two objects of different classes
  // differ even when their fields match.
  if (!source || !target || !equal) return E_POINTER;
  *equal = VARIANT_FALSE;
  ComPtr<IStream> a, b;
  HRESULT hr;
  ULONG count = 0;
  if (FAILED(hr = new_blob(a)) || FAILED(hr = new_blob(b))) return hr;
  if (FAILED(hr = helper_->SaveObjectSafely(a.get(), source, &count))) return hr;
  if (FAILED(hr = helper_->SaveObjectSafely(b.get(), target, &count))) return hr;
  if (FAILED(hr = seek_start(a.get())) || FAILED(hr = seek_start(b.get()))) return hr;
  ULONGLONG size_a = 0, size_b = 0;
  // Different sizes settle the question without reading. S_FALSE passes SUCCEEDED, so a caller has
  // to look at `*equal`, which is still VARIANT_FALSE here.
  if (FAILED(size_of(a.get(), size_a)) || FAILED(size_of(b.get(), size_b)) || size_a != size_b) return S_FALSE;
  bool same = false;
  if (FAILED(hr = same_bytes(a.get(), b.get(), size_a, same))) return hr;
  if (!same) return S_FALSE;
  *equal = VARIANT_TRUE;
  return S_OK;
}

template <typename Derived>
HRESULT CloneHelperImpl<Derived>::IsIdentical(IPersist* source, IPersist* target, VARIANT_BOOL* identical) {
  // Compares the two IPersist pointers as they are, without calling into either object.
  if (!source || !target || !identical) return E_POINTER;
  *identical = source == target ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

template <typename Derived>
HRESULT CloneHelperImpl<Derived>::VBClone(IUnknown* cloner, IUnknown** cloned) {
  if (!cloner) return vb_error(E_POINTER, "Null input IUnknown");
  if (!cloned) return vb_error(E_POINTER, "Output IUnknown ** points to NULL, not IUnknown *");
  // As in CreateObjectStream, the output variable must be null on entry; a pointer in it is
  // refused and stays untouched.
  if (*cloned) return vb_error(E_INVALIDARG, "Output IUknown is already Instanciated.");
  try {
    ComPtr<IUnknown> unknown;
    if (FAILED(cloner->QueryInterface(IID_IUnknown, unknown.put_void())) || !unknown)
      return vb_error(E_POINTER, "IUnknownPtr is NULL");
    // One object stream does both the saving and the loading here, and the seek goes through it,
    // not through the memory stream below it.
    ComPtr<IObjectStream> objects;
    if (FAILED(CreateObjectStream(objects.put()))) return vb_error(E_FAIL, "Failed to Create Memory Stream");
    if (FAILED(objects->SaveObject(unknown.get())))
      return vb_error(E_FAIL, "Failed to Save Input IUnknown into the Memory Stream");
    if (FAILED(seek_start(objects.get())))
      return vb_error(E_FAIL, "Failed to Seek to the begining of the object stream");
    ComPtr<IUnknown> copy;
    // A load that succeeds without an object counts as a failure too, so S_OK means that `*cloned`
    // is set.
    if (FAILED(objects->LoadObject(&IID_IUnknown, nullptr, copy.put())) || !copy)
      return vb_error(E_FAIL, "Failed to load clone from stream");
    *cloned = copy.detach();
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

template <typename Derived>
HRESULT CloneHelperImpl<Derived>::VBAssign(IUnknown* source, IUnknown* target) {
  if (!source || !target) return E_INVALIDARG;
  ComPtr<IObjectStream> objects;
  HRESULT hr = CreateObjectStream(objects.put());
  if (FAILED(hr)) return hr;
  if (FAILED(hr = objects->SaveObject(source))) return hr;
  if (FAILED(hr = seek_start(objects.get()))) return hr;
  // SaveObject is called directly, so no presence byte precedes the object as it does in Assign.
  // The prefix is 16 bytes of class and 4 of the field, 20 together.
  BYTE prefix[20];
  ULONG got = 0;
  if (FAILED(hr = objects->Read(prefix, sizeof prefix, &got))) return hr;
  if (got != sizeof prefix) return ERROR_INVALID_DATA_HR;
  ComPtr<IPersistVariant> variant_target;
  // Only IPersistVariant is accepted here; a target that can load just through IPersistStream
  // gives E_POINTER.
  if (FAILED(target->QueryInterface(IPersistVariant::iid, variant_target.put_void())) || !variant_target)
    return E_POINTER;
  // The variant stream is another interface of the object stream already in use, where Assign
  // makes a separate one.
  auto variants = objects.as<IVariantStream>();
  if (!variants) return E_NOINTERFACE;
  return variant_target->Load(variants.get());
}

template <typename Derived>
HRESULT CloneHelperImpl<Derived>::VBIsEqual(IUnknown* source, IUnknown* target, VARIANT_BOOL* equal) {
  if (!equal) return E_POINTER;
  *equal = VARIANT_FALSE;
  if (!source || !target) return E_INVALIDARG;
  ComPtr<IObjectStream> a, b;
  HRESULT hr;
  if (FAILED(hr = CreateObjectStream(a.put())) || FAILED(hr = CreateObjectStream(b.put()))) return hr;
  if (FAILED(hr = a->SaveObject(source)) || FAILED(hr = b->SaveObject(target))) return hr;
  if (FAILED(hr = seek_start(a.get())) || FAILED(hr = seek_start(b.get()))) return hr;
  ULONGLONG size_a = 0, size_b = 0;
  if (FAILED(hr = size_of(a.get(), size_a)) || FAILED(hr = size_of(b.get(), size_b))) return hr;
  // Unlike IsEqual, a difference is S_OK here: the answer lies in `*equal` alone, and a failing
  // HRESULT means that no comparison took place.
  if (size_a != size_b) return S_OK;
  bool same = false;
  if (FAILED(hr = same_bytes(a.get(), b.get(), size_a, same))) return hr;
  *equal = same ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

template <typename Derived>
HRESULT CloneHelperImpl<Derived>::VBIsIdentical(IUnknown* source, IUnknown* target, VARIANT_BOOL* identical) {
  // Two null pointers count as identical through the plain comparison. Otherwise same_object
  // decides, since one object can hand out different pointers for its interfaces.
  if (!identical) return E_POINTER;
  *identical = source == target || orvane::com::same_object(source, target) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// The private destructor and `final` leave Release as the way an object ends.
class CCloneHelper final : public CloneHelperImpl<CCloneHelper> {
 private:
  ~CCloneHelper() override = default;
};

}  // namespace

HRESULT CreateCloneHelper(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CCloneHelper>(outer, riid, ppv);
}

// Makes the static method reachable from outside the unnamed namespace; `*objectStream` must be
// null on entry here as well.
HRESULT CloneHelper_CreateObjectStream(IObjectStream** objectStream) {
  return CCloneHelper::CreateObjectStream(objectStream);
}

}  // namespace drav::core
