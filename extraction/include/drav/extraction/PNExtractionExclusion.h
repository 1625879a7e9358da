// Extraction exclusions: CPNExtractionExclusion (coclass
// PNExtractionExclusion), a row of PN_EXTRACTIONEXCLUSION that gives one
// class-version dataset link the flags Replicate (false keeps the dataset
// out of the where-clause choice) and Carto; and its manager. Also the
// replication-history manager, which keeps its table through the generic
// manager operations alone.
//
// Row: GFID and the audit columns, CLASSVERSIONDATASETID (the link's GFID
// text, null for none), CARTO and REPLICATE (32-bit integers). A flag is
// written as given and read back normalised to -1/0; a null column leaves
// the flag as it was (false for a record never loaded).
#pragma once

#include <drav/cdb/CDBManagerImpl.h>
#include <drav/cdb/CDBObjectImpl.h>
#include <drav/cdb/table_upgrade.h>

#include "drav/extraction/PNQueryImpl.h"
#include <drav/extraction/idl/own_objects.h>

namespace drav::extraction {

inline constexpr std::u16string_view kExclusionTable = u"PN_EXTRACTIONEXCLUSION";
inline constexpr std::u16string_view kReplicationHistoryTable = u"PN_REPLICATIONHISTORY";

class CPNExtractionExclusion final
    : public drav::cdb::CCDBObjectImpl<CPNExtractionExclusion, IPNExtractionExclusion, CLSID_PNExtractionExclusion,
                                       IPNExtractionExclusionState> {
  using Base = drav::cdb::CCDBObjectImpl<CPNExtractionExclusion, IPNExtractionExclusion, CLSID_PNExtractionExclusion,
                                         IPNExtractionExclusionState>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PNExtractionExclusion;

  // ------------------------------------------------------------ IPNExtractionExclusionState
  HRESULT get_State(CPNExtractionExclusion** state) override {
    *state = this;
    return S_OK;
  }

  HRESULT InitNewExclusion(VARIANT_BOOL replicate, VARIANT_BOOL carto, IPCatClassVersionDatasetRelationship* link,
                           ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row);
  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override;
  HRESULT Sync(VARIANT_BOOL to_row) override;

  ONDREL_DECLARE_IPNExtractionExclusion

  const std::u16string& link_key() const noexcept { return link_key_; }

 private:
  ~CPNExtractionExclusion() override = default;
  HRESULT ReadFields();
  LONG field_index(const char16_t* name);

  VARIANT_BOOL carto_ = VARIANT_FALSE;
  VARIANT_BOOL replicate_ = VARIANT_TRUE;
  ComPtr<IPCatClassVersionDatasetRelationship> link_;
  std::u16string link_key_;
};

class CPNExtractionExclusionManager final
    : public drav::cdb::CCDBManagerImpl<CPNExtractionExclusionManager, IPNExtractionExclusionManager,
                                        CLSID_PNExtractionExclusionManager, ICDBUpgrade> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PNExtractionExclusionManager;

  CPNExtractionExclusionManager() { set_identity(u"PNExtractionExclusionManager", false); }

  HRESULT Initialize(IProductEnvironment* environment) override;

  ONDREL_DECLARE_IPNExtractionExclusionManager
  ONDREL_DECLARE_ICDBUpgrade

  // Reads the whole table once.
  HRESULT LoadTable();
  HRESULT DeleteExclusion(IPNExtractionExclusion* exclusion) { return DeleteObject(exclusion); }

 private:
  ~CPNExtractionExclusionManager() override = default;
  drav::cdb::OwnTable own_table() const {
    return {CLSID_PNExtractionExclusionManager, CurrentToolVersion(), kProgID, IPNExtractionExclusionManager::iid};
  }
  bool rows_read_ = false;
};

class CPNReplicationHistoryManager final
    : public drav::cdb::CCDBManagerImpl<CPNReplicationHistoryManager, IPNReplicationHistoryManager,
                                        CLSID_PNReplicationHistoryManager, ICDBUpgrade> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PNReplicationHistoryManager;

  CPNReplicationHistoryManager() { set_identity(u"PNReplicationHistoryManager", false); }

  HRESULT Initialize(IProductEnvironment* environment) override;

  ONDREL_DECLARE_ICDBUpgrade

 private:
  ~CPNReplicationHistoryManager() override = default;
  drav::cdb::OwnTable own_table() const {
    return {CLSID_PNReplicationHistoryManager, CurrentToolVersion(), kProgID, IPNReplicationHistoryManager::iid};
  }
};

}  // namespace drav::extraction
