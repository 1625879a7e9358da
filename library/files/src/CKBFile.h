// The product library file (CKB_FILE): a stored, named file with its
// check-in state, its versions (kept by the file-version manager of the
// library environment) and its reference count, and the collection that
// managers hand out. Both are made in place by the file manager.
#pragma once

#include <Ondrel/library.h>
#include <drav/cdb/CDBNamedObjectImpl.h>
#include <drav/cdb/CDBObjectCollectionImpl.h>
#include <drav/cdb/reference_count.h>
#include <drav/filestore/CKBFileVersion.h>

#include "drav/files/admin.h"

namespace drav::library {

using orvane::com::Bstr;
using orvane::com::ComPtr;

class CCKBFile final
    : public drav::cdb::CCDBNamedObjectImpl<CCKBFile, ICKBFile, CLSID_CKBFile, ICKBFileAdmin, ICDBReferencedObject> {
  using Base = drav::cdb::CCDBNamedObjectImpl<CCKBFile, ICKBFile, CLSID_CKBFile, ICKBFileAdmin, ICDBReferencedObject>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CKBFile;

  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override;
  virtual HRESULT InitNewFile(BSTR name, BSTR description, BSTR file_type, BSTR source_folder, BSTR comment,
                              ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row,
                              ITrackCancel* track_cancel);
  virtual HRESULT AcquireFileVersionManager(ComPtr<ICKBFileVersionManager>& versions);
  // Forgets the current version (found again on next need): the manager
  // that lets a file go breaks the file's hold on its version this way.
  void ReleaseCurrentVersion() { current_ = nullptr; }
  HRESULT Sync(VARIANT_BOOL to_row) override;

  ONDREL_DECLARE_ICKBFile

  // ICKBFileAdmin
  HRESULT
  put_FileLocation(BSTR folder) override;

  // ICDBReferencedObject
  HRESULT AddReference() override;
  HRESULT RemoveReference() override;
  HRESULT get_ReferenceCount(LONG* count) override;
  // The count as the file manager settles it around its commits.
  drav::cdb::ReferenceCount& reference_count() noexcept { return reference_count_; }

 private:
  ~CCKBFile() override = default;
  HRESULT FindFileFields();
  HRESULT LoadFileFields();
  HRESULT EnsureCurrentVersion();
  HRESULT err(HRESULT hr, std::string_view text) const { return fail(hr, text, ICKBFile::iid); }

  drav::cdb::ReferenceCount reference_count_;
  Bstr display_name_, file_type_, checkout_location_, store_folder_, workstation_;
  ckbFileStatus status_ = ckbFSOther;
  ComPtr<ICKBFileVersion> current_;
  LONG idx_type_ = -1, idx_status_ = -1, idx_checkout_ = -1, idx_location_ = -1, idx_workstation_ = -1,
       idx_refcount_ = -1;
};

class CCKBFileCollection final
    : public drav::cdb::CCDBTypedCollection<CCKBFileCollection, ICKBFileCollection, CLSID_CKBFileCollection, ICKBFile,
                                            ICKBFileCollectionAdmin> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CKBFileCollection;
  static constexpr std::string_view kItemMissing = "Output ICKBFile is NULL";

 private:
  ~CCKBFileCollection() override = default;
};

}  // namespace drav::library
