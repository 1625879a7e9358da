// The once-per-process import of the settings files of the install folder.
//
// Bin/PropertyManagerInstall.txt (a profile file) orders the run:
//   [INSTALL_ORDER] Count, Item1..ItemN   file-name prefixes; the files whose
//                                         names begin with an item are
//                                         imported in its turn, each group in
//                                         code-unit order
//   [NullImportList] Count, Item1..ItemN  files that only create properties
//                                         that do not exist yet
// Every Bin/*.xml is a settings file; its upper-cased name (without folder) is
// its identity and what IMPORTEDPROPERTIES.IMPORT_FILE records. A file is
// applied while no row names it; a recorded file that is no longer found is
// un-imported (the properties only it recorded are deleted).
//
// A settings file:
//   <Tree>
//     <Folder Name="_ROOT_">                       (the root; its name is not used)
//       <Folder Name="DRAV FRAMEWORK">             (one level below its parent)
//         <Property Name="SHOW EXCEPTIONS" DataType="System.String" Value="FALSE"
//                   Guid="{...}" InstallDate="1/1/2026 0:0:0" ModifiedDate="1/1/2026 0:0:0"/>
// Attributes are read by position (namespace declarations do not count);
// elements by local name. Only the first child element of "Tree" is read.
// A "Blob" value is the Base64 text of the object's persisted bytes.
//
// The file is parsed as a whole before anything is written, and applied in
// one transaction that also records it: a file is imported completely or
// not at all. A failure (or a process killed half-way) leaves nothing of
// the file and no record of it, so it is tried again at the next start; its
// reason is written to the fallback log, which is how a person learns why a
// settings file never takes effect. The run goes on with the next file. No
// failure reaches a client.
#include <algorithm>
#include <string>

#include <pugixml.hpp>

#include <orvane/os/locale.h>
#include <orvane/os/paths.h>
#include <orvane/os/profile.h>

#include "drav/core/PropertyTree.h"
#include "drav/core/StaticDRAVInfoDatabase.h"
#include "settings_internal.h"
#include "settings_text.h"
#include "storable.h"

namespace drav::core {

using orvane::com::ComPtr;
using orvane::com::to_u16;
using orvane::com::to_utf8;

namespace {

constexpr std::size_t kMaxItemLength = 39;   // profile items are read into 40 characters
constexpr std::size_t kMaxFileNameLength = 259;
constexpr const char* kInstallFile = "PropertyManagerInstall.txt";

// A failure that ends the current settings file; `logged` when its entry
// is already in the log.
struct ImportFailure {
  std::u16string message;
};

std::string bin_folder(const std::string& install_dir) { return orvane::os::combine(install_dir, "Bin"); }

// The items of a list section, in item order: the values of the keys
// Item1..Item<Count> that are present, upper-cased, cut to 39 characters,
// empty ones left out. Count is read as the profile functions read numbers
// (not a positive number: no items). Only the keys present are visited, so
// a huge Count costs nothing.
std::vector<std::u16string> read_list(const std::string& profile, const char* section) {
  std::vector<std::u16string> items;
  const std::u16string file16 = to_u16(profile);
  const std::u16string section16 = to_u16(section);
  const UINT count = GetPrivateProfileIntW(section16.c_str(), u"Count", 0, file16.c_str());
  if (count == 0) return items;
  std::vector<std::pair<UINT, std::u16string>> numbered;
  for (const std::string& key : orvane::os::profile_keys(profile, section)) {
    if (key.size() < 5 || key.size() > 14) continue;
    std::string head = key.substr(0, 4);
    for (char& c : head) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (head != "ITEM" || key[4] == '0') continue;
    std::uint64_t n = 0;
    bool digits = true;
    for (std::size_t i = 4; i < key.size(); ++i) {
      if (key[i] < '0' || key[i] > '9') digits = false;
      else n = n * 10 + static_cast<std::uint64_t>(key[i] - '0');
    }
    if (!digits || n == 0 || n > count) continue;
    if (std::any_of(numbered.begin(), numbered.end(), [&](const auto& e) { return e.first == n; })) continue;
    std::u16string value = to_u16(orvane::os::read_profile_string(profile, section, key).value_or(""));
    if (value.size() > kMaxItemLength) value.resize(kMaxItemLength);
    value = settings_text::upper(value);
    if (!value.empty()) numbered.emplace_back(static_cast<UINT>(n), std::move(value));
  }
  std::sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& entry : numbered) items.push_back(std::move(entry.second));
  return items;
}

std::string_view local_name(const pugi::xml_node& node) {
  std::string_view name = node.name();
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The element's attribute values in file order; namespace declarations are
// not attributes of the element.
std::vector<std::u16string> attribute_values(const pugi::xml_node& node) {
  std::vector<std::u16string> values;
  for (const pugi::xml_attribute& a : node.attributes()) {
    std::string_view name = a.name();
    if (name == "xmlns" || name.starts_with("xmlns:")) continue;
    values.push_back(to_u16(a.value()));
  }
  return values;
}

pugi::xml_node first_element(const pugi::xml_node& node) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) return c;
  return {};
}

