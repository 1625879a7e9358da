// Spatial references kept in the library (see CKBSpatialRef.h).
#include "CKBSpatialRef.h"

#include <drav/cdb/reference_count.h>

#include "drav/databases/upgrade.h"
#include "manager_support.h"
#include "referenced.h"
#include "referenced_manager_impl.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/workspaces.h"

namespace drav::databases {

using orvane::com::Variant;

namespace {
// Compare, the recount and the clean-up in the base reach this target through upgrade_target(),
// and Upgrade below passes it directly, so they work from the same manager id, name and interface.
const UpgradeTarget kUpgrade{CLSID_CKBSpatialRefManager, CCKBSpatialRefManager::kProgID, ICKBSpatialRefManager::iid,
                             169};
constexpr std::u16string_view kTable = CCKBSpatialRefManager::kTable;

// Lays the platform's object stream over the memory blob: the object stream turns objects into
// bytes, the blob holds them. Sync uses it to save and LoadSpatialReference to load, so both sides
// share one format.
HRESULT new_object_stream(IMemoryBlobStream* blob, ComPtr<IObjectStream>& out) {
  if (HRESULT hr = CoCreateInstance(CLSID_ObjectStream, nullptr, CLSCTX_ALL, IObjectStream::iid, out.put_void());
      FAILED(hr))
    return hr;
  // The object stream takes an IStream, so the blob is asked for that side of itself; a blob that
  // has none ends in E_NOINTERFACE.
  ComPtr<IStream> stream{ComPtr<IMemoryBlobStream>(blob)};
  if (!stream) return E_NOINTERFACE;
  return out->putref_Stream(stream.get());
}
}  // namespace

// ------------------------------------------------------------ the record

HRESULT CCKBSpatialRef::FindSpatialRefFields() {
  // The columns are looked up in the fields the base holds, so this has to run after the base has
  // bound the record to a row.
  if (!this->fields_) return E_FAIL;
  // One found index stands for both: after a successful lookup later calls return here, which lets
  // InitFromRow and Sync call this freely.
  if (idx_spatial_ref_ != -1) return S_OK;
  static const Bstr blob(u"SPATIALREFERENCE"), refcount(u"REFCOUNT");
  return find_fields(this->fields_.get(), {{blob, &idx_spatial_ref_}, {refcount, &idx_refcount_}});
}

// A table without REFCOUNT (not yet upgraded) cannot be read: the read of
// field -1 fails.
HRESULT CCKBSpatialRef::ReadCount() {
  // The value goes into reference_count_ only after the read succeeded; a failed read leaves the
  // count the record had.
  LONG count = reference_count_.stored();
  if (HRESULT hr = cdb::read_reference_count(this->row_.get(), idx_refcount_, count); FAILED(hr)) return hr;
  reference_count_.read(count);
  return S_OK;
}

// Reads the named-object columns and the count, but not the blob, which may be large and is often
// not asked for. LoadSpatialReference fetches it from the row later.
HRESULT CCKBSpatialRef::InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  if (HRESULT hr = Base::InitFromRow(manager, environment, row); FAILED(hr)) return hr;
  if (HRESULT hr = FindSpatialRefFields(); FAILED(hr)) return hr;
  if (HRESULT hr = ReadCount(); FAILED(hr)) return hr;
  // Marks the row's blob as current. Without this, a commit that only changed the count would
  // enter the write branch of Sync while spatial_ref_ is still null.
  stored_ = VARIANT_TRUE;
  return S_OK;
}

HRESULT CCKBSpatialRef::InitNewSpatialRef(BSTR name, BSTR description, ISpatialReference* spatial_ref,
                                          ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  if (HRESULT hr = InitNewNamed(name, description, manager, environment, row); FAILED(hr)) return hr;
  // Going through the setter leaves stored_ false, so the first sync to the row writes the blob.
  put_SpatialReference(spatial_ref);
  return S_OK;
}

