// CPCatPermission (coclass PCatPermission): one user's level on one catalog
// entry, a row of PCAT_PERMISSION:
//
//   USERID      the GFID text of the library user (looked up again at each
//               read; a user the library does not know gives none)
//   ENTRYPATH   the entry's "::" path (null reads as "")
//   PERMISSION  the level: 0 create, 1 edit, 2 read (a 32-bit integer)
//
// The USERID text read from the row is kept beside the resolved user, so a
// permission whose user the library cannot find (deleted, or a library
// without its user manager for a moment) writes back what it read instead
// of a null over the stored grant. Levels outside 0-2 are refused.
//
// CPCatPermissionCollection (coclass PCatPermissionCollection): the lists
// the permission manager hands out.
#pragma once

#include <string>

#include <Ondrel/catalog.h>
#include <Ondrel/library.h>

#include <drav/cdb/CDBObjectCollectionImpl.h>
#include <drav/cdb/CDBObjectImpl.h>
#include <drav/catalog/idl/permissions.h>

namespace drav::catalog {

class CPCatPermission;

// Whether a level is one of pcatPermissionLevel's.
constexpr bool is_permission_level(LONG level) { return level >= pcatPLCreate && level <= pcatPLRead; }

class CPCatPermission final
    : public cdb::CCDBObjectImpl<CPCatPermission, IPCatPermission, CLSID_PCatPermission, IPCatPermissionState> {
  using Base = cdb::CCDBObjectImpl<CPCatPermission, IPCatPermission, CLSID_PCatPermission, IPCatPermissionState>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatPermission;

  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override;
  HRESULT InitNewPermission(pcatPermissionLevel level, IPCatEntry* entry, ICKBUser* user,
                            IProductEnvironment* environment, ICDBManager* manager, IRowBuffer* row);
  HRESULT LoadFields();
  HRESULT Sync(VARIANT_BOOL to_row) override;

  ONDREL_DECLARE_IPCatPermission

  HRESULT get_State(CPCatPermission** state) override {
    *state = this;
    return S_OK;
  }

  // For the manager: the key of the resolved user ("" without one), the
  // path, and the path moved with a renamed entry (reported changed).
  const std::u16string& user_key() const noexcept { return user_key_; }
  // Looks the user that the row names up again when the library did not
  // know it when the row was read (another process added the user since):
  // S_OK when the permission now holds it, S_FALSE when nothing changed.
  HRESULT ResolveStoredUser();
  const std::u16string& path() const noexcept { return path_; }
  HRESULT MovePath(std::u16string path);
  std::u16string_view key() const noexcept { return key_.view(); }

 private:
  ~CPCatPermission() override = default;
  HRESULT FindPermissionFields();
  HRESULT HoldUser(cdb::ComPtr<ICKBUser> user);

  cdb::ComPtr<ICKBUser> user_;
  std::u16string user_key_;
  cdb::Variant stored_user_;  // USERID as read from the row (null for a new permission)
  std::u16string path_;
  pcatPermissionLevel level_ = pcatPLRead;
  LONG idx_user_ = -1, idx_path_ = -1, idx_level_ = -1;
};

class CPCatPermissionCollection final
    : public cdb::CCDBTypedCollection<CPCatPermissionCollection, IPCatPermissionCollection,
                                      CLSID_PCatPermissionCollection, IPCatPermission, IPCatPermissionCollectionAdmin> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatPermissionCollection;
  static constexpr std::string_view kItemMissing = "Output IPCatPermission is NULL";

 private:
  ~CPCatPermissionCollection() override = default;
};

}  // namespace drav::catalog
