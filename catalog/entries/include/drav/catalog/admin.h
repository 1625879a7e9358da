// The catalog's internal interfaces: what entries, collections, managers and
// the catalog environment call on one another inside the components library.
// Not in the type library; declared like the platform's interfaces.
//
//   IPCatManagerAdmin        every catalog manager (its entries resolve
//                            their parents and claim their names through it)
//   IPCatEnvironmentAdmin    the catalog environment (managers by level and
//                            class, the entry events, the working state)
//   IPCatEnvironmentStore    the catalog environment's store of everything
//   IPCat*Init               how the environment initialises its managers
//   IPCatEntryCollectionAdmin and the four typed admins of the entry
//                            collections (filled by managers and entries)
//   IPCatEntryEventArgsAdmin the event record's setter
//   IPCatDocumentRequests    a manager's map documents to make with its
//   IPCatDefaultDocument     next commit, and the entry that makes its own
#pragma once

#include <Ondrel/catalog.h>
#include <Ondrel/library.h>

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
// records which entry holds a key it claimed, once the entry is complete
// (S_FALSE: another entry holds it, and the owner is that entry's twin);
// ReleaseName frees a key the owner holds, or forgets it as a twin, when
// the owner moves to another parent.
struct IPCatNameIndex : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("16065045-5A15-405E-B666-15076BD9976F");
  virtual HRESULT NameStored(BSTR name, BSTR parent_key, VARIANT_BOOL* stored) = 0;
  virtual HRESULT BindName(BSTR key, ICDBObject* owner) = 0;
  virtual HRESULT ReleaseName(BSTR key, ICDBObject* owner) = 0;

 protected:
  ~IPCatNameIndex() = default;
};

// The default map documents (a class's or a series' template, a product's
// map document) are made by an operation that stores, never by a read: an
// entry asked for its document while it has none asks its manager for it
// (RequestDocument: S_OK, or S_FALSE and nothing asked where this
// connection cannot write the library), and the manager's next commit
// makes each one through the entry's MakeDefaultDocument before it writes
// the rows, so that the entry's row names the new file. Cancel forgets
// what was asked.
struct IPCatDocumentRequests : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("C079A71D-DCB5-4165-A43C-89BE93691780");
  virtual HRESULT RequestDocument(ICDBObject* entry) = 0;

 protected:
  ~IPCatDocumentRequests() = default;
};

// Makes the entry's default document when it still has none: S_OK, also
// when there is nothing to make it from.
struct IPCatDefaultDocument : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("8F6EA8B6-10F3-4E1A-AD9D-C6CE97A62AAD");
  virtual HRESULT MakeDefaultDocument() = 0;

 protected:
  ~IPCatDefaultDocument() = default;
};

// The catalog environment as its entries and managers see it: the
// managers by level and class, the entry events and the working state.
struct IPCatEnvironmentAdmin : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("4F6B1F0D-5120-4FCB-A1B2-48EC196C1CB6");
  // Writes the working state (current entry, current class version).
  virtual HRESULT SaveState() = 0;
  // The manager of a level for a class (S_OK and null when there is none).
  virtual HRESULT GetManager(pcatEntryLevel level, BSTR class_name, IPCatManager** manager) = 0;
  // The manager of the entry's children (S_OK and null for the lowest level).
  virtual HRESULT GetManagerOfEntry(IPCatEntry* entry, IPCatManager** manager) = 0;
  virtual HRESULT FireEntryAdded(IPCatEntry* entry) = 0;
  virtual HRESULT FireEntryChanged(IPCatEntry* entry) = 0;
  virtual HRESULT FireEntryDeleted(IPCatEntry* entry) = 0;
  // Drops a class's series, product, instance and AOI managers.
  virtual HRESULT ForgetClassManagers(BSTR class_name) = 0;
  virtual HRESULT GetSolutionManager(IPCatSolutionManager** manager) = 0;
  virtual HRESULT GetClassManager(IPCatClassManager** manager) = 0;
  virtual HRESULT GetSeriesManager(BSTR class_name, IPCatSeriesManager** manager) = 0;
  virtual HRESULT GetProductManager(BSTR class_name, IPCatProductManager** manager) = 0;
  virtual HRESULT GetInstanceManager(BSTR class_name, IPCatInstanceManager** manager) = 0;
  virtual HRESULT GetAOIManager(BSTR class_name, IPCatAOIManager** manager) = 0;

 protected:
  ~IPCatEnvironmentAdmin() = default;
};

