// What a manager of counted records (files, spatial references, stored
// databases) keeps around its commits, so that the references a commit put
// onto a row's count (reference_count.h) are written exactly once:
//
//   - a record that a commit wrote and that is no longer pending afterwards
//     takes what was written as its row's count; one still pending (the
//     commit failed, or refused that record) keeps its references for the
//     next commit;
//   - while a snapshot is taken (an enclosing edit operation that may still
//     be undone, ICDBManagerSnapshot), what the commits wrote is kept, and
//     restoring the snapshot makes it unwritten again;
//   - Cancel drops the references of the records it takes back.
#pragma once

#include <optional>
#include <vector>

#include "drav/cdb/ManagerCore.h"
#include "drav/cdb/reference_count.h"

namespace drav::cdb {

class WrittenCounts {
 public:
  // The count of a record of the manager (null for an object of another kind).
  using CountOf = ReferenceCount* (*)(ICDBObject* record);

  explicit WrittenCounts(CountOf count_of) : count_of_(count_of) {}

  // Runs `commit` (the manager's core commit) and settles the counts of the
  // records it may have written.
  template <typename Commit>
  HRESULT commit(ManagerCore& core, Commit&& commit) {
    std::vector<std::pair<std::u16string, ComPtr<ICDBObject>>> writing;
    for (const std::u16string& key : core.changed_keys())
      if (ICDBObject* object = core.find_cached(key)) writing.emplace_back(key, ComPtr<ICDBObject>(object));
    for (const auto& node : core.created()) writing.emplace_back(node.first, ComPtr<ICDBObject>(node.second.get()));
    const HRESULT hr = commit();
    for (auto& [key, object] : writing) {
      if (core.is_pending(key)) continue;
      ReferenceCount* count = count_of_(object.get());
      if (!count) continue;
      std::optional<ReferenceCount::Written> done = count->written();
      if (done && journal_) journal_->push_back({std::move(object), *done});
    }
    return hr;
  }

  void take_snapshot() { journal_.emplace(); }
  // After the manager's own restore (which rebinds the undone rows).
  void restore_snapshot() {
    if (!journal_) return;
    for (auto it = journal_->rbegin(); it != journal_->rend(); ++it)
      if (ReferenceCount* count = count_of_(it->record.get())) count->restore(it->written);
    journal_.reset();
  }
  void drop_snapshot() { journal_.reset(); }

  // Runs the manager's core Cancel; the records it takes back drop their
  // references not yet written.
  template <typename Cancel>
  HRESULT cancel(ManagerCore& core, Cancel&& cancel) {
    std::vector<ComPtr<ICDBObject>> changed;
    for (const std::u16string& key : core.changed_keys())
      if (ICDBObject* object = core.find_cached(key)) changed.emplace_back(object);
    const HRESULT hr = cancel();
    if (SUCCEEDED(hr))
      for (ComPtr<ICDBObject>& object : changed)
        if (ReferenceCount* count = count_of_(object.get())) count->discard();
    return hr;
  }

 private:
  struct Entry {
    ComPtr<ICDBObject> record;
    ReferenceCount::Written written;
  };
  CountOf count_of_;
  std::optional<std::vector<Entry>> journal_;
};

}  // namespace drav::cdb
