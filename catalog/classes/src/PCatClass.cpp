// The catalog class: its row, its related objects, its files' references,
// its series and class versions, its copy and its datasets.
#include "drav/catalog/classes/PCatClass.h"

#include <filesystem>

#include <drav/core/CDRAVUtils.h>
#include <orvane/carto/map_document.h>
#include <orvane/geodatabase/interfaces/rows.h>

#include <Ondrel/extraction.h>
#include <drav/files/admin.h>

#include "drav/catalog/classes/class_tables.h"
#include "drav/catalog/name_rules.h"

namespace drav::catalog {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;

namespace {

// A missing column (index below 0) and an empty value both give a null ID with S_OK, so a caller
// cannot tell them apart. The ID is cleared first, so a failed read leaves no earlier one behind.
HRESULT read_id(IRowBuffer* row, LONG index, ComPtr<IUID>& id) {
  id = nullptr;
  if (index < 0) return S_OK;
  Bstr text;
  if (HRESULT hr = drav::cdb::read_text_or_clear(row, index, text); FAILED(hr)) return hr;
  if (text.empty()) return S_OK;
  return drav::cdb::new_uid(text.view(), id);
}

// A null ID and an ID object that holds no value are both written as NULL, so that the column
// never gets an empty variant.
HRESULT write_id(IRowBuffer* row, LONG index, IUID* id) {
  if (index < 0) return S_OK;
  if (!id) return row->put_Value(index, Variant::null());
  Variant value;
  if (HRESULT hr = id->get_Value(value.put()); FAILED(hr)) return hr;
  if (value.vt() == VT_EMPTY) return row->put_Value(index, Variant::null());
  return row->put_Value(index, value);
}

// A missing column leaves the flag as the caller had it, while a null or empty value sets it to
// false. Callers therefore pass the member itself, and its present value stands when the table
// lacks the column.
HRESULT read_flag(IRowBuffer* row, LONG index, VARIANT_BOOL& flag) {
  if (index < 0) return S_OK;
  Variant value;
  if (HRESULT hr = row->get_Value(index, value.put()); FAILED(hr)) return hr;
  flag = VARIANT_FALSE;
  if (value.vt() == VT_NULL || value.vt() == VT_EMPTY) return S_OK;
  Variant as_bool;
  // A value that does not convert to a boolean is no error: the flag stays at the false set above.
  // A converted value is brought to exactly VARIANT_TRUE or VARIANT_FALSE.
  if (SUCCEEDED(VariantChangeType(as_bool.put(), value.get(), 0, VT_BOOL)))
    flag = as_bool->boolVal == VARIANT_FALSE ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}

HRESULT write_flag(IRowBuffer* row, LONG index, VARIANT_BOOL flag) {
  if (index < 0) return S_OK;
  // Stores 0 or -1, the two values of the domain "Code_CKB_Bool". A flag passed in as 1 is stored
  // as -1 too.
  return row->put_Value(index, Variant(static_cast<SHORT>(flag == VARIANT_FALSE ? 0 : -1)));
}

// Re-reads an ID column: an empty value drops ID and object; another value
// than the current ID replaces the ID and drops the object.
template <typename Held>
HRESULT resync_id(IRowBuffer* row, LONG index, ComPtr<IUID>& id, ComPtr<Held>& held) {
  if (index < 0) return S_OK;
  Bstr text;
  if (FAILED(drav::cdb::read_text_or_clear(row, index, text))) return S_OK;  // unreadable: passed over
  if (text.empty()) {
    id = nullptr;
    held = nullptr;
    return S_OK;
  }
  ComPtr<IUID> read;
  if (HRESULT hr = drav::cdb::new_uid(text.view(), read); FAILED(hr)) return hr;
  bool same = false;
  // Without a current ID nothing is compared and same stays false, so the ID just read is taken
  // over.
  if (id)
    if (HRESULT hr = same_uid(id.get(), read.get(), same); FAILED(hr)) return hr;
  // An equal ID keeps the held object, so a class read again without a change there need not load
  // its file or version a second time.
  if (!same) {
    id = read;
    held = nullptr;
  }
  return S_OK;
}

// A null object gives a null ID and S_OK. This is how a setter called with null clears the
// reference: write_id then puts NULL in the column.
HRESULT id_of(ICDBObject* object, ComPtr<IUID>& id) {
  id = nullptr;
  if (!object) return S_OK;
  return object->get_ID(id.put());
}

// The same pointer, or two nulls, are equal without a call; one null against an object is
// different. Only two distinct objects are asked through IsEqual, and when that fails same is
// still false.
HRESULT same_object(ICDBObject* a, ICDBObject* b, bool& same) {
  same = a == b;
  if (same || !a || !b) return S_OK;
  VARIANT_BOOL equal = VARIANT_FALSE;
  if (HRESULT hr = a->IsEqual(b, &equal); FAILED(hr)) return hr;
  same = equal != VARIANT_FALSE;
  return S_OK;
}

// A file name that stays inside the folder it is put in.
bool plain_file_name(std::u16string_view name) {
  // Two dots are refused anywhere in the name, so "Roads..mxd" fails here although it has no
  // separator.
  return !name.empty() && name.find(u'/') == name.npos && name.find(u'\\') == name.npos &&
         name.find(u"..") == name.npos;
}

// A storage path without ".." levels (the file store keeps it under its root).
bool confined_path(std::u16string_view path) {
  // Cuts the path at either kind of slash and compares each piece as a whole. "maps/../x" is
  // refused at its second piece, while "a..b/c" passes because no piece is exactly "..". An empty
  // path is one empty piece and passes.
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find_first_of(u"/\\", start);
    if (path.substr(start, end == path.npos ? path.npos : end - start) == u"..") return false;
    if (end == path.npos) return true;
    start = end + 1;
  }
}

// Declared before the folder is made, so that each early return after that removes the folder with
// its contents. An empty name means none was made. Removal errors are dropped, since a destructor
// has no way to report them.
struct FolderRemover {
  Bstr folder;
  ~FolderRemover() {
    if (folder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(folder.utf8()), ignored);
  }
};

}  // namespace

