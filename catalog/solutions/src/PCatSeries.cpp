// CPCatSeries: a row of a class's series table (see PCatSeries.h).
#include "drav/catalog/solutions/PCatSeries.h"

#include <filesystem>
#include <system_error>

#include <Ondrel/extraction.h>
#include <Ondrel/framework.h>

#include <drav/cdb/library_managers.h>
#include <drav/core/CDRAVUtils.h>
#include <drav/filestore/local_paths.h>
#include <drav/files/admin.h>
#include <orvane/geodatabase/interfaces/rows.h>

#include "drav/catalog/name_rules.h"
#include "drav/catalog/solutions/pending_references.h"
#include "drav/catalog/solutions/storage_paths.h"

namespace drav::catalog {

using drav::cdb::Bstr;
using drav::cdb::ComPtr;
using drav::cdb::Variant;
namespace fs = std::filesystem;

namespace {

// Built on the first call and kept for the life of the program, so the reference handed out stays
// valid and all series share one string. The same holds for the two names below.
const Bstr& template_column() {
  static const Bstr name(u"TEMPLATEMXDID");
  return name;
}
const Bstr& type_column() {
  static const Bstr name(u"ENTRYTYPEID");
  return name;
}
const Bstr& parent_column() {
  static const Bstr name(u"PARENTID");
  return name;
}

// Writes an ID as its key text. A null ID, or one whose key comes out empty, is written as a null
// column and not as an empty string; a key that cannot be made returns before the row is touched.
HRESULT write_key(IRowBuffer* row, LONG index, IUID* id) {
  std::u16string key;
  if (id)
    if (HRESULT hr = drav::cdb::uid_key(id, key); FAILED(hr)) return hr;
  if (key.empty()) return row->put_Value(index, Variant::null());
  return drav::cdb::write_text(row, index, Bstr(key).get());
}

// A UID of a row's GFID column (none for a null or empty value).
HRESULT read_key(IRowBuffer* row, LONG index, ComPtr<IUID>& id) {
  // Cleared before the read, so a failing read cannot leave the ID of an earlier row behind.
  id = nullptr;
  Bstr text;
  if (HRESULT hr = drav::cdb::read_text_or_clear(row, index, text); FAILED(hr)) return hr;
  if (text.empty()) return S_OK;
  // Text that is no valid UID counts as no ID, so a row with a bad link still loads. follow_key is
  // stricter: there the same text is a failure that keeps the held ID.
  if (FAILED(drav::cdb::new_uid(text.view(), id))) id = nullptr;
  return S_OK;
}

// Takes the row's ID into `id` and drops `cached` when the ID changed.
template <typename Cached>
HRESULT follow_key(IRowBuffer* row, LONG index, ComPtr<IUID>& id, ComPtr<Cached>& cached) {
  Bstr text;
  if (HRESULT hr = drav::cdb::read_text_or_clear(row, index, text); FAILED(hr)) return hr;
  // A null or empty column means the link was removed: the ID and the object resolved from it go
  // together, since a cached object without its ID would still be handed out.
  if (text.empty()) {
    id = nullptr;
    cached = nullptr;
    return S_OK;
  }
  std::u16string held;
  // Both sides are compared as keys, not as raw column text. When they match, the cached object is
  // kept and need not be looked up again.
  if (id && drav::cdb::uid_key(id.get(), held) == S_OK && held == drav::cdb::gfid_key(text.view())) return S_OK;
  ComPtr<IUID> fresh;
  // The new UID is built aside first; if that fails, both the held ID and the cached object stay
  // as they were.
  if (HRESULT hr = drav::cdb::new_uid(text.view(), fresh); FAILED(hr)) return hr;
  id = std::move(fresh);
  // The cached object belongs to the former ID. Left in place, it would hide the new one, because
  // the resolving methods return early once an object is cached.
  cached = nullptr;
  return S_OK;
}

// Temporary folders of the template's making, removed whatever happens.
struct TempFolders {
  std::vector<std::u16string> made;
  HRESULT make(std::u16string& folder) {
    Bstr text;
    if (HRESULT hr = CDRAVUtils::CreateTempDir(text.put()); FAILED(hr)) return hr;
    folder = text.str();
    // Recorded only after the folder was created, so the destructor removes nothing that this
    // object did not make.
    made.push_back(folder);
    return S_OK;
  }
  ~TempFolders() {
    std::error_code ec;
    // The error_code form reports a failure without throwing, which matters in a destructor; a
    // folder that cannot be removed is skipped and the next one is still tried.
    for (const auto& folder : made) fs::remove_all(drav::filestore::local_folder(folder), ec);
  }
};

}  // namespace

// Releases each object before the ID it was resolved from. No reference change is noted here:
// letting go of the object in memory says nothing about the row, which still names the template.
CPCatSeries::~CPCatSeries() {
  template_ = nullptr;
  template_id_ = nullptr;
  type_ = nullptr;
  type_id_ = nullptr;
}

HRESULT CPCatSeries::FindSeriesFields() {
  // Any value but -2 means the look-up has succeeded before, so repeated calls from Sync cost
  // nothing.
  if (idx_template_ != -2) return S_OK;
  if (!fields_) return E_FAIL;
  LONG template_index = -1;
  if (HRESULT hr = find_fields(
          fields_.get(),
          {{template_column(), &template_index}, {type_column(), &idx_type_}, {parent_column(), &idx_parent_}});
      FAILED(hr))
    return hr;
  // Set last, from a local, because this index doubles as the "done" mark: a failed look-up leaves
  // it at -2 and the next call tries again.
  idx_template_ = template_index;
  return S_OK;
}

HRESULT CPCatSeries::InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  if (!row) return fail(E_POINTER, "Input IRowBuffer is NULL", IPCatSeries::iid);
  if (!environment) return fail(E_POINTER, "Input IProductEnvironment is NULL", IPCatSeries::iid);
  if (!manager) return fail(E_POINTER, "Input ICDBManager is NULL", IPCatSeries::iid);
  // The base goes first because the code below works on its row_ and fields_. Any result other
  // than S_OK is passed on as it is, so even a success code such as S_FALSE ends here without
  // reading the series columns.
  if (HRESULT hr = Base::InitFromRow(manager, environment, row); hr != S_OK) return hr;
  if (HRESULT hr = FindSeriesFields(); FAILED(hr)) return hr;
  // Only the IDs are read from the row. The file and the type are dropped here and resolved on
  // demand, so loading a whole table does not ask the library for each template.
  template_ = nullptr;
  type_ = nullptr;
  if (HRESULT hr = read_key(row_.get(), idx_template_, template_id_); FAILED(hr)) return hr;
  return read_key(row_.get(), idx_type_, type_id_);
}

