// Shared helpers of the table layer (see helpers.h).
#include "drav/cdb/helpers.h"

#include <Ondrel/framework.h>
#include <Ondrel/library.h>

#include <orvane/com/boundary.h>
#include <orvane/zip/interfaces.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

#include "drav/cdb/row_walk.h"
#include "drav/core/CDRAVUtils.h"
#include "drav/utils/UtilityHelpers.h"

namespace drav::cdb {
namespace {

// Tool id whose record MigrateEnvironmentToolVersion looks up and re-registers under another id.
constexpr char16_t kLegacyToolId[] = u"{CDE5B75B-D1C9-4A92-A96F-D3D6DDDF229D}";

// A null pointer becomes a default Bstr, because a string view must not be built from null.
Bstr bstr_of(const OLECHAR* text) { return text ? Bstr(std::u16string_view(text)) : Bstr(); }

HRESULT new_string_array(ComPtr<IBSTRArray>& out) {
  return drav::helpers::CreateBSTRArray(nullptr, IBSTRArray::iid, out.put_void());
}

// A referenced object's count changed: store its manager, found through the
// product library environment.
template <typename Object, typename Manager>
HRESULT change_reference(IProductEnvironment* environment, Object* object, bool add,
                         HRESULT (IPLEnvironment::*manager_of)(Manager**)) {
  if (!environment) return E_POINTER;
  // No object means no count to change, so this succeeds. The environment is tested first: a null
  // environment fails even when the object is null as well.
  if (!object) return S_OK;
  ComPtr<ICDBReferencedObject> counted;
  if (FAILED(object->QueryInterface(ICDBReferencedObject::iid, counted.put_void())) || !counted) return E_POINTER;
  // The count is changed on the object itself; the manager's Store at the end then follows for
  // that kind of object. An object that does not offer ICDBReferencedObject never gets this far.
  if (HRESULT hr = add ? counted->AddReference() : counted->RemoveReference(); FAILED(hr)) return hr;
  ComPtr<IComponent> component;
  if (HRESULT hr = environment->FindComponentByName(Bstr(u"PLEnvironment"), component.put()); FAILED(hr)) return hr;
  ComPtr<IPLEnvironment> library(component);
  if (!library) return E_POINTER;
  ComPtr<Manager> manager;
  // The caller passes the getter as a pointer to member, and the template takes the Manager type
  // from it. One body thus serves files, databases and spatial references.
  if (HRESULT hr = (library.get()->*manager_of)(manager.put()); FAILED(hr)) return hr;
  if (!manager) return E_POINTER;
  return manager->Store();
}

// Tries the name as a plain table first and then as a feature class. When both fail, the caller
// sees the error of the second attempt, not that of the first.
HRESULT open_table_or_class(IWorkspace* workspace, BSTR name, ComPtr<ITable>& table) {
  HRESULT hr = CDRAVUtils::Workspace_OpenTable(workspace, name, table.put());
  if (SUCCEEDED(hr) && table) return S_OK;
  ComPtr<IFeatureClass> fc;
  hr = CDRAVUtils::Workspace_OpenFeatureClass(workspace, name, fc.put());
  if (FAILED(hr)) return hr;
  table = ComPtr<ITable>(fc);
  // The class may open and still not offer ITable; the empty pointer is then reported as a failure
  // rather than passed on.
  return table ? S_OK : E_POINTER;
}

}  // namespace

// ---------------------------------------------------------------- files and archives

HRESULT GetFileExtension(const OLECHAR* path, BSTR* extension) {
  if (!extension) return E_POINTER;
  *extension = nullptr;
  if (!path || !*path) return E_INVALIDARG;
  const std::u16string_view p(path);
  // Only the last dot counts: "roads.shp.zip" gives "zip". A path without a dot gives an empty
  // string and S_OK, unlike GetTextAfterLastDot, which then returns the whole text.
  const std::size_t dot = p.rfind(u'.');
  *extension = Bstr(dot == std::u16string_view::npos ? std::u16string_view() : p.substr(dot + 1)).detach();
  return *extension ? S_OK : E_OUTOFMEMORY;
}

HRESULT IsZipFile(const OLECHAR* path, VARIANT_BOOL* is_zip) {
  if (!is_zip) return E_POINTER;
  *is_zip = VARIANT_FALSE;
  Bstr extension;
  if (HRESULT hr = GetFileExtension(path, extension.put()); FAILED(hr)) return hr;
  // Judged by the name alone, in either case of letters; the file is not opened. A path without an
  // extension is a plain "no" with S_OK, while an empty path has already failed above.
  if (equal_ignoring_case(extension.view(), u"zip")) *is_zip = VARIANT_TRUE;
  return S_OK;
}

HRESULT OpenZipArchive(const OLECHAR* path, IZipArchive** archive) {
  if (!archive) return E_POINTER;
  *archive = nullptr;
  if (!path || !*path) return E_INVALIDARG;
  ComPtr<IZipArchive> zip;
  // The archive stays in the local pointer until OpenArchive succeeds, so a failed open releases
  // it and the caller's pointer remains null.
  if (HRESULT hr = orvane::zip::create_zip_object(CLSID_ZipArchive, IZipArchive::iid, zip.put_void()); FAILED(hr))
    return hr;
  if (HRESULT hr = zip->OpenArchive(bstr_of(path)); FAILED(hr)) return hr;
  *archive = zip.detach();
  return S_OK;
}

HRESULT CountArchiveEntries(IZipArchive* archive, LONG* count) {
  if (!archive || !count) return E_POINTER;
  ComPtr<IEnumBSTR> names;
  if (HRESULT hr = archive->GetFileNames(names.put()); FAILED(hr)) return hr;
  if (HRESULT hr = names->Reset(); FAILED(hr)) return hr;
  // Counts by walking the names from the start. The result is written only after the walk, so an
  // earlier failure leaves the caller's count as it was.
  LONG n = 0;
  for (Bstr name; names->Next(name.put()) == S_OK;) ++n;
  *count = n;
  return S_OK;
}

HRESULT ExtractZipArchive(const OLECHAR* path, BSTR* entry_name) {
  if (!entry_name) return E_POINTER;
  *entry_name = nullptr;
  ComPtr<IZipArchive> archive;
  if (HRESULT hr = OpenZipArchive(path, archive.put()); FAILED(hr)) return hr;
  LONG count = 0;
  if (HRESULT hr = CountArchiveEntries(archive.get(), &count); FAILED(hr)) return hr;
  // Only an archive with exactly one entry is accepted. With 0 or 2 entries the caller gets
  // E_UNEXPECTED and an empty string that it must still free, and nothing is extracted.
  if (count != 1) {
    *entry_name = SysAllocString(u"");
    return E_UNEXPECTED;
  }
  ComPtr<IEnumBSTR> names;
  // A new enumerator is fetched and reset, since CountArchiveEntries walked its own to the end.
  if (HRESULT hr = archive->GetFileNames(names.put()); FAILED(hr)) return hr;
  if (HRESULT hr = names->Reset(); FAILED(hr)) return hr;
  Bstr name;
  if (HRESULT hr = names->Next(name.put()); FAILED(hr)) return hr;
  // The target folder is taken from the archive's own path, so the entry is unpacked beside the
  // archive.
  Bstr folder;
  if (HRESULT hr = CDRAVUtils::String_GetPath(bstr_of(path), folder.put()); FAILED(hr)) return hr;
  // Callers check the entry they expect, not the extraction; a refused
  // (unsafe) archive writes nothing.
  archive->Extract(folder);
  // The entry name is handed out only after the archive has closed; if closing fails, the caller's
  // pointer is still null.
  if (HRESULT hr = archive->CloseArchive(); FAILED(hr)) return hr;
  *entry_name = name.detach();
  return S_OK;
}

// ---------------------------------------------------------------- tool versions

HRESULT MigrateEnvironmentToolVersion(ICDBToolVersionManager* registry, const OLECHAR* tool_id) {
  if (!registry) return E_POINTER;
  ComPtr<IUID> legacy;
  if (HRESULT hr = new_uid(kLegacyToolId, legacy); FAILED(hr)) return hr;
  ComPtr<ICDBToolVersionCollection> records;
  if (HRESULT hr = registry->GetRelatedToolVersions(legacy.get(), records.put()); FAILED(hr)) return hr;
  LONG count = 0;
  // With no record under the old id there is nothing to move, and that counts as success. A count
  // that cannot be read is treated the same way.
  if (!records || FAILED(records->get_Count(&count)) || count < 1) return S_OK;
  ComPtr<ICDBToolVersion> old;
  // One record is moved per call, the first. Any further records under the old id stay where they
  // are.
  if (HRESULT hr = records->Item(0, old.put()); FAILED(hr)) return hr;
  if (!old) return S_OK;
  tagCDBVersionData version{};
  Bstr date, comment;
  if (HRESULT hr = old->get_Version(&version); FAILED(hr)) return hr;
  if (HRESULT hr = old->get_VersionDate(date.put()); FAILED(hr)) return hr;
  if (HRESULT hr = old->get_Comment(comment.put()); FAILED(hr)) return hr;
  ComPtr<IUID> tool;
  if (HRESULT hr = new_uid(tool_id ? std::u16string_view(tool_id) : std::u16string_view(), tool); FAILED(hr))
    return hr;
  ComPtr<ICDBToolVersion> moved;
  // Version, date and comment are carried over unchanged; only the tool id differs. The new record
  // is created before the old one is deleted, so a failed creation leaves the old record in place,
  // and Store is reached only when both steps have succeeded.
  if (HRESULT hr = registry->CreateToolVersion(version, date, comment, tool.get(), moved.put()); FAILED(hr)) return hr;
  if (HRESULT hr = registry->DeleteToolVersion(old.get()); FAILED(hr)) return hr;
  return registry->Store();
}

// ---------------------------------------------------------------- catalog tables

HRESULT FindPCatTables(IWorkspace* workspace, const OLECHAR* suffix, VARIANT_BOOL feature_classes,
                       IBSTRArray** names) {
  if (!workspace) return E_INVALIDARG;
  if (!names) return E_POINTER;
  *names = nullptr;
  ComPtr<IBSTRArray> found;
  if (HRESULT hr = new_string_array(found); FAILED(hr)) return hr;

  // "PCAT_" + a class name + "_" + the suffix (its underscores dropped):
  // the class name may hold underscores of its own.
  std::u16string ending = u"_";
  // A suffix "NET_LINE" gives the ending "_NETLINE". A null suffix, or one of underscores only,
  // leaves just "_", and the length test in the loop then rejects every name.
  for (const OLECHAR* s = suffix; s && *s; ++s)
    if (*s != u'_') ending += *s;
  ComPtr<IEnumDatasetName> list;
  // Only the exact value VARIANT_TRUE selects feature classes; any other value lists tables.
  const halvexDatasetType type =
      feature_classes == VARIANT_TRUE ? halvexDatasetTypeFeatureClass : halvexDatasetTypeTable;
  if (HRESULT hr = workspace->get_DatasetNames(type, list.put()); FAILED(hr)) return hr;
  if (HRESULT hr = list->Reset(); FAILED(hr)) return hr;
  ComPtr<ISQLSyntax> syntax;
  // The result is not checked because the interface is optional: without it, the names are
  // compared just as the workspace lists them.
  workspace->QueryInterface(ISQLSyntax::iid, syntax.put_void());
  for (;;) {
    ComPtr<IDatasetName> dataset;
    HRESULT hr = list->Next(dataset.put());
    if (FAILED(hr)) return hr;
    if (hr != S_OK || !dataset) break;
    Bstr name;
    if (HRESULT h = dataset->get_Name(name.put()); FAILED(h)) return h;
    if (syntax) {
      Bstr db, owner, table;
      if (HRESULT h = syntax->ParseTableName(name, db.put(), owner.put(), table.put()); FAILED(h)) return h;
      // From here on the name is the bare table name without database and owner. The prefix test
      // needs that, and it is also the form in which the name is returned.
      name = table;
    }
    const std::u16string_view n = name.view();
    constexpr std::u16string_view prefix = u"PCAT_";
    // The class name must have at least one character. With the ending "_LINE", prefix and ending
    // take 5 + 5 = 10, so "PCAT__LINE" (10) is passed over and "PCAT_A_LINE" (11) is kept. The
    // test also keeps the subtraction below from wrapping on short names.
    if (n.size() <= prefix.size() + ending.size() || ending.size() < 2) continue;
    if (equal_ignoring_case(n.substr(0, prefix.size()), prefix) &&
        equal_ignoring_case(n.substr(n.size() - ending.size()), ending))
      if (HRESULT h = found->AddString(name); FAILED(h)) return h;
  }
  *names = found.detach();
  return S_OK;
}

HRESULT SplitToBSTRArray(const OLECHAR* text, IBSTRArray** pieces) {
  if (!text) return E_INVALIDARG;
  if (!pieces) return E_POINTER;
  *pieces = nullptr;
  ComPtr<IBSTRArray> out;
  if (HRESULT hr = new_string_array(out); FAILED(hr)) return hr;
  const std::u16string_view t(text);
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = t.find(u',', start);
    // Empty pieces are kept and blanks are not trimmed: "A,,B" gives "A", "" and "B", and an empty
    // text gives one empty piece. There is always one piece more than there are commas.
    const std::u16string_view piece = t.substr(start, comma == std::u16string_view::npos ? t.npos : comma - start);
    if (HRESULT hr = out->AddString(Bstr(piece)); FAILED(hr)) return hr;
    if (comma == std::u16string_view::npos) break;
    start = comma + 1;
  }
  *pieces = out.detach();
  return S_OK;
}

