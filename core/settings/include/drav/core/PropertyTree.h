// The storage layer of the settings store: a tree of named folders holding
// named, typed properties, kept in the tables PROPERTYFOLDERS, PROPERTIES and
// IMPORTEDPROPERTIES of the per-user information database.
//
// `PropertyTree` turns folder paths into folder IDs, creates and deletes
// folders and properties, reads and writes value texts, blob objects,
// property GUIDs and dates, records which property came from which settings
// file, and raises `AfterPropertyChanged` to the process-wide listener list.
// It is the base of the two COM classes of the store (`CPropertyManager`,
// `CPropertyFolder`), which check their clients' arguments, convert typed
// values and report errors to clients.
//
// Paths. A folder path at this level is "_ROOT_" followed by one backslash
// and a name per level ("_ROOT_\CDB PROPERTIES", "_ROOT_\A\B"). Folder 1 is
// the root; at the top level (parent 0) the names "_ROOT_", "" and "\" mean
// the root without a query. Folder and property IDs are unsigned; kNoID
// (0xFFFFFFFF) means "none".
//
// Names. Folder, property, GUID and file names are looked up without regard
// to (ASCII) letter case. Property names are stored upper-cased; folder names
// as they arrive (the COM classes upper-case theirs, settings files keep
// their own). Names holding characters that cannot be stored and read back
// unchanged (U+0000 and the other C0 controls, U+007F, unpaired surrogates,
// U+FFFE, U+FFFF) are refused with E_INVALIDARG and error information.
//
// Values. Data types are the texts "System.String", "System.Long",
// "System.Double", "System.Boolean" (value text in PROPERTYVALUE) and "Blob"
// (the object's persisted bytes in PROPERTYBLOBVALUE, NULL for no object).
// The tree stores the type text it is given and tells only "Blob" apart.
//
// Dates are written from the local clock ("%d/%d/%d %d:%d:%d", month first)
// and handed out as "%04d/%02d/%02d %02d:%02d:%02d"; they are stored as
// sortable ISO-8601 text. A date text that is no date is refused.
//
// Import. The first tree of a process that attaches to the database imports
// the settings files of the install folder's Bin folder once (see
// `ImportInstallSettings`); its failures go to the database's fallback log.
//
// Every statement binds its values as parameters; nothing from a caller or a
// file becomes part of SQL text. Each statement commits by itself: a failure
// in the middle of a deletion leaves what was deleted so far deleted.
//
// Threading: one thread at a time (the store's COM objects are used from the
// thread that made them); the imported flag and the listener list are
// process-wide.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <Ondrel/shared.h>
#include <orvane/com/com.h>

namespace orvane::com {
class ConnectionPoint;
}

namespace drav::core {

class StaticDRAVInfoDatabase;

inline constexpr ULONG kNoID = 0xFFFFFFFF;
inline constexpr ULONG kRootFolderID = 1;

class PropertyTree {
 public:
  PropertyTree();
  virtual ~PropertyTree();
  PropertyTree(const PropertyTree&) = delete;
  PropertyTree& operator=(const PropertyTree&) = delete;

  // Attaches the shared information database and, at the first attach of
  // the process, runs the settings import. E_FAIL when no database could be
  // had or when the import could not be planned (then the next attach tries
  // the import again); S_OK otherwise.
  HRESULT AttachInfoDatabase();
  bool IsAttached() const noexcept { return database_ != nullptr; }

  // ---------------------------------------------------------------- folders

  // S_OK with the ID; E_INVALIDARG and kNoID when there is no such folder;
  // the statement's failure otherwise.
  HRESULT GetFolderID(std::u16string_view name, ULONG parent, ULONG* id);
  // S_OK with the new ID; S_FALSE with the existing ID when the folder
  // exists; a failure and kNoID when the insert fails.
  HRESULT AddChildFolder(std::u16string_view name, ULONG parent, ULONG* id);
  // The first level of a path and the rest after its backslash. E_INVALIDARG
  // with error information for an empty path, for a path of more than one
  // character that begins with a backslash, and for a level with characters
  // that cannot be stored.
  static HRESULT SplitFolderPath(std::u16string_view path, std::u16string* first, std::u16string* rest);
  // The ID of the path's last level, walking from `parent` (0 for a path
  // that starts at the root); a failure and kNoID when a level is missing.
  HRESULT FindFolder(std::u16string_view path, ULONG parent, ULONG* id);
  // Makes every missing level; the last level's AddChildFolder result with
  // its ID, or the first failure (the ID stays kNoID). `id` may be null.
  HRESULT AddFolder(std::u16string_view path, ULONG* id);
  // kNoID for the root, a missing folder and any failure.
  ULONG GetParentFolderID(ULONG id);
  // False when the statement fails or there is no such folder.
  bool GetFolderName(ULONG id, BSTR* name);
  // The folder with its properties and its whole subtree (rows of
  // IMPORTEDPROPERTIES stay); the first failure stops.
  HRESULT DeleteFolder(ULONG id);
  HRESULT DeleteSubFolders(ULONG parent);
  HRESULT DeleteFolderProperties(ULONG id);

  // ---------------------------------------------------------------- properties

