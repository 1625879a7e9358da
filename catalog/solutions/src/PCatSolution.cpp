// CPCatSolution: a row of PCAT_SOLUTION (see PCatSolution.h).
#include "drav/catalog/solutions/PCatSolution.h"

#include <drav/cdb/library_managers.h>
#include <orvane/geodatabase/interfaces/rows.h>

#include "drav/catalog/name_rules.h"
#include "drav/catalog/solutions/pending_references.h"
#include "drav/catalog/solutions/storage_paths.h"

namespace drav::catalog {

using drav::cdb::Bstr;
using drav::cdb::ComPtr;
using drav::cdb::Variant;

namespace {
const Bstr& aoi_column() {
  // The name is built on the first call and then shared by all solutions. C++ guarantees that this
  // initialisation runs once, even with several threads.
  static const Bstr name(u"AOISPATIALREFID");
  return name;
}
const Bstr& network_column() {
  static const Bstr name(u"USESNETWORKSTORAGE");
  return name;
}
const Bstr& path_column() {
  static const Bstr name(u"FILESTORAGEPATH");
  return name;
}
// A text column: null for a null text.
HRESULT write_text_or_null(IRowBuffer* row, LONG index, const Bstr& text) {
  // Null and empty are kept apart: a null text becomes a database null, while an empty one goes on
  // to write_text.
  if (text.is_null()) return row->put_Value(index, Variant::null());
  return drav::cdb::write_text(row, index, text.get());
}
}  // namespace

HRESULT CPCatSolution::FindSolutionFields() {
  // The value -2 means that the columns have not been looked up yet. Any other value, including -1
  // for a missing AOI column, ends the search here, so the lookup is done once for each object.
  if (idx_aoi_ != -2) return S_OK;
  if (!fields_) return E_FAIL;
  LONG aoi = -1;
  if (HRESULT hr = find_fields(fields_.get(),
                               {{aoi_column(), &aoi}, {network_column(), &idx_network_}, {path_column(), &idx_path_}});
      FAILED(hr))
    return hr;
  // The AOI index is set last, through a local variable, because it doubles as the "looked up"
  // mark. If find_fields fails, the mark stays at -2 and the next call tries again.
  idx_aoi_ = aoi;
  return S_OK;
}

HRESULT CPCatSolution::read_storage_columns() {
  Variant flag;
  if (HRESULT hr = row_->get_Value(idx_network_, flag.put()); FAILED(hr)) return hr;
  uses_network_storage_ = VARIANT_FALSE;
  // A null or empty column leaves the flag at VARIANT_FALSE, and so does a value that cannot be
  // converted to a short. A stored -1 comes back as VARIANT_TRUE, the value Sync writes for true.
  if (flag.vt() != VT_NULL && flag.vt() != VT_EMPTY) {
    Variant as_short;
    if (SUCCEEDED(VariantChangeType(as_short.put(), flag.get(), 0, VT_I2)))
      uses_network_storage_ = static_cast<VARIANT_BOOL>(as_short->iVal);
  }
  Variant path;
  if (HRESULT hr = row_->get_Value(idx_path_, path.put()); FAILED(hr)) return hr;
  // Any type other than text, a database null included, gives a null path. Sync writes that back
  // as a null, so a read followed by a write does not change the column.
  file_storage_path_ = path.vt() == VT_BSTR ? Bstr(orvane::com::bstr_view(path->bstrVal)) : Bstr();
  return S_OK;
}

HRESULT CPCatSolution::InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  if (!row) return fail(E_POINTER, "Input IRowBuffer is NULL", IPCatSolution::iid);
  if (!environment) return fail(E_POINTER, "Input IProductEnvironment is NULL", IPCatSolution::iid);
  if (!manager) return fail(E_POINTER, "Input ICDBManager is NULL", IPCatSolution::iid);
  // Anything but S_OK from the base ends the call, so an S_FALSE is passed on too and the
  // solution's own columns are not read.
  if (HRESULT hr = Base::InitFromRow(manager, environment, row); hr != S_OK) return hr;
  if (HRESULT hr = FindSolutionFields(); FAILED(hr)) return hr;
  // Both members are cleared first, so that an object filled from a second row does not keep the
  // reference of the first.
  aoi_id_ = nullptr;
  aoi_ = nullptr;
  if (idx_aoi_ >= 0) {
    Bstr text;
    // Only the id is taken from the row. The spatial reference itself is fetched by
    // LoadAOISpatialRef when it is first needed. A column that cannot be read counts as naming no
    // reference.
    if (SUCCEEDED(drav::cdb::read_text_or_clear(row_.get(), idx_aoi_, text)) && !text.empty())
      if (HRESULT hr = drav::cdb::new_uid(text.view(), aoi_id_); FAILED(hr)) return hr;
  }
  return read_storage_columns();
}

