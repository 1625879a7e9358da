// The geodatabase interfaces of rows: rows, features, their buffers and
// their changes.
// See orvane/geodatabase/interfaces.h for the conventions they share.
#pragma once

#include "orvane/geodatabase/interfaces/forward.h"

#include "orvane/geodatabase/idl/rows.h"
