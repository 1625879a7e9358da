// The data-server manager stand-in: keeps a server name, and answers Connect
// from the process-wide connect handler (see datasources.h), recording every
// attempt. Registered with the runtime's built-in class table when the
// library is loaded, so CoCreateInstance finds it by CLSID.
#include "orvane/datasources/datasources.h"

#include <mutex>

#include "orvane/com/activation.h"
#include "orvane/com/factory.h"

namespace orvane::datasources {
namespace {

struct Script {
  std::mutex lock;
  ConnectHandler handler;
  std::vector<std::u16string> attempts;
};

Script& script() {
  static Script s;
  return s;
}

HRESULT answer_connect(std::u16string_view server) {
  ConnectHandler handler;
  {
    std::lock_guard guard(script().lock);
    script().attempts.emplace_back(server);
    handler = script().handler;
  }
  if (!handler) return ORV_E_NO_DATA_SERVER;
  return handler(server);
}

class DataServerManager final
    : public com::ComObject<DataServerManager, IDataServerManager, com::SupportErrorInfo<IDataServerManager>> {
 public:
  HRESULT get_ServerName(BSTR* serverName) override {
    if (!serverName) return E_POINTER;
    *serverName = SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
    return *serverName ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT put_ServerName(BSTR serverName) override {
    name_ = std::u16string(com::bstr_view(serverName));
    return S_OK;
  }

  HRESULT Connect() override {
    if (name_.empty())
      return com::report_error(ORV_E_NO_SERVER_NAME, u"No server name was set before connecting.", u"DataServerManager",
                               IDataServerManager::iid);
    HRESULT hr = answer_connect(name_);
    if (FAILED(hr)) {
      std::u16string text = u"Could not connect to the database server '" + name_ + u"'.";
      return com::report_error(hr, text, u"DataServerManager", IDataServerManager::iid);
    }
    return S_OK;
  }

 private:
  std::u16string name_;
};

[[maybe_unused]] const bool registered = [] {
  com::register_builtin_class(CLSID_DataServerManager, u"orvaneDataSourcesGDS.DataServerManager",
                              com::creator<DataServerManager>);
  return true;
}();

}  // namespace

HRESULT create_datasources_object(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid != CLSID_DataServerManager) return CLASS_E_CLASSNOTAVAILABLE;
  return com::creator<DataServerManager>(nullptr, riid, ppv);
}

HRESULT create_data_server_manager(IDataServerManager** out) {
  return create_datasources_object(CLSID_DataServerManager, IDataServerManager::iid, reinterpret_cast<void**>(out));
}

void set_connect_handler(ConnectHandler handler) {
  std::lock_guard guard(script().lock);
  script().handler = std::move(handler);
}

std::vector<std::u16string> connect_attempts() {
  std::lock_guard guard(script().lock);
  return script().attempts;
}

void clear_connect_attempts() {
  std::lock_guard guard(script().lock);
  script().attempts.clear();
}

}  // namespace orvane::datasources
