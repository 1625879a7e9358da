// The library's users (see CKBUser.h).
#include "CKBUser.h"

#include <set>

#include <drav/core/unfit_text.h>

#include "drav/databases/upgrade.h"
#include "manager_support.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/workspaces.h"

namespace drav::databases {

namespace {
// Shared by Compare and Upgrade, so that the version check and the upgrade speak of the same
// target.
const UpgradeTarget kUpgrade{CLSID_CKBUserManager, CCKBUserManager::kProgID, ICKBUserManager::iid, 168};
}

// ------------------------------------------------------------ the user

HRESULT CCKBUser::FindUserFields() {
  // The fields come from the base, so the lookup fails until the record is bound to a row.
  if (!this->fields_) return E_FAIL;
  // The user name's index stands for all three: once it is known, the lookup is not repeated.
  if (idx_user_name_ != -1) return S_OK;
  static const Bstr user(u"USERNAME"), last(u"LASTNAME"), first(u"FIRSTNAME");
  return find_fields(this->fields_.get(),
                     {{user, &idx_user_name_}, {last, &idx_last_name_}, {first, &idx_first_name_}});
}

// Unlike a later Sync, this also binds the record to its manager and row through the base; the
// three user columns follow.
HRESULT CCKBUser::InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  if (HRESULT hr = Base::InitFromRow(manager, environment, row); FAILED(hr)) return hr;
  if (HRESULT hr = FindUserFields(); FAILED(hr)) return hr;
  // The pairs copy the index values, so they have to be built after FindUserFields; built earlier
  // they would hold -1. The members go in as pointers, so the loop fills the record itself.
  for (auto [index, member] : {std::pair{idx_user_name_, &user_name_}, std::pair{idx_last_name_, &last_name_},
                               std::pair{idx_first_name_, &first_name_}})
    if (HRESULT hr = cdb::read_text(this->row_.get(), index, *member); FAILED(hr)) return hr;
  return S_OK;
}

