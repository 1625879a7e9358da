// CMLEntryManager (coclass MLEntryManager): the manager of ML_ENTRY. It
// keeps the whole table in its cache: the first entry operation reads every
// row, and lookups and listings are then answered from memory. Created in
// place by the product library environment (no class factory).
//
// The table counts as read only when every row was: a load that fails part
// way keeps the entries it read and is run again by the next operation.
#pragma once

#include "drav/cdb/CDBManagerImpl.h"
#include "drav/mapping/creators.h"
#include "drav/mapping/MLEntry.h"

namespace drav::mapping {

class CMLEntryManager final
    : public cdb::CCDBManagerImpl<CMLEntryManager, IMLEntryManager, CLSID_MLEntryManager, ICDBUpgrade> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_MLEntryManager;

  CMLEntryManager() { set_identity(u"MLEntryManager", true); }

  // IComponent
  HRESULT Initialize(IProductEnvironment* environment) override;

  ONDREL_DECLARE_IMLEntryManager

  ONDREL_DECLARE_ICDBUpgrade

  HRESULT AddAuditFields(IWorkspace* workspace);
  HRESULT LoadTable();

 private:
  ~CMLEntryManager() override = default;
  template <typename Init>
  HRESULT CreateEntry(IMLEntry** entry, Init init);
  static HRESULT own_fail(HRESULT hr, std::string_view text) { return fail(hr, text, IMLEntryManager::iid); }

  bool rows_read_ = false;
};

}  // namespace drav::mapping
