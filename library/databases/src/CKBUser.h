// The library's users (CKB_USER): the user record, its collection and its
// manager. A user is a named object with an account (USERNAME, which the
// library environment matches against the logged-on login) and a last and a
// first name. The three user columns belong to the table's layout: a table
// without them cannot load or store users.
#pragma once

#include <Ondrel/cdb.h>
#include <Ondrel/library.h>
#include <drav/cdb/CDBManagerImpl.h>
#include <drav/cdb/CDBNamedObjectImpl.h>
#include <drav/cdb/CDBObjectCollectionImpl.h>
#include <drav/library/idl/databases.h>

namespace drav::databases {

using orvane::com::Bstr;
using orvane::com::ComPtr;

class CCKBUser final : public cdb::CCDBNamedObjectImpl<CCKBUser, ICKBUser, CLSID_CKBUser> {
  using Base = cdb::CCDBNamedObjectImpl<CCKBUser, ICKBUser, CLSID_CKBUser>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CKBUser;

  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override;
  HRESULT InitNewUser(BSTR name, BSTR description, BSTR user_name, BSTR last_name, BSTR first_name,
                      ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row);
  HRESULT Sync(VARIANT_BOOL to_row) override;

  ONDREL_DECLARE_ICKBUser

 private:
  ~CCKBUser() override = default;
  HRESULT FindUserFields();
  static HRESULT give(const Bstr& member, BSTR* out);
  HRESULT take(Bstr& member, BSTR text);

  Bstr user_name_, last_name_, first_name_;
  LONG idx_user_name_ = -1, idx_last_name_ = -1, idx_first_name_ = -1;
};

inline HRESULT CCKBUser::get_UserName(BSTR* out) { return give(user_name_, out); }

inline HRESULT CCKBUser::get_LastName(BSTR* out) { return give(last_name_, out); }

inline HRESULT CCKBUser::put_LastName(BSTR text) { return take(last_name_, text); }

inline HRESULT CCKBUser::get_FirstName(BSTR* out) { return give(first_name_, out); }

inline HRESULT CCKBUser::put_FirstName(BSTR text) { return take(first_name_, text); }

class CCKBUserCollection final
    : public cdb::CCDBTypedCollection<CCKBUserCollection, ICKBUserCollection, CLSID_CKBUserCollection, ICKBUser,
                                      ICKBUserCollectionAdmin> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CKBUserCollection;
  static constexpr std::string_view kItemMissing = "Output ICKBUser is NULL";

 private:
  ~CCKBUserCollection() override = default;
};

class CCKBUserManager final
    : public cdb::CCDBManagerImpl<CCKBUserManager, ICKBUserManager, CLSID_CKBUserManager, ICDBUpgrade> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CKBUserManager;

  CCKBUserManager() { set_identity(u"CKBUserManager", false); }

  HRESULT Initialize(IProductEnvironment* environment) override;
  // After another writer's commit (Refresh): the cached users are read
  // again and, once the whole table was read, the users added since are
  // read too and those deleted since leave the cache (unless pending
  // here); the library's current user may be one of them.
  HRESULT Clear() override;

  ONDREL_DECLARE_ICKBUserManager

  ONDREL_DECLARE_ICDBUpgrade

 private:
  ~CCKBUserManager() override = default;
  HRESULT LoadTable();
};

}  // namespace drav::databases
