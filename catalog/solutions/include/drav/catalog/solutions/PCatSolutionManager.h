// CPCatSolutionManager (PCatSolutionManager): the manager of PCAT_SOLUTION,
// the solutions of the catalog. It reads the whole table when it first
// opens it, looks solutions up by ID and name and lists them for the
// current user, creates and deletes them (with their classes on request),
// applies the reference counts of their AOI spatial references with its
// Store, and compares and upgrades the table's schema.
#pragma once

#include <Ondrel/framework.h>

#include "drav/catalog/PCatManagerImpl.h"
#include "drav/catalog/solutions/PCatSolution.h"
#include "drav/catalog/solutions/pending_references.h"

namespace drav::catalog {

class CPCatSolutionManager final : public CPCatManagerImpl<CPCatSolutionManager, IPCatSolutionManager,
                                                           CLSID_PCatSolutionManager, IPCatPendingReferences> {
  using Base =
      CPCatManagerImpl<CPCatSolutionManager, IPCatSolutionManager, CLSID_PCatSolutionManager, IPCatPendingReferences>;

 public:
  using Entry = CPCatSolution;
  static constexpr std::u16string_view kProgID = VIPROGID_PCatSolutionManager;
  static constexpr unsigned kUpgradeText = 154;

  CPCatSolutionManager();

  std::u16string TableName() const { return u"PCAT_SOLUTION"; }
  HRESULT LookupById(IUID* id, IPCatEntry** out);
  HRESULT LookupByName(BSTR name, IPCatEntry* parent, IPCatEntry** out);
  HRESULT UpgradeSteps(IWorkspace* workspace, ICDBToolVersion* recorded);

  HRESULT Initialize(IProductEnvironment* environment) override;
  HRESULT Cancel() override;
  HRESULT Commit() override;

  ONDREL_DECLARE_IPCatSolutionManager

  HRESULT NoteReference(ICDBObject* owner, IUnknown* target, LONG delta) override {
    return references_.note(owner, target, delta);
  }

  static HRESULT UpgradeStandardFields(IWorkspace* workspace);
  static HRESULT UpgradeStorageFields(IWorkspace* workspace);

 private:
  ~CPCatSolutionManager() override = default;
  PendingReferences references_;
};

}  // namespace drav::catalog
