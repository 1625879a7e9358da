// An enumerator over a list of items, for a method that returns one:
//
//   ComPtr<IEnumThing> e = make_list_enum<IEnumThing>(std::move(things));
#pragma once

#include <utility>
#include <vector>

#include "orvane/com/item_list.h"
#include "orvane/com/object.h"
#include "orvane/com/ptr.h"

namespace orvane::com {

// An enumerator of the IEnumDatasetName kind (Next hands out one item,
// Reset starts again) over a list of items, for a method that returns one.
template <typename IEnum, typename Item>
class __attribute__((visibility("hidden"))) ListEnum final : public ComObject<ListEnum<IEnum, Item>, IEnum> {
 public:
  explicit ListEnum(std::vector<Item> items) : list_(std::move(items)) {}
  HRESULT Next(typename ItemList<Item>::Out* item) override { return list_.next(item); }
  HRESULT Reset() override {
    list_.reset();
    return S_OK;
  }

 private:
  ItemList<Item> list_;
};

// A new enumerator over `items`; null when memory runs out.
template <typename IEnum, typename Item>
ComPtr<IEnum> make_list_enum(std::vector<Item> items) {
  ComPtr<ListEnum<IEnum, Item>> e = make_object<ListEnum<IEnum, Item>>(std::move(items));
  return ComPtr<IEnum>(e.get());
}

}  // namespace orvane::com