HRESULT CPCatSeries::InitNewSeries(BSTR name, BSTR description, VARIANT_BOOL visible, IPCatClass* klass,
                                   IPCatEntryType* series_type, ICKBFile* template_mxd, ICDBManager* manager,
                                   IProductEnvironment* environment, IRowBuffer* row) {
  if (!klass) return fail(E_POINTER, "Input IPCatClass is NULL", IPCatSeries::iid);
  if (!name) return fail(E_POINTER, "Input string is NULL", IPCatSeries::iid);
  if (!is_name_valid(pcatELSeries, orvane::com::bstr_view(name)))
    return fail(E_INVALIDARG, name_refusal(orvane::com::bstr_view(name)), IPCatSeries::iid);
  // Must precede the two setters: they mark the entry as changed and note the template's count
  // with manager_, which the entry needs to have by then.
  if (HRESULT hr = InitNewEntry(name, description, visible, klass, manager, environment, row); FAILED(hr)) return hr;
  if (HRESULT hr = FindSeriesFields(); FAILED(hr)) return hr;
  // A new series has no earlier template, so this notes a single +1 for a given file and nothing
  // for a null one. With null, the series stays without a template until a read asks for the
  // default.
  if (HRESULT hr = put_TemplateMXD(template_mxd); FAILED(hr)) return hr;
  return put_SeriesType(series_type);
}

HRESULT CPCatSeries::LoadSeriesType() {
  // Nothing to do when the type is already held or the row names none. If the type manager finds
  // no entry, type_ stays null and a later call asks again.
  if (type_ || !type_id_) return S_OK;
  if (!catalog_) return E_POINTER;
  ComPtr<IPCatEntryTypeManager> types;
  if (HRESULT hr = catalog_->get_PCatEntryTypeManager(types.put()); FAILED(hr)) return hr;
  if (!types) return E_POINTER;
  ComPtr<IPCatEntryType> found;
  if (HRESULT hr = types->GetEntryType(type_id_.get(), found.put()); FAILED(hr)) return hr;
  type_ = std::move(found);
  return S_OK;
}

