// The database manager of the local database server (see PNDatabaseManager.h).
#include "drav/extraction/PNDatabaseManager.h"

#include <acl/libacl.h>
#include <pwd.h>
#include <sys/acl.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <vector>

#include <Ondrel/catalog.h>
#include <Ondrel/library.h>
#include <drav/cdb/support.h>
#include <drav/core/string_table.h>
#include <orvane/com/factory.h>
#include <orvane/com/object.h>
#include <orvane/datasources/interfaces.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/factory.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/os/system.h>
#include <orvane/system/interfaces.h>

namespace drav::extraction {

using orvane::com::Bstr;
using orvane::com::ComPtr;

namespace {

constexpr HRESULT kCommandErrors = static_cast<HRESULT>(0x80040E14);  // errors in a command (OLE DB)
constexpr HRESULT kNotServerAdministrator = DRAV_HR(0x80040205);

// Texts of the string table.
constexpr unsigned kNotAdministratorText = 195;
constexpr unsigned kConnectingText = 199, kCreatingText = 200, kAttachingText = 201, kRemovingText = 202,
                   kCompactingText = 203, kDetachingText = 204, kAddingLoginText = 206, kAddingReaderText = 207,
                   kAddingEditorText = 208;

HRESULT report(HRESULT hr, std::string_view text) {
  return drav::cdb::report(hr, text, VIPROGID_PNDatabaseManager, IPNDatabaseManager::iid);
}

// A string-table text with its "%s" filled in order.
std::u16string text_of(unsigned id, std::initializer_list<std::u16string_view> values) {
  std::u16string text = drav::strings::load_string(id), out;
  auto value = values.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] == u's' && value != values.end()) {
      out += *value++;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::u16string upper(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return out;
}

std::set<std::u16string> names_of(IEnumBSTR* list) {
  std::set<std::u16string> out;
  if (!list) return out;
  list->Reset();
  for (;;) {
    Bstr name;
    if (list->Next(name.put()) != S_OK) break;
    out.insert(upper(name.view()));
  }
  return out;
}

// The description the thread's error information holds, if any.
bool error_text(std::string& text) {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.put()) != S_OK || !info) return false;
  Bstr description;
  info->GetDescription(description.put());
  text = description.utf8();
  return true;
}

// What an operation shows on the tracker's progressor: texts that begin
// with the database's name, and positions of its steps. Without a
// progressor it shows nothing; what the progressor answers changes nothing.
class Progress {
 public:
  // Range 0 to `steps`, at 0.
  HRESULT set_up(ITrackCancel* tracker, std::u16string database, LONG steps) {
    database_ = std::move(database);
    if (!tracker) return S_OK;
    ComPtr<IProgressor> progressor;
    if (HRESULT hr = tracker->get_Progressor(progressor.put()); FAILED(hr)) return hr;
    if (!progressor) return S_FALSE;
    ComPtr<IStepProgressor> stepper(progressor);
    if (!stepper) return E_NOINTERFACE;
    HRESULT hr = stepper->put_MinRange(0);
    if (SUCCEEDED(hr)) hr = stepper->put_Position(0);
    if (SUCCEEDED(hr)) hr = stepper->put_MaxRange(steps);
    if (SUCCEEDED(hr)) hr = stepper->put_StepValue(1);
    if (SUCCEEDED(hr)) hr = progressor->Show();
    if (FAILED(hr)) return hr;
    display_ = progressor;
    steps_ = stepper;
    return S_OK;
  }
  void text(unsigned id, std::u16string_view user = {}) {
    if (display_) (void)display_->put_Message(Bstr(text_of(id, {database_, user})));
  }
  void position(LONG at) {
    if (steps_) (void)steps_->put_Position(at);
  }

 private:
  std::u16string database_;
  ComPtr<IProgressor> display_;
  ComPtr<IStepProgressor> steps_;
};

// A connection to the local server, as the login it works as, which must
// administer the server.
struct Connection {
  ComPtr<IDataServerManager> manager;
  ComPtr<IDataServerManagerAdmin> admin;
  std::u16string login;

