// Field values: what put_Value accepts for each field type (see
// field_values.h).
#include "field_values.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "dates.h"
#include "failure.h"
#include "orvane/com/guid.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geometry/factory.h"
#include "orvane/system/factory.h"

namespace orvane::geodatabase::detail {
namespace {

std::string field_label(const FieldDef& f) { return "field \"" + com::to_utf8(f.name) + "\""; }

// The phrases complete the sentence "which takes ..." in wrong_type, which is why they carry an
// article.
const char* type_label(halvexFieldType t) {
  switch (t) {
    case halvexFieldTypeSmallInteger: return "a short integer";
    case halvexFieldTypeInteger: return "a long integer";
    case halvexFieldTypeSingle: return "a single-precision number";
    case halvexFieldTypeDouble: return "a double-precision number";
    case halvexFieldTypeString: return "a text";
    case halvexFieldTypeDate: return "a date";
    case halvexFieldTypeOID: return "an object ID";
    case halvexFieldTypeGeometry: return "a geometry";
    case halvexFieldTypeBlob: return "a memory blob stream";
    case halvexFieldTypeGUID: return "a GUID text in braces";
    case halvexFieldTypeGlobalID: return "a GUID text in braces";
    default: return "a supported value";
  }
}

// Always throws. Callers rely on that: integer_value, for one, uses the optional number straight
// after the check without an else branch.
[[noreturn]] void wrong_type(const FieldDef& f, VARTYPE vt) {
  fail(ORV_E_VALUE_TYPE, "The value (VARIANT type " + std::to_string(vt) + ") does not suit " + field_label(f) +
                             ", which takes " + type_label(f.type));
}

// A number held by a VARIANT, as double and (when integral) as int64.
struct Number {
  // Set for every number, rounded where a large integer has no exact double. Floating-point fields
  // read this member; integer fields read the other one, which stays empty when the value has no
  // exact int64 form.
  double real = 0;
  std::optional<std::int64_t> integer;
};

// Texts and dates give nullopt, so the text "12" is not turned into the number 12 for a numeric
// field.
std::optional<Number> number_of(const VARIANT& v) {
  Number n;
  auto from_int = [&](std::int64_t i) {
    n.integer = i;
    n.real = static_cast<double>(i);
    return n;
  };
  switch (v.vt) {
    case VT_I1: return from_int(v.cVal);
    case VT_UI1: return from_int(v.bVal);
    case VT_I2: return from_int(v.iVal);
    case VT_UI2: return from_int(v.uiVal);
    case VT_I4: return from_int(v.lVal);
    case VT_UI4: return from_int(v.ulVal);
    case VT_INT: return from_int(v.intVal);
    case VT_UINT: return from_int(v.uintVal);
    case VT_I8: return from_int(v.llVal);
    case VT_UI8:
      // Beyond the int64 range the cast below would change the value, so only the double is filled
      // in.
      if (v.ullVal > static_cast<ULONGLONG>(std::numeric_limits<std::int64_t>::max())) {
        n.real = static_cast<double>(v.ullVal);
        return n;
      }
      return from_int(static_cast<std::int64_t>(v.ullVal));
    case VT_BOOL: return from_int(v.boolVal ? -1 : 0);
    case VT_R4:
    case VT_R8: {
      double d = v.vt == VT_R4 ? v.fltVal : v.dblVal;
      n.real = d;
      // The bound lies just under 2^63 (about 9.223e18), which keeps the cast within int64; a cast
      // outside it is undefined. 3.0 gives the integer 3, while 3.5, NaN and infinity give none.
      if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) n.integer = static_cast<std::int64_t>(d);
      return n;
    }
    default: return std::nullopt;
  }
}

// Both bounds are inclusive. For a short integer field the double 12.0 is accepted and stored as
// VT_I2 12, 12.5 fails as not whole, and 40000 fails because it exceeds 32767.
void integer_value(const FieldDef& f, const VARIANT& in, std::int64_t lo, std::int64_t hi, com::Variant& out) {
  auto n = number_of(in);
  if (!n) wrong_type(f, in.vt);
  if (!n->integer)
    fail(ORV_E_VALUE_TYPE, "The value " + std::to_string(n->real) + " is no whole number for " + field_label(f));
  if (*n->integer < lo || *n->integer > hi)
    fail(ORV_E_VALUE_TYPE, "The value " + std::to_string(*n->integer) + " does not fit " + field_label(f));
  // The casts cannot lose anything, since the range was checked against the bounds of the same
  // type. Object IDs take the LONG branch too.
  if (f.type == halvexFieldTypeSmallInteger)
    out = com::Variant(static_cast<SHORT>(*n->integer));
  else
    out = com::Variant(static_cast<LONG>(*n->integer));
}

// 38 characters are 32 hex digits, four hyphens and two braces. The length test comes first, so no
// shorter or longer spelling gets through, whatever the parser accepts.
bool is_guid_text(std::u16string_view s) { return s.size() == 38 && com::parse_guid(s).has_value(); }

com::Variant unknown_variant(IUnknown* p) { return com::Variant(p); }

}  // namespace

