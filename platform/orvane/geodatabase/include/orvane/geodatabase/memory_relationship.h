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

#include "orvane/geodatabase/interfaces.h"

#define ORVANE_DECLARED_halvexRelCardinality
enum halvexRelCardinality : int {
  halvexRelCardinalityOneToOne = 1,
  halvexRelCardinalityOneToMany = 2,
  halvexRelCardinalityManyToMany = 3,
};

#define ORVANE_DECLARED_IRelationshipClass
struct IRelationshipClass : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("7A3C1E52-0F4B-5D86-9E21-4B8D6C3A7F10");
  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT get_OriginClass(ITable** origin) = 0;
  virtual HRESULT get_DestinationClass(ITable** destination) = 0;
  virtual HRESULT get_OriginPrimaryKey(BSTR* field) = 0;
  virtual HRESULT get_OriginForeignKey(BSTR* field) = 0;
  virtual HRESULT get_ForwardPathLabel(BSTR* label) = 0;
  virtual HRESULT get_BackwardPathLabel(BSTR* label) = 0;
  virtual HRESULT get_Cardinality(halvexRelCardinality* cardinality) = 0;
  // The rows related to `row` (a row of the origin or the destination
  // table); a row whose key is null has none.
  virtual HRESULT GetObjectsRelatedToObject(IRow* row, ICursor** related) = 0;

 protected:
  ~IRelationshipClass() = default;
};

#define ORVANE_DECLARED_IMemoryRelationshipClassFactory
struct IMemoryRelationshipClassFactory : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("2E6B9D41-8C37-5A12-B0F4-6D1E3C9A8B27");
  // E_POINTER for a missing table, E_INVALIDARG for a missing name, key or
  // label, a key field its table lacks or a cardinality outside 1-3.
  virtual HRESULT Open(BSTR name, ITable* origin, BSTR origin_primary_key, ITable* destination, BSTR origin_foreign_key,
                       BSTR forward_label, BSTR backward_label, halvexRelCardinality cardinality,
                       IRelationshipClass** relationship) = 0;

 protected:
  ~IMemoryRelationshipClassFactory() = default;
};

inline constexpr CLSID CLSID_MemoryRelationshipClassFactory = make_guid("2FC5C57B-EB92-4A61-BBC5-434E388BF3B9");
inline constexpr IID IID_IRelationshipClass = IRelationshipClass::iid;
inline constexpr IID IID_IMemoryRelationshipClassFactory = IMemoryRelationshipClassFactory::iid;

namespace orvane::geodatabase {
HRESULT create_memory_relationship_class_factory(IUnknown* outer, REFIID riid, void** ppv);
}  // namespace orvane::geodatabase
