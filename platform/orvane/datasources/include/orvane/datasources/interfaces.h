// The interfaces of the platform's data-source library that the components
// call: the data-server manager, which connects to a database server by
// name ("WS01\sqlexpress", or "WS01\sqlexpress,1433" with a port).
//
// Declared like the other platform interfaces: abstract structs in slot
// order with `T::iid` and `T::base_type`, each preceded by
// `ORVANE_DECLARED_<Interface>` for the type library's header.
#pragma once

#include "orvane/com/com.h"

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

 protected:
  ~IDataServerManager() = default;
};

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
