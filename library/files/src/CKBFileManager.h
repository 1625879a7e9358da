// CCKBFileManager (coclass CKBFileManager): the manager of CKB_FILE, the
// files of the product library. It creates files with their first version,
// finds and lists them, gives up a deleted file's versions, removes unused
// files at the clean-up, recounts every file's references from the tables
// that point at files, and brings CKB_FILE (and, through its contents
// store, CKB_FILEDATA) to the current schema.
//
// Only the product library environment makes it, in place
// (CreateFileManager, drav/files/makers.h), not through a class factory.
#pragma once

#include <drav/cdb/CDBManagerImpl.h>
#include <drav/cdb/admin.h>
#include <drav/cdb/written_counts.h>
#include <drav/filestore/CKBFileDataManager.h>

#include "CKBFile.h"
#include "drav/files/admin.h"
#include "drav/files/makers.h"

namespace drav::library {

class CCKBFileManager final
    : public drav::cdb::CCDBManagerImpl<CCKBFileManager, ICKBFileManager, CLSID_CKBFileManager, ICKBFileManagerAdmin,
                                        ICDBUpgrade, ICDBReferencedObjectManager, IProductCleanup> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CKBFileManager;

  CCKBFileManager();

  // IComponent and ICDBManager
  HRESULT Initialize(IProductEnvironment* environment) override;
  HRESULT Cancel() override;
  HRESULT Clear() override;
  // ICDBManagerAdmin
  HRESULT Commit() override;
  // ICDBManagerSnapshot: the counts the undone commits wrote are written
  // again by the next commit.
  HRESULT TakeSnapshot() override;
  HRESULT RestoreSnapshot() override;
  HRESULT DropSnapshot() override;

  ONDREL_DECLARE_ICKBFileManager

  // ICKBFileManagerAdmin
  HRESULT
  PutFileDataManager(ICKBFileDataManager* store) override;
  HRESULT GiveUpFile(ICKBFile* file) override;

  // ICDBReferencedObjectManager
  HRESULT UpdateReferenceCounts(IWorkspace* workspace, ITrackCancel* tracker) override;

  ONDREL_DECLARE_IProductCleanup

  ONDREL_DECLARE_ICDBUpgrade

  // The steps of the upgrade of CKB_FILE, by the version it was left at.
  virtual HRESULT RenameAuditFields(IWorkspace* workspace);
  virtual HRESULT AddReferenceFields(IWorkspace* workspace, ITrackCancel* tracker);
  virtual HRESULT MigrateFileContents(IWorkspace* workspace, ITrackCancel* tracker);

  ICKBFileDataManager* file_data_manager() const { return store_.get(); }
  // The GFIDs of the rows whose contents the last migration left in place.
  const std::vector<std::u16string>& kept_rows() const { return kept_rows_; }

 private:
  ~CCKBFileManager() override;
  static drav::cdb::ReferenceCount* count_of(ICDBObject* object);
  drav::cdb::WrittenCounts counts_{&CCKBFileManager::count_of};
  // A file's current version holds the file: files that leave the cache
  // let go of theirs, so that neither keeps the other alive.
  template <typename Keys>
  void ReleaseCurrentVersions(const Keys& keys);
  void ReleaseCurrentVersion(const std::u16string& key);
  HRESULT EnsureLoaded();
  // Whether the clean-up removes a file (see Cleanup).
  HRESULT IsUnused(ICKBFile* file, bool& unused);
  HRESULT Create(BSTR name, BSTR description, BSTR file_type, BSTR folder, BSTR comment, BSTR storage_path,
                 bool at_path, ITrackCancel* tracker, ICKBFile** file);
  // Drops the columns that held contents in the rows (those the table has).
  HRESULT DropLegacyFields(ITable* table);
  // What a migration carries from row to row.
  struct Migration {
    ComPtr<ICKBFileDataManager> contents;             // reads and removes the old chunks
    std::vector<ComPtr<ICKBFileVersion>> old_chunks;  // removed once the new versions are stored
    std::vector<std::u16string> kept;                 // rows whose contents stay where they are
  };
  // One old row: S_OK (a version, or no contents), S_FALSE (kept as it is).
  HRESULT MigrateFileRow(IRow* row, IProductEnvironment* environment, const std::string& work, ITrackCancel* tracker,
                         Migration& migration);
  HRESULT ReadLegacyRowTexts(IRow* row, std::u16string& creator, std::u16string& editor, std::u16string& comment);
  // A one-entry archive unpacked next to itself (the archive removed): the
  // entry's path and name; any other file or archive as it is.
  static HRESULT UnpackSingleEntryZip(const std::string& path, std::string& out_path, std::u16string& out_name);
  HRESULT FileVersionManager(IProductEnvironment* environment, ComPtr<ICKBFileVersionManager>& versions);

  ComPtr<ICKBFileDataManager> store_;
  tagCDBVersionData migrated_version_{0, 1, 0, 0};
  std::vector<std::u16string> kept_rows_;
};

}  // namespace drav::library
