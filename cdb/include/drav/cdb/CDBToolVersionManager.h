// CCDBToolVersionManager (coclass CDBToolVersionManager): the registry of a
// workspace's tool-version table, CKB_TOOLVERSION in a product library and
// CDR_TOOLVERSION in a production database (chosen by put_IsCKB before
// Initialize). It keeps the whole table in its cache from the first record
// operation on, finds a tool's records, creates and rewrites them, and
// upgrades its own table (the ToolLastMod and TOOLCHANGEID columns, its own
// record).
//
// A tool normally has one record; operations that need "the" record of a
// tool (comparison, upgrade, stamps) treat a tool with none or several as
// having none.
#pragma once

#include <functional>
#include <string_view>

#include "drav/cdb/CDBManagerImpl.h"
#include "drav/cdb/CDBToolVersion.h"

namespace drav::cdb {

class CCDBToolVersionManager final
    : public CCDBManagerImpl<CCDBToolVersionManager, ICDBToolVersionManager, CLSID_CDBToolVersionManager,
                             ICDBUpgrade, ICDBToolChangeReader> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CDBToolVersionManager;

  CCDBToolVersionManager() { set_identity(u"CDBToolVersionManager", true); }

  // Adds the ToolLastMod date column to a tool-version table that predates it.
  virtual HRESULT AddToolLastModField(IWorkspace* workspace);

  // IComponent
  HRESULT Initialize(IProductEnvironment* environment) override;

  ONDREL_DECLARE_ICDBToolVersionManager

  // ICDBToolChangeReader
  HRESULT GetToolChange(IUID* tool, VARIANT_BOOL recycle, BSTR* stamp, BSTR* change) override;

  ONDREL_DECLARE_ICDBUpgrade

 private:
  ~CCDBToolVersionManager() override = default;
  HRESULT LoadRecords();
  // The tool's one record, its row read afresh from the table (S_FALSE and
  // null when the tool has none or several).
  HRESULT FreshToolRecord(IUID* tool, ComPtr<ICDBToolVersion>& record);
  // `each(key, row)` for every row of the tool's records (a row without a
  // GFID passed over), read with `subfields`.
  HRESULT WalkToolRows(IUID* tool, std::u16string_view subfields, const std::function<HRESULT(IUID*, IRow*)>& each);
  // Whether the table has the TOOLCHANGEID column; the upgrade adds it to
  // a table that predates it (whose Compare says older until then). A
  // table without it still works, its records without change IDs.
  HRESULT HasChangeIdField(bool& has);
  HRESULT AddChangeIdField(IWorkspace* workspace);
  const char16_t* table_name() const { return is_ckb_ == VARIANT_TRUE ? u"CKB_TOOLVERSION" : u"CDR_TOOLVERSION"; }

  VARIANT_BOOL is_ckb_ = VARIANT_TRUE;
};

}  // namespace drav::cdb
