// The catalog's internal interfaces: what entries, collections, managers and
// the catalog environment call on one another inside the components library.
// Not in the type library; declared like the platform's interfaces.
//
//   IPCatManagerAdmin        every catalog manager (its entries resolve
//                            their parents and claim their names through it)
//   IPCatEnvironmentAdmin    the catalog environment (managers of children,
//                            the entry events)
//   IPCatEntryCollectionAdmin and the four typed admins of the entry
//                            collections (filled by managers and entries)
//   IPCatEntryEventArgsAdmin the event record's setter
#pragma once

#include <Ondrel/catalog.h>

struct IPCatManagerAdmin : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("72C51C7E-20D4-4B2A-8888-05EFDAC2837A");
  // The catalog class the manager serves (a null text for none).
  virtual HRESULT GetClassName(BSTR* name) = 0;
  // The manager of the level above: S_FALSE and null for none.
  virtual HRESULT GetParentManager(IPCatManager** parent) = 0;
  // An entry of the level above by its ID: S_FALSE and null when none.
  virtual HRESULT GetEntry(IUID* id, IPCatEntry** entry) = 0;
  // Tests a name key and claims it when it is free (VARIANT_FALSE).
  virtual HRESULT NameExists(BSTR key, VARIANT_BOOL* exists) = 0;

 protected:
  ~IPCatManagerAdmin() = default;
};

// The name index of a catalog manager beyond NameExists: NameStored tells
// whether a stored row that the cache does not hold already has the name
// under a parent (given as its GFID key, "" for none), without regard to
// case, so that creation checks a name against rows never read; BindName
// records which entry holds a key it claimed, once the entry is complete.
struct IPCatNameIndex : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("16065045-5A15-405E-B666-15076BD9976F");
  virtual HRESULT NameStored(BSTR name, BSTR parent_key, VARIANT_BOOL* stored) = 0;
  virtual HRESULT BindName(BSTR key, ICDBObject* owner) = 0;

 protected:
  ~IPCatNameIndex() = default;
};

struct IPCatEnvironmentAdmin : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("4F6B1F0D-5120-4FCB-A1B2-48EC196C1CB6");
  // The manager of the entry's children (S_OK and null for the lowest level).
  virtual HRESULT GetManagerOfEntry(IPCatEntry* entry, IPCatManager** manager) = 0;
  virtual HRESULT FireEntryAdded(IPCatEntry* entry) = 0;
  virtual HRESULT FireEntryChanged(IPCatEntry* entry) = 0;
  virtual HRESULT FireEntryDeleted(IPCatEntry* entry) = 0;

 protected:
  ~IPCatEnvironmentAdmin() = default;
};

struct IPCatEntryCollectionAdmin : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("05ABF98D-D284-415C-B3AD-E16B5FE9ED1A");
  virtual HRESULT AddEntry(IPCatEntry* entry) = 0;
  virtual HRESULT AppendEntries(IPCatEntryCollection* other) = 0;

 protected:
  ~IPCatEntryCollectionAdmin() = default;
};

#define DRAV_CATALOG_TYPED_COLLECTION_ADMIN(Name, Item, Iid) \
  struct Name : IUnknown {                                   \
    using base_type = IUnknown;                              \
    DRAV_INTERFACE_IID(Iid);                                 \
    virtual HRESULT Add(Item* item) = 0;                     \
                                                             \
   protected:                                                \
    ~Name() = default;                                       \
  }

DRAV_CATALOG_TYPED_COLLECTION_ADMIN(IPCatSolutionCollectionAdmin, IPCatSolution, "EF8C06C6-3B79-45BE-8483-46179B3E66DC");
DRAV_CATALOG_TYPED_COLLECTION_ADMIN(IPCatSeriesCollectionAdmin, IPCatSeries, "58A03686-3962-4EAC-BFB0-4D966D10FB5C");
DRAV_CATALOG_TYPED_COLLECTION_ADMIN(IPCatProductCollectionAdmin, IPCatProduct, "D46647C8-9771-435F-A481-0A2A775B6957");
DRAV_CATALOG_TYPED_COLLECTION_ADMIN(IPCatInstanceCollectionAdmin, IPCatInstance, "CAF7820D-F3A2-4AEC-B60C-DDBE2305CF0F");
#undef DRAV_CATALOG_TYPED_COLLECTION_ADMIN

struct IPCatEntryEventArgsAdmin : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("812A0A76-6C52-498D-AC64-A0E4E37F1841");
  virtual HRESULT putref_Entry(IPCatEntry* entry) = 0;

 protected:
  ~IPCatEntryEventArgsAdmin() = default;
};
