// CCKBFileVersion (coclass CKBFileVersion): one version of a library file,
// a row of CKB_FILEVERSION made by its manager (CCKBFileVersionManager).
// Beyond the version columns of the table layer it keeps
//
//   FILEID    the GFID text of its file (null: the version has no file)
//   REFCOUNT  1 while something references it, 0 once given up
//   FILESIZE  the size of its contents in bytes
//
// Its contents are chunks of the contents store, or, for a file with a
// FileLocation, a plain file in the version's storage folder
// (FileLocation/<version GFID>/<file name>). Every name that becomes a
// path is checked to stay inside its folder.
#pragma once

#include <Ondrel/library.h>

#include "drav/cdb/CDBObjectCollectionImpl.h"
#include "drav/cdb/CDBVersionImpl.h"
#include "drav/filestore/CKBFileDataManager.h"
#include <drav/library/idl/filestore.h>

namespace drav::filestore {

class CCKBFileVersionCollection final
    : public cdb::CCDBTypedCollection<CCKBFileVersionCollection, ICKBFileVersionCollection,
                                      CLSID_CKBFileVersionCollection, ICKBFileVersion,
                                      ICKBFileVersionCollectionAdmin> {
 public:
  static constexpr std::u16string_view kProgID = cdb::without_version(PROGID_CKBFileVersionCollection);
  static constexpr std::string_view kItemMissing = "Output ICKBFileVersion is NULL";

 private:
  ~CCKBFileVersionCollection() override = default;
};

// Whether a version number is a published one: 1.0.x.x, 2.0.x.x, ...
inline bool is_published(const tagCDBVersionData& v) { return v.Major != 0 && v.Minor == 0; }
// "plan.mxd" at 1.2.0.0 -> "plan (1.2.0.0).mxd".
std::u16string version_file_name(std::u16string_view name, std::u16string_view version);

class CCKBFileVersion final
    : public cdb::CCDBVersionImpl<CCKBFileVersion, ICKBFileVersion, CLSID_CKBFileVersion, ICDBReferencedObject,
                                  ICKBFileVersionAdmin> {
  using Base = cdb::CCDBVersionImpl<CCKBFileVersion, ICKBFileVersion, CLSID_CKBFileVersion, ICDBReferencedObject,
                                    ICKBFileVersionAdmin>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CKBFileVersion;

  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override;
  HRESULT InitNewFileVersion(tagCDBVersionData version, BSTR date, BSTR comment, ICKBFile* file, BSTR folder,
                             ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row,
                             ITrackCancel* tracker);
  HRESULT ResolveFile();
  HRESULT Sync(VARIANT_BOOL to_row) override;

  ONDREL_DECLARE_ICKBFileVersion

  // ICDBReferencedObject
  HRESULT AddReference() override;
  HRESULT RemoveReference() override;
  HRESULT get_ReferenceCount(LONG* count) override;

  // ICKBFileVersionAdmin
  HRESULT SetFile(ICKBFile* file) override;
  HRESULT CheckInContents(ITrackCancel* tracker, VARIANT_BOOL* succeeded) override;

 private:
  ~CCKBFileVersion() override = default;
  HRESULT FindOwnFields();
  HRESULT HoldStore();
  HRESULT ReadOwnColumns();
  // FileLocation/<GFID>, or empty when the contents are chunks.
  HRESULT StorageFolder(std::u16string& folder);
  static HRESULT SizeOf(const std::string& path, LONG& size);

  ComPtr<ICKBFileDataManager> store_;
  LONG ref_count_ = 0;
  LONG file_size_ = 0;
  ComPtr<ICKBFile> file_;
  ComPtr<IUID> file_id_;
  LONG idx_refcount_ = -1, idx_fileid_ = -1, idx_filesize_ = -1;
};

}  // namespace drav::filestore