// Brings record and row into step in the direction of to_row. In this class's part only
// VARIANT_TRUE, which is -1, writes; any other value, 1 included, reads.
HRESULT CCKBSpatialRef::Sync(VARIANT_BOOL to_row) {
  if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
  if (HRESULT hr = FindSpatialRefFields(); FAILED(hr)) return hr;
  if (to_row != VARIANT_TRUE) {
    // Letting go of the held object makes the next get_SpatialReference read the row again, and
    // stored_ set to true keeps a write before that from touching the blob.
    spatial_ref_ = nullptr;
    stored_ = VARIANT_TRUE;
    return ReadCount();
  }
  // The blob is written only when it was set since the last sync, while the count below is written
  // each time. Example: a loaded record gets AddReference and is committed; stored_ is still true,
  // so the blob is skipped and only REFCOUNT changes here.
  if (stored_ == VARIANT_FALSE) {
    // A spatial reference that cannot be written leaves the row's blob as
    // it was; the record counts as stored either way.
    ComPtr<IMemoryBlobStream> blob;
    ComPtr<IObjectStream> objects;
    if (SUCCEEDED(CoCreateInstance(CLSID_MemoryBlobStream, nullptr, CLSCTX_ALL, IMemoryBlobStream::iid,
                                   blob.put_void())) &&
        SUCCEEDED(new_object_stream(blob.get(), objects)) && SUCCEEDED(objects->SaveObject(spatial_ref_.get())))
      this->row_->put_Value(idx_spatial_ref_, Variant(static_cast<IUnknown*>(blob.get())));
    stored_ = VARIANT_TRUE;
  }
  return cdb::write_reference_count(this->row_.get(), idx_refcount_, reference_count_);
}

// Every way out returns S_OK. Whatever goes wrong, spatial_ref_ stays null, the record remains
// usable, and the next call tries again.
HRESULT CCKBSpatialRef::LoadSpatialReference() {
  // A held object wins over the row. This also protects one that was just set and not yet written
  // from being replaced by the older blob.
  if (spatial_ref_ || idx_spatial_ref_ == -1 || !this->row_) return S_OK;
  Variant value;
  if (FAILED(this->row_->get_Value(idx_spatial_ref_, value.put()))) return S_OK;
  // A value that is not an object, as in an empty column, means that the row has no spatial
  // reference to load.
  if (value.vt() != VT_UNKNOWN || !value.get()->punkVal) return S_OK;
  ComPtr<IMemoryBlobStream> blob;
  if (FAILED(value.get()->punkVal->QueryInterface(IMemoryBlobStream::iid, blob.put_void())) || !blob) return S_OK;
  // From its start: a blob another row handed on may have been read before.
  if (ComPtr<IStream> stream{blob}; stream) {
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
  }
  ComPtr<IObjectStream> objects;
  if (FAILED(new_object_stream(blob.get(), objects))) return S_OK;
  ComPtr<IUnknown> loaded;
  if (FAILED(objects->LoadObject(&ISpatialReference::iid, nullptr, loaded.put())) || !loaded) return S_OK;
  ComPtr<ISpatialReference> held(loaded);
  spatial_ref_ = held;
  return S_OK;
}

// The first call after a load pays for reading the blob; later calls hand out the object already
// held. The result of the load is not looked at because it is S_OK on each path.
HRESULT CCKBSpatialRef::get_SpatialReference(ISpatialReference** out) {
  if (!out) return fail(E_POINTER, "Output ISpatialReference is NULL", ICKBSpatialRef::iid);
  *out = nullptr;
  LoadSpatialReference();
  return spatial_ref_.copy_to(out);
}

// Changes only the record in memory. The row gets the new object at the next sync to the row,
// which finds stored_ false.
HRESULT CCKBSpatialRef::put_SpatialReference(ISpatialReference* spatial_ref) {
  spatial_ref_ = spatial_ref;
  stored_ = VARIANT_FALSE;
  HRESULT hr = object_changed();
  // Other success codes of object_changed, such as S_FALSE, are folded into S_OK; failures pass
  // through.
  return FAILED(hr) ? hr : S_OK;
}

