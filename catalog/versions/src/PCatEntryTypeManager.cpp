// CPCatEntryTypeManager: look-ups, listings, creation and deletion of entry
// types, and the table upgrade to rows per class version (see
// PCatEntryTypeManager.h).
#include "drav/catalog/versions/PCatEntryTypeManager.h"

#include <map>
#include <vector>

#include <drav/cdb/row_walk.h>
#include <drav/core/CDRAVUtils.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/factory.h>
#include <orvane/geodatabase/interfaces/fields.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/cursors.h>

namespace drav::catalog {

// ---------------------------------------------------------------- IPCatEntryTypeManager

HRESULT CPCatEntryTypeManager::GetEntryType(IUID* id, IPCatEntryType** out) {
  if (!out) return fail(E_POINTER, "Output IPCatEntryType is NULL", IPCatEntryTypeManager::iid);
  *out = nullptr;
  // Loading comes before the look-up because LookupCached works on the cached entry types.
  if (HRESULT hr = OpenAndLoadTable(); FAILED(hr)) return hr;
  return LookupCached(id, out);
}

HRESULT CPCatEntryTypeManager::GetAll(IPCatEntryTypeCollection** out) {
  if (!out) return fail(E_POINTER, "Output IPCatEntryTypeCollection is NULL", IPCatEntryTypeManager::iid);
  *out = nullptr;
  // The filter accepts each entry type it is given.
  return ListLive<CPCatEntryTypeCollection>(out, [](CPCatEntryType*, bool& in) {
    in = true;
    return S_OK;
  });
}

// Decided on the cached entry types through their class versions, never by
// a where clause.
HRESULT CPCatEntryTypeManager::GetRelatedEntryTypes(IPCatClassVersion* version, IPCatEntryTypeCollection** out) {
  if (!version) return fail(E_POINTER, "Input IPCatClassVersion is NULL", IPCatEntryTypeManager::iid);
  if (!out) return fail(E_POINTER, "Output IPCatEntryTypeCollection is NULL", IPCatEntryTypeManager::iid);
  *out = nullptr;
  return ListLive<CPCatEntryTypeCollection>(out, [&](CPCatEntryType* type, bool& in) {
    // The version is taken from the entry type's getter, which resolves it on first use, so a
    // listing may load the class versions too.
    return is_related([&](IPCatClassVersion** found) { return type->get_ClassVersion(found); }, version, in);
  });
}

// The related entry types whose level is the number asked for, whatever it
// is, in the same order.
HRESULT CPCatEntryTypeManager::GetRelatedEntryTypesByLevel(IPCatClassVersion* version, pcatEntryLevel level,
                                                           IPCatEntryTypeCollection** out) {
  if (!version) return fail(E_POINTER, "Input IPCatClassVersion is NULL", IPCatEntryTypeManager::iid);
  if (!out) return fail(E_POINTER, "Output IPCatEntryTypeCollection is NULL", IPCatEntryTypeManager::iid);
  *out = nullptr;
  return ListLive<CPCatEntryTypeCollection>(out, [&](CPCatEntryType* type, bool& in) {
    // The version is tested first. When it does not match, the success code is returned with in
    // still false and the level is not looked at.
    if (HRESULT hr = is_related([&](IPCatClassVersion** found) { return type->get_ClassVersion(found); }, version, in);
        FAILED(hr) || !in)
      return hr;
    // This is a starting value only; get_EntryLevel replaces it before the comparison.
    pcatEntryLevel its = pcatELOther;
    if (HRESULT hr = type->get_EntryLevel(&its); FAILED(hr)) return hr;
    in = static_cast<LONG>(its) == static_cast<LONG>(level);
    return S_OK;
  });
}

HRESULT CPCatEntryTypeManager::CreateEntryType(BSTR name, BSTR description, pcatEntryLevel level,
                                               IPCatClassVersion* version, IPCatEntryType** out) {
  if (!out) return fail(E_POINTER, "Output IPCatEntryType is NULL", IPCatEntryTypeManager::iid);
  *out = nullptr;
  // CreateLive supplies the new object and its row, and InitNewEntryType fills them. Its refusals,
  // such as an empty name, come back through this callback as the result.
  return CreateLive(out, [&](CPCatEntryType* fresh, IRowBuffer* row) {
    return fresh->InitNewEntryType(name, description, level, version, this, core_.environment(), row);
  });
}

HRESULT CPCatEntryTypeManager::DeleteEntryType(IPCatEntryType* type) { return DeleteObject(type); }

// ---------------------------------------------------------------- the table upgrade

HRESULT CPCatEntryTypeManager::UpgradeSteps(IWorkspace* workspace, const Bstr* recorded) {
  // A table with a record has the current layout: only the record moves on.
  return recorded ? S_OK : MigrateToClassVersions(workspace);
}

namespace {

// An edit session (and operation) for work that must land whole: started
// when none runs, saved by finish(), abandoned when the scope ends without
// it, keeping the failure's error information.
class EditScope {
 public:
  // Joins whatever editing is under way and starts only what is missing. With nothing running it
  // starts a session and an operation, with a session alone it starts an operation, and with both
  // it starts neither. The two flags record what this scope must end itself, so work nested in a
  // caller's session is left for the caller to save or drop.
  HRESULT begin(IWorkspace* workspace) {
    if (!workspace) return E_POINTER;
    if (FAILED(workspace->QueryInterface(IWorkspaceEdit::iid, edit_.put_void())) || !edit_) return E_NOINTERFACE;
    VARIANT_BOOL editing = VARIANT_FALSE, in_operation = VARIANT_FALSE;
    if (HRESULT hr = edit_->IsBeingEdited(&editing); FAILED(hr)) return hr;
    // A workspace that is not being edited cannot be inside an operation, so in_operation keeps
    // its false and the operation is started below.
    if (editing != VARIANT_TRUE) {
      if (HRESULT hr = edit_->StartEditing(VARIANT_FALSE); FAILED(hr)) return hr;
      // The flag is set before the operation is tried. If that fails, the destructor still closes
      // the session.
      started_editing_ = true;
    } else if (HRESULT hr = edit_->IsInEditOperation(&in_operation); FAILED(hr)) {
      return hr;
    }
    if (in_operation != VARIANT_TRUE) {
      if (HRESULT hr = edit_->StartEditOperation(); FAILED(hr)) return hr;
      started_operation_ = true;
    }
    return S_OK;
  }
  // Ends the operation before the session that contains it. If the scope joined a running session
  // and operation, this does nothing and the changes stay with their owner.
  HRESULT finish() {
    if (started_operation_) {
      // The flag is cleared before the call, so a failed stop is not followed by an abort of the
      // same operation in the destructor. started_editing_ is still set then, and the destructor
      // leaves the session without saving.
      started_operation_ = false;
      if (HRESULT hr = edit_->StopEditOperation(); FAILED(hr)) return hr;
    }
    if (started_editing_) {
      started_editing_ = false;
      // VARIANT_TRUE asks for the edits to be saved. If that fails, the session is closed without
      // saving so that it does not stay open, and the error of the save is what the caller gets.
      if (HRESULT hr = edit_->StopEditing(VARIANT_TRUE); FAILED(hr)) {
        edit_->StopEditing(VARIANT_FALSE);
        return hr;
      }
    }
    return S_OK;
  }
  ~EditScope() {
    // Reached with both flags clear after a finished scope, or when begin started nothing.
    if (!started_operation_ && !started_editing_) return;
    // GetErrorInfo takes the error object off the thread and hands over a reference. It is fetched
    // before the clean-up because the calls below may set error information of their own.
    IErrorInfo* cause = nullptr;
    const bool has_cause = GetErrorInfo(0, &cause) == S_OK && cause;
    if (started_operation_) edit_->AbortEditOperation();
    if (started_editing_) edit_->StopEditing(VARIANT_FALSE);
    if (has_cause) {
      // Puts the first error back for the caller. SetErrorInfo holds its own reference, so the one
      // from GetErrorInfo is released afterwards.
      SetErrorInfo(0, cause);
      cause->Release();
    }
  }

