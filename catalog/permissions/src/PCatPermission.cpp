// CPCatPermission: one user's level on one catalog entry, its row and the
// library user it names (see PCatPermission.h).
#include "drav/catalog/permissions/PCatPermission.h"

#include <drav/cdb/library_managers.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

namespace drav::catalog {

using cdb::Bstr;
using cdb::ComPtr;
using cdb::Variant;

namespace {

// Shared by InitNewPermission and put_Permission, which both refuse with E_INVALIDARG before
// changing the object.
constexpr std::string_view kLevelRefused = "The permission level must be 0 (create), 1 (edit) or 2 (read)";

// The user a USERID text names: through the manager's resolver when it has
// one, else the library's user manager. S_FALSE and null when none.
HRESULT resolve_user(ICDBManager* manager, IProductEnvironment* environment, std::u16string_view text,
                     ComPtr<ICKBUser>& out) {
  // Cleared first, so that the early returns below leave the caller with no user instead of an old
  // one.
  out = nullptr;
  // The manager's resolver comes first because it can remember users while many rows are read. A
  // null manager, or one without that interface, falls through to the library.
  if (ComPtr<IPCatUserResolver> resolver;
      manager && SUCCEEDED(manager->QueryInterface(IPCatUserResolver::iid, resolver.put_void())) && resolver)
    return resolver->ResolveUser(text, out.put());
  ComPtr<ICKBUserManager> users;
  if (HRESULT hr = cdb::library_manager(environment, &IPLEnvironment::get_CKBUserManager, users); FAILED(hr)) return hr;
  ComPtr<IUID> id;
  if (HRESULT hr = cdb::new_uid(id); FAILED(hr)) return hr;
  // A text that is no GUID leaves the UID without a value: no user.
  if (FAILED(id->put_Value(Variant(Bstr(text))))) return S_FALSE;
  return users->GetUser(id.get(), out.put());
}

}  // namespace

// The column positions are looked up once per object: one call fills all three, so idx_user_ still
// at -1 stands for "not looked up yet".
HRESULT CPCatPermission::FindPermissionFields() {
  if (!fields_) return E_FAIL;
  if (idx_user_ != -1) return S_OK;
  static const Bstr user(u"USERID"), path(u"ENTRYPATH"), level(u"PERMISSION");
  return find_fields(fields_.get(), {{user, &idx_user_}, {path, &idx_path_}, {level, &idx_level_}});
}

// Keeps user_ and user_key_ in step. The key is emptied first, so a null user leaves "", which the
// manager's Index passes over.
HRESULT CPCatPermission::HoldUser(ComPtr<ICKBUser> user) {
  user_key_.clear();
  user_ = std::move(user);
  if (!user_) return S_OK;
  return cdb::object_key(user_.get(), user_key_);
}

// Only a permission without a user but with a USERID text is looked up again. S_OK tells the
// manager that the user key has changed and its indexes need a rebuild; S_FALSE leaves them as
// they are.
HRESULT CPCatPermission::ResolveStoredUser() {
  if (user_ || stored_user_.vt() != VT_BSTR) return S_FALSE;
  ComPtr<ICKBUser> found;
  if (HRESULT hr = resolve_user(manager_, environment_, orvane::com::bstr_view(stored_user_->bstrVal), found);
      FAILED(hr))
    return hr;
  if (!found) return S_FALSE;
  if (HRESULT hr = HoldUser(found); FAILED(hr)) return hr;
  return S_OK;
}

// Used both for the first read and for Sync from the row, so each read replaces the user, its key
// and the stored text together.
HRESULT CPCatPermission::LoadFields() {
  if (HRESULT hr = FindPermissionFields(); FAILED(hr)) return hr;
  Variant user;
  if (HRESULT hr = row_->get_Value(idx_user_, user.put()); FAILED(hr)) return hr;
  if (user.vt() == VT_BSTR) {
    ComPtr<ICKBUser> found;
    if (HRESULT hr = resolve_user(manager_, environment_, orvane::com::bstr_view(user->bstrVal), found); FAILED(hr))
      return hr;
    if (HRESULT hr = HoldUser(found); FAILED(hr)) return hr;
    // Kept even when no user was found: Sync writes this text back and ResolveStoredUser tries it
    // again. The move comes last because the lookup reads the same string.
    stored_user_ = std::move(user);
  } else {
    // A USERID that is not text names nobody, so a user left from an earlier read must go too.
    HoldUser(nullptr);
    stored_user_ = Variant();
  }
  Variant path;
  if (HRESULT hr = row_->get_Value(idx_path_, path.put()); FAILED(hr)) return hr;
  path_ = path.vt() == VT_BSTR ? std::u16string(orvane::com::bstr_view(path->bstrVal)) : std::u16string();
  Variant level;
  if (HRESULT hr = row_->get_Value(idx_level_, level.put()); FAILED(hr)) return hr;
  if (level.vt() == VT_I4) level_ = static_cast<pcatPermissionLevel>(level->lVal);
  return S_OK;
}

HRESULT CPCatPermission::InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  if (HRESULT hr = Base::InitFromRow(manager, environment, row); FAILED(hr)) return hr;
  return LoadFields();
}