// ---------------------------------------------------------------- references

HRESULT AddFileReference(IProductEnvironment* environment, ICKBFile* file) {
  // This and the five functions below differ only in the direction of the change and in the
  // manager getter, which must match the kind of object.
  return change_reference(environment, file, true, &IPLEnvironment::get_CKBFileManager);
}
HRESULT RemoveFileReference(IProductEnvironment* environment, ICKBFile* file) {
  return change_reference(environment, file, false, &IPLEnvironment::get_CKBFileManager);
}
HRESULT AddDatabaseReference(IProductEnvironment* environment, ICKBDatabase* database) {
  return change_reference(environment, database, true, &IPLEnvironment::get_CKBDatabaseManager);
}
HRESULT RemoveDatabaseReference(IProductEnvironment* environment, ICKBDatabase* database) {
  return change_reference(environment, database, false, &IPLEnvironment::get_CKBDatabaseManager);
}
HRESULT AddSpatialRefReference(IProductEnvironment* environment, ICKBSpatialRef* spatial_ref) {
  return change_reference(environment, spatial_ref, true, &IPLEnvironment::get_CKBSpatialRefManager);
}
HRESULT RemoveSpatialRefReference(IProductEnvironment* environment, ICKBSpatialRef* spatial_ref) {
  return change_reference(environment, spatial_ref, false, &IPLEnvironment::get_CKBSpatialRefManager);
}

