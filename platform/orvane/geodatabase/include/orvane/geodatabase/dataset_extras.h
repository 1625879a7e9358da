// Interfaces of datasets that the local workspaces of this platform do not
// implement but that the components ask of enterprise and versioned
// workspaces: the topologies of a feature dataset, the versioned-object
// flag of a topology, and the name object of a feature class. A dataset
// that does not answer them has no topologies, is not versioned, and is
// not named as a feature class.
//
// Declared like orvane/geodatabase/interfaces.h, each preceded by
// `ORVANE_DECLARED_<Interface>`.
#pragma once

#include "orvane/geodatabase/interfaces/forward.h"

struct ITopology;

// The interfaces of this header, generated from platform/orvane/geodatabase/idl/dataset_extras.idl.
#include "orvane/geodatabase/idl/dataset_extras.h"
