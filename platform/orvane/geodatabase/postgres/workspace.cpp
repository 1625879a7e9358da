// The remote workspace factory, the workspace and the names of remote
// workspaces and their datasets: sessions on connection files, datasets in
// their owners' schemas, editing as a transaction with savepoints, the SQL
// syntax of qualified names, the server's clock and privileges as GRANTs.
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <mutex>

#include "dates.h"
#include "connection_key.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/system/factory.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "workspace_objects.h"

namespace orvane::geodatabase::detail {

// The caller's reference comes from QueryInterface, not from the creation: f drops its own on
// return, so an interface the factory lacks leaves no object behind. The out pointer is cleared
// first, so a failure hands out null.
HRESULT create_remote_workspace_factory_object(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  auto f = com::make_object<pg::RemoteFactoryObj>();
  return f->QueryInterface(riid, ppv);
}

}  // namespace orvane::geodatabase::detail

namespace orvane::geodatabase {

// The cast to void** is sound because the interface ID asked for is that of the pointer's own
// type. A null pointer gets E_POINTER from the function called.
HRESULT create_remote_workspace_factory(IWorkspaceFactory** factory) {
  return detail::create_remote_workspace_factory_object(IWorkspaceFactory::iid, reinterpret_cast<void**>(factory));
}

// Opens a session that is neither looked up in g_sessions nor recorded there. Its transaction and
// edit state are therefore its own, even when the same thread has the same connection file open
// already.
HRESULT open_separate_remote_connection(std::u16string_view connection_file, IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = nullptr;
  // The null check and the clearing stand before the guarded call, so a failed connection leaves
  // the caller with a null pointer. detach passes the only reference to the caller.
  return detail::guarded(IWorkspaceFactory::iid, [&] {
    auto ws = com::make_object<detail::pg::RemoteWorkspaceObj>(
        detail::pg::open_session(std::u16string(connection_file), true));
    *workspace = static_cast<IWorkspace*>(ws.detach());
    return S_OK;
  });
}

}  // namespace orvane::geodatabase

namespace orvane::geodatabase::detail::pg {
namespace {

// Sessions by connection file and thread (thread_connection_key).
std::mutex g_sessions_mutex;
// The map holds weak pointers, so it keeps no connection open: a session ends with the last object
// that holds it. The expired entry stays until the next open under the same key replaces it.
std::map<std::string, std::weak_ptr<Session>> g_sessions;

// Builds a session around a connection that is open already. The user is asked of the server, so
// it is known even when no USER was configured. The catalog is upgraded before anyone gets the
// session; if that throws, nothing has been shared or recorded yet.
SessionPtr start_session(std::unique_ptr<Connection> db, ConnectionProperties props, std::u16string path) {
  auto s = std::make_shared<Session>();
  s->db = std::move(db);
  s->props = std::move(props);
  s->path = std::move(path);
  s->user = s->db->current_user();
  upgrade_catalog(*s->db);
  return s;
}

// Reads one property as text. Missing, empty and null values all come back as an empty string, so
// callers cannot tell them apart. Other types are converted: an INSTANCE given as the integer 5432
// becomes "5432".
std::string property(IPropertySet* props, const char16_t* name) {
  com::Variant v;
  com::Bstr key(name);
  if (FAILED(props->GetProperty(key.get(), v.put())) || v.vt() == VT_EMPTY || v.vt() == VT_NULL) return {};
  if (v.vt() != VT_BSTR && FAILED(v.change_type(VT_BSTR)))
    fail(E_INVALIDARG, "The connection property " + com::to_utf8(name) + " is no text");
  return com::to_utf8(com::bstr_view(v->bstrVal));
}

// DATABASE is the one property that must be there; the others may be empty and are then left out
// by keywords_of. The password is not part of the result: callers that need it read it from the
// property set themselves.
ConnectionProperties properties_of(IPropertySet* props) {
  if (!props) fail(E_POINTER, "Input connection properties are NULL");
  ConnectionProperties p{property(props, u"SERVER"), property(props, u"INSTANCE"), property(props, u"DATABASE"),
                         property(props, u"USER")};
  if (p.database.empty()) fail(E_INVALIDARG, "The connection property DATABASE is empty");
  return p;
}

// Turns the properties into connection keywords; INSTANCE serves as the port. An empty property
// gives no keyword at all instead of an empty value, which leaves the choice to the connection's
// defaults. dbname needs no test because properties_of refuses an empty one.
std::vector<std::pair<std::string, std::string>> keywords_of(const ConnectionProperties& p) {
  std::vector<std::pair<std::string, std::string>> k;
  if (!p.server.empty()) k.emplace_back("host", p.server);
  if (!p.instance.empty()) k.emplace_back("port", p.instance);
  k.emplace_back("dbname", p.database);
  if (!p.user.empty()) k.emplace_back("user", p.user);
  return k;
}

// Adds a slash only where the folder does not end in a separator of either kind: "/data" and
// "a.conn" give "/data/a.conn", and so does "/data/". An empty folder gives the name alone, a
// relative path.
std::u16string join(std::u16string_view folder, std::u16string_view name) {
  std::u16string out(folder);
  if (!out.empty() && out.back() != u'/' && out.back() != u'\\') out += u'/';
  out += name;
  return out;
}

bool file_exists(const std::u16string& path) {
  struct stat st;
  return ::stat(com::to_utf8(path).c_str(), &st) == 0;
}

// Owner and table of a name as callers write it: "table", "owner.table" or
// "database.owner.table".
std::pair<std::string, std::string> owner_and_table(std::u16string_view name) {
  // Parts are counted from the end, so the table is the last and the owner the one before it:
  // "gis.ann.roads" gives ann and roads, "roads" gives an empty owner. A database part is dropped
  // without being compared with the connected database.
  auto parts = split_dots(name);
  std::string table = com::to_utf8(parts.back());
  std::string owner = parts.size() >= 2 ? com::to_utf8(parts[parts.size() - 2]) : std::string();
  return {owner, table};
}

// Sets the same four keys that properties_of reads, empty ones included, so the result can be used
// to open a connection again. No password is handed out: ConnectionProperties is filled here
// without one, and a caller has to add it.
ComPtr<IPropertySet> properties_set(const ConnectionProperties& p) {
  ComPtr<IPropertySet> props;
  check_call(system::create_property_set(props.put()));
  auto set = [&](const char16_t* key, const std::string& value) {
    com::Bstr k(key);
    com::Variant v{com::Bstr(value)};
    check_call(props->SetProperty(k.get(), *v.get()));
  };
  set(u"SERVER", p.server);
  set(u"INSTANCE", p.instance);
  set(u"DATABASE", p.database);
  set(u"USER", p.user);
  return props;
}

// "YYYY-MM-DDTHH:MM:SS.ffffff" in UTC as a time of the system clock.
std::chrono::system_clock::time_point time_of_utc(const std::string& text) {
  std::tm tm{};
  int micros = 0;
  // Six converted numbers are enough, so a time without a fraction passes with zero microseconds.
  // The fraction is read as a whole number and must have all six digits: ".000250" is 250
  // microseconds.
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                  &tm.tm_sec, &micros) < 6)
    fail(ORV_E_DATABASE, "The server's clock gave \"" + text + "\"");
  // tm counts years from 1900 and months from 0, so 2024-03 is stored as 124 and 2. timegm reads
  // the fields as UTC; mktime would shift them by this machine's time zone.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return std::chrono::system_clock::from_time_t(::timegm(&tm)) + std::chrono::microseconds(micros);
}

