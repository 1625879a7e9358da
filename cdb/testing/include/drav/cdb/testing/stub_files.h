// Library files and a file manager for tests: the file is made on the
// named-object template (or is an object of a test's own) and answers
// E_NOTIMPL for the members of its own interface until a double overrides
// them; a counted file keeps its
// references in memory; the storing file manager counts its stores and
// does nothing for the other component members.
#pragma once

#include <Ondrel/library.h>
#include <orvane/com/object.h>

#include "drav/cdb/CDBNamedObjectImpl.h"
#include "drav/cdb/admin.h"

namespace drav::cdb::testing {

// A library file object of a test's own, not on the template: every member
// of the file's interfaces answers E_NOTIMPL.
template <typename T, typename... More>
class StubFileObject : public orvane::com::ComObject<T, ICKBFile, More...> {
 public:
  ONDREL_STUB_ICKBFile_ALL
};

template <typename T, const CLSID& Clsid, typename... More>
class StubFile : public CCDBNamedObjectImpl<T, ICKBFile, Clsid, More...> {
 public:
  ONDREL_STUB_ICKBFile
};

// A referenced object (ICDBReferencedObject, which `Base` lists) that
// keeps its reference count in memory.
template <typename Base>
class CountsReferences : public Base {
 public:
  LONG references = 0;
  HRESULT AddReference() override {
    ++references;
    return S_OK;
  }
  HRESULT RemoveReference() override {
    --references;
    return S_OK;
  }
  HRESULT get_ReferenceCount(LONG* count) override {
    *count = references;
    return S_OK;
  }
};

template <typename T, const CLSID& Clsid>
using CountedFile = CountsReferences<StubFile<T, Clsid, ICDBReferencedObject>>;

template <typename T>
class StubFileManager : public orvane::com::ComObject<T, ICKBFileManager> {
 public:
  ONDREL_STUB_ICKBFileManager_ALL
};

template <typename T>
class StoringFileManager : public StubFileManager<T> {
 public:
  int stores = 0;
  HRESULT get_Name(BSTR* out) override { return orvane::com::Bstr(u"CKBFileManager").copy_to(out); }
  HRESULT Store() override {
    ++stores;
    return S_OK;
  }
  HRESULT Cancel() override { return S_OK; }
  HRESULT Initialize(IProductEnvironment*) override { return S_OK; }
  HRESULT Shutdown() override { return S_OK; }
  HRESULT Refresh(VARIANT_BOOL) override { return S_OK; }
  HRESULT Clear() override { return S_OK; }
};

}  // namespace drav::cdb::testing