  HRESULT open() {
    if (HRESULT hr =
            CoCreateInstance(CLSID_DataServerManager, nullptr, 0x17, IDataServerManager::iid, manager.put_void());
        FAILED(hr))
      return hr;
    if (!manager) return E_POINTER;
    const std::string server = orvane::os::computer_name() + "\\sqlexpress";
    (void)manager->put_ServerName(Bstr(server));
    if (HRESULT hr = manager->Connect(); FAILED(hr)) return hr;
    admin = ComPtr<IDataServerManagerAdmin>(manager);
    if (!admin) return E_POINTER;
    VARIANT_BOOL administrator = VARIANT_FALSE;
    if (HRESULT hr = admin->get_IsServerAdministrator(&administrator); FAILED(hr)) return hr;
    if (administrator == VARIANT_FALSE)
      return report(kNotServerAdministrator,
                    orvane::com::to_utf8(text_of(kNotAdministratorText, {orvane::com::to_u16(server)})));
    Bstr who;
    if (HRESULT hr = admin->get_ConnectedLogin(who.put()); FAILED(hr)) return hr;
    login = std::u16string(who.view());
    return S_OK;
  }
  HRESULT reconnect() {
    if (HRESULT hr = manager->Disconnect(); FAILED(hr)) return hr;
    return manager->Connect();
  }
  ~Connection() {
    if (manager) (void)manager->Disconnect();
  }
};

// The users holding catalog permissions on an entry: upper-case login, the
// server permission their level gives and the name progress shows; and how
// many permissions the entry's list holds (-1 without an entry).
struct Holder {
  std::u16string login, display;
  orvDatabasePermission level;
};
struct Holders {
  std::vector<Holder> users;
  LONG count = -1;
};

HRESULT holders_of(IProductEnvironment* environment, IPCatEntry* entry, Holders& out) {
  out = {};
  if (!entry) return S_OK;
  if (!environment) return E_POINTER;
  ComPtr<IComponent> found;
  if (HRESULT hr = environment->FindComponentByName(Bstr(u"PCatEnvironment"), found.put()); FAILED(hr)) return hr;
  ComPtr<IPCatEnvironment> catalog(found);
  if (!catalog) return E_POINTER;
  ComPtr<IPCatPermissionManager> permissions;
  if (HRESULT hr = catalog->get_PCatPermissionManager(permissions.put()); FAILED(hr)) return hr;
  if (!permissions) return E_POINTER;
  ComPtr<IPCatPermissionCollection> list;
  if (HRESULT hr = permissions->GetPermissionsByEntryRecursive(entry, list.put()); FAILED(hr)) return hr;
  if (!list) return E_POINTER;
  if (HRESULT hr = list->get_Count(&out.count); FAILED(hr)) return hr;
  for (LONG i = 0; i < out.count; ++i) {
    ComPtr<IPCatPermission> permission;
    if (HRESULT hr = list->Item(i, permission.put()); FAILED(hr)) return hr;
    if (!permission) return E_POINTER;
    ComPtr<ICKBUser> user;
    if (HRESULT hr = permission->get_User(user.put()); FAILED(hr)) return hr;
    if (!user) continue;
    Bstr name, first, last;
    if (HRESULT hr = user->get_UserName(name.put()); FAILED(hr)) return hr;
    if (HRESULT hr = user->get_FirstName(first.put()); FAILED(hr)) return hr;
    if (HRESULT hr = user->get_LastName(last.put()); FAILED(hr)) return hr;
    pcatPermissionLevel level = pcatPLRead;
    if (HRESULT hr = permission->get_Permission(&level); FAILED(hr)) return hr;
    out.users.push_back({upper(name.view()), std::u16string(first.view()) + u" " + std::u16string(last.view()),
                         level == pcatPLRead ? orvPermissionRead : orvPermissionWrite});
  }
  return S_OK;
}

// The server's logins and the logins holding one level on a database.
HRESULT server_logins(Connection& c, std::set<std::u16string>& out) {
  ComPtr<IEnumBSTR> list;
  if (HRESULT hr = c.admin->GetLoginNames(list.put()); FAILED(hr)) return hr;
  out = names_of(list.get());
  return S_OK;
}
HRESULT logins_at(Connection& c, const std::u16string& database, orvDatabasePermission level,
                  std::set<std::u16string>& out) {
  ComPtr<IEnumBSTR> list;
  if (HRESULT hr = c.admin->GetLoginsWithPermission(Bstr(database), level, list.put()); FAILED(hr)) return hr;
  out = names_of(list.get());
  return S_OK;
}