// Copies the three texts between record and row, in the direction of to_row; only VARIANT_TRUE
// writes. The first failing column stops the loop, and the columns before it have then already
// been copied.
HRESULT CCKBUser::Sync(VARIANT_BOOL to_row) {
  if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
  if (HRESULT hr = FindUserFields(); FAILED(hr)) return hr;
  for (auto [index, member] : {std::pair{idx_user_name_, &user_name_}, std::pair{idx_last_name_, &last_name_},
                               std::pair{idx_first_name_, &first_name_}}) {
    HRESULT hr = to_row == VARIANT_TRUE ? cdb::write_text(this->row_.get(), index, member->get())
                                        : cdb::read_text_or_clear(this->row_.get(), index, *member);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CCKBUser::InitNewUser(BSTR name, BSTR description, BSTR user_name, BSTR last_name, BSTR first_name,
                              ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  // Refused before anything is made, so nothing is pending in the manager.
  if (!name) return fail(E_POINTER, "Input Name string is NULL", ICDBNamedObject::iid);
  // An empty name is no name: no grant or listing could tell the user apart.
  if (SysStringLen(name) == 0) return fail(E_INVALIDARG, "Input Name string is NULL", ICDBNamedObject::iid);
  // A name or login no terminal shows as typed could not be told apart in
  // a listing, nor matched to the account it names.
  if (auto unfit = drav::core::unfit_text_refusal(orvane::com::bstr_view(name), "name"))
    return fail(E_INVALIDARG, *unfit, ICDBNamedObject::iid);
  if (auto unfit = drav::core::unfit_text_refusal(orvane::com::bstr_view(user_name), "user name"))
    return fail(E_INVALIDARG, *unfit, ICKBUser::iid);
  // Only a null is refused for the last and the first name; an empty text is accepted, unlike for
  // the name above.
  if (!last_name) return fail(E_POINTER, "Input Last Name string is NULL", ICKBUser::iid);
  if (!first_name) return fail(E_POINTER, "Input First Name string is NULL", ICKBUser::iid);
  if (HRESULT hr = InitNewNamed(name, description, manager, environment, row); FAILED(hr)) return hr;
  // Filled with assign and not with the setters, so that a new record does not report a change for
  // each column.
  if (HRESULT hr = assign(last_name_, last_name); FAILED(hr)) return hr;
  if (HRESULT hr = assign(first_name_, first_name); FAILED(hr)) return hr;
  return assign(user_name_, user_name);
}

// Common body of the three getters. It is static because it works only on the member handed in.
HRESULT CCKBUser::give(const Bstr& member, BSTR* out) {
  if (!out) return fail(E_POINTER, "Output BSTR is NULL", ICKBUser::iid);
  return member.copy_to(out);
}

// Applies the same test as InitNewUser, so a login that could not be created cannot be brought in
// by a later change either. Last and first name go straight to take.
HRESULT CCKBUser::put_UserName(BSTR text) {
  if (auto unfit = drav::core::unfit_text_refusal(orvane::com::bstr_view(text), "user name"))
    return fail(E_INVALIDARG, *unfit, ICKBUser::iid);
  return take(user_name_, text);
}

// Common body of the setters. The change is reported only after the text was taken over, so a
// failed assignment marks nothing as changed. An empty text is allowed, a null is not.
HRESULT CCKBUser::take(Bstr& member, BSTR text) {
  if (!text) return fail(E_POINTER, "Input BSTR is NULL", ICKBUser::iid);
  if (HRESULT hr = assign(member, text); FAILED(hr)) return hr;
  return object_changed();
}

// ------------------------------------------------------------ the manager

HRESULT CCKBUserManager::Initialize(IProductEnvironment* environment) {
  // Leaves the table unopened; LoadTable is called by the methods that create, look up or list
  // users.
  if (!environment) return fail(E_POINTER, "Output IProductEnvironment is NULL", ICKBUserManager::iid);
  core_.table_name_ = Bstr(u"CKB_USER");
  return InitializeBase(environment, nullptr);
}

HRESULT CCKBUserManager::LoadTable() { return detail::open_once(this, core_); }

// Refused input comes back from InitNewUser with *user still null; on success the caller owns the
// reference that QueryInterface adds.
HRESULT CCKBUserManager::CreateUser(BSTR name, BSTR description, BSTR user_name, BSTR last_name, BSTR first_name,
                                    ICKBUser** user) {
  if (!user) return fail(E_POINTER, "Output ICKBUser is NULL", ICKBUserManager::iid);
  *user = nullptr;
  if (HRESULT hr = LoadTable(); FAILED(hr)) return hr;
  ComPtr<CCKBUser> fresh = orvane::com::make_object<CCKBUser>();
  if (!fresh) return E_OUTOFMEMORY;
  if (!core_.table()) return E_POINTER;
  ComPtr<IRowBuffer> row;
  if (HRESULT hr = core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
  if (HRESULT hr =
          fresh->InitNewUser(name, description, user_name, last_name, first_name, this, core_.environment(), row.get());
      FAILED(hr))
    return hr;
  return fresh->QueryInterface(ICKBUser::iid, reinterpret_cast<void**>(user));
}

HRESULT CCKBUserManager::GetUser(IUID* id, ICKBUser** user) {
  if (!user) return fail(E_POINTER, "Output ICKBUser is NULL", ICKBUserManager::iid);
  *user = nullptr;
  if (HRESULT hr = LoadTable(); FAILED(hr)) return hr;
  return cdb::lookup<CCKBUser>(this, core_, id, user);
}

HRESULT CCKBUserManager::GetAll(ICKBUserCollection** users) {
  if (!users) return fail(E_POINTER, "Output ICKBUserCollection is NULL", ICKBUserManager::iid);
  *users = nullptr;
  if (HRESULT hr = LoadTable(); FAILED(hr)) return hr;
  return cdb::list_all<CCKBUser, CCKBUserCollection>(this, core_, users);
}

// Users carry no use count, so this goes straight to the base's deletion, where a spatial
// reference would only lose one use.
HRESULT CCKBUserManager::DeleteUser(ICKBUser* user) { return DeleteObject(user); }

HRESULT CCKBUserManager::Clear() {
  if (HRESULT hr = core_.clear(); FAILED(hr)) return hr;
  // Only a cache that once held the whole table has to match it again. A partial cache makes no
  // claim about users it does not hold, so clearing is enough.
  if (!core_.complete_cache() || !core_.table()) return S_OK;
  // Example: the cache holds A, B and the pending C, and the table now has A and D. The pass
  // collects A and D and brings in D; then B leaves the cache and C stays because it is pending.
  std::set<std::u16string> stored;
  auto note = [&](const Bstr& key) {
    // Keys are noted in the form gfid_key gives them, and a row without a key is not noted.
    if (!key.empty()) stored.insert(cdb::gfid_key(key.view()));
    return cdb::KeepCached{core_}(key);
  };
  if (HRESULT hr = cdb::load_all_rows<CCKBUser>(static_cast<ICKBUserManager*>(this), core_, note); FAILED(hr))
    return hr;
  // Has to wait until the whole table was read without error: a set from a broken-off pass would
  // make users that still exist look deleted.
  core_.drop_unpending_except(stored);
  return S_OK;
}

HRESULT CCKBUserManager::Compare(IWorkspace*, ICDBToolVersionManager* registry, VARIANT_BOOL, UINT*,
                                 cdbVOCompare* result) {
  return CompareTable(kUpgrade, registry, result);
}

// No recount follows here, since the user table has no use count to fill.
HRESULT CCKBUserManager::Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL,
                                 ITrackCancel* tracker, cdbUpgradeError* error) {
  return UpgradeTable(kUpgrade, workspace, registry, tracker, error, [&](ICDBToolVersion* record, std::u16string_view) {
    // A table with a record has its layout; one without gets the audit columns.
    return record ? S_OK : AddAuditFieldsToTable(workspace, Bstr(u"CKB_USER"), VARIANT_FALSE);
  });
}

}  // namespace drav::databases