// The cached template, else the library file its ID names (none when the
// library has no such file).
HRESULT CPCatSeries::ResolveTemplate() {
  // S_OK does not promise a template: template_ is still null when there is no ID, or when the
  // library does not know the file. In the second case the ID is kept, so callers must test
  // template_ itself.
  if (template_ || !template_id_) return S_OK;
  ComPtr<ICKBFileManager> files;
  if (HRESULT hr = drav::cdb::library_manager(environment_, &IPLEnvironment::get_CKBFileManager, files); FAILED(hr))
    return hr;
  ComPtr<ICKBFile> found;
  if (HRESULT hr = files->GetFile(template_id_.get(), found.put()); FAILED(hr)) return hr;
  template_ = std::move(found);
  return S_OK;
}

HRESULT CPCatSeries::EnsureTemplateMXD() {
  if (HRESULT hr = ResolveTemplate(); FAILED(hr)) return hr;
  if (template_) return S_OK;
  // The default document carries the series' catalog path, so none is requested before the catalog
  // ID exists.
  if (!pcat_id_) return S_FALSE;
  // The class's template, which the series' is made from, is asked for
  // too: the class manager commits first within a Store.
  ComPtr<IPCatClass> klass;
  if (HRESULT hr = get_ParentClass(klass.put()); FAILED(hr)) return hr;
  if (klass) {
    ComPtr<ICKBFile> source;
    // The returned file is not used; the call matters for its effect on the class, which may have
    // to request its own default first.
    if (HRESULT hr = klass->get_TemplateMXD(source.put()); FAILED(hr)) return hr;
  }
  const HRESULT hr = RequestDefaultDocument();
  // Other success codes are folded into S_OK, so that S_FALSE from this method keeps its one
  // meaning, that the catalog ID is missing.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CPCatSeries::MakeDefaultDocument() {
  // Checked again because a template may have been set between the request and the commit; then
  // nothing is made and S_OK is returned.
  if (HRESULT hr = ResolveTemplate(); FAILED(hr) || template_) return hr;
  // MakeTemplate reads both the solution's ID and the path from pcat_id_, so it has to exist
  // before that call.
  if (HRESULT hr = EnsurePCatID(); FAILED(hr)) return hr;
  return MakeTemplate();
}

// Gives the template without requesting a default, unlike get_TemplateMXD, so asking for it never
// causes a document to be made.
HRESULT CPCatSeries::HeldTemplate(ICKBFile** file) {
  if (!file) return E_POINTER;
  *file = nullptr;
  if (HRESULT hr = ResolveTemplate(); FAILED(hr)) return hr;
  return template_.copy_to(file);
}

