// The database manager (PNDatabaseManager): moves product databases in and
// out of the local database server ("<computer>\sqlexpress") through the
// platform's data-server manager. Given a data file it creates a database
// on it, attaches (mounts) it or detaches (unmounts) it after compacting
// it; given a backup file it backs the database of the same name up or
// restores it. With a catalog entry, mounting and creating give the users
// who hold catalog permissions on the entry (or its nearest parent) logins
// and database permissions (read for readers, read and write for editors
// and creators); unmounting takes those permissions away, and afterwards
// the connected login's local account gets full access to the data file
// again (a POSIX ACL entry).
//
// The database name is the file name between the last separator (/ or \)
// and the last dot. The identity is the login the server connection works
// as, never an environment variable; every operation is refused
// (0x80040205) unless that login administers the server, and giving
// permissions needs a login of its own on the server (E_FAIL without).
// Each step's failure is reported, and a mount or unmount that fails
// leaves the database attached or detached as a whole: a mount whose
// permissions cannot be given detaches again, an unmount checks the
// file-access grant before it detaches.
//
// With a cancel tracker that has a progressor, create, mount and unmount
// show their steps there: the range 0 to N, a position per step and the
// string table's texts ("<database>: Connecting to SQL Server...", one
// per login and permission given with the user's first and last name).
#pragma once

#include <string>

#include <Ondrel/extraction.h>

namespace drav::extraction {

// The database name of a data or backup file path; E_INVALIDARG "The file
// path string is invalid" without a separator or a name before a dot.
HRESULT database_name_of(std::u16string_view path, std::u16string& name);

// Full access to a file for the local account of a login ("DOMAIN\user" or
// "user"); E_FAIL when the account does not exist or the ACL cannot be
// written.
HRESULT grant_file_access(std::u16string_view login, const std::string& path);

HRESULT CreatePNDatabaseManager(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace drav::extraction
