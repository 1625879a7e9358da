// The bases of the catalog's test doubles (doubles.h and the doubles of
// the catalog folders' tests): each lists a double's interfaces and answers
// E_NOTIMPL for every member; the double overrides the members it needs.
#pragma once

#include <Ondrel/catalog.h>
#include <orvane/com/object.h>

#include "drav/catalog/PCatEntryImpl.h"
#include "drav/catalog/PCatManagerImpl.h"
#include "drav/catalog/admin.h"

namespace drav::catalog::testing {

template <typename T>
class PermissionStubs : public orvane::com::ComObject<T, IPCatPermission> {
 public:
  ONDREL_STUB_IPCatPermission_ALL
};

template <typename T>
class PermissionManagerStubs : public orvane::com::ComObject<T, IPCatPermissionManager> {
 public:
  ONDREL_STUB_IPCatPermissionManager_ALL
};

template <typename T>
class EntryFileLinksStubs : public orvane::com::ComObject<T, IPCatEntryFileRelationshipManager> {
 public:
  ONDREL_STUB_IPCatEntryFileRelationshipManager_ALL
};

template <typename T>
class UserStubs : public orvane::com::ComObject<T, ICKBUser> {
 public:
  ONDREL_STUB_ICKBUser_ALL
};

// The catalog environment with its utilities and administration, and
// whatever more interfaces a double lists.
template <typename T, typename... More>
class CatalogStubs : public orvane::com::ComObject<T, IPCatEnvironment, IPCatUtils, IPCatEnvironmentAdmin, More...> {
 public:
  ONDREL_STUB_IPCatEnvironment_ALL
  ONDREL_STUB_IPCatUtils_ALL
};

template <typename T>
class PCatIDStubs : public orvane::com::ComObject<T, IPCatID> {
 public:
  ONDREL_STUB_IPCatID_ALL
};

template <typename T>
class InstanceStubs : public orvane::com::ComObject<T, IPCatInstance> {
 public:
  ONDREL_STUB_IPCatInstance_ALL
};

// Entries and managers made on the catalog templates, which answer the
// members of the entry and of the manager; these answer E_NOTIMPL for
// those of the level's own interface.
template <typename T, const CLSID& Clsid>
class SolutionEntryStubs : public CPCatEntryImpl<T, IPCatSolution, Clsid> {
 public:
  ONDREL_STUB_IPCatSolution
};

template <typename T, const CLSID& Clsid>
class SeriesEntryStubs : public CPCatEntryImpl<T, IPCatSeries, Clsid> {
 public:
  ONDREL_STUB_IPCatSeries
};

template <typename T, const CLSID& Clsid>
class SolutionManagerStubs : public CPCatManagerImpl<T, IPCatSolutionManager, Clsid> {
 public:
  ONDREL_STUB_IPCatSolutionManager
};

}  // namespace drav::catalog::testing
