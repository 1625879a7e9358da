// Model-version class-version links: CPCatRelationship (coclass
// PCatRelationship), a row of CKB_RELMANAGER from a data model version of
// the library (its origin, CKBModelVersionID) to a class version of the
// catalog (its destination, PCatClassVersionID); its collection; and its
// manager CPCatRelationshipManager, which the catalog environment makes in
// place and initialises with the library's model version manager and the
// catalog's class version manager (IPCatRelationshipManagerInit). A link
// holds the two IDs only and never fetches the objects.
#pragma once

#include <drav/cdb/CDBObjectCollectionImpl.h>
#include <drav/cdb/CDBRelationshipImpl.h>

#include "drav/catalog/admin.h"
#include "drav/catalog/relationships/PCatLinkManagerImpl.h"
#include <drav/catalog/idl/relationships.h>

namespace drav::catalog {

class CPCatRelationship final
    : public drav::cdb::CCDBRelationshipImpl<CPCatRelationship, IPCatRelationship, CLSID_PCatRelationship> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatRelationship;

  ONDREL_DECLARE_IPCatRelationship

 private:
  ~CPCatRelationship() override = default;
};

inline HRESULT CPCatRelationship::get_CKBModelVersionID(IUID** out) { return get_OriginID(out); }
inline HRESULT CPCatRelationship::put_CKBModelVersionID(IUID* id) { return put_OriginID(id); }
inline HRESULT CPCatRelationship::get_PCatClassVersionID(IUID** out) { return get_DestID(out); }
inline HRESULT CPCatRelationship::put_PCatClassVersionID(IUID* id) { return put_DestID(id); }

class CPCatRelationshipCollection final
    : public drav::cdb::CCDBTypedCollection<CPCatRelationshipCollection, IPCatRelationshipCollection,
                                            CLSID_PCatRelationshipCollection, IPCatRelationship,
                                            IPCatRelationshipCollectionAdmin> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatRelationshipCollection;
  static constexpr std::string_view kItemMissing = "Output IPCatRelationship is NULL";

 private:
  ~CPCatRelationshipCollection() override = default;
};

class CPCatRelationshipManager final
    : public CPCatLinkManagerImpl<CPCatRelationshipManager, IPCatRelationshipManager, CLSID_PCatRelationshipManager,
                                  CPCatRelationship, IPCatRelationshipManagerInit> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatRelationshipManager;
  static constexpr unsigned kUpgradeText = 157;
  static constexpr bool kAddsAuditFields = true;

  CPCatRelationshipManager() { set_identity(u"PCatRelationshipManager", true); }

  // Binds the manager: origin the model versions, destination the class
  // versions, owner the manager itself. IComponent::Initialize stays
  // E_NOTIMPL: this is the only way in.
  virtual HRESULT InitializeManagers(IUnknown* origin, IUnknown* destination, IProductEnvironment* environment);

  // IPCatRelationshipManagerInit
  HRESULT InitializeRelationships(ICKBModelVersionManager* model_versions, IPCatClassVersionManager* class_versions,
                                  IProductEnvironment* environment) override {
    return InitializeManagers(model_versions, class_versions, environment);
  }

  ONDREL_DECLARE_IPCatRelationshipManager

 private:
  ~CPCatRelationshipManager() override = default;
};

}  // namespace drav::catalog
