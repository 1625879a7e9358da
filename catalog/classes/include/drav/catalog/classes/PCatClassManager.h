// CPCatClassCollection and CPCatClassManager: the lists of catalog classes
// handed to clients, and the manager of PCAT_PRODUCTCLASS. The manager reads
// its whole table on first use and answers from its cache.
//
// Deleting a class is one unit of work with the Store that commits it:
// DeleteClass checks and marks the class (its name is free at once), and
// only once the commit has removed its row do its series (when asked for),
// its class versions and its four datasets go, the environment forget its
// per-class managers, and its files' reference counts go down. A Cancel or
// a failed commit leaves the class whole.
//
// Two classes never share datasets: a new class whose name base (see
// class_tables.h) another class has, in any letter case, is refused, also
// when that class is stored but not read yet or its deletion not stored,
// and again inside the commit that writes it, under the lock every commit
// of the table takes, so that two writers cannot both store one name.
#pragma once

#include <string>
#include <vector>

#include <Ondrel/framework.h>

#include <drav/catalog/PCatEntryCollectionImpl.h>
#include <drav/catalog/PCatManagerImpl.h>

#include "drav/catalog/classes/PCatClass.h"

struct IPCatClassCollectionAdmin : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("6A0E3B57-9C41-4D28-8F6E-2B7D5C1A9E04");
  virtual HRESULT Add(IPCatClass* item) = 0;

 protected:
  ~IPCatClassCollectionAdmin() = default;
};

namespace drav::catalog {

class CPCatClassCollection final
    : public CPCatEntryCollectionImpl<CPCatClassCollection, IPCatClassCollection, CLSID_PCatClassCollection, IPCatClass,
                                      IPCatClassCollectionAdmin> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatClassCollection;

 private:
  ~CPCatClassCollection() override = default;
};

class CPCatClassManager final : public CPCatManagerImpl<CPCatClassManager, IPCatClassManager, CLSID_PCatClassManager,
                                                        IPCatClassManagerInit, IPCatClassDatasets> {
  using Base = CPCatManagerImpl<CPCatClassManager, IPCatClassManager, CLSID_PCatClassManager, IPCatClassManagerInit,
                                IPCatClassDatasets>;

 public:
  using Entry = CPCatClass;
  static constexpr std::u16string_view kProgID = VIPROGID_PCatClassManager;
  static constexpr unsigned kUpgradeText = 163;

  CPCatClassManager();

  std::u16string TableName() const { return u"PCAT_PRODUCTCLASS"; }
  HRESULT LookupById(IUID* id, IPCatEntry** out);
  HRESULT LookupByName(BSTR name, IPCatEntry* parent, IPCatEntry** out);
  HRESULT UpgradeSteps(IWorkspace* workspace, ICDBToolVersion* recorded);

  // The upgrade's steps (also reached by UpgradeSteps).
  HRESULT UpgradeAuditFields(IWorkspace* workspace);
  HRESULT AddDefaultVersionFields(IWorkspace* workspace);
  HRESULT AddTemplateFields(IWorkspace* workspace);
  // An integer field with the domain "Code_CKB_Bool" (0 "False", -1 "True").
  static HRESULT CreateBooleanField(IWorkspace* workspace, BSTR name, IField** field);

  // Drops the class's datasets that exist (the commit that deletes the
  // class calls it once the class's row is gone).
  HRESULT DropClassTables(IPCatClass* item);

  // A class of a name under a parent, whatever its visibility.
  HRESULT GetEntryByName(BSTR name, IPCatEntry* parent, IPCatEntry** out);

  // ------------------------------------------------------------ IPCatClassManagerInit
  HRESULT InitializeUnderSolutionManager(IPCatSolutionManager* solutions, IProductEnvironment* environment) override;

  ONDREL_DECLARE_IPCatClassManager

  // ------------------------------------------------------------ IPCatClassDatasets
  HRESULT FindClassDatasets(IWorkspace* workspace, BSTR suffix, VARIANT_BOOL feature_classes,
                            IBSTRArray** names) override;

  // ------------------------------------------------------------ IComponent, ICDBManagerAdmin
  HRESULT Cancel() override;
  HRESULT Commit() override;
  // ICDBManagerSnapshot: deletions finished by commits that the enclosing
  // operation then undid are finished again by the next commit.
  HRESULT TakeSnapshot() override;
  HRESULT RestoreSnapshot() override;
  HRESULT DropSnapshot() override;

  // For tests: the deletions waiting for the next commit.
  std::size_t pending_deletions() const noexcept { return deletions_.size(); }

 private:
  ~CPCatClassManager() override = default;

  struct Deletion {
    ComPtr<IPCatClass> item;
    std::u16string key;  // GFID key
    Bstr name;           // the name base
    VARIANT_BOOL descendants = VARIANT_FALSE;
    ComPtr<ITrackCancel> tracker;
    // Its class versions, read while the class still resolves (once its
    // row is gone no listing finds them).
    std::vector<ComPtr<IPCatClassVersion>> versions;
  };

  HRESULT load(IRowBuffer* row, ComPtr<IPCatEntry>& out);
  // Refuses a new class whose name base another class has.
  HRESULT check_name_base(BSTR name, IPCatSolution* parent);
  // Inside the commit, under the lock of the class table: refuses the new
  // classes whose name or name base a stored class of another writer has.
  HRESULT check_new_classes();
  // What a deletion does once its row is gone; the first failure is kept.
  HRESULT finish_deletion(Deletion& deletion);
  HRESULT store_file_references(std::vector<ComPtr<IPCatClassAdmin>>& classes);

  std::vector<Deletion> deletions_;
  std::vector<Deletion> journal_;  // finished while a snapshot is taken
  bool journaling_ = false;
};

}  // namespace drav::catalog