// Throws on a value that the field does not take. Each branch assigns out as its last step, so
// after a failure out still holds what it held before.
void normalise_value(const FieldDef& f, const VARIANT& given, com::Variant& out) {
  com::Variant direct;
  const VARIANT* in = &given;
  if (V_ISBYREF(&given)) {
    if (FAILED(VariantCopyInd(direct.get(), &given))) wrong_type(f, given.vt);
    in = direct.get();
  }
  // Tested after the dereference, so a reference to a NULL counts as NULL too. VT_EMPTY is stored
  // as VT_NULL, which leaves one form of "no value" in a row.
  if (in->vt == VT_EMPTY || in->vt == VT_NULL) {
    if (!f.nullable) fail(ORV_E_VALUE_NULL, "The " + field_label(f) + " does not take NULL");
    out = com::Variant::null();
    return;
  }
  switch (f.type) {
    case halvexFieldTypeSmallInteger:
      integer_value(f, *in, std::numeric_limits<SHORT>::min(), std::numeric_limits<SHORT>::max(), out);
      return;
    case halvexFieldTypeInteger:
    case halvexFieldTypeOID:
      integer_value(f, *in, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max(), out);
      return;
    case halvexFieldTypeSingle:
    case halvexFieldTypeDouble: {
      if (in->vt == VT_BSTR || in->vt == VT_DATE) wrong_type(f, in->vt);
      auto n = number_of(*in);
      if (!n) wrong_type(f, in->vt);
      if (!std::isfinite(n->real)) fail(ORV_E_VALUE_TYPE, "The " + field_label(f) + " takes finite numbers only");
      if (f.type == halvexFieldTypeSingle) {
        // Converting a double beyond the range of float is undefined, so 1e39 must be stopped
        // here. Values inside the range are rounded to the nearest float.
        if (std::fabs(n->real) > FLT_MAX) fail(ORV_E_VALUE_TYPE, "The value does not fit " + field_label(f));
        out = com::Variant(static_cast<float>(n->real));
      } else {
        out = com::Variant(n->real);
      }
      return;
    }
    case halvexFieldTypeString: {
      if (in->vt != VT_BSTR) wrong_type(f, in->vt);
      // Counts UTF-16 units, so a character outside the basic plane counts as two. A field length
      // of 0 or less means no limit.
      UINT length = SysStringLen(in->bstrVal);
      if (f.length > 0 && length > static_cast<UINT>(f.length))
        fail(ORV_E_VALUE_TOO_LONG, "The text has " + std::to_string(length) + " characters; " + field_label(f) +
                                       " takes at most " + std::to_string(f.length));
      // A null BSTR is the empty text, never NULL.
      VARIANT copy;
      copy.vt = VT_BSTR;
      // The explicit length keeps any NUL characters inside the text, which a copy up to the first
      // NUL would cut off.
      copy.bstrVal = SysAllocStringLen(in->bstrVal ? in->bstrVal : u"", length);
      if (!copy.bstrVal) throw std::bad_alloc();
      out = com::Variant::attach(copy);
      return;
    }
    case halvexFieldTypeGUID:
    case halvexFieldTypeGlobalID: {
      if (in->vt != VT_BSTR) wrong_type(f, in->vt);
      if (!is_guid_text(com::bstr_view(in->bstrVal)))
        fail(ORV_E_VALUE_TYPE, "The text \"" + com::to_utf8(com::bstr_view(in->bstrVal)) +
                                   "\" is no GUID in braces for " + field_label(f));
      // The text is kept as given, including the case of its hex digits, so same_value sees two
      // spellings of one GUID as different.
      out = com::Variant(com::Bstr(com::bstr_view(in->bstrVal)));
      return;
    }
    case halvexFieldTypeDate: {
      DATE d = 0;
      if (in->vt == VT_DATE) {
        d = in->date;
        if (!date_in_range(d)) fail(ORV_E_VALUE_TYPE, "The date is out of range for " + field_label(f));
      } else if (in->vt == VT_BSTR) {
        auto text = com::bstr_view(in->bstrVal);
        // The library's own format is tried first, and its result does not depend on settings.
        // VarDateFromStr is the fallback and reads the text by the user's locale.
        if (!parse_date_text(text, d)) {
          com::Bstr copy(text);
          if (copy.is_null() || FAILED(VarDateFromStr(copy.get(), LOCALE_USER_DEFAULT, 0, &d)))
            fail(ORV_E_VALUE_TYPE, "The text \"" + com::to_utf8(text) + "\" is no date for " + field_label(f));
        }
      } else {
        wrong_type(f, in->vt);
      }
      out = com::Variant::date(d);
      return;
    }
    case halvexFieldTypeBlob: {
      if (in->vt == (VT_ARRAY | VT_UI1)) {
        SAFEARRAY* sa = in->parray;
        com::ComPtr<IMemoryBlobStream> blob;
        check_call(system::create_memory_blob_stream(blob.put()));
        if (sa) {
          // The upper bound is inclusive, hence the + 1 below: bounds 0 and 9 mean 10 bytes, and 0
          // and -1 mean none. A null array skips this block and leaves a new stream with nothing
          // imported.
          LONG lb = 0, ub = -1;
          SafeArrayGetLBound(sa, 1, &lb);
          SafeArrayGetUBound(sa, 1, &ub);
          void* data = nullptr;
          if (FAILED(SafeArrayAccessData(sa, &data))) wrong_type(f, in->vt);
          HRESULT hr = blob->ImportFromMemory(static_cast<const BYTE*>(data), static_cast<ULONG>(ub - lb + 1));
          // The array is unlocked before the result is checked, because check_call throws on
          // failure and would leave it locked.
          SafeArrayUnaccessData(sa);
          check_call(hr);
        }
        out = unknown_variant(blob.get());
        return;
      }
      if (in->vt != VT_UNKNOWN && in->vt != VT_DISPATCH) wrong_type(f, in->vt);
      com::ComPtr<IMemoryBlobStream> blob;
      // punkVal serves for VT_DISPATCH as well, since IDispatch derives from IUnknown and both
      // pointers share the union.
      if (!in->punkVal || FAILED(in->punkVal->QueryInterface(blob.put())))
        fail(ORV_E_VALUE_TYPE, "The " + field_label(f) + " takes a memory blob stream");
      out = unknown_variant(blob.get());
      return;
    }
    case halvexFieldTypeGeometry: {
      if (in->vt != VT_UNKNOWN && in->vt != VT_DISPATCH) wrong_type(f, in->vt);
      com::ComPtr<IGeometry> g;
      if (!in->punkVal || FAILED(in->punkVal->QueryInterface(g.put())))
        fail(ORV_E_VALUE_TYPE, "The " + field_label(f) + " takes a geometry");
      halvexGeometryType t = halvexGeometryNull;
      check_call(g->get_GeometryType(&t));
      // The type must match exactly; no conversion is tried.
      if (t != f.geometry_type)
        fail(ORV_E_VALUE_TYPE, "A geometry of type " + std::to_string(t) + " does not suit " + field_label(f) +
                                   ", which takes type " + std::to_string(f.geometry_type));
      out = unknown_variant(g.get());
      return;
    }
    default: fail(ORV_E_VALUE_TYPE, "The " + field_label(f) + " has a type that this workspace does not store");
  }
}

