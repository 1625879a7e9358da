// `dravhost storeddb ...`, `server ...`, `spatialrefs` and `users`.
//
//   storeddb store LIBRARY KIND SOURCE   keeps SOURCE in the library as a stored database of KIND:
//                                        personal (an .mdb file), file (a .gdb folder, stored as a
//                                        zip of its files), kdx and workgroup (a server data file),
//                                        enterprise (a connection file, which must hold no
//                                        password); prints the record's ID
//   storeddb open LIBRARY ID FOLDER      opens the database in FOLDER, checked out with --checkout;
//                                        "--password PW" logs in to an enterprise database with
//                                        that password for this run only (never written or shown)
//   storeddb checkin LIBRARY ID          gives a database checked out by this user back
//   storeddb list LIBRARY                the stored databases: ID, kind, name, references
//   server attach NAME FILE              attaches a data file to this computer's local server
//   server detach NAME                   detaches it
//   server list                          the attached databases and their files
//   server grant NAME LOGIN LEVEL        a login's permission on an attached database
//   server create|mount|unmount FILE     a product database through the database manager: a new
//                                        one on FILE, FILE attached, or FILE compacted, detached
//                                        and given back to this user's account
//   server backup|restore FILE           the database named as FILE is backed up to FILE, or
//                                        restored from it (a damaged backup restores nothing)
//   spatialrefs LIBRARY, users LIBRARY   the library's spatial references and users
//
// LIBRARY is an existing product library file (see `dravhost library`).
#include "stored_db_commands.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <Ondrel.h>
#include <orvane/com/com.h>
#include <orvane/com/boundary.h>
#include <orvane/datasources/interfaces.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/factory.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/os/system.h>

#include "commands.h"
#include "host_support.h"