pugi::xml_node next_element(const pugi::xml_node& node) {
  for (pugi::xml_node c = node.next_sibling(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) return c;
  return {};
}

std::u16string import_folder_path(const std::vector<std::u16string>& folders) {
  std::u16string path(u"_ROOT_");
  for (std::size_t i = 1; i < folders.size(); ++i) {
    path += u'\\';
    path += folders[i];
  }
  return path;
}

void erase_all(std::vector<std::u16string>& list, const std::u16string& name) {
  list.erase(std::remove(list.begin(), list.end(), name), list.end());
}

}  // namespace

// ------------------------------------------------------------------ the run

HRESULT PropertyTree::ImportInstallSettings() {
  HRESULT hr = S_OK;
  try {
    hr = PlanInstallImport();
  } catch (...) {
    hr = E_FAIL;
  }
  if (FAILED(hr)) {
    ClearImportLists();
    return hr;
  }
  null_importing_ = false;
  for (const std::u16string& file : import_list_) {
    try {
      ImportSettingsFile(file);
    } catch (...) {
    }
  }
  null_importing_ = true;
  for (const std::u16string& file : null_import_list_) {
    try {
      ImportSettingsFile(file);
    } catch (...) {
    }
  }
  null_importing_ = false;
  for (const std::u16string& file : unimport_list_) {
    try {
      UnimportSettings(file);
    } catch (...) {
    }
  }
  ClearImportLists();
  return S_OK;
}

HRESULT PropertyTree::PlanInstallImport() {
  ClearImportLists();
  // Without an install folder (or its Bin folder) there is nothing to
  // import, and nothing may be un-imported: a missing registry value or an
  // unreachable install must not delete settings. A Bin folder without
  // settings files is different: its files were removed.
  if (!StaticDRAVInfoDatabase::GetInstallDir(install_dir_) || install_dir_.empty()) return S_OK;
  const std::string bin = bin_folder(install_dir_);
  if (!orvane::os::directory_exists(bin)) return S_OK;

  std::vector<std::u16string> working;
  for (const std::string& disk_name : orvane::os::find_files(bin, "*.xml")) {
    const std::u16string name = settings_text::upper(to_u16(disk_name));
    // Two files whose names differ only in letter case are one settings
    // file; the first found is read.
    if (std::find(found_files_.begin(), found_files_.end(), name) != found_files_.end()) continue;
    found_files_.push_back(name);
    found_disk_names_.push_back(disk_name);
    working.push_back(name);
  }

  const std::string profile = orvane::os::combine(bin, kInstallFile);
  for (const std::u16string& item : read_list(profile, "NullImportList")) {
    auto it = std::find(working.begin(), working.end(), item);
    if (it == working.end()) continue;
    null_import_list_.push_back(*it);
    working.erase(it);
  }
  for (const std::u16string& prefix : read_list(profile, "INSTALL_ORDER")) {
    std::vector<std::u16string> group;
    for (auto it = working.begin(); it != working.end();) {
      if (it->starts_with(prefix)) {
        group.push_back(*it);
        it = working.erase(it);
      } else {
        ++it;
      }
    }
    std::sort(group.begin(), group.end());
    ordered_files_.insert(ordered_files_.end(), group.begin(), group.end());
  }
  ordered_files_.insert(ordered_files_.end(), working.begin(), working.end());
  return ComputeImportLists();
}

HRESULT PropertyTree::ComputeImportLists() {
  import_list_ = ordered_files_;
  RecordSet rs;
  HRESULT hr = database_->ExecuteSQL(u"SELECT DISTINCT IMPORT_FILE FROM IMPORTEDPROPERTIES", &rs);
  if (FAILED(hr)) {
    settings_detail::log(database_, u"SQL Query failed");
    return E_FAIL;
  }
  for (; !rs.IsEOF(); rs.MoveNext()) {
    auto recorded = rs.Text(0);
    if (!recorded) continue;
    unimport_list_.push_back(*recorded);
    erase_all(import_list_, *recorded);
    erase_all(null_import_list_, *recorded);
  }
  for (const std::u16string& found : found_files_) erase_all(unimport_list_, found);
  return S_OK;
}

void PropertyTree::ClearImportLists() {
  ordered_files_.clear();
  import_list_.clear();
  unimport_list_.clear();
  found_files_.clear();
  found_disk_names_.clear();
  null_import_list_.clear();
  current_file_.clear();
}

// ------------------------------------------------------------------ one file