// Counts in memory and reports the change, so that the manager's next commit can carry the new
// count to REFCOUNT through Sync.
HRESULT CCKBSpatialRef::AddReference() {
  reference_count_.add();
  HRESULT hr = object_changed();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CCKBSpatialRef::RemoveReference() {
  reference_count_.remove();
  HRESULT hr = object_changed();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CCKBSpatialRef::get_ReferenceCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = reference_count_.value();
  return S_OK;
}

// ------------------------------------------------------------ the manager

HRESULT CCKBSpatialRefManager::Initialize(IProductEnvironment* environment) {
  // Names the table and sets up the base without opening anything here; creating, looking up and
  // listing each call LoadTable first.
  if (!environment) return fail(E_POINTER, "Output IProductEnvironment is NULL", ICKBSpatialRefManager::iid);
  core_.table_name_ = Bstr(kTable);
  return InitializeBase(environment, nullptr);
}

// Builds the record on a fresh row buffer of the table. After any failure *created stays null, and
// on success the caller's reference comes from the QueryInterface at the end.
HRESULT CCKBSpatialRefManager::CreateSpatialRef(BSTR name, BSTR description, ISpatialReference* spatial_ref,
                                                ICKBSpatialRef** created) {
  if (!created) return fail(E_POINTER, "Output ICKBSpatialRef is NULL", ICKBSpatialRefManager::iid);
  *created = nullptr;
  if (HRESULT hr = LoadTable(); FAILED(hr)) return hr;
  if (!core_.table()) return E_POINTER;
  ComPtr<CCKBSpatialRef> fresh = orvane::com::make_object<CCKBSpatialRef>();
  if (!fresh) return E_OUTOFMEMORY;
  ComPtr<IRowBuffer> row;
  if (HRESULT hr = core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
  if (HRESULT hr = fresh->InitNewSpatialRef(name, description, spatial_ref, this, core_.environment(), row.get());
      FAILED(hr))
    return hr;
  return fresh->QueryInterface(ICKBSpatialRef::iid, reinterpret_cast<void**>(created));
}

HRESULT CCKBSpatialRefManager::GetSpatialRef(IUID* id, ICKBSpatialRef** out) {
  if (!out) return fail(E_POINTER, "Output ICKBSpatialRef is NULL", ICKBSpatialRefManager::iid);
  *out = nullptr;
  if (HRESULT hr = LoadTable(); FAILED(hr)) return hr;
  return cdb::lookup<CCKBSpatialRef>(this, core_, id, out);
}

HRESULT CCKBSpatialRefManager::GetAll(ICKBSpatialRefCollection** out) {
  if (!out) return fail(E_POINTER, "Output ICKBSpatialRefCollection is NULL", ICKBSpatialRefManager::iid);
  *out = nullptr;
  if (HRESULT hr = LoadTable(); FAILED(hr)) return hr;
  return cdb::list_all<CCKBSpatialRef, CCKBSpatialRefCollection>(this, core_, out);
}

// Takes one use away and leaves the row alone, because records are shared: with a count of 3, the
// record stays with 2 for its other users. Records without uses are a matter for the clean-up.
HRESULT CCKBSpatialRefManager::DeleteSpatialRef(ICKBSpatialRef* spatial_ref) {
  if (!spatial_ref) return E_POINTER;
  ComPtr<ICDBReferencedObject> counted{ComPtr<ICKBSpatialRef>(spatial_ref)};
  if (!counted) return E_POINTER;
  return counted->RemoveReference();
}

// Three cases. Without a version record the table gets the audit columns, REFCOUNT and a recount;
// with one of the two versions named below it gets REFCOUNT and a recount; with any other recorded
// version nothing is changed.
HRESULT CCKBSpatialRefManager::Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL,
                                       ITrackCancel* tracker, cdbUpgradeError* error) {
  return UpgradeTable(kUpgrade, workspace, registry, tracker, error,
                      [&](ICDBToolVersion* record, std::u16string_view version) -> HRESULT {
                        const bool legacy = version == u"92.640.2.0" || version == u"92.640.3.0";
                        if (!record)
                          if (HRESULT hr = AddAuditFieldsToTable(workspace, Bstr(kTable), VARIANT_FALSE); FAILED(hr))
                            return hr;
                        if (record && !legacy) return S_OK;
                        if (HRESULT hr = AddRefCountFieldToTable(workspace, Bstr(u"CKB_SpatialReference"));
                            FAILED(hr))
                          return hr;
                        // A column just added knows nothing of the uses that already exist, so the
                        // counts are worked out again after it is there, never before.
                        return Recount(workspace, tracker);
                      });
}

const UpgradeTarget& CCKBSpatialRefManager::upgrade_target() { return kUpgrade; }

// The header declares this instantiation extern, so the base's members for this manager are
// compiled here and nowhere else. Without this line the program would not link; it needs the
// template bodies from referenced_manager_impl.h.
template class CReferencedRecordManager<CCKBSpatialRefManager, ICKBSpatialRefManager, CLSID_CKBSpatialRefManager>;

}  // namespace drav::databases
