// Umbrella header of the OS services.
#pragma once

#include "orvane/os/paths.h"
#include "orvane/os/profile.h"
#include "orvane/os/registry.h"
#include "orvane/os/system.h"
#include "orvane/os/ui.h"
