// Field values independent of where they are stored: what put_Value accepts
// for each field type (see interfaces.h), and when two values are the same.
#pragma once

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

// True when two normalised values are the same (for change tracking);
// objects (geometry, blob) compare by identity.
bool same_value(const VARIANT& a, const VARIANT& b);

}  // namespace orvane::geodatabase::detail