// A copy of the class's template, named after the series, taken into the
// library with the series' catalog path in its "PNSERIES" stream. It
// becomes the series' template only once that stream is written and the
// file checked in; the temporary copies go in any case.
HRESULT CPCatSeries::MakeTemplate() {
  ComPtr<IPCatClass> klass;
  if (HRESULT hr = get_ParentClass(klass.put()); FAILED(hr)) return hr;
  if (!klass) return E_POINTER;
  ComPtr<ICKBFile> source;
  if (HRESULT hr = klass->get_TemplateMXD(source.put()); FAILED(hr)) return hr;
  // A class without a template is no error: the series stays without one, and a later read can ask
  // again.
  if (!source) return S_OK;

  // Lives until the method returns, so each exit below, early or not, removes the folders made so
  // far.
  TempFolders folders;
  std::u16string folder;
  if (HRESULT hr = folders.make(folder); FAILED(hr)) return hr;
  VARIANT_BOOL copied = VARIANT_FALSE;
  if (HRESULT hr = source->GetLatest(Bstr(folder), nullptr, &copied); FAILED(hr)) return hr;
  Bstr display;
  if (HRESULT hr = source->get_DisplayName(display.put()); FAILED(hr)) return hr;
  // Stored text names the file to take: only a file inside the folder.
  std::string from, to;
  if (FAILED(drav::filestore::build_local_path(folder, display.view(), from)))
    return fail(E_INVALIDARG, "The class's template map document \"" + display.utf8() + "\" is not a plain file name",
                IPCatSeries::iid);
  // This one name serves three steps that must agree: the renamed copy, the library file created
  // from it, and the path of the checked-out document. If fix_file_name leaves "Topo50" as it is,
  // all three use "Topo50.mxd".
  const std::u16string file_name = fix_file_name(name_.view()) + u".mxd";
  if (HRESULT hr = drav::filestore::build_local_path(folder, file_name, to); FAILED(hr)) return hr;
  std::error_code ec;
  // Skipped when the class's document already has the wanted name.
  if (from != to) fs::rename(from, to, ec);

  ComPtr<ICKBFileManager> files;
  if (HRESULT hr = drav::cdb::library_manager(environment_, &IPLEnvironment::get_CKBFileManager, files); FAILED(hr))
    return hr;
  ComPtr<IPCatEnvironmentAdmin> admin;
  if (!catalog_ || FAILED(catalog_->QueryInterface(IPCatEnvironmentAdmin::iid, admin.put_void())) || !admin)
    return E_POINTER;
  ComPtr<IPCatSolutionManager> solutions;
  if (HRESULT hr = admin->GetSolutionManager(solutions.put()); FAILED(hr)) return hr;
  ComPtr<IUID> solution_id;
  // The solution is taken from the catalog ID, not by walking up through the class; it is needed
  // for its storage settings only.
  if (HRESULT hr = pcat_id_->get_SolutionID(solution_id.put()); FAILED(hr)) return hr;
  ComPtr<IPCatSolution> solution;
  if (solutions)
    if (HRESULT hr = solutions->GetSolutionById(solution_id.get(), solution.put()); FAILED(hr)) return hr;
  if (!solution) return E_POINTER;
  VARIANT_BOOL network = VARIANT_FALSE;
  if (HRESULT hr = solution->get_UsesNetworkStorage(&network); FAILED(hr)) return hr;
  ComPtr<ICKBFile> made;
  if (network != VARIANT_FALSE) {
    Bstr storage;
    if (HRESULT hr = solution->get_FileStoragePath(storage.put()); FAILED(hr)) return hr;
    // Checked before the library is given the path. A folder such as "/data/maps" passes, while
    // "maps" (not absolute) and "/data/../maps" (a ".." part) are refused, and no library file has
    // been created yet.
    if (!is_confined_storage_folder(storage.view()))
      return fail(E_INVALIDARG,
                  "The solution's file storage path \"" + storage.utf8() +
                      "\" is not an absolute folder without \".\" or \"..\" parts",
                  IPCatSeries::iid);
    if (HRESULT hr = files->CreateCKBFileAtPath(Bstr(file_name), Bstr(u""), Bstr(u"mxd"), Bstr(folder), Bstr(u""),
                                                storage, nullptr, made.put());
        FAILED(hr))
      return hr;
  } else if (HRESULT hr = files->CreateCKBFile(Bstr(file_name), Bstr(u""), Bstr(u"mxd"), Bstr(folder), Bstr(u""),
                                               nullptr, made.put());
             FAILED(hr)) {
    return hr;
  }
  if (!made) return E_POINTER;
  // A document whose check-out, stream, check-in or store failed is none:
  // the library file is given up, and the next commit makes another.
  auto give_up = [&](HRESULT hr) { return drav::library::give_up_new_file(files.get(), made.get(), hr); };

  // A second folder keeps the checked-out document apart from the source copy, which has the same
  // file name in the first folder.
  std::u16string out_folder;
  if (HRESULT hr = folders.make(out_folder); FAILED(hr)) return give_up(hr);
  VARIANT_BOOL checked_out = VARIANT_FALSE;
  if (HRESULT hr = made->CheckOut(Bstr(out_folder), nullptr, &checked_out); FAILED(hr)) return give_up(hr);
  // A check-out can succeed as a call and still report that nothing was checked out, so the flag
  // is tested as well as the result.
  if (checked_out == VARIANT_FALSE)
    return give_up(fail(E_FAIL, "The new template map document could not be checked out to write its catalog path",
                        IPCatSeries::iid));
  std::string document;
  if (HRESULT hr = drav::filestore::build_local_path(out_folder, file_name, document); FAILED(hr)) return give_up(hr);
  Bstr path;
  if (HRESULT hr = pcat_id_->get_Path(path.put()); FAILED(hr)) return give_up(hr);
  ComPtr<IComponent> component;
  if (HRESULT hr = environment_->FindComponentByName(Bstr(u"PNEnvironment"), component.put()); FAILED(hr))
    return give_up(hr);
  ComPtr<IPNUtils> utils;
  if (!component || FAILED(component->QueryInterface(IPNUtils::iid, utils.put_void())) || !utils)
    return give_up(E_POINTER);
  // Has to come between check-out and check-in: the stream is written to the local document, and
  // the check-in is what brings it into the library.
  if (HRESULT hr = utils->WriteStream(Bstr(orvane::com::to_u16(document)), Bstr(u"PNSERIES"), path); FAILED(hr))
    return give_up(hr);
  VARIANT_BOOL checked_in = VARIANT_FALSE;
  if (HRESULT hr = made->CheckIn(nullptr, &checked_in); FAILED(hr)) return give_up(hr);
  if (checked_in == VARIANT_FALSE)
    return give_up(fail(E_FAIL, "The new template map document could not be checked in", IPCatSeries::iid));
  // The new file itself is the library's at once; the series' reference
  // on it goes with the Store that writes the series.
  if (HRESULT hr = files->Store(); FAILED(hr)) return give_up(hr);
  // Last, so the series never names a document that is unfinished. It also marks the series as
  // changed and notes the +1 that its row will account for.
  if (HRESULT hr = put_TemplateMXD(made.get()); FAILED(hr)) return give_up(hr);
  return S_OK;
}