// The arguments are checked before any member changes. The entry itself is not held, only its path
// at this moment; a later rename arrives through MovePath.
HRESULT CPCatPermission::InitNewPermission(pcatPermissionLevel level, IPCatEntry* entry, ICKBUser* user,
                                           IProductEnvironment* environment, ICDBManager* manager, IRowBuffer* row) {
  if (!entry) return fail(E_INVALIDARG, "The input entry is NULL", IPCatPermission::iid);
  if (!user) return fail(E_INVALIDARG, "The input user is NULL", IPCatPermission::iid);
  if (!is_permission_level(level)) return fail(E_INVALIDARG, kLevelRefused, IPCatPermission::iid);
  ComPtr<IPCatID> id;
  if (HRESULT hr = entry->get_PCatID(id.put()); FAILED(hr)) return hr;
  if (!id) return E_POINTER;
  Bstr path;
  if (HRESULT hr = id->get_Path(path.put()); FAILED(hr)) return hr;
  // Held before the manager learns of the object, which indexes it by both.
  if (HRESULT hr = HoldUser(ComPtr<ICKBUser>(user)); FAILED(hr)) return hr;
  path_ = std::u16string(path.view());
  level_ = level;
  stored_user_ = Variant();
  return Base::InitNew(manager, environment, row);
}

// VARIANT_TRUE writes the members to the row; another value reads them back from it through
// LoadFields.
HRESULT CPCatPermission::Sync(VARIANT_BOOL to_row) {
  if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
  if (to_row != VARIANT_TRUE) return LoadFields();
  if (HRESULT hr = FindPermissionFields(); FAILED(hr)) return hr;
  // Without a resolved user the text read from the row is written back.
  Variant user = stored_user_.vt() == VT_BSTR ? stored_user_ : Variant::null();
  // A resolved user's ID wins over the stored text. With no user and the text "X" read earlier,
  // "X" is written again; with neither, the column gets null.
  if (user_) {
    ComPtr<IUID> id;
    if (HRESULT hr = user_->get_ID(id.put()); FAILED(hr)) return hr;
    if (!id) return E_POINTER;
    Variant value;
    if (HRESULT hr = id->get_Value(value.put()); FAILED(hr)) return hr;
    if (value.vt() == VT_BSTR) user = value;
  }
  if (HRESULT hr = row_->put_Value(idx_user_, user); FAILED(hr)) return hr;
  if (HRESULT hr = row_->put_Value(idx_path_, Variant(Bstr(path_))); FAILED(hr)) return hr;
  if (HRESULT hr = row_->put_Value(idx_level_, Variant(static_cast<LONG>(level_))); FAILED(hr)) return hr;
  // Remembered only after all three columns were accepted, so the stored text matches what the row
  // was given.
  if (user.vt() == VT_BSTR) stored_user_ = user;
  return S_OK;
}

// Changes the path without touching the manager's indexes; MovePermissions marks them for a
// rebuild before it calls this.
HRESULT CPCatPermission::MovePath(std::u16string path) {
  path_ = std::move(path);
  return object_changed();
}

HRESULT CPCatPermission::get_User(ICKBUser** out) {
  if (!out) return fail(E_POINTER, "The input pointer is NULL", IPCatPermission::iid);
  return user_.copy_to(out);
}

HRESULT CPCatPermission::get_EntryPath(BSTR* out) {
  if (!out) return fail(E_POINTER, "The input pointer is NULL", IPCatPermission::iid);
  return Bstr(path_).copy_to(out);
}

HRESULT CPCatPermission::get_Permission(pcatPermissionLevel* out) {
  if (!out) return fail(E_POINTER, "The input pointer is NULL", IPCatPermission::iid);
  *out = level_;
  return S_OK;
}

// The indexes hold no level, so a change here needs no rebuild, only the mark that the object
// changed.
HRESULT CPCatPermission::put_Permission(pcatPermissionLevel level) {
  if (!is_permission_level(level)) return fail(E_INVALIDARG, kLevelRefused, IPCatPermission::iid);
  level_ = level;
  return object_changed();
}

}  // namespace drav::catalog