// A time of the system clock as an OLE date in local time.
DATE local_date_of(std::chrono::system_clock::time_point at) {
  // Rounding down, not toward zero, keeps the remainder from being negative: a time a quarter
  // second before the epoch splits into second -1 and 750000 microseconds.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(at);
  const std::time_t t = std::chrono::system_clock::to_time_t(seconds);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(at - seconds).count();
  std::tm local{};
  ::localtime_r(&t, &local);
  CivilTime c{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
  DATE d = 0;
  if (!civil_to_ole(c, d)) fail(ORV_E_DATABASE, "The server's clock is out of range");
  // An OLE date counts days, so the microseconds become a fraction of 86400 seconds. Half a second
  // adds about 0.0000058. CivilTime was given whole seconds only, hence the separate addition.
  return d + static_cast<double>(micros) / 1e6 / 86400.0;
}

// One row per privilege bit. privilege_list walks the rows in this order, so the order here is the
// order of the words in the GRANT and REVOKE statements.
constexpr struct {
  LONG bit;
  const char* word;
} kPrivileges[] = {{halvexSelectPrivilege, "SELECT"},
                   {halvexUpdatePrivilege, "UPDATE"},
                   {halvexInsertPrivilege, "INSERT"},
                   {halvexDeletePrivilege, "DELETE"}};

// The server refuses a grant to a role it lacks with a generic "does not
// exist"; callers that grant on their own (schema imports) must tell that
// case from the others.
void require_grantee(Connection& c, const std::string& who, const DatasetEntry& d) {
  // The name is bound as a parameter and compared exactly, so the case of the letters counts.
  // Asking first also matters inside an edit session: a statement that PostgreSQL refuses would
  // put the running transaction in a failed state.
  if (c.exec("SELECT 1 FROM pg_roles WHERE rolname = $1", {who}).rows() == 0)
    fail(ORV_E_GRANTEE_NOT_FOUND, "The database has no user or role \"" + who + "\": privileges on \"" + d.owner + "." +
                                      d.name + "\" cannot be granted to it until it is created");
}

// Whether the schema's own privileges give the role USAGE (as a grant to it
// or as the schema's owner).
bool schema_grants_usage(Connection& c, const std::string& role, const std::string& schema) {
  // Counts only the schema's owner and entries made out to this very role; USAGE that comes
  // through PUBLIC or a group role gives false. A schema with default privileges has a null ACL,
  // which expands to no entries. Role and schema must both exist, or there is no row to read;
  // Grant makes sure of the role beforehand.
  return c.exec(
              "SELECT n.nspowner = r.oid OR EXISTS (SELECT 1 FROM aclexplode(n.nspacl) a "
              "WHERE a.grantee = r.oid AND a.privilege_type = 'USAGE') "
              "FROM pg_namespace n, pg_roles r WHERE n.nspname = $1 AND r.rolname = $2",
              {schema, role})
             .text(0, 0) == "t";
}

// USAGE on a schema, granted once per schema and role. A grant rewrites the
// schema's one catalog row, and the server refuses a second writer of that
// row while the first one's transaction runs ("tuple concurrently
// updated"): grants on one schema wait for each other on a lock of their
// own, held to the end of the transaction, and one that finds the grant
// made meanwhile makes none.
void grant_schema_usage(Connection& c, const std::string& role, const std::string& schema) {
  // The first look takes no lock, which keeps the usual case, USAGE granted long ago, from waiting
  // on anyone.
  if (schema_grants_usage(c, role, schema)) return;
  // The lock belongs to the transaction and has no unlock call, so this must run inside one; Grant
  // calls it within atomic. The schema name is hashed to a 64-bit key. Should two names share a
  // key, their grants merely wait for each other.
  c.exec("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", {"drav schema usage grants on " + schema});
  if (schema_grants_usage(c, role, schema)) return;
  c.exec("GRANT USAGE ON SCHEMA " + c.quote_name(schema) + " TO " + c.quote_name(role));
}

// Accepts masks from 1 to 15, the four bits in any combination; zero is refused because a GRANT
// needs at least one word. The bits for select and insert together give "SELECT, INSERT".
std::string privilege_list(LONG privileges) {
  if (privileges <= 0 || privileges > 15)
    fail(E_INVALIDARG,
         "Privileges " + std::to_string(privileges) + " are no mask of select, update, insert and delete");
  std::string out;
  for (auto& p : kPrivileges)
    if (privileges & p.bit) out += (out.empty() ? "" : ", ") + std::string(p.word);
  return out;
}

}  // namespace

