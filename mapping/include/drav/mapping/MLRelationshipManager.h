// CMLRelationshipManager (coclass MLRelationshipManager): the manager of
// the model key relationships (the rows of CKB_RELMANAGER with its TOOLID),
// from data model versions (origin manager: the library's model version
// manager) to ML entries (destination manager: the ML entry manager). It
// reads its rows once, at first use, and answers every lookup from memory.
//
// The same object is the model key mapper (IMLMapper): it resolves a key
// through the production database's current data model version to the name
// that version's entries give it, and that name to a table, feature class
// or field index. The names of the current version are kept in a cache from
// key text (exact, case-sensitive) to name, rebuilt whenever the current
// version compares unequal to the one the cache was built from. A
// relationship whose entry is missing is passed over; the others still map.
#pragma once

#include <map>

#include "drav/cdb/CDBRelManagerImpl.h"
#include "drav/mapping/creators.h"
#include "drav/mapping/MLRelationship.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace drav::mapping {

class CMLRelationshipManager final
    : public cdb::CCDBRelManagerImpl<CMLRelationshipManager, IMLRelationshipManager, CLSID_MLRelationshipManager,
                                     CMLRelationship, IMLMapper, ICDBUpgrade> {
  using Base = cdb::CCDBRelManagerImpl<CMLRelationshipManager, IMLRelationshipManager, CLSID_MLRelationshipManager,
                                       CMLRelationship, IMLMapper, ICDBUpgrade>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_MLRelationshipManager;

  CMLRelationshipManager() { set_identity(u"MLRelationshipManager", true); }

  HRESULT InitializeManagers(ICKBModelVersionManager* versions, IMLEntryManager* entries,
                             IProductEnvironment* environment);
  HRESULT LoadTable() { return LoadRelationships(); }

  // IComponent: the environment initialises the manager with its managers.
  HRESULT Initialize(IProductEnvironment*) override { return E_NOTIMPL; }

  ONDREL_DECLARE_IMLRelationshipManager

  ONDREL_DECLARE_IMLMapper

  ONDREL_DECLARE_ICDBUpgrade

  HRESULT AddAuditFields(IWorkspace* workspace);
  // S_OK with the name, S_FALSE and null for a key the current version
  // does not map.
  HRESULT LookupName(IUID* key, BSTR* name);
  // S_OK: the cache fits the current version; S_FALSE: there is none.
  HRESULT RebuildNameCache();

  // Inspection, for tests.
  const std::map<std::u16string, std::u16string>& name_cache() const noexcept { return names_; }
  ICKBModelVersion* cached_model_version() const noexcept { return cached_version_.get(); }

 private:
  ~CMLRelationshipManager() override = default;
  HRESULT Collect(const Index& index, ICDBObject* key_object, IMLRelationshipCollection** out);
  HRESULT CurrentModelVersion(ComPtr<ICKBModelVersion>& out);
  HRESULT FillNameCache(ICKBModelVersion* current);
  HRESULT ProductionDatabase(ComPtr<IProductEnvironment>& out);
  template <typename Out>
  HRESULT OpenInProductionDatabase(IUID* key, Out** out);
  template <typename Out>
  HRESULT OpenMapped(IUID* key, BSTR owner, IWorkspace* workspace, bool as_feature_class, Out** out);
  static HRESULT mapper_fail(std::string_view text) { return fail(E_POINTER, text, IMLMapper::iid); }
  static HRESULT own_fail(std::string_view text) { return fail(E_POINTER, text, IMLRelationshipManager::iid); }

  ComPtr<ICKBModelVersionManager> versions_;
  ComPtr<IMLEntryManager> entries_;
  ComPtr<ICKBModelVersion> cached_version_;
  std::map<std::u16string, std::u16string> names_;
};

}  // namespace drav::mapping
