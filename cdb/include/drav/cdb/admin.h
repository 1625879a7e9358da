// The table layer's internal interfaces: what managers, objects and
// collections call on one another inside the components library. They are
// not in the type library and no client sees them; they are declared like
// the platform's interfaces (abstract structs in slot order with `iid` and
// `base_type`), so ComObject and ComPtr work with them.
//
//   ICDBObjectAdmin / ICDBSyncObjectAdmin    every stored object (its manager
//                                            loads, stamps, writes and restores it)
//   ICDBManagerAdmin                         every manager (its objects report
//                                            loads, creations and changes)
//   ICDBObjectCollectionAdmin                every collection (filled by managers)
//   ICDBToolVersionAdmin                     tool-version records (the stamp)
//   ICDBToolChangeReader                     the registry (stamp and change ID)
//   ICDBRelationshipAdmin                    links (their relationship managers)
//   ICDBToolVersionCollectionAdmin,
//   ICDBRelationshipCollectionAdmin          the typed adds of two collections
//   ICDBReferencedObject                     reference-counted library objects
//   ICDBReferencedObjectManager              their managers (the recount)
#pragma once

#include <string>

#include <Ondrel/cdb.h>

// ---------------------------------------------------------------- objects

struct ICDBObjectAdmin : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("556C754F-843F-4049-A4B7-2436ECA7B256");
  virtual HRESULT get_RowBuffer(IRowBuffer** row) = 0;
  // Replaces the row buffer and copies it into the object (Sync row to object).
  virtual HRESULT put_RowBuffer(IRowBuffer* row) = 0;
  virtual HRESULT get_Manager(ICDBManager** manager) = 0;
  // Shares the caller's UID object; null is accepted.
  virtual HRESULT put_ID(IUID* id) = 0;
  // Copies of the texts; none of them marks the object changed.
  virtual HRESULT put_Creator(BSTR text) = 0;
  virtual HRESULT put_CreationDate(BSTR text) = 0;
  virtual HRESULT put_Editor(BSTR text) = 0;
  virtual HRESULT put_LastMod(BSTR text) = 0;
  // Stamps the object as edited now (Editor and LastMod).
  virtual HRESULT Touch() = 0;

 protected:
  ~ICDBObjectAdmin() = default;
};

struct ICDBSyncObjectAdmin : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("B5CAD7F4-6AB7-491B-8A89-555FE8C96E96");
  // VARIANT_TRUE: object into its row buffer; VARIANT_FALSE: row buffer into
  // the object.
  virtual HRESULT Sync(VARIANT_BOOL toRow) = 0;

 protected:
  ~ICDBSyncObjectAdmin() = default;
};

// What a manager asks of the layer's own objects beyond ICDBObjectAdmin:
// the text key of the object's ID (what the manager caches it under)
// without a UID object in between (S_OK, or S_FALSE and "" for an object
// without an ID); and, after a commit inserted the object's row, the row to
// take in place of the buffer it was inserted from. The object fetches
// that row (table->GetRow) when it first needs it: at its next Sync or
// get_RowBuffer. Until then the buffer, which holds the same values,
// stands in for it, so a commit of many new objects reads none of them
// back.
struct ICDBStoredObjectAdmin : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("5B0E5C1D-7F7A-4C52-9E0B-6C1D2E3F4A5B");
  virtual HRESULT get_Key(std::u16string* key) = 0;
  virtual HRESULT BindStoredRow(ITable* table, LONG oid) = 0;

 protected:
  ~ICDBStoredObjectAdmin() = default;
};

// ---------------------------------------------------------------- managers

struct ICDBManagerAdmin : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("A5A72CCD-D26F-4970-A5AB-94E2406BDCCF");
  virtual HRESULT ObjectChanged(ICDBObject* object) = 0;
  virtual HRESULT ObjectLoaded(ICDBObject* object) = 0;
  virtual HRESULT ObjectCreated(ICDBObject* object) = 0;
  // Writes the pending deletions, changes and insertions.
  virtual HRESULT Commit() = 0;

 protected:
  ~ICDBManagerAdmin() = default;
};

// A store whose rows an enclosing edit operation may still undo. Before the
// store, TakeSnapshot starts a journal of what the manager's successful
// commits change in memory; after the enclosing operation was aborted,
// RestoreSnapshot puts that work back as pending (deleted objects cached
// and marked again, changed and new objects in their sets, each on a row
// that the next commit writes again, the kept stamp as before), so that
// nothing the undone commits wrote is lost; once the work is saved,
// DropSnapshot ends the journal. A new TakeSnapshot starts a new journal;
// RestoreSnapshot and DropSnapshot without one do nothing. RestoreSnapshot
// answers S_OK when it put work back, S_FALSE when there was none: a
// manager that only another manager's commit stores then knows it must be
// stored again.
struct ICDBManagerSnapshot : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("EF801917-81CD-4806-B6C4-79E790018702");
  virtual HRESULT TakeSnapshot() = 0;
  virtual HRESULT RestoreSnapshot() = 0;
  virtual HRESULT DropSnapshot() = 0;

 protected:
  ~ICDBManagerSnapshot() = default;
};