// Logins and permissions for the holders other than the connected login,
// who must have a login of the server; positions from 2, one per holder.
// The first failure is reported.
HRESULT give_permissions(Connection& c, const std::u16string& database, const Holders& holders, Progress& progress) {
  LONG counter = 2;
  std::set<std::u16string> logins, readers, editors;
  if (HRESULT hr = server_logins(c, logins); FAILED(hr)) return hr;
  progress.position(counter);
  const std::u16string self = upper(c.login);
  if (!logins.count(self)) return E_FAIL;
  if (HRESULT hr = logins_at(c, database, orvPermissionRead, readers); FAILED(hr)) return hr;
  if (HRESULT hr = logins_at(c, database, orvPermissionWrite, editors); FAILED(hr)) return hr;
  for (const Holder& h : holders.users) {
    if (h.login == self) continue;
    progress.position(++counter);
    if (!logins.count(h.login)) {
      progress.text(kAddingLoginText, h.display);
      if (HRESULT hr = c.admin->AddLogin(Bstr(h.login)); FAILED(hr)) {
        return report(hr, "The server login of " + Bstr(h.login).utf8() + " cannot be added");
      }
    }
    const bool reader = h.level == orvPermissionRead;
    if ((reader ? readers : editors).count(h.login)) continue;
    progress.text(reader ? kAddingReaderText : kAddingEditorText, h.display);
    if (HRESULT hr = c.admin->SetPermission(Bstr(database), Bstr(h.login), h.level); FAILED(hr))
      return report(hr,
                    "The permission of " + Bstr(h.login).utf8() + " on " + Bstr(database).utf8() + " cannot be set");
  }
  return S_OK;
}

// The local account of a login: the part after its last backslash.
bool local_account(std::u16string_view login, uid_t& uid) {
  const std::size_t slash = login.rfind(u'\\');
  const std::string user = Bstr(login.substr(slash == std::u16string_view::npos ? 0 : slash + 1)).utf8();
  if (user.empty()) return false;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
  uid = found->pw_uid;
  return true;
}

class CPNDatabaseManager final : public orvane::com::ComObject<CPNDatabaseManager, IPNDatabaseManager> {
 public:
  HRESULT Initialize(IProductEnvironment* environment) override {
    environment_ = environment;
    return S_OK;
  }

  // Positions 1 (created) to the holders' count + 2.
  HRESULT CreateDatabase(BSTR file, IPCatEntry* entry, ITrackCancel* tracker) override {
    Operation op;
    if (HRESULT hr = start(file, entry, tracker, false, op); FAILED(hr)) return hr;
    op.progress.position(1);
    op.progress.text(kCreatingText);
    const std::filesystem::path path(Bstr(file).utf8());
    std::error_code error;
    if (std::filesystem::exists(path, error))
      return report(E_FAIL, "The data file " + path.string() + " exists already");
    if (!std::filesystem::is_directory(path.parent_path(), error))
      return report(E_FAIL, "The folder " + path.parent_path().string() + " of the data file " + path.string() +
                                " does not exist");
    if (HRESULT hr = new_data_file(path); FAILED(hr)) return hr;
    if (HRESULT hr = op.c.admin->AttachDatabase(Bstr(op.name), file); FAILED(hr)) return hr;
    if (op.holders.count > 0)
      if (HRESULT hr = give_permissions(op.c, op.name, op.holders, op.progress); FAILED(hr)) {
        (void)op.c.admin->DetachDatabase(Bstr(op.name));
        return hr;
      }
    op.progress.position(op.steps);
    return S_OK;
  }

  HRESULT MountDatabase(BSTR file, IPCatEntry* entry, ITrackCancel* tracker) override {
    std::error_code error;
    if (file && std::filesystem::is_directory(std::filesystem::path(Bstr(file).utf8()), error))
      return report(E_INVALIDARG,
                    "The data file " + Bstr(file).utf8() + " is a folder, not a file; it cannot be mounted");
    Operation op;
    if (HRESULT hr = start(file, entry, tracker, false, op); FAILED(hr)) return hr;
    op.progress.position(1);
    op.progress.text(kAttachingText);
    if (HRESULT hr = op.c.admin->AttachDatabase(Bstr(op.name), file); FAILED(hr)) return attach_failed(hr);
    if (op.holders.count > 0) {
      // Attached as a whole or not at all: permissions that cannot be
      // given detach the database again.
      SetErrorInfo(0, nullptr);  // what the failure tells, if anything, is its own
      HRESULT hr = op.c.reconnect();
      if (SUCCEEDED(hr)) hr = give_permissions(op.c, op.name, op.holders, op.progress);
      if (FAILED(hr)) {
        std::string text;
        error_text(text);
        (void)op.c.admin->DetachDatabase(Bstr(op.name));
        return text.empty() ? hr : report(hr, text + "; the database was not mounted");
      }
    }
    op.progress.position(op.steps);
    return S_OK;
  }

