// Stored database records and their manager (see CKBDatabase.h).
#include "CKBDatabase.h"

#include <Ondrel/core.h>
#include <Ondrel/framework.h>
#include <Ondrel/library.h>
#include <Ondrel/catalog.h>

#include <drav/cdb/helpers.h>
#include <drav/cdb/library_managers.h>
#include <drav/cdb/reference_count.h>
#include <drav/core/PersistStreamHelper.h>
#include <drav/core/string_table.h>
#include <orvane/system/factory.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

#include "drav/databases/upgrade.h"
#include "manager_support.h"
#include "referenced.h"
#include "referenced_manager_impl.h"

namespace drav::databases {

using orvane::com::Variant;

namespace {
// Keeps stored databases as records of a library table, each with a type, an optional library
// file, an optional connection property set and a count of the references to it. A record fills
// itself from a row in InitFromRow or from arguments in InitNewDatabase, and Sync carries its
// members to the row or back. Column positions have to be found before either direction can run.
// The manager opens the table before it creates, finds or lists records, and deletion lowers
// counts instead of removing rows. Its upgrade adds the count column and then fills it by a
// recount.
const UpgradeTarget kUpgrade{CLSID_CKBDatabaseManager, CCKBDatabaseManager::kProgID, ICKBDatabaseManager::iid, 174};
constexpr std::u16string_view kTable = CCKBDatabaseManager::kTable;

// The property set as it is written into CONNECTIONINFO: the same set when
// it holds no password, else a copy without one. A password in the library
// would be readable by everyone who can read the library's tables.
HRESULT without_password(IPropertySet* connection, ComPtr<IPropertySet>& out) {
  Variant names, values;
  if (HRESULT hr = connection->GetAllProperties(names.put(), values.put()); FAILED(hr)) return hr;
  bool secret = false;
  if (names.vt() == (VT_ARRAY | VT_BSTR) && names.get()->parray) {
    SAFEARRAY* list = names.get()->parray;
    // The starting bounds describe an empty range, so the loop does nothing if the bounds can't be
    // read.
    LONG low = 0, high = -1;
    SafeArrayGetLBound(list, 1, &low);
    SafeArrayGetUBound(list, 1, &high);
    for (LONG i = low; i <= high; ++i) {
      BSTR name = nullptr;
      if (SUCCEEDED(SafeArrayGetElement(list, &i, &name)) && name) {
        secret = secret || cdb::equal_ignoring_case(orvane::com::bstr_view(name), u"PASSWORD");
        // SafeArrayGetElement hands out a copy of the string, which has to be freed here on each
        // pass.
        SysFreeString(name);
      }
    }
  }
  // No copy is needed here: the caller gets the very set it passed in, and must not alter it.
  if (!secret) {
    out = connection;
    return S_OK;
  }
  // The password is removed from a copy because the caller's set is the one the live record goes
  // on using to connect; removing it there would take the password from the open session too.
  ComPtr<IPropertySet> copy;
  if (HRESULT hr = orvane::system::create_property_set(copy.put()); FAILED(hr)) return hr;
  if (HRESULT hr = copy->SetProperties(*names.get(), *values.get()); FAILED(hr)) return hr;
  if (HRESULT hr = copy->RemoveProperty(Bstr(u"PASSWORD")); FAILED(hr)) return hr;
  out = copy;
  return S_OK;
}

bool dataset_table_exists(IWorkspace* workspace) {
  ComPtr<IWorkspace2> names{ComPtr<IWorkspace>(workspace)};
  VARIANT_BOOL exists = VARIANT_TRUE;
  // When the workspace can't be asked, or the question fails, the answer is "exists". The upgrade
  // then tries its step and reports the real error instead of skipping the step silently. Only a
  // definite no gives false.
  if (!names || FAILED(names->get_NameExists(halvexDatasetTypeTable, Bstr(u"CKB_DATASET"), &exists))) return true;
  return exists == VARIANT_TRUE;
}
}  // namespace

// ------------------------------------------------------------ names and paths

std::u16string JoinFolderAndName(std::u16string_view name, std::u16string_view folder) {
  // The name comes first and the folder second. A backslash is added only where the folder lacks
  // one, so "C:\data" and "C:\data\" both give "C:\data\roads.mdf" for "roads.mdf".
  std::u16string path(folder);
  if (path.empty() || path.back() != u'\\') path += u'\\';
  path += name;
  return path;
}

HRESULT StripExtension(std::u16string_view name, std::u16string& out) {
  if (name.empty()) return E_INVALIDARG;
  // The first dot decides whether there is an extension at all, and the last dot is where the cut
  // is made. "roads.v2.mdf" becomes "roads.v2", while a name that begins with a dot, such as
  // ".a.b", is kept whole.
  const std::size_t first = name.find(u'.');
  if (first == std::u16string_view::npos || first == 0) {
    out = std::u16string(name);
    return S_OK;
  }
  out = std::u16string(name.substr(0, name.rfind(u'.')));
  return S_OK;
}

// Accepts a name only as a single path component. The dot names are refused only when they are the
// whole name, so "a..b" passes. The NUL test matters because a view can hold one in the middle,
// where an API that takes C strings would stop reading.
bool IsSafeStoredName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  return name.find_first_of(u"/\\") == std::u16string_view::npos && name.find(u'\0') == std::u16string_view::npos;
}

