// The library files' own interfaces, beside the ones the type library
// publishes: where a file's versions are stored, the collection's mark, and
// the file manager's contents store, which the product library environment
// replaces (with a fresh one before a compare or an upgrade).
#pragma once

#include <Ondrel/library.h>
#include <drav/library/idl/files.h>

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