// ---------------------------------------------------------------- loading and creation

HRESULT CPCatClass::InitNewClass(BSTR name, BSTR description, VARIANT_BOOL visible, VARIANT_BOOL use_geographic_extent,
                                 IPCatSolution* parent, ICKBFile* product_xml, ICKBFile* template_mxd,
                                 ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  if (!parent) return fail(E_POINTER, "Input IPCatClass is NULL", IPCatClass::iid);
  if (!environment) return fail(E_POINTER, "Input IProductEnvironment is NULL", IPCatClass::iid);
  if (!name) return fail(E_POINTER, "Input name is NULL", IPCatClass::iid);
  ComPtr<IComponent> component;
  if (HRESULT hr = environment->FindComponentByName(Bstr(u"PCatEnvironment"), component.put()); FAILED(hr)) return hr;
  ComPtr<IPCatUtils> utils;
  if (!component || FAILED(component->QueryInterface(IPCatUtils::iid, utils.put_void())) || !utils) return E_POINTER;
  VARIANT_BOOL valid = VARIANT_FALSE;
  // The name is tested as the client gave it, before SetTableNameBase replaces characters in it;
  // afterwards the test would see the rewritten form.
  if (HRESULT hr = utils->IsNameValid(pcatELClass, name, &valid); FAILED(hr)) return hr;
  if (valid == VARIANT_FALSE) return fail(E_INVALIDARG, name_refusal(orvane::com::bstr_view(name)), IPCatClass::iid);
  if (HRESULT hr = SetTableNameBase(name); FAILED(hr)) return hr;
  if (HRESULT hr = InitNewEntry(name, description, visible, parent, manager, environment, row); FAILED(hr)) return hr;
  if (HRESULT hr = find_class_fields(); FAILED(hr)) return hr;
  geographic_extent_ = use_geographic_extent == VARIANT_FALSE ? VARIANT_FALSE : VARIANT_TRUE;
  // Both files go in through their setters and not by assignment: the setter also takes the file's
  // ID and notes a pending reference of +1, which ApplyFileReferences counts later. A null file is
  // allowed and notes nothing.
  if (HRESULT hr = put_ProductXML(product_xml); FAILED(hr)) return hr;
  return put_TemplateMXD(template_mxd);
}

HRESULT CPCatClass::InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  if (!row) return fail(E_POINTER, "Input IRowBuffer is NULL", IPCatClass::iid);
  if (!environment) return fail(E_POINTER, "Input IProductEnvironment is NULL", IPCatClass::iid);
  if (!manager) return fail(E_POINTER, "Input ICDBManager is NULL", IPCatClass::iid);
  // Anything but S_OK stops the loading. A success code such as S_FALSE is turned into E_FAIL, so
  // that the caller does not take a half-read class for a loaded one.
  if (HRESULT hr = Base::InitFromRow(manager, environment, row); hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  if (HRESULT hr = find_class_fields(); FAILED(hr)) return hr;
  if (HRESULT hr = read_flag(row, idx_geographic_, geographic_extent_); FAILED(hr)) return hr;
  if (HRESULT hr = read_flag(row, idx_relational_, relational_query_); FAILED(hr)) return hr;
  // Just the IDs of the two files and the two default versions are read here. The objects are
  // fetched by the Load methods when a getter first needs them, so reading the whole class table
  // opens none of them.
  if (HRESULT hr = read_id(row, idx_product_xml_, product_xml_id_); FAILED(hr)) return hr;
  if (HRESULT hr = read_id(row, idx_dmv_, dmv_id_); FAILED(hr)) return hr;
  if (HRESULT hr = read_id(row, idx_pcv_, pcv_id_); FAILED(hr)) return hr;
  if (HRESULT hr = read_id(row, idx_template_, template_id_); FAILED(hr)) return hr;
  // Comes after the base class has read the row, because it works on the name read and keeps an
  // alias that the row already has.
  return SetTableNameBase(this->name_);
}