HRESULT CPCatSolution::InitNewSolution(BSTR name, BSTR description, VARIANT_BOOL visible, ICKBSpatialRef* spatial_ref,
                                       ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  if (!environment) return fail(E_POINTER, "Input IProductEnvironment is NULL", IPCatSolution::iid);
  if (!name) return fail(E_POINTER, "Input string is NULL", IPCatSolution::iid);
  // The name is checked before InitNewEntry, so a refused name leaves nothing behind to undo.
  if (!is_name_valid(pcatELSolution, orvane::com::bstr_view(name)))
    return fail(E_INVALIDARG, name_refusal(orvane::com::bstr_view(name)), IPCatSolution::iid);
  if (HRESULT hr = InitNewEntry(name, description, visible, nullptr, manager, environment, row); FAILED(hr)) return hr;
  if (HRESULT hr = FindSolutionFields(); FAILED(hr)) return hr;
  // Going through the setter also notes the new reference's count. It has to come after
  // InitNewEntry, because the setter works with manager_ and marks the entry as changed.
  return put_AOISpatialRef(spatial_ref);
}

HRESULT CPCatSolution::LoadAOISpatialRef() {
  // S_OK with a null aoi_ means that the solution names no spatial reference. An id that cannot be
  // resolved gives S_FALSE and not a failure, so a caller that tests only FAILED goes on without
  // the object.
  if (aoi_ || !aoi_id_) return S_OK;
  ComPtr<ICKBSpatialRefManager> references;
  if (FAILED(drav::cdb::library_manager(environment_, &IPLEnvironment::get_CKBSpatialRefManager, references)))
    return S_FALSE;
  ComPtr<ICKBSpatialRef> found;
  if (FAILED(references->GetSpatialRef(aoi_id_.get(), found.put()))) return S_FALSE;
  aoi_ = std::move(found);
  return S_OK;
}

HRESULT CPCatSolution::Sync(VARIANT_BOOL to_row) {
  // The base moves its own columns first, in the same direction. VARIANT_TRUE writes the members
  // to the row, and VARIANT_FALSE reads the row back into them.
  if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
  if (HRESULT hr = FindSolutionFields(); FAILED(hr)) return hr;
  if (to_row != VARIANT_FALSE) {
    if (idx_aoi_ >= 0) {
      std::u16string key;
      if (aoi_id_)
        if (HRESULT hr = drav::cdb::uid_key(aoi_id_.get(), key); FAILED(hr)) return hr;
      // With no id the key stays empty and the column is set to null, which clears a reference
      // that the row named before.
      if (HRESULT hr = write_text_or_null(row_.get(), idx_aoi_, key.empty() ? Bstr() : Bstr(key)); FAILED(hr))
        return hr;
    }
    // True is stored as -1 and false as 0, the values of VARIANT_TRUE and VARIANT_FALSE, so
    // read_storage_columns can take the short back unchanged.
    if (HRESULT hr = row_->put_Value(idx_network_, Variant(static_cast<SHORT>(uses_network_storage_ ? -1 : 0)));
        FAILED(hr))
      return hr;
    return write_text_or_null(row_.get(), idx_path_, file_storage_path_);
  }
  if (idx_aoi_ >= 0) {
    Bstr text;
    // A column that cannot be read leaves the held id and reference as they are, unlike in
    // InitFromRow, which has already cleared them by then.
    if (SUCCEEDED(drav::cdb::read_text_or_clear(row_.get(), idx_aoi_, text))) {
      if (text.empty()) {
        aoi_id_ = nullptr;
        aoi_ = nullptr;
      } else {
        std::u16string held;
        // The ids are compared as keys and not as raw text. When the row still names the same
        // reference, the resolved aoi_ is kept and need not be fetched again.
        if (!aoi_id_ || drav::cdb::uid_key(aoi_id_.get(), held) != S_OK || held != drav::cdb::gfid_key(text.view())) {
          ComPtr<IUID> id;
          // The new id is built in a local variable, so text that is no valid id returns an error
          // with the old pair still in place. Once the id is replaced, aoi_ has to go as well, or
          // it would belong to another id.
          if (HRESULT hr = drav::cdb::new_uid(text.view(), id); FAILED(hr)) return hr;
          aoi_id_ = std::move(id);
          aoi_ = nullptr;
        }
      }
    }
  }
  return read_storage_columns();
}

HRESULT CPCatSolution::IsVisibleForUser(ICKBUser* user, IPCatPermissionManager* permissions, VARIANT_BOOL* visible) {
  if (!visible) return E_POINTER;
  *visible = VARIANT_FALSE;
  return IsVisibleByPermission(user, permissions, visible);
}

// ---------------------------------------------------------------- IPCatSolution

HRESULT CPCatSolution::get_AOISpatialRef(ICKBSpatialRef** out) {
  if (!out) return fail(E_POINTER, "Output ICKBSpatialRef is NULL", IPCatSolution::iid);
  *out = nullptr;
  // The output is null in two cases that only the result tells apart: S_FALSE when the named
  // reference cannot be resolved, and S_OK when the solution names none.
  if (LoadAOISpatialRef() != S_OK) return S_FALSE;
  return aoi_ ? aoi_.copy_to(out) : S_OK;
}