// Stores every manager of the catalog in one edit session.
struct IPCatEnvironmentStore : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("9B0E37F2-6C1D-4E5A-8F3B-2D7A1C6E4B90");
  virtual HRESULT StoreAll() = 0;

 protected:
  ~IPCatEnvironmentStore() = default;
};

// How the catalog environment initialises the managers it makes in place
// (none of them has a class factory):
//   the per-class levels (series, product, instance, AOI)
struct IPCatManagerForClassInit : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("C3D8A1E5-7B2F-4C69-9E04-5A1F8B3D2C71");
  virtual HRESULT InitializeManagerForClass(BSTR class_name, IPCatManager* parent,
                                            IProductEnvironment* environment) = 0;

 protected:
  ~IPCatManagerForClassInit() = default;
};

//   the class manager, under the solution manager (S_FALSE without one)
struct IPCatClassManagerInit : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("5E2B9C47-1A3D-4F80-B6C2-8D4E7A9F0B13");
  virtual HRESULT InitializeUnderSolutionManager(IPCatSolutionManager* solutions, IProductEnvironment* environment) = 0;

 protected:
  ~IPCatClassManagerInit() = default;
};

//   the relationship manager, with the library's model version manager
//   ("CKBModelVersionManager") and the catalog's class version manager
struct IPCatRelationshipManagerInit : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("A7F4C2D9-3E6B-4A15-9C8D-1B2E5F7A3D46");
  virtual HRESULT InitializeRelationships(ICKBModelVersionManager* model_versions,
                                          IPCatClassVersionManager* class_versions,
                                          IProductEnvironment* environment) = 0;

 protected:
  ~IPCatRelationshipManagerInit() = default;
};
// The other managers are initialised through IComponent::Initialize.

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

DRAV_CATALOG_TYPED_COLLECTION_ADMIN(IPCatSolutionCollectionAdmin, IPCatSolution,
                                    "EF8C06C6-3B79-45BE-8483-46179B3E66DC");
DRAV_CATALOG_TYPED_COLLECTION_ADMIN(IPCatSeriesCollectionAdmin, IPCatSeries, "58A03686-3962-4EAC-BFB0-4D966D10FB5C");
DRAV_CATALOG_TYPED_COLLECTION_ADMIN(IPCatProductCollectionAdmin, IPCatProduct, "D46647C8-9771-435F-A481-0A2A775B6957");
DRAV_CATALOG_TYPED_COLLECTION_ADMIN(IPCatInstanceCollectionAdmin, IPCatInstance,
                                    "CAF7820D-F3A2-4AEC-B60C-DDBE2305CF0F");
#undef DRAV_CATALOG_TYPED_COLLECTION_ADMIN

struct IPCatEntryEventArgsAdmin : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("812A0A76-6C52-498D-AC64-A0E4E37F1841");
  virtual HRESULT putref_Entry(IPCatEntry* entry) = 0;

 protected:
  ~IPCatEntryEventArgsAdmin() = default;
};

