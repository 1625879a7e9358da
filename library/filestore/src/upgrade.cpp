/*
 * Deletes, copies and recreates tables of a workspace under new names, and renames their fields. A
 * copy takes two routes: the schema travels through a temporary XML document that is imported
 * under the new name, then the rows go from cursor to cursor. Recreating is a copy followed by
 * deleting the old table; renaming fields adds renamed clones and can then move the values and
 * drop the old fields. S_FALSE means that the named table did not open, so callers that need the
 * table compare with S_OK instead of testing FAILED.
 */
#include "drav/filestore/upgrade.h"

#include <Ondrel/cdb.h>
#include <Ondrel/library.h>

#include <filesystem>
#include <vector>

#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/xml_export.h>
#include <orvane/geodatabase/xml_import.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

#include "drav/cdb/row_walk.h"
#include "drav/cdb/support.h"
#include "drav/core/CDRAVUtils.h"
#include "drav/filestore/local_paths.h"

namespace drav::filestore {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;

namespace {

// Appends to `out` without clearing it, in list order; RenameTableFields depends on that order to
// pair old and new names.
HRESULT strings_of(IBSTRArray* list, std::vector<Bstr>& out) {
  LONG count = 0;
  if (HRESULT hr = list->get_Count(&count); FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    Bstr text;
    if (HRESULT hr = list->GetString(i, text.put()); FAILED(hr)) return hr;
    out.push_back(std::move(text));
  }
  return S_OK;
}

bool same_name(const Bstr& a, const Bstr& b) {
  // Case is ignored, so "Roads" and "ROADS" are one name.
  return VarBstrCmp(a.get(), b.get(), 0, NORM_IGNORECASE) == VARCMP_EQ;
}

// Errors raised through report() name this ProgID as their source and ICDBUpgrade as their
// interface.
constexpr std::u16string_view kSource = VIPROGID_CKBFileDataManager;

HRESULT report(HRESULT hr, const std::u16string& text) {
  return orvane::com::report_error(hr, text, kSource, ICDBUpgrade::iid);
}

// S_OK with the table, or S_FALSE when it does not open.
HRESULT open_dataset(IWorkspace* workspace, BSTR name, VARIANT_BOOL feature_class, ComPtr<ITable>& table) {
  // Cleared first, so that an early return never leaves the caller with a table from before the
  // call.
  table = nullptr;
  if (feature_class == VARIANT_TRUE) {
    ComPtr<IFeatureClass> features;
    if (FAILED(CDRAVUtils::Workspace_OpenFeatureClass(workspace, name, features.put())) || !features) return S_FALSE;
    // Callers work with ITable in both cases; a feature class without that interface leaves the
    // table null and ends as S_FALSE.
    table = ComPtr<ITable>(features);
  } else if (FAILED(CDRAVUtils::Workspace_OpenTable(workspace, name, table.put()))) {
    table = nullptr;
  }
  return table ? S_OK : S_FALSE;
}

// The interface asked for follows from the type of `out`, so the pointer and the requested IID
// cannot disagree.
template <typename T>
HRESULT create(REFCLSID clsid, ComPtr<T>& out) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, T::iid, out.put_void());
}

// The name mapping of one dataset towards the scratch workspace, which is
// all the export needs.
HRESULT export_mapping(ITable* table, ComPtr<IEnumNameMapping>& mapping) {
  ComPtr<IDataset> dataset{ComPtr<ITable>(table)};
  if (!dataset) return E_NOINTERFACE;
  ComPtr<IName> name;
  if (HRESULT hr = dataset->get_FullName(name.put()); FAILED(hr)) return hr;
  // The transfer takes an enumeration of names, so the single dataset name is put into one: filled
  // here through IEnumNameEdit, read below through IEnumName of the same object.
  ComPtr<IEnumNameEdit> names;
  if (HRESULT hr = create(CLSID_NamesEnumerator, names); FAILED(hr)) return hr;
  if (HRESULT hr = names->Add(name.get()); FAILED(hr)) return hr;
  ComPtr<IScratchWorkspaceFactory> scratch;
  if (HRESULT hr = create(CLSID_ScratchWorkspaceFactory, scratch); FAILED(hr)) return hr;
  ComPtr<IWorkspace> scratch_workspace;
  if (HRESULT hr = scratch->get_DefaultScratchWorkspace(scratch_workspace.put()); FAILED(hr)) return hr;
  ComPtr<IDataset> scratch_dataset(scratch_workspace);
  if (!scratch_dataset) return E_NOINTERFACE;
  ComPtr<IName> target;
  if (HRESULT hr = scratch_dataset->get_FullName(target.put()); FAILED(hr)) return hr;
  ComPtr<IGeoDBDataTransfer> transfer;
  if (HRESULT hr = create(CLSID_GeoDBDataTransfer, transfer); FAILED(hr)) return hr;
  ComPtr<IEnumName> list(names);
  // Received but not read: the mapping serves the export, and the name in the target workspace is
  // settled at import.
  VARIANT_BOOL conflicts = VARIANT_FALSE;
  return transfer->GenerateNameMapping(list.get(), target.get(), mapping.put(), &conflicts);
}

