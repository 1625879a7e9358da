// Connection files of the remote workspaces: a libpq service file (one
// section, "[drav]", keys host, port, dbname, user and passfile) that names
// the server and database and never holds a password. A password given when
// the file is written goes into a libpq password file beside it, which only
// its owner may read; both files are written with mode 0600.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::geodatabase::detail::pg {

struct ConnectionProperties {
  std::string server;    // host name, or the folder of the server's socket
  std::string instance;  // port (empty: the default)
  std::string database;
  std::string user;
};

// Writes the connection file at `path` (replacing one that is there) and,
// when a password is given, the password file "<path>.pgpass" it names.
void write_connection_file(const std::string& path, const ConnectionProperties& props,
                           const std::optional<std::string>& password);

// The properties of a connection file, and the libpq keywords that open it.
ConnectionProperties read_connection_file(const std::string& path);
std::vector<std::pair<std::string, std::string>> connection_keywords(const std::string& path);

// Whether any line of the file sets a password (the key "password" in any
// letter case and section), which a connection file must never hold.
bool holds_password(const std::string& path);

}  // namespace orvane::geodatabase::detail::pg
