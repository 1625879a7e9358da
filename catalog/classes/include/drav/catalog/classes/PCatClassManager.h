// CPCatClassCollection and CPCatClassManager: the lists of catalog classes
// handed to clients, and the manager of PCAT_PRODUCTCLASS. The manager reads
// its whole table on first use and answers from its cache.
//
// Deleting a class is one unit of work with the Store that commits it:
// DeleteClass checks the class, marks its series (when asked for, with
// everything below them) deleted in their managers, and marks the class
// (its name is free at once). The commit that writes its row's deletion
// marks its class versions with their entry types and masking rules
// deleted, in the same transaction; the managers below write what is
// marked in theirs, with the counts and extraction queries it releases. The four datasets go last, once every manager
// below the class has written, and the environment forgets the class's
// per-class managers only once the transaction is saved. Inside the
// catalog environment's Store the environment drives those last two steps
// (IPCatClassDeletions), since the managers below are stored after this
// one; a commit of this manager alone stores those managers itself. A
// Cancel, a failed commit or an undone Store leaves the class whole. A drop
// that fails (another process has a dataset open) takes nothing else back:
// the next Store tries it again.
//
// A class created but not stored has its datasets only once the Store
// that writes it has made them, yet the series, products, instances and
// areas of interest below it may be made before that Store: their
// managers make them on provisional datasets of the same schema in a
// scratch geodatabase of this process's own (ProvisionalTable, a folder in
// the user's temporary folder per class), and write them to the library's
// datasets, which the class's commit made, when that Store reaches them.
// The scratch goes once the class is no longer waiting for its Store.
//
// Two classes never share datasets: a new class whose name base (see
// class_tables.h) another class has, in any letter case, is refused, also
// when that class is stored but not read yet or its deletion not stored,
// and again inside the commit that writes it, under the lock every commit
// of the table takes, so that two writers cannot both store one name.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <Ondrel/framework.h>

#include "drav/catalog/PCatEntryCollectionImpl.h"
#include "drav/catalog/PCatManagerImpl.h"
#include "drav/catalog/classes/PCatClass.h"
#include <drav/catalog/idl/classes.h>

namespace drav::catalog {

class CPCatClassCollection final
    : public CPCatEntryCollectionImpl<CPCatClassCollection, IPCatClassCollection, CLSID_PCatClassCollection, IPCatClass,
                                      IPCatClassCollectionAdmin> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatClassCollection;

 private:
  ~CPCatClassCollection() override = default;
};

class CPCatClassManager final
    : public CPCatManagerImpl<CPCatClassManager, IPCatClassManager, CLSID_PCatClassManager, IPCatClassManagerInit,
                              IPCatClassDatasets, IPCatClassDeletions> {
  using Base = CPCatManagerImpl<CPCatClassManager, IPCatClassManager, CLSID_PCatClassManager, IPCatClassManagerInit,
                                IPCatClassDatasets, IPCatClassDeletions>;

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
  HRESULT ProvisionalTable(BSTR name, ITable** table) override;

  // ------------------------------------------------------------ IPCatClassDeletions
  HRESULT BeginStore() override;
  HRESULT DropDeletedDatasets() override;
  HRESULT EndStore(VARIANT_BOOL saved) override;

  // ------------------------------------------------------------ IComponent, ICDBManagerAdmin
  HRESULT Cancel() override;
  HRESULT Commit() override;
  // ICDBManagerSnapshot: deletions written by commits that the enclosing
  // operation then undid are pending again, for the next commit.
  HRESULT TakeSnapshot() override;
  HRESULT RestoreSnapshot() override;
  HRESULT DropSnapshot() override;

  // For tests: the deletions waiting for the next commit, and the name
  // bases whose datasets a drop could not take yet.
  std::size_t pending_deletions() const noexcept { return deletions_.size() + written_.size(); }
  std::size_t undropped() const noexcept { return undropped_.size(); }

 private:
  ~CPCatClassManager() override;

  struct Deletion {
    ComPtr<IPCatClass> item;
    std::u16string key;  // GFID key
    Bstr name;           // the name base
    // Its class versions, read while the class still resolves (once its
    // row is gone no listing finds them).
    std::vector<ComPtr<IPCatClassVersion>> versions;
  };

  HRESULT load(IRowBuffer* row, ComPtr<IPCatEntry>& out);
  // Refuses a new class whose name base another class has.
  HRESULT check_name_base(BSTR name, IPCatSolution* parent);
  // The rows, the deletions below the deleted classes and the files'
  // counts; the deletions written move to written_.
  HRESULT commit_rows(std::vector<ComPtr<IPCatClassAdmin>>& touched);
  // Marks deleted what goes with a class's row: its class versions with
  // their entry types and masking rules.
  HRESULT delete_below(Deletion& deletion);
  // Stores the managers delete_below marked entries in (a commit of this
  // manager alone).
  HRESULT store_below(const Deletion& deletion);
  // Drops the datasets of the written deletions and of undropped_; a
  // failing drop is noted in undropped_ and fails nothing.
  void drop_datasets();
  // The environment forgets the written deletions' per-class managers.
  void forget_written();
  // Inside the commit, under the lock of the class table: refuses the new
  // classes whose name or name base a stored class of another writer has.
  HRESULT check_new_classes();
  HRESULT store_file_references(std::vector<ComPtr<IPCatClassAdmin>>& classes);
  // Removes the provisional datasets of the classes that are not waiting
  // for their Store any more.
  void drop_provisional();

  // The scratch geodatabase of a class created but not stored yet, by its
  // GFID key.
  struct Provisional {
    std::filesystem::path folder;
    ComPtr<IWorkspace> workspace;
  };
  std::map<std::u16string, Provisional> provisional_;
  std::vector<Deletion> deletions_;  // marked, their rows not written yet
  std::vector<Deletion> written_;    // rows written, datasets not dropped or not saved yet
  std::vector<Bstr> undropped_;      // name bases whose datasets are left to drop
  bool environment_store_ = false;   // BeginStore .. EndStore
  // While a snapshot is taken: the deletions written since, and undropped_
  // as it was.
  std::vector<Deletion> journal_;
  std::vector<Bstr> journal_undropped_;
  bool journaling_ = false;
};

}  // namespace drav::catalog
