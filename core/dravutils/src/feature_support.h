// What the row, field, subtype, domain and feature operations of CDRAVUtils
// share: name comparison, VARIANT_BOOL results, and an exception-free
// QueryInterface into a smart pointer.
#pragma once

#include <string_view>

#include <orvane/com/com.h>
#include <orvane/geodatabase/dataset_extras.h>
#include <orvane/geodatabase/interfaces/fields.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

#include "utility_support.h"

namespace drav::core::dravutils {

// Names compare as VarBstrCmp compares them with the user's default locale
// and no flags: equal only on VARCMP_EQ, so letter case counts.
inline bool same_name(BSTR a, BSTR b) { return VarBstrCmp(a, b, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ; }
inline bool same_name(BSTR a, std::u16string_view b) {
  orvane::com::Bstr other(b);
  return same_name(a, other.get());
}

inline VARIANT_BOOL vbool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

// An incoming flag is set only when it is exactly VARIANT_TRUE.
inline bool is_set(VARIANT_BOOL flag) { return flag == VARIANT_TRUE; }

// The interface T of an object, or null.
template <typename T, typename U>
orvane::com::ComPtr<T> query(U* p) {
  orvane::com::ComPtr<T> out;
  if (p) p->QueryInterface(T::iid, out.put_void());
  return out;
}

}  // namespace drav::core::dravutils
