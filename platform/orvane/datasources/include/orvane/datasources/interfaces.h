// The interfaces of the platform's data-source library that the components
// call: the data-server manager, which connects to a database server by
// name ("WS01\sqlexpress", or "WS01\sqlexpress,1433" with a port).
//
// Declared like the other platform interfaces: abstract structs in slot
// order with `T::iid` and `T::base_type`, each preceded by
// `ORVANE_DECLARED_<Interface>` for the type library's header.
#pragma once

#include "orvane/com/com.h"
#include "orvane/geodatabase/interfaces/forward.h"
#include "orvane/zip/interfaces.h"

// Failures of the data-server manager.
// The server did not answer at the address it was given (for SQL Server
// Express: the instance does not listen on its default address, and a port
// has to be named).
inline constexpr HRESULT ORV_E_DATA_SERVER_NOT_REACHED = DRAV_HR(0x80042502);
// No database server of that name exists on this platform.
inline constexpr HRESULT ORV_E_NO_DATA_SERVER = DRAV_HR(0x80045101);
// Connect without a server name.
inline constexpr HRESULT ORV_E_NO_SERVER_NAME = DRAV_HR(0x80045102);

// The interfaces of this header, generated from platform/orvane/datasources/idl/interfaces.idl.
#include "orvane/datasources/idl/interfaces.h"
#include "orvane/datasources/idl/coclasses.h"

// Failures of the local database server.
// The data file is not a database the server can attach (not a GeoPackage).
inline constexpr HRESULT ORV_E_NOT_A_SERVER_DATABASE = DRAV_HR(0x80045103);
// No database of that name is attached.
inline constexpr HRESULT ORV_E_NO_SUCH_DATABASE = DRAV_HR(0x80045104);
// A database of that name is attached already.
inline constexpr HRESULT ORV_E_DATABASE_EXISTS = DRAV_HR(0x80045105);
// The connected login holds no permission for the database.
inline constexpr HRESULT ORV_E_LOGIN_DENIED = DRAV_HR(0x80045106);
// An administration call without a connection.
inline constexpr HRESULT ORV_E_NOT_CONNECTED = DRAV_HR(0x80045107);

// Permission levels of a login on a database.
enum orvDatabasePermission : int {
  orvPermissionNone = 0,
  orvPermissionRead = 1,   // read only
  orvPermissionWrite = 2,  // read and write
  orvPermissionOwner = 3,  // the login that attached it ("dbo")
};

// Creates one of the library's classes by CLSID, for a C++ caller that links it.
namespace orvane::datasources {
HRESULT create_datasources_object(REFCLSID clsid, REFIID riid, void** ppv);
}
