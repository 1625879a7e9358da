// The makers of the library files' classes, for the groups that make them
// in place rather than through a class factory: the product library
// environment (the file manager) and the catalog (the files related to an
// entry, the boolean fields of its tables).
#pragma once

#include <Ondrel/library.h>
#include <orvane/geodatabase/interfaces/forward.h>

namespace drav::library {

// The environment's file manager.
HRESULT CreateFileManager(ICKBFileManager** out);

// An empty collection of files.
HRESULT CreateFileCollection(ICKBFileCollection** out);

// A nullable long integer field of that name with the coded-value domain
// "Code_CKB_Bool" (0 "False", -1 "True"), the workspace's own when it has
// one of that name; the domain is not added to the workspace.
HRESULT CreateBoolDomainField(IWorkspace* workspace, BSTR name, IField** field);

}  // namespace drav::library
