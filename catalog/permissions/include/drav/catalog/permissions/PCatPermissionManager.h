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
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <drav/cdb/CDBManagerImpl.h>

#include "drav/catalog/admin.h"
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
  void Index(std::u16string_view key, std::u16string_view user_key, std::u16string_view path);
  // The columns of the rows a rebuild of the indexes reads.
  struct RowColumns {
    cdb::ComPtr<IFields> fields;
    LONG user = -1, path = -1;
  };
  HRESULT IndexRow(std::u16string_view key, IRow* row, RowColumns& columns);
  void EnsureIndex();
  // The live cached permission of a key (null when deleted or gone).
  CPCatPermission* Live(std::u16string_view key);
  // The first live permission of the user on exactly this path.
  CPCatPermission* OnPath(const std::u16string& user, std::u16string_view path);

  bool table_opened_ = false;
  bool whole_ = false;
  // user key -> permission keys; user key, NUL, path -> permission keys.
  // Hashed, in memory of their own that a rebuild lets go at once: the
  // first look-up indexes every cached permission. Both hold keys in cache
  // (key) order and may name stale keys (checked on use); `dirty_` asks for
  // a rebuild from the cache.
  using KeyList = std::pmr::vector<std::pmr::u16string>;
  // Not noexcept: the standard library then keeps each key's hash in its
  // node (it does so for a hash that may throw), and a look-up that walks a
  // bucket compares hashes instead of hashing every key it passes.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view text) const { return std::hash<std::u16string_view>{}(text); }
  };
  using KeyIndex = std::pmr::unordered_map<std::pmr::u16string, KeyList, TextHash, std::equal_to<>>;
  struct Indexes {
    std::pmr::monotonic_buffer_resource memory;
    KeyIndex by_user{&memory}, by_user_path{&memory};
  };
  std::unique_ptr<Indexes> index_ = std::make_unique<Indexes>();
  // The key of `by_user_path` for a user and a path (a user key has no NUL).
  std::u16string_view user_path_key(std::u16string_view user, std::u16string_view path);
  std::u16string user_path_scratch_;
  bool dirty_ = true;
  struct UserMemo;
  // While the table is read whole: the users of USERID texts seen so far.
  std::map<std::u16string, cdb::ComPtr<ICKBUser>, std::less<>>* users_seen_ = nullptr;
};

}  // namespace drav::catalog