// The document of a copy: in the temporary folder, named after a new GUID,
// and removed once the copy is done or has failed (the rows are then in
// the new table, or still in the old one).
class CopyDocument {
 public:
  HRESULT make() {
    Bstr folder;
    if (HRESULT hr = CDRAVUtils::System_GetTempPath(folder.put()); FAILED(hr)) return hr;
    ComPtr<IUID> id;
    if (HRESULT hr = cdb::new_uid(id); FAILED(hr)) return hr;
    if (HRESULT hr = id->Generate(); FAILED(hr)) return hr;
    Variant text;
    if (HRESULT hr = id->get_Value(text.put()); FAILED(hr)) return hr;
    // bstrVal is a member of a union and may be read only when the variant holds a BSTR.
    if (text.vt() != VT_BSTR) return E_UNEXPECTED;
    // The store's one rule for names that become paths.
    std::string path;
    if (HRESULT hr = build_local_path(folder.view(), std::u16string(orvane::com::bstr_view(text->bstrVal)) + u".xml",
                                      path);
        FAILED(hr))
      return hr;
    // Set as the last step, so a make() that failed leaves the path empty and the destructor has
    // nothing to remove.
    path_ = Bstr(path);
    return S_OK;
  }
  // The file may not exist yet if the export failed early. The error_code overload of remove
  // reports that, or a file that cannot be deleted, without throwing from the destructor.
  ~CopyDocument() {
    if (path_.view().empty()) return;
    std::error_code ec;
    std::filesystem::remove(path_.utf8(), ec);
  }
  // The string stays owned by this object; the caller must not free it or keep it longer than the
  // document.
  BSTR path() const { return path_.get(); }

 private:
  Bstr path_;
};


// Copies every row of `from` into `to`, field by field under the same name
// (object IDs and global IDs are the new table's own). Each row is written
// as it is read, so that a table of large BLOBs never has more than one row
// in memory.
HRESULT copy_rows(ITable* from, ITable* to) {
  ComPtr<IFields> source_fields, target_fields;
  if (HRESULT hr = ComPtr<IClass>(from)->get_Fields(source_fields.put()); FAILED(hr)) return hr;
  if (HRESULT hr = ComPtr<IClass>(to)->get_Fields(target_fields.put()); FAILED(hr)) return hr;
  LONG count = 0;
  if (HRESULT hr = source_fields->get_FieldCount(&count); FAILED(hr)) return hr;
  // Fields are matched by name because the new table may order them differently. If NAME is field
  // 1 in the source and field 3 in the target, the pair is (1, 3).
  std::vector<std::pair<LONG, LONG>> columns;  // source index, target index
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IField> field;
    if (HRESULT hr = source_fields->get_Field(i, field.put()); FAILED(hr)) return hr;
    halvexFieldType type = halvexFieldTypeOID;
    if (HRESULT hr = field->get_Type(&type); FAILED(hr)) return hr;
    if (type == halvexFieldTypeOID || type == halvexFieldTypeGlobalID) continue;
    Bstr name;
    if (HRESULT hr = field->get_Name(name.put()); FAILED(hr)) return hr;
    LONG at = -1;
    // Checked for the whole field list before a cursor is opened, so a missing field stops the
    // copy before any row is written.
    if (FAILED(target_fields->FindField(name.get(), &at)) || at < 0)
      return report(E_FAIL, u"The copy of the table has no field " + std::u16string(name.view()));
    columns.emplace_back(i, at);
  }
  ComPtr<ICursor> rows, inserts;
  // Recycling suits this walk: the callback reads the row and keeps no reference to it.
  if (HRESULT hr = cdb::open_walk_cursor(from, {.recycling = true}, rows); FAILED(hr)) return hr;
  if (HRESULT hr = to->Insert(VARIANT_FALSE, inserts.put()); FAILED(hr)) return hr;
  return cdb::walk_cursor(rows.get(), {}, [&](const cdb::WalkedRow& row) -> HRESULT {
    ComPtr<IRowBuffer> buffer;
    // A new buffer for each row, so that no value of the previous row can carry over.
    if (HRESULT hr = to->CreateRowBuffer(buffer.put()); FAILED(hr)) return hr;
    for (const auto& [source, target] : columns) {
      Variant value;
      if (HRESULT hr = row.row->get_Value(source, value.put()); FAILED(hr)) return hr;
      if (HRESULT hr = buffer->put_Value(target, *value.get()); FAILED(hr)) return hr;
    }
    Variant oid;
    const HRESULT hr = inserts->InsertRow(buffer.get(), oid.put());
    // Other success codes become S_OK, so the walk is told only to go on or that a row failed.
    return FAILED(hr) ? hr : S_OK;
  });
}

}  // namespace

