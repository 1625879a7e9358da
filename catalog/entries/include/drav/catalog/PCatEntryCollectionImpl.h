// CPCatEntryCollectionImpl: the lists of catalog entries that managers and
// entries hand to clients, on the table layer's object collection: items
// by index as stored objects (ICDBObjectCollectionAdmin), as catalog
// entries (IPCatEntryCollection::Entry) and as entries of one level (the
// level interface's Item). The items are the managers' own entry objects;
// the list is a snapshot of what was added.
//
//   class CPCatSeriesCollection final
//       : public CPCatEntryCollectionImpl<CPCatSeriesCollection, IPCatSeriesCollection,
//                                         CLSID_PCatSeriesCollection, IPCatSeries,
//                                         IPCatSeriesCollectionAdmin> { ... kProgID ... };
#pragma once

#include <drav/cdb/CDBObjectCollectionImpl.h>

#include "drav/catalog/admin.h"

namespace drav::catalog {

template <typename T, typename I, const CLSID& Clsid, typename Element, typename TypedAdmin>
class CPCatEntryCollectionImpl
    : public drav::cdb::CCDBObjectCollectionImpl<T, I, Clsid, IPCatEntryCollectionAdmin, TypedAdmin> {
  static_assert(std::is_base_of_v<IPCatEntryCollection, I>,
                "an entry collection's interface derives from IPCatEntryCollection");
  static_assert(std::is_base_of_v<IPCatEntry, Element>, "the items of an entry collection are catalog entries");
  using Base = drav::cdb::CCDBObjectCollectionImpl<T, I, Clsid, IPCatEntryCollectionAdmin, TypedAdmin>;

 public:
  // Null with S_OK for an item that is not a catalog entry.
  HRESULT Entry(LONG index, IPCatEntry** out) override {
    if (!out) return fail(E_POINTER, "Output IPCatEntry is NULL");
    *out = nullptr;
    orvane::com::ComPtr<ICDBObject> item;
    if (HRESULT hr = Base::GetItem(index, item.put()); FAILED(hr)) return hr;
    item->QueryInterface(IPCatEntry::iid, reinterpret_cast<void**>(out));
    return S_OK;
  }
  // Null with S_OK for an entry of another level.
  HRESULT Item(LONG index, Element** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    orvane::com::ComPtr<IPCatEntry> entry;
    if (HRESULT hr = Entry(index, entry.put()); FAILED(hr)) return hr;
    if (entry) entry->QueryInterface(Element::iid, reinterpret_cast<void**>(out));
    return S_OK;
  }

  HRESULT AddEntry(IPCatEntry* entry) override {
    if (!entry) return fail(E_POINTER, "Input IPCatEntry is NULL");
    return Base::Add(entry);
  }
  HRESULT AppendEntries(IPCatEntryCollection* other) override {
    if (!other) return fail(E_POINTER, "Input IPCatEntryCollection is NULL");
    return Base::Append(other);
  }
  // The typed admin's Add.
  HRESULT Add(Element* item) override { return AddEntry(item); }
  using Base::Add;

  virtual HRESULT RemoveEntry(IPCatEntry* entry) {
    if (!entry) return fail(E_POINTER, "Input IPCatEntry is NULL");
    return Base::Remove(entry);
  }

 protected:
  ~CPCatEntryCollectionImpl() override = default;
  static HRESULT fail(HRESULT hr, std::string_view text, REFIID iid = IPCatEntryCollection::iid) {
    return drav::cdb::report(hr, text, T::kProgID, iid);
  }
};

}  // namespace drav::catalog