// Fills the list once; later calls leave it alone. IsValidFileName tests against this list only,
// so while it is empty no character is refused.
void CKBHelper::InitInvalidCharacters() {
  if (!invalid_.empty()) return;
  invalid_ = {u'\\', u'/', u':', u'*', u'?', u'"', u'<', u'>', u'|'};
}

HRESULT CKBHelper::IsValidFileName(const OLECHAR* path, VARIANT_BOOL* valid) {
  if (!path || !*path) return E_INVALIDARG;
  if (!valid) return E_POINTER;
  *valid = VARIANT_FALSE;
  Bstr name;
  if (HRESULT hr = CDRAVUtils::String_GetFileNameWithoutExtension(bstr_of(path), name.put()); FAILED(hr)) return hr;
  // A refused name is an answer, not an error: the result is S_OK with *valid still false. The
  // name is tested without its extension.
  if (name.is_null() || name.empty()) return S_OK;
  for (char16_t c : invalid_)
    if (name.view().find(c) != std::u16string_view::npos) return S_OK;
  *valid = VARIANT_TRUE;
  return S_OK;
}

HRESULT CKBHelper::CountReferences(const OLECHAR* table_name, IBSTRArray* columns, IWorkspace* workspace) {
  return CountReferences(table_name, columns, u"", workspace);
}

