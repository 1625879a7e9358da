// CCDBObjectCollectionImpl: the ordered list of stored objects that managers
// hand to clients. It reads and writes no table; its elements are the
// manager's cached objects, so changes to them show through it. The same
// object may occur more than once; no element is null.
//
// A concrete collection names its typed interface and its typed admin
// interface and gets a typed Item and typed Add from CCDBTypedCollection:
//
//   class CThingCollection final
//       : public CCDBTypedCollection<CThingCollection, IThingCollection, CLSID_ThingCollection,
//                                    IThing, IThingCollectionAdmin> {
//    public:
//     static constexpr std::u16string_view kProgID = VIPROGID_ThingCollection;
//     static constexpr std::string_view kItemMissing = "Output IThing is NULL";
//   };
#pragma once

#include <vector>

#include <orvane/com/item_list.h>

#include "drav/cdb/admin.h"
#include "drav/cdb/support.h"

namespace drav::cdb {

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
class CCDBObjectCollectionImpl
    : public orvane::com::ComObject<T, I, ICDBObjectCollectionAdmin, ISupportErrorInfo, Extra...> {
  static_assert(std::is_base_of_v<ICDBObjectCollection, I>,
                "a collection's interface derives from ICDBObjectCollection");

 public:
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == ICDBObjectCollection::iid ? S_OK : S_FALSE;
  }

  // Removes the first element whose GFID text equals the object's (exact,
  // case-sensitive); S_OK also when none does.
  virtual HRESULT Remove(ICDBObject* object) {
    if (!object) return fail(E_POINTER, "Input ICDBObject is NULL");
    std::u16string key;
    if (HRESULT hr = object_key(object, key); FAILED(hr)) return hr;
    auto& items = items_.items();
    for (auto it = items.begin(); it != items.end(); ++it) {
      std::u16string other;
      if (HRESULT hr = object_key(it->get(), other); FAILED(hr)) return hr;
      if (other.empty()) continue;
      if (other == key) {
        items.erase(it);
        return S_OK;
      }
    }
    return S_OK;
  }

  // ICDBObjectCollection
  HRESULT get_Count(LONG* count) override {
    if (!count) return fail(E_POINTER, "Output long is NULL");
    return items_.count(count);
  }

  // ICDBObjectCollectionAdmin
  HRESULT GetItem(LONG index, ICDBObject** out) override {
    if (!out) return fail(E_POINTER, "Output ICDBObject is NULL");
    *out = nullptr;
    if (!items_.in_range(index)) return fail(E_INVALIDARG, "Input index out of bounds");
    return items_.items()[static_cast<std::size_t>(index)].copy_to(out);
  }
  HRESULT Add(ICDBObject* object) override {
    if (!object) return fail(E_POINTER, "Input ICDBObject is NULL");
    return items_.add(ComPtr<ICDBObject>(object));
  }
  // The other collection's count is read once, so appending a collection to
  // itself doubles it and ends.
  HRESULT Append(ICDBObjectCollection* other) override {
    if (!other) return fail(E_POINTER, "Input ICDBObjectCollection is NULL");
    LONG count = -1;
    if (FAILED(other->get_Count(&count))) count = -1;
    if (count < 1) return S_OK;
    for (LONG i = 0; i < count; ++i) {
      ComPtr<ICDBObjectCollectionAdmin> admin;
      if (FAILED(other->QueryInterface(ICDBObjectCollectionAdmin::iid, admin.put_void())) || !admin) return E_POINTER;
      ComPtr<ICDBObject> item;
      if (HRESULT hr = admin->GetItem(i, item.put()); FAILED(hr)) return hr;
      if (HRESULT hr = Add(item.get()); FAILED(hr)) return hr;
    }
    return S_OK;
  }

  // For the library: the elements without a round trip through COM.
  const std::vector<ComPtr<ICDBObject>>& items() const noexcept { return items_.items(); }

 protected:
  CCDBObjectCollectionImpl() = default;
  ~CCDBObjectCollectionImpl() override = default;

  // Error information with this class's ProgID as source.
  static HRESULT fail(HRESULT hr, std::string_view text, REFIID iid = ICDBObjectCollection::iid) {
    return report(hr, text, T::kProgID, iid);
  }

 private:
  orvane::com::ItemList<ComPtr<ICDBObject>> items_;
};

// A collection with a typed Item (on I) and a typed Add (on Admin), both
// forwarding to the untyped ones. Item hands out null (and S_OK) for an
// element that does not answer the typed interface.
template <typename T, typename I, const CLSID& Clsid, typename Element, typename Admin>
class CCDBTypedCollection : public CCDBObjectCollectionImpl<T, I, Clsid, Admin> {
  using Base = CCDBObjectCollectionImpl<T, I, Clsid, Admin>;

 public:
  HRESULT Item(LONG index, Element** out) override {
    if (!out) return report(E_POINTER, T::kItemMissing, T::kProgID, I::iid);
    *out = nullptr;
    ComPtr<ICDBObject> item;
    if (HRESULT hr = Base::GetItem(index, item.put()); FAILED(hr)) return hr;
    item->QueryInterface(Element::iid, reinterpret_cast<void**>(out));
    return S_OK;
  }
  HRESULT Add(Element* element) override { return Base::Add(element); }
  using Base::Add;

 protected:
  ~CCDBTypedCollection() override = default;
};

}  // namespace drav::cdb
