// utils::StorableObject: the persistence base of the utils library's
// storable classes (the SQL statement among them). It supplies IClone and
// IPersistStream's IsDirty and GetSizeMax; the deriving class writes
// GetClassID, Load and Save with the typed save_to_stream and
// load_from_stream calls of utils::StorableObject_base, which raise on
// failure, and refuses streams newer than it understands through a 16-bit
// persistence version:
//
//   class CStatement final : public utils::StorableObject<CStatement, IStatement> {
//     HRESULT FinalConstruct() {           // construction step
//       current_version_ = 2;
//       return create_helpers();
//     }
//     HRESULT Save(IStream* s, BOOL) override {
//       try {
//         save_to_stream(s, current_version_);   // the version first
//         save_to_stream(s, where_);             // a utils::wide_string
//         return S_OK;
//       } catch (const orvane::com::ComError& e) { return e.hr(); }
//     }
//     HRESULT Load(IStream* s) override {
//       try {
//         load_persistence_version(s);           // E_FAIL for a newer stream
//         load_from_stream(s, where_);
//         ...
//   };
//
// Raising: a failing helper call writes the trace line
//   ">>> Function .\sources\StorableObject::utils::StorableObject_base::save_to_stream failed in line N"
// (or ...::load_from_stream) to the debugger output and throws
// orvane::com::ComError with the helper's HRESULT; a missing helper throws
// E_POINTER. A stored version above the current one writes
// "VERSION: <stored> > <current>" and throws E_FAIL.
//
// Value kinds: SHORT Int16, LONG Int32, LONGLONG Int64, double Double, GUID
// Guid, bool Boolean (VARIANT_TRUE or VARIANT_FALSE; read true only for
// VARIANT_TRUE), utils::wide_string String (always written present, so an
// empty text is 01 00 00 00 00; a stored null reads as the empty text),
// BSTR String (null stays null), IPersist Object, safely.
//
// IClone works through the clone helper on the object's IPersist, as for
// StorableObjectImpl; without the helper each method gives E_POINTER.
// IsDirty answers S_OK while dirty_ is set (the deriving class keeps it).
#pragma once

#include <vector>

#include <Ondrel/core.h>
#include <orvane/com/object.h>
#include <orvane/system/interfaces.h>

#include "drav/core/wide_string.h"

namespace utils {

class StorableObject_base {
 public:
  void save_to_stream(IStream* stream, SHORT value);
  void save_to_stream(IStream* stream, LONG value);
  void save_to_stream(IStream* stream, LONGLONG value);
  void save_to_stream(IStream* stream, double value);
  void save_to_stream(IStream* stream, const GUID& value);
  void save_to_stream(IStream* stream, bool value);
  void save_to_stream(IStream* stream, const wide_string& value);
  // A wide text literal, written as a wide_string (not as the bool that a
  // pointer would otherwise convert to).
  void save_to_stream(IStream* stream, const char16_t* value) { save_to_stream(stream, wide_string(value)); }
  void save_to_stream(IStream* stream, BSTR value);
  void save_to_stream(IStream* stream, IPersist* value);

  void load_from_stream(IStream* stream, SHORT& value);
  void load_from_stream(IStream* stream, LONG& value);
  void load_from_stream(IStream* stream, LONGLONG& value);
  void load_from_stream(IStream* stream, double& value);
  void load_from_stream(IStream* stream, GUID& value);
  void load_from_stream(IStream* stream, bool& value);
  void load_from_stream(IStream* stream, wide_string& value);
  void load_from_stream(IStream* stream, orvane::com::Bstr& value);
  void load_from_stream(IStream* stream, orvane::com::ComPtr<IPersist>& value);

  // Reads the Int16 version into loaded_version_; a version above
  // current_version_ (signed) throws E_FAIL.
  void load_persistence_version(IStream* stream);

 protected:
  StorableObject_base() = default;
  ~StorableObject_base() = default;

  // Creates the PersistStreamHelper and the CloneHelper (for the deriving
  // class's construction step). S_OK, or the first failure (the helper that
  // could be made is kept).
  HRESULT create_helpers();

  orvane::com::ComPtr<IPersistStreamHelper> stream_helper_;
  orvane::com::ComPtr<ICloneHelper> clone_helper_;
  BYTE dirty_ = 0;
  SHORT current_version_ = 0;
  SHORT loaded_version_ = 0;
};

// The index of the first entry equal to `text` under wide_string's
// comparison with the given case flag, or -1.
int index_of_string(const std::vector<wide_string>& list, const wide_string& text, bool case_sensitive);

template <typename Derived, typename... Interfaces>
class StorableObject : public orvane::com::ComObject<Derived, Interfaces..., IPersistStream, IClone>,
                       public StorableObject_base {
 public:
  HRESULT IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
  HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

  HRESULT Clone(IClone** clone) override {
    if (!clone_helper_ || !clone) return E_POINTER;
    *clone = nullptr;
    orvane::com::ComPtr<IPersist> copy;
    HRESULT hr = clone_helper_->Clone(self(), copy.put());
    if (FAILED(hr)) return hr;
    return copy->QueryInterface(IClone::iid, reinterpret_cast<void**>(clone));
  }
  HRESULT Assign(IClone* src) override {
    if (!clone_helper_ || !src) return E_POINTER;
    auto source = orvane::com::ComPtr<IClone>(src).template as<IPersist>();
    if (!source) return E_INVALIDARG;
    return clone_helper_->Assign(source.get(), self());
  }
  HRESULT IsEqual(IClone* other, VARIANT_BOOL* equal) override {
    if (!clone_helper_ || !other || !equal) return E_POINTER;
    auto target = orvane::com::ComPtr<IClone>(other).template as<IPersist>();
    if (!target) return E_INVALIDARG;
    return clone_helper_->IsEqual(self(), target.get(), equal);
  }
  HRESULT IsIdentical(IClone* other, VARIANT_BOOL* identical) override {
    if (!clone_helper_ || !other || !identical) return E_POINTER;
    auto target = orvane::com::ComPtr<IClone>(other).template as<IPersist>();
    if (!target) return E_INVALIDARG;
    return clone_helper_->IsIdentical(self(), target.get(), identical);
  }

 protected:
  ~StorableObject() override = default;
  IPersist* self() noexcept { return static_cast<IPersistStream*>(this); }
};

}  // namespace utils