// Adds to counts_ how often each text value occurs in the given columns. Nothing is cleared here,
// so calls for several tables build up one common total.
HRESULT CKBHelper::CountReferences(const OLECHAR* table_name, IBSTRArray* columns, std::u16string_view where,
                                   IWorkspace* workspace) {
  if (!table_name) return E_INVALIDARG;
  if (!columns || !workspace) return E_POINTER;
  ComPtr<ITable> table;
  // A table that cannot be opened gives S_FALSE, which FAILED does not catch. RecountReferences
  // therefore goes on to its next table instead of stopping.
  if (FAILED(open_table_or_class(workspace, bstr_of(table_name), table))) return S_FALSE;
  LONG count = 0;
  if (HRESULT hr = columns->get_Count(&count); FAILED(hr)) return hr;
  // The columns are found on the first row (any number of them).
  std::vector<LONG> indices;
  const HRESULT walked = walk_rows(table.get(), {.where = where}, [&](const WalkedRow& row) -> HRESULT {
    if (indices.empty()) {
      ComPtr<IFields> fields;
      if (HRESULT h = row.row->get_Fields(fields.put()); FAILED(h)) return h;
      for (LONG i = 0; i < count; ++i) {
        Bstr column;
        if (HRESULT h = columns->GetString(i, column.put()); FAILED(h)) return h;
        LONG index = -1;
        if (HRESULT h = fields->FindField(column, &index); FAILED(h)) return h;
        // A column the table lacks is stored as -1 and skipped below. Keeping the entry also marks
        // the lookup as done, so it is not repeated for each row when none of the columns exist.
        indices.push_back(index);
      }
    }
    for (LONG index : indices) {
      if (index < 0) continue;
      Variant value;
      if (HRESULT h = row.row->get_Value(index, value.put()); FAILED(h)) return h;
      // Only text values count as references; nulls and numbers are passed over.
      if (value.vt() != VT_BSTR) continue;
      // Each column counts separately: a row holding "K1" in two of the columns adds 2 to "K1".
      ++counts_[std::u16string(orvane::com::bstr_view(value->bstrVal))];
    }
    return S_OK;
  });
  return FAILED(walked) ? walked : S_OK;
}

