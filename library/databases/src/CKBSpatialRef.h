// Spatial references kept in the library (CKB_SPATIALREFERENCE): the record,
// its collection and its manager. A record holds one platform spatial
// reference, stored as the platform's object stream in the BLOB column
// SPATIALREFERENCE and read from it only when asked for; catalog solutions
// and instances share records and count their use in REFCOUNT.
//
// The held spatial reference is in one of three states:
//   held, not stored   new records and after put_SpatialReference; written
//                      once at the next commit
//   held, stored       after that commit
//   in the row only    after loading and after a row-to-record sync; read
//                      at the next get_SpatialReference
#pragma once

#include <drav/cdb/reference_count.h>

#include <map>

#include <Ondrel/library.h>
#include <drav/cdb/CDBManagerImpl.h>
#include <drav/cdb/CDBNamedObjectImpl.h>
#include <drav/cdb/CDBObjectCollectionImpl.h>
#include <drav/databases/referenced_manager.h>
#include <drav/library/idl/databases.h>

namespace drav::databases {

using orvane::com::Bstr;
using orvane::com::ComPtr;

class CCKBSpatialRef final
    : public cdb::CCDBNamedObjectImpl<CCKBSpatialRef, ICKBSpatialRef, CLSID_CKBSpatialRef, ICDBReferencedObject> {
  using Base = cdb::CCDBNamedObjectImpl<CCKBSpatialRef, ICKBSpatialRef, CLSID_CKBSpatialRef, ICDBReferencedObject>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CKBSpatialRef;

  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override;
  HRESULT InitNewSpatialRef(BSTR name, BSTR description, ISpatialReference* spatial_ref, ICDBManager* manager,
                            IProductEnvironment* environment, IRowBuffer* row);
  HRESULT Sync(VARIANT_BOOL to_row) override;

  ONDREL_DECLARE_ICKBSpatialRef

  // ICDBReferencedObject
  HRESULT AddReference() override;
  HRESULT RemoveReference() override;
  HRESULT get_ReferenceCount(LONG* count) override;

  // The count of a recount, taken without marking the record changed.
  void take_recounted(LONG count) { reference_count_.recounted(count); }
  // The count as the manager settles it around its commits.
  cdb::ReferenceCount& reference_count() noexcept { return reference_count_; }

 private:
  ~CCKBSpatialRef() override = default;
  HRESULT FindSpatialRefFields();
  HRESULT LoadSpatialReference();
  HRESULT ReadCount();

  cdb::ReferenceCount reference_count_;
  ComPtr<ISpatialReference> spatial_ref_;
  VARIANT_BOOL stored_ = VARIANT_FALSE;
  LONG idx_spatial_ref_ = -1, idx_refcount_ = -1;
};

class CCKBSpatialRefCollection final
    : public cdb::CCDBTypedCollection<CCKBSpatialRefCollection, ICKBSpatialRefCollection, CLSID_CKBSpatialRefCollection,
                                      ICKBSpatialRef, ICKBSpatialRefCollectionAdmin> {
 public:
  static constexpr std::u16string_view kProgID = cdb::without_version(PROGID_CKBSpatialRefCollection);
  static constexpr std::string_view kItemMissing = "Output ICKBSpatialRef is NULL";

 private:
  ~CCKBSpatialRefCollection() override = default;
};

class CCKBSpatialRefManager final
    : public CReferencedRecordManager<CCKBSpatialRefManager, ICKBSpatialRefManager, CLSID_CKBSpatialRefManager> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CKBSpatialRefManager;
  static constexpr std::u16string_view kTable = u"CKB_SPATIALREFERENCE";
  static constexpr const char16_t* kPointingColumn = u"SPATIALREFERENCEID";
  using Record = CCKBSpatialRef;
  using RecordInterface = ICKBSpatialRef;
  using CollectionInterface = ICKBSpatialRefCollection;
  // The solutions' areas of interest point at spatial references too.
  static std::vector<std::pair<std::u16string, std::u16string>> pointing_columns() {
    return {{u"PCAT_SOLUTION", u"AOISPATIALREFID"}};
  }
  static std::u16string cleanup_text() { return u"unused Product Library spatial reference(s) were deleted."; }
  static const UpgradeTarget& upgrade_target();

  CCKBSpatialRefManager() { set_identity(u"CKBSpatialRefManager", false); }

  HRESULT Initialize(IProductEnvironment* environment) override;

  ONDREL_DECLARE_ICKBSpatialRefManager

  // ICDBUpgrade (Compare, the recount and the clean-up come from the base)
  HRESULT Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL is_ckb, ITrackCancel* tracker,
                  cdbUpgradeError* error) override;

 private:
  ~CCKBSpatialRefManager() override = default;
};

extern template class CReferencedRecordManager<CCKBSpatialRefManager, ICKBSpatialRefManager,
                                               CLSID_CKBSpatialRefManager>;

}  // namespace drav::databases