namespace dravhost {
namespace {

namespace fs = std::filesystem;
using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;

const std::map<std::string, ckbConnectionType> kKinds = {{"personal", ckbCTPersonalGDB},
                                                          {"file", ckbCTFileGDB},
                                                          {"kdx", ckbCTPersonalKDX},
                                                          {"workgroup", ckbCTWorkgroupKDX},
                                                          {"enterprise", ckbCTEnterpriseKDX}};

// `work` on the product library at `path`, between the host's start and stop.
int with_product_library(const std::string& path, const std::function<int(IProductEnvironment*)>& work) {
  return with_host([&](Host& host) {
    ComPtr<IProductEnvironment> library = open_library(host, path);
    if (!library) return 1;
    return work(library.get());
  });
}

int failed(const char* what, HRESULT hr) {
  std::fprintf(stderr, "dravhost: %s failed: %s\n", what, hr_text(hr).c_str());
  return 1;
}

ComPtr<IPLEnvironment> library_component(IProductEnvironment* library) {
  ComPtr<IComponent> component;
  if (FAILED(library->FindComponentByName(Bstr(u"PLEnvironment"), component.put())) || !component) return nullptr;
  return orvane::com::value_or_empty<ComPtr<IPLEnvironment>>(
      [&] { return orvane::com::query<IPLEnvironment>(component.get()); });
}

ComPtr<IUID> uid_of(const std::string& text) {
  ComPtr<IUID> id;
  if (FAILED(CoCreateInstance(CLSID_UID, nullptr, CLSCTX_ALL, IUID::iid, id.put_void()))) return nullptr;
  if (FAILED(id->put_Value(Variant(Bstr(std::string_view(text)))))) return nullptr;
  return id;
}

// A file geodatabase folder as the library keeps it: a zip of its files,
// staged in a new folder under the file's name.
HRESULT stage_file_geodatabase(const fs::path& folder, fs::path& staged) {
  std::error_code ec;
  const fs::path stage = fs::temp_directory_path() / ("dravhost-store-" + std::to_string(::getpid()));
  fs::create_directories(stage, ec);
  staged = stage / (folder.stem().string() + ".zip");
  ComPtr<IZipArchive> zip;
  if (HRESULT hr = CoCreateInstance(CLSID_ZipArchive, nullptr, CLSCTX_ALL, IZipArchive::iid, zip.put_void());
      FAILED(hr))
    return hr;
  if (HRESULT hr = zip->CreateArchive(Bstr(staged.string())); FAILED(hr)) return hr;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (HRESULT hr = zip->AddFile(Bstr(entry.path().string())); FAILED(hr)) return hr;
  return zip->CloseArchive();
}

// An enterprise database is kept as its connection file: one the remote
// workspace factory reads, and never one that holds a password.
int check_connection_file(const fs::path& file) {
  ComPtr<IWorkspaceFactory> factory;
  VARIANT_BOOL readable = VARIANT_FALSE;
  if (HRESULT hr = orvane::geodatabase::create_remote_workspace_factory(factory.put()); FAILED(hr))
    return failed("finding the remote workspace factory", hr);
  if (FAILED(factory->IsWorkspace(Bstr(file.string()), &readable)) || readable == VARIANT_FALSE) {
    std::fprintf(stderr, "dravhost: %s is not a connection file (dravhost connection create writes one)\n",
                 file.string().c_str());
    return 1;
  }
  if (orvane::geodatabase::connection_file_holds_password(orvane::com::to_u16(file.string()))) {
    std::fprintf(stderr,
                 "dravhost: %s holds a password and is not stored: the library keeps no passwords (take it out; "
                 "give --password when opening, or keep it in a password file only you can read)\n",
                 file.string().c_str());
    return 1;
  }
  return 0;
}

// Whether the local workspace factory of `kind` takes `path` for one of its
// workspaces (a GeoPackage file, or a folder holding one).
bool is_local_workspace(orvane::geodatabase::LocalKind kind, const fs::path& path) {
  ComPtr<IWorkspaceFactory> factory;
  VARIANT_BOOL yes = VARIANT_FALSE;
  return SUCCEEDED(orvane::geodatabase::create_workspace_factory(kind, factory.put())) &&
         SUCCEEDED(factory->IsWorkspace(Bstr(path.string()), &yes)) && yes == VARIANT_TRUE;
}

// What keeps `source` from being stored as a database of `kind`, or "".
std::string unfit_source(ckbConnectionType kind, const fs::path& source) {
  using orvane::geodatabase::LocalKind;
  const std::string name = source.string();
  std::error_code ec;
  if (kind == ckbCTFileGDB) {
    if (!fs::is_directory(source, ec)) return name + " is not a file geodatabase folder";
    if (fs::is_empty(source, ec)) return name + " is an empty folder, not a file geodatabase";
    if (!is_local_workspace(LocalKind::file, source))
      return name + " holds no file geodatabase (its workspace.gpkg is missing or not a GeoPackage)";
    return {};
  }
  if (!fs::is_regular_file(source, ec)) return name + " is not a file";
  if (kind == ckbCTPersonalGDB && !is_local_workspace(LocalKind::personal, source))
    return name + " is not a personal geodatabase (a GeoPackage file)";
  const bool server_kind = kind == ckbCTPersonalKDX || kind == ckbCTWorkgroupKDX;
  if (server_kind && !is_local_workspace(LocalKind::personal, source))
    return name + " is not a server data file (a GeoPackage file the local server attaches)";
  // A server data file is attached from its name with ".mdf", and a personal
  // geodatabase opened as it is named: a source of the other kind would be
  // stored and found by no later open.
  std::string extension = source.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (server_kind && extension != ".mdf")
    return name + " is not a server data file (its name ends in .mdf): a personal geodatabase is stored as personal";
  if (kind == ckbCTPersonalGDB && extension == ".mdf")
    return name + " is a server data file (.mdf): it is stored as kdx or workgroup";
  return {};
}

int store(IProductEnvironment* library, ckbConnectionType kind, const fs::path& source) {
  ComPtr<IPLEnvironment> pl = library_component(library);
  if (!pl) return failed("finding the library environment", E_NOINTERFACE);
  ComPtr<ICKBFileManager> files;
  ComPtr<ICKBDatabaseManager> databases;
  if (HRESULT hr = pl->get_CKBFileManager(files.put()); FAILED(hr)) return failed("the file manager", hr);
  if (HRESULT hr = pl->get_CKBDatabaseManager(databases.put()); FAILED(hr)) return failed("the database manager", hr);
  fs::path file = fs::absolute(source);
  std::error_code ec;
  // Checked before anything is stored: the library would take any bytes,
  // and the mistake would show only when the database is opened.
  if (const std::string why = unfit_source(kind, file); !why.empty()) {
    std::fprintf(stderr, "dravhost: %s; nothing is stored\n", why.c_str());
    return 1;
  }
  if (kind == ckbCTFileGDB) {
    const fs::path folder = file;
    if (HRESULT hr = stage_file_geodatabase(folder, file); FAILED(hr)) return failed("packing the folder", hr);
  } else if (kind == ckbCTEnterpriseKDX) {
    if (int refused = check_connection_file(file)) return refused;
  }
  const std::string name = file.filename().string();
  ComPtr<ICKBFile> stored;
  HRESULT hr = files->CreateCKBFile(Bstr(std::string_view(name)), Bstr(u""), Bstr(file.extension().string().substr(1)),
                                    Bstr(file.parent_path().string()), Bstr(u"stored by dravhost"), nullptr,
                                    stored.put());
  if (kind == ckbCTFileGDB) fs::remove_all(file.parent_path(), ec);
  if (FAILED(hr)) return failed("storing the file", hr);
  if (FAILED(hr = files->Store())) return failed("storing the file", hr);
  ComPtr<ICKBDatabase> database;
  if (FAILED(hr = databases->CreateDatabase(Bstr(std::string_view(name)), Bstr(u""), kind, nullptr, stored.get(),
                                            database.put())))
    return failed("recording the database", hr);
  if (FAILED(hr = databases->Store())) return failed("recording the database", hr);
  std::printf("stored database %s (%s)\n", id_text(database.get()).c_str(), name.c_str());
  return 0;
}

ComPtr<ICKBDatabase> find_database(IProductEnvironment* library, const std::string& id,
                                   ComPtr<ICKBFileManager>* files = nullptr) {
  ComPtr<IPLEnvironment> pl = library_component(library);
  ComPtr<ICKBDatabaseManager> databases;
  if (!pl || FAILED(pl->get_CKBDatabaseManager(databases.put()))) return nullptr;
  if (files && FAILED(pl->get_CKBFileManager(files->put()))) return nullptr;
  ComPtr<IUID> uid = uid_of(id);
  ComPtr<ICKBDatabase> database;
  if (!uid || databases->GetDatabase(uid.get(), database.put()) != S_OK || !database) {
    std::fprintf(stderr, "dravhost: the library holds no database %s\n", id.c_str());
    return nullptr;
  }
  return database;
}

// What the database's file and the server tell of a stored database before
// it is opened: whether the file is checked out (and by whom), whether the
// folder holds it already and whether a database of its name is attached.
struct Standing {
  ckbFileStatus status = ckbFSOther;
  std::string name, editor, workstation, location, mounted;
  bool present = false;
};

Standing standing_of(ICKBDatabase* database, const fs::path& folder) {
  Standing s;
  ComPtr<ICKBFile> file;
  if (FAILED(database->get_Database(file.put())) || !file) return s;
  Bstr name, editor, workstation, location, mounted;
  file->get_Status(&s.status);
  file->get_Name(name.put());
  file->get_Editor(editor.put());
  file->get_Workstation(workstation.put());
  file->get_CheckoutLocation(location.put());
  VARIANT_BOOL present = VARIANT_FALSE;
  if (SUCCEEDED(database->IsWorkspacePresent(Bstr(fs::absolute(folder).string()), mounted.put(), &present)))
    s.present = present == VARIANT_TRUE;
  s.name = name.utf8(), s.editor = editor.utf8(), s.workstation = workstation.utf8(), s.location = location.utf8();
  s.mounted = mounted.utf8();
  return s;
}

bool same_user(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Why a check-out asked for did not take place, from the standing before.
std::string no_checkout_reason(const Standing& before, const std::string& folder) {
  if (before.status == ckbFSOut)
    return "its file " + before.name + " is checked out already, by " + before.editor + " on " + before.workstation +
           " to " + before.location + ", and a copy was opened";
  if (!before.mounted.empty())
    return "a database named " + fs::path(before.name).stem().string() +
           " is attached to the local server already (its data file is in " + before.mounted +
           "), and that database was opened; its file stays checked in";
  if (before.present) return folder + " holds " + before.name + " already, and it was opened as it is";
  return "the library did not check the file out";
}

int open(IProductEnvironment* library, const std::string& id, const fs::path& folder, bool checkout,
         const std::string* password) {
  ComPtr<ICKBDatabase> database = find_database(library, id);
  if (!database) return 1;
  std::error_code ec;
  fs::create_directories(folder, ec);
  const Standing before = standing_of(database.get(), folder);
  ComPtr<IWorkspace> workspace;
  HRESULT hr = database->GetWorkspace(Bstr(fs::absolute(folder).string()), checkout ? VARIANT_TRUE : VARIANT_FALSE,
                                      nullptr, nullptr, workspace.put());
  ckbConnectionType kind = ckbCTPersonalGDB;
  database->get_DatabaseType(&kind);
  // The library opens the fetched connection file as it stands, which fails
  // (E_FAIL) where the login needs a password that no password file holds;
  // the password given here then logs in once, from memory.
  if (hr == E_FAIL && password && kind == ckbCTEnterpriseKDX) {
    ComPtr<ICKBFile> file;
    Bstr name;
    if (SUCCEEDED(database->get_Database(file.put())) && file && SUCCEEDED(file->get_Name(name.put())) &&
        fs::is_regular_file(fs::absolute(folder) / name.utf8())) {
      workspace = open_remote_workspace(fs::absolute(folder) / name.utf8(), password);
      if (!workspace) return 1;
      hr = S_OK;
    }
  }
  if (FAILED(hr)) return failed("opening the database", hr);
  // What is said comes from the file's recorded status after the open, not
  // from what was asked.
  const Standing after = standing_of(database.get(), folder);
  std::error_code same_ec;
  const bool here = fs::equivalent(after.location, fs::absolute(folder), same_ec);
  const bool checked_out = after.status == ckbFSOut && same_user(after.editor, orvane::os::user_name()) && here;
  if (!workspace) {
    std::printf("opened nothing: the database is of no kind that opens\n");
  } else {
    halvexWorkspaceType type = halvexWorkspaceTypeFileSystem;
    workspace->get_Type(&type);
    Bstr path;
    workspace->get_PathName(path.put());
    ComPtr<IDatabaseConnectionInfo> info = orvane::com::value_or_empty<ComPtr<IDatabaseConnectionInfo>>(
        [&] { return orvane::com::query<IDatabaseConnectionInfo>(workspace.get()); });
    Bstr server_database;
    if (info && type == halvexWorkspaceTypeRemoteDatabase) info->get_ConnectedDatabase(server_database.put());
    std::printf("opened %s%s%s\n", type == halvexWorkspaceTypeRemoteDatabase ? "server database " : "",
                type == halvexWorkspaceTypeRemoteDatabase ? server_database.utf8().c_str() : path.utf8().c_str(),
                checked_out ? " (checked out)" : "");
  }
  if (checkout && !checked_out) {
    std::fprintf(stderr, "dravhost: the database is not checked out: %s\n",
                 no_checkout_reason(before, fs::absolute(folder).string()).c_str());
    return 1;
  }
  return 0;
}

int checkin(IProductEnvironment* library, const std::string& id) {
  ComPtr<ICKBFileManager> files;
  ComPtr<ICKBDatabase> database = find_database(library, id, &files);
  if (!database) return 1;
  // The library answers S_OK also when there is nothing to check in: what
  // is said is read off the file's status before and after.
  const Standing before = standing_of(database.get(), ".");
  if (before.status != ckbFSOut) {
    std::fprintf(stderr, "dravhost: the database is not checked out\n");
    return 1;
  }
  if (!same_user(before.editor, orvane::os::user_name())) {
    std::fprintf(stderr, "dravhost: the database is checked out by %s on %s, not by you\n", before.editor.c_str(),
                 before.workstation.c_str());
    return 1;
  }
  if (HRESULT hr = database->CheckinWorkspace(nullptr, nullptr); FAILED(hr)) return failed("checking in", hr);
  if (HRESULT hr = files->Store(); FAILED(hr)) return failed("checking in", hr);
  if (standing_of(database.get(), ".").status == ckbFSOut) {
    std::fprintf(stderr, "dravhost: the database is still checked out: the check-in did not take place\n");
    return 1;
  }
  std::printf("checked in %s (%s from %s)\n", id.c_str(), before.name.c_str(), before.location.c_str());
  return 0;
}

int list_databases(IProductEnvironment* library) {
  ComPtr<IPLEnvironment> pl = library_component(library);
  ComPtr<ICKBDatabaseManager> databases;
  ComPtr<ICKBDatabaseCollection> all;
  if (!pl || FAILED(pl->get_CKBDatabaseManager(databases.put()))) return failed("the database manager", E_FAIL);
  if (HRESULT hr = databases->GetAll(all.put()); FAILED(hr)) return failed("listing", hr);
  LONG count = 0;
  all->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ICKBDatabase> d;
    all->Item(i, d.put());
    if (!d) continue;
    Bstr name;
    d->get_Name(name.put());
    ckbConnectionType kind = ckbCTPersonalGDB;
    d->get_DatabaseType(&kind);
    std::string kind_name = std::to_string(static_cast<int>(kind));
    for (const auto& [word, k] : kKinds)
      if (k == kind) kind_name = word;
    std::printf("%s %s %s\n", id_text(d.get()).c_str(), kind_name.c_str(), name.utf8().c_str());
  }
  return 0;
}

int list_spatial_refs(IProductEnvironment* library) {
  ComPtr<IPLEnvironment> pl = library_component(library);
  ComPtr<ICKBSpatialRefManager> refs;
  ComPtr<ICKBSpatialRefCollection> all;
  if (!pl || FAILED(pl->get_CKBSpatialRefManager(refs.put()))) return failed("the spatial reference manager", E_FAIL);
  if (HRESULT hr = refs->GetAll(all.put()); FAILED(hr)) return failed("listing", hr);
  LONG count = 0;
  all->get_Count(&count);
  std::printf("%d spatial reference(s)\n", static_cast<int>(count));
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ICKBSpatialRef> r;
    all->Item(i, r.put());
    if (!r) continue;
    Bstr name, sr_name;
    r->get_Name(name.put());
    ComPtr<ISpatialReference> sr;
    r->get_SpatialReference(sr.put());
    if (sr) sr->get_Name(sr_name.put());
    std::printf("%s %s %s\n", id_text(r.get()).c_str(), name.utf8().c_str(), sr ? sr_name.utf8().c_str() : "(none)");
  }
  return 0;
}

int list_users(IProductEnvironment* library) {
  ComPtr<IPLEnvironment> pl = library_component(library);
  ComPtr<ICKBUserManager> users;
  ComPtr<ICKBUserCollection> all;
  if (!pl || FAILED(pl->get_CKBUserManager(users.put()))) return failed("the user manager", E_FAIL);
  if (HRESULT hr = users->GetAll(all.put()); FAILED(hr)) return failed("listing", hr);
  LONG count = 0;
  all->get_Count(&count);
  std::printf("%d user(s)\n", static_cast<int>(count));
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ICKBUser> u;
    all->Item(i, u.put());
    if (!u) continue;
    Bstr name, account, first, last;
    u->get_Name(name.put());
    u->get_UserName(account.put());
    u->get_FirstName(first.put());
    u->get_LastName(last.put());
    std::printf("%s %s %s %s\n", shown(name.utf8()).c_str(), shown(account.utf8()).c_str(), shown(first.utf8()).c_str(),
                shown(last.utf8()).c_str());
  }
  return 0;
}