namespace {

// A copy of `length` characters of `text` (null: the empty text) into
// `held`, in the memory of the text it holds when that is as long.
bool hold_text(VARIANT& held, BSTR text, UINT length) noexcept {
  const OLECHAR* from = text ? text : u"";
  // A BSTR carries its length in front of the text, so its memory can be reused only for a text of
  // the same length: "XYZ" over "ABC" needs no allocation, "WXYZ" does.
  if (held.vt == VT_BSTR && held.bstrVal && com::bstr_length(held.bstrVal) == length) {
    // The row's own copy, which nobody else sees (values are handed out
    // as copies).
    copy_units(held.bstrVal, from, length);
    return true;
  }
  // Allocated before the old value is cleared, so when memory runs out held is left as it was.
  BSTR copy = SysAllocStringLen(from, length);
  if (!copy) return false;
  VariantClear(&held);  // (returns at once for values that own nothing)
  held.vt = VT_BSTR;
  held.bstrVal = copy;
  return true;
}

// parse_date_text, with the last text read on this thread remembered:
// callers write the same stamp into several fields, row after row.
bool date_of_text(std::u16string_view text, DATE& out) noexcept {
  struct Last {
    bool set;
    std::size_t size;
    char16_t text[40];
    DATE date;
  };
  thread_local Last last;  // zero: nothing remembered
  // The set flag is needed because the zeroed record has size 0: without it an empty text would
  // match at once and yield date 0.
  if (last.set && text.size() == last.size &&
      std::memcmp(text.data(), last.text, text.size() * sizeof(char16_t)) == 0) {
    out = last.date;
    return true;
  }
  if (!parse_date_text(text, out)) return false;
  // Only texts that parsed and fit the buffer are remembered. A longer one still gives its date
  // but is parsed anew each time.
  if (text.size() <= std::size(last.text)) {
    std::memcpy(last.text, text.data(), text.size() * sizeof(char16_t));
    last.size = text.size();
    last.date = out;
    last.set = true;
  }
  return true;
}

}  // namespace

