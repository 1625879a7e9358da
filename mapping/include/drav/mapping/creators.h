// The model key mapping's managers, made in place for the product library
// environment (not through a class factory).
#pragma once

#include <Ondrel/library.h>
#include <Ondrel/mapping.h>

namespace drav::mapping {

HRESULT CreateMLEntryManager(IMLEntryManager** out);
// The relationship manager between the library's model versions and its
// ML entries; it is also the library's model key mapper.
HRESULT CreateMLRelationshipManager(ICKBModelVersionManager* versions, IMLEntryManager* entries,
                                    IProductEnvironment* environment, IMLRelationshipManager** out);

}  // namespace drav::mapping
