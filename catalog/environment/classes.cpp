// The catalog's classes that have a class object: the group "catalog" of
// the components library.
#include <orvane/com/factory.h>
#include <orvane/geodatabase/interfaces/rows.h>

#include "drav/catalog/environment/PCatEnvironment.h"
#include "drav/catalog/permissions/PCatPermission.h"
#include "drav/catalog/relationships/PCatClassVersionDatasetRelationship.h"
#include "drav/catalog/relationships/PCatEntryFileRelationship.h"
#include "drav/catalog/permissions/PCatPermissionManager.h"

namespace drav::classes {

// Publishes a fixed table that pairs class identifiers with creator functions, one template
// instance per implementation class. Building the table creates no objects; an object comes into
// being only when a caller picks a row and runs its creator. A class added here needs both halves
// of its row to name the same class, since a CLSID paired with another class's creator would still
// compile.
std::span<const orvane::com::ClassEntry> catalog() {
  // Static because the returned span only points at the rows: an automatic array would be gone on
  // return.
  static constexpr orvane::com::ClassEntry kClasses[] = {
      {CLSID_PCatEnvironment, orvane::com::creator<drav::catalog::CPCatEnvironment>},
      {CLSID_PCatPermission, orvane::com::creator<drav::catalog::CPCatPermission>},
      {CLSID_PCatPermissionCollection, orvane::com::creator<drav::catalog::CPCatPermissionCollection>},
      {CLSID_PCatPermissionManager, orvane::com::creator<drav::catalog::CPCatPermissionManager>},
      {CLSID_PCatClassVersionDatasetRelationship,
       orvane::com::creator<drav::catalog::CPCatClassVersionDatasetRelationship>},
      {CLSID_PCatClassVersionDatasetRelationshipCollection,
       orvane::com::creator<drav::catalog::CPCatClassVersionDatasetRelationshipCollection>},
      {CLSID_PCatEntryFileRelationship, orvane::com::creator<drav::catalog::CPCatEntryFileRelationship>},
      {CLSID_PCatEntryFileRelationshipCollection,
       orvane::com::creator<drav::catalog::CPCatEntryFileRelationshipCollection>},
      {CLSID_PCatEntryFileRelationshipManager, orvane::com::creator<drav::catalog::CPCatEntryFileRelationshipManager>},
  };
  return kClasses;
}

}  // namespace drav::classes
