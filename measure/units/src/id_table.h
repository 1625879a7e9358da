// An ordered table from a 32-bit ID to a counted reference, ascending by ID
// with unique IDs: what the conversion, rounding-rule and rounder
// collections keep. Positions are zero-based in ID order.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include <orvane/com/ptr.h>

namespace drav::measure::detail {

template <typename I>
class IdTable {
 public:
  // False (and nothing changed) when the ID is present already.
  bool insert(LONG id, I* item) {
    auto at = lower(id);
    if (at != entries_.end() && at->first == id) return false;
    entries_.emplace(at, id, orvane::com::ComPtr<I>(item));
    return true;
  }

  // Null when absent.
  I* find(LONG id) const {
    auto at = std::lower_bound(entries_.begin(), entries_.end(), id,
                               [](const auto& e, LONG key) { return e.first < key; });
    return at != entries_.end() && at->first == id ? at->second.get() : nullptr;
  }

  LONG count() const { return static_cast<LONG>(entries_.size()); }
  bool valid(LONG index) const { return index >= 0 && index < count(); }
  // REQUIRES: valid(index).
  const std::pair<LONG, orvane::com::ComPtr<I>>& at(LONG index) const {
    return entries_[static_cast<size_t>(index)];
  }

 private:
  auto lower(LONG id) {
    return std::lower_bound(entries_.begin(), entries_.end(), id,
                            [](const auto& e, LONG key) { return e.first < key; });
  }
  std::vector<std::pair<LONG, orvane::com::ComPtr<I>>> entries_;
};

}  // namespace drav::measure::detail
