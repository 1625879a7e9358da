// The datasets of a catalog class: name base, creation from the schema
// document through a temporary personal geodatabase, the grant, and the drop.
#include "drav/catalog/classes/class_tables.h"

#include <filesystem>
#include <string>
#include <vector>

#include <drav/cdb/support.h>
#include <drav/core/CDRAVUtils.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/fields.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/geodatabase/xml_import.h>
#include <orvane/os/system.h>
#include <orvane/os/work_folders.h>
#include <orvane/system/interfaces.h>

#include "drav/catalog/level_indexes.h"

namespace drav::catalog {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;

namespace {

// Builds and drops the datasets of one catalog class, whose names join a fixed prefix, a base made
// from the class name and a suffix from kClassDatasets. Creation works out which datasets are
// missing, maps the template names of the schema document to the class's names and imports the
// document into a temporary geodatabase. It then makes only the missing datasets in the real
// workspace, from the field lists read there; feature classes take the spatial reference the
// caller supplies. Dropping walks the same list and deletes what still exists. Both stop at the
// first failure and keep what was done before it.
constexpr std::u16string_view kTemplate = u"Template";

// One value for the whole process, constructed on first use; empty means that no override is set.
// Access is not locked, so set it before other threads create datasets.
std::u16string& schema_document_override() {
  static std::u16string path;
  return path;
}

// Hands back a result, so that a check can report its text and leave in one return statement.
HRESULT fail(HRESULT hr, std::string_view text) {
  return drav::cdb::report(hr, text, VIPROGID_PCatClass, IPCatClass::iid);
}

// Replaces every "Template" of a document's dataset name by the base; only
// names that hold it after their first character take part.
bool rename_template(std::u16string_view name, std::u16string_view base, std::u16string& out) {
  // With the base "Roads", "PCAT_Template_SERIES" has first = 5 and becomes "PCAT_Roads_SERIES".
  // "Template_X" has first = 0 and is refused, with out left as it was. The search respects letter
  // case.
  const std::size_t first = name.find(kTemplate);
  if (first == std::u16string_view::npos || first == 0) return false;
  out.clear();
  std::size_t from = 0;
  // The search goes on in the source name, behind the replaced word, and not in out. A base that
  // itself holds "Template" is therefore not replaced again, and the loop ends.
  for (std::size_t at = first; at != std::u16string_view::npos; at = name.find(kTemplate, from)) {
    out.append(name.substr(from, at - from));
    out.append(base);
    from = at + kTemplate.size();
  }
  // When the name ends with the word, from equals its length and substr gives an empty tail.
  out.append(name.substr(from));
  return true;
}

// One spatial-index grid whose size the database chooses (0).
HRESULT set_spatial_index_grid(IGeometryDefEdit* definition) {
  // The count comes first, so that index 0 names a grid that is there when its size is set.
  if (HRESULT hr = definition->put_GridCount(1); FAILED(hr)) return hr;
  return definition->put_GridSize(0, 0.0);
}

// Whether a new dataset takes the grant to "CKB_USERS": a dataset of a
// database that registers datasets (IVersionRegistration) does; a new
// feature class is first left unregistered, which must succeed.
HRESULT grant_applies(IUnknown* dataset, bool feature_class, bool& applies) {
  // Set before the first return: a dataset without IVersionRegistration gives S_OK with false,
  // which the caller reads as "nothing to grant" and not as a failure.
  applies = false;
  ComPtr<IVersionRegistration> registration;
  if (FAILED(dataset->QueryInterface(IVersionRegistration::iid, registration.put_void())) || !registration) return S_OK;
  // A table skips this step and goes straight to the grant. If unregistering fails, applies is
  // still false and the error goes up to the caller.
  if (feature_class)
    if (HRESULT hr = registration->UnRegisterAsVersioned(VARIANT_FALSE); FAILED(hr)) return hr;
  applies = true;
  return S_OK;
}

// Grants "CKB_USERS" select, update, insert and delete (15) on a new
// dataset, where the database carries privileges.
HRESULT grant_catalog_users(IUnknown* dataset, bool feature_class) {
  bool applies = false;
  if (HRESULT hr = grant_applies(dataset, feature_class, applies); FAILED(hr)) return hr;
  if (!applies) return S_OK;
  ComPtr<IDataset> named;
  // A dataset without IDataset, or below without ISQLPrivilege on its name, counts as success
  // without a grant, so creation also works in databases that have no privileges.
  if (FAILED(dataset->QueryInterface(IDataset::iid, named.put_void())) || !named) return S_OK;
  ComPtr<IName> full_name;
  // The result is not looked at, because the null test on full_name below covers a failure.
  named->get_FullName(full_name.put());
  ComPtr<ISQLPrivilege> privileges;
  if (!full_name || FAILED(full_name->QueryInterface(ISQLPrivilege::iid, privileges.put_void())) || !privileges)
    return S_OK;
  const HRESULT hr = privileges->Grant(Bstr(u"CKB_USERS"), 15, VARIANT_FALSE);
  // These two say that the database keeps no such grants.
  if (hr == static_cast<HRESULT>(0x8004150A) || hr == static_cast<HRESULT>(0x80040351)) return S_OK;
  // Any other failure goes up and ends create_class_datasets, although the dataset itself exists
  // by then.
  return hr;
}

// Ties the folder's life to a scope, so each return of create_class_datasets removes it, early
// ones included.
struct TemporaryFolder {
  Bstr folder;
  ~TemporaryFolder() {
    // Empty means that no folder was handed over, so there is nothing to remove.
    if (folder.empty()) return;
    std::error_code ignored;
    // The overload with an error_code reports a file system error instead of throwing it out of a
    // destructor; a folder that cannot be removed stays behind.
    std::filesystem::remove_all(std::filesystem::path(folder.utf8()), ignored);
  }
};

}  // namespace

// kTableNameCharacters holds the characters to replace, not the permitted ones. Each becomes one
// underscore, so the length stays: "Roads & Rails" gives "Roads___Rails". Different names can meet
// in one base, as "A.B" and "A_B" do, so whoever needs separate datasets must compare bases and
// not names.
std::u16string table_name_base(std::u16string_view name) {
  std::u16string base(name);
  for (char16_t& c : base)
    if (kTableNameCharacters.find(c) != std::u16string_view::npos) c = u'_';
  return base;
}

// "Roads" and "_SERIES" give "PCAT_Roads_SERIES": the suffix brings its own underscore. The base
// must have been through table_name_base already, as nothing is replaced here.
std::u16string class_dataset_name(std::u16string_view base, std::u16string_view suffix) {
  std::u16string name(u"PCAT_");
  name.append(base);
  name.append(suffix);
  return name;
}

// Asks in two steps: the name is first qualified for the workspace, then the qualified name is
// looked up for the dataset type. Read exists only after a success; a failure leaves it false
// without meaning "absent".
HRESULT class_dataset_exists(IWorkspace* workspace, std::u16string_view name, bool feature_class, bool& exists) {
  exists = false;
  if (!workspace) return E_POINTER;
  const halvexDatasetType type = feature_class ? halvexDatasetTypeFeatureClass : halvexDatasetTypeTable;
  Bstr qualified;
  const HRESULT found = CDRAVUtils::Workspace_FindQualifiedDatasetName(workspace, type, Bstr(name), qualified.put());
  if (FAILED(found)) return found;
  // Another success code or an empty name means that no such dataset was found, which is an answer
  // and not an error.
  if (found != S_OK || qualified.empty()) return S_OK;
  ComPtr<IWorkspace2> names;
  // An error rather than false, since false would make create_class_datasets try to make a dataset
  // that may be there.
  if (FAILED(workspace->QueryInterface(IWorkspace2::iid, names.put_void())) || !names) return E_NOINTERFACE;
  VARIANT_BOOL there = VARIANT_FALSE;
  if (HRESULT hr = names->get_NameExists(type, qualified, &there); FAILED(hr)) return hr;
  exists = there != VARIANT_FALSE;
  return S_OK;
}

// Returns a path without checking that the file exists; an unreadable document first shows in
// create_class_datasets, when the name mapper is generated.
HRESULT class_schema_document(std::u16string& path) {
  if (!schema_document_override().empty()) {
    path = schema_document_override();
    return S_OK;
  }
  Bstr install;
  if (HRESULT hr = CDRAVUtils::Registry_GetDRAVInstallPath(install.put()); FAILED(hr)) return hr;
  path = install.str();
  // "/opt/x" gets a separator and "/opt/x/" keeps the one it has. An empty install path gets none,
  // which leaves the document's path relative.
  if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += u'/';
  path += u"Framework/Schema/Workspace/PCat_Base_GX.xml";
  return S_OK;
}

// The setting lasts until the next call; an empty path brings back the installed document.
void set_class_schema_document_for_testing(std::u16string path) { schema_document_override() = std::move(path); }

// All three outputs are required. On success the caller owns the workspace, both strings and the
// folder on disk. After a failure behind the folder's handover, folder is set while path is null,
// so the caller must remove the folder in that case too.
HRESULT create_temporary_database(IWorkspace** workspace, BSTR* path, BSTR* folder) {
  if (!workspace) return fail(E_POINTER, "Output workspace pointer is NULL");
  if (!path) return fail(E_POINTER, "Output path pointer is NULL");
  if (!folder) return E_POINTER;
  *workspace = nullptr;
  // In the user's temporary folder, under a name that says whose it is: a
  // process killed while it builds leaves a folder the next one removes.
  const std::filesystem::path made =
      orvane::os::make_work_folder(orvane::os::temp_folder(), "drav-class-datasets", "Temp.mdb");
  // Nothing has been handed over yet, so the caller's folder string stays as it was and no removal
  // is due.
  if (made.empty()) return fail(E_FAIL, "The temporary geodatabase of the catalog class datasets cannot be made");
  Bstr dir{std::string_view(made.string())};
  // Built before dir is detached below, since dir no longer holds the text afterwards.
  const Bstr file(dir.str() + u"/Temp.mdb");
  // The caller owns the folder from here on, also when the rest fails.
  *folder = dir.detach();
  *path = nullptr;
  ComPtr<IPropertySet> properties;
  if (HRESULT hr = orvane::com::create_instance(CLSID_PropertySet, properties); FAILED(hr)) return hr;
  if (HRESULT hr = properties->SetProperty(Bstr(u"DATABASE"), Variant(file)); FAILED(hr)) return hr;
  ComPtr<IWorkspaceFactory> factory;
  if (HRESULT hr = orvane::com::create_instance(CLSID_PersonalGeodatabaseWorkspaceFactory, factory); FAILED(hr))
    return hr;
  ComPtr<IWorkspaceName> name;
  if (HRESULT hr = factory->Create(*folder, Bstr(u"Temp.mdb"), properties.get(), 0, name.put()); FAILED(hr)) return hr;
  ComPtr<IName> opener;
  // Create yields only a name object; the workspace itself is opened through the name's IName.
  if (!name || FAILED(name->QueryInterface(IName::iid, opener.put_void())) || !opener) return E_NOINTERFACE;
  ComPtr<IUnknown> opened;
  if (HRESULT hr = opener->Open(opened.put()); FAILED(hr)) return hr;
  // QueryInterface adds the reference that the caller then owns, so opened can be released on
  // return.
  if (!opened || FAILED(opened->QueryInterface(IWorkspace::iid, reinterpret_cast<void**>(workspace))))
    return E_NOINTERFACE;
  return file.copy_to(path);
}

// Builds a new list in the old order: other fields are added as the objects they are, the shape
// field is rebuilt around a new geometry definition. The source list stays unchanged. The shape
// field's properties are carried over one by one, so a further one that must survive needs its own
// get and put here.
HRESULT fields_with_spatial_reference(IFields* fields, BSTR shape_field, ISpatialReference* reference, IFields** out) {
  if (!fields) return fail(E_POINTER, "Input fields are NULL");
  if (!shape_field) return fail(E_POINTER, "Input shape field name is NULL");
  if (!out) return E_POINTER;
  *out = nullptr;
  LONG shape = -1, count = 0;
  if (HRESULT hr = fields->FindField(shape_field, &shape); FAILED(hr)) return hr;
  // A negative index means that the list has no field of that name.
  if (shape < 0) return E_INVALIDARG;
  if (HRESULT hr = fields->get_FieldCount(&count); FAILED(hr)) return hr;
  ComPtr<IFieldsEdit> list;
  if (HRESULT hr = orvane::com::create_instance(CLSID_Fields, list); FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IField> field;
    if (HRESULT hr = fields->get_Field(i, field.put()); FAILED(hr)) return hr;
    if (i != shape) {
      if (HRESULT hr = list->AddField(field.get()); FAILED(hr)) return hr;
      continue;
    }
    ComPtr<IGeometryDef> old_definition;
    if (HRESULT hr = field->get_GeometryDef(old_definition.put()); FAILED(hr)) return hr;
    // The named field exists but carries no geometry, so it cannot serve as the shape field.
    if (!old_definition) return E_INVALIDARG;
    halvexGeometryType geometry = halvexGeometryPolygon;
    VARIANT_BOOL has_z = VARIANT_FALSE, nullable = VARIANT_TRUE;
    Bstr name, alias;
    if (HRESULT hr = old_definition->get_GeometryType(&geometry); FAILED(hr)) return hr;
    if (HRESULT hr = old_definition->get_HasZ(&has_z); FAILED(hr)) return hr;
    if (HRESULT hr = field->get_Name(name.put()); FAILED(hr)) return hr;
    if (HRESULT hr = field->get_AliasName(alias.put()); FAILED(hr)) return hr;
    if (HRESULT hr = field->get_IsNullable(&nullable); FAILED(hr)) return hr;
    ComPtr<IGeometryDefEdit> definition;
    if (HRESULT hr = orvane::com::create_instance(CLSID_GeometryDef, definition); FAILED(hr)) return hr;
    if (HRESULT hr = definition->put_GeometryType(geometry); FAILED(hr)) return hr;
    if (HRESULT hr = definition->put_HasZ(has_z); FAILED(hr)) return hr;
    if (HRESULT hr = set_spatial_index_grid(definition.get()); FAILED(hr)) return hr;
    // A null reference is not refused here; create_class_datasets does that before it calls.
    if (HRESULT hr = definition->putref_SpatialReference(reference); FAILED(hr)) return hr;
    ComPtr<IFieldEdit> edit;
    if (HRESULT hr = orvane::com::create_instance(CLSID_Field, edit); FAILED(hr)) return hr;
    if (HRESULT hr = edit->put_Name(name); FAILED(hr)) return hr;
    if (HRESULT hr = edit->put_AliasName(alias); FAILED(hr)) return hr;
    if (HRESULT hr = edit->put_Type(halvexFieldTypeGeometry); FAILED(hr)) return hr;
    if (HRESULT hr = edit->put_IsNullable(nullable); FAILED(hr)) return hr;
    if (HRESULT hr = edit->putref_GeometryDef(definition.get()); FAILED(hr)) return hr;
    if (HRESULT hr = list->AddField(edit.get()); FAILED(hr)) return hr;
  }
  return list->QueryInterface(IFields::iid, reinterpret_cast<void**>(out));
}

// Existing datasets are left alone, so a call for a complete class changes nothing. The aoi source
// is asked only when a feature class is missing; for tables alone it may be empty.
HRESULT create_class_datasets(IWorkspace* workspace, std::u16string_view base, const SpatialReferenceSource& aoi) {
  if (!workspace) return E_POINTER;
  std::vector<std::u16string> missing;
  for (const ClassDataset& d : kClassDatasets) {
    const std::u16string name = class_dataset_name(base, d.suffix);
    bool exists = false;
    if (HRESULT hr = class_dataset_exists(workspace, name, d.feature_class, exists); FAILED(hr)) return hr;
    if (!exists) missing.push_back(name);
  }
  // Leaves before the document is looked for, so a complete class needs neither the document nor a
  // temporary database.
  if (missing.empty()) return S_OK;

  std::u16string document;
  if (HRESULT hr = class_schema_document(document); FAILED(hr)) return hr;
  ComPtr<IGdbXmlImport> importer;
  if (HRESULT hr = orvane::com::create_instance(CLSID_GdbImporter, importer); FAILED(hr)) return hr;
  ComPtr<IEnumNameMapping> mapping;
  VARIANT_BOOL conflicts = VARIANT_FALSE;
  // A success without a mapping is turned into E_FAIL, since returning its success code would tell
  // the caller that the datasets were made.
  if (HRESULT hr = importer->GenerateNameMapper(Bstr(document), workspace, mapping.put(), &conflicts);
      FAILED(hr) || !mapping)
    return fail(FAILED(hr) ? hr : E_FAIL, "The schema document of the catalog class datasets cannot be read");
  // Every dataset of the document under its class name; the four must be there.
  std::vector<std::u16string> named;
  if (HRESULT hr = mapping->Reset(); FAILED(hr)) return hr;
  for (;;) {
    ComPtr<INameMapping> entry;
    const HRESULT next = mapping->Next(entry.put());
    if (FAILED(next)) return next;
    // A success code other than S_OK marks the end of the list.
    if (next != S_OK || !entry) break;
    Bstr name;
    if (HRESULT hr = entry->get_Name(name.put()); FAILED(hr)) return hr;
    std::u16string target;
    // An entry without the template word keeps its target name and does not count as described in
    // the check below.
    if (!rename_template(name.view(), base, target)) continue;
    if (HRESULT hr = entry->put_TargetName(Bstr(target)); FAILED(hr)) return hr;
    named.push_back(std::move(target));
  }
  // Checked before anything is made, so an incomplete document fails without a temporary database
  // and without a partly built class.
  for (const std::u16string& name : missing) {
    bool described = false;
    for (const std::u16string& n : named) described = described || drav::cdb::equal_ignoring_case(n, name);
    if (!described)
      return fail(E_FAIL, "The schema document of the catalog class datasets does not describe one of them");
  }

  // Declared before scratch and the tables opened from it: locals are destroyed in reverse order,
  // so those let go of the database before its folder is removed.
  TemporaryFolder temporary;
  ComPtr<IWorkspace> scratch;
  Bstr scratch_path;
  // The folder may be set even when this fails; the destructor of temporary then removes it.
  HRESULT made = create_temporary_database(scratch.put(), scratch_path.put(), temporary.folder.put());
  if (FAILED(made)) return made;
  // Imports the whole document, also for datasets that the class already has. Only field lists are
  // read from the result.
  if (HRESULT hr = importer->ImportWorkspace(Bstr(document), mapping.get(), scratch.get(), VARIANT_TRUE); FAILED(hr))
    return hr;
  ComPtr<IFeatureWorkspace> source, target;
  if (FAILED(scratch->QueryInterface(IFeatureWorkspace::iid, source.put_void())) || !source ||
      FAILED(workspace->QueryInterface(IFeatureWorkspace::iid, target.put_void())) || !target)
    return E_NOINTERFACE;
  const Bstr no_keyword(u"");
  for (const std::u16string& name : missing) {
    ComPtr<ITable> table;
    if (HRESULT hr = source->OpenTable(Bstr(name), table.put()); FAILED(hr)) return hr;
    ComPtr<IFields> fields;
    if (HRESULT hr = table->get_Fields(fields.put()); FAILED(hr)) return hr;
    ComPtr<IFeatureClass> feature_class;
    // The result is left unread on purpose: a null pointer is the answer "plain table". The kind
    // thus comes from the imported schema and not from kClassDatasets.
    table->QueryInterface(IFeatureClass::iid, feature_class.put_void());
    ComPtr<IUnknown> created;
    if (feature_class) {
      Bstr shape;
      feature_class->get_ShapeFieldName(shape.put());
      ComPtr<ISpatialReference> reference;
      if (!aoi) return E_POINTER;
      if (HRESULT hr = aoi(reference); FAILED(hr)) return hr;
      // The source may succeed and still deliver nothing, so the pointer is checked as well as the
      // result.
      if (!reference) return fail(E_POINTER, "The solution has no AOI spatial reference");
      ComPtr<IFields> placed;
      if (HRESULT hr = fields_with_spatial_reference(fields.get(), shape, reference.get(), placed.put()); FAILED(hr))
        return hr;
      ComPtr<IFeatureClass> made_class;
      if (HRESULT hr = target->CreateFeatureClass(Bstr(name), placed.get(), nullptr, nullptr, halvexFeatureTypeSimple,
                                                  shape, no_keyword, made_class.put());
          FAILED(hr))
        return hr;
      // created needs a reference of its own, because made_class ends with this block while the
      // index and the grant still use the dataset.
      created = made_class.get();
    } else {
      ComPtr<ITable> made_table;
      if (HRESULT hr = target->CreateTable(Bstr(name), fields.get(), nullptr, nullptr, no_keyword, made_table.put());
          FAILED(hr))
        return hr;
      created = made_table.get();
    }
    if (HRESULT hr = index_level_table(created.get()); FAILED(hr)) return hr;
    if (HRESULT hr = grant_catalog_users(created.get(), static_cast<bool>(feature_class)); FAILED(hr)) return hr;
  }
  return S_OK;
}

// Datasets already gone are skipped, so a drop that stopped halfway can be called again. The first
// failure ends it, and the datasets before that one are gone by then.
HRESULT drop_class_datasets(IWorkspace* workspace, std::u16string_view base) {
  if (!workspace) return E_POINTER;
  ComPtr<IFeatureWorkspaceManage> manage;
  for (const ClassDataset& d : kClassDatasets) {
    const std::u16string name = class_dataset_name(base, d.suffix);
    bool exists = false;
    if (HRESULT hr = class_dataset_exists(workspace, name, d.feature_class, exists); FAILED(hr)) return hr;
    if (!exists) continue;
    // The dataset is opened only to get its name object, which is what DeleteByName takes.
    ComPtr<IUnknown> opened;
    if (d.feature_class) {
      ComPtr<IFeatureClass> fc;
      if (HRESULT hr = CDRAVUtils::Workspace_OpenFeatureClass(workspace, Bstr(name), fc.put()); FAILED(hr)) return hr;
      opened = fc.get();
    } else {
      ComPtr<ITable> table;
      if (HRESULT hr = CDRAVUtils::Workspace_OpenTable(workspace, Bstr(name), table.put()); FAILED(hr)) return hr;
      opened = table.get();
    }
    ComPtr<IDataset> dataset;
    ComPtr<IName> full_name;
    ComPtr<IDatasetName> dataset_name;
    if (!opened || FAILED(opened->QueryInterface(IDataset::iid, dataset.put_void())) || !dataset) return E_NOINTERFACE;
    if (HRESULT hr = dataset->get_FullName(full_name.put()); FAILED(hr)) return hr;
    if (!full_name || FAILED(full_name->QueryInterface(IDatasetName::iid, dataset_name.put_void())) || !dataset_name)
      return E_NOINTERFACE;
    // Both references go before the delete, since a dataset still open here could block its own
    // removal. The name object is enough to identify it.
    dataset = nullptr;
    opened = nullptr;
    // Fetched once, for the first dataset to be dropped; a workspace without this interface is
    // refused only when there is something to drop.
    if (!manage && (FAILED(workspace->QueryInterface(IFeatureWorkspaceManage::iid, manage.put_void())) || !manage))
      return E_POINTER;
    if (HRESULT hr = manage->DeleteByName(dataset_name.get()); FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace drav::catalog