// ------------------------------------------------------------ the record

HRESULT CCKBDatabase::FindDatabaseFields() {
  // The base has to have supplied the field list before this is called.
  if (!this->fields_) return E_FAIL;
  // A known DATABASETYPE position stands for all four, so the lookup runs once per record although
  // InitFromRow and Sync both ask for it.
  if (idx_type_ != -1) return S_OK;
  static const Bstr type(u"DATABASETYPE"), file(u"FILEID"), connection(u"CONNECTIONINFO"), refcount(u"REFCOUNT");
  return find_fields(
      this->fields_.get(),
      {{type, &idx_type_}, {file, &idx_file_}, {connection, &idx_connection_}, {refcount, &idx_refcount_}});
}

HRESULT CCKBDatabase::LoadDatabaseFields() {
  IRowBuffer* row = this->row_.get();
  // Without a REFCOUNT column the count stays as it is and the other columns are still read.
  if (idx_refcount_ != -1) {
    LONG count = reference_count_.stored();
    if (HRESULT hr = cdb::read_reference_count(row, idx_refcount_, count); FAILED(hr)) return hr;
    reference_count_.read(count);
  }
  Variant type;
  if (HRESULT hr = row->get_Value(idx_type_, type.put()); FAILED(hr)) return hr;
  // Any other variant type, NULL included, leaves the type as it was.
  if (type.vt() == VT_I4) type_ = static_cast<ckbConnectionType>(type.get()->lVal);
  Variant file;
  if (HRESULT hr = row->get_Value(idx_file_, file.put()); FAILED(hr)) return hr;
  // Cleared before the test so that reloading a row whose FILEID has become NULL doesn't keep the
  // earlier file.
  file_ = nullptr;
  if (file.vt() == VT_BSTR) {
    ComPtr<IUID> id;
    if (HRESULT hr = cdb::new_uid(id); FAILED(hr)) return hr;
    id->put_Value(file);
    ComPtr<ICKBFileManager> files;
    // The row holds only the file's ID. The file object comes from the environment's file manager,
    // so a failed lookup there fails the whole load.
    if (HRESULT hr = cdb::library_manager(this->environment_, &IPLEnvironment::get_CKBFileManager, files); FAILED(hr))
      return hr;
    if (HRESULT hr = files->GetFile(id.get(), file_.put()); FAILED(hr)) return hr;
  }
  Variant connection;
  if (HRESULT hr = row->get_Value(idx_connection_, connection.put()); FAILED(hr)) return hr;
  connection_ = nullptr;
  // A row without connection information is valid: the load succeeds and connection_ stays null.
  // Anything else in the column must be a blob stream, or the load ends with E_NOINTERFACE.
  if (connection.vt() == VT_NULL || connection.vt() == VT_EMPTY) return S_OK;
  Variant unknown;
  if (FAILED(VariantChangeType(unknown.put(), connection.get(), 0, VT_UNKNOWN)) || !unknown.get()->punkVal)
    return E_NOINTERFACE;
  ComPtr<IStream> stream;
  ComPtr<IMemoryBlobStream> blob;
  if (FAILED(unknown.get()->punkVal->QueryInterface(IMemoryBlobStream::iid, blob.put_void())) || !blob)
    return E_NOINTERFACE;
  stream = ComPtr<IStream>(blob);
  if (!stream) return E_NOINTERFACE;
  // The blob holds a persisted object, written by the same helper in Sync; the two sides have to
  // keep to one format or stored rows become unreadable.
  ComPtr<IPersistStreamHelper> helper;
  if (HRESULT hr = core::CreatePersistStreamHelper(nullptr, IPersistStreamHelper::iid, helper.put_void()); FAILED(hr))
    return hr;
  ComPtr<IPersist> restored;
  if (HRESULT hr = helper->ReadObject(stream.get(), restored.put()); FAILED(hr)) return hr;
  connection_ = ComPtr<IPropertySet>(restored);
  return S_OK;
}

