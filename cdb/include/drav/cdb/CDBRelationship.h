// CCDBRelationship (coclass CDBRelationship): the generic link between two
// stored objects, a plain instance of CCDBRelationshipImpl.
#pragma once

#include "drav/cdb/CDBRelationshipImpl.h"

namespace drav::cdb {

class CCDBRelationship final : public CCDBRelationshipImpl<CCDBRelationship, ICDBRelationship, CLSID_CDBRelationship> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CDBRelationship;

 private:
  ~CCDBRelationship() override = default;
};

}  // namespace drav::cdb
