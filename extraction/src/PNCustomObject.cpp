// Custom objects, their collection and their manager (see PNCustomObject.h).
#include "drav/extraction/PNCustomObject.h"

#include <Ondrel/framework.h>
#include <drav/cdb/record_lookups.h>
#include <orvane/com/factory.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include "own_objects.h"

namespace drav::extraction {

namespace {

// The ID value of a plug-in ("" for none or one without an ID).
std::u16string identifier_of(IUnknown* plugin) {
  ComPtr<IPNNamedObject> named;
  if (plugin) plugin->QueryInterface(IPNNamedObject::iid, named.put_void());
  ComPtr<IUID> id;
  if (!named || FAILED(named->get_ID(id.put())) || !id) return {};
  Variant value;
  if (FAILED(id->get_Value(value.put())) || value.vt() != VT_BSTR) return {};
  return std::u16string(orvane::com::bstr_view(value->bstrVal));
}

HRESULT write_identifier(IRowBuffer* row, LONG index, IUnknown* plugin) {
  const std::u16string text = identifier_of(plugin);
  if (text.empty()) {
    Variant null;
    null.put()->vt = VT_NULL;
    return row->put_Value(index, null);
  }
  return drav::cdb::write_text(row, index, Bstr(text));
}

template <typename I>
HRESULT read_plugin(IRowBuffer* row, LONG index, ComPtr<I>& plugin) {
  plugin = nullptr;
  Bstr text;
  if (HRESULT hr = drav::cdb::read_text_or_clear(row, index, text); FAILED(hr)) return hr;
  if (!text.empty()) (void)create_plugin(text.view(), I::iid, plugin.put_void());
  return S_OK;
}

// The class of a catalog path: the class entry at or above the entry the
// path names; none when it names nothing.
HRESULT resolve_class(IProductEnvironment* environment, const Bstr& path, ComPtr<IPCatClass>& out) {
  out = nullptr;
  ComPtr<IPCatEnvironment> catalog;
  if (HRESULT hr = catalog_of(environment, catalog); FAILED(hr)) return hr;
  ComPtr<IPCatEntry> entry;
  if (HRESULT hr = catalog->GetPCatEntryByPath(path.get(), entry.put()); FAILED(hr)) return hr;
  for (int up = 0; entry && up < 6; ++up) {
    if (SUCCEEDED(entry->QueryInterface(IPCatClass::iid, out.put_void())) && out) return S_OK;
    ComPtr<IPCatEntry> parent;
    if (HRESULT hr = entry->get_ParentEntry(parent.put()); FAILED(hr)) return hr;
    entry = parent;
  }
  return S_FALSE;
}

}  // namespace

HRESULT create_plugin(std::u16string_view identifier, REFIID iid, void** out) {
  *out = nullptr;
  const std::u16string text(identifier);
  CLSID clsid{};
  const HRESULT named = !text.empty() && text.front() == u'{' ? CLSIDFromString(text.c_str(), &clsid)
                                                              : CLSIDFromProgID(text.c_str(), &clsid);
  if (FAILED(named)) return named;
  // In-process classes only: a stored row names no server to start.
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, out);
}

// ---------------------------------------------------------------- the object

HRESULT CPNCustomObject::InitCustomObject(IPNEditObject* edit, IPNImplementer* implementer,
                                          IPNInstancePopulator* populator, IPNPublisher* publisher, IPCatClass* cls,
                                          IRowBuffer* row, IProductEnvironment* environment, ICDBManager* manager) {
  if (HRESULT hr = Base::InitNew(manager, environment, row); FAILED(hr)) return hr;
  class_ = cls;
  publisher_ = publisher;
  edit_ = edit;
  implementer_ = implementer;
  populator_ = populator;
  return S_OK;
}

HRESULT CPNCustomObject::InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  if (HRESULT hr = Base::InitFromRow(manager, environment, row); FAILED(hr)) return hr;
  return ReadOwnFields(true);
}

HRESULT CPNCustomObject::Sync(VARIANT_BOOL to_row) {
  if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
  return to_row == VARIANT_TRUE ? WriteOwnFields() : ReadOwnFields(false);
}

LONG CPNCustomObject::field_index(const char16_t* name) {
  LONG index = -1;
  if (fields_) fields_->FindField(Bstr(name), &index);
  return index;
}

