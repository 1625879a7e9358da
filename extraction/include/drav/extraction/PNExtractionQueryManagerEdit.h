// What the library's own tools do with extraction queries beyond the
// catalog's lookups: create them (pending until the manager's Store), list
// and delete them, set whether one keeps its own where clause. An interface
// of the extraction-query manager outside the type library, which keeps
// the manager's published interface as it is; the host's commands ask the
// manager for it.
#pragma once

#include <Ondrel/catalog.h>
#include <Ondrel/core.h>
#include <Ondrel/extraction.h>
#include <drav/extraction/idl/manager_edit.h>