HRESULT CPCatSeries::Sync(VARIANT_BOOL to_row) {
  if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
  if (HRESULT hr = FindSeriesFields(); FAILED(hr)) return hr;
  // To the row, the held IDs are written, not the cached objects. From the row, the IDs are
  // followed and a cached object is dropped only if its ID changed; no reference count is noted in
  // either direction.
  if (to_row != VARIANT_FALSE) {
    if (HRESULT hr = write_key(row_.get(), idx_template_, template_id_.get()); FAILED(hr)) return hr;
    if (HRESULT hr = write_key(row_.get(), idx_type_, type_id_.get()); FAILED(hr)) return hr;
    // The parent's GFID as the entry holds it: no look-up of the class.
    const std::u16string& parent = parent_key();
    if (parent.empty()) return row_->put_Value(idx_parent_, Variant::null());
    return drav::cdb::write_text(row_.get(), idx_parent_, Bstr(parent).get());
  }
  // A column that cannot be read leaves its link as it was.
  (void)follow_key(row_.get(), idx_template_, template_id_, template_);
  (void)follow_key(row_.get(), idx_type_, type_id_, type_);
  return S_OK;
}

// Visible to a user whose grant covers the series (on it, its class or its
// solution) or lies below it.
HRESULT CPCatSeries::IsVisibleForUser(ICKBUser* user, IPCatPermissionManager* permissions, VARIANT_BOOL* visible) {
  if (!visible) return E_POINTER;
  *visible = VARIANT_FALSE;
  return IsVisibleByPermission(user, permissions, visible);
}

// The class through the entry base, else through the class manager's
// public look-up.
HRESULT CPCatSeries::get_ParentEntry(IPCatEntry** out) { return parent_by_id(&IPCatClassManager::GetClassById, out); }

// ---------------------------------------------------------------- IPCatSeries

HRESULT CPCatSeries::get_ParentClass(IPCatClass** out) {
  if (!out) return fail(E_POINTER, "Output IPCatClass is NULL", IPCatSeries::iid);
  return parent_as(out);
}

HRESULT CPCatSeries::get_SeriesType(IPCatEntryType** out) {
  if (!out) return fail(E_POINTER, "Output IPCatEntryType is NULL", IPCatSeries::iid);
  *out = nullptr;
  // A type that could not be loaded gives S_FALSE, while a series without a type gives S_OK; the
  // output is null in both cases.
  if (FAILED(LoadSeriesType())) return S_FALSE;
  return type_ ? type_.copy_to(out) : S_OK;
}

HRESULT CPCatSeries::put_SeriesType(IPCatEntryType* series_type) {
  type_ = ComPtr<IPCatEntryType>(series_type);
  type_id_ = nullptr;
  // If the type gives no ID, type_id_ stays null and the next Sync writes a null column. Unlike
  // the template, a type has no reference count to note here.
  if (series_type && FAILED(series_type->get_ID(type_id_.put()))) type_id_ = nullptr;
  return object_changed();
}

