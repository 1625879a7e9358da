// The information database's schema: the release and schema versions
// checked, upgrades, the tables made, and the unique keys given to files
// of earlier releases.
#include "info_database_impl.h"

namespace drav::core {

// True when the stored release is not newer than the installed one. A
// VERSION table that cannot be read because it is missing or malformed
// asks for a rebuild (false); one that cannot be read because the file is
// damaged, locked or unreadable stops the build, so the file stays.
bool StaticDRAVInfoDatabase::Impl::check_release_version() {
  std::u16string installed = infodb::InstalledReleaseVersion();
  RecordSet rs;
  if (FAILED(exec(u"SELECT RELEASE_VERSION FROM VERSION", &rs))) {
    log_here(u"ExecuteSQL failed", __LINE__);
    if ((last_code & 0xFF) == SQLITE_ERROR) return false;
    throw BuildFailure{u"ExecuteSQL failed", u"The information database cannot be read: " + last_error};
  }
  if (rs.IsEOF()) return true;
  std::optional<std::u16string> stored = rs.Text(0);
  if (!stored) return true;  // a missing release sorts before every release
  return infodb::CompareReleaseVersions(*stored, installed) <= 0;
}

// False when the VERSION table lacks its SCHEMA_VERSION column: such a
// table is malformed like one without RELEASE_VERSION, and is rebuilt.
bool StaticDRAVInfoDatabase::Impl::has_schema_column() {
  if (SUCCEEDED(exec(u"SELECT SCHEMA_VERSION FROM VERSION WHERE 0"))) return true;
  if ((last_code & 0xFF) != SQLITE_ERROR) return true;  // locked, unreadable: the schema check decides
  log_here(u"ExecuteSQL failed", __LINE__);
  return false;
}

// Equal, or not with the stored version (0 when it could not be read).
bool StaticDRAVInfoDatabase::Impl::check_schema_version(int& stored) {
  stored = 0;
  int expected = infodb::InstalledSchemaVersion();
  RecordSet rs;
  if (FAILED(exec(u"SELECT SCHEMA_VERSION FROM VERSION", &rs))) {
    log_here(u"ExecuteSQL failed", __LINE__);
    close_quietly();
    return false;
  }
  if (rs.IsEOF()) return true;  // no row: nothing to compare, nothing to upgrade
  std::optional<std::int64_t> v = rs.Integer(0);
  if (!v) return false;
  stored = static_cast<int>(*v);
  return *v == expected;
}

void StaticDRAVInfoDatabase::Impl::upgrade_database(int version) {
  if (version == 3) {
    if (table_exists(u"VERSION") && FAILED(exec(u"DROP TABLE VERSION"))) {
      log_here(u"Couldnot DROP Version Table", __LINE__);
      throw BuildFailure{u"Couldnot DROP Version Table", {}};
    }
    if (!create_version_table()) {
      log_here(u"Create Version Table failed", __LINE__);
      throw BuildFailure{u"Create Version Table failed", {}};
    }
    if (!create_imported_properties_table()) {
      log_here(u"Create ImportedProperties Tablke failed", __LINE__);
      throw BuildFailure{u"Create ImportedProperties Tablke failed", {}};
    }
  } else if (version != 4 && version != 5) {
    log_here(u"Upgrage from this version is not supported by this release version of DRAV", __LINE__);
  }
}

bool StaticDRAVInfoDatabase::Impl::create_new_table(std::u16string_view name, std::u16string_view ddl) {
  if (table_exists(name)) return false;
  return SUCCEEDED(exec(ddl));
}

bool StaticDRAVInfoDatabase::Impl::create_property_folders_table() {
  if (!create_new_table(u"PROPERTYFOLDERS", kCreatePropertyFolders)) return false;
  return SUCCEEDED(exec(u"INSERT INTO PROPERTYFOLDERS (FOLDERNAME, PARENTFOLDERID) VALUES ('_ROOT_', NULL)"));
}

bool StaticDRAVInfoDatabase::Impl::create_imported_properties_table() {
  if (table_exists(u"IMPORTEDPROPERTIES")) return true;
  return SUCCEEDED(exec(kCreateImportedProperties));
}

bool StaticDRAVInfoDatabase::Impl::create_version_table() {
  if (table_exists(u"VERSION")) return true;
  if (FAILED(exec(kCreateVersion))) return false;
  exec(u"INSERT INTO VERSION (SCHEMA_VERSION, RELEASE_VERSION) VALUES (?, ?)",
       {std::int64_t{infodb::kSchemaVersion}, infodb::InstalledReleaseVersion()});
  return true;
}

// Pairs (twin, kept) of the statement, as IDs.
std::vector<std::pair<std::int64_t, std::int64_t>> StaticDRAVInfoDatabase::Impl::twin_pairs(std::u16string_view sql) {
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
  RecordSet rs;
  if (FAILED(exec(sql, &rs))) throw BuildFailure{u"Could not look for twin settings rows", last_error};
  for (; !rs.IsEOF(); rs.MoveNext()) {
    auto twin = rs.Integer(0), kept = rs.Integer(1);
    if (twin && kept) pairs.emplace_back(*twin, *kept);
  }
  return pairs;
}

void StaticDRAVInfoDatabase::Impl::must(HRESULT hr) {
  if (FAILED(hr)) throw BuildFailure{u"Could not merge twin settings rows", last_error};
}

// Merges the twins that databases without the unique keys may hold: of
// folders with one name under one parent the oldest stays and takes the
// others' subfolders and properties (which may make twins one level down,
// hence the loop); of properties with one name in one folder the oldest
// stays, the one every lookup found and every update changed.
void StaticDRAVInfoDatabase::Impl::merge_twins() {
  for (;;) {
    auto folders = twin_pairs(
        u"SELECT FOLDERID, (SELECT MIN(k.FOLDERID) FROM PROPERTYFOLDERS k WHERE k.PARENTFOLDERID IS "
        u"d.PARENTFOLDERID AND k.FOLDERNAME = d.FOLDERNAME) AS KEPT FROM PROPERTYFOLDERS d WHERE KEPT < FOLDERID");
    if (folders.empty()) break;
    for (const auto& [twin, kept] : folders) {
      must(exec(u"UPDATE PROPERTYFOLDERS SET PARENTFOLDERID = ? WHERE PARENTFOLDERID = ?", {kept, twin}));
      must(exec(u"UPDATE PROPERTIES SET FOLDERID = ? WHERE FOLDERID = ?", {kept, twin}));
      must(exec(u"UPDATE IMPORTEDPROPERTIES SET FOLDERID = ? WHERE FOLDERID = ?", {kept, twin}));
      must(exec(u"DELETE FROM PROPERTYFOLDERS WHERE FOLDERID = ?", {twin}));
    }
  }
  for (const auto& [twin, kept] :
       twin_pairs(u"SELECT PROPERTYID, (SELECT MIN(k.PROPERTYID) FROM PROPERTIES k WHERE k.FOLDERID IS d.FOLDERID AND "
                  u"k.PROPERTYNAME = d.PROPERTYNAME) AS KEPT FROM PROPERTIES d WHERE KEPT < PROPERTYID")) {
    must(exec(u"UPDATE IMPORTEDPROPERTIES SET PROPERTYID = ? WHERE PROPERTYID = ?", {kept, twin}));
    must(exec(u"DELETE FROM PROPERTIES WHERE PROPERTYID = ?", {twin}));
  }
}

// Gives a database of an earlier release its unique keys, twins merged
// first, in one transaction. A database that cannot be written (read-only)
// stays usable for reading: the failure is logged.
void StaticDRAVInfoDatabase::Impl::ensure_unique_keys() {
  RecordSet rs;
  if (SUCCEEDED(exec(u"SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                     u"('PROPERTYFOLDERS_NAME', 'PROPERTIES_NAME')",
                     &rs)) &&
      rs.Integer(0).value_or(0) == 2)
    return;
  if (FAILED(begin())) {
    log_here(u"Could not add the unique keys of the settings tables: " + last_error, __LINE__);
    return;
  }
  try {
    merge_twins();
    must(exec(kCreateFolderKey));
    must(exec(kCreatePropertyKey));
    if (FAILED(end(true))) log_here(u"Could not add the unique keys of the settings tables: " + last_error, __LINE__);
  } catch (const BuildFailure& f) {
    end(false);
    log_here(f.text + u": " + f.detail, __LINE__);
  }
}

}  // namespace drav::core
