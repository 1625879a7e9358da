// The interfaces of the platform's data-source library that the components
// call: the data-server manager, which connects to a database server by
// name ("WS01\sqlexpress", or "WS01\sqlexpress,1433" with a port).
//
// Declared like the other platform interfaces: abstract structs in slot
// order with `T::iid` and `T::base_type`, each preceded by
// `ORVANE_DECLARED_<Interface>` for the type library's header.
#pragma once

#include "orvane/com/com.h"
#include "orvane/geodatabase/interfaces.h"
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

// A connection to a database server. ServerName is empty until set;
// Connect tries the server named now and gives S_OK or the reason it failed.
#define ORVANE_DECLARED_IDataServerManager
struct IDataServerManager : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("737EF71F-3646-49F3-95B9-667259A5D498");
  virtual HRESULT get_ServerName(BSTR* serverName) = 0;
  virtual HRESULT put_ServerName(BSTR serverName) = 0;
  virtual HRESULT Connect() = 0;
  // Ends the connection; the server name stays. S_OK also when none is open.
  virtual HRESULT Disconnect() = 0;

 protected:
  ~IDataServerManager() = default;
};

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

// The administration of a connected server: its attached databases, their
// data files, the workspaces of their default version, and its logins and
// their permissions. Every call needs a connection.
#define ORVANE_DECLARED_IDataServerManagerAdmin
struct IDataServerManagerAdmin : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("DD374473-EDA4-4A24-80F5-0B8C708A453B");
  virtual HRESULT GetDatabaseNames(IEnumBSTR** names) = 0;
  // The data file of an attached database.
  virtual HRESULT GetDatabaseFileInfo(BSTR database, BSTR* dataFile) = 0;
  // A name whose Open gives the database's workspace; the connection
  // property `versionProperty` (for example "VERSION") holds `version`.
  virtual HRESULT CreateWorkspaceName(BSTR database, BSTR versionProperty, VARIANT version,
                                      IWorkspaceName** name) = 0;
  virtual HRESULT AttachDatabase(BSTR database, BSTR dataFile) = 0;
  virtual HRESULT DetachDatabase(BSTR database) = 0;
  virtual HRESULT CompactDatabase(BSTR database) = 0;
  virtual HRESULT BackupDatabase(BSTR database, BSTR backupFile) = 0;
  virtual HRESULT RestoreDatabase(BSTR database, BSTR backupFile) = 0;
  virtual HRESULT GetLoginNames(IEnumBSTR** logins) = 0;
  // The logins with any permission on a database.
  virtual HRESULT GetPermissionHolders(BSTR database, IEnumBSTR** logins) = 0;
  virtual HRESULT AddLogin(BSTR login) = 0;
  virtual HRESULT SetPermission(BSTR database, BSTR login, orvDatabasePermission permission) = 0;
  // The login this connection works as ("DOMAIN\user").
  virtual HRESULT get_ConnectedLogin(BSTR* login) = 0;

 protected:
  ~IDataServerManagerAdmin() = default;
};
inline constexpr IID IID_IDataServerManagerAdmin = IDataServerManagerAdmin::iid;

inline constexpr CLSID CLSID_DataServerManager = make_guid("2DB75DEA-BDED-482D-80D9-331E92449627");
inline constexpr IID IID_IDataServerManager = IDataServerManager::iid;

// A program that sees these declarations also loads the library that serves
// the class (the same anchor as in orvane/system/interfaces.h), so that
// CoCreateInstance finds it.
namespace orvane::datasources {
HRESULT create_datasources_object(REFCLSID clsid, REFIID riid, void** ppv);
}
[[gnu::used]] inline HRESULT (*const orvane_datasources_library_anchor)(REFCLSID, REFIID, void**) =
    &orvane::datasources::create_datasources_object;
