// Custom objects: CPNCustomObject (coclass PNCustomObject), a row of
// PN_CUSTOMOBJECT that names, for one catalog class, the plug-ins that serve
// its instances (edit extension, implementer, instance populator,
// publisher) by their class identifiers; its collection; and its manager.
//
// Row: GFID and the audit columns, EditExtensionCLSID,
// InstanceCreatorCLSID, InstancePopulatorCLSID, PublisherCLSID (the
// plug-in's ID value: a CLSID in braces or a ProgID; null for none) and
// ClassPath (the class's catalog path).
//
// A stored identifier is outside input: a plug-in is made again only from
// a class registered in-process, and only when it answers its plug-in
// interface; anything else loads as no plug-in.
#pragma once

#include <drav/cdb/CDBManagerImpl.h>
#include <drav/cdb/CDBObjectCollectionImpl.h>
#include <drav/cdb/table_upgrade.h>

#include "drav/extraction/PNQueryImpl.h"
#include <drav/extraction/idl/admin.h>
#include <drav/extraction/idl/own_objects.h>

namespace drav::extraction {

inline constexpr std::u16string_view kCustomObjectTable = u"PN_CUSTOMOBJECT";

// A plug-in made from a stored identifier: in-process classes only, asked
// for `iid`; null for anything else.
HRESULT create_plugin(std::u16string_view identifier, REFIID iid, void** out);

class CPNCustomObject final
    : public drav::cdb::CCDBObjectImpl<CPNCustomObject, IPNCustomObject, CLSID_PNCustomObject, IPNCustomObjectState> {
  using Base = drav::cdb::CCDBObjectImpl<CPNCustomObject, IPNCustomObject, CLSID_PNCustomObject, IPNCustomObjectState>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PNCustomObject;

  // ------------------------------------------------------------ IPNCustomObjectState
  HRESULT get_State(CPNCustomObject** state) override {
    *state = this;
    return S_OK;
  }

  HRESULT InitCustomObject(IPNEditObject* edit, IPNImplementer* implementer, IPNInstancePopulator* populator,
                           IPNPublisher* publisher, IPCatClass* cls, IRowBuffer* row, IProductEnvironment* environment,
                           ICDBManager* manager);
  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override;
  HRESULT Sync(VARIANT_BOOL to_row) override;

  ONDREL_DECLARE_IPNCustomObject

  IPCatClass* catalog_class() const noexcept { return class_.get(); }

 private:
  ~CPNCustomObject() override = default;
  HRESULT ReadOwnFields(bool loading);
  HRESULT WriteOwnFields();
  LONG field_index(const char16_t* name);

  ComPtr<IPNEditObject> edit_;
  ComPtr<IPNImplementer> implementer_;
  ComPtr<IPNInstancePopulator> populator_;
  ComPtr<IPNPublisher> publisher_;
  ComPtr<IPCatClass> class_;
};

class CPNCustomObjectCollection final
    : public drav::cdb::CCDBTypedCollection<CPNCustomObjectCollection, IPNCustomObjectCollection,
                                            CLSID_PNCustomObjectCollection, IPNCustomObject,
                                            IPNCustomObjectCollectionAdmin> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PNCustomObjectCollection;
  static constexpr std::string_view kItemMissing = "Output IPNCustomObject is NULL";

 private:
  ~CPNCustomObjectCollection() override = default;
};

class CPNCustomObjectManager final : public drav::cdb::CCDBManagerImpl<CPNCustomObjectManager, IPNCustomObjectManager,
                                                                       CLSID_PNCustomObjectManager, ICDBUpgrade> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PNCustomObjectManager;

  CPNCustomObjectManager() { set_identity(u"PNCustomObjectManager", false); }

  HRESULT Initialize(IProductEnvironment* environment) override;

  ONDREL_DECLARE_IPNCustomObjectManager
  ONDREL_DECLARE_ICDBUpgrade

 private:
  ~CPNCustomObjectManager() override = default;
  HRESULT LoadAll();
  drav::cdb::OwnTable own_table() const {
    return {CLSID_PNCustomObjectManager, CurrentToolVersion(), kProgID, IPNCustomObjectManager::iid};
  }
  bool rows_read_ = false;
};

}  // namespace drav::extraction
