// The geodatabase library's type library ID and the CLSIDs of its classes.
#pragma once

#include "orvane/com/types.h"
#include "orvane/geodatabase/idl/coclasses.h"

inline constexpr GUID LIBID_orvaneGeoDatabase = make_guid("0475BDB1-E5B2-4CA2-9127-B4B1683E70C2");

// Workspace factories: personal geodatabase (*.mdb file), file geodatabase
// (*.gdb folder).
// The persistable workspace name (created when a stream loads one).
