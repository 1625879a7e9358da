// Direct C++ creation of the geodatabase library's objects, for code that
// links liborvanegeodatabase.so, and the process-wide settings that tests
// replace (the server clock, the busy timeout).
//
// COM clients create the classes by CLSID (CoCreateInstance); the library
// adds them to the runtime's built-in class table when it is loaded. The
// functions below make the same objects directly.
#pragma once

#include <functional>
#include <string_view>

#include "orvane/geodatabase/interfaces/workspaces.h"

namespace orvane::geodatabase {

// The two kinds of local workspace: a personal geodatabase (one *.mdb file)
// and a file geodatabase (a *.gdb folder holding one database file).
enum class LocalKind { personal, file };

// Any class of this library (the CLSID_* of interfaces/classes.h), asked for riid.
// CLASS_E_CLASSNOTAVAILABLE for a CLSID that is not ours.
HRESULT create_geodatabase_object(REFCLSID clsid, REFIID riid, void** ppv);

HRESULT create_workspace_factory(LocalKind kind, IWorkspaceFactory** factory);

// Opens a workspace on a connection of its own, not shared with the
// workspace that the factories hand out for the same path: what a second
// process would see. For tools and tests of concurrent access.
HRESULT open_separate_connection(LocalKind kind, std::u16string_view path, IWorkspace** workspace);
// Opens a workspace for reading only, on a connection of its own: SQLite
// opens the file read-only, and every write (rows stored or deleted, insert
// and update cursors, schema changes, edit sessions) fails with
// E_ACCESSDENIED and `refusal` as its message. For logins that may only read.
HRESULT open_read_only_connection(LocalKind kind, std::u16string_view path, std::u16string_view refusal,
                                  IWorkspace** workspace);

// The factory of remote workspaces (type halvexWorkspaceTypeRemoteDatabase):
// enterprise geodatabases on a PostgreSQL server. Create writes a connection
// file (parentDirectory/name, ".conn" added when the name has no extension)
// from the connection properties SERVER (host, or the folder of the server's
// socket), INSTANCE (port), DATABASE and USER; it never holds a password (a
// PASSWORD property goes into a password file beside it that only its owner
// may read). OpenFromFile opens a connection file; Open takes the
// properties, PASSWORD included, which is used for that connection only and
// kept nowhere. Each user's datasets are in a schema of the user's name, and
// their names are qualified "owner.table".
HRESULT create_remote_workspace_factory(IWorkspaceFactory** factory);
// A remote workspace on a connection of its own (see open_separate_connection).
HRESULT open_separate_remote_connection(std::u16string_view connection_file, IWorkspace** workspace);
// Whether a file sets a password on any of its lines. A connection file that
// does breaks the rule that passwords live only in password files; callers
// that keep or hand on connection files refuse such a file.
bool connection_file_holds_password(std::u16string_view path);

// The clock behind IDatabaseConnectionInfo2::get_ConnectionCurrentDateTime
// (an OLE date, local time) of every kind of workspace. An empty function
// restores the real clocks: the system's, and the server's for the remote
// kind.
using ServerClock = std::function<DATE()>;
void set_server_clock(ServerClock clock);

// How long a connection waits for another connection's lock on the database
// before a write fails with ORV_E_BUSY (5000 ms unless changed). Applies to
// connections opened afterwards.
void set_busy_timeout_ms(int milliseconds);

// For tests that hold one writer while another waits for its lock: the local
// connections opened while an observer is set call it each time they wait
// for another connection's lock (they still give up after the busy
// timeout); an empty function sets none for those opened afterwards.
void set_lock_wait_observer(std::function<void()> waiting);

}  // namespace orvane::geodatabase
