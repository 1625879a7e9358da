/*
 * Links model versions to ML entries and, as the mapper, turns a key into a name, table, feature
 * class or field index. Each mapper call passes through GetName to LookupName, which first has
 * RebuildNameCache check the production database's current version. If that version changed,
 * FillNameCache walks its links, fetches each entry from the entry manager and stores key text and
 * name in names_. cached_version_ and names_ belong together and change only in RebuildNameCache
 * and FillNameCache. The production database is reached through the environment's extension, so
 * mapping needs that chain to be in place.
 */
#include "drav/mapping/MLRelationshipManager.h"

#include <Ondrel/cdb.h>
#include <Ondrel/framework.h>
#include <Ondrel/library.h>
#include <Ondrel/mapping.h>

#include "drav/cdb/table_upgrade.h"
#include "drav/core/CDRAVUtils.h"
#include "drav/core/string_table.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/workspaces.h"

namespace drav::mapping {

using orvane::com::make_object;

namespace {

cdb::OwnTable relationship_table(const CMLRelationshipManager& manager) {
  return {CLSID_MLRelationshipManager, manager.CurrentToolVersion(), CMLRelationshipManager::kProgID,
          IMLRelationshipManager::iid, [] { return strings::load_string(166); }};
}

// The text of a key: its value as a string, "" when it has none.
std::u16string key_text(IUID* key) {
  Variant value;
  if (FAILED(key->get_Value(value.put()))) return {};
  // Text is used unchanged, so two spellings of a key are two cache keys. Other types are
  // converted first: a VT_I4 of 7 becomes "7".
  if (value.vt() == VT_BSTR) return std::u16string(orvane::com::bstr_view(value.get()->bstrVal));
  Variant text;
  if (FAILED(VariantChangeType(text.put(), value.get(), 0, VT_BSTR))) return {};
  return std::u16string(orvane::com::bstr_view(text.get()->bstrVal));
}

}  // namespace

HRESULT CMLRelationshipManager::InitializeManagers(ICKBModelVersionManager* versions, IMLEntryManager* entries,
                                                   IProductEnvironment* environment) {
  // Only the environment is checked. A null entry manager is accepted here and surfaces later, as
  // E_POINTER from FillNameCache, once a version has links to resolve.
  if (!environment) return own_fail("Output IProductEnvironment is NULL");
  versions_ = versions;
  entries_ = entries;
  // The base receives the versions as origin and the entries as destination, which is what makes
  // by_origin_ answer for versions and by_destination_ for entries.
  return InitializeRelManager(versions, entries, this, environment, nullptr);
}

// ---------------------------------------------------------------- IMLRelationshipManager

HRESULT CMLRelationshipManager::Collect(const Index& index, ICDBObject* key_object, IMLRelationshipCollection** out) {
  // The index is filled by the load, so it has to come before the search. Callers have already
  // checked their arguments and set the output to null.
  if (HRESULT hr = LoadRelationships(); FAILED(hr)) return hr;
  std::u16string key;
  if (HRESULT hr = cdb::object_key(key_object, key); FAILED(hr)) return hr;
  // An object without links gives S_FALSE and a null output, not an empty collection;
  // FillNameCache handles that case explicitly.
  if (index.find(key) == index.end()) return S_FALSE;
  ComPtr<CMLRelationshipCollection> collection = make_object<CMLRelationshipCollection>();
  if (!collection) return E_OUTOFMEMORY;
  if (HRESULT hr = CollectLinks(index, &key, collection.get()); FAILED(hr)) return hr;
  *out = collection.detach();
  return S_OK;
}

HRESULT CMLRelationshipManager::GetMLRelationshipsByModelVersion(ICKBModelVersion* version,
                                                                 IMLRelationshipCollection** out) {
  if (!version) return own_fail("Input ICKBModelVersion is NULL");
  if (!out) return own_fail("Output IMLRelationshipCollection is NULL");
  *out = nullptr;
  return Collect(by_origin_, version, out);
}

HRESULT CMLRelationshipManager::GetMLRelationshipsByMLEntry(IMLEntry* entry, IMLRelationshipCollection** out) {
  if (!entry) return own_fail("Input IMLEntry is NULL");
  if (!out) return own_fail("Output IMLRelationshipCollection is NULL");
  *out = nullptr;
  return Collect(by_destination_, entry, out);
}

HRESULT CMLRelationshipManager::GetMLRelationshipByModelVersionAndMLEntry(ICKBModelVersion* version, IMLEntry* entry,
                                                                          IMLRelationship** out) {
  if (!version) return own_fail("Input ICKBModelVersion is NULL");
  if (!entry) return own_fail("Input IMLEntry is NULL");
  if (!out) return own_fail("Output IMLRelationship is NULL");
  *out = nullptr;
  if (HRESULT hr = LoadRelationships(); FAILED(hr)) return hr;
  ComPtr<ICDBRelationship> link;
  HRESULT hr = GetRelationshipByOriginAndDestination(version, entry, link.put());
  if (FAILED(hr)) return hr;
  // A pair that is not linked gives S_OK with a null output, unlike the two collection lookups,
  // which return S_FALSE. Callers must test the pointer.
  if (link) link->QueryInterface(IMLRelationship::iid, reinterpret_cast<void**>(out));
  return S_OK;
}

HRESULT CMLRelationshipManager::CreateMLRelationship(ICKBModelVersion* version, IMLEntry* entry,
                                                     IMLRelationship** out) {
  if (!version) return own_fail("Input ICKBModelVersion is NULL");
  if (!entry) return own_fail("Input IMLEntry is NULL");
  if (!out) return own_fail("Output IMLRelationship is NULL");
  *out = nullptr;
  ComPtr<CMLRelationship> created;
  if (HRESULT hr = CreateRelationship(version, entry, created); FAILED(hr)) return hr;
  // The caller gets its own reference; the local one is dropped on return.
  return created->QueryInterface(IMLRelationship::iid, reinterpret_cast<void**>(out));
}

HRESULT CMLRelationshipManager::DeleteMLRelationship(IMLRelationship* relationship) {
  return DeleteRelationship(relationship);
}

// ---------------------------------------------------------------- the mapper

HRESULT CMLRelationshipManager::ProductionDatabase(ComPtr<IProductEnvironment>& out) {
  // Walks from the environment to its extension, on to the production database and then to that
  // object's IProductEnvironment. A null at any step becomes E_POINTER, so callers can use the
  // result without checking it after success.
  if (!core_.environment()) return E_POINTER;
  ComPtr<IFrameworkExtension> extension;
  if (HRESULT hr = core_.environment()->get_Extension(extension.put()); FAILED(hr)) return hr;
  if (!extension) return E_POINTER;
  ComPtr<IProductionDatabase> database;
  if (HRESULT hr = extension->get_ProductionDatabase(database.put()); FAILED(hr)) return hr;
  out = ComPtr<IProductEnvironment>(database);
  return out ? S_OK : E_POINTER;
}

HRESULT CMLRelationshipManager::CurrentModelVersion(ComPtr<ICKBModelVersion>& out) {
  ComPtr<IProductEnvironment> database;
  if (HRESULT hr = ProductionDatabase(database); FAILED(hr)) return hr;
  ComPtr<IComponent> component;
  if (HRESULT hr = database->FindComponentByName(Bstr(u"PDEnvironment"), component.put()); FAILED(hr)) return hr;
  ComPtr<IPDEnvironment> pd(component);
  if (!pd) return E_POINTER;
  // Success with a null version is possible and means that none is current; RebuildNameCache
  // treats it as a case of its own.
  return pd->get_CurrentModelVersion(out.put());
}

// Runs on each lookup, so a switch of the current version takes effect with the next key. With v1
// cached and v2 current, the comparison differs, the names are replaced and v2 is recorded; the
// following lookup compares equal and reads no links.
HRESULT CMLRelationshipManager::RebuildNameCache() {
  ComPtr<ICKBModelVersion> current;
  if (HRESULT hr = CurrentModelVersion(current); FAILED(hr)) return hr;
  if (!current) {
    // Names of an earlier version must not answer when none is current. S_FALSE is not a failure,
    // so LookupName goes on, searches the empty map and reports the key as unmapped.
    cached_version_ = nullptr;
    names_.clear();
    return S_FALSE;
  }
  // Starting from different means that a result left unset leads to a rebuild, not to trust in old
  // names.
  cdbVOCompare compared = cdbVOCDifferent;
  if (HRESULT hr = current->CompareTo(cached_version_.get(), &compared); FAILED(hr)) return hr;
  if (compared == cdbVOCEqual) return S_OK;
  // The version is recorded only once its names are all read: a rebuild
  // that fails part-way is tried again by the next lookup rather than
  // leaving a partial cache in place for as long as the version holds.
  cached_version_ = nullptr;
  names_.clear();
  if (HRESULT hr = FillNameCache(current.get()); FAILED(hr)) {
    // Drops the names gathered before the failure; cached_version_ is already null, so both
    // members are back to the empty state.
    names_.clear();
    return hr;
  }
  cached_version_ = current;
  return S_OK;
}

HRESULT CMLRelationshipManager::FillNameCache(ICKBModelVersion* current) {
  ComPtr<IMLRelationshipCollection> links;
  HRESULT hr = GetMLRelationshipsByModelVersion(current, links.put());
  if (FAILED(hr)) return hr;
  // A version without links is a valid, empty mapping. Returning S_OK lets it be recorded, so
  // later lookups do not search for its links again.
  if (hr == S_FALSE || !links) return S_OK;
  if (!entries_) return E_POINTER;
  LONG count = 0;
  if (HRESULT h = links->get_Count(&count); FAILED(h)) return h;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IMLRelationship> link;
    if (HRESULT h = links->Item(i, link.put()); FAILED(h)) return h;
    ComPtr<IUID> entry_id;
    if (HRESULT h = link->get_MLEntryID(entry_id.put()); FAILED(h)) return h;
    ComPtr<IMLEntry> entry;
    // Only a failure stops the walk. A missing entry arrives as S_FALSE with a null pointer and is
    // handled next.
    if (HRESULT h = entries_->GetMLEntry(entry_id.get(), entry.put()); FAILED(h)) return h;
    // A link to an entry that is gone maps nothing; the others still do.
    if (!entry) continue;
    ComPtr<IUID> key;
    if (HRESULT h = entry->get_Key(key.put()); FAILED(h)) return h;
    Bstr name;
    if (HRESULT h = entry->get_Value(name.put()); FAILED(h)) return h;
    // An entry without a key cannot be looked up, so it is left out.
    if (!key) continue;
    // If two links of the version lead to entries with the same key, the later one in the
    // collection wins: ROADS followed by ROADS_2 leaves ROADS_2.
    names_[key_text(key.get())] = std::u16string(name.view());
  }
  return S_OK;
}

