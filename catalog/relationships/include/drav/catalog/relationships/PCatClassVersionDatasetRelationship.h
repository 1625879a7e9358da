// Class-version dataset links: CPCatClassVersionDatasetRelationship
// (coclass PCatClassVersionDatasetRelationship), a row of CKB_RELMANAGER from
// a class version of the catalog (its origin) to a dataset of the library
// (its destination), or to no dataset: the nil GUID text; its collection;
// and its manager, which only the catalog environment makes.
//
// A link caches the class version and the dataset it last resolved, was
// given or read from XML. Its XML form (IXMLSerialize) names the two
// objects only, "CLASSVERSIONID" and "CKBDATASETID": the cached ones, or
// the link's own ends where nothing is cached (a link loaded and written
// out at once keeps its ends in XML). Reading it back resolves the texts
// into the caches and, for a link that has no ends yet (one made by
// CLSID), sets OriginID and DestID from them too, so that the link read
// from XML names what it was written with.
#pragma once

#include <drav/cdb/CDBObjectCollectionImpl.h>
#include <drav/cdb/CDBRelationshipImpl.h>
#include <orvane/xml/interfaces.h>

#include "drav/catalog/relationships/PCatLinkManagerImpl.h"
#include <drav/catalog/idl/relationships.h>

namespace drav::catalog {

// The destination of a link without a dataset.
inline constexpr std::u16string_view kNoDataset = u"{00000000-0000-0000-0000-000000000000}";
// The type namespace of the link's XML form: the platform's namespace.
inline constexpr std::u16string_view kPlatformXmlNamespace = u"http://www.halvex.com/schemas/orvane";

class CPCatClassVersionDatasetRelationship final
    : public drav::cdb::CCDBRelationshipImpl<CPCatClassVersionDatasetRelationship, IPCatClassVersionDatasetRelationship,
                                             CLSID_PCatClassVersionDatasetRelationship, IXMLSerialize> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatClassVersionDatasetRelationship;

  ONDREL_DECLARE_IPCatClassVersionDatasetRelationship

  // IXMLSerialize
  HRESULT Serialize(IXMLSerializeData* data) override;
  HRESULT Deserialize(IXMLSerializeData* data) override;

  // The IDs of the cached class version and dataset (VT_NULL for none).
  HRESULT GetRelatedIDs(VARIANT* class_version, VARIANT* dataset);
  // Resolves ID texts into the caches (an empty text, and the nil GUID
  // text as dataset, empty the cache without a look-up).
  HRESULT SetRelatedIDs(const Bstr& class_version, const Bstr& dataset);

 private:
  ~CPCatClassVersionDatasetRelationship() override = default;
  HRESULT ResolveManagers();
  HRESULT Catalog(ComPtr<IPCatClassVersionManager>& versions);
  HRESULT Library(ComPtr<ICKBDatasetManager>& datasets);

  ComPtr<IPCatClassVersion> class_version_;
  ComPtr<IPCatClassVersionManager> versions_;
  ComPtr<ICKBDataset> dataset_;
  ComPtr<ICKBDatasetManager> datasets_;
  std::u16string namespace_{kPlatformXmlNamespace};
};

class CPCatClassVersionDatasetRelationshipCollection final
    : public drav::cdb::CCDBTypedCollection<
          CPCatClassVersionDatasetRelationshipCollection, IPCatClassVersionDatasetRelationshipCollection,
          CLSID_PCatClassVersionDatasetRelationshipCollection, IPCatClassVersionDatasetRelationship,
          IPCatClassVersionDatasetRelationshipCollectionAdmin> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatClassVersionDatasetRelationshipCollection;
  static constexpr std::string_view kItemMissing = "Output IPCatClassVersionDatasetRelationship is NULL";

 private:
  ~CPCatClassVersionDatasetRelationshipCollection() override = default;
};

class CPCatClassVersionDatasetRelationshipManager final
    : public CPCatLinkManagerImpl<
          CPCatClassVersionDatasetRelationshipManager, IPCatClassVersionDatasetRelationshipManager,
          CLSID_PCatClassVersionDatasetRelationshipManager, CPCatClassVersionDatasetRelationship> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatClassVersionDatasetRelationshipManager;
  static constexpr unsigned kUpgradeText = 177;
  static constexpr bool kAddsAuditFields = true;

  CPCatClassVersionDatasetRelationshipManager() { set_identity(u"PCatClassVersionDatasetRelationshipManager", true); }

  HRESULT Initialize(IProductEnvironment* environment) override;

  ONDREL_DECLARE_IPCatClassVersionDatasetRelationshipManager

  // A detached dataset whose ID is the nil GUID: "no dataset".
  virtual HRESULT CreateNullDataset(ICKBDataset** out);

 private:
  ~CPCatClassVersionDatasetRelationshipManager() override = default;
  HRESULT DatasetOrNone(ICKBDataset* dataset, ComPtr<ICKBDataset>& out);
};

}  // namespace drav::catalog
