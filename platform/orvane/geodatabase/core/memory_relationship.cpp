// In-memory relationship classes (see orvane/geodatabase/memory_relationship.h).
#include "orvane/geodatabase/memory_relationship.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/cursors.h"

#include <string>

#include "objects.h"

namespace orvane::geodatabase {
namespace {

using com::Bstr;
using com::ComObject;
using com::ComPtr;

constexpr std::string_view kSource = "MemoryRelationshipClass";

// A missing field is no failure: the result is S_OK with index -1, so callers test both the
// HRESULT and the sign. The early returns leave index untouched, which is why callers start it at
// -1.
HRESULT field_index(ITable* table, BSTR name, LONG& index) {
  ComPtr<IFields> fields;
  if (HRESULT hr = table->get_Fields(fields.put()); FAILED(hr)) return hr;
  if (!fields) return E_POINTER;
  return fields->FindField(name, &index);
}

// A where clause of one key equal to a value; the filter's parser binds
// the literal, so a value never reaches SQL as text of its own.
HRESULT key_clause(BSTR field, const VARIANT& value, std::u16string& clause) {
  // The field name goes in as it is, followed by the literal. Field PID with the VT_I4 value 42
  // gives PID = 42; field CODE with the text a'b gives CODE = 'a''b'.
  clause = std::u16string(com::bstr_view(field)) + u" = ";
  com::Variant number;
  // The listed number types are written bare. Whatever else converts to text, such as a date,
  // takes the quoted way below; a value that does not convert ends the call with the conversion's
  // HRESULT.
  switch (value.vt) {
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_INT:
    case VT_UINT:
      if (HRESULT hr = VariantChangeType(number.put(), &value, 0, VT_BSTR); FAILED(hr)) return hr;
      clause += com::bstr_view(number->bstrVal);
      return S_OK;
    default: break;
  }
  com::Variant text;
  if (HRESULT hr = VariantChangeType(text.put(), &value, 0, VT_BSTR); FAILED(hr)) return hr;
  clause += u'\'';
  for (char16_t c : com::bstr_view(text->bstrVal)) {
    // A quote inside the value is doubled; a single one would end the literal early and turn the
    // rest of the value into clause text.
    if (c == u'\'') clause += u'\'';
    clause += c;
  }
  clause += u'\'';
  return S_OK;
}

// Holds references to both tables and copies of the names, all filled in by the factory's Open
// before the object is handed out. No related pairs are stored: GetObjectsRelatedToObject turns
// the row's key into a where clause and searches the other table each time. The cardinality is
// only reported and does not limit what a search finds.
class MemoryRelationshipClass final : public ComObject<MemoryRelationshipClass, IRelationshipClass> {
 public:
  Bstr name, origin_key, foreign_key, forward, backward;
  ComPtr<ITable> origin, destination;
  halvexRelCardinality cardinality = halvexRelCardinalityOneToMany;

  HRESULT get_Name(BSTR* out) override { return name.copy_to(out); }
  HRESULT get_OriginClass(ITable** out) override { return origin.copy_to(out); }
  HRESULT get_DestinationClass(ITable** out) override { return destination.copy_to(out); }
  HRESULT get_OriginPrimaryKey(BSTR* out) override { return origin_key.copy_to(out); }
  HRESULT get_OriginForeignKey(BSTR* out) override { return foreign_key.copy_to(out); }
  HRESULT get_ForwardPathLabel(BSTR* out) override { return forward.copy_to(out); }
  HRESULT get_BackwardPathLabel(BSTR* out) override { return backward.copy_to(out); }
  HRESULT get_Cardinality(halvexRelCardinality* out) override {
    if (!out) return E_POINTER;
    *out = cardinality;
    return S_OK;
  }

