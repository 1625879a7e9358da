// Umbrella header of the platform's geodatabase library, and its C++ entry
// points for code that links liborvanegeodatabase.so.
//
// COM clients create the classes by CLSID (CoCreateInstance); the library
// adds them to the runtime's built-in class table when it is loaded. The
// functions below make the same objects directly, and set the process-wide
// settings that tests replace (the server clock, the busy timeout).
#pragma once

#include <functional>
#include <string_view>

#include "orvane/geodatabase/enums.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/interfaces.h"
#include "orvane/geodatabase/spatial_filter.h"

namespace orvane::geodatabase {

// The two kinds of local workspace: a personal geodatabase (one *.mdb file)
// and a file geodatabase (a *.gdb folder holding one database file).
enum class LocalKind { personal, file };

// Any class of this library (the CLSID_* of interfaces.h), asked for riid.
// CLASS_E_CLASSNOTAVAILABLE for a CLSID that is not ours.
HRESULT create_geodatabase_object(REFCLSID clsid, REFIID riid, void** ppv);

HRESULT create_workspace_factory(LocalKind kind, IWorkspaceFactory** factory);

// Opens a workspace on a connection of its own, not shared with the
// workspace that the factories hand out for the same path: what a second
// process would see. For tools and tests of concurrent access.
HRESULT open_separate_connection(LocalKind kind, std::u16string_view path, IWorkspace** workspace);

// The clock behind IDatabaseConnectionInfo2::get_ConnectionCurrentDateTime
// (an OLE date, local time). An empty function restores the system clock.
using ServerClock = std::function<DATE()>;
void set_server_clock(ServerClock clock);

// How long a connection waits for another connection's lock on the database
// before a write fails with ORV_E_BUSY (5000 ms unless changed). Applies to
// connections opened afterwards.
void set_busy_timeout_ms(int milliseconds);

}  // namespace orvane::geodatabase
