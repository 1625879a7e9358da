// The library's managers that the product library environment makes in
// place (not through a class factory).
#pragma once

#include <Ondrel.h>

namespace drav::library {

HRESULT CreateFileManager(ICKBFileManager** out);

}  // namespace drav::library
