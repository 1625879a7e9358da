/*
 * Stands in for a geodatabase workspace with tables, names, domains and versions kept in memory,
 * so that a test can steer what the code it exercises is told. A test fills the workspace's
 * containers directly or through add(), and the getters build new enumerators and name objects
 * from them on request. Interfaces are switched off with disable() to imitate workspaces and
 * tables that lack them. Calls such as opens, name checks and the end of an edit session are
 * recorded for the test to read, and preset results or `faults` make chosen calls fail. The
 * forwarding doubles at the end pass calls to real objects instead.
 */
#include "drav/testing/fake_workspace.h"

#include <orvane/system/factory.h>

namespace drav::testing {

// The length is passed explicitly, so characters after an embedded null survive, and an empty text
// becomes an allocated BSTR of length 0, not a null one.
HRESULT out_text(std::u16string_view text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return S_OK;
}

// Names are read from the right: "gis.roads" gives an empty database, owner "gis" and table
// "roads". With more than three parts the leading ones are dropped, so "a.b.c.d" gives "b", "c"
// and "d". An empty name still has one part, the empty table.
HRESULT parse_dotted_name(BSTR full, BSTR* db, BSTR* owner, BSTR* table) {
  std::vector<std::u16string> parts{u""};
  for (char16_t c : orvane::com::bstr_view(full)) {
    if (c == u'.')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  while (parts.size() < 3) parts.insert(parts.begin(), u"");
  out_text(parts[parts.size() - 3], db);
  out_text(parts[parts.size() - 2], owner);
  return out_text(parts.back(), table);
}

// An empty or null part is left out together with its dot: owner "gis" and table "roads" give
// "gis.roads". A database without an owner gives "db.roads", which parse_dotted_name() reads back
// with "db" as the owner.
HRESULT qualify_dotted_name(BSTR db, BSTR owner, BSTR table, BSTR* full) {
  std::u16string s;
  for (BSTR part : {db, owner})
    if (SysStringLen(part)) s += str(part) + u".";
  return out_text(s + str(table), full);
}

// The values are stored as strings, whatever they look like.
ComPtr<IPropertySet> property_set(std::initializer_list<std::pair<const char16_t*, const char16_t*>> props) {
  ComPtr<IPropertySet> set;
  orvane::system::create_property_set(set.put());
  for (auto& [name, value] : props) set->SetProperty(Bstr(name), *Variant(Bstr(value)).get());
  return set;
}

// ------------------------------------------------------------------ fields and names

HRESULT FakeFields::get_FieldCount(LONG* count) {
  // `faults_` points at the fault list of the table that made this object, so a fault set on the
  // table later also reaches a field list already handed out. The table has to outlive the list.
  if (HRESULT hr = faults_->of("FieldCount"); FAILED(hr)) return hr;
  *count = static_cast<LONG>(fields_.size());
  return S_OK;
}

HRESULT FakeFields::get_Field(LONG index, IField** field) {
  if (index < 0 || index >= static_cast<LONG>(fields_.size())) return E_INVALIDARG;
  return fields_[static_cast<std::size_t>(index)].copy_to(field);
}

HRESULT FakeWorkspaceName::Open(IUnknown** out) {
  if (!opens_) return E_FAIL;
  return opens_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
}

// The workspace name gets an empty path and the workspace itself, which its Open() then hands out.
// Only names of feature classes keep IFeatureClassName.
FakeDatasetName::FakeDatasetName(std::u16string name, IWorkspace* workspace, halvexDatasetType type)
    : name_(std::move(name)), type_(type) {
  workspace_name_ = orvane::com::make_object<FakeWorkspaceName>(std::u16string(), workspace).get();
  if (type != halvexDatasetTypeFeatureClass) disable(IID_IFeatureClassName);
}

HRESULT FakeDatasetName::get_SubsetNames(IEnumDatasetName** out) {
  *out = orvane::com::make_object<FakeEnumDatasetName>(subsets).detach();
  return S_OK;
}

// ------------------------------------------------------------------ workspace

FakeWorkspace::FakeWorkspace() { disable(IID_IDataset); }

// Setting `user_property` makes get_ConnectionProperties() answer from `user` and not from
// `connection_properties`. Connection information and domains stay available for a remote database
// only, while the interfaces in the loop are off for each kind.
FakeWorkspace::FakeWorkspace(halvexWorkspaceType workspace_kind, std::u16string path, bool with_syntax)
    : kind(workspace_kind), database(), user(), user_property(true), path_name(std::move(path)) {
  if (!with_syntax) disable(IID_ISQLSyntax);
  if (kind != halvexWorkspaceTypeRemoteDatabase) {
    disable(IID_IDatabaseConnectionInfo);
    disable(IID_IWorkspaceDomains);
  }
  for (REFIID iid : {IID_IDatabaseConnectionInfo2, IID_IWorkspaceEdit, IID_IVersion, IID_IVersionedWorkspace,
                     IID_IVersionEdit, IID_IGeodatabaseRelease})
    disable(iid);
}

// Registers the table in each container that the getters read, so that opening, listing and
// existence checks agree; a new container needs its entry here too. The workspace owns the table,
// and the returned pointer carries no reference. Adding a name twice makes the later table the one
// that opens, while both are listed.
FakeTable* FakeWorkspace::add(std::u16string name, halvexDatasetType type,
                              std::vector<std::pair<std::u16string, halvexFieldType>> fields) {
  auto table = orvane::com::make_object<FakeTable>(name, this, type, std::move(fields));
  // What a table described by its fields alone has.
  for (REFIID iid : {IID_IFeatureClass, IID_IDatasetEdit, IID_IModelInfo, IID_IGeoDataset}) table->disable(iid);
  tables[name] = ComPtr<ITable>(static_cast<ITable*>(table.get()));
  datasets.emplace_back(type, table.as<IDataset>());
  dataset_names.emplace_back(type, orvane::com::make_object<FakeDatasetName>(name, this, type).get());
  existing.insert({type, name});
  return table.get();
}

HRESULT FakeWorkspace::get_ConnectionProperties(IPropertySet** p) {
  if (!user_property) return connection_properties.copy_to(p);
  return property_set({{u"USER", user.c_str()}}).copy_to(p);
}

// The enumerator gets a list of its own, so datasets added afterwards do not show up in it.
// detach() passes the one reference on to the caller.
HRESULT FakeWorkspace::get_Datasets(halvexDatasetType type, IEnumDataset** out) {
  std::vector<ComPtr<IDataset>> list;
  for (auto& d : datasets)
    if (type == halvexDatasetTypeAny || d.first == type) list.push_back(d.second);
  *out = orvane::com::make_object<FakeEnumDataset>(std::move(list)).detach();
  return S_OK;
}

HRESULT FakeWorkspace::get_DatasetNames(halvexDatasetType type, IEnumDatasetName** out) {
  std::vector<ComPtr<IDatasetName>> list;
  for (auto& d : dataset_names)
    if (type == halvexDatasetTypeAny || d.first == type) list.push_back(d.second);
  *out = orvane::com::make_object<FakeEnumDatasetName>(std::move(list)).detach();
  return S_OK;
}

// The name is recorded even when nothing matches. The comparison is exact, case included: with
// "Roads" in `existing`, "roads" is not found.
HRESULT FakeWorkspace::get_NameExists(halvexDatasetType type, BSTR name, VARIANT_BOOL* exists) {
  name_exists_asked.push_back(str(name));
  bool found = false;
  for (auto& [own_type, own_name] : existing)
    if (own_name == name_exists_asked.back() && (type == halvexDatasetTypeAny || own_type == type)) found = true;
  *exists = found ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Recorded before the lookup, so `opened` also holds the names that failed to open.
HRESULT FakeWorkspace::OpenTable(BSTR name, ITable** table) {
  opened.push_back(str(name));
  auto it = tables.find(str(name));
  if (it == tables.end()) return ORV_E_DATASET_NOT_FOUND;
  return it->second.copy_to(table);
}

// A table that is found but has IFeatureClass switched off fails with the answer of
// QueryInterface, not with ORV_E_DATASET_NOT_FOUND.
HRESULT FakeWorkspace::OpenFeatureClass(BSTR name, IFeatureClass** fc) {
  opened.push_back(str(name));
  auto it = tables.find(str(name));
  if (it == tables.end()) return ORV_E_DATASET_NOT_FOUND;
  return it->second->QueryInterface(IID_IFeatureClass, reinterpret_cast<void**>(fc));
}

HRESULT FakeWorkspace::get_FullName(IName** name) {
  return ComPtr<IName>(orvane::com::make_object<FakeWorkspaceName>(path_name).get()).copy_to(name);
}

HRESULT FakeWorkspace::get_Domains(IEnumDomain** out) {
  std::vector<ComPtr<IDomain>> list;
  for (auto& o : domain_owners) list.push_back(ComPtr<IDomain>(orvane::com::make_object<FakeDomain>(o).get()));
  *out = orvane::com::make_object<FakeEnumDomain>(std::move(list)).detach();
  return S_OK;
}

// Any value other than VARIANT_TRUE discards. A session stays open after a failed end, so the
// caller can try again or discard.
HRESULT FakeWorkspace::StopEditing(VARIANT_BOOL save) {
  if (save == VARIANT_TRUE) {
    calls.push_back(u"save");
    HRESULT hr = S_OK;
    // Each save uses up one preset result, and saves beyond them succeed. With {E_FAIL, S_OK} the
    // first save fails and leaves `editing` set, and the second ends the session.
    if (!save_results.empty()) {
      hr = save_results.front();
      save_results.erase(save_results.begin());
    }
    if (SUCCEEDED(hr)) editing = false;
    return hr;
  }
  calls.push_back(u"discard");
  if (SUCCEEDED(discard_result)) editing = false;
  return discard_result;
}

HRESULT FakeWorkspace::get_DefaultVersion(IVersion** v) {
  return ComPtr<IVersion>(orvane::com::make_object<FakeVersion>(default_version_name).get()).copy_to(v);
}

// ------------------------------------------------------------------ tables

FakeTable::FakeTable(std::u16string table_name, IWorkspace* owner, halvexDatasetType kind,
                     std::vector<std::pair<std::u16string, halvexFieldType>> field_list)
    : name(std::move(table_name)), workspace(owner), type(kind), fields(std::move(field_list)) {
  disable(IID_ITopologyContainer);
  disable(IID_IVersionedObject);
  if (kind != halvexDatasetTypeFeatureClass) disable(IID_IFeatureClass);
  if (kind != halvexDatasetTypeFeatureDataset) disable(IID_IFeatureDataset);
}

// A table without fields answers E_NOTIMPL before `faults` is looked at, so a fault on "Fields"
// shows only on a table that has some.
HRESULT FakeTable::get_Fields(IFields** out) {
  if (fields.empty()) return E_NOTIMPL;
  if (HRESULT hr = faults.of("Fields"); FAILED(hr)) return hr;
  std::vector<ComPtr<IField>> list;
  for (const auto& [field_name, field_type] : fields)
    list.emplace_back(orvane::com::make_object<FakeField>(field_name, field_type));
  return ComPtr<IFields>(orvane::com::make_object<FakeFields>(std::move(list), &faults)).copy_to(out);
}

namespace {
// The first OID field in list order wins. The empty result for none is what get_HasOID() tests,
// and get_OIDFieldName() passes it on with S_OK.
std::u16string oid_field(const std::vector<std::pair<std::u16string, halvexFieldType>>& fields) {
  for (const auto& [field_name, field_type] : fields)
    if (field_type == halvexFieldTypeOID) return field_name;
  return {};
}
}  // namespace

HRESULT FakeTable::get_HasOID(VARIANT_BOOL* has) {
  if (fields.empty()) return E_NOTIMPL;
  if (HRESULT hr = faults.of("HasOID"); FAILED(hr)) return hr;
  *has = oid_field(fields).empty() ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}

HRESULT FakeTable::get_OIDFieldName(BSTR* out) {
  if (fields.empty()) return E_NOTIMPL;
  return out_text(oid_field(fields), out);
}

// Only records what the query asked for; the caller gets E_NOTIMPL and no cursor. A null filter
// leaves the values of the previous search in place.
HRESULT FakeTable::Search(IQueryFilter* filter, VARIANT_BOOL, ICursor**) {
  if (filter) {
    Bstr sub_fields, where;
    filter->get_SubFields(sub_fields.put());
    filter->get_WhereClause(where.put());
    searched_fields = sub_fields.str();
    searched_where = where.str();
  }
  return E_NOTIMPL;
}

HRESULT FakeTable::get_Subsets(IEnumDataset** out) {
  *out = orvane::com::make_object<FakeEnumDataset>(members).detach();
  return S_OK;
}

// ------------------------------------------------------------------ forwarding doubles

HRESULT wrap(ComPtr<IFeature> inner, ForwardingClass* cls, IFeature** out) {
  // Covers a real class that reports success without handing out a feature.
  if (!inner) return E_FAIL;
  auto f = orvane::com::make_object<ForwardingFeature>(std::move(inner), ComPtr<ForwardingClass>(cls));
  return f->QueryInterface(IID_IFeature, reinterpret_cast<void**>(out));
}

// A failure of the real class is passed on unchanged, and with `wrap_features` off the caller gets
// the real feature. Otherwise the wrapper holds both the feature and this class.
HRESULT ForwardingClass::CreateFeature(IFeature** f) {
  ComPtr<IFeature> inner;
  HRESULT hr = fc_->CreateFeature(inner.put());
  if (FAILED(hr) || !wrap_features) return FAILED(hr) ? hr : inner.copy_to(f);
  return wrap(inner, this, f);
}

HRESULT ForwardingClass::GetFeature(LONG oid, IFeature** f) {
  ComPtr<IFeature> inner;
  HRESULT hr = fc_->GetFeature(oid, inner.put());
  if (FAILED(hr) || !wrap_features) return FAILED(hr) ? hr : inner.copy_to(f);
  return wrap(inner, this, f);
}

// The real workspace knows its tables by bare name, so only the part after the last dot is passed
// on: "db.gis.roads" opens "roads". `opened` keeps the full name as it was asked for.
HRESULT DottedWorkspace::OpenTable(BSTR name, ITable** table) {
  std::u16string n = str(name);
  opened.push_back(n);
  auto dot = n.rfind(u'.');
  return real_.as<IFeatureWorkspace>()->OpenTable(Bstr(dot == std::u16string::npos ? n : n.substr(dot + 1)), table);
}

}  // namespace drav::testing
