// utils::StorableObject_base: typed stream values that raise on failure, the
// persistence version, and utils::index_of_string (module
// ".\sources\StorableObject").
#include "drav/core/StorableObject.h"

#include <orvane/com/boundary.h>
#include <orvane/os/ui.h>

#include "drav/core/CloneHelper.h"
#include "drav/core/PersistStreamHelper.h"

namespace utils {
namespace {

// Passed to check with kSave or kLoad by the overloads below, so each reported failure names the
// module and direction but not the value type.
constexpr char16_t kSource[] = u".\\sources\\StorableObject";
constexpr char16_t kSave[] = u"utils::StorableObject_base::save_to_stream";
constexpr char16_t kLoad[] = u"utils::StorableObject_base::load_from_stream";

using orvane::com::check;

// Turns a null helper into a ComError with E_POINTER before an overload dereferences it. The
// helper is set by create_helpers, so that call has to succeed before a value is saved or loaded.
void need_helper(const IPersistStreamHelper* helper) {
  if (!helper) throw orvane::com::ComError(E_POINTER, "The object has no stream helper");
}

}  // namespace

// Drops both old helpers first, then tries both creations even when the first fails. The stream
// helper's failure code wins: if a and b both fail, a is returned. If only the clone helper fails,
// the call reports b while stream_helper_ stays usable.
HRESULT StorableObject_base::create_helpers() {
  stream_helper_.reset();
  clone_helper_.reset();
  HRESULT a = drav::core::CreatePersistStreamHelper(nullptr, IPersistStreamHelper::iid, stream_helper_.put_void());
  HRESULT b = drav::core::CreateCloneHelper(nullptr, ICloneHelper::iid, clone_helper_.put_void());
  return FAILED(a) ? a : b;
}

// The save overloads share one pattern: n takes the count the helper reports and is then dropped,
// and a failure reaches the caller only as the exception raised by check.
void StorableObject_base::save_to_stream(IStream* stream, SHORT value) {
  need_helper(stream_helper_.get());
  ULONG n = 0;
  check(stream_helper_->SaveInt16(stream, value, &n), kSource, kSave);
}

void StorableObject_base::save_to_stream(IStream* stream, LONG value) {
  need_helper(stream_helper_.get());
  ULONG n = 0;
  check(stream_helper_->SaveInt32(stream, value, &n), kSource, kSave);
}

void StorableObject_base::save_to_stream(IStream* stream, LONGLONG value) {
  need_helper(stream_helper_.get());
  ULONG n = 0;
  check(stream_helper_->SaveInt64(stream, value, &n), kSource, kSave);
}

void StorableObject_base::save_to_stream(IStream* stream, double value) {
  need_helper(stream_helper_.get());
  ULONG n = 0;
  check(stream_helper_->SaveDouble(stream, value, &n), kSource, kSave);
}

void StorableObject_base::save_to_stream(IStream* stream, const GUID& value) {
  need_helper(stream_helper_.get());
  ULONG n = 0;
  check(stream_helper_->SaveGuid(stream, value, &n), kSource, kSave);
}

// The helper takes a VARIANT_BOOL, where true is -1 and not 1, so the C++ bool is mapped
// explicitly instead of being converted as a number.
void StorableObject_base::save_to_stream(IStream* stream, bool value) {
  need_helper(stream_helper_.get());
  ULONG n = 0;
  check(stream_helper_->SaveBoolean(stream, value ? VARIANT_TRUE : VARIANT_FALSE, &n), kSource, kSave);
}

void StorableObject_base::save_to_stream(IStream* stream, const wide_string& value) {
  need_helper(stream_helper_.get());
  ULONG n = 0;
  // bstr() is never null: an empty text is written present.
  check(stream_helper_->SaveString(stream, value.bstr(), &n), kSource, kSave);
}

// Hands the pointer on unchanged, so a null BSTR arrives at SaveString as null. The wide_string
// overload cannot pass on that difference between null and empty.
void StorableObject_base::save_to_stream(IStream* stream, BSTR value) {
  need_helper(stream_helper_.get());
  ULONG n = 0;
  check(stream_helper_->SaveString(stream, value, &n), kSource, kSave);
}

void StorableObject_base::save_to_stream(IStream* stream, IPersist* value) {
  need_helper(stream_helper_.get());
  ULONG n = 0;
  check(stream_helper_->SaveObjectSafely(stream, value, &n), kSource, kSave);
}

// The numeric and GUID overloads let the helper write straight into the caller's variable. The
// bool, text and object overloads read into a local first and assign only after check has passed.
void StorableObject_base::load_from_stream(IStream* stream, SHORT& value) {
  need_helper(stream_helper_.get());
  check(stream_helper_->ReadInt16(stream, &value), kSource, kLoad);
}

void StorableObject_base::load_from_stream(IStream* stream, LONG& value) {
  need_helper(stream_helper_.get());
  check(stream_helper_->ReadInt32(stream, &value), kSource, kLoad);
}

void StorableObject_base::load_from_stream(IStream* stream, LONGLONG& value) {
  need_helper(stream_helper_.get());
  check(stream_helper_->ReadInt64(stream, &value), kSource, kLoad);
}

void StorableObject_base::load_from_stream(IStream* stream, double& value) {
  need_helper(stream_helper_.get());
  check(stream_helper_->ReadDouble(stream, &value), kSource, kLoad);
}

void StorableObject_base::load_from_stream(IStream* stream, GUID& value) {
  need_helper(stream_helper_.get());
  check(stream_helper_->ReadGuid(stream, &value), kSource, kLoad);
}

void StorableObject_base::load_from_stream(IStream* stream, bool& value) {
  need_helper(stream_helper_.get());
  VARIANT_BOOL b = VARIANT_FALSE;
  check(stream_helper_->ReadBoolean(stream, &b), kSource, kLoad);
  // Only VARIANT_TRUE (-1) loads as true; a helper result of 1 would give false. When the read
  // fails, this assignment is not reached and value keeps its old content.
  value = b == VARIANT_TRUE;
}

void StorableObject_base::load_from_stream(IStream* stream, wide_string& value) {
  need_helper(stream_helper_.get());
  orvane::com::Bstr text;
  check(stream_helper_->ReadString(stream, text.put()), kSource, kLoad);
  value = wide_string(text.view());  // a stored null becomes the empty text
}

// Moves the BSTR over as it was read, without the detour through wide_string, so a null is not
// turned into empty text here. After a failed read value still holds its earlier text.
void StorableObject_base::load_from_stream(IStream* stream, orvane::com::Bstr& value) {
  need_helper(stream_helper_.get());
  orvane::com::Bstr text;
  check(stream_helper_->ReadString(stream, text.put()), kSource, kLoad);
  value = std::move(text);
}

void StorableObject_base::load_from_stream(IStream* stream, orvane::com::ComPtr<IPersist>& value) {
  need_helper(stream_helper_.get());
  // The local owns the object until the read has succeeded; a failing read therefore leaves the
  // caller's earlier object in place.
  orvane::com::ComPtr<IPersist> object;
  check(stream_helper_->ReadObjectSafely(stream, object.put()), kSource, kLoad);
  value = std::move(object);
}

// Has to be called at the point of the stream where the version was saved. With current_version_
// 3, a stored 2 or 3 is accepted and a stored 4 throws E_FAIL. loaded_version_ is set before the
// comparison, so it holds the 4 even after the throw.
void StorableObject_base::load_persistence_version(IStream* stream) {
  load_from_stream(stream, loaded_version_);
  if (loaded_version_ > current_version_) {
    wide_string line;
    line.format(u"VERSION: %d > %d\n", static_cast<int>(loaded_version_), static_cast<int>(current_version_));
    OutputDebugStringW(line.c_str());
    throw orvane::com::ComError(E_FAIL, "The stream was written by a newer version");
  }
}

// Linear search in which the first match wins, so duplicates yield the lowest index. In {"a", "B",
// "b"}, looking for "b" gives 2 when case counts and 1 when it does not. An empty list gives -1.
int index_of_string(const std::vector<wide_string>& list, const wide_string& text, bool case_sensitive) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].compare(text, case_sensitive) == 0) return static_cast<int>(i);
  return -1;
}

}  // namespace utils
