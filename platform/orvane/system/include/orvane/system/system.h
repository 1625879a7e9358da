// Umbrella header of the platform's system library.
#pragma once

#include "orvane/com/com.h"
#include "orvane/system/factory.h"
#include "orvane/system/interfaces.h"
