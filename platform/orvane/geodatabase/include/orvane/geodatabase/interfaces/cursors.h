// The geodatabase interfaces of searches: cursors, query filters, selection
// sets and object-ID enumerations.
// See orvane/geodatabase/interfaces.h for the conventions they share.
#pragma once

#include "orvane/geodatabase/interfaces/forward.h"

// The interfaces of this header, generated from platform/orvane/geodatabase/idl/cursors.idl.
#include "orvane/geodatabase/idl/cursors.h"
