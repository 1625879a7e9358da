// C++ entry points of the platform's data-source library: direct creation
// of its class, and the script with which tests shape what servers answer.
//
// There is no SQL Server here. The data-server manager reaches the local
// database server of this platform (orvane/localserver): a server named
// "<this computer>\<instance>" (optionally followed by ",<port>") is the
// local instance of that name; any other computer has no server
// (ORV_E_NO_DATA_SERVER). A connect handler, when set, decides instead what
// a Connect answers, and a connection it lets through reaches the local
// instance of that name all the same. Each attempt is recorded, in order,
// with the server name it was made with. A call handler can make any
// administration call fail before it runs.
//
// Threading: any thread; the handler and the record are guarded by a lock,
// and the handler runs outside it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/datasources/interfaces.h"

namespace orvane::datasources {

// The class of this library (CLSID_DataServerManager), asked for riid;
// CLASS_E_CLASSNOTAVAILABLE for any other CLSID.
HRESULT create_datasources_object(REFCLSID clsid, REFIID riid, void** ppv);
HRESULT create_data_server_manager(IDataServerManager** out);

// What a Connect to `server_name` answers. An empty function restores the
// default (ORV_E_NO_DATA_SERVER).
using ConnectHandler = std::function<HRESULT(std::u16string_view server_name)>;
void set_connect_handler(ConnectHandler handler);

// What an administration call (by its method name, for example
// "AttachDatabase") answers before it runs: S_OK lets it run, anything else
// is its result. An empty function restores the default (every call runs).
using CallHandler = std::function<HRESULT(std::u16string_view call)>;
void set_call_handler(CallHandler handler);

// The server names of the Connect calls so far, oldest first.
std::vector<std::u16string> connect_attempts();
void clear_connect_attempts();

}  // namespace orvane::datasources
