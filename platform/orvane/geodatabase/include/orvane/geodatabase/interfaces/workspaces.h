// The geodatabase interfaces of workspaces: workspace factories and
// workspaces, dataset names and datasets, SQL syntax, connection
// information, privileges, versions, the workspace's domains and dataset
// editing.
// See orvane/geodatabase/interfaces.h for the conventions they share.
#pragma once

#include "orvane/geodatabase/interfaces/forward.h"

// The interfaces of this header, generated from platform/orvane/geodatabase/idl/workspaces.idl.
#include "orvane/geodatabase/idl/workspaces.h"