// The held reference loses one count and the new one gains one, both with
// the Store that writes the row. A reference named by the row but never
// resolved is resolved first, so that it loses its count too.
HRESULT CPCatSolution::put_AOISpatialRef(ICKBSpatialRef* spatial_ref) {
  if (aoi_id_ && !aoi_)
    if (HRESULT hr = LoadAOISpatialRef(); FAILED(hr)) return hr;
  ComPtr<IUID> id;
  if (spatial_ref)
    if (HRESULT hr = spatial_ref->get_ID(id.put()); FAILED(hr)) return hr;
  // The old reference is held until its -1 has been noted. Replacing A by B notes -1 for A and +1
  // for B, and setting A again notes both for A, which cancel out. A null argument clears the
  // reference.
  ComPtr<ICKBSpatialRef> before = std::move(aoi_);
  aoi_ = ComPtr<ICKBSpatialRef>(spatial_ref);
  aoi_id_ = std::move(id);
  if (HRESULT hr = object_changed(); FAILED(hr)) return hr;
  if (HRESULT hr = note_reference(manager_, self(), before.get(), -1); FAILED(hr)) return hr;
  return note_reference(manager_, self(), spatial_ref, 1);
}

HRESULT CPCatSolution::get_UsesNetworkStorage(VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  *out = uses_network_storage_;
  return S_OK;
}

HRESULT CPCatSolution::put_UsesNetworkStorage(VARIANT_BOOL uses) {
  // Any non-zero value is turned into VARIANT_TRUE, so a caller that passes 1 gets -1 stored.
  uses_network_storage_ = uses == VARIANT_FALSE ? VARIANT_FALSE : VARIANT_TRUE;
  return object_changed();
}

HRESULT CPCatSolution::get_FileStoragePath(BSTR* out) {
  if (!out) return E_POINTER;
  return file_storage_path_.copy_to(out);
}

// The path decides where the library writes files: only an absolute folder
// without ".." parts is taken (an empty or null text clears it).
HRESULT CPCatSolution::put_FileStoragePath(BSTR path) {
  const std::u16string_view text = orvane::com::bstr_view(path);
  if (!text.empty() && !is_confined_storage_folder(text))
    return fail(E_INVALIDARG, "Input file storage path must be an absolute folder without \".\" or \"..\" parts",
                IPCatSolution::iid);
  // A null argument becomes a null path and a database null. An empty text stays an empty text,
  // and both skip the folder check above.
  file_storage_path_ = path ? Bstr(text) : Bstr();
  return object_changed();
}

HRESULT CPCatSolution::CopySolution(BSTR name, IPCatSolution** out) {
  if (!name) return fail(E_POINTER, "Input string is NULL", IPCatSolution::iid);
  if (!out) return fail(E_POINTER, "Output IPCatSolution is NULL", IPCatSolution::iid);
  *out = nullptr;
  // CreateSolution takes the spatial reference as an object, so one known only by its id has to be
  // fetched before the copy is made.
  if (HRESULT hr = LoadAOISpatialRef(); FAILED(hr)) return hr;
  ComPtr<IPCatSolutionManager> solutions;
  if (!manager_ || FAILED(manager_->QueryInterface(IPCatSolutionManager::iid, solutions.put_void())) || !solutions)
    return E_POINTER;
  ComPtr<IPCatSolution> copy;
  // The copy is created like any new solution: its name is checked, and its spatial reference
  // gains a count of its own. The classes of this solution are not copied.
  if (HRESULT hr = solutions->CreateSolution(name, description_, visible_, aoi_.get(), copy.put()); FAILED(hr))
    return hr;
  if (HRESULT hr = copy->put_UsesNetworkStorage(uses_network_storage_); FAILED(hr)) return hr;
  // The setters mark the copy as changed, and this one checks the folder again. The output is set
  // only after both have succeeded.
  if (HRESULT hr = copy->put_FileStoragePath(file_storage_path_); FAILED(hr)) return hr;
  *out = copy.detach();
  return S_OK;
}

HRESULT CPCatSolution::get_RelatedClasses(IPCatClassCollection** out) {
  return to_children(&IPCatClassManager::GetRelatedClasses, this, out);
}

HRESULT CPCatSolution::GetClassById(IUID* id, IPCatClass** out) {
  return to_children(&IPCatClassManager::GetClassById, id, out);
}

HRESULT CPCatSolution::GetClassByName(BSTR name, IPCatClass** out) {
  // The solution passes itself as the parent, so the class manager gets the name together with the
  // solution it belongs to.
  return to_children(&IPCatClassManager::GetClassByName, name, this, out);
}

HRESULT CPCatSolution::CreateClass(BSTR name, BSTR description, VARIANT_BOOL visible, VARIANT_BOOL geographic_extent,
                                   ICKBFile* product_xml, ICKBFile* template_mxd, IPCatClass** out) {
  return to_children(&IPCatClassManager::CreateClass, name, description, visible, geographic_extent, this, product_xml,
                     template_mxd, nullptr, out);
}

HRESULT CPCatSolution::DeleteClass(VARIANT_BOOL descendants, IPCatClass* klass, ITrackCancel* tracker) {
  return to_children(&IPCatClassManager::DeleteClass, descendants, klass, tracker);
}

}  // namespace drav::catalog
