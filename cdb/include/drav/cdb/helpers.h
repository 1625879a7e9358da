// Free functions of the table layer that the managers and objects of the
// product library, the production database and the catalog share: file
// names and zip archives of library files, the move of a legacy
// tool-version record, the discovery of per-class catalog tables, reference
// counting of library files, stored databases and spatial references (one
// reference more or less, and a full recount), string splitting and the
// maximum BLOB size of a server. They keep no state, report failures only
// as HRESULTs and set no error information of their own.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <orvane/zip/interfaces.h>

#include <Ondrel/library.h>

#include "drav/cdb/admin.h"
#include "drav/cdb/support.h"

namespace drav::cdb {

// The text after the last point of a path ("" when it ends with one or has
// none); E_INVALIDARG for a null or empty path.
HRESULT GetFileExtension(const OLECHAR* path, BSTR* extension);
// Whether the extension is "zip", without regard to case.
HRESULT IsZipFile(const OLECHAR* path, VARIANT_BOOL* is_zip);
// The platform's zip archive object, opened on the path.
HRESULT OpenZipArchive(const OLECHAR* path, IZipArchive** archive);
// The number of entry names of an open archive.
HRESULT CountArchiveEntries(IZipArchive* archive, LONG* count);
// Extracts a one-entry archive into the folder of its own path and gives
// the entry's name; any other entry count is E_UNEXPECTED with an empty
// name and nothing extracted.
HRESULT ExtractZipArchive(const OLECHAR* path, BSTR* entry_name);
// Moves the first record of the legacy tool ID to `tool_id` (a GUID text):
// a new record with the same version, date and comment, the old one
// deleted, the registry stored. Nothing to move is S_OK.
HRESULT MigrateEnvironmentToolVersion(ICDBToolVersionManager* registry, const OLECHAR* tool_id);
// The unqualified names of the catalog tables "PCAT_<class>_<suffix>" of a
// workspace (feature classes with the flag, tables without): the name is
// "PCAT_", a class name (which may hold underscores) and "_" + the suffix
// without its underscores, letter case ignored.
HRESULT FindPCatTables(IWorkspace* workspace, const OLECHAR* suffix, VARIANT_BOOL feature_classes,
                       IBSTRArray** names);
// `each(const Bstr& name)` for each name FindPCatTables gives; the first
// failure ends the walk and is returned.
// Calls each(text) for every text of the array (none when it is null),
// stopping at the first failure.
template <typename Each>
HRESULT for_each_text(IBSTRArray* texts, Each&& each) {
  LONG count = 0;
  if (texts)
    if (HRESULT hr = texts->get_Count(&count); FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    Bstr text;
    if (HRESULT hr = texts->GetString(i, text.put()); FAILED(hr)) return hr;
    if (HRESULT hr = each(text); FAILED(hr)) return hr;
  }
  return S_OK;
}

template <typename Each>
HRESULT for_each_pcat_table(IWorkspace* workspace, const OLECHAR* suffix, VARIANT_BOOL feature_classes, Each&& each) {
  ComPtr<IBSTRArray> names;
  if (HRESULT hr = FindPCatTables(workspace, suffix, feature_classes, names.put()); FAILED(hr)) return hr;
  return for_each_text(names.get(), each);
}
// The pieces of a text between commas (no blanks trimmed; "a," gives "a"
// and ""); E_INVALIDARG for a null text.
HRESULT SplitToBSTRArray(const OLECHAR* text, IBSTRArray** pieces);
// One reference more or less on a library file, a stored database or a
// spatial reference, and the store of its manager (which commits every
// pending change of that manager). A null object does nothing.
HRESULT AddFileReference(IProductEnvironment* environment, ICKBFile* file);
HRESULT RemoveFileReference(IProductEnvironment* environment, ICKBFile* file);
HRESULT AddDatabaseReference(IProductEnvironment* environment, ICKBDatabase* database);
HRESULT RemoveDatabaseReference(IProductEnvironment* environment, ICKBDatabase* database);
HRESULT AddSpatialRefReference(IProductEnvironment* environment, ICKBSpatialRef* spatial_ref);
HRESULT RemoveSpatialRefReference(IProductEnvironment* environment, ICKBSpatialRef* spatial_ref);
// The server's maximum BLOB size in bytes: the MAXBLOBSIZE setting of the
// server's configuration table ("kdx_server_config", else "server_config",
// among the connected user's tables for a workspace opened from a
// connection file; "dbo.kdx_server_config" otherwise). 0xA00000 for local
// workspaces (S_OK) and whenever the configuration cannot be found or read
// or holds no such setting (S_FALSE).
HRESULT GetKDXMaxBlobSize(IWorkspace* workspace, LONG* size);
// The name of a server's configuration table with the owner prefix of the
// connected user ("owner.table"), when a query definition on that table
// evaluates; its failure otherwise.
HRESULT QualifyKDXTable(IWorkspace* workspace, const OLECHAR* table, BSTR* qualified);

inline constexpr LONG kDefaultMaxBlobSize = 0xA00000;

// Reference counting from the referencing tables, for one recount.
class CKBHelper {
 public:
  CKBHelper() { InitInvalidCharacters(); }

  // Whether the file name of a path (without folder and extension) is
  // usable: not empty and free of \ / : * ? " < > |.
  HRESULT IsValidFileName(const OLECHAR* path, VARIANT_BOOL* valid);
  // Rewrites the count column of every row of the referenced table with the
  // number of times its key occurs in the listed columns of the listed
  // tables (columns of one table joined by commas).
  HRESULT RecountReferences(IWorkspace* workspace, const OLECHAR* referenced_table, const OLECHAR* count_column,
                            const OLECHAR* key_column, IBSTRArray* tables, IBSTRArray* columns);
  // Adds one table's references to the count map; S_FALSE for a table that
  // opens neither as table nor as feature class.
  HRESULT CountReferences(const OLECHAR* table_name, IBSTRArray* columns, IWorkspace* workspace);
  // The same for the rows of a table that a where clause selects (the links
  // of one relationship manager among all the links of CKB_RELMANAGER).
  HRESULT CountReferences(const OLECHAR* table_name, IBSTRArray* columns, std::u16string_view where,
                          IWorkspace* workspace);

  const std::map<std::u16string, LONG>& counts() const noexcept { return counts_; }

 private:
  void InitInvalidCharacters();
  std::map<std::u16string, LONG> counts_;
  std::vector<char16_t> invalid_;
};

}  // namespace drav::cdb
