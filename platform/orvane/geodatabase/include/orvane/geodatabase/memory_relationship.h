// In-memory relationship classes: a relationship between two tables of a
// workspace by a key, built for one piece of work and never stored. The
// origin table's primary key names the rows of the destination table whose
// foreign key (a field of the destination) holds the same value; the
// related objects of a row are found by a query with that value bound.
//
//   factory  MemoryRelationshipClassFactory (CLSID below): Open makes one
//            from the two tables, the keys, the path labels and the
//            cardinality; no table is changed.
//   class    IRelationshipClass: what it was made from, and the rows
//            related to a row of either end (GetObjectsRelatedToObject:
//            an origin row gives its destination rows, a destination row
//            its origin row), as a cursor.
#pragma once

#include "orvane/geodatabase/interfaces/forward.h"

#define ORVANE_DECLARED_halvexRelCardinality
enum halvexRelCardinality : int {
  halvexRelCardinalityOneToOne = 1,
  halvexRelCardinalityOneToMany = 2,
  halvexRelCardinalityManyToMany = 3,
};

// The interfaces of this header, generated from platform/orvane/geodatabase/idl/memory_relationship.idl.
#include "orvane/geodatabase/idl/memory_relationship.h"
#include "orvane/geodatabase/idl/coclasses.h"

namespace orvane::geodatabase {
HRESULT create_memory_relationship_class_factory(IUnknown* outer, REFIID riid, void** ppv);
}  // namespace orvane::geodatabase