// Sessions are shared by default: a second open of the same file on the same thread gets the same
// Session, and with it the same transaction and edit state. With separate set, the map is not
// touched at all.
SessionPtr open_session(const std::u16string& connection_file, bool separate) {
  std::string path = com::to_utf8(connection_file);
  if (!file_exists(connection_file)) fail(ORV_E_WORKSPACE_NOT_FOUND, "There is no connection file \"" + path + "\"");
  auto open = [&] {
    return start_session(Connection::open(connection_keywords(path)), read_connection_file(path), connection_file);
  };
  if (separate) return open();
  std::string key = thread_connection_key(connection_file);
  // Keys differ from thread to thread, but the map itself is common to all threads, so both the
  // lookup and the insertion happen under the mutex.
  std::lock_guard<std::mutex> lock(g_sessions_mutex);
  // A session whose server went away stays with the objects that hold it;
  // an open after that gets a new one.
  if (auto it = g_sessions.find(key); it != g_sessions.end())
    if (auto s = it->second.lock(); s && !s->db->lost()) return s;
  auto s = open();
  g_sessions[key] = s;
  return s;
}

// A session opened from properties has no file to be keyed by, so each call makes a new connection
// and the path stays empty. A password that is not text counts as not given and is passed as a
// null pointer, which keeps it distinct from an empty password.
SessionPtr open_session(IPropertySet* properties) {
  ConnectionProperties p = properties_of(properties);
  com::Variant password;
  com::Bstr key(u"PASSWORD");
  std::optional<std::string> secret;
  if (SUCCEEDED(properties->GetProperty(key.get(), password.put())) && password.vt() == VT_BSTR)
    secret = com::to_utf8(com::bstr_view(password->bstrVal));
  return start_session(Connection::open(keywords_of(p), secret ? &*secret : nullptr), p, u"");
}

// ---------------------------------------------------------------- RemoteFactoryObj

HRESULT RemoteFactoryObj::GetWorkspaceName(BSTR parentDirectory, BSTR fileName, IWorkspaceName** workspaceName) {
  // Only builds the name; whether the file exists is not looked at here. A wrong path shows when
  // the name is opened, where open_session reports the missing file.
  return guarded(IWorkspaceFactory::iid, [&] {
    out_null(workspaceName);
    auto n = com::make_object<RemoteWorkspaceNameObj>(join(com::bstr_view(parentDirectory), com::bstr_view(fileName)));
    return hand_out(n.get(), workspaceName);
  });
}

HRESULT RemoteFactoryObj::Create(BSTR parentDirectory, BSTR name, IPropertySet* connectionProperties, OLE_HANDLE,
                                 IWorkspaceName** workspaceName) {
  return guarded(IWorkspaceFactory::iid, [&] {
    out_null(workspaceName);
    std::u16string file(com::bstr_view(name));
    if (file.empty()) fail(ORV_E_INVALID_NAME, "The connection file name is empty");
    // A name without a dot gets the extension: "city" becomes "city.conn", while "city.old" stays
    // as it is. The existence test below has to see the final name, so this comes first.
    if (file.find(u'.') == std::u16string::npos) file += u".conn";
    std::u16string path = join(com::bstr_view(parentDirectory), file);
    if (file_exists(path)) fail(ORV_E_WORKSPACE_EXISTS, "\"" + com::to_utf8(path) + "\" exists already");
    ConnectionProperties p = properties_of(connectionProperties);
    com::Variant password;
    com::Bstr key(u"PASSWORD");
    std::optional<std::string> secret;
    if (SUCCEEDED(connectionProperties->GetProperty(key.get(), password.put())) && password.vt() == VT_BSTR)
      secret = com::to_utf8(com::bstr_view(password->bstrVal));
    write_connection_file(com::to_utf8(path), p, secret);
    auto n = com::make_object<RemoteWorkspaceNameObj>(path);
    return hand_out(n.get(), workspaceName);
  });
}