 private:
  ComPtr<IWorkspaceEdit> edit_;
  // What this scope started and has not yet ended. False can also mean that it was running before.
  bool started_editing_ = false, started_operation_ = false;
};

// Reads a column as a string for use in keys and comparisons. The callers take an empty text as no
// value.
HRESULT text_at(IRow* row, LONG index, std::u16string& text) {
  Bstr value;
  if (HRESULT hr = drav::cdb::read_text_or_clear(row, index, value); FAILED(hr)) return hr;
  text.assign(value.view());
  return S_OK;
}

// A field that is absent shows as a negative index with a success code, so callers must test the
// index as well as the HRESULT.
HRESULT field_index(IClass* table, const char16_t* name, LONG& index) {
  index = -1;
  return table->FindField(Bstr(name), &index);
}

// The GFIDs of the class versions of each class (keyed by the class's GFID
// key), each list in the order the table gives the versions.
HRESULT versions_by_class(ITable* versions, std::map<std::u16string, std::vector<std::u16string>>& out) {
  return drav::cdb::walk_rows(versions, {}, {{u"GFID", true}, {u"CLASSID", true}},
                              [&](const drav::cdb::WalkedRow& row) -> HRESULT {
                                // The positions follow the order of the columns asked for: 0 is
                                // GFID and 1 is CLASSID.
                                std::u16string key, version;
                                if (HRESULT hr = text_at(row.row, row.index[1], key); FAILED(hr)) return hr;
                                if (HRESULT hr = text_at(row.row, row.index[0], version); FAILED(hr)) return hr;
                                // Only the map key is normalised with gfid_key. The version's GFID
                                // is kept as the table holds it, since it is written to the entry
                                // types later. A version without a class or without a GFID is left
                                // out. Versions V1 and V2 of class C give one entry, C with the
                                // list V1, V2.
                                if (!key.empty() && !version.empty()) out[drav::cdb::gfid_key(key)].push_back(version);
                                return S_OK;
                              });
}

// Creates an id object, generates a fresh value in it and returns that value ready for put_Value.
HRESULT new_gfid(Variant& value) {
  ComPtr<IUID> id;
  if (HRESULT hr = drav::cdb::new_uid(id); FAILED(hr)) return hr;
  if (HRESULT hr = id->Generate(); FAILED(hr)) return hr;
  return id->get_Value(value.put());
}

// The entry-type rows bound to class versions, in one edit session.
HRESULT bind_rows_to_versions(IWorkspace* workspace, ITable* types, ITable* versions, LONG class_index) {
  // Replaces the class in each matching row by a version of that class. A class with several
  // versions needs one entry type for each of them, so its rows are multiplied. Everything is read
  // before the edit session opens, so a failed read leaves no session to undo.
  std::map<std::u16string, std::vector<std::u16string>> by_class;
  if (HRESULT hr = versions_by_class(versions, by_class); FAILED(hr)) return hr;
  LONG gfid = -1;
  if (HRESULT hr = field_index(types, u"GFID", gfid); FAILED(hr)) return hr;
  // Copies need a GFID of their own, so a table without that column cannot be handled.
  if (gfid < 0) return E_FAIL;
  // The rows first (object ID and class), then the writes: the copies made
  // on the way are not met again.
  std::vector<std::pair<LONG, std::u16string>> rows;
  auto note_row = [&](const drav::cdb::WalkedRow& walked) -> HRESULT {
    IRow* const row = walked.row;
    LONG oid = -1;
    if (HRESULT h = row->get_OID(&oid); FAILED(h)) return h;
    std::u16string key;
    if (HRESULT h = text_at(row, class_index, key); FAILED(h)) return h;
    // A row bound before names a class version, which no class version
    // names as its class: it stays as it is.
    if (!key.empty() && by_class.count(drav::cdb::gfid_key(key))) rows.emplace_back(oid, drav::cdb::gfid_key(key));
    return S_OK;
  };
  if (HRESULT hr = drav::cdb::walk_rows(types, {}, note_row); FAILED(hr)) return hr;
  // With nothing to bind, no edit session is started. This is also the normal course when an
  // earlier pass has already bound the rows.
  if (rows.empty()) return S_OK;
  // From here on, a return before finish() lets the destructor abandon what the scope started.
  EditScope scope;
  if (HRESULT hr = scope.begin(workspace); FAILED(hr)) return hr;
  for (const auto& [oid, key] : rows) {
    // The key was found in the map when the row was noted, so this adds no entry. A list is made
    // only by adding a version to it, so it has at least one element.
    const std::vector<std::u16string>& bound = by_class[key];
    ComPtr<IRow> row;
    if (HRESULT hr = types->GetRow(oid, row.put()); FAILED(hr)) return hr;
    if (!row) return E_UNEXPECTED;
    // Starts at 1 because the first version goes to the original row. With versions V1, V2 and V3,
    // the copies take V2 and V3 and the original takes V1, so one row becomes three. With a single
    // version no copy is made.
    for (std::size_t k = 1; k < bound.size(); ++k) {
      ComPtr<IRow> copy;
      if (HRESULT hr = types->CreateRow(copy.put()); FAILED(hr)) return hr;
      // The copies are taken while the original is still unaltered. Its class value is then
      // replaced in the copy before the copy is stored.
      if (HRESULT hr = CDRAVUtils::Row_CopyAttributes(row.get(), copy.get(), VARIANT_FALSE, VARIANT_TRUE); FAILED(hr))
        return hr;
      Variant id;
      // Each copy is an entry type in its own right and must be told apart from the original, so
      // it gets a new GFID.
      if (HRESULT hr = new_gfid(id); FAILED(hr)) return hr;
      if (HRESULT hr = copy->put_Value(gfid, id); FAILED(hr)) return hr;
      if (HRESULT hr = copy->put_Value(class_index, Variant(Bstr(bound[k]))); FAILED(hr)) return hr;
      if (HRESULT hr = copy->Store(); FAILED(hr)) return hr;
    }
    // Only the class column of the original changes. It keeps its object ID and GFID, so what
    // refers to this entry type still finds it.
    if (HRESULT hr = row->put_Value(class_index, Variant(Bstr(bound.front()))); FAILED(hr)) return hr;
    if (HRESULT hr = row->Store(); FAILED(hr)) return hr;
  }
  // Saves all rows together when this scope opened the session. Without this call the destructor
  // would discard them.
  return scope.finish();
}

// A new field with another field's definition under another name; it takes
// nulls, as the table it goes to holds rows.
HRESULT copy_of_field(IField* field, const std::u16string& name, ComPtr<IFieldEdit>& out) {
  // The new field starts as an empty geodatabase field object. The source's definition is then
  // read in full before the first property is set.
  if (HRESULT hr = orvane::geodatabase::create_geodatabase_object(CLSID_Field, IFieldEdit::iid, out.put_void());
      FAILED(hr))
    return hr;
  halvexFieldType type = halvexFieldTypeString;
  LONG length = 0, precision = 0, scale = 0;
  if (HRESULT hr = field->get_Type(&type); FAILED(hr)) return hr;
  if (HRESULT hr = field->get_Length(&length); FAILED(hr)) return hr;
  if (HRESULT hr = field->get_Precision(&precision); FAILED(hr)) return hr;
  if (HRESULT hr = field->get_Scale(&scale); FAILED(hr)) return hr;
  ComPtr<IDomain> domain;
  if (HRESULT hr = field->get_Domain(domain.put()); FAILED(hr)) return hr;
  if (HRESULT hr = out->put_Name(Bstr(name)); FAILED(hr)) return hr;
  if (HRESULT hr = out->put_Type(type); FAILED(hr)) return hr;
  // Length, precision and scale are passed on only when positive. A 0 means the source gives no
  // such setting, and the new field then keeps its own default.
  if (length > 0)
    if (HRESULT hr = out->put_Length(length); FAILED(hr)) return hr;
  if (precision > 0)
    if (HRESULT hr = out->put_Precision(precision); FAILED(hr)) return hr;
  if (scale > 0)
    if (HRESULT hr = out->put_Scale(scale); FAILED(hr)) return hr;
  // A field need not have a domain, so the new one gets a domain only if the source has it.
  if (domain)
    if (HRESULT hr = out->putref_Domain(domain.get()); FAILED(hr)) return hr;
  if (HRESULT hr = out->put_Editable(VARIANT_TRUE); FAILED(hr)) return hr;
  return out->put_IsNullable(VARIANT_TRUE);
}

}  // namespace

// Moves the table from rows per class to rows per class version: first the values are bound, then
// the column is renamed, then the audit columns are added. The binding must precede the rename,
// which only carries values from one column to the other. Each stage copes with work done by an
// earlier pass, so the whole can be run again after a failure.
HRESULT CPCatEntryTypeManager::MigrateToClassVersions(IWorkspace* workspace) {
  ComPtr<ITable> types, versions;
  if (HRESULT hr = CDRAVUtils::Workspace_OpenTable(workspace, Bstr(u"PCAT_ENTRYTYPE"), types.put()); FAILED(hr))
    return hr;
  if (HRESULT hr = CDRAVUtils::Workspace_OpenTable(workspace, Bstr(u"PCAT_CLASSVERSION"), versions.put()); FAILED(hr))
    return hr;
  LONG class_index = -1;
  if (HRESULT hr = field_index(types.get(), u"CLASSID", class_index); FAILED(hr)) return hr;
  // Without CLASSID the rows were bound and the column renamed by an
  // earlier pass that failed later on.
  if (class_index >= 0)
    if (HRESULT hr = bind_rows_to_versions(workspace, types.get(), versions.get(), class_index); FAILED(hr)) return hr;
  // By now the column holds class version GFIDs for the bound rows under the old name. The last
  // argument asks for the values to be copied and the old column to be dropped.
  if (HRESULT hr = RenameFields(workspace, Bstr(u"PCat_EntryType"), VARIANT_FALSE, {u"ClassId"}, {u"ClassVersionId"},
                                VARIANT_TRUE);
      FAILED(hr))
    return hr;
  return UpgradeAuditFields(workspace);
}

// Renames columns by adding a field with the new name, copying the values and deleting the old
// field. The names are paired by position. With copy other than VARIANT_TRUE only the new fields
// are added, and the old ones stay with their data.
HRESULT RenameFields(IWorkspace* workspace, BSTR table_name, VARIANT_BOOL feature_class,
                     const std::vector<std::u16string>& old_names, const std::vector<std::u16string>& new_names,
                     VARIANT_BOOL copy) {
  if (!workspace) return E_POINTER;
  if (!table_name) return E_INVALIDARG;
  if (old_names.size() != new_names.size()) return E_INVALIDARG;
  ComPtr<ITable> table;
  if (feature_class == VARIANT_TRUE) {
    ComPtr<IFeatureClass> features;
    // A table or feature class that cannot be opened gives S_FALSE, which passes a FAILED test. A
    // caller that must know whether the rename took place has to look for S_FALSE itself.
    if (FAILED(CDRAVUtils::Workspace_OpenFeatureClass(workspace, table_name, features.put())) || !features)
      return S_FALSE;
    if (FAILED(features->QueryInterface(ITable::iid, table.put_void())) || !table) return S_FALSE;
  } else if (FAILED(CDRAVUtils::Workspace_OpenTable(workspace, table_name, table.put())) || !table) {
    return S_FALSE;
  }
  std::vector<std::pair<std::u16string, std::u16string>> renames;
  for (std::size_t j = 0; j < old_names.size(); ++j)
    // A rename to the same name (letter case aside) would delete the data.
    if (!drav::cdb::equal_ignoring_case(old_names[j], new_names[j])) renames.emplace_back(old_names[j], new_names[j]);
  ComPtr<IFields> fields;
  if (HRESULT hr = table->get_Fields(fields.put()); FAILED(hr)) return hr;
  LONG count = 0;
  // A failed count is treated as 0, so it ends in the same E_FAIL as a table without fields.
  if (fields && FAILED(fields->get_FieldCount(&count))) count = 0;
  if (count == 0) return E_FAIL;
  // The count was taken before any field is added, so the loop runs over as many fields as the
  // table had at the start.
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IField> field;
    if (HRESULT hr = fields->get_Field(i, field.put()); FAILED(hr)) return hr;
    Bstr name;
    if (HRESULT hr = field->get_Name(name.put()); FAILED(hr)) return hr;
    // The match ignores letter case, so ClassId in the list finds a column named CLASSID.
    for (const auto& [from, to] : renames) {
      if (!drav::cdb::equal_ignoring_case(name.view(), from)) continue;
      LONG existing = -1;
      if (HRESULT hr = field_index(table.get(), to.c_str(), existing); FAILED(hr)) return hr;
      // Present already when an earlier pass failed after adding it.
      if (existing < 0) {
        ComPtr<IFieldEdit> added;
        if (HRESULT hr = copy_of_field(field.get(), to, added); FAILED(hr)) return hr;
        if (HRESULT hr = table->AddField(added.get()); FAILED(hr)) return hr;
      }
      // The copy is made even if the new field was there already, because an earlier pass may have
      // added it without filling it. Copying again gives the same values.
      if (copy == VARIANT_TRUE)
        if (HRESULT hr = CopyFieldValues(Bstr(from), Bstr(to), table.get()); FAILED(hr)) return hr;
    }
  }
  if (copy != VARIANT_TRUE) return S_OK;
  // Old fields are deleted in a separate pass, after all the copies have succeeded. A failure
  // during the copying therefore leaves the old columns and their data in place for another try.
  for (const auto& [from, to] : renames) {
    // The fields are fetched again for each rename, since deleting one can shift the positions of
    // the others.
    ComPtr<IFields> now;
    if (HRESULT hr = table->get_Fields(now.put()); FAILED(hr)) return hr;
    LONG index = -1;
    if (HRESULT hr = now->FindField(Bstr(from), &index); FAILED(hr)) return hr;
    // The old name is not in the table, so there is nothing to delete for this pair.
    if (index < 0) continue;
    ComPtr<IField> old_field;
    if (HRESULT hr = now->get_Field(index, old_field.put()); FAILED(hr)) return hr;
    if (HRESULT hr = table->DeleteField(old_field.get()); FAILED(hr)) return hr;
  }
  return S_OK;
}

