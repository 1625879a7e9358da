// The tool-version registry (see CDBToolVersionManager.h), the record
// helpers every manager's schema compare and upgrade use, and the two
// concrete collections.
#include "drav/cdb/CDBToolVersionManager.h"

#include <orvane/com/factory.h>

#include "drav/cdb/CDBCollections.h"
#include "drav/cdb/row_walk.h"
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/factory.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/fields.h>
#include <orvane/geodatabase/interfaces/cursors.h>

#include "drav/core/CDRAVUtils.h"

namespace drav::cdb {
namespace {

HRESULT new_collection(ComPtr<CCDBToolVersionCollection>& out) {
  out = orvane::com::make_object<CCDBToolVersionCollection>();
  return out ? S_OK : E_OUTOFMEMORY;
}

// The two recorded versions that predate the numbering and count as older
// although their numbers are larger.
bool legacy_version(std::u16string_view text) {
  return equal_ignoring_case(text, u"92.640.2.0") || equal_ignoring_case(text, u"92.640.3.0");
}

// A column to add to a table that holds rows already, so it takes nulls; a
// length of 0 leaves the type's own.
HRESULT new_nullable_field(const char16_t* name, halvexFieldType type, LONG length, ComPtr<IFieldEdit>& field) {
  if (HRESULT hr = orvane::geodatabase::create_geodatabase_object(CLSID_Field, IFieldEdit::iid, field.put_void());
      FAILED(hr))
    return hr;
  if (HRESULT hr = field->put_Name(Bstr(name)); FAILED(hr)) return hr;
  if (HRESULT hr = field->put_Type(type); FAILED(hr)) return hr;
  // ToolLastMod passes 0 as a date and sets no length; TOOLCHANGEID passes 38.
  if (length > 0)
    if (HRESULT hr = field->put_Length(length); FAILED(hr)) return hr;
  return field->put_IsNullable(VARIANT_TRUE);
}

// A field set of that one column.
HRESULT one_new_column(const char16_t* name, halvexFieldType type, LONG length, ComPtr<IFieldsEdit>& fields) {
  ComPtr<IFieldEdit> field;
  if (HRESULT hr = new_nullable_field(name, type, length, field); FAILED(hr)) return hr;
  if (HRESULT hr = orvane::geodatabase::create_geodatabase_object(CLSID_Fields, IFieldsEdit::iid, fields.put_void());
      FAILED(hr))
    return hr;
  return fields->AddField(field.get());
}

}  // namespace

// ---------------------------------------------------------------- record helpers

HRESULT CompareOwnToolVersion(ICDBToolVersion* record, const tagCDBVersionData& current, cdbVOCompare* result) {
  // The result is set to cdbVOCOlder before anything is read, so a missing record and a legacy
  // version both leave through S_OK as older, and the caller upgrades. Otherwise the record is the
  // left side: cdbVOCNewer means that the table is ahead of the version this code writes.
  if (!result) return E_POINTER;
  *result = cdbVOCOlder;
  if (!record) return S_OK;
  Bstr text;
  if (HRESULT hr = record->GetVersionString(text.put()); FAILED(hr)) return hr;
  if (legacy_version(text.view())) return S_OK;
  return record->CompareToVersionData(current, result);
}

// Goes through UpdateToolVersion, so the tool's existing records are updated or a first one is
// created, and the registry is stored before this returns.
HRESULT WriteOwnToolVersion(REFGUID tool, ICDBToolVersionManager* registry, const tagCDBVersionData& version) {
  if (!registry) return E_POINTER;
  ComPtr<IUID> uid;
  if (HRESULT hr = uid_of_guid(tool, uid); FAILED(hr)) return hr;
  return registry->UpdateToolVersion(uid.get(), version);
}

// Adds to the table or feature class those of the given columns it does not have by name. A column
// that is there stays as it is, even if its type or length differs. Columns added before a failure
// are not taken out here, but a second run finds them and goes on with the rest, so the call can
// be repeated.
HRESULT AddMissingFields(IFields* fields, BSTR table_name, VARIANT_BOOL feature_class, IWorkspace* workspace) {
  if (!fields || !workspace) return E_POINTER;
  if (!table_name) return E_INVALIDARG;
  ComPtr<IClass> target;
  if (feature_class == VARIANT_TRUE) {
    ComPtr<IFeatureClass> fc;
    if (HRESULT hr = CDRAVUtils::Workspace_OpenFeatureClass(workspace, table_name, fc.put()); FAILED(hr)) return hr;
    // Tables and feature classes are both handled through IClass from here on, which has the
    // FindField and AddField the loop needs.
    target = ComPtr<IClass>(fc);
  } else {
    ComPtr<ITable> table;
    if (HRESULT hr = CDRAVUtils::Workspace_OpenTable(workspace, table_name, table.put()); FAILED(hr)) return hr;
    target = ComPtr<IClass>(table);
  }
  if (!target) return E_POINTER;
  LONG count = 0;
  if (HRESULT hr = fields->get_FieldCount(&count); FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IField> field;
    if (HRESULT hr = fields->get_Field(i, field.put()); FAILED(hr)) return hr;
    Bstr name;
    if (HRESULT hr = field->get_Name(name.put()); FAILED(hr)) return hr;
    // FindField reports a missing column through a negative index, not through a failing HRESULT,
    // so the two are tested separately.
    LONG index = -1;
    if (HRESULT hr = target->FindField(name, &index); FAILED(hr)) return hr;
    if (index < 0)
      if (HRESULT hr = target->AddField(field.get()); FAILED(hr)) return hr;
  }
  return S_OK;
}

// Builds the four audit columns and leaves it to AddMissingFields to add the ones not there yet,
// so a table with CREATOR and EDITOR only gains CREATION_DATE and LAST_MOD. The columns take
// nulls, as rows already in the table have no values for them.
HRESULT AddAuditFields(IWorkspace* workspace, BSTR table_name, VARIANT_BOOL feature_class) {
  if (!workspace) return E_POINTER;
  if (!table_name) return E_INVALIDARG;
  // Only a check that the dataset is there: nothing is built for a missing one.
  if (feature_class == VARIANT_TRUE) {
    ComPtr<IFeatureClass> fc;
    if (HRESULT hr = CDRAVUtils::Workspace_OpenFeatureClass(workspace, table_name, fc.put()); FAILED(hr)) return hr;
  } else {
    ComPtr<ITable> table;
    if (HRESULT hr = CDRAVUtils::Workspace_OpenTable(workspace, table_name, table.put()); FAILED(hr)) return hr;
  }
  ComPtr<IFieldsEdit> fields;
  if (HRESULT hr = orvane::geodatabase::create_geodatabase_object(CLSID_Fields, IFieldsEdit::iid, fields.put_void());
      FAILED(hr))
    return hr;
  const std::pair<const char16_t*, halvexFieldType> audit[] = {{u"CREATOR", halvexFieldTypeString},
                                                               {u"CREATION_DATE", halvexFieldTypeDate},
                                                               {u"EDITOR", halvexFieldTypeString},
                                                               {u"LAST_MOD", halvexFieldTypeDate}};
  for (auto [name, type] : audit) {
    ComPtr<IFieldEdit> field;
    // Texts long enough for any login the current-user lookup gives.
    if (HRESULT hr = new_nullable_field(name, type, type == halvexFieldTypeString ? 255 : 0, field); FAILED(hr))
      return hr;
    if (HRESULT hr = fields->AddField(static_cast<IField*>(field.get())); FAILED(hr)) return hr;
  }
  return AddMissingFields(static_cast<IFields*>(fields.get()), table_name, feature_class, workspace);
}

// Success does not mean that there is a progressor: without a tracker, or with one whose
// progressor has no steps, `out` is null with S_OK. Callers must test it before they step.
HRESULT BeginUpgradeProgress(ITrackCancel* tracker, std::u16string_view text, ComPtr<IStepProgressor>& out) {
  out = nullptr;
  if (!tracker) return S_OK;
  ComPtr<IProgressor> progressor;
  if (HRESULT hr = tracker->get_Progressor(progressor.put()); FAILED(hr)) return hr;
  ComPtr<IStepProgressor> steps(progressor);
  if (!steps) return S_OK;
  if (HRESULT hr = steps->put_Message(Bstr(text)); FAILED(hr)) return hr;
  // Handed out only after the message was taken, so a failure leaves `out` null.
  out = steps;
  return S_OK;
}

// ---------------------------------------------------------------- the registry

HRESULT CCDBToolVersionManager::Initialize(IProductEnvironment* environment) {
  // The base is initialized before the table is looked for, so a missing table gives E_FAIL on a
  // manager that already has its environment. No records are read here; the first call that needs
  // them does that through LoadRecords.
  if (!environment) return fail(E_POINTER, "Input IProductEnvironment is NULL", ICDBToolVersionManager::iid);
  if (HRESULT hr = InitializeBase(environment, nullptr); FAILED(hr)) return hr;
  VARIANT_BOOL exists = VARIANT_FALSE;
  if (HRESULT hr = environment->TableExists(Bstr(table_name()), &exists); FAILED(hr)) return hr;
  return exists == VARIANT_TRUE ? S_OK : E_FAIL;
}

// Upgrade reads this for its progress text and AddToolLastModField for the name of the table to
// extend, so it has to be set before an upgrade runs.
HRESULT CCDBToolVersionManager::put_IsCKB(VARIANT_BOOL is_ckb) {
  is_ckb_ = is_ckb;
  return S_OK;
}

// Opens the table and, for a complete cache, reads every row once. The methods that need the table
// or its records call this first and rely on core_.table() being set when it succeeds; later calls
// return at once.
HRESULT CCDBToolVersionManager::LoadRecords() {
  if (core_.loaded()) return S_OK;
  if (!core_.environment()) return E_POINTER;
  ComPtr<ITable> table;
  if (HRESULT hr = core_.environment()->OpenTable(Bstr(table_name()), table.put()); FAILED(hr)) return hr;
  if (!table) return E_POINTER;
  // Loaded from here on: a failure below is not tried again by later calls.
  if (HRESULT used = core_.use_table(table.get()); FAILED(used)) return used;
  core_.mark_loaded();
  // Without a complete cache only the table is kept, and GetToolVersion fetches single rows when
  // they are asked for.
  if (!core_.complete_cache()) return S_OK;
  // A fetch that fails fails the load: a registry read part way would
  // answer that the records it missed are not there.
  return walk_rows(table.get(), {.filter = core_.filter_.get(), .subfields = u"*"}, [&](const WalkedRow& walked) {
    ComPtr<CCDBToolVersion> record = orvane::com::make_object<CCDBToolVersion>();
    if (!record) return E_OUTOFMEMORY;
    // The local pointer is released when the row is done, so a record outlives the walk only
    // through what InitFromRow does with the manager it is given.
    const HRESULT hr = record->InitFromRow(this, core_.environment(), walked.row);
    return FAILED(hr) ? hr : S_OK;
  });
}

// Looks in the cache first, then in the table. A record that is not there is S_FALSE with a null
// output, not a failure, so callers have to test for S_OK and not just for success.
HRESULT CCDBToolVersionManager::GetToolVersion(IUID* key, ICDBToolVersion** record) {
  if (!record) return fail(E_POINTER, "Output ICDBToolVersion is NULL", ICDBToolVersionManager::iid);
  *record = nullptr;
  if (HRESULT hr = LoadRecords(); FAILED(hr)) return hr;
  ComPtr<ICDBObject> cached;
  HRESULT hr = GetCachedObject(key, cached.put());
  if (FAILED(hr)) return hr;
  // The record is marked deleted in this manager. Its row may still be in the table until the
  // deletion is stored, so going on to the row lookup would bring it back.
  if (hr == S_FALSE) return S_FALSE;
  if (cached) return cached->QueryInterface(ICDBToolVersion::iid, reinterpret_cast<void**>(record));
  // The whole table was loaded, so a key missing from the cache is answered without a query. A row
  // another connection added after the load is therefore not found here.
  if (core_.complete_cache()) return S_FALSE;
  ComPtr<IRowBuffer> row;
  hr = GetRowByID(key, row.put());
  // Returns S_FALSE for a missing row as well as failures; `row` is used only after S_OK.
  if (hr != S_OK) return hr;
  ComPtr<CCDBToolVersion> loaded = orvane::com::make_object<CCDBToolVersion>();
  if (!loaded) return E_OUTOFMEMORY;
  if (HRESULT h = loaded->InitFromRow(this, core_.environment(), row.get()); FAILED(h)) return h;
  return loaded->QueryInterface(ICDBToolVersion::iid, reinterpret_cast<void**>(record));
}

// Gives the records the manager holds in memory. With a complete cache that is the whole table as
// loaded plus later changes; otherwise it is just the records fetched so far. Without records the
// collection is empty, not null.
HRESULT CCDBToolVersionManager::GetAll(ICDBToolVersionCollection** records) {
  if (!records) return fail(E_POINTER, "Output ICDBToolVersionCollection is NULL", ICDBToolVersionManager::iid);
  *records = nullptr;
  if (HRESULT hr = LoadRecords(); FAILED(hr)) return hr;
  ComPtr<CCDBToolVersionCollection> collection;
  if (HRESULT hr = new_collection(collection); FAILED(hr)) return hr;
  for (auto& [key, object] : core_.live()) collection->Add(object.get());
  *records = collection.detach();
  return S_OK;
}

// The row buffer only gives the new record its columns; no row is inserted here. The record
// reaches the table with the manager's next Store, as UpdateToolVersion does right after creating
// one.
HRESULT CCDBToolVersionManager::CreateToolVersion(tagCDBVersionData version, BSTR date, BSTR comment, IUID* tool,
                                                  ICDBToolVersion** record) {
  if (!record) return fail(E_POINTER, "Output ICDBToolVersion is NULL", ICDBToolVersionManager::iid);
  *record = nullptr;
  if (HRESULT hr = LoadRecords(); FAILED(hr)) return hr;
  ComPtr<CCDBToolVersion> created = orvane::com::make_object<CCDBToolVersion>();
  if (!created) return E_OUTOFMEMORY;
  ComPtr<IRowBuffer> row;
  if (HRESULT hr = core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
  if (HRESULT hr = created->InitNewToolVersion(version, date, comment, tool, this, core_.environment(), row.get());
      FAILED(hr))
    return hr;
  return created->QueryInterface(ICDBToolVersion::iid, reinterpret_cast<void**>(record));
}

// The table says which rows carry the tool, and GetToolVersion then gives the manager's own object
// for each, so a change made to a listed record is one the manager stores. A record created but
// not yet stored has no row and is not listed.
HRESULT CCDBToolVersionManager::GetRelatedToolVersions(IUID* tool, ICDBToolVersionCollection** records) {
  if (!tool) return fail(E_POINTER, "Output IUID is NULL", ICDBToolVersionManager::iid);
  if (!records) return fail(E_POINTER, "Output ICDBToolVersionCollection is NULL", ICDBToolVersionManager::iid);
  *records = nullptr;
  if (HRESULT hr = LoadRecords(); FAILED(hr)) return hr;
  ComPtr<CCDBToolVersionCollection> collection;
  if (HRESULT hr = new_collection(collection); FAILED(hr)) return hr;
  // A fetch that fails fails the listing: a short one would have
  // UpdateToolVersion write a second record of the tool.
  const HRESULT walked = WalkToolRows(tool, u"GFID, CLSID", [&](IUID* key, IRow*) -> HRESULT {
    ComPtr<ICDBToolVersion> record;
    // S_FALSE passes over a row whose record is marked deleted here or, with a complete cache, one
    // added by another connection since the load.
    if (GetToolVersion(key, record.put()) == S_OK && record)
      if (HRESULT hr = collection->Add(record.get()); FAILED(hr)) return hr;
    return S_OK;
  });
  if (FAILED(walked)) return walked;
  *records = collection.detach();
  return S_OK;
}

HRESULT CCDBToolVersionManager::DeleteToolVersion(ICDBToolVersion* record) { return DeleteObject(record); }

// Sets the version on all records of the tool, or creates one when there is none, and stores. With
// two records for one tool both get the same version and date. The Store at the end is the
// manager's own, so other work pending in this registry is written along with it.
HRESULT CCDBToolVersionManager::UpdateToolVersion(IUID* tool, tagCDBVersionData version) {
  if (!tool) return E_POINTER;
  ComPtr<ICDBToolVersionCollection> records;
  if (HRESULT hr = GetRelatedToolVersions(tool, records.put()); FAILED(hr)) return hr;
  Bstr date, comment(u"");
  if (HRESULT hr = CDRAVUtils::System_GetTime(date.put()); FAILED(hr)) return hr;
  LONG count = 0;
  if (HRESULT hr = records->get_Count(&count); FAILED(hr)) return hr;
  // `count` was read before the creation, so for a new record it stays 0 and the loop below does
  // not run; the new record already has its values from CreateToolVersion.
  if (count == 0) {
    ComPtr<ICDBToolVersion> created;
    if (HRESULT hr = CreateToolVersion(version, date, comment, tool, created.put()); FAILED(hr)) return hr;
  }
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ICDBToolVersion> record;
    if (HRESULT hr = records->Item(i, record.put()); FAILED(hr)) return hr;
    if (HRESULT hr = record->put_Version(version); FAILED(hr)) return hr;
    if (HRESULT hr = record->put_VersionDate(date); FAILED(hr)) return hr;
    if (HRESULT hr = record->put_Comment(comment); FAILED(hr)) return hr;
  }
  return Store();
}

// The change ID is fetched too and dropped, so both calls follow the same rules on recycling and
// on S_FALSE.
HRESULT CCDBToolVersionManager::GetToolLastMod(IUID* tool, VARIANT_BOOL recycle, BSTR* stamp) {
  if (!stamp) return E_POINTER;
  Bstr change;
  return GetToolChange(tool, recycle, stamp, change.put());
}

// Reads the stamp and the change ID a caller compares to see whether a tool's table was written
// since. With `recycle` VARIANT_FALSE the row is read again and other connections' writes show;
// otherwise the values are those of the record in memory. Unless exactly one record of the tool is
// found, the answer is S_FALSE and both outputs stay null.
HRESULT CCDBToolVersionManager::GetToolChange(IUID* tool, VARIANT_BOOL recycle, BSTR* stamp, BSTR* change) {
  if (!stamp || !change) return E_POINTER;
  *stamp = nullptr;
  *change = nullptr;
  if (HRESULT hr = LoadRecords(); FAILED(hr)) return hr;
  ComPtr<ICDBToolVersion> record;
  if (recycle == VARIANT_FALSE) {
    if (HRESULT hr = FreshToolRecord(tool, record); hr != S_OK) return FAILED(hr) ? hr : S_FALSE;
  } else {
    ComPtr<ICDBToolVersionCollection> records;
    if (HRESULT hr = GetRelatedToolVersions(tool, records.put()); FAILED(hr)) return hr;
    LONG count = 0;
    if (HRESULT hr = records->get_Count(&count); FAILED(hr)) return hr;
    // Two records could carry different stamps and nothing here says which one counts, so several
    // are answered like none.
    if (count != 1) return S_FALSE;
    if (HRESULT hr = records->Item(0, record.put()); FAILED(hr)) return hr;
  }
  // The change ID is not on ICDBToolVersion, so the record is asked for its admin interface.
  ComPtr<ICDBToolVersionAdmin> own(record);
  if (!own) return E_NOINTERFACE;
  if (HRESULT hr = own->get_ChangeID(change); FAILED(hr)) return hr;
  return record->get_ToolLastMod(stamp);
}

// Calls `each` for the rows of one tool, with the row's key as a UID; a failure from `each` ends
// the walk and is returned. A null UID fails in uid_key. An empty one passes it, as S_FALSE is no
// failure, and is then refused by guid_equals_clause with E_INVALIDARG, so no query runs without a
// real GUID in its clause.
HRESULT CCDBToolVersionManager::WalkToolRows(IUID* tool, std::u16string_view subfields,
                                             const std::function<HRESULT(IUID*, IRow*)>& each) {
  std::u16string text;
  if (HRESULT hr = uid_key(tool, text); FAILED(hr)) return hr;
  Bstr where;
  if (HRESULT hr = guid_equals_clause(u"CLSID", text, where); FAILED(hr))
    return fail(E_INVALIDARG, "Input IUID holds no GUID", ICDBToolVersionManager::iid);
  // index[0] is the place of the one column named here, the key, so `subfields` has to include it:
  // one caller lists it and the other asks for all columns.
  return walk_rows(core_.table(), {.filter = core_.filter_.get(), .where = where.view(), .subfields = subfields},
                   {kGfidField}, [&](const WalkedRow& row) -> HRESULT {
                     Variant value;
                     if (HRESULT hr = row.row->get_Value(row.index[0], value.put()); FAILED(hr)) return hr;
                     ComPtr<IUID> key;
                     // A row whose key makes no UID is passed over; the walk goes on with the next
                     // one.
                     if (FAILED(new_uid(value, key))) return S_OK;
                     return each(key.get(), row.row);
                   });
}

// One query gives the tool's records and their whole rows: every Refresh
// of every manager asks, so a second query per record for the row would
// double what a Store sends.
HRESULT CCDBToolVersionManager::FreshToolRecord(IUID* tool, ComPtr<ICDBToolVersion>& record) {
  record = nullptr;
  // Counts only the records this manager knows and has not deleted. Two rows of which one is
  // marked deleted here count as 1 and give the other record.
  int count = 0;
  const HRESULT walked = WalkToolRows(tool, u"*", [&](IUID* key, IRow* row) -> HRESULT {
    ComPtr<ICDBObject> cached;
    const HRESULT found = GetCachedObject(key, cached.put());
    if (FAILED(found)) return found;
    // Marked deleted, or made by another connection since the whole table
    // was loaded (as GetRelatedToolVersions, not one of its records).
    if (found == S_FALSE || !cached) return S_OK;
    ComPtr<ICDBToolVersion> one(cached);
    if (!one) return E_NOINTERFACE;
    // The row as other connections may have stamped it since it was loaded;
    // a record with a change of its own still pending keeps it: the row
    // would drop the change the coming commit writes.
    std::u16string own_key;
    // The changed and created sets go by the object's own key text, so the key is taken from the
    // cached object and not from the row.
    if (HRESULT hr = object_key(cached.get(), own_key); FAILED(hr)) return hr;
    if (!core_.is_changed(own_key) && !core_.is_created(own_key)) {
      ComPtr<ICDBObjectAdmin> admin(cached);
      ComPtr<IRowBuffer> buffer(row);
      if (!admin || !buffer) return E_NOINTERFACE;
      // The record is bound to the row just fetched, which is why this walk asks for all columns
      // and not just the key. Objects handed out earlier are the same ones, so their holders see
      // the new row too.
      if (HRESULT hr = admin->put_RowBuffer(buffer.get()); FAILED(hr)) return hr;
    }
    record = one;
    ++count;
    return S_OK;
  });
  if (FAILED(walked)) return walked;
  // With two records `record` holds the last one found, which would be an arbitrary choice; it is
  // dropped and S_FALSE returned, as GetToolChange does on its recycling path.
  if (count != 1) record = nullptr;
  return record ? S_OK : S_FALSE;
}

// ---------------------------------------------------------------- upgrade of its own table

HRESULT CCDBToolVersionManager::Compare(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL,
                                        UINT*, cdbVOCompare* result) {
  if (!workspace || !registry || !result) return E_POINTER;
  ComPtr<ICDBToolVersion> record;
  if (HRESULT hr = GetOwnToolVersion(CLSID_CDBToolVersionManager, registry, record.put()); FAILED(hr)) return hr;
  // The column is looked for only when the record says equal. An older table is upgraded anyway,
  // and a newer one stays newer even without the column.
  if (HRESULT hr = CompareOwnToolVersion(record.get(), result); FAILED(hr) || *result != cdbVOCEqual) return hr;
  // A table that predates the change IDs is older whatever its record says.
  bool has_column = false;
  if (HRESULT hr = HasChangeIdField(has_column); FAILED(hr)) return hr;
  if (!has_column) *result = cdbVOCOlder;
  return S_OK;
}

// Looks in the table this manager itself has open, not in that of the registry passed to Compare
// and Upgrade. The table's columns are asked each time, so a column added since the last call is
// noticed.
HRESULT CCDBToolVersionManager::HasChangeIdField(bool& has) {
  has = false;
  if (HRESULT hr = LoadRecords(); FAILED(hr)) return hr;
  LONG at = -1;
  if (HRESULT hr = core_.table()->FindField(Bstr(u"TOOLCHANGEID"), &at); FAILED(hr)) return hr;
  has = at >= 0;
  return S_OK;
}

// Brings the registry's own table up to date: first the missing columns, then the version record.
// `error` stays cdbUEUnknown on every early return and becomes cdbUENone only at the end, also
// when nothing had to be done. The tracker is optional.
HRESULT CCDBToolVersionManager::Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL,
                                        ITrackCancel* track_cancel, cdbUpgradeError* error) {
  if (!error) return E_POINTER;
  *error = cdbUEUnknown;
  ComPtr<IStepProgressor> progressor;
  if (track_cancel) {
    ComPtr<IProgressor> any;
    if (HRESULT hr = track_cancel->get_Progressor(any.put()); FAILED(hr)) return hr;
    progressor = ComPtr<IStepProgressor>(any);
    if (progressor) {
      Bstr message(is_ckb_ == VARIANT_TRUE ? u"Upgrading CKBToolVersion table" : u"Upgrading CDRToolVersion table");
      if (HRESULT hr = progressor->put_Message(message); FAILED(hr)) return hr;
    }
  }
  UINT unused = 0;
  cdbVOCompare compared = cdbVOCEqual;
  if (HRESULT hr = Compare(workspace, registry, VARIANT_TRUE, &unused, &compared); FAILED(hr)) return hr;
  if (compared == cdbVOCOlder) {
    // Compare gives only the verdict, so the record is fetched again: whether there is one decides
    // if ToolLastMod is added too.
    ComPtr<ICDBToolVersion> record;
    if (HRESULT hr = GetOwnToolVersion(CLSID_CDBToolVersionManager, registry, record.put()); FAILED(hr)) return hr;
    if (!record)
      if (HRESULT hr = AddToolLastModField(workspace); FAILED(hr)) return hr;
    // Has to come before the record is written, as Sync writes a change ID only where it finds the
    // column.
    if (HRESULT hr = AddChangeIdField(workspace); FAILED(hr)) return hr;
    // Written last: if a column step fails, no new version is recorded, the next Compare still
    // says older, and the steps run again, passing over columns already added.
    if (HRESULT hr = WriteOwnToolVersion(CLSID_CDBToolVersionManager, registry); FAILED(hr)) return hr;
  }
  // The step is counted also when the table was up to date, so the progress moves on by one for
  // this table either way.
  if (progressor)
    if (HRESULT hr = progressor->Step(); FAILED(hr)) return hr;
  *error = cdbUENone;
  return S_OK;
}

