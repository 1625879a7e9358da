// Class-version queries: CPNClassVersionQuery (coclass PNClassVersionQuery),
// a row of PN_CLASSVERSIONQUERY that gives the default statement of one
// class-version dataset link, optionally narrowed to series, product,
// instance and area-of-interest entry types, and keeps the statement as it
// stood before (OLDQUERY) for the synchronisation of extraction queries;
// its collection; and its manager CPNClassVersionQueryManager.
//
// Row: the query template's columns (PNQueryImpl.h), SERIESTYPEID,
// PRODUCTTYPEID, INSTANCETYPEID, AOITYPEID (an entry type's GFID text, null
// for any type) and OLDQUERY (BLOB). The five are required: a table
// without one fails the read and the write. Types are resolved when the
// row is read.
//
// The manager reads its whole table at the first listing or lookup and
// answers from its cache from then on; deletions wait for the Store. Its
// upgrade brings tables of older releases up to date (audit columns, the
// area-of-interest type, the where-clause texts carried into statements).
#pragma once

#include <vector>

#include <drav/cdb/CDBManagerImpl.h>
#include <drav/cdb/CDBObjectCollectionImpl.h>
#include <drav/cdb/table_upgrade.h>

#include "drav/extraction/PNQueryImpl.h"
#include <drav/extraction/idl/admin.h>

namespace drav::extraction {

inline constexpr std::u16string_view kClassVersionQueryTable = u"PN_CLASSVERSIONQUERY";

class CPNClassVersionQuery final
    : public CBasePNQueryImpl<CPNClassVersionQuery, IPNClassVersionQuery, CLSID_PNClassVersionQuery,
                              IPNClassVersionChoiceQuery, IPNClassVersionQueryState> {
  using Base = CBasePNQueryImpl<CPNClassVersionQuery, IPNClassVersionQuery, CLSID_PNClassVersionQuery,
                                IPNClassVersionChoiceQuery, IPNClassVersionQueryState>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PNClassVersionQuery;

  HRESULT InitNewClassVersionQuery(IDRAVSQLStatement* statement, IDRAVSQLStatement* old_statement,
                                   IPCatClassVersionDatasetRelationship* link, IPCatEntryType* series,
                                   IPCatEntryType* product, IPCatEntryType* instance, IPCatEntryType* aoi,
                                   IProductEnvironment* environment, ICDBManager* manager, IRowBuffer* row);
  HRESULT InitQueryFromRow(IProductEnvironment* environment, ICDBManager* manager, IRowBuffer* row) override;
  HRESULT Sync(VARIANT_BOOL to_row) override;

  ONDREL_DECLARE_IPNClassVersionQuery

  // The types of the series, product, instance and area-of-interest levels.
  enum Level { kSeries, kProduct, kInstance, kAOI };
  IPCatEntryType* type(Level level) const noexcept { return types_[level].get(); }
  IDRAVSQLStatement* old_statement() const noexcept { return old_statement_.get(); }

  // ------------------------------------------------------------ IPNClassVersionQueryState
  HRESULT get_State(CPNClassVersionQuery** state) override {
    *state = this;
    return S_OK;
  }

  // ------------------------------------------------------------ IPNClassVersionChoiceQuery
  HRESULT GetEntryType(LONG level, IPCatEntryType** type) override {
    if (!type) return E_POINTER;
    *type = nullptr;
    if (level < kSeries || level > kAOI) return E_INVALIDARG;
    return types_[level].copy_to(type);
  }
  HRESULT get_HeldOldStatement(IDRAVSQLStatement** out) override {
    return out ? old_statement_.copy_to(out) : E_POINTER;
  }

 private:
  ~CPNClassVersionQuery() override = default;
  HRESULT ReadClassVersionQueryFields();
  HRESULT WriteClassVersionQueryFields();
  HRESULT get_type(Level level, IPCatEntryType** out);
  HRESULT set_type(Level level, IPCatEntryType* type);

  ComPtr<IPCatEntryType> types_[4];
  ComPtr<IDRAVSQLStatement> old_statement_;
};

class CPNClassVersionQueryCollection final
    : public drav::cdb::CCDBTypedCollection<CPNClassVersionQueryCollection, IPNClassVersionQueryCollection,
                                            CLSID_PNClassVersionQueryCollection, IPNClassVersionQuery,
                                            IPNClassVersionQueryCollectionAdmin> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PNClassVersionQueryCollection;
  static constexpr std::string_view kItemMissing = "Output IPNClassVersionQuery is NULL";

 private:
  ~CPNClassVersionQueryCollection() override = default;
};

class CPNClassVersionQueryManager final
    : public drav::cdb::CCDBManagerImpl<CPNClassVersionQueryManager, IPNClassVersionQueryManager,
                                        CLSID_PNClassVersionQueryManager, ICDBUpgrade, IPNClassVersionChoiceQueries> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PNClassVersionQueryManager;

  CPNClassVersionQueryManager() { set_identity(u"PNClassVersionQueryManager", false); }

  HRESULT Initialize(IProductEnvironment* environment) override;

  ONDREL_DECLARE_IPNClassVersionQueryManager
  ONDREL_DECLARE_ICDBUpgrade

  // ------------------------------------------------------------ IPNClassVersionChoiceQueries
  HRESULT QueriesOfClassVersion(IPCatClassVersion* version,
                                std::vector<ComPtr<IPNClassVersionChoiceQuery>>* out) override;

 private:
  ~CPNClassVersionQueryManager() override = default;
  HRESULT OpenQueryTable();
  HRESULT LoadAllQueries();
  template <typename Match>
  HRESULT Collect(Match match, IPNClassVersionQueryCollection** out);
  // Compare and Upgrade report under ICDBUpgrade.
  drav::cdb::OwnTable own_table() const {
    return {CLSID_PNClassVersionQueryManager, CurrentToolVersion(), kProgID, ICDBUpgrade::iid};
  }

  bool table_opened_ = false;
  bool rows_read_ = false;
};

HRESULT CreatePNClassVersionQueryManager(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace drav::extraction