// Reading the file as a connection file is the whole test. A ComError from that means "no" and is
// answered with VARIANT_FALSE and S_OK, so callers can probe arbitrary files without handling
// errors.
HRESULT RemoteFactoryObj::IsWorkspace(BSTR fileName, VARIANT_BOOL* isWorkspace) {
  return guarded(IWorkspaceFactory::iid, [&] {
    out_check(isWorkspace);
    *isWorkspace = VARIANT_FALSE;
    try {
      read_connection_file(com::to_utf8(com::bstr_view(fileName)));
      *isWorkspace = VARIANT_TRUE;
    } catch (const com::ComError&) {
    }
    return S_OK;
  });
}

HRESULT RemoteFactoryObj::Open(IPropertySet* connectionProperties, OLE_HANDLE, IWorkspace** workspace) {
  return guarded(IWorkspaceFactory::iid, [&] {
    out_null(workspace);
    auto ws = com::make_object<RemoteWorkspaceObj>(open_session(connectionProperties));
    return hand_out(ws.get(), workspace);
  });
}

// Each call makes a new workspace object, but those opened from one file on one thread share a
// Session. An edit session started through one of them is therefore seen, and can be stopped,
// through the others.
HRESULT RemoteFactoryObj::OpenFromFile(BSTR fileName, OLE_HANDLE, IWorkspace** workspace) {
  return guarded(IWorkspaceFactory::iid, [&] {
    out_null(workspace);
    auto ws = com::make_object<RemoteWorkspaceObj>(open_session(std::u16string(com::bstr_view(fileName)), false));
    return hand_out(ws.get(), workspace);
  });
}

HRESULT RemoteFactoryObj::get_WorkspaceType(halvexWorkspaceType* type) {
  return guarded(IWorkspaceFactory::iid, [&] {
    out_check(type);
    *type = halvexWorkspaceTypeRemoteDatabase;
    return S_OK;
  });
}

// ---------------------------------------------------------------- RemoteWorkspaceNameObj

HRESULT RemoteWorkspaceNameObj::get_WorkspaceFactory(IWorkspaceFactory** factory) {
  return guarded(IWorkspaceName::iid, [&] {
    out_null(factory);
    return create_remote_workspace_factory(factory);
  });
}

// Reads the connection file anew at each call, so the answer follows the file's present content
// and needs no server. The workspace's own method of this name answers from the properties its
// session was opened with.
HRESULT RemoteWorkspaceNameObj::get_ConnectionProperties(IPropertySet** connectionProperties) {
  return guarded(IWorkspaceName::iid, [&] {
    out_null(connectionProperties);
    *connectionProperties = properties_set(read_connection_file(com::to_utf8(path_))).detach();
    return S_OK;
  });
}

HRESULT RemoteWorkspaceNameObj::put_ConnectionProperties(IPropertySet*) {
  // The lambda's only statement throws, so there is nothing to deduce a result from; the explicit
  // HRESULT gives guarded the return type it passes on.
  return guarded(IWorkspaceName::iid, [&]() -> HRESULT {
    fail(ORV_E_NOT_SUPPORTED, "A remote workspace name is its connection file; write one with the factory's Create");
  });
}

HRESULT RemoteWorkspaceNameObj::get_Type(halvexWorkspaceType* type) {
  return guarded(IWorkspaceName::iid, [&] {
    out_check(type);
    *type = halvexWorkspaceTypeRemoteDatabase;
    return S_OK;
  });
}

HRESULT RemoteWorkspaceNameObj::Open(IUnknown** unknown) {
  return guarded(IName::iid, [&] {
    out_null(unknown);
    auto ws = com::make_object<RemoteWorkspaceObj>(open_session(path_, false));
    return hand_out(ws.get(), unknown);
  });
}

// ---------------------------------------------------------------- RemoteDatasetNameObj

HRESULT RemoteDatasetNameObj::get_WorkspaceName(IWorkspaceName** workspaceName) {
  return guarded(IDatasetName::iid, [&] {
    out_null(workspaceName);
    auto n = com::make_object<RemoteWorkspaceNameObj>(ws_->session().path);
    return hand_out(n.get(), workspaceName);
  });
}

HRESULT RemoteDatasetNameObj::put_NameString(BSTR) {
  return guarded(IName::iid, [&]() -> HRESULT { fail(ORV_E_NOT_SUPPORTED, "A dataset name cannot be changed"); });
}

HRESULT RemoteDatasetNameObj::Open(IUnknown** unknown) {
  return guarded(IName::iid, [&] {
    out_null(unknown);
    // The dataset is looked up again by name, so a name whose table was deleted in the meantime
    // fails here with ORV_E_DATASET_NOT_FOUND. The interface asked for follows the kind recorded
    // in the name.
    auto t = ws_->open_table(dataset_name(), false);
    return t->QueryInterface(d_.feature_class ? IFeatureClass::iid : ITable::iid, reinterpret_cast<void**>(unknown));
  });
}

HRESULT RemoteDatasetNameObj::get_SQLPrivileges(LONG* privileges) {
  return guarded(ISQLPrivilege::iid, [&] {
    out_check(privileges);
    *privileges = static_cast<LONG>(table_privileges(*ws_->session().db, d_));
    return S_OK;
  });
}

