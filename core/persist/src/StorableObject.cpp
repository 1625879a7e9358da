// utils::StorableObject_base: typed stream values that raise on failure, the
// persistence version, and utils::index_of_string (module
// ".\sources\StorableObject").
#include "drav/core/StorableObject.h"

#include <orvane/os/ui.h>

#include "drav/core/CloneHelper.h"
#include "drav/core/PersistStreamHelper.h"
#include "drav/core/utils_trace.h"

namespace utils {
namespace {

constexpr char16_t kSource[] = u".\\sources\\StorableObject";
constexpr char16_t kSave[] = u"utils::StorableObject_base::save_to_stream";
constexpr char16_t kLoad[] = u"utils::StorableObject_base::load_from_stream";

#define SAVE_CHECK(call) check_traced((call), kSource, kSave, __LINE__)
#define LOAD_CHECK(call) check_traced((call), kSource, kLoad, __LINE__)

}  // namespace

#define DRAV_NEED_HELPER \
  if (!stream_helper_) throw orvane::com::ComError(E_POINTER, "The object has no stream helper")

HRESULT StorableObject_base::create_helpers() {
  stream_helper_.reset();
  clone_helper_.reset();
  HRESULT a = drav::core::CreatePersistStreamHelper(nullptr, IPersistStreamHelper::iid, stream_helper_.put_void());
  HRESULT b = drav::core::CreateCloneHelper(nullptr, ICloneHelper::iid, clone_helper_.put_void());
  return FAILED(a) ? a : b;
}

void StorableObject_base::save_to_stream(IStream* stream, SHORT value) {
  DRAV_NEED_HELPER;
  ULONG n = 0;
  SAVE_CHECK(stream_helper_->SaveInt16(stream, value, &n));
}

void StorableObject_base::save_to_stream(IStream* stream, LONG value) {
  DRAV_NEED_HELPER;
  ULONG n = 0;
  SAVE_CHECK(stream_helper_->SaveInt32(stream, value, &n));
}

void StorableObject_base::save_to_stream(IStream* stream, LONGLONG value) {
  DRAV_NEED_HELPER;
  ULONG n = 0;
  SAVE_CHECK(stream_helper_->SaveInt64(stream, value, &n));
}

void StorableObject_base::save_to_stream(IStream* stream, double value) {
  DRAV_NEED_HELPER;
  ULONG n = 0;
  SAVE_CHECK(stream_helper_->SaveDouble(stream, value, &n));
}

void StorableObject_base::save_to_stream(IStream* stream, const GUID& value) {
  DRAV_NEED_HELPER;
  ULONG n = 0;
  SAVE_CHECK(stream_helper_->SaveGuid(stream, value, &n));
}

void StorableObject_base::save_to_stream(IStream* stream, bool value) {
  DRAV_NEED_HELPER;
  ULONG n = 0;
  SAVE_CHECK(stream_helper_->SaveBoolean(stream, value ? VARIANT_TRUE : VARIANT_FALSE, &n));
}

void StorableObject_base::save_to_stream(IStream* stream, const wide_string& value) {
  DRAV_NEED_HELPER;
  ULONG n = 0;
  // bstr() is never null: an empty text is written present.
  SAVE_CHECK(stream_helper_->SaveString(stream, value.bstr(), &n));
}

void StorableObject_base::save_to_stream(IStream* stream, BSTR value) {
  DRAV_NEED_HELPER;
  ULONG n = 0;
  SAVE_CHECK(stream_helper_->SaveString(stream, value, &n));
}

void StorableObject_base::save_to_stream(IStream* stream, IPersist* value) {
  DRAV_NEED_HELPER;
  ULONG n = 0;
  SAVE_CHECK(stream_helper_->SaveObjectSafely(stream, value, &n));
}

void StorableObject_base::load_from_stream(IStream* stream, SHORT& value) {
  DRAV_NEED_HELPER;
  LOAD_CHECK(stream_helper_->ReadInt16(stream, &value));
}

void StorableObject_base::load_from_stream(IStream* stream, LONG& value) {
  DRAV_NEED_HELPER;
  LOAD_CHECK(stream_helper_->ReadInt32(stream, &value));
}

void StorableObject_base::load_from_stream(IStream* stream, LONGLONG& value) {
  DRAV_NEED_HELPER;
  LOAD_CHECK(stream_helper_->ReadInt64(stream, &value));
}

void StorableObject_base::load_from_stream(IStream* stream, double& value) {
  DRAV_NEED_HELPER;
  LOAD_CHECK(stream_helper_->ReadDouble(stream, &value));
}

void StorableObject_base::load_from_stream(IStream* stream, GUID& value) {
  DRAV_NEED_HELPER;
  LOAD_CHECK(stream_helper_->ReadGuid(stream, &value));
}

void StorableObject_base::load_from_stream(IStream* stream, bool& value) {
  DRAV_NEED_HELPER;
  VARIANT_BOOL b = VARIANT_FALSE;
  LOAD_CHECK(stream_helper_->ReadBoolean(stream, &b));
  value = b == VARIANT_TRUE;
}

void StorableObject_base::load_from_stream(IStream* stream, wide_string& value) {
  DRAV_NEED_HELPER;
  orvane::com::Bstr text;
  LOAD_CHECK(stream_helper_->ReadString(stream, text.put()));
  value = wide_string(text.view());  // a stored null becomes the empty text
}

void StorableObject_base::load_from_stream(IStream* stream, orvane::com::Bstr& value) {
  DRAV_NEED_HELPER;
  orvane::com::Bstr text;
  LOAD_CHECK(stream_helper_->ReadString(stream, text.put()));
  value = std::move(text);
}

void StorableObject_base::load_from_stream(IStream* stream, orvane::com::ComPtr<IPersist>& value) {
  DRAV_NEED_HELPER;
  orvane::com::ComPtr<IPersist> object;
  LOAD_CHECK(stream_helper_->ReadObjectSafely(stream, object.put()));
  value = std::move(object);
}

void StorableObject_base::load_persistence_version(IStream* stream) {
  load_from_stream(stream, loaded_version_);
  if (loaded_version_ > current_version_) {
    wide_string line;
    line.format(u"VERSION: %d > %d\n", static_cast<int>(loaded_version_), static_cast<int>(current_version_));
    OutputDebugStringW(line.c_str());
    throw orvane::com::ComError(E_FAIL, "The stream was written by a newer version");
  }
}

int index_of_string(const std::vector<wide_string>& list, const wide_string& text, bool case_sensitive) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].compare(text, case_sensitive) == 0) return static_cast<int>(i);
  return -1;
}

}  // namespace utils
