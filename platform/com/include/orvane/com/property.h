// Properties that a class keeps in a member as they were put: the getter
// hands out the member, the setter stores the value and nothing else.
#pragma once

#include "orvane/com/types.h"

namespace orvane::com {

// `value` through an [out] pointer; E_POINTER when there is none.
template <typename T>
HRESULT copy_out(const T& value, T* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

// A flag as VARIANT_TRUE or VARIANT_FALSE through an [out] pointer.
inline HRESULT copy_out(bool value, VARIANT_BOOL* out) { return copy_out(value ? VARIANT_TRUE : VARIANT_FALSE, out); }

}  // namespace orvane::com

// get_<Name> and put_<Name> of a property of type `Type` kept in `member`.
#define ORV_STORED_PROPERTY(Name, Type, member)                                          \
  HRESULT get_##Name(Type* value) override { return ::orvane::com::copy_out(member, value); } \
  HRESULT put_##Name(Type value) override {                                              \
    member = value;                                                                      \
    return S_OK;                                                                         \
  }
