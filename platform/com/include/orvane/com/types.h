// The basic COM and OLE automation types (HRESULT, GUID, BSTR, VARIANT, ...)
// live in the header-only base target, under both this runtime and the OS
// services; this name keeps working for the code that includes it.
#pragma once

#include "orvane/base/types.h"