// A table that does not open gives S_FALSE, which passes a FAILED test: to the callers here, a
// table that is already gone is no error.
HRESULT DeleteTableByName(IWorkspace* workspace, BSTR name, VARIANT_BOOL feature_class) {
  if (!workspace) return E_POINTER;
  if (!name) return E_INVALIDARG;
  ComPtr<ITable> table;
  if (open_dataset(workspace, name, feature_class, table) != S_OK) return S_FALSE;
  ComPtr<IDataset> dataset(table);
  if (!dataset) return E_NOINTERFACE;
  // Lets go of the table, so that the dataset pointer is the only reference this function holds
  // during the delete.
  table = nullptr;
  return dataset->Delete();
}

// Returns S_OK once schema and rows are in the new table, S_FALSE when the old table does not
// open, and a failure otherwise. The old table is only read.
HRESULT CopyTableUnderNewName(IWorkspace* workspace, BSTR old_name, VARIANT_BOOL feature_class, BSTR new_name) {
  if (!workspace) return E_POINTER;
  // Names that differ only in case are refused as well. Otherwise the check for an existing table
  // below could find the source itself and, if it were empty, delete it.
  if (!old_name || !new_name || Bstr(new_name).view().empty() || same_name(Bstr(old_name), Bstr(new_name)))
    return E_INVALIDARG;
  ComPtr<ITable> table;
  if (open_dataset(workspace, old_name, feature_class, table) != S_OK) return S_FALSE;

  // A table under the new name: an empty one is in the way and goes; one
  // with rows is not written over.
  ComPtr<ITable> existing;
  if (open_dataset(workspace, new_name, VARIANT_FALSE, existing) == S_OK) {
    LONG rows = 0;
    if (HRESULT hr = existing->RowCount(nullptr, &rows); FAILED(hr)) return hr;
    // Released before the delete below, which opens the table again by name.
    existing = nullptr;
    if (rows > 0)
      return report(ORV_E_DATASET_EXISTS, u"The table " + std::u16string(Bstr(new_name).view()) +
                                              u" exists and holds rows; " + std::u16string(Bstr(old_name).view()) +
                                              u" is not copied over it");
    if (HRESULT hr = DeleteTableByName(workspace, new_name, VARIANT_FALSE); FAILED(hr)) return hr;
  }

  ComPtr<IEnumNameMapping> outgoing;
  if (HRESULT hr = export_mapping(table.get(), outgoing); FAILED(hr)) return hr;
  // Only the mapping is needed from here on; the old table is opened again for its rows after the
  // import.
  table = nullptr;
  // Declared before the exporter and the importer, so it is destroyed after them: the file is
  // removed once both have been released.
  CopyDocument document;
  if (HRESULT hr = document.make(); FAILED(hr)) return hr;
  ComPtr<IGdbXmlExport> exporter;
  if (HRESULT hr = create(CLSID_GdbExporter, exporter); FAILED(hr)) return hr;
  // The document carries the table's schema only; the rows go table to
  // table below, since an importer reads its document whole.
  if (HRESULT hr = exporter->ExportDatasets(outgoing.get(), document.path(), VARIANT_TRUE); FAILED(hr)) return hr;

  ComPtr<IGdbXmlImport> importer;
  if (HRESULT hr = create(CLSID_GdbImporter, importer); FAILED(hr)) return hr;
  ComPtr<IEnumNameMapping> incoming;
  VARIANT_BOOL conflicts = VARIANT_FALSE;
  if (HRESULT hr = importer->GenerateNameMapper(document.path(), workspace, incoming.put(), &conflicts); FAILED(hr))
    return hr;
  // A call that succeeded without giving a mapping would otherwise lead to a null pointer in the
  // loop below.
  if (!incoming) return E_POINTER;
  // The entry of the old table comes back under the new name; without one
  // the import would create the table under a name of the importer's
  // choosing, so nothing is imported.
  bool found = false;
  if (HRESULT hr = incoming->Reset(); FAILED(hr)) return hr;
  // Stops at the first entry that matches. `found` is tested before Next, so the enumerator is not
  // advanced again after the match.
  for (ComPtr<INameMapping> entry; !found && incoming->Next(entry.put()) == S_OK && entry;) {
    Bstr name;
    if (HRESULT hr = entry->get_Name(name.put()); FAILED(hr)) return hr;
    if (!same_name(name, Bstr(old_name))) continue;
    if (HRESULT hr = entry->put_TargetName(new_name); FAILED(hr)) return hr;
    found = true;
  }
  if (!found)
    return report(E_FAIL, u"The document of the table " + std::u16string(Bstr(old_name).view()) +
                              u" does not list it");
  // The search has moved the enumerator past the renamed entry; the import has to see the entries
  // from the start.
  if (HRESULT hr = incoming->Reset(); FAILED(hr)) return hr;
  if (HRESULT hr = importer->ImportWorkspace(document.path(), incoming.get(), workspace, VARIANT_TRUE); FAILED(hr))
    return hr;
  ComPtr<ITable> source, copy;
  // Each step runs only if the one before it gave S_OK. The schema is already imported here, so
  // any other result, S_FALSE included, leads to the removal below.
  HRESULT copied = open_dataset(workspace, old_name, feature_class, source);
  if (copied == S_OK) copied = open_dataset(workspace, new_name, feature_class, copy);
  if (copied == S_OK) copied = copy_rows(source.get(), copy.get());
  if (copied != S_OK) {
    // A copy without all its rows goes again, so that a new attempt starts
    // from the old table alone.
    source = nullptr;
    copy = nullptr;
    // Its result is dropped, so that the caller learns what stopped the copy and not how the
    // removal went.
    DeleteTableByName(workspace, new_name, feature_class);
    // S_FALSE must not leave here: to the caller it would mean that there was no old table to
    // copy.
    return FAILED(copied) ? copied : E_FAIL;
  }
  return S_OK;
}

