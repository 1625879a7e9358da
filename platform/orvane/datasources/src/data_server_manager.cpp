// The data-server manager: keeps a server name, connects to the local
// database server of that name (or answers from the connect handler, see
// datasources.h), and administers the instance it is connected to through
// IDataServerManagerAdmin. Registered with the runtime's built-in class
// table when the library is loaded, so CoCreateInstance finds it by CLSID.
#include "orvane/datasources/datasources.h"

#include <mutex>

#include "orvane/com/activation.h"
#include "orvane/com/list_enum.h"
#include "orvane/com/factory.h"
#include "orvane/localserver/localserver.h"
#include "orvane/os/system.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/com/class_server.h"
#include "orvane/datasources/idl/registration.h"

namespace orvane::datasources {
namespace {

using com::Bstr;
using com::ComPtr;

// Connects by server name and then passes administration calls to the local server instance of
// that name. A caller sets the name, calls Connect and then uses the admin methods, which go
// through run: it requires a connection, asks the call handler, and only then does the work on an
// Instance made for that call. The name and the connection belong to each manager object, whereas
// the two handlers and the record of attempts are shared by the whole process through script().
// Workspace names made here carry their own copy of instance, database and login, so they do not
// depend on the manager afterwards.
constexpr char16_t kSource[] = u"DataServerManager";

// The lock covers the three fields below it. Code that needs a handler copies it under the lock
// and calls the copy after releasing it.
struct Script {
  std::mutex lock;
  ConnectHandler handler;
  CallHandler calls;
  std::vector<std::u16string> attempts;
};

// Built on first use, so it is ready even when a caller runs during the start-up of another
// library, and C++ makes that first use safe between threads.
Script& script() {
  static Script s;
  return s;
}

// Compares without regard to case for a to z only, so "ws01" equals "WS01"; any other character
// has to match exactly.
bool same_letters(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto up = [](char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

// The instance a server name names: the text before a comma (the port).
std::u16string instance_of(std::u16string_view server) {
  // "WS01\sqlexpress,1433" gives "WS01\sqlexpress"; a name without a comma comes back whole.
  const std::size_t comma = server.find(u',');
  return std::u16string(comma == std::u16string_view::npos ? server : server.substr(0, comma));
}

// Decides whether a server can be reached. The attempt is recorded first, with its port, so
// refused connections appear in the record too.
HRESULT answer_connect(std::u16string_view server) {
  ConnectHandler handler;
  {
    std::lock_guard guard(script().lock);
    script().attempts.emplace_back(server);
    // The mutex is not recursive: a handler called under it would deadlock as soon as it read the
    // attempts or set another handler.
    handler = script().handler;
  }
  // A handler's answer is final, and the computer name is then not compared at all.
  if (handler) return handler(server);
  const std::u16string instance = instance_of(server);
  const std::size_t slash = instance.find(u'\\');
  // Both a backslash and an instance after it are needed. "WS01" and "WS01\" are refused, and so
  // is "WS01\,1433", because the port is cut off before this check.
  if (slash == std::u16string::npos || slash + 1 == instance.size()) return ORV_E_NO_DATA_SERVER;
  // A view into instance, which must outlive it; a view of a temporary string would dangle.
  const std::u16string_view host = std::u16string_view(instance).substr(0, slash);
  return same_letters(host, com::to_u16(os::computer_name())) ? S_OK : ORV_E_NO_DATA_SERVER;
}

// Asks the call handler about one administration call; with no handler set the answer is S_OK and
// the call goes ahead.
HRESULT scripted(std::u16string_view call) {
  CallHandler handler;
  {
    std::lock_guard guard(script().lock);
    handler = script().calls;
  }
  return handler ? handler(call) : S_OK;
}

std::vector<Bstr> to_bstrs(const std::vector<std::u16string>& texts) {
  std::vector<Bstr> out;
  out.reserve(texts.size());
  for (const auto& t : texts) out.emplace_back(t);
  return out;
}

// The name of an attached database; Open gives its workspace for the login
// of the connection that made the name.
class ServerWorkspaceName final
    : public com::ComObject<ServerWorkspaceName, IWorkspaceName, IName, com::SupportErrorInfo<IWorkspaceName>> {
 public:
  // The login is fixed at this point, so Open uses it even if the current login has changed since.
  // The property set is shared with whoever else holds it, not copied.
  ServerWorkspaceName(std::u16string instance, std::u16string database, std::u16string login,
                      ComPtr<IPropertySet> props)
      : instance_(std::move(instance)),
        database_(std::move(database)),
        login_(std::move(login)),
        props_(std::move(props)) {}

  HRESULT get_PathName(BSTR* p) override {
    if (!p) return E_POINTER;
    *p = Bstr(u"").detach();
    return S_OK;
  }
  HRESULT put_PathName(BSTR) override { return E_NOTIMPL; }
  // Succeeds with a null factory, so a caller has to test the pointer as well as the result.
  HRESULT get_WorkspaceFactory(IWorkspaceFactory** f) override {
    if (!f) return E_POINTER;
    *f = nullptr;
    return S_OK;
  }
  HRESULT get_ConnectionProperties(IPropertySet** p) override { return props_.copy_to(p); }
  // Replaces the whole set. Of its contents Open reads only VERSION; instance and database come
  // from the members, so other SERVER or DATABASE values do not redirect it.
  HRESULT put_ConnectionProperties(IPropertySet* p) override {
    props_ = p;
    return S_OK;
  }
  HRESULT get_Type(halvexWorkspaceType* t) override {
    if (!t) return E_POINTER;
    *t = halvexWorkspaceTypeRemoteDatabase;
    return S_OK;
  }
  // Joins instance and database with a slash, for example "WS01\sqlexpress/Roads".
  HRESULT get_NameString(BSTR* s) override {
    if (!s) return E_POINTER;
    *s = Bstr(instance_ + u"/" + database_).detach();
    return S_OK;
  }
  HRESULT put_NameString(BSTR) override { return E_NOTIMPL; }
  // Opens the workspace anew on each call, through a temporary Instance.
  HRESULT Open(IUnknown** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::u16string version;
    if (props_) {
      com::Variant v;
      // A missing VERSION, or one that is not a string, is no error: version stays empty and is
      // passed on that way.
      if (SUCCEEDED(props_->GetProperty(Bstr(u"VERSION"), v.put())) && v.vt() == VT_BSTR)
        version = std::u16string(com::bstr_view(v.get()->bstrVal));
    }
    ComPtr<IWorkspace> workspace;
    if (HRESULT hr = localserver::Instance(instance_).open_workspace(database_, login_, version, workspace.put());
        FAILED(hr))
      return hr;
    *out = workspace.detach();
    return S_OK;
  }

 private:
  std::u16string instance_, database_, login_;
  ComPtr<IPropertySet> props_;
};

// Connecting and administering are two interfaces of one object and share its state. Setting a new
// name leaves an existing connection where it is; only the next successful Connect moves it.
class DataServerManager final
    : public com::ComObject<DataServerManager, IDataServerManager, IDataServerManagerAdmin,
                            com::SupportErrorInfo<IDataServerManager, IDataServerManagerAdmin>> {
 public:
  HRESULT get_ServerName(BSTR* serverName) override {
    if (!serverName) return E_POINTER;
    *serverName = SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
    // SysAllocStringLen returns a real, empty string for length 0, so null can only mean that
    // memory ran out.
    return *serverName ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT put_ServerName(BSTR serverName) override {
    name_ = std::u16string(com::bstr_view(serverName));
    return S_OK;
  }

  HRESULT Connect() override {
    // Checked before answer_connect, so a call without a name leaves no trace in the attempts.
    if (name_.empty())
      return com::report_error(ORV_E_NO_SERVER_NAME, u"No server name was set before connecting.", kSource,
                               IDataServerManager::iid);
    HRESULT hr = answer_connect(name_);
    // Any success code from the handler counts as connected, and Connect then returns S_OK. On
    // failure connected_ is not touched, so an earlier connection remains.
    if (FAILED(hr)) {
      std::u16string text = u"Could not connect to the database server '" + name_ + u"'.";
      return com::report_error(hr, text, kSource, IDataServerManager::iid);
    }
    // Kept without the port, since a non-empty connected_ is both the sign of a connection and the
    // name used to reach the instance.
    connected_ = instance_of(name_);
    return S_OK;
  }

  // Succeeds without a connection too. The server name stays, so Connect can be called again
  // directly.
  HRESULT Disconnect() override {
    connected_.clear();
    return S_OK;
  }

  // IDataServerManagerAdmin
  HRESULT GetDatabaseNames(IEnumBSTR** names) override {
    // run has already set the out pointer to null, so the early returns inside the work leave the
    // caller nothing to release. The other methods that return a list or a string rely on this
    // too.
    return run(u"GetDatabaseNames", names, [&](localserver::Instance& server) -> HRESULT {
      std::vector<std::u16string> list;
      if (HRESULT hr = server.database_names(list); FAILED(hr)) return hr;
      *names = com::make_list_enum<IEnumBSTR>(to_bstrs(list)).detach();
      return *names ? S_OK : E_OUTOFMEMORY;
    });
  }
  HRESULT GetDatabaseFileInfo(BSTR database, BSTR* dataFile) override {
    return run(u"GetDatabaseFileInfo", dataFile, [&](localserver::Instance& server) -> HRESULT {
      std::u16string path;
      if (HRESULT hr = server.data_file(com::bstr_view(database), path); FAILED(hr)) return hr;
      *dataFile = Bstr(path).detach();
      return S_OK;
    });
  }
  HRESULT CreateWorkspaceName(BSTR database, BSTR versionProperty, VARIANT version, IWorkspaceName** name) override {
    return run(u"CreateWorkspaceName", name, [&](localserver::Instance& server) -> HRESULT {
      std::u16string file;
      // The path itself is not used further; the lookup is there so that its failure ends the call
      // before a name is made.
      if (HRESULT hr = server.data_file(com::bstr_view(database), file); FAILED(hr)) return hr;
      ComPtr<IPropertySet> props;
      if (HRESULT hr = CoCreateInstance(CLSID_PropertySet, nullptr, CLSCTX_ALL, IPropertySet::iid, props.put_void());
          FAILED(hr))
        return hr;
      props->SetProperty(Bstr(u"SERVER"), com::Variant(Bstr(connected_)));
      props->SetProperty(Bstr(u"DATABASE"), com::Variant(Bstr(com::bstr_view(database))));
      // The caller picks the property, and an empty or null name adds none. For Open to take
      // notice it has to be VERSION with a string value.
      if (versionProperty && SysStringLen(versionProperty)) props->SetProperty(versionProperty, version);
      // The name gets copies of the strings, so it can still be opened after Disconnect.
      ComPtr<ServerWorkspaceName> made = com::make_object<ServerWorkspaceName>(
          connected_, std::u16string(com::bstr_view(database)), localserver::current_login(), props);
      if (!made) return E_OUTOFMEMORY;
      *name = static_cast<IWorkspaceName*>(made.detach());
      return S_OK;
    });
  }
  // Passes the current login along with the file, because the login that attaches a database
  // becomes its owner.
  HRESULT AttachDatabase(BSTR database, BSTR dataFile) override {
    return run(u"AttachDatabase", [&](localserver::Instance& server) {
      return server.attach(com::bstr_view(database), com::bstr_view(dataFile), localserver::current_login());
    });
  }
  HRESULT DetachDatabase(BSTR database) override {
    return run(u"DetachDatabase",
               [&](localserver::Instance& server) { return server.detach(com::bstr_view(database)); });
  }
  HRESULT CompactDatabase(BSTR database) override {
    return run(u"CompactDatabase",
               [&](localserver::Instance& server) { return server.compact(com::bstr_view(database)); });
  }
  HRESULT BackupDatabase(BSTR database, BSTR backupFile) override {
    return run(u"BackupDatabase", [&](localserver::Instance& server) {
      return server.backup(com::bstr_view(database), com::bstr_view(backupFile));
    });
  }
  HRESULT RestoreDatabase(BSTR database, BSTR backupFile) override {
    return run(u"RestoreDatabase", [&](localserver::Instance& server) {
      return server.restore(com::bstr_view(database), com::bstr_view(backupFile));
    });
  }
  HRESULT GetLoginNames(IEnumBSTR** logins) override {
    return run(u"GetLoginNames", logins, [&](localserver::Instance& server) -> HRESULT {
      std::vector<std::u16string> list;
      if (HRESULT hr = server.logins(list); FAILED(hr)) return hr;
      *logins = com::make_list_enum<IEnumBSTR>(to_bstrs(list)).detach();
      return *logins ? S_OK : E_OUTOFMEMORY;
    });
  }
  HRESULT GetPermissionHolders(BSTR database, IEnumBSTR** logins) override {
    return run(u"GetPermissionHolders", logins, [&](localserver::Instance& server) -> HRESULT {
      std::vector<std::u16string> list;
      if (HRESULT hr = server.permission_holders(com::bstr_view(database), list); FAILED(hr)) return hr;
      *logins = com::make_list_enum<IEnumBSTR>(to_bstrs(list)).detach();
      return *logins ? S_OK : E_OUTOFMEMORY;
    });
  }
  HRESULT AddLogin(BSTR login) override {
    return run(u"AddLogin", [&](localserver::Instance& server) { return server.add_login(com::bstr_view(login)); });
  }
  // Level and names go on as given, and the instance's result is returned unchanged.
  HRESULT SetPermission(BSTR database, BSTR login, orvDatabasePermission permission) override {
    return run(u"SetPermission", [&](localserver::Instance& server) {
      return server.set_permission(com::bstr_view(database), com::bstr_view(login), permission);
    });
  }
  // Does not go through run, so it answers without a connection and the call handler is not asked.
  // The login is looked up now, not remembered from Connect.
  HRESULT get_ConnectedLogin(BSTR* login) override {
    if (!login) return E_POINTER;
    *login = Bstr(localserver::current_login()).detach();
    return S_OK;
  }
  // The result is no pointer, so neither overload of run that clears an out value fits; the null
  // check and the default of VARIANT_FALSE are done here. The call handler sees the name without
  // the get_ prefix.
  HRESULT get_IsServerAdministrator(VARIANT_BOOL* administrator) override {
    if (!administrator) return E_POINTER;
    *administrator = VARIANT_FALSE;
    return run(u"IsServerAdministrator", [&](localserver::Instance& server) -> HRESULT {
      bool yes = false;
      if (HRESULT hr = server.is_administrator(localserver::current_login(), yes); FAILED(hr)) return hr;
      *administrator = yes ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    });
  }
  HRESULT GetLoginsWithPermission(BSTR database, orvDatabasePermission permission, IEnumBSTR** logins) override {
    return run(u"GetLoginsWithPermission", logins, [&](localserver::Instance& server) -> HRESULT {
      std::vector<std::u16string> list;
      if (HRESULT hr = server.logins_with_permission(com::bstr_view(database), permission, list); FAILED(hr)) return hr;
      *logins = com::make_list_enum<IEnumBSTR>(to_bstrs(list)).detach();
      return *logins ? S_OK : E_OUTOFMEMORY;
    });
  }

 private:
  // The common path of the administration calls. The connection is checked first, so the call
  // handler is never asked about a call made while disconnected.
  template <typename Work>
  HRESULT run(std::u16string_view call, Work work) {
    if (connected_.empty())
      return com::report_error(ORV_E_NOT_CONNECTED, u"The data-server manager is not connected.", kSource,
                               IDataServerManagerAdmin::iid);
    // Compared with S_OK and not tested with FAILED: a handler that answers S_FALSE also stops the
    // call, and the caller receives S_FALSE.
    if (HRESULT hr = scripted(call); hr != S_OK) return hr;
    localserver::Instance server(connected_);
    return work(server);
  }
  // For methods that return an interface. The null check comes before the connection check, so a
  // null pointer gives E_POINTER even when disconnected.
  template <typename Out, typename Work>
  HRESULT run(std::u16string_view call, Out** out, Work work) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return run(call, work);
  }
  // A BSTR is itself a pointer, so BSTR* would fit the Out** form as well; this overload is chosen
  // because it is the more specialised one.
  HRESULT run(std::u16string_view call, BSTR* out, auto work) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return run(call, work);
  }

  // As the caller set it, port included; get_ServerName returns this text.
  std::u16string name_;
  std::u16string connected_;  // the instance, while connected
};

// The variable exists only so that its initialiser runs at load time and registers the class; its
// value is never read.
[[maybe_unused]] const bool registered = [] {
  com::register_builtin_class(CLSID_DataServerManager, PROGID_DataServerManager, com::creator<DataServerManager>);
  return true;
}();

}  // namespace

// Clears the result before looking at the class, so a caller that asks for an unknown CLSID gets
// null along with the error.
HRESULT create_datasources_object(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid != CLSID_DataServerManager) return CLASS_E_CLASSNOTAVAILABLE;
  return com::creator<DataServerManager>(nullptr, riid, ppv);
}

// The interface id matches the type of out, which is what makes the cast valid. A null out is
// caught by the function it calls.
HRESULT create_data_server_manager(IDataServerManager** out) {
  return create_datasources_object(CLSID_DataServerManager, IDataServerManager::iid, reinterpret_cast<void**>(out));
}

// A Connect that has already copied the old handler still finishes with it; the new one counts
// from the next Connect.
void set_connect_handler(ConnectHandler handler) {
  std::lock_guard guard(script().lock);
  script().handler = std::move(handler);
}

void set_call_handler(CallHandler handler) {
  std::lock_guard guard(script().lock);
  script().calls = std::move(handler);
}

// Returns a copy made under the lock, so later attempts do not change what the caller holds.
std::vector<std::u16string> connect_attempts() {
  std::lock_guard guard(script().lock);
  return script().attempts;
}

// Empties the record only; both handlers stay set.
void clear_connect_attempts() {
  std::lock_guard guard(script().lock);
  script().attempts.clear();
}

}  // namespace orvane::datasources

// The library's exports: its classes registered in the hive and served from there.
ORVANE_CLASS_SERVER(orvaneDataSourcesClasses)