// The grantee and the mask are checked before anything is written. USAGE on the schema and the
// table's privileges are granted in one atomic step, so a refused table grant does not leave the
// schema opened to the role.
HRESULT RemoteDatasetNameObj::Grant(BSTR grantee, LONG privileges, VARIANT_BOOL withGrant) {
  return guarded(ISQLPrivilege::iid, [&] {
    Session& s = ws_->session();
    Connection& c = *s.db;
    std::string who = com::to_utf8(com::bstr_view(grantee));
    if (who.empty()) fail(E_INVALIDARG, "The grantee is empty");
    std::string role = c.quote_name(who);
    std::string list = privilege_list(privileges);
    require_grantee(c, who, d_);
    s.atomic([&] {
      // A grantee must reach the schema and read the catalog to use the table.
      grant_schema_usage(c, who, d_.owner);
      c.exec("GRANT " + list + " ON " + c.qualified_name(d_.owner, d_.name) + " TO " + role +
             (withGrant != VARIANT_FALSE ? " WITH GRANT OPTION" : ""));
    });
    return S_OK;
  });
}

// Takes back privileges on the table only. USAGE on the schema stays, since the role may need it
// for other tables of the same owner. Unlike Grant, it does not check the role first: an unknown
// one is refused by the server.
HRESULT RemoteDatasetNameObj::Revoke(BSTR grantee, LONG privileges) {
  return guarded(ISQLPrivilege::iid, [&] {
    Session& s = ws_->session();
    Connection& c = *s.db;
    std::string who = com::to_utf8(com::bstr_view(grantee));
    if (who.empty()) fail(E_INVALIDARG, "The grantee is empty");
    s.write([&] {
      c.exec("REVOKE " + privilege_list(privileges) + " ON " + c.qualified_name(d_.owner, d_.name) + " FROM " +
             c.quote_name(who));
    });
    return S_OK;
  });
}

// ---------------------------------------------------------------- IWorkspace

HRESULT RemoteWorkspaceObj::get_ConnectionProperties(IPropertySet** connectionProperties) {
  return guarded(IWorkspace::iid, [&] {
    out_null(connectionProperties);
    *connectionProperties = properties_set(s_->props).detach();
    return S_OK;
  });
}

HRESULT RemoteWorkspaceObj::get_WorkspaceFactory(IWorkspaceFactory** factory) {
  return guarded(IWorkspace::iid, [&] {
    out_null(factory);
    return create_remote_workspace_factory(factory);
  });
}

// Opens every dataset of the type, which loads each schema and takes each table object's shared
// lock; one that cannot be opened fails the whole call. get_DatasetNames lists the same datasets
// without opening them.
HRESULT RemoteWorkspaceObj::get_Datasets(halvexDatasetType datasetType, IEnumDataset** datasets) {
  return guarded(IWorkspace::iid, [&] {
    out_null(datasets);
    std::vector<ComPtr<IDataset>> items;
    auto add = [&](bool features) {
      // Names are passed on with their owner, so two schemas that each have a table "roads" give
      // two distinct datasets.
      for (auto& d : list_datasets(*s_->db, features)) {
        auto t = open_table(com::to_u16(d.owner + "." + d.name), false);
        items.emplace_back(static_cast<IDataset*>(t.get()));
      }
    };
    list_dataset_types(datasetType, add);
    return list_out(std::move(items), datasets);
  });
}

HRESULT RemoteWorkspaceObj::get_DatasetNames(halvexDatasetType datasetType, IEnumDatasetName** names) {
  return guarded(IWorkspace::iid, [&] {
    out_null(names);
    std::vector<ComPtr<IDatasetName>> items;
    auto add = [&](bool features) {
      for (auto& d : list_datasets(*s_->db, features)) items.push_back(name_of(d));
    };
    list_dataset_types(datasetType, add);
    return list_out(std::move(items), names);
  });
}

HRESULT RemoteWorkspaceObj::get_PathName(BSTR* pathName) {
  return guarded(IWorkspace::iid, [&] {
    out_null(pathName);
    return out_bstr(s_->path, pathName);
  });
}

HRESULT RemoteWorkspaceObj::get_Type(halvexWorkspaceType* type) {
  return guarded(IWorkspace::iid, [&] {
    out_check(type);
    *type = halvexWorkspaceTypeRemoteDatabase;
    return S_OK;
  });
}

// A dataset of another kind under this name gives VARIANT_FALSE, not an error: asking for a
// feature class named like a plain table says no.
HRESULT RemoteWorkspaceObj::get_NameExists(halvexDatasetType datasetType, BSTR name, VARIANT_BOOL* exists) {
  return guarded(IWorkspace2::iid, [&] {
    out_check(exists);
    auto d = find(com::bstr_view(name));
    *exists = vbool(d && of_dataset_type(datasetType, d->feature_class));
    return S_OK;
  });
}

std::optional<DatasetEntry> RemoteWorkspaceObj::find(std::u16string_view name) {
  auto [owner, table] = owner_and_table(name);
  return find_dataset(*s_->db, owner, table);
}

// The name holds a reference to this workspace, which keeps the session open for as long as the
// name lives, even after the caller has released the workspace.
ComPtr<IDatasetName> RemoteWorkspaceObj::name_of(const DatasetEntry& d) {
  auto n = com::make_object<RemoteDatasetNameObj>(ComPtr<RemoteWorkspaceObj>(this), d);
  return ComPtr<IDatasetName>(static_cast<IDatasetName*>(n.get()));
}

