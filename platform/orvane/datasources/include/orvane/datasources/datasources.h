// C++ entry points of the platform's data-source library: direct creation
// of its class, and the script that stands in for the database servers.
//
// There is no SQL Server here. Every Connect of a data-server manager asks
// the connect handler what the server named answers; without a handler the
// answer is ORV_E_NO_DATA_SERVER. Each attempt is recorded, in order, with
// the server name it was made with.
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

// The server names of the Connect calls so far, oldest first.
std::vector<std::u16string> connect_attempts();
void clear_connect_attempts();

}  // namespace orvane::datasources
