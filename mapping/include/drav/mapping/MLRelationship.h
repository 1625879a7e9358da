// CMLRelationship (coclass MLRelationship): a model key relationship, the
// row of CKB_RELMANAGER that says an ML entry (the destination) belongs to
// a data model version of the product library (the origin); its TOOLID is
// the CLSID of MLRelationshipManager. CKBModelVersionID and MLEntryID are
// the origin and destination of the link under their own names.
#pragma once

#include "drav/cdb/CDBObjectCollectionImpl.h"
#include "drav/cdb/CDBRelationshipImpl.h"
#include <drav/mapping/idl/mapping.h>

namespace drav::mapping {

using cdb::Bstr;
using cdb::ComPtr;
using cdb::Variant;

class CMLRelationship final : public cdb::CCDBRelationshipImpl<CMLRelationship, IMLRelationship, CLSID_MLRelationship> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_MLRelationship;

  ONDREL_DECLARE_IMLRelationship

 private:
  ~CMLRelationship() override = default;
};

inline HRESULT CMLRelationship::get_CKBModelVersionID(IUID** out) { return get_OriginID(out); }

inline HRESULT CMLRelationship::put_CKBModelVersionID(IUID* id) { return put_OriginID(id); }

inline HRESULT CMLRelationship::get_MLEntryID(IUID** out) { return get_DestID(out); }

inline HRESULT CMLRelationship::put_MLEntryID(IUID* id) { return put_DestID(id); }

class CMLRelationshipCollection final
    : public cdb::CCDBTypedCollection<CMLRelationshipCollection, IMLRelationshipCollection,
                                      CLSID_MLRelationshipCollection, IMLRelationship, IMLRelationshipCollectionAdmin> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_MLRelationshipCollection;
  static constexpr std::string_view kItemMissing = "Output IMLRelationship is NULL";

 private:
  ~CMLRelationshipCollection() override = default;
};

}  // namespace drav::mapping
