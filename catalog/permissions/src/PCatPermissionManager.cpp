// CPCatPermissionManager: loading, look-ups, grants, moves and deletions of
// the permissions in PCAT_PERMISSION (see PCatPermissionManager.h).
#include "drav/catalog/permissions/PCatPermissionManager.h"

#include <algorithm>
#include <set>

#include <drav/cdb/library_managers.h>
#include <drav/cdb/record_lookups.h>
#include <drav/cdb/row_walk.h>
#include <drav/core/CDRAVUtils.h>
#include <drav/core/string_table.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

namespace drav::catalog {

using cdb::Bstr;
using cdb::ComPtr;
using cdb::Variant;
using orvane::com::make_object;

namespace {

// Given to the core as the table's name and used again when the upgrade adds the audit fields.
constexpr char16_t kTable[] = u"PCAT_PERMISSION";
// Separates the levels of an entry path. FindPermission cuts a path at its last separator, and
// at_or_below asks for one right after the common part.
constexpr std::u16string_view kSeparator = u"::";
// The string table number of the progress text, which Upgrade loads only when it has a tracker.
constexpr unsigned kUpgradeText = 159;

// The entry's "::" path.
HRESULT entry_path(IPCatEntry* entry, std::u16string& path) {
  // An entry that answers without an ID counts as an error, so no caller goes on with an empty
  // path that was never the entry's.
  ComPtr<IPCatID> id;
  if (HRESULT hr = entry->get_PCatID(id.put()); FAILED(hr)) return hr;
  if (!id) return E_POINTER;
  Bstr text;
  if (HRESULT hr = id->get_Path(text.put()); FAILED(hr)) return hr;
  path.assign(text.view());
  return S_OK;
}

// Whether `path` is `top` or lies below it, in whole "::" levels.
bool at_or_below(std::u16string_view path, std::u16string_view top) {
  // With top "Top::Parks" (10 characters), "Top::Parks::Lakes" is below it: the first 10 match and
  // "::" follows. "Top::Parkside" also starts with those 10, but "si" follows, so it is another
  // entry. A plain prefix test would move or delete the grants of such siblings. "Top::Parks::"
  // with nothing after the separator does not count as below.
  if (path.size() == top.size()) return path == top;
  return path.size() > top.size() + kSeparator.size() && path.substr(0, top.size()) == top &&
         path.substr(top.size(), kSeparator.size()) == kSeparator;
}

// The look-ups give a borrowed pointer that the cache holds, so the caller's reference is added
// here. For null it returns S_FALSE and leaves the output alone; FindPermission has already set
// that to null.
HRESULT hand_out(CPCatPermission* permission, IPCatPermission** out) {
  if (!permission) return S_FALSE;
  *out = permission;
  permission->AddRef();
  return S_OK;
}

HRESULT new_collection(ComPtr<CPCatPermissionCollection>& out) {
  out = make_object<CPCatPermissionCollection>();
  return out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

CPCatPermissionManager::CPCatPermissionManager() {
  // New grants are checked against the table inside the commit's session,
  // under the lock every commit of the table takes (see ManagerCore): two
  // writers granting one user one entry cannot both store it.
  core_.check_before_insertions_ = [this] { return CheckNewPermissions(); };
  set_identity(u"PCatPermissionManager", false);
}

HRESULT CPCatPermissionManager::Initialize(IProductEnvironment* environment) {
  if (!environment) return fail(E_INVALIDARG, "Input IProductEnvironment is NULL", IPCatPermissionManager::iid);
  // A second environment: what was read from the first one goes.
  core_.start_over();
  // Both flags fall together: the next call opens the table again, and the next look-up or listing
  // reads its rows again.
  table_opened_ = whole_ = false;
  dirty_ = true;
  core_.table_name_ = Bstr(kTable);
  return InitializeBase(environment, nullptr);
}

// ---------------------------------------------------------------- loading

HRESULT CPCatPermissionManager::EnsureLoaded() {
  // Opens the table and reads no rows, which is enough for GetPermission and for the administrator
  // check. MakeWhole is the step that reads the rows.
  if (table_opened_) return S_OK;
  if (!core_.environment()) return E_POINTER;
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  table_opened_ = true;
  return S_OK;
}

// While many rows are read: each USERID text is looked up once.
struct CPCatPermissionManager::UserMemo {
  // Registers its map with the manager for as long as the memo lives; the destructor takes it away
  // again on each way out, an early error return included. ResolveUser then finds no map and asks
  // the library each time.
  explicit UserMemo(CPCatPermissionManager& m) : manager(m) { manager.users_seen_ = &seen; }
  ~UserMemo() { manager.users_seen_ = nullptr; }
  CPCatPermissionManager& manager;
  // Holds a null for a text that names no user, so unknown users are asked for once as well.
  std::map<std::u16string, ComPtr<ICKBUser>, std::less<>> seen;
};

// The rows go into the cache unmade: a permission becomes an object (and
// resolves its user) when a look-up or a listing asks for it, and the
// indexes read the user and the path of the others from their rows. The
// first load indexes the rows as it reads them; a later one leaves the
// indexes to a rebuild from the cache.
HRESULT CPCatPermissionManager::LoadAll() {
  // Reached with a filled cache when, for example, a permission was created or an earlier load
  // stopped part way. The callback below would see only the rows of this load, so the indexes are
  // left to EnsureIndex, which walks the whole cache.
  if (!core_.cached().empty()) {
    dirty_ = true;
    return LoadRowsUnmade<CPCatPermission>(u"", u"*");
  }
  index_ = std::make_unique<Indexes>();
  // Set before the load, because the callback may raise it again for a row it could not index;
  // clearing it afterwards would lose that.
  dirty_ = false;
  RowColumns columns;
  const HRESULT hr = LoadRowsUnmade<CPCatPermission>(u"", u"*", [&](std::u16string_view key, IRow* row) {
    // A row that cannot be read here is made by the rebuild.
    if (FAILED(IndexRow(key, row, columns))) dirty_ = true;
    return S_OK;
  });
  // The indexes then cover only part of the rows, and the next EnsureIndex must not take them as
  // complete.
  if (FAILED(hr)) dirty_ = true;
  return hr;
}

// Whole only once every row was read: a load that failed part way is
// reported, and the next call reads the rows it has not cached yet.
HRESULT CPCatPermissionManager::MakeWhole() {
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  if (whole_) return S_OK;
  if (HRESULT hr = LoadAll(); FAILED(hr)) return hr;
  // From here on a key missing from the cache is taken as a missing permission: GetPermission
  // answers S_FALSE without asking the table.
  whole_ = true;
  core_.mark_loaded();
  core_.set_complete_cache(true);
  return S_OK;
}

HRESULT CPCatPermissionManager::ResolveUsersAgain() {
  // A made permission without a user has an empty user key and so adds nothing to an index built
  // from it. Once its user is found it must be indexed, hence the rebuild. The mark is set per
  // permission, so a failure later in the loop does not lose it for those already resolved.
  for (const auto& [key, object] : core_.live()) {
    if (!object.made()) continue;  // resolves its user when made
    auto* permission = dynamic_cast<CPCatPermission*>(object.get());
    if (!permission) continue;
    const HRESULT hr = permission->ResolveStoredUser();
    if (FAILED(hr)) return hr;
    if (hr == S_OK) dirty_ = true;
  }
  return S_OK;
}

HRESULT CPCatPermissionManager::ResolveUser(std::u16string_view text, ICKBUser** user) {
  if (!user) return E_POINTER;
  *user = nullptr;
  // The memo is there only during a bulk read. A remembered null gives the same S_FALSE as a fresh
  // lookup that finds nobody.
  if (users_seen_)
    if (auto it = users_seen_->find(text); it != users_seen_->end()) {
      if (!it->second) return S_FALSE;
      return it->second.copy_to(user);
    }
  ComPtr<ICKBUserManager> users;
  if (HRESULT hr = cdb::library_manager(core_.environment(), &IPLEnvironment::get_CKBUserManager, users); FAILED(hr))
    return hr;
  ComPtr<IUID> id;
  if (HRESULT hr = cdb::new_uid(id); FAILED(hr)) return hr;
  ComPtr<ICKBUser> found;
  // A text that is no GUID leaves the UID without a value: no user.
  if (SUCCEEDED(id->put_Value(Variant(Bstr(text)))))
    if (HRESULT hr = users->GetUser(id.get(), found.put()); FAILED(hr)) return hr;
  // Remembered whether or not a user was found; a lookup that failed has returned above and leaves
  // no entry, so it can be tried again.
  if (users_seen_) users_seen_->emplace(std::u16string(text), found);
  *user = found.detach();
  return *user ? S_OK : S_FALSE;
}

// ---------------------------------------------------------------- indexes

namespace {

// Keeps a key list in the cache's key order without twins; keys indexed
// in cache order arrive last.
template <typename List>
void add_key(List& keys, std::u16string_view key) {
  // The usual case appends in constant time, since a walk over the cache brings its keys in order.
  // A late key takes the binary search below: adding B to [A, C] puts it before C, and adding C
  // again changes nothing. The order matters twice, for the search itself and because listings
  // follow it.
  if (keys.empty() || cdb::key_less(keys.back(), key)) {
    keys.emplace_back(key);
    return;
  }
  auto at = std::lower_bound(keys.begin(), keys.end(), key,
                             [](const auto& a, std::u16string_view b) { return cdb::key_less(a, b); });
  if (at == keys.end() || std::u16string_view(*at) != key) keys.emplace(at, key);
}

}  // namespace

// Builds the look-up key in one reused buffer, so the returned view holds only until the next
// call. The NUL keeps the two parts apart: without it, user "ab" with path "c" and user "a" with
// path "bc" would share one key.
std::u16string_view CPCatPermissionManager::user_path_key(std::u16string_view user, std::u16string_view path) {
  user_path_scratch_.assign(user);
  user_path_scratch_.push_back(u'\0');
  user_path_scratch_.append(path);
  return user_path_scratch_;
}

void CPCatPermissionManager::Index(CPCatPermission* permission) {
  if (permission) Index(permission->key(), permission->user_key(), permission->path());
}

// A user key that names no user indexes a permission that, once made, has
// no user: the look-ups check what they find against the made object.
void CPCatPermissionManager::Index(std::u16string_view key, std::u16string_view user_key, std::u16string_view path) {
  // A permission without a user cannot be found by user. It stays reachable through the walks over
  // the cache that compare paths alone, such as GetPermissionsByEntry.
  if (user_key.empty()) return;
  // Finds the list of a text or adds an empty one. The new key is built in the indexes' own
  // memory, so it is released together with them when a rebuild replaces the whole structure.
  auto list = [&](KeyIndex& index, std::u16string_view text) -> KeyList& {
    auto it = index.find(text);
    if (it == index.end()) it = index.emplace(std::pmr::u16string(text, &index_->memory), KeyList()).first;
    return it->second;
  };
  add_key(list(index_->by_user, user_key), key);
  add_key(list(index_->by_user_path, user_path_key(user_key, path)), key);
}

// The user and the path of a row whose permission nobody asked for yet, as
// that permission reads them (LoadFields): the user key is the key form of
// the USERID text.
HRESULT CPCatPermissionManager::IndexRow(std::u16string_view key, IRow* row, RowColumns& columns) {
  // The column positions are kept while rows share one field set. RowColumns holds a reference to
  // that set, so comparing addresses is sound: no other set can take the address in the meantime.
  ComPtr<IFields> fields;
  if (HRESULT hr = row->get_Fields(fields.put()); FAILED(hr)) return hr;
  if (fields.get() != columns.fields.get()) {
    columns.fields = fields;
    static const Bstr user(u"USERID"), path(u"ENTRYPATH");
    if (HRESULT hr = fields->FindField(user, &columns.user); FAILED(hr)) return hr;
    if (HRESULT hr = fields->FindField(path, &columns.path); FAILED(hr)) return hr;
  }
  if (columns.user < 0 || columns.path < 0) return S_OK;
  Variant user, path;
  if (HRESULT hr = row->get_Value(columns.user, user.put()); FAILED(hr)) return hr;
  // No user text means no entry in either index, the same outcome as for a made permission with no
  // user. That is a success, not a reason to make the object.
  if (user.vt() != VT_BSTR) return S_OK;
  if (HRESULT hr = row->get_Value(columns.path, path.put()); FAILED(hr)) return hr;
  const std::u16string_view text = orvane::com::bstr_view(user->bstrVal);
  cdb::GuidKeyBuffer buffer;
  // Text that is a GUID is turned into its key form, to match what look-ups get from object_key;
  // other text is indexed as it stands. Such an entry finds nothing wrong, since a look-up also
  // compares the user key of the made permission.
  const std::u16string_view user_key =
      cdb::guid_key(text, buffer) ? std::u16string_view(buffer.data(), buffer.size()) : text;
  Index(key, user_key, path.vt() == VT_BSTR ? orvane::com::bstr_view(path->bstrVal) : std::u16string_view());
  return S_OK;
}

namespace {

// The manager's own permission behind an object of its cache (not held:
// the cache holds it); null for any other object.
template <typename Object>
CPCatPermission* permission_of(const Object& object) {
  // Asks for the private state interface instead of casting, so an object of another class gives
  // null. The question can also make a permission that was still only a row, which resolves its
  // user at that point.
  ComPtr<IPCatPermissionState> state;
  CPCatPermission* permission = nullptr;
  if (!object || FAILED(object->QueryInterface(IPCatPermissionState::iid, state.put_void())) || !state ||
      FAILED(state->get_State(&permission)))
    return nullptr;
  return permission;
}

}  // namespace

// Needed before each use of the indexes, after MakeWhole has filled the cache. A clean index costs
// one test; a dirty one is thrown away and built again from every cached permission, deleted ones
// included, which Live filters out later.
void CPCatPermissionManager::EnsureIndex() {
  if (!dirty_) return;
  index_ = std::make_unique<Indexes>();
  // An upper bound: each cached permission adds at most one pair of user and path.
  index_->by_user_path.reserve(core_.cached().size());
  RowColumns columns;
  for (const auto& [key, object] : core_.cached()) {
    // Indexing from the row avoids making the object and looking up its user, which is what keeps
    // the first look-up cheap for a large table.
    if (IRow* row = object.row(); row && SUCCEEDED(IndexRow(key, row, columns))) continue;
    // Made, or made now when its row could not be read.
    if (CPCatPermission* p = permission_of(object)) Index(p);
  }
  // Cleared last, once every cached permission has been visited.
  dirty_ = false;
}

// Turns an index key into a permission, and gives null for a stale key instead of failing. The
// pointer is borrowed from the cache; a caller that keeps it beyond the call must add a reference,
// as hand_out does.
CPCatPermission* CPCatPermissionManager::Live(std::u16string_view key) {
  // Most caches hold no deletion: no copy of the key to ask.
  if (!core_.deleted_keys().empty() && core_.is_deleted(std::u16string(key))) return nullptr;
  ICDBObject* object = core_.find_cached(key);
  if (!object) return nullptr;
  return permission_of(object);
}

CPCatPermission* CPCatPermissionManager::OnPath(const std::u16string& user, std::u16string_view path) {
  // The index only proposes candidates. Each is checked against the made object, since its key may
  // be stale or its USERID may name a user the library does not know. The first match in key order
  // wins.
  auto it = index_->by_user_path.find(user_path_key(user, path));
  if (it == index_->by_user_path.end()) return nullptr;
  for (const auto& key : it->second)
    if (CPCatPermission* p = Live(key); p && p->user_key() == user && p->path() == path) return p;
  return nullptr;
}

HRESULT CPCatPermissionManager::ObjectLoaded(ICDBObject* object) {
  // Loaded objects read their columns only afterwards; one made from a row
  // of the cache is indexed by that row already.
  if (!core_.making()) dirty_ = true;
  return Base::ObjectLoaded(object);
}

HRESULT CPCatPermissionManager::ObjectCreated(ICDBObject* object) {
  if (HRESULT hr = Base::ObjectCreated(object); FAILED(hr)) return hr;
  // A new permission already holds its user and path here, so it is added to the indexes directly.
  // When they are dirty this is skipped, as the rebuild will meet it in the cache.
  if (CPCatPermission* p = dirty_ ? nullptr : permission_of(object)) Index(p);
  return S_OK;
}

// The mark is set before the base commits, so it stands even when the commit fails part way. With
// nothing pending the indexes are kept, and a needless rebuild is saved.
HRESULT CPCatPermissionManager::Commit() {
  if (core_.pending()) dirty_ = true;  // deleted objects leave the cache, new ones are read back
  return Base::Commit();
}

HRESULT CPCatPermissionManager::Cancel() {
  dirty_ = true;
  return Base::Cancel();
}

// The mark comes first here too, ahead of anything that can fail.
HRESULT CPCatPermissionManager::Clear() {
  dirty_ = true;
  if (HRESULT hr = Base::Clear(); FAILED(hr)) return hr;
  // A cache that was never whole has no rows to catch up with: the next listing or look-up reads
  // the table anyway.
  if (!whole_ || !core_.table()) return S_OK;
  return FollowOtherWriters();
}

// After another writer committed: the rows added since enter the cache and
// the permissions whose rows are gone leave it, unless pending here.
HRESULT CPCatPermissionManager::FollowOtherWriters() {
  // The keys of all rows now in the table, in the same form as the cache's keys. The callback
  // notes a key before KeepCached decides about the row, so rows cached already are counted as
  // stored too.
  std::set<std::u16string> stored;
  auto note = [&](const Bstr& key) {
    if (!key.empty()) stored.insert(cdb::gfid_key(key.view()));
    return cdb::KeepCached{core_}(key);
  };
  UserMemo memo(*this);
  if (HRESULT hr = cdb::load_all_rows<CPCatPermission>(static_cast<IPCatPermissionManager*>(this), core_, note);
      FAILED(hr))
    return hr;
  // Only after a complete walk. Had the load failed half way, the set would lack rows that still
  // exist, and their permissions would be dropped as deleted.
  core_.drop_unpending_except(stored);
  return S_OK;
}

// ---------------------------------------------------------------- IPCatPermissionManager

HRESULT CPCatPermissionManager::get_IsAdministrator(VARIANT_BOOL* admin) {
  // The answer is VARIANT_FALSE until the table says otherwise, so a caller that looks at it after
  // a failure sees no rights.
  if (!admin) return E_POINTER;
  *admin = VARIANT_FALSE;
  // The table must be open to be asked whether it can be edited; its rows are not read for this.
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  return CDRAVUtils::Table_IsEditable(core_.table(), admin);
}

// Called by the creating and deleting methods of the public interface before they change anything.
// A failed check is passed on as its own error, not as a denial.
HRESULT CPCatPermissionManager::RequireAdministrator() {
  VARIANT_BOOL admin = VARIANT_FALSE;
  if (HRESULT hr = get_IsAdministrator(&admin); FAILED(hr)) return hr;
  if (admin != VARIANT_TRUE)
    return fail(E_ACCESSDENIED, "Only a catalog administrator may create or delete permissions.",
                IPCatPermissionManager::iid);
  return S_OK;
}

HRESULT CPCatPermissionManager::CreatePermission(pcatPermissionLevel level, IPCatEntry* entry, ICKBUser* user,
                                                 IPCatPermission** out) {
  if (!out) return fail(E_POINTER, "Output pointer is NULL", IPCatPermissionManager::iid);
  *out = nullptr;
  if (!entry) return fail(E_INVALIDARG, "The input entry is NULL", IPCatPermission::iid);
  if (!user) return fail(E_INVALIDARG, "The input user is NULL", IPCatPermission::iid);
  if (!is_permission_level(level))
    return fail(E_INVALIDARG, "The permission level must be 0 (create), 1 (edit) or 2 (read)",
                IPCatPermissionManager::iid);
  if (HRESULT hr = RequireAdministrator(); FAILED(hr)) return hr;
  // A lookup that fails cannot tell that the user has none: no twin is made.
  ComPtr<IPCatPermission> existing;
  if (HRESULT hr = GetPermissionByUserAndEntry(user, entry, existing.put()); FAILED(hr)) return hr;
  // The cache was searched above; this asks the table for rows stored since it was read. The
  // commit asks once more through CheckNewPermissions, because another writer can still add the
  // row between now and then.
  bool stored = false;
  if (HRESULT hr = StoredElsewhere(user, entry, stored); FAILED(hr)) return hr;
  // Only a permission on exactly this path stands in the way. A user with a grant on "A" can still
  // get another one on "A::B", and FindPermission then prefers the nearer one.
  if (existing || stored)
    return fail(E_INVALIDARG, "Permission already exists for this user-entry combination.",
                IPCatPermissionManager::iid);
  ComPtr<CPCatPermission> permission = make_object<CPCatPermission>();
  if (!permission) return E_OUTOFMEMORY;
  ComPtr<IRowBuffer> row;
  // The administrator check has opened the table, so core_.table() can be used here.
  if (HRESULT hr = core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
  // The output is set only after this succeeds, so a failed initialization releases the object and
  // the caller gets null.
  if (HRESULT hr = permission->InitNewPermission(level, entry, user, core_.environment(), this, row.get()); FAILED(hr))
    return hr;
  *out = permission.detach();
  return S_OK;
}

// Whether a row that this manager has not read (another process stored it
// since the table was read) gives the user a permission on the entry.
HRESULT CPCatPermissionManager::StoredElsewhere(ICKBUser* user, IPCatEntry* entry, bool& found) {
  // Reduces the two objects to the texts that the row would hold; the overload below does the
  // query and also serves the commit's check.
  found = false;
  std::u16string user_key, path;
  if (HRESULT hr = cdb::object_key(user, user_key); FAILED(hr)) return hr;
  if (HRESULT hr = entry_path(entry, path); FAILED(hr)) return hr;
  return StoredElsewhere(user_key, path, found);
}

HRESULT CPCatPermissionManager::StoredElsewhere(const std::u16string& user_key, const std::u16string& path,
                                                bool& found) {
  found = false;
  // Literals of the clause, which the platform binds as values.
  const std::u16string clause =
      u"USERID = " + cdb::sql_literal(user_key) + u" AND ENTRYPATH = " + cdb::sql_literal(path);
  const HRESULT hr = cdb::walk_gfids(core_.table(), {.where = clause, .subfields = u"GFID"},
                                     [&](const cdb::WalkedRow&, const Bstr& key) {
                                       // A cached permission is the cache's business: it may be moved or
                                       // deleted here already.
                                       if (!key.empty() && core_.is_cached(cdb::gfid_key(key.view()))) return S_OK;
                                       // One row is enough. The answer travels in `found`, and the
                                       // S_FALSE that the callback returns is turned into S_OK
                                       // below, so callers see only real errors as failures.
                                       found = true;
                                       return S_FALSE;
                                     });
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CPCatPermissionManager::CheckNewPermissions() {
  // Looks at the permissions created here and not yet stored. One without a user or a path cannot
  // clash on the pair and is passed over. A grant deleted and made again here passes as well: the
  // old row's key is still cached, and StoredElsewhere ignores cached keys.
  for (const auto& node : core_.created()) {
    ComPtr<IPCatPermission> permission;
    if (!node.second || FAILED(node.second->QueryInterface(IPCatPermission::iid, permission.put_void())) || !permission)
      continue;
    ComPtr<ICKBUser> user;
    Bstr path;
    if (HRESULT hr = permission->get_User(user.put()); FAILED(hr)) return hr;
    if (HRESULT hr = permission->get_EntryPath(path.put()); FAILED(hr)) return hr;
    std::u16string user_key;
    if (!user || path.empty() || cdb::object_key(user.get(), user_key) != S_OK) continue;
    bool stored = false;
    if (HRESULT hr = StoredElsewhere(user_key, path.str(), stored); FAILED(hr)) return hr;
    // Returning a failure here is what stops the commit before its insertions.
    if (stored)
      return fail(E_INVALIDARG, "Permission already exists for this user-entry combination.",
                  IPCatPermissionManager::iid);
  }
  return S_OK;
}

HRESULT CPCatPermissionManager::GetPermission(IUID* id, IPCatPermission** out) {
  if (!out) return fail(E_POINTER, "Output IPCatPermission is NULL", IPCatPermissionManager::iid);
  *out = nullptr;
  // Opens the table but does not read all of it: a look-up by ID can be answered from a single
  // row.
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  ComPtr<ICDBObject> cached;
  HRESULT hr = GetCachedObject(id, cached.put());
  if (hr != S_OK) return hr;
  if (cached) {
    cached->QueryInterface(IPCatPermission::iid, reinterpret_cast<void**>(out));
    return *out ? S_OK : S_FALSE;
  }
  // With every row read, a miss in the cache is the answer. Otherwise the row is fetched on its
  // own and a permission is built from it.
  if (whole_) return S_FALSE;
  ComPtr<IRowBuffer> row;
  if (hr = GetRowByID(id, row.put()); hr != S_OK) return hr;
  ComPtr<CPCatPermission> permission = make_object<CPCatPermission>();
  if (!permission) return E_OUTOFMEMORY;
  if (hr = permission->InitFromRow(this, core_.environment(), row.get()); FAILED(hr)) return hr;
  *out = permission.detach();
  return S_OK;
}

HRESULT CPCatPermissionManager::GetAll(IPCatPermissionCollection** out) {
  if (!out) return fail(E_POINTER, "Output IPCatPermissionCollection is NULL", IPCatPermissionManager::iid);
  *out = nullptr;
  ComPtr<CPCatPermissionCollection> collection;
  // Reads the table on the first call only. Pending creations are listed and pending deletions are
  // not, as the list comes from the live part of the cache.
  if (HRESULT hr = MakeWhole(); FAILED(hr)) return hr;
  if (HRESULT hr = new_collection(collection); FAILED(hr)) return hr;
  // The cache as it stands; the kept stamp is left alone, so that the next
  // Refresh still sees another writer's store (taking the recorded stamp
  // here would mark it seen without reading it).
  if (HRESULT hr = AddLiveCached(collection.get()); FAILED(hr)) return hr;
  *out = collection.detach();
  return S_OK;
}

HRESULT CPCatPermissionManager::FindPermission(ICKBUser* user, IPCatEntry* entry, VARIANT_BOOL recursive,
                                               IPCatPermission** out) {
  if (!user) return fail(E_POINTER, "Input ICKBUser is NULL", IPCatPermissionManager::iid);
  if (!entry) return fail(E_POINTER, "Input IPCatEntry is NULL", IPCatPermissionManager::iid);
  if (!out) return fail(E_POINTER, "Output IPCatPermission is NULL", IPCatPermissionManager::iid);
  *out = nullptr;
  // The order counts: MakeWhole fills the cache, and EnsureIndex further down may then have to
  // rebuild from it. The other way round the search could run on indexes that lack rows.
  if (HRESULT hr = MakeWhole(); FAILED(hr)) return hr;
  std::u16string path;
  if (HRESULT hr = entry_path(entry, path); FAILED(hr)) return hr;
  std::u16string user_key;
  if (HRESULT hr = cdb::object_key(user, user_key); FAILED(hr)) return hr;
  EnsureIndex();
  if (recursive != VARIANT_TRUE) return hand_out(OnPath(user_key, path), out);
  // The entry's own permission, else the nearest ancestor's.
  std::u16string_view level = path;
  // For "A::B::C" this tries "A::B::C", then "A::B", then "A", and ends with S_FALSE when no
  // separator is left. `level` is a view that shrinks over `path`, so no strings are copied for
  // the cuts.
  for (;;) {
    if (CPCatPermission* found = OnPath(user_key, level)) return hand_out(found, out);
    const std::size_t cut = level.rfind(kSeparator);
    if (cut == std::u16string_view::npos) return S_FALSE;
    level = level.substr(0, cut);
  }
}

HRESULT CPCatPermissionManager::GetPermissionByUserAndEntry(ICKBUser* user, IPCatEntry* entry, IPCatPermission** out) {
  return FindPermission(user, entry, VARIANT_FALSE, out);
}

HRESULT CPCatPermissionManager::GetPermissionByUserAndEntryRecursive(ICKBUser* user, IPCatEntry* entry,
                                                                     IPCatPermission** out) {
  return FindPermission(user, entry, VARIANT_TRUE, out);
}

HRESULT CPCatPermissionManager::GetPermissionsByUser(ICKBUser* user, IPCatPermissionCollection** out) {
  if (!user) return fail(E_POINTER, "Input ICKBUser is NULL", IPCatPermissionManager::iid);
  if (!out) return fail(E_POINTER, "Output IPCatPermissionCollection is NULL", IPCatPermissionManager::iid);
  *out = nullptr;
  if (HRESULT hr = MakeWhole(); FAILED(hr)) return hr;
  ComPtr<CPCatPermissionCollection> collection;
  if (HRESULT hr = new_collection(collection); FAILED(hr)) return hr;
  // The key form of the user is what both the index and the made permissions use, so it serves for
  // the search and for the check of each hit.
  std::u16string user_key;
  if (HRESULT hr = cdb::object_key(user, user_key); FAILED(hr)) return hr;
  EnsureIndex();
  // A user with no entry in the index gets an empty collection and S_OK, not an error. The others
  // come in the cache's key order.
  if (auto it = index_->by_user.find(std::u16string_view(user_key)); it != index_->by_user.end())
    for (const auto& key : it->second)
      if (CPCatPermission* p = Live(key); p && p->user_key() == user_key)
        if (HRESULT hr = static_cast<IPCatPermissionCollectionAdmin*>(collection.get())->Add(p); FAILED(hr)) return hr;
  *out = collection.detach();
  return S_OK;
}

// There is no index by path alone, so this walks the whole cache. Each live permission is made on
// the way, since its path is read from the object; the first call on a large table therefore costs
// far more than a look-up by user.
HRESULT CPCatPermissionManager::GetPermissionsByEntry(IPCatEntry* entry, IPCatPermissionCollection** out) {
  if (!entry) return fail(E_POINTER, "Input IPCatEntry is NULL", IPCatPermissionManager::iid);
  if (!out) return fail(E_POINTER, "Output IPCatPermissionCollection is NULL", IPCatPermissionManager::iid);
  *out = nullptr;
  if (HRESULT hr = MakeWhole(); FAILED(hr)) return hr;
  ComPtr<CPCatPermissionCollection> collection;
  if (HRESULT hr = new_collection(collection); FAILED(hr)) return hr;
  std::u16string path;
  if (HRESULT hr = entry_path(entry, path); FAILED(hr)) return hr;
  // Whatever their user, a permission without one included.
  for (const auto& [key, object] : core_.cached())
    if (CPCatPermission* p = Live(key); p && p->path() == path)
      if (HRESULT hr = static_cast<IPCatPermissionCollectionAdmin*>(collection.get())->Add(p); FAILED(hr)) return hr;
  *out = collection.detach();
  return S_OK;
}

HRESULT CPCatPermissionManager::GetPermissionsByEntryRecursive(IPCatEntry* entry, IPCatPermissionCollection** out) {
  if (!entry) return fail(E_POINTER, "Input IPCatEntry is NULL", IPCatPermissionManager::iid);
  if (!out) return fail(E_POINTER, "Output IPCatPermissionCollection is NULL", IPCatPermissionManager::iid);
  *out = nullptr;
  // Works from the users of the library, not from the stored rows: for each user it takes the
  // permission that applies to the entry, which may sit on an ancestor. With grants for one user
  // on "A" and another on "A::B", asking for "A::B" returns both. A permission whose user the
  // library does not list does not appear.
  ComPtr<ICKBUserManager> users;
  if (HRESULT hr = cdb::library_manager(core_.environment(), &IPLEnvironment::get_CKBUserManager, users); FAILED(hr))
    return hr;
  ComPtr<ICKBUserCollection> all;
  if (HRESULT hr = users->GetAll(all.put()); FAILED(hr)) return hr;
  ComPtr<CPCatPermissionCollection> collection;
  if (HRESULT hr = new_collection(collection); FAILED(hr)) return hr;
  LONG count = 0;
  if (!all || FAILED(all->get_Count(&count))) count = 0;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ICKBUser> user;
    if (HRESULT hr = all->Item(i, user.put()); FAILED(hr)) return hr;
    ComPtr<IPCatPermission> found;
    if (HRESULT hr = FindPermission(user.get(), entry, VARIANT_TRUE, found.put()); FAILED(hr)) return hr;
    // A user with no permission on the entry or above it is left out; S_FALSE from the search is
    // not an error.
    if (found)
      if (HRESULT hr = static_cast<IPCatPermissionCollectionAdmin*>(collection.get())->Add(found.get()); FAILED(hr))
        return hr;
  }
  *out = collection.detach();
  return S_OK;
}

HRESULT CPCatPermissionManager::DeletePermission(IPCatPermission* permission) {
  if (!permission) return fail(E_POINTER, "Input ICDBObject is NULL");
  // Checked before the object is marked, so a refused call leaves the cache unchanged.
  if (HRESULT hr = RequireAdministrator(); FAILED(hr)) return hr;
  return DeleteObject(permission);
}

HRESULT CPCatPermissionManager::DeletePermissionsByUser(ICKBUser* user) {
  if (!user) return fail(E_INVALIDARG, "Input ICKBUser is NULL", IPCatPermissionManager::iid);
  if (HRESULT hr = RequireAdministrator(); FAILED(hr)) return hr;
  if (HRESULT hr = MakeWhole(); FAILED(hr)) return hr;
  std::u16string user_key;
  if (HRESULT hr = cdb::object_key(user, user_key); FAILED(hr)) return hr;
  EnsureIndex();
  auto it = index_->by_user.find(std::u16string_view(user_key));
  if (it == index_->by_user.end()) return S_OK;
  // Copied: deleting may rebuild the index.
  const std::vector<std::u16string> keys(it->second.begin(), it->second.end());
  // Each key is looked up again at its turn instead of holding pointers taken earlier; one that is
  // gone or marked deleted by then gives null and is skipped.
  for (const std::u16string& key : keys)
    if (CPCatPermission* p = Live(key); p && p->user_key() == user_key)
      if (HRESULT hr = DeleteObject(p); FAILED(hr)) return hr;
  return S_OK;
}

HRESULT CPCatPermissionManager::DeletePermissionsByEntry(IPCatEntry* entry) {
  if (!entry) return fail(E_INVALIDARG, "Input IPCatEntry is NULL", IPCatPermissionManager::iid);
  if (HRESULT hr = RequireAdministrator(); FAILED(hr)) return hr;
  if (HRESULT hr = MakeWhole(); FAILED(hr)) return hr;
  std::u16string path;
  if (HRESULT hr = entry_path(entry, path); FAILED(hr)) return hr;
  // Collected first and deleted afterwards, so that DeleteObject cannot change the cache while the
  // loop walks it.
  std::vector<CPCatPermission*> doomed;
  for (const auto& [key, object] : core_.cached())
    if (CPCatPermission* p = Live(key); p && p->path() == path) doomed.push_back(p);
  for (CPCatPermission* p : doomed)
    if (HRESULT hr = DeleteObject(p); FAILED(hr)) return hr;
  return S_OK;
}

// ---------------------------------------------------------------- IPCatPermissionAdmin

HRESULT CPCatPermissionManager::MovePermissions(BSTR old_path, BSTR new_path) {
  const std::u16string_view from = orvane::com::bstr_view(old_path), to = orvane::com::bstr_view(new_path);
  if (from.empty() || to.empty()) return fail(E_INVALIDARG, "Input path is empty", IPCatPermissionAdmin::iid);
  // Nothing would change, and going on would mark every permission below the path as changed.
  if (from == to) return S_OK;
  if (HRESULT hr = MakeWhole(); FAILED(hr)) return hr;
  std::vector<CPCatPermission*> moved;
  for (const auto& [key, object] : core_.cached())
    if (CPCatPermission* p = Live(key); p && at_or_below(p->path(), from)) moved.push_back(p);
  // Set before the first move, so that the indexes are rebuilt even when a later move fails and
  // only some paths have changed.
  dirty_ = true;
  // Only the leading part is replaced. Moving "Top::Parks" to "Top::Green" turns
  // "Top::Parks::Lakes" into "Top::Green" plus "::Lakes"; the entry's own path has nothing after
  // the cut and becomes the new path itself.
  for (CPCatPermission* p : moved)
    if (HRESULT hr = p->MovePath(std::u16string(to) + p->path().substr(from.size())); FAILED(hr)) return hr;
  return S_OK;
}

// Marks the grants of an entry and of everything below it, in whole levels. The deletions stay
// pending until a commit, unlike those of DeleteStoredPermissionsUnder.
HRESULT CPCatPermissionManager::DeletePermissionsUnder(BSTR path) {
  const std::u16string_view top = orvane::com::bstr_view(path);
  if (top.empty()) return fail(E_INVALIDARG, "Input path is empty", IPCatPermissionAdmin::iid);
  if (HRESULT hr = MakeWhole(); FAILED(hr)) return hr;
  std::vector<CPCatPermission*> doomed;
  for (const auto& [key, object] : core_.cached())
    if (CPCatPermission* p = Live(key); p && at_or_below(p->path(), top)) doomed.push_back(p);
  for (CPCatPermission* p : doomed)
    if (HRESULT hr = DeleteObject(p); FAILED(hr)) return hr;
  return S_OK;
}

HRESULT CPCatPermissionManager::DeleteStoredPermissionsUnder(BSTR path) {
  const std::u16string_view top = orvane::com::bstr_view(path);
  if (top.empty()) return fail(E_INVALIDARG, "Input path is empty", IPCatPermissionAdmin::iid);
  if (HRESULT hr = MakeWhole(); FAILED(hr)) return hr;
  // Those marked deleted already are of the entry too.
  std::set<std::u16string> keys;
  std::vector<CPCatPermission*> doomed;
  for (const auto& [key, object] : core_.cached()) {
    // Asks permission_of directly, because Live would hide the permissions that are already marked
    // deleted, and their rows have to go too.
    CPCatPermission* p = permission_of(object);
    if (!p || !at_or_below(p->path(), top)) continue;
    keys.insert(key);
    // One already marked needs no second DeleteObject; its key in the set is enough.
    if (!core_.is_deleted(key)) doomed.push_back(p);
  }
  // With no grants under the path, no unit is joined and nothing is committed.
  if (keys.empty()) return S_OK;
  for (CPCatPermission* p : doomed)
    if (HRESULT hr = DeleteObject(p); FAILED(hr)) return hr;
  // Joined before the deletions are written, so that they belong to the unit that encloses this
  // call. The commit is given just the collected keys, not the whole list of pending changes.
  if (HRESULT hr = JoinEnclosingUnit(); FAILED(hr)) return hr;
  dirty_ = true;
  return core_.commit_deletions_of(keys);
}

// ---------------------------------------------------------------- ICDBUpgrade

HRESULT CPCatPermissionManager::Compare(IWorkspace*, ICDBToolVersionManager* registry, VARIANT_BOOL, UINT*,
                                        cdbVOCompare* result) {
  if (!registry) return fail(DISP_E_EXCEPTION, "Input tool version manager is Null", IPCatPermissionManager::iid);
  if (!result) return fail(DISP_E_EXCEPTION, "Output enumeration is Null", IPCatPermissionManager::iid);
  // The comparison rests on the version recorded for this manager's class alone. A missing record
  // is handed on as null, and Upgrade treats it as the oldest state.
  ComPtr<ICDBToolVersion> record;
  if (HRESULT hr = GetOwnToolVersion(CLSID_PCatPermissionManager, registry, record.put()); FAILED(hr)) return hr;
  return CompareOwnToolVersion(record.get(), result);
}

HRESULT CPCatPermissionManager::Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL,
                                        ITrackCancel* tracker, cdbUpgradeError* error) {
  if (!registry) return fail(DISP_E_EXCEPTION, "Input tool version manager is Null", IPCatPermissionManager::iid);
  if (!error) return fail(E_POINTER, "Output enumeration is Null", ICDBUpgrade::iid);
  *error = cdbUEUnknown;
  ComPtr<IStepProgressor> steps;
  // The text is loaded only when there is a tracker to show it.
  if (HRESULT hr =
          cdb::BeginUpgradeProgress(tracker, tracker ? strings::load_string(kUpgradeText) : std::u16string(), steps);
      FAILED(hr))
    return hr;
  cdbVOCompare compared = cdbVOCEqual;
  // The comparison decides everything below: unless the recorded version is older, no step runs
  // and no version is written.
  if (HRESULT hr = Compare(workspace, registry, VARIANT_TRUE, nullptr, &compared); FAILED(hr)) return hr;
  if (compared == cdbVOCOlder) {
    ComPtr<ICDBToolVersion> record;
    if (HRESULT hr = GetOwnToolVersion(CLSID_PCatPermissionManager, registry, record.put()); FAILED(hr)) return hr;
    if (record) {
      Bstr text;
      if (HRESULT hr = record->GetVersionString(text.put()); FAILED(hr)) return hr;
      // Only these recorded versions get the "Create" code added. Another older version goes
      // straight to the new record, without a change to the domain.
      for (std::u16string_view before :
           {u"92.640.2.0", u"92.640.3.0", u"9.3.0.0", u"9.3.0.1095", u"9.3.0.1106", u"9.3.0.1196"})
        if (text.view() == before) {
          if (HRESULT hr = AddCreateCode(workspace); FAILED(hr)) return hr;
          break;
        }
    } else {
      // Without a record the state is unknown, so both steps run. The domain step leaves an
      // existing code alone.
      if (HRESULT hr = RepairAuditFields(workspace); FAILED(hr)) return hr;
      if (HRESULT hr = AddCreateCode(workspace); FAILED(hr)) return hr;
    }
    // Written after the steps have succeeded. When one fails, the old record remains, and the next
    // upgrade compares as older and tries again.
    if (HRESULT hr = WriteOwnToolVersion(CLSID_PCatPermissionManager, registry); FAILED(hr)) return hr;
  }
  if (steps)
    if (HRESULT hr = steps->Step(); FAILED(hr)) return hr;
  *error = cdbUENone;
  return S_OK;
}

// Hands this manager's table name to the audit field step of the base; Upgrade uses it only for a
// library without a version record.
HRESULT CPCatPermissionManager::RepairAuditFields(IWorkspace* workspace) {
  return AddAuditFields(workspace, Bstr(kTable), VARIANT_FALSE);
}

// The level "Create" (0) joined the domain after the first libraries; one
// that has it already is left as it is, so the step can run again.
HRESULT CPCatPermissionManager::AddCreateCode(IWorkspace* workspace) {
  if (!workspace) return E_POINTER;
  ComPtr<IWorkspaceDomains> domains;
  if (FAILED(workspace->QueryInterface(IWorkspaceDomains::iid, domains.put_void())) || !domains) return E_NOINTERFACE;
  ComPtr<IDomain> domain;
  domains->get_DomainByName(Bstr(u"Code_PCat_Permission"), domain.put());
  // A workspace without the domain has nothing to extend, which counts as done. The null pointer
  // decides this, not the result of the call.
  if (!domain) return S_OK;
  ComPtr<ICodedValueDomain> coded;
  if (FAILED(domain->QueryInterface(ICodedValueDomain::iid, coded.put_void())) || !coded) return E_NOINTERFACE;
  LONG count = 0;
  if (HRESULT hr = coded->get_CodeCount(&count); FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    Variant value;
    if (HRESULT hr = coded->get_Value(i, value.put()); FAILED(hr)) return hr;
    // The code is brought to a 32-bit integer before comparing, because a domain may keep its
    // codes in another type: a short 0 counts as "Create" just as a long 0 does. A code that
    // cannot be converted is not a match, and the search goes on.
    if (SUCCEEDED(value.change_type(VT_I4)) && value->lVal == pcatPLCreate) return S_OK;
  }
  return coded->AddCode(Variant(static_cast<LONG>(pcatPLCreate)), Bstr(u"Create"));
}

}  // namespace drav::catalog