HRESULT RecreateTableUnderNewName(IWorkspace* workspace, BSTR old_name, VARIANT_BOOL feature_class, BSTR new_name) {
  HRESULT copied = CopyTableUnderNewName(workspace, old_name, feature_class, new_name);
  // S_FALSE is passed on too: the old table did not open, so there is nothing to delete.
  if (copied != S_OK) return copied;
  if (HRESULT hr = DeleteTableByName(workspace, old_name, feature_class); FAILED(hr)) {
    // Both tables hold the rows: the copy goes again, so that a new attempt
    // starts from the old table alone.
    DeleteTableByName(workspace, new_name, feature_class);
    return hr;
  }
  return S_OK;
}

// `from` and `to` are parallel lists: {"A", "B"} with {"X", "Y"} turns A into X and B into Y.
// Without copy_and_drop the new fields are added beside the old ones and no values are moved.
HRESULT RenameTableFields(IWorkspace* workspace, BSTR table_name, VARIANT_BOOL feature_class, IBSTRArray* from,
                          IBSTRArray* to, VARIANT_BOOL copy_and_drop) {
  if (!workspace) return E_POINTER;
  if (!table_name) return E_INVALIDARG;
  if (!from || !to) return E_POINTER;
  std::vector<Bstr> old_names, new_names;
  if (HRESULT hr = strings_of(from, old_names); FAILED(hr)) return hr;
  if (HRESULT hr = strings_of(to, new_names); FAILED(hr)) return hr;
  if (old_names.size() != new_names.size()) return E_INVALIDARG;

  ComPtr<ITable> table;
  if (open_dataset(workspace, table_name, feature_class, table) != S_OK) return S_FALSE;
  ComPtr<IClass> klass(table);
  if (!klass) return E_NOINTERFACE;
  ComPtr<IFields> fields;
  if (HRESULT hr = klass->get_Fields(fields.put()); FAILED(hr)) return hr;
  LONG count = 0;
  if (HRESULT hr = fields->get_FieldCount(&count); FAILED(hr)) return hr;
  if (count < 1) return E_FAIL;
  // The count was read before any field is added, so the loop is bounded by the fields the table
  // had at the start.
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IField> field;
    if (HRESULT hr = fields->get_Field(i, field.put()); FAILED(hr)) return hr;
    Bstr name;
    if (HRESULT hr = field->get_Name(name.put()); FAILED(hr)) return hr;
    // Does not stop at a match: an old name listed twice gets a new field for each of its
    // partners.
    for (std::size_t j = 0; j < old_names.size(); ++j) {
      if (!same_name(name, old_names[j])) continue;
      // The clone takes the new name, so the definition of the existing field is not edited; type
      // and other properties come along with it.
      ComPtr<IClone> original(field), copy;
      if (!original) return E_NOINTERFACE;
      if (HRESULT hr = original->Clone(copy.put()); FAILED(hr)) return hr;
      ComPtr<IFieldEdit> edit(copy);
      if (!edit) return E_NOINTERFACE;
      if (HRESULT hr = edit->put_Name(new_names[j].get()); FAILED(hr)) return hr;
      ComPtr<IField> renamed(copy);
      if (HRESULT hr = klass->AddField(renamed.get()); FAILED(hr)) return hr;
      if (copy_and_drop == VARIANT_TRUE)
        if (HRESULT hr = CopyFieldValues(old_names[j].get(), new_names[j].get(), table.get()); FAILED(hr)) return hr;
    }
  }
  // Old fields are dropped only after all values have been copied, and after the loop above, which
  // goes by field index.
  if (copy_and_drop == VARIANT_TRUE) {
    for (const Bstr& name : old_names) {
      // Read again for each name, since a deletion shifts the fields behind it: once field 2 is
      // gone, the former field 3 is found at 2.
      ComPtr<IFields> now;
      if (HRESULT hr = klass->get_Fields(now.put()); FAILED(hr)) return hr;
      LONG at = -1;
      // Passes over a listed name that the table does not have, and the second mention of one
      // already dropped.
      if (FAILED(now->FindField(name.get(), &at)) || at < 0) continue;
      ComPtr<IField> old;
      if (HRESULT hr = now->get_Field(at, old.put()); FAILED(hr)) return hr;
      if (HRESULT hr = klass->DeleteField(old.get()); FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

HRESULT CopyFieldValues(BSTR source, BSTR target, ITable* table) {
  if (!source || !target) return E_INVALIDARG;
  if (!table) return E_POINTER;
  // A table without the two fields is refused at its first row.
  return cdb::walk_rows(table, {}, {{orvane::com::bstr_view(source)}, {orvane::com::bstr_view(target)}},
                        [&](const cdb::WalkedRow& row) -> HRESULT {
                          // The indexes follow the order in which the fields were given to
                          // walk_rows: source first, then target.
                          const LONG from = row.index[0], to = row.index[1];
                          if (from < 0 || to < 0) return E_INVALIDARG;
                          Variant value;
                          if (HRESULT hr = row.row->get_Value(from, value.put()); FAILED(hr)) return hr;
                          if (HRESULT hr = row.row->put_Value(to, *value.get()); FAILED(hr)) return hr;
                          // put_Value changes the row object; Store writes it to the table.
                          const HRESULT hr = row.row->Store();
                          return FAILED(hr) ? hr : S_OK;
                        });
}

// S_OK does not promise a progressor: `steps` is null when there is no tracker, when the tracker
// has no progressor, or when that one is not a step progressor. Callers must test `steps` before
// using it.
HRESULT step_progressor(ITrackCancel* tracker, ComPtr<IStepProgressor>& steps) {
  steps = nullptr;
  if (!tracker) return S_OK;
  ComPtr<IProgressor> progressor;
  if (HRESULT hr = tracker->get_Progressor(progressor.put()); FAILED(hr)) return hr;
  if (progressor) steps = ComPtr<IStepProgressor>(progressor);
  return S_OK;
}

}  // namespace drav::filestore
