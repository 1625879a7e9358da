// Umbrella header of the platform's system library.
#pragma once

#include "orvane/system/factory.h"
#include "orvane/system/interfaces.h"