// A name with characters that table names cannot hold is kept in its
// rewritten form as the name base; the name as read stays visible as the
// alias, unless the row keeps an alias of its own.
HRESULT CPCatClass::SetTableNameBase(BSTR name) {
  // For "Roads & Rails" the base is "Roads___Rails": two spaces and the "&" each become "_".
  // stored_name_ and an empty alias get the original text, and name_ gets the base. The argument
  // must be the name as stored or given; passing the rewritten one again would make it the stored
  // name and change the key.
  if (!name) return fail(E_POINTER, "Input name is NULL", IPCatClass::iid);
  const std::u16string_view as_read = orvane::com::bstr_view(name);
  const std::u16string base = table_name_base(as_read);
  stored_name_ = as_read;
  if (base == as_read) return S_OK;
  if (this->alias_.is_null() || this->alias_.empty()) this->alias_ = Bstr(as_read);
  // Has to be the last step: InitFromRow and Sync pass name_ itself, so as_read looks into the
  // very string that this assignment replaces.
  this->name_ = Bstr(base);
  return S_OK;
}

HRESULT CPCatClass::find_class_fields() {
  if (!this->fields_) return E_FAIL;
  // idx_parent_ stands for all seven indexes: any value but -1 means that they were looked up
  // already. A new column added to the list below is thus found in the same single pass.
  if (idx_parent_ != -1) return S_OK;
  static const Bstr template_mxd(u"TEMPLATEMXDID"), product_xml(u"PRODUCTXMLID"), dmv(u"DEFAULTDMVID"),
      pcv(u"DEFAULTPCVID"), geographic(u"GEOGRAPHICEXTENT"), relational(u"USESRELATIONALQUERY"), parent(u"PARENTID");
  return this->find_fields(this->fields_.get(), {{template_mxd, &idx_template_},
                                                 {product_xml, &idx_product_xml_},
                                                 {dmv, &idx_dmv_},
                                                 {pcv, &idx_pcv_},
                                                 {geographic, &idx_geographic_},
                                                 {relational, &idx_relational_},
                                                 {parent, &idx_parent_}});
}

HRESULT CPCatClass::Sync(VARIANT_BOOL to_row) {
  // The base class goes first in both directions. When reading, it brings back the name that
  // SetTableNameBase then rewrites; the class's own columns follow.
  if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
  if (HRESULT hr = find_class_fields(); FAILED(hr)) return hr;
  IRowBuffer* row = this->row_.get();
  if (to_row != VARIANT_FALSE) {
    if (HRESULT hr = write_flag(row, idx_geographic_, geographic_extent_); FAILED(hr)) return hr;
    if (HRESULT hr = write_flag(row, idx_relational_, relational_query_); FAILED(hr)) return hr;
    if (HRESULT hr = write_id(row, idx_product_xml_, product_xml_id_.get()); FAILED(hr)) return hr;
    if (HRESULT hr = write_id(row, idx_dmv_, dmv_id_.get()); FAILED(hr)) return hr;
    if (HRESULT hr = write_id(row, idx_pcv_, pcv_id_.get()); FAILED(hr)) return hr;
    if (HRESULT hr = write_id(row, idx_template_, template_id_.get()); FAILED(hr)) return hr;
    // A class without a parent key stores NULL and not an empty text.
    if (idx_parent_ >= 0) {
      const HRESULT hr = this->parent_key_.empty() ? row->put_Value(idx_parent_, Variant::null())
                                                   : drav::cdb::write_text(row, idx_parent_, Bstr(this->parent_key_));
      if (FAILED(hr)) return hr;
    }
  } else {
    // The name read again is the name base again.
    if (HRESULT hr = SetTableNameBase(this->name_); FAILED(hr)) return hr;
    if (HRESULT hr = read_flag(row, idx_geographic_, geographic_extent_); FAILED(hr)) return hr;
    if (HRESULT hr = read_flag(row, idx_relational_, relational_query_); FAILED(hr)) return hr;
    // For the four references an unchanged ID keeps the loaded object and a changed one drops it,
    // so that the next getter loads what the row now names.
    if (HRESULT hr = resync_id(row, idx_product_xml_, product_xml_id_, product_xml_); FAILED(hr)) return hr;
    if (HRESULT hr = resync_id(row, idx_dmv_, dmv_id_, dmv_); FAILED(hr)) return hr;
    if (HRESULT hr = resync_id(row, idx_pcv_, pcv_id_, pcv_); FAILED(hr)) return hr;
    if (HRESULT hr = resync_id(row, idx_template_, template_id_, template_); FAILED(hr)) return hr;
    // A class read again makes nothing: its datasets are made by the
    // commit that writes it, in that commit's transaction (a class put back
    // after an undone Store would otherwise make them outside any).
    return S_OK;
  }
  // Reached only when writing to the row. As existing datasets are left alone, writing a class a
  // second time makes nothing new, but it does replace a dataset that has gone missing.
  return CreateClassTables();
}

// Makes the datasets in the library's own workspace, the one the environment gives.
HRESULT CPCatClass::CreateClassTables() {
  if (!this->environment_) return E_POINTER;
  ComPtr<IWorkspace> workspace;
  if (HRESULT hr = this->environment_->get_Workspace(workspace.put()); FAILED(hr)) return hr;
  if (!workspace) return E_POINTER;
  return CreateClassTablesIn(workspace.get());
}

