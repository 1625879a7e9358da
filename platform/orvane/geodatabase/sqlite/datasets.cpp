// The dataset side of the name objects for SQLite workspaces: opening a
// named table and the SQL privileges kept in orvane_grants; and the
// enumeration of a workspace's datasets.
#include "orvane/geodatabase/errors.h"
#include "workspace_objects.h"

namespace orvane::geodatabase::detail {

// The lookup needs the concrete WorkspaceObj behind the IWorkspace pointer, because it calls
// open_table on that class and passes feature_class through unchanged.
ComPtr<IUnknown> open_dataset(LocalKind kind, const std::u16string& workspace_path, const std::u16string& name,
                              bool feature_class) {
  ComPtr<IWorkspace> ws = open_workspace(kind, workspace_path);
  auto* obj = dynamic_cast<WorkspaceObj*>(ws.get());
  auto t = obj->open_table(name, feature_class);
  // Going through ITable names one base from which IUnknown is taken; callers reach other
  // interfaces with QueryInterface.
  return ComPtr<IUnknown>(static_cast<ITable*>(t.get()));
}

// The bits returned depend only on whether the connection is read-only; rows in orvane_grants are
// not consulted here.
LONG dataset_privileges(LocalKind kind, const std::u16string& workspace_path, const std::u16string& name) {
  auto c = shared_connection(kind, workspace_path);
  c->schema(name);
  return c->read_only() ? halvexSelectPrivilege
                        : halvexSelectPrivilege | halvexUpdatePrivilege | halvexInsertPrivilege | halvexDeletePrivilege;
}

// Grants accumulate per table and grantee: a stored value of 1 and a new grant of 4 give 5. A
// with_grant of 1 stays 1 when a later grant passes false.
void grant_privileges(LocalKind kind, const std::u16string& workspace_path, const std::u16string& name,
                      std::u16string_view grantee, LONG privileges, bool with_grant) {
  auto c = shared_connection(kind, workspace_path);
  SchemaPtr s = c->schema(name);
  c->require_writable();
  Statement st(c->db(),
               "INSERT INTO orvane_grants (table_name, grantee, privileges, with_grant) VALUES (?1, ?2, ?3, ?4) "
               "ON CONFLICT (table_name, grantee) DO UPDATE SET privileges = privileges | excluded.privileges, "
               "with_grant = max(with_grant, excluded.with_grant)");
  st.bind(1, std::u16string_view(s->name)).bind(2, grantee).bind(3, static_cast<std::int64_t>(privileges));
  st.bind(4, static_cast<std::int64_t>(with_grant));
  st.run();
}

void revoke_privileges(LocalKind kind, const std::u16string& workspace_path, const std::u16string& name,
                       std::u16string_view grantee, LONG privileges) {
  auto c = shared_connection(kind, workspace_path);
  SchemaPtr s = c->schema(name);
  c->require_writable();
  // Both statements belong to one write. Revoking 2 from 7 leaves 5 and keeps the row; revoking 7
  // leaves 0, and the DELETE then removes the row. The UPDATE must therefore run first.
  WriteScope write(*c);
  Statement st(c->db(),
               "UPDATE orvane_grants SET privileges = privileges & ~?3 WHERE table_name = ?1 COLLATE NOCASE AND "
               "grantee = ?2 COLLATE NOCASE");
  st.bind(1, std::u16string_view(s->name)).bind(2, grantee).bind(3, static_cast<std::int64_t>(privileges));
  st.run();
  Statement clean(c->db(), "DELETE FROM orvane_grants WHERE privileges = 0");
  clean.run();
  write.commit();
}

HRESULT EnumDatasetObj::Next(IDataset** dataset) {
  return guarded(IEnumDataset::iid, [&] {
    out_null(dataset);
    if (next_ >= items_.size()) return S_FALSE;
    // The position moves on before the table is opened, so if opening fails the following call
    // continues with the next item.
    const Item& item = items_[next_++];
    auto t = ws_->open_table(item.name, item.feature_class);
    return t->QueryInterface(IDataset::iid, reinterpret_cast<void**>(dataset));
  });
}

HRESULT EnumDatasetObj::Reset() {
  next_ = 0;
  return S_OK;
}

}  // namespace orvane::geodatabase::detail