// Expects non-null arguments; GetName checks them before calling.
HRESULT CMLRelationshipManager::LookupName(IUID* key, BSTR* name) {
  *name = nullptr;
  if (HRESULT hr = RebuildNameCache(); FAILED(hr)) return hr;
  auto it = names_.find(key_text(key));
  if (it == names_.end()) return S_FALSE;
  // A key mapped to an empty name is still mapped: it gives S_OK with a null name, while an
  // unknown key gives S_FALSE.
  if (it->second.empty()) return S_OK;
  return Bstr(it->second).copy_to(name);
}

HRESULT CMLRelationshipManager::GetName(IUID* key, BSTR* name) {
  if (!name) return mapper_fail("Output Pointer is NULL");
  if (!key) return mapper_fail("Key is NULL");
  *name = nullptr;
  if (HRESULT hr = LoadRelationships(); FAILED(hr)) return hr;
  return LookupName(key, name);
}

// The shared path behind the table and feature class methods: key to name, name to qualified name,
// existence check, open. S_FALSE means that the key has no usable name or that the open failed.
template <typename Out>
HRESULT CMLRelationshipManager::OpenMapped(IUID* key, BSTR owner, IWorkspace* workspace, bool as_feature_class,
                                           Out** out) {
  if (!out) return mapper_fail("Output Pointer is NULL");
  if (!key) return mapper_fail("Key is NULL");
  if (!workspace) return mapper_fail("Workspace is NULL");
  *out = nullptr;
  if (HRESULT hr = LoadRelationships(); FAILED(hr)) return hr;
  Bstr name;
  if (HRESULT hr = GetName(key, name.put()); FAILED(hr)) return hr;
  // GetName's S_FALSE passes the check above, so this line catches both an unmapped key and one
  // mapped to an empty name.
  if (name.is_null() || name.empty()) return S_FALSE;
  Bstr qualified;
  // The existence checks and the open below all use this qualified text, so they refer to the same
  // dataset.
  if (HRESULT hr = CDRAVUtils::Workspace_GetQualifiedNameLessDatabase(workspace, name.get(), owner, qualified.put());
      FAILED(hr))
    return hr;
  ComPtr<IWorkspace2> names{ComPtr<IWorkspace>(workspace)};
  if (!names) return E_POINTER;
  VARIANT_BOOL exists = VARIANT_FALSE;
  // A table request tries plain tables first and then feature classes, so a key naming a feature
  // class can still be opened as ITable. A feature class request skips the first check, as exists
  // is still VARIANT_FALSE.
  if (!as_feature_class)
    if (HRESULT hr = names->get_NameExists(halvexDatasetTypeTable, qualified.get(), &exists); FAILED(hr)) return hr;
  if (exists != VARIANT_TRUE)
    if (HRESULT hr = names->get_NameExists(halvexDatasetTypeFeatureClass, qualified.get(), &exists); FAILED(hr))
      return hr;
  // A mapped name that the workspace lacks gives S_OK with a null output; the caller has to test
  // the pointer, not just the result.
  if (exists != VARIANT_TRUE) return S_OK;
  ComPtr<IFeatureWorkspace> features{ComPtr<IWorkspace>(workspace)};
  if (!features) return E_POINTER;
  HRESULT hr;
  // The choice must be made at compile time: the two open methods take different pointer types, so
  // a plain if would not compile for either Out.
  if constexpr (std::is_same_v<Out, ITable>)
    hr = features->OpenTable(qualified.get(), out);
  else
    hr = features->OpenFeatureClass(qualified.get(), out);
  if (FAILED(hr)) {
    // A failing open may have left a pointer in the output. It is released before being cleared,
    // and the error itself is reduced to S_FALSE.
    if (*out) (*out)->Release();
    *out = nullptr;
    return S_FALSE;
  }
  return S_OK;
}