// Works in two passes: first the references in all listed tables are counted, then every row of
// the referenced table gets its total. The arrays tables and columns run in parallel, and an entry
// of columns may name several columns separated by commas. Totals already held in counts_ are
// included.
HRESULT CKBHelper::RecountReferences(IWorkspace* workspace, const OLECHAR* referenced_table,
                                     const OLECHAR* count_column, const OLECHAR* key_column, IBSTRArray* tables,
                                     IBSTRArray* columns) {
  if (!workspace || !referenced_table || !count_column || !key_column) return E_INVALIDARG;
  if (!tables || !columns) return E_POINTER;
  LONG n = 0;
  if (HRESULT hr = tables->get_Count(&n); FAILED(hr)) return hr;
  for (LONG i = 0; i < n; ++i) {
    Bstr table, column_text;
    if (HRESULT hr = tables->GetString(i, table.put()); FAILED(hr)) return hr;
    if (HRESULT hr = columns->GetString(i, column_text.put()); FAILED(hr)) return hr;
    ComPtr<IBSTRArray> pieces;
    if (HRESULT hr = SplitToBSTRArray(column_text.is_null() ? u"" : column_text.get(), pieces.put()); FAILED(hr))
      return hr;
    if (HRESULT hr = CountReferences(table.is_null() ? u"" : table.get(), pieces.get(), workspace); FAILED(hr))
      return hr;
  }
  ComPtr<ITable> target;
  if (HRESULT hr = open_table_or_class(workspace, bstr_of(referenced_table), target); FAILED(hr)) return hr;
  const HRESULT walked =
      walk_rows(target.get(), {}, {{std::u16string_view(key_column)}, {std::u16string_view(count_column)}},
                [&](const WalkedRow& row) -> HRESULT {
                  Bstr key;
                  if (HRESULT h = read_text(row.row, row.index[0], key); FAILED(h)) return h;
                  // The count is overwritten, not adjusted, so a row whose key is null or was
                  // never seen is set to 0. If "K1" was counted three times, its row gets 3
                  // whatever it held before.
                  auto it = key.is_null() ? counts_.end() : counts_.find(key.str());
                  Variant count(static_cast<LONG>(it == counts_.end() ? 0 : it->second));
                  if (HRESULT h = row.row->put_Value(row.index[1], count); FAILED(h)) return h;
                  const HRESULT h = row.row->Store();
                  // Other success codes of Store are reduced to S_OK, so the walk sees either S_OK
                  // or a failure.
                  return FAILED(h) ? h : S_OK;
                });
  return FAILED(walked) ? walked : S_OK;
}