// The order matters: the base step comes first because the lookup needs fields_ and the load needs
// row_, and the load uses the positions that the lookup finds.
HRESULT CCKBDatabase::InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  if (HRESULT hr = Base::InitFromRow(manager, environment, row); FAILED(hr)) return hr;
  if (HRESULT hr = FindDatabaseFields(); FAILED(hr)) return hr;
  return LoadDatabaseFields();
}

// Sets members only. The file's reference is not taken here; CreateDatabase does that once this
// has succeeded.
HRESULT CCKBDatabase::InitNewDatabase(BSTR name, BSTR description, ckbConnectionType type, IPropertySet* connection,
                                      ICKBFile* file, IProductEnvironment* environment, ICDBManager* manager,
                                      IRowBuffer* row) {
  if (HRESULT hr = InitNewNamed(name, description, manager, environment, row); FAILED(hr)) return hr;
  type_ = type;
  connection_ = connection;
  file_ = file;
  return S_OK;
}

// VARIANT_TRUE writes the members to the row; any other value reads the row back over them, which
// discards members not yet written.
HRESULT CCKBDatabase::Sync(VARIANT_BOOL to_row) {
  if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
  if (HRESULT hr = FindDatabaseFields(); FAILED(hr)) return hr;
  if (to_row != VARIANT_TRUE) return LoadDatabaseFields();
  IRowBuffer* row = this->row_.get();
  if (HRESULT hr = row->put_Value(idx_type_, Variant(static_cast<LONG>(type_))); FAILED(hr)) return hr;
  Variant file_id;
  // NULL is the value written when the record has no file, and LoadDatabaseFields reads it back as
  // none.
  file_id.get()->vt = VT_NULL;
  if (file_) {
    ComPtr<IUID> id;
    if (HRESULT hr = file_->get_ID(id.put()); FAILED(hr)) return hr;
    if (!id) return E_POINTER;
    if (HRESULT hr = id->get_Value(file_id.put()); FAILED(hr)) return hr;
  }
  if (HRESULT hr = row->put_Value(idx_file_, file_id); FAILED(hr)) return hr;
  // Written as an explicit NULL so that a connection removed from the record also disappears from
  // the row.
  if (!connection_) {
    Variant none;
    none.get()->vt = VT_NULL;
    if (HRESULT hr = row->put_Value(idx_connection_, none); FAILED(hr)) return hr;
  } else {
    ComPtr<IPersistStreamHelper> helper;
    if (HRESULT hr = core::CreatePersistStreamHelper(nullptr, IPersistStreamHelper::iid, helper.put_void());
        FAILED(hr))
      return hr;
    ComPtr<IMemoryBlobStream> blob;
    if (HRESULT hr = CoCreateInstance(CLSID_MemoryBlobStream, nullptr, CLSCTX_ALL, IMemoryBlobStream::iid,
                                      blob.put_void());
        FAILED(hr))
      return hr;
    // Only the written form loses the password. connection_ keeps it until the record is loaded
    // from its row again, after which the connection information has none.
    ComPtr<IPropertySet> written;
    if (HRESULT hr = without_password(connection_.get(), written); FAILED(hr)) return hr;
    ComPtr<IPersist> persist(written);
    ComPtr<IStream> stream(blob);
    if (!persist || !stream) return E_NOINTERFACE;
    ULONG bytes = 0;
    if (HRESULT hr = helper->SaveObject(stream.get(), persist.get(), &bytes); FAILED(hr)) return hr;
    if (HRESULT hr = row->put_Value(idx_connection_, Variant(static_cast<IUnknown*>(blob.get()))); FAILED(hr))
      return hr;
  }
  // The count goes to the row as the ReferenceCount object, not as a plain number, because the
  // manager's commit, cancel and snapshot calls settle the same object.
  return cdb::write_reference_count(row, idx_refcount_, reference_count_);
}