// The workspace is a parameter so that the same four datasets can also be made in a geodatabase
// other than the library's.
HRESULT CPCatClass::CreateClassTablesIn(IWorkspace* workspace) {
  if (!workspace) return E_POINTER;
  // Runs only if the AOI feature class has to be made. A solution without an AOI spatial reference
  // therefore stops a class that lacks this dataset, but not one that already has it. The lambda
  // holds this and is used only during the call below.
  auto aoi = [this](ComPtr<ISpatialReference>& out) -> HRESULT {
    ComPtr<IPCatSolution> solution;
    if (HRESULT hr = get_ParentSolution(solution.put()); FAILED(hr)) return hr;
    if (!solution) return fail(E_POINTER, "The catalog class has no solution", IPCatClass::iid);
    ComPtr<ICKBSpatialRef> stored;
    if (HRESULT hr = solution->get_AOISpatialRef(stored.put()); FAILED(hr)) return hr;
    if (!stored) return fail(E_POINTER, "The solution has no AOI spatial reference", IPCatClass::iid);
    if (HRESULT hr = stored->get_SpatialReference(out.put()); FAILED(hr)) return hr;
    if (!out) return fail(E_POINTER, "The solution has no AOI spatial reference", IPCatClass::iid);
    // A reference without an XY resolution gets the default one.
    ComPtr<ISpatialReferenceResolution> resolution;
    if (SUCCEEDED(out->QueryInterface(ISpatialReferenceResolution::iid, resolution.put_void())) && resolution) {
      double xy = 0;
      // Written as !(xy > 0) so that a NaN counts as no resolution, just like zero, a negative
      // value or a failed call. A resolution of 0.0001 is kept as it is.
      if (FAILED(resolution->get_XYResolution(VARIANT_TRUE, &xy)) || !(xy > 0)) {
        if (HRESULT hr = resolution->ConstructFromHorizon(); FAILED(hr)) return hr;
        if (HRESULT hr = resolution->SetDefaultXYResolution(); FAILED(hr)) return hr;
      }
    }
    return S_OK;
  };
  // name_ holds the name base, not the name as stored: "Roads & Rails" gets
  // PCAT_Roads___Rails_SERIES and its three companions.
  return create_class_datasets(workspace, this->name_.view(), aoi);
}

// ---------------------------------------------------------------- related objects

HRESULT CPCatClass::library(ComPtr<IPLEnvironment>& out) const {
  // The component is looked up anew on each call and not kept. One that is absent, or does not
  // offer IPLEnvironment, gives E_POINTER.
  out = nullptr;
  if (!this->environment_) return E_POINTER;
  ComPtr<IComponent> component;
  if (HRESULT hr = this->environment_->FindComponentByName(Bstr(u"PLEnvironment"), component.put()); FAILED(hr))
    return hr;
  if (!component || FAILED(component->QueryInterface(IPLEnvironment::iid, out.put_void())) || !out) return E_POINTER;
  return S_OK;
}

HRESULT CPCatClass::file_manager(ComPtr<ICKBFileManager>& out) const {
  out = nullptr;
  ComPtr<IPLEnvironment> pl;
  if (HRESULT hr = library(pl); FAILED(hr)) return hr;
  if (HRESULT hr = pl->get_CKBFileManager(out.put()); FAILED(hr)) return hr;
  return out ? S_OK : E_POINTER;
}

// S_OK does not promise a file: with no ID there is nothing to load, and held stays null. Callers
// must test the pointer.
HRESULT CPCatClass::load_file(ComPtr<IUID>& id, ComPtr<ICKBFile>& held) {
  if (held || !id) return S_OK;
  ComPtr<ICKBFileManager> files;
  if (HRESULT hr = file_manager(files); FAILED(hr)) return hr;
  ComPtr<ICKBFile> file;
  if (HRESULT hr = files->GetFile(id.get(), file.put()); FAILED(hr)) return hr;
  // held is assigned only after GetFile succeeded, so a failed load changes nothing and the next
  // call tries again.
  held = file;
  return S_OK;
}

HRESULT CPCatClass::LoadProductXML() { return load_file(product_xml_id_, product_xml_); }

HRESULT CPCatClass::LoadDefaultDataModelVersion() {
  if (dmv_ || !dmv_id_) return S_OK;
  ComPtr<IPLEnvironment> pl;
  if (HRESULT hr = library(pl); FAILED(hr)) return hr;
  ComPtr<ICKBModelVersionManager> versions;
  if (HRESULT hr = pl->get_CKBModelVersionManager(versions.put()); FAILED(hr)) return hr;
  if (!versions) return E_POINTER;
  ComPtr<ICKBModelVersion> version;
  if (HRESULT hr = versions->GetModelVersion(dmv_id_.get(), version.put()); FAILED(hr)) return hr;
  dmv_ = version;
  return S_OK;
}

// Goes through the class version manager rather than the library, so it also needs the catalog to
// be set, which EnsureClassVersionManager checks.
HRESULT CPCatClass::LoadDefaultClassVersion() {
  if (pcv_ || !pcv_id_) return S_OK;
  ComPtr<IPCatClassVersion> version;
  if (HRESULT hr = GetClassVersionById(pcv_id_.get(), version.put()); FAILED(hr)) return hr;
  pcv_ = version;
  return S_OK;
}

HRESULT CPCatClass::EnsureClassVersionManager() {
  if (class_version_manager_) return S_OK;
  if (!this->catalog_) return E_POINTER;
  return this->catalog_->get_PCatClassVersionManager(class_version_manager_.put());
}