HRESULT CPNCustomObject::ReadOwnFields(bool loading) {
  if (!row_) return E_POINTER;
  if (HRESULT hr = read_plugin(row_.get(), field_index(u"EditExtensionCLSID"), edit_); FAILED(hr)) return hr;
  if (HRESULT hr = read_plugin(row_.get(), field_index(u"InstanceCreatorCLSID"), implementer_); FAILED(hr)) return hr;
  if (HRESULT hr = read_plugin(row_.get(), field_index(u"InstancePopulatorCLSID"), populator_); FAILED(hr)) return hr;
  if (HRESULT hr = read_plugin(row_.get(), field_index(u"PublisherCLSID"), publisher_); FAILED(hr)) return hr;
  Bstr path;
  if (HRESULT hr = drav::cdb::read_text_or_clear(row_.get(), field_index(u"ClassPath"), path); FAILED(hr)) return hr;
  const HRESULT resolved = resolve_class(environment_, path, class_);
  return loading && FAILED(resolved) ? resolved : S_OK;
}

HRESULT CPNCustomObject::WriteOwnFields() {
  if (!row_) return E_POINTER;
  const std::pair<const char16_t*, IUnknown*> plugins[] = {{u"EditExtensionCLSID", edit_.get()},
                                                           {u"InstancePopulatorCLSID", populator_.get()},
                                                           {u"PublisherCLSID", publisher_.get()},
                                                           {u"InstanceCreatorCLSID", implementer_.get()}};
  for (auto [column, plugin] : plugins)
    if (HRESULT hr = write_identifier(row_.get(), field_index(column), plugin); FAILED(hr)) return hr;
  if (!class_) return E_POINTER;
  ComPtr<IPCatID> id;
  if (HRESULT hr = class_->get_PCatID(id.put()); FAILED(hr)) return hr;
  if (!id) return E_POINTER;
  Bstr path;
  if (HRESULT hr = id->get_Path(path.put()); FAILED(hr)) return hr;
  return drav::cdb::write_text(row_.get(), field_index(u"ClassPath"), path);
}

#define PN_CUSTOM_OBJECT_MEMBER(Name, Interface, field)                                   \
  HRESULT CPNCustomObject::get_##Name(Interface** out) {                                  \
    if (!out) return fail(E_POINTER, "The output pointer is NULL", IPNCustomObject::iid); \
    return field.copy_to(out);                                                            \
  }                                                                                       \
  HRESULT CPNCustomObject::putref_##Name(Interface* value) {                              \
    field = value;                                                                        \
    return object_changed();                                                              \
  }
PN_CUSTOM_OBJECT_MEMBER(EditExtension, IPNEditObject, edit_)
PN_CUSTOM_OBJECT_MEMBER(Implementer, IPNImplementer, implementer_)
PN_CUSTOM_OBJECT_MEMBER(InstancePopulator, IPNInstancePopulator, populator_)
PN_CUSTOM_OBJECT_MEMBER(Publisher, IPNPublisher, publisher_)
PN_CUSTOM_OBJECT_MEMBER(PCatClass, IPCatClass, class_)
#undef PN_CUSTOM_OBJECT_MEMBER

// ---------------------------------------------------------------- the manager

HRESULT CPNCustomObjectManager::Initialize(IProductEnvironment* environment) {
  if (!environment) return fail(E_POINTER, "Output IProductEnvironment is NULL", IPNCustomObjectManager::iid);
  if (HRESULT hr = InitializeBase(environment, nullptr); FAILED(hr)) return hr;
  core_.table_name_ = Bstr(kCustomObjectTable);
  return S_OK;
}

HRESULT CPNCustomObjectManager::LoadAll() {
  if (rows_read_) return S_OK;
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  return EnsureCompleteTable<CPNCustomObject>(rows_read_, u"", u"*");
}