// Reading the template may make it; a making that failed is reported.
HRESULT CPCatSeries::get_TemplateMXD(ICKBFile** out) {
  if (!out) return fail(E_POINTER, "Output ICKBFile is NULL", IPCatSeries::iid);
  *out = nullptr;
  // S_FALSE passes this test, so a series whose catalog ID is not built yet returns S_OK with a
  // null file.
  if (HRESULT hr = EnsureTemplateMXD(); FAILED(hr)) return hr;
  return template_ ? template_.copy_to(out) : S_OK;
}

// The file held before loses one count and the new one gains one, both
// with the Store that writes the row; a file the row named but nobody
// resolved is resolved first, so that it loses its count too.
HRESULT CPCatSeries::put_TemplateMXD(ICKBFile* file) {
  if (HRESULT hr = ResolveTemplate(); FAILED(hr)) return hr;
  ComPtr<IUID> id;
  // The new ID is fetched before any member changes, so a file that cannot give one leaves the
  // series as it was.
  if (file)
    if (HRESULT hr = file->get_ID(id.put()); FAILED(hr)) return hr;
  // Replacing file A by B notes -1 for A and +1 for B. Setting A again notes -1 and +1 for the
  // same file, a net change of 0, and setting null notes only the -1.
  ComPtr<ICKBFile> before = std::move(template_);
  template_ = ComPtr<ICKBFile>(file);
  template_id_ = std::move(id);
  // Marked as changed before the counts are noted, because the manager applies a noted change once
  // its owner is no longer pending.
  if (HRESULT hr = object_changed(); FAILED(hr)) return hr;
  if (HRESULT hr = note_reference(manager_, self(), before.get(), -1); FAILED(hr)) return hr;
  return note_reference(manager_, self(), file, 1);
}

HRESULT CPCatSeries::CopySeries(BSTR name, IPCatSeries** out) {
  if (!name) return fail(E_POINTER, "Input string is NULL", IPCatSeries::iid);
  if (!out) return fail(E_POINTER, "Input IPCatSeries is NULL", IPCatSeries::iid);
  *out = nullptr;
  ComPtr<IPCatEntry> parent;
  if (HRESULT hr = get_ParentEntry(parent.put()); FAILED(hr)) return hr;
  // A failure here gives S_FALSE and no copy. A catalog ID that is not built yet is no failure:
  // the copy is then created with whatever template_ holds, possibly none.
  if (FAILED(EnsureTemplateMXD()) || FAILED(LoadSeriesType())) return S_FALSE;
  ComPtr<IPCatClass> klass;
  if (parent) parent->QueryInterface(IPCatClass::iid, klass.put_void());
  ComPtr<IPCatSeriesManager> series;
  if (!manager_ || FAILED(manager_->QueryInterface(IPCatSeriesManager::iid, series.put_void())) || !series)
    return E_POINTER;
  // The copy is created under the same class and is given the same template file, not a duplicate
  // of it. Products are not passed on.
  return series->CreateSeries(name, description_, visible_, klass.get(), type_.get(), template_.get(), out);
}

HRESULT CPCatSeries::get_RelatedProducts(IPCatProductCollection** out) {
  return to_children(&IPCatProductManager::GetRelatedProducts, this, out);
}

// The ID alone is passed on, so this call does not tell the product manager which series is
// asking; the look-up by name below does pass the series.
HRESULT CPCatSeries::GetProductById(IUID* id, IPCatProduct** out) {
  return to_children(&IPCatProductManager::GetProductById, id, out);
}

HRESULT CPCatSeries::GetProductByName(BSTR name, IPCatProduct** out) {
  return to_children(&IPCatProductManager::GetProductByName, name, this, out);
}

HRESULT CPCatSeries::CreateProduct(BSTR name, BSTR description, VARIANT_BOOL visible, BSTR product_code, BSTR barcode,
                                   BSTR reference_code, IPCatEntryType* entry_type, ICKBFile* mxd, IPCatProduct** out) {
  // The series adds itself as the parent, between the reference code and the entry type; the other
  // arguments go through in the caller's order.
  return to_children(&IPCatProductManager::CreateProduct, name, description, visible, product_code, barcode,
                     reference_code, this, entry_type, mxd, out);
}

HRESULT CPCatSeries::DeleteProduct(VARIANT_BOOL descendants, IPCatProduct* product, ITrackCancel* tracker) {
  // Whether products below this one may go is left to the product manager, which gets the
  // descendants flag unchanged.
  return to_children(&IPCatProductManager::DeleteProduct, descendants, product, tracker);
}

}  // namespace drav::catalog