HRESULT CPCatClass::class_versions(ComPtr<IPCatClassVersionManager>& out) {
  if (HRESULT hr = EnsureClassVersionManager(); FAILED(hr)) return hr;
  // The getter may succeed and still give no manager, so the pointer is tested apart from the
  // HRESULT.
  if (!class_version_manager_) return E_POINTER;
  out = class_version_manager_;
  return S_OK;
}

// ---------------------------------------------------------------- references

void CPCatClass::note_reference(ICKBFile* file, LONG delta) {
  // Changes are summed per file and an entry that reaches zero is removed. Replacing file A with B
  // notes A -1 and B +1; putting A back brings both to zero and leaves nothing pending. Null files
  // and zero changes are never entered.
  if (!file || !delta) return;
  for (auto it = pending_refs_.begin(); it != pending_refs_.end(); ++it) {
    bool same = false;
    // A failed comparison counts as "another file", so the search goes on and at worst a second
    // entry is added.
    if (FAILED(same_object(it->first.get(), file, same)) || !same) continue;
    it->second += delta;
    if (it->second == 0) pending_refs_.erase(it);
    return;
  }
  pending_refs_.emplace_back(ComPtr<ICKBFile>(file), delta);
}

LONG CPCatClass::pending_references(ICKBFile* file) const {
  for (const auto& [held, delta] : pending_refs_) {
    bool same = false;
    if (SUCCEEDED(same_object(held.get(), file, same)) && same) return delta;
  }
  return 0;
}

// Turns the pending sums into single AddReference and RemoveReference calls, file by file. Nothing
// is counted before this runs, which is what lets DropFileReferences take the changes back just by
// forgetting them.
HRESULT CPCatClass::ApplyFileReferences() {
  while (!pending_refs_.empty()) {
    auto& [file, delta] = pending_refs_.front();
    ComPtr<ICDBReferencedObject> counted;
    if (FAILED(file->QueryInterface(ICDBReferencedObject::iid, counted.put_void())) || !counted) return E_NOINTERFACE;
    while (delta != 0) {
      if (HRESULT hr = delta > 0 ? counted->AddReference() : counted->RemoveReference(); FAILED(hr)) return hr;
      // delta refers to the entry itself and moves toward zero after each call that succeeded. If
      // the second of two AddReference calls fails, the entry keeps +1, and a repeated call goes
      // on from there without counting the first one twice.
      delta += delta > 0 ? -1 : 1;
    }
    pending_refs_.erase(pending_refs_.begin());
  }
  return S_OK;
}

// Forgets the changes not counted yet. The files and IDs that the class holds stay as they were
// set.
HRESULT CPCatClass::DropFileReferences() {
  pending_refs_.clear();
  return S_OK;
}

HRESULT CPCatClass::ReleaseFiles() {
  // Passing false keeps a class without a template from getting a default one just to release it.
  // Both files are loaded before either is noted, so a failing load leaves the pending counts
  // untouched.
  if (HRESULT hr = LoadTemplateMxd(false); FAILED(hr)) return hr;
  if (HRESULT hr = LoadProductXML(); FAILED(hr)) return hr;
  // The files stay held by the class, so a second call would note -1 on each again. Call this once
  // per deletion.
  note_reference(template_.get(), -1);
  note_reference(product_xml_.get(), -1);
  return S_OK;
}

// The file a setter replaces is loaded first when only its ID is known, so
// that its count goes down too.
HRESULT CPCatClass::set_file(ComPtr<ICKBFile>& held, ComPtr<IUID>& id, ICKBFile* file) {
  if (!held && id && FAILED(load_file(id, held))) held = nullptr;
  // The old file is noted before the new one, and both go into the same sums: setting the file
  // that is already there gives -1 and then +1, which leaves no entry.
  note_reference(held.get(), -1);
  held = file;
  note_reference(file, +1);
  if (HRESULT hr = id_of(file, id); FAILED(hr)) return hr;
  return this->object_changed();
}

// ---------------------------------------------------------------- IPCatEntry

// The key of the name as stored, so that a rewritten name keeps the key
// it was claimed under.
HRESULT CPCatClass::get_NameKey(BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // stored_name_ is empty as long as SetTableNameBase has not run; the base class then makes the
  // key from what it holds.
  if (stored_name_.empty()) return Base::get_NameKey(out);
  return Bstr(name_key(stored_name_, this->parent_key_)).copy_to(out);
}

// The parent of a class is a catalog solution, so the ID is resolved through the solution manager.
HRESULT CPCatClass::get_ParentEntry(IPCatEntry** out) {
  if (!out) return fail(E_POINTER, "Output IPCatEntry is NULL", IPCatClass::iid);
  return parent_by_id(&IPCatSolutionManager::GetSolutionById, out);
}

HRESULT CPCatClass::IsVisibleForUser(ICKBUser* user, IPCatPermissionManager* permissions, VARIANT_BOOL* visible) {
  // The answer is set to false first, so that a permission check that fails leaves the class
  // hidden.
  if (visible) *visible = VARIANT_FALSE;
  return this->IsVisibleByPermission(user, permissions, visible);
}

// ---------------------------------------------------------------- IPCatClass