  HRESULT GetPropertyID(std::u16string_view name, ULONG folder, ULONG* id);
  // E_INVALIDARG when the path is not found; else GetPropertyID.
  HRESULT FindPropertyID(std::u16string_view name, std::u16string_view path, ULONG* id);
  // S_OK when added; S_FALSE when the property exists (nothing changes);
  // E_FAIL when the insert fails. A new property gets a new GUID and the
  // local time as install and modification date.
  HRESULT AddProperty(std::u16string_view name, BSTR value, std::u16string_view type, ULONG folder);
  // Adds the property when absent; else replaces its value text and
  // modification date (data type, GUID and install date stay).
  HRESULT SetProperty(std::u16string_view name, ULONG folder, BSTR value, std::u16string_view type);
  // E_INVALIDARG for a null value; creates a missing path; then SetProperty.
  HRESULT SetPropertyAtPath(std::u16string_view name, std::u16string_view path, BSTR value,
                            std::u16string_view type);
  // E_INVALIDARG with "Property does not exist" when absent.
  HRESULT GetPropertyValue(std::u16string_view name, ULONG folder, BSTR* value);
  HRESULT GetPropertyValueAtPath(std::u16string_view name, std::u16string_view path, BSTR* value);
  // Each out may be null; `value` and `blob` are set to null first. For data
  // type "Blob" with a blob out, the object is loaded and no value text is
  // written; otherwise the value text.
  HRESULT GetPropertyRecord(ULONG id, ULONG folder, BSTR* name, BSTR* value, IPersist** blob, BSTR* type);
  HRESULT DeleteProperty(ULONG id, ULONG folder);
  // Stores the object's persisted bytes (NULL for a null object); a new
  // property gets the data type "Blob", an existing one keeps its type.
  bool SetBlobProperty(ULONG folder, std::u16string_view name, IPersist* object);
  // Null for an absent property, a NULL blob, a failure or bytes that do not
  // load.
  orvane::com::ComPtr<IPersist> GetBlobProperty(std::u16string_view name, ULONG folder);
  // The blob bytes of an object as a VT_ARRAY | VT_UI1 SAFEARRAY (lower
  // bound 0).
  static HRESULT PersistObjectToBytes(IPersist* object, VARIANT* bytes);

  // ---------------------------------------------------------------- GUIDs, dates, names

  HRESULT GetPropertyIDFromGUID(std::u16string_view guid, ULONG* id);
  HRESULT GetPropertyGUID(ULONG id, BSTR* guid);
  HRESULT SetPropertyGUID(ULONG id, std::u16string_view guid);
  HRESULT GetInstallDate(ULONG id, BSTR* date);
  HRESULT GetModifiedDate(ULONG id, BSTR* date);
  // The date text must be a date (month-first short date with an optional
  // time, or year first); other text gives DISP_E_TYPEMISMATCH.
  HRESULT SetInstallDate(ULONG id, std::u16string_view date);
  HRESULT SetModifiedDate(ULONG id, std::u16string_view date);
  HRESULT GetPropertyFolderID(ULONG id, ULONG* folder);
  // The stored name and the folder path ("\A\B"; empty for the root).
  HRESULT GetPropertyNameAndPath(ULONG id, BSTR* name, BSTR* path);
  // Records that `file` brought the property. A failed insert is written to
  // the fallback log and raised as orvane::com::ComError.
  void AddImportedPropertiesEntry(ULONG folder, ULONG property, std::u16string_view file);

  // ---------------------------------------------------------------- notification

  // Calls AfterPropertyChanged on every listener of the process-wide list,
  // newest first; results and listeners without the interface are ignored.
  static void FireAfterPropertyChanged(BSTR folder_path, BSTR name, const VARIANT& value);
  // The process-wide list (its Advise, Unadvise and EnumConnections).
  static orvane::com::ConnectionPoint& Listeners();

  // The local clock as "%d/%d/%d %d:%d:%d"; a new GUID's registry text.
  static std::u16string GetLocalTimeText();
  static std::u16string CreateGUIDText();

  // For tests: forget that this process imported (the next attach imports
  // again).
  static void ResetImportedFlagForTesting();

 protected:
  StaticDRAVInfoDatabase* database() const noexcept { return database_; }

 private:
  // The settings import (settings_import.cpp).
  HRESULT ImportInstallSettings();
  HRESULT PlanInstallImport();
  HRESULT ComputeImportLists();
  void ImportSettingsFile(const std::u16string& file);
  void ImportProperty(const std::vector<std::u16string>& attributes, const std::vector<std::u16string>& folders);
  void UnimportSettings(const std::u16string& file);
  void ClearImportLists();

  HRESULT SetDate(const char16_t* column, ULONG id, std::u16string_view date);
  HRESULT GetDate(const char16_t* column, ULONG id, BSTR* date);

  StaticDRAVInfoDatabase* database_ = nullptr;
  bool holds_database_reference_ = false;

  // Work lists of the import: upper-case settings-file names.
  std::vector<std::u16string> ordered_files_;
  std::vector<std::u16string> import_list_;
  std::vector<std::u16string> unimport_list_;
  std::vector<std::u16string> found_files_;
  std::vector<std::string> found_disk_names_;  // the names on disk, parallel to found_files_
  std::vector<std::u16string> null_import_list_;
  std::u16string current_file_;
  bool null_importing_ = false;
  std::string install_dir_;

  friend class SettingsImporter;
};

}  // namespace drav::core
