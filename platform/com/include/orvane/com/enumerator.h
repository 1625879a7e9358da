// Standard enumerators (IEnumXXX: Next, Skip, Reset, Clone) over a fixed list.
//
//   ComPtr<IEnumGUID> e = make_guid_enum({clsid1, clsid2});
//   auto e = make_enumerator<IEnumCATEGORYINFO, CATEGORYINFO>(std::move(items));
//
// The list is shared by an enumerator and its clones and never changes; each
// keeps its own position. Next(celt, out, fetched) gives S_OK when it
// fetched celt items and S_FALSE when fewer were left; `fetched` may be null
// only when celt is 1. Items are copied out with `EnumCopy<Item, Out>`, which
// adds a reference where the item holds one.
#pragma once

#include <memory>
#include <vector>

#include "orvane/com/object.h"

namespace orvane::com {

template <typename Item, typename Out>
struct EnumCopy {
  static void copy(const Item& in, Out& out) { out = in; }
};

template <typename T>
struct EnumCopy<ComPtr<T>, T*> {
  static void copy(const ComPtr<T>& in, T*& out) {
    out = in.get();
    if (out) out->AddRef();
  }
};

// Hidden, so every library that instantiates it keeps its own copy (and its
// own module count), as for any class of that library.
template <typename Interface, typename Item, typename Out = Item>
class [[gnu::visibility("hidden")]] Enumerator final
    : public ComObject<Enumerator<Interface, Item, Out>, Interface> {
 public:
  using Items = std::shared_ptr<const std::vector<Item>>;

  explicit Enumerator(Items items, std::size_t position = 0) : items_(std::move(items)), position_(position) {}

  HRESULT Next(ULONG celt, Out* rgelt, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    if (!rgelt || (celt > 1 && !fetched)) return E_POINTER;
    ULONG n = 0;
    while (n < celt && position_ < items_->size()) EnumCopy<Item, Out>::copy((*items_)[position_++], rgelt[n++]);
    if (fetched) *fetched = n;
    return n == celt ? S_OK : S_FALSE;
  }

  HRESULT Skip(ULONG celt) override {
    const std::size_t left = items_->size() - position_;
    if (celt > left) {
      position_ = items_->size();
      return S_FALSE;
    }
    position_ += celt;
    return S_OK;
  }

  HRESULT Reset() override {
    position_ = 0;
    return S_OK;
  }

  HRESULT Clone(Interface** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return create_object<Enumerator>(Interface::iid, reinterpret_cast<void**>(out), items_, position_);
  }

 protected:
  ~Enumerator() override = default;

 private:
  Items items_;
  std::size_t position_;
};

// A new enumerator over `items` (null only when out of memory).
template <typename Interface, typename Item, typename Out = Item>
ComPtr<Interface> make_enumerator(std::vector<Item> items) {
  std::shared_ptr<const std::vector<Item>> shared;
  try {
    shared = std::make_shared<const std::vector<Item>>(std::move(items));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  ComPtr<Interface> out;
  create_object<Enumerator<Interface, Item, Out>>(Interface::iid, out.put_void(), std::move(shared));
  return out;
}

// An IEnumGUID (IEnumCLSID, IEnumCATID) over a list of GUIDs.
ComPtr<IEnumGUID> make_guid_enum(std::vector<GUID> guids);

}  // namespace orvane::com
