// The product: its row, its links, its parent and its instances.
#include "drav/catalog/products/PCatProduct.h"

#include <filesystem>
#include <system_error>

#include <drav/cdb/library_managers.h>
#include <drav/files/admin.h>
#include <drav/core/CDRAVUtils.h>

#include <Ondrel/extraction.h>
#include <orvane/geodatabase/interfaces/rows.h>

namespace drav::catalog {

namespace {

// A code column as text: null (or a value that gives no text) is none.
void take_code(const Variant& value, Bstr& code) {
  code = Bstr(u"");
  if (value.vt() == VT_NULL || value.vt() == VT_EMPTY) return;
  Variant text;
  if (SUCCEEDED(VariantChangeType(text.put(), value.get(), 0, VT_BSTR)))
    code = Bstr(orvane::com::bstr_view(text->bstrVal));
}

}  // namespace

HRESULT CPCatProduct::find_product_fields() {
  if (fields_found_) return S_OK;
  if (!this->fields_) return E_FAIL;
  static const Bstr product_code(u"PRODUCTCODE"), barcode(u"BARCODE"), reference_code(u"REFERENCECODE"), mxd(u"MXDID"),
      type(u"ENTRYTYPEID"), parent(u"PARENTID");
  if (HRESULT hr = this->find_fields(this->fields_.get(), {{product_code, &idx_product_code_},
                                                           {barcode, &idx_barcode_},
                                                           {reference_code, &idx_reference_code_},
                                                           {mxd, &idx_mxd_},
                                                           {type, &idx_type_},
                                                           {parent, &idx_parent_}});
      FAILED(hr))
    return hr;
  fields_found_ = true;
  return S_OK;
}

HRESULT CPCatProduct::InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  if (!row) return fail(E_POINTER, "Input IRowBuffer is NULL", IPCatProduct::iid);
  if (!environment) return fail(E_POINTER, "Input IProductEnvironment is NULL", IPCatProduct::iid);
  if (!manager) return fail(E_POINTER, "Input ICDBManager is NULL", IPCatProduct::iid);
  if (HRESULT hr = Base::InitFromRow(manager, environment, row); hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  if (HRESULT hr = find_product_fields(); FAILED(hr)) return hr;
  return read_own_columns();
}

HRESULT CPCatProduct::InitNewProduct(BSTR name, BSTR description, VARIANT_BOOL visible, BSTR product_code, BSTR barcode,
                                     BSTR reference_code, IPCatSeries* series, IPCatEntryType* type, ICKBFile* mxd,
                                     ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  if (!series) return fail(E_POINTER, "Input IPCatSeries is NULL", IPCatProduct::iid);
  if (!environment) return fail(E_POINTER, "Input IProductEnvironment is NULL", IPCatProduct::iid);
  if (HRESULT hr = check_new_name(manager, environment, pcatELProduct, name, kProgID, IPCatProduct::iid); FAILED(hr))
    return hr;
  if (HRESULT hr = Base::InitNewEntry(name, description, visible, series, manager, environment, row); FAILED(hr))
    return hr;
  if (HRESULT hr = find_product_fields(); FAILED(hr)) return hr;
  for (auto [member, text] :
       {std::pair{&product_code_, product_code}, {&barcode_, barcode}, {&reference_code_, reference_code}})
    *member = Bstr(text ? orvane::com::bstr_view(text) : std::u16string_view());
  // What the setters do less the change mark: the entry is pending as new,
  // and its stamp is fresh.
  if (HRESULT hr = mxd_.set(mxd); FAILED(hr)) return hr;
  return type_.set(type);
}

// ---------------------------------------------------------------- IPCatEntry

HRESULT CPCatProduct::get_ParentEntry(IPCatEntry** out) {
  return parent_by_id(&IPCatSeriesManager::GetSeriesById, out);
}

// Visible by the user's grants as every level is (one on the product, above
// it or below it), not by those of its siblings; never without its series.
HRESULT CPCatProduct::IsVisibleForUser(ICKBUser* user, IPCatPermissionManager* permissions, VARIANT_BOOL* visible) {
  if (!visible) return E_POINTER;
  *visible = VARIANT_FALSE;
  ComPtr<IPCatEntry> parent;
  if (HRESULT hr = get_ParentEntry(parent.put()); FAILED(hr)) return hr;
  if (!parent) return E_POINTER;
  return this->IsVisibleByPermission(user, permissions, visible);
}

// ---------------------------------------------------------------- IPCatProduct

HRESULT CPCatProduct::get_ParentSeries(IPCatSeries** out) {
  if (!out) return fail(E_POINTER, "Output IPCatSeries is NULL", IPCatProduct::iid);
  return parent_as(out);
}

HRESULT CPCatProduct::get_ProductType(IPCatEntryType** out) {
  if (!out) return fail(E_POINTER, "Output IPCatEntryType is NULL", IPCatProduct::iid);
  *out = nullptr;
  if (FAILED(LoadProductType())) return S_FALSE;
  return type_.object.copy_to(out);
}

HRESULT CPCatProduct::put_ProductType(IPCatEntryType* type) {
  if (HRESULT hr = type_.set(type); FAILED(hr)) return hr;
  return this->object_changed();
}

HRESULT CPCatProduct::get_MXD(ICKBFile** out) {
  if (!out) return fail(E_POINTER, "Output ICKBFile is NULL", IPCatProduct::iid);
  *out = nullptr;
  if (FAILED(EnsureMXD())) return S_FALSE;
  return mxd_.object.copy_to(out);
}

HRESULT CPCatProduct::put_MXD(ICKBFile* mxd) {
  if (HRESULT hr = mxd_.set(mxd); FAILED(hr)) return hr;
  return this->object_changed();
}

HRESULT CPCatProduct::get_ProductCode(BSTR* out) {
  if (!out) return fail(E_POINTER, "Output string is NULL", IPCatProduct::iid);
  return product_code_.copy_to(out);
}
HRESULT CPCatProduct::get_Barcode(BSTR* out) {
  if (!out) return fail(E_POINTER, "Output string is NULL", IPCatProduct::iid);
  return barcode_.copy_to(out);
}
HRESULT CPCatProduct::get_ReferenceCode(BSTR* out) {
  if (!out) return fail(E_POINTER, "Output string is NULL", IPCatProduct::iid);
  return reference_code_.copy_to(out);
}

HRESULT CPCatProduct::set_code(Bstr& code, BSTR text) {
  code = Bstr(text ? orvane::com::bstr_view(text) : std::u16string_view());
  return this->object_changed();
}
HRESULT CPCatProduct::put_ProductCode(BSTR text) { return set_code(product_code_, text); }
HRESULT CPCatProduct::put_Barcode(BSTR text) { return set_code(barcode_, text); }
HRESULT CPCatProduct::put_ReferenceCode(BSTR text) { return set_code(reference_code_, text); }

HRESULT CPCatProduct::CopyProduct(BSTR name, IPCatProduct** out) {
  if (!name) return fail(E_POINTER, "Input string is NULL", IPCatProduct::iid);
  if (!out) return fail(E_POINTER, "Input IPCatProduct is NULL", IPCatProduct::iid);
  *out = nullptr;
  ComPtr<IPCatEntry> parent;
  if (HRESULT hr = get_ParentEntry(parent.put()); FAILED(hr)) return hr;
  if (FAILED(EnsureMXD()) || FAILED(LoadProductType())) return S_FALSE;
  ComPtr<IPCatSeries> series;
  if (parent) parent->QueryInterface(IPCatSeries::iid, series.put_void());
  ComPtr<IPCatProductManager> products;
  if (!this->manager_ || FAILED(this->manager_->QueryInterface(IPCatProductManager::iid, products.put_void())) ||
      !products)
    return E_POINTER;
  return products->CreateProduct(name, this->description_, this->visible_, product_code_, barcode_, reference_code_,
                                 series.get(), type_.object.get(), mxd_.object.get(), out);
}

HRESULT CPCatProduct::get_RelatedInstances(IPCatInstanceCollection** out) {
  if (out) *out = nullptr;
  return to_children(&IPCatInstanceManager::GetRelatedInstances, this, out);
}

HRESULT CPCatProduct::GetInstanceById(IUID* id, IPCatInstance** out) {
  if (out) *out = nullptr;
  return to_children(&IPCatInstanceManager::GetInstanceById, id, out);
}

HRESULT CPCatProduct::GetInstanceByName(BSTR name, IPCatInstance** out) {
  if (out) *out = nullptr;
  return to_children(&IPCatInstanceManager::GetInstanceByName, name, this, out);
}

HRESULT CPCatProduct::CreatePCatInstance(BSTR name, BSTR description, VARIANT_BOOL visible, DOUBLE rotation,
                                         IPCatEntryType* type, ICKBSpatialRef* spatial_ref, ICKBDatabase* database,
                                         IPCatInstance** out) {
  if (out) *out = nullptr;
  return to_children(&IPCatInstanceManager::CreatePCatInstance, name, description, visible, rotation, this, type,
                     spatial_ref, database, out);
}

HRESULT CPCatProduct::DeleteInstance(VARIANT_BOOL descendants, IPCatInstance* instance, ITrackCancel* tracker) {
  return to_children(&IPCatInstanceManager::DeleteInstance, descendants, instance, tracker);
}

// ---------------------------------------------------------------- the map document

namespace {

// A folder made for the making of a document, removed with what it holds.
struct TempFolder {
  Bstr path;
  HRESULT make() { return CDRAVUtils::CreateTempDir(path.put()); }
  std::filesystem::path file(std::u16string_view name) const {
    return std::filesystem::path(path.utf8()) / orvane::com::to_utf8(name);
  }
  ~TempFolder() {
    if (path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(path.utf8()), ignored);
  }
};

}  // namespace

HRESULT CPCatProduct::EnsureMXD() {
  if (mxd_.object) return S_OK;
  if (HRESULT hr = fetch_file(this->environment_, mxd_); FAILED(hr)) return hr;
  if (mxd_.object) return S_OK;
  ComPtr<IPCatSeries> series;
  if (HRESULT hr = get_ParentSeries(series.put()); FAILED(hr)) return hr;
  if (!series) return E_POINTER;
  // The series' template (and the class's) is asked for too: their
  // managers commit before this one within a Store.
  ComPtr<ICKBFile> source;
  (void)series->get_TemplateMXD(source.put());
  const HRESULT hr = RequestDefaultDocument();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CPCatProduct::MakeDefaultDocument() {
  if (mxd_.object) return S_OK;
  if (HRESULT hr = fetch_file(this->environment_, mxd_); FAILED(hr) || mxd_.object) return hr;
  ComPtr<IPCatSeries> series;
  if (HRESULT hr = get_ParentSeries(series.put()); FAILED(hr)) return hr;
  if (!series) return S_OK;
  ComPtr<ICKBFile> source;
  if (series->get_TemplateMXD(source.put()) != S_OK || !source) return S_OK;
  return make_mxd(source.get());
}

HRESULT CPCatProduct::make_mxd(ICKBFile* source) {
  if (!this->catalog_) return E_POINTER;
  ComPtr<IPCatUtils> utils;
  if (FAILED(this->catalog_->QueryInterface(IPCatUtils::iid, utils.put_void())) || !utils) return E_POINTER;
  // The template's latest version, under the product's name.
  TempFolder first;
  if (HRESULT hr = first.make(); FAILED(hr)) return hr;
  VARIANT_BOOL fetched = VARIANT_FALSE;
  if (HRESULT hr = source->GetLatest(first.path, nullptr, &fetched); FAILED(hr)) return hr;
  Bstr display;
  if (HRESULT hr = source->get_DisplayName(display.put()); FAILED(hr)) return hr;
  BSTR fixed = Bstr(this->name_.view()).detach();
  const HRESULT repaired = utils->FixFileName(&fixed);
  Bstr file_name = Bstr::attach(fixed);
  if (FAILED(repaired)) return repaired;
  file_name = Bstr(std::u16string(file_name.view()) + u".mxd");
  std::error_code ignored;
  if (display.view() != file_name.view())
    std::filesystem::rename(first.file(display.view()), first.file(file_name.view()), ignored);

  // The library file, in the solution's storage when it has its own.
  ComPtr<ICKBFileManager> files;
  if (HRESULT hr = drav::cdb::library_manager(this->environment_, &IPLEnvironment::get_CKBFileManager, files);
      FAILED(hr))
    return hr;
  ComPtr<IPCatID> id;
  if (HRESULT hr = this->get_PCatID(id.put()); FAILED(hr)) return hr;
  if (!id) return E_POINTER;
  Bstr solution_name, path;
  if (HRESULT hr = id->get_SolutionName(solution_name.put()); FAILED(hr)) return hr;
  if (HRESULT hr = id->get_Path(path.put()); FAILED(hr)) return hr;
  ComPtr<IPCatSolution> solution;
  if (HRESULT hr = this->catalog_->GetSolutionByName(solution_name, solution.put()); FAILED(hr)) return hr;
  if (!solution) return E_POINTER;
  VARIANT_BOOL network = VARIANT_FALSE;
  if (HRESULT hr = solution->get_UsesNetworkStorage(&network); FAILED(hr)) return hr;
  ComPtr<ICKBFile> made;
  const Bstr empty(u""), type(u"mxd");
  if (network != VARIANT_FALSE) {
    Bstr storage;
    if (HRESULT hr = solution->get_FileStoragePath(storage.put()); FAILED(hr)) return hr;
    if (HRESULT hr =
            files->CreateCKBFileAtPath(file_name, empty, type, first.path, empty, storage, nullptr, made.put());
        FAILED(hr))
      return hr;
  } else if (HRESULT hr = files->CreateCKBFile(file_name, empty, type, first.path, empty, nullptr, made.put());
             FAILED(hr)) {
    return hr;
  }
  if (!made) return E_POINTER;
  mxd_.object = made;  // cached at once; its ID follows with put_MXD
  // A document whose check-out, stream, check-in or store failed is none:
  // the library file is given up, and the next commit makes another.
  auto give_up = [&](HRESULT hr) {
    mxd_.object = nullptr;
    return drav::library::give_up_new_file(files.get(), made.get(), hr);
  };

  // The catalog path into the checked-out document, then back in.
  TempFolder second;
  if (HRESULT hr = second.make(); FAILED(hr)) return give_up(hr);
  VARIANT_BOOL out = VARIANT_FALSE;
  if (HRESULT hr = made->CheckOut(second.path, nullptr, &out); FAILED(hr)) return give_up(hr);
  if (out != VARIANT_FALSE) {
    ComPtr<IComponent> component;
    if (HRESULT hr = this->environment_->FindComponentByName(Bstr(u"PNEnvironment"), component.put()); FAILED(hr))
      return give_up(hr);
    ComPtr<IPNUtils> writer;
    if (!component || FAILED(component->QueryInterface(IPNUtils::iid, writer.put_void())) || !writer)
      return give_up(E_POINTER);
    const Bstr document(second.file(file_name.view()).string());
    if (HRESULT hr = writer->WriteStream(document, Bstr(u"PNPRODUCT"), path); FAILED(hr)) return give_up(hr);
  }
  VARIANT_BOOL in = VARIANT_FALSE;
  if (HRESULT hr = made->CheckIn(nullptr, &in); FAILED(hr)) return give_up(hr);
  if (ComPtr<IComponent> store(files); store)
    if (HRESULT hr = store->Store(); FAILED(hr)) return give_up(hr);
  if (HRESULT hr = put_MXD(made.get()); FAILED(hr)) return give_up(hr);
  // A document the check-in did not take stays in the second folder.
  if (in == VARIANT_FALSE) second.path = Bstr();
  return S_OK;
}

// ---------------------------------------------------------------- ICDBSyncObjectAdmin

HRESULT CPCatProduct::Sync(VARIANT_BOOL to_row) {
  if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
  if (HRESULT hr = find_product_fields(); FAILED(hr)) return hr;
  if (to_row == VARIANT_FALSE) return read_own_columns();
  const std::pair<LONG, Variant> columns[] = {
      {idx_product_code_, Variant(product_code_.is_null() ? Bstr(u"") : product_code_)},
      {idx_barcode_, Variant(barcode_.is_null() ? Bstr(u"") : barcode_)},
      {idx_reference_code_, Variant(reference_code_.is_null() ? Bstr(u"") : reference_code_)},
      {idx_mxd_, mxd_.value()},
      {idx_type_, type_.value()},
      {idx_parent_, this->parent_key().empty() ? Variant::null() : Variant(Bstr(this->parent_key()))}};
  for (const auto& [index, value] : columns)
    if (index >= 0)
      if (HRESULT hr = this->row_->put_Value(index, value); FAILED(hr)) return hr;
  return S_OK;
}

HRESULT CPCatProduct::read_own_columns() {
  IRowBuffer* row = this->row_.get();
  Variant value;
  for (auto [index, member] : {std::pair{idx_product_code_, &product_code_},
                               {idx_barcode_, &barcode_},
                               {idx_reference_code_, &reference_code_}}) {
    if (HRESULT hr = column_value(row, index, value); FAILED(hr)) return hr;
    take_code(value, *member);
  }
  if (SUCCEEDED(column_value(row, idx_mxd_, value))) mxd_.take(value);
  if (HRESULT hr = column_value(row, idx_type_, value); FAILED(hr)) return hr;
  type_.take(value);
  return S_OK;
}

// ---------------------------------------------------------------- IPCatCountedLinks

HRESULT CPCatProduct::GetCountedLinks(std::vector<CountedLink>* links) {
  if (!links) return E_POINTER;
  if (idx_mxd_ >= 0) links->push_back(mxd_.counted(CountedKind::file));
  return S_OK;
}

HRESULT CPCatProduct::LinksCommitted() {
  mxd_.stored = mxd_.key();
  return S_OK;
}

}  // namespace drav::catalog