HRESULT CCKBDatabase::get_DatabaseType(ckbConnectionType* out) {
  if (!out) return err(E_POINTER, "The input pointer is NULL");
  *out = type_;
  return S_OK;
}

HRESULT CCKBDatabase::put_DatabaseType(ckbConnectionType type) {
  type_ = type;
  return object_changed();
}

HRESULT CCKBDatabase::get_ConnectionInfo(IPropertySet** out) {
  if (!out) return err(E_POINTER, "The input pointer is NULL");
  return connection_.copy_to(out);
}

HRESULT CCKBDatabase::putref_ConnectionInfo(IPropertySet* connection) {
  connection_ = connection;
  return object_changed();
}

HRESULT CCKBDatabase::get_Database(ICKBFile** out) {
  if (!out) return err(E_POINTER, "The input pointer is NULL");
  return file_.copy_to(out);
}

HRESULT CCKBDatabase::putref_Database(ICKBFile* file) {
  // File references are counted through the environment, so a record without one can't change its
  // file.
  if (!this->environment_) return E_POINTER;
  // The old file gives up its reference while file_ still names it; after the assignment the
  // record would no longer know which file to release. If the release fails, file_ is left
  // unchanged.
  if (HRESULT hr = cdb::RemoveFileReference(this->environment_, file_.get()); FAILED(hr)) return hr;
  file_ = file;
  if (HRESULT hr = cdb::AddFileReference(this->environment_, file_.get()); FAILED(hr)) return hr;
  return object_changed();
}

HRESULT CCKBDatabase::AddReference() {
  reference_count_.add();
  HRESULT hr = object_changed();
  // Folds other success codes, such as S_FALSE, into S_OK, so callers see either S_OK or a
  // failure.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CCKBDatabase::RemoveReference() {
  reference_count_.remove();
  HRESULT hr = object_changed();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CCKBDatabase::get_ReferenceCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = reference_count_.value();
  return S_OK;
}

// ------------------------------------------------------------ the manager

HRESULT CCKBDatabaseManager::Initialize(IProductEnvironment* environment) {
  if (!environment) return fail(E_POINTER, "Output IProductEnvironment is NULL", ICKBDatabaseManager::iid);
  core_.table_name_ = Bstr(kTable);
  return InitializeBase(environment, nullptr);
}

