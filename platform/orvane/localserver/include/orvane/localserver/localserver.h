// The local database server that stands in for the host's SQL Server
// Express instance. An instance ("HOST\sqlexpress") is a catalog: a SQLite
// file under the per-user application data folder, named after the
// instance, of attached databases (name -> data file), logins, and each
// login's permission on each database. A data file is a GeoPackage.
//
//   attach   checks that the file is a GeoPackage, registers it under the
//            name; the attaching login owns it ("dbo")
//   logins   the server's accounts, added by name; the logins recorded as
//            administrators administer the instance. The first login to
//            ask an instance that has none becomes its administrator and
//            gets a login (the user who sets the instance up)
//   detach   checkpoints the file's journal into it, unregisters it
//   compact  VACUUM
//   backup   SQLite's online backup into another file
//   restore  copies a backup's pages (a GeoPackage whose every page reads
//            back whole) into the data file; a damaged backup restores nothing
//
// Detach, restore and the target of a backup rewrite a file as a whole:
// they hold it alone under SQLite's exclusive lock, and are refused
// (0x80040A05) while another connection, of this process or another, has
// the file open. They leave no log (-wal, -shm) beside the file.
//
// Every process that opens the same instance sees the same catalog; its
// changes are transactions of their own, so two processes never see half
// of one.
//
// Threading: any thread; each call opens the catalog for its own use.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/datasources/interfaces.h"

namespace orvane::localserver {

// The catalog file of an instance (the folder is made on first use).
std::string catalog_path(std::u16string_view instance);

// Whether the file at `path` is a GeoPackage (a SQLite 3 file with the
// GeoPackage application id); `why` tells what it is not.
bool is_geopackage(const std::string& path, std::string& why);

class Instance {
 public:
  explicit Instance(std::u16string instance) : name_(std::move(instance)) {}

  const std::u16string& name() const { return name_; }

  HRESULT database_names(std::vector<std::u16string>& names) const;
  HRESULT data_file(std::u16string_view database, std::u16string& path) const;
  HRESULT attach(std::u16string_view database, std::u16string_view file, std::u16string_view login);
  HRESULT detach(std::u16string_view database);
  HRESULT compact(std::u16string_view database);
  HRESULT backup(std::u16string_view database, std::u16string_view target);
  HRESULT restore(std::u16string_view database, std::u16string_view source);
  HRESULT logins(std::vector<std::u16string>& names) const;
  HRESULT permission_holders(std::u16string_view database, std::vector<std::u16string>& names) const;
  // The logins holding exactly `level` on a database.
  HRESULT logins_with_permission(std::u16string_view database, orvDatabasePermission level,
                                 std::vector<std::u16string>& names) const;
  // Whether a login administers the instance (see above: an instance
  // without administrators takes the login that asks as its first).
  HRESULT is_administrator(std::u16string_view login, bool& administrator);
  HRESULT set_administrator(std::u16string_view login, bool administrator);
  HRESULT add_login(std::u16string_view login);
  HRESULT set_permission(std::u16string_view database, std::u16string_view login, orvDatabasePermission level);
  // The permission of a login on a database (none when it has none).
  HRESULT permission(std::u16string_view database, std::u16string_view login, orvDatabasePermission& level) const;

  // The workspace of an attached database for a login: refused without a
  // permission; of the remote kind, owner "dbo", one version "dbo.Default".
  HRESULT open_workspace(std::u16string_view database, std::u16string_view login, std::u16string_view version,
                         IWorkspace** workspace) const;

 private:
  std::u16string name_;
};

// The login of this process: the computer's name, a backslash, the user.
std::u16string current_login();

}  // namespace orvane::localserver
