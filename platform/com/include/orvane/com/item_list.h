// The items of a collection or an enumerator with a reading position: the
// logic that every list class shares (Count, Item, Next, Reset, Add).
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "orvane/com/error_origin.h"
#include "orvane/com/object.h"
#include "orvane/com/ptr.h"

namespace orvane::com {

namespace detail {
template <typename Item>
struct ListItem {
  using out_type = Item;
  static HRESULT copy_out(const Item& item, Item* out) {
    *out = item;
    return S_OK;
  }
};
template <typename T>
struct ListItem<ComPtr<T>> {
  using out_type = T*;
  static HRESULT copy_out(const ComPtr<T>& item, T** out) { return item.copy_to(out); }
};
// Texts go out as copies that the caller frees.
template <>
struct ListItem<Bstr> {
  using out_type = BSTR;
  static HRESULT copy_out(const Bstr& item, BSTR* out) { return item.copy_to(out); }
};
}  // namespace detail

// The items of a collection or an enumerator, in order, with a reading
// position: the logic that every list class shares.
template <typename Item>
class ItemList {
 public:
  using Out = typename detail::ListItem<Item>::out_type;

  ItemList() = default;
  explicit ItemList(std::vector<Item> items) : items_(std::move(items)) {}

  // Next of a one-at-a-time enumerator: S_OK and the next item, or S_FALSE
  // and an empty one at the end.
  HRESULT next(Out* out) {
    if (!out) return E_POINTER;
    *out = Out{};
    if (next_ >= items_.size()) return S_FALSE;
    return detail::ListItem<Item>::copy_out(items_[next_++], out);
  }
  void reset() noexcept { next_ = 0; }

  HRESULT count(LONG* out) const {
    if (!out) return E_POINTER;
    *out = static_cast<LONG>(items_.size());
    return S_OK;
  }
  bool in_range(LONG index) const noexcept { return index >= 0 && static_cast<std::size_t>(index) < items_.size(); }
  // The item at `index`; an index out of range is E_INVALIDARG with the
  // error information of `origin`.
  HRESULT at(LONG index, Out* out, const ErrorOrigin& origin) const {
    if (!out) return E_POINTER;
    *out = Out{};
    if (!in_range(index)) return out_of_range(index, origin);
    return detail::ListItem<Item>::copy_out(items_[static_cast<std::size_t>(index)], out);
  }
  HRESULT out_of_range(LONG index, const ErrorOrigin& origin) const {
    return report_error(E_INVALIDARG,
                        "The index " + std::to_string(index) + " is out of range (the array holds " +
                            std::to_string(items_.size()) + " elements).",
                        origin.source, origin.iid);
  }
  HRESULT add(Item item) noexcept {
    try {
      items_.push_back(std::move(item));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  void clear() noexcept {
    items_.clear();
    next_ = 0;
  }

  std::vector<Item>& items() noexcept { return items_; }
  const std::vector<Item>& items() const noexcept { return items_; }

 private:
  std::vector<Item> items_;
  std::size_t next_ = 0;
};

}  // namespace orvane::com
