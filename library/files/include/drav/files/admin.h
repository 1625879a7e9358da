// The library files' own interfaces, beside the ones the type library
// publishes: where a file's versions are stored, the collection's mark, and
// the file manager's contents store, which the product library environment
// replaces (with a fresh one before a compare or an upgrade).
#pragma once

#include <Ondrel/library.h>

struct ICKBFileDataManager;

// The file's internal interface: where its versions are stored.
struct ICKBFileAdmin : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("D3470CBB-54B0-4687-9DFE-4799BDA0B730");
  virtual HRESULT put_FileLocation(BSTR folder) = 0;

 protected:
  ~ICKBFileAdmin() = default;
};

struct ICKBFileCollectionAdmin : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("6E8D1C3A-0C47-5B8E-9E1F-2A4B7C9D1E53");

 protected:
  ~ICKBFileCollectionAdmin() = default;
};

// The file manager's own interface: its contents store can be replaced.
struct ICKBFileManagerAdmin : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("456D77E1-E583-4DE9-A4F5-14977AF0205B");
  virtual HRESULT PutFileDataManager(ICKBFileDataManager* store) = 0;

 protected:
  ~ICKBFileManagerAdmin() = default;
};
