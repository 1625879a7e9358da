// The settings tree over PROPERTYFOLDERS, PROPERTIES and IMPORTEDPROPERTIES:
// folders, properties, values, blob objects, GUIDs, dates, import records
// and the process-wide listener list. The settings import lives in
// settings_import.cpp.
//
// Statement texts name the tables as the database knows them; names are
// compared with COLLATE NOCASE (ASCII letter case), and every value is a
// bound parameter. Property names are upper-cased before they are stored or
// looked up, so a lookup also finds names outside ASCII.
#include "drav/core/PropertyTree.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include <orvane/com/connection.h>
#include <orvane/com/guid.h>

#include "drav/core/StaticDRAVInfoDatabase.h"
#include "settings_internal.h"
#include "settings_text.h"
#include "storable.h"

namespace drav::core {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::report_error;

namespace {

// Whether this process ran its settings import (set by the first attach
// that got a database; only a failed planning query leaves it unset).
bool g_settings_imported = false;

constexpr std::u16string_view kRootName = u"_ROOT_";
constexpr std::u16string_view kBlobType = u"Blob";

SqlValue id_value(ULONG id) { return static_cast<std::int64_t>(id); }
SqlValue text_value(std::u16string_view text) { return std::u16string(text); }
// Keeps null and empty apart: a null BSTR is stored as NULL, an empty one as empty text. give_text
// makes the same distinction on the way back.
SqlValue bstr_value(BSTR text) {
  if (!text) return std::monostate{};
  return std::u16string(orvane::com::bstr_view(text));
}

// The first field of the first row as an ID; nullopt at EOF or for NULL.
std::optional<ULONG> first_id(const RecordSet& rs) {
  if (rs.IsEOF()) return std::nullopt;
  auto v = rs.Integer(0);
  if (!v) return std::nullopt;
  return static_cast<ULONG>(*v);
}

// A null `out` means that the caller does not want the text and counts as success. Otherwise the
// caller owns the BSTR. A missing text gives S_OK with a null BSTR, so null alone does not mean
// failure.
HRESULT give_text(const std::optional<std::u16string>& text, BSTR* out) {
  if (!out) return S_OK;
  if (!text) {
    *out = nullptr;
    return S_OK;
  }
  *out = SysAllocStringLen(text->data(), static_cast<UINT>(text->size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT unstorable_name() {
  return report_error(E_INVALIDARG,
                      std::u16string_view(u"The name holds the character U+0000, which cannot be stored"));
}

}  // namespace

// ------------------------------------------------------------------ lifecycle

PropertyTree::PropertyTree() = default;

PropertyTree::~PropertyTree() {
  // The flag and not the pointer decides, because a GetInstance call that returned null must be
  // matched by a release as well.
  if (holds_database_reference_) StaticDRAVInfoDatabase::ReleaseInstance();
  database_ = nullptr;
}

HRESULT PropertyTree::AttachInfoDatabase() {
  // One object asks for the database once. A later call answers by whether the first one got it
  // and does not ask again.
  if (holds_database_reference_) return database_ ? S_OK : E_FAIL;
  holds_database_reference_ = true;  // every GetInstance is matched by one release
  database_ = StaticDRAVInfoDatabase::GetInstance();
  if (!database_) {
    // Say which file and why, so that the person can mend it.
    std::u16string why;
    HRESULT hr = StaticDRAVInfoDatabase::LastCreationFailure(&why);
    if (why.empty()) why = u"The settings store cannot be opened";
    return report_error(SUCCEEDED(hr) ? E_FAIL : hr, std::u16string_view(why));
  }
  // The import runs with database_ already set. Once it succeeds, later objects in the process
  // skip it; when it fails, the flag stays unset and the next object that attaches tries again.
  if (!g_settings_imported) {
    if (FAILED(ImportInstallSettings())) return E_FAIL;
    g_settings_imported = true;
  }
  return S_OK;
}

void PropertyTree::ResetImportedFlagForTesting() { g_settings_imported = false; }

// ------------------------------------------------------------------ folders

HRESULT PropertyTree::GetFolderID(std::u16string_view name, ULONG parent, ULONG* id) {
  if (!id) return E_POINTER;
  *id = kNoID;
  // Parent 0 is the place above the root, where the callers here start their walk. There the empty
  // name, "_ROOT_" and "\" all mean the root folder, which is found without a query and thus even
  // without a database. Under other parents these names are looked up like the rest.
  if (parent == 0 && (name.empty() || name == kRootName || name == u"\\")) {
    *id = kRootFolderID;
    return S_OK;
  }
  if (!database_) return E_UNEXPECTED;
  RecordSet rs;
  HRESULT hr = database_->ExecuteSQL(
      u"SELECT FOLDERID FROM PROPERTYFOLDERS WHERE FOLDERNAME = ? COLLATE NOCASE AND PARENTFOLDERID = ?",
      {text_value(name), id_value(parent)}, &rs);
  if (FAILED(hr)) return hr;
  auto found = first_id(rs);
  // E_INVALIDARG means that the folder is not there, while other failures mean that the question
  // could not be answered. AddChildFolder inserts only on E_INVALIDARG, so keep the two apart.
  if (!found) return E_INVALIDARG;
  *id = *found;
  return S_OK;
}

HRESULT PropertyTree::AddChildFolder(std::u16string_view name, ULONG parent, ULONG* id) {
  if (!id) return E_POINTER;
  // The first look needs no write lock, so adding a folder that exists stays a plain read. S_FALSE
  // then means "already there", with the ID filled in.
  HRESULT hr = GetFolderID(name, parent, id);
  if (hr == S_OK) return S_FALSE;
  if (hr != E_INVALIDARG) return hr;  // the lookup itself failed: insert nothing
  if (name.empty()) return report_error(E_INVALIDARG, std::u16string_view(u"The input folder path is an empty string"));
  if (!settings_text::storable_name(name)) return unstorable_name();
  // Look again under the write lock: another process may have added the
  // folder since, and the insert must not make a twin of it.
  InfoDatabaseTransaction tx(database_);
  if (FAILED(hr = tx.status())) return hr;
  hr = GetFolderID(name, parent, id);
  // The folder appeared between the two looks. The transaction is still committed, though it
  // inserted nothing, and a failed commit is returned in place of S_FALSE.
  if (hr == S_OK) return SUCCEEDED(hr = tx.Commit()) ? S_FALSE : hr;
  if (hr != E_INVALIDARG) return hr;
  hr = database_->ExecuteSQL(u"INSERT INTO PROPERTYFOLDERS (FOLDERNAME, PARENTFOLDERID) VALUES (?, ?)",
                             {text_value(name), id_value(parent)});
  // The new ID is read back by name and parent within the same transaction. After a failure here
  // or in the commit the ID is reset, so no caller gets the ID of a row that was not committed.
  if (SUCCEEDED(hr)) hr = GetFolderID(name, parent, id);
  if (SUCCEEDED(hr)) hr = tx.Commit();
  if (FAILED(hr)) *id = kNoID;
  return hr;
}

HRESULT PropertyTree::SplitFolderPath(std::u16string_view path, std::u16string* first, std::u16string* rest) {
  if (path.empty())
    return report_error(E_INVALIDARG, std::u16string_view(u"The input folder path is an empty string"));
  if (path.size() > 1 && path[0] == u'\\')
    return report_error(E_INVALIDARG, std::u16string_view(u"The Input Folder path does not start with a slash \\"));
  std::size_t start = 0;
  while (start < path.size() && path[start] == u'\\') ++start;
  // For "_ROOT_\A\B" the cut is 6, the level "_ROOT_" and the rest "A\B". For "A\" the rest is
  // empty, so one trailing backslash has no effect. The path "\" gives an empty level and an empty
  // rest, which GetFolderID takes as the root at parent 0.
  const std::size_t cut = path.find(u'\\', start);
  std::u16string_view level = path.substr(start, cut == std::u16string_view::npos ? path.npos : cut - start);
  if (!settings_text::storable_name(level))
    return report_error(
        E_INVALIDARG, std::u16string_view(u"The input folder path holds the character U+0000, which cannot be stored"));
  if (first) first->assign(level);
  if (rest) rest->assign(cut == std::u16string_view::npos ? std::u16string_view() : path.substr(cut + 1));
  return S_OK;
}

// Walks the path level by level, each folder found being the parent for the next. `id` is filled
// only after the last level, so any failure leaves kNoID in it; callers that ignore the HRESULT
// rely on that. Nothing is created.
HRESULT PropertyTree::FindFolder(std::u16string_view path, ULONG parent, ULONG* id) {
  if (!id) return E_POINTER;
  *id = kNoID;
  // `rest` is a string of its own because SplitFolderPath reads through a view of `remaining`;
  // writing the rest straight into `remaining` would change the text while it is being read.
  std::u16string remaining(path), level, rest;
  for (;;) {
    HRESULT hr = SplitFolderPath(remaining, &level, &rest);
    if (FAILED(hr)) return hr;
    ULONG found = kNoID;
    if (FAILED(hr = GetFolderID(level, parent, &found))) return hr;
    if (rest.empty()) {
      *id = found;
      return S_OK;
    }
    parent = found;
    remaining.swap(rest);
  }
}

// Makes the missing levels of the path. The result is that of the last level: with "_ROOT_\A"
// present, adding "_ROOT_\A\B" gets S_FALSE, S_FALSE and S_OK, and returns S_OK; adding it again
// returns S_FALSE. An empty path passes both loops and returns S_OK with kNoID.
HRESULT PropertyTree::AddFolder(std::u16string_view path, ULONG* id) {
  if (id) *id = kNoID;
  std::u16string remaining(path), level, rest;
  ULONG parent = 0, last = kNoID;
  HRESULT hr = S_OK;
  // Every level is checked before the first one is made, so a bad path
  // leaves no folders behind.
  while (!remaining.empty()) {
    if (FAILED(hr = SplitFolderPath(remaining, &level, &rest))) return hr;
    remaining.swap(rest);
  }
  remaining.assign(path);
  while (!remaining.empty()) {
    if (FAILED(hr = SplitFolderPath(remaining, &level, &rest))) return hr;
    if (FAILED(hr = AddChildFolder(level, parent, &last))) return hr;
    parent = last;
    remaining.swap(rest);
  }
  if (id) *id = last;
  return hr;
}

ULONG PropertyTree::GetParentFolderID(ULONG id) {
  // The root has no parent to offer, and kNoID also stands for a missing row and a failed query.
  // GetPropertyNameAndPath gives up its climb when it meets kNoID.
  if (id == kRootFolderID || !database_) return kNoID;
  RecordSet rs;
  if (FAILED(database_->ExecuteSQL(u"SELECT ParentFolderID FROM PropertyFolders WHERE FolderID = ?", {id_value(id)},
                                   &rs)))
    return kNoID;
  return first_id(rs).value_or(kNoID);
}

bool PropertyTree::GetFolderName(ULONG id, BSTR* name) {
  if (!name || !database_) return false;
  RecordSet rs;
  if (FAILED(
          database_->ExecuteSQL(u"SELECT FolderName FROM PropertyFolders WHERE FolderID = ?", {id_value(id)}, &rs)) ||
      rs.IsEOF())
    return false;
  return SUCCEEDED(give_text(rs.Text(0), name));
}

HRESULT PropertyTree::DeleteFolderProperties(ULONG id) {
  if (!database_) return E_UNEXPECTED;
  return database_->ExecuteSQL(u"DELETE FROM Properties WHERE FolderID = ?", {id_value(id)});
}

// Deletes what lies below `parent` but neither its own row nor its own properties. The manager
// pairs this with DeleteFolderProperties to empty the root.
HRESULT PropertyTree::DeleteSubFolders(ULONG parent) {
  if (!database_) return E_UNEXPECTED;
  RecordSet rs;
  HRESULT hr = database_->ExecuteSQL(u"SELECT FOLDERID FROM PROPERTYFOLDERS WHERE PARENTFOLDERID = ?",
                                     {id_value(parent)}, &rs);
  if (FAILED(hr)) return hr;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    auto child = rs.Integer(0);
    if (!child) continue;
    if (FAILED(hr = DeleteFolder(static_cast<ULONG>(*child)))) return hr;
  }
  return S_OK;
}

// Deletes a folder and what is below it. For folder 5 with children 6 and 7 the order is:
// properties of 5, properties and row of 6, properties and row of 7, row of 5. The row of the
// requested folder goes last, so after a failure the folder can still be found and the delete
// repeated.
HRESULT PropertyTree::DeleteFolder(ULONG id) {
  if (!database_) return E_UNEXPECTED;
  // Depth-first with an explicit stack, in the order of the recursive
  // definition: a folder's properties, then each subfolder in turn, then the
  // folder's own row. A folder met twice (a damaged parent chain) is skipped.
  struct Frame {
    explicit Frame(ULONG folder) : id(folder) {}
    ULONG id;
    std::vector<ULONG> children;
    std::size_t next = 0;
    // Set on the first visit. The frame comes to the top again after each child, and its
    // properties and child list must not be handled twice.
    bool listed = false;
  };
  std::vector<Frame> stack;
  std::set<ULONG> seen{id};
  stack.emplace_back(id);
  while (!stack.empty()) {
    if (!stack.back().listed) {
      Frame& f = stack.back();
      f.listed = true;
      HRESULT hr = DeleteFolderProperties(f.id);
      if (FAILED(hr)) return hr;
      RecordSet rs;
      hr = database_->ExecuteSQL(u"SELECT FOLDERID FROM PROPERTYFOLDERS WHERE PARENTFOLDERID = ?", {id_value(f.id)},
                                 &rs);
      if (FAILED(hr)) return hr;
      for (; !rs.IsEOF(); rs.MoveNext())
        if (auto child = rs.Integer(0)) f.children.push_back(static_cast<ULONG>(*child));
    }
    Frame& f = stack.back();
    if (f.next < f.children.size()) {
      // The child is copied and `next` moved on before the push, because emplace_back may
      // reallocate the stack and leave `f` dangling. The `continue` then fetches the top frame
      // anew.
      const ULONG child = f.children[f.next++];
      if (seen.insert(child).second) stack.emplace_back(child);
      continue;
    }
    HRESULT hr = database_->ExecuteSQL(u"DELETE FROM PropertyFolders WHERE FolderID = ?", {id_value(f.id)});
    if (FAILED(hr)) return hr;
    stack.pop_back();
  }
  return S_OK;
}

// ------------------------------------------------------------------ properties

HRESULT PropertyTree::GetPropertyID(std::u16string_view name, ULONG folder, ULONG* id) {
  if (!id) return E_POINTER;
  *id = kNoID;
  if (!database_) return E_UNEXPECTED;
  RecordSet rs;
  // COLLATE NOCASE folds ASCII letters only. The name is upper-cased here as well, so callers may
  // pass it in any case.
  HRESULT hr = database_->ExecuteSQL(
      u"SELECT PropertyID FROM Properties WHERE FolderID = ? AND PropertyName = ? COLLATE NOCASE",
      {id_value(folder), text_value(settings_text::upper(name))}, &rs);
  if (FAILED(hr)) return hr;
  auto found = first_id(rs);
  if (!found) return E_INVALIDARG;
  *id = *found;
  return S_OK;
}

HRESULT PropertyTree::FindPropertyID(std::u16string_view name, std::u16string_view path, ULONG* id) {
  if (!id) return E_POINTER;
  *id = kNoID;
  ULONG folder = kNoID;
  if (FAILED(FindFolder(path, 0, &folder)) || folder == kNoID) return E_INVALIDARG;
  return GetPropertyID(name, folder, id);
}

// Inserts a property and leaves an existing one alone, which is S_FALSE with its value unchanged.
// Database errors are reduced to E_FAIL.
HRESULT PropertyTree::AddProperty(std::u16string_view name, BSTR value, std::u16string_view type, ULONG folder) {
  if (!database_) return E_UNEXPECTED;
  const std::u16string upper = settings_text::upper(name);
  if (!settings_text::storable_name(upper)) return unstorable_name();
  // The lookup and the insert under one write lock: no twin of a property
  // that another process adds at the same moment.
  InfoDatabaseTransaction tx(database_);
  if (FAILED(tx.status())) return E_FAIL;
  ULONG existing = kNoID;
  HRESULT hr = GetPropertyID(upper, folder, &existing);
  if (hr == S_OK) return SUCCEEDED(tx.Commit()) ? S_FALSE : E_FAIL;
  if (hr != E_INVALIDARG) return E_FAIL;
  // One time serves both columns, so a new property has equal install and modified dates until its
  // first change.
  const std::u16string date = settings_text::local_time_stored();
  hr = database_->ExecuteSQL(
      u"INSERT INTO PROPERTIES (FOLDERID, PROPERTYNAME, PROPERTYDATATYPE, PROPERTYVALUE, PROPERTYGUID, "
      u"INSTALLDATE, MODIFIEDDATE) VALUES (@FolderID, @PropertyName, @PropertyDataType, @PropertyValue, "
      u"@PropertyGUID, @InstallDate, @ModifiedDate)",
      {},
      {{u"@FolderID", id_value(folder)},
       {u"@PropertyName", upper},
       {u"@PropertyDataType", text_value(type)},
       {u"@PropertyValue", bstr_value(value)},
       {u"@PropertyGUID", CreateGUIDText()},
       {u"@InstallDate", date},
       {u"@ModifiedDate", date}});
  if (SUCCEEDED(hr)) hr = tx.Commit();
  return SUCCEEDED(hr) ? S_OK : E_FAIL;
}

// Updates the value or inserts the property. `type` matters only for the insert: an update changes
// the value and the modified date and keeps the stored type, GUID and install date.
HRESULT PropertyTree::SetProperty(std::u16string_view name, ULONG folder, BSTR value, std::u16string_view type) {
  if (!database_) return E_UNEXPECTED;
  const std::u16string upper = settings_text::upper(name);
  // The transaction opens before the lookup, so that the choice between insert and update still
  // holds when the write is made.
  InfoDatabaseTransaction tx(database_);
  if (FAILED(tx.status())) return E_FAIL;
  ULONG id = kNoID;
  HRESULT hr = GetPropertyID(upper, folder, &id);
  if (hr == E_INVALIDARG) {
    // AddProperty opens and commits a transaction of its own inside this one, and this one must
    // then be committed too. `hr` may be S_OK or S_FALSE.
    if (FAILED(hr = AddProperty(upper, value, type, folder))) return hr;
    return SUCCEEDED(tx.Commit()) ? hr : E_FAIL;
  }
  if (FAILED(hr)) return E_FAIL;
  hr = database_->ExecuteSQL(
      u"UPDATE PROPERTIES SET PROPERTYVALUE = @PropertyValue, MODIFIEDDATE = @ModifiedDate "
      u"WHERE PROPERTYID = @PropertyID AND FOLDERID = @FolderID",
      {},
      {{u"@PropertyValue", bstr_value(value)},
       {u"@ModifiedDate", settings_text::local_time_stored()},
       {u"@PropertyID", id_value(id)},
       {u"@FolderID", id_value(folder)}});
  if (SUCCEEDED(hr)) hr = tx.Commit();
  return SUCCEEDED(hr) ? S_OK : E_FAIL;
}

HRESULT PropertyTree::SetPropertyAtPath(std::u16string_view name, std::u16string_view path, BSTR value,
                                        std::u16string_view type) {
  const std::u16string upper_name = settings_text::upper(name);
  const std::u16string upper_path = settings_text::upper(path);
  // A null value is refused here, whereas AddProperty stores it as NULL.
  if (!value) return E_INVALIDARG;
  if (!settings_text::storable_name(upper_name)) return unstorable_name();  // before any folder is made
  ULONG folder = kNoID;
  // Any failure to find the folder leads to AddFolder, which looks up each level again before it
  // inserts. A malformed path or a failing database is therefore reported with the HRESULT of
  // AddFolder.
  if (FAILED(FindFolder(upper_path, 0, &folder))) {
    HRESULT hr = AddFolder(upper_path, &folder);
    if (FAILED(hr)) return hr;
  }
  return SetProperty(upper_name, folder, value, type);
}

HRESULT PropertyTree::GetPropertyValue(std::u16string_view name, ULONG folder, BSTR* value) {
  if (!value) return E_POINTER;
  ULONG id = kNoID;
  HRESULT hr = GetPropertyID(name, folder, &id);
  if (hr == E_INVALIDARG) return report_error(E_INVALIDARG, std::u16string_view(u"Property does not exist"));
  if (FAILED(hr)) return hr;
  RecordSet rs;
  hr = database_->ExecuteSQL(u"SELECT PropertyValue FROM Properties WHERE PropertyID = ? AND FolderID = ?",
                             {id_value(id), id_value(folder)}, &rs);
  if (FAILED(hr)) return hr;
  if (rs.IsEOF()) return E_INVALIDARG;
  // A value stored as NULL gives S_OK with a null BSTR.
  return give_text(rs.Text(0), value);
}

HRESULT PropertyTree::GetPropertyValueAtPath(std::u16string_view name, std::u16string_view path, BSTR* value) {
  if (!value) return E_POINTER;
  ULONG folder = kNoID;
  FindFolder(settings_text::upper(path), 0, &folder);
  if (folder == kNoID) return E_INVALIDARG;
  return GetPropertyValue(settings_text::upper(name), folder, value);
}

HRESULT PropertyTree::GetPropertyRecord(ULONG id, ULONG folder, BSTR* name, BSTR* value, IPersist** blob,
                                        BSTR* type) {
  if (value) *value = nullptr;
  if (blob) *blob = nullptr;
  if (!database_) return E_UNEXPECTED;
  try {
    RecordSet rs;
    HRESULT hr = database_->ExecuteSQL(
        u"SELECT PropertyName, PropertyDataType, PropertyValue, PropertyBlobValue FROM Properties "
        u"WHERE PropertyID = ? AND FolderID = ?",
        {id_value(id), id_value(folder)}, &rs);
    if (FAILED(hr)) return hr;
    if (rs.IsEOF()) return E_INVALIDARG;
    const std::optional<std::u16string> data_type = rs.Text(1);
    // The holders own the strings until every step has succeeded. If a later step fails, they free
    // what was made and the caller's `name` and `type` stay untouched.
    Bstr name_out, type_out, value_out;
    if (name && FAILED(hr = give_text(rs.Text(0), name_out.put()))) return hr;
    if (type && FAILED(hr = give_text(data_type, type_out.put()))) return hr;
    ComPtr<IPersist> object;
    // The type decides which output is filled, and the comparison is exact: "Blob" counts, "BLOB"
    // does not. A caller that passes no `blob` gets the text column, even for a blob property.
    const bool is_blob = blob && data_type && *data_type == kBlobType;
    if (is_blob) {
      if (auto bytes = rs.Blob(3))
        storable::object_from_bytes(bytes->data(), bytes->size(), object.put());
    } else if (value && FAILED(hr = give_text(rs.Text(2), value_out.put()))) {
      return hr;
    }
    if (name) *name = name_out.detach();
    if (type) *type = type_out.detach();
    if (value && !is_blob) *value = value_out.detach();
    if (is_blob) *blob = object.detach();
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT PropertyTree::DeleteProperty(ULONG id, ULONG folder) {
  if (!database_) return E_UNEXPECTED;
  // The folder is part of the condition, so an ID paired with the wrong folder deletes nothing.
  return database_->ExecuteSQL(u"DELETE FROM Properties WHERE PropertyID = ? AND FolderID = ?",
                               {id_value(id), id_value(folder)});
}

bool PropertyTree::SetBlobProperty(ULONG folder, std::u16string_view name, IPersist* object) {
  if (!database_) return false;
  try {
    const std::u16string upper = settings_text::upper(name);
    if (!settings_text::storable_name(upper)) {
      unstorable_name();
      return false;
    }
    SqlValue bytes_value;  // NULL for a null object
    if (object) {
      std::vector<std::uint8_t> bytes;
      // The object is turned into bytes before the transaction opens, so a failing object costs no
      // write lock and leaves nothing half written.
      if (FAILED(storable::object_to_bytes(object, bytes))) return false;
      bytes_value = std::move(bytes);
    }
    InfoDatabaseTransaction tx(database_);
    if (FAILED(tx.status())) return false;
    ULONG id = kNoID;
    HRESULT hr = GetPropertyID(upper, folder, &id);
    // E_INVALIDARG means "not there yet" and leads to the insert; other failures must end here,
    // since an insert after a failed lookup could make a twin.
    if (FAILED(hr) && hr != E_INVALIDARG) return false;
    const std::u16string date = settings_text::local_time_stored();
    if (hr == E_INVALIDARG) {
      hr = database_->ExecuteSQL(
          u"INSERT INTO PROPERTIES (FOLDERID, PROPERTYNAME, PROPERTYDATATYPE, PROPERTYBLOBVALUE, PROPERTYGUID, "
          u"INSTALLDATE, MODIFIEDDATE) VALUES (@FolderID, @PropertyName, @PropertyDataType, @PropertyBlobValue, "
          u"@PropertyGUID, @InstallDate, @ModifiedDate)",
          {},
          {{u"@FolderID", id_value(folder)},
           {u"@PropertyName", upper},
           {u"@PropertyDataType", std::u16string(kBlobType)},
           {u"@PropertyBlobValue", std::move(bytes_value)},
           {u"@PropertyGUID", CreateGUIDText()},
           {u"@InstallDate", date},
           {u"@ModifiedDate", date}});
    } else {
      hr = database_->ExecuteSQL(
          u"UPDATE PROPERTIES SET PROPERTYBLOBVALUE = @PropertyBlobValue, MODIFIEDDATE = @ModifiedDate "
          u"WHERE PROPERTYID = @PropertyID AND FOLDERID = @FolderID",
          {},
          {{u"@PropertyBlobValue", std::move(bytes_value)},
           {u"@ModifiedDate", date},
           {u"@PropertyID", id_value(id)},
           {u"@FolderID", id_value(folder)}});
    }
    return hr == S_OK && tx.Commit() == S_OK;
  } catch (...) {
    return false;
  }
}

// Null stands for a missing property, a NULL value, bytes that give no object and any error; the
// caller cannot tell them apart.
ComPtr<IPersist> PropertyTree::GetBlobProperty(std::u16string_view name, ULONG folder) {
  if (!database_) return nullptr;
  try {
    ULONG id = kNoID;
    if (GetPropertyID(name, folder, &id) != S_OK) return nullptr;
    RecordSet rs;
    if (FAILED(database_->ExecuteSQL(u"SELECT PropertyBlobValue FROM Properties WHERE FolderID = ? AND PropertyID = ?",
                                     {id_value(folder), id_value(id)}, &rs)) ||
        rs.IsEOF())
      return nullptr;
    auto bytes = rs.Blob(0);
    if (!bytes) return nullptr;
    ComPtr<IPersist> object;
    if (FAILED(storable::object_from_bytes(bytes->data(), bytes->size(), object.put()))) return nullptr;
    return object;
  } catch (...) {
    return nullptr;
  }
}

// Packs the object's bytes into a one-dimensional array in `out`. VariantInit does not free
// earlier content, so the caller must pass a VARIANT that owns nothing, and clear the result
// afterwards. A null object is S_OK with VT_EMPTY.
HRESULT PropertyTree::PersistObjectToBytes(IPersist* object, VARIANT* out) {
  if (!out) return E_POINTER;
  VariantInit(out);
  if (!object) return S_OK;
  std::vector<std::uint8_t> bytes;
  HRESULT hr = storable::object_to_bytes(object, bytes);
  if (FAILED(hr)) return hr;
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!array) return E_OUTOFMEMORY;
  void* data = nullptr;
  if (FAILED(hr = SafeArrayAccessData(array, &data))) {
    SafeArrayDestroy(array);
    return hr;
  }
  // An empty vector may return a null data pointer, which memcpy must not be given even for length
  // 0.
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  SafeArrayUnaccessData(array);
  out->vt = VT_ARRAY | VT_UI1;
  out->parray = array;
  return S_OK;
}

// ------------------------------------------------------------------ GUIDs, dates, names

HRESULT PropertyTree::GetPropertyIDFromGUID(std::u16string_view guid, ULONG* id) {
  if (!id) return E_POINTER;
  *id = kNoID;
  if (!database_) return E_UNEXPECTED;
  RecordSet rs;
  // The GUID is compared as text without regard to letter case, so braces and hyphens must be
  // written as they are stored.
  HRESULT hr = database_->ExecuteSQL(u"SELECT PROPERTYID FROM PROPERTIES WHERE PROPERTYGUID = ? COLLATE NOCASE",
                                     {text_value(guid)}, &rs);
  if (FAILED(hr)) return hr;
  auto found = first_id(rs);
  if (!found) return E_INVALIDARG;
  *id = *found;
  return S_OK;
}

HRESULT PropertyTree::GetPropertyGUID(ULONG id, BSTR* guid) {
  if (!guid) return E_POINTER;
  *guid = nullptr;
  if (!database_) return E_UNEXPECTED;
  RecordSet rs;
  HRESULT hr = database_->ExecuteSQL(u"SELECT PROPERTYGUID FROM PROPERTIES WHERE PROPERTYID = ?", {id_value(id)}, &rs);
  if (FAILED(hr)) return hr;
  if (rs.IsEOF()) return E_INVALIDARG;
  return give_text(rs.Text(0), guid);
}

HRESULT PropertyTree::SetPropertyGUID(ULONG id, std::u16string_view guid) {
  if (!database_) return E_UNEXPECTED;
  return database_->ExecuteSQL(u"UPDATE PROPERTIES SET PROPERTYGUID = ? WHERE PROPERTYID = ?",
                               {text_value(guid), id_value(id)});
}

// A column name cannot be a bound parameter, so it is joined into the statement. `column` must be
// a fixed name from the code, as GetInstallDate and GetModifiedDate pass, and never text from a
// client.
HRESULT PropertyTree::GetDate(const char16_t* column, ULONG id, BSTR* date) {
  if (!date) return E_POINTER;
  *date = nullptr;
  if (!database_) return E_UNEXPECTED;
  const std::u16string sql = u"SELECT " + std::u16string(column) + u" FROM PROPERTIES WHERE PROPERTYID = ?";
  RecordSet rs;
  HRESULT hr = database_->ExecuteSQL(sql, {id_value(id)}, &rs);
  if (FAILED(hr)) return hr;
  if (rs.IsEOF()) return E_INVALIDARG;
  auto stored = rs.Text(0);
  if (!stored) return S_OK;
  return give_text(settings_text::output_date(*stored), date);
}

HRESULT PropertyTree::SetDate(const char16_t* column, ULONG id, std::u16string_view date) {
  if (!database_) return E_UNEXPECTED;
  // The text is parsed first and stored in the form that storage_date writes, whatever form the
  // client used. `column` follows the same rule as in GetDate.
  auto parsed = settings_text::parse_date(date);
  if (!parsed) return DISP_E_TYPEMISMATCH;  // the database refuses a text that is no date
  const std::u16string sql = u"UPDATE PROPERTIES SET " + std::u16string(column) + u" = ? WHERE PROPERTYID = ?";
  return database_->ExecuteSQL(sql, {settings_text::storage_date(*parsed), id_value(id)});
}

HRESULT PropertyTree::GetInstallDate(ULONG id, BSTR* date) { return GetDate(u"INSTALLDATE", id, date); }
HRESULT PropertyTree::GetModifiedDate(ULONG id, BSTR* date) { return GetDate(u"MODIFIEDDATE", id, date); }
HRESULT PropertyTree::SetInstallDate(ULONG id, std::u16string_view date) { return SetDate(u"INSTALLDATE", id, date); }
HRESULT PropertyTree::SetModifiedDate(ULONG id, std::u16string_view date) {
  return SetDate(u"MODIFIEDDATE", id, date);
}

HRESULT PropertyTree::GetPropertyFolderID(ULONG id, ULONG* folder) {
  if (!folder) return E_POINTER;
  *folder = kNoID;
  if (!database_) return E_UNEXPECTED;
  RecordSet rs;
  HRESULT hr = database_->ExecuteSQL(u"SELECT FOLDERID FROM PROPERTIES WHERE PROPERTYID = ?", {id_value(id)}, &rs);
  if (FAILED(hr)) return hr;
  auto found = first_id(rs);
  if (!found) return E_INVALIDARG;
  *folder = *found;
  return S_OK;
}

HRESULT PropertyTree::GetPropertyNameAndPath(ULONG id, BSTR* name, BSTR* path) {
  if (id == kNoID || (!name && !path)) return E_INVALIDARG;
  if (!database_) return E_UNEXPECTED;
  // Both results are collected here and handed over together at the end, so a failure in the path
  // does not leave the caller with a name alone.
  Bstr name_out, path_out;
  if (name) {
    RecordSet rs;
    HRESULT hr =
        database_->ExecuteSQL(u"SELECT PROPERTYNAME FROM PROPERTIES WHERE PROPERTYID = ?", {id_value(id)}, &rs);
    if (FAILED(hr)) return hr;
    if (rs.IsEOF()) return E_INVALIDARG;
    if (FAILED(hr = give_text(rs.Text(0), name_out.put()))) return hr;
  }
  if (path) {
    ULONG folder = kNoID;
    if (FAILED(GetPropertyFolderID(id, &folder))) return E_FAIL;
    std::vector<ULONG> chain;  // from the property's folder up, the root excluded
    std::set<ULONG> seen;
    // Climbs from the property's folder to the root. For a property in B under A the chain is B,
    // A, and the reverse walk below builds "\A\B". A property directly in the root has an empty
    // chain and an empty path.
    for (ULONG f = folder; f != kRootFolderID;) {
      // Two guards end the climb with E_FAIL: kNoID for a parent that cannot be read, and a
      // repeated ID for a ring of parents, which would otherwise loop forever.
      if (f == kNoID || !seen.insert(f).second) return E_FAIL;
      chain.push_back(f);
      f = GetParentFolderID(f);
    }
    std::u16string text;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      Bstr level;
      if (!GetFolderName(*it, level.put())) return E_FAIL;
      text += u'\\';
      text += level.view();
    }
    path_out = Bstr(text);
  }
  if (name) *name = name_out.detach();
  if (path) *path = path_out.detach();
  return S_OK;
}

// Unlike the other writes here this one throws: the ComError carries the HRESULT, and a failed
// insert is logged first.
void PropertyTree::AddImportedPropertiesEntry(ULONG folder, ULONG property, std::u16string_view file) {
  if (!database_) throw orvane::com::ComError(E_UNEXPECTED, "AddImportedPropertiesEntry Failed");
  HRESULT hr =
      database_->ExecuteSQL(u"INSERT INTO IMPORTEDPROPERTIES (FOLDERID, PROPERTYID, IMPORT_FILE) VALUES (?, ?, ?)",
                            {id_value(folder), id_value(property), text_value(file)});
  if (FAILED(hr)) {
    settings_detail::log(database_, u"AddImportedPropertiesEntry Failed");
    throw orvane::com::ComError(hr, "AddImportedPropertiesEntry Failed");
  }
}

// ------------------------------------------------------------------ notification

orvane::com::ConnectionPoint& PropertyTree::Listeners() {
  // Created at first use and kept for the life of the process: sinks stay
  // connected until they are unadvised, whichever object advised them.
  static orvane::com::ConnectionPoint* list =
      orvane::com::ConnectionPoint::create(nullptr, IPropertyManagerEvents::iid).detach();
  return *list;
}

// Calls each listener that offers IPropertyManagerEvents, from the last in the list to the first.
// The results of the calls are ignored, so a sink that returns a failure does not keep the others
// from hearing of the change.
void PropertyTree::FireAfterPropertyChanged(BSTR folder_path, BSTR name, const VARIANT& value) {
  std::vector<ComPtr<IUnknown>> sinks;
  try {
    // A local copy with its own references: a sink may unadvise itself or others during the call
    // without disturbing the loop, and one removed that way before its turn is still called this
    // time.
    sinks = Listeners().sinks();
  } catch (...) {
    return;
  }
  for (auto it = sinks.rbegin(); it != sinks.rend(); ++it) {
    ComPtr<IPropertyManagerEvents> sink;
    if (!*it || FAILED((*it)->QueryInterface(IPropertyManagerEvents::iid, sink.put_void())) || !sink) continue;
    sink->AfterPropertyChanged(folder_path, name, value);
  }
}

std::u16string PropertyTree::GetLocalTimeText() { return settings_text::local_time_text(); }

std::u16string PropertyTree::CreateGUIDText() {
  GUID g{};
  CoCreateGuid(&g);
  return orvane::com::guid_to_u16(g);
}

}  // namespace drav::core