HRESULT CCDBToolVersionManager::AddChangeIdField(IWorkspace* workspace) {
  bool has = false;
  // With the column there already, this returns the S_OK of the lookup and changes nothing.
  if (HRESULT hr = HasChangeIdField(has); FAILED(hr) || has) return hr;
  ComPtr<IFieldsEdit> fields;
  // 38 characters hold a braced GUID text exactly: 32 digits, 4 hyphens and 2 braces, which is
  // what Sync writes.
  if (HRESULT hr = one_new_column(u"TOOLCHANGEID", halvexFieldTypeString, 38, fields); FAILED(hr)) return hr;
  return AddMissingFields(fields.get(), Bstr(table_name()), VARIANT_FALSE, workspace);
}

// The column name is in mixed case here while the record looks up TOOLLASTMOD, so the two have to
// stay the same name apart from letter case.
HRESULT CCDBToolVersionManager::AddToolLastModField(IWorkspace* workspace) {
  ComPtr<IFieldsEdit> fields;
  if (HRESULT hr = one_new_column(u"ToolLastMod", halvexFieldTypeDate, 0, fields); FAILED(hr)) return hr;
  if (is_ckb_ == VARIANT_TRUE)
    return AddMissingFields(fields.get(), Bstr(u"CKB_ToolVersion"), VARIANT_FALSE, workspace);
  // Any answer but S_OK leads to the second spelling of the table name, and the caller then gets
  // that attempt's result, not the first one's error. If the column exists under the first
  // spelling, this is S_OK and the second is not tried.
  if (AddMissingFields(fields.get(), Bstr(u"CDR_ToolVersion"), VARIANT_FALSE, workspace) == S_OK) return S_OK;
  return AddMissingFields(fields.get(), Bstr(u"CDR_TOOLVERSION"), VARIANT_FALSE, workspace);
}

}  // namespace drav::cdb
