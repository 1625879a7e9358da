// The instance: its row, its links, its parent and its areas of interest.
#include "drav/catalog/products/PCatInstance.h"

#include <orvane/geodatabase/interfaces/rows.h>

namespace drav::catalog {

namespace {

// The braced GFID text of a UID ("" for none).
std::u16string key_text(IUID* id) {
  std::u16string key;
  // Any result but S_OK, a success code such as S_FALSE included, clears whatever was written to
  // `key`, so callers need to test only for the empty string.
  if (id && drav::cdb::uid_key(id, key) != S_OK) key.clear();
  return key;
}

// A column's GFID text (null for none), its BSTR made once: every new
// instance's commit writes two of them.
HRESULT key_value(const std::u16string& key, Variant& out) {
  // The empty key becomes a database null, never an empty string; Link::value() follows the same
  // rule for the link columns.
  if (key.empty()) {
    out = Variant::null();
    return S_OK;
  }
  VARIANT v;
  VariantInit(&v);
  v.bstrVal = SysAllocStringLen(key.data(), static_cast<UINT>(key.size()));
  if (!v.bstrVal) return E_OUTOFMEMORY;
  // The type is set only once the string exists; attach then hands the BSTR to `out`, which frees
  // it, so `v` must not be cleared here.
  v.vt = VT_BSTR;
  out = Variant::attach(v);
  return S_OK;
}

}  // namespace

// Resolves the column positions once per object. The flag is set only after a successful lookup,
// so a call that fails is tried again by the next one. A column the table lacks is left with a
// negative index, which the reading and writing code tests for.
HRESULT CPCatInstance::find_instance_fields() {
  if (fields_found_) return S_OK;
  if (!this->fields_) return E_FAIL;
  static const Bstr rotation(u"ROTATIONANGLE"), spatial_ref(u"SPATIALREFERENCEID"), type(u"ENTRYTYPEID"),
      parent(u"PARENTID"), series(u"SERIESID"), database(u"DATABASEID");
  if (HRESULT hr = this->find_fields(this->fields_.get(), {{rotation, &idx_rotation_},
                                                           {spatial_ref, &idx_spatial_ref_},
                                                           {type, &idx_type_},
                                                           {parent, &idx_parent_},
                                                           {series, &idx_series_},
                                                           {database, &idx_database_}});
      FAILED(hr))
    return hr;
  fields_found_ = true;
  return S_OK;
}

HRESULT CPCatInstance::InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  if (!row) return fail(E_POINTER, "Input IRowBuffer is NULL", IPCatInstance::iid);
  if (!environment) return fail(E_POINTER, "Input IProductEnvironment is NULL", IPCatInstance::iid);
  if (!manager) return fail(E_POINTER, "Input ICDBManager is NULL", IPCatInstance::iid);
  // The base must hold the row and its fields before the own columns can be looked up. A success
  // code other than S_OK also counts as a failed load: S_FALSE from the base comes back as E_FAIL.
  if (HRESULT hr = Base::InitFromRow(manager, environment, row); hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  if (HRESULT hr = find_instance_fields(); FAILED(hr)) return hr;
  // Only ROTATIONANGLE and ENTRYTYPEID are demanded at this point; a table without one of the
  // other columns gets past this check.
  if (idx_rotation_ < 0 || idx_type_ < 0) return E_FAIL;
  return read_own_columns();
}

// Builds a pending instance below `parent`. The name is checked before any state changes, then the
// base sets up the shared part, and the instance's own values follow. A failure in a later step
// returns with the earlier ones already applied, so the object is usable only after a success.
HRESULT CPCatInstance::InitNewInstance(BSTR name, BSTR description, VARIANT_BOOL visible, DOUBLE rotation,
                                       IPCatProduct* parent, ICKBSpatialRef* spatial_ref, ICKBDatabase* database,
                                       IPCatEntryType* type, ICDBManager* manager, IProductEnvironment* environment,
                                       IRowBuffer* row) {
  if (!parent) return fail(E_POINTER, "Input IPCatProduct is NULL", IPCatInstance::iid);
  if (!environment) return fail(E_POINTER, "Input IProductEnvironment is NULL", IPCatInstance::iid);
  if (HRESULT hr = check_new_name(manager, environment, pcatELInstance, name, kProgID, IPCatInstance::iid); FAILED(hr))
    return hr;
  // The series above the product, for SERIESID (else found at the commit).
  ComPtr<IPCatID> parent_id;
  ComPtr<IUID> series;
  // A failure here is not reported: `series` stays null, series_key_ becomes "" and Sync does the
  // lookup when it writes the row.
  if (SUCCEEDED(parent->get_PCatID(parent_id.put())) && parent_id) parent_id->get_SeriesID(series.put());
  if (HRESULT hr = Base::InitNewEntry(name, description, visible, parent, manager, environment, row); FAILED(hr))
    return hr;
  if (HRESULT hr = find_instance_fields(); FAILED(hr)) return hr;
  series_key_ = key_text(series.get());
  rotation_ = rotation;
  // What the setters do less the change mark: the entry is pending as new,
  // and its stamp is fresh.
  if (HRESULT hr = spatial_ref_.set(spatial_ref); FAILED(hr)) return hr;
  // Unlike the other two links, a type whose ID can't be read does not fail the call. The link
  // keeps the object but no ID, so its key is "" and ENTRYTYPEID is written as null.
  if (FAILED(type_.set(type))) type_.id = nullptr;
  return database_.set(database);
}

// ---------------------------------------------------------------- IPCatEntry

HRESULT CPCatInstance::get_ParentEntry(IPCatEntry** out) {
  return parent_by_id(&IPCatProductManager::GetProductById, out);
}

HRESULT CPCatInstance::get_Visible(VARIANT_BOOL* out) {
  if (!out) return Base::fail(E_POINTER, "Output bool is NULL");
  ComPtr<IPCatEntry> parent;
  if (HRESULT hr = get_ParentEntry(parent.put()); FAILED(hr)) return hr;
  // An instance has no visibility of its own to fall back on, so a missing parent is an error even
  // when the lookup itself succeeded.
  if (!parent) return E_POINTER;
  return parent->get_Visible(out);
}

// An instance shows its product's flag: setting its own changes nothing.
HRESULT CPCatInstance::put_Visible(VARIANT_BOOL) { return S_OK; }

// Visible by the user's grants as every level is (one on the instance,
// above it or below it); never without its product.
HRESULT CPCatInstance::IsVisibleForUser(ICKBUser* user, IPCatPermissionManager* permissions, VARIANT_BOOL* visible) {
  if (!visible) return E_POINTER;
  *visible = VARIANT_FALSE;
  if (HRESULT hr = this->LoadParent(); FAILED(hr)) return hr;
  // Moving the pointer out empties parent_, so the instance keeps no reference to its product
  // after the call; the next caller has to run LoadParent again.
  ComPtr<IPCatEntry> parent = std::move(this->parent_);
  if (!parent) return E_POINTER;
  return this->IsVisibleByPermission(user, permissions, visible);
}

// ---------------------------------------------------------------- IPCatInstance

HRESULT CPCatInstance::parent_product(ComPtr<IPCatProduct>& out) {
  // Succeeds with `out` null when there is no parent or when the parent does not offer
  // IPCatProduct, since the result of QueryInterface is not passed on. Callers must test the
  // pointer as well as the result.
  out = nullptr;
  if (HRESULT hr = this->LoadParent(); FAILED(hr)) return hr;
  ComPtr<IPCatEntry> parent = std::move(this->parent_);
  if (parent) parent->QueryInterface(IPCatProduct::iid, out.put_void());
  return S_OK;
}

HRESULT CPCatInstance::get_ParentProduct(IPCatProduct** out) {
  if (!out) return fail(E_POINTER, "Output IPCatProduct is NULL", IPCatInstance::iid);
  *out = nullptr;
  ComPtr<IPCatProduct> product;
  if (HRESULT hr = parent_product(product); FAILED(hr)) return hr;
  *out = product.detach();
  return S_OK;
}

HRESULT CPCatInstance::get_InstanceType(IPCatEntryType** out) {
  if (!out) return fail(E_POINTER, "Output IPCatEntryType is NULL", IPCatInstance::iid);
  *out = nullptr;
  // A type that can't be loaded is returned as an error, whereas the spatial reference and the
  // database answer S_FALSE with no object.
  if (HRESULT hr = LoadInstanceType(); FAILED(hr)) return hr;
  return type_.object.copy_to(out);
}

HRESULT CPCatInstance::putref_InstanceType(IPCatEntryType* type) {
  if (FAILED(type_.set(type))) type_.id = nullptr;
  return this->object_changed();
}

HRESULT CPCatInstance::get_Rotation(DOUBLE* out) {
  if (!out) return fail(E_POINTER, "Output double is NULL", IPCatInstance::iid);
  *out = rotation_;
  return S_OK;
}

HRESULT CPCatInstance::put_Rotation(DOUBLE rotation) {
  rotation_ = rotation;
  return this->object_changed();
}

HRESULT CPCatInstance::get_SpatialReference(ICKBSpatialRef** out) {
  if (!out) return fail(E_POINTER, "Output ICKBSpatialRef is NULL", IPCatInstance::iid);
  *out = nullptr;
  // S_FALSE passes a SUCCEEDED test, so callers must check the returned pointer before they use
  // it.
  if (FAILED(LoadSpatialReference())) return S_FALSE;
  return spatial_ref_.object.copy_to(out);
}

HRESULT CPCatInstance::putref_SpatialReference(ICKBSpatialRef* spatial_ref) {
  if (HRESULT hr = spatial_ref_.set(spatial_ref); FAILED(hr)) return hr;
  return this->object_changed();
}

HRESULT CPCatInstance::get_Database(ICKBDatabase** out) {
  if (!out) return fail(E_POINTER, "Output ICKBDatabase is NULL", IPCatInstance::iid);
  *out = nullptr;
  if (FAILED(LoadDatabase())) return S_FALSE;
  return database_.object.copy_to(out);
}

HRESULT CPCatInstance::putref_Database(ICKBDatabase* database) {
  if (HRESULT hr = database_.set(database); FAILED(hr)) return hr;
  return this->object_changed();
}

// Creates a sibling under the same product through the instance manager. The manager takes
// objects, not IDs, so every link is fetched first. Areas of interest are not handed over.
HRESULT CPCatInstance::CopyInstance(BSTR name, IPCatInstance** out) {
  if (!name) return fail(E_POINTER, "Input string is NULL", IPCatInstance::iid);
  if (!out) return fail(E_POINTER, "Input IPCatInstance is NULL", IPCatInstance::iid);
  *out = nullptr;
  ComPtr<IPCatProduct> product;
  if (HRESULT hr = parent_product(product); FAILED(hr)) return hr;
  // No copy is made in this case although the result is a success code; `out` stays null.
  if (FAILED(LoadSpatialReference())) return S_FALSE;
  if (HRESULT hr = LoadInstanceType(); FAILED(hr)) return hr;
  if (FAILED(LoadDatabase())) return S_FALSE;
  ComPtr<IPCatInstanceManager> instances;
  if (!this->manager_ || FAILED(this->manager_->QueryInterface(IPCatInstanceManager::iid, instances.put_void())) ||
      !instances)
    return E_POINTER;
  // Passes the entry's own stored flag, not the product's flag that get_Visible reports.
  return instances->CreatePCatInstance(name, this->description_, this->visible_, rotation_, product.get(),
                                       type_.object.get(), spatial_ref_.object.get(), database_.object.get(), out);
}

HRESULT CPCatInstance::get_RelatedAOIs(IPCatAOICollection** out) {
  if (out) *out = nullptr;
  // The output is cleared first, so a failure before the manager is reached leaves null in it; a
  // null `out` is passed on for the callee to judge.
  return to_children(&IPCatAOIManager::GetRelatedAOIs, this, out);
}

HRESULT CPCatInstance::GetAOIById(IUID* id, IPCatAOI** out) {
  if (out) *out = nullptr;
  return to_children(&IPCatAOIManager::GetAOIById, id, out);
}

HRESULT CPCatInstance::GetAOIByName(BSTR name, IPCatAOI** out) {
  if (out) *out = nullptr;
  return to_children(&IPCatAOIManager::GetAOIByName, name, this, out);
}

HRESULT CPCatInstance::CreateAOI(BSTR name, BSTR description, VARIANT_BOOL visible, VARIANT_BOOL verified,
                                 VARIANT_BOOL use_data, IGeometry* geometry, DOUBLE map_scale, DOUBLE reference_scale,
                                 DOUBLE compilation_scale, IPCatAOI** out) {
  if (out) *out = nullptr;
  return to_children(&IPCatAOIManager::CreateAOI, name, description, visible, verified, use_data, this, geometry,
                     map_scale, reference_scale, compilation_scale, out);
}

// The cancel tracker is ignored: a deletion can't be interrupted through it.
HRESULT CPCatInstance::DeleteAOI(VARIANT_BOOL descendants, IPCatAOI* aoi, ITrackCancel*) {
  return to_children(&IPCatAOIManager::DeleteAOI, descendants, aoi);
}

// ---------------------------------------------------------------- ICDBSyncObjectAdmin

HRESULT CPCatInstance::Sync(VARIANT_BOOL to_row) {
  // Copies between the object and its row buffer, the base's columns first: into the row when
  // `to_row` is set, otherwise from it. Filling the buffer does not touch the links' stored keys;
  // those move on in LinksCommitted.
  if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
  if (HRESULT hr = find_instance_fields(); FAILED(hr)) return hr;
  IRowBuffer* row = this->row_.get();
  if (to_row != VARIANT_FALSE) {
    if (idx_series_ >= 0 && series_key_.empty()) {
      // Loaded from a row without SERIESID: the product's series.
      ComPtr<IPCatID> id;
      if (HRESULT hr = this->get_PCatID(id.put()); FAILED(hr)) return hr;
      ComPtr<IUID> series;
      if (id)
        if (HRESULT hr = id->get_SeriesID(series.put()); FAILED(hr)) return hr;
      // The key found is kept, so later writes skip the lookup. With no series it stays "",
      // SERIESID is written as null and the next write tries again.
      series_key_ = key_text(series.get());
    }
    Variant parent, series;
    // Both texts are made before the first put_Value, so running out of memory here leaves the
    // instance's own columns in the buffer unchanged.
    if (HRESULT hr = key_value(this->parent_key(), parent); FAILED(hr)) return hr;
    if (HRESULT hr = key_value(series_key_, series); FAILED(hr)) return hr;
    const std::pair<LONG, Variant> columns[] = {
        {idx_rotation_, Variant(rotation_)}, {idx_spatial_ref_, spatial_ref_.value()},
        {idx_type_, type_.value()},          {idx_parent_, std::move(parent)},
        {idx_series_, std::move(series)},    {idx_database_, database_.value()}};
    // Columns with a negative index are skipped. The first failing put_Value ends the loop, with
    // the columns before it already changed in the buffer.
    for (const auto& [index, value] : columns)
      if (index >= 0)
        if (HRESULT hr = row->put_Value(index, value); FAILED(hr)) return hr;
    return S_OK;
  }
  return read_own_columns();
}

// Shared by InitFromRow and by Sync when it reads from the row. It needs row_ and the column
// indexes to be set already.
HRESULT CPCatInstance::read_own_columns() {
  IRowBuffer* row = this->row_.get();
  Variant value;
  if (HRESULT hr = column_value(row, idx_rotation_, value); FAILED(hr)) return hr;
  Variant number;
  // A null, empty or unconvertible value reads as 0.0; an integer column holding 30 gives 30.0.
  rotation_ = value.vt() != VT_NULL && value.vt() != VT_EMPTY &&
                      SUCCEEDED(VariantChangeType(number.put(), value.get(), 0, VT_R8))
                  ? number->dblVal
                  : 0.0;
  // A spatial reference column that can't be read is tolerated and leaves the link as it was; a
  // failed read of the columns below ends the load.
  if (SUCCEEDED(column_value(row, idx_spatial_ref_, value))) spatial_ref_.take(value);
  if (HRESULT hr = column_value(row, idx_type_, value); FAILED(hr)) return hr;
  // When the row names the type already held, take keeps the fetched object; another GFID drops
  // it, so the next use fetches the new one.
  type_.take(value);
  if (HRESULT hr = column_value(row, idx_database_, value); FAILED(hr)) return hr;
  // With index -1 `value` is empty, and take would clear the link, losing a database set in memory
  // at every reload.
  if (idx_database_ >= 0) {
    database_.take(value);
  } else {
    // A table without the column: the database lives in memory only, and
    // the table holds no count for it.
    database_.stored = database_.key();
  }
  if (HRESULT hr = column_value(row, idx_series_, value); FAILED(hr)) return hr;
  Bstr series;
  if (value.vt() == VT_BSTR) series = Bstr(orvane::com::bstr_view(value->bstrVal));
  // An empty column, or one that is not text, leaves series_key_ alone, so a key found earlier
  // survives a reload.
  if (!series.empty()) series_key_ = drav::cdb::gfid_key(series.view());
  return S_OK;
}

// ---------------------------------------------------------------- IPCatCountedLinks

HRESULT CPCatInstance::GetCountedLinks(std::vector<CountedLink>* links) {
  // Appends to the list without clearing it, so links already collected there remain. With key A
  // stored and B held now, the pair (A, B) tells the manager that the row moves from A to B; equal
  // keys mean no change. The entry type is left out because it is not counted.
  if (!links) return E_POINTER;
  links->push_back(spatial_ref_.counted(CountedKind::spatial_ref));
  if (idx_database_ >= 0) links->push_back(database_.counted(CountedKind::database));
  return S_OK;
}

// Makes the held keys the stored ones once the row is written. It must follow the counting: called
// earlier, the pair (A, B) would become (B, B) and the change would be lost; left out, the next
// Store would count the same change again.
HRESULT CPCatInstance::LinksCommitted() {
  spatial_ref_.stored = spatial_ref_.key();
  database_.stored = database_.key();
  return S_OK;
}

}  // namespace drav::catalog
