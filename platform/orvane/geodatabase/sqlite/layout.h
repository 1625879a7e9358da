// The file layout of a local workspace: an OGC GeoPackage (version 1.2)
// plus the metadata tables of this library (described in layout.cpp, where
// they are created).
#pragma once

#include <sqlite3.h>

#include <string>

namespace orvane::geodatabase::detail {

// GeoPackage application id 'GPKG' (OGC 12-128r18, Requirement 2) and the
// user version of GeoPackage 1.2.0 (Requirement 2a).
inline constexpr unsigned kGpkgApplicationId = 0x47504B47;
inline constexpr int kGpkgUserVersion = 10200;

// Whether a database is a GeoPackage by its application id; older
// GeoPackages carry 'GP10' or 'GP11', which are accepted too. `why` says
// what was wrong. The id is read through SQLite, never from a descriptor of
// our own: closing one would drop every POSIX lock this process holds on
// the file, SQLite's included, and other processes would then take the file
// for their own while it is in use here.
//
// On the open database `db`: `rc` is SQLITE_OK when the file could be read
// (also when it is no database at all), else SQLite's code (SQLITE_BUSY).
bool looks_like_geopackage(sqlite3* db, std::string& why, int& rc);
// On the file at `file`, through a short-lived connection of its own.
bool looks_like_geopackage(const std::string& file, std::string& why);

// Whether a read of a connection opened read-only failed (with `rc`) only
// because the file is in WAL mode and SQLite cannot make its log index in
// a folder this user may not write. Where no log lies beside the file,
// every change is in the file, and it is read as it stands through
// immutable_uri (SQLite's immutable open).
bool log_index_cannot_be_made(int rc);
// The URI that opens `file` as immutable ("?", "#" and "%" escaped).
std::string immutable_uri(const std::string& file);

// Writes the GeoPackage tables, the required spatial reference systems and
// the library's metadata tables into an empty database.
void create_layout(sqlite3* db);

// The library's metadata tables in a GeoPackage: every one of them, none
// (a GeoPackage written by other software), or some, which `missing` then
// names (comma-separated); such a file cannot be read.
enum class MetadataState { complete, absent, partial };
MetadataState metadata_state(sqlite3* db, std::string& missing);

// Creates the library's metadata tables in a GeoPackage written by other
// software (at its first write). With `temporary`, empty stand-ins are made
// in the connection's temporary schema instead, so that reading needs no
// case of its own and the file stays as it is; the real tables replace
// them at the first write.
void ensure_metadata(sqlite3* db, bool temporary = false);
// Drops the stand-ins; false when one could not be dropped (a statement
// still reading it).
bool drop_temporary_metadata(sqlite3* db);

// The spatial reference system row for a coordinate system: its srs_id,
// added to gpkg_spatial_ref_sys when missing. An EPSG code becomes the
// srs_id; a coordinate system without one gets an id of 100000 and above;
// the unknown coordinate system is -1.
struct SrsInfo {
  long long srs_id = -1;
  std::string name;
  std::string organization = "NONE";
  long long organization_id = -1;
  std::string definition = "undefined";
};
long long ensure_srs(sqlite3* db, const SrsInfo& srs);

}  // namespace orvane::geodatabase::detail