// ---------------------------------------------------------------- the local server

// The database manager's operations on a file: create, mount, unmount,
// backup and restore.
int database_manager_command(const std::string& verb, const char* path) {
  CoInitialize(nullptr);
  int status = 1;
  {
    ComPtr<IPNDatabaseManager> manager;
    HRESULT hr =
        CoCreateInstance(CLSID_PNDatabaseManager, nullptr, CLSCTX_ALL, IPNDatabaseManager::iid, manager.put_void());
    if (SUCCEEDED(hr)) hr = manager->Initialize(nullptr);
    const Bstr file(std::string_view(fs::absolute(path).string()));
    if (SUCCEEDED(hr)) {
      if (verb == "create") hr = manager->CreateDatabase(file.get(), nullptr, nullptr);
      if (verb == "mount") hr = manager->MountDatabase(file.get(), nullptr, nullptr);
      if (verb == "unmount") hr = manager->UnmountDatabase(file.get(), nullptr, nullptr);
      if (verb == "backup") hr = manager->CreateBackup(file.get());
      if (verb == "restore") hr = manager->RestoreBackup(file.get());
    }
    status = FAILED(hr) ? failed(verb.c_str(), hr) : (std::printf("%s %s: done\n", verb.c_str(), path), 0);
  }
  CoUninitialize();
  return status;
}