  // Positions 1 to 4 with holders (their permissions go first), else 1 to 3.
  HRESULT UnmountDatabase(BSTR file, IPCatEntry* entry, ITrackCancel* tracker) override {
    Operation op;
    if (HRESULT hr = start(file, entry, tracker, true, op); FAILED(hr)) return hr;
    Connection& c = op.c;
    // The file-access grant must be possible before the database goes.
    uid_t uid = 0;
    if (!local_account(c.login, uid))
      return report(E_FAIL, "The login " + Bstr(c.login).utf8() +
                                " has no local account to give the data file to; the database stays mounted");
    Bstr data_file;
    if (HRESULT hr = c.admin->GetDatabaseFileInfo(Bstr(op.name), data_file.put()); FAILED(hr)) return hr;
    LONG counter = 0;
    if (op.holders.count > 0) {
      op.progress.position(counter = 1);
      op.progress.text(kRemovingText);
      std::set<std::u16string> logins;
      if (HRESULT hr = server_logins(c, logins); FAILED(hr)) return hr;
      const std::u16string self = upper(c.login);
      for (const Holder& h : op.holders.users)
        if (h.login != self && logins.count(h.login))
          if (HRESULT hr = c.admin->SetPermission(Bstr(op.name), Bstr(h.login), orvPermissionNone); FAILED(hr))
            return report(hr, "The permission of " + Bstr(h.login).utf8() + " cannot be taken away");
    }
    op.progress.position(++counter);
    op.progress.text(kCompactingText);
    if (HRESULT hr = c.admin->CompactDatabase(Bstr(op.name)); FAILED(hr)) return hr;
    if (HRESULT hr = c.reconnect(); FAILED(hr)) return hr;
    op.progress.position(++counter);
    op.progress.text(kDetachingText);
    if (HRESULT hr = c.admin->DetachDatabase(Bstr(op.name)); FAILED(hr)) return hr;
    if (HRESULT hr = grant_file_access(c.login, data_file.utf8()); FAILED(hr))
      return report(hr, "The database was unmounted, but its data file " + data_file.utf8() + " cannot be given to " +
                            Bstr(c.login).utf8());
    op.progress.position(++counter);
    return S_OK;
  }

  HRESULT CreateBackup(BSTR file) override { return with_backup(file, &IDataServerManagerAdmin::BackupDatabase); }
  HRESULT RestoreBackup(BSTR file) override { return with_backup(file, &IDataServerManagerAdmin::RestoreDatabase); }

 private:
  ~CPNDatabaseManager() override = default;

  // One database operation: the file's database name, the catalog's
  // permission holders of the entry, its progress and its connection.
  struct Operation {
    std::u16string name;
    Holders holders;
    LONG steps = 0;
    Progress progress;
    Connection c;
  };

  // What every operation starts with: the file's database name and the
  // catalog's permission holders of the entry.
  HRESULT prepare(BSTR file, IPCatEntry* entry, std::u16string& name, Holders& holders) {
    if (!file) return report(E_POINTER, "Input BSTR is NULL");
    if (HRESULT hr = database_name_of(orvane::com::bstr_view(file), name); FAILED(hr)) return hr;
    return holders_of(environment_.get(), entry, holders);
  }

  // ... then its progress (create and mount: the holders' count + 2 steps,
  // 2 without an entry; unmount 4 with holders, else 3) and the connection.
  HRESULT start(BSTR file, IPCatEntry* entry, ITrackCancel* tracker, bool unmount, Operation& op) {
    if (HRESULT hr = prepare(file, entry, op.name, op.holders); FAILED(hr)) return hr;
    if (unmount)
      op.steps = op.holders.count > 0 ? 4 : 3;
    else
      op.steps = op.holders.count >= 0 ? op.holders.count + 2 : 2;
    if (HRESULT hr = op.progress.set_up(tracker, op.name, op.steps); FAILED(hr)) return hr;
    op.progress.text(kConnectingText);
    return op.c.open();
  }