// ---------------------------------------------------------------- servers

// ---------------------------------------------------------------- server configuration
//
// The configuration of a server is read with a query definition on its
// table, by the table's name as it is given (no other owner is tried).

namespace {

// Makes a new query definition for each call. Table, fields and condition must all be set before
// Evaluate, which opens the cursor.
HRESULT evaluate(IWorkspace* workspace, const std::u16string& table, const char16_t* sub_fields, const char16_t* where,
                 ComPtr<ICursor>& rows) {
  ComPtr<IFeatureWorkspace> features = orvane::com::query<IFeatureWorkspace>(workspace);
  if (!features) return E_NOINTERFACE;
  ComPtr<IQueryDef> query;
  if (HRESULT hr = features->CreateQueryDef(query.put()); FAILED(hr)) return hr;
  if (!query) return E_POINTER;
  if (HRESULT hr = query->put_Tables(Bstr(table)); FAILED(hr)) return hr;
  if (HRESULT hr = query->put_SubFields(Bstr(sub_fields)); FAILED(hr)) return hr;
  if (HRESULT hr = query->put_WhereClause(Bstr(where)); FAILED(hr)) return hr;
  return query->Evaluate(rows.put());
}

// Connection files: this platform's ".conn" files and the ".kdx" files of
// other installations.
bool names_connection_file(std::u16string_view path) {
  auto ends_with = [&](std::u16string_view tail) {
    if (path.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
      char16_t c = path[path.size() - tail.size() + i];
      // Only the path's letters are lowered, so the endings passed in must be written in lower
      // case. "SERVER.CONN" then matches ".conn".
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      if (c != tail[i]) return false;
    }
    return true;
  };
  return ends_with(u"kdx") || ends_with(u".conn");
}

}  // namespace