HRESULT CMLRelationshipManager::GetTable(IUID* key, BSTR owner, IWorkspace* workspace, ITable** table) {
  return OpenMapped(key, owner, workspace, false, table);
}

HRESULT CMLRelationshipManager::GetFeatureClass(IUID* key, BSTR owner, IWorkspace* workspace,
                                                IFeatureClass** feature_class) {
  return OpenMapped(key, owner, workspace, true, feature_class);
}

// Supplies OpenMapped with the production database's own workspace and owner, so the caller needs
// only the key. The type of Out decides whether plain tables are considered.
template <typename Out>
HRESULT CMLRelationshipManager::OpenInProductionDatabase(IUID* key, Out** out) {
  if (!out) return mapper_fail("Output Pointer is NULL");
  if (!key) return mapper_fail("Key is NULL");
  *out = nullptr;
  if (HRESULT hr = LoadRelationships(); FAILED(hr)) return hr;
  ComPtr<IProductEnvironment> database;
  if (HRESULT hr = ProductionDatabase(database); FAILED(hr)) return hr;
  ComPtr<IWorkspace> workspace;
  if (HRESULT hr = database->get_Workspace(workspace.put()); FAILED(hr)) return hr;
  Bstr owner;
  if (HRESULT hr = database->get_Owner(owner.put()); FAILED(hr)) return hr;
  return OpenMapped(key, owner.get(), workspace.get(), std::is_same_v<Out, IFeatureClass>, out);
}