  HRESULT with_backup(BSTR file, HRESULT (IDataServerManagerAdmin::*op)(BSTR, BSTR)) {
    std::u16string name;
    Holders none;
    if (HRESULT hr = prepare(file, nullptr, name, none); FAILED(hr)) return hr;
    Connection c;
    if (HRESULT hr = c.open(); FAILED(hr)) return hr;
    return (c.admin.get()->*op)(Bstr(name), file);
  }

  // Every attach failure is one: the server's own words, or ours.
  static HRESULT attach_failed(HRESULT hr) {
    std::string text;
    const bool told = error_text(text);
    if (told && hr == kCommandErrors)
      return report(hr,
                    "Failed to attach the database.  You may have chosen a checkout location inaccessible to SQL "
                    "Server, such as Desktop or My Documents.");
    if (told && !text.empty()) return report(hr, text);
    return report(hr, "Attaching database to SQL Server failed with error code " + std::to_string(hr) + ".");
  }

  // An empty GeoPackage at `path`, made beside it and renamed into place.
  static HRESULT new_data_file(const std::filesystem::path& path) {
    ComPtr<IWorkspaceFactory> factory;
    if (HRESULT hr =
            orvane::geodatabase::create_workspace_factory(orvane::geodatabase::LocalKind::personal, factory.put());
        FAILED(hr))
      return hr;
    const std::string made = path.filename().string() + ".new.mdb";
    {
      ComPtr<IWorkspaceName> name;
      if (HRESULT hr = factory->Create(Bstr(path.parent_path().string()), Bstr(made), nullptr, 0, name.put());
          FAILED(hr)) {
        // The scratch file's name would be the subject of the factory's text.
        std::string text;
        error_text(text);
        return report(hr, "The data file " + path.string() + " cannot be made" + (text.empty() ? "" : ": " + text));
      }
    }
    std::error_code error;
    std::filesystem::rename(path.parent_path() / made, path, error);
    if (error) return report(E_FAIL, "The data file " + path.string() + " cannot be made: " + error.message());
    return S_OK;
  }

  ComPtr<IProductEnvironment> environment_;
};

}  // namespace

HRESULT database_name_of(std::u16string_view path, std::u16string& name) {
  name.clear();
  const std::size_t slash = path.find_last_of(u"/\\");
  const std::size_t dot = path.rfind(u'.');
  if (slash == std::u16string_view::npos || dot == std::u16string_view::npos || dot <= slash + 1)
    return report(E_INVALIDARG, "The file path string is invalid");
  name = std::u16string(path.substr(slash + 1, dot - slash - 1));
  return S_OK;
}

HRESULT grant_file_access(std::u16string_view login, const std::string& path) {
  uid_t uid = 0;
  if (!local_account(login, uid)) return E_FAIL;
  acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  if (!acl) return E_FAIL;
  HRESULT hr = E_FAIL;
  // The login's entry replaces any it had: read, write and execute.
  acl_entry_t entry = nullptr;
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    if (acl_get_tag_type(entry, &tag) != 0 || tag != ACL_USER) continue;
    void* qualifier = acl_get_qualifier(entry);
    const bool same = qualifier && *static_cast<uid_t*>(qualifier) == uid;
    acl_free(qualifier);
    if (same) {
      acl_delete_entry(acl, entry);
      break;
    }
  }
  acl_permset_t permissions = nullptr;
  if (acl_create_entry(&acl, &entry) == 0 && acl_set_tag_type(entry, ACL_USER) == 0 &&
      acl_set_qualifier(entry, &uid) == 0 && acl_get_permset(entry, &permissions) == 0 &&
      acl_clear_perms(permissions) == 0 && acl_add_perm(permissions, ACL_READ) == 0 &&
      acl_add_perm(permissions, ACL_WRITE) == 0 && acl_add_perm(permissions, ACL_EXECUTE) == 0 &&
      acl_set_permset(entry, permissions) == 0 && acl_calc_mask(&acl) == 0 &&
      acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl) == 0)
    hr = S_OK;
  acl_free(acl);
  return hr;
}

HRESULT CreatePNDatabaseManager(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CPNDatabaseManager>(outer, riid, ppv);
}

}  // namespace drav::extraction
