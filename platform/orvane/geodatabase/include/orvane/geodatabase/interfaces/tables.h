// The geodatabase interfaces of tables and feature classes: their schema
// edits and locks, loading and subtypes.
// See orvane/geodatabase/interfaces.h for the conventions they share.
#pragma once

#include "orvane/geodatabase/interfaces/forward.h"

// The interfaces of this header, generated from platform/orvane/geodatabase/idl/tables.idl.
#include "orvane/geodatabase/idl/tables.h"