// Whether a manager holds work its next commit writes: new, changed or
// deleted objects. Every manager of the table layer answers it; tests ask
// it after a store that was undone.
struct ICDBPendingWork : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("CA4744F2-37B5-4440-B3E6-B8D35BA41B2F");
  virtual HRESULT get_HasPendingWork(VARIANT_BOOL* pending) = 0;

 protected:
  ~ICDBPendingWork() = default;
};

// Column indices a manager keeps for its objects: the rows of one table
// share one field list, so each object need not look its columns up by
// name. An entry is a field list (held), a tag naming the set of columns
// (the address of the first name the object's class looks up) and the
// indices. FindCachedFields: S_OK and the indices, or S_FALSE.
struct ICDBManagerFieldCache : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("0E2B7A4C-91D3-4F6E-8A5B-3C7D9E1F2A60");
  virtual HRESULT FindCachedFields(IFields* fields, const void* tag, LONG count, LONG* indices) = 0;
  virtual HRESULT CacheFields(IFields* fields, const void* tag, LONG count, const LONG* indices) = 0;
  // The workspace of a table (through its dataset), remembered for the
  // last table asked about: the rows of a load all name the same table.
  virtual HRESULT WorkspaceOfTable(ITable* table, IWorkspace** workspace) = 0;
  // The same for the table of a row; null for a buffer that is no row.
  virtual HRESULT WorkspaceOfRow(IRowBuffer* row, IWorkspace** workspace) = 0;

 protected:
  ~ICDBManagerFieldCache() = default;
};

// ---------------------------------------------------------------- collections

struct ICDBObjectCollectionAdmin : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("165F77E0-6B73-4A74-B6FD-D7A76D0A416D");
  virtual HRESULT GetItem(LONG index, ICDBObject** object) = 0;
  virtual HRESULT Add(ICDBObject* object) = 0;
  virtual HRESULT Append(ICDBObjectCollection* other) = 0;

 protected:
  ~ICDBObjectCollectionAdmin() = default;
};

struct ICDBToolVersionCollectionAdmin : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("51228B01-0B78-425E-BC01-7DC418AD67B4");
  virtual HRESULT Add(ICDBToolVersion* toolVersion) = 0;

 protected:
  ~ICDBToolVersionCollectionAdmin() = default;
};

struct ICDBRelationshipCollectionAdmin : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("73AB492D-18D7-5569-BCF7-D7D809913082");
  virtual HRESULT Add(ICDBRelationship* relationship) = 0;

 protected:
  ~ICDBRelationshipCollectionAdmin() = default;
};

// ---------------------------------------------------------------- versions and links

struct ICDBToolVersionAdmin : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("D985D56C-111D-4863-B473-32AB59BE8E41");
  // Sets the stamp and enters the record in its manager's change set.
  virtual HRESULT put_ToolLastMod(BSTR stamp) = 0;
  // The change ID of the record's row as last read or written: a new GUID
  // text with every write, so that two writes never leave the same one, in
  // the same second or from machines whose clocks disagree. Null where the
  // table has no TOOLCHANGEID column (a read-only library that predates it).
  virtual HRESULT get_ChangeID(BSTR* out) = 0;

 protected:
  ~ICDBToolVersionAdmin() = default;
};

// The registry's reading of a tool's record for a manager's Refresh.
struct ICDBToolChangeReader : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("811E4966-5FEC-42E2-B0C5-C224C0CC985A");
  // GetToolLastMod, with the record's change ID (see get_ChangeID) beside
  // the stamp; both null and S_FALSE for a tool without one record.
  virtual HRESULT GetToolChange(IUID* tool, VARIANT_BOOL recycle, BSTR* stamp, BSTR* change) = 0;

 protected:
  ~ICDBToolChangeReader() = default;
};

struct ICDBRelationshipAdmin : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("787B8841-AA98-4D79-A4A9-9F8846CC515F");
  virtual HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) = 0;
  virtual HRESULT Init(IUID* tool, IUID* origin, IUID* destination, ICDBManager* manager,
                       IProductEnvironment* environment, IRowBuffer* row) = 0;

 protected:
  ~ICDBRelationshipAdmin() = default;
};

struct ICDBReferencedObject : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("94F4F97D-2D1B-44BC-B8A0-81A5B2CFB766");
  virtual HRESULT AddReference() = 0;
  virtual HRESULT RemoveReference() = 0;
  virtual HRESULT get_ReferenceCount(LONG* count) = 0;

 protected:
  ~ICDBReferencedObject() = default;
};

// Managers of reference-counted objects: every object's count rewritten
// from the tables that refer to it.
struct ICDBReferencedObjectManager : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("C808FCF9-A0F9-41AA-814D-26E15AA019AA");
  virtual HRESULT UpdateReferenceCounts(IWorkspace* workspace, ITrackCancel* tracker) = 0;

 protected:
  ~ICDBReferencedObjectManager() = default;
};