// --- permissions ---
// The permission manager's side of renaming and deleting entries (answered
// by the object IPCatEnvironment::get_PCatPermissionManager hands out).
// Permissions name their entry by "::" path, so the manager of a renamed or
// deleted entry moves or deletes the grants on the entry and everything
// below it, in whole "::" levels, as part of the Store that writes the
// rename or deletion. The first two calls only mark the permissions changed
// or deleted in the permission manager, which writes them at its next
// commit; the third writes the deletion of exactly those permissions, in
// the transaction of the commit that deletes the entry.
struct IPCatPermissionAdmin : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("E3A61B5C-2F84-4D07-9C1E-7B5D0A9F3C62");
  // The permissions on old_path and below it take new_path in its place
  // ("A::B" -> "A::C" moves "A::B::X" to "A::C::X", not "A::BX").
  virtual HRESULT MovePermissions(BSTR old_path, BSTR new_path) = 0;
  // Marks deleted the permissions on path and below it.
  virtual HRESULT DeletePermissionsUnder(BSTR path) = 0;
  // Deletes the permissions on path and below it from the table now, in
  // the edit operation that is open (else in one of its own); the
  // manager's other pending work stays pending.
  virtual HRESULT DeleteStoredPermissionsUnder(BSTR path) = 0;
  // The permissions read before the library knew their users look them up
  // again (the library's users were read afresh).
  virtual HRESULT ResolveUsersAgain() = 0;

 protected:
  ~IPCatPermissionAdmin() = default;
};

// --- classes ---
// The datasets of the catalog classes by the classes' own name bases (the
// names PCAT_PRODUCTCLASS holds, rewritten as the classes rewrite them),
// for the upgrades of the per-class tables: "PCAT_" + base + suffix for
// every class whose dataset of that kind exists in the workspace, without
// qualifiers. The class manager answers it, also uninitialised (it reads
// the workspace it is given).
//
// ProvisionalTable: the dataset of that name (any letter case) of a class
// created but not stored yet, whose datasets the library does not hold
// before the Store that writes the class: a table of the same schema in a
// scratch geodatabase of the class manager's own, for the managers below
// the class to make their entries on. S_FALSE and null for a name of no
// such class.
struct IPCatClassDatasets : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("D2E84F31-5A6C-4B97-8E03-7C1F9A2B4D58");
  virtual HRESULT FindClassDatasets(IWorkspace* workspace, BSTR suffix, VARIANT_BOOL feature_classes,
                                    IBSTRArray** names) = 0;
  virtual HRESULT ProvisionalTable(BSTR name, ITable** table) = 0;

 protected:
  ~IPCatClassDatasets() = default;
};

// The class manager's side of the catalog environment's Store. A deleted
// class's datasets go last, inside the Store's one transaction, once every
// manager below the class has written its own deletions (their counts and
// extraction queries with them); the environment forgets the class's
// per-class managers only once the Store is saved, so that an undone Store
// leaves them with their work pending. Between BeginStore and EndStore the
// class manager's commits leave both steps to the environment; outside a
// Store of the environment its commit does them itself.
struct IPCatClassDeletions : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("64325703-130D-48E7-A41A-6E015CF2A6EF");
  virtual HRESULT BeginStore() = 0;
  // Drops the datasets of the classes whose deletion the Store wrote, and
  // those a drop after an earlier Store could not take. A drop that fails
  // fails nothing else: the next Store tries it again.
  virtual HRESULT DropDeletedDatasets() = 0;
  // The Store ended. Saved: the deleted classes' managers are forgotten.
  // Not saved: what the undone commits wrote is pending again already
  // (RestoreSnapshot).
  virtual HRESULT EndStore(VARIANT_BOOL saved) = 0;

 protected:
  ~IPCatClassDeletions() = default;
};

// --- products ---
// The entries of a manager under one parent that are not pending deletion,
// stored rows and new entries alike, whatever the current user may see:
// what a deletion without descendants must find empty and a deletion with
// descendants must delete. The product and instance managers answer it.
struct IPCatLiveChildren : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("3B7E9A52-C4D1-4E86-9F20-6A1D8E5B7C34");
  virtual HRESULT GetLiveChildren(IPCatEntry* parent, IPCatEntryCollection** children) = 0;

 protected:
  ~IPCatLiveChildren() = default;
};

// --- aoi ---
// The AOI collection's typed admin (filled by the AOI manager's listings).
struct IPCatAOICollectionAdmin : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("3F0B7C2E-9A41-4D6B-8E15-6C2D9B4A7E31");
  virtual HRESULT Add(IPCatAOI* item) = 0;

 protected:
  ~IPCatAOICollectionAdmin() = default;
};