HRESULT CPCatClass::get_ParentSolution(IPCatSolution** out) {
  if (!out) return fail(E_POINTER, "Output IPCatSolution is NULL", IPCatClass::iid);
  return parent_as(out);
}

HRESULT CPCatClass::get_UseGeographicExtent(VARIANT_BOOL* out) {
  if (!out) return fail(E_POINTER, "Output bool is NULL", IPCatClass::iid);
  *out = geographic_extent_;
  return S_OK;
}
HRESULT CPCatClass::put_UseGeographicExtent(VARIANT_BOOL flag) {
  geographic_extent_ = flag == VARIANT_FALSE ? VARIANT_FALSE : VARIANT_TRUE;
  return this->object_changed();
}
HRESULT CPCatClass::get_UseRelationalQuery(VARIANT_BOOL* out) {
  if (!out) return fail(E_POINTER, "Output bool is NULL", IPCatClass::iid);
  *out = relational_query_;
  return S_OK;
}
HRESULT CPCatClass::put_UseRelationalQuery(VARIANT_BOOL flag) {
  relational_query_ = flag == VARIANT_FALSE ? VARIANT_FALSE : VARIANT_TRUE;
  return this->object_changed();
}

HRESULT CPCatClass::get_ProductXML(ICKBFile** out) {
  if (!out) return fail(E_POINTER, "Output ICKBFile is NULL", IPCatClass::iid);
  *out = nullptr;
  // A failed load is reported as S_FALSE with a null file. As SUCCEEDED accepts S_FALSE, callers
  // have to test the pointer as well.
  if (FAILED(LoadProductXML())) return S_FALSE;
  return product_xml_.copy_to(out);
}
HRESULT CPCatClass::put_ProductXML(ICKBFile* file) { return set_file(product_xml_, product_xml_id_, file); }

HRESULT CPCatClass::get_DefaultDataModelVersion(ICKBModelVersion** out) {
  if (!out) return fail(E_POINTER, "Output ICKBModelVersion is NULL", IPCatClass::iid);
  *out = nullptr;
  if (FAILED(LoadDefaultDataModelVersion())) return S_FALSE;
  return dmv_.copy_to(out);
}
// Unlike the two files, a default version carries no reference count, so the setter replaces the
// object and its ID without noting anything. Null clears both.
HRESULT CPCatClass::put_DefaultDataModelVersion(ICKBModelVersion* version) {
  dmv_ = version;
  if (HRESULT hr = id_of(version, dmv_id_); FAILED(hr)) return hr;
  return this->object_changed();
}

HRESULT CPCatClass::get_DefaultClassVersion(IPCatClassVersion** out) {
  if (!out) return fail(E_POINTER, "Output IClassVersion is NULL", IPCatClass::iid);
  *out = nullptr;
  if (FAILED(LoadDefaultClassVersion())) return S_FALSE;
  return pcv_.copy_to(out);
}
HRESULT CPCatClass::put_DefaultClassVersion(IPCatClassVersion* version) {
  pcv_ = version;
  if (HRESULT hr = id_of(version, pcv_id_); FAILED(hr)) return hr;
  return this->object_changed();
}

HRESULT CPCatClass::get_TemplateMXD(ICKBFile** out) {
  if (!out) return fail(E_POINTER, "Output ICKBFile is NULL", IPCatClass::iid);
  *out = nullptr;
  if (FAILED(LoadTemplateMxd())) return S_FALSE;
  return template_.copy_to(out);
}
HRESULT CPCatClass::put_TemplateMXD(ICKBFile* file) { return set_file(template_, template_id_, file); }

// The copy points at the same two files and counts its own reference on
// each (through its creation); nothing more is counted.
HRESULT CPCatClass::CopyClass(BSTR new_name, IPCatClass** out) {
  if (!new_name) return fail(E_POINTER, "Input string is NULL", IPCatClass::iid);
  if (!out) return fail(E_POINTER, "Input IPCatClass is NULL", IPCatClass::iid);
  *out = nullptr;
  // Both files are loaded before anything is created. If either cannot be loaded, the result is
  // S_FALSE with no copy, rather than a copy that lacks a file.
  if (FAILED(LoadProductXML()) || FAILED(LoadTemplateMxd())) return S_FALSE;
  ComPtr<IPCatSolution> parent;
  if (HRESULT hr = get_ParentSolution(parent.put()); FAILED(hr)) return hr;
  ComPtr<IPCatClassManager> classes;
  if (!this->manager_ || FAILED(this->manager_->QueryInterface(IPCatClassManager::iid, classes.put_void())) || !classes)
    return E_POINTER;
  // Handed on are the description, the visibility, the geographic extent flag, the parent and the
  // two files. The relational query flag, the default versions, the series and the class versions
  // are not passed.
  return classes->CreateClass(new_name, this->description_, this->visible_, geographic_extent_, parent.get(),
                              product_xml_.get(), template_.get(), nullptr, out);
}

