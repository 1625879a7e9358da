// The bases of the doubles of classes_doubles.h (those of the catalog
// environment and the solution are in catalog/testing, those of the file
// and the file manager in cdb/testing): each lists a double's interfaces
// and answers E_NOTIMPL for every member; the double overrides the members
// it needs.
#pragma once

#include <Ondrel/catalog.h>
#include <Ondrel/extraction.h>
#include <Ondrel/framework.h>
#include <drav/cdb/admin.h>
#include <drav/cdb/testing/stub_files.h>
#include <orvane/com/object.h>

#include "drav/catalog/testing/stubs.h"

namespace drav::catalog::testing {

template <typename T>
class SpatialRefStubs : public orvane::com::ComObject<T, ICKBSpatialRef> {
 public:
  ONDREL_STUB_ICKBSpatialRef_ALL
};

template <typename T>
class StreamsStubs : public orvane::com::ComObject<T, IComponent, IPNUtils> {
 public:
  ONDREL_STUB_IComponent_ALL
  ONDREL_STUB_IPNUtils_ALL
};

template <typename T>
class SeriesCollectionStubs : public orvane::com::ComObject<T, IPCatSeriesCollection> {
 public:
  ONDREL_STUB_IPCatSeriesCollection_ALL
};

template <typename T>
class SeriesManagerStubs : public orvane::com::ComObject<T, IPCatSeriesManager> {
 public:
  ONDREL_STUB_IPCatSeriesManager_ALL
};

template <typename T>
class ClassVersionStubs : public orvane::com::ComObject<T, IPCatClassVersion> {
 public:
  ONDREL_STUB_IPCatClassVersion_ALL
};

template <typename T>
class ClassVersionCollectionStubs : public orvane::com::ComObject<T, IPCatClassVersionCollection> {
 public:
  ONDREL_STUB_IPCatClassVersionCollection_ALL
};

template <typename T>
class ClassVersionManagerStubs : public orvane::com::ComObject<T, IPCatClassVersionManager> {
 public:
  ONDREL_STUB_IPCatClassVersionManager_ALL
};

}  // namespace drav::catalog::testing