HRESULT CPNCustomObjectManager::CreateCustomObject(IPNEditObject* edit, IPNImplementer* implementer,
                                                   IPNInstancePopulator* populator, IPNPublisher* publisher,
                                                   IPCatClass* cls, IPNCustomObject** out) {
  if (!out) return fail(E_POINTER, "Output IPNCustomObject is NULL", IPNCustomObjectManager::iid);
  *out = nullptr;
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  ComPtr<IRowBuffer> row;
  if (HRESULT hr = core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
  ComPtr<CPNCustomObject> made = orvane::com::make_object<CPNCustomObject>();
  if (!made) return E_OUTOFMEMORY;
  if (HRESULT hr =
          made->InitCustomObject(edit, implementer, populator, publisher, cls, row.get(), core_.environment(), this);
      FAILED(hr))
    return hr;
  return made->QueryInterface(IPNCustomObject::iid, reinterpret_cast<void**>(out));
}

HRESULT CPNCustomObjectManager::GetCustomObject(IUID* id, IPNCustomObject** out) {
  if (!out) return fail(E_POINTER, "Output IPNCustomObject is NULL", IPNCustomObjectManager::iid);
  *out = nullptr;
  if (HRESULT hr = LoadAll(); FAILED(hr)) return hr;
  ComPtr<ICDBObject> cached;
  const HRESULT hr = GetCachedObject(id, cached.put());
  if (FAILED(hr) || hr == S_FALSE || !cached) return FAILED(hr) ? hr : S_FALSE;
  return cached->QueryInterface(IPNCustomObject::iid, reinterpret_cast<void**>(out));
}

HRESULT CPNCustomObjectManager::GetCustomObjectByClass(IPCatClass* cls, IPNCustomObject** out) {
  if (!out) return fail(E_POINTER, "Output IPNCustomObject is NULL", IPNCustomObjectManager::iid);
  *out = nullptr;
  if (HRESULT hr = LoadAll(); FAILED(hr)) return hr;
  if (!cls) return S_FALSE;
  for (const auto& [gfid, object] : core_.live()) {
    auto* custom = own_object<IPNCustomObjectState, CPNCustomObject>(object.get());
    if (!custom || !custom->catalog_class()) continue;
    VARIANT_BOOL equal = VARIANT_FALSE;
    if (SUCCEEDED(custom->catalog_class()->IsEqual(cls, &equal)) && equal != VARIANT_FALSE)
      return custom->QueryInterface(IPNCustomObject::iid, reinterpret_cast<void**>(out));
  }
  return S_FALSE;
}

HRESULT CPNCustomObjectManager::GetAll(IPNCustomObjectCollection** out) {
  if (!out) return fail(E_POINTER, "Output IPNCustomObjectCollection is NULL", IPNCustomObjectManager::iid);
  *out = nullptr;
  if (HRESULT hr = LoadAll(); FAILED(hr)) return hr;
  ComPtr<CPNCustomObjectCollection> all = orvane::com::make_object<CPNCustomObjectCollection>();
  if (!all) return E_OUTOFMEMORY;
  for (const auto& [gfid, object] : core_.live()) {
    if (auto* custom = own_object<IPNCustomObjectState, CPNCustomObject>(object.get()))
      if (HRESULT hr = all->Add(static_cast<IPNCustomObject*>(custom)); FAILED(hr)) return hr;
  }
  return all->QueryInterface(IPNCustomObjectCollection::iid, reinterpret_cast<void**>(out));
}

HRESULT CPNCustomObjectManager::DeleteCustomObject(IPNCustomObject* object) { return DeleteObject(object); }

HRESULT CPNCustomObjectManager::DeleteCustomObjectByClass(IPCatClass* cls) {
  ComPtr<IPNCustomObject> found;
  if (HRESULT hr = GetCustomObjectByClass(cls, found.put()); FAILED(hr)) return hr;
  return DeleteObject(found.get());
}

HRESULT CPNCustomObjectManager::Compare(IWorkspace*, ICDBToolVersionManager* registry, VARIANT_BOOL, UINT*,
                                        cdbVOCompare* result) {
  return drav::cdb::CompareOwnTable(own_table(), registry, result);
}

HRESULT CPNCustomObjectManager::Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL,
                                        ITrackCancel* tracker, cdbUpgradeError* error) {
  drav::cdb::OwnTable table = own_table();
  table.progress = [] { return std::u16string(u"Upgrading CustomObject table"); };
  return drav::cdb::UpgradeOwnTable(
      table, registry, tracker, error, [workspace](ICDBToolVersion* record, std::u16string_view) -> HRESULT {
        if (record) return S_OK;
        return drav::cdb::AddAuditFields(workspace, Bstr(kCustomObjectTable), VARIANT_FALSE);
      });
}

}  // namespace drav::extraction
