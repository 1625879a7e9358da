// The library environment as the file store's classes see it in tests:
// it gives the file and file-version managers the test puts in.
#pragma once

#include <Ondrel/framework.h>
#include <Ondrel/library.h>
#include <Ondrel/mapping.h>
#include <orvane/com/object.h>

namespace drav::library::testing {

using orvane::com::ComObject;
using orvane::com::ComPtr;

// Every member of the library environment answers E_NOTIMPL until a double
// overrides it.
template <typename T>
class LibraryStubs : public ComObject<T, IPLEnvironment> {
 public:
  ONDREL_STUB_IPLEnvironment_ALL
};

class FakeLibrary final : public LibraryStubs<FakeLibrary> {
 public:
  ComPtr<ICKBFileManager> files;
  ComPtr<ICKBFileVersionManager> versions;
  HRESULT get_CKBFileManager(ICKBFileManager** out) override { return files.copy_to(out); }
  HRESULT get_CKBFileVersionManager(ICKBFileVersionManager** out) override { return versions.copy_to(out); }
};

}  // namespace drav::library::testing