// The one way to a table object: looks the name up, then loads the schema from the database, so
// each object starts with the definition current at that moment. With feature_class_only, a plain
// table is reported as not found.
ComPtr<RemoteTableObj> RemoteWorkspaceObj::open_table(std::u16string_view name, bool feature_class_only) {
  auto d = find(name);
  if (!d) fail(ORV_E_DATASET_NOT_FOUND, "The workspace has no dataset named \"" + com::to_utf8(name) + "\"");
  if (feature_class_only && !d->feature_class)
    fail(ORV_E_DATASET_NOT_FOUND, "\"" + com::to_utf8(name) + "\" is a table, not a feature class");
  return com::make_object<RemoteTableObj>(ComPtr<RemoteWorkspaceObj>(this), *d, load_schema(*s_->db, *d));
}

// Checks the name and all fields in memory first and writes only when everything fits. What the
// caller gets is opened afresh from the database, so it shows the table as stored, not as
// requested.
ComPtr<RemoteTableObj> RemoteWorkspaceObj::create(std::u16string_view name, IFields* fields, bool feature_class,
                                                  std::u16string_view shape_field) {
  if (!fields) fail(E_POINTER, "Input IFields is NULL");
  auto [owner_given, table] = owner_and_table(name);
  // The owner is compared exactly with the user the server reported. An unqualified name means the
  // user's own schema.
  if (!owner_given.empty() && owner_given != s_->user)
    fail(E_ACCESSDENIED, "A table is created in the connected user's own schema, not in \"" + owner_given + "\"");
  std::u16string table16 = com::to_u16(table);
  check_name(table16, "table");
  if (find_dataset(*s_->db, s_->user, table))
    fail(ORV_E_DATASET_EXISTS, "The workspace has a dataset named \"" + s_->user + "." + table + "\" already");
  TableSchema s;
  s.name = table16;
  s.feature_class = feature_class;
  LONG count = 0;
  check_call(fields->get_FieldCount(&count));
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IField> f;
    check_call(fields->get_Field(i, f.put()));
    FieldDef def = field_from_interface(f.get());
    // Each field is looked up among those already taken, before it is appended, so the second of
    // two equal names is the one that fails.
    if (s.find(def.name) >= 0) fail(ORV_E_FIELD_EXISTS, "Two fields are named \"" + com::to_utf8(def.name) + "\"");
    s.fields.push_back(std::move(def));
  }
  int oids = 0, shapes = 0;
  for (auto& f : s.fields) {
    oids += f.type == halvexFieldTypeOID;
    shapes += f.type == halvexFieldTypeGeometry;
  }
  if (oids > 1) fail(ORV_E_FIELD_INVALID, "A table has exactly one object ID field");
  // Without an object ID field one is put in front: NAME and WIDTH become OBJECTID, NAME and
  // WIDTH. It is required and neither nullable nor editable.
  if (oids == 0) {
    FieldDef oid;
    oid.name = u"OBJECTID";
    oid.type = halvexFieldTypeOID;
    oid.nullable = false;
    oid.editable = false;
    oid.required = true;
    s.fields.insert(s.fields.begin(), oid);
  }
  if (feature_class) {
    if (shapes != 1) fail(ORV_E_FIELD_INVALID, "A feature class has exactly one geometry field");
    // The count above leaves exactly one geometry field, so this compares a single name. An empty
    // shape field name accepts whatever that field is called.
    for (auto& f : s.fields)
      if (f.type == halvexFieldTypeGeometry && !shape_field.empty() && !same_name(f.name, shape_field))
        fail(ORV_E_FIELD_INVALID, "The shape field \"" + com::to_utf8(shape_field) + "\" is not among the fields");
  } else if (shapes != 0) {
    fail(ORV_E_FIELD_INVALID, "A table holds no geometry field; create a feature class");
  }
  // Domains come first because the table's fields carry the names that ensure_field_domain
  // returns. All of it is one atomic step: if the table cannot be created, no domain made for it
  // is left behind.
  s_->atomic([&] {
    for (auto& f : s.fields)
      if (!f.domain.empty()) f.domain = ensure_field_domain(*s_->db, f);
    create_table(*s_->db, s_->user, s);
  });
  return open_table(com::to_u16(s_->user + "." + table), false);
}

HRESULT RemoteWorkspaceObj::CreateTable(BSTR name, IFields* fields, IUID*, IUID*, BSTR, ITable** table) {
  return guarded(IFeatureWorkspace::iid, [&] {
    out_null(table);
    auto t = create(com::bstr_view(name), fields, false, u"");
    return hand_out(t.get(), table);
  });
}

HRESULT RemoteWorkspaceObj::CreateFeatureClass(BSTR name, IFields* fields, IUID*, IUID*, halvexFeatureType,
                                               BSTR shapeFieldName, BSTR, IFeatureClass** featureClass) {
  return guarded(IFeatureWorkspace::iid, [&] {
    out_null(featureClass);
    auto t = create(com::bstr_view(name), fields, true, com::bstr_view(shapeFieldName));
    return hand_out(t.get(), featureClass);
  });
}

// The lock's name is the dataset's "owner.table" and must stay the one the table objects lock, or
// an open table would no longer stop a deletion. The lock outlasts the atomic step and is given
// back by hand, on success and on failure alike.
void RemoteWorkspaceObj::delete_dataset(const DatasetEntry& d) {
  std::string lock = d.owner + "." + d.name;
  if (!d.described)
    fail(ORV_E_READ_ONLY, "\"" + lock +
                              "\" was written by other software and this workspace's catalog does not "
                              "describe it: it is not deleted through the workspace");
  Connection& c = *s_->db;
  // Every table object holds a shared lock; deleting needs the table to be
  // open nowhere else.
  if (!c.try_lock(lock, true))
    fail(ORV_E_SCHEMA_LOCK_CONFLICT, "\"" + lock + "\" is open in another connection and cannot be deleted");
  try {
    s_->atomic([&] { drop_table(c, d); });
  } catch (...) {
    c.unlock(lock, true);
    throw;
  }
  c.unlock(lock, true);
}