// The series calls are all forwarded to the series manager through to_children. Listing, lookup by
// name and creation pass this class along; lookup by ID and deletion do not.
HRESULT CPCatClass::get_RelatedSeries(IPCatSeriesCollection** out) {
  return to_children(&IPCatSeriesManager::GetRelatedSeries, this, out);
}
HRESULT CPCatClass::GetSeriesById(IUID* id, IPCatSeries** out) {
  return to_children(&IPCatSeriesManager::GetSeriesById, id, out);
}
HRESULT CPCatClass::GetSeriesByName(BSTR name, IPCatSeries** out) {
  return to_children(&IPCatSeriesManager::GetSeriesByName, name, this, out);
}
HRESULT CPCatClass::CreateSeries(BSTR name, BSTR description, VARIANT_BOOL visible, IPCatEntryType* type,
                                 ICKBFile* template_mxd, IPCatSeries** out) {
  return to_children(&IPCatSeriesManager::CreateSeries, name, description, visible, this, type, template_mxd, out);
}
HRESULT CPCatClass::DeleteSeries(VARIANT_BOOL descendants, IPCatSeries* item, ITrackCancel* tracker) {
  return to_children(&IPCatSeriesManager::DeleteSeries, descendants, item, tracker);
}

HRESULT CPCatClass::get_RelatedClassVersions(IPCatClassVersionCollection** out) {
  ComPtr<IPCatClassVersionManager> versions;
  if (HRESULT hr = class_versions(versions); FAILED(hr)) return hr;
  return versions->GetRelatedClassVersions(this, out);
}
HRESULT CPCatClass::GetClassVersionById(IUID* id, IPCatClassVersion** out) {
  ComPtr<IPCatClassVersionManager> versions;
  if (HRESULT hr = class_versions(versions); FAILED(hr)) return hr;
  return versions->GetClassVersion(id, out);
}
// Walks the related class versions and returns the first that compares as equal. No match is not
// an error: the result is S_OK with a null version, so callers must test the pointer.
HRESULT CPCatClass::GetClassVersionByVersion(tagCDBVersionData version, IPCatClassVersion** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<IPCatClassVersionCollection> related;
  if (HRESULT hr = get_RelatedClassVersions(related.put()); FAILED(hr)) return hr;
  LONG count = 0;
  if (related)
    if (HRESULT hr = related->get_Count(&count); FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IPCatClassVersion> candidate;
    if (HRESULT hr = related->Item(i, candidate.put()); FAILED(hr)) return hr;
    if (!candidate) continue;
    cdbVOCompare compared = cdbVOCDifferent;
    if (HRESULT hr = candidate->CompareToVersionData(version, &compared); FAILED(hr)) return hr;
    // Only cdbVOCEqual is a hit; with any other result the search goes on to the next version.
    if (compared == cdbVOCEqual) {
      *out = candidate.detach();
      return S_OK;
    }
  }
  return S_OK;
}
HRESULT CPCatClass::CreateClassVersion(tagCDBVersionData version, BSTR date, BSTR comment, IPCatClassVersion** out) {
  ComPtr<IPCatClassVersionManager> versions;
  if (HRESULT hr = class_versions(versions); FAILED(hr)) return hr;
  return versions->CreateClassVersion(version, date, comment, this, out);
}
HRESULT CPCatClass::DeleteClassVersion(IPCatClassVersion* version) {
  ComPtr<IPCatClassVersionManager> versions;
  if (HRESULT hr = class_versions(versions); FAILED(hr)) return hr;
  return versions->DeleteClassVersion(version);
}

// ---------------------------------------------------------------- template map document

HRESULT CPCatClass::LoadTemplateMxd(bool make_default) {
  // Tries in turn the held file, the file of the known ID, and, only if make_default is set, a
  // default document.
  if (template_) return S_OK;
  if (template_id_)
    if (HRESULT hr = load_file(template_id_, template_); FAILED(hr)) return hr;
  if (template_ || !make_default) return S_OK;
  // Asked for only for a class whose catalog ID was asked for already.
  if (!this->pcat_id_) return S_FALSE;
  const HRESULT hr = RequestDefaultDocument();
  // Other success codes are folded into S_OK, so that S_FALSE from this method has one meaning:
  // the catalog ID was not asked for yet.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CPCatClass::MakeDefaultDocument() {
  // Returns both on a failure and when a template is there already, so an existing template is
  // never replaced. With false, the loading itself asks for no default document.
  if (HRESULT hr = LoadTemplateMxd(false); FAILED(hr) || template_) return hr;
  // Must come before make_default_template, which uses pcat_id_ without testing it.
  if (HRESULT hr = EnsurePCatID(); FAILED(hr)) return hr;
  return make_default_template();
}

