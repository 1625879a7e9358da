// The workspace of a database attached to the local server: the database's
// GeoPackage workspace seen as a remote one. It reports the remote kind, the
// database, the owner "dbo" and the login it was opened for; table names may
// come qualified ("db.dbo.T", "dbo.T") and are opened by their last part;
// there is one version, "dbo.Default", whose reconcile has nothing to merge.
// A login that may only read gets the database on a read-only connection:
// every write through the workspace, its tables, rows and cursors fails
// with E_ACCESSDENIED and nothing reaches the file.
#include <orvane/com/object.h>

#include "orvane/geodatabase/forwarding.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/factory.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/localserver/localserver.h"
#include "orvane/system/factory.h"

namespace orvane::localserver {

namespace {

using com::Bstr;
using com::ComPtr;
using com::Variant;

// Passed by fail() as the source name of the error record.
constexpr char16_t kSource[] = u"orvaneLocalServer";
constexpr std::u16string_view kDefaultVersion = u"dbo.Default";

// Gives back the result of report_error, so a caller can record the text and leave in one return
// statement.
HRESULT fail(HRESULT hr, const std::u16string& text, REFIID iid) { return com::report_error(hr, text, kSource, iid); }

// The parts of "db.owner.table", "owner.table" or "table".
void split_name(std::u16string_view full, std::u16string& db, std::u16string& owner, std::u16string& table) {
  // The name is cut from the right. "Charts.dbo.T" gives the table "T" at the last dot, and the
  // rest, "Charts.dbo", gives the owner "dbo" and the database "Charts". Extra dots stay in the
  // database part: "a.b.c.d" gives "a.b", "c" and "d". Both outputs are cleared first because the
  // shorter forms return early without setting them.
  db.clear();
  owner.clear();
  const std::size_t last = full.rfind(u'.');
  if (last == std::u16string_view::npos) {
    table = std::u16string(full);
    return;
  }
  table = std::u16string(full.substr(last + 1));
  const std::u16string_view rest = full.substr(0, last);
  const std::size_t first = rest.rfind(u'.');
  if (first == std::u16string_view::npos) {
    owner = std::u16string(rest);
    return;
  }
  owner = std::u16string(rest.substr(first + 1));
  db = std::u16string(rest.substr(0, first));
}

// Reduces a name to its last part before it goes to the inner workspace. "dbo.T" and
// "Charts.dbo.T" both give "T"; the database and owner parts have no influence on which table is
// looked up.
Bstr bare(BSTR name) {
  std::u16string db, owner, table;
  split_name(com::bstr_view(name), db, owner, table);
  return Bstr(table);
}

// Answers questions of identity, naming and version itself and passes data access and editing to
// the inner workspace. It does no permission check of its own: whether writes work depends on the
// kind of inner workspace that open_workspace hands it.
class ServerWorkspace final
    : public com::ComObject<ServerWorkspace, IWorkspace, IFeatureWorkspace, IWorkspaceEdit, IWorkspace2, ISQLSyntax,
                            IDatabaseConnectionInfo2, IVersion, IVersionedWorkspace, IVersionEdit> {
 public:
  // The other interface pointers are queried from ws_ and not from the parameter, which has been
  // moved from by then.
  ServerWorkspace(ComPtr<IWorkspace> inner, std::u16string instance, std::u16string database, std::u16string login)
      : ws_(std::move(inner)),
        fw_(ws_),
        edit_(ws_),
        ws2_(ws_),
        info_(ws_),
        instance_(std::move(instance)),
        database_(std::move(database)),
        login_(std::move(login)) {}
  // Interfaces obtained here come from the inner workspace, so calls on them do not pass through
  // the overrides of this class, such as the shortening of table names.
  HRESULT query_extra(REFIID riid, void** ppv) { return ws_->QueryInterface(riid, ppv); }

  // IWorkspace
  HRESULT get_ConnectionProperties(IPropertySet** out) override {
    if (!out) return E_POINTER;
    ComPtr<IPropertySet> set;
    if (HRESULT hr = system::create_property_set(set.put()); FAILED(hr)) return hr;
    // The instance name serves as both server and instance. USER is the login the workspace was
    // opened for, while get_ConnectedUser answers "dbo", the owner used in qualified names.
    set->SetProperty(Bstr(u"SERVER"), Variant(Bstr(instance_)));
    set->SetProperty(Bstr(u"INSTANCE"), Variant(Bstr(instance_)));
    set->SetProperty(Bstr(u"DATABASE"), Variant(Bstr(database_)));
    set->SetProperty(Bstr(u"USER"), Variant(Bstr(login_)));
    set->SetProperty(Bstr(u"AUTHENTICATION_MODE"), Variant(Bstr(u"OSA")));
    set->SetProperty(Bstr(u"VERSION"), Variant(Bstr(kDefaultVersion)));
    *out = set.detach();
    return S_OK;
  }
  HRESULT get_WorkspaceFactory(IWorkspaceFactory** f) override { return ws_->get_WorkspaceFactory(f); }
  HRESULT get_Datasets(halvexDatasetType t, IEnumDataset** d) override { return ws_->get_Datasets(t, d); }
  HRESULT get_DatasetNames(halvexDatasetType t, IEnumDatasetName** n) override { return ws_->get_DatasetNames(t, n); }
  // Gives an empty string, not the location of the data file.
  HRESULT get_PathName(BSTR* p) override {
    if (!p) return E_POINTER;
    *p = Bstr(u"").detach();
    return S_OK;
  }
  HRESULT get_Type(halvexWorkspaceType* t) override {
    if (!t) return E_POINTER;
    *t = halvexWorkspaceTypeRemoteDatabase;
    return S_OK;
  }
  // IFeatureWorkspace
  HRESULT OpenTable(BSTR n, ITable** t) override { return fw_->OpenTable(bare(n), t); }
  HRESULT CreateTable(BSTR n, IFields* f, IUID* c, IUID* e, BSTR k, ITable** t) override {
    return fw_->CreateTable(bare(n), f, c, e, k, t);
  }
  HRESULT OpenFeatureClass(BSTR n, IFeatureClass** f) override { return fw_->OpenFeatureClass(bare(n), f); }
  HRESULT CreateFeatureClass(BSTR n, IFields* f, IUID* c, IUID* e, halvexFeatureType t, BSTR s, BSTR k,
                             IFeatureClass** o) override {
    return fw_->CreateFeatureClass(bare(n), f, c, e, t, s, k, o);
  }
  HRESULT CreateQueryDef(IQueryDef** q) override { return fw_->CreateQueryDef(q); }
  // IWorkspaceEdit
  ORV_FORWARD_WORKSPACE_EDIT(edit_)
  // IWorkspace2
  HRESULT get_NameExists(halvexDatasetType t, BSTR n, VARIANT_BOOL* e) override {
    return ws2_->get_NameExists(t, bare(n), e);
  }
  // ISQLSyntax
  HRESULT ParseTableName(BSTR full, BSTR* db, BSTR* owner, BSTR* table) override {
    if (!full || !db || !owner || !table) return E_POINTER;
    std::u16string d, o, t;
    split_name(com::bstr_view(full), d, o, t);
    *db = Bstr(d).detach();
    *owner = Bstr(o).detach();
    *table = Bstr(t).detach();
    return S_OK;
  }
  HRESULT QualifyTableName(BSTR db, BSTR owner, BSTR table, BSTR* full) override {
    if (!full) return E_POINTER;
    std::u16string out;
    // A database without an owner gets the owner "dbo", so that the parts still line up when
    // split_name reads them back: "Charts" and "T" give "Charts.dbo.T". An owner alone gives
    // "dbo.T", and a table alone stays "T".
    if (db && SysStringLen(db)) out += std::u16string(com::bstr_view(db)) + u".";
    if (owner && SysStringLen(owner)) out += std::u16string(com::bstr_view(owner)) + u".";
    else if (!out.empty()) out += u"dbo.";
    out += com::bstr_view(table);
    *full = Bstr(out).detach();
    return S_OK;
  }
  HRESULT ParseColumnName(BSTR full, BSTR* db, BSTR* owner, BSTR* table, BSTR* column) override {
    if (!full || !db || !owner || !table || !column) return E_POINTER;
    const std::u16string_view f = com::bstr_view(full);
    // The last dot separates the column, and what stands before it is parsed as a table name.
    // "Charts.dbo.T.A" gives the column "A" and then "Charts", "dbo" and "T". A name without a dot
    // is taken whole as the column.
    const std::size_t last = f.rfind(u'.');
    *column = Bstr(last == std::u16string_view::npos ? f : f.substr(last + 1)).detach();
    return ParseTableName(Bstr(last == std::u16string_view::npos ? std::u16string_view() : f.substr(0, last)).get(),
                          db, owner, table);
  }
  HRESULT QualifyColumnName(BSTR table, BSTR column, BSTR* full) override {
    if (!full) return E_POINTER;
    std::u16string out(com::bstr_view(table));
    // An empty table adds no dot, so the result is the plain column name; "T" and "A" give "T.A".
    if (!out.empty()) out += u".";
    out += com::bstr_view(column);
    *full = Bstr(out).detach();
    return S_OK;
  }
  HRESULT GetSpecialCharacter(halvexSQLSpecialCharacter which, BSTR* character) override {
    // The quoting and wildcard rules are those of the engine that runs the SQL, so the inner
    // workspace is asked; if it does not offer ISQLSyntax the call is not implemented.
    ComPtr<ISQLSyntax> inner(ws_);
    if (!inner) return E_NOTIMPL;
    return inner->GetSpecialCharacter(which, character);
  }
  // IDatabaseConnectionInfo2
  HRESULT get_ConnectedDatabase(BSTR* d) override {
    if (!d) return E_POINTER;
    *d = Bstr(database_).detach();
    return S_OK;
  }
  HRESULT get_ConnectedUser(BSTR* u) override {
    if (!u) return E_POINTER;
    *u = Bstr(u"dbo").detach();
    return S_OK;
  }
  HRESULT get_ConnectionDBMS(halvexConnectionDBMS* dbms) override {
    if (!dbms) return E_POINTER;
    *dbms = halvexDBMSSQLServer;
    return S_OK;
  }
  HRESULT get_ConnectionCurrentDateTime(VARIANT* now) override {
    // info_ is empty when the inner workspace does not offer this interface.
    if (!info_) return E_NOTIMPL;
    return info_->get_ConnectionCurrentDateTime(now);
  }
  // IVersion
  HRESULT get_VersionName(BSTR* name) override {
    if (!name) return E_POINTER;
    *name = Bstr(kDefaultVersion).detach();
    return S_OK;
  }
  HRESULT RefreshVersion() override { return S_OK; }
  // IVersionedWorkspace
  HRESULT get_DefaultVersion(IVersion** version) override {
    if (!version) return E_POINTER;
    *version = static_cast<IVersion*>(this);
    // The caller receives a reference of its own and must release it, even though the version is
    // this same object.
    AddRef();
    return S_OK;
  }
  // IVersionEdit: one version, so there is never anything to merge.
  HRESULT Reconcile(BSTR target, VARIANT_BOOL* conflicts) override {
    // Set before the target is checked, so a refused call also leaves a defined value. The pointer
    // may be null.
    if (conflicts) *conflicts = VARIANT_FALSE;
    // A null or empty target stands for the default version. Any other name must match
    // "dbo.Default" exactly, letter case included.
    if (target && SysStringLen(target) && com::bstr_view(target) != kDefaultVersion)
      return fail(E_INVALIDARG, u"There is no version " + std::u16string(com::bstr_view(target)) + u".",
                  IVersionEdit::iid);
    return S_OK;
  }

 private:
  ~ServerWorkspace() override = default;

  // Must stay declared before the interface pointers below: members are initialised in declaration
  // order, and those pointers are queried from this one.
  ComPtr<IWorkspace> ws_;
  ComPtr<IFeatureWorkspace> fw_;
  ComPtr<IWorkspaceEdit> edit_;
  ComPtr<IWorkspace2> ws2_;
  ComPtr<IDatabaseConnectionInfo2> info_;
  std::u16string instance_, database_, login_;
};

}  // namespace

// Checks run from the database to the version to the permission, and the data file is opened last,
// so a refused login never causes it to be opened. The output is set to null first and filled only
// at the end, so a failure leaves no workspace behind.
HRESULT Instance::open_workspace(std::u16string_view database, std::u16string_view login, std::u16string_view version,
                                 IWorkspace** workspace) const {
  if (!workspace) return E_POINTER;
  *workspace = nullptr;
  std::u16string file;
  if (HRESULT hr = data_file(database, file); FAILED(hr)) return hr;
  // An empty version means the default one.
  if (!version.empty() && version != kDefaultVersion)
    return fail(E_INVALIDARG, u"The database " + std::u16string(database) + u" has no version " +
                                  std::u16string(version) + u"; its one version is dbo.Default.",
                IDataServerManagerAdmin::iid);
  orvDatabasePermission level = orvPermissionNone;
  if (HRESULT hr = permission(database, login, level); FAILED(hr)) return hr;
  if (level == orvPermissionNone)
    return fail(ORV_E_LOGIN_DENIED,
                u"The login " + std::u16string(login) + u" holds no permission on the database " +
                    std::u16string(database) + u".",
                IDataServerManagerAdmin::iid);
  ComPtr<IWorkspace> inner;
  // Relies on the permission levels being ordered: write and those above it open the file
  // normally, and what remains after the test for none gets the read-only connection.
  if (level >= orvPermissionWrite) {
    ComPtr<IWorkspaceFactory> factory;
    if (HRESULT hr = geodatabase::create_workspace_factory(geodatabase::LocalKind::personal, factory.put()); FAILED(hr))
      return hr;
    if (HRESULT hr = factory->OpenFromFile(Bstr(file), 0, inner.put()); FAILED(hr)) return hr;
  } else {
    // The text is built now because the login is known here; the connection gets it to report when
    // a write is refused.
    const std::u16string refusal =
        u"The login " + std::u16string(login) + u" may only read the database " + std::u16string(database) + u".";
    if (HRESULT hr =
            geodatabase::open_read_only_connection(geodatabase::LocalKind::personal, file, refusal, inner.put());
        FAILED(hr))
      return hr;
  }
  // The login and database are copied into owned strings, since the views passed in need not
  // outlive this call.
  ComPtr<ServerWorkspace> wrapped =
      com::make_object<ServerWorkspace>(inner, name_, std::u16string(database), std::u16string(login));
  if (!wrapped) return E_OUTOFMEMORY;
  *workspace = static_cast<IWorkspace*>(wrapped.detach());
  return S_OK;
}

}  // namespace orvane::localserver
