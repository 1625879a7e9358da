// The geodatabase interfaces of fields: fields, field lists, geometry
// definitions and attribute domains.
// See orvane/geodatabase/interfaces.h for the conventions they share.
#pragma once

#include "orvane/geodatabase/interfaces/forward.h"

// The interfaces of this header, generated from platform/orvane/geodatabase/idl/fields.idl.
#include "orvane/geodatabase/idl/fields.h"