HRESULT RemoteWorkspaceObj::DeleteByName(IDatasetName* name) {
  return guarded(IFeatureWorkspaceManage::iid, [&] {
    if (!name) fail(E_POINTER, "Input IDatasetName is NULL");
    com::Bstr n;
    check_call(name->get_Name(n.put()));
    // Only the text of the name is used: it is looked up in this workspace, whatever object the
    // name came from.
    auto d = find(n.view());
    if (!d) fail(ORV_E_DATASET_NOT_FOUND, "The workspace has no dataset named \"" + n.utf8() + "\"");
    delete_dataset(*d);
    return S_OK;
  });
}

// ---------------------------------------------------------------- IWorkspaceEdit

HRESULT RemoteWorkspaceObj::StartEditing(VARIANT_BOOL) {
  return guarded(IWorkspaceEdit::iid, [&] {
    if (s_->editing) fail(ORV_E_ALREADY_EDITING, "The workspace is being edited already");
    // One transaction spans the whole edit session. It is begun before the flags change, so a
    // failed begin leaves the workspace not editing.
    s_->db->begin();
    s_->editing = true;
    s_->in_operation = false;
    s_->has_edits = false;
    return S_OK;
  });
}

// Saving is refused while an operation is open, and the edit session then goes on. Discarding
// needs no such check, since the rollback takes the open operation with it.
HRESULT RemoteWorkspaceObj::StopEditing(VARIANT_BOOL saveEdits) {
  return guarded(IWorkspaceEdit::iid, [&] {
    if (!s_->editing) fail(ORV_E_NOT_EDITING, "The workspace is not being edited");
    if (saveEdits != VARIANT_FALSE) {
      if (s_->in_operation) fail(ORV_E_IN_OPERATION, "An edit operation is still open");
      // A commit the server refuses (a conflict with another session) has
      // rolled the transaction back: the session is over either way.
      try {
        s_->db->commit();
      } catch (...) {
        if (s_->db->in_transaction()) s_->db->rollback();
        s_->editing = s_->in_operation = s_->has_edits = false;
        // The generation is raised wherever edits are rolled back, here, on a discard and in
        // AbortEditOperation, because a schema read during the session may describe changes that
        // no longer exist.
        ++s_->schema_generation;
        throw;
      }
    } else {
      s_->db->rollback();
      ++s_->schema_generation;  // schema changes of the session are undone too
    }
    s_->editing = s_->in_operation = s_->has_edits = false;
    return S_OK;
  });
}

HRESULT RemoteWorkspaceObj::IsBeingEdited(VARIANT_BOOL* isBeingEdited) {
  return guarded(IWorkspaceEdit::iid, [&] {
    out_check(isBeingEdited);
    *isBeingEdited = vbool(s_->editing);
    return S_OK;
  });
}

// An operation is a savepoint inside the edit transaction. Operations do not nest, which is why
// one fixed savepoint name is enough.
HRESULT RemoteWorkspaceObj::StartEditOperation() {
  return guarded(IWorkspaceEdit::iid, [&] {
    if (!s_->editing) fail(ORV_E_NOT_EDITING, "The workspace is not being edited");
    if (s_->in_operation) fail(ORV_E_IN_OPERATION, "An edit operation is open already");
    s_->db->savepoint("drav_operation");
    s_->in_operation = true;
    return S_OK;
  });
}

// Ends the operation but commits nothing: its changes become part of the edit transaction and are
// still lost if StopEditing discards.
HRESULT RemoteWorkspaceObj::StopEditOperation() {
  return guarded(IWorkspaceEdit::iid, [&] {
    if (!s_->in_operation) fail(ORV_E_NOT_IN_OPERATION, "No edit operation is open");
    // Mostly the save follows at once, whose COMMIT ends the savepoint: its
    // release is not a round trip of its own.
    s_->db->release_later("drav_operation");
    s_->in_operation = false;
    return S_OK;
  });
}

HRESULT RemoteWorkspaceObj::AbortEditOperation() {
  return guarded(IWorkspaceEdit::iid, [&] {
    if (!s_->in_operation) fail(ORV_E_NOT_IN_OPERATION, "No edit operation is open");
    // Rolling back to a savepoint undoes what followed it but keeps the savepoint itself, so it is
    // released as well. The edit session and its earlier operations go on.
    s_->db->rollback_to("drav_operation");
    s_->db->release("drav_operation");
    ++s_->schema_generation;
    s_->in_operation = false;
    return S_OK;
  });
}

HRESULT RemoteWorkspaceObj::IsInEditOperation(VARIANT_BOOL* isInEditOperation) {
  return guarded(IWorkspaceEdit::iid, [&] {
    out_check(isInEditOperation);
    *isInEditOperation = vbool(s_->in_operation);
    return S_OK;
  });
}

HRESULT RemoteWorkspaceObj::HasEdits(VARIANT_BOOL* hasEdits) {
  return guarded(IWorkspaceEdit::iid, [&] {
    out_check(hasEdits);
    *hasEdits = vbool(s_->editing && s_->has_edits);
    return S_OK;
  });
}

