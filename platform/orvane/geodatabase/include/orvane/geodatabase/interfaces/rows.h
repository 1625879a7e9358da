// The geodatabase interfaces of rows: rows, features, their buffers and
// their changes.
// See orvane/geodatabase/interfaces.h for the conventions they share.
#pragma once

#include "orvane/geodatabase/interfaces/forward.h"

// The interfaces of this header, generated from platform/orvane/geodatabase/idl/rows.idl.
#include "orvane/geodatabase/idl/rows.h"
