// The two concrete collections of the table layer: tool-version records
// (filled by the registry) and links.
#pragma once

#include "drav/cdb/CDBObjectCollectionImpl.h"

namespace drav::cdb {

// Behaviour comes from CCDBTypedCollection; this class supplies the interfaces, the CLSID and two
// texts.
class CCDBToolVersionCollection final
    : public CCDBTypedCollection<CCDBToolVersionCollection, ICDBToolVersionCollection,
                                 CLSID_CDBToolVersionCollection, ICDBToolVersion, ICDBToolVersionCollectionAdmin> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CDBToolVersionCollection;
  // Names the item interface, the fourth template argument above, so the two change together.
  static constexpr std::string_view kItemMissing = "Output ICDBToolVersion is NULL";

 private:
  // Private, so outside code can neither declare a collection as a local variable nor delete it
  // directly.
  ~CCDBToolVersionCollection() override = default;
};

// Differs from the tool-version collection only in its template arguments and texts.
class CCDBRelationshipCollection final
    : public CCDBTypedCollection<CCDBRelationshipCollection, ICDBRelationshipCollection,
                                 CLSID_CDBRelationshipCollection, ICDBRelationship, ICDBRelationshipCollectionAdmin> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CDBRelationshipCollection;
  static constexpr std::string_view kItemMissing = "Output ICDBRelationship is NULL";

 private:
  ~CCDBRelationshipCollection() override = default;
};

}  // namespace drav::cdb
