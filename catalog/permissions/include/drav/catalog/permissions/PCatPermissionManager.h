// CPCatPermissionManager (coclass PCatPermissionManager): the manager of
// PCAT_PERMISSION. It reads the whole table once, on the first look-up,
// listing or delete-by, and answers from the cache, through two indexes of
// the cached permissions: by user, and by user and path. A user's
// permission on an entry or its nearest ancestor is then one search per
// level of the entry's path, whatever the number of permissions.
//
// The administrator of the catalog is whoever may edit PCAT_PERMISSION
// through the current connection; only an administrator creates and
// deletes permissions. A user holds at most one permission per path.
//
// Permissions name entries by path: IPCatPermissionAdmin lets the entry
// managers move an entry's grants to its new path, or delete them, when
// they store a rename or a deletion.
//
// Other writers: a Refresh that finds another writer's stamp re-reads the
// cached permissions, reads the rows added since and drops those deleted
// (unless pending here).
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>

#include <drav/catalog/admin.h>
#include <drav/cdb/CDBManagerImpl.h>

#include "drav/catalog/permissions/PCatPermission.h"

namespace drav::catalog {

class CPCatPermissionManager final
    : public cdb::CCDBManagerImpl<CPCatPermissionManager, IPCatPermissionManager, CLSID_PCatPermissionManager,
                                  ICDBUpgrade, IPCatPermissionAdmin, IPCatUserResolver> {
  using Base = cdb::CCDBManagerImpl<CPCatPermissionManager, IPCatPermissionManager, CLSID_PCatPermissionManager,
                                    ICDBUpgrade, IPCatPermissionAdmin, IPCatUserResolver>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatPermissionManager;

  CPCatPermissionManager();

  HRESULT Initialize(IProductEnvironment* environment) override;

  ONDREL_DECLARE_IPCatPermissionManager
  ONDREL_DECLARE_ICDBUpgrade

  // IPCatPermissionAdmin
  HRESULT MovePermissions(BSTR old_path, BSTR new_path) override;
  HRESULT DeletePermissionsUnder(BSTR path) override;
  HRESULT DeleteStoredPermissionsUnder(BSTR path) override;
  HRESULT ResolveUsersAgain() override;
  // IPCatUserResolver
  HRESULT ResolveUser(std::u16string_view text, ICKBUser** user) override;

  // The cache changes behind the indexes' back here.
  HRESULT ObjectLoaded(ICDBObject* object) override;
  HRESULT ObjectCreated(ICDBObject* object) override;
  HRESULT Commit() override;
  HRESULT Cancel() override;
  HRESULT Clear() override;

  HRESULT EnsureLoaded();
  HRESULT LoadAll();
  HRESULT FindPermission(ICKBUser* user, IPCatEntry* entry, VARIANT_BOOL recursive, IPCatPermission** out);
  HRESULT RepairAuditFields(IWorkspace* workspace);
  HRESULT AddCreateCode(IWorkspace* workspace);

  bool whole_table() const noexcept { return whole_; }

 private:
  ~CPCatPermissionManager() override = default;
  HRESULT MakeWhole();
  HRESULT RequireAdministrator();
  HRESULT StoredElsewhere(ICKBUser* user, IPCatEntry* entry, bool& found);
  HRESULT StoredElsewhere(const std::u16string& user_key, const std::u16string& path, bool& found);
  // Inside the commit, under the lock of the table: refuses a new grant
  // whose user and entry another writer's row has, nothing written.
  HRESULT CheckNewPermissions();
  HRESULT FollowOtherWriters();
  void Index(CPCatPermission* permission);
  void EnsureIndex();
  // The live cached permission of a key (null when deleted or gone).
  CPCatPermission* Live(const std::u16string& key);
  // The first live permission of the user on exactly this path.
  CPCatPermission* OnPath(const std::u16string& user, std::u16string_view path);
  static HRESULT own_fail(HRESULT hr, std::string_view text) { return fail(hr, text, IPCatPermissionManager::iid); }

  bool table_opened_ = false;
  bool whole_ = false;
  // user key -> permission keys; (user key, path) -> permission keys. Both
  // hold keys in cache order and may name stale keys (checked on use);
  // `dirty_` asks for a rebuild from the cache.
  std::map<std::u16string, std::set<std::u16string>> by_user_;
  struct UserPathOrder {
    using is_transparent = void;
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      const std::u16string_view au = a.first, bu = b.first;
      return au != bu ? au < bu : std::u16string_view(a.second) < std::u16string_view(b.second);
    }
  };
  std::map<std::pair<std::u16string, std::u16string>, std::set<std::u16string>, UserPathOrder> by_user_path_;
  bool dirty_ = true;
  struct UserMemo;
  // While the table is read whole: the users of USERID texts seen so far.
  std::map<std::u16string, cdb::ComPtr<ICKBUser>, std::less<>>* users_seen_ = nullptr;
};

}  // namespace drav::catalog
