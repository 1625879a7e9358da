// CPCatSolution (PCatSolution): a solution, the top level of the catalog,
// one row of PCAT_SOLUTION. Besides the entry base's columns it keeps
//
//   AOISPATIALREFID     the GFID of the stored spatial reference of its
//                       areas of interest (null for none)
//   USESNETWORKSTORAGE  16-bit integer, 0 false, -1 true
//   FILESTORAGEPATH     the folder under which the library keeps the files
//                       made for its series when it uses network storage
//
// and hands the management of its classes to the class manager (its child
// manager). The spatial reference is counted: the change of the count goes
// with the Store that writes the row (pending_references.h). Made only by
// the solution manager.
#pragma once

#include "drav/catalog/PCatEntryImpl.h"

namespace drav::catalog {

class CPCatSolution final : public CPCatEntryImpl<CPCatSolution, IPCatSolution, CLSID_PCatSolution> {
  using Base = CPCatEntryImpl<CPCatSolution, IPCatSolution, CLSID_PCatSolution>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatSolution;

  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override;
  HRESULT InitNewSolution(BSTR name, BSTR description, VARIANT_BOOL visible, ICKBSpatialRef* spatial_ref,
                          ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row);
  // Resolves the AOI spatial reference from its ID once: S_FALSE when the
  // library cannot be asked.
  HRESULT LoadAOISpatialRef();
  HRESULT Sync(VARIANT_BOOL to_row) override;
  HRESULT IsVisibleForUser(ICKBUser* user, IPCatPermissionManager* permissions, VARIANT_BOOL* visible) override;

  ONDREL_DECLARE_IPCatSolution

  // The spatial reference as it is held (none until resolved), for the
  // manager's deletion.
  ICKBSpatialRef* held_spatial_ref() const { return aoi_.get(); }

 private:
  ~CPCatSolution() override = default;
  HRESULT FindSolutionFields();
  HRESULT read_storage_columns();

  VARIANT_BOOL uses_network_storage_ = VARIANT_FALSE;
  Bstr file_storage_path_;
  ComPtr<IUID> aoi_id_;
  ComPtr<ICKBSpatialRef> aoi_;
  LONG idx_aoi_ = -2, idx_network_ = -1, idx_path_ = -1;  // -2: not looked up yet
};

}  // namespace drav::catalog
