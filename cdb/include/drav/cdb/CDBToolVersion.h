// CCDBToolVersion (coclass CDBToolVersion, not creatable by clients): one
// row of a workspace's tool-version table. It records, for one component
// named by its CLSID (column CLSID), the version of the table layout that
// component writes and its modification stamp (column TOOLLASTMOD), which
// every commit of the record rewrites from the clock, with a new change ID
// (column TOOLCHANGEID) that tells every write apart whatever the clocks. The registry that
// creates, reads and compares records is CCDBToolVersionManager.
#pragma once

#include "drav/cdb/CDBVersionImpl.h"

namespace drav::cdb {

class CCDBToolVersion final
    : public CCDBVersionImpl<CCDBToolVersion, ICDBToolVersion, CLSID_CDBToolVersion, ICDBToolVersionAdmin> {
  using Base = CCDBVersionImpl<CCDBToolVersion, ICDBToolVersion, CLSID_CDBToolVersion, ICDBToolVersionAdmin>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CDBToolVersion;

  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override;
  // A new record: its stamp is the version date until the first commit.
  virtual HRESULT InitNewToolVersion(tagCDBVersionData version, BSTR date, BSTR comment, IUID* tool,
                                     ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row);

  ONDREL_DECLARE_ICDBToolVersion
  // ICDBToolVersionAdmin
  HRESULT put_ToolLastMod(BSTR stamp) override;
  HRESULT get_ChangeID(BSTR* out) override;
  // ICDBSyncObjectAdmin: writing always stamps TOOLLASTMOD with the time of
  // the write (server clock of the environment's workspace, else local).
  HRESULT Sync(VARIANT_BOOL to_row) override;

 private:
  ~CCDBToolVersion() override = default;
  HRESULT read_stamp();
  HRESULT find_stamp_columns();

  ComPtr<IUID> tool_;
  LONG idx_clsid_ = -1;
  Bstr tool_last_mod_;
  LONG idx_tool_last_mod_ = -1;
  Bstr change_id_;
  LONG idx_change_id_ = -1;
};

}  // namespace drav::cdb
