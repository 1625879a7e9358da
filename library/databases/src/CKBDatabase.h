// Stored databases of the library (CKB_DATABASE): the record, its collection
// and its manager. A record names its kind (ckbConnectionType), the library
// file that holds the database (FILEID) and a property set of connection
// properties (CONNECTIONINFO, persisted without a password); catalog
// instances count their use of it in REFCOUNT.
//
// How each kind reaches a local folder and back (GetWorkspace and
// CheckinWorkspace, in database_workspace.cpp):
//
//   kind                 fetched from the store     opened
//   personal GDB (1)     NAME                       NAME with ".zip" -> ".mdb"
//   file GDB (2)         NAME, a zip of the folder  the folder NAME with ".zip" -> ".gdb"
//   personal KDX (3),
//   workgroup KDX (4)    NAME, a server data file   attached to the local database server
//   enterprise KDX (5)   NAME, a connection file    that connection
//
// A stored file name becomes a path below the caller's folder: names with a
// separator or that are "." or ".." are refused, and archives are unpacked
// only below their folder.
#pragma once

#include <drav/cdb/reference_count.h>

#include <Ondrel/library.h>
#include <Ondrel/catalog.h>
#include <drav/cdb/CDBManagerImpl.h>
#include <drav/cdb/CDBNamedObjectImpl.h>
#include <drav/cdb/CDBObjectCollectionImpl.h>
#include <drav/databases/referenced_manager.h>
#include <drav/library/idl/databases.h>

namespace drav::databases {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// The shared path and name rules.
// The folder, a backslash unless it ends with one, and the name.
std::u16string JoinFolderAndName(std::u16string_view name, std::u16string_view folder);
// The name less its last extension; the whole name without a dot or when it
// begins with its first dot. E_INVALIDARG for an empty name.
HRESULT StripExtension(std::u16string_view name, std::u16string& out);
// Whether a stored file name may become a path below a folder: not empty,
// no '/' or '\', not "." or "..".
bool IsSafeStoredName(std::u16string_view name);

class CCKBDatabase;
}  // namespace drav::databases
namespace drav::cdb {
// Clients may create a record by its CLSID, also aggregated.
template <>
inline constexpr bool kAggregatableStoredObject<databases::CCKBDatabase> = true;
}  // namespace drav::cdb
namespace drav::databases {

class CCKBDatabase final : public cdb::CCDBNamedObjectImpl<CCKBDatabase, ICKBDatabase, CLSID_CKBDatabase,
                                                           ICKBDatabaseUtils, ICDBReferencedObject> {
  using Base =
      cdb::CCDBNamedObjectImpl<CCKBDatabase, ICKBDatabase, CLSID_CKBDatabase, ICKBDatabaseUtils, ICDBReferencedObject>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CKBDatabase;

  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override;
  HRESULT InitNewDatabase(BSTR name, BSTR description, ckbConnectionType type, IPropertySet* connection, ICKBFile* file,
                          IProductEnvironment* environment, ICDBManager* manager, IRowBuffer* row);
  HRESULT Sync(VARIANT_BOOL to_row) override;

  ONDREL_DECLARE_ICKBDatabase

  ONDREL_DECLARE_ICKBDatabaseUtils

  // ICDBReferencedObject
  HRESULT AddReference() override;
  HRESULT RemoveReference() override;
  HRESULT get_ReferenceCount(LONG* count) override;

  // The count of a recount, taken without marking the record changed.
  void take_recounted(LONG count) { reference_count_.recounted(count); }
  // The count as the manager settles it around its commits.
  cdb::ReferenceCount& reference_count() noexcept { return reference_count_; }

  HRESULT ConnectToAttachedDatabase(std::u16string_view computer, std::u16string_view database, IWorkspace** workspace);

 private:
  ~CCKBDatabase() override = default;
  HRESULT FindDatabaseFields();
  HRESULT LoadDatabaseFields();
  HRESULT err(HRESULT hr, std::string_view text) const { return fail(hr, text, ICKBDatabase::iid); }
  // The stored file's name, refused when it cannot be a name in a folder.
  HRESULT SafeFileName(Bstr& name);

  HRESULT OpenPersonalGeodatabase(std::u16string_view location, IWorkspace** workspace);
  HRESULT OpenFileGeodatabase(std::u16string_view location, IWorkspace** workspace);
  HRESULT OpenPersonalKDXDatabase(std::u16string_view location, VARIANT_BOOL attached, IPCatEntry* entry,
                                  ITrackCancel* tracker, IWorkspace** workspace);
  HRESULT OpenEnterpriseKDXDatabase(std::u16string_view location, IWorkspace** workspace);
  HRESULT ZipFileGeodatabase(std::u16string_view folder, std::u16string_view archive);
  HRESULT ServerComputer(Bstr& computer);

  cdb::ReferenceCount reference_count_;
  ckbConnectionType type_ = ckbCTPersonalGDB;
  ComPtr<IPropertySet> connection_;
  ComPtr<ICKBFile> file_;
  LONG idx_type_ = -1, idx_file_ = -1, idx_connection_ = -1, idx_refcount_ = -1;
};

class CCKBDatabaseCollection final
    : public cdb::CCDBTypedCollection<CCKBDatabaseCollection, ICKBDatabaseCollection, CLSID_CKBDatabaseCollection,
                                      ICKBDatabase, ICKBDatabaseCollectionAdmin> {
 public:
  static constexpr std::u16string_view kProgID = cdb::without_version(PROGID_CKBDatabaseCollection);
  static constexpr std::string_view kItemMissing = "Output ICKBDatabase is NULL";

 private:
  ~CCKBDatabaseCollection() override = default;
};

class CCKBDatabaseManager final
    : public CReferencedRecordManager<CCKBDatabaseManager, ICKBDatabaseManager, CLSID_CKBDatabaseManager> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CKBDatabaseManager;
  static constexpr std::u16string_view kTable = u"CKB_DATABASE";
  static constexpr const char16_t* kPointingColumn = u"DATABASEID";
  using Record = CCKBDatabase;
  using RecordInterface = ICKBDatabase;
  using CollectionInterface = ICKBDatabaseCollection;
  static std::vector<std::pair<std::u16string, std::u16string>> pointing_columns() { return {}; }
  static std::u16string cleanup_text();
  static const UpgradeTarget& upgrade_target();

  CCKBDatabaseManager() { set_identity(u"CKBDatabaseManager", false); }

  HRESULT Initialize(IProductEnvironment* environment) override;

  ONDREL_DECLARE_ICKBDatabaseManager

  // ICDBUpgrade (Compare, the recount and the clean-up come from the base)
  HRESULT Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL is_ckb, ITrackCancel* tracker,
                  cdbUpgradeError* error) override;

 private:
  ~CCKBDatabaseManager() override = default;
};

extern template class CReferencedRecordManager<CCKBDatabaseManager, ICKBDatabaseManager, CLSID_CKBDatabaseManager>;

}  // namespace drav::databases