// The owner prefix is that of the connected user's own tables, as the
// workspace qualifies them: the configuration tables are looked for among
// the tables of the user the connection runs as.
HRESULT QualifyKDXTable(IWorkspace* workspace, const OLECHAR* table, BSTR* qualified) {
  if (!workspace || !qualified) return E_POINTER;
  *qualified = nullptr;
  if (!table || !*table) return E_INVALIDARG;
  ComPtr<ISQLSyntax> syntax = orvane::com::query<ISQLSyntax>(workspace);
  ComPtr<IDatabaseConnectionInfo> info = orvane::com::query<IDatabaseConnectionInfo>(workspace);
  if (!syntax || !info) return E_NOINTERFACE;
  Bstr user, own;
  if (HRESULT hr = info->get_ConnectedUser(user.put()); FAILED(hr)) return hr;
  // Qualifies the dummy name "x" just to learn the prefix the workspace puts before the user's
  // tables.
  if (HRESULT hr = syntax->QualifyTableName(Bstr(u""), user.get(), Bstr(u"x"), own.put()); FAILED(hr)) return hr;
  const std::u16string_view own_name = own.view();
  const std::size_t dot = own_name.find(u'.');
  // The prefix is kept up to and including the first dot: "gis.x" gives "gis.", and with the table
  // "server_config" the name becomes "gis.server_config". Without a dot the table name stands
  // alone.
  const std::u16string name =
      std::u16string(dot == std::u16string_view::npos ? std::u16string_view() : own_name.substr(0, dot + 1)) +
      std::u16string(table);
  ComPtr<ICursor> rows;
  // Run only as a probe that the table can be queried; its rows are not read. A failure here is
  // what makes GetKDXMaxBlobSize try its second table name.
  if (HRESULT hr = evaluate(workspace, name, u"", u"", rows); FAILED(hr)) return hr;
  *qualified = Bstr(name).detach();
  return S_OK;
}

// The size is set to the default before the workspace is asked, so past the null check the caller
// has a usable value on every return. S_FALSE means that a server gave no setting; S_OK means the
// value was read or the workspace is not a server.
HRESULT GetKDXMaxBlobSize(IWorkspace* workspace, LONG* size) {
  if (!workspace || !size) return E_POINTER;
  *size = kDefaultMaxBlobSize;
  halvexWorkspaceType type = halvexWorkspaceTypeFileSystem;
  if (HRESULT hr = workspace->get_Type(&type); FAILED(hr)) return hr;
  if (type != halvexWorkspaceTypeRemoteDatabase) return S_OK;
  // A server workspace that makes no query definitions cannot be asked.
  ComPtr<IFeatureWorkspace> features = orvane::com::query<IFeatureWorkspace>(workspace);
  // This definition is made only to find out whether the workspace can make one; evaluate creates
  // its own for the real query.
  ComPtr<IQueryDef> query;
  if (!features) return E_NOINTERFACE;
  if (HRESULT hr = features->CreateQueryDef(query.put()); FAILED(hr)) return hr;
  Bstr path;
  if (HRESULT hr = workspace->get_PathName(path.put()); FAILED(hr)) return hr;
  std::u16string table = u"dbo.kdx_server_config";
  // A connection made through a connection file looks for the table among the user's own, under
  // two names in turn. Any other path keeps the fixed name above.
  if (names_connection_file(path.view())) {
    Bstr qualified;
    if (FAILED(QualifyKDXTable(workspace, u"kdx_server_config", qualified.put())) &&
        FAILED(QualifyKDXTable(workspace, u"server_config", qualified.put())))
      return S_FALSE;
    table = qualified.str();
  }
  ComPtr<ICursor> rows;
  if (FAILED(evaluate(workspace, table, u"num_prop_value", u"prop_name = 'MAXBLOBSIZE'", rows)) || !rows)
    return S_FALSE;
  ComPtr<IRow> row;
  if (HRESULT hr = rows->NextRow(row.put()); FAILED(hr)) return hr;
  if (!row) return S_FALSE;  // no such setting: the default holds
  Variant value;
  // The query asks for a single field, so its value is at index 0.
  if (HRESULT hr = row->get_Value(0, value.put()); FAILED(hr)) return hr;
  // The value may arrive as another numeric type or as text, so it is converted before lVal is
  // read. If that fails, the error is returned and the default stays in place.
  if (HRESULT hr = value.change_type(VT_I4); FAILED(hr)) return hr;
  *size = value->lVal;
  return S_OK;
}

}  // namespace drav::cdb
