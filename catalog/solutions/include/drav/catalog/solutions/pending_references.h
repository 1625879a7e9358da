// The reference counts that solutions and series hold on library objects
// (a solution's AOI spatial reference, a series' template file) change with
// the Store that writes the row naming them: an entry notes each change with
// its manager, which applies the changes of every entry its commit wrote and
// forgets them all on Cancel. A count therefore never moves for a row that
// is never written, and a cancelled change leaves the library's count as it
// was. After an environment's abort of a Store of several managers, the
// library's managers keep the applied counts in memory and their restore
// writes them again, as this manager's restore writes its rows again: the
// applied changes are not noted a second time.
#pragma once

#include <string>
#include <vector>

#include <drav/cdb/ManagerCore.h>

#include <Ondrel/library.h>
#include <drav/catalog/idl/solutions.h>

namespace drav::catalog {

class PendingReferences {
 public:
  HRESULT note(ICDBObject* owner, IUnknown* target, LONG delta);
  // Applies, target by target, the net change of every owner that is no
  // longer pending in `core` (its row was written, or it went with the
  // commit), then stores the library managers whose objects changed. What
  // cannot be applied stays noted and is tried again by the next commit.
  HRESULT apply(IProductEnvironment* environment, const drav::cdb::ManagerCore& core);
  void clear() { changes_.clear(); }
  bool empty() const { return changes_.empty(); }

 private:
  struct Change {
    std::u16string owner;
    drav::cdb::ComPtr<IUnknown> target;
    LONG delta = 0;
  };
  std::vector<Change> changes_;
};

// Notes a change with the manager of an entry (nothing for a null target).
HRESULT note_reference(ICDBManager* manager, ICDBObject* owner, IUnknown* target, LONG delta);

}  // namespace drav::catalog