int server_command(int argc, char** argv) {
  const std::string verb = argc > 2 ? argv[2] : "";
  if (verb == "create" || verb == "mount" || verb == "unmount" || verb == "backup" || verb == "restore")
    return database_manager_command(verb, argv[3]);
  // The command table has checked the sub-command and the number of words.
  if (verb == "grant" && std::strcmp(argv[5], "write") && std::strcmp(argv[5], "read") && std::strcmp(argv[5], "none"))
    return usage_error("server", "'" + std::string(argv[5]) + "' is no permission (none, read or write)");
  CoInitialize(nullptr);
  int status = 1;
  {
    ComPtr<IDataServerManager> server;
    HRESULT hr = CoCreateInstance(CLSID_DataServerManager, nullptr, CLSCTX_ALL, IDataServerManager::iid,
                                  server.put_void());
    const std::string instance = orvane::os::computer_name() + "\\sqlexpress";
    if (SUCCEEDED(hr)) hr = server->put_ServerName(Bstr(std::string_view(instance)));
    if (SUCCEEDED(hr)) hr = server->Connect();
    ComPtr<IDataServerManagerAdmin> admin;
    if (SUCCEEDED(hr) && FAILED(server->QueryInterface(IDataServerManagerAdmin::iid, admin.put_void())))
      hr = E_NOINTERFACE;
    if (FAILED(hr)) {
      status = failed(("connecting to " + instance).c_str(), hr);
    } else if (verb == "attach") {
      const std::string file = fs::absolute(argv[4]).string();
      hr = admin->AttachDatabase(Bstr(std::string_view(argv[3])), Bstr(std::string_view(file)));
      status = FAILED(hr) ? failed("attaching", hr) : (std::printf("attached %s\n", argv[3]), 0);
    } else if (verb == "detach") {
      hr = admin->DetachDatabase(Bstr(std::string_view(argv[3])));
      status = FAILED(hr) ? failed("detaching", hr) : (std::printf("detached %s\n", argv[3]), 0);
    } else if (verb == "grant") {
      const std::string level = argv[5];
      const orvDatabasePermission permission = level == "write"  ? orvPermissionWrite
                                               : level == "read" ? orvPermissionRead
                                                                 : orvPermissionNone;
      hr = admin->AddLogin(Bstr(std::string_view(argv[4])));
      if (SUCCEEDED(hr))
        hr = admin->SetPermission(Bstr(std::string_view(argv[3])), Bstr(std::string_view(argv[4])), permission);
      status = FAILED(hr) ? failed("granting", hr) : (std::printf("granted %s %s\n", argv[4], argv[5]), 0);
    } else {
      ComPtr<IEnumBSTR> names;
      hr = admin->GetDatabaseNames(names.put());
      if (FAILED(hr)) {
        status = failed("listing", hr);
      } else {
        std::printf("instance %s\n", instance.c_str());
        for (Bstr name; names->Next(name.put()) == S_OK;) {
          Bstr file;
          admin->GetDatabaseFileInfo(name.get(), file.put());
          std::printf("%s %s\n", name.utf8().c_str(), file.utf8().c_str());
        }
        status = 0;
      }
    }
    if (server) server->Disconnect();
  }
  CoUninitialize();
  return status;
}

}  // namespace

