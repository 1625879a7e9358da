// The classes of the table layer that have a class object, with their
// creators. The tool-version records, the registry and the collections are
// made in place by their managers and environments.
#include <span>

#include <orvane/com/factory.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

#include "drav/cdb/CDBRelationship.h"

namespace drav::classes {

std::span<const orvane::com::ClassEntry> cdb() {
  static constexpr orvane::com::ClassEntry kClasses[] = {
      {CLSID_CDBRelationship, orvane::com::creator<drav::cdb::CCDBRelationship>},
  };
  return kClasses;
}

}  // namespace drav::classes