// A new map document named after the class, stored in the library, with
// the class's catalog path in its stream "PNCLASS". It becomes the class's
// template only when every step succeeded; otherwise the new library file
// is given up again.
HRESULT CPCatClass::make_default_template() {
  ComPtr<IPCatUtils> utils;
  if (!this->catalog_ || FAILED(this->catalog_->QueryInterface(IPCatUtils::iid, utils.put_void())) || !utils)
    return E_POINTER;
  BSTR fixed = Bstr(this->name_.view()).detach();
  const HRESULT fixing = utils->FixFileName(&fixed);
  // FixFileName may replace the string it is given, so ownership is released for the call and
  // taken back before the result is tested; otherwise the string would leak on failure.
  Bstr name = Bstr::attach(fixed);
  if (FAILED(fixing)) return fixing;
  name = Bstr(name.str() + u".mxd");
  // The name is tested after fixing and with its extension, as this is the text joined to both
  // temporary folders below.
  if (!plain_file_name(name.view()))
    return fail(E_INVALIDARG, "The catalog class's name gives no file name for its template map document",
                IPCatClass::iid);
  Bstr path;
  // The catalog path, the solution and the storage path are all obtained before a file is made, so
  // a failure up to there has nothing to undo.
  if (HRESULT hr = this->pcat_id_->get_Path(path.put()); FAILED(hr)) return hr;

  ComPtr<ICKBFileManager> files;
  if (HRESULT hr = file_manager(files); FAILED(hr)) return hr;
  ComPtr<IPCatSolution> solution;
  if (HRESULT hr = get_ParentSolution(solution.put()); FAILED(hr)) return hr;
  if (!solution) return fail(E_POINTER, "The catalog class has no solution", IPCatClass::iid);
  VARIANT_BOOL network = VARIANT_FALSE;
  Bstr storage;
  if (HRESULT hr = solution->get_UsesNetworkStorage(&network); FAILED(hr)) return hr;
  if (network != VARIANT_FALSE) {
    if (HRESULT hr = solution->get_FileStoragePath(storage.put()); FAILED(hr)) return hr;
    if (!confined_path(storage.view()))
      return fail(E_INVALIDARG, "The solution's file storage path leaves the library's folders", IPCatClass::iid);
  }

  ComPtr<ICKBFile> file;
  {
    // This folder lives only until the end of the block: once the library has created its file
    // from the document, the local one is not needed.
    FolderRemover first;
    if (HRESULT hr = CDRAVUtils::CreateTempDir(first.folder.put()); FAILED(hr)) return hr;
    const Bstr document(first.folder.str() + u"/" + name.str());
    ComPtr<IMapDocument> map;
    // The carto library is linked: called directly, it needs no registration.
    if (HRESULT hr = orvane::carto::create_carto_object(CLSID_MapDocument, IMapDocument::iid, map.put_void());
        FAILED(hr))
      return hr;
    if (HRESULT hr = map->New(document); FAILED(hr)) return hr;
    // The document is closed before the library reads it from the folder, so that it is not still
    // held open here.
    if (HRESULT hr = map->Close(); FAILED(hr)) return hr;
    const Bstr empty(u""), type(u"mxd");
    const HRESULT hr =
        network != VARIANT_FALSE
            ? files->CreateCKBFileAtPath(name, empty, type, first.folder, empty, storage, nullptr, file.put())
            : files->CreateCKBFile(name, empty, type, first.folder, empty, nullptr, file.put());
    // No library file is at hand yet, so this failure returns directly and not through give_up.
    if (FAILED(hr)) return hr;
    if (!file) return E_POINTER;
  }
  // From here on the library has a new file that no class refers to. Each failing step below has
  // to return through give_up, or that file would stay behind.
  auto give_up = [&](HRESULT hr) { return drav::library::give_up_new_file(files.get(), file.get(), hr); };
  // The folder is removed only after the return value has been computed, so the checked-out copy
  // is still there while give_up runs.
  FolderRemover second;
  if (HRESULT hr = CDRAVUtils::CreateTempDir(second.folder.put()); FAILED(hr)) return give_up(hr);
  VARIANT_BOOL out = VARIANT_FALSE;
  if (HRESULT hr = file->CheckOut(second.folder, nullptr, &out); FAILED(hr)) return give_up(hr);
  // A refused check-out can come with a successful HRESULT and a false flag, so both are tested;
  // the check-in below is handled the same way.
  if (out == VARIANT_FALSE)
    return give_up(fail(E_FAIL, "The template map document could not be checked out", IPCatClass::iid));
  ComPtr<IComponent> component;
  ComPtr<IPNUtils> streams;
  if (HRESULT hr = this->environment_->FindComponentByName(Bstr(u"PNEnvironment"), component.put()); FAILED(hr))
    return give_up(hr);
  if (!component || FAILED(component->QueryInterface(IPNUtils::iid, streams.put_void())) || !streams)
    return give_up(fail(E_POINTER, "The extraction environment cannot be found", IPCatClass::iid));
  const Bstr local(second.folder.str() + u"/" + name.str());
  // The stream is written to the checked-out copy, before CheckIn, so that the document the
  // library takes back carries the class's path.
  if (HRESULT hr = streams->WriteStream(local, Bstr(u"PNCLASS"), path); FAILED(hr)) return give_up(hr);
  VARIANT_BOOL in = VARIANT_FALSE;
  if (HRESULT hr = file->CheckIn(nullptr, &in); FAILED(hr)) return give_up(hr);
  if (in == VARIANT_FALSE)
    return give_up(fail(E_FAIL, "The template map document could not be checked in", IPCatClass::iid));
  // The file manager is stored before the class takes the file, so that the class never points at
  // a file whose storing failed.
  if (HRESULT hr = files->Store(); FAILED(hr)) return give_up(hr);
  // Using the setter notes the +1 reference and marks the class as changed; the template's ID
  // reaches the row when Sync next writes it.
  if (HRESULT hr = put_TemplateMXD(file.get()); FAILED(hr)) return give_up(hr);
  return S_OK;
}

}  // namespace drav::catalog