HRESULT CMLRelationshipManager::GetCDRTable(IUID* key, ITable** table) { return OpenInProductionDatabase(key, table); }

HRESULT CMLRelationshipManager::GetCDRFeatureClass(IUID* key, IFeatureClass** feature_class) {
  return OpenInProductionDatabase(key, feature_class);
}

HRESULT CMLRelationshipManager::GetFieldIndex(IUID* key, ITable* table, LONG* index) {
  if (!index) return mapper_fail("Output Pointer is NULL");
  if (!key) return mapper_fail("Key is NULL");
  if (!table) return mapper_fail("Table Pointer is NULL");
  *index = -1;
  if (HRESULT hr = LoadRelationships(); FAILED(hr)) return hr;
  Bstr name;
  HRESULT hr = GetName(key, name.put());
  // S_FALSE for an unmapped key is returned too, with the index still at -1, so no field is
  // searched for without a mapping.
  if (hr != S_OK) return hr;
  ComPtr<IFields> fields;
  if (HRESULT h = table->get_Fields(fields.put()); FAILED(h)) return h;
  return fields->FindField(name.get(), index);
}

// ---------------------------------------------------------------- ICDBUpgrade

HRESULT CMLRelationshipManager::Compare(IWorkspace*, ICDBToolVersionManager* registry, VARIANT_BOOL, UINT*,
                                        cdbVOCompare* result) {
  return cdb::CompareOwnTable(relationship_table(*this), registry, result);
}

HRESULT CMLRelationshipManager::Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL,
                                        ITrackCancel* tracker, cdbUpgradeError* error) {
  // A table without a record predates the audit columns.
  return cdb::UpgradeOwnTable(
      relationship_table(*this), registry, tracker, error,
      [&](ICDBToolVersion* record, std::u16string_view) { return record ? S_OK : AddAuditFields(workspace); });
}

HRESULT CMLRelationshipManager::AddAuditFields(IWorkspace* workspace) {
  return cdb::AddAuditFields(workspace, Bstr(u"CKB_RELMANAGER"), VARIANT_FALSE);
}

HRESULT CreateMLRelationshipManager(ICKBModelVersionManager* versions, IMLEntryManager* entries,
                                    IProductEnvironment* environment, IMLRelationshipManager** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<CMLRelationshipManager> manager = make_object<CMLRelationshipManager>();
  if (!manager) return E_OUTOFMEMORY;
  // The output is set only after initialisation succeeds; on failure the local pointer releases
  // the manager and the caller sees null.
  if (HRESULT hr = manager->InitializeManagers(versions, entries, environment); FAILED(hr)) return hr;
  *out = manager.detach();
  return S_OK;
}

}  // namespace drav::mapping