// The quick path for common value types, without exceptions or messages. False means "not handled
// here" rather than "invalid": a VT_I8 5 for an integer field returns false, though
// normalise_value accepts it. By-reference values match no case and return false too. On false,
// held is unchanged.
bool put_plain_value(const FieldDef& f, const VARIANT& in, VARIANT& held) noexcept {
  auto scalar = [&](VARTYPE vt) -> VARIANT& {
    // The old value has to be released while its type tag is still in place, since VariantClear
    // goes by the tag to decide what to free.
    if (held.vt > VT_DATE) VariantClear(&held);  // (the types up to VT_DATE own nothing)
    held.vt = vt;
    return held;
  };
  if (in.vt == VT_EMPTY || in.vt == VT_NULL) {
    if (!f.nullable) return false;
    scalar(VT_NULL);
    return true;
  }
  switch (f.type) {
    case halvexFieldTypeString: {
      if (in.vt != VT_BSTR) return false;
      const UINT length = SysStringLen(in.bstrVal);
      if (f.length > 0 && length > static_cast<UINT>(f.length)) return false;
      return hold_text(held, in.bstrVal, length);
    }
    case halvexFieldTypeGUID:
    case halvexFieldTypeGlobalID:
      if (in.vt != VT_BSTR || !is_guid_text(com::bstr_view(in.bstrVal))) return false;
      // The length is fixed because is_guid_text has just confirmed it.
      return hold_text(held, in.bstrVal, 38);
    case halvexFieldTypeDate: {
      DATE d = 0;
      if (in.vt == VT_DATE) {
        d = in.date;
        if (!date_in_range(d)) return false;
      } else if (in.vt != VT_BSTR || !date_of_text(com::bstr_view(in.bstrVal), d)) {
        return false;
      }
      scalar(VT_DATE).date = d;
      return true;
    }
    case halvexFieldTypeSmallInteger:
      // A VT_I4 is accepted when it fits: 300 is stored as VT_I2 300, 40000 returns false.
      if (in.vt == VT_I2) {
        scalar(VT_I2).iVal = in.iVal;
      } else if (in.vt == VT_I4 && in.lVal >= std::numeric_limits<SHORT>::min() &&
                 in.lVal <= std::numeric_limits<SHORT>::max()) {
        scalar(VT_I2).iVal = static_cast<SHORT>(in.lVal);
      } else {
        return false;
      }
      return true;
    case halvexFieldTypeInteger:
      if (in.vt == VT_I4)
        scalar(VT_I4).lVal = in.lVal;
      else if (in.vt == VT_I2)
        scalar(VT_I4).lVal = in.iVal;
      else
        return false;
      return true;
    case halvexFieldTypeDouble:
      // A LONG always fits a double exactly, so it needs no check. Other numeric types, such as
      // VT_R4, are left to normalise_value.
      if (in.vt == VT_R8 && std::isfinite(in.dblVal))
        scalar(VT_R8).dblVal = in.dblVal;
      else if (in.vt == VT_I4)
        scalar(VT_R8).dblVal = in.lVal;
      else
        return false;
      return true;
    case halvexFieldTypeSingle:
      if (in.vt == VT_R4 && std::isfinite(in.fltVal))
        scalar(VT_R4).fltVal = in.fltVal;
      else if (in.vt == VT_R8 && std::isfinite(in.dblVal) && std::fabs(in.dblVal) <= FLT_MAX)
        scalar(VT_R4).fltVal = static_cast<float>(in.dblVal);
      else
        return false;
      return true;
    // Object ID, blob and geometry fields end here for any value that is not null.
    default: return false;
  }
}

// Strict comparison: the types must match, so VT_I2 3 and VT_I4 3 differ. That suits values
// already brought to a field's own type; same_code in domains.cpp adds the comparison across
// number types. Two NULLs are equal here, unlike in SQL.
bool same_value(const VARIANT& a, const VARIANT& b) {
  if (a.vt != b.vt) return false;
  switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL: return true;
    case VT_I2: return a.iVal == b.iVal;
    case VT_I4: return a.lVal == b.lVal;
    case VT_R4: return a.fltVal == b.fltVal;
    case VT_R8: return a.dblVal == b.dblVal;
    case VT_DATE: return a.date == b.date;
    case VT_BSTR: return com::bstr_view(a.bstrVal) == com::bstr_view(b.bstrVal);
    // Compares the pointers, not the contents: two streams with the same bytes are different
    // values.
    case VT_UNKNOWN: return a.punkVal == b.punkVal;
    // Types not listed are unequal even to themselves, for example two VT_I8 values of 5.
    default: return false;
  }
}

}  // namespace orvane::geodatabase::detail
