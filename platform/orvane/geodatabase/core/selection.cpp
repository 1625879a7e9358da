// Selection sets: sorted sets of object IDs of one table, their searches
// (through the table's backend) and set operations.
#include <algorithm>
#include <iterator>

#include "objects.h"
#include "orvane/geodatabase/errors.h"

namespace orvane::geodatabase::detail {

// Keeps the selected object IDs in a vector that is in ascending order and free of duplicates from
// construction on. Adding, removing and combining all depend on that order, for their binary
// searches and for the standard set algorithms. The rows themselves are reached through the shared
// SelectionSource, which runs searches and supplies the table. Combining builds a new set on the
// same source, and an enumerator walks the IDs with a position of its own.
void check_selection_kind(halvexSelectionType type, halvexSelectionOption option) {
  if (type < halvexSelectionTypeIDSet || type > halvexSelectionTypeHybrid)
    fail(E_INVALIDARG, "Unknown selection type " + std::to_string(type));
  if (option < halvexSelectionOptionNormal || option > halvexSelectionOptionEmpty)
    fail(E_INVALIDARG, "Unknown selection option " + std::to_string(option));
}

SelectionSetObj::SelectionSetObj(std::shared_ptr<SelectionSource> source, std::vector<LONG> ids)
    : source_(std::move(source)), ids_(std::move(ids)) {
  // Sorting comes first because std::unique drops only neighbouring duplicates: {5, 2, 5} becomes
  // {2, 5, 5}, then {2, 5}.
  std::sort(ids_.begin(), ids_.end());
  ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
}

HRESULT SelectionSetObj::get_Count(LONG* count) {
  return guarded(ISelectionSet::iid, [&] {
    out_check(count);
    *count = static_cast<LONG>(ids_.size());
    return S_OK;
  });
}

HRESULT SelectionSetObj::IDs(IEnumIDs** ids) {
  return guarded(ISelectionSet::iid, [&] {
    out_null(ids);
    auto e = com::make_object<EnumIDsObj>(ids_);
    return e->QueryInterface(IEnumIDs::iid, reinterpret_cast<void**>(ids));
  });
}

HRESULT SelectionSetObj::Add(LONG OID) { return AddList(1, &OID); }

HRESULT SelectionSetObj::AddList(LONG count, LONG* OIDs) {
  return guarded(ISelectionSet::iid, [&] {
    if (count < 0) fail(E_INVALIDARG, "A negative count");
    // A null list is accepted when the count is zero; the call then does nothing.
    if (count > 0 && !OIDs) fail(E_POINTER, "Input object IDs are NULL");
    for (LONG i = 0; i < count; ++i) {
      // Finds the first ID that is not smaller, which is also where a new one belongs. With {2,
      // 5}, adding 3 inserts it before 5, and adding 5 changes nothing.
      auto at = std::lower_bound(ids_.begin(), ids_.end(), OIDs[i]);
      if (at == ids_.end() || *at != OIDs[i]) ids_.insert(at, OIDs[i]);
    }
    return S_OK;
  });
}

HRESULT SelectionSetObj::RemoveList(LONG count, LONG* OIDs) {
  return guarded(ISelectionSet::iid, [&] {
    if (count < 0) fail(E_INVALIDARG, "A negative count");
    if (count > 0 && !OIDs) fail(E_POINTER, "Input object IDs are NULL");
    for (LONG i = 0; i < count; ++i) {
      auto at = std::lower_bound(ids_.begin(), ids_.end(), OIDs[i]);
      // The end test has to come first, since `at` may not be dereferenced there. IDs that are not
      // in the set are skipped without an error.
      if (at != ids_.end() && *at == OIDs[i]) ids_.erase(at);
    }
    return S_OK;
  });
}

HRESULT SelectionSetObj::Search(IQueryFilter* filter, VARIANT_BOOL recycling, ICursor** cursor) {
  return guarded(ISelectionSet::iid, [&] {
    out_null(cursor);
    *cursor = source_->search_ids(filter, recycling != VARIANT_FALSE, ids_).detach();
    return S_OK;
  });
}

HRESULT SelectionSetObj::Combine(ISelectionSet* other, halvexSetOperation operation, ISelectionSet** result) {
  return guarded(ISelectionSet::iid, [&] {
    out_null(result);
    // The cast gives null for a null argument as well as for another implementation's set, so both
    // end in E_INVALIDARG. The concrete class is needed to reach its sorted IDs.
    auto* o = dynamic_cast<SelectionSetObj*>(other);
    if (!o) fail(E_INVALIDARG, "The other selection set is no selection set of this library");
    // Object IDs identify rows only within one table, so equal numbers from two tables must not be
    // matched.
    if (!source_->same_table(*o->source_)) fail(E_INVALIDARG, "The selection sets belong to different tables");
    std::vector<LONG> out;
    const auto& a = ids_;
    const auto& b = o->ids_;
    // For {1, 2, 3} combined with {2, 4}, union gives {1, 2, 3, 4}, intersection {2}, difference
    // {1, 3} and symmetric difference {1, 3, 4}. Only the difference depends on which set the
    // method is called on.
    switch (operation) {
      case halvexSetOperationUnion:
        std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
        break;
      case halvexSetOperationIntersect:
        std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
        break;
      case halvexSetOperationDifference:
        std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
        break;
      case halvexSetOperationSymDifference:
        std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
        break;
      default: fail(E_INVALIDARG, "Unknown set operation " + std::to_string(operation));
    }
    auto set = com::make_object<SelectionSetObj>(source_, std::move(out));
    // QueryInterface takes the caller's reference, so the new set outlives the local pointer.
    return set->QueryInterface(ISelectionSet::iid, reinterpret_cast<void**>(result));
  });
}

HRESULT SelectionSetObj::get_Target(ITable** table) {
  return guarded(ISelectionSet::iid, [&] {
    out_null(table);
    *table = source_->table().detach();
    return S_OK;
  });
}

// At the end it writes -1 and returns S_FALSE without moving on, so further calls answer the same
// until Reset.
HRESULT EnumIDsObj::Next(LONG* OID) {
  if (!OID) return E_POINTER;
  if (next_ >= ids_.size()) {
    *OID = -1;
    return S_FALSE;
  }
  *OID = ids_[next_++];
  return S_OK;
}

HRESULT EnumIDsObj::Reset() {
  next_ = 0;
  return S_OK;
}

}  // namespace orvane::geodatabase::detail