void PropertyTree::ImportSettingsFile(const std::u16string& file) {
  current_file_ = file.substr(0, kMaxFileNameLength);
  const auto found = std::find(found_files_.begin(), found_files_.end(), file);
  const std::string disk_name = found == found_files_.end()
                                    ? to_utf8(file)
                                    : found_disk_names_[static_cast<std::size_t>(found - found_files_.begin())];
  const std::string path = orvane::os::combine(bin_folder(install_dir_), disk_name);

  try {
    InfoDatabaseTransaction tx(database_);
    if (FAILED(tx.status())) throw ImportFailure{u"Could not start the import: " + database_->LastError()};
    pugi::xml_document doc;
    // No DTD processing and no external entities: pugixml reads the file
    // itself and nothing else.
    if (!doc.load_file(path.c_str(), pugi::parse_default, pugi::encoding_auto))
      throw ImportFailure{u"Error creating XML Input Stream"};
    pugi::xml_node root = doc.document_element();
    if (!root || local_name(root) != "Tree") throw ImportFailure{u"Wrong XML file"};
    pugi::xml_node first = first_element(root);
    if (!first) throw ImportFailure{u"Empty XML File"};

    // Folders nest; walk them with an explicit stack so that a deeply nested
    // file cannot exhaust the call stack.
    std::vector<std::u16string> folders;
    std::vector<pugi::xml_node> pending;  // per open folder: its next child element
    auto visit = [&](const pugi::xml_node& node) {
      const std::string_view name = local_name(node);
      if (name == "Property") {
        ImportProperty(attribute_values(node), folders);
      } else if (name == "Folder") {
        std::vector<std::u16string> attributes = attribute_values(node);
        if (attributes.empty()) throw ImportFailure{u"GetAttribute Value Failed"};
        folders.push_back(std::move(attributes[0]));
        pending.push_back(first_element(node));
      } else {
        throw ImportFailure{u"Unexpected XML Node"};
      }
    };
    visit(first);
    while (!pending.empty()) {
      pugi::xml_node next = pending.back();
      if (!next) {
        pending.pop_back();
        folders.pop_back();
        continue;
      }
      pending.back() = next_element(next);
      visit(next);
    }
    if (FAILED(tx.Commit())) throw ImportFailure{u"Could not commit the import: " + database_->LastError()};
  } catch (const ImportFailure& failure) {
    settings_detail::log(database_, failure.message);
  } catch (const orvane::com::ComError&) {
    // Already in the log (AddImportedPropertiesEntry).
  }
}

void PropertyTree::ImportProperty(const std::vector<std::u16string>& attributes,
                                  const std::vector<std::u16string>& folders) {
  if (attributes.size() < 3) throw ImportFailure{u"GetAttribute Value Failed"};
  const std::u16string& name = attributes[0];
  const std::u16string& type = attributes[1];
  const std::u16string& value = attributes[2];

  const std::u16string path = import_folder_path(folders);
  ULONG folder = kNoID;
  if (FAILED(FindFolder(path, 0, &folder)) && FAILED(AddFolder(path, &folder)))
    throw ImportFailure{u"AddFolder failed"};

  ULONG id = kNoID;
  const bool exists = GetPropertyID(name, folder, &id) == S_OK;
  const bool write = !(null_importing_ && exists);

  if (settings_text::upper(type) == u"BLOB") {
    auto bytes = settings_text::base64_decode(orvane::os::to_ansi(value));
    if (!bytes) throw ImportFailure{u"Base64Decode failed"};
    // Bytes that do not load back into an object are refused rather than
    // stored as an empty blob over whatever the property held.
    ComPtr<IPersist> object;
    if (FAILED(storable::object_from_bytes(bytes->data(), bytes->size(), object.put())) || !object)
      throw ImportFailure{u"ReadObject failed"};
    if (write) SetBlobProperty(folder, name, object.get());
  } else if (write) {
    orvane::com::Bstr text(value);
    if (FAILED(SetProperty(name, folder, text, type))) throw ImportFailure{u"SetProperty Failed"};
  }

  if (GetPropertyID(name, folder, &id) != S_OK) throw ImportFailure{u"Couldnot retrieve propertyID"};

  if (!null_importing_) {
    if (attributes.size() < 6) {
      settings_detail::log(database_, u"GetAttribute Value Failed");
      settings_detail::log(database_, u"Not able to retrieve GUID/Install Date from XML");
    } else {
      SetPropertyGUID(id, attributes[3]);
      SetInstallDate(id, attributes[4]);
      SetModifiedDate(id, attributes[5]);
    }
  }
  AddImportedPropertiesEntry(folder, id, current_file_);
}

// ------------------------------------------------------------------ un-import

void PropertyTree::UnimportSettings(const std::u16string& file) {
  HRESULT hr = database_->ExecuteSQL(
      u"DELETE FROM PROPERTIES WHERE PROPERTYID IN "
      u"(SELECT PROPERTYID FROM IMPORTEDPROPERTIES WHERE IMPORT_FILE = ? COLLATE NOCASE) "
      u"AND PROPERTYID IN (SELECT PROPERTYID FROM IMPORTEDPROPERTIES GROUP BY PROPERTYID HAVING COUNT(*) = 1)",
      {SqlValue(file)});
  if (FAILED(hr)) {
    settings_detail::log(database_, u"UnimportSettings Failed");
    settings_detail::log(database_, u"Properties could not be deleted form the properties Table");
  }
  hr = database_->ExecuteSQL(u"DELETE FROM IMPORTEDPROPERTIES WHERE IMPORT_FILE = ? COLLATE NOCASE", {SqlValue(file)});
  if (FAILED(hr)) {
    settings_detail::log(database_, u"UnimportSettings Failed");
    throw orvane::com::ComError(hr, "UnimportSettings Failed");
  }
}

}  // namespace drav::core
