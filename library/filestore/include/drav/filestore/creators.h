// The file store's managers, made in place for the product library
// environment (not through a class factory).
#pragma once

#include <Ondrel/library.h>

namespace drav::filestore {

HRESULT CreateFileVersionManager(ICKBFileVersionManager** out);

}  // namespace drav::filestore
