// The catalog environment's working state (see PCatEnvironment.h): the
// current class version, the focus-map instance, the current and the
// active entry, and their persistence in the settings store, folder
// "PCAT PROPERTIES":
//
//   "PCAT CURRENT PCAT ENTRY"     the current entry's catalog path
//   "PCAT CURRENT CLASS VERSION"  the current class version's ID text
//   "PCAT ACTIVE PCAT ENTRY"      read only (nothing here writes it)
//
// Saved by SaveState (Store runs it first); an empty member is read again
// from the store on each read of it. Validate keeps the current class
// version consistent with the production database's current data model
// version.
#include "drav/catalog/environment/PCatEnvironment.h"

#include <Ondrel/framework.h>

#include "drav/catalog/entry_support.h"

namespace drav::catalog {

using orvane::com::Bstr;
using orvane::com::ComPtr;

namespace {

constexpr char16_t kFolder[] = u"PCAT PROPERTIES";
constexpr char16_t kCurrentEntry[] = u"PCAT CURRENT PCAT ENTRY";
constexpr char16_t kCurrentClassVersion[] = u"PCAT CURRENT CLASS VERSION";
constexpr char16_t kActiveEntry[] = u"PCAT ACTIVE PCAT ENTRY";
constexpr char kNoOutput[] = "Output Pointer is NULL";

// The text of a UID's value (a GUID in braces for the platform's UID).
HRESULT uid_text(IUID* uid, Bstr& text) {
  if (!uid) return E_POINTER;
  orvane::com::Variant value;
  if (HRESULT hr = uid->get_Value(value.put()); FAILED(hr)) return hr;
  orvane::com::Variant converted;
  if (HRESULT hr = VariantChangeType(converted.put(), value.get(), 0, VT_BSTR); FAILED(hr)) return hr;
  text = Bstr(converted.get()->bstrVal);
  return S_OK;
}

}  // namespace

HRESULT CPCatEnvironment::settings_text(const char16_t* name, Bstr& text, bool& found) {
  found = false;
  if (!settings_) return E_POINTER;
  VARIANT_BOOL exists = VARIANT_FALSE;
  if (HRESULT hr = settings_->DoesPropertyExist(Bstr(kFolder), Bstr(name), &exists); FAILED(hr)) return hr;
  if (exists == VARIANT_FALSE) return S_OK;
  // An unreadable value counts as none.
  if (FAILED(settings_->GetStringProperty(Bstr(kFolder), Bstr(name), text.put()))) return S_OK;
  found = !text.empty();
  return S_OK;
}

// ---------------------------------------------------------------- restores

HRESULT CPCatEnvironment::RestoreCurrentClassVersion() {
  if (current_class_version_) return S_OK;
  Bstr text;
  bool found = false;
  if (HRESULT hr = settings_text(kCurrentClassVersion, text, found); FAILED(hr)) return hr;
  if (!found) return S_OK;
  ComPtr<IUID> uid;
  if (FAILED(CoCreateInstance(CLSID_UID, nullptr, CLSCTX_ALL, IUID::iid, uid.put_void())) || !uid) return S_OK;
  if (FAILED(uid->put_Value(orvane::com::Variant(text)))) {
    // A stored text that is no ID names no class version: it is dropped,
    // or it would make every read (and every Store) fail for good.
    (void)settings_->DeleteProperty(Bstr(kFolder), Bstr(kCurrentClassVersion));
    SetErrorInfo(0, nullptr);
    return S_OK;
  }
  if (FAILED(EnsureClassVersionManager()) || !class_versions_) return S_OK;
  current_class_version_ = nullptr;
  (void)class_versions_->GetClassVersion(uid.get(), current_class_version_.put());
  return S_OK;
}

HRESULT CPCatEnvironment::restore_entry(const char16_t* name, ComPtr<IPCatEntry>& member) {
  Bstr path;
  bool found = false;
  if (HRESULT hr = settings_text(name, path, found); FAILED(hr)) return hr;
  if (!found) return S_OK;
  member = nullptr;
  ComPtr<IPCatEntry> entry;
  // A path that resolves no more leaves the member empty.
  (void)GetPCatEntryByPath(path.get(), entry.put());
  member = entry;
  return S_OK;
}

HRESULT CPCatEnvironment::RestoreCurrentPCatEntry() {
  if (current_entry_) return S_OK;
  return restore_entry(kCurrentEntry, current_entry_);
}

HRESULT CPCatEnvironment::RestoreActivePCatEntry() { return restore_entry(kActiveEntry, active_entry_); }

HRESULT CPCatEnvironment::SaveState() {
  if (!settings_) return E_POINTER;
  if (current_entry_) {
    ComPtr<IPCatID> id;
    if (HRESULT hr = current_entry_->get_PCatID(id.put()); FAILED(hr)) return hr;
    if (!id) return E_POINTER;
    Bstr path;
    if (HRESULT hr = id->get_Path(path.put()); FAILED(hr)) return hr;
    if (HRESULT hr = settings_->SetStringProperty(Bstr(kFolder), Bstr(kCurrentEntry), path.get()); FAILED(hr))
      return hr;
  }
  if (current_class_version_) {
    ComPtr<IUID> id;
    if (HRESULT hr = current_class_version_->get_ID(id.put()); FAILED(hr)) return hr;
    Bstr text;
    if (HRESULT hr = uid_text(id.get(), text); FAILED(hr)) return hr;
    return settings_->SetStringProperty(Bstr(kFolder), Bstr(kCurrentClassVersion), text.get());
  }
  VARIANT_BOOL exists = VARIANT_FALSE;
  if (HRESULT hr = settings_->DoesPropertyExist(Bstr(kFolder), Bstr(kCurrentClassVersion), &exists); FAILED(hr))
    return hr;
  if (exists == VARIANT_FALSE) return S_OK;
  if (HRESULT hr = RestoreCurrentClassVersion(); FAILED(hr)) return hr;
  if (current_class_version_) return S_OK;
  // The stored class version is gone (the restore may have dropped it).
  if (HRESULT hr = settings_->DoesPropertyExist(Bstr(kFolder), Bstr(kCurrentClassVersion), &exists); FAILED(hr))
    return hr;
  if (exists == VARIANT_FALSE) return S_OK;
  return settings_->DeleteProperty(Bstr(kFolder), Bstr(kCurrentClassVersion));
}

// ---------------------------------------------------------------- properties

HRESULT CPCatEnvironment::put_CurrentClassVersion(IPCatClassVersion* version) {
  current_class_version_ = version;
  return Validate();
}

HRESULT CPCatEnvironment::get_CurrentClassVersion(IPCatClassVersion** out) {
  if (!out) return fail(E_POINTER, kNoOutput, IPCatEnvironment::iid);
  *out = nullptr;
  if (HRESULT hr = RestoreCurrentClassVersion(); FAILED(hr)) return hr;
  (void)current_class_version_.copy_to(out);
  return S_OK;
}

HRESULT CPCatEnvironment::put_FocusMapPCatInstance(IPCatInstance* instance) {
  focus_map_instance_ = instance;
  return FirePCatChange();
}

HRESULT CPCatEnvironment::get_FocusMapPCatInstance(IPCatInstance** out) {
  if (!out) return fail(E_POINTER, kNoOutput, IPCatEnvironment::iid);
  *out = nullptr;
  (void)focus_map_instance_.copy_to(out);
  return S_OK;
}

HRESULT CPCatEnvironment::put_CurrentPCatEntry(IPCatEntry* entry) {
  bool changed = entry != nullptr;
  if (current_entry_) {
    pcatEntryCompare compared = pcatECUnrelated;
    if (HRESULT hr = current_entry_->CompareTo(entry, &compared); FAILED(hr)) return hr;
    changed = compared != pcatECSame;
  }
  current_entry_ = entry;
  return changed ? FirePCatChange() : S_OK;
}

HRESULT CPCatEnvironment::get_CurrentPCatEntry(IPCatEntry** out) {
  if (!out) return fail(E_POINTER, kNoOutput, IPCatEnvironment::iid);
  *out = nullptr;
  if (HRESULT hr = RestoreCurrentPCatEntry(); FAILED(hr)) return hr;
  (void)current_entry_.copy_to(out);
  return S_OK;
}

HRESULT CPCatEnvironment::put_ActivePCatEntry(IPCatEntry* entry) {
  active_entry_ = entry;
  return FirePCatChange();
}

HRESULT CPCatEnvironment::get_ActivePCatEntry(IPCatEntry** out) {
  if (!out) return fail(E_POINTER, kNoOutput, IPCatEnvironment::iid);
  *out = nullptr;
  (void)active_entry_.copy_to(out);
  return S_OK;
}

// ---------------------------------------------------------------- Validate

// Without a product environment there is no production database to check
// against: nothing changes.
HRESULT CPCatEnvironment::Validate() {
  if (!environment_) return S_OK;
  const ComPtr<IPCatClassVersion> at_entry = current_class_version_;
  ComPtr<IFrameworkExtension> extension;
  if (HRESULT hr = environment_->get_Extension(extension.put()); FAILED(hr)) return hr;
  if (!extension) return E_POINTER;
  ComPtr<IProductionDatabase> database;
  if (HRESULT hr = extension->get_ProductionDatabase(database.put()); FAILED(hr)) return hr;
  if (!database) return E_POINTER;
  ComPtr<IComponent> component;
  if (HRESULT hr = database->FindComponentByName(Bstr(u"PDEnvironment"), component.put()); FAILED(hr)) return hr;
  ComPtr<IPDEnvironment> production;
  if (!component || FAILED(component->QueryInterface(IPDEnvironment::iid, production.put_void())) || !production)
    return E_POINTER;
  ComPtr<ICKBModelVersion> model_version;
  if (HRESULT hr = production->get_CurrentModelVersion(model_version.put()); FAILED(hr)) return hr;
  if (!model_version) {
    current_class_version_ = nullptr;
    return S_OK;
  }
  component = nullptr;
  if (HRESULT hr = environment_->FindComponentByName(Bstr(u"PCatEnvironment"), component.put()); FAILED(hr)) return hr;
  ComPtr<IPCatEnvironment> catalog;
  if (!component || FAILED(component->QueryInterface(IPCatEnvironment::iid, catalog.put_void())) || !catalog)
    return E_POINTER;
  ComPtr<IPCatClassVersion> current;
  if (HRESULT hr = catalog->get_CurrentClassVersion(current.put()); FAILED(hr)) return hr;
  current_class_version_ = at_entry;  // what the read restored does not stay
  if (!current) return S_OK;
  ComPtr<IUID> id;
  if (HRESULT hr = current->get_ID(id.put()); FAILED(hr)) return hr;
  Bstr wanted;
  if (HRESULT hr = uid_text(id.get(), wanted); FAILED(hr)) return hr;
  ComPtr<IPCatRelationshipManager> relationships;
  if (HRESULT hr = catalog->get_PCatRelationshipManager(relationships.put()); FAILED(hr)) return hr;
  if (!relationships) return E_POINTER;
  ComPtr<IPCatRelationshipCollection> links;
  if (HRESULT hr = relationships->GetPCatRelationshipsByModelVersion(model_version.get(), links.put()); FAILED(hr))
    return hr;
  LONG count = 0;
  if (links)
    if (HRESULT hr = links->get_Count(&count); FAILED(hr)) return hr;
  const std::u16string key = upper_key(wanted.view());
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IPCatRelationship> link;
    if (HRESULT hr = links->Item(i, link.put()); FAILED(hr)) return hr;
    if (!link) continue;
    ComPtr<IUID> linked;
    if (HRESULT hr = link->get_PCatClassVersionID(linked.put()); FAILED(hr)) return hr;
    Bstr text;
    if (HRESULT hr = uid_text(linked.get(), text); FAILED(hr)) return hr;
    if (upper_key(text.view()) == key) return S_OK;
  }
  current_class_version_ = nullptr;
  return S_OK;
}

}  // namespace drav::catalog