// The new record gets a row buffer of the table's layout and is filled in memory; nothing here
// adds to the record's own reference count.
HRESULT CCKBDatabaseManager::CreateDatabase(BSTR name, BSTR description, ckbConnectionType type,
                                            IPropertySet* connection, ICKBFile* file, ICKBDatabase** created) {
  if (!created) return fail(E_POINTER, "Output ICKBDatabase is NULL", ICKBDatabaseManager::iid);
  *created = nullptr;
  if (HRESULT hr = LoadTable(); FAILED(hr)) return hr;
  if (!core_.table()) return E_POINTER;
  ComPtr<CCKBDatabase> fresh = orvane::com::make_object<CCKBDatabase>();
  if (!fresh) return E_OUTOFMEMORY;
  ComPtr<IRowBuffer> row;
  if (HRESULT hr = core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
  if (HRESULT hr =
          fresh->InitNewDatabase(name, description, type, connection, file, core_.environment(), this, row.get());
      FAILED(hr))
    return hr;
  // Taken after the record has been set up, so a failed set-up leaves the file's count as it was.
  if (HRESULT hr = cdb::AddFileReference(core_.environment(), file); FAILED(hr)) return hr;
  // The caller gets its own COM reference through QueryInterface; the one held by `fresh` ends
  // with this method.
  return fresh->QueryInterface(ICKBDatabase::iid, reinterpret_cast<void**>(created));
}

HRESULT CCKBDatabaseManager::GetDatabase(IUID* id, ICKBDatabase** out) {
  if (!out) return fail(E_POINTER, "Output ICKBDatabase is NULL", ICKBDatabaseManager::iid);
  *out = nullptr;
  if (HRESULT hr = LoadTable(); FAILED(hr)) return hr;
  return cdb::lookup<CCKBDatabase>(this, core_, id, out);
}

// The instance knows its own database, so no ID is looked up here; the manager only makes sure
// that its table is open first.
HRESULT CCKBDatabaseManager::GetDatabaseByInstance(IPCatInstance* instance, ICKBDatabase** out) {
  if (!instance) return fail(E_POINTER, "Input IPCatInstance is NULL", ICKBDatabaseManager::iid);
  if (HRESULT hr = LoadTable(); FAILED(hr)) return hr;
  return instance->get_Database(out);
}

HRESULT CCKBDatabaseManager::GetAll(ICKBDatabaseCollection** out) {
  if (!out) return fail(E_POINTER, "Output ICKBDatabaseCollection is NULL", ICKBDatabaseManager::iid);
  *out = nullptr;
  if (HRESULT hr = LoadTable(); FAILED(hr)) return hr;
  return cdb::list_all<CCKBDatabase, CCKBDatabaseCollection>(this, core_, out);
}

// Gives up one reference to the record and one to its file. No row is deleted here: records that
// nothing points at are left to the clean-up that the base class provides.
HRESULT CCKBDatabaseManager::DeleteDatabase(ICKBDatabase* database) {
  if (!database) return fail(E_POINTER, "Input ICKBDatabase is NULL", ICKBDatabaseManager::iid);
  // The count is reached through ICDBReferencedObject, so an object that lacks this interface is
  // refused with the same error as a null pointer.
  ComPtr<ICDBReferencedObject> counted{ComPtr<ICKBDatabase>(database)};
  if (!counted) return fail(E_POINTER, "Input ICKBDatabase is NULL", ICKBDatabaseManager::iid);
  if (HRESULT hr = counted->RemoveReference(); FAILED(hr)) return hr;
  ComPtr<ICKBFile> file;
  if (HRESULT hr = database->get_Database(file.put()); FAILED(hr)) return hr;
  if (HRESULT hr = cdb::RemoveFileReference(core_.environment(), file.get()); FAILED(hr)) return hr;
  return S_OK;
}

HRESULT CCKBDatabaseManager::DeleteDatabaseByInstance(IPCatInstance* instance) {
  if (!instance) return fail(E_POINTER, "Input IPCatInstance is NULL", ICKBDatabaseManager::iid);
  ComPtr<ICKBDatabase> database;
  instance->get_Database(database.put());
  // An instance without a database leaves the pointer null, and DeleteDatabase answers that with
  // E_POINTER.
  return DeleteDatabase(database.get());
}

HRESULT CCKBDatabaseManager::Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL,
                                     ITrackCancel* tracker, cdbUpgradeError* error) {
  return UpgradeTable(kUpgrade, workspace, registry, tracker, error,
                      [&](ICDBToolVersion* record, std::u16string_view version) -> HRESULT {
                        // These two versions have a record but still need the count column. For a
                        // table without a record the version is empty, so this is false and the
                        // tests on `record` decide.
                        const bool legacy = version == u"92.640.2.0" || version == u"92.640.3.0";
                        // The audit columns of this step go to the dataset table;
                        // a library that has none yet has nothing to give them.
                        if (!record && dataset_table_exists(workspace))
                          if (HRESULT hr = AddAuditFieldsToTable(workspace, Bstr(u"CKB_DATASET"), VARIANT_FALSE);
                              FAILED(hr))
                            return hr;
                        // Three cases meet here. No record: audit fields where the dataset table
                        // exists, then the count column and the recount. A legacy version: the
                        // count column and the recount only. Any other recorded version: nothing
                        // more to do.
                        if (record && !legacy) return S_OK;
                        // The column has to exist before the recount, which stores its results in
                        // it. A table that already has the column is left alone, so the step can
                        // be repeated.
                        if (HRESULT hr = AddRefCountFieldToTable(workspace, Bstr(u"CKB_Database")); FAILED(hr))
                          return hr;
                        return Recount(workspace, tracker);
                      });
}

std::u16string CCKBDatabaseManager::cleanup_text() { return strings::load_string(351); }
// Hands the shared base the same target that Upgrade uses, so comparing and upgrading go by one
// tool ID.
const UpgradeTarget& CCKBDatabaseManager::upgrade_target() { return kUpgrade; }

// The template's member definitions come from referenced_manager_impl.h; this instantiates them
// for the database manager, so code that includes only the declaring header can link to them.
template class CReferencedRecordManager<CCKBDatabaseManager, ICKBDatabaseManager, CLSID_CKBDatabaseManager>;

}  // namespace drav::databases
