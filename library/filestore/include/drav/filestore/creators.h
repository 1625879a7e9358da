// The file store's managers, made in place for the product library
// environment (not through a class factory).
#pragma once

#include <Ondrel/library.h>
#include <drav/library/idl/forward.h>

namespace drav::filestore {

HRESULT CreateFileVersionManager(ICKBFileVersionManager** out);
// A new contents store, as the file manager gets one before its compare and
// upgrade.
HRESULT CreateFileDataManager(ICKBFileDataManager** out);

}  // namespace drav::filestore
