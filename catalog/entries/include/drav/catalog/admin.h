// The catalog's internal interfaces: what entries, collections, managers and
// the catalog environment call on one another inside the components library.
// Not in the type library; declared like the platform's interfaces.
//
//   IPCatManagerAdmin        every catalog manager (its entries resolve
//                            their parents and claim their names through it)
//   IPCatEnvironmentAdmin    the catalog environment (managers by level and
//                            class, the entry events, the working state)
//   IPCatEnvironmentStore    the catalog environment's store of everything
//   IPCat*Init               how the environment initialises its managers
//   IPCatEntryCollectionAdmin and the four typed admins of the entry
//                            collections (filled by managers and entries)
//   IPCatEntryEventArgsAdmin the event record's setter
//   IPCatDocumentRequests    a manager's map documents to make with its
//   IPCatDefaultDocument     next commit, and the entry that makes its own
#pragma once

#include <Ondrel/catalog.h>
#include <Ondrel/library.h>
#include <drav/catalog/idl/admin.h>

// The other managers are initialised through IComponent::Initialize.