int stored_db_command(int argc, char** argv) {
  const std::string what = argv[1];
  if (what == "server") return server_command(argc, argv);
  if (what == "spatialrefs" || what == "users") {
    return with_product_library(argv[2], what == "users" ? list_users : list_spatial_refs);
  }
  const std::string verb = argc > 2 ? argv[2] : "";
  if (verb == "store" && argc == 6) {
    auto kind = kKinds.find(argv[4]);
    if (kind == kKinds.end())
      return usage_error("storeddb",
                         "'" + std::string(argv[4]) + "' is no kind (personal, file, kdx, workgroup or enterprise)");
    const fs::path source = argv[5];
    return with_product_library(argv[3], [&](IProductEnvironment* l) { return store(l, kind->second, source); });
  }
  if (verb == "open" && argc >= 6) {
    bool checkout = false;
    std::optional<std::string> password;
    for (int i = 6; i < argc; ++i) {
      if (std::strcmp(argv[i], "--checkout") == 0 && !checkout) {
        checkout = true;
      } else if (std::strcmp(argv[i], "--password") == 0 && i + 1 < argc && !password) {
        // Read, then blanked in the arguments.
        password = argv[++i];
        std::memset(argv[i], '*', std::strlen(argv[i]));
      } else {
        return usage_error(argc, argv);
      }
    }
    const std::string id = argv[4];
    const fs::path folder = argv[5];
    return with_product_library(argv[3], [&](IProductEnvironment* l) {
      return open(l, id, folder, checkout, password ? &*password : nullptr);
    });
  }
  if (verb == "checkin" && argc == 5) {
    const std::string id = argv[4];
    return with_product_library(argv[3], [&](IProductEnvironment* l) { return checkin(l, id); });
  }
  if (verb == "list" && argc == 4) return with_product_library(argv[3], list_databases);
  return usage_error(argc, argv);
}

}  // namespace dravhost