  // An origin row (it has the primary key) finds the destination rows of
  // its key; any other row finds the origin rows its foreign key names.
  HRESULT GetObjectsRelatedToObject(IRow* row, ICursor** related) override {
    if (!row || !related) return E_POINTER;
    *related = nullptr;
    ComPtr<IFields> fields;
    if (HRESULT hr = row->get_Fields(fields.put()); FAILED(hr)) return hr;
    if (!fields) return E_POINTER;
    ComPtr<ITable> own;
    if (HRESULT hr = row->get_Table(own.put()); FAILED(hr)) return hr;
    // False only for a row whose table is the destination and not also the origin. When a table is
    // related to itself, its rows are followed from the primary key to the foreign key; a row of
    // neither table is treated as an origin row too. Tables are compared by their ITable pointers.
    const bool from_origin = own.get() == origin.get() || own.get() != destination.get();
    LONG index = -1;
    // The key is looked up by name in the row's own field list on each call, so its position there
    // need not match the one in the table.
    if (HRESULT hr = fields->FindField(from_origin ? origin_key.get() : foreign_key.get(), &index); FAILED(hr))
      return hr;
    if (index < 0)
      return com::report_error(E_INVALIDARG, "The row has no key field of the relationship", kSource,
                               IRelationshipClass::iid);
    com::Variant value;
    if (HRESULT hr = row->get_Value(index, value.put()); FAILED(hr)) return hr;
    std::u16string clause;
    // A null key still runs a search, with a condition no row meets, so the caller gets an empty
    // cursor instead of a null pointer. Otherwise the value is compared with the key at the other
    // end: an origin row with key 7 gives a clause on the foreign key, a destination row one on
    // the primary key.
    if (value->vt == VT_NULL || value->vt == VT_EMPTY) {
      clause = u"1 = 0";  // a null key relates nothing
    } else if (HRESULT hr = key_clause(from_origin ? foreign_key.get() : origin_key.get(), *value.get(), clause);
               FAILED(hr)) {
      return hr;
    }
    ComPtr<IQueryFilter> filter;
    if (HRESULT hr = create_geodatabase_object(CLSID_QueryFilter, IQueryFilter::iid, filter.put_void()); FAILED(hr))
      return hr;
    if (HRESULT hr = filter->put_WhereClause(Bstr(clause).get()); FAILED(hr)) return hr;
    // The search runs on the table at the other end, and its HRESULT is passed on. On the earlier
    // failures after the pointer check, the caller's pointer stays null.
    return (from_origin ? destination : origin)->Search(filter.get(), VARIANT_FALSE, related);
  }

 private:
  ~MemoryRelationshipClass() override = default;
};

class MemoryRelationshipClassFactory final
    : public ComObject<MemoryRelationshipClassFactory, IMemoryRelationshipClassFactory> {
 public:
  HRESULT Open(BSTR name, ITable* origin, BSTR origin_primary_key, ITable* destination, BSTR origin_foreign_key,
               BSTR forward_label, BSTR backward_label, halvexRelCardinality cardinality,
               IRelationshipClass** relationship) override {
    if (!relationship) return E_POINTER;
    *relationship = nullptr;
    if (!origin || !destination)
      return com::report_error(E_POINTER, "The origin or destination table is null", kSource,
                               IMemoryRelationshipClassFactory::iid);
    // Null strings are refused here, labels included, although an empty label passes. The
    // cardinality test accepts the values from one-to-one to many-to-many.
    if (!name || !origin_primary_key || !origin_foreign_key || !forward_label || !backward_label ||
        cardinality < halvexRelCardinalityOneToOne || cardinality > halvexRelCardinalityManyToMany)
      return com::report_error(E_INVALIDARG, "A name, key, label or the cardinality is missing or invalid", kSource,
                               IMemoryRelationshipClassFactory::iid);
    // The positions serve only to refuse a missing key field now instead of at the first search.
    // They are not kept, because GetObjectsRelatedToObject finds the key by name again.
    LONG primary = -1, foreign = -1;
    if (HRESULT hr = field_index(origin, origin_primary_key, primary); FAILED(hr)) return hr;
    if (HRESULT hr = field_index(destination, origin_foreign_key, foreign); FAILED(hr)) return hr;
    if (primary < 0 || foreign < 0)
      return com::report_error(E_INVALIDARG, "A key field of the relationship is not in its table", kSource,
                               IMemoryRelationshipClassFactory::iid);
    ComPtr<MemoryRelationshipClass> made = com::make_object<MemoryRelationshipClass>();
    if (!made) return E_OUTOFMEMORY;
    // The strings belong to the caller, so the object takes copies of its own. The ComPtr owns the
    // object until detach passes that one reference to the caller.
    made->name = Bstr(com::bstr_view(name));
    made->origin = origin;
    made->destination = destination;
    made->origin_key = Bstr(com::bstr_view(origin_primary_key));
    made->foreign_key = Bstr(com::bstr_view(origin_foreign_key));
    made->forward = Bstr(com::bstr_view(forward_label));
    made->backward = Bstr(com::bstr_view(backward_label));
    made->cardinality = cardinality;
    *relationship = made.detach();
    return S_OK;
  }

 private:
  // Private, so nobody can delete the object directly or put it on the stack; it ends with its
  // last reference.
  ~MemoryRelationshipClassFactory() override = default;
};

}  // namespace

// The result is set to null before any other check, so a refused call leaves no stale pointer
// behind. The factory cannot be part of an outer object, and COM has its own error code for that.
HRESULT create_memory_relationship_class_factory(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return com::create_object<MemoryRelationshipClassFactory>(riid, ppv);
}

}  // namespace orvane::geodatabase
