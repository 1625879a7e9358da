// Extraction queries: CPNExtractionQuery (coclass PNExtractionQuery), a row
// of PN_EXTRACTIONQUERY that attaches a SQL statement to one catalog entry
// for one class-version dataset link; its collection; and its manager
// CPNExtractionQueryManager, which the PN environment makes in place.
//
// Row: GFID and the audit columns, QUERY and CLASSVERSIONDATASETID (the
// query template's, PNQueryImpl.h), ENTRYID (the entry's GFID text, named
// as the library names every column that holds another object's ID) and
// OVERRIDE (a flag: the query keeps its own where clause). A table without
// one of the last two is read and written without it. The link is resolved
// when the row is read; the entry when it is first asked for (the lookups
// by entry compare IDs only).
//
// The manager reads its whole table at the first lookup; a library without
// the table has no extraction queries. Deletions wait for the Store.
#pragma once

#include <Ondrel/catalog.h>
#include <Ondrel/core.h>
#include <Ondrel/extraction.h>
#include <drav/cdb/CDBManagerImpl.h>
#include <drav/cdb/CDBObjectCollectionImpl.h>
#include <drav/cdb/CDBObjectImpl.h>
#include <drav/cdb/table_upgrade.h>

#include "drav/extraction/PNExtractionQueryManagerEdit.h"
#include "drav/extraction/PNQueryImpl.h"
#include <drav/extraction/idl/admin.h>

namespace drav::extraction {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;

inline constexpr std::u16string_view kExtractionQueryTable = u"PN_EXTRACTIONQUERY";

class CPNExtractionQuery final
    : public CBasePNQueryImpl<CPNExtractionQuery, IPNExtractionQuery, CLSID_PNExtractionQuery, IPNChoiceQuery,
                              IPNExtractionQueryState> {
  using Base = CBasePNQueryImpl<CPNExtractionQuery, IPNExtractionQuery, CLSID_PNExtractionQuery, IPNChoiceQuery,
                                IPNExtractionQueryState>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PNExtractionQuery;

  // ------------------------------------------------------------ IPNExtractionQueryState
  HRESULT get_State(CPNExtractionQuery** state) override {
    *state = this;
    return S_OK;
  }

  // A new query of an entry (pending until the manager's Store).
  HRESULT InitNewExtractionQuery(IDRAVSQLStatement* statement, IPCatClassVersionDatasetRelationship* link,
                                 IPCatEntry* entry, VARIANT_BOOL keep_own, IProductEnvironment* environment,
                                 ICDBManager* manager, IRowBuffer* row);
  HRESULT InitQueryFromRow(IProductEnvironment* environment, ICDBManager* manager, IRowBuffer* row) override;
  HRESULT Sync(VARIANT_BOOL to_row) override;

  ONDREL_DECLARE_IPNExtractionQuery

  // The GFID key of the query's entry ("" for none).
  const std::u16string& entry_key() const noexcept { return entry_key_; }

 private:
  ~CPNExtractionQuery() override = default;
  HRESULT ReadOwnFields();
  HRESULT WriteOwnFields();
  friend class CPNExtractionQueryManager;

  ComPtr<IPCatEntry> entry_;
  std::u16string entry_key_;
  VARIANT_BOOL override_ = VARIANT_FALSE;
};

class CPNExtractionQueryCollection final
    : public drav::cdb::CCDBTypedCollection<CPNExtractionQueryCollection, IPNExtractionQueryCollection,
                                            CLSID_PNExtractionQueryCollection, IPNExtractionQuery,
                                            IPNExtractionQueryCollectionAdmin> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PNExtractionQueryCollection;
  static constexpr std::string_view kItemMissing = "Output IPNExtractionQuery is NULL";

 private:
  ~CPNExtractionQueryCollection() override = default;
};

class CPNExtractionQueryManager final
    : public drav::cdb::CCDBManagerImpl<CPNExtractionQueryManager, IPNExtractionQueryManager,
                                        CLSID_PNExtractionQueryManager, ICDBUpgrade, IPNExtractionQueryManagerEdit,
                                        IPNExtractionChoiceQueries> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PNExtractionQueryManager;

  CPNExtractionQueryManager() { set_identity(u"PNExtractionQueryManager", false); }

  HRESULT Initialize(IProductEnvironment* environment) override;

  ONDREL_DECLARE_IPNExtractionQueryManager
  ONDREL_DECLARE_ICDBUpgrade

  HRESULT CreateExtractionQuery(IDRAVSQLStatement* statement, IPCatClassVersionDatasetRelationship* link,
                                IPCatEntry* entry, VARIANT_BOOL keep_own, IPNExtractionQuery** out) override;
  HRESULT GetAll(IPNExtractionQueryCollection** out) override;
  HRESULT DeleteExtractionQuery(IPNExtractionQuery* query) override;
  HRESULT SetOverride(IPNExtractionQuery* query, VARIANT_BOOL keep_own) override;

  // Reads the whole table once (nothing without a table).
  HRESULT LoadTable();
  // ------------------------------------------------------------ IPNExtractionChoiceQueries
  HRESULT QueriesOfLink(IPCatClassVersionDatasetRelationship* link, std::vector<ComPtr<IPNChoiceQuery>>* out) override;

 private:
  ~CPNExtractionQueryManager() override = default;
  drav::cdb::OwnTable own_table() const {
    return {CLSID_PNExtractionQueryManager, CurrentToolVersion(), kProgID, IPNExtractionQueryManager::iid};
  }
  // A new collection of the live queries whose key (of `key_of`) is `key`.
  template <typename KeyOf>
  HRESULT Collect(const std::u16string& key, KeyOf key_of, IPNExtractionQueryCollection** out);

  bool rows_read_ = false;
};

// Creators of the class table.
HRESULT CreatePNExtractionQueryManager(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreatePNExtractionQuery(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreatePNExtractionQueryCollection(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace drav::extraction
