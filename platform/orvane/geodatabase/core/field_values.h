// Field values independent of where they are stored: what put_Value accepts
// for each field type (see interfaces.h), and when two values are the same.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include "orvane/base/scan.h"
#endif

#include "dates.h"
#include "orvane/com/bstr_fill.h"
#include "orvane/com/ptr.h"
#include "schema.h"

namespace orvane::geodatabase::detail {

// Turns what a caller gives for a field into the field's own VARIANT type
// (see interfaces.h); VT_EMPTY becomes VT_NULL. Throws ORV_E_VALUE_TYPE,
// ORV_E_VALUE_TOO_LONG or ORV_E_VALUE_NULL (not nullable) with a message
// naming the field. The OID field is refused by the callers before this.
void normalise_value(const FieldDef& field, const VARIANT& in, com::Variant& out);

// normalise_value for the values that need no conversion object and no
// report (texts, GUID texts, dates and date texts, numbers of the field's
// kind, NULL): the normalised value replaces `held`, a value normalised
// before, whose text's memory is reused when the new text has as many
// characters. False, with `held` as it was, for anything else (including
// what normalise_value refuses and running out of memory): the caller then
// takes normalise_value. A row buffer's put_Value comes this way first.
bool put_plain_value(const FieldDef& field, const VARIANT& in, VARIANT& held) noexcept;

using orvane::scan::copy_units;

// put_plain_value's usual cases inline, with the same result: a text into
// a text field whose value set before is a text of as many units (copied
// over it), and a date between the first and the last day into a date
// field. False, with `held` as it was, for anything else, which
// put_plain_value then takes. A row buffer's put_Value comes this way
// first.
[[gnu::always_inline]] inline bool put_usual_value(const FieldDef& field, const VARIANT& in, VARIANT& held) noexcept {
  if (in.vt == VT_BSTR) {
    if (field.type != halvexFieldTypeString || held.vt != VT_BSTR || !held.bstrVal || !in.bstrVal) return false;
    const UINT length = com::bstr_length(in.bstrVal);
    if (length != com::bstr_length(held.bstrVal) || (field.length > 0 && length > static_cast<UINT>(field.length)))
      return false;
    // (The row's own copy, which nobody else sees: values are handed out
    // as copies.)
    copy_units(held.bstrVal, in.bstrVal, length);
    return true;
  }
  if (in.vt != VT_DATE || field.type != halvexFieldTypeDate || !date_inside_range(in.date) || held.vt > VT_DATE)
    return false;  // (the types up to VT_DATE own nothing)
  held.vt = VT_DATE;
  held.date = in.date;
  return true;
}

// True when two normalised values are the same (for change tracking);
// objects (geometry, blob) compare by identity.
bool same_value(const VARIANT& a, const VARIANT& b);

}  // namespace orvane::geodatabase::detail
