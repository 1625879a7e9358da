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

// The file manager's own interface: its contents store can be replaced,
// and a file made for a document whose making failed part way is given up.
struct ICKBFileManagerAdmin : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("456D77E1-E583-4DE9-A4F5-14977AF0205B");
  virtual HRESULT PutFileDataManager(ICKBFileDataManager* store) = 0;
  // The file's check-out is undone, and the file and its versions leave
  // the pending work (pending deletion when their rows were written), so
  // that no file that nothing holds is stored.
  virtual HRESULT GiveUpFile(ICKBFile* file) = 0;

 protected:
  ~ICKBFileManagerAdmin() = default;
};

namespace drav::library {

// Gives up a file made for a document whose making failed part way
// (ICKBFileManagerAdmin::GiveUpFile); gives back hr.
inline HRESULT give_up_new_file(ICKBFileManager* files, ICKBFile* file, HRESULT hr) {
  if (!files || !file) return hr;
  ICKBFileManagerAdmin* admin = nullptr;
  if (SUCCEEDED(files->QueryInterface(ICKBFileManagerAdmin::iid, reinterpret_cast<void**>(&admin))) && admin) {
    admin->GiveUpFile(file);
    admin->Release();
    return hr;
  }
  // Another file manager: its deletion of the file's contents.
  VARIANT_BOOL undone = VARIANT_FALSE;
  file->UndoCheckOut(&undone);
  files->DeleteCKBFile(file);
  return hr;
}

}  // namespace drav::library