// Overwrites one column with the values of another in each row of the table. RenameFields depends
// on it to succeed for all rows before it deletes the source column.
HRESULT CopyFieldValues(BSTR old_name, BSTR new_name, ITable* table) {
  if (!old_name || !new_name) return E_INVALIDARG;
  if (!table) return E_POINTER;
  LONG from = -1, to = -1;
  if (HRESULT hr = table->FindField(old_name, &from); FAILED(hr)) return hr;
  if (HRESULT hr = table->FindField(new_name, &to); FAILED(hr)) return hr;
  // A missing column is a failure here, because carrying on would lose the values when the old
  // column is dropped.
  if (from < 0 || to < 0) return E_FAIL;
  ComPtr<IWorkspace> workspace;
  // The edit session needs the workspace, which is obtained from the table itself so that the two
  // belong together.
  if (HRESULT hr = drav::cdb::workspace_of_table(table, workspace); FAILED(hr)) return hr;
  // The object IDs are gathered first and the rows fetched one by one afterwards, so no row is
  // changed while the walk over the table is still open.
  std::vector<LONG> oids;
  auto note_oid = [&](const drav::cdb::WalkedRow& row) -> HRESULT {
    LONG oid = -1;
    if (HRESULT h = row.row->get_OID(&oid); FAILED(h)) return h;
    oids.push_back(oid);
    return S_OK;
  };
  if (HRESULT hr = drav::cdb::walk_rows(table, {}, note_oid); FAILED(hr)) return hr;
  // An empty table needs no copying, so no edit session is started and the call succeeds.
  if (oids.empty()) return S_OK;
  EditScope scope;
  if (HRESULT hr = scope.begin(workspace.get()); FAILED(hr)) return hr;
  for (LONG oid : oids) {
    ComPtr<IRow> row;
    if (HRESULT hr = table->GetRow(oid, row.put()); FAILED(hr)) return hr;
    // A row noted in the walk is expected to exist still. If it is not handed out, the copy stops
    // and the scope undoes what it started.
    if (!row) return E_UNEXPECTED;
    Variant value;
    // The variant is passed on as read, without conversion, so a null in the old column is put as
    // null in the new one. This is why copy_of_field makes the new field nullable.
    if (HRESULT hr = row->get_Value(from, value.put()); FAILED(hr)) return hr;
    if (HRESULT hr = row->put_Value(to, value); FAILED(hr)) return hr;
    if (HRESULT hr = row->Store(); FAILED(hr)) return hr;
  }
  // Saves the copied values if the session was started here. Inside a caller's session they remain
  // part of the caller's edits.
  return scope.finish();
}

}  // namespace drav::catalog
