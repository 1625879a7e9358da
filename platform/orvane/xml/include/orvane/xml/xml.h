// Umbrella header of the platform's XML library.
#pragma once

#include "orvane/xml/factory.h"
#include "orvane/xml/interfaces.h"
#include "orvane/xml/string_array.h"
