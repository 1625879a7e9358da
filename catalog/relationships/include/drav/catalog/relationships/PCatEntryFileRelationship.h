// Entry-file links: CPCatEntryFileRelationship (coclass
// PCatEntryFileRelationship), a row of CKB_RELMANAGER from a catalog entry
// of any level (its origin) to a library file (its destination); its
// collection; and its manager CPCatEntryFileRelationshipManager, which the
// catalog environment makes and initialises with its product environment
// (clients may also create all three by CLSID).
//
// A link holds one reference on its file. The count changes go with the
// Store that writes the links: the manager keeps them with its pending
// links (creation +1, deletion -1, a new file -1 on the old and +1 on the
// new), applies them to the files and stores the library's file manager
// right after its own commit, and drops them with a Cancel. A file's count
// thus never counts a link that was never stored.
#pragma once

#include <map>

#include <drav/cdb/CDBObjectCollectionImpl.h>
#include <drav/cdb/CDBRelationshipImpl.h>

#include "drav/catalog/relationships/PCatLinkManagerImpl.h"
#include <drav/catalog/idl/relationships.h>

namespace drav::catalog {

class CPCatEntryFileRelationship final
    : public drav::cdb::CCDBRelationshipImpl<CPCatEntryFileRelationship, IPCatEntryFileRelationship,
                                             CLSID_PCatEntryFileRelationship> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatEntryFileRelationship;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IPCatEntryFileRelationship::iid ? S_OK : S_FALSE;
  }

  ONDREL_DECLARE_IPCatEntryFileRelationship

 private:
  ~CPCatEntryFileRelationship() override = default;
  HRESULT ResolveEnvironments();
  HRESULT ledger(ComPtr<IPCatFileReferenceLedger>& out);

  ComPtr<IPCatEntry> entry_;
  ComPtr<IPCatEnvironment> catalog_;
  ComPtr<ICKBFile> file_;
  ComPtr<ICKBFileManager> files_;
};

class CPCatEntryFileRelationshipCollection final
    : public drav::cdb::CCDBTypedCollection<CPCatEntryFileRelationshipCollection, IPCatEntryFileRelationshipCollection,
                                            CLSID_PCatEntryFileRelationshipCollection, IPCatEntryFileRelationship,
                                            IPCatEntryFileRelationshipCollectionAdmin> {
  using Base =
      drav::cdb::CCDBTypedCollection<CPCatEntryFileRelationshipCollection, IPCatEntryFileRelationshipCollection,
                                     CLSID_PCatEntryFileRelationshipCollection, IPCatEntryFileRelationship,
                                     IPCatEntryFileRelationshipCollectionAdmin>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatEntryFileRelationshipCollection;
  static constexpr std::string_view kItemMissing = "The input pointer is NULL";

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IPCatEntryFileRelationshipCollection::iid ? S_OK : S_FALSE;
  }
  HRESULT Add(IPCatEntryFileRelationship* link) override {
    if (!link) return fail(E_INVALIDARG, "The input relationship is NULL", IPCatEntryFileRelationshipCollection::iid);
    return Base::Add(link);
  }
  using Base::Add;

 private:
  ~CPCatEntryFileRelationshipCollection() override = default;
};

class CPCatEntryFileRelationshipManager final
    : public CPCatLinkManagerImpl<CPCatEntryFileRelationshipManager, IPCatEntryFileRelationshipManager,
                                  CLSID_PCatEntryFileRelationshipManager, CPCatEntryFileRelationship,
                                  IPCatFileReferenceLedger> {
  using Base = CPCatLinkManagerImpl<CPCatEntryFileRelationshipManager, IPCatEntryFileRelationshipManager,
                                    CLSID_PCatEntryFileRelationshipManager, CPCatEntryFileRelationship,
                                    IPCatFileReferenceLedger>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatEntryFileRelationshipManager;
  static constexpr unsigned kUpgradeText = 185;
  static constexpr bool kAddsAuditFields = false;

  CPCatEntryFileRelationshipManager() { set_identity(u"PCatEntryFileRelationshipManager", true); }

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IPCatEntryFileRelationshipManager::iid ? S_OK : S_FALSE;
  }

  HRESULT Initialize(IProductEnvironment* environment) override;
  // The links first, then the file counts they carry (kept pending when
  // the links could not be written).
  HRESULT Commit() override;
  HRESULT Cancel() override;

  ONDREL_DECLARE_IPCatEntryFileRelationshipManager

  // IPCatFileReferenceLedger
  HRESULT NoteFileReference(ICKBFile* file, LONG change) override;

  // The pending count change of a file (for tests).
  LONG PendingReferenceChange(ICKBFile* file) const;

 private:
  ~CPCatEntryFileRelationshipManager() override = default;
  HRESULT ApplyReferenceChanges();

  struct Change {
    ComPtr<ICKBFile> file;
    LONG count = 0;
  };
  std::map<std::u16string, Change> references_;  // by the file's key
  ComPtr<ICKBFileManager> files_;
  // The file manager when an undone commit of the links left its counts
  // pending: stored by the next commit.
  drav::cdb::OwedStores owed_stores_;
};

}  // namespace drav::catalog