// ---------------------------------------------------------------- IDataset

HRESULT RemoteWorkspaceObj::get_Name(BSTR* name) {
  return guarded(IDataset::iid, [&] {
    out_null(name);
    return out_bstr(com::to_u16(s_->props.database), name);
  });
}

HRESULT RemoteWorkspaceObj::get_FullName(IName** fullName) {
  return guarded(IDataset::iid, [&] {
    out_null(fullName);
    auto n = com::make_object<RemoteWorkspaceNameObj>(s_->path);
    return hand_out(n.get(), fullName);
  });
}

HRESULT RemoteWorkspaceObj::Delete() {
  return guarded(IDataset::iid, [&]() -> HRESULT { fail(ORV_E_NOT_SUPPORTED, "A workspace cannot be deleted"); });
}

// ---------------------------------------------------------------- ISQLSyntax

HRESULT RemoteWorkspaceObj::QualifyTableName(BSTR dbName, BSTR ownerName, BSTR tableName, BSTR* fullName) {
  return guarded(ISQLSyntax::iid, [&] {
    out_null(fullName);
    std::u16string out;
    if (!com::bstr_view(dbName).empty() && !com::bstr_view(ownerName).empty())
      out = std::u16string(com::bstr_view(dbName)) + u".";
    if (!com::bstr_view(ownerName).empty()) out += std::u16string(com::bstr_view(ownerName)) + u".";
    out += com::bstr_view(tableName);
    return out_bstr(out, fullName);
  });
}

// ---------------------------------------------------------------- IDatabaseConnectionInfo2

DATE RemoteWorkspaceObj::current_time() const {
  // A frozen clock (tests) holds for every kind of workspace.
  std::optional<DATE> frozen = frozen_server_clock();
  if (frozen) return *frozen;
  // The server's clock as this machine's moved by their difference, which
  // is measured (around one query) once a minute: a Store stamps many rows
  // and records, and the difference hardly moves meanwhile.
  using namespace std::chrono;
  Session& s = *s_;
  const auto since = steady_clock::now() - s.clock_measured;
  // Measures anew when there is no offset yet or the last one is more than a minute old. The age
  // is taken from the steady clock, which setting the machine's time does not move.
  if (!s.clock_offset || since < steady_clock::duration::zero() || since > minutes(1)) {
    const auto before = system_clock::now();
    const auto server = time_of_utc(s.db->server_time());
    const auto after = system_clock::now();
    // The server's answer is matched with the middle of the round trip. Asked at 12:00:00.000 and
    // answered at 12:00:00.040, a server time of 12:00:05.020 is set against 12:00:00.020 and
    // gives an offset of 5 seconds.
    s.clock_offset = server - (before + (after - before) / 2);
    s.clock_measured = steady_clock::now();
  }
  // The result is in the time zone of this machine, not the server's: time_of_utc works in UTC and
  // only this last step goes to local time.
  return local_date_of(system_clock::now() + *s.clock_offset);
}

HRESULT RemoteWorkspaceObj::get_ConnectedDatabase(BSTR* database) {
  return guarded(IDatabaseConnectionInfo::iid, [&] {
    out_null(database);
    return out_bstr(com::to_u16(s_->props.database), database);
  });
}

// The user the server reported when the session started, not the USER property, which may be
// empty.
HRESULT RemoteWorkspaceObj::get_ConnectedUser(BSTR* user) {
  return guarded(IDatabaseConnectionInfo::iid, [&] {
    out_null(user);
    return out_bstr(com::to_u16(s_->user), user);
  });
}

// ---------------------------------------------------------------- IWorkspaceUpgradeMode
//
// The mode is a session advisory lock of its own: a killed upgrader leaves
// none behind.

namespace {
// Taken through the same try_lock as the "owner.table" locks of datasets, so it shares their space
// of names.
constexpr const char* kUpgradeLock = "drav_catalog.upgrade";
}  // namespace

HRESULT RemoteWorkspaceObj::get_IsInUpgradeMode(VARIANT_BOOL* inUpgradeMode) {
  return guarded(IWorkspaceUpgradeMode::iid, [&] {
    out_check(inUpgradeMode);
    *inUpgradeMode = vbool(s_->upgrading);
    return S_OK;
  });
}

// The flag is in the Session, so beginning again through any workspace object on it succeeds
// without taking the lock a second time. Calls are not counted: a single EndUpgrade ends the mode.
HRESULT RemoteWorkspaceObj::BeginUpgrade(VARIANT_BOOL) {
  return guarded(IWorkspaceUpgradeMode::iid, [&] {
    if (s_->upgrading) return S_OK;
    if (!s_->db->try_lock(kUpgradeLock, true))
      fail(ORV_E_SCHEMA_LOCK_CONFLICT, "Another connection is upgrading the schema of this workspace");
    s_->upgrading = true;
    return S_OK;
  });
}

// Does nothing when no upgrade is running, so it can be called on every way out. The flag is
// cleared only after the unlock has gone through.
HRESULT RemoteWorkspaceObj::EndUpgrade(VARIANT_BOOL) {
  return guarded(IWorkspaceUpgradeMode::iid, [&] {
    if (!s_->upgrading) return S_OK;
    s_->db->unlock(kUpgradeLock, true);
    s_->upgrading = false;
    return S_OK;
  });
}

}  // namespace orvane::geodatabase::detail::pg
